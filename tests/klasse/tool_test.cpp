// The real kalviren-klasse on real class directories: each command's main
// path, its usage errors, and a damaged directory.
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "klasse/class_files.hpp"
#include "klasse/tool_run.hpp"
#include "results/password.hpp"
#include "support/temp_dir.hpp"

namespace kal {
namespace {

namespace fs = std::filesystem;
using test::line;
using test::put;
using test::runTool;
using test::slurp;
using test::ToolResult;
using test::ToolRun;

#include "support/named_cases.hpp"

// Starts the built program as a child process on a temporary class directory and judges it by exit
// status, output, file modes and file contents. The fixture first makes a class with einrichten; a
// test then changes that directory and runs a command in it, or builds its own ToolRun when it
// needs another working directory, environment, user or program. Status 0 means done, 1 refused or
// failed, 2 wrong usage. Some tests depend on whether they run as root, because root may give
// files away and can read files of any mode.
const std::string kPassword = "geheim1";
// The manual as built, with the initial password. One test compares the class's manual with it,
// another copies it as a forgery.
const std::string kTemplate = std::string(KAL_BINARY_DIR) + "/bin/kalviren.doc";

// Uses lstat, so a link reports itself and not its target. The mask keeps the setgid and sticky
// bits beside the permissions, which 03775 needs. A missing path leaves st zeroed and gives 0.
mode_t modeOf(const fs::path& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

std::string lineTwo(const std::string& bytes) {
    return passwordLineOf(bytes);
}

// A temporary directory holding a class directory made by einrichten.
class KlasseTool : public ::testing::Test {
  protected:
    // Runs before each test of the fixture and of the classes derived from it. If the ASSERT
    // fails, googletest skips the test body, so no test works on a half-made class.
    void SetUp() override {
        klasse = temp.path() / "klasse";
        auto made = setUp(klasse);
        ASSERT_EQ(made.status, 0) << made.err;
    }
    // The default input holds the password twice, for the entry and its repetition. Tests that
    // pass an empty input show that the run gets by without a password, since a run that needs one
    // fails with "kein Paßwort".
    static ToolResult setUp(const fs::path& dir,
                            const std::string& input = kPassword + "\n" + kPassword + "\n",
                            std::vector<std::string> extra = {}) {
        ToolRun run({"einrichten", dir.string()}, input);
        // Options go behind the directory, as in "einrichten DIR --gruppe G".
        run.args.insert(run.args.end(), extra.begin(), extra.end());
        return runTool(run);
    }
    // The class is the working directory, so the command needs no directory argument and a
    // relative target such as b.pdf lands inside the class.
    ToolResult inClass(std::vector<std::string> args, std::string input = "") {
        ToolRun run(std::move(args), std::move(input), klasse);
        return runTool(run);
    }
    // Gives three pupils and six runs in two files. Each line stores 50 % whatever its counts are,
    // so a result computed from the counts can be told from a stored one.
    void filesOfTwoPupilsAndOneShared() {
        put(klasse / "Tom.erg", line("Tom", "01.12.26", 10, 4) + line("Tom", "02.12.26", 10, 6) +
                                    line("Tom", "03.12.26", 10, 8, 1));
        // Two pupils whose names agree in their first eight characters share a file.
        put(klasse / "Anna-Len.erg", line("Anna Lena Meier", "05.12.26", 10, 10) +
                                         line("Anna Lena Schulz", "04.12.26", 5, 1, 2) +
                                         line("Anna Lena Meier", "06.12.26", 10, 9));
    }
    test::TempDir temp;
    fs::path klasse;
};

TEST_F(KlasseTool, EinrichtenMakesTheSafeSetUp) {
    // 03775 lets the group create files. The sticky bit keeps members from deleting or renaming
    // each other's files, and setgid hands the directory's group on to new files.
    EXPECT_EQ(modeOf(klasse), 03775u);
    fs::path doc = klasse / "kalviren.doc";
    EXPECT_EQ(modeOf(doc), 0644u);
    struct stat st {};
    ASSERT_EQ(lstat(doc.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, geteuid());
    std::string bytes = slurp(doc), shipped = slurp(kTemplate);
    std::string stored = lineTwo(bytes);
    // The entry has to be padded first; passwordMatches compares the padded form with the stored
    // line.
    EXPECT_TRUE(passwordMatches(padPassword(kPassword), stored));
    // The template's initial password must no longer open the class.
    EXPECT_FALSE(passwordMatches(padPassword("lehrer"), stored));
    // Everything but the password line is the template's.
    EXPECT_EQ(bytes.size(), shipped.size());
    // Compares what follows the password line. The stored form is as long in both files, so
    // stored.size() serves for both offsets.
    EXPECT_EQ(bytes.substr(bytes.find(stored) + stored.size()),
              shipped.substr(shipped.find(lineTwo(shipped)) + stored.size()));
}

TEST_F(KlasseTool, EinrichtenOnASoundClassRepairsNothing) {
    // Empty input: a class that is in order must not ask for a password.
    auto again = setUp(klasse, "");
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("nichts zu reparieren"), std::string::npos) << again.out;
}

TEST_F(KlasseTool, EinrichtenRepairsModesAndSaysSo) {
    // Kept to show that repairing the modes leaves the contents alone.
    std::string before = slurp(klasse / "kalviren.doc");
    ASSERT_EQ(chmod(klasse.c_str(), 0777), 0);
    ASSERT_EQ(chmod((klasse / "kalviren.doc").c_str(), 0666), 0);
    // Again without input, because a change of modes needs no new password.
    auto repaired = setUp(klasse, "");
    EXPECT_EQ(repaired.status, 0) << repaired.err;
    EXPECT_NE(repaired.out.find("von 0777 auf 3775"), std::string::npos) << repaired.out;
    EXPECT_NE(repaired.out.find("kalviren.doc von 0666 auf 0644"), std::string::npos)
        << repaired.out;
    EXPECT_EQ(modeOf(klasse), 03775u);
    EXPECT_EQ(modeOf(klasse / "kalviren.doc"), 0644u);
    EXPECT_EQ(slurp(klasse / "kalviren.doc"), before);  // the password stays
}

TEST_F(KlasseTool, EinrichtenReplacesAManualFileThatIsALink) {
    fs::path outside = temp.path() / "fremd.doc";
    // Line two has the twelve characters of a stored password, so this file could pass for a
    // manual if the link were followed.
    put(outside, "L\x84nge=      1\r\nforgedform12\r\n");
    // The real manual has to go first, since create_symlink fails on a name that exists.
    fs::remove(klasse / "kalviren.doc");
    fs::create_symlink(outside, klasse / "kalviren.doc");
    // The replaced manual takes its password with it, so a new one is entered twice.
    auto repaired = setUp(klasse, "neues-pw\nneues-pw\n");
    EXPECT_EQ(repaired.status, 0) << repaired.err;
    EXPECT_NE(repaired.out.find("Verknüpfung: beiseite gelegt als kalviren.doc.alt"),
              std::string::npos)
        << repaired.out;
    // The link itself was renamed; it was neither resolved nor deleted.
    EXPECT_TRUE(fs::is_symlink(klasse / "kalviren.doc.alt"));
    EXPECT_EQ(slurp(outside), "L\x84nge=      1\r\nforgedform12\r\n");  // not written through
    EXPECT_FALSE(fs::is_symlink(klasse / "kalviren.doc"));
    EXPECT_TRUE(passwordMatches(padPassword("neues-pw"), lineTwo(slurp(klasse / "kalviren.doc"))));
}

TEST_F(KlasseTool, EinrichtenReplacesAManualFileOfAnotherUser) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
    fs::path doc = klasse / "kalviren.doc";
    // Only the manual changes hands; the directory still belongs to the user running the tool.
    ASSERT_EQ(chown(doc.c_str(), test::kNobody, test::kNobody), 0);
    auto repaired = setUp(klasse, "neues-pw\nneues-pw\n");
    EXPECT_EQ(repaired.status, 0) << repaired.err;
    EXPECT_NE(repaired.out.find("nicht Ihnen: beiseite gelegt"), std::string::npos) << repaired.out;
    struct stat st {};
    ASSERT_EQ(lstat(doc.c_str(), &st), 0);
    // This part runs only as root, so the new manual belongs to user 0.
    EXPECT_EQ(st.st_uid, 0u);
}

TEST_F(KlasseTool, EinrichtenTellsOfADirectoryOwnedByAPupil) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give the directory to another user";
    // A group of -1 leaves the group as it is, so the owner is the only thing wrong.
    ASSERT_EQ(chown(klasse.c_str(), test::kNobody, static_cast<gid_t>(-1)), 0);
    auto checked = setUp(klasse, "");
    // The tool reports this and ends with 1. The message gives the owner's name, so user 65534 has
    // to be called nobody on the machine.
    EXPECT_EQ(checked.status, 1);
    EXPECT_NE(checked.err.find("das Klassenverzeichnis gehört nobody"), std::string::npos)
        << checked.err;
}

TEST_F(KlasseTool, EinrichtenWithTheOwnGroup) {
    // The own group works without root, as a user may give a directory to a group he belongs to.
    // getgrgid returns storage that a later call may overwrite, and null for a group without a
    // name, hence the check.
    const group* own = getgrgid(getegid());
    ASSERT_NE(own, nullptr);
    fs::path dir = temp.path() / "mit-gruppe";
    auto made = setUp(dir, kPassword + "\n" + kPassword + "\n", {"--gruppe", own->gr_name});
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_NE(made.out.find(std::string("Gruppe ") + own->gr_name + ", Rechte 3775"),
              std::string::npos)
        << made.out;
}

struct BadSetUp {
    const char* name;
    // The whole of stdin: entry and repetition, one per line, or nothing.
    std::string input;
    std::vector<std::string> extra;
    const char* message;
};
// KlasseTool already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class EinrichtenRefuses : public KlasseTool, public ::testing::WithParamInterface<BadSetUp> {};

TEST_P(EinrichtenRefuses, AndLeavesNothingBehind) {
    // This directory does not exist yet, unlike the class made by SetUp, so its absence afterwards
    // shows that a refusal leaves no half-made class.
    fs::path dir = temp.path() / "neu";
    auto result = setUp(dir, GetParam().input, GetParam().extra);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(dir));
}

