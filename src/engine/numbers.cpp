#include "engine/numbers.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

namespace kal {

namespace {

using u128 = unsigned __int128;

constexpr std::array<std::uint64_t, 20> kPow10 = [] {
    std::array<std::uint64_t, 20> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
    return p;
}();

constexpr u128 pow10Wide(int n) {
    u128 p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

constexpr std::array<u128, 39> kPow10Wide = [] {
    std::array<u128, 39> p{};
    for (int i = 0; i < 39; ++i) p[i] = pow10Wide(i);
    return p;
}();

// Powers of ten up to 1e27 are exact in the 64-bit mantissa (5^27 < 2^64).
constexpr std::array<long double, 28> kPow10Exact = [] {
    std::array<long double, 28> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
    return p;
}();

// 10^-22 ... 10^18, the negative ones to within rounding.
constexpr int kNearOffset = 22;
constexpr std::array<long double, 41> kPow10Near = [] {
    std::array<long double, 41> p{};
    long double up = 1;
    for (int k = 0; k <= 18; ++k, up *= 10) p[static_cast<std::size_t>(k + kNearOffset)] = up;
    for (int k = 1; k <= kNearOffset; ++k)
        p[static_cast<std::size_t>(kNearOffset - k)] =
            1.0L / static_cast<long double>(pow10Wide(k));
    return p;
}();

// value = digits * 10^exponent; digits has `significant` digits unless it is 0.
struct Decimal {
    bool negative = false;
    std::uint64_t digits = 0;
    int exponent = 0;
};

struct Wide {
    std::uint64_t w[3] = {0, 0, 0};
    std::uint64_t limb(int i) const { return i < 3 ? w[i] : 0; }
    bool bit(int i) const { return (limb(i / 64) >> (i % 64)) & 1U; }
    // The 64 bits starting at bit `from`.
    std::uint64_t bitsAt(int from) const {
        int i = from / 64, offset = from % 64;
        if (offset == 0) return limb(i);
        return (limb(i) >> offset) | (limb(i + 1) << (64 - offset));
    }
    bool anyBelow(int count) const {
        for (int i = 0; i < count / 64; ++i)
            if (w[i] != 0) return true;
        return count % 64 != 0 && (limb(count / 64) & ((std::uint64_t{1} << (count % 64)) - 1));
    }
    bool anyFrom(int from) const {
        if (from >= 192) return false;
        if (bitsAt(from) != 0) return true;
        return from + 64 < 192 && anyFrom(from + 64);
    }
};

Wide multiply(std::uint64_t m, u128 p) {
    u128 low = static_cast<u128>(m) * static_cast<std::uint64_t>(p);
    u128 high = static_cast<u128>(m) * static_cast<std::uint64_t>(p >> 64);
    u128 mid = (low >> 64) + static_cast<std::uint64_t>(high);
    Wide n;
    n.w[0] = static_cast<std::uint64_t>(low);
    n.w[1] = static_cast<std::uint64_t>(mid);
    n.w[2] = static_cast<std::uint64_t>((mid >> 64) + (high >> 64));
    return n;
}

// m * p / 2^shift rounded to nearest, ties to even; false when it needs more than 64 bits.
bool mulShiftRound(std::uint64_t m, u128 p, int shift, std::uint64_t& out) {
    if (shift <= 0 || shift >= 192) return false;
    if (p >> 64 == 0 && shift < 128) {
        // The common case: the product fits 128 bits.
        u128 n = static_cast<u128>(m) * static_cast<std::uint64_t>(p);
        u128 q = n >> shift;
        u128 rest = n & ((static_cast<u128>(1) << shift) - 1);
        u128 half = static_cast<u128>(1) << (shift - 1);
        if (rest > half || (rest == half && (q & 1))) ++q;
        if (q >> 64) return false;
        out = static_cast<std::uint64_t>(q);
        return true;
    }
    Wide n = multiply(m, p);
    if (n.anyFrom(shift + 64)) return false;
    std::uint64_t q = n.bitsAt(shift);
    if (n.bit(shift - 1) && (n.anyBelow(shift - 1) || (q & 1))) {
        if (q == UINT64_MAX) return false;
        ++q;
    }
    out = q;
    return true;
}

// magnitude = mantissa * 2^(exponent - 64) with the top bit of mantissa set.
std::uint64_t binaryParts(long double magnitude, int& exponent) {
    if constexpr (std::numeric_limits<long double>::digits == 64 &&
                  std::numeric_limits<long double>::max_exponent == 16384) {
        // The x87 extended format: 64-bit mantissa with explicit integer bit, then
        // 15-bit exponent; read directly, as the library calls cost more than the rest.
        unsigned char bytes[sizeof(long double)];
        std::memcpy(bytes, &magnitude, sizeof bytes);
        std::uint64_t mantissa;
        std::uint16_t biased;
        std::memcpy(&mantissa, bytes, sizeof mantissa);
        std::memcpy(&biased, bytes + 8, sizeof biased);
        exponent = (biased & 0x7fff) - 16382;
        return mantissa;
    } else {
        long double fraction = std::frexp(magnitude, &exponent);
        return static_cast<std::uint64_t>(std::ldexp(fraction, 64));
    }
}

constexpr long double kTwo63 = 9223372036854775808.0L;

// The nearest integer of 0 <= t < 2^63, ties to even, without the change of the
// x87 rounding mode that a cast costs: t + 2^63 holds exactly that integer.
std::uint64_t nearestInteger(long double t) {
    if constexpr (std::numeric_limits<long double>::digits == 64 &&
                  std::numeric_limits<long double>::max_exponent == 16384) {
        long double shifted = t + kTwo63;
        std::uint64_t bits;
        std::memcpy(&bits, &shifted, sizeof bits);
        return bits - (std::uint64_t{1} << 63);
    } else {
        return static_cast<std::uint64_t>(std::llrint(t));
    }
}

// The same integer as a floating-point number.
long double nearestWhole(long double t) {
    if constexpr (std::numeric_limits<long double>::digits == 64) {
        return (t + kTwo63) - kTwo63;
    } else {
        return std::nearbyint(t);
    }
}

// Exact nearest decimal in integer arithmetic for the usual range of the program.
bool decimalFast(long double magnitude, int significant, Decimal& d) {
    if (!(magnitude >= 1e-20L && magnitude < 1e17L)) return false;
    int binaryExponent = 0;
    std::uint64_t mantissa = binaryParts(magnitude, binaryExponent);
    int shift = 64 - binaryExponent;  // magnitude = mantissa / 2^shift
    // floor((e - 1) * log10 2) is the decimal exponent or one below it; the
    // comparison settles it but near a power of ten, where the loop below does.
    int decimalExponent = ((binaryExponent - 1) * 78913) >> 18;  // 78913 / 2^18 ~ log10 2
    if (magnitude >= kPow10Near[static_cast<std::size_t>(decimalExponent + 1 + kNearOffset)])
        ++decimalExponent;
    for (int attempt = 0; attempt < 3; ++attempt) {
        int scale = significant - 1 - decimalExponent;
        if (scale < 0 || scale > 38) return false;
        std::uint64_t digits = 0;
        if (!mulShiftRound(mantissa, kPow10Wide[scale], shift, digits)) return false;
        if (digits >= kPow10[significant]) {
            if (digits == kPow10[significant]) {
                // Rounded up to the next power of ten.
                d.digits = kPow10[significant - 1];
                d.exponent = -scale + 1;
                return true;
            }
            ++decimalExponent;
            continue;
        }
        if (digits < kPow10[significant - 1]) {
            --decimalExponent;
            continue;
        }
        d.digits = digits;
        d.exponent = -scale;
        return true;
    }
    return false;
}

// Everything else: the library's exact conversion, read back into digits.
void decimalSlow(long double magnitude, int significant, Decimal& d) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                std::chars_format::scientific, significant - 1);
    std::uint64_t digits = 0;
    const char* p = buffer;
    for (; p < result.ptr && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') digits = digits * 10 + static_cast<std::uint64_t>(*p - '0');
    int exponent = 0;
    if (p < result.ptr) std::from_chars(p + (p[1] == '+' ? 2 : 1), result.ptr, exponent);
    d.digits = digits;
    d.exponent = exponent - (significant - 1);
}

Decimal decimalOf(long double value, int significant) {
    Decimal d;
    if (value == 0 || !std::isfinite(value)) return d;
    d.negative = value < 0;
    long double magnitude = std::fabs(value);
    if (!decimalFast(magnitude, significant, d)) decimalSlow(magnitude, significant, d);
    return d;
}

// The decimal digits of an integer in a small stack buffer.
struct DigitText {
    char text[40];
    std::size_t length = 0;

