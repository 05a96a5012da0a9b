#pragma once
// The worksheet: up to seven tasks composed on screen, printed as a task page
// with room for the working and a solution page.
#include <array>
#include <functional>
#include <string>

namespace kal {

// One position of the sheet. text1/text2: the task lines, perhaps with the
// rule-of-three scheme; text3: the answer line of the task page; text4: the
// same line with the answer filled in. Filled when text2 is not empty.
struct WorksheetPosition {
    std::string text1, text2, text3, text4;  // CP437
    std::string line1, line2;                // the task lines as generated
    bool schemeShown = false;
};
using WorksheetTable = std::array<WorksheetPosition, 7>;

// The table of the open worksheet screen (positions 1-7 at indexes 0-6).
inline WorksheetTable worksheetTable;

// Main-menu entry 3: composes up to seven tasks and prints them with solutions.
void worksheetScreen(const std::string& allowed);

// Mode 1 draws the marker of the position, mode 0 its texts and tilde line.
void showWorksheetPosition(int position, int mode);
// The Hilfe, Enter and F4 items of row 24 for the current position.
void drawWorksheetKeyBar(int position);
// Appends the scheme of the current task to the position's lines, or takes it away.
void toggleWorksheetScheme(int position);
// Prints positions 1..count of the table: the task page and the solution page.
void printWorksheet(int count, const WorksheetTable& table);
// The two pages of a sheet within the open printer job, `betweenPages` run
// after the task page. A `label` ("Bogen 2 von 30") is printed on the task
// page above the name line and heads the solution page.
void printWorksheetPages(int count, const WorksheetTable& table,
                         const std::function<void()>& betweenPages, const std::string& label = "");

// The answer lines of a task from its answer prompt and direct answer:
// text3 with a widened gap, text4 with the answer one blank after "sind".
void worksheetAnswerLines(const std::string& prompt, const std::string& direct, std::string& text3,
                          std::string& text4);

}  // namespace kal
