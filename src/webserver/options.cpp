/*
 * Turns the command line and the settings file into one Settings value. parseCommandLine applies
 * the arguments first, remembers which options were given and which classes came from them, then
 * lets the file fill in the rest, and last makes sure that there is a class and that each class
 * directory holds its manual. Both sources go through applyOption, so a value is checked alike
 * wherever it stands. rereadClasses repeats only the class part for a running server and builds
 * its result apart from the current settings, so that a mistake leaves those untouched.
 */
#include "webserver/options.hpp"

#include <arpa/inet.h>
#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include "platform/whole_number.hpp"
#include "platform/working_directory.hpp"
#include "webserver/config_file.hpp"
#include "webserver/forwarded.hpp"

namespace kal::web {

const char* const kHelpText =
    "Aufruf: kalviren-web [--konfig DATEI] [--listen ADRESSE:PORT]\n"
    "                     [--klasse NAME=VERZEICHNIS ...] [--sitzungen N]\n"
    "                     [--halten MINUTEN] [--ablauf MINUTEN] [--proxy ADRESSE]\n"
    "\n"
    "Zeigt KALVIREN im Browser: jede Seite, die ein Schüler öffnet, bekommt ein\n"
    "eigenes Programm, das im Klassenverzeichnis arbeitet.\n"
    "\n"
    "  --listen ADRESSE:PORT      wo der Server hört (Vorgabe 127.0.0.1:8080;\n"
    "                             IPv6 als [::1]:8080)\n"
    "  --klasse NAME=VERZEICHNIS  eine Klasse unter http://RECHNER:PORT/NAME/,\n"
    "                             ihr Verzeichnis mit kalviren.doc; mehrfach möglich.\n"
    "                             Ohne --klasse eine Klasse unter /, im Verzeichnis,\n"
    "                             in dem das Programm arbeiten würde (aktuelles\n"
    "                             Verzeichnis mit kalviren.doc, sonst KALVIREN_KLASSE,\n"
    "                             sonst /etc/kalviren.conf, sonst ~/.local/share/kalviren)\n"
    "  --sitzungen N              höchstens so viele Programme zugleich (Vorgabe 200)\n"
    "  --halten MINUTEN           so lange läuft ein Programm weiter, wenn seine Seite\n"
    "                             geschlossen oder die Verbindung verloren ist; ein\n"
    "                             Neuladen in dieser Zeit zeigt es wieder (Vorgabe 5)\n"
    "  --ablauf MINUTEN           so lange dürfen laufende Aufgaben nach SIGTERM zu\n"
    "                             Ende geführt werden (Vorgabe 10)\n"
    "  --proxy ADRESSE            nur von dieser Adresse gelten X-Forwarded-For und\n"
    "                             X-Forwarded-Proto (der Proxy mit dem TLS-Zertifikat)\n"
    "  --konfig DATEI             Einstellungen aus DATEI, eine SCHLÜSSEL=WERT je Zeile\n"
    "                             (die Optionen ohne Striche); SIGHUP liest die Klassen neu\n"
    "\n"
    "Rückgabewert: 0 erfolgreich, 1 Fehler, 2 falscher Aufruf.\n";

namespace {

// The message in addClass spells this number out, so the two change together.
constexpr std::size_t kMaxClassName = 32;

int numberArgument(const std::string& text, int low, int high, const std::string& what) {
    if (auto value = platform::wholeNumber(text, low, high)) return *value;
    throw UsageError(what + " muss eine Zahl von " + std::to_string(low) + " bis " +
                     std::to_string(high) + " sein, nicht »" + text + "«");
}

// Splits at the last colon, since an IPv6 address has colons of its own: "[::1]:8080" gives
// "[::1]" and "8080". Without brackets "::1:8080" would leave "::1" before the port, which is
// refused as ambiguous. Port 0 is allowed and lets the system choose.
void parseListen(const std::string& text, Settings& settings) {
    auto colon = text.rfind(':');
    if (colon == std::string::npos || colon + 1 == text.size())
        throw UsageError("--listen braucht ADRESSE:PORT, nicht »" + text + "«");
    std::string address = text.substr(0, colon);
    if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
        address = address.substr(1, address.size() - 2);
    else if (address.find(':') != std::string::npos)
        throw UsageError("eine IPv6-Adresse steht in eckigen Klammern: [::1]:8080");
    if (address.empty()) throw UsageError("--listen braucht eine Adresse vor dem Port");
    // Large enough for either family; the bytes are only a by-product of the check.
    unsigned char bytes[sizeof(in6_addr)];
    if (inet_pton(AF_INET, address.c_str(), bytes) != 1 &&
        inet_pton(AF_INET6, address.c_str(), bytes) != 1)
        throw UsageError("»" + address + "« ist keine IP-Adresse (etwa 127.0.0.1 oder [::1])");
    // Kept without brackets; the server puts them back when it shows an IPv6 address.
    settings.address = address;
    settings.port =
        static_cast<unsigned short>(numberArgument(text.substr(colon + 1), 0, 65535, "Der Port"));
}

// Whole minutes; a number with "s" is seconds, which tests use.
std::chrono::seconds parseMinutes(const std::string& text, const std::string& option) {
    // "90s" is 90 seconds and "5" is 300. Both forms end at one day: 86400 seconds or 1440
    // minutes. A lone "s" goes on to the minutes branch and is reported there as no number.
    if (text.size() > 1 && text.back() == 's')
        return std::chrono::seconds(
            numberArgument(text.substr(0, text.size() - 1), 0, 86400, option));
    return std::chrono::minutes(numberArgument(text, 0, 1440, option));
}

// Resolves links and relative parts. A path that cannot be resolved, for instance because it does
// not exist, comes back as given, and whoever uses it next reports the problem.
std::string absolutePath(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

void requireManual(const std::string& directory) {
    if (!platform::holdsManual(directory))
        throw Failure("Die Datei KALVIREN.DOC ist nicht im Verzeichnis " + directory);
}

// Splits at the first '=', so a directory may contain one: "5a=/srv/x=y" is class 5a in /srv/x=y.
// All checks come before the push, so a refused class leaves `settings` as it was.
void addClass(const std::string& text, Settings& settings) {
    auto eq = text.find('=');
    if (eq == std::string::npos)
        throw UsageError("--klasse braucht NAME=VERZEICHNIS, nicht »" + text + "«");
    ClassSetting setting{text.substr(0, eq), text.substr(eq + 1)};
    if (!validClassName(setting.name))
        throw UsageError("»" + setting.name +
                         "« taugt nicht als Klassenname (Buchstaben, Ziffern, - _ ., "
                         "höchstens 32 Zeichen)");
    // Names are compared with the classes gathered so far, so a class in the settings file also
    // collides with one of the same name on the command line.
    for (const auto& other : settings.classes)
        if (other.name == setting.name)
            throw UsageError("die Klasse »" + setting.name + "« ist doppelt angegeben");
    if (setting.directory.empty())
        throw UsageError("--klasse " + setting.name + "= braucht ein Verzeichnis");
    // The resolved path is what a reload compares, so another spelling of the same existing
    // directory does not count as a new class.
    setting.directory = absolutePath(setting.directory);
    settings.classes.push_back(std::move(setting));
}

}  // namespace

bool validClassName(const std::string& name) {
    if (name.empty() || name.size() > kMaxClassName) return false;
    // The dot rule also shuts out "." and "..", which have a meaning of their own in a path.
    if (name.front() == '.' || name.front() == '-') return false;
    if (name == "status") return false;  // the server's own address
    // Plain ASCII ranges keep the answer independent of the locale; an umlaut is refused.
    return std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '.';
    });
}

