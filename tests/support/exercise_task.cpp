#include "support/exercise_task.hpp"

#include <string>

#include "exercise/exercise_screen.hpp"
#include "exercise/run_state.hpp"
#include "screen/globals.hpp"
#include "screen/video.hpp"

namespace kal::test {
namespace {

void setTask() {
    taskCount = 1;
    taskForm = 1;
    unit = " kg ";
    knownValue = 250;
    knownPercent = 20;
    targetValue = 0;
    targetPercent = 100;
    taskLine1 = "250 kg sind 20 %";
    taskLine2 = "Wieviel kg sind 100 %";
}

void drawSideBars() {
    for (int row = 1; row <= 25; ++row) {
        writeAt(row, 1, std::string(20, '\xb0'));
        writeAt(row, 61, std::string(20, '\xb0'));
    }
}

}  // namespace

void showExerciseTask(int width, bool withTaskLines) {
    setWidth(width);
    screenWidth = width;
    layoutOffset = width == 40 ? 0 : 20;
    pupilName = "Tom";
    levelName = "leicht";
    level = 1;
    setTask();
    setColours(palBlue, palGrey);
    clearScreen();
    if (width == 80) drawSideBars();
    writeAt(1, 1 + layoutOffset, " KALVIREN V2.4 T. Marno                 ", palGrey, palBlue);
    drawExerciseScreen();
    refreshStatus(1);
    if (!withTaskLines) return;
    setColours(palBlue, palGrey);
    writeAt(9, 2 + layoutOffset, taskLine1);
    writeAt(10, 2 + layoutOffset, taskLine2);
}

}  // namespace kal::test
