#pragma once
// Number texts and pattern formatting of the task engine, each in one place.
#include <string>

namespace kal {

// Up to 15 significant digits, no exponent, no trailing zeros or point,
// a blank in place of the sign for numbers >= 0: 20 -> " 20", -2.5 -> "-2.5".
std::string numberText(long double value);
// numberText without its leading blank.
std::string trimmedNumberText(long double value);
// A number as printed on screen: numberText and one blank.
std::string printedNumber(long double value);
// A 32-bit value printed with at most 7 significant digits: 83.3f -> " 83.3 ".
std::string printedNumber(float value);
// File number notation: 15 significant digits, no blanks, no zero before the
// point: 83.3f -> "83.3000030517578", 0.7f -> ".699999988079071".
std::string fileNumberText(long double value);
// Decimal rounding with a pattern such as "######.##" (halves away from zero,
// right-aligned, 0 before the point); wider when the value does not fit.
std::string formatPattern(long double value, const std::string& pattern);
// Reads an optional sign, digits and one point; anything else ends the number.
long double readNumber(const std::string& text);
// Rounds to k decimals, ties to even.
long double roundHalfEven(long double value, int decimals);

}  // namespace kal
