/*
 * Turns a command line into work on a class directory and the outcome into an exit status.
 * runCommandLine picks the command by its first word and hands the rest to a function that checks
 * the options before it opens the directory, so a wrong call changes nothing. Errors that stop a
 * command travel up as UsageError or Failure and are reported in runCommandLine, with status 2 or
 * 1. The two password helpers allow retries at a terminal but not for piped input.
 */
#include "klasse/commands.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <optional>

#include "classroom/class_dir.hpp"
#include "classroom/class_password.hpp"
#include "classroom/csv_export.hpp"
#include "classroom/overview.hpp"
#include "classroom/password_entry.hpp"
#include "classroom/pdf_file.hpp"
#include "classroom/records.hpp"
#include "classroom/sheets.hpp"
#include "klasse/cli.hpp"
#include "klasse/setup.hpp"
#include "platform/cp437.hpp"
#include "platform/devices/files.hpp"
#include "results/hint_setting.hpp"
#include "results/password.hpp"

namespace kal::klasse {

namespace {

// Applies only when stdin is a terminal; piped input gets a single attempt, since a script cannot
// react to a prompt.
constexpr int kTerminalAttempts = 3;

const char* const kMainHelp =
    "Aufruf: kalviren-klasse BEFEHL [ARGUMENTE]\n"
    "\n"
    "Das Werkzeug der Lehrkraft für ein Klassenverzeichnis von KALVIREN.\n"
    "\n"
    "Befehle:\n"
    "  einrichten VERZEICHNIS [--gruppe GRUPPE]\n"
    "      legt ein Klassenverzeichnis sicher an oder prüft und repariert es\n"
    "  uebersicht [VERZEICHNIS] [--sortieren name|prozent|datum] [--pdf DATEI]\n"
    "      eine Zeile je Schüler: Läufe, Aufgaben, richtig, abgebrochen, Prozent,\n"
    "      letzter Lauf und Trend; mit --pdf als A4-Ausdruck mit Verlaufsbild\n"
    "  export [VERZEICHNIS] --csv DATEI [--format deutsch|international]\n"
    "      jeder Eintrag jeder Ergebnisdatei als CSV für die Tabellenkalkulation\n"
    "  boegen ANZAHL --stufe 1|2|3 [--aufgaben 1-7] --pdf DATEI\n"
    "      ANZAHL verschiedene Übungsbögen, jeder mit Lösungsseite, in einem PDF\n"
    "  hinweise [VERZEICHNIS] [ein|aus]\n"
    "      zeigt oder schaltet die Hinweise nach einer falschen Antwort\n"
    "\n"
    "Ohne VERZEICHNIS gilt das aktuelle Verzeichnis, wenn es kalviren.doc enthält,\n"
    "sonst KALVIREN_KLASSE, sonst /etc/kalviren.conf, sonst der eigene Datenordner\n"
    "(~/.local/share/kalviren).\n"
    "\n"
    "»kalviren-klasse BEFEHL --help« zeigt die Hilfe eines Befehls.\n"
    "Rückgabewert: 0 erfolgreich, 1 Fehler, 2 falscher Aufruf.\n";

// The modes 3775 and 0644 and the minimum of 6 characters repeat constants of setup.hpp as plain
// text, so a change there has to be made here too.
const char* const kSetupHelp =
    "Aufruf: kalviren-klasse einrichten VERZEICHNIS [--gruppe GRUPPE]\n"
    "\n"
    "Legt VERZEICHNIS als Klassenverzeichnis an: Gruppe GRUPPE, Rechte 3775\n"
    "(setgid und Sticky-Bit: Schüler legen Dateien an, ersetzen aber keine\n"
    "fremden), darin kalviren.doc aus der Vorlage, Ihnen gehörend, Rechte 0644.\n"
    "Das erste Lehrer-Paßwort wird zweimal ohne Echo abgefragt (6 bis 12\n"
    "Zeichen); ist die Eingabe kein Terminal, werden zwei Zeilen gelesen.\n"
    "\n"
    "Ein vorhandenes Klassenverzeichnis wird geprüft: falsche Rechte werden\n"
    "gesetzt, ein kalviren.doc, das Ihnen nicht gehört oder eine Verknüpfung ist,\n"
    "wird beiseite gelegt (kalviren.doc.alt) und neu angelegt. Die Ausgabe sagt,\n"
    "was angelegt oder repariert wurde. Ergebnisdateien bleiben unberührt.\n"
    "\n"
    "  --gruppe GRUPPE   die Gruppe der Klasse (Name oder Nummer)\n";

const char* const kOverviewHelp =
    "Aufruf: kalviren-klasse uebersicht [VERZEICHNIS] [--sortieren name|prozent|datum]\n"
    "                                   [--pdf DATEI]\n"
    "\n"
    "Eine Zeile je Schüler (nach dem Namen in den Einträgen, auch wenn eine Datei\n"
    "mehrere Schüler enthält): Läufe, Aufgaben, richtig, abgebrochen, Prozent,\n"
    "Datum des letzten Laufs und der Trend der letzten fünf Läufe (steigt, gleich,\n"
    "fällt). Beschädigte Zeilen werden übersprungen und gezählt.\n"
    "\n"
    "  --sortieren name     nach Namen (Vorgabe)\n"
    "  --sortieren prozent  die besten zuerst\n"
    "  --sortieren datum    der jüngste Lauf zuerst\n"
    "  --pdf DATEI          statt der Tabelle ein A4-Ausdruck als PDF, mit einem\n"
    "                       kleinen Bild der Prozente über alle Läufe je Schüler\n";

const char* const kExportHelp =
    "Aufruf: kalviren-klasse export [VERZEICHNIS] --csv DATEI\n"
    "                               [--format deutsch|international]\n"
    "\n"
    "Schreibt jeden Eintrag jeder Ergebnisdatei als eine CSV-Zeile: UTF-8 mit\n"
    "Byte-Order-Mark, eine Kopfzeile (Datei, Name, Stufe, Datum, von, bis,\n"
    "Aufgaben, richtig, abgebrochen, Prozent), Datum als JJJJ-MM-TT.\n"
    "Beschädigte Zeilen werden übersprungen und auf stderr gezählt.\n"
    "\n"
    "  --csv DATEI                die CSV-Datei; »-« schreibt auf die Ausgabe\n"
    "  --format deutsch           Semikolon und Dezimalkomma (Vorgabe)\n"
    "  --format international     Komma und Dezimalpunkt\n";

// The ranges and the default of 7 tasks are plain text here, while sheetsCommand checks them with
// its own numbers and kMaxSheets; both places have to change together.
const char* const kSheetsHelp =
    "Aufruf: kalviren-klasse boegen ANZAHL --stufe 1|2|3 [--aufgaben 1-7] --pdf DATEI\n"
    "\n"
    "Schreibt ANZAHL (1 bis 500) verschiedene Übungsbögen in ein PDF: jeder mit\n"
    "eigenen Aufgaben, als »Bogen 1 von N« bezeichnet, gefolgt von seiner\n"
    "Lösungsseite. Fragt zuerst nach dem Lehrer-Paßwort des Klassenverzeichnisses\n"
    "(aktuelles Verzeichnis mit kalviren.doc, sonst KALVIREN_KLASSE, ...).\n"
    "\n"
    "  --stufe 1|2|3      leicht, mittel, schwer\n"
    "  --aufgaben 1-7     Aufgaben je Bogen (Vorgabe 7)\n"
    "  --pdf DATEI        die PDF-Datei\n";

const char* const kHintsHelp =
    "Aufruf: kalviren-klasse hinweise [VERZEICHNIS] [ein|aus]\n"
    "\n"
    "Mit »ein« zeigt KALVIREN nach einer falschen Antwort oder Rechenzeile einen\n"
    "kurzen Hinweis, welcher Fehler es wohl war (zum Beispiel »Das ist erst der\n"
    "Wert für 1 %.«); »aus« schaltet das ab. Ohne ein oder aus wird gezeigt, was\n"
    "gilt. Die Einstellung steht in der Datei kalviren.hinweise des Verzeichnisses;\n"
    "fehlt sie, sind die Hinweise aus. Das Programm liest sie beim Start.\n"
    "\n"
    "Geschaltet wird nur, wo Schüler die Einstellung nicht ändern können: das\n"
    "Verzeichnis wie von »kalviren-klasse einrichten« (Sticky-Bit) und kalviren.doc\n"
    "Ihnen gehörend.\n";

void printHelp(const char* text) {
    std::fputs(text, stdout);
}

// Passes an empty string on when no directory was given, which leaves the choice to
// classDirectoryFor. Commands with other positional arguments do their own counting instead.
std::string optionalDirectory(const Arguments& args) {
    if (args.positional().size() > 1)
        throw UsageError("zu viele Argumente: »" + args.positional()[1] + "«");
    return classDirectoryFor(args.positional().empty() ? "" : args.positional()[0]);
}

// "Schüler" is the same in singular and plural, so a count of 1 needs no case of its own.
std::string pupilsText(std::size_t n) {
    return std::to_string(n) + " Schüler";
}

// Reads the pupils once, already sorted, and then either prints the table or writes the PDF, not
// both. With --pdf a class without results still gets its file; without it, a message takes the
// place of an empty table.
int overviewCommand(const std::vector<std::string>& rest) {
    Arguments args(rest, {"--sortieren", "--pdf"}, {});
    if (args.help()) return printHelp(kOverviewHelp), kExitOk;
    SortOrder order = SortOrder::Name;
    if (auto sort = args.option("--sortieren")) {
        if (*sort == "prozent")
            order = SortOrder::Percent;
        else if (*sort == "datum")
            order = SortOrder::Date;
        else if (*sort != "name")
            throw UsageError("--sortieren kennt name, prozent und datum, nicht »" + *sort + "«");
    }
    auto pdf = args.option("--pdf");
    // "--pdf=" counts as given but with an empty value, so presence alone is not enough here.
    if (pdf && pdf->empty()) throw UsageError("--pdf braucht einen Dateinamen");
    ClassDirectory directory(optionalDirectory(args));
    auto pupils = classOverview(directory, order);
    if (pdf) {
        writePdfFile(*pdf, overviewPrintout(pupils, overviewHeading(directory)));
        // The confirmation is for a person at the terminal; with stderr redirected, the exit
        // status alone tells of success.
        if (stderrIsTerminal())
            say("Übersicht in " + *pdf + " geschrieben (" + pupilsText(pupils.size()) + ")");
        return kExitOk;
    }
    if (pupils.empty()) {
        say("keine Ergebnisse in " + directory.path());
        return kExitOk;
    }
    std::string table = overviewTable(pupils);
    std::fwrite(table.data(), 1, table.size(), stdout);
    // The table may still sit in the stdio buffer, so the flush brings a failure of this last
    // write to light while the exit status can still report it.
    return std::fflush(stdout) == 0 ? kExitOk : kExitFailure;
}

// Builds the CSV of the whole class and writes it to the named file or, for "-", to the output.
// Unlike --pdf in overviewCommand, --csv is required, and an empty value counts as missing.
int exportCommand(const std::vector<std::string>& rest) {
    Arguments args(rest, {"--csv", "--format"}, {});
    if (args.help()) return printHelp(kExportHelp), kExitOk;
    auto csv = args.option("--csv");
    if (!csv || csv->empty()) throw UsageError("export braucht --csv DATEI");
    CsvFormat format = CsvFormat::German;
    if (auto f = args.option("--format")) {
        if (*f == "international")
            format = CsvFormat::International;
        else if (*f != "deutsch")
            throw UsageError("--format kennt deutsch und international, nicht »" + *f + "«");
    }
    ClassDirectory directory(optionalDirectory(args));
    ReadTotals totals;
    // The CSV text is built before writeOutputFile is entered, so a Failure thrown by classCsv
    // leaves the output file untouched. The same call fills `totals`, which therefore may be read
    // only after this statement.
    writeOutputFile(*csv, classCsv(directory, format, totals));
    if (*csv != "-" && stderrIsTerminal())
        say(std::to_string(totals.records) + " Einträge aus " + std::to_string(totals.files) +
            " Dateien in " + *csv + " geschrieben");
    return kExitOk;
}

// Returns only when a typed line matches `stored`; otherwise it throws Failure. At a terminal two
// wrong entries are answered with a new prompt and the third ends the command. End of input is not
// retried, as no further line can come.
void askTeacherPassword(const std::string& stored) {
    int attempts = stdinIsTerminal() ? kTerminalAttempts : 1;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        auto line = readSecretLine("Lehrer-Paßwort: ");
        if (!line) throw Failure("kein Paßwort eingegeben");
        if (typedPasswordMatches(*line, stored)) return;
        // Skipped after the last attempt, because the Failure below carries the same words and
        // would show them twice.
        if (attempt < attempts) say("Paßwort falsch");
    }
    throw Failure("Paßwort falsch");
}

// Checks all arguments first, so that nobody types a password only to learn of a wrong option. The
// level has no default and must be given, whereas the number of tasks falls back to 7.
int sheetsCommand(const std::vector<std::string>& rest) {
    Arguments args(rest, {"--stufe", "--aufgaben", "--pdf"}, {});
    if (args.help()) return printHelp(kSheetsHelp), kExitOk;
    if (args.positional().empty()) throw UsageError("boegen braucht die ANZAHL der Bögen");
    if (args.positional().size() > 1)
        throw UsageError("zu viele Argumente: »" + args.positional()[1] + "«");
    int count = numberArgument(args.positional()[0], 1, kMaxSheets, "ANZAHL");
    auto levelText = args.option("--stufe");
    if (!levelText) throw UsageError("boegen braucht --stufe 1, 2 oder 3");
    int level = numberArgument(*levelText, 1, 3, "--stufe");
    int tasks = 7;
    if (auto t = args.option("--aufgaben")) tasks = numberArgument(*t, 1, 7, "--aufgaben");
    auto pdf = args.option("--pdf");
    if (!pdf || pdf->empty()) throw UsageError("boegen braucht --pdf DATEI");

    // The one positional argument is the number of sheets, so the directory cannot be named here
    // and is found by the default search.
    ClassDirectory directory(classDirectoryFor(""));
    // Has to come before the sheets are written, since each is followed by its solutions.
    askTeacherPassword(storedPassword(directory));
    // These concerns are warnings only: the sheets are written all the same and the exit status
    // stays 0.
    for (const auto& concern : setupConcerns(directory.fd()))
        say("Warnung: " + concern + " (»kalviren-klasse einrichten« repariert das)");
    writePdfFile(*pdf, freshSheetsPrintout(count, level, tasks));
    if (stderrIsTerminal())
        say(std::to_string(count) + (count == 1 ? " Bogen" : " Bögen") + " in " + *pdf +
            " geschrieben");
    return kExitOk;
}

// Handed to setUpClassDirectory as a callback, so a Failure thrown here passes through the set-up
// code to runCommandLine. Each attempt starts again with the first prompt, even when only the
// repetition was wrong.
std::string askNewPassword() {
    int attempts = stdinIsTerminal() ? kTerminalAttempts : 1;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        auto first = readSecretLine("Neues Lehrer-Paßwort: ");
        if (!first) throw Failure("kein Paßwort eingegeben");
        std::string why;
        // `why` serves as the verdict: while it is empty, `entry` must hold a password. This
        // relies on passwordEntry giving a reason whenever it returns none.
        auto entry = passwordEntry(*first, why);
        // The length is that of the converted CP437 entry, one byte per character: "Tüten" counts
        // 5 and is refused, though it takes 6 bytes in UTF-8.
        if (entry && entry->size() < kMinPasswordLength)
            why = "das Paßwort muß mindestens " + std::to_string(kMinPasswordLength) +
                  " Zeichen haben";
        if (why.empty()) {
            auto second = readSecretLine("Paßwort wiederholen: ");
            if (!second) throw Failure("das Paßwort wurde nicht wiederholt");
            // Compares the two lines as typed, but returns the converted form of the first.
            if (*second == *first) return *entry;
            why = "die beiden Eingaben stimmen nicht überein";
        }
        // The last reason leaves as the Failure's message and is shown by runCommandLine; earlier
        // ones are shown here, before the next prompt.
        if (attempt == attempts) throw Failure(why);
        say(why);
    }
    // With at least one attempt the loop ends by a return or a throw, so this only closes the path
    // behind it.
    throw Failure("kein Paßwort eingegeben");
}

