// One pupil's program reduced to its appends, for tests with many real
// processes in one directory:
//   append_probe NAME NUMBER COUNT
// waits until its standard input closes (so that all start at once), then
// appends COUNT records of the pupil NAME, with `total` NUMBER and `aborted`
// 0, 1, ... COUNT-1, so that every record is known. Exit 0 when every append
// went through without a notice.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "exercise/run_state.hpp"
#include "platform/backend.hpp"
#include "results/result_file.hpp"
#include "screen/globals.hpp"
#include "support/headless.hpp"

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    char byte;
    while (read(STDIN_FILENO, &byte, 1) > 0) {
    }
    kal::platform::HeadlessBackend backend;
    kal::platform::installBackend(&backend);
    kal::session().pupilName = argv[1];
    kal::session().levelName = "mittel";
    kal::exerciseRun().runStart = "10:02";
    kal::exerciseRun().taskCount = std::atoi(argv[2]);
    kal::exerciseRun().correctCount = 0;
    int count = std::atoi(argv[3]);
    try {
        for (int i = 0; i < count; ++i) {
            kal::exerciseRun().abortedCount = i;
            kal::appendResultRecord();
        }
    } catch (...) {
        // A notice waited for a key: an append failed.
        std::fprintf(stderr, "append_probe %s: %s\n", argv[2],
                     kal::screenState().noticeText.c_str());
        return 3;
    }
    return 0;
}
