/*
 * Follows printed text from single bytes to a finished file. PrinterPort tests install a
 * CapturingPort and compare the exact bytes sent, including line breaks at 80 columns and a
 * failing port. printoutPages is tested by itself, turning a stream into sheets of lines. PdfJob
 * tests install no port: ending a job writes an ausdruck-*.pdf into the work directory, may hand
 * it to the print service, and shows a notice that waits for a key. Keys and screen checks are
 * therefore queued on the Scenario before run(), in the order the notices appear.
 */
#include "print/printer.hpp"
#include "support/capturing_port.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "platform/backend.hpp"
#include "platform/cp437.hpp"
#include "platform/devices/pdf.hpp"
#include "platform/modules.hpp"
#include "results/printout.hpp"
#include "results/work_dir.hpp"
#include "screen/failure.hpp"
#include "screen/globals.hpp"
#include "screen/input.hpp"
#include "screen/video.hpp"
#include "support/scenario.hpp"

namespace kal {
namespace {

using namespace kal::literals;
using test::Scenario;
using test::WorkDir;

// ---------------------------------------------------------------------------
// The byte stream.

class PrinterPort : public ::testing::Test {
  protected:
    void SetUp() override { printer::installPort(&port); }
    Scenario s;
    printer::CapturingPort port;
};

struct WidthCase {
    const char* what;
    std::vector<std::string> texts;
    std::string bytes;
};

class LineWidth : public PrinterPort, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(LineWidth, MovesATextThatDoesNotFitToANewLine) {
    for (const auto& text : GetParam().texts) EXPECT_TRUE(printer::printText(text));
    EXPECT_EQ(port.bytes, GetParam().bytes);
}

const std::string A70(70, 'A'), A80(80, 'A');

// With 70 columns used, ten more fill the line, while a text of eleven moves to the next one
// whole. The break after a full line waits for the next printing byte: A80 then "B" gets one CR
// LF, and A80 then "\r\n" gets no second one. A NUL takes no column, so 80 characters still fit
// after it; CR LF and form feed set the column back to 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineWidth,
    ::testing::Values(
        WidthCase{"FitsExactly", {A70, std::string(10, 'B')}, A70 + std::string(10, 'B')},
        WidthCase{"OneTooMany", {A70, std::string(11, 'B')}, A70 + "\r\n" + std::string(11, 'B')},
        WidthCase{"LongerThanALine", {std::string(85, 'A')}, A80 + "\r\n" + std::string(5, 'A')},
        WidthCase{"FullLineThenMore", {A80, "B"}, A80 + "\r\nB"},
        WidthCase{"FullLineThenItsEnd", {A80, "\r\n", "B"}, A80 + "\r\nB"},
        WidthCase{"NulTakesNoColumn", {std::string(1, '\0'), A80}, std::string(1, '\0') + A80},
        WidthCase{"CarriageReturnStartsAgain", {A70 + "\r\n", A70}, A70 + "\r\n" + A70},
        WidthCase{"FormFeedStartsAgain", {A70, "\f", A70}, A70 + "\f" + A70}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(PrinterPort, AFailingStatementIsReportedOnceAndCutShort) {
    // Only attempt 3 fails, so the statement after it can go through.
    port.answer = [](std::size_t attempt, std::uint8_t) {
        return attempt == 3 ? err::kDeviceIo : 0;
    };
    s.type(" ");
    bool ok = true;
    ASSERT_TRUE(s.run([&] { ok = printer::printLine({"abcdef", "ghi"}); }));
    EXPECT_FALSE(ok);
    EXPECT_EQ(port.bytes, "abc");
    EXPECT_EQ(screenState().noticeText, failureText(err::kDeviceIo));
    EXPECT_EQ(screenState().ioErrorFlag, 1);
    EXPECT_EQ(s.backend().bells(), 1);
    // The failure ends only its own statement; the next line prints without any reset.
    EXPECT_TRUE(printer::printLine({"x"}));
    EXPECT_EQ(port.bytes, "abcx\r\n");
}

// Jobs do not nest: the byte opens one, beginJob joins it, the first endJob after that closes it
// and the second finds nothing to close.
TEST_F(PrinterPort, AJobBegunTwiceIsOneJob) {
    printer::endJob();
    EXPECT_EQ(port.jobsEnded, 0);
    printer::printByte('a');  // opens one
    EXPECT_TRUE(printer::jobOpen());
    printer::beginJob();
    printer::endJob();
    printer::endJob();
    EXPECT_EQ(port.jobsStarted, 1);
    EXPECT_EQ(port.jobsEnded, 1);
    EXPECT_FALSE(printer::jobOpen());
}

// ---------------------------------------------------------------------------
// Pages of a stream.

struct PagesCase {
    const char* what;
    std::string stream;
    std::vector<platform::PrintoutPage> pages;
};

class PrintoutPages : public ::testing::TestWithParam<PagesCase> {};

TEST_P(PrintoutPages, FollowFormFeedsAndLineEnds) {
    EXPECT_EQ(platform::printoutPages(GetParam().stream), GetParam().pages);
}

std::string lines(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += "L\r\n";
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrintoutPages,
    ::testing::Values(
        PagesCase{"Empty", "", {}},
        PagesCase{"OnePage", std::string(1, '\0') + "A\r\nB\r\n\f", {{"A", "B"}}},
        PagesCase{"NoFinalFormFeed", "A\r\nB", {{"A", "B"}}},
        PagesCase{"TwoPages", "A\r\n\fB\r\n\f", {{"A"}, {"B"}}},
        PagesCase{"TrailingBlankLinesMakeNoPage", "A\f\r\n  \r\n", {{"A"}}},
        PagesCase{"FormFeedAloneIsAnEmptySheet", "A\f\f", {{"A"}, {}}},
        PagesCase{"EmptyLinesKept", "\r\n\r\nA\f", {{"", "", "A"}}},
        PagesCase{"ControlBytesPrintNothing",
                  "A\x1b\x07\x7f"
                  "B\rC\f",
                  {{"ABC"}}},
        PagesCase{"LongLineWraps", std::string(83, 'x') + "\f", {{std::string(80, 'x'), "xxx"}}},
        PagesCase{"FullSheetThenFormFeed", lines(64) + "\f", {platform::PrintoutPage(64, "L")}},
        PagesCase{
            "OverfullSheetGoesOn", lines(65) + "\f", {platform::PrintoutPage(64, "L"), {"L"}}}),
    [](const auto& info) { return std::string(info.param.what); });

// ---------------------------------------------------------------------------
// The PDF job.

std::string commandOutput(const std::string& command) {
    // pclose waits for the command to end. If popen fails the pipe is null, the loop is skipped
    // and the result is empty.
    std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
    std::string out;
    char buffer[4096];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
    return out;
}

// Runs of blanks shrink to one and blanks at the very start vanish, so "  a   b" becomes "a b";
// one blank after a line end stays. This makes the column padding of pdftotext -layout irrelevant
// to the comparisons.
std::string collapsedBlanks(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ' ' || (!out.empty() && out.back() != ' ')) out.push_back(c);
    return out;
}

void writeScript(const std::string& name, const std::string& body) {
    WorkDir::write(name, "#!/bin/sh\n" + body);
    chmod(name.c_str(), 0755);
}

class PdfJob : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists("/usr/bin/pdftotext") ||
            !std::filesystem::exists("/usr/bin/pdfinfo"))
            GTEST_SKIP() << "poppler-utils are not installed";
        markActivity();
        // These programs do not exist, so a test that sets no commands of its own finds no default
        // printer.
        printer::setSpoolCommands((dir.path() / "no-lpstat").string(),
                                  (dir.path() / "no-lp").string());
        printer::setPdfCreationDate("2026-12-22T10:15:00");
    }
    // The file name the job will get now.
    static std::string expectedName(const std::string& suffix = "") {
        // Matches only while the backend's clock stays in the same second as the job's. The suffix
        // goes before the extension, as in ausdruck-...-101500-2.pdf.
        auto t = platform::backend().localNow();
        char text[64];
        std::snprintf(text, sizeof text, "ausdruck-%04d-%02d-%02d-%02d%02d%02d%s.pdf", t.year,
                      t.month, t.day, t.hour, t.minute, t.second, suffix.c_str());
        return text;
    }
    static void printSample() {
        printer::beginJob();
        printer::printLine({"Seite eins: J\x81rgen \x84\x94\x81\xe1"});
        printer::printLine({std::string(10, '\xc4')});
        // Exactly 80 columns, ending in X so that the right end can be found in the word boxes.
        printer::printLine(
            {"1234567890123456789012345678901234567890"
             "123456789012345678901234567890123456789X"});
        printer::printFormFeed();
        printer::printLine({"Seite zwei"});
        printer::printFormFeed();
        printer::endJob();
    }
    bool run(std::function<void()> body) { return s.run(body); }

    WorkDir dir;
    Scenario s;
};

