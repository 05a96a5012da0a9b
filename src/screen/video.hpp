#pragma once
// The text screen as plain data: 16 KiB of video memory (character byte, then
// attribute byte), a cursor, the current colours and a text window. Every
// screen of the program draws through these primitives.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kal {

constexpr int kVideoBytes = 16384;

// Text-screen primitives; rows 1-25, columns 1-screenWidth.
void clearScreen();
void moveCursor(int row, int col);
void showCursor(bool on);
void setCursorShape(int start, int stop);
void setColours(int fg, int bg);
void setForeground(int fg);
void setBackground(int bg);
void putText(std::string_view text);
void endLine();
void setWidth(int columns);
int cursorRow();
int cursorColumn();
bool cursorVisible();
std::uint8_t cellCharacter(int row, int col);
std::uint8_t cellAttribute(int row, int col);
void setTextWindow(int top, int bottom, int left, int right);
std::string readScreenBytes(int offset, int count);
void writeScreenBytes(int offset, std::string_view bytes);
void beep();
int currentAttribute();
int textColumns();  // the width of the current text mode

// Graphics modes of the screen saver: 0 text, 1 320x200x4, 3 720x348, 10 640x350.
// Returns false when the display refuses the mode.
bool setGraphicsMode(int mode);
int graphicsMode();
void drawPoint(int x, int y, int colour);
void drawLine(int x1, int y1, int x2, int y2, int colour);
void drawBox(int x1, int y1, int x2, int y2, int colour);
void drawCircle(int x, int y, int radius, int colour, double aspect = 1.0);
const std::vector<std::uint8_t>& graphicsPixels();

// Convenience used everywhere: move, set colours, write.
void writeAt(int row, int col, std::string_view text);
void writeAt(int row, int col, std::string_view text, int fg, int bg);
// The characters of a row, columns from..to (inclusive), as CP437 bytes.
std::string rowText(int row, int from = 1, int to = 0);

// Pauses without reading input; the screen is shown first.
void pause(double seconds);

// Shows the current screen on the backend (only what changed is sent).
void presentScreen();

// Display detection on the BIOS values of the backend.
std::string detectAdapter();
std::string describeMonitor();
void setPalette(char letter);
void detectPalette();
unsigned screenSegmentFor(const std::string& adapterKind);

// Start-of-run state of the video model (tests, start-up).
void resetVideo();

}  // namespace kal
