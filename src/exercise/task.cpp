/*
 * Replaces the shared current task with one drawn for the session's level, copies its two lines to
 * the caller and shows them if asked.
 */
#include "exercise/task.hpp"

#include "screen/globals.hpp"
#include "screen/mouse.hpp"
#include "screen/video.hpp"

namespace kal {

namespace {

void showTaskLines() {
    mouseHide();
    setColours(palette().palBlue, palette().palGrey);
    const Task& task = currentTask();
    // Form 5 leaves row 9 as it was, so only its second line appears.
    if (task.taskForm != 5) writeAt(9, 2 + screenState().layoutOffset, task.taskLine1);
    writeAt(10, 2 + screenState().layoutOffset, task.taskLine2);
}

}  // namespace

void generateTask(std::string& line1, std::string& line2, int displayFlag) {
    Task& task = currentTask();
    task = drawTask(taskRandom(), session().level);
    line1 = task.taskLine1;
    line2 = task.taskLine2;
    if (displayFlag == 0) showTaskLines();
}

}  // namespace kal
