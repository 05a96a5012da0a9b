#include "platform/terminal/input.hpp"

#include <algorithm>

#include "platform/cp437.hpp"

namespace kal::platform {
namespace {

// More than this waiting undecoded is no typing any more; the rest is dropped.
constexpr std::size_t kBufferLimit = 65536;
// A control sequence longer than this is garbage.
constexpr std::size_t kSequenceLimit = 64;

struct Step {
    std::size_t length = 0;  // 0: the bytes so far are an incomplete sequence
    std::optional<InputEvent> event;
};

Step needMore() {
    return {};
}
Step skip(std::size_t length) {
    return {length, std::nullopt};
}

Step keyStep(std::size_t length, std::string key) {
    InputEvent event;
    event.key = std::move(key);
    return {length, event};
}

Step mouseStep(std::size_t length, MouseReport report) {
    InputEvent event;
    event.kind = InputEvent::Kind::Mouse;
    event.mouse = report;
    return {length, event};
}

std::string scanKey(int scan) {
    return std::string{'\0', static_cast<char>(scan)};
}

const std::string kEscKey = "\x1b";

// Alt with a letter: the scan code of the letter's key, as a PC keyboard sends it.
int altLetterScan(char c) {
    static constexpr std::string_view rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static constexpr int firstScan[] = {16, 30, 44};
    char lower = static_cast<char>(c | 0x20);
    for (int i = 0; i < 3; ++i) {
        auto at = rows[i].find(lower);
        if (at != std::string_view::npos) return firstScan[i] + static_cast<int>(at);
    }
    return 0;
}

bool isLetter(unsigned char c) {
    return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}

// Some terminals keep F1 for their own help, so Alt+H stands in for it.
Step altLetter(char c) {
    return keyStep(2, scanKey((c | 0x20) == 'h' ? 59 : altLetterScan(c)));
}

// Final letters of CSI and SS3 key sequences.
int letterScan(char final) {
    switch (final) {
        case 'A':
            return 72;
        case 'B':
            return 80;
        case 'C':
            return 77;
        case 'D':
            return 75;
        case 'H':
            return 71;
        case 'F':
            return 79;
        case 'P':
            return 59;
        case 'Q':
            return 60;
        case 'R':
            return 61;
        case 'S':
            return 62;
        default:
            return 0;
    }
}

// The number before "~" in the vt220 style key sequences.
int tildeScan(int number) {
    static const std::map<int, int> scans = {
        {1, 71},  {2, 82},  {3, 83},  {4, 79},  {5, 73},   {6, 81},   {7, 71},
        {8, 79},  {11, 59}, {12, 60}, {13, 61}, {14, 62},  {15, 63},  {17, 64},
        {18, 65}, {19, 66}, {20, 67}, {21, 68}, {23, 133}, {24, 134},
    };
    auto it = scans.find(number);
    return it == scans.end() ? 0 : it->second;
}

// The first parameter of a control sequence, -1 when there is none, -2 when the
// parameters are not plain numbers (private replies such as "?1;2").
int firstNumber(std::string_view params) {
    if (params.empty()) return -1;
    int value = 0;
    for (char c : params) {
        if (c == ';') break;
        if (c < '0' || c > '9') return -2;
        value = std::min(value * 10 + (c - '0'), 9999);
    }
    return value;
}

Step scanStep(std::size_t length, int scan) {
    return scan ? keyStep(length, scanKey(scan)) : skip(length);
}

Step csiKey(std::string_view params, char final, std::size_t length) {
    int first = firstNumber(params);
    if (final == '~') return scanStep(length, first > 0 ? tildeScan(first) : 0);
    if (final == 'Z' && params.empty()) return scanStep(length, 15);  // Shift+Tab
    // Modified keys arrive as "1;5A"; the modifier is not a DOS key of its own.
    if (first == -1 || first == 1) return scanStep(length, letterScan(final));
    return skip(length);
}

int mouseButton(int code) {
    static constexpr int bits[] = {1, 4, 2, 0};  // left, middle, right, none
    return bits[code & 3];
}

MouseReport mouseReport(int code, int column, int row, bool pressed) {
    MouseReport report;
    report.button = mouseButton(code);
    report.column = column;
    report.row = row;
    if (code & 64)
        report.action = MouseReport::Action::Wheel;
    else if (code & 32)
        report.action = MouseReport::Action::Motion;
    else
        report.action = pressed ? MouseReport::Action::Press : MouseReport::Action::Release;
    return report;
}

// ESC [ < code ; column ; row M (press) or m (release).
Step decodeSgrMouse(std::string_view s) {
    int values[3] = {0, 0, 0};
    int field = 0;
    for (std::size_t i = 3; i < s.size() && i < kSequenceLimit; ++i) {
        unsigned char c = s[i];
        if (c >= '0' && c <= '9') {
            if (field < 3) values[field] = std::min(values[field] * 10 + (c - '0'), 99999);
        } else if (c == ';') {
            ++field;
        } else if ((c == 'M' || c == 'm') && field == 2) {
            return mouseStep(i + 1, mouseReport(values[0], values[1], values[2], c == 'M'));
        } else {
            return skip(c >= 0x40 && c <= 0x7E ? i + 1 : i);
        }
    }
    return s.size() >= kSequenceLimit ? skip(kSequenceLimit) : needMore();
}

// ESC [ M and three bytes, each the value plus 32: the old form of mouse reports.
Step decodeX10Mouse(std::string_view s) {
    if (s.size() < 6) return needMore();
    auto value = [&](int i) { return static_cast<unsigned char>(s[i]) - 32; };
    int code = value(3);
    MouseReport report = mouseReport(code, value(4), value(5), (code & 3) != 3);
    return mouseStep(6, report);
}

Step decodeCsi(std::string_view s) {
    if (s.size() < 3) return needMore();
    if (s[2] == '<') return decodeSgrMouse(s);
    if (s[2] == 'M') return decodeX10Mouse(s);
    if (s[2] == '[') {  // the Linux console's F1 to F5: ESC [ [ A to E
        if (s.size() < 4) return needMore();
        return scanStep(4, s[3] >= 'A' && s[3] <= 'E' ? 59 + (s[3] - 'A') : 0);
    }
    for (std::size_t i = 2; i < s.size(); ++i) {
        unsigned char c = s[i];
        if (c >= 0x40 && c <= 0x7E) return csiKey(s.substr(2, i - 2), static_cast<char>(c), i + 1);
        if (c < 0x20 || c > 0x3F || i >= kSequenceLimit) return skip(i);
    }
    return needMore();
}

// ESC O letter, with modifier digits in front on some terminals.
Step decodeSs3(std::string_view s) {
    for (std::size_t i = 2; i < s.size(); ++i) {
        unsigned char c = s[i];
        if ((c >= '0' && c <= '9') || c == ';') {
            if (i >= kSequenceLimit) return skip(i);
            continue;
        }
        if (c < 0x40 || c > 0x7E) return skip(i);
        if (c == 'M') return keyStep(i + 1, "\r");  // Enter of the numeric keypad
        return scanStep(i + 1, letterScan(static_cast<char>(c)));
    }
    return needMore();
}

Step afterEscape(std::string_view s) {
    unsigned char second = s[1];
    if (second == '[') return decodeCsi(s);
    if (second == 'O') return decodeSs3(s);
    if (second == 0x1B || second >= 0x80) return keyStep(1, kEscKey);
    if (isLetter(second)) return altLetter(static_cast<char>(second));
    return skip(2);  // Alt with a digit, a sign or a control key: no key of this program
}

// What the bytes after a lone Esc mean when no more are coming.
Step escapeStandingAlone(std::string_view s) {
    if (s.size() > 1 && isLetter(s[1])) return altLetter(s[1]);
    return keyStep(1, kEscKey);
}

Step decodeEscape(std::string_view s, bool tailComplete,
                  const std::map<std::string, std::string>& extra) {
    if (s.size() == 1) return tailComplete ? keyStep(1, kEscKey) : needMore();
    bool prefixOfExtra = false;
    for (const auto& [sequence, key] : extra) {
        if (s.starts_with(sequence)) return keyStep(sequence.size(), key);
        if (std::string_view(sequence).starts_with(s)) prefixOfExtra = true;
    }
    Step step = afterEscape(s);
    if (prefixOfExtra || step.length == 0)
        return tailComplete ? escapeStandingAlone(s) : needMore();
    return step;
}

Step decodeUtf8(std::string_view s, bool tailComplete) {
    unsigned char lead = s[0];
    auto length = static_cast<std::size_t>(utf8SequenceLength(lead));
    if (length == 0) return skip(1);
    for (std::size_t i = 1; i < std::min(length, s.size()); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return skip(1);
    if (s.size() < length) return tailComplete ? skip(1) : needMore();
    std::string cp437;
    if (!utf8ToCp437(s.substr(0, length), cp437) || cp437.empty()) return skip(length);
    return keyStep(length, cp437);
}

Step decodeByte(unsigned char b) {
    switch (b) {
        case 0x00:
            return skip(1);
        case 0x03:  // Ctrl+C: the terminal's way out, where the program has one
            return keyStep(1, scanKey(45));
        case '\r':
        case '\n':
            return keyStep(1, "\r");
        case 0x7F:
        case 0x08:
            return keyStep(1, "\b");
        default:
            return keyStep(1, std::string(1, static_cast<char>(b)));
    }
}

Step decodeSingleByte(unsigned char b, const std::array<char32_t, 128>& upperHalf) {
    char32_t c = upperHalf[b - 0x80];
    int cp437 = c >= 0xA0 ? unicodeToCp437(c) : -1;
    return cp437 < 0 ? skip(1) : keyStep(1, std::string(1, static_cast<char>(cp437)));
}

Step decodeOne(std::string_view s, bool tailComplete,
               const std::map<std::string, std::string>& extra,
               const std::optional<std::array<char32_t, 128>>& upperHalf) {
    auto first = static_cast<unsigned char>(s[0]);
    if (first == 0x1B) return decodeEscape(s, tailComplete, extra);
    if (first >= 0x80)
        return upperHalf ? decodeSingleByte(first, *upperHalf) : decodeUtf8(s, tailComplete);
    return decodeByte(first);
}

}  // namespace

void InputDecoder::addSequence(const std::string& bytes, const std::string& dosKey) {
    if (bytes.size() > 1 && bytes[0] == 0x1B) extra_[bytes] = dosKey;
}

void InputDecoder::useSingleByteCharacters(const std::array<char32_t, 128>& upperHalf) {
    upperHalf_ = upperHalf;
}

void InputDecoder::feed(std::string_view bytes) {
    std::size_t room = kBufferLimit - std::min(kBufferLimit, buffer_.size());
    buffer_.append(bytes.substr(0, room));
}

std::optional<InputEvent> InputDecoder::next(bool tailComplete) {
    while (!buffer_.empty()) {
        Step step = decodeOne(buffer_, tailComplete, extra_, upperHalf_);
        if (step.length == 0) return std::nullopt;
        buffer_.erase(0, step.length);
        if (step.event) return step.event;
    }
    return std::nullopt;
}

}  // namespace kal::platform
