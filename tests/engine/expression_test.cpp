/*
 * Feeds a table of typed expressions to evaluateExpression and compares both operands, the
 * operator and the result. The comparisons are exact, so a result has to equal the long double of
 * its rounded decimal text, not merely lie close to it.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/expression.hpp"

namespace {

struct Case {
    const char* expression;
    long double first;
    // Empty when the text holds no operator; the second operand and the result are then expected
    // to be 0.
    const char* op;
    long double second;
    long double result;
};

TEST(EvaluateExpression, ComputesOneOperationRoundedToFourDecimals) {
    // A division by 0 is expected to give 0. The longest product is 99999998999.00000001 before
    // rounding, so its fraction vanishes at four decimals.
    const Case cases[] = {
        {"250*15", 250, "*", 15, 3750},
        {"10/3", 10, "/", 3, 3.3333L},
        {"2/3", 2, "/", 3, 0.6667L},
        {"5/0", 5, "/", 0, 0},
        {"7-9", 7, "-", 9, -2},
        {"5-7.5", 5, "-", 7.5L, -2.5L},
        {"12.5*2", 12.5L, "*", 2, 25},
        {"37.5/100", 37.5L, "/", 100, 0.375L},
        {"0.1+0.2", 0.1L, "+", 0.2L, 0.3L},  // no binary noise left after the rounding
        {"0.00005+0", 0.00005L, "+", 0, 0.0001L},
        {"0.00004+0", 0.00004L, "+", 0, 0},
        {"1.00005-2", 1.00005L, "-", 2, -1},  // -0.99995: the half goes away from zero
        {"9999999.9999+0", 9999999.9999L, "+", 0, 9999999.9999L},
        {"9999999.9999+0.0001", 9999999.9999L, "+", 0.0001L, 10000000},
        {"9999999.9999*9999.9999", 9999999.9999L, "*", 9999.9999L, 99999998999},
        {"9999999.9999/0.0001", 9999999.9999L, "/", 0.0001L, 99999999999},
        {"250/20=12.5", 250, "/", 20, 12.5L},  // a calculation line: the second ends at "="
        {"1250.5/3=", 1250.5L, "/", 3, 416.8333L},
        {"12", 12, "", 0, 0},
    };
    for (const auto& c : cases) {
        kal::Evaluation e = kal::evaluateExpression(c.expression);
        EXPECT_EQ(e.first, c.first) << c.expression;
        EXPECT_EQ(e.op, c.op) << c.expression;
        EXPECT_EQ(e.second, c.second) << c.expression;
        EXPECT_EQ(e.result, c.result) << c.expression;
    }
}

}  // namespace
