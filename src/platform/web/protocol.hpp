#pragma once
// The browser protocol (docs/web-protocol.md) as plain bytes, with no socket:
// the program's records to the page (a present as the difference from what
// the page already shows), the page's records to the program, and the page's
// side of it as a screen model for tests and tools.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend.hpp"

namespace kal::platform::web {

constexpr int kProtocolVersion = 1;
constexpr int kRows = 25;

// Program to page.
constexpr std::uint8_t kTagMode = 0x01;
constexpr std::uint8_t kTagScreen = 0x02;
constexpr std::uint8_t kTagCursor = 0x03;
constexpr std::uint8_t kTagRun = 0x04;
constexpr std::uint8_t kTagBeep = 0x05;
constexpr std::uint8_t kTagPrintout = 0x06;
constexpr std::uint8_t kTagPixels = 0x07;
constexpr std::uint8_t kTagShortRun = 0x40;  // 0b01CNNNNN
constexpr std::uint8_t kShortRunCursorBit = 0x20;
constexpr int kShortRunCells = 32;
constexpr std::uint16_t kCursorVisibleBit = 0x8000;
// Page to program.
constexpr std::uint8_t kTagKey = 0x10;
constexpr std::uint8_t kTagExtendedKey = 0x11;
constexpr std::uint8_t kTagMouse = 0x12;
constexpr std::uint8_t kTagWholeScreen = 0x13;

// A message of the program is never longer; a present that needs more is
// sent as several.
constexpr std::size_t kMaxMessageBytes = 65536;

// The pixel size of a graphics mode (1, 3, 10); 0 x 0 for the text mode and
// modes the protocol lacks.
int pixelWidth(int graphics);
int pixelHeight(int graphics);
bool knownGraphicsMode(int graphics);

// What a page shows after the messages it has had.
struct ScreenModel {
    struct Beep {
        int frequency = 0, milliseconds = 0;
        bool operator==(const Beep&) const = default;
    };

    bool hasMode = false;  // a mode record has come
    int columns = 80;
    int graphics = 0;
    std::vector<std::uint8_t> cells;  // (character, attribute) per cell, row by row
    int cursor = 0;                   // cell index
    bool cursorVisible = false;
    std::vector<std::uint8_t> pixels;  // colour numbers of the graphics mode's pixels
    std::vector<Beep> beeps;
    std::vector<std::string> printouts;

    int cellCount() const { return columns * kRows; }
    // Row 1-25, column 1-columns.
    std::uint8_t character(int row, int column) const;
    std::uint8_t attribute(int row, int column) const;
    // The characters of a row (CP437).
    std::string rowText(int row) const;
    int cursorRow() const { return cursor / columns + 1; }
    int cursorColumn() const { return cursor % columns + 1; }

    // What is on the screen, without the beeps and printouts heard and seen.
    bool sameScreen(const ScreenModel& other) const;
    // A fresh mode: blank cells, black pixels.
    void setMode(int columns, int graphics);
};

// Applies one message of the program. False when it stopped at a record it
// does not know or that does not fit the screen; the records before it stay.
bool applyProgramMessage(ScreenModel& model, std::string_view message);

// Whether a printout's name may be offered: 1 to 255 bytes, no path, no NUL.
bool validPrintoutName(std::string_view name);

// Builds the program's messages. Records are appended to the last message
// until one would pass kMaxMessageBytes.
class MessageWriter {
  public:
    std::vector<std::string> take();
    bool empty() const { return messages_.empty(); }

    void mode(int columns, int graphics);
    void screen(const std::vector<std::uint8_t>& cells);
    void cursor(int index, bool visible);
    // A run of cells from `first`; a short run when it has at most 32 cells,
    // with the cursor bit when `cursorAfter`.
    void run(int first, const std::uint8_t* cells, int count, bool cursorAfter = false);
    void pixels(std::uint32_t first, const std::uint8_t* colours, int count);
    void beep(int frequency, int milliseconds);
    // Always a message of its own.
    void printout(std::string_view name);

  private:
    std::string& room(std::size_t bytes);
    std::vector<std::string> messages_;
};

// The text or graphics screen of a frame, as the page is to show it.
ScreenModel screenOf(const Frame& frame);

// Keeps what the page shows and writes what it lacks.
class ScreenEncoder {
  public:
    // The messages that bring the page from what was sent last to `target`;
    // none when nothing changed. The first call, and a change of mode, send
    // the whole screen.
    std::vector<std::string> update(ScreenModel target);
    // Mode, screen (or every pixel) and cursor of what was sent last.
    std::vector<std::string> whole() const;
    const ScreenModel& sent() const { return sent_; }

  private:
    void writeCells(MessageWriter& out, const ScreenModel& target, bool& cursorTold) const;
    void writePixels(MessageWriter& out, const ScreenModel& target) const;
    static void writeWhole(MessageWriter& out, const ScreenModel& screen);
    ScreenModel sent_;
};

// One record of the page.
struct PageInput {
    enum class Kind { Key, Mouse, WholeScreen };
    Kind kind = Kind::Key;
    std::string key;  // DOS key string
    int buttons = 0;  // left 1, right 2, middle 4
    int column = 0;   // mouse column 0-79 of the 640 x 200 scale
    int row = 0;      // 0-24
};

// The records of one page message, up to the first that is unknown or
// malformed (false then; the rest is dropped).
bool decodePageMessage(std::string_view message, std::vector<PageInput>& out);

// The page's records for input, as a page sends them (tests, load drivers).
std::string keyRecord(const std::string& dosKey);
std::string mouseRecord(int buttons, int column, int row);
std::string wholeScreenRecord();

}  // namespace kal::platform::web
