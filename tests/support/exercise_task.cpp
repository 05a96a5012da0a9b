/*
 * Puts one fixed task on the exercise screen by filling the global run, session and screen state
 * and then drawing from it. The width, layout offset, pupil and task are set before the screen is
 * cleared and drawn. The 80-column form draws the same 40-column layout, shifted right between two
 * side bars.
 */
#include "support/exercise_task.hpp"
#include "exercise/task.hpp"

#include <string>

#include "exercise/exercise_screen.hpp"
#include "exercise/run_state.hpp"
#include "screen/globals.hpp"
#include "screen/video.hpp"

namespace kal::test {
namespace {

void setTask() {
    exerciseRun().taskCount = 1;
    currentTask().taskForm = 1;
    currentTask().unit = " kg ";
    currentTask().knownValue = 250;
    currentTask().knownPercent = 20;
    currentTask().targetValue = 0;
    currentTask().targetPercent = 100;
    currentTask().taskLine1 = "250 kg sind 20 %";
    currentTask().taskLine2 = "Wieviel kg sind 100 %";
}

// Twenty columns from 1 and twenty from 61 leave 21 to 60 free for the shifted layout.
void drawSideBars() {
    for (int row = 1; row <= 25; ++row) {
        writeAt(row, 1, std::string(20, '\xb0'));
        writeAt(row, 61, std::string(20, '\xb0'));
    }
}

}  // namespace

void showExerciseTask(int width, bool withTaskLines) {
    setWidth(width);
    screenState().screenWidth = width;
    // Added to each column written below: column 2 stays 2 at width 40 and becomes 22 at width 80.
    screenState().layoutOffset = width == 40 ? 0 : 20;
    session().pupilName = "Tom";
    session().levelName = "leicht";
    session().level = 1;
    setTask();
    setColours(palette().palBlue, palette().palGrey);
    clearScreen();
    if (width == 80) drawSideBars();
    writeAt(1, 1 + screenState().layoutOffset, " KALVIREN V2.4 T. Marno                 ",
            palette().palGrey, palette().palBlue);
    drawExerciseScreen();
    refreshStatus(1);
    // The task is already set in the run here; just its two text lines are left off the screen.
    if (!withTaskLines) return;
    setColours(palette().palBlue, palette().palGrey);
    writeAt(9, 2 + screenState().layoutOffset, currentTask().taskLine1);
    writeAt(10, 2 + screenState().layoutOffset, currentTask().taskLine2);
}

}  // namespace kal::test
