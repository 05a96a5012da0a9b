/*
 * Checks how numbers are written, rounded and read back, partly with fixed tables and partly with
 * seeded random values. For the random values the expected text comes from a second route:
 * libraryDigits takes decimal digits from snprintf, and libraryPlain and libraryPattern arrange
 * them as plain or fixed-point text. sampleValue supplies the same kinds of values to the pattern
 * tests and the shortcut tests. Results are compared exactly, as text or as long double, so a
 * last-digit difference fails.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "engine/numbers.hpp"

namespace {

using kal::fileNumberText;
using kal::formatPattern;
using kal::numberText;
using kal::printedNumber;
using kal::readNumber;
using kal::roundHalfEven;
using kal::trimmedNumberText;

// The expected text includes the leading blanks, so a row checks the padding as well as the
// digits.
struct PatternCase {
    long double value;
    const char* pattern;
    const char* text;
};

TEST(FormatPattern, RoundsHalvesAwayFromZeroAtTheEighteenthDigit) {
    // The two rows for 2.675 need long double to be more precise than double: in 18 digits the
    // first is 2.675 and goes up to 2.68, the second lies just below and stays at 2.67. A number
    // too wide for its pattern is written in full: -99999.95 becomes the nine characters -100000.0
    // under an eight-character pattern.
    const PatternCase cases[] = {
        {12.345L, "######.##", "    12.35"},  // 12.3449999... in binary, 12.345 in 18 digits
        {2.675L, "######.##", "     2.68"},
        {static_cast<double>(2.675L), "######.##", "     2.67"},  // 2.67499999999999982 in 18
        {0.125L, "######.##", "     0.13"},
        {-0.125L, "######.##", "    -0.13"},
        {0.124999L, "######.##", "     0.12"},
        {-12.5L, "######.#", "   -12.5"},
        {-0.05L, "######.#", "    -0.1"},
        {-0.04L, "######.#", "     0.0"},  // no sign on a zero
        {0.0L, "######.##", "     0.00"},
        {0.004L, "######.##", "     0.00"},
        {1e-25L, "######.##", "     0.00"},
        {0.0455L, "######.####", "     0.0455"},
        {1.0L / 22, "######.####", "     0.0455"},
        {6.552L, "######.#", "     6.6"},
        {72.0L / 11, "######.#", "     6.5"},
        {0.99995L, "######.####", "     1.0000"},
        {9.99995L, "######.####", "    10.0000"},
        {1250, "######.##", "  1250.00"},
        {999999.994L, "######.##", "999999.99"},
        {999999.995L, "######.##", "1000000.00"},  // wider than the pattern
        {-99999.95L, "######.#", "-100000.0"},
        {3750, "###########.####", "       3750.0000"},
        {10.0L / 3, "###########.####", "          3.3333"},
        {123456789012.34567L, "###########.####", "123456789012.3457"},
        {99999999989.99990000001L, "###########.####", "99999999989.9999"},
        {9999999.9999L, "########.####", " 9999999.9999"},
        {9999999.9999L, " ########.####", "  9999999.9999"},
        {12.5L, " ########.####", "       12.5000"},
        {0.5L, "######.####", "     0.5000"},
        {1e25L, "######.##", "10000000000000000000000000.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatPattern(c.value, c.pattern), c.text)
            << "value " << static_cast<double>(c.value) << " pattern " << c.pattern;
}

TEST(FormatPattern, KeepsTheWidthOfEveryPatternOfTheProgram) {
    // The expected width is the length of the pattern itself, with the point and a leading blank
    // counted.
    const std::pair<const char*, std::size_t> patterns[] = {
        {"######.##", 9},         {"######.#", 8},       {"######.####", 11},
        {"###########.####", 16}, {"########.####", 13}, {" ########.####", 14},
    };
    for (auto [pattern, width] : patterns)
        for (long double v : {0.0L, 1.0L, 12.3456789L, 99999.0L, -5.25L})
            EXPECT_EQ(formatPattern(v, pattern).size(), width) << pattern;
}

// The library's conversion as an independent source of the decimal digits.
struct Digits {
    bool negative = false;
    std::string digits;  // `significant` digits
    // The value 0.0455 has exponent -2 and 12.5 has exponent 1, so a non-negative exponent means
    // exponent + 1 digits before the point.
    int exponent = 0;    // of the first digit
};

Digits libraryDigits(long double value, int significant) {
    char buffer[80];
    // The e notation puts one digit before the point, so the precision is one less than the number
    // of significant digits.
    std::snprintf(buffer, sizeof buffer, "%.*Le", significant - 1, value);
    Digits d;
    std::string text = buffer;
    d.negative = text[0] == '-';
    std::size_t e = text.find('e');
    // Copying just the digits before the e drops the sign and the point, and keeps the exponent's
    // digits out of the result.
    for (std::size_t i = 0; i < e; ++i)
        if (std::isdigit(static_cast<unsigned char>(text[i]))) d.digits += text[i];
    d.exponent = std::stoi(text.substr(e + 1));
    return d;
}

// The library's digits in plain notation, without trailing zeros.
std::string libraryPlain(long double value, int significant) {
    Digits d = libraryDigits(value, significant);
    // For a zero value find_last_not_of returns npos, and npos + 1 wraps to 0. The digits are then
    // empty, and the function returns 0 without looking at the sign.
    std::string digits = d.digits.substr(0, d.digits.find_last_not_of('0') + 1);
    if (digits.empty()) return "0";
    std::string text;
    if (d.exponent < 0) {
        // For 0.0455 the digits are 455 and the exponent is -2, so one zero goes between the point
        // and the digits.
        text = "0." + std::string(static_cast<std::size_t>(-d.exponent - 1), '0') + digits;
    } else if (static_cast<std::size_t>(d.exponent) + 1 >= digits.size()) {
        // Digits 125 with exponent 3 need four places before the point, so one zero is appended:
        // 1250.
        text = digits + std::string(static_cast<std::size_t>(d.exponent) + 1 - digits.size(), '0');
    } else {
        // Digits 125 with exponent 1 split after two digits: 12.5.
        text = digits.substr(0, static_cast<std::size_t>(d.exponent) + 1) + "." +
               digits.substr(static_cast<std::size_t>(d.exponent) + 1);
    }
    return (d.negative ? "-" : "") + text;
}

// Cut after `decimals` places of the 18-digit decimal, a dropped 5 raising the last digit.
std::string libraryPattern(long double value, int decimals) {
    Digits d = libraryDigits(value, 18);
    std::string all = d.digits;
    int pointAt = d.exponent + 1;  // digits before the point
    // Values below 1 get zeros in front so that one digit stands before the point. For 0.0455
    // pointAt is -1, two zeros are inserted, and 00455 with pointAt 1 reads 0.0455.
    if (pointAt <= 0) {
        all.insert(0, static_cast<std::size_t>(1 - pointAt), '0');
        pointAt = 1;
    }
    std::size_t keep = static_cast<std::size_t>(pointAt + decimals);
    // The rounding looks at the first dropped digit, all[keep], so that digit has to exist even
    // when the kept places use up all 18.
    if (all.size() < keep + 1) all.append(keep + 1 - all.size(), '0');
    bool up = all[keep] >= '5';
    std::string kept = all.substr(0, keep);
    // Carries to the left while the digits are nines. The test for 9 has to come before the digit
    // is overwritten, since it decides whether the next digit rises too.
    for (std::size_t i = kept.size(); up && i-- > 0;) {
        up = kept[i] == '9';
        kept[i] = up ? '0' : static_cast<char>(kept[i] + 1);
    }
    // The carry ran out of the first digit: 9.99995 at four places leaves 00000, and the 1 in
    // front with the point moved one place gives 10.0000.
    if (up) kept.insert(0, "1"), ++pointAt;
    std::size_t lead = kept.find_first_not_of('0');
    std::size_t intDigits = static_cast<std::size_t>(pointAt);
    std::string integer = kept.substr(0, intDigits);
    // Removes leading zeros but leaves one digit, so values below 1 keep the 0 before the point.
    integer.erase(0, std::min(integer.find_first_not_of('0'), integer.size() - 1));
    std::string text = integer + "." + kept.substr(intDigits);
    // When all kept digits are zero the sign is dropped, so -0.04 at one place reads 0.0.
    bool zero = lead == std::string::npos;
    return (d.negative && !zero ? "-" : "") + text;
}

// Values of every kind the program formats, both signs.
long double sampleValue(std::mt19937_64& random, int i) {
    long double value;
    switch (i % 4) {
        case 0:  // arbitrary binary values from 1e-6 to 1e11
            // Setting the top bit puts the integer between 2^63 and 2^64. The exponent runs from
            // -84 to -27, so the result lies between 2^-21 and 2^37. The cast to int comes before
            // the subtraction because the remainder is unsigned.
            value = std::ldexp(static_cast<long double>(random() | (1ULL << 63)),
                               static_cast<int>(random() % 58) - 84);
            break;
        case 1:  // decimal ties at the fifth place: the 18-digit rule decides
            value = static_cast<long double>(random() % 100000000) / 100000 + 0.000005L;
            break;
        case 2:  // two decimals, as the drawn numbers have
            value = static_cast<long double>(random() % 100000000) / 100;
            break;
        default:  // quotients like those of the rule of three
            value = static_cast<long double>(random() % 999900 + 100) /
                    static_cast<long double>(random() % 999900 + 100) * 100;
            break;
    }
    return (random() & 1) ? -value : value;
}

TEST(FormatPattern, AgreesWithTheLibraryConversionOverManyMagnitudes) {
    // The fixed seed gives the same generator output in each run, so a failing value can be found
    // again.
    std::mt19937_64 random(20240611);
    for (int i = 0; i < 20000; ++i) {
        long double value = sampleValue(random, i);
        for (int decimals : {1, 2, 4}) {
            std::string pattern = "######." + std::string(static_cast<std::size_t>(decimals), '#');
            std::string text = formatPattern(value, pattern);
            // The library text has no padding, so the leading blanks are removed before the
            // comparison.
            std::string trimmed = text.substr(text.find_first_not_of(' '));
            ASSERT_EQ(trimmed, libraryPattern(value, decimals)) << static_cast<double>(value);
        }
    }
}

// The shortcuts have to agree with the long way: readBackPattern with formatting and then reading,
// trimmedPattern with formatting and then trimming.
TEST(PatternShortcuts, GiveWhatTheTextGives) {
    std::mt19937_64 random(99);
    for (int i = 0; i < 20000; ++i) {
        long double value = sampleValue(random, i);
        for (const char* pattern : {"######.####", "######.#", "###########.####"}) {
            std::string text = formatPattern(value, pattern);
            // Set afresh for each pattern, because readBackPattern clears the flag and does not
            // set it again.
            bool fits = true;
            ASSERT_EQ(kal::readBackPattern(value, pattern, &fits), readNumber(text)) << text;
            ASSERT_EQ(fits, text.size() <= std::string(pattern).size()) << text;
            ASSERT_EQ(kal::trimmedPattern(value, pattern), kal::trimFormatted(text)) << text;
        }
    }
    bool fits = true;
    // At four places this rounds to 999999.9999, which just fills the eleven characters. The next
    // value rounds to 1000000.0000 and needs twelve.
    kal::readBackPattern(999999.99994L, "######.####", &fits);
    EXPECT_TRUE(fits);
    kal::readBackPattern(999999.99995L, "######.####", &fits);
    EXPECT_FALSE(fits);
    kal::readBackPattern(1, "######.####", &fits);
    EXPECT_FALSE(fits) << "once cleared, it stays cleared";
}

TEST(NumberTexts, WriteFifteenSignificantDigitsWithoutExponent) {
    // The three texts differ in the sign place and the leading zero: numberText puts a blank where
    // a minus would stand, trimmedNumberText has none, and fileNumberText also drops the 0 before
    // the point. The float rows show the stored binary value, which differs from the decimal after
    // about seven digits.
    const std::tuple<long double, const char*, const char*, const char*> cases[] = {
        // value, numberText, trimmedNumberText, fileNumberText
        {20, " 20", "20", "20"},
        {12.5L, " 12.5", "12.5", "12.5"},
        {-2.5L, "-2.5", "-2.5", "-2.5"},
        {0, " 0", "0", "0"},
        {1234.57L, " 1234.57", "1234.57", "1234.57"},
        {9999.99L, " 9999.99", "9999.99", "9999.99"},
        {499.9L, " 499.9", "499.9", "499.9"},
        {1.0L / 3, " 0.333333333333333", "0.333333333333333", ".333333333333333"},
        {-0.5L, "-0.5", "-0.5", "-.5"},
        {2.0L / 3, " 0.666666666666667", "0.666666666666667", ".666666666666667"},
        {1e-7L, " 0.0000001", "0.0000001", ".0000001"},
        {1e15L, " 1000000000000000", "1000000000000000", "1000000000000000"},
        {123456789012345678.0L, " 123456789012346000", "123456789012346000", "123456789012346000"},
        {83.3f, " 83.3000030517578", "83.3000030517578", "83.3000030517578"},
        {66.7f, " 66.6999969482422", "66.6999969482422", "66.6999969482422"},
        {0.7f, " 0.699999988079071", "0.699999988079071", ".699999988079071"},
    };
    for (const auto& [value, text, trimmed, file] : cases) {
        EXPECT_EQ(numberText(value), text);
        EXPECT_EQ(trimmedNumberText(value), trimmed);
        EXPECT_EQ(fileNumberText(value), file);
        // The value is a long double here even in the float rows, so printedNumber writes fifteen
        // digits; passed a float it writes seven.
        EXPECT_EQ(printedNumber(value), std::string(text) + " ");
    }
}

TEST(NumberTexts, AgreeWithTheLibraryConversion) {
    std::mt19937_64 random(77);
    for (int i = 0; i < 10000; ++i) {
        // Odd rounds give positive values from 2^-37 up to 2^53. Even rounds give amounts in
        // hundredths of both signs; the cast to a signed type has to come before the subtraction,
        // or the negative half would wrap around.
        long double value =
            i % 2 ? std::ldexp(static_cast<long double>(random() | (1ULL << 63)),
                               static_cast<int>(random() % 90) - 100)
                  : static_cast<long double>(static_cast<long long>(random() % 2000000000000) -
                                             1000000000000) /
                        100;
        EXPECT_EQ(trimmedNumberText(value), libraryPlain(value, 15)) << static_cast<double>(value);
        EXPECT_EQ(numberText(value), (value < 0 ? "" : " ") + libraryPlain(value, 15));
    }
    for (float value : {83.3f, 0.7f, 1234567.8f, 3.14159265f, 1e-5f, -66.7f, 123456789.0f})
        EXPECT_EQ(printedNumber(value), (value < 0 ? "" : " ") + libraryPlain(value, 7) + " ");
}

TEST(NumberTexts, PrintThirtyTwoBitPercentagesWithSevenDigits) {
    // The success percentage: 100 / total * correct, one decimal, ties to even, stored as float.
    struct Case {
        int total, correct;
        const char* printed;
        const char* file;
    };
    const Case cases[] = {
        {12, 10, " 83.3 ", "83.3000030517578"},
        {3, 2, " 66.7 ", "66.6999969482422"},
        {150, 1, " 0.7 ", ".699999988079071"},
        {2, 1, " 50 ", "50"},
        {16, 1, " 6.2 ", "6.19999980926514"},
        {16, 3, " 18.8 ", "18.7999992370605"},
        {5, 5, " 100 ", "100"},
        {7, 0, " 0 ", "0"},
    };
    for (const auto& c : cases) {
        // One of 16 is 6.25 percent, a tie that goes to the even 6.2, and three of 16 is 18.75,
        // which goes to 18.8. Stored as float, 6.2 prints with seven digits as 6.2 but reaches the
        // file as 6.19999980926514.
        auto percent = static_cast<float>(roundHalfEven(100.0L / c.total * c.correct, 1));
        EXPECT_EQ(printedNumber(percent), c.printed) << c.total << "/" << c.correct;
        EXPECT_EQ(fileNumberText(percent), c.file) << c.total << "/" << c.correct;
    }
    EXPECT_EQ(printedNumber(1234567.8f), " 1234568 ");
    EXPECT_EQ(printedNumber(-2.5f), "-2.5 ");
}

TEST(RoundHalfEven, SendsTiesToTheEvenNeighbour) {
    // The quarters, eighths and halves are exact in binary and therefore real ties. The last three
    // rows are not ties and round to the nearest value.
    const std::tuple<long double, int, long double> cases[] = {
        {6.25L, 1, 6.2L},   {18.75L, 1, 18.8L}, {0.125L, 2, 0.12L}, {0.375L, 2, 0.38L},
        {2.5L, 0, 2},       {3.5L, 0, 4},       {-2.5L, 0, -2},     {1234.5678L, 2, 1234.57L},
        {9999.0L, 2, 9999}, {14.96L, 1, 15},
    };
    for (auto [value, decimals, rounded] : cases)
        EXPECT_EQ(roundHalfEven(value, decimals), rounded) << static_cast<double>(value);
}

TEST(ReadNumber, ReadsSignDigitsAndOnePoint) {
    // Reading skips leading blanks and stops at the first character that does not belong to the
    // number: 1.2.3 gives 1.2 and 12,5 gives 12. Text without a digit gives 0. Long runs of
    // leading or trailing zeros must not cost precision, since the result is compared exactly with
    // the literal.
    const std::pair<const char*, long double> cases[] = {
        {"12.5", 12.5L},
        {"-2", -2},
        {"+3", 3},
        {"", 0},
        {".", 0},
        {"-", 0},
        {"abc", 0},
        {".5", 0.5L},
        {"1.", 1},
        {"1.2.3", 1.2L},
        {"250/20=12.5", 250},
        {"12,5", 12},
        {"  7", 7},
        {"0.0455", 0.0455L},
        {"9999999.9999", 9999999.9999L},
        {"99999999989.9999", 99999999989.9999L},
        {"83.3000030517578", 83.3000030517578L},
        {".699999988079071", 0.699999988079071L},
        {"0000000000000000000000012.5", 12.5L},
        {"12.50000000000000000000000000000", 12.5L},
        {"1234567890123456789000", 1234567890123456789000.0L},
    };
    for (auto [text, value] : cases) EXPECT_EQ(readNumber(text), value) << text;
}

TEST(ReadNumber, ReadsBackWhatThePatternsWrite) {
    // These values have at most four decimals, so the pattern loses nothing and the value read
    // back has to be identical. The file text of 0.0455 starts with the point, which the reader
    // has to accept.
    for (long double v : {0.0455L, 6.552L, 1250.0L, 3.3333L, 0.1L, 999999.9999L, -42.125L}) {
        EXPECT_EQ(readNumber(formatPattern(v, "######.####")), v) << static_cast<double>(v);
        EXPECT_EQ(readNumber(fileNumberText(v)), v) << static_cast<double>(v);
    }
}

TEST(TrimFormatted, DropsLeadingBlanksTrailingZerosAndPoint) {
    // Zeros are dropped only after a point, so 120 keeps its zero, while 0.00 shrinks to a single
    // 0.
    const std::pair<const char*, const char*> cases[] = {
        {"   12.50", "12.5"},  {"  1250.00", "1250"},     {"     0.00", "0"}, {"     0.20", "0.2"},
        {"    -2.0000", "-2"}, {"1000000.00", "1000000"}, {"  120", "120"},   {"", ""},
    };
    for (auto [text, trimmed] : cases) EXPECT_EQ(kal::trimFormatted(text), trimmed) << text;
}

}  // namespace
