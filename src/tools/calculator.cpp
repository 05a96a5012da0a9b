/*
 * Runs the pocket calculator on rows 15 and 24 of the exercise screen. runCalculator repeats a
 * round of editing an expression, showing its result and asking whether to stop; an empty
 * expression, which Esc produces, ends it at once. In editExpression the typed text is what
 * counts, and splitOperands derives the operands from it after a key. ignoresKey judges the next
 * key by that split, so the split must follow each change of the text.
 */
#include "tools/calculator.hpp"

#include "engine/expression.hpp"
#include "engine/numbers.hpp"
#include "manual/viewer.hpp"
#include "platform/keys.hpp"
#include "screen/fields.hpp"
#include "screen/globals.hpp"
#include "screen/input.hpp"
#include "screen/mouse.hpp"
#include "screen/video.hpp"

namespace kal {
namespace {

const std::string kOperators = "+-*/";

// Turns a column of the layout into a screen column; row positions need no such shift.
int col(int c) {
    return c + screenState().layoutOffset;
}

// Pads a row-24 text with blanks up to `lastColumn` (layout columns).
std::string upTo(const std::string& text, int firstColumn, int lastColumn) {
    std::string padded = text;
    // Both columns are inclusive: 14 to 39 is 26 wide, so a text of 21 characters gets 5 blanks. A
    // longer text is left uncut.
    auto width = static_cast<std::size_t>(lastColumn - firstColumn + 1);
    if (padded.size() < width) padded.resize(width, ' ');
    return padded;
}

struct Expression {
    std::string text, first, op, second;
};

// For "1.2345" the point is at index 1 and the size is 6, so 6 - 1 - 1 = 4 digits follow and the
// operand is full.
bool pointWithFourAfter(const std::string& operand) {
    auto dot = operand.find('.');
    return dot != std::string::npos && operand.size() - dot - 1 >= 4;
}

bool hasPoint(const std::string& s) {
    return s.find('.') != std::string::npos;
}

// The typing tests of the calculator line, in their order; true ignores the key.
bool ignoresKey(Expression& e, char& key) {
    bool isOperator = kOperators.find(key) != std::string::npos;
    if (e.text.empty() && (isOperator || key == '=')) return true;
    // A comma becomes a point before the point tests below, so both keys obey the same limits, and
    // the caller appends the changed key.
    if (key == ',') key = '.';
    if (isOperator && e.text.find_first_of(kOperators) != std::string::npos) return true;
    if (isOperator) e.op = std::string(1, key);
    // The second operand is stored with a leading blank as soon as an operator is typed, so an
    // empty one means that the first is still being entered.
    bool firstOpen = e.second.empty();
    // After seven digits without a point the first operand takes only a point or an operator.
    if (firstOpen && e.first.size() > 6 && !hasPoint(e.first) &&
        std::string(".+-*/").find(key) == std::string::npos)
        return true;
    if (firstOpen && pointWithFourAfter(e.first) && !isOperator) return true;
    if (firstOpen && hasPoint(e.first) && key == '.') return true;
    // The leading blank counts here: " 1234" has size 5, so four digits are the limit and a fifth
    // is ignored, while a point is still taken.
    if (e.second.size() > 4 && !hasPoint(e.second) && key != '.') return true;
    if (pointWithFourAfter(e.second)) return true;
    return hasPoint(e.second) && key == '.';
}

// Without an operator the whole text is the first operand. With one, `first` is left as it was
// before the operator was typed and only `second` is renewed.
void splitOperands(Expression& e) {
    if (e.text.find_first_of(kOperators) == std::string::npos) {
        e.first = e.text;
        return;
    }
    int at =
        findLastBefore(static_cast<int>(e.text.size()) + 1, e.text, e.op.empty() ? '+' : e.op[0]);
    e.second = " " + e.text.substr(static_cast<std::size_t>(at));
}

void drawExpression(int row, int c, const std::string& text) {
    mouseHide();
    std::string shown = text;
    // Padding to 32 columns wipes characters left over from a longer text, for instance after
    // Backspace or Del.
    if (shown.size() < 32) shown.resize(32, ' ');
    writeAt(row, c, shown, palette().palGrey, palette().palRed);
}

// A click's key wins over a typed one; Esc from the mouse pauses so that a
// held button does not close the next calculation too.
std::string readExpressionKey(int row, int c, const std::string& text) {
    std::string key;
    while (key.empty()) {
        moveCursor(row, c + static_cast<int>(text.size()));
        showCursor(true);
        bool clicked = false;
        key = readKeyOrClick(clicked);
        if (clicked && key == keys::kEsc) pause(0.2);
    }
    return key;
}

std::string finishExpression(int row, int c, Expression& e) {
    std::erase(e.text, ' ');
    mouseHide();
    writeAt(row, c, e.text + "=");
    return e.text;
}

void drawCalculatorStart() {
    showEscKeyLabel();
    writeAt(24, col(2), std::string(37, ' '), palette().palBlue, palette().palGrey);
    writeAt(24, col(7), " Enter ", palette().palGrey, palette().palMagenta);
    setColours(palette().palBlue, palette().palGrey);
    putText(upTo(" - Ergebnis berechnen", 14, 39));
    writeAt(15, col(2), std::string(38, ' '), palette().palWhite, palette().palRed);
}

void drawCalculatorQuestion() {
    writeAt(10, col(35), std::string(5, ' '), palette().palMagenta, palette().palGrey);
    showCursor(false);
    writeAt(24, col(2), upTo("  Taschenrechner beenden      /    ", 2, 39), palette().palBlue,
            palette().palGrey);
    writeAt(24, col(28), " J ", palette().palGrey, palette().palMagenta);
    writeAt(24, col(34), " N ", palette().palGrey, palette().palMagenta);
    // Clicks must now produce the answers J and N; editExpression sets its own context again when
    // another round begins.
    inputContext().clickContext = "rechner.ende";
}

// Waits for J or N; F1 shows the manual meanwhile. True for J.
bool askCalculatorEnd() {
    for (;;) {
        std::string key = waitKey();
        // After the manual closes, the F1 key falls through the J/N test and the wait goes on.
        if (key == keys::kF1) showManual(40);
        std::string upper = keys::upperKey(key);
        if (upper == "J" || upper == "N") {
            markActivity();
            return upper == "J";
        }
    }
}

// Returns the result without leading blanks, while the screen gets a pattern with one blank in
// front. A result such as 10000000 is over the limit: the screen shows ">9999999.9999" and the
// returned text is empty.
std::string showResult(const std::string& expression) {
    long double result = evaluateExpression(expression).result;
    std::string resultText;
    if (!(result > 9999999.9999L)) {
        resultText = formatPattern(result, "########.####");
        resultText.erase(0, resultText.find_first_not_of(' '));
    }
    setColours(palette().palWhite, palette().palRed);
    writeAt(15, col(26),
            resultText.empty() ? ">9999999.9999" : formatPattern(result, " ########.####"));
    return resultText;
}

}  // namespace

std::string editExpression(int row, int c, const std::string& allowed) {
    Expression e;
    inputContext().clickContext = "tasch.rech";
    for (;;) {
        drawExpression(row, c, e.text);
        std::string key = readExpressionKey(row, c, e.text);
        markActivity();
        if (key == keys::kEnter || key == keys::kEsc) {
            // Esc fills both operands with a blank so that it passes the same test as a complete
            // calculation. The text itself is empty, and that is what the caller receives.
            if (key == keys::kEsc)
                e = Expression{"", " ", "", " "};
            else
                e.second.erase(0, e.second.find_first_not_of(' '));
            // Enter counts only with both operands present: for "12+" the second is a lone blank,
            // which has just been stripped to nothing, so editing continues.
            if (!e.first.empty() && !e.second.empty()) return finishExpression(row, c, e);
            continue;
        }
        if (key == keys::kF1) {
            showManual(40);
        } else if (key == keys::kDel) {
            e = Expression{};
        } else if (key == keys::kBackspace) {
            if (!e.text.empty()) e.text.pop_back();
            // Once the operator itself has been deleted, the second operand must go too, or the
            // limits would still be applied to it instead of the first.
            if (e.text.find_first_of(kOperators) == std::string::npos)
                e.second.clear(), e.op.clear();
        } else if (key.size() == 1 && allowed.find(key[0]) != std::string::npos) {
            char k = key[0];
            if (!ignoresKey(e, k)) e.text += k;
        }
        splitOperands(e);
    }
}

std::string runCalculator(const std::string& allowed) {
    mouseHide();
    writeAt(9, col(31), std::string(9, ' '));
    std::string resultText;
    for (;;) {
        drawCalculatorStart();
        // Each round starts without a result, so Esc in a later round returns "" and not the
        // result of the round before.
        resultText.clear();
        std::string expression = editExpression(15, col(3), allowed);
        if (expression.empty()) break;
        resultText = showResult(expression);
        drawCalculatorQuestion();
        if (askCalculatorEnd()) break;
    }
    mouseHide();
    writeAt(15, col(2), std::string(38, '\xc4'), palette().palBlue, palette().palGrey);
    showEscKeyLabel();
    showHelpKeyBar();
    return resultText;
}

}  // namespace kal
