// Load on the browser's server: N scripted pupils over loopback WebSockets,
// each working exercise runs at a pupil's pace to its result file, against a
// running kalviren-web. Prints the key-to-update latency (p50, p99), the
// server's and the programs' processor time, the memory of a session (PSS of
// its program plus its share of the server's), beside a terminal session of
// the same program, and then checks every record of the class directory.
// Figures only, no pass or fail: scripts/bench.sh prints the goals beside.
//
//   web_load --port P --klasse /NAME/ --server-pid PID --directory DIR
//            [--pupils N] [--runs R] [--key-ms 300] [--burst 10] [--pause-ms 1500]
//            [--program build/bin/kalviren]
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/web_pupils.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct Arguments {
    unsigned short port = 0;
    std::string prefix = "/";
    pid_t server = -1;
    std::string directory, program;
    int pupils = 100, runs = 2, keyMs = 300, burst = 10, pauseMs = 1500;
};

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Proportional set size in KiB; -1 when it cannot be read.
long pssKilobytes(pid_t pid) {
    std::istringstream in(readText("/proc/" + std::to_string(pid) + "/smaps_rollup"));
    std::string key;
    long value = 0;
    while (in >> key) {
        if (key == "Pss:" && in >> value) return value;
        in.ignore(1 << 20, '\n');
    }
    return -1;
}

// Processor time so far in nanoseconds, from the scheduler's own account
// (clock ticks are too coarse for a program that handles a key in microseconds).
long long cpuNanoseconds(pid_t pid) {
    std::istringstream in(readText("/proc/" + std::to_string(pid) + "/schedstat"));
    long long ns = 0;
    in >> ns;
    return ns;
}

std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string stat = readText(entry.path().string() + "/stat");
        auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream in(stat.substr(close + 2));
        std::string state;
        pid_t ppid = 0;
        if (in >> state >> ppid && ppid == parent) found.push_back(std::stoi(name));
    }
    return found;
}

struct Sample {
    Clock::time_point at;
    long long serverNs = 0, driverNs = 0;
    std::map<pid_t, long long> programNs;
    long serverPss = 0;
    std::vector<long> programPss;
};

Sample sample(pid_t server, bool memory) {
    Sample s;
    s.at = Clock::now();
    s.serverNs = cpuNanoseconds(server);
    for (pid_t pid : childrenOf(server)) {
        s.programNs[pid] = cpuNanoseconds(pid);
        if (memory) s.programPss.push_back(pssKilobytes(pid));
    }
    if (memory) s.serverPss = pssKilobytes(server);
    s.driverNs = cpuNanoseconds(getpid());
    return s;
}

// A terminal session of the same program at its main menu: its PSS.
long terminalSessionPss(const std::string& program, const std::string& directory) {
    int master = -1;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) return -1;
    if (pid == 0) {
        if (chdir(directory.c_str()) != 0) _exit(126);
        const char* env[] = {"TERM=xterm-256color", "LANG=C.UTF-8", "PATH=/usr/bin:/bin", nullptr};
        execle(program.c_str(), program.c_str(), nullptr, env);
        _exit(127);
    }
    // Reads what it draws for a while, as a terminal would.
    auto until = Clock::now() + std::chrono::seconds(2);
    char buffer[4096];
    while (Clock::now() < until) {
        fd_set in;
        FD_ZERO(&in);
        FD_SET(master, &in);
        timeval wait{0, 100000};
        if (select(master + 1, &in, nullptr, nullptr, &wait) > 0 &&
            read(master, buffer, sizeof buffer) <= 0)
            break;
    }
    long pss = pssKilobytes(pid);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(master);
    return pss;
}

bool parse(int argc, char** argv, Arguments& a) {
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string name = argv[i], value = argv[i + 1];
        if (name == "--port")
            a.port = static_cast<unsigned short>(std::atoi(value.c_str()));
        else if (name == "--klasse")
            a.prefix = value;
        else if (name == "--server-pid")
            a.server = std::atoi(value.c_str());
        else if (name == "--directory")
            a.directory = value;
        else if (name == "--program")
            a.program = std::filesystem::absolute(value).string();
        else if (name == "--pupils")
            a.pupils = std::atoi(value.c_str());
        else if (name == "--runs")
            a.runs = std::atoi(value.c_str());
        else if (name == "--key-ms")
            a.keyMs = std::atoi(value.c_str());
        else if (name == "--burst")
            a.burst = std::atoi(value.c_str());
        else if (name == "--pause-ms")
            a.pauseMs = std::atoi(value.c_str());
        else
            return false;
    }
    return a.port != 0 && a.server > 0 && !a.directory.empty();
}

}  // namespace