// Separates what was done from what failed: both lists are shown, and a single problem gives
// status 1 even if other repairs succeeded.
int setupCommand(const std::vector<std::string>& rest) {
    Arguments args(rest, {"--gruppe"}, {});
    if (args.help()) return printHelp(kSetupHelp), kExitOk;
    if (args.positional().empty()) throw UsageError("einrichten braucht ein VERZEICHNIS");
    if (args.positional().size() > 1)
        throw UsageError("zu viele Argumente: »" + args.positional()[1] + "«");
    SetupRequest request{args.positional()[0], args.option("--gruppe")};
    if (request.group && request.group->empty()) throw UsageError("--gruppe braucht einen Namen");
    auto outcome = setUpClassDirectory(request, askNewPassword);
    for (const auto& line : outcome.done) std::cout << line << "\n";
    // Both lists empty means that the directory was already in order; without this line a
    // successful check would print nothing.
    if (outcome.done.empty() && outcome.problems.empty())
        std::cout << request.directory << " ist sicher eingerichtet; nichts zu reparieren\n";
    // Empties the buffer before the problems are reported, so that the repairs appear first when
    // both reach the same terminal.
    std::cout.flush();
    for (const auto& problem : outcome.problems) say(problem);
    return outcome.problems.empty() ? kExitOk : kExitFailure;
}

