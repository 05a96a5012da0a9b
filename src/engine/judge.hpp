#pragma once
// Judging the pupil's work: a calculation line against its own arithmetic,
// an answer against the two accepted answers.
#include <string>

#include "engine/task.hpp"

namespace kal {

// A calculation line as the pupil wrote it, "250 / 20 = 12.5", with the
// program's value of its left side.
struct PupilLine {
    long double first = 0, second = 0;
    char op = 0;              // '+', '-', '*', '/', or 0 while none is typed
    std::string writtenText;  // the text after "= "
    long double written = 0;  // its number (0 when there is none)
    long double value = 0;    // first op second, rounded to four decimals
    bool complete = false;    // operand, operator, operand and result are there

    // The arithmetic of a complete line is right.
    bool right() const { return complete && value == written; }
};

PupilLine readPupilLine(const std::string& lineText);

// The number after "= " of a line (0 when there is none).
long double writtenResult(const std::string& lineText);
std::string withoutBlanks(std::string text);

// Equal as numbers to the direct or the stepwise answer.
bool isCorrectAnswer(const std::string& answer, const ExpectedAnswers& expected);

}  // namespace kal
