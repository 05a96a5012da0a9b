/*
 * Explains a wrong answer or line by recomputing what known mistakes would have given and
 * comparing the numbers. diagnoseAnswer gathers the task, its operands and the accepted answers in
 * a Context, keeps the pupil's correct lines and runs its searches one after the other. The first
 * search that finds something ends the work, even if two kinds cancel each other there.
 * diagnoseLine tests a single line by itself in one pass. HintLog takes a diagnosis and gives out
 * its text only the first time its kind comes up.
 */
#include "engine/diagnosis.hpp"

#include <cmath>
#include <initializer_list>
#include <string_view>

#include "engine/expression.hpp"
#include "engine/numbers.hpp"
#include "platform/cp437.hpp"

namespace kal {

using namespace kal::literals;

namespace {

// A rounding slip is "almost" right only this close to the answer; farther
// out, a pupil who is simply wrong could be told so by chance.
constexpr long double kNearby = 0.1L;

std::string wholePattern(int decimals) {
    std::string pattern(11, '#');
    if (decimals > 0) pattern += "." + std::string(static_cast<std::size_t>(decimals), '#');
    return pattern;
}

// Halves away from zero, as the answers are rounded.
long double roundTo(long double value, int decimals) {
    return readBackPattern(value, wholePattern(decimals));
}

// The decimal digits of the value, cut after `decimals` places.
long double cutTo(long double value, int decimals) {
    // Formatting with 17 places first makes this a cut of decimal text: 12.987 at one place
    // becomes 12.9, and at 0 places the point goes as well, leaving 12.
    std::string text = formatPattern(value, wholePattern(17));
    auto point = text.find('.');
    if (point != std::string::npos)
        text.erase(decimals > 0 ? point + 1 + static_cast<std::size_t>(decimals) : point);
    return readNumber(text);
}

// A wrong way to an answer, worked out directly and with its intermediate
// value rounded to four places, as a pupil's two lines would have it.
struct Candidate {
    long double direct, stepwise;
};

Candidate single(long double value) {
    return {value, roundTo(value, 4)};
}

// For 100 / 3 * 7 direct is 233.3333..., while stepwise carries 33.3333 on and gives 233.3331.
// Both are kept because Context::is lets the answer match either.
Candidate chain(long double x, char op1, long double y, char op2, long double z) {
    return {applyOperation(applyOperation(x, op1, y), op2, z),
            roundTo(applyOperation(roundTo(applyOperation(x, op1, y), 4), op2, z), 4)};
}

std::string num(long double value) {
    return trimmedNumberText(value);
}

std::vector<std::string> text(std::initializer_list<std::string> lines) {
    return lines;
}

// What is known about the task and the wrong answer.
struct Context {
    // Held by reference, so the context must not outlive the task it was made from.
    const Task& task;
    Operands op;
    std::string_view pattern;
    int decimals;
    long double answer, direct, stepwise, exact;
    std::string unit;  // without its blanks

    // Plain equality is enough: the answers are read from decimal text, and rounded() yields the
    // same number that reading the rounded text would.
    bool accepted(long double value) const { return value == direct || value == stepwise; }
    long double rounded(long double value) const { return readBackPattern(value, pattern); }
    bool near(long double value) const {
        return std::fabs(value - exact) <= kNearby * std::fabs(exact);
    }
    // The answer is the candidate rounded as answers are; a candidate that
    // rounds to an accepted answer or to 0 explains nothing.
    bool is(const Candidate& c) const {
        if (!std::isfinite(c.direct) || !std::isfinite(c.stepwise)) return false;
        long double d = rounded(c.direct), s = rounded(c.stepwise);
        // One accepted or zero rounding rejects the whole candidate, even if the other one would
        // match the answer.
        if (accepted(d) || accepted(s) || d == 0 || s == 0) return false;
        return answer == d || answer == s;
    }
};

bool isBase(int form) {
    return form == 1 || form == 7;
}

bool isRate(int form) {
    return form == 3 || form == 4;
}

// Takes in the forms the two tests above leave over, so exactly one of the three holds for a task.
bool isValue(int form) {
    return !isBase(form) && !isRate(form);
}

// The answer is the line's value as it stands or rounded or cut to 0..4 places.
bool followsLine(long double answer, const PupilLine& line) {
    if (answer == line.value) return true;
    // A line worth 12.3456 is followed by 12.35 (rounded) as well as by 12.34 (cut), by 12.3 and
    // by 12.
    for (int places = 0; places <= 4; ++places)
        if (answer == roundTo(line.value, places) || answer == cutTo(line.value, places))
            return true;
    return false;
}

// The kinds of one step of the search: one kind is the hint, two are none.
class Findings {
  public:
    void add(HintKind kind, std::vector<std::string> lines) {
        // A kind found again keeps its first text, and several matches of one kind still count as
        // one in result().
        for (const auto& d : found_)
            if (d.kind == kind) return;
        found_.push_back({kind, std::move(lines)});
    }
    // True also when two kinds were found and result() gives nothing.
    bool any() const { return !found_.empty(); }
    std::optional<Diagnosis> result() const {
        if (found_.size() == 1) return found_.front();
        return std::nullopt;
    }