// Reads the setting from the directory each time, so after a change it shows what the file now
// says. A file that exists but is not trusted is named first, which explains why its content does
// not count.
void showHintSetting(const ClassDirectory& directory) {
    HintSetting setting = readHintSetting(directory.fd(), directory.manualFileName());
    if (setting.present && !setting.trusted)
        say(std::string(kHintSettingName) +
            " gilt nicht: keine gewöhnliche Datei, von anderen änderbar oder nicht von der "
            "Besitzerin von kalviren.doc");
    std::cout << "Hinweise: " << (setting.on ? "ein" : "aus") << "\n";
}

int hintsCommand(const std::vector<std::string>& rest) {
    Arguments args(rest, {}, {});
    if (args.help()) return printHelp(kHintsHelp), kExitOk;
    std::vector<std::string> positional = args.positional();
    std::optional<bool> wanted;
    // Only the last word can be the switch: "klasse7 aus" gives the directory "klasse7" and false,
    // "ein" alone gives the default directory and true. A directory called "ein" has to be written
    // as "./ein".
    if (!positional.empty() && (positional.back() == "ein" || positional.back() == "aus")) {
        wanted = positional.back() == "ein";
        positional.pop_back();
    }
    if (positional.size() > 1)
        throw UsageError("hinweise kennt nach dem VERZEICHNIS nur ein oder aus, nicht »" +
                         positional[1] + "«");
    ClassDirectory directory(classDirectoryFor(positional.empty() ? "" : positional[0]));
    // Showing needs no ownership; the checks below apply only to switching.
    if (!wanted) {
        showHintSetting(directory);
        return std::cout.flush() ? kExitOk : kExitFailure;
    }
    struct stat manual {};
    // Looks at the directory entry itself, so for a symbolic link the owner of the link counts,
    // not that of its target. A missing file fails the test as well, and root passes it for any
    // owner.
    bool manualOwned = fstatat(directory.fd(), directory.manualFileName().c_str(), &manual,
                               AT_SYMLINK_NOFOLLOW) == 0 &&
                       (manual.st_uid == geteuid() || geteuid() == 0);
    if (!manualOwned)
        throw Failure("kalviren.doc in " + directory.path() +
                      " gehört nicht Ihnen: KALVIREN würde die Einstellung nicht beachten "
                      "(»kalviren-klasse einrichten " +
                      directory.path() + "« repariert das)");
    // The second condition before the write: a setting that others could change or replace is not
    // written at all.
    if (platform::changeableByOthersAt(directory.fd(), kHintSettingName))
        throw Failure("in " + directory.path() +
                      " könnten Schüler die Einstellung ändern oder ersetzen; nichts geschaltet "
                      "(»kalviren-klasse einrichten " +
                      directory.path() + "« repariert das)");
    // A result of 0 means written; any other value is an error number that errorText puts into
    // words.
    if (int error = writeHintSetting(directory.fd(), *wanted))
        throw Failure(std::string(kHintSettingName) + " nicht geschrieben: " + errorText(error));
    showHintSetting(directory);
    return std::cout.flush() ? kExitOk : kExitFailure;
}

}  // namespace

