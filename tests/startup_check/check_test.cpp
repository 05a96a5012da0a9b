/*
 * Tests the start-up check, which compares the real size of the program file with the size
 * recorded in kalviren.doc and asks for J or N when they differ. The fixture writes both files
 * into a temporary directory and keeps a Scenario, whose script of keys and screen checks must be
 * queued before runCheck plays it. Screen text is mostly captured by the script and compared after
 * the run, together with the exit status, the bells and the manual's bytes. Tests that depend on
 * file permissions run the check in a forked child, because root ignores permission bits.
 */
#include "startup_check/check.hpp"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/cp437.hpp"
#include "platform/exit.hpp"
#include "screen/video.hpp"
#include "support/scenario.hpp"
#include "support/temp_dir.hpp"

namespace kal {
namespace {

using test::Scenario;

#include "support/named_cases.hpp"

const std::string kPassword = "PASSWORT1234";

// The number must come already padded, since its width is the width of the field: "  12345" gives
// a field of 7. \x84 is ä in code page 437, one byte, so the number starts at byte 6.
std::string lengthRecord(const std::string& number) {
    return "L\x84nge=" + number + "\r\n";
}

// The password line follows the length record directly, so a rewrite that changed the record's
// width would shift it and show up when the whole file is compared. \x1a is the DOS end-of-file
// mark.
std::string manualWith(const std::string& record) {
    return record + kPassword + "\r\nHandbuch\r\n\x1a";
}

class StartupCheck : public ::testing::Test {
  protected:
    // A program file of `length` bytes (sparse, so large lengths cost nothing).
    void writeProgram(std::uintmax_t length, const std::string& name = "kalviren") {
        // resize_file needs an existing file, so an empty one is written first.
        dir.write(name, "");
        std::filesystem::resize_file(dir.path() / name, length);
    }

    void writeManual(const std::string& record, const std::string& name = "kalviren.doc") {
        dir.write(name, manualWith(record));
    }

    // Runs the check; the exit status when it ended the program, -1 when it returned.
    int runCheck(const ProgramFiles& files = {}) {
        int status = -1;
        bool returned = s.run([&] {
            try {
                checkProgramFiles("KALVIREN", files);
            } catch (const ProgramExit& exit) {
                // Catching the exit inside the callback turns it into a normal return. A false
                // result from run then means that the script ran out of keys, which the status of
                // -1 alone could not tell from a check that passed.
                status = exit.status;
            }
        });
        EXPECT_TRUE(returned) << "the check waited for more keys";
        return status;
    }

