#pragma once
// Starting one session's program: fork and exec, no shell, in the class
// directory, with the web front end on an inherited socket as descriptor 3,
// a fixed environment, no other descriptors and limits on what it may use.
#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace kal::web {

struct ProgramLimits {
    rlim_t addressSpace = 0;  // bytes; 0 leaves it as it is
    rlim_t cpuSeconds = 0;
    rlim_t processes = 0;  // counted over the user's processes, not this program's
    rlim_t fileSize = 0;   // bytes
};

// The limits for a server of at most `sessions` programs at once.
ProgramLimits limitsFor(int sessions);

struct StartedProgram {
    pid_t pid = -1;   // -1 when it could not be started (errno says why)
    int socket = -1;  // the server's end, close-on-exec and non-blocking
};

// The environment every program gets, and nothing else.
std::vector<std::string> programEnvironment(const std::string& directory);

// Starts `program` in `directory`. The child closes every descriptor but
// 0 and 1 (on /dev/null), 2 (the server's error output) and 3.
StartedProgram startProgram(const std::string& program, const std::string& directory,
                            const ProgramLimits& limits);

// The program beside the running server, else the installed one.
std::string defaultProgram();

// Whether a wait status is a normal end: exit 0, or the status the program
// gives when its page has gone for good (as at a hang-up).
bool normalEnd(int waitStatus);

}  // namespace kal::web
