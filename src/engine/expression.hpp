#pragma once
#include <string>

namespace kal {

struct Evaluation {
    long double first = 0, second = 0, result = 0;
    std::string op;  // "+", "-", "*", "/" or empty
};

// first + - * / second, unrounded; division by 0 gives 0.
long double applyOperation(long double first, char op, long double second);

// One operation "a op b"; division by 0 gives 0; the result is rounded
// through "###########.####" and read back.
Evaluation evaluateExpression(const std::string& expression);

}  // namespace kal
