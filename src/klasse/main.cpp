// kalviren-klasse: the teacher's tool for a class directory.
#include <signal.h>

#include <string>
#include <vector>

#include "klasse/commands.hpp"

int main(int argc, char** argv) {
    // A file-size limit makes a write fail instead of ending the program.
    signal(SIGXFSZ, SIG_IGN);
    return kal::klasse::runCommandLine(std::vector<std::string>(argv + 1, argv + argc));
}
