// Entry point: picks the front end and runs the program until Alt+X.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>

#include "app/program.hpp"
#include "platform/backend.hpp"
#include "platform/terminal.hpp"
#include "screen/exit.hpp"

namespace {

std::string commandTail(int argc, char** argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) tail += ' ';
        tail += argv[i];
    }
    return tail.substr(std::min(tail.size(), tail.find_first_not_of(' ')));
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    auto backend = kal::platform::makeTerminalBackend(error);
    if (!backend) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    kal::platform::installBackend(backend.get());
    int status = 0;
    try {
        kal::runProgram(commandTail(argc, argv));
    } catch (const kal::ProgramExit& exit) {
        status = exit.status;
    }
    kal::platform::installBackend(nullptr);
    backend.reset();
    kal::platform::restoreTerminal();
    return status;
}
