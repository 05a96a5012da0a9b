#include "app/program.hpp"

#include "app/menu.hpp"
#include "exercise/answer.hpp"
#include "exercise/exercise_screen.hpp"
#include "exercise/run_state.hpp"
#include "exercise/task.hpp"
#include "manual/viewer.hpp"
#include "platform/backend.hpp"
#include "platform/exit.hpp"
#include "print/printer.hpp"
#include "screen/globals.hpp"
#include "screen/hooks.hpp"
#include "screen/idle.hpp"
#include "screen/input.hpp"
#include "screen/mouse.hpp"
#include "screen/video.hpp"
#include "startup_check/check.hpp"
#include "tools/clickmaps.hpp"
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

bool closeEndsProgram(int armed, const std::string& context) {
    if (context == "haupt") return true;
    // The name and level fields end the program with Alt+X before the run
    // holds any task; the answer field would lose the run, so it refuses.
    return armed == 1 && (context == "deinname" || context == "stufenwahl");
}

void installScreenHooks() {
    ToolkitHooks hooks;
    hooks.help = [] { showManual(screenWidth); };
    hooks.clickMap = applyClickMap;
    hooks.closeRequest = [] {
        if (closeEndsProgram(exitKeyArmed, clickContext)) throw ProgramExit{};
        platform::backend().bell();
    };
    installToolkitHooks(std::move(hooks));
}

void startUp(const std::string& commandTail, const ProgramFiles& files) {
    installScreenHooks();
    showCursor(false);
    setCursorShape(6, 7);
    checkProgramFiles("KALVIREN", files);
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

void runProgram(const std::string& commandTail, const ProgramFiles& files) {
    startUp(commandTail, files);
    mainLoop();
}

void resetProgramState() {
    installScreenHooks();
    resetScreenGlobals();
    resetVideo();
    resetRunState();
    taskRandom().reseed(1);
    clearNotes();
    disarmIdleTick();
    mouseReset();
    printer::resetPrinter();
}

}  // namespace kal