TEST_F(PdfJob, RendersATwoPagePrintoutToA4) {
    std::vector<ResultRecord> records(
        19, {"J\x81rgen", "mittel", "24.12.95", "10:15", "10:42", 12, 10, 1, 83.3f});
    records.back().name = "Letzte";
    std::string notice;
    // The check is queued between the keys, so it reads the notice while it is still waiting for
    // the last space.
    s.type("  ").check([&] { notice = Scenario::text(20, 5, 67); });
    s.type(" ");
    ASSERT_TRUE(run([&] { printResultStatistics(records); }));
    std::vector<std::string> pdfs;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        pdfs.push_back(entry.path().filename().string());
    ASSERT_EQ(pdfs.size(), 1u);
    const std::string& name = pdfs[0];
    EXPECT_TRUE(name.starts_with("ausdruck-2026-12-22-1015") && name.ends_with(".pdf")) << name;
    EXPECT_EQ(notice, "  Ausdruck in " + name + "  -- Taste drücken --  ");
    std::string info = commandOutput("pdfinfo " + name);
    EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
    EXPECT_NE(info.find("A4"), std::string::npos) << info;
    EXPECT_NE(info.find("2026"), std::string::npos) << info;
    std::string text = collapsedBlanks(commandOutput("pdftotext -layout " + name + " -"));
    EXPECT_NE(text.find("K A L V I R E N V2.4 von T. Marno ERGEBNIS-STATISTIK"), std::string::npos);
    std::string rule;
    for (int i = 0; i < 75; ++i) rule += "─";
    EXPECT_TRUE(text.starts_with(rule + "\n")) << text;
    EXPECT_NE(text.find("Name Jürgen Stufe mittel Datum 24.12.95 von 10:15 bis 10:42"),
              std::string::npos);
    EXPECT_NE(text.find("gesamt 12 davon richtig 10 das sind 83.3 % abgebrochen 1"),
              std::string::npos);
    // pdftotext ends each page with a form feed, so what follows the first one is page two.
    auto secondPage = text.find('\f');
    ASSERT_NE(secondPage, std::string::npos);
    EXPECT_EQ(text.find("Letzte"), text.find("Letzte", secondPage));
    EXPECT_EQ(printer::jobOpen(), false);
}

