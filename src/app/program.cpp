#include "app/program.hpp"

#include "app/menu.hpp"
#include "exercise/answer.hpp"
#include "exercise/exercise_screen.hpp"
#include "exercise/run_state.hpp"
#include "exercise/task.hpp"
#include "platform/printer.hpp"
#include "results/password.hpp"
#include "screen/globals.hpp"
#include "screen/idle.hpp"
#include "screen/input.hpp"
#include "screen/mouse.hpp"
#include "screen/video.hpp"
#include "startup_check/check.hpp"
#include "tools/notepad.hpp"

namespace kal {

void choosePalette(const std::string& tail) {
    if (tail == "/f" || tail == "/F")
        setPalette('F');
    else if (tail == "/m" || tail == "/M")
        setPalette('M');
    else
        detectPalette();
}

void startUp(const std::string& commandTail) {
    showCursor(false);
    setCursorShape(6, 7);
    checkProgramFiles("KALVIREN");
    clearNotes();
    screenSegment = screenSegmentFor(detectAdapter());
    choosePalette(commandTail);
    seedTaskRandomFromClock();
    armIdleTick();
    markActivity();
    mouseReset();
    mouseMoveTo(72, 70);
}

void mainLoop() {
    for (;;) {
        showMainMenu();
        if (pupilName == "Esc") continue;
        do {
            ++taskCount;
            refreshStatus(1);
            generateTask(taskLine1, taskLine2, 0);
            runExercise();
            continueAnswer = askContinue();
        } while (continueAnswer != "N");
    }
}

void runProgram(const std::string& commandTail) {
    startUp(commandTail);
    mainLoop();
}

void resetProgramState() {
    resetScreenGlobals();
    resetVideo();
    resetRunState();
    taskRandom().reseed(1);
    clearNotes();
    disarmIdleTick();
    mouseReset();
    printer::resetPrinter();
    resetPasswordNotice();
}

}  // namespace kal