    explicit DigitText(std::uint64_t value) {
        length =
            static_cast<std::size_t>(std::to_chars(text, text + sizeof text, value).ptr - text);
    }
    explicit DigitText(u128 value) {
        if (value >> 64 == 0) {
            *this = DigitText(static_cast<std::uint64_t>(value));
            return;
        }
        // Above 2^64: the high part, then 19 digits of the low part.
        constexpr std::uint64_t kLow = 10000000000000000000ULL;
        DigitText high(static_cast<std::uint64_t>(value / kLow));
        DigitText low(static_cast<std::uint64_t>(value % kLow));
        std::memcpy(text, high.text, high.length);
        std::memset(text + high.length, '0', 19 - low.length);
        std::memcpy(text + high.length + 19 - low.length, low.text, low.length);
        length = high.length + 19;
    }
    std::string_view view() const { return {text, length}; }
};

// Writes into a string sized in advance, so that a text costs one allocation at most.
class Writer {
  public:
    explicit Writer(std::string& out) : p_(out.data()) {}
    void put(char c) { *p_++ = c; }
    void put(std::string_view text) {
        std::memcpy(p_, text.data(), text.size());
        p_ += text.size();
    }
    void fill(std::size_t n, char c) {
        std::memset(p_, c, n);
        p_ += n;
    }