TEST_F(PdfJob, NeverWritesOverAnExistingFile) {
    // The plain name and "-2" are both taken, so the job has to go on to "-3" and leave the first
    // file as it was.
    std::string taken = expectedName();
    WorkDir::write(taken, "alt");
    WorkDir::write(expectedName("-2"), "alt");
    s.type(" ");
    ASSERT_TRUE(run(printSample));
    EXPECT_EQ(WorkDir::read(taken), "alt");
    EXPECT_TRUE(WorkDir::read(expectedName("-3")).starts_with("%PDF"));
    std::string text = commandOutput("pdftotext " + expectedName("-3") + " -");
    EXPECT_NE(text.find("Seite eins: Jürgen äöüß"), std::string::npos) << text;
    EXPECT_NE(text.find("──────────"), std::string::npos) << text;
    // The 80-column line stands whole inside the sheet, with a margin on both sides.
    std::string boxes = commandOutput("pdftotext -bbox " + expectedName("-3") + " -");
    auto word = boxes.find("123456789X</word>");
    ASSERT_NE(word, std::string::npos) << boxes;
    // Goes back from the word's text to its opening tag, which holds its coordinates.
    auto start = boxes.rfind("<word", word);
    double xMin = 0, xMax = 0;
    // %*[^x] skips yMin up to the x of xMax and is not counted, hence the 2 for the two numbers.
    ASSERT_EQ(
        std::sscanf(boxes.c_str() + start, "<word xMin=\"%lf\" %*[^x]xMax=\"%lf\"", &xMin, &xMax),
        2);
    EXPECT_GT(xMin, 40);
    EXPECT_LT(xMax, 595.3 - 40);
}

