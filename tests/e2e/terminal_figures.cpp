// Figures of the terminal front end, printed for people to read: time from the
// start to the menu, processor time while the menu waits, bytes sent for one
// typed character, peak memory. No pass or fail.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "pty_session.hpp"

namespace {

double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// Returns 1 only when the menu fails to appear within ten seconds; the results of the later waits
// are not checked. The idle measurement has to come before any typing.
int main(int argc, char** argv) {
    double idleSeconds = argc > 1 ? std::atof(argv[1]) : 60;
    using kal::e2e::PtySession;

    double started = now();
    auto session = PtySession::startProgram();
    // Polls in 1 ms steps instead of using waitForText, whose quiet period of 40 ms would be added
    // to the start time.
    while (session->text(15, 28, 29) != "- P R O Z E N T R E C H N E N") {
        session->readOutput(0.001);
        if (now() - started > 10) {
            std::fprintf(stderr, "the menu did not appear\n");
            return 1;
        }
    }
    double menuAt = now();
    session->settle();
    std::printf("start to menu on screen:           %8.1f ms\n", (menuAt - started) * 1000);
    std::printf("bytes sent for the first screen:   %8zu\n", session->output().size());

    double cpuBefore = kal::e2e::processCpuSeconds(session->pid());
    // A predicate that never holds makes this last the full idle time while output is still
    // drained.
    session->waitFor([] { return false; }, idleSeconds);
    double cpuUsed = kal::e2e::processCpuSeconds(session->pid()) - cpuBefore;
    // For example, 0.012 s used in 60 s prints as 0.0200 %.
    std::printf(
        "processor time, menu waiting %.0f s: %7.3f s = %.4f %% of one core"
        " (counted in steps of %.3f s)\n",
        idleSeconds, cpuUsed, 100.0 * cpuUsed / idleSeconds,
        1.0 / static_cast<double>(sysconf(_SC_CLK_TCK)));

    session->type("1");
    session->waitForText(15, 12, "Gib bitte deinen Namen ein :");
    session->settle();
    // Settled before and after the key, so the difference holds the answer to "T" and no remains
    // of the prompt.
    std::size_t before = session->output().size();
    session->type("T");
    session->waitForText(15, 41, "T");
    session->settle();
    std::printf("bytes sent for one typed character: %7zu\n", session->output().size() - before);

    session->unichar('x', VTERM_MOD_ALT);
    // Peak memory and total processor time come from reaping the child, so the program must have
    // ended first.
    auto exit = session->waitExit();
    std::printf("peak memory (max RSS):             %8ld KiB\n", exit.maxRssKilobytes);
    std::printf("processor time over the whole run: %8.3f s\n", exit.cpuSeconds);
    return 0;
}
