/*
 * Checks the eight-step worked solution of a percentage task by comparing screen text with
 * pictures written out here. A test creates a Scenario, picks the 40- or 80-column layout with
 * useLayout, loads numbers into the global task with setTask and asks for steps with requestHelp;
 * excerpt then reads the rows back in the form the pictures use. Task, layout offset and screen
 * cells are shared global state, and a blank solution area is what sends the next request back to
 * step one. Other tests cover the padded number fields and the alignment of randomly drawn tasks.
 */
#include "exercise/solution.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "exercise/run_state.hpp"
#include "exercise/task.hpp"
#include "platform/cp437.hpp"
#include "screen/frames.hpp"
#include "screen/globals.hpp"
#include "screen/video.hpp"
#include "support/scenario.hpp"

namespace kal {
namespace {

using namespace kal::literals;
using test::Scenario;

// The quantity a task asks for is held as 0. In {1, " DM ", 30, 15, 0, 100} 30 DM are 15 %, and
// the amount that makes up 100 % is wanted.
struct TaskNumbers {
    int form;
    // The blanks on both sides belong to the unit, because the sentences and scheme lines rely on
    // them for spacing.
    const char* unit;  // UTF-8
    long double knownValue, knownPercent, targetValue, targetPercent;
};

// Fills the global task that the walkthrough reads, converting the unit to CP437 on the way. The
// two sentence lines of the task are left as they were, so nothing tested through this helper may
// depend on them.
void setTask(const TaskNumbers& t) {
    currentTask().taskForm = t.form;
    platform::utf8ToCp437(t.unit, currentTask().unit);
    currentTask().knownValue = t.knownValue;
    currentTask().knownPercent = t.knownPercent;
    currentTask().targetValue = t.targetValue;
    currentTask().targetPercent = t.targetPercent;
}

void useLayout(int offset) {
    // Offset 0 goes with 40 columns and any other offset with 80. The tests use 20, which puts
    // layout columns 1 to 40 on screen columns 21 to 60.
    int width = offset == 0 ? 40 : 80;
    setWidth(width);
    // The width is set in the video layer and in the shared screen state, and the two have to
    // agree with the offset stored next.
    screenState().screenWidth = width;
    screenState().layoutOffset = offset;
    setColours(palette().palBlue, palette().palGrey);
    clearScreen();
}

// The exercise screen resets body text before every key it waits for.
void requestHelp(int times = 1) {
    for (int i = 0; i < times; ++i) {
        // Resetting inside the loop gives each request the same starting colours, whatever
        // emphasis the step before it used.
        setColours(palette().palBlue, palette().palGrey);
        showSolutionStep();
    }
}

// Rows as the worked example writes them: the row number, a blank, then the
// 40 columns of the layout, trailing blanks dropped.
std::string excerpt(int first, int last) {
    std::string out;
    for (int row = first; row <= last; ++row) {
        // Because of the blank after the row number, a text that starts in layout column n has
        // exactly n blanks between the number and its first character: "19  erster" starts in
        // column 2.
        std::string line =
            std::to_string(row) + " " + Scenario::text(row, 1 + screenState().layoutOffset, 40);
        // The row number is never blank, so the search finds something even in an empty row, which
        // shrinks to "19".
        line.erase(line.find_last_not_of(' ') + 1);
        out += line + "\n";
    }
    return out;
}

// The count must not be negative: the cast would turn it into a huge size and the string
// constructor would throw.
std::string spaces(int n) {
    return std::string(static_cast<std::size_t>(n), ' ');
}
// Takes a string rather than a character because "─" is several bytes in UTF-8 and cannot be
// repeated by the filling constructor of std::string.
std::string repeat(const std::string& piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
}

const TaskNumbers kWorkedExample{1, " DM ", 30, 15, 0, 100};

// Rows 16 to 22 after the n-th request for the worked example.
const std::vector<std::string> kWorkedExampleSteps = {
    // 1: the scheme
    "16  Dreisatz:      15 % ··········· 30 DM\n"
    "17                100 % ··········· ?? DM\n"
    "18                ~~~~~~~~~~~~~~~~~~~~~~~\n"
    "19\n20\n21\n22\n",
    // 2
    "16  Dreisatz:      15 % ··········· 30 DM\n"
    "17                100 % ··········· ?? DM\n"
    "18                ~~~~~~~~~~~~~~~~~~~~~~~\n"
    "19  erster Schritt:   1 % berechnen\n"
    "20\n21\n22\n",
    // 3
    "16  Dreisatz:      15 % ··········· 30 DM\n"
    "17                100 % ··········· ?? DM\n"
    "18                ~~~~~~~~~~~~~~~~~~~~~~~\n"
    "19  erster Schritt:   1 % berechnen\n"
    "20                    30 / 15 = x\n"
    "21\n22\n",
    // 4
    "16  Dreisatz:      15 % ··········· 30 DM\n"
    "17                100 % ··········· ?? DM\n"
    "18                ~~~~~~~~~~~~~~~~~~~~~~~\n"
    "19  erster Schritt:   1 % berechnen\n"
    "20                    30 / 15 = x\n"
    "21  zweiter Schritt:  100 % berechnen\n"
    "22\n",
    // 5
    "16  Dreisatz:      15 % ··········· 30 DM\n"
    "17                100 % ··········· ?? DM\n"
    "18                ~~~~~~~~~~~~~~~~~~~~~~~\n"
    "19  erster Schritt:   1 % berechnen\n"
    "20                    30 / 15 = x\n"
    "21  zweiter Schritt:  100 % berechnen\n"
    "22                    100 * x = ??\n",
    // 6: the summary replaces everything
    "16    Prozentwert: ........... 30 DM\n"
    "17    Prozentsatz: ........... 15 %\n"
    "18    Grundwert: ............. ?? DM\n"
    "19    ~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~\n"
    "20\n21\n22\n",
    // 7
    "16    Prozentwert: ........... 30 DM\n"
    "17    Prozentsatz: ........... 15 %\n"
    "18    Grundwert: ............. ?? DM\n"
    "19    ~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~\n"
    "20                  Prozentwert * 100\n"
    "21    Grundwert =  ───────────────────\n"
    "22                      Prozentsatz\n",
    // 8: the numbers replace the formula
    "16    Prozentwert: ........... 30 DM\n"
    "17    Prozentsatz: ........... 15 %\n"
    "18    Grundwert: ............. ?? DM\n"
    "19    ~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~\n"
    "20                 30 * 100\n"
    "21               ────────────\n"
    "22                    15\n",
};

// Ten requests run through the eight pictures and two steps beyond them, which proves that the
// walkthrough begins again after the last step and that the old summary is gone by then.
TEST(SolutionWalkthrough, WorkedExampleStepByStepAndAroundAgain) {
    Scenario s;
    useLayout(0);
    setTask(kWorkedExample);
    for (int request = 1; request <= 10; ++request) {
        requestHelp();
        // Request 8 uses picture 7, and request 9 wraps to (9 - 1) % 8 = 0, the bare scheme.
        EXPECT_EQ(excerpt(16, 22), kWorkedExampleSteps[static_cast<std::size_t>((request - 1) % 8)])
            << "after request " << request;
    }
}

TEST(SolutionWalkthrough, EmphasisOnEquationsAndNumbersBodyTextElsewhere) {
    Scenario s;
    useLayout(0);
    setTask(kWorkedExample);
    // The cursor is switched on first, so that finding it hidden afterwards shows the walkthrough
    // did it.
    showCursor(true);
    requestHelp(5);
    EXPECT_FALSE(cursorVisible());
    struct Cell {
        int row, col, fg;
    };
    // After five requests the page is complete. Rows 20 and 22 hold the two equations and are
    // magenta; the scheme, the "~" line and the two step headings stay blue, and the background is
    // grey throughout.
    for (Cell c : {Cell{16, 2, palette().palBlue}, Cell{18, 20, palette().palBlue},
                   Cell{19, 2, palette().palBlue}, Cell{20, 21, palette().palMagenta},
                   Cell{21, 2, palette().palBlue}, Cell{22, 20, palette().palMagenta}}) {
        EXPECT_EQ(s.fg(c.row, c.col), c.fg) << c.row << "," << c.col;
        EXPECT_EQ(s.bg(c.row, c.col), palette().palGrey) << c.row << "," << c.col;
    }
    // Three more requests make eight, the page with the numbers. The magenta cells are the first
    // characters of numerator, bar and denominator; column 40 of row 22 holds no text and shows
    // that the cleared part keeps the grey background.
    requestHelp(3);
    EXPECT_EQ(s.fg(16, 4), palette().palBlue);
    EXPECT_EQ(s.fg(20, 17), palette().palMagenta);
    EXPECT_EQ(s.fg(21, 15), palette().palMagenta);
    EXPECT_EQ(s.fg(22, 20), palette().palMagenta);
    EXPECT_EQ(s.bg(22, 40), palette().palGrey);
}

// Rows 16 to 22 after 5, 7 and 8 requests, for the other kinds.
struct KindCase {
    const char* name;
    TaskNumbers task;
    // These are the moments when a page is full: five requests complete the rule-of-three page,
    // seven the summary with its formula, and the eighth swaps the formula for numbers. Comparing
    // there covers the steps in between, since they add to the same page.
    std::string afterFive, afterSeven, afterEight;
};

// The column arguments are plain counts of blanks after the row number, which equal layout columns
// in the form excerpt produces. A topCol of 17 therefore puts the first character of the numerator
// in column 17.
std::string fractionRows(const std::string& top, int topCol, int barLength, int barCol,
                         const std::string& bottom, int bottomCol) {
    return "20" + spaces(topCol) + top + "\n21" + spaces(barCol) + repeat("─", barLength) + "\n22" +
           spaces(bottomCol) + bottom + "\n";
}

// The fourth kind, FindBase, is covered by the worked example. The "~" line grows with the width
// of the amounts but keeps its right end: 23 characters from column 16, 21 from column 18 and 25
// from column 14 all finish in column 38.
const std::vector<KindCase> kKindCases = {
    {"FindValue",
     {2, " kg ", 250, 100, 0, 20},
     "16  Dreisatz:     100 % ·········· 250 kg\n"
     "17" +
         spaces(17) +
         "20 % ··········· ?? kg\n"
         "18" +
         spaces(16) + repeat("~", 23) +
         "\n"
         "19  erster Schritt:   1 % berechnen\n"
         "20" +
         spaces(20) +
         "250 / 100 = x\n"
         "21  zweiter Schritt:  20 % berechnen\n"
         "22" +
         spaces(20) + "20 * x = ??\n",
     "16    Grundwert: ............ 250 kg\n"
     "17    Prozentsatz: ........... 20 %\n"
     "18    Prozentwert: ........... ?? kg\n"
     "19    " +
         repeat("~", 30) +
         "\n"
         "20" +
         spaces(16) +
         "Grundwert * Prozentsatz\n"
         "21  Prozentwert = " +
         repeat("─", 23) +
         "\n"
         "22" +
         spaces(25) + "100\n",
     "16    Grundwert: ............ 250 kg\n"
     "17    Prozentsatz: ........... 20 %\n"
     "18    Prozentwert: ........... ?? kg\n"
     "19    " +
         repeat("~", 30) + "\n" + fractionRows("250 * 20", 17, 12, 15, "100", 19)},
    {"FindRateGeneral",
     {3, " m² ", 250, 20, 300, 0},
     "16  Dreisatz:       250 m² ········· 20 %\n"
     "17" +
         spaces(18) +
         "300 m² ········· ?? %\n"
         "18" +
         spaces(18) + repeat("~", 21) +
         "\n"
         "19  erster Schritt:   1 m² berechnen\n"
         "20" +
         spaces(20) +
         "20 / 250 = x\n"
         "21  zweiter Schritt:  300 m² berechnen\n"
         "22" +
         spaces(20) + "300 * x = ??\n",
     "16    Grundwert: ............ 250 m²\n"
     "17    Prozentsatz: ........... 20 %\n"
     "18    Prozentwert: .......... 300 m²\n"
     "19    " +
         repeat("~", 30) +
         "\n"
         "20" +
         spaces(11) +
         "Prozentsatz * Prozentwert\n"
         "21" +
         spaces(6) + "?? = " + repeat("─", 25) +
         "\n"
         "22" +
         spaces(17) + "Grundwert\n",
     "16    Grundwert: ............ 250 m²\n"
     "17    Prozentsatz: ........... 20 %\n"
     "18    Prozentwert: .......... 300 m²\n"
     "19    " +
         repeat("~", 30) + "\n" + fractionRows("20 * 300", 17, 12, 15, "250", 19)},
    {"FindRate",
     {4, " cm ", 1234.56L, 100, 7, 0},
     "16  Dreisatz:   1234.56 cm ········ 100 %\n"
     "17" +
         spaces(20) +
         "7 cm ········· ?? %\n"
         "18" +
         spaces(14) + repeat("~", 25) +
         "\n"
         "19  erster Schritt:   1 cm berechnen\n"
         "20" +
         spaces(20) +
         "100 / 1234.56 = x\n"
         "21  zweiter Schritt:  7 cm berechnen\n"
         "22" +
         spaces(20) + "7 * x = ??\n",
     "16    Grundwert: ........ 1234.56 cm\n"
     "17    Prozentwert: ............ 7 cm\n"
     "18    Prozentsatz: ........... ?? %\n"
     "19    " +
         repeat("~", 30) +
         "\n"
         "20" +
         spaces(19) +
         "Prozentwert * 100\n"
         "21    Prozentsatz = " +
         repeat("─", 19) +
         "\n"
         "22" +
         spaces(22) + "Grundwert\n",
     "16    Grundwert: ........ 1234.56 cm\n"
     "17    Prozentwert: ............ 7 cm\n"
     "18    Prozentsatz: ........... ?? %\n"
     "19    " +
         repeat("~", 30) + "\n" + fractionRows("7 * 100", 17, 11, 15, "1234.56", 17)},
};

TEST(SolutionWalkthrough, TextsOfTheOtherKinds) {
    for (const auto& c : kKindCases) {
        SCOPED_TRACE(c.name);
        // A new Scenario and a cleared screen for each kind, so that the first request is step one
        // again and no rows of the previous kind remain.
        Scenario s;
        useLayout(0);
        setTask(c.task);
        requestHelp(5);
        EXPECT_EQ(excerpt(16, 22), c.afterFive);
        requestHelp(2);
        EXPECT_EQ(excerpt(16, 22), c.afterSeven);
        requestHelp();
        EXPECT_EQ(excerpt(16, 22), c.afterEight);
    }
}

// Steps are requested up to the third, then the area is blanked and a new task loaded. The next
// request must show the new scheme and not step four of the old sequence.
TEST(SolutionWalkthrough, BlankedAreaRestartsAtStepOneWhateverTheStepWas) {
    Scenario s;
    useLayout(0);
    setTask(kWorkedExample);
    requestHelp(3);
    clearArea(16, 22, 1, 40);  // what the continue question does
    // Form 7 is of the same kind as form 1, so the texts match the worked example except for the
    // numbers, which tell the new task from the old one.
    setTask({7, " DM ", 125, 5, 0, 100});
    requestHelp();
    EXPECT_EQ(excerpt(16, 22),
              "16  Dreisatz:       5 % ·········· 125 DM\n"
              "17                100 % ··········· ?? DM\n"
              "18                ~~~~~~~~~~~~~~~~~~~~~~~\n"
              "19\n20\n21\n22\n");
    requestHelp();
    // The second request shows the first heading, so counting really went on from step one and did
    // not jump back to where the old task had stopped.
    EXPECT_EQ(s.text(19, 2, 31), "erster Schritt:   1 % berechnen");
}

TEST(SolutionWalkthrough, EightyColumnLayoutShiftsEverythingAndKeepsTheSideBars) {
    Scenario s;
    useLayout(20);
    // One raw CP437 byte per column, which is why the bars are compared through textCp and not
    // through the UTF-8 text.
    const std::string shade(20, '\xb1');
    for (int row = 1; row <= 25; ++row) {
        writeAt(row, 1, shade);
        writeAt(row, 61, shade);
    }
    setTask(kWorkedExample);
    requestHelp();
    EXPECT_EQ(excerpt(16, 22), kWorkedExampleSteps[0]);
    requestHelp();  // the restart cell is column 24 here, not the shaded column 4
    EXPECT_EQ(excerpt(16, 22), kWorkedExampleSteps[1]);
    // Two requests were made before, so six more reach step eight, the last picture.
    requestHelp(6);
    EXPECT_EQ(excerpt(16, 22), kWorkedExampleSteps[7]);
    // Layout columns 1 to 40 moved right by the offset of 20; the bars on both sides stay outside
    // the cleared area.
    clearArea(16, 22, 21, 60);
    requestHelp();
    EXPECT_EQ(excerpt(16, 22), kWorkedExampleSteps[0]);
    for (int row = 1; row <= 25; ++row) {
        EXPECT_EQ(s.textCp(row, 1, 20), shade) << row;
        EXPECT_EQ(s.textCp(row, 61, 20), shade) << row;
    }
}

TEST(SolutionWalkthrough, ClearingCoversColumnsTwoToFortyOfItsRows) {
    Scenario s;
    useLayout(0);
    setTask(kWorkedExample);
    // Plants an x in column 1 of rows 14 to 22 and, from row top downwards, another in column 40.
    // What survives shows which cells a step has cleared, as the texts themselves do not reach
    // these two columns.
    auto mark = [](int top) {
        for (int row = 14; row <= 22; ++row) {
            writeAt(row, 1, "x");
            if (row >= top) writeAt(row, 40, "x");
        }
    };
    auto column = [&](int col, int top) {
        std::string out;
        for (int row = top; row <= 22; ++row) out += s.textCp(row, col, 1);
        return out;
    };
    requestHelp(5);
    mark(16);
    requestHelp();  // step 6 clears rows 16 to 22
    EXPECT_EQ(column(40, 16), std::string(7, ' '));
    mark(16);
    requestHelp(2);  // step 8 clears rows 20 to 22 only
    // The string runs from row 16 to row 22: four marks in the summary rows survive steps seven
    // and eight, and the three formula rows are blank.
    EXPECT_EQ(column(40, 16), "xxxx   ");
    // Column 1 keeps its nine marks in rows 14 to 22, so clearing starts to the right of it.
    EXPECT_EQ(column(1, 14), std::string(9, 'x'));
}

TEST(SolutionWalkthrough, KindForEveryForm) {
    // Seven sentence forms share four kinds: 2, 5 and 6 ask for the part, 1 and 7 for the base.
    // The values 0 and 8 lie just outside the range and must give no kind.
    const std::vector<std::pair<int, std::optional<SolutionKind>>> cases = {
        {0, std::nullopt},
        {1, SolutionKind::FindBase},
        {2, SolutionKind::FindValue},
        {3, SolutionKind::FindRateGeneral},
        {4, SolutionKind::FindRate},
        {5, SolutionKind::FindValue},
        {6, SolutionKind::FindValue},
        {7, SolutionKind::FindBase},
        {8, std::nullopt},
    };
    for (auto [form, kind] : cases) EXPECT_EQ(solutionKindFor(form), kind) << form;
}

TEST(SolutionWalkthrough, NoTaskDrawsNothing) {
    Scenario s;
    useLayout(0);
    // The numbers are those of the worked example, so the form 0 alone keeps the walkthrough from
    // drawing.
    setTask({0, " DM ", 30, 15, 0, 100});
    std::string before = s.screenDump();
    requestHelp(3);
    EXPECT_EQ(s.screenDump(), before);
}

TEST(SolutionFields, PaddedFieldsPerKind) {
    struct Case {
        SolutionKind kind;
        TaskNumbers task;
        std::vector<std::string> fields;  // UTF-8
    };
    // Amount fields are 8 characters wide and percentage fields 6. For 30 that means five dots, a
    // blank and two digits; 1234.56 leaves room for the blank alone. Some fields are padded with
    // blanks and no dots, as the 15 in the first case.
    const std::vector<Case> cases = {
        {SolutionKind::FindBase, {1, " DM ", 30, 15, 0, 100}, {"····· 30", "    15"}},
        // a 7-character amount gets no dots, a 6-character percentage no blanks
        {SolutionKind::FindBase, {7, " DM ", 1234.56L, 499.9L, 0, 100}, {" 1234.56", " 499.9"}},
        {SolutionKind::FindValue, {5, " km ", 9, 100, 0, 2.5L}, {"······ 9", "   2.5"}},
        {SolutionKind::FindRateGeneral,
         {3, " kg ", 250, 20, 300, 0},
         {"     250", "     300", "··· 20"}},
        {SolutionKind::FindRateGeneral,
         {3, " kg ", 9998.99L, 499.9L, 1, 0},
         {" 9998.99", "       1", " 499.9"}},
        {SolutionKind::FindRate, {4, " cm ", 1234.56L, 100, 7, 0}, {" 1234.56", "       7"}},
    };
    Scenario s;
    useLayout(0);
    std::string before = s.screenDump();
    for (const auto& c : cases) {
        setTask(c.task);
        std::vector<std::string> got;
        // The fields come back in CP437 and are turned into UTF-8 to match the expected literals.
        // They are computed from the global task, hence the setTask before them.
        for (const auto& field : solutionFields(c.kind))
            got.push_back(platform::cp437ToUtf8(field));
        EXPECT_EQ(got, c.fields) << c.task.knownValue;
    }
    EXPECT_EQ(s.screenDump(), before);
}

// The summary uses full stops where the scheme uses raised dots. 1234.56 has seven characters, so
// with the blank two stops remain to make ten.
TEST(SolutionFields, SummaryFieldIsTenWide) {
    EXPECT_EQ(summaryField(30), "....... 30");
    EXPECT_EQ(summaryField(1234.56L), ".. 1234.56");
    EXPECT_EQ(summaryField(499.9L), ".... 499.9");
}

// For every generated task: the "%" signs and the ends of the amounts stand in
// the same columns of both scheme lines, the "~" line ends in column 38, and no
// step ever writes outside columns 2 to 40 of the layout.
TEST(SolutionWalkthrough, SchemeLinesLineUpForGeneratedTasks) {
    Scenario s;
    useLayout(20);
    constexpr int lo = 20;
    auto at = [&](int row, int col) { return static_cast<char>(cellCharacter(row, col + lo)); };
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::set<int> formsSeen;
    for (int taskLevel = 1; taskLevel <= 3; ++taskLevel) {
        // A fixed seed per level, 1001 to 1003, makes a failure repeatable.
        Random random(1000 + static_cast<std::uint64_t>(taskLevel));
        for (int i = 0; i < 700; ++i) {
            Task t = drawTask(random, taskLevel);
            currentTask() = t;
            formsSeen.insert(t.taskForm);
            SCOPED_TRACE(testing::Message() << "level " << taskLevel << " form " << t.taskForm
                                            << ": " << platform::cp437ToUtf8(t.taskLine1) << " / "
                                            << platform::cp437ToUtf8(t.taskLine2));
            // Blanking the area makes the following request step one for the new task; without it
            // the walkthrough would carry on from the task before.
            clearArea(16, 22, 1 + lo, 40 + lo);
            requestHelp();
            auto kind = solutionKindFor(t.taskForm);
            ASSERT_TRUE(kind.has_value());
            // These kinds have the percentages on the left, with "%" in column 20, and the amounts
            // on the right, ending in column 35. The rate kinds swap the sides: amounts end in
            // column 20 and "%" stands in column 38.
            if (*kind == SolutionKind::FindBase || *kind == SolutionKind::FindValue) {
                EXPECT_EQ(at(16, 20), '%');
                EXPECT_EQ(at(17, 20), '%');
                EXPECT_TRUE(isDigit(at(16, 35)));
                EXPECT_EQ(at(16, 36), ' ');
                EXPECT_EQ(at(17, 34), '?');
                EXPECT_EQ(at(17, 35), '?');
                EXPECT_EQ(at(18, 16), '~');  // never shorter than 23
            } else {
                EXPECT_TRUE(isDigit(at(16, 20)));
                EXPECT_TRUE(isDigit(at(17, 20)));
                EXPECT_EQ(at(16, 21), ' ');
                EXPECT_EQ(at(17, 21), ' ');
                EXPECT_EQ(at(16, 38), '%');
                EXPECT_EQ(at(17, 38), '%');
            }
            EXPECT_EQ(at(18, 38), '~');
            EXPECT_EQ(at(18, 39), ' ');
            // Step one was already requested before the alignment checks, so the loop asks again
            // from the second step on.
            for (int step = 1; step <= 8; ++step) {
                if (step > 1) requestHelp();
                for (int row = 16; row <= 22; ++row) {
                    // The 21 columns are the 20 to the left of the layout and its own column 1,
                    // which must stay empty too.
                    ASSERT_EQ(s.textCp(row, 1, 21), std::string(21, ' ')) << "step " << step;
                    ASSERT_EQ(s.textCp(row, 61, 20), std::string(20, ' ')) << "step " << step;
                }
            }
            // Stops at the first bad task, as the EXPECT checks above do not end the test and
            // would repeat the same failure for hundreds of tasks.
            if (HasFailure()) return;
        }
    }
    // A form that was never drawn would have passed unchecked, so all seven have to turn up.
    EXPECT_EQ(formsSeen, (std::set<int>{1, 2, 3, 4, 5, 6, 7}));
}

}  // namespace
}  // namespace kal