  private:
    char* p_;
};

// Drops trailing zero digits into the exponent.
void stripZeros(Decimal& d) {
    if (d.digits == 0) return;
    auto strip = [&d](std::uint64_t power, int count) {
        while (d.digits % power == 0) {
            d.digits /= power;
            d.exponent += count;
        }
    };
    strip(100000000, 8);
    strip(10000, 4);
    strip(100, 2);
    strip(10, 1);
}

// Sign, then plain decimal notation: no exponent, no trailing zeros, no trailing point.
std::string signedText(Decimal d, std::string_view positiveSign, bool zeroBeforePoint) {
    stripZeros(d);
    DigitText digits(d.digits);
    std::string_view view = digits.view();
    auto count = static_cast<int>(digits.length);
    std::string_view sign = d.negative && d.digits != 0 ? "-" : positiveSign;
    std::size_t size = sign.size() + digits.length;
    if (d.exponent >= 0) {
        size += static_cast<std::size_t>(d.exponent);
    } else if (count + d.exponent > 0) {
        size += 1;
    } else {
        size += (zeroBeforePoint ? 2 : 1) + static_cast<std::size_t>(-d.exponent - count);
    }
    std::string out(size, ' ');
    Writer w(out);
    w.put(sign);
    if (d.exponent >= 0) {
        w.put(view);
        w.fill(static_cast<std::size_t>(d.exponent), '0');
    } else if (count + d.exponent > 0) {
        auto point = static_cast<std::size_t>(count + d.exponent);
        w.put(view.substr(0, point));
        w.put('.');
        w.put(view.substr(point));
    } else {
        if (zeroBeforePoint) w.put('0');
        w.put('.');
        w.fill(static_cast<std::size_t>(-d.exponent - count), '0');
        w.put(view);
    }
    return out;
}

struct PatternShape {
    std::size_t leadingBlanks = 0;
    int integerPlaces = 0, decimals = 0;
    bool point = false;
    std::size_t width() const {
        return static_cast<std::size_t>(integerPlaces + decimals + (point ? 1 : 0));
    }
};

// Leading blanks, then "#" places, a point and "#" decimals.
PatternShape shapeOf(std::string_view pattern) {
    PatternShape shape;
    shape.leadingBlanks = std::min(pattern.find_first_not_of(' '), pattern.size());
    std::string_view places = pattern.substr(shape.leadingBlanks);
    std::size_t point = places.find('.');
    shape.point = point != std::string_view::npos;
    shape.integerPlaces = static_cast<int>(shape.point ? point : places.size());
    shape.decimals = shape.point ? static_cast<int>(places.size() - point - 1) : 0;
    return shape;
}

// The magnitude cut after `decimals` places, a dropped 5 or more raising the last digit.
bool scaledMagnitude(const Decimal& d, int decimals, u128& scaled) {
    int power = d.exponent + decimals;
    if (power >= 0) {
        if (power > 20) return false;
        scaled = static_cast<u128>(d.digits) * kPow10Wide[power];
        return true;
    }
    int cut = -power;
    if (cut > 19) {
        scaled = 0;
        return true;
    }
    std::uint64_t withFirstDropped = d.digits / kPow10[cut - 1];
    scaled = withFirstDropped / 10 + (withFirstDropped % 10 >= 5 ? 1 : 0);
    return true;
}

// Whether the text of `scaled` keeps the pattern's width.
bool fitsWidth(u128 scaled, bool negative, const PatternShape& shape) {
    int places = shape.integerPlaces - (negative ? 1 : 0);
    if (places < 1) return false;
    std::size_t digits = static_cast<std::size_t>(places + shape.decimals);
    return digits >= kPow10Wide.size() || scaled < kPow10Wide[digits];
}

// Right-aligns sign, integer part, point and decimals in the pattern's width.
std::string aligned(const PatternShape& shape, bool negative, std::string_view integer,
                    std::string_view decimals, std::size_t extraZeros) {
    std::size_t body = (negative ? 1 : 0) + integer.size() + extraZeros + (shape.point ? 1 : 0) +
                       static_cast<std::size_t>(shape.decimals);
    std::size_t pad = body < shape.width() ? shape.width() - body : 0;
    std::string out(shape.leadingBlanks + pad + body, ' ');
    Writer w(out);
    w.fill(shape.leadingBlanks + pad, ' ');
    if (negative) w.put('-');
    w.put(integer);
    w.fill(extraZeros, '0');
    if (shape.point) w.put('.');
    w.fill(static_cast<std::size_t>(shape.decimals) - decimals.size(), '0');
    w.put(decimals);
    return out;
}

// Fast: the cut straight from |value| * 10^decimals. The 18-digit rounding moves
// the value by at most 5e-18 of itself, so only a dropped part that close to one
// half needs the exact digits.
bool cutFast(long double value, int decimals, u128& scaled) {
    long double t = std::fabs(value) * kPow10Exact[static_cast<std::size_t>(decimals)];
    if (!(t < 1e17L)) return false;
    // Away from a half, halves away from zero and the nearest integer agree.
    std::uint64_t nearest = nearestInteger(t);
    long double rest = t - nearestWhole(t);
    if (std::fabs(std::fabs(rest) - 0.5L) <= t * 1e-17L) return false;
    scaled = nearest;
    return true;
}

// The value cut after `decimals` places as a count of 10^-decimals; false beyond 10^20.
bool cutValue(long double value, int decimals, u128& scaled) {
    return cutFast(value, decimals, scaled) ||
           scaledMagnitude(decimalOf(value, 18), decimals, scaled);
}

std::string cutText(bool negative, u128 scaled, const PatternShape& shape) {
    negative = negative && scaled != 0;
    std::uint64_t unitScale = kPow10[static_cast<std::size_t>(shape.decimals)];
    if (scaled >> 64 == 0) {
        auto narrow = static_cast<std::uint64_t>(scaled);
        DigitText integer(narrow / unitScale);
        DigitText fraction(narrow % unitScale);
        return aligned(shape, negative, integer.view(), shape.decimals ? fraction.view() : "", 0);
    }
    DigitText integer(scaled / unitScale);
    DigitText fraction(static_cast<std::uint64_t>(scaled % unitScale));
    return aligned(shape, negative, integer.view(), shape.decimals ? fraction.view() : "", 0);
}

std::string patternText(long double value, const PatternShape& shape) {
    u128 scaled = 0;
    if (cutValue(value, shape.decimals, scaled)) return cutText(value < 0, scaled, shape);
    // Beyond 10^20: the digits followed by zeros, then zero decimals.
    Decimal d = decimalOf(value, 18);
    DigitText digits(d.digits);
    return aligned(shape, d.negative, digits.view(), {}, static_cast<std::size_t>(d.exponent));
}

// Numbers with at most two decimals, as the tasks have, read off exactly: when
// 100 * value is an integer N below 10^significant, value lies within 2^-64 of
// N / 100 and rounds to it.
Decimal decimalText(long double value, int significant) {
    long double hundredfold = std::fabs(value * 100);
    if (value != 0 && hundredfold < kPow10Exact[static_cast<std::size_t>(significant)] &&
        nearestWhole(hundredfold) == hundredfold) {
        Decimal d;
        d.negative = value < 0;
        d.digits = nearestInteger(hundredfold);
        d.exponent = -2;
        return d;
    }
    return decimalOf(value, significant);
}

}  // namespace

std::string numberText(long double value) {
    return signedText(decimalText(value, 15), " ", true);
}

std::string trimmedNumberText(long double value) {
    return signedText(decimalText(value, 15), "", true);
}

std::string printedNumber(long double value) {
    return signedText(decimalText(value, 15), " ", true) += ' ';
}

std::string printedNumber(float value) {
    return signedText(decimalText(static_cast<long double>(value), 7), " ", true) += ' ';
}

std::string fileNumberText(long double value) {
    return signedText(decimalText(value, 15), "", false);
}

std::string formatPattern(long double value, std::string_view pattern) {
    return patternText(value, shapeOf(pattern));
}

long double readBackPattern(long double value, std::string_view pattern, bool* fits) {
    PatternShape shape = shapeOf(pattern);
    u128 scaled = 0;
    if (!cutValue(value, shape.decimals, scaled) || scaled >= kPow10[19]) {
        std::string text = patternText(value, shape);
        if (fits) *fits = *fits && text.size() <= pattern.size();
        return readNumber(text);
    }
    bool negative = value < 0 && scaled != 0;
    if (fits) *fits = *fits && fitsWidth(scaled, negative, shape);
    // The text's digits as one integer over 10^decimals: the same single
    // correctly rounded division that reading the text does.
    long double magnitude = static_cast<long double>(static_cast<std::uint64_t>(scaled)) /
                            kPow10Exact[static_cast<std::size_t>(shape.decimals)];
    return negative ? -magnitude : magnitude;
}

std::string trimmedPattern(long double value, std::string_view pattern) {
    PatternShape shape = shapeOf(pattern);
    u128 scaled = 0;
    if (!cutValue(value, shape.decimals, scaled) || scaled >> 64)
        return trimFormatted(patternText(value, shape));
    auto narrow = static_cast<std::uint64_t>(scaled);
    std::uint64_t unitScale = kPow10[static_cast<std::size_t>(shape.decimals)];
    std::uint64_t fraction = narrow % unitScale;
    int decimals = shape.decimals;
    while (decimals > 0 && fraction % 10 == 0) {
        fraction /= 10;
        --decimals;
    }
    DigitText integer(narrow / unitScale);
    DigitText fractionDigits(fraction);
    bool negative = value < 0 && narrow != 0;
    auto zeros = static_cast<std::size_t>(decimals) - (decimals ? fractionDigits.length : 0);
    std::string out((negative ? 1 : 0) + integer.length + (decimals ? 1 + decimals : 0), ' ');
    Writer w(out);
    if (negative) w.put('-');
    w.put(integer.view());
    if (decimals == 0) return out;
    w.put('.');
    w.fill(zeros, '0');
    w.put(fractionDigits.view());
    return out;
}

std::string trimFormatted(const std::string& text) {
    std::size_t begin = text.find_first_not_of(' ');
    if (begin == std::string::npos) return {};
    std::size_t end = text.size();
    if (text.find('.', begin) != std::string::npos) {
        while (end > begin && text[end - 1] == '0') --end;
        if (end > begin && text[end - 1] == '.') --end;
    }
    return text.substr(begin, end - begin);
}

long double readNumber(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::uint64_t mantissa = 0;
    int keptDigits = 0, exponent = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') break;
        if (keptDigits < 19) {
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
            if (mantissa != 0) ++keptDigits;
            if (point) --exponent;
        } else if (!point) {
            ++exponent;
        }
    }
    // Both operands exact, so one division or product rounds correctly.
    long double magnitude = static_cast<long double>(mantissa);
    if (exponent < 0)
        magnitude = exponent >= -27 ? magnitude / kPow10Exact[-exponent]
                                    : magnitude * std::pow(10.0L, exponent);
    else if (exponent > 0)
        magnitude = exponent <= 27 ? magnitude * kPow10Exact[exponent]
                                   : magnitude * std::pow(10.0L, exponent);
    return negative ? -magnitude : magnitude;
}

long double roundHalfEven(long double value, int decimals) {
    long double scale = kPow10Exact[static_cast<std::size_t>(decimals)];
    return std::rint(value * scale) / scale;  // the default rounding mode: ties to even
}

}  // namespace kal
