/*
 * Drives the statistics screen from end to end: result files are put into a temporary directory,
 * keys, clicks and checks are queued in a scenario, and view() then runs the screen against that
 * queue. The checks are lambdas that run between the inputs and read the screen as it stands at
 * that moment. Files must therefore be written and steps queued before view(), while results on
 * disk, printed bytes and bell counts are examined after it. The screen is left in the script too,
 * typically with one Esc for the record viewer and one for the list.
 */
#include "results/statistics.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/cp437.hpp"
#include "results/password.hpp"
#include "results/result_file.hpp"
#include "results/work_dir.hpp"
#include "screen/failure.hpp"
#include "screen/globals.hpp"
#include "screen/input.hpp"
#include "support/capturing_port.hpp"
#include "support/scenario.hpp"

namespace kal {
namespace {

using namespace kal::literals;
using test::Scenario;
using test::WorkDir;

// The fixed figures agree with each other: 10 right out of 12 is 83.3 percent.
ResultRecord pupil(const std::string& name, int aborted = 1) {
    return {name, "mittel", "24.12.95", "10:15", "10:42", 12, 10, aborted, 83.3f};
}

// Numbers the names from 1, so the name at the top of a page tells which record it starts with. A
// count of 0 would write an empty file.
void writeResults(const std::string& file, int count, const std::string& prefix = "Kind") {
    std::string bytes;
    for (int i = 1; i <= count; ++i) bytes += resultRecordLine(pupil(prefix + std::to_string(i)));
    WorkDir::write(file, bytes);
}

// The encoded password is the second line of the file. An empty password leaves that line blank,
// which is a different case from having no file at all. The password is padded before it is
// encoded.
void writeManual(const std::string& password) {
    std::string stored = password.empty() ? "" : encodePassword(padPassword(password));
    WorkDir::write("kalviren.doc", "L\x84nge=  12345\r\n" + stored + "\r\nText\r\n\x1a");
}

std::string trimmed(std::string text) {
    // For a text of blanks alone the search gives npos, and npos + 1 wraps to 0, so the whole text
    // is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

class Statistics : public ::testing::Test {
  protected:
    // The port is installed before the screen runs, so printed output lands in port.bytes. Marking
    // an activity restarts the idle time that leads to the screen saver.
    void SetUp() override {
        printer::installPort(&port);
        markActivity();
    }
    bool view() {
        return s.run([] { showStatistics(); });
    }
    // Declared first, the directory is set up before the scenario and the port and is destroyed
    // after them.
    WorkDir dir;
    Scenario s;
    printer::CapturingPort port;
};

TEST_F(Statistics, WithoutResultFilesShowsTheNoResultsLine) {
    // A folder with the right suffix, a file with another suffix and a dot file: none of them may
    // count as a result file, so the directory is not empty but the message still appears.
    mkdir("Ordner.erg", 0755);
    WorkDir::write("notiz.txt", "x");
    WorkDir::write(".versteckt.erg", "x");
    s.check([] {
        test::expectShown(1, 1, " K A L V I R E N  V2.4   von Tevald Marno    ERGEBNIS-STATISTIK ");
        std::string line = "   Es sind keine Ergebnisse abgespeichert ...   --  Taste drücken  --";
        // Padding is counted in cells, not bytes, because "ü" takes two bytes in UTF-8 but one
        // cell. The line fills columns 2 to 79.
        test::expectShown(24, 2, line + std::string(78 - test::cellCount(line), ' '));
        EXPECT_EQ(Scenario::fg(24, 2), palette().palMagenta);
        EXPECT_EQ(Scenario::fg(24, 79), palette().palMagenta);
        EXPECT_EQ(Scenario::text(3, 2, 10), std::string(10, ' '));
    });
    s.type("<F1>");
    EXPECT_TRUE(view());
}

TEST_F(Statistics, ListsNormalFilesSortedByTheirUpperCaseNames) {
    // The suffix matches in any case, as TOM.ERG and Zoe.Erg show. The dot file, the text file and
    // the folder drop out, which leaves six entries.
    for (const char* name : {"max-must.erg", "Anna-Len.erg", "TOM.ERG", "jürgen.erg", "Zoe.Erg",
                             "ärger.erg", ".hidden.erg", "notes.txt"})
        WorkDir::write(name, "");
    mkdir("Ordner.erg", 0755);
    s.check([] {
        // Names are shown with a capital first letter and the rest in lower case, whatever the
        // case on disk. "Ärger" comes after "Zoe", not next to "Anna-len".
        const char* entries[] = {"  1·Anna-len", "  2·Jürgen", "  3·Max-must",
                                 "  4·Tom",      "  5·Zoe",    "  6·Ärger"};
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(trimmed(Scenario::text(3 + i, 2, 15)), entries[i]);
            EXPECT_EQ(Scenario::fg(3 + i, 2), palette().palBlack);
            EXPECT_EQ(Scenario::bg(3 + i, 2), palette().palGrey);
        }
        // Six entries take rows 3 to 8, so row 9 is the first that must be blank.
        EXPECT_EQ(Scenario::text(9, 2, 5), "     ");
        EXPECT_EQ(Scenario::textCp(23, 1), std::string(80, '\xc4'));
        EXPECT_EQ(Scenario::textCp(25, 1), std::string(80, '\xdc'));
        test::expectShown(24, 4, "Gib die Zahl vor dem gewünschten Namen ein  [     ]");
        test::expectShown(24, 65, " Esc  - zurück ");
        EXPECT_EQ(Scenario::bg(24, 65), palette().palMagenta);
        EXPECT_EQ(Scenario::text(1, 66, 14), "22.12.26 10:15");
        EXPECT_EQ(inputContext().clickContext, "stat.namen");
    });
    s.type("<Esc>");
    EXPECT_TRUE(view());
}

TEST_F(Statistics, TakesTheFirstHundredFilesInFiveColumns) {
    // Starting at 1000 gives each name the same length, so number, dot and name fill exactly the
    // nine cells read below.
    for (int i = 0; i < 105; ++i) WorkDir::write("f" + std::to_string(1000 + i) + ".erg", "");
    s.check([] {
        std::vector<std::string> shown;
        // Reads down each column before moving right, in the order of numbering: 20 rows in 5
        // columns make 100 entries, and number 21 stands at row 3, column 18.
        for (int col = 2; col <= 66; col += 16)
            for (int row = 3; row <= 22; ++row) shown.push_back(Scenario::text(row, col, 9));
        for (std::size_t i = 0; i < shown.size(); ++i) {
            char number[32];
            std::snprintf(number, sizeof number, "%3zu·", i + 1);
            EXPECT_TRUE(shown[i].starts_with(number)) << shown[i];
        }
        // Compares from the dot onwards, because the numbers in front differ anyway. This checks
        // the order of the names shown, not which 100 of the 105 files were taken.
        EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end(), [](auto& a, auto& b) {
            return a.substr(a.find("·")) < b.substr(b.find("·"));
        }));
    });
    s.type("<Esc>");
    EXPECT_TRUE(view());
    EXPECT_EQ(resultListEntries().size(), 100u);
}