  private:
    std::vector<Diagnosis> found_;
};

// The order is left open, for the divisions in step 2 as well: 12.5 / 100 and 100 / 12.5 both
// count.
bool usesBoth(const PupilLine& line, long double x, long double y) {
    return (line.first == x && line.second == y) || (line.first == y && line.second == x);
}

// The answer is held to come from the last correct line; if it does not follow that line, the
// lines say nothing about the mistake.
void lineBasedKinds(const Context& c, const PupilLines& lines, Findings& out) {
    const PupilLine* last = lines.second ? &*lines.second : lines.first ? &*lines.first : nullptr;
    if (!last || !followsLine(c.answer, *last)) return;
    if (lines.first && lines.second) {
        const PupilLine& l1 = *lines.first;
        const PupilLine& l2 = *lines.second;
        // There are two ways through the task: a / b and then times c, or a * c and then divided
        // by b. With a = 250, b = 20 and c = 100 the first line gives 12.5, and 12.5 / 100 in the
        // second is the mistake. The number carried on must equal the first line's four-place
        // value.
        bool divideFirst = l1.op == '/' && l1.first == c.op.a && l1.second == c.op.b;
        bool multiplyFirst = l1.op == '*' && usesBoth(l1, c.op.a, c.op.c);
        if (divideFirst && l2.op == '/' && usesBoth(l2, l1.value, c.op.c))
            out.add(HintKind::StepTwoOperation,
                    text({"Im 2. Schritt wird mit " + num(c.op.c), "malgenommen, nicht geteilt."}));
        if (multiplyFirst && l2.op == '*' && usesBoth(l2, l1.value, c.op.b))
            out.add(HintKind::StepTwoOperation, text({"Im 2. Schritt wird durch " + num(c.op.b),
                                                      "geteilt, nicht malgenommen."}));
    }
    for (const auto* line :
         {lines.first ? &*lines.first : nullptr, lines.second ? &*lines.second : nullptr})
        if (line && (line->op == '+' || line->op == '-'))
            out.add(HintKind::PlusMinus,
                    text({"Im Dreisatz wird nur geteilt und", "malgenommen, nicht plus oder minus",
                          "gerechnet."}));
}

// Each test works out one mistaken calculation and leaves the match to Context::is. The tests do
// not exclude each other: with V = 50 and Q = 10 a value task gives 500 both for V * Q and for V /
// Q * 100, so two kinds are found and no specific hint comes out.
void conceptKinds(const Context& c, Findings& out) {
    const Task& t = c.task;
    int form = t.taskForm;
    long double V = t.knownValue, P = t.knownPercent, T = t.targetValue, Q = t.targetPercent;
    const std::string& u = c.unit;
    std::string next = "Jetzt fehlt noch der 2. Schritt.";

    if (c.is(single(c.op.a / c.op.b)))
        out.add(HintKind::OnlyFirstStep, isRate(form)
                                             ? text({"Das gilt erst für 1 "_cp + u + ".", next})
                                             : text({"Das ist erst der Wert für 1 %."_cp, next}));

    if (isValue(form) && c.is(single(V * Q)))
        out.add(HintKind::NoDivisionBy100,
                text({"Hier fehlt das Teilen durch 100:", "1 % ist der hundertste Teil."}));
    if (isRate(form)) {
        Candidate fraction = chain(c.op.a, '/', c.op.b, '*', c.op.c);
        fraction.direct /= 100;
        fraction.stepwise /= 100;
        if (c.is(fraction))
            out.add(HintKind::NoDivisionBy100, text({"Das ist der Anteil als Dezimalzahl.",
                                                     "In Prozent ist er 100-mal so groß."_cp}));
    }

    std::string rateWanted = "Gesucht: die Prozent für "_cp + num(T) + " " + u + ".";
    // V is treated as the whole: V = 50 and P = 20 give 10, while the value for 100 % is 250.
    if (isBase(form) && c.is(chain(V, '*', P, '/', 100)))
        out.add(HintKind::SwappedBase,
                text({num(V) + " " + u + " sind " + num(P) + " %, nicht 100 %.",
                      "Gesucht ist der Wert für 100 %."_cp}));
    // Here V is the whole but is taken for Q percent: 250 at Q = 20 gives 1250 instead of 50.
    if (isValue(form) && c.is(chain(V, '/', Q, '*', 100)))
        out.add(HintKind::SwappedBase,
                text({num(V) + " " + u + " sind 100 %, nicht " + num(Q) + " %.",
                      "Gesucht ist der Wert für "_cp + num(Q) + " %."}));
    // Form 3 can go wrong in two ways, with V taken for 100 % or T taken for P percent. With V =
    // 50, P = 20 and T = 100 they give 200 and 10, where 40 is right.
    if (form == 3 && c.is(chain(100, '/', V, '*', T)))
        out.add(HintKind::SwappedBase,
                text({num(V) + " " + u + " sind " + num(P) + " %, nicht 100 %.", rateWanted}));
    if (form == 3 && c.is(chain(P, '/', T, '*', V)))
        out.add(HintKind::SwappedBase, text({num(P) + " % sind " + num(V) + " " + u + ",",
                                             "nicht " + num(T) + " " + u + ".", rateWanted}));
    if (form == 4 && c.is(chain(100, '/', T, '*', V)))
        out.add(HintKind::SwappedBase, text({"100 % sind " + num(V) + " " + u + ",",
                                             "nicht " + num(T) + " " + u + ".", rateWanted}));

    std::string partAbove = "Das ist nur der Teil über 100 %."_cp;
    // For V = 250 and Q = 120 the part is 50 and the full value 300. Up to 100 % there is no such
    // part, hence the condition on Q.
    if (isValue(form) && Q > 100 && c.is(chain(V, '/', 100, '*', Q - 100)))
        out.add(HintKind::AboveHundred,
                text({partAbove, "Gesucht ist der Wert für "_cp + num(Q) + " %."}));
    if (isBase(form) && P > 100 && c.is(chain(V, '/', P, '*', P - 100)))
        out.add(HintKind::AboveHundred, text({partAbove, "Gesucht ist der Wert für 100 %."_cp}));
    if (isRate(form) && c.exact > 100) {
        Candidate above = chain(c.op.a, '/', c.op.b, '*', c.op.c);
        above.direct -= 100;
        above.stepwise -= 100;
        if (c.is(above))
            out.add(HintKind::AboveHundred, text({partAbove, "Die ersten 100 % gehören dazu."_cp}));
    }
}

// The significant digits of a number: 0.0125 and 1250 both give "125".
std::string significantDigits(long double value) {
    std::string digits;
    for (char ch : trimmedNumberText(value))
        if (ch >= '0' && ch <= '9') digits += ch;
    digits.erase(0, digits.find_first_not_of('0'));
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    return digits;
}

void shiftedPoint(const Context& c, Findings& out) {
    if (c.answer <= 0) return;
    for (long double accepted : {c.direct, c.stepwise}) {
        if (accepted <= 0 || significantDigits(accepted) != significantDigits(c.answer)) continue;
        long double factor = 10;
        // The factor runs from 10 to 10000. An accepted 12.5 and an answer of 1250 share the
        // digits 125 and meet at factor 100. Comparing through num keeps tiny errors of the
        // multiplication and division out.
        for (int shift = 1; shift <= 4; ++shift, factor *= 10) {
            bool larger = num(accepted * factor) == num(c.answer);
            bool smaller = num(accepted / factor) == num(c.answer);
            if (!larger && !smaller) continue;
            out.add(
                HintKind::ShiftedPoint,
                text({"Die Ziffern stimmen, aber das Komma",
                      "nicht: " + num(factor) + (larger ? "-mal zu groß."_cp : "-mal zu klein.")}));
            return;
        }
    }
}

void roundingKinds(const Context& c, Findings& out) {
    long double q = c.op.a / c.op.b;
    for (int places = 0; places <= 3; ++places) {
        long double early = roundTo(q, places);
        // Where fewer places lose nothing, as with 12.5 at one place, there is no early rounding.
        // For 100 / 3 * 7 one place carries 33.3 and gives 233.1, near enough to 233.33 to count.
        if (early == roundTo(q, 4)) continue;
        Candidate carried = single(early * c.op.c);
        if (c.near(carried.direct) && c.is(carried))
            out.add(HintKind::EarlyRounding, text({"Fast! Hier wurde zu früh gerundet."_cp,
                                                   "Rechne mit 4 Stellen nach dem Komma",
                                                   "weiter, runde erst am Schluss."}));
    }
    // The exact value and that of the stepwise way are both tried, as either may have been cut. An
    // exact 66.6666... is 66.67 at two places, and the cut gives 66.66; where cutting and rounding
    // agree, Context::is drops the candidate.
    for (long double value : {c.exact, roundTo(roundTo(q, 4) * c.op.c, 4)}) {
        Candidate cut = single(cutTo(value, c.decimals));
        if (c.near(cut.direct) && c.is(cut))
            out.add(HintKind::LastRounding,
                    text({"Fast! Hier ist nur abgeschnitten.",
                          "Ab einer 5 an der nächsten Stelle"_cp, "wird aufgerundet."}));
        // The same value with too few places: 67, 66, 66.7 and 66.6 where two are wanted. A text
        // already added for the cut stays, since the kind is the same.
        for (int places = 0; places < c.decimals; ++places) {
            for (long double fewer : {roundTo(value, places), cutTo(value, places)}) {
                if (c.near(fewer) && c.is(single(fewer)))
                    out.add(HintKind::LastRounding, c.decimals == 1
                                                        ? text({"Fast! Gerundet wird hier auf eine",
                                                                "Stelle nach dem Komma."})
                                                        : text({"Fast! Gerundet wird hier auf zwei",
                                                                "Stellen nach dem Komma."}));
            }
        }
    }
}

std::string withoutBlanksAround(const std::string& unit) {
    auto first = unit.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return unit.substr(first, unit.find_last_not_of(' ') - first + 1);
}

const char* operationWord(char op) {
    switch (op) {
        case '+':
            return "plus";
        case '-':
            return "minus";
        case '*':
            return "mal";
        default:
            return "geteilt";
    }
}

bool isPlusOrMinus(char op) {
    return op == '+' || op == '-';
}

}  // namespace

std::optional<Diagnosis> diagnoseAnswer(const Task& task, const std::string& answerText,
                                        const PupilLines& lines) {
    if (!isRate(task.taskForm) && !isBase(task.taskForm) && !isValue(task.taskForm))
        return std::nullopt;
    ExpectedAnswers expected = expectedAnswers(task);
    Operands op = operandsOf(task);
    std::string_view pattern = answerPattern(task);
    // The values follow the order of the members. decimals is 1 only if exactly one character
    // follows the point of the pattern, and 2 otherwise; exact stays unrounded.
    Context c{task,
              op,
              pattern,
              pattern.size() - pattern.find('.') - 1 == 1 ? 1 : 2,
              readNumber(answerText),
              readNumber(expected.direct),
              readNumber(expected.stepwise),
              op.a / op.b * op.c,
              withoutBlanksAround(task.unit)};
    if (c.accepted(c.answer)) return std::nullopt;

    // Lines with wrong arithmetic are left out from here on, so they do not serve as evidence for
    // a mistake.
    PupilLines right;
    if (lines.first && lines.first->right()) right.first = lines.first;
    if (lines.second && lines.second->right()) right.second = lines.second;
    // This has to precede the typo test: once a right line yields an accepted answer, even a
    // mistyped answer gets no specific hint.
    for (const auto* line :
         {right.first ? &*right.first : nullptr, right.second ? &*right.second : nullptr})
        if (line && (c.accepted(line->value) || c.accepted(c.rounded(line->value))))
            return std::nullopt;  // the pupil's own lines lead to the answer
    if (right.second && !followsLine(c.answer, *right.second))
        return Diagnosis{HintKind::Typo,
                         text({"Die 2. Zeile ergibt " + num(right.second->value) + ",",
                               "die Antwort ist aber " + num(c.answer) + "."})};

    // The kinds in their order; the first step that finds any decides.
    Findings lineBased, concepts, shifted, rounding;
    lineBasedKinds(c, right, lineBased);
    if (lineBased.any()) return lineBased.result();
    conceptKinds(c, concepts);
    if (concepts.any()) return concepts.result();
    shiftedPoint(c, shifted);
    if (shifted.any()) return shifted.result();
    roundingKinds(c, rounding);
    if (rounding.any()) return rounding.result();
    return std::nullopt;
}

std::optional<Diagnosis> diagnoseLine(const PupilLine& line) {
    if (!line.complete || line.right() || line.op == 0) return std::nullopt;
    // applyOperation gives 0 here, and comparing with that would invent a slip.
    if (line.op == '/' && line.second == 0) return std::nullopt;
    long double exact = applyOperation(line.first, line.op, line.second);
    long double w = line.written;
    Findings found;
    bool near = std::fabs(w - exact) <= kNearby * std::fabs(exact);
    // A written 33.33 for 100 / 3 is caught at two places, where 33.3333 is wanted. A written 0 is
    // not taken for a rounding.
    for (int places = 0; places <= 3 && near && w != 0; ++places)
        if (w == roundTo(exact, places) || w == cutTo(exact, places))
            found.add(HintKind::LineRounded,
                      text({"Fast! In der Zeile wird nicht", "gerundet: schreib alle Stellen, bis",
                            "4 nach dem Komma."}));
    // The other operations are tried on the same operands, rounded to four places like the line's
    // own value. 2 / 2 = 4 matches both the sum and the product, which are two kinds here, so no
    // hint comes out.
    for (char other : std::string_view("+-*/")) {
        if (other == line.op || (other == '/' && line.second == 0)) continue;
        if (w != roundTo(applyOperation(line.first, other, line.second), 4)) continue;
        HintKind kind = isPlusOrMinus(other) && !isPlusOrMinus(line.op) ? HintKind::LinePlusMinus
                                                                        : HintKind::LineOperation;
        found.add(kind,
                  text({num(w) + " ist das Ergebnis von",
                        num(line.first) + " " + other + " " + num(line.second) + ".",
                        std::string("In der Zeile steht aber ") + operationWord(line.op) + "."}));
    }
    const std::string& written = line.writtenText;
    for (std::size_t i = 0; i + 1 < written.size(); ++i) {
        char a = written[i], b = written[i + 1];
        // Swapping equal digits changes nothing, and the point is not moved: 21.5 for 12.5 is
        // found, 15.2 is not.
        if (a == b || a < '0' || a > '9' || b < '0' || b > '9') continue;
        std::string swapped = written;
        std::swap(swapped[i], swapped[i + 1]);
        if (readNumber(swapped) == line.value)
            found.add(HintKind::LineDigitsSwapped,
                      text({"Zwei Ziffern sind vertauscht:", "Vergleiche das Ergebnis Stelle",
                            "für Stelle."_cp}));
    }
    return found.result();
}

const std::vector<std::string>& plainHint() {
    static const std::vector<std::string> lines = {"Das stimmt noch nicht.",
                                                   "Mit H siehst du den Dreisatz."};
    return lines;
}

std::vector<std::string> HintLog::hintFor(const std::optional<Diagnosis>& diagnosis) {
    // insert reports true only for a kind not yet told, so one call both tests and records it. A
    // second diagnosis of that kind gets the plain hint even if its text differs.
    if (diagnosis && shown_.insert(diagnosis->kind).second) return diagnosis->text;
    return plainHint();
}

HintLog& taskHints() {
    static HintLog log;
    return log;
}

}  // namespace kal
