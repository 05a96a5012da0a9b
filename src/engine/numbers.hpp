#pragma once
// Number texts and pattern formatting of the task engine, each in one place.
#include <string>
#include <string_view>

namespace kal {

// Up to 15 significant digits, no exponent, no trailing zeros or point,
// a blank in place of the sign for numbers >= 0: 20 -> " 20", -2.5 -> "-2.5",
// 0.5 -> " 0.5".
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
std::string formatPattern(long double value, std::string_view pattern);
// A formatted number without leading blanks, trailing zeros after the point
// and a trailing point: "   12.50" -> "12.5", "     0.00" -> "0".
std::string trimFormatted(const std::string& text);
// formatPattern and trimFormatted in one step: 1250 with "######.##" -> "1250".
std::string trimmedPattern(long double value, std::string_view pattern);
// The number that the text of formatPattern reads back as, without the text.
// `fits` (when given) is cleared if that text is wider than the pattern.
long double readBackPattern(long double value, std::string_view pattern, bool* fits = nullptr);
// Reads leading blanks, an optional sign, digits and one point; anything else
// ends the number. An empty text or one without digits reads 0.
long double readNumber(const std::string& text);
// Rounds to 0..27 decimals, ties to even.
long double roundHalfEven(long double value, int decimals);

}  // namespace kal
