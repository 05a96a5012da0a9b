/*
 * Checks what the worksheet printout sends to the printer, byte by byte where possible. The
 * helpers build the expected stream from the page layout: a task page, a form feed, then a
 * solution page with another form feed. The first fixtures call printWorksheet with a fixed table
 * and catch the bytes in a CapturingPort, which can also answer with errors. WorksheetF4 goes
 * through the password and the worksheet screen instead, and WorksheetPdf lets the job become a
 * PDF and reads it back with the poppler tools. Keys and checks are queued on the Scenario before
 * run, and each notice takes one key.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>

#include "app/menu.hpp"
#include "exercise/run_state.hpp"
#include "exercise/task.hpp"
#include "platform/cp437.hpp"
#include "results/password.hpp"
#include "screen/failure.hpp"
#include "screen/fields.hpp"
#include "screen/globals.hpp"
#include "screen/input.hpp"
#include "screen/video.hpp"
#include "support/capturing_port.hpp"
#include "support/scenario.hpp"
#include "support/temp_dir.hpp"
#include "worksheet/worksheet.hpp"

namespace kal {
namespace {

using namespace kal::literals;
using test::Scenario;

#include "support/named_cases.hpp"

// The stream a printer must receive, written out from the page layout.
const std::string kCrLf = "\r\n";
const std::string kMargin = "    ";
// Built from kMargin and kCrLf during start-up. Constants of one file are initialised from top to
// bottom, so it has to stay below both.
const std::string kRule = kMargin + std::string(73, '\xc4') + kCrLf;

// A page opens with a NUL byte, the probe that the failure tests count. It is built with a length
// because the literal "\0" would convert to an empty string.
std::string header() {
    std::string rule75 = kMargin + std::string(75, '\xc4') + kCrLf;
    return std::string(1, '\0') + rule75 + kMargin +
           "K A L V I R E N   V2.4   von T. Marno    ÜBUNGSBOGEN Nr"_cp + kCrLf + rule75;
}

std::string trimmed(std::string text) {
    // For a text of blanks only, find_last_not_of gives npos, plus one wraps to 0, and the whole
    // text is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// The two leading blanks belong to the expected text, since trimmed cuts at the end only.
const std::string kReady = "  Wenn der Drucker bereit ist ...  -- Taste drücken --"_cp;
const std::string kPaper = "  Pause zum Papier wechseln ...  -- Taste drücken --"_cp;

// The text of the notice box on screen, without its frame.
std::string noticeShown() {
    std::string row = Scenario::textCp(20, 5, 76);
    // \xba is the double vertical line of the frame in CP437. Cutting there drops the right edge
    // and what lies beyond it; without a frame, substr keeps the whole row.
    return trimmed(row.substr(0, row.find('\xba')));
}

// Puts the last character of the text in column 79, counting its own trailing blanks. The text
// must not be longer than 79 characters, as the subtraction is unsigned.
std::string rightTo79(const std::string& text) {
    return std::string(79 - text.size(), ' ') + text + kCrLf;
}

// For a one-digit number "- 1 -" and six blanks make 11 characters, the same as the blanks before
// text2, so both lines of a task start in one column.
std::string taskLines(int i, const WorksheetPosition& p) {
    return kMargin + "- " + std::to_string(i) + " -      " + p.text1 + kCrLf + kMargin +
           std::string(11, ' ') + p.text2 + kCrLf;
}

std::string taskPage(int count, int space, const WorksheetTable& table) {
    std::string out = header() + kCrLf + kCrLf + kMargin + "Name" + std::string(35, ' ') + "Datum" +
                      kCrLf + kRule;
    for (int i = 1; i <= count; ++i) {
        const auto& p = table[i - 1];
        out += taskLines(i, p);
        // The blank lines leave room for the working. After them comes text3, the answer line with
        // a gap in place of the answer.
        for (int line = 0; line < space; ++line) out += kCrLf;
        out += rightTo79(p.text3) + kRule;
    }
    return out + "\f";
}

std::string solutionPage(int count, const WorksheetTable& table) {
    std::string out = header();
    for (int i = 1; i <= count; ++i) {
        const auto& p = table[i - 1];
        // No blank lines here, and text4 carries the answer filled in. The page also goes without
        // the name and date line.
        out += taskLines(i, p) + rightTo79(p.text4) + kRule;
    }
    return out + "\f";
}

// Seven positions of different shapes: a scheme line, an empty first line,
// a short one.
WorksheetTable sampleTable() {
    WorksheetTable t;
    const std::string answer3 = "Nachkommastellen: 0    100 % sind        kg  ";
    const std::string answer4 = "Nachkommastellen: 0    100 % sind 1250 kg  ";
    // The first four fields are the two task lines, the answer line for the task page and the one
    // for the solution page.
    t[0] = {"250 kg sind 20 %", "Wieviel kg sind 100 %", answer3, answer4, "", "", false};
    t[1] = {"",
            "Berechne 20 % von 250 cm ",
            "Nachkommastellen: 0    20 % sind       cm  ",
            "Nachkommastellen: 0    20 % sind 50 cm  ",
            "",
            "",
            false};
    // The plain text and its blanks make 36 characters in both lines, 18 + 18 and 22 + 14, so the
    // two scheme parts start below each other.
    t[2] = {std::string("100 % sind 250 kg ") + std::string(18, ' ') +
                "     250 kg \xfa\xfa\xfa\xfa\xfa\xfa\xfa\xfa 100 %",
            std::string("Wieviel % sind 300 kg ") + std::string(14, ' ') +
                "     300 kg \xfa\xfa\xfa\xfa\xfa\xfa\xfa\xfa\xfa ?? %",
            "Nachkommastellen: 0    300 kg sind       %  ",
            "Nachkommastellen: 0    300 kg sind 120 %  ",
            "",
            "",
            true};
    // Fills entries 3 to 6 with copies of 0, 1, 2 and 0 again, so a full sheet still mixes the
    // three shapes.
    for (int i = 3; i < 7; ++i) t[i] = t[i % 3];
    return t;
}

class WorksheetPrintout : public ::testing::Test {
  protected:
    void SetUp() override {
        setWidth(80);
        setColours(palette().palBlue, palette().palGrey);
        clearScreen();
        markActivity();
        printer::installPort(&port);
    }
    // Runs while port is still alive: gtest calls TearDown before the fixture's members are
    // destroyed, and SetUp handed out a pointer to one of them.
    void TearDown() override { printer::resetPrinter(); }

    // Plays everything queued so far, so keys and checks have to be on the Scenario before this
    // call.
    bool print(int count) {
        return s.run([&] { printWorksheet(count, table); });
    }

    Scenario s;
    printer::CapturingPort port;
    WorksheetTable table = sampleTable();
};

struct SpaceCase {
    const char* name;
    int count;
    // Blank lines under each task, fewer as the sheet fills. A task takes space + 4 lines and the
    // top of the page 7, so four tasks give 7 + 4 * 14 = 63 lines and seven give 7 + 7 * 8 = 63
    // too.
    int space;
};

class WorksheetPages : public WorksheetPrintout, public ::testing::WithParamInterface<SpaceCase> {};

TEST_P(WorksheetPages, SendTheTaskPageThenTheSolutionPage) {
    const auto& c = GetParam();
    std::string firstNotice, paperNotice, sentBeforePaperChange;
    s.check([&] { firstNotice = noticeShown(); });
    // The x answers the first notice. The check behind it runs at the paper notice, when the port
    // must hold the complete task page and nothing of the solutions.
    s.type("x").check([&] {
        paperNotice = noticeShown();
        sentBeforePaperChange = port.bytes;
    });
    s.type("y");
    ASSERT_TRUE(print(c.count));
    EXPECT_EQ(firstNotice, kReady);
    EXPECT_EQ(paperNotice, kPaper);
    EXPECT_EQ(sentBeforePaperChange, taskPage(c.count, c.space, table));
    EXPECT_EQ(port.bytes, taskPage(c.count, c.space, table) + solutionPage(c.count, table));
    // Both pages belong to one job; the wait for the paper change must not split it.
    EXPECT_EQ(port.jobsStarted, 1);
    EXPECT_EQ(port.jobsEnded, 1);
    EXPECT_EQ(screenState().ioErrorFlag, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, WorksheetPages,
    ::testing::Values(SpaceCase{"OneTask", 1, 10}, SpaceCase{"TwoTasks", 2, 10},
                      SpaceCase{"ThreeTasks", 3, 10}, SpaceCase{"FourTasks", 4, 10},
                      SpaceCase{"FiveTasks", 5, 7}, SpaceCase{"SixTasks", 6, 5},
                      SpaceCase{"SevenTasks", 7, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorksheetPrintout, BlanksTheKeyBarBeforeTheNotice) {
    // Filling the row with a visible letter shows the exact extent of the blanking: columns 2 to
    // 79 are cleared, 1 and 80 keep their k.
    writeAt(24, 1, std::string(80, 'k'));
    std::string bar;
    s.check([&] { bar = s.text(24, 1, 80); });
    s.type("xy");
    ASSERT_TRUE(print(1));
    EXPECT_EQ(bar, "k" + std::string(78, ' ') + "k");
}

// Printer answers by byte: the probe of a page fails, or one byte of a task line.
struct FailureCase {
    const char* name;
    int errorNumber;
    int failingNul;                    // 1 or 2: the probe of that page fails; 0: none
    char failingByte;                  // else the first such byte of the stream fails, once
    std::vector<std::string> notices;  // in the order shown
};

class WorksheetPrinterFailure : public WorksheetPrintout,
                                public ::testing::WithParamInterface<FailureCase> {};

TEST_P(WorksheetPrinterFailure, EndsAtTheNextPageHeader) {
    const auto& c = GetParam();
    int nuls = 0;
    bool failed = false;
    // Asked for every byte sent; 0 accepts it, another value is the error number reported. Zero
    // bytes are counted here, and since the count starts at 1 a failingNul of 0 never matches.
    port.answer = [&](std::size_t, std::uint8_t byte) {
        if (byte == 0 && ++nuls == c.failingNul) return c.errorNumber;
        // The flag limits the failure to one byte. Otherwise the W of the second task would fail
        // as well and add another notice.
        if (c.failingByte != 0 && byte == static_cast<std::uint8_t>(c.failingByte) && !failed) {
            failed = true;
            return c.errorNumber;
        }
        return 0;
    };
    std::vector<std::string> shown;
    for (std::size_t i = 0; i < c.notices.size(); ++i)
        s.check([&] { shown.push_back(noticeShown()); }).type("x");
    // A printer failure still lets printWorksheet return normally, with exactly one key spent per
    // expected notice.
    ASSERT_TRUE(print(2));
    EXPECT_EQ(shown, c.notices);
    EXPECT_EQ(screenState().ioErrorFlag, 0);
    EXPECT_EQ(port.jobsEnded, 1);
    std::string page1 = taskPage(2, 10, table);
    // A refused byte is not recorded, so a failed first probe leaves the stream empty and a failed
    // second one leaves just the task page.
    if (c.failingNul == 1) {
        EXPECT_EQ(port.bytes, "");
    } else if (c.failingNul == 2) {
        EXPECT_EQ(port.bytes, page1);
    } else {
        // The failing statement is cut at its failing byte; the page goes on,
        // and the next header finds the failure and ends the printout.
        std::size_t at = page1.find(c.failingByte);
        // The first W is that of "Wieviel" in task 1. The stream keeps the 15 blanks before it,
        // loses the rest of that line with its CR LF, and goes on with the blank lines. Of the
        // second page only the probe byte follows.
        std::size_t lineEnd = page1.find(kCrLf, at);
        std::string expected = page1.substr(0, at) + page1.substr(lineEnd + 2);
        EXPECT_EQ(port.bytes, expected + std::string(1, '\0'));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, WorksheetPrinterFailure,
    ::testing::Values(
        FailureCase{"TimeOutAtTheFirstHeader", 24, 1, 0, {kReady, trimmed(failureText(24))}},
        FailureCase{
            "PaperOutAtTheSecondHeader", 27, 2, 0, {kReady, kPaper, trimmed(failureText(27))}},
        FailureCase{
            "DeviceErrorInATaskLine", 57, 0, 'W', {kReady, trimmed(failureText(57)), kPaper}}),
    [](const auto& info) { return std::string(info.param.name); });

// Through the screen: which positions F4 prints.
class WorksheetF4 : public WorksheetPrintout {
  protected:
    void SetUp() override {
        WorksheetPrintout::SetUp();
        // The manual's second line holds the encoded password, which the worksheet screen asks for
        // before it opens.
        dir.write("kalviren.doc", "L\x84nge=  1\r\n" + encodePassword(padPassword("geheim")) +
                                      "\r\nHandbuch\r\n\x1a");
        // A fixed seed gives the same random tasks in every run.
        taskRandom().reseed(11);
    }
    bool openAndPrint(const std::string& keys) {
        // After F4 the x answers the ready notice and the y the paper change. The keys passed in
        // must leave the screen at the worksheet with at least one filled position.
        s.type("geheim<Enter>" + keys + "<F4>xy");
        return s.run([] { worksheetScreen(nameChars()); });
    }
    int count(const std::string& marker) const {
        int n = 0;
        // Searching on from at + 1 finds every occurrence. The loop ends when find returns npos.
        for (auto at = port.bytes.find(marker); at != std::string::npos;
             at = port.bytes.find(marker, at + 1))
            ++n;
        return n;
    }
    test::TempDir dir;
};

struct F4Case {
    const char* name;
    const char* keys;
    int printed;
};

class WorksheetF4Counts : public WorksheetF4, public ::testing::WithParamInterface<F4Case> {};

TEST_P(WorksheetF4Counts, PrintsTheFilledPositionsAndLeaves) {
    const auto& c = GetParam();
    ASSERT_TRUE(openAndPrint(c.keys));
    for (int i = 1; i <= 7; ++i) {
        std::string marker = "    - " + std::to_string(i) + " -      ";
        // A printed position appears twice, once on the task page and once on the solution page;
        // the numbers above the expected count must not appear at all.
        EXPECT_EQ(count(marker), i <= c.printed ? 2 : 0) << marker;
    }
    EXPECT_EQ(count("\f"), 2);
    // The words stand in both answer lines of a task, the open one and the filled one, hence two
    // per task.
    EXPECT_EQ(count("Nachkommastellen:"), 2 * c.printed);
    EXPECT_TRUE(worksheetTable[0].text2.empty());  // the table is gone with the screen
}

// An empty position the user has moved on to is not printed: after the third Enter the sheet
// stands on the fourth, and three tasks come out. Enter on the seventh adds nothing.
INSTANTIATE_TEST_SUITE_P(
    Keys, WorksheetF4Counts,
    ::testing::Values(F4Case{"OneTask", "1", 1},
                      F4Case{"StandingOnAFilledPosition", "1<Enter>2", 2},
                      F4Case{"AfterEnterOnTheEmptyFourth", "1<Enter>2<Enter>3<Enter>", 3},
                      F4Case{"SevenTasks", "1<Enter>1<Enter>1<Enter>1<Enter>1<Enter>1<Enter>1", 7},
                      F4Case{"SevenTasksAndEnter",
                             "1<Enter>1<Enter>1<Enter>1<Enter>1<Enter>1<Enter>1<Enter>", 7}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorksheetF4, SchemeAndAnswerOfTheCurrentTaskArePrinted) {
    std::string prompt, direct, stepwise;
    int width = 0;
    // The answers are fetched while the sheet is open and the task composed, just before F4 prints
    // it. The H has switched the scheme on by then.
    s.type("geheim<Enter>2H").check([&] { expectedAnswers(prompt, direct, stepwise, width); });
    s.type("<F4>xy");
    ASSERT_TRUE(s.run([] { worksheetScreen(nameChars()); }));
    // The first form feed ends the task page, so the rest of the stream is the solution page.
    auto solution = port.bytes.substr(port.bytes.find('\f') + 1);
    EXPECT_NE(port.bytes.find(std::string(11, ' ') + currentTask().taskLine2), std::string::npos);
    // The question marks stand for the unknown in the scheme, so finding them shows that the
    // scheme was printed with the task.
    EXPECT_NE(port.bytes.find("??"), std::string::npos);
    EXPECT_NE(solution.find("sind " + direct + " "), std::string::npos) << direct;
    EXPECT_EQ(solution.find("Name"), std::string::npos);
}

// A real printout: the job becomes a PDF of two pages in the current directory.
class WorksheetPdf : public WorksheetF4 {
  protected:
    void SetUp() override {
        WorksheetF4::SetUp();
        // Undoes the installation made by the base SetUp, so it has to come after that call; with
        // the capturing port in place the bytes would stay in the test.
        printer::installPort(nullptr);
        // The command false exits with a failure whatever its arguments, so no job reaches a real
        // print queue and the PDF is left in the directory.
        printer::setSpoolCommands("false", "false");  // no print service
        printer::setPdfCreationDate("2026-12-22T10:15:00");
    }

    // Returns what the command writes to standard output, or an empty string when the pipe cannot
    // be opened; the expectations on the text then fail.
    static std::string run(const std::string& command) {
        std::string out;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return out;
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        pclose(pipe);
        return out;
    }
    // Reduces runs of blanks and tabs to one blank, because the tools align their output. Line
    // ends stay, so "Pages: 2\n" cannot match a count such as 20.
    static std::string squeezed(const std::string& text) {
        return std::regex_replace(text, std::regex("[ \t]+"), " ");
    }
};

TEST_F(WorksheetPdf, ShowsTheTaskPageAndTheSolutionPage) {
    // pdfinfo and pdftotext both come with poppler-utils, so looking for one of them decides for
    // the whole test.
    if (!std::filesystem::exists("/usr/bin/pdftotext")) GTEST_SKIP() << "poppler-utils missing";
    std::string prompt, direct, stepwise, line2;
    int width = 0;
    std::string notice;
    s.type("geheim<Enter>1").check([&] {
        expectedAnswers(prompt, direct, stepwise, width);
        line2 = platform::cp437ToUtf8(currentTask().taskLine2);
    });
    // Besides the usual two notices there is a third one naming the PDF. It is read here and
    // answered by the z.
    s.type("<F4>xy").check([&] { notice = s.text(20, 5, 60); });
    s.type("z");
    ASSERT_TRUE(s.run([] { worksheetScreen(nameChars()); }));
    std::vector<std::filesystem::path> pdfs;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        if (entry.path().extension() == ".pdf") pdfs.push_back(entry.path());
    ASSERT_EQ(pdfs.size(), 1u);
    EXPECT_NE(notice.find(pdfs[0].filename().string()), std::string::npos) << notice;
    std::string file = pdfs[0].string();
    std::string info = squeezed(run("pdfinfo '" + file + "'"));
    EXPECT_NE(info.find("Pages: 2\n"), std::string::npos) << info;
    std::string page1 = squeezed(run("pdftotext -layout -f 1 -l 1 '" + file + "' -"));
    std::string page2 = squeezed(run("pdftotext -layout -f 2 -l 2 '" + file + "' -"));
    // The task line ends in blanks that need not survive in the extracted text, so they are cut
    // before the search.
    std::string trimmedLine2 = squeezed(line2.substr(0, line2.find_last_not_of(' ') + 1));
    for (const std::string* page : {&page1, &page2}) {
        EXPECT_NE(page->find("K A L V I R E N V2.4 von T. Marno ÜBUNGSBOGEN Nr"),
                  std::string::npos);
        EXPECT_NE(page->find("- 1 - "), std::string::npos);
        EXPECT_NE(page->find(trimmedLine2), std::string::npos) << *page;
    }
    EXPECT_NE(page1.find("Name Datum"), std::string::npos) << page1;
    // The answer must stay off the page handed to the pupils and appear on the solution page.
    EXPECT_EQ(page1.find("sind " + direct), std::string::npos);
    EXPECT_EQ(page2.find("Name"), std::string::npos);
    EXPECT_NE(page2.find("sind " + direct + " "), std::string::npos) << page2;
}

}  // namespace
}  // namespace kal
