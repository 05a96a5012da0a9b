#pragma once
// Turns the byte stream a terminal sends into DOS key strings and mouse reports.
// Kept free of curses so that every sequence can be tested as plain bytes.
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kal::platform {

struct MouseReport {
    enum class Action { Press, Release, Motion, Wheel };
    Action action = Action::Press;
    int button = 0;           // left 1, right 2, middle 4; 0 when the report does not say
    int column = 1, row = 1;  // terminal cell, 1-based
};

struct InputEvent {
    enum class Kind { Key, Mouse };
    Kind kind = Kind::Key;
    std::string key;  // DOS key string
    MouseReport mouse;
};

class InputDecoder {
  public:
    // A key string of the terminal's own description, tried before the common ones.
    void addSequence(const std::string& bytes, const std::string& dosKey);

    // For a terminal in a single-byte character set: the characters of bytes
    // 80h-FFh (0 for none). Without it the bytes are taken as UTF-8.
    void useSingleByteCharacters(const std::array<char32_t, 128>& upperHalf);

    void feed(std::string_view bytes);

    // The next key or mouse report. Bytes that may still be the start of a longer
    // sequence (a lone Esc) wait for more, unless `tailComplete` says that no more
    // bytes are coming for them. Unknown sequences and characters without a CP437
    // form are skipped.
    std::optional<InputEvent> next(bool tailComplete);

    // Bytes fed but not yet decoded: after next() returned nothing, an incomplete tail.
    bool hasTail() const { return !buffer_.empty(); }

  private:
    std::string buffer_;
    std::map<std::string, std::string> extra_;
    std::optional<std::array<char32_t, 128>> upperHalf_;
};

}  // namespace kal::platform
