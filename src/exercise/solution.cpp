/*
 * Shows the worked solution of the current task, one step per call, on rows 16 to 22.
 * showSolutionStep finds the kind of task, nextStep advances that kind's counter, and
 * walkthroughFor builds all texts afresh from the task, of which drawStep draws only the part that
 * is due. Steps add to what earlier ones left on screen, so the screen itself is part of the
 * state: an empty area starts the sequence again.
 */
#include "exercise/solution.hpp"

#include <algorithm>
#include <array>

#include "engine/numbers.hpp"
#include "engine/task.hpp"
#include "platform/cp437.hpp"
#include "screen/frames.hpp"
#include "screen/globals.hpp"
#include "screen/mouse.hpp"
#include "screen/video.hpp"

namespace kal {
namespace {

using namespace kal::literals;

constexpr int kSteps = 8;
constexpr int kFirstRow = 16, kLastRow = 22;

// The last step drawn, per kind; the blank cell at row 16 restarts a kind.
std::array<int, 4> stepNumbers{};

// The column is a layout column; draw adds the screen's offset.
struct Placed {
    int row, col;
    std::string text;
};

// Everything one kind draws, for the task on screen.
struct Walkthrough {
    std::array<Placed, 2> scheme;
    int tildeWidth;
    Placed firstCaption, firstEquation, secondCaption, secondEquation;
    std::array<Placed, 3> summary, formula;
    // The result is numerator * multiplier / denominator, the order in which the last step prints
    // them.
    long double numerator, multiplier, denominator;
};

int length(const std::string& text) {
    return static_cast<int>(text.size());
}

std::string fractionBar(int count) {
    // A negative count has to become 0 before the cast, which would turn it into a huge length.
    return std::string(static_cast<std::size_t>(std::max(count, 0)), '\xc4');
}

// The "~" line of a base or value walkthrough follows the percentage.
int percentTildeWidth(long double percent) {
    // "12.5" gives 20 + 4 = 24, while "20" would give 22 and is raised to 23.
    return std::max(20 + length(trimmedNumberText(percent)), 23);
}

// The "~" line of a rate walkthrough follows the longer amount.
int amountTildeWidth(long double first, long double second) {
    return 18 + std::max(length(trimmedNumberText(first)), length(trimmedNumberText(second)));
}

// The known value is a share of p percent and the whole is asked. For 50 kg at 20 % the steps are
// x = 50 / 20 = 2.5 and 100 * 2.5 = 250, the same as 50 * 100 / 20.
Walkthrough findBase() {
    const Task& task = currentTask();
    const std::string& unit = task.unit;
    long double a = task.knownValue, p = task.knownPercent;
    return {
        {{{16, 2, "Dreisatz:  " + percentField(p) + " % ······"_cp + dotLedAmountField(a) + unit},
          {17, 16, "100 % ··········· ??"_cp + unit}}},
        percentTildeWidth(p),
        {19, 2, "erster Schritt:   1 % berechnen"},
        {20, 19, printedNumber(a) + "/" + printedNumber(p) + "= x"},
        {21, 2, "zweiter Schritt:  100 % berechnen"},
        {22, 20, "100 * x = ??"},
        {{{16, 4, "Prozentwert: ...." + summaryField(a) + unit},
          {17, 4, "Prozentsatz: ...." + summaryField(p) + " %"},
          {18, 4, "Grundwert: ............. ??" + unit}}},
        {{{20, 18, "Prozentwert * 100"},
          {21, 4, "Grundwert =  ───────────────────"_cp},
          {22, 22, "Prozentsatz"}}},
        a,
        100,
        p};
}

// The whole is known and a share of it asked: 20 % of 250 goes through x = 250 / 100 = 2.5 to 20 *
// 2.5 = 50.
Walkthrough findValue() {
    const Task& task = currentTask();
    const std::string& unit = task.unit;
    long double g = task.knownValue, p = task.targetPercent;
    return {{{{16, 2, "Dreisatz:     100 % ······"_cp + dotLedAmountField(g) + unit},
              {17, 13, percentField(p) + " % ··········· ??"_cp + unit}}},
            percentTildeWidth(p),
            {19, 2, "erster Schritt:   1 % berechnen"},
            {20, 19, printedNumber(g) + "/ 100 = x"},
            {21, 2, "zweiter Schritt: " + printedNumber(p) + "% berechnen"},
            {22, 19, printedNumber(p) + "* x = ??"},
            {{{16, 4, "Grundwert: ......" + summaryField(g) + unit},
              {17, 4, "Prozentsatz: ...." + summaryField(p) + " %"},
              {18, 4, "Prozentwert: ........... ??" + unit}}},
            {{{20, 16, "Grundwert * Prozentsatz"},
              {21, 2, "Prozentwert = ───────────────────────"_cp},
              {22, 25, "100"}}},
            g,
            p,
            100};
}

// Here the known amount need not be 100 %. If 200 kg are 40 % and 50 kg are asked, then x = 40 /
// 200 = 0.2 and 50 * 0.2 = 10 %.
Walkthrough findRateGeneral() {
    const Task& task = currentTask();
    const std::string& unit = task.unit;
    long double a = task.knownValue, p = task.knownPercent, b = task.targetValue;
    return {{{{16, 2,
               "Dreisatz:  " + rightAlignedAmountField(a) + unit + "······"_cp +
                   dotLedPercentField(p) + " %"},
              {17, 13, rightAlignedAmountField(b) + unit + "········· ?? %"_cp}}},
            amountTildeWidth(a, b),
            {19, 2, "erster Schritt:   1" + unit + "berechnen"},
            {20, 19, printedNumber(p) + "/" + printedNumber(a) + "= x"},
            {21, 2, "zweiter Schritt:  " + trimmedNumberText(b) + unit + "berechnen"},
            {22, 19, printedNumber(b) + "* x = ??"},
            {{{16, 4, "Grundwert: ......" + summaryField(a) + unit},
              {17, 4, "Prozentsatz: ...." + summaryField(p) + " %"},
              {18, 4, "Prozentwert: ...." + summaryField(b) + unit}}},
            {{{20, 11, "Prozentsatz * Prozentwert"},
              {21, 6, "?? = ─────────────────────────"_cp},
              {22, 17, "Grundwert"}}},
            p,
            b,
            a};
}

// The known amount is the 100 %: for 50 out of 250, x = 100 / 250 = 0.4 and 50 * 0.4 = 20 %.
Walkthrough findRate() {
    const Task& task = currentTask();
    const std::string& unit = task.unit;
    long double g = task.knownValue, w = task.targetValue;
    return {{{{16, 2, "Dreisatz:  " + rightAlignedAmountField(g) + unit + "········ 100 %"_cp},
              {17, 13, rightAlignedAmountField(w) + unit + "········· ?? %"_cp}}},
            amountTildeWidth(g, w),
            {19, 2, "erster Schritt:   1" + unit + "berechnen"},
            {20, 20, "100 /" + printedNumber(g) + "= x"},
            {21, 2, "zweiter Schritt:  " + trimmedNumberText(w) + unit + "berechnen"},
            {22, 19, printedNumber(w) + "* x = ??"},
            {{{16, 4, "Grundwert: ......" + summaryField(g) + unit},
              {17, 4, "Prozentwert: ...." + summaryField(w) + unit},
              {18, 4, "Prozentsatz: ........... ??" + std::string(" %")}}},
            {{{20, 19, "Prozentwert * 100"},
              {21, 4, "Prozentsatz = ───────────────────"_cp},
              {22, 22, "Grundwert"}}},
            w,
            100,
            g};
}

Walkthrough walkthroughFor(SolutionKind kind) {
    switch (kind) {
        case SolutionKind::FindBase:
            return findBase();
        case SolutionKind::FindValue:
            return findValue();
        case SolutionKind::FindRateGeneral:
            return findRateGeneral();
        case SolutionKind::FindRate:
            // Leaves the switch for the return below it, so that the function returns a
            // walkthrough on every path.
            break;
    }
    return findRate();
}

void draw(const Placed& item) {
    writeAt(item.row, item.col + screenState().layoutOffset, item.text);
}

void clearRows(int top) {
    clearArea(top, kLastRow, 2 + screenState().layoutOffset, 40 + screenState().layoutOffset);
}

void useEmphasis() {
    setColours(palette().palMagenta, palette().palGrey);
}

void drawScheme(const Walkthrough& w) {
    clearRows(kFirstRow);
    draw(w.scheme[0]);
    draw(w.scheme[1]);
    // The line ends at column 38 whatever its width: 23 characters run from column 16 to 38.
    draw({18, 39 - w.tildeWidth, std::string(static_cast<std::size_t>(w.tildeWidth), '~')});
}

void drawSummary(const Walkthrough& w) {
    clearRows(kFirstRow);
    for (const auto& line : w.summary) draw(line);
    draw({19, 4, std::string(30, '~')});
}

// The formula once more, with the task's numbers, centred on column 20.
void drawNumericFraction(long double x, long double y, long double z) {
    // Clears the general formula only; the summary on rows 16 to 18 stays above the numbers.
    clearRows(20);
    useEmphasis();
    std::string top = numberText(x) + " *" + numberText(y);
    // For 50 and 100 the top line is " 50 * 100", 9 characters from column 16. The bar starts one
    // column earlier and is 12 long, so it reaches past both ends.
    int left = 20 - length(top) / 2;
    draw({20, left, top});
    draw({21, left - 1, fractionBar(length(top) + 3)});
    draw({22, 20 - length(numberText(z)) / 2, printedNumber(z)});
}

// Steps 2 to 5 add lines below the scheme of step 1, step 6 clears the area for the summary, and
// step 7 puts the formula under it. The default is step 8, as nextStep yields only 1 to 8.
void drawStep(const Walkthrough& w, int step) {
    switch (step) {
        case 1:
            drawScheme(w);
            break;
        case 2:
            draw(w.firstCaption);
            break;
        case 3:
            useEmphasis();
            draw(w.firstEquation);
            break;
        case 4:
            draw(w.secondCaption);
            break;
        case 5:
            useEmphasis();
            draw(w.secondEquation);
            break;
        case 6:
            drawSummary(w);
            break;
        case 7:
            for (const auto& line : w.formula) draw(line);
            break;
        default:
            drawNumericFraction(w.numerator, w.multiplier, w.denominator);
            break;
    }
}

int nextStep(SolutionKind kind) {
    // The kind is the index, so its values have to stay within the four counters.
    int& step = stepNumbers[static_cast<std::size_t>(kind)];
    // Both the scheme and the summary have a letter in this cell, so a blank means that the area
    // has been cleared since the last step.
    if (cellCharacter(kFirstRow, 4 + screenState().layoutOffset) == ' ') step = 0;
    // From 0 this gives step 1, and after step 8 it starts again at 1.
    step = step % kSteps + 1;
    return step;
}

}  // namespace

void showSolutionStep() {
    const Task& task = currentTask();
    showCursor(false);
    mouseHide();
    auto kind = solutionKindFor(task.taskForm);
    // Task forms without a walkthrough draw nothing and leave the counters as they are.
    if (!kind) return;
    int step = nextStep(*kind);
    drawStep(walkthroughFor(*kind), step);
}

}  // namespace kal
