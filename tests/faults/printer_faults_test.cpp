// Printers that refuse: a port that answers with errors, a PDF directory that
// cannot be written, a full disk under the PDF, a print queue that refuses.
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include "fault_dir.hpp"
#include "support/capturing_port.hpp"

namespace kal::faults {
namespace {

#include "support/named_cases.hpp"

using namespace kal::literals;

const std::string kPrinterReady = "  Wenn der Drucker bereit ist ...  -- Taste drücken --  "_cp;

// Statistics of Tom, F4: the ready notice comes first.
constexpr const char* kPrintStatistics = "21<Enter><F4>";
// The worksheet with one task, F4.
constexpr const char* kPrintWorksheet = "3lehrer<Enter>1<F4>";

::testing::AssertionResult screenAfterPrinting(const std::string& keys) {
    if (keys == kPrintWorksheet) return menuShown();
    if (Scenario::text(24, 4, 42) == "Gib die Zahl vor dem gewünschten Namen ein" &&
        Scenario::text(19, 6, 9) != " Hinweis ")
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the list prompt is not shown\n"
                                         << Scenario::screenDump();
}

class PrinterFaults : public FaultDir {
  protected:
    void SetUp() override {
        FaultDir::SetUp();
        writeBytes("Tom.erg", kEarlierRecords);
        writeBytes("lpstat-none", "#!/bin/sh\nexit 1\n");
        fs::permissions("lpstat-none", fs::perms::owner_all);
    }

    // Prints with `keys`: the ready notice, then the failure notice `failure`,
    // then the screen the printout returns to.
    void expectFailure(Scenario& s, const std::string& keys, const std::string& failure) {
        s.type(keys).check([&] {
            ++seen_;
            EXPECT_TRUE(noticeShows(kPrinterReady));
        });
        s.type(" ").check([&, failure] {
            ++seen_;
            EXPECT_TRUE(noticeShows(failure));
        });
        dismissNotices(s, keys, 60);
    }
    // A failing line shows its notice, and printing goes on with the next
    // line: keys until no notice is left, then the screen the printout returns to.
    void dismissNotices(Scenario& s, const std::string& keys, int left) {
        s.type(" ").check([this, &s, keys, left] {
            if (Scenario::text(19, 6, 9) == " Hinweis " && left > 0)
                return dismissNotices(s, keys, left - 1);
            ++seen_;
            EXPECT_TRUE(screenAfterPrinting(keys));
        });
    }
    void expectStoredIntact() {
        EXPECT_EQ(seen_, 3);
        EXPECT_EQ(readBytes("Tom.erg"), kEarlierRecords);
        EXPECT_EQ(readBytes("kalviren.doc"), manual());
    }

    int seen_ = 0;
};

struct PortCase {
    const char* name;
    const char* keys;
    std::size_t failFrom;  // first refused attempt
    int error;
};

class RefusingPort : public PrinterFaults, public ::testing::WithParamInterface<PortCase> {};

TEST_P(RefusingPort, ShowsThePrinterMessageAndKeepsEverything) {
    const auto& c = GetParam();
    printer::CapturingPort port;
    port.answer = [&](std::size_t attempt, std::uint8_t) {
        return attempt >= c.failFrom ? c.error : 0;
    };
    Scenario s;
    printer::installPort(&port);
    expectFailure(s, c.keys, failureText(c.error));
    runProgram(s);
    expectStoredIntact();
    EXPECT_EQ(port.jobsStarted, port.jobsEnded);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RefusingPort,
    ::testing::Values(PortCase{"StatisticsPaperOut", kPrintStatistics, 0, err::kPaperOut},
                      PortCase{"StatisticsTimeOutInARecord", kPrintStatistics, 200,
                               err::kPrinterTimeout},
                      PortCase{"WorksheetDeviceError", kPrintWorksheet, 0, err::kDeviceIo},
                      PortCase{"WorksheetPaperOutInATask", kPrintWorksheet, 300, err::kPaperOut}),
    [](const auto& info) { return std::string(info.param.name); });

struct DirectoryCase {
    const char* name;
    const char* directory;
    int error;
};

class UnwritablePdfDirectory : public PrinterFaults,
                               public ::testing::WithParamInterface<DirectoryCase> {};

TEST_P(UnwritablePdfDirectory, ShowsTheFailureAndLeavesNoPdf) {
    const auto& c = GetParam();
    Scenario s;
    printer::setSpoolCommands("./lpstat-none", "false");
    printer::setOutputDirectory(c.directory);
    expectFailure(s, kPrintStatistics, failureText(c.error));
    runProgram(s);
    expectStoredIntact();
    for (const auto& entry : fs::recursive_directory_iterator("."))
        EXPECT_NE(entry.path().extension(), ".pdf") << entry.path();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UnwritablePdfDirectory,
    ::testing::Values(DirectoryCase{"Missing", "gibt-es-nicht", err::kFileNotFound},
                      DirectoryCase{"AFileInItsPath", "kalviren.doc/pdf", err::kBadPath}),
    [](const auto& info) { return std::string(info.param.name); });

// The PDF of the statistics does not fit under the size limit of a child process.
TEST_F(PrinterFaults, PdfOnAFullDiskIsRemovedAgain) {
    std::string seen = inChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit rl{2000, 2000};
        setrlimit(RLIMIT_FSIZE, &rl);
        std::string out;
        Scenario s;
        printer::setSpoolCommands("./lpstat-none", "false");
        s.type(kPrintStatistics).type(" ").check([&] {
            out = noticeShows(failureText(err::kDiskFull)) ? "notice" : Scenario::screenDump();
        });
        s.type(" ").check(
            [&] { out += screenAfterPrinting(kPrintStatistics) ? " then list" : " then no list"; });
        runProgram(s);
        return out;
    });
    EXPECT_EQ(seen, "notice then list");
    for (const auto& entry : fs::directory_iterator("."))
        EXPECT_NE(entry.path().extension(), ".pdf") << entry.path();
    EXPECT_EQ(readBytes("Tom.erg"), kEarlierRecords);
}

// The print service names a default printer but refuses the job: the printer
// message, then the notice that names the PDF, which stays.
TEST_F(PrinterFaults, PrintQueueThatRefusesTheJob) {
    writeBytes("lpstat-one", "#!/bin/sh\necho 'system default destination: Klasse5b'\n");
    fs::permissions("lpstat-one", fs::perms::owner_all);
    Scenario s;
    printer::setSpoolCommands("./lpstat-one", "false");
    s.type(kPrintStatistics).type(" ").check([&] {
        ++seen_;
        EXPECT_TRUE(noticeShows(failureText(err::kPrinterFault)));
    });
    s.type(" ").check([&] {
        ++seen_;
        EXPECT_NE(Scenario::text(20).find("Ausdruck in ausdruck-"), std::string::npos)
            << Scenario::screenDump();
    });
    dismissNotices(s, kPrintStatistics, 0);
    runProgram(s);
    EXPECT_EQ(seen_, 3);
    int pdfs = 0;
    for (const auto& entry : fs::directory_iterator("."))
        pdfs += entry.path().extension() == ".pdf";
    EXPECT_EQ(pdfs, 1);
    EXPECT_EQ(readBytes("Tom.erg"), kEarlierRecords);
}

}  // namespace
}  // namespace kal::faults