// Maps each way a command can end to an exit status. The umlaut spellings "übersicht" and "bögen"
// are accepted beside the plain ones, and help and version need no class directory.
int runCommandLine(const std::vector<std::string>& args) {
    if (args.empty()) {
        say("kein Befehl angegeben (einrichten, uebersicht, export, boegen, hinweise)");
        say("Hilfe: kalviren-klasse --help");
        return kExitUsage;
    }
    const std::string& command = args[0];
    std::vector<std::string> rest(args.begin() + 1, args.end());
    try {
        if (command == "--help" || command == "-h" || command == "hilfe")
            return printHelp(kMainHelp), kExitOk;
        if (command == "--version") {
            std::cout << "kalviren-klasse 2.4\n";
            return kExitOk;
        }
        if (command == "einrichten") return setupCommand(rest);
        if (command == "uebersicht" || command == "übersicht") return overviewCommand(rest);
        if (command == "export") return exportCommand(rest);
        if (command == "boegen" || command == "bögen") return sheetsCommand(rest);
        if (command == "hinweise") return hintsCommand(rest);
        // Points to the general help, because an unknown word has no help of its own; the handler
        // for UsageError below can name the command.
        say("unbekannter Befehl »" + command +
            "« (einrichten, uebersicht, export, boegen, hinweise)");
        say("Hilfe: kalviren-klasse --help");
        return kExitUsage;
    } catch (const UsageError& e) {
        say(e.what());
        say("Hilfe: kalviren-klasse " + command + " --help");
        return kExitUsage;
    } catch (const Failure& e) {
        say(e.what());
        return kExitFailure;
    } catch (const std::bad_alloc&) {
        say("zu wenig Speicher");
        return kExitFailure;
    }
}

}  // namespace kal::klasse