    // Declared before the scenario, so the directory is made first and removed last. The tests
    // also use relative paths and count on it being the current directory.
    test::TempDir dir;
    Scenario s;
};

TEST_F(StartupCheck, EqualLengthsPassSilently) {
    writeProgram(12345);
    writeManual(lengthRecord("  12345"));
    EXPECT_EQ(runCheck(), -1);
    EXPECT_EQ(s.backend().bells(), 0);
    // Row 10 is where the warning would begin its text, so a blank row shows that no warning was
    // drawn.
    EXPECT_EQ(s.text(10, 1, 80), std::string(80, ' '));
}

// The program is given by its path in bin while the manual lies in the current directory under a
// differently cased name. Silence proves that both were found, as 777 matches 777.
TEST_F(StartupCheck, MeasuresTheProgramWhereverItLiesAndFindsTheManualInAnyCase) {
    std::filesystem::create_directory("bin");
    writeProgram(777, "bin/kalviren-neu");
    writeManual(lengthRecord("    777"), "Kalviren.DOC");
    EXPECT_EQ(runCheck({.program = (dir.path() / "bin/kalviren-neu").string(),
                        .unreachableDirectory = ""}),
              -1);
    EXPECT_EQ(s.backend().bells(), 0);
}

TEST_F(StartupCheck, AWorkingDirectoryThatCannotBeEnteredIsNamed) {
    writeProgram(10);
    writeManual(lengthRecord("     10"));  // in the current directory, which is not the one
    // Long enough to take a second line: the hint goes below it.
    std::string directory = "/srv/schule/klassen/" + std::string(40, 'k') + "/7b";
    // The message has 48 characters before the directory and the directory has 63, 111 in all: 80
    // fill row 3 and 31 go to row 4. That moves the hint from row 5 to row 6.
    std::string message = "Die Datei KALVIREN.DOC ist nicht im Verzeichnis " + directory;
    std::string shown, hint;
    s.check([&] {
         shown = s.text(3, 1, 80) + s.text(4, 1, static_cast<int>(message.size()) - 80);
         hint = s.text(6, 1, 32);
     }).type("x");
    EXPECT_EQ(runCheck({.program = "kalviren", .unreachableDirectory = directory}), 1);
    EXPECT_EQ(shown, message);
    EXPECT_EQ(hint, "Eine Taste beendet das Programm.");
}

// The flags say which files exist; shown is the file name the message must give. With both missing
// it is the program, so that one is reported first.
struct MissingCase {
    const char* name;
    bool program, manual;
    const char* shown;
};

class MissingFile : public StartupCheck, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingFile, NamesItAndEnds) {
    const auto& c = GetParam();
    if (c.program) writeProgram(10);
    if (c.manual) writeManual(lengthRecord("     10"));
    // The hint is expected on row 5, which holds only while the message fits on one row. With
    // KALVIREN.DOC, 48 columns are taken before the path, leaving 32 for the temporary directory.
    std::string message = std::string("Die Datei ") + c.shown + " ist nicht im Verzeichnis " +
                          std::filesystem::current_path().string();
    std::string shown, hint;
    s.check([&] {
         shown = s.text(3, 1, static_cast<int>(message.size()));
         hint = s.text(5, 1, 32);
     }).type("x");
    EXPECT_EQ(runCheck(), 1);
    EXPECT_EQ(shown, message);
    EXPECT_EQ(hint, "Eine Taste beendet das Programm.");
    EXPECT_EQ(s.attr(3, 1), 0x07);
    EXPECT_EQ(s.backend().bells(), 1);
    // An empty script shows that the check waited for the key and took it before ending.
    EXPECT_TRUE(s.backend().scriptEmpty());
}

INSTANTIATE_TEST_SUITE_P(Files, MissingFile,
                         ::testing::Values(MissingCase{"Program", false, true, "KALVIREN"},
                                           MissingCase{"Manual", true, false, "KALVIREN.DOC"},
                                           MissingCase{"BothNamesTheProgram", false, false,
                                                       "KALVIREN"}),
                         [](const auto& info) { return std::string(info.param.name); });

// What is called kalviren.doc but cannot be read as a file ends the start
// as a missing manual does, naming the directory.
struct UnusableCase {
    // Each maker captures nothing, so it converts to a plain function pointer.
    const char* name;
    void (*make)(const char* path);
};

class UnusableManual : public StartupCheck, public ::testing::WithParamInterface<UnusableCase> {};

TEST_P(UnusableManual, EndsTheStartNamingTheDirectory) {
    writeProgram(10);
    GetParam().make("KALVIREN.doc");
    std::string message = "Die Datei KALVIREN.DOC ist nicht im Verzeichnis " +
                          std::filesystem::current_path().string();
    std::string shown;
    s.check([&] { shown = s.text(3, 1, static_cast<int>(message.size())); }).type("x");
    EXPECT_EQ(runCheck(), 1);
    EXPECT_EQ(shown, message);
}

// These names exist, so a test for mere presence would not be enough. Opening a FIFO for reading
// blocks until a writer comes, /dev/null opens but reads as empty, and a link to itself cannot be
// resolved.
INSTANTIATE_TEST_SUITE_P(
    Kinds, UnusableManual,
    ::testing::Values(
        UnusableCase{"Directory", [](const char* p) { std::filesystem::create_directory(p); }},
        UnusableCase{"Fifo", [](const char* p) { ASSERT_EQ(::mkfifo(p, 0644), 0); }},
        UnusableCase{"LinkToADevice",
                     [](const char* p) { std::filesystem::create_symlink("/dev/null", p); }},
        UnusableCase{"LinkLoop", [](const char* p) { std::filesystem::create_symlink(p, p); }}),
    [](const auto& info) { return std::string(info.param.name); });

// As root the check runs in a child process as the user nobody, for whom
// the manual is unreadable.
TEST_F(StartupCheck, AnUnreadableManualEndsTheStartNamingTheDirectory) {
    writeProgram(10);
    writeManual(lengthRecord("     10"));
    chmod("kalviren.doc", 0);
    // The user nobody must be able to enter the directory, otherwise the check would fail for a
    // reason other than the manual's mode.
    chmod(".", 0755);
    std::string message = "Die Datei KALVIREN.DOC ist nicht im Verzeichnis " +
                          std::filesystem::current_path().string();
    std::string shown;
    s.check([&] { shown = Scenario::text(3, 1, static_cast<int>(message.size())); }).type("x");
    pid_t child = fork();
    if (child == 0) {
        // The group goes first, because after setuid the process no longer has the right to change
        // it. An ordinary user skips this, as mode 0 shuts out the owner too.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(5);
        int status = runCheck();
        // The captured text and any test failures exist only in the child's memory, so the child
        // judges them and passes the verdict on as its exit code: 0 right, 4 wrong, 5 user not
        // changed. _exit skips the destructors, leaving the temporary directory to the parent.
        _exit(status == 1 && shown == message && !::testing::Test::HasFailure() ? 0 : 4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    chmod(".", 0700);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(StartupCheck, ADirectoryIsNoProgramFile) {
    // The name is there but is no regular file, so the start must end as if the program were
    // missing.
    std::filesystem::create_directory("kalviren");
    writeManual(lengthRecord("     10"));
    s.type("x");
    EXPECT_EQ(runCheck(), 1);
}

TEST_F(StartupCheck, WarningScreenShowsBothLengths) {
    writeProgram(23456);
    writeManual(lengthRecord("  12345"));
    s.check([&] {
        EXPECT_EQ(s.text(5, 30, 21), "┌───────────────────╖");
        EXPECT_EQ(s.text(6, 30, 21), "│  V O R S I C H T  ║");
        EXPECT_EQ(s.text(7, 30, 21), "╘═══════════════════╝");
        EXPECT_EQ(s.text(10, 15, 29), "Die Länge der Datei  KALVIREN");
        EXPECT_EQ(s.text(11, 15, 19), "hat sich verändert.");
        EXPECT_EQ(s.text(13, 15, 39), "Original Länge der Datei:  12345  Bytes");
        EXPECT_EQ(s.text(14, 15, 39), "Aktuelle Länge der Datei:  23456  Bytes");
        EXPECT_EQ(s.text(16, 15, 48), "Überprüfen Sie den Datenträger auf Virenbefall !");
        EXPECT_EQ(s.text(19, 9, 62), " " + platform::cp437ToUtf8(std::string(60, '\xcd')) + " ");
        EXPECT_EQ(s.text(20, 15, 52), "Möchten Sie die aktuelle Länge der Datei speichern ?");
        EXPECT_EQ(s.text(22, 20, 42), "Drücken Sie   J / N   für 'Ja' oder 'Nein'");
        EXPECT_EQ(s.attr(10, 15), 0x70);
        EXPECT_EQ(s.attr(1, 1), 0x70);
        EXPECT_EQ(s.attr(25, 80), 0x70);
        // The J / N field is drawn in 0x07 against the 0x70 of the screen. It covers columns 32 to
        // 40, two blanks on either side of the letters included, and column 41 is back in 0x70.
        EXPECT_EQ(s.attr(22, 32), 0x07);
        EXPECT_EQ(s.attr(22, 40), 0x07);
        EXPECT_EQ(s.attr(22, 41), 0x70);
        EXPECT_EQ(s.backend().bells(), 3);
    });
    s.type("n");
    EXPECT_EQ(runCheck(), -1);
}

struct AnswerCase {
    const char* name;
    const char* keys;
    bool stored;
};

// Storing takes a yes to both questions; a no to either leaves the file untouched.
class LengthAnswers : public StartupCheck, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(LengthAnswers, StoreOnlyAfterTwoYes) {
    const auto& c = GetParam();
    writeProgram(4321);
    writeManual(lengthRecord("  12345"));
    std::string before = dir.read("kalviren.doc");
    s.type(c.keys);
    EXPECT_EQ(runCheck(), -1);
    EXPECT_TRUE(s.backend().scriptEmpty()) << "keys left over";
    std::string expected = before;
    // Byte 6 follows the six bytes of the record's prefix, and the new number is right-aligned in
    // the same 7 bytes, so 4321 gets three blanks in front.
    if (c.stored) expected.replace(6, 7, "   4321");
    EXPECT_EQ(dir.read("kalviren.doc"), expected);
}

// In the long case Esc, y and Del are ignored at the second question as well: only J and N in
// either case count, so Esc is not a no and y is not a yes.
INSTANTIATE_TEST_SUITE_P(
    Keys, LengthAnswers,
    ::testing::Values(AnswerCase{"No", "N", false}, AnswerCase{"LowerNo", "n", false},
                      AnswerCase{"YesThenNo", "JN", false},
                      AnswerCase{"YesThenLowerNo", "Jn", false}, AnswerCase{"YesYes", "JJ", true},
                      AnswerCase{"LowerYesYes", "jj", true},
                      AnswerCase{"OtherKeysAreIgnored", "<Enter><Esc>x1<F1>J<Esc>y<Del>j", true},
                      AnswerCase{"OtherKeysBeforeNo", "<Enter>a<Esc>N", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartupCheck, SecondQuestionReplacesTheFirst) {
    writeProgram(4321);
    writeManual(lengthRecord("  12345"));
    s.type("J").check([&] {
        // With its blanks the second question is 53 columns wide, one more than the first, so it
        // covers the old text completely.
        EXPECT_EQ(s.text(20, 15, 53), " Möchten Sie die aktuelle Länge wirklich speichern ? ");
        EXPECT_EQ(s.attr(20, 15), 0x70);
    });
    s.type("N");
    EXPECT_EQ(runCheck(), -1);
}

TEST_F(StartupCheck, StoredLengthSilencesTheNextStart) {
    writeProgram(98765);
    writeManual(lengthRecord("  12345"));
    s.type("JJ");
    EXPECT_EQ(runCheck(), -1);
    int bells = s.backend().bells();
    // No keys are left in the script, so a second warning would make runCheck fail. The bell count
    // runs on across both runs and must not grow.
    EXPECT_EQ(runCheck(), -1);
    EXPECT_EQ(s.backend().bells(), bells);
}

struct StoreCase {
    const char* name;
    std::string record;
    std::uintmax_t length;
    std::string storedRecord;  // empty: the file stays as it was
    const char* shownOriginal;
};

class LengthStore : public StartupCheck, public ::testing::WithParamInterface<StoreCase> {};

TEST_P(LengthStore, RewritesOnlyTheNumber) {
    const auto& c = GetParam();
    writeProgram(c.length);
    writeManual(c.record);
    std::string before = dir.read("kalviren.doc");
    std::string original, notice;
    s.check([&] { original = s.text(13, 15, 40); }).type("JJ");
    // A length that cannot be stored brings up a notice that takes one more key, after which the
    // program still goes on.
    if (c.storedRecord.empty()) s.check([&] { notice = s.text(23, 15, 56); }).type("x");
    EXPECT_EQ(runCheck(), -1);
    // The label is 26 columns wide but 27 bytes long, because ä takes two bytes in UTF-8. The
    // blanks around the expected number make sure that no further digit follows it.
    EXPECT_EQ(original.substr(0, 27 + std::string(c.shownOriginal).size()),
              std::string("Original Länge der Datei: ") + c.shownOriginal);
    if (c.storedRecord.empty()) {
        EXPECT_EQ(dir.read("kalviren.doc"), before);
        EXPECT_EQ(notice, "Die Länge kann in KALVIREN.DOC nicht gespeichert werden.");
    } else {
        EXPECT_EQ(dir.read("kalviren.doc"), manualWith(c.storedRecord));
    }
}

// The record's own width sets the limit: 4512345 just fills 7 places, an 8-place record keeps its
// leading blank, and the eight digits of 12345678 are refused in 7 places. A blank or absent
// record counts as 0, but only the blank one has room to store a length.
INSTANTIATE_TEST_SUITE_P(
    Records, LengthStore,
    ::testing::Values(
        StoreCase{"SixDigits", lengthRecord("  12345"), 654321, lengthRecord(" 654321"), " 12345 "},
        StoreCase{"SevenDigitsFillTheField", lengthRecord("  12345"), 4512345,
                  lengthRecord("4512345"), " 12345 "},
        StoreCase{"SevenDigitsInAWideRecord", lengthRecord(" 4512345"), 4512346,
                  lengthRecord(" 4512346"), " 4512345 "},
        StoreCase{"BlankRecord", lengthRecord("       "), 42, lengthRecord("     42"), " 0 "},
        StoreCase{"TooLongForTheRecord", lengthRecord("  12345"), 12345678, "", " 12345 "},
        StoreCase{"NoRecord", "Handbuch\r\n", 42, "", " 0 "}),
    [](const auto& info) { return std::string(info.param.name); });

// A pupil who answers J J while kalviren.doc is read-only for pupils gets
// message 75, and the program goes on with the file as it was. As root the
// check runs in a child process as the user nobody.
TEST_F(StartupCheck, AReadOnlyManualGivesMessage75AndTheProgramGoesOn) {
    writeProgram(98765);
    writeManual(lengthRecord("  12345"));
    const std::string before = dir.read("kalviren.doc");
    // Reading stays allowed, so the length is still compared and both questions are asked; only
    // the write is refused.
    chmod("kalviren.doc", 0444);
    chmod(".", 0755);
    std::string notice;
    s.type("JJ").check([&] { notice = Scenario::text(20, 5, 60); }).type(" ");
    pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(5);
        int status = runCheck();
        bool right = notice == " Die Datei ist gegen Zugriff gesperrt   -- Taste drücken -- ";
        _exit(status == -1 && right && ::testing::Test::HasFailure() == false ? 0 : 4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    chmod(".", 0700);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Unlike the child's variables, the file is shared, so the parent can check it after the child
    // has ended.
    EXPECT_EQ(dir.read("kalviren.doc"), before);
}

}  // namespace
}  // namespace kal