TEST_F(Statistics, TheNumberPromptIgnoresNumbersWithoutAnEntry) {
    writeResults("Anna.erg", 1, "Anna");
    writeResults("TOM.ERG", 1, "Tom");
    std::string list;
    s.check([&] { list = Scenario::screenDump(); });
    // With two entries, 0 and 3 lie just outside the valid range on either side; the screen must
    // look as if nothing had been typed.
    s.type("0<Enter>3<Enter>").check([&] { EXPECT_EQ(Scenario::screenDump(), list); });
    s.type("2<Enter>").check([] {
        EXPECT_EQ(Scenario::text(3, 2, 9), "Name Tom1");
        EXPECT_EQ(inputContext().clickContext, "einzel.stat");
    });
    s.type("<Esc>").check([&] { EXPECT_EQ(Scenario::screenDump(), list); });
    s.type("<Esc>");
    EXPECT_TRUE(view());
}

TEST_F(Statistics, AClickOnAnEntryOpensIt) {
    writeResults("Anna.erg", 1, "Anna");
    writeResults("max-must.erg", 1, "Max");
    // The second entry stands in row 4, so this click does the work of typing 2 and Enter.
    s.click(4, 9).check([] { EXPECT_EQ(Scenario::text(3, 2, 9), "Name Max1"); });
    s.click(24, 67).check([] { EXPECT_EQ(Scenario::text(4, 2, 12), "  2·Max-must"); });
    s.click(3, 1).click(24, 66);  // a blank cell, then the Esc cap
    EXPECT_TRUE(view());
}

