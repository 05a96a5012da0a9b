#pragma once
// The line editor of every text field, the exercise key labels and two small
// string helpers.
#include <string>

namespace kal {

void showHelpKeyBar();
void showResultKeyLabel();
void showEscKeyLabel();

// Edits `text` at (row, col); returns the text, "Esc", or a key given by a click.
std::string editField(std::string text, int row, int col, int maxLength,
                      const std::string& allowed);

// The 72 characters of a pupil's name and of the password.
const std::string& nameChars();

int decimalPlaces(const std::string& text);
int findLastBefore(int pos, const std::string& text, char ch);

// Ends the program the way Alt+X does: grey on black, cleared screen.
[[noreturn]] void endProgram();

}  // namespace kal
