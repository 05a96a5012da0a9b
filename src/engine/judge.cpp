/*
 * Takes a pupil's line apart into operands, operator and written result, adds the value its left
 * side really has, and compares answers as numbers, so that 12.50 equals 12.5.
 */
#include "engine/judge.hpp"

#include "engine/expression.hpp"
#include "engine/numbers.hpp"

namespace kal {

long double writtenResult(const std::string& text) {
    auto eq = text.find('=');
    if (eq == std::string::npos) return 0;
    // One character after the equals sign is passed over as the blank; a text that ends at the
    // sign has no result and reads as 0.
    return readNumber(eq + 2 <= text.size() ? text.substr(eq + 2) : "");
}

std::string withoutBlanks(std::string text) {
    std::erase(text, ' ');
    return text;
}

PupilLine readPupilLine(const std::string& text) {
    PupilLine line;
    std::string bare = withoutBlanks(text);
    auto eq = bare.find('=');
    std::string left = bare.substr(0, eq);
    auto at = left.find_first_of("+-*/");
    if (eq != std::string::npos) line.writtenText = bare.substr(eq + 1);
    line.written = writtenResult(text);
    if (at == std::string::npos) {
        line.first = readNumber(left);
        return line;
    }
    Evaluation e = evaluateExpression(left);
    line.first = e.first;
    line.second = e.second;
    line.op = left[at];
    line.value = e.result;
    // "250/=12" stays incomplete, because nothing follows the operator on the left side.
    line.complete = at > 0 && at + 1 < left.size() && !line.writtenText.empty();
    return line;
}

bool isCorrectAnswer(const std::string& answer, const ExpectedAnswers& expected) {
    long double value = readNumber(answer);
    return value == readNumber(expected.direct) || value == readNumber(expected.stepwise);
}

}  // namespace kal