TEST_F(Statistics, TheDetailViewShowsLabelsAndValues) {
    WorkDir::write("anna.erg", resultRecordLine(pupil("Anna Lena Meier")));
    s.type("1<Enter>").check([] {
        std::string name =
            "Name Anna Lena Meier  Stufe mittel  Datum 24.12.95  von 10:15 bis 10:42";
        // The byte length serves as the cell count here because this text is plain ASCII.
        test::expectShown(3, 2, name + std::string(78 - name.size(), ' '));
        test::expectShown(4, 2,
                          "gesamt  12   davon richtig  10   das sind  83.3 %  abgebrochen  1     ");
        EXPECT_EQ(Scenario::fg(3, 2), palette().palMagenta);   // "Name "
        EXPECT_EQ(Scenario::fg(3, 7), palette().palBlue);      // the name
        EXPECT_EQ(Scenario::fg(4, 50), palette().palMagenta);  // "%"
        // A second record would start in row 6, three rows below the first.
        EXPECT_EQ(Scenario::text(6, 2, 77), std::string(77, ' '));
        // With a single page the left part of the key bar stays blank instead of offering the
        // paging keys.
        EXPECT_EQ(Scenario::text(24, 2, 28), std::string(28, ' '));
        test::expectShown(24, 32, " F4  - drucken   F5  - löschen");
        EXPECT_EQ(Scenario::bg(24, 32), palette().palMagenta);
        test::expectShown(24, 65, " Esc  - zurück");
    });
    s.type("<Esc><Esc>");
    EXPECT_TRUE(view());
}

struct PagingCase {
    int records;
    const char* keys;
    const char* firstOnPage;
    bool pagingKeys;
};

class Paging : public Statistics, public ::testing::WithParamInterface<PagingCase> {};

TEST_P(Paging, FollowsThePageRules) {
    const auto& c = GetParam();
    writeResults("kinder.erg", c.records);
    s.type("1<Enter>");
    s.type(c.keys).check([&] {
        // The two trailing blanks keep "Kind1" from matching "Kind15".
        test::expectShown(3, 2, std::string("Name ") + c.firstOnPage + "  ");
        EXPECT_EQ(Scenario::text(24, 2, 28) == " Bild↑  /  Bild↓  - blättern", c.pagingKeys);
    });
    s.type("<Esc><Esc>");
    EXPECT_TRUE(view());
}

// A page holds seven records: each takes three rows, so they start in rows 3, 6 and so on up to
// 21. Eight records are the fewest that need a second page, and 15 put a single record, Kind15, on
// the third. Paging past either end stays on the page, and keys without a meaning here change
// nothing.
INSTANTIATE_TEST_SUITE_P(Cases, Paging,
                         ::testing::Values(PagingCase{7, "", "Kind1", false},
                                           PagingCase{7, "<PgDn>", "Kind1", false},
                                           PagingCase{8, "", "Kind1", true},
                                           PagingCase{8, "<PgDn>", "Kind8", true},
                                           PagingCase{8, "<PgDn><PgDn>", "Kind8", true},
                                           PagingCase{8, "<PgDn><PgUp>", "Kind1", true},
                                           PagingCase{8, "<PgUp>", "Kind1", true},
                                           PagingCase{15, "<PgDn><PgDn>", "Kind15", true},
                                           PagingCase{15, "<PgDn><PgDn><PgUp>", "Kind8", true},
                                           PagingCase{15, "<Up><Down><F1>x", "Kind1", true}));

