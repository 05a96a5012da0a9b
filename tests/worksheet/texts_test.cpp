/*
 * Checks two sets of worksheet texts: the answer lines made from a prompt and its direct answer,
 * and the scheme, the rows of percent and amount that can be switched on to the right of a
 * position's lines. The first suite passes everything as arguments. The second works through the
 * global task and worksheet table, which its fixture fills before each case; the table is cleared
 * again afterwards. Expected strings are built from counted blanks and dots, so column widths can
 * be read off them.
 */
#include <gtest/gtest.h>

#include "exercise/run_state.hpp"
#include "exercise/task.hpp"
#include "platform/cp437.hpp"
#include "screen/globals.hpp"
#include "support/scenario.hpp"
#include "worksheet/worksheet.hpp"

namespace kal {
namespace {

using namespace kal::literals;

#include "support/named_cases.hpp"

std::string blanks(std::size_t n) {
    return std::string(n, ' ');
}

// prompt and direct go in; text3 with the gap left open and text4 with the answer filled in must
// come out.
struct AnswerCase {
    const char* name;
    std::string prompt, direct, text3, text4;
};

class AnswerLines : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerLines, FillTheGapOneBlankAfterSind) {
    const auto& c = GetParam();
    std::string text3, text4;
    worksheetAnswerLines(c.prompt, c.direct, text3, text4);
    EXPECT_EQ(text3, c.text3);
    EXPECT_EQ(text4, c.text4);
}

const std::string kPrefix = "Nachkommastellen:";

// The digit after the prefix counts the decimals of the direct answer: 0 for 1250, 2 for 31.25. In
// these cases text3 widens the prompt's gap by half the answer's length, rounded down: 1250 turns
// 6 blanks into 8, 6.5 turns 5 into 6, and 5 leaves 3. text4 has one blank on either side of the
// answer instead.
INSTANTIATE_TEST_SUITE_P(
    Prompts, AnswerLines,
    ::testing::Values(
        // Form 1, 250 kg are 20 %: width 5; two more blanks for the four digits.
        AnswerCase{"BaseWithoutDecimals", "  100 % sind" + blanks(5) + " kg  ", "1250",
                   kPrefix + " 0    100 % sind" + blanks(6) + blanks(2) + "kg  ",
                   kPrefix + " 0    100 % sind 1250 kg  "},
        AnswerCase{"ValueWithTwoDecimals", "  12.5 % sind" + blanks(6) + " m²  "_cp, "31.25",
                   kPrefix + " 2    12.5 % sind" + blanks(7) + blanks(2) + "m²  "_cp,
                   kPrefix + " 2    12.5 % sind 31.25 m²  "_cp},
        // Form 3, the direct answer 6.5 beside the stepwise 6.6.
        AnswerCase{"RateWithOneDecimal", "  144 kg sind" + blanks(4) + " %  ", "6.5",
                   kPrefix + " 1    144 kg sind" + blanks(4) + blanks(1) + " %  ",
                   kPrefix + " 1    144 kg sind 6.5 %  "},
        AnswerCase{"OneDigitAnswer", "  50 % sind" + blanks(2) + " DM  ", "5",
                   kPrefix + " 0    50 % sind" + blanks(2) + " DM  ",
                   kPrefix + " 0    50 % sind 5 DM  "},
        // The answer width counts the longer of the two texts, so 74.9 beside
        // the stepwise 75 fits the prompt's own gap.
        AnswerCase{"DirectAnswerSetsTheWidth", "  1963.17 kg sind" + blanks(5) + " %  ", "74.9",
                   kPrefix + " 1    1963.17 kg sind" + blanks(5) + blanks(2) + " %  ",
                   kPrefix + " 1    1963.17 kg sind 74.9 %  "},
        // A direct answer longer than the gap (6.9 in a gap made for 7) must
        // not cover the "%": the gap of the solution line widens.
        AnswerCase{"DirectAnswerLongerThanTheGap", "  300 kg sind" + blanks(2) + " %  ", "6.9",
                   kPrefix + " 1    300 kg sind" + blanks(2) + blanks(1) + " %  ",
                   kPrefix + " 1    300 kg sind 6.9 %  "}),
    [](const auto& info) { return std::string(info.param.name); });

struct SchemeCase {
    const char* name;
    int form;
    long double knownValue, knownPercent, targetValue, targetPercent;
    std::string line1, line2;
    std::string text1, text2;  // with the scheme
};

class SchemeToggle : public ::testing::TestWithParam<SchemeCase> {
  protected:
    void SetUp() override {
        const auto& c = GetParam();
        currentTask().taskForm = c.form;
        currentTask().unit = " kg ";
        currentTask().knownValue = c.knownValue;
        currentTask().knownPercent = c.knownPercent;
        currentTask().targetValue = c.targetValue;
        currentTask().targetPercent = c.targetPercent;
        worksheetTable = WorksheetTable{};
        // Index 2 is position 3 of the toggle calls, since the table counts from 0.
        WorksheetPosition& p = worksheetTable[2];
        // With text equal to line the scheme is off, so the first toggle has to add it.
        p.line1 = p.text1 = c.line1;
        p.line2 = p.text2 = c.line2;
        p.text3 = "Antwort";
    }
    void TearDown() override { worksheetTable = WorksheetTable{}; }
    test::Scenario s;
};

TEST_P(SchemeToggle, AppendsTheSchemeAndTakesItAwayAgain) {
    const auto& c = GetParam();
    toggleWorksheetScheme(3);
    EXPECT_EQ(platform::cp437ToUtf8(worksheetTable[2].text1), platform::cp437ToUtf8(c.text1));
    EXPECT_EQ(platform::cp437ToUtf8(worksheetTable[2].text2), platform::cp437ToUtf8(c.text2));
    EXPECT_EQ(worksheetTable[2].text3, "Antwort");
    EXPECT_TRUE(worksheetTable[1].text1.empty());
    toggleWorksheetScheme(3);
    // For an empty line find_last_not_of gives npos, npos + 1 is 0 and the erase leaves an empty
    // string; the case without a first line relies on this.
    auto trimmed = [](std::string t) { return t.erase(t.find_last_not_of(' ') + 1); };
    EXPECT_EQ(worksheetTable[2].text1, trimmed(c.line1));
    EXPECT_EQ(worksheetTable[2].text2, trimmed(c.line2));
    // The texts have lost their trailing blanks by now, yet the scheme must land in the same
    // columns as the first time.
    toggleWorksheetScheme(3);
    EXPECT_EQ(worksheetTable[2].text1, c.text1);
}

// line may have at most 36 characters: the subtraction is unsigned and would wrap round for a
// longer one.
std::string pad36(const std::string& line) {
    return line + blanks(36 - line.size());
}

std::string dots(std::size_t n) {
    return std::string(n, '\xfa');
}

// 41 characters, so the scheme follows after 42 columns and the 22-character second line gets 20
// blanks.
const std::string kLongLine = "100 % sind 250 kg und noch viel mehr Text";

INSTANTIATE_TEST_SUITE_P(
    Kinds, SchemeToggle,
    ::testing::Values(
        SchemeCase{"FindBase", 1, 250, 20, 0, 100, "250 kg sind 20 %", "Wieviel kg sind 100 %",
                   pad36("250 kg sind 20 %") + "    20 % " + dots(10) + " 250 kg ",
                   pad36("Wieviel kg sind 100 %") + "   100 % " + dots(11) + " ?? kg "},
        SchemeCase{"FindValue", 2, 250, 100, 0, 20, "250 kg sind 100 %", "Wieviel kg sind 20 %",
                   pad36("250 kg sind 100 %") + "   100 % " + dots(10) + " 250 kg ",
                   pad36("Wieviel kg sind 20 %") + "    20 % " + dots(11) + " ?? kg "},
        // Seven characters of amount leave no leader dots; six of percent no padding.
        SchemeCase{"FindValueWithoutFirstLine", 5, 1234.56L, 100, 0, 499.9L, "",
                   "Berechne 499.9 % von 1234.56 kg ",
                   blanks(36) + "   100 % " + dots(6) + " 1234.56 kg ",
                   pad36("Berechne 499.9 % von 1234.56 kg ") + " 499.9 % " + dots(11) + " ?? kg "},
        SchemeCase{"FindRateGeneral", 3, 250, 20, 300, 0, "20 % sind 250 kg ",
                   "Wieviel % sind 300 kg ",
                   pad36("20 % sind 250 kg ") + "     250 kg " + dots(9) + " 20 %",
                   pad36("Wieviel % sind 300 kg ") + "     300 kg " + dots(9) + " ?? %"},
        SchemeCase{"FindRate", 4, 250, 100, 300, 0, "100 % sind 250 kg ", "Wieviel % sind 300 kg ",
                   pad36("100 % sind 250 kg ") + "     250 kg " + dots(8) + " 100 %",
                   pad36("Wieviel % sind 300 kg ") + "     300 kg " + dots(9) + " ?? %"},
        // A line reaching column 36 pushes the scheme of both lines right.
        SchemeCase{"LongLinePushesTheScheme", 4, 250, 100, 300, 0, kLongLine,
                   "Wieviel % sind 300 kg ", kLongLine + " " + "     250 kg " + dots(8) + " 100 %",
                   "Wieviel % sind 300 kg " + blanks(kLongLine.size() + 1 - 22) + "     300 kg " +
                       dots(9) + " ?? %"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kal