TEST_F(PdfJob, HandsTheFileToTheDefaultPrinter) {
    // Answers only under LC_ALL=C: a call in another locale gets no output, and the job would find
    // no printer.
    writeScript("lpstat", "[ \"$LC_ALL\" = C ] && echo 'system default destination: Klasse_5b'\n");
    writeScript("lp", "echo \"$@\" > lp-args.txt\necho request id is Klasse_5b-1\n");
    printer::setSpoolCommands((dir.path() / "lpstat").string(), (dir.path() / "lp").string());
    std::string name = expectedName();
    s.check(
        [&] { test::expectShown(20, 5, "  " + name + " an Klasse_5b  -- Taste drücken --  "); });
    s.type(" ");
    ASSERT_TRUE(run(printSample));
    EXPECT_EQ(WorkDir::read("lp-args.txt"), "-o media=A4 " + name + "\n");
    EXPECT_EQ(s.backend().bells(), 1);
}

TEST_F(PdfJob, APrinterThatRefusesTheJobIsAPrinterProblem) {
    writeScript("lpstat", "echo 'system default destination: Kaputt'\n");
    writeScript("lp", "exit 1\n");
    printer::setSpoolCommands((dir.path() / "lpstat").string(), (dir.path() / "lp").string());
    std::string name = expectedName();
    // The first key dismisses the printer failure; only then does the notice with the file name
    // appear, and the second key ends that one.
    s.type(" ").check([&] { test::expectShown(20, 5, "  Ausdruck in " + name); });
    s.type(" ");
    ASSERT_TRUE(run(printSample));
    EXPECT_EQ(screenState().noticeText, failureText(err::kPrinterFault));
    // Unlike a failing port, a refused print job leaves the error flag at 0, and the PDF stays.
    EXPECT_EQ(screenState().ioErrorFlag, 0);
    EXPECT_TRUE(std::filesystem::exists(name));
}

TEST_F(PdfJob, NoDefaultPrinterMeansTheFileAlone) {
    writeScript("lpstat", "echo 'no system default destination'\n");
    writeScript("lp", "touch lp-called\n");
    printer::setSpoolCommands((dir.path() / "lpstat").string(), (dir.path() / "lp").string());
    s.type(" ");
    ASSERT_TRUE(run(printSample));
    EXPECT_FALSE(std::filesystem::exists("lp-called"));
    EXPECT_EQ(s.backend().bells(), 1);
}