namespace {

// Has to match the branches of applyOption: a name listed here without a branch there would be
// accepted and then do nothing.
const char* const kOptions[] = {"--listen", "--klasse", "--sitzungen", "--halten", "--programm",
                                "--ping",   "--ablauf", "--proxy",     "--konfig"};

void applyOption(const std::string& name, const std::string& value, Settings& settings) {
    if (name == "--listen")
        parseListen(value, settings);
    else if (name == "--klasse")
        addClass(value, settings);
    else if (name == "--sitzungen")
        settings.sessions = numberArgument(value, 1, 10000, "--sitzungen");
    else if (name == "--halten")
        settings.hold = parseMinutes(value, "--halten");
    else if (name == "--ablauf")
        settings.drain = parseMinutes(value, "--ablauf");
    else if (name == "--ping")
        settings.ping = std::chrono::seconds(numberArgument(value, 1, 3600, "--ping"));
    else if (name == "--programm")
        settings.program = std::filesystem::absolute(value).lexically_normal().string();
    else if (name == "--proxy") {
        // Refused here because an address that does not parse would match no peer, and the proxy's
        // headers would be ignored without a word.
        if (!validAddress(value))
            throw UsageError("--proxy braucht eine IP-Adresse, nicht »" + value + "«");
        settings.proxy = value;
    } else if (name == "--konfig")
        settings.configFile = absolutePath(value);
}

// The file's lines as options, after the command line's: what the command
// line gave wins, classes add up. A line's own mistake names the line.
void applyConfigFile(Settings& settings, const std::vector<std::string>& givenOnCommandLine) {
    // Counts the file's own keys, apart from those of the command line, so that a repeat within
    // the file is an error while a clash with the command line is not.
    std::vector<std::string> seen;
    for (const ConfigLine& line : readConfigFile(settings.configFile)) {
        bool classLine = line.key == "--klasse";
        // With --sitzungen 50 on the command line, a line sitzungen=100 is skipped and 50 stays;
        // the skipped value is not even checked. A konfig line is skipped the same way, since the
        // file is read only when that option was given.
        if (!classLine && std::find(givenOnCommandLine.begin(), givenOnCommandLine.end(),
                                    line.key) != givenOnCommandLine.end())
            continue;
        std::string where = settings.configFile + ", Zeile " + std::to_string(line.line) + ": ";
        if (!classLine) {
            if (std::find(seen.begin(), seen.end(), line.key) != seen.end())
                throw ConfigError(where + line.key.substr(2) + " ist doppelt angegeben");
            seen.push_back(line.key);
        }
        // ConfigError is no UsageError, so main prints the place in the file without the hint at
        // --help; the exit status is 2 for both.
        try {
            applyOption(line.key, line.value, settings);
        } catch (const UsageError& e) {
            throw ConfigError(where + e.what());
        }
    }
}

// With no class at all, the one at / in the program's own directory.
void completeClasses(Settings& settings) {
    // Reached only when neither the command line nor the file named a class. The empty name gives
    // the prefix "/".
    if (settings.classes.empty()) {
        platform::WorkingDirectory found =
            platform::resolveWorkingDirectory(platform::sourcesFromEnvironment());
        settings.classes.push_back({"", absolutePath(found.path)});
    }
    // Checked once at the end, so classes from either source and the default one are all covered.
    for (const auto& setting : settings.classes) requireManual(setting.directory);
}

}  // namespace

