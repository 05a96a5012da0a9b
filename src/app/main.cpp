// Entry point: picks the front end and runs the program until Alt+X.
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include "app/program.hpp"
#include "platform/backend.hpp"
#include "platform/exit.hpp"
#include "platform/terminal/terminal.hpp"
#include "platform/web/web.hpp"
#include "platform/window_module.hpp"
#include "platform/working_directory.hpp"

namespace {

std::string commandTail(int argc, char** argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) tail += ' ';
        tail += argv[i];
    }
    return tail.substr(std::min(tail.size(), tail.find_first_not_of(' ')));
}

// Started by the web server: the browser. Started from a terminal: the
// terminal. Started without one from a desktop (a desktop entry): the window.
// `error` says why none could open.
std::unique_ptr<kal::platform::Backend> openFrontEnd(std::string& error) {
    if (kal::platform::webFrontEndWanted()) return kal::platform::makeWebBackend(error);
    if (kal::platform::windowFrontEndWanted()) {
        auto window = kal::platform::openWindowFrontEnd(error);
        if (!window) kal::platform::showWindowMessage(error);
        return window;
    }
    return kal::platform::makeTerminalBackend(error);
}

}  // namespace

int main(int argc, char** argv) {
    // A file-size limit makes the write fail (message 61) instead of killing
    // the program with the record lost and the terminal left raw.
    std::signal(SIGXFSZ, SIG_IGN);
    std::string error;
    auto backend = openFrontEnd(error);
    if (!backend) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // A start that cannot open a front end makes no data folder.
    kal::platform::WorkingDirectory directory;
    kal::ProgramFiles files;
    files.program = kal::platform::runningProgramFile();
    if (!kal::platform::enterWorkingDirectory(directory))
        files.unreachableDirectory = directory.path;
    kal::platform::installBackend(backend.get());
    int status = 0;
    try {
        kal::runProgram(commandTail(argc, argv), files);
    } catch (const kal::ProgramExit& exit) {
        status = exit.status;
    }
    kal::platform::installBackend(nullptr);
    backend.reset();
    kal::platform::restoreTerminal();
    return status;
}
