/*
 * Runs the program on the backend installed beforehand: runProgram prepares the shared state once
 * through startUp, then stays in mainLoop, which alternates between the main menu and a run of
 * tasks. The loop has no exit of its own, so control leaves by an exception such as the
 * ProgramExit that the close hook throws. That hook judges a close request by the same run counter
 * and input context that the loop and the screens work with.
 */
#include "app/program.hpp"

#include <fcntl.h>

#include <set>

#include "app/menu.hpp"
#include "exercise/answer.hpp"
#include "exercise/exercise_screen.hpp"
#include "exercise/run_state.hpp"
#include "exercise/task.hpp"
#include "manual/viewer.hpp"
#include "platform/backend.hpp"
#include "platform/cp437.hpp"
#include "platform/devices/files.hpp"
#include "platform/exit.hpp"
#include "print/printer.hpp"
#include "results/hint_setting.hpp"
#include "results/password.hpp"
#include "screen/frames.hpp"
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

using namespace kal::literals;

void choosePalette(const std::string& tail) {
    if (tail == "/f" || tail == "/F")
        setPalette('F');
    else if (tail == "/m" || tail == "/M")
        setPalette('M');
    else
        detectPalette();
}

// An unsaved run outranks the context: even "haupt" then gives false. Without one, "deinname" ends
// the program while `armed` is 1 but not while it is 0.
bool closeEndsProgram(bool runUnsaved, int armed, const std::string& context) {
    if (runUnsaved) return false;
    // Screens that hold no entry of their own; "" is the start-up check.
    static const std::set<std::string> nothingToLose = {"haupt",      "",           "buch.mitte",
                                                        "esc.buch",   "buch.anf",   "buch.ende",
                                                        "stat.namen", "einzel.stat"};
    if (nothingToLose.contains(context)) return true;
    // Before the run's first task the name and level fields end the program
    // with Alt+X, too.
    return armed == 1 && (context == "deinname" || context == "stufenwahl");
}

void showHowToEnd() {
    showNotice(" Beenden: erst Esc, dann im Hauptmenü Alt+X   -- Taste drücken -- "_cp,
               palette().palWhite, palette().palBlue);
}

void installScreenHooks() {
    ToolkitHooks hooks;
    hooks.help = [] { showManual(screenState().screenWidth); };
    hooks.clickMap = applyClickMap;
    hooks.closeRequest = [] {
        // A run is stored when the title screen comes back.
        bool runUnsaved = inputContext().exitKeyArmed == 1 && exerciseRun().taskCount > 0;
        // The throw unwinds through the waiting screen and runProgram to main, which still takes
        // down the backend and restores the terminal.
        if (closeEndsProgram(runUnsaved, inputContext().exitKeyArmed, inputContext().clickContext))
            throw ProgramExit{};
        showHowToEnd();
    };
    installToolkitHooks(std::move(hooks));
}

void startUp(const std::string& commandTail, const ProgramFiles& files) {
    // The hooks come first so that a close request during the start-up check already finds its
    // answer.
    installScreenHooks();
    showCursor(false);
    setCursorShape(6, 7);
    checkProgramFiles("KALVIREN", files);
    classSettings().hints = readHintSetting(AT_FDCWD, platform::pathForFile("kalviren.doc")).on;
    clearNotes();
    screenState().screenSegment = screenSegmentFor(detectAdapter());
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
        if (session().pupilName == "Esc") continue;
        do {
            // Counted before the task is shown, so a close request during the first task already
            // sees a run to lose.
            ++exerciseRun().taskCount;
            refreshStatus(1);
            generateTask(currentTask().taskLine1, currentTask().taskLine2, 0);
            runExercise();
            exerciseRun().continueAnswer = askContinue();
        } while (exerciseRun().continueAnswer != "N");
    }
}

void runProgram(const std::string& commandTail, const ProgramFiles& files) {
    startUp(commandTail, files);
    mainLoop();
}

// Reseeds with the fixed value 1, not from the clock as startUp does, so the random sequence is
// the same after each reset.
void resetProgramState() {
    installScreenHooks();
    palette() = {};
    screenState() = {};
    session() = {};
    inputContext() = {};
    resetVideo();
    exerciseRun() = {};
    classSettings() = {};
    currentTask() = {};
    taskRandom().reseed(1);
    clearNotes();
    disarmIdleTick();
    mouseReset();
    printer::resetPrinter();
    resetPasswordNotice();
}

}  // namespace kal