TEST_F(Statistics, TheLastPageIsClearedBelowItsRecords) {
    writeResults("kinder.erg", 9);
    s.type("1<Enter><PgDn>").check([] {
        EXPECT_EQ(Scenario::text(3, 2, 10), "Name Kind8");
        EXPECT_EQ(Scenario::text(6, 2, 10), "Name Kind9");
        // The first page filled these rows. Kind9 ends in row 7, so anything left from row 8 on
        // would be a remnant of that page.
        for (int row = 8; row <= 22; ++row)
            EXPECT_EQ(Scenario::text(row, 2, 77), std::string(77, ' ')) << row;
    });
    // Column 3 lies on the page-up half of the key hint, so the click goes back a page.
    s.clickMouse(24, 3).check([] { EXPECT_EQ(Scenario::text(3, 2, 10), "Name Kind1"); });
    s.type("<Esc><Esc>");
    EXPECT_TRUE(view());
}

TEST_F(Statistics, F4PrintsAndReturnsToTheList) {
    writeResults("kinder.erg", 2);
    std::string list;
    s.check([&] { list = Scenario::screenDump(); });
    // The blank after F4 is used up before the list returns; no Esc is needed to leave the viewer.
    s.type("1<Enter><F4> ").check([&] { EXPECT_EQ(Scenario::screenDump(), list); });
    s.type("<Esc>");
    EXPECT_TRUE(view());
    // Built with an explicit length, because the literal "\0" would convert to an empty string,
    // which any output starts with.
    EXPECT_TRUE(port.bytes.starts_with(std::string(1, '\0')));
    EXPECT_NE(port.bytes.find("Name Kind2"), std::string::npos);
    EXPECT_TRUE(port.bytes.ends_with("\f"));
}

TEST_F(Statistics, AnEmptyFileShowsOnlyTheKeys) {
    WorkDir::write("leer.erg", "");
    s.type("1<Enter>").check([] {
        EXPECT_EQ(Scenario::text(3, 2, 77), std::string(77, ' '));
        EXPECT_EQ(Scenario::text(24, 32, 4), " F4 ");
    });
    s.type("<Esc><Esc>");
    EXPECT_TRUE(view());
}

TEST_F(Statistics, AFileThatCannotBeReadShowsTheMessageAndTheListAgain) {
    writeResults("Tom.erg", 1);
    // The swap happens once the list is on screen. A folder present from the start would not be
    // listed, so there would be no entry to open. The blank typed after Enter answers the message.
    s.check([] {
        std::filesystem::remove("Tom.erg");
        mkdir("Tom.erg", 0755);
    });
    s.type("1<Enter> ").check([] {
        EXPECT_EQ(screenState().noticeText, failureText(err::kAccessDenied));
        EXPECT_EQ(screenState().ioErrorFlag, 0);
        EXPECT_EQ(Scenario::text(3, 2, 7), "  1·Tom");
        EXPECT_EQ(inputContext().clickContext, "stat.namen");
    });
    s.type("<Esc>");
    EXPECT_TRUE(view());
}

// An empty password means a manual file without a password record, a null pointer no manual file.
// The bells count the wrong attempts, or the one error message.
struct DeleteCase {
    const char* what;
    const char* password;  // of the manual file; nullptr: no manual file
    const char* keys;
    bool deleted;
    int bells;
};

class Delete : public Statistics, public ::testing::WithParamInterface<DeleteCase> {};

// After F5 the viewer closes, whatever came of the deletion.
TEST_P(Delete, ClosesTheViewer) {
    const auto& c = GetParam();
    writeResults("Tom.erg", 1);
    if (c.password) writeManual(c.password);
    // No Esc follows these keys: once F5 has run its course, the list closes along with the
    // viewer.
    s.type(std::string("1<Enter><F5>") + c.keys);
    EXPECT_TRUE(view());
    EXPECT_EQ(std::filesystem::exists("Tom.erg"), !c.deleted);
    EXPECT_EQ(s.backend().bells(), c.bells);
}

