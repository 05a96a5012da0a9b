/*
 * Checks the exact bytes that printResultStatistics and printPageHeader send to the printer,
 * together with the notices, bells and error flag that go with them. Expected output is put
 * together from a header and numbered records, then compared with what a CapturingPort collected.
 * The fixture installs the port, queues keys for the notices and runs the printout inside a
 * Scenario. Tests of a failing printer set port.answer before printing, so that a chosen byte gets
 * an error number.
 */
#include "results/printout.hpp"

#include <gtest/gtest.h>

#include "platform/cp437.hpp"
#include "results/work_dir.hpp"
#include "screen/failure.hpp"
#include "screen/globals.hpp"
#include "support/capturing_port.hpp"
#include "support/scenario.hpp"

namespace kal {
namespace {

using namespace kal::literals;
using test::Scenario;

const std::string kRule = "    " + std::string(75, '\xc4') + "\r\n";
// The leading NUL is the probe byte that goes out ahead of the header. It needs the count
// constructor, because a literal holding a NUL would convert to an empty string.
const std::string kHeader = std::string(1, '\0') + kRule +
                            "    K A L V I R E N   V2.4   von T. Marno    ERGEBNIS-STATISTIK\r\n" +
                            kRule;

// The number goes into the aborted count, so a lost, doubled or swapped record shows up in the
// printed bytes.
ResultRecord record(int i) {
    return {"Anna Lena Meier", "mittel", "24.12.95", "10:15", "10:42", 12, 10, i, 83.3f};
}

std::string recordBytes(int i) {
    return "\r\n    Name Anna Lena Meier  Stufe mittel  Datum 24.12.95  von 10:15 bis 10:42\r\n"
           "    gesamt  12   davon richtig  10   das sind  83.3 %  abgebrochen  " +
           std::to_string(i) + " \r\n";
}

std::vector<ResultRecord> records(int count) {
    std::vector<ResultRecord> out;
    for (int i = 1; i <= count; ++i) out.push_back(record(i));
    return out;
}

std::string pageBytes(int from, int to) {
    std::string out = kHeader;
    for (int i = from; i <= to; ++i) out += recordBytes(i);
    return out;
}

class Printout : public ::testing::Test {
  protected:
    void SetUp() override { printer::installPort(&port); }
    // Prints; each notice takes one key.
    bool print(const std::vector<ResultRecord>& rs, const std::string& keys = "     ") {
        s.type(keys);
        return s.run([&] { printResultStatistics(rs); });
    }
    Scenario s;
    printer::CapturingPort port;
};

TEST_F(Printout, OneRecordIsOnePage) {
    s.check([] {
        test::expectShown(20, 5, "  Wenn der Drucker bereit ist ...  -- Taste drücken --  ");
        EXPECT_EQ(Scenario::fg(20, 5), palette().palWhite);
        EXPECT_EQ(Scenario::bg(20, 5), palette().palBlue);
    });
    ASSERT_TRUE(print(records(1)));
    EXPECT_EQ(port.bytes, pageBytes(1, 1) + "\f");
    EXPECT_EQ(port.jobsStarted, 1);
    EXPECT_EQ(port.jobsEnded, 1);
    EXPECT_EQ(s.backend().bells(), 1);
}

TEST_F(Printout, EighteenRecordsFillOnePage) {
    ASSERT_TRUE(print(records(18)));
    EXPECT_EQ(port.bytes, pageBytes(1, 18) + "\f");
    EXPECT_EQ(s.backend().bells(), 1);
}

TEST_F(Printout, TheNineteenthStartsAPageAfterThePaperChange) {
    // The empty check stands for the ready notice and the typed blank answers it. The second check
    // therefore runs at the paper change, when page one is already out.
    s.check([] {}).type(" ").check([&] {
        EXPECT_EQ(port.bytes, pageBytes(1, 18) + "\f");
        test::expectShown(20, 5, "  Pause zum Papier wechseln ...  -- Taste drücken --  ");
    });
    ASSERT_TRUE(print(records(19), " "));
    EXPECT_EQ(port.bytes, pageBytes(1, 18) + "\f" + pageBytes(19, 19) + "\f");
    EXPECT_EQ(s.backend().bells(), 2);
    EXPECT_EQ(port.jobsStarted, 1);
}

TEST_F(Printout, AnEmptyFilePrintsTheHeaderAlone) {
    ASSERT_TRUE(print({}));
    EXPECT_EQ(port.bytes, kHeader + "\f");
}

TEST_F(Printout, APrinterThatIsOffGetsOnlyTheMessage) {
    port.answer = [](std::size_t, std::uint8_t) { return err::kPaperOut; };
    ASSERT_TRUE(print(records(3)));
    EXPECT_EQ(port.bytes, "");
    // The refused probe is the only byte tried: no header, record or form feed follows it.
    EXPECT_EQ(port.attempts, 1u);
    EXPECT_EQ(screenState().noticeText, failureText(err::kPaperOut));
    EXPECT_EQ(s.backend().bells(), 2);
    EXPECT_EQ(screenState().ioErrorFlag, 0);
    EXPECT_EQ(port.jobsEnded, 1);
}

// A failing line is reported once; printing goes on and ends at the next page break.
TEST_F(Printout, AnErrorOnARecordLineEndsThePrintoutAtThePageBreak) {
    const std::size_t failing = pageBytes(1, 1).size() + 10;  // inside record 2's name line
    port.answer = [failing](std::size_t attempt, std::uint8_t) {
        return attempt == failing ? err::kDeviceIo : 0;
    };
    ASSERT_TRUE(print(records(20)));
    EXPECT_EQ(screenState().noticeText, failureText(err::kDeviceIo));
    EXPECT_EQ(s.backend().bells(), 3);  // ready notice, the one failure, the paper change
    std::string expected = pageBytes(1, 18);
    // Offset 10 in record 2 is the blank after "Name". From there to the end of that line
    // everything is lost, while the record's second line still prints. The final NUL is the probe
    // of page two, after which the printout stops.
    expected.erase(pageBytes(1, 1).size() + 10, recordBytes(2).find("\r\n", 2) + 2 - 10);
    EXPECT_EQ(port.bytes, expected + "\f" + std::string(1, '\0'));
    EXPECT_EQ(screenState().ioErrorFlag, 0);
}

TEST_F(Printout, AnErrorOnTheLastPageLeavesTheFlagClear) {
    // The header takes 228 bytes and record 1's name line ends before byte 307, so attempt 300
    // fails inside that line. Record 2 must still come out whole.
    port.answer = [](std::size_t attempt, std::uint8_t) {
        return attempt == 300 ? err::kPrinterTimeout : 0;
    };
    ASSERT_TRUE(print(records(2)));
    EXPECT_EQ(screenState().noticeText, failureText(err::kPrinterTimeout));
    EXPECT_TRUE(port.bytes.ends_with(recordBytes(2) + "\f"));
    EXPECT_EQ(screenState().ioErrorFlag, 0);
}

TEST(PageHeader, CarriesTheWorksheetTitle) {
    Scenario s;
    printer::CapturingPort port;
    printer::installPort(&port);
    printer::beginJob();
    printPageHeader("  ", "ÜBUNGSBOGEN Nr"_cp);
    printer::endJob();
    std::string rule = "  " + std::string(75, '\xc4') + "\r\n";
    // The literal is split after \x9a because the B that follows is a hex digit and would be read
    // as part of the escape.
    EXPECT_EQ(port.bytes, std::string(1, '\0') + rule +
                              "  K A L V I R E N   V2.4   von T. Marno    \x9a"
                              "BUNGSBOGEN Nr\r\n" +
                              rule);
}

TEST(PageHeader, SendsOnlyTheProbeWhileTheFlagIsSet) {
    Scenario s;
    printer::CapturingPort port;
    printer::installPort(&port);
    screenState().ioErrorFlag = 1;
    printPageHeader("    ", "ERGEBNIS-STATISTIK");
    printer::endJob();
    EXPECT_EQ(port.bytes, std::string(1, '\0'));
    EXPECT_EQ(screenState().ioErrorFlag, 1);
}

}  // namespace
}  // namespace kal
