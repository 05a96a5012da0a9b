#include "webserver/options.hpp"

#include <arpa/inet.h>
#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include "platform/whole_number.hpp"
#include "platform/working_directory.hpp"

namespace kal::web {

const char* const kHelpText =
    "Aufruf: kalviren-web [--listen ADRESSE:PORT] [--klasse NAME=VERZEICHNIS ...]\n"
    "                     [--sitzungen N] [--halten MINUTEN]\n"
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
    "\n"
    "Rückgabewert: 0 erfolgreich, 1 Fehler, 2 falscher Aufruf.\n";

namespace {

constexpr std::size_t kMaxClassName = 32;

int numberArgument(const std::string& text, int low, int high, const std::string& what) {
    if (auto value = platform::wholeNumber(text, low, high)) return *value;
    throw UsageError(what + " muss eine Zahl von " + std::to_string(low) + " bis " +
                     std::to_string(high) + " sein, nicht »" + text + "«");
}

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
    unsigned char bytes[sizeof(in6_addr)];
    if (inet_pton(AF_INET, address.c_str(), bytes) != 1 &&
        inet_pton(AF_INET6, address.c_str(), bytes) != 1)
        throw UsageError("»" + address + "« ist keine IP-Adresse (etwa 127.0.0.1 oder [::1])");
    settings.address = address;
    settings.port =
        static_cast<unsigned short>(numberArgument(text.substr(colon + 1), 0, 65535, "Der Port"));
}

// Whole minutes; a number with "s" is seconds, which tests use.
std::chrono::seconds parseHold(const std::string& text) {
    if (text.size() > 1 && text.back() == 's')
        return std::chrono::seconds(
            numberArgument(text.substr(0, text.size() - 1), 0, 86400, "--halten"));
    return std::chrono::minutes(numberArgument(text, 0, 1440, "--halten"));
}

std::string absolutePath(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

void requireManual(const std::string& directory) {
    if (!platform::holdsManual(directory))
        throw Failure("Die Datei KALVIREN.DOC ist nicht im Verzeichnis " + directory);
}

void addClass(const std::string& text, Settings& settings) {
    auto eq = text.find('=');
    if (eq == std::string::npos)
        throw UsageError("--klasse braucht NAME=VERZEICHNIS, nicht »" + text + "«");
    ClassSetting setting{text.substr(0, eq), text.substr(eq + 1)};
    if (!validClassName(setting.name))
        throw UsageError("»" + setting.name +
                         "« taugt nicht als Klassenname (Buchstaben, Ziffern, - _ ., "
                         "höchstens 32 Zeichen)");
    for (const auto& other : settings.classes)
        if (other.name == setting.name)
            throw UsageError("die Klasse »" + setting.name + "« ist doppelt angegeben");
    if (setting.directory.empty())
        throw UsageError("--klasse " + setting.name + "= braucht ein Verzeichnis");
    setting.directory = absolutePath(setting.directory);
    settings.classes.push_back(std::move(setting));
}

}  // namespace

bool validClassName(const std::string& name) {
    if (name.empty() || name.size() > kMaxClassName) return false;
    if (name.front() == '.' || name.front() == '-') return false;
    if (name == "status") return false;  // the server's own address
    return std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '.';
    });
}

Settings parseCommandLine(const std::vector<std::string>& args) {
    Settings settings;
    std::vector<std::string> seen;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i], value;
        bool inlineValue = false;
        if (name == "--help" || name == "-h") {
            settings.help = true;
            continue;
        }
        if (!name.starts_with("--")) throw UsageError("unerwartetes Argument »" + name + "«");
        if (auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            inlineValue = true;
        }
        static const char* const known[] = {"--listen", "--klasse",   "--sitzungen",
                                            "--halten", "--programm", "--ping"};
        if (std::find(std::begin(known), std::end(known), name) == std::end(known))
            throw UsageError("unbekannte Option " + name);
        if (!inlineValue) {
            if (i + 1 == args.size()) throw UsageError("Option " + name + " braucht einen Wert");
            value = args[++i];
        }
        if (name != "--klasse") {
            if (std::find(seen.begin(), seen.end(), name) != seen.end())
                throw UsageError("Option " + name + " doppelt angegeben");
            seen.push_back(name);
        }
        if (name == "--listen")
            parseListen(value, settings);
        else if (name == "--klasse")
            addClass(value, settings);
        else if (name == "--sitzungen")
            settings.sessions = numberArgument(value, 1, 10000, "--sitzungen");
        else if (name == "--halten")
            settings.hold = parseHold(value);
        else if (name == "--ping")
            settings.ping = std::chrono::seconds(numberArgument(value, 1, 3600, "--ping"));
        else if (name == "--programm")
            settings.program = std::filesystem::absolute(value).lexically_normal().string();
    }
    if (settings.help) return settings;
    if (settings.classes.empty()) {
        platform::WorkingDirectory found =
            platform::resolveWorkingDirectory(platform::sourcesFromEnvironment());
        settings.classes.push_back({"", absolutePath(found.path)});
    }
    for (const auto& setting : settings.classes) requireManual(setting.directory);
    return settings;
}

}  // namespace kal::web