// Each row breaks one rule: kurz has 4 characters of at least 6, dreizehnzeich has 13 of at most
// 12, and geheim! has a fitting length but a character that is not allowed. The unknown group
// comes with a valid password, so that only the group can fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, EinrichtenRefuses,
    ::testing::Values(
        BadSetUp{"different_entries", "geheim1\ngeheim2\n", {}, "stimmen nicht überein"},
        BadSetUp{"too_short", "kurz\nkurz\n", {}, "mindestens 6 Zeichen"},
        BadSetUp{"too_long", "dreizehnzeich\ndreizehnzeich\n", {}, "höchstens 12 Zeichen"},
        BadSetUp{"foreign_character", "geheim!\ngeheim!\n", {}, "erlaubt sind nur"},
        BadSetUp{"no_input", "", {}, "kein Paßwort"},
        BadSetUp{"unknown_group",
                 "geheim1\ngeheim1\n",
                 {"--gruppe", "keine-solche-gruppe"},
                 "gibt es nicht"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KlasseTool, UebersichtOneLinePerPupil) {
    filesOfTwoPupilsAndOneShared();
    auto result = inClass({"uebersicht"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // The shared file splits into two rows. Meier has 19 of 20, 95,0 %, and falls from 100 to 90;
    // Schulz has one run and so no trend; Tom rises over 40, 60 and 80. The trends follow from the
    // counts, as the stored 50 of every line would never move.
    EXPECT_EQ(result.out,
              "Name             Läufe Aufgaben richtig abgebr. Prozent letzter Lauf Trend\n"
              "Anna Lena Meier      2       20      19       0  95,0 % 06.12.2026   fällt\n"
              "Anna Lena Schulz     1        5       1       2  20,0 % 04.12.2026   -\n"
              "Tom                  3       30      18       1  60,0 % 03.12.2026   steigt\n");
}

TEST_F(KlasseTool, UebersichtSortsAndTakesTheDirectoryAsArgument) {
    filesOfTwoPupilsAndOneShared();
    // Drops the header, then cuts each row at the first double blank. That works because the names
    // here contain single blanks only and the next column is set to the right.
    auto names = [](const std::string& table) {
        std::string out;
        std::istringstream lines(table);
        std::string l;
        std::getline(lines, l);
        while (std::getline(lines, l)) out += l.substr(0, l.find("  ")) + ",";
        return out;
    };
    // Sorted by percent: 95, 60, 20.
    ToolRun run({"uebersicht", klasse.string(), "--sortieren", "prozent"});
    // The parent directory is no class, so the result has to come from the argument.
    run.cwd = temp.path();
    EXPECT_EQ(names(runTool(run).out), "Anna Lena Meier,Tom,Anna Lena Schulz,");
    // The same option written with an equals sign. Latest run first: 06., 04., 03.12.
    run.args = {"uebersicht", klasse.string(), "--sortieren=datum"};
    EXPECT_EQ(names(runTool(run).out), "Anna Lena Meier,Anna Lena Schulz,Tom,");
}

TEST_F(KlasseTool, WithoutArgumentTheClassComesFromTheEnvironment) {
    filesOfTwoPupilsAndOneShared();
    ToolRun run({"uebersicht"});
    run.cwd = temp.path();  // no kalviren.doc here
    // runTool starts from a clean environment, so a variable set in the tester's own shell cannot
    // stand in for this one.
    run.env = {"KALVIREN_KLASSE=" + klasse.string()};
    auto result = runTool(run);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("Tom "), std::string::npos) << result.out;
}

TEST_F(KlasseTool, UebersichtAsPdfWithAChartPerPupil) {
    filesOfTwoPupilsAndOneShared();
    auto result = inClass({"uebersicht", "--pdf", "uebersicht.pdf"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    // Only the owner may read the PDF, although it lies in a directory that the class shares.
    EXPECT_EQ(modeOf(klasse / "uebersicht.pdf"), 0600u);
    // -layout keeps the columns in place, which the line for Tom below relies on, and "-" sends
    // the text to stdout.
    ToolRun text({"-layout", "uebersicht.pdf", "-"});
    text.program = "/usr/bin/pdftotext";
    text.cwd = klasse;
    std::string pdf = runTool(text).out;
    EXPECT_NE(pdf.find("KLASSENÜBERSICHT"), std::string::npos) << pdf;
    EXPECT_NE(pdf.find("3 Schüler, 6 Läufe"), std::string::npos) << pdf;
    EXPECT_NE(pdf.find("Anna Lena Schulz"), std::string::npos) << pdf;
    EXPECT_NE(pdf.find("Tom                   3 Läufe, 60,0 %, zuletzt 03.12.2026, steigt"),
              std::string::npos)
        << pdf;
    EXPECT_NE(pdf.find("100 %│"), std::string::npos) << pdf;
    EXPECT_NE(pdf.find("└───"), std::string::npos) << pdf;
    EXPECT_NE(pdf.find("█"), std::string::npos) << pdf;
}

TEST_F(KlasseTool, AMissingPdfModuleIsNamedAndNothingIsWritten) {
    filesOfTwoPupilsAndOneShared();
    fs::path alone = temp.path() / "ohne-module";
    fs::create_directory(alone);
    // The copy stands alone, without the PDF module beside it. copy_file carries the permissions
    // over, so the copy can be run.
    fs::copy_file(test::kTool, alone / "kalviren-klasse");
    ToolRun run({"uebersicht", "--pdf", "u.pdf"}, "", klasse);
    run.program = (alone / "kalviren-klasse").string();
    // An installed module would let the command succeed, and there would be nothing to test.
    if (fs::exists(std::string(KAL_MODULE_DIR) + "/kalviren-pdf.so"))
        GTEST_SKIP() << "an installed PDF module would be found";
    auto result = runTool(run);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("das PDF-Modul kalviren-pdf.so fehlt"), std::string::npos)
        << result.err;
    EXPECT_FALSE(fs::exists(klasse / "u.pdf"));
    // Looks for a partly written file under a hidden name, which the check for u.pdf would miss.
    for (const auto& entry : fs::directory_iterator(klasse))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".u.pdf")) << entry.path();
}

// Runs python3's csv module over the file; one line per row, fields joined by "|".
std::string readByPython(const fs::path& csv, const std::string& delimiter) {
    // An independent reader: if the quoting were wrong, the fields would split in other places.
    // utf-8-sig drops a byte order mark if there is one, and newline='' leaves the line ends to
    // the csv module.
    ToolRun run({"-c",
                 "import csv,sys\n"
                 "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                 "    for row in csv.reader(f, delimiter=sys.argv[2]):\n"
                 "        print('|'.join(row))\n",
                 csv.string(), delimiter});
    // A full path, because runTool calls execve, which does not search PATH.
    run.program = "/usr/bin/python3";
    auto result = runTool(run);
    EXPECT_EQ(result.status, 0) << result.err;
    return result.out;
}

TEST_F(KlasseTool, ExportReadBackByPythonsCsvModule) {
    // The file name is UTF-8 (\xc3\xbc), the names inside are CP437 (\x81), and both must come out
    // as ü. The broken line in the middle costs a message but neither the lines around it nor the
    // exit status.
    put(klasse / "J\xc3\xbcrgen.erg",
        line("J\x81rgen", "21.12.26", 6, 5) + "kaputte Zeile\r\n" +
            "\"J\x81rgen\",\"mittel\",\"22.12.26\",\"08:00\",\"08:30\",3,1,1,33.3\r\n");
    // The semicolon in the name is the German separator, so this field reads back whole only if it
    // was quoted.
    put(klasse / "Tom.erg", line("Tom; der Zweite", "01.02.27", 10, 10));
    auto result = inClass({"export", "--csv", "klasse.csv"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "kalviren-klasse: Jürgen.erg: 1 beschädigte Zeile übersprungen\n");
    std::string bytes = slurp(klasse / "klasse.csv");
    // Checked on the raw bytes, since the Python reader removes the mark.
    EXPECT_EQ(bytes.substr(0, 3), "\xef\xbb\xbf");
    // The percentage is the stored one: 5 of 6 shows 50, as the line says, and not 83,3. The
    // stored 33.3 gets a decimal comma here and keeps its point in the international form.
    EXPECT_EQ(readByPython(klasse / "klasse.csv", ";"),
              "Datei|Name|Stufe|Datum|von|bis|Aufgaben|richtig|abgebrochen|Prozent\n"
              "Jürgen.erg|Jürgen|leicht|2026-12-21|10:00|10:15|6|5|0|50\n"
              "Jürgen.erg|Jürgen|mittel|2026-12-22|08:00|08:30|3|1|1|33,3\n"
              "Tom.erg|Tom; der Zweite|leicht|2027-02-01|10:00|10:15|10|10|0|50\n");

    // The target "-" means stdout; the output is saved below so that Python can read it.
    result = inClass({"export", "--csv", "-", "--format", "international"});
    ASSERT_EQ(result.status, 0) << result.err;
    put(klasse / "international.csv", result.out);
    std::string rows = readByPython(klasse / "international.csv", ",");
    EXPECT_NE(rows.find("Jürgen.erg|Jürgen|mittel|2026-12-22|08:00|08:30|3|1|1|33.3\n"),
              std::string::npos)
        << rows;
    EXPECT_NE(rows.find("|Tom; der Zweite|"), std::string::npos) << rows;
}

TEST_F(KlasseTool, ExportNeverWritesOverAClassFile) {
    put(klasse / "Tom.erg", line("Tom", "01.12.26", 10, 4));
    std::string before = slurp(klasse / "Tom.erg");
    // One existing result file, one that does not exist, and the manual in other case. The refusal
    // goes by the name, whatever its case, and not by whether a file is there.
    for (const char* target : {"Tom.erg", "ANNA.ERG", "KALVIREN.DOC"}) {
        auto result = inClass({"export", "--csv", target});
        EXPECT_EQ(result.status, 1) << target;
        EXPECT_NE(result.err.find("wird nicht überschrieben"), std::string::npos) << result.err;
    }
    EXPECT_EQ(slurp(klasse / "Tom.erg"), before);
    EXPECT_FALSE(fs::exists(klasse / "ANNA.ERG"));
}

TEST_F(KlasseTool, ADamagedDirectoryIsReportedNeverFollowedNorFatal) {
    filesOfTwoPupilsAndOneShared();
    fs::path outside = temp.path() / "geheim.erg";
    // A perfectly good record, so "Eve" in any output would prove that the link was followed.
    put(outside, line("Eve", "01.12.26", 10, 10));
    fs::create_symlink(outside, klasse / "Link.erg");
    // The second name lies outside the class, yet it raises the link count of Tom.erg, and the
    // tool skips the file although its records are intact.
    fs::create_hard_link(klasse / "Tom.erg", temp.path() / "tom-copy");
    // A plain open of a pipe for reading waits for a writer, so a tool that did not check the file
    // type would hang here.
    ASSERT_EQ(mkfifo((klasse / "Pipe.erg").c_str(), 0644), 0);
    fs::create_directory(klasse / "Ordner.erg");
    // None of its lines is a record, so the file is dismissed as a whole; Ben.erg below has one
    // good line and loses only the bad ones.
    put(klasse / "Fremd.erg", std::string("%PDF-1.4\n\x01\x02\x03 binary\n", 21));
    put(klasse / "Zu.erg", line("Zara", "01.12.26", 10, 10));
    ASSERT_EQ(chmod((klasse / "Zu.erg").c_str(), 0), 0);
    // One good run, one overlong line and one with day 99, which makes the two damaged lines
    // reported below.
    put(klasse / "Ben.erg", line("Ben", "01.12.26", 10, 7) + std::string(5000, 'x') + "\r\n" +
                                line("Ben", "99.12.26", 10, 7));
    std::map<std::string, std::string> before;
    // is_regular_file follows links, so links are left out separately. The pipe must stay out as
    // well, because slurp would block on it.
    for (const auto& e : fs::directory_iterator(klasse))
        if (e.is_regular_file() && !e.is_symlink()) before[e.path().filename()] = slurp(e.path());

    ToolRun run({"uebersicht"}, "", klasse);
    if (geteuid() == 0) {
        // Root reads every file; the unreadable one is tried as another user.
        run.user = test::kNobody;
        // The other user has to pass through the temporary directory to reach the class.
        ASSERT_EQ(chmod(temp.path().c_str(), 0755), 0);
        for (const char* readable : {"Tom.erg", "Anna-Len.erg", "Fremd.erg", "Ben.erg"})
            ASSERT_EQ(chmod((klasse / readable).c_str(), 0644), 0);
    }
    auto result = runTool(run);
    // Not one of these findings is fatal; they go to stderr and the sound records are still shown.
    EXPECT_EQ(result.status, 0) << result.err;
    for (const char* told : {"Link.erg: ist eine Verknüpfung, übersprungen",
                             "Tom.erg: hat mehrere Namen (harte Verknüpfung), übersprungen",
                             "Pipe.erg: ist keine gewöhnliche Datei, übersprungen",
                             "Ordner.erg: ist ein Verzeichnis, übersprungen",
                             "Fremd.erg: keine Ergebnisdatei (2 unlesbare Zeilen), übersprungen",
                             "Zu.erg: nicht lesbar (Zugriff verweigert), übersprungen",
                             "Ben.erg: 2 beschädigte Zeilen übersprungen"})
        EXPECT_NE(result.err.find(told), std::string::npos) << told << "\n" << result.err;
    EXPECT_NE(result.out.find("Ben "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Anna Lena Meier"), std::string::npos) << result.out;
    // Tom is missing because of the hard link, Zara because of the mode, Eve because of the
    // symbolic link.
    for (const char* unseen : {"Eve", "Tom", "Zara"})
        EXPECT_EQ(result.out.find(unseen), std::string::npos) << unseen << "\n" << result.out;

    // The export reads the same way.
    run.args = {"export", "--csv", "-"};
    auto exported = runTool(run);
    EXPECT_EQ(exported.status, 0) << exported.err;
    // Both commands must give word for word the same messages.
    EXPECT_EQ(exported.err, result.err);
    EXPECT_NE(exported.out.find("Ben.erg;Ben;leicht;2026-12-01"), std::string::npos)
        << exported.out;
    for (const char* unseen : {"Eve", "Tom", "Zara", "PDF"})
        EXPECT_EQ(exported.out.find(unseen), std::string::npos) << unseen << "\n" << exported.out;
    for (const auto& [name, bytes] : before) EXPECT_EQ(slurp(klasse / name), bytes) << name;
}

TEST_F(KlasseTool, BoegenDifferentSheetsEachWithItsSolutionPage) {
    // The password is entered once here, as it is checked and not set. Three sheets with a
    // solution each make the six pages expected below.
    auto result = inClass({"boegen", "3", "--stufe", "2", "--aufgaben", "4", "--pdf", "b.pdf"},
                          kPassword + "\n");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    ToolRun text({"-layout", "b.pdf", "-"});
    text.program = "/usr/bin/pdftotext";
    text.cwd = klasse;
    std::string pdf = runTool(text).out;
    std::vector<std::string> pages;
    // pdftotext ends each page with a form feed, so the text before each one is a page, and
    // nothing is left over after the last.
    for (std::size_t at = 0, next; (next = pdf.find('\f', at)) != std::string::npos; at = next + 1)
        pages.push_back(pdf.substr(at, next - at));
    ASSERT_EQ(pages.size(), 6u) << pdf;
    std::set<std::string> tasks;
    for (int sheet = 1; sheet <= 3; ++sheet) {
        // Task and solution pages alternate: sheet 1 has the indices 0 and 1, sheet 3 has 4 and 5.
        const std::string& taskPage = pages[2 * (sheet - 1)];
        const std::string& solutionPage = pages[2 * sheet - 1];
        std::string label = "Bogen " + std::to_string(sheet) + " von 3";
        EXPECT_NE(taskPage.find(label), std::string::npos) << taskPage;
        EXPECT_NE(taskPage.find("Name"), std::string::npos);
        EXPECT_NE(solutionPage.find("Lösung zu " + label), std::string::npos) << solutionPage;
        // Four tasks were asked for, so number 4 must be there and number 5 must not.
        EXPECT_NE(taskPage.find("- 4 -"), std::string::npos);
        EXPECT_EQ(taskPage.find("- 5 -"), std::string::npos);
        // Takes only the part from the first task to the note on decimals. The label "Bogen 1 von
        // 3" stays out, since it would make the pages differ even with equal tasks.
        tasks.insert(taskPage.substr(taskPage.find("- 1 -"),
                                     taskPage.rfind("Nachkomma") - taskPage.find("- 1 -")));
    }
    EXPECT_EQ(tasks.size(), 3u);
}

TEST_F(KlasseTool, BoegenNeedsTheTeacherPassword) {
    // The template's initial password, which this class does not use, and no entry at all.
    for (const std::string& entry : {std::string("lehrer\n"), std::string("")}) {
        auto result = inClass({"boegen", "2", "--stufe", "1", "--pdf", "b.pdf"}, entry);
        EXPECT_EQ(result.status, 1);
        EXPECT_FALSE(fs::exists(klasse / "b.pdf"));
    }
    fs::remove(klasse / "kalviren.doc");
    ToolRun run({"boegen", "2", "--stufe", "1", "--pdf", "b.pdf"}, kPassword + "\n", klasse);
    // The working directory no longer counts as a class without its manual. Naming it here gets
    // the command as far as looking for the manual, so even the right password ends in the message
    // about the missing file.
    run.env = {"KALVIREN_KLASSE=" + klasse.string()};
    auto result = runTool(run);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("fehlt kalviren.doc"), std::string::npos) << result.err;
}

TEST_F(KlasseTool, BoegenFindsTheManualInAnyCaseButNeverThroughALink) {
    // Only the case of the name changes; the contents and the password stay.
    fs::rename(klasse / "kalviren.doc", klasse / "KALVIREN.DOC");
    auto result = inClass({"boegen", "1", "--stufe", "3", "--pdf", "b.pdf"}, kPassword + "\n");
    EXPECT_EQ(result.status, 0) << result.err;
    // A link to a manual whose password a pupil knows is not read.
    fs::path forged = temp.path() / "forged.doc";
    fs::copy_file(kTemplate, forged);  // holds the initial password "lehrer"
    // Now the real KALVIREN.DOC and the link kalviren.doc lie side by side. The tool must stop at
    // the link and not quietly take either file.
    fs::create_symlink(forged, klasse / "kalviren.doc");
    // "lehrer" fits only the forged manual, so success here would mean that the link was read.
    result = inClass({"boegen", "1", "--stufe", "3", "--pdf", "c.pdf"}, "lehrer\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("ist eine Verknüpfung"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(klasse / "c.pdf"));
}

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    // A part of the expected message, enough to tell which check refused the arguments.
    const char* message;
};
// The fixture supplies a sound class as working directory, so the arguments alone can be at fault.
class UsageErrors : public KlasseTool, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(UsageErrors, ExitTwoWithAMessageAndAHint) {
    auto result = inClass(GetParam().args);
    EXPECT_EQ(result.status, 2);
    // Nothing on stdout, so a redirected export does not receive the error text.
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("--help"), std::string::npos) << result.err;
}

// Rows about a missing option supply the other required ones, so the named one is what fails. The
// numbers lie just outside their ranges: 0 sheets of 1 to 500, level 4 of 1 to 3, 8 tasks of 1 to
// 7.
INSTANTIATE_TEST_SUITE_P(
    Cases, UsageErrors,
    ::testing::Values(
        UsageCase{"no_command", {}, "kein Befehl"},
        UsageCase{"unknown_command", {"loeschen"}, "unbekannter Befehl »loeschen«"},
        UsageCase{"einrichten_without_directory", {"einrichten"}, "braucht ein VERZEICHNIS"},
        UsageCase{"unknown_option", {"uebersicht", "--farbe"}, "unbekannte Option --farbe"},
        UsageCase{"bad_sort", {"uebersicht", "--sortieren", "alter"}, "nicht »alter«"},
        UsageCase{"two_directories", {"uebersicht", "a", "b"}, "zu viele Argumente"},
        UsageCase{"option_without_value", {"uebersicht", "--pdf"}, "braucht einen Wert"},
        UsageCase{"option_twice", {"export", "--csv", "a", "--csv", "b"}, "doppelt"},
        UsageCase{"export_without_csv", {"export"}, "braucht --csv"},
        UsageCase{"bad_format", {"export", "--csv", "a", "--format", "us"}, "nicht »us«"},
        UsageCase{"boegen_without_count", {"boegen", "--stufe", "1", "--pdf", "b"}, "ANZAHL"},
        UsageCase{
            "boegen_count_zero", {"boegen", "0", "--stufe", "1", "--pdf", "b"}, "von 1 bis 500"},
        UsageCase{
            "boegen_count_text", {"boegen", "drei", "--stufe", "1", "--pdf", "b"}, "nicht »drei«"},
        UsageCase{"boegen_without_level", {"boegen", "3", "--pdf", "b"}, "--stufe"},
        UsageCase{"boegen_level_4", {"boegen", "3", "--stufe", "4", "--pdf", "b"}, "von 1 bis 3"},
        UsageCase{"boegen_eight_tasks",
                  {"boegen", "3", "--stufe", "1", "--aufgaben", "8", "--pdf", "b"},
                  "von 1 bis 7"},
        UsageCase{"boegen_without_pdf", {"boegen", "3", "--stufe", "1"}, "--pdf DATEI"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KlasseTool, HinweiseSetsAndShowsTheClassSwitch) {
    auto shown = inClass({"hinweise"});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out, "Hinweise: aus\n");  // missing means off
    // Directory and value together, run outside the class. Further down, a single argument is
    // tried both ways: "aus" is taken as the value and "." as the directory.
    auto on = runTool(ToolRun({"hinweise", klasse.string(), "ein"}));
    EXPECT_EQ(on.status, 0) << on.err;
    EXPECT_EQ(on.out, "Hinweise: ein\n");
    fs::path file = klasse / "kalviren.hinweise";
    // The file holds just the word and a CR LF line end.
    EXPECT_EQ(slurp(file), "ein\r\n");
    EXPECT_EQ(modeOf(file), 0644u);
    EXPECT_EQ(inClass({"hinweise"}).out, "Hinweise: ein\n");
    auto off = inClass({"hinweise", "aus"});
    EXPECT_EQ(off.status, 0) << off.err;
    EXPECT_EQ(slurp(file), "aus\r\n");  // kept as the teacher's file, not removed
    EXPECT_EQ(inClass({"hinweise", "."}).out, "Hinweise: aus\n");
    // "an" is neither ein nor aus, which is an error of usage and not a refusal.
    EXPECT_EQ(inClass({"hinweise", ".", "an"}).status, 2);
}

TEST_F(KlasseTool, HinweiseRefusesWherePupilsCouldChangeIt) {
    // Without the sticky bit a pupil could delete the setting and put his own in its place,
    // whatever the mode of the file, so the tool declines to write it.
    ASSERT_EQ(chmod(klasse.c_str(), 02777), 0);  // writable by all, no sticky bit
    auto refused = inClass({"hinweise", "ein"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("könnten Schüler die Einstellung ändern"), std::string::npos)
        << refused.err;
    EXPECT_FALSE(fs::exists(klasse / "kalviren.hinweise"));
    // The directory is in order again, so the results below stem from the mode of the file alone.
    ASSERT_EQ(chmod(klasse.c_str(), 03775), 0);
    // A setting others may write to is not trusted, and the tool says so.
    put(klasse / "kalviren.hinweise", "ein\r\n");
    ASSERT_EQ(chmod((klasse / "kalviren.hinweise").c_str(), 0666), 0);
    auto shown = inClass({"hinweise"});
    // The file says ein, but a setting that others can write counts as off.
    EXPECT_EQ(shown.out, "Hinweise: aus\n");
    EXPECT_NE(shown.err.find("gilt nicht"), std::string::npos) << shown.err;
    // Setting the value anew is refused as well; the tool does not take over the file as it
    // stands.
    auto again = inClass({"hinweise", "ein"});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("könnten Schüler"), std::string::npos) << again.err;
}

TEST_F(KlasseTool, HelpForEachCommand) {
    for (const char* command : {"einrichten", "uebersicht", "export", "boegen", "hinweise"}) {
        auto result = inClass({command, "--help"});
        EXPECT_EQ(result.status, 0) << command;
        // rfind with position 0 matches only at the very start, so the help has to begin with this
        // line.
        EXPECT_EQ(result.out.rfind(std::string("Aufruf: kalviren-klasse ") + command, 0), 0u)
            << result.out;
        EXPECT_EQ(result.err, "");
    }
    // Without a command, the general help has to name all five.
    auto result = inClass({"--help"});
    EXPECT_EQ(result.status, 0);
    for (const char* command : {"einrichten", "uebersicht", "export", "boegen", "hinweise"})
        EXPECT_NE(result.out.find(command), std::string::npos);
}

}  // namespace
}  // namespace kal
