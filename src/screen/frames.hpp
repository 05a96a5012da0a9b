#pragma once
// Pop-up boxes: frames in eight border styles, raw row save/restore, cleared
// rectangles and the notice box.
#include <string>

namespace kal {

// A byte copy of consecutive 160-byte lines of the video memory.
using RowBuffer = std::string;

void drawFrame(int top, int left, int width, int height, int style, int fg, int bg);
void saveRows(RowBuffer& buffer, int firstLine, int lastLine);
void restoreRows(const RowBuffer& buffer, int firstLine);
void clearArea(int top, int bottom, int left, int right);
void showNotice(const std::string& text, int fg, int bg);

}  // namespace kal