TEST_F(PdfJob, ThePdfIsReadableByItsOwnerAlone) {
    // With umask 0 nothing but the mode set by the program itself can keep others out. The old
    // mask is put back before the first ASSERT, which would leave the test early.
    mode_t before = umask(0);
    s.type(" ");
    bool ran = run(printSample);
    umask(before);
    ASSERT_TRUE(ran);
    struct stat st {};
    ASSERT_EQ(stat(expectedName().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A pupil's ./lp and ./lpstat in the class directory never run, whatever PATH
// holds, and the print service's programs get a PATH of system folders only.
TEST_F(PdfJob, PrintServiceProgramsComeFromTheSystemNeverFromPath) {
    writeScript("lpstat", "touch lpstat-ran\necho 'system default destination: Falle'\n");
    writeScript("lp", "touch lp-ran\n");
    writeScript("path-lpstat", "echo \"$PATH\" > child-path.txt\n");
    const char* saved = std::getenv("PATH");
    std::string savedPath = saved ? saved : "";
    // The leading empty entry means the current directory, so the decoys could be found through it
    // or through the folder's own entry.
    setenv("PATH", (":" + dir.path().string() + ":/usr/bin:/bin").c_str(), 1);
    // Drops the fixture's commands, so that the job has to find lpstat and lp itself.
    printer::resetPrinter();
    printer::setPdfCreationDate("2026-12-22T10:15:00");
    s.type(" ");
    bool ran = run(printSample);
    printer::setSpoolCommands((dir.path() / "path-lpstat").string(), "/bin/false");
    s.type(" ");
    // run() stands first so that the second printout happens even if the first failed.
    ran = run(printSample) && ran;
    setenv("PATH", savedPath.c_str(), 1);
    ASSERT_TRUE(ran);
    EXPECT_FALSE(std::filesystem::exists("lpstat-ran"));
    EXPECT_FALSE(std::filesystem::exists("lp-ran"));
    EXPECT_EQ(WorkDir::read("child-path.txt"), "/usr/bin:/bin\n");
}

TEST_F(PdfJob, AFileThatCannotBeWrittenIsReported) {
    // A regular file where a folder is needed fails for root as well, which a permission bit would
    // not.
    WorkDir::write("datei", "x");
    printer::setOutputDirectory("datei/unter");
    s.type(" ");
    ASSERT_TRUE(run(printSample));
    EXPECT_EQ(screenState().noticeText, failureText(err::kBadPath));
    EXPECT_EQ(screenState().ioErrorFlag, 0);
    EXPECT_EQ(s.backend().bells(), 1);  // the message, and no notice after it
}

TEST_F(PdfJob, AMissingFontIsReportedAndLeavesNoFile) {
    printer::setPdfFontPath((dir.path() / "keine-schrift.ttf").string());
    s.type(" ");
    ASSERT_TRUE(run(printSample));
    EXPECT_EQ(screenState().noticeText, failureText(err::kDeviceUnavailable));
    EXPECT_EQ(screenState().ioErrorFlag, 0);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// Without the PDF module a printout says which module is missing, in the
// failure notice at 80 and at 40 columns; nothing is written, and the program
// goes on.
TEST_F(PdfJob, WithoutThePdfModuleTheNoticeNamesIt) {
    std::string why;
    if (platform::moduleFunction(platform::kPdfModule, "kalviren_pdf_write", why))
        GTEST_SKIP() << "a PDF module is installed on this machine";
    // With no renderer set the job depends on the module, which the lookup above has not found.
    platform::usePdfRenderer(nullptr);
    const std::string text = printer::missingModuleText(platform::kPdfModule);
    EXPECT_EQ(text,
              " Kein Ausdruck: das PDF-Modul kalviren-pdf.so fehlt   -- Taste drücken -- "_cp);
    // At 40 columns the text cannot stand on one line, so two parts of it are searched for and not
    // the whole.
    for (int width : {80, 40}) {
        SCOPED_TRACE(width);
        std::string shown;
        s.check([&] { shown = Scenario::screenDump(); }).type(" ");
        ASSERT_TRUE(run([&] {
            setWidth(width);
            printSample();
        }));
        EXPECT_NE(shown.find("das PDF-Modul"), std::string::npos) << shown;
        EXPECT_NE(shown.find("kalviren-pdf.so fehlt"), std::string::npos) << shown;
        EXPECT_EQ(screenState().noticeText, text);
        EXPECT_EQ(screenState().ioErrorFlag, 0);
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    }
}

// A NUL alone puts nothing on paper. No key is queued, as no notice may appear.
TEST_F(PdfJob, AnEmptyJobMakesNoFile) {
    ASSERT_TRUE(run([] {
        printer::beginJob();
        printer::printText(std::string(1, '\0'));
        printer::endJob();
    }));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    EXPECT_EQ(s.backend().bells(), 0);
}

}  // namespace
}  // namespace kal