Settings parseCommandLine(const std::vector<std::string>& args) {
    Settings settings;
    std::vector<std::string> seen;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i], value;
        bool inlineValue = false;
        // Help does not stop the loop: a wrong option after it is still an error. It does end the
        // work before the settings file and the class directories are looked at.
        if (name == "--help" || name == "-h") {
            settings.help = true;
            continue;
        }
        if (!name.starts_with("--")) throw UsageError("unerwartetes Argument »" + name + "«");
        // Only the first '=' parts name and value: "--klasse=5a=/srv/5a" gives the value
        // "5a=/srv/5a".
        if (auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            inlineValue = true;
        }
        if (std::find(std::begin(kOptions), std::end(kOptions), name) == std::end(kOptions))
            throw UsageError("unbekannte Option " + name);
        if (!inlineValue) {
            if (i + 1 == args.size()) throw UsageError("Option " + name + " braucht einen Wert");
            // The next argument is the value whatever it looks like, even if it starts with
            // dashes.
            value = args[++i];
        }
        if (name != "--klasse") {
            if (std::find(seen.begin(), seen.end(), name) != seen.end())
                throw UsageError("Option " + name + " doppelt angegeben");
            seen.push_back(name);
        }
        applyOption(name, value, settings);
    }
    if (settings.help) return settings;
    // Has to be taken before the file adds its classes; otherwise a re-read would find the file's
    // classes already present and report each as given twice.
    settings.commandLineClasses = settings.classes;
    if (!settings.configFile.empty()) applyConfigFile(settings, seen);
    completeClasses(settings);
    return settings;
}

// Starts from the command line's classes and adds the file's class lines; changes to other keys
// take effect at the next start. If both sources name no class, the default one at "/" is worked
// out again.
std::vector<ClassSetting> rereadClasses(const Settings& current) {
    Settings fresh;
    fresh.configFile = current.configFile;
    fresh.classes = current.commandLineClasses;
    if (!fresh.configFile.empty()) {
        for (const ConfigLine& line : readConfigFile(fresh.configFile)) {
            if (line.key != "--klasse") continue;
            try {
                addClass(line.value, fresh);
            } catch (const UsageError& e) {
                throw ConfigError(fresh.configFile + ", Zeile " + std::to_string(line.line) + ": " +
                                  e.what());
            }
        }
    }
    completeClasses(fresh);
    return fresh.classes;
}

}  // namespace kal::web
