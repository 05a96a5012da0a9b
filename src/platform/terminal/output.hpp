#pragma once
// Brings a terminal from what it shows to a wanted grid of cells with the
// fewest bytes its terminfo strings allow. Colours, video attributes and the
// cursor position stay as the last update left them, so a typed character in
// the colours just used costs the character alone.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/terminal/colours.hpp"

namespace kal::platform {

// The terminal's control strings (parameterised ones unexpanded); empty where
// the terminal lacks one.
struct TerminalCapabilities {
    std::string clear, sgr0, bold, blink, reverse, setForeground, setBackground;
    std::string moveTo, column, right, right1, left, left1, down1, carriageReturn;
    std::string clearToEnd, eraseChars;
    std::string cursorHidden, cursorNormal, enterFullScreen, leaveFullScreen, bell;
    std::string alternateOn, alternateOff, alternatePairs;  // smacs, rmacs, acsc
    bool erasesInColour = false;     // bce: erasing fills with the current background
    bool wrapsAtLastColumn = false;  // am without xenl: the bottom-right cell scrolls

    // From the terminfo entry set up last (setupterm).
    static TerminalCapabilities fromTerminfo();
};

struct TerminalCell {
    char32_t glyph = U' ';
    std::uint8_t attribute = 0x00;
    bool operator==(const TerminalCell&) const = default;
};

class TerminalOutput {
  public:
    // `utf8`: the terminal takes UTF-8; otherwise the locale's own character set
    // (LC_CTYPE), with lines and blocks from the terminal's alternate set.
    TerminalOutput(TerminalCapabilities capabilities, ColourDepth depth, bool utf8 = true);

    // A terminal of a new size, or one whose content is lost: the next update
    // clears it and draws everything.
    void reset(int rows, int columns);
    // After other output went to the terminal: colours and cursor position are
    // unknown, its cells still hold what was drawn.
    void forgetState();

    // The bytes that make the terminal show `cells` (rows x columns, row by row)
    // and put its cursor at 0-based `cursorRow`, `cursorColumn`, hidden or not:
    // a terminal that cannot hide it would show it beside the last cell drawn.
    std::string update(const std::vector<TerminalCell>& cells, bool cursorVisible, int cursorRow,
                       int cursorColumn);

    // A plain capability as the terminal is to receive it (padding applied).
    static std::string expand(const std::string& capability);

  private:
    // A glyph as the terminal's character set sends it.
    struct Encoded {
        std::string bytes;
        bool alternate = false;  // from the alternate character set
    };

    struct Shown {
        char32_t glyph = 0;  // 0: not known
        CellStyle style;
        bool operator==(const Shown&) const = default;
    };

    void clearAll(const std::vector<TerminalCell>& cells, std::string& out);
    void moveTo(int row, int column, std::string& out);
    void setStyle(const CellStyle& style, std::string& out);
    void put(int index, char32_t glyph, std::string& out);
    bool eraseRun(int row, int column, int end, const Shown& blank, std::string& out);
    std::string rewriteTo(int column) const;
    std::string rightBy(int n);
    const std::string& movement(std::vector<std::optional<std::string>>& made,
                                const std::string& capability, int n);
    const Encoded& encoded(char32_t glyph);
    void setAlternate(bool on, std::string& out);
    bool canErase() const;

    TerminalCapabilities caps_;
    ColourDepth depth_;
    bool utf8_;
    std::map<char32_t, Encoded> encodings_;
    std::optional<bool> alternate_;            // the alternate set is on; unknown at first
    std::array<CellStyle, 256> styles_;        // of every attribute byte
    std::string cr_, down1_, right1_, left1_;  // the plain movements, padded
    std::size_t shortestAddress_ = 0;
    std::vector<std::optional<std::string>> rights_, lefts_, columnsTo_;
    int rows_ = 0, columns_ = 0;
    bool valid_ = false;
    std::vector<Shown> shown_;
    std::vector<TerminalCell> drawn_;  // the cells of the last update
    std::optional<CellStyle> pen_;
    int row_ = -1, column_ = -1;  // -1: not known
    bool cursorOn_ = true;        // a terminal starts with its cursor shown
};

}  // namespace kal::platform