int main(int argc, char** argv) {
    Arguments a;
    if (!parse(argc, argv, a)) {
        std::fprintf(stderr,
                     "Aufruf: web_load --port P --klasse /NAME/ --server-pid PID --directory DIR "
                     "[--pupils N] [--runs R] [--key-ms MS] [--burst N] [--pause-ms MS] "
                     "[--program PATH]\n");
        return 2;
    }
    kal::test::PupilOptions options;
    options.port = a.port;
    options.prefix = a.prefix;
    options.pupils = a.pupils;
    options.runs = a.runs;
    options.keyInterval = std::chrono::milliseconds(a.keyMs);
    options.burst = a.burst;
    options.pause = std::chrono::milliseconds(a.pauseMs);
    options.screenTimeout = std::chrono::seconds(120);
    Sample first, last;
    bool sampled = false;
    // The first sample reads /proc for every program while the pupils type:
    // off the pupils' thread, so that it never delays their keys. At the
    // second they all wait at the menu.
    std::future<Sample> firstSample;
    options.allInTask = [&] {
        firstSample = std::async(std::launch::async, [&] { return sample(a.server, false); });
    };
    options.allDone = [&] {
        first = firstSample.get();
        last = sample(a.server, true);
        sampled = true;
    };
    auto started = Clock::now();
    kal::test::PupilReport report = kal::test::runPupils(options);
    double wall = std::chrono::duration<double>(Clock::now() - started).count();

    int refused = 0, failed = 0, runs = 0;
    std::string firstFailure;
    for (const auto& p : report.pupils) {
        runs += p.runsStored;
        if (p.refused)
            ++refused;
        else if (!p.failure.empty()) {
            ++failed;
            if (firstFailure.empty()) firstFailure = p.name + ": " + p.failure;
        }
    }
    std::printf(
        "  pupils %d: %d worked through, %d refused (no room), %d failed; %d runs in %.0f s\n",
        a.pupils, a.pupils - refused - failed, refused, failed, runs, wall);
    if (!firstFailure.empty()) std::printf("  first failure: %s\n", firstFailure.c_str());
    std::printf(
        "  key to update, the class at work: p50 %.2f ms, p99 %.2f ms over %zu keys (goal: p99 "
        "under 5 ms)\n",
        kal::test::quantile(report.workingLatencyMs, 0.5),
        kal::test::quantile(report.workingLatencyMs, 0.99), report.workingLatencyMs.size());
    std::printf(
        "  key to update, all keys (the start of %d programs included): p50 %.2f ms, p99 %.2f "
        "ms over %zu keys (%d without an update)\n",
        a.pupils, kal::test::quantile(report.latencyMs, 0.5),
        kal::test::quantile(report.latencyMs, 0.99), report.latencyMs.size(),
        report.keysWithoutUpdate);
    if (sampled) {
        double seconds = std::chrono::duration<double>(last.at - first.at).count();
        long long programNs = 0;
        for (const auto& [pid, ns] : last.programNs) {
            auto before = first.programNs.find(pid);
            programNs += ns - (before == first.programNs.end() ? 0 : before->second);
        }
        auto percent = [&](long long ns) {
            return 100.0 * static_cast<double>(ns) / 1e9 / seconds;
        };
        if (seconds > 0)
            std::printf(
                "  CPU over %.0f s of work: server %.1f %% of a core, the %zu programs %.1f %% "
                "together, this driver's one thread %.1f %%\n",
                seconds, percent(last.serverNs - first.serverNs), last.programNs.size(),
                percent(programNs), percent(last.driverNs - first.driverNs));
        long sum = 0;
        int counted = 0;
        for (long pss : last.programPss)
            if (pss >= 0) sum += pss, ++counted;
        if (counted > 0) {
            double program = static_cast<double>(sum) / counted;
            double share = static_cast<double>(last.serverPss) / counted;
            std::printf(
                "  memory per session: %.0f KiB PSS (program %.0f + server's share %.0f of %ld; "
                "goal: "
                "under 1024)\n",
                program + share, program, share, last.serverPss);
        }
    }
    if (!a.program.empty()) {
        long terminal = terminalSessionPss(a.program, a.directory);
        if (terminal >= 0)
            std::printf("  beside: a terminal session of the program at its menu, %ld KiB PSS\n",
                        terminal);
    }
    // The programs have ended (Alt+X); their last records are on disk.
    auto check = kal::test::checkResultFiles(a.directory);
    std::printf(
        "  records: %d in %zu files read back, %zu not whole or in a wrong file (%d runs stored; "
        "goal: 0)\n",
        check.records, check.recordsPerFile.size(), check.problems.size(), runs);
    for (std::size_t i = 0; i < check.problems.size() && i < 5; ++i)
        std::printf("    %s\n", check.problems[i].c_str());
    return 0;
}
