/*
 * Splits a text such as "250/20" at its first operator, calculates it and rounds the result to
 * four places; the bare arithmetic is also there on its own for callers that need it unrounded.
 */
#include "engine/expression.hpp"

#include "engine/numbers.hpp"

namespace kal {

long double applyOperation(long double first, char op, long double second) {
    switch (op) {
        case '+':
            return first + second;
        case '-':
            return first - second;
        case '*':
            return first * second;
        default:
            return second == 0 ? 0 : first / second;
    }
}

Evaluation evaluateExpression(const std::string& expression) {
    Evaluation out;
    // readNumber stops at the operator, so the whole text can be passed for the first operand.
    out.first = readNumber(expression);
    std::size_t at = expression.find_first_of("+-*/");
    if (at == std::string::npos) return out;
    out.op = expression.substr(at, 1);
    out.second = readNumber(expression.substr(at + 1));
    long double exact = applyOperation(out.first, expression[at], out.second);
    // Trimming the text of the pattern does not change the number it reads back as.
    out.result = readBackPattern(exact, "###########.####");
    return out;
}

}  // namespace kal
