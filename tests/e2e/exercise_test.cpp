// A pupil practises through a real terminal: the task is read off the
// 40-column screen, solved by its two calculation lines and its answer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>

#include "engine/diagnosis.hpp"
#include "engine/numbers.hpp"
#include "engine/task.hpp"
#include "platform/cp437.hpp"
#include "pty_session.hpp"

namespace kal::e2e {
namespace {

// A text row of the 40-column page: every cell is two terminal columns wide.
std::string narrowRow(const PtySession& s, int row, int columns = 40) {
    // The glyph of cell n stands in terminal column 2n - 1 and the blank of its right half is
    // skipped, so cell 31 is read at column 61. A caller that passes 30 stops at column 59.
    std::string out;
    for (int col = 1; col <= columns; ++col) out += s.text(row, 2 * col - 1, 1);
    return out;
}

// A row of blanks comes out empty: the first search finds nothing and erases the whole string,
// then the second search's npos + 1 wraps to 0, which is a valid position. The "Berechne" tasks
// rely on this, since their first line must match "".
std::string trimmed(std::string text) {
    text.erase(0, text.find_first_not_of(' '));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// The operands a / b * c of the rule of three of a task text.
struct Operands {
    double a = 0, b = 0, c = 0;
    // True if the task asks for a percentage. The answer is then typed with one decimal instead of
    // two.
    bool rate = false;
    // Must be checked before dividing: when no wording matched, b is still 0.
    bool found = false;
};

// Each wording is tried as a pair of whole lines. Units are matched without a capture group, so
// the group numbers count the numbers alone. "45 DM sind 100 %" with "Wieviel DM sind 20 %" gives
// a = 45, b = 100, c = 20, and 45 / 100 * 20 = 9.
Operands operandsOf(const std::string& line1, const std::string& line2) {
    const std::string n = "([0-9.]+)", u = " (?:DM|kg|cm|m²|km)";
    std::smatch m1, m2;
    // Both lines must match in full, so stray blanks at either end would make every wording fail.
    // If the first line fails, m2 is left as it was; the captures are therefore read in the branch
    // whose pair matched.
    auto both = [&](const std::string& r1, const std::string& r2) {
        return std::regex_match(line1, m1, std::regex(r1)) &&
               std::regex_match(line2, m2, std::regex(r2));
    };
    auto num = [](const std::ssub_match& m) { return std::stod(m.str()); };
    Operands o;
    o.found = true;
    if (both(n + u + " sind 100 %", "Wieviel" + u + " sind " + n + " %")) {
        o = {num(m1[1]), 100, num(m2[1]), false, true};
    } else if (both(n + u + " sind " + n + " %", "Wieviel" + u + " sind 100 %")) {
        o = {num(m1[1]), num(m1[2]), 100, false, true};
    } else if (both("100 % sind " + n + u, "Wieviel % sind " + n + u)) {
        // The percentage is asked for, so 100 % is divided by the whole: "100 % sind 50 kg" and
        // "Wieviel % sind 10 kg" give 100 / 50 * 10 = 20.
        o = {100, num(m1[1]), num(m2[1]), true, true};
    } else if (both(n + " % sind " + n + u, "Wieviel % sind " + n + u)) {
        o = {num(m1[1]), num(m1[2]), num(m2[1]), true, true};
    } else if (both("", "Berechne " + n + " % von " + n + u)) {
        // The second line holds both numbers, percentage first, so the groups swap: "Berechne 20 %
        // von 45 DM" becomes 45 / 100 * 20.
        o = {num(m2[2]), 100, num(m2[1]), false, true};
    } else if (both("Das Kapital beträgt " + n + " DM", "Wieviel DM sind " + n + " % Zinsen")) {
        o = {num(m1[1]), 100, num(m2[1]), false, true};
    } else if (both(n + " % Zinsen sind " + n + " DM", "Wie hoch ist das Kapital")) {
        // The capital is the whole, so c is 100: 5 % being 20 DM gives 20 / 5 * 100 = 400.
        o = {num(m1[2]), num(m1[1]), 100, false, true};
    } else {
        o.found = false;
    }
    return o;
}

std::string decimalText(double value, int decimals) {
    char text[64];
    double scale = std::pow(10.0, decimals);
    // Rounding before printing sends halves away from zero: 0.125 with two decimals becomes 13 /
    // 100 and prints as 0.13. Printing alone would round the stored binary value, a tie here, and
    // could give 0.12.
    std::snprintf(text, sizeof text, "%.*f", decimals, std::round(value * scale) / scale);
    std::string s = text;
    // Zeros are cut only behind a point, so 12.50 becomes 12.5 and 9.00 becomes 9, while a 100
    // printed with no decimals keeps its zeros.
    if (s.find('.') != std::string::npos) {
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.') s.pop_back();
    }
    return s;
}

// Four decimals, the same precision to which the solving test rounds its quotient and product, so
// the typed text stands for exactly the value calculated with.
std::string numberText(double value) {
    return decimalText(value, 4);
}

void enter(PtySession& s) {
    s.key(VTERM_KEY_ENTER);
}

// Menu entry 1, a name and a level: the 40-column exercise screen.
std::unique_ptr<PtySession> startExercise(const char* level = "1",
                                          const SessionOptions& options = {}) {
    // Each input waits for its question, so no key is sent to a screen that is not up yet. The
    // checks are EXPECT_ because ASSERT_ needs a void function: after a failed wait the steps
    // still go on, and the session is returned anyway.
    auto s = PtySession::startProgram(options);
    EXPECT_TRUE(s->waitForText(15, 28, "- P R O Z E N T R E C H N E N")) << s->screenDump();
    s->type("1");
    EXPECT_TRUE(s->waitForText(15, 12, "Gib bitte deinen Namen ein :"));
    s->type("Tom");
    enter(*s);
    EXPECT_TRUE(s->waitForText(17, 12, "Mit welcher Schwierigkeitsstufe möchtest du üben ?"));
    s->type(level);
    enter(*s);
    EXPECT_TRUE(s->waitFor([&] {
        return narrowRow(*s, 5).find("Aufgabe Nr 1") != std::string::npos;
    })) << s->screenDump();
    return s;
}

TEST(Exercise, ATaskReadOffTheScreenIsSolvedAndCounted) {
    auto s = startExercise();
    // The task lines end before the labels that start in column 31.
    std::string line1 = trimmed(narrowRow(*s, 9, 30)), line2 = trimmed(narrowRow(*s, 10, 30));
    Operands o = operandsOf(line1, line2);
    ASSERT_TRUE(o.found) << "'" << line1 << "' / '" << line2 << "'";

    // The second line continues with the quotient as typed, so the product must come from the
    // rounded value. For 100 / 30 * 7 the quotient is 3.3333 and the product 23.3331, not 23.3333.
    double q = std::round(o.a / o.b * 10000) / 10000;
    double product = std::round(q * o.c * 10000) / 10000;
    std::string first = numberText(o.a) + "/" + numberText(o.b) + "=" + numberText(q);
    std::string second = numberText(q) + "*" + numberText(o.c) + "=" + numberText(product);
    s->type(first);
    enter(*s);
    // The typed line has no blanks; the program shows the signs with blanks around them, so " = "
    // cannot be a plain echo of the input.
    ASSERT_TRUE(s->waitFor([&] { return narrowRow(*s, 12).find(" = ") != std::string::npos; }));
    s->type(second);
    enter(*s);
    ASSERT_TRUE(s->waitFor([&] {
        return narrowRow(*s, 24).find("Nachkommastellen:") != std::string::npos;
    })) << s->screenDump();
    // The product is rounded once more for the answer: 23.3331 is typed as 23.33, or as 23.3 if a
    // percentage is asked for.
    s->type(decimalText(product, o.rate ? 1 : 2));
    enter(*s);
    ASSERT_TRUE(s->waitFor([&] { return narrowRow(*s, 24).find("Taste") != std::string::npos; }))
        << "praise ticker\n"
        << s->screenDump();
    s->type("x");
    ASSERT_TRUE(s->waitFor(
        [&] { return narrowRow(*s, 24).find("noch eine Rechnung ?") != std::string::npos; }));
    // The blank after the number keeps "Nr 1 " from matching a task 10 or later.
    EXPECT_NE(narrowRow(*s, 5).find("Aufgabe Nr 1 "), std::string::npos) << narrowRow(*s, 5);
    EXPECT_NE(narrowRow(*s, 6).find("bisher richtig 1 "), std::string::npos) << narrowRow(*s, 6);
    EXPECT_NE(narrowRow(*s, 7).find("das sind 100 %"), std::string::npos) << narrowRow(*s, 7);
}

TEST(Exercise, TheCursorStaysOnTheCalculationLineAcrossTheIdleTick) {
    auto s = startExercise();
    s->type("250/2");
    // The cursor is read after the output has come to rest, otherwise a position from the middle
    // of drawing would become the reference.
    s->settle();
    ASSERT_TRUE(s->cursorVisible());
    int row = s->cursorRow(), column = s->cursorColumn();
    ASSERT_EQ(row, 12);
    // The first tick comes 20 s after the start; it writes the clock in row 1.
    bool moved = s->waitFor(
        [&] { return !s->cursorVisible() || s->cursorRow() != row || s->cursorColumn() != column; },
        22);
    // The wait looks for a violation, so a passing run uses its full 22 seconds, long enough to
    // include the first tick.
    EXPECT_FALSE(moved) << "cursor at " << s->cursorRow() << "," << s->cursorColumn()
                        << (s->cursorVisible() ? " shown" : " hidden");
    // The digit must join the text typed before the tick. Position 1 means that a single character
    // precedes the calculation in the row.
    s->type("0");
    EXPECT_TRUE(s->waitFor([&] { return narrowRow(*s, 12).find("250 / 20") == 1; }));
}

// In the menu either key ends the program with status 0. Here the digit typed after them must
// still reach the line, and the process must still be running shortly afterwards.
TEST(Exercise, CtrlCIsIgnoredOnTheCalculationLineAsAltXIs) {
    auto s = startExercise();
    s->type("250/2");
    s->unichar('c', VTERM_MOD_CTRL);
    s->unichar('x', VTERM_MOD_ALT);
    s->type("0");
    EXPECT_TRUE(s->waitFor([&] { return narrowRow(*s, 12).find("250 / 20") == 1; }))
        << s->screenDump();
    EXPECT_FALSE(s->waitExit(0.3).finished);
}

TEST(Exercise, F1ShowsTheManualAndEscBringsTheScreenBackIntact) {
    auto s = startExercise();
    s->type("250/2");
    // The later comparison covers the whole screen, so the reference must not be taken while the
    // line is still being drawn.
    s->settle();
    std::string before = s->screenDump();
    s->key(static_cast<VTermKey>(VTERM_KEY_FUNCTION(1)));
    ASSERT_TRUE(s->waitFor([&] { return s->rowText(1).find("Das HANDBUCH") != std::string::npos; }))
        << s->screenDump();
    s->key(VTERM_KEY_ESCAPE);
    ASSERT_TRUE(s->waitFor([&] { return s->screenDump() == before; })) << "before:\n"
                                                                       << before << "after:\n"
                                                                       << s->screenDump();
    s->type("0");
    EXPECT_TRUE(s->waitFor([&] { return narrowRow(*s, 12).find("250 / 20") == 1; }))
        << narrowRow(*s, 12);
}

// What one typed character costs on the wire: the character alone in the
// 80-column name field; in the 40-column calculation line the character and
// the blank of its right half, which is shorter than moving the cursor on.
TEST(TypedCharacters, CostOneByteInEightyColumnsAndTwoInForty) {
    auto s = PtySession::startProgram();
    ASSERT_TRUE(s->waitForText(15, 28, "- P R O Z E N T R E C H N E N")) << s->screenDump();
    s->type("1");
    ASSERT_TRUE(s->waitForText(15, 12, "Gib bitte deinen Namen ein :"));
    // Returns the bytes the program sends for one key. Settling first keeps late output of an
    // earlier step out of the count; settling again afterwards collects a reply that comes in
    // parts.
    auto cost = [&](char c) {
        s->settle();
        std::size_t before = s->output().size();
        s->unichar(static_cast<unsigned char>(c));
        s->readOutput(2);
        s->settle();
        return s->output().substr(before);
    };
    cost('T');  // the first sets the field's colours
    for (char c : std::string("omas")) EXPECT_EQ(cost(c), std::string(1, c));
    s->key(VTERM_KEY_DEL);
    s->type("Tom");
    enter(*s);
    ASSERT_TRUE(s->waitForText(17, 12, "Mit welcher Schwierigkeitsstufe möchtest du üben ?"));
    s->type("1");
    enter(*s);
    ASSERT_TRUE(
        s->waitFor([&] { return narrowRow(*s, 5).find("Aufgabe Nr 1") != std::string::npos; }));
    // The first digit's cost is not checked, as with the first letter of the name; the two that
    // follow are measured and complete 250.
    cost('2');
    for (char c : std::string("50")) EXPECT_EQ(cost(c), std::string(1, c) + " ");
    EXPECT_NE(narrowRow(*s, 12).find("250"), std::string::npos) << narrowRow(*s, 12);
}

// The task on screen as the engine holds it, read off its two lines.
std::optional<Task> taskOnScreen(const std::string& line1, const std::string& line2) {
    // A line that ends with its unit has lost the unit's last blank to trimming.
    const std::string n = "([0-9.]+)", u = " (DM|kg|cm|m²|km) ", end = " (DM|kg|cm|m²|km)";
    std::smatch m1, m2;
    auto both = [&](const std::string& r1, const std::string& r2) {
        return std::regex_match(line1, m1, std::regex(r1)) &&
               std::regex_match(line2, m2, std::regex(r2));
    };
    auto num = [](const std::ssub_match& m) { return readNumber(m.str()); };
    // The engine's unit carries a blank on both sides, like the default " DM " that the two
    // interest wordings keep.
    auto unit = [](const std::ssub_match& m) { return " " + m.str() + " "; };
    Task t;
    t.unit = " DM ";
    // Order matters for the percentage questions: "100 % sind 50 kg" also fits the general wording
    // with a number before the percent sign, so form 4 must be tried before form 3 or it would be
    // taken for form 3.
    if (both(n + u + "sind 100 %", "Wieviel" + u + "sind " + n + " %"))
        t.taskForm = 2, t.knownValue = num(m1[1]), t.unit = unit(m1[2]),
        t.targetPercent = num(m2[2]);
    else if (both(n + u + "sind " + n + " %", "Wieviel" + u + "sind 100 %"))
        t.taskForm = 1, t.knownValue = num(m1[1]), t.unit = unit(m1[2]),
        t.knownPercent = num(m1[3]);
    else if (both("100 % sind " + n + end, "Wieviel % sind " + n + end))
        t.taskForm = 4, t.knownValue = num(m1[1]), t.unit = unit(m1[2]), t.targetValue = num(m2[1]);
    else if (both(n + " % sind " + n + end, "Wieviel % sind " + n + end))
        t.taskForm = 3, t.knownPercent = num(m1[1]), t.knownValue = num(m1[2]),
        t.unit = unit(m1[3]), t.targetValue = num(m2[1]);
    else if (both("", "Berechne " + n + " % von " + n + end))
        t.taskForm = 5, t.targetPercent = num(m2[1]), t.knownValue = num(m2[2]),
        t.unit = unit(m2[3]);
    else if (both("Das Kapital beträgt " + n + " DM", "Wieviel DM sind " + n + " % Zinsen"))
        t.taskForm = 6, t.knownValue = num(m1[1]), t.targetPercent = num(m2[1]);
    else if (both(n + " % Zinsen sind " + n + " DM", "Wie hoch ist das Kapital"))
        t.taskForm = 7, t.knownPercent = num(m1[1]), t.knownValue = num(m1[2]);
    else
        return std::nullopt;
    // Fills in the 100 % that the wording implies. Forms 1 and 7 ask for the whole, so the target
    // is 100; in forms 2, 4, 5 and 6 the known value is itself the whole. "45 DM sind 100 %" with
    // a question for 20 % ends as known value 45, known percent 100, target percent 20.
    if (t.taskForm == 1 || t.taskForm == 7) t.targetPercent = 100;
    if (t.taskForm != 1 && t.taskForm != 3 && t.taskForm != 7) t.knownPercent = 100;
    std::string cp437;
    // The screen is read as UTF-8 but the engine works in code page 437, where the ² of m² is one
    // byte instead of two.
    platform::utf8ToCp437(t.unit, cp437);
    t.unit = cp437;
    return t;
}

// A wrong answer that fits the answer field and that the engine takes for
// `kind` alone, if the task has one.
std::optional<std::string> answerOfKind(const Task& t, HintKind kind) {
    // The qualifier picks the engine's type and function; unqualified, the names would mean the
    // ones above, which work on text lines.
    kal::Operands op = kal::operandsOf(t);
    long double V = t.knownValue, P = t.knownPercent, T = t.targetValue, Q = t.targetPercent;
    long double q = op.a / op.b;
    // Candidates from typical mistakes: stopping after the division, or multiplying and dividing
    // by the wrong figures. With V = 45 and Q = 20, taking 45 as the 20 % gives 45 * 100 / 20 =
    // 225.
    std::vector<long double> probes = {q, V * P / 100, V * 100 / Q, 100 * V / T, 100 * T / V};
    // These candidates shorten the quotient before multiplying. A quotient of 0.4123 kept to one
    // place is 0.4, and times 20 that gives 8 instead of 8.246.
    for (int places = 0; places <= 3; ++places)
        probes.push_back(readNumber(trimmedPattern(q, "######." + std::string(places, '#'))) *
                         op.c);
    ExpectedAnswers expected = expectedAnswers(t);
    // The longer of the two accepted answers sets the width a candidate may have; a point is
    // allowed only if one of them has one.
    std::size_t room = std::max(expected.direct.size(), expected.stepwise.size());
    bool point = (expected.direct + expected.stepwise).find('.') != std::string::npos;
    for (long double probe : probes) {
        // A value the task form leaves at zero can turn a quotient into infinity or NaN, which has
        // no answer text.
        if (!std::isfinite(probe)) continue;
        std::string text = trimmedPattern(probe, answerPattern(t));
        if (text.size() > room || (!point && text.find('.') != std::string::npos)) continue;
        // The engine decides, not the formula behind the candidate: one that it explains by
        // another mistake, or not at all, is passed over.
        auto d = diagnoseAnswer(t, text, {});
        if (d && d->kind == kind) return text;
    }
    return std::nullopt;
}

// With hints on, tasks are given up until one allows a wrong answer of
// `kind`; that answer shows its hint over the solution area until a key.
void showsTheHintOfAKind(HintKind kind, const char* level) {
    SessionOptions options;
    // This file switches the hints on; the last test starts without it and expects none.
    options.files = {{"kalviren.hinweise", "ein\r\n"}};
    auto s = startExercise(level, options);
    for (int task = 1; task <= 80; ++task) {
        ASSERT_TRUE(s->waitFor([&] {
            return narrowRow(*s, 5).find("Aufgabe Nr " + std::to_string(task) + " ") !=
                   std::string::npos;
        })) << s->screenDump();
        // The task number in row 5 may appear before the task lines, so reading waits until the
        // screen is at rest.
        s->settle();
        std::string line1 = trimmed(narrowRow(*s, 9, 30)), line2 = trimmed(narrowRow(*s, 10, 30));
        auto t = taskOnScreen(line1, line2);
        ASSERT_TRUE(t) << "'" << line1 << "' / '" << line2 << "'";
        auto answer = answerOfKind(*t, kind);
        if (!answer) {
            // An abandoned task still counts, so after "j" the next round waits for the next
            // number.
            s->key(VTERM_KEY_ESCAPE);
            ASSERT_TRUE(s->waitFor([&] {
                return narrowRow(*s, 24).find("noch eine Rechnung ?") != std::string::npos;
            })) << s->screenDump();
            s->type("j");
            continue;
        }
        // The diagnosis has a value here because answerOfKind got the same kind from the same
        // arguments. Its first text line is compared, converted to the screen's UTF-8.
        std::string hint = platform::cp437ToUtf8(diagnoseAnswer(*t, *answer, {})->text.at(0));
        // Goes straight to the answer field without any calculation line, which matches the empty
        // third argument of the diagnosis.
        s->type("e");
        ASSERT_TRUE(s->waitFor([&] {
            return narrowRow(*s, 24).find("Nachkommastellen:") != std::string::npos;
        })) << s->screenDump();
        s->type(*answer);
        enter(*s);
        ASSERT_TRUE(s->waitFor([&] {
            return narrowRow(*s, 17).find("Hinweis") != std::string::npos;
        })) << *answer
            << "\n"
            << s->screenDump();
        EXPECT_NE(narrowRow(*s, 18).find(hint), std::string::npos) << s->screenDump();
        EXPECT_NE(narrowRow(*s, 24).find("falsches Ergebnis"), std::string::npos);
        s->type("x");
        EXPECT_TRUE(s->waitFor([&] {
            return narrowRow(*s, 17).find("Hinweis") == std::string::npos;
        })) << s->screenDump();
        return;
    }
    FAIL() << "no task of 80 allowed the mistake";
}

TEST(ExerciseHints, TheOnePercentValueGetsItsHint) {
    showsTheHintOfAKind(HintKind::OnlyFirstStep, "1");
}

TEST(ExerciseHints, TheSwappedBaseGetsItsHint) {
    showsTheHintOfAKind(HintKind::SwappedBase, "1");
}

TEST(ExerciseHints, TheEarlyRoundingGetsItsHint) {
    showsTheHintOfAKind(HintKind::EarlyRounding, "2");
}

TEST(ExerciseHints, WithoutTheClassSwitchAWrongAnswerShowsNoHint) {
    auto s = startExercise();
    s->settle();
    auto t = taskOnScreen(trimmed(narrowRow(*s, 9, 30)), trimmed(narrowRow(*s, 10, 30)));
    ASSERT_TRUE(t) << s->screenDump();
    // A one-digit answer that neither accepted answer is (10 % of 90 is 9).
    ExpectedAnswers expected = expectedAnswers(*t);
    std::string wrong = "9";
    // Compared as numbers, so a different spelling of the same value does not count as wrong. Two
    // accepted answers can exclude at most two digits: 9 and 8 lead to 7, so the loop ends there
    // at the latest.
    while (readNumber(wrong) == readNumber(expected.direct) ||
           readNumber(wrong) == readNumber(expected.stepwise))
        wrong[0] = static_cast<char>(wrong[0] - 1);
    s->type("e");
    ASSERT_TRUE(s->waitFor([&] {
        return narrowRow(*s, 24).find("Nachkommastellen:") != std::string::npos;
    })) << s->screenDump();
    s->type(wrong);
    enter(*s);
    ASSERT_TRUE(s->waitFor([&] {
        return narrowRow(*s, 24).find("falsches Ergebnis") != std::string::npos;
    })) << s->screenDump();
    // A missing hint proves something only once the output is at rest; checked earlier, it might
    // just not have been drawn yet.
    s->settle();
    EXPECT_EQ(narrowRow(*s, 17).find("Hinweis"), std::string::npos) << s->screenDump();
}

}  // namespace
}  // namespace kal::e2e