// Three attempts are allowed, with one bell for each wrong one, and the third may still succeed.
// Without a password record F5 ends at once and deletes nothing; without the manual file a message
// waits for a key.
INSTANTIATE_TEST_SUITE_P(
    Cases, Delete,
    ::testing::Values(DeleteCase{"RightPassword", "lehrer", "lehrer<Enter>", true, 0},
                      DeleteCase{"ThirdAttempt", "lehrer", "a<Enter>b<Enter>lehrer<Enter>", true,
                                 2},
                      DeleteCase{"ThreeWrong", "lehrer", "a<Enter>b<Enter>c<Enter>", false, 3},
                      DeleteCase{"Esc", "lehrer", "<Esc>", false, 0},
                      DeleteCase{"NoPasswordRecord", "", "", false, 0},
                      DeleteCase{"NoManual", nullptr, " ", false, 1}),
    [](const auto& info) { return std::string(info.param.what); });

// Two files whose names differ only in case (made on another system) are two
// entries: each shows, prints and deletes its own file.
TEST_F(Statistics, NamesDifferingInCaseAreSeparateEntriesForTheirOwnFiles) {
    // The files hold different names and different numbers of records, so opening the wrong one
    // shows at once.
    writeResults("Max-Must.erg", 1, "Erste ");
    writeResults("MAX-MUST.erg", 2, "Zweite ");
    writeManual("lehrer");
    // Equal in upper case, the names on disk decide: MAX-MUST.erg comes first.
    s.check([] {
        EXPECT_EQ(Scenario::text(3, 2, 12), "  1·Max-must");
        EXPECT_EQ(Scenario::text(4, 2, 12), "  2·Max-must");
    });
    s.type("1<Enter>").check([] {
        test::expectShown(3, 2, "Name Zweite 1");
        test::expectShown(6, 2, "Name Zweite 2");
    });
    s.type("<Esc>2<Enter>").check([] { test::expectShown(3, 2, "Name Erste 1 "); });
    s.type("<F5>lehrer<Enter>");
    EXPECT_TRUE(view());
    EXPECT_FALSE(std::filesystem::exists("Max-Must.erg"));
    EXPECT_TRUE(std::filesystem::exists("MAX-MUST.erg"));
}

// A link under an entry's name (to the teacher's file, say) is not listed.
TEST_F(Statistics, LinksAreNotListed) {
    writeResults("Tom.erg", 1);
    WorkDir::write("geheim.txt", resultRecordLine(pupil("Geheim")));
    chmod("geheim.txt", 0600);
    // The link would sort before Tom and become entry 1, so finding Tom there proves that it was
    // left out.
    symlink("geheim.txt", "Anna.erg");
    bool listed = false;
    s.check([&] {
        listed = true;
        EXPECT_EQ(Scenario::text(3, 2, 7), "  1·Tom");
        EXPECT_EQ(Scenario::text(4, 2, 7), "       ");
    });
    s.type("<Esc>");
    EXPECT_TRUE(view());
    // The expectations above sit in a lambda; this makes sure that it ran at all.
    EXPECT_TRUE(listed);
}

TEST_F(Statistics, ThePasswordPromptReplacesTheKeyBar) {
    writeResults("Tom.erg", 1);
    writeManual("lehrer");
    s.type("1<Enter><F5>le").check([] {
        // Each typed character shows as one star, here two for "le".
        test::expectShown(24, 2, "  Geben Sie das gültige Paßwort ein  ** ");
        EXPECT_EQ(Scenario::text(24, 65, 5), " Esc ");
        EXPECT_EQ(inputContext().clickContext, "stat.esc");
    });
    // A click on the Esc cap cancels the prompt just as the key does, and the file stays.
    s.click(24, 68);
    EXPECT_TRUE(view());
    EXPECT_TRUE(std::filesystem::exists("Tom.erg"));
}

}  // namespace
}  // namespace kal
