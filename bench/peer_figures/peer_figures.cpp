// Figures of the program beside a peer terminal program doing the same kind of
// work (dialog with an input box) and beside the harness's floor (a program
// that only echoes), all in a pseudo-terminal read through a terminal
// emulator, in interleaved runs. Prints one table with the goals beside the
// medians; its exit status says only whether the measuring itself worked.
//
//   peer_figures [--runs N] [--keys N] [--idle S] [--ticker S]
//                [--saver shift|real|off] [--saver-seconds S] [--peer PATH] [--floor PATH]
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pty_session.hpp"

namespace {

using kal::e2e::processCpuSeconds;
using kal::e2e::PtySession;
using kal::e2e::SessionOptions;

// The defaults of a plain run; parse() overwrites them flag by flag. The keys are shared out over
// the runs: 405 / 9 gives 45 echo keys in each session.
struct Options {
    int runs = 9;
    int keys = 405;  // echo keys over all runs
    double idleSeconds = 62;
    double tickerSeconds = 10;
    std::string saver = "shift";  // shift: clocks jump ahead; real: 200 s of real idling; off
    double saverSeconds = 30;
    std::string peer = "/usr/bin/dialog";
    std::string floor;  // the harness's floor program
    std::string shim;   // the time-shift library
};

// The steady clock never jumps when the system time is set, so differences between two calls are
// true durations in seconds.
double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// One read of the harness: returns as soon as output arrives, or after 40 ms.
bool pumpOnce(PtySession& s) {
    // The condition passed to waitFor always holds and so tells nothing; whether output came is
    // seen from the growth of the buffer.
    std::size_t before = s.output().size();
    s.waitFor([] { return true; }, 0);
    return s.output().size() != before;
}

// Reads until the program has sent nothing for `quiet` seconds.
void quietFor(PtySession& s, double quiet, double limit = 10) {
    // `last` starts at the present, so even a silent program costs the full `quiet` time. `limit`
    // ends the wait for a program that never stops sending, such as one with a running animation.
    double start = now(), last = now();
    while (now() - last < quiet && now() - start < limit)
        if (pumpOnce(s)) last = now();
}

// Keeps reading instead of sleeping: a program whose terminal buffer fills up would block in
// write, and its CPU and byte figures would then be too low.
void readFor(PtySession& s, double seconds) {
    double end = now() + seconds;
    while (now() < end) pumpOnce(s);
}

// Waits until `shown` holds and the program has finished that screen.
bool waitUntil(PtySession& s, const std::function<bool()>& shown, double seconds) {
    // The limit covers the wait for the condition; the quiet period after it can run past the
    // limit.
    double end = now() + seconds;
    while (now() < end) {
        pumpOnce(s);
        if (!shown()) continue;
        quietFor(s, 0.2);
        // Checked again because the text may have been painted over while the rest of the screen
        // arrived. If so, the loop goes on waiting.
        if (shown()) return true;
    }
    return shown();
}

bool rowHas(const PtySession& s, int row, const std::string& text) {
    return s.rowText(row).find(text) != std::string::npos;
}

// Every cell with its colours and attributes, to count the cells a key changes.
std::vector<kal::e2e::Cell> cellsOf(const PtySession& s, int rows, int columns) {
    // Rows and columns count from 1. Cell (r, c) lands at index (r - 1) * columns + c - 1, so two
    // snapshots can be compared by index only if both used the same size.
    std::vector<kal::e2e::Cell> cells;
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= columns; ++c) cells.push_back(s.cell(r, c));
    return cells;
}

// Colours are compared by their red, green and blue values. A cell rewritten with the same content
// counts as unchanged, even though bytes were sent for it.
bool sameCell(const kal::e2e::Cell& a, const kal::e2e::Cell& b) {
    auto sameColour = [](const kal::e2e::CellColour& x, const kal::e2e::CellColour& y) {
        return x.red == y.red && x.green == y.green && x.blue == y.blue;
    };
    return a.glyph == b.glyph && sameColour(a.fg, b.fg) && sameColour(a.bg, b.bg) &&
           a.bold == b.bold && a.blink == b.blink && a.reverse == b.reverse;
}

// An ASCII letter takes 1 byte, U+00E4 takes 2 and a braille pattern such as U+2840 takes 3. An
// empty cell with glyph 0 counts as 1.
int utf8Length(char32_t c) {
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

struct Output {
    double bytes = 0;      // sent to the terminal
    double cellBytes = 0;  // UTF-8 bytes of the cells that changed
    int cells = 0;
};

// What one action sends, against what it changes on the screen.
Output outputOf(PtySession& s, const std::function<void()>& action, int rows = 25,
                int columns = 80) {
    // Drains what is still on its way, so that earlier output is not charged to the action.
    quietFor(s, 0.2);
    auto before = cellsOf(s, rows, columns);
    // Has to be read after the drain and before the action; the byte count is the growth from
    // here.
    std::size_t sent = s.output().size();
    action();
    quietFor(s, 0.3);
    Output out;
    out.bytes = static_cast<double>(s.output().size() - sent);
    auto after = cellsOf(s, rows, columns);
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (sameCell(before[i], after[i])) continue;
        ++out.cells;
        out.cellBytes += utf8Length(after[i].glyph);
    }
    return out;
}

// Seconds from the start to the screen it then keeps: the first moment the
// screen looked as it did once the program had been quiet for half a second.
double timeToFirstScreen(PtySession& s, double started) {
    // One entry per read that brought output: the time and the whole screen at that time.
    std::vector<std::pair<double, std::string>> screens;
    double last = now();
    // Ends after half a second of silence, or 15 s after the start. A program that sends nothing
    // in the first half second leaves the list empty and yields -1, which the medians leave out.
    while (now() - last < 0.5 && now() - started < 15) {
        if (!pumpOnce(s)) continue;
        last = now();
        screens.emplace_back(last, s.screenDump());
    }
    if (screens.empty()) return -1;
    // Later output that does not alter the picture is not counted. With screen A at 12 ms, B at 20
    // ms and B again at 31 ms, the result is 20 ms.
    for (const auto& [at, screen] : screens)
        if (screen == screens.back().second) return at - started;
    return -1;
}

// Processor time per second of wall time, as a percentage of one core.
double cpuPercent(PtySession& s, double seconds, double* bytesPerSecond = nullptr) {
    // Baseline for the optional byte rate, which covers the same stretch as the CPU figure.
    std::size_t sent = s.output().size();
    double c0 = processCpuSeconds(s.pid()), t0 = now();
    readFor(s, seconds);
    double c1 = processCpuSeconds(s.pid()), t1 = now();
    if (bytesPerSecond) *bytesPerSecond = static_cast<double>(s.output().size() - sent) / (t1 - t0);
    // Divides by the time really spent, since the last read can overrun `seconds`. 0.05 s of CPU
    // time in 10 s gives 0.5 %.
    return 100.0 * (c1 - c0) / (t1 - t0);
}

// The full redraw after the terminal grows from 80 x 25 to 100 x 30: the least
// of three, because the harness signals each resize twice (TIOCSWINSZ and
// kill) and a program may repaint once for each signal.
Output redrawAfterResize(PtySession& s) {
    Output least;
    // Marks that no round has been taken yet, so the first one is always accepted.
    least.bytes = -1;
    for (int round = 0; round < 3; ++round) {
        auto out = outputOf(
            s, [&] { s.resize(30, 100); }, 30, 100);
        if (least.bytes < 0 || out.bytes < least.bytes) least = out;
        // Back to 80 x 25 before the next round, so that each measures the same growth. The redraw
        // for shrinking is drained here and not counted, and the caller gets its session back at
        // the old size.
        s.resize(25, 80);
        quietFor(s, 0.3);
    }
    return least;
}

// Times from a key written to the terminal to the first change on the screen,
// appended to `times`.
void echoLatency(PtySession& s, int keys, std::vector<double>& times) {
    // Even steps type an 'a' and odd ones delete it, so the field never grows by more than one
    // character, however many keys are sent. An odd number of keys leaves one 'a' behind.
    for (int i = 0; i < keys; ++i) {
        // Lets the previous key's output finish; otherwise its tail would pass for the echo of the
        // next key.
        quietFor(s, 0.03);
        std::string before = s.screenDump();
        // Taken before the key is written, so the time includes the way through the
        // pseudo-terminal in both directions.
        double t0 = now();
        if (i % 2 == 0)
            s.unichar('a');
        else
            s.key(VTERM_KEY_BACKSPACE);
        while (now() - t0 < 2 && s.screenDump() == before) pumpOnce(s);
        // A key without a visible effect within 2 s adds nothing, so there can be fewer times than
        // keys. The table prints the number really collected.
        if (s.screenDump() != before) times.push_back(now() - t0);
    }
}

// Takes a copy because sorting reorders it. An even count averages the middle pair: 3, 1, 2, 10
// gives 2.5. An empty list gives -1, which number() shows as "-".
double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    // Picks a measured value without interpolating: 405 times and p = 0.9 give index 364 of the
    // sorted list. The min keeps p = 1 inside the vector.
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// Voluntary and forced context switches of every thread of a process: how often
// it was woken.
long wakeUps(pid_t pid) {
    // The kernel counts from the start of each thread, so callers take two readings and subtract.
    long total = 0;
    // With an error code, a process that has ended yields 0 here instead of an exception.
    std::error_code error;
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (std::filesystem::directory_iterator it(tasks, error), end; !error && it != end;
         it.increment(error)) {
        // A thread that ended after the listing has no readable status file and simply adds
        // nothing.
        std::ifstream status(it->path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("voluntary_ctxt_switches:") ||
                line.starts_with("nonvoluntary_ctxt_switches:"))
                total += std::atol(line.substr(line.find(':') + 1).c_str());
    }
    return total;
}

// The shared objects a process has mapped.
int sharedObjects(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    // A library appears on one line of maps per mapped segment; the set of full paths counts it
    // once.
    std::set<std::string> objects;
    for (std::string line; std::getline(maps, line);) {
        // Only mappings backed by a path contain a slash; the heap, the stack and anonymous memory
        // are skipped.
        auto at = line.find('/');
        if (at == std::string::npos) continue;
        std::string name = std::filesystem::path(line.substr(at)).filename().string();
        // Accepts names such as "x.so" and "libc.so.6", the dynamic loader among them, but not the
        // executable itself.
        if (name.ends_with(".so") || name.find(".so.") != std::string::npos)
            objects.insert(line.substr(at));
    }
    return static_cast<int>(objects.size());
}

// ---------------------------------------------------------------------------
// The program's exercise screen, read and solved through the terminal.

// A text row of the 40-column page: every cell is two terminal columns wide.
std::string narrowRow(const PtySession& s, int row, int columns = 40) {
    std::string out;
    // Page column n begins at terminal column 2n - 1, so column 1 is read at 1 and column 30 at
    // 59.
    for (int col = 1; col <= columns; ++col) out += s.text(row, 2 * col - 1, 1);
    return out;
}

std::vector<double> numbersIn(const std::string& text) {
    // Static, because building a std::regex is costly. It knows digits and a decimal point but no
    // sign, so "7.5 %" gives 7.5.
    static const std::regex number("[0-9]+(\\.[0-9]+)?");
    std::vector<double> out;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), number);
         it != std::sregex_iterator(); ++it)
        out.push_back(std::stod(it->str()));
    return out;
}

// The answer of a task of level 1 from its two lines (unit text m² has no digit).
std::optional<std::string> answerOf(const std::string& line1, const std::string& line2) {
    // How many numbers each line holds decides which kind of task it is; other combinations return
    // nothing, and solveTask() reports them.
    auto a = numbersIn(line1), b = numbersIn(line2);
    bool rate = line2.find("Wieviel %") != std::string::npos;
    double value;
    // The order matters: the rate task and the last case both have two numbers above and one
    // below, so the rate task must be tested first. Numbers 5 and 20 above with none below give 20
    // / 5 * 100 = 400; none above with 15 and 300 below give 45. In the last case 40 and 100 above
    // with 25 below give 10.
    if (b.empty() && a.size() == 2)
        value = a[1] / a[0] * 100;  // P % Zinsen sind V DM
    else if (a.empty() && b.size() == 2)
        value = b[1] * b[0] / 100;  // Berechne q % von V
    else if (rate && a.size() == 2 && b.size() == 1)
        value = a[0] / a[1] * b[0];  // P % sind V, wieviel % sind W
    else if (a.size() == 1 && b.size() == 1)
        value = a[0] * b[0] / 100;  // Kapital V, q % Zinsen
    else if (a.size() == 2 && b.size() == 1)
        value = a[1] == 100 ? a[0] * b[0] / 100 : a[0] / a[1] * 100;
    else
        return std::nullopt;
    int decimals = rate ? 1 : 2;
    double scale = std::pow(10.0, decimals);
    char text[64];
    // Rounded before printing because printf alone takes an exact half to the even digit: 0.125
    // becomes 0.13 this way, but would print as 0.12.
    std::snprintf(text, sizeof text, "%.*f", decimals, std::round(value * scale) / scale);
    std::string s = text;
    // The fixed decimals guarantee a point, and the stripping stops there, so zeros before it
    // survive: 12.50 becomes 12.5, and 100.00 becomes "100." and then 100.
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    return s;
}

// ---------------------------------------------------------------------------

// What one session of a program gave.
struct Session {
    // -1 stands for not measured here and in maxRss; Figures::all() and rss() filter such values
    // out.
    double start = -1;
    std::vector<double> keyBytes, narrowKeyBytes;
    long maxRss = -1;
};

// All results of one program. main() keeps one each for the program, the peer and the floor, and
// the measuring functions fill them in. Fields that stay at -1 were not measured and are printed
// as "-".
struct Figures {
    std::vector<Session> sessions;
    std::vector<double> echo;
    Output line, resize;
    double menuBytes = -1, exerciseBytes = -1, detailBytes = -1;
    int objects = -1;
    double idleCpu = -1, idleBytes = -1;
    long idleWakeUps = -1, windowWakeUps = -1;
    double tickerCpu = -1, tickerBytes = -1, saverCpu = -1, saverBytes = -1, saverDots = -1;
    double fixedSaverBytes = -1, fixedSaverDots = -1;  // seeds 1, 2, 3: the same frames every run
    std::string saverHow;
    std::vector<std::string> problems;

    // The pointer to member chooses which figure to collect from the sessions. Failed measurements
    // are dropped, so the result can be shorter than the list of sessions.
    std::vector<double> all(double Session::*figure) const {
        std::vector<double> v;
        for (const auto& s : sessions)
            if (s.*figure >= 0) v.push_back(s.*figure);
        return v;
    }
    std::vector<double> rss() const {
        std::vector<double> v;
        for (const auto& s : sessions)
            if (s.maxRss >= 0) v.push_back(static_cast<double>(s.maxRss));
        return v;
    }
    // Joins the samples of all sessions into one series, so the median is taken over single keys
    // and not over session medians: nine sessions of five keys give 45 values.
    std::vector<double> keys(std::vector<double> Session::*figure) const {
        std::vector<double> v;
        for (const auto& s : sessions) v.insert(v.end(), (s.*figure).begin(), (s.*figure).end());
        return v;
    }
    void problem(const std::string& p) {
        // The same trouble tends to come back in every run, so each text is kept once.
        if (std::find(problems.begin(), problems.end(), p) == problems.end()) problems.push_back(p);
    }
};

// The heading in row 15 is the sign of the main menu for every wait that ends there.
bool menuShown(const PtySession& s) {
    return rowHas(s, 15, "- P R O Z E N T R E C H N E N");
}

// Each character is its own outputOf() action, so its bytes are known singly. This costs at least
// half a second of quiet per key.
void typeEach(PtySession& s, const std::string& keys, std::vector<double>& bytes) {
    // The cast keeps a byte above 127 from turning into a negative number where char is signed.
    for (char c : keys)
        bytes.push_back(outputOf(s, [&] { s.unichar(static_cast<unsigned char>(c)); }).bytes);
}

// The solved task runs the praise ticker until a key.
void solveTask(const Options& o, PtySession& s, Figures& f, bool measure, const std::string& line1,
               const std::string& line2) {
    // Worked out from the lines read earlier, before the keys below change the screen.
    auto answer = answerOf(line1, line2);
    s.type("E");
    bool box = waitUntil(
        s, [&] { return narrowRow(s, 24).find("Nachkommastellen:") != std::string::npos; }, 5);
    // Either failure leaves the session in the middle of the exercise. The caller carries on
    // regardless, and its next waits run into their time limits.
    if (!answer || !box) {
        f.problem("the task could not be solved: '" + line1 + "' / '" + line2 + "'");
        return;
    }
    s.type(*answer);
    s.key(VTERM_KEY_ENTER);
    // The prompt in row 24 appears only if the answer was accepted, so this also checks
    // answerOf().
    if (!waitUntil(
            s, [&] { return narrowRow(s, 24).find("Taste") != std::string::npos; }, 5)) {
        f.problem("the praise ticker did not start for the answer " + *answer);
        return;
    }
    if (measure) {
        // One second of lead keeps the start of the ticker out of the figures.
        readFor(s, 1);
        f.tickerCpu = cpuPercent(s, o.tickerSeconds, &f.tickerBytes);
    }
    // The ticker runs until a key, so this is needed in the runs that do not measure it as well.
    s.type("x");
}

// One session of the program: start to the main menu, the name field (typed
// characters, echo), a task on the 40-column screen, the statistics detail
// view of the run just stored, the end.
void programSession(const Options& o, int run, Figures& f) {
    Session one;
    // Taken before the process is created, so the start time includes creating and loading it.
    double started = now();
    auto s = PtySession::startProgram();
    one.start = timeToFirstScreen(*s, started);
    if (!menuShown(*s)) {
        f.problem("the program's menu did not appear");
        // An early return skips the push_back at the end, so a broken session adds no start time,
        // key bytes or memory figure. Echo times already appended to `f` stay.
        return;
    }
    if (run == 0) {
        // Everything sent since the start, so it must be read before the first key.
        f.menuBytes = static_cast<double>(s->output().size());
        f.objects = sharedObjects(s->pid());
    }
    s->type("1");
    if (!waitUntil(
            *s, [&] { return rowHas(*s, 15, "Gib bitte deinen Namen ein :"); }, 5)) {
        f.problem("the name field did not appear");
        return;
    }
    quietFor(*s, 0.5);
    typeEach(*s, "Tomas", one.keyBytes);
    // Whole-number division: 405 keys in 9 runs give 45 each, a remainder is dropped, and more
    // runs than keys give none.
    echoLatency(*s, o.keys / o.runs, f.echo);
    // Runs with the name field still open and hands the terminal back at 80 x 25, on which the row
    // numbers below depend.
    if (run == 0) f.resize = redrawAfterResize(*s);

    // The field still holds "Tomas" and perhaps an 'a' from the echo test; Del has to come before
    // the name under which the run is stored.
    s->key(VTERM_KEY_DEL);
    s->type("Tom");
    s->key(VTERM_KEY_ENTER);
    waitUntil(
        *s, [&] { return rowHas(*s, 17, "Schwierigkeitsstufe"); }, 5);
    s->type("1");
    // The wait is part of the action, so the bytes of a slowly arriving screen are counted to the
    // end.
    auto exercise = outputOf(*s, [&] {
        s->key(VTERM_KEY_ENTER);
        waitUntil(
            *s, [&] { return narrowRow(*s, 5).find("Aufgabe Nr 1") != std::string::npos; }, 5);
    });
    if (narrowRow(*s, 5).find("Aufgabe Nr 1") == std::string::npos) {
        f.problem("the exercise screen did not appear");
        return;
    }
    if (run == 0) f.exerciseBytes = exercise.bytes;
    // Read before any typing. Only the first 30 page columns are taken, so digits further right
    // cannot reach numbersIn() and be mistaken for part of the task.
    std::string line1 = narrowRow(*s, 9, 30), line2 = narrowRow(*s, 10, 30);
    typeEach(*s, "250", one.narrowKeyBytes);
    s->key(VTERM_KEY_DEL);
    quietFor(*s, 0.2);
    // Text and Enter form one action, so this is the cost of the whole line and not of single
    // keys.
    auto line = outputOf(*s, [&] {
        s->type("250/20=12.5");
        s->key(VTERM_KEY_ENTER);
    });
    if (run == 0) f.line = line;
    solveTask(o, *s, f, run == 0, line1, line2);
    waitUntil(
        *s, [&] { return narrowRow(*s, 24).find("noch eine Rechnung") != std::string::npos; }, 5);
    s->type("n");
    waitUntil(
        *s, [&] { return menuShown(*s); }, 5);
    s->type("2");
    if (!waitUntil(
            *s, [&] { return rowHas(*s, 24, "Gib die Zahl vor dem"); }, 5)) {
        // No return here: the session can still end in the usual way, and its start, key and
        // memory figures are kept.
        f.problem("the statistics list did not appear");
    } else {
        auto detail = outputOf(*s, [&] {
            s->type("1");
            s->key(VTERM_KEY_ENTER);
        });
        // The bytes count only if the view really appeared; otherwise they would describe some
        // other screen.
        if (!rowHas(*s, 3, "Name Tom"))
            f.problem("the statistics detail view did not appear");
        else if (run == 0)
            f.detailBytes = detail.bytes;
        // Two steps back to the menu. The pause keeps the two Esc bytes apart, since sent together
        // they could be read as one key sequence.
        s->key(VTERM_KEY_ESCAPE);
        quietFor(*s, 0.2);
        s->key(VTERM_KEY_ESCAPE);
        waitUntil(
            *s, [&] { return menuShown(*s); }, 5);
    }
    s->unichar('x', VTERM_MOD_ALT);
    // The peak memory is known only once the process has ended, so a program that does not finish
    // within 10 s leaves maxRss at -1.
    auto exit = s->waitExit(10);
    if (exit.finished) one.maxRss = exit.maxRssKilobytes;
    f.sessions.push_back(one);
}

// dialog with its input box, where it waits for a key.
void peerSession(const Options& o, int run, Figures& f) {
    Session one;
    SessionOptions options;
    // The text of the box, then its height and width. "Name" is also what the check after the
    // start looks for.
    options.arguments = {"--inputbox", "Name", "8", "40"};
    double started = now();
    auto s = PtySession::start(o.peer, options);
    one.start = timeToFirstScreen(*s, started);
    if (s->screenDump().find("Name") == std::string::npos) {
        f.problem("the peer's input box did not appear");
        return;
    }
    quietFor(*s, 0.5);
    typeEach(*s, "Tomas", one.keyBytes);
    echoLatency(*s, o.keys / o.runs, f.echo);
    if (run == 0) {
        // Typed without Enter, which would close the box and end the peer before the resize can be
        // measured.
        f.line = outputOf(*s, [&] { s->type("250/20=12.5"); });
        f.resize = redrawAfterResize(*s);
    }
    // Esc cancels the input box and so ends the peer.
    s->key(VTERM_KEY_ESCAPE);
    auto exit = s->waitExit(10);
    if (exit.finished) one.maxRss = exit.maxRssKilobytes;
    f.sessions.push_back(one);
}

// Measures only start, echo and memory; these give the share of the harness itself in the other
// programs' figures.
void floorSession(const Options& o, Figures& f) {
    Session one;
    double started = now();
    auto s = PtySession::start(o.floor);
    one.start = timeToFirstScreen(*s, started);
    if (s->screenDump().find("Name") == std::string::npos) {
        f.problem("the floor program did not start");
        return;
    }
    echoLatency(*s, o.keys / o.runs, f.echo);
    s->key(VTERM_KEY_ESCAPE);
    auto exit = s->waitExit(10);
    if (exit.finished) one.maxRss = exit.maxRssKilobytes;
    f.sessions.push_back(one);
}

// One braille character anywhere on the screen is enough. U+2800 is E2 A0 80 and U+28FF is E2 A3
// BF; masking the second byte with FC maps A0 to A3 onto A0.
bool saverShown(const PtySession& s) {
    std::string dump = s.screenDump();
    // Braille patterns U+2800-U+28FF are E2 A0-A3 xx in UTF-8.
    for (std::size_t i = 0; i + 1 < dump.size(); ++i)
        if (static_cast<unsigned char>(dump[i]) == 0xE2 &&
            (static_cast<unsigned char>(dump[i + 1]) & 0xFC) == 0xA0)
            return true;
    return false;
}

// Three sessions at once, each with its own random animation (or with the
// fixed seeds 1, 2 and 3, whose frames are the same in every run); the medians.
void measureSaver(const Options& o, Figures& f, bool fixedSeeds) {
    if (o.saver == "off") return;
    constexpr int kSessions = 3;
    std::vector<std::unique_ptr<PtySession>> sessions;
    // Longest wait for all savers to appear: 200 s of idling plus a margin, or 60 s when the
    // clocks are shifted.
    double limit = 260;
    for (int i = 0; i < kSessions; ++i) {
        if (o.saver == "shift") {
            // The clocks jump 190 s ahead 5 s after the start: the idle tick at 20 s
            // finds 210 s without a key and starts the saver.
            SessionOptions options;
            if (fixedSeeds) options.environment = {"KAL_SAVER_SEED=" + std::to_string(i + 1)};
            // The shell puts the manual and a link to the program side by side, then replaces
            // itself with exec. The process id stays the same, so processCpuSeconds() later reads
            // the program and not a shell. LD_PRELOAD is set only there, so cp and ln run without
            // the shim.
            options.arguments = {"-c", "cp '" + kal::e2e::manualPath() +
                                           "' kalviren.doc && ln -s '" + kal::e2e::programPath() +
                                           "' kalviren && exec env LD_PRELOAD='" + o.shim +
                                           "' KAL_SHIFT_AFTER=5 KAL_SHIFT_BY=190 ./kalviren"};
            sessions.push_back(PtySession::start("/bin/sh", options));
            limit = 60;
            f.saverHow = "clocks shifted 190 s ahead after 5 s; median of 3";
        } else {
            SessionOptions options;
            if (fixedSeeds) options.environment = {"KAL_SAVER_SEED=" + std::to_string(i + 1)};
            sessions.push_back(PtySession::startProgram(options));
            f.saverHow = "200 s of real idling; median of 3";
        }
    }
    // Reads the sessions in turn, so none is left blocked on a full terminal buffer while another
    // is served. A silent session holds up the round by at most one short read.
    auto pumpAll = [&](double seconds) {
        for (double end = now() + seconds; now() < end;)
            for (auto& s : sessions) pumpOnce(*s);
    };
    for (double end = now() + limit; now() < end;) {
        pumpAll(0.2);
        // Measuring begins only when all three savers are visible; otherwise a session still at
        // its menu would pull the median down.
        bool all = true;
        for (auto& s : sessions) all = all && saverShown(*s);
        if (all) break;
    }
    for (auto& s : sessions)
        if (!saverShown(*s)) {
            f.problem("the screen saver did not start (" + f.saverHow + ")");
            return;
        }
    // Leaves the switch from the menu to the animation out of the measurement.
    pumpAll(1);
    // Starting points of each session, in the same order as `sessions`; the loop after the
    // measurement subtracts them by index.
    std::vector<std::size_t> from;
    std::vector<double> cpu0;
    for (auto& s : sessions) {
        from.push_back(s->output().size());
        cpu0.push_back(processCpuSeconds(s->pid()));
    }
    double t0 = now();
    pumpAll(o.saverSeconds);
    // The real duration, which can exceed saverSeconds because a round of reads is always
    // finished.
    double t = now() - t0;
    std::vector<double> bytes, dots, cpu;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        const std::string& out = sessions[i]->output();
        bytes.push_back(static_cast<double>(out.size() - from[i]) / t);
        cpu.push_back(100.0 * (processCpuSeconds(sessions[i]->pid()) - cpu0[i]) / t);
        // Braille patterns U+2800-U+28FF are E2 A0-A3 xx in UTF-8: the dots themselves.
        long n = 0;
        // Starts at the session's own baseline, so the menu and the first second of the saver are
        // left out.
        for (std::size_t k = from[i]; k + 2 < out.size(); ++k)
            if (static_cast<unsigned char>(out[k]) == 0xE2 &&
                (static_cast<unsigned char>(out[k + 1]) & 0xFC) == 0xA0)
                ++n;
        // Each pattern found stands for three bytes: 300 of them in 30 s make 30 B/s.
        dots.push_back(3.0 * static_cast<double>(n) / t);
    }
    // The two kinds of round go to separate fields, so the second call does not overwrite the
    // first. The CPU figure comes from the random round alone.
    if (fixedSeeds) {
        f.fixedSaverBytes = median(bytes);
        f.fixedSaverDots = median(dots);
    } else {
        f.saverBytes = median(bytes);
        f.saverDots = median(dots);
        f.saverCpu = median(cpu);
    }
    for (auto& s : sessions) {
        // The first key only ends the saver; Alt+x is sent once the menu is back, or after 5 s.
        s->type("q");
        waitUntil(
            *s, [&] { return menuShown(*s); }, 5);
        s->unichar('x', VTERM_MOD_ALT);
        s->waitExit(10);
    }
}

// The window front end at its main menu, under a virtual X server when the
// machine has one (Xvfb).
class WindowSession {
  public:
    // Can stop half way: without Xvfb or a temporary directory program_ stays -1, and callers test
    // pid() before using it.
    WindowSession() {
        if (access("/usr/bin/Xvfb", X_OK) != 0) return;
        // Gives displays 90 to 189, away from the usual low numbers and mostly different between
        // runs at the same time: process 12345 takes 90 + 45 = 135.
        int number = 90 + getpid() % 100;
        std::string display = ":" + std::to_string(number);
        xvfb_ = spawn(
            {"/usr/bin/Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, "", "");
        std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        // The socket appears when the server is ready for clients; a program started sooner could
        // fail to connect. Waits 5 s at most.
        for (double end = now() + 5; now() < end && access(socket.c_str(), F_OK) != 0;)
            usleep(20000);
        char pattern[] = "/tmp/kal-window-bench-XXXXXX";
        if (!mkdtemp(pattern)) return;
        dir_ = pattern;
        std::filesystem::copy_file(kal::e2e::manualPath(), dir_ + "/kalviren.doc");
        program_ = spawn({kal::e2e::programPath()}, dir_, display);
    }
    ~WindowSession() {
        // The program goes before the server it is connected to. The test for a positive id is
        // essential: kill() with -1 would signal every process the user may signal. waitpid()
        // reaps each child, and the directory is removed only after both have ended.
        for (pid_t pid : {program_, xvfb_})
            if (pid > 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    pid_t pid() const { return program_; }

  private:
    static pid_t spawn(const std::vector<std::string>& args, const std::string& dir,
                       const std::string& display) {
        // The parent returns at once with the child's id, or with -1 if the fork failed.
        // Everything below runs in the child and never returns.
        pid_t pid = fork();
        if (pid != 0) return pid;
        // Keeps the children's messages out of the table and the progress lines, and leaves them
        // no terminal to read from.
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        // _exit() rather than exit(): the child must not run the parent's exit handlers or flush
        // its copied output buffers.
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
        if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
        // Holds pointers into `args`, which stay valid until execv replaces the process. The list
        // has to end in a null pointer.
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // execv does not search PATH, so the first argument must be a usable path. The next line
        // is reached only if it fails.
        execv(argv[0], argv.data());
        _exit(127);
    }
    pid_t xvfb_ = -1, program_ = -1;
    std::string dir_;
};

// The program at its main menu (on the terminal and, where it can be shown,
// in the window) and the peer in its input box wait for a key over the same
// stretch of time, which holds idle ticks.
void measureIdle(const Options& o, Figures& k, Figures& d) {
    // Started first, so the window can open while the two terminal programs come up.
    WindowSession window;
    auto program = PtySession::startProgram();
    SessionOptions options;
    options.arguments = {"--inputbox", "Name", "8", "40"};
    auto peer = PtySession::start(o.peer, options);
    if (!waitUntil(
            *program, [&] { return menuShown(*program); }, 10)) {
        k.problem("the program's menu did not appear");
        return;
    }
    quietFor(*peer, 0.5);
    if (window.pid() > 0) readFor(*program, 2);  // the window opens meanwhile
    // Stays -1 without a window, which later prevents both the reading and a kill() on -1.
    long wWoken = window.pid() > 0 ? wakeUps(window.pid()) : -1;
    // All starting values are taken together once everything is at rest, so the work of starting
    // up does not count as idling.
    std::size_t kSent = program->output().size(), dSent = peer->output().size();
    long kWoken = wakeUps(program->pid()), dWoken = wakeUps(peer->pid());
    double k0 = processCpuSeconds(program->pid()), d0 = processCpuSeconds(peer->pid()), t0 = now();
    while (now() - t0 < o.idleSeconds) {
        // Both are read in turn over the same period, so the load of the machine affects them
        // alike.
        pumpOnce(*program);
        pumpOnce(*peer);
    }
    double k1 = processCpuSeconds(program->pid()), d1 = processCpuSeconds(peer->pid());
    double t = now() - t0;
    k.idleWakeUps = wakeUps(program->pid()) - kWoken;
    // Signal 0 sends nothing and only asks whether the process id still exists. If it does not,
    // the figure stays unmeasured instead of becoming a negative difference.
    if (wWoken >= 0 && kill(window.pid(), 0) == 0) k.windowWakeUps = wakeUps(window.pid()) - wWoken;
    d.idleWakeUps = wakeUps(peer->pid()) - dWoken;
    k.idleCpu = 100.0 * (k1 - k0) / t;
    d.idleCpu = 100.0 * (d1 - d0) / t;
    // A total over the whole wait, not a rate, unlike the byte figures of the ticker and the
    // saver.
    k.idleBytes = static_cast<double>(program->output().size() - kSent);
    d.idleBytes = static_cast<double>(peer->output().size() - dSent);
    program->unichar('x', VTERM_MOD_ALT);
    program->waitExit(10);
    peer->key(VTERM_KEY_ESCAPE);
    peer->waitExit(10);
}

// ---------------------------------------------------------------------------
// The table.

std::string number(double v, const char* format) {
    // Works after scaling too: a median of -1 turned into -1000 ms is still negative and prints as
    // "-". `format` must take exactly one double.
    if (v < 0) return "-";
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

std::string ratio(double program, double peer) {
    // A peer value of 0 has no ratio, so the test also prevents a division by zero. 2.4 against
    // 3.0 gives 0.80.
    if (program < 0 || peer <= 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", program / peer);
    return text;
}

// The column widths go with the dashes in printTable(), which are two longer for the spaces: 46
// and 48, 12 and 14. Change them together.
void row(const std::string& figure, const std::string& program, const std::string& peer,
         const std::string& floor, const std::string& r, const std::string& goal) {
    std::printf("| %-46s | %12s | %12s | %10s | %5s | %s |\n", figure.c_str(), program.c_str(),
                peer.c_str(), floor.c_str(), r.c_str(), goal.c_str());
}

// `measured` is tested first because an unmeasured -1 would otherwise meet every "at most" goal.
std::string goal(const std::string& text, bool measured, bool met) {
    if (!measured) return text + ": not measured";
    return text + (met ? ": met" : ": MISSED");
}

void printTable(const Options& o, const Figures& k, const Figures& d, const Figures& h) {
    // Counts the sessions that were completed, which can be fewer than the runs asked for.
    int runs = static_cast<int>(k.sessions.size());
    row("figure", "kalviren", "dialog", "floor", "ratio", "goal");
    std::printf("|%s|%s|%s|%s|%s|%s|\n", std::string(48, '-').c_str(), std::string(14, '-').c_str(),
                std::string(14, '-').c_str(), std::string(12, '-').c_str(),
                std::string(7, '-').c_str(), std::string(40, '-').c_str());
    double ks = median(k.all(&Session::start)), ds = median(d.all(&Session::start));
    row("start to the full first screen (median of " + std::to_string(runs) + ")",
        number(ks * 1000, "%.2f ms"), number(ds * 1000, "%.2f ms"),
        number(median(h.all(&Session::start)) * 1000, "%.2f ms"), ratio(ks, ds),
        goal("at most 1.0 x dialog", ks >= 0 && ds > 0, ks <= ds));
    // The values are in kilobytes, so dividing by 1024 gives MiB. The goal leaves room for a
    // quarter more: 4.0 MiB beside a peer of 3.2 just meets it.
    double kr = median(k.rss()), dr = median(d.rss());
    row("peak memory, max RSS (median of " + std::to_string(runs) + ")",
        number(kr / 1024, "%.2f MiB"), number(dr / 1024, "%.2f MiB"),
        number(median(h.rss()) / 1024, "%.2f MiB"), ratio(kr, dr),
        goal("at most 1.25 x dialog", kr >= 0 && dr > 0, kr <= 1.25 * dr));
    auto kk = k.keys(&Session::keyBytes), dk = d.keys(&Session::keyBytes);
    double kb = median(kk);
    row("bytes for a typed character, 80 columns (" + std::to_string(kk.size()) + ")",
        number(kb, "%.0f B"), number(median(dk), "%.0f B"), "-", ratio(kb, median(dk)),
        goal("1 B", kb >= 0, kb <= 1));
    auto kn = k.keys(&Session::narrowKeyBytes);
    double nb = median(kn);
    row("bytes for a typed character, 40 columns (" + std::to_string(kn.size()) + ")",
        number(nb, "%.0f B"), "-", "-", "", goal("2 B", nb >= 0, nb <= 2));
    double ke = median(k.echo), de = median(d.echo);
    row("echo of a key (median of " + std::to_string(k.echo.size()) + ")",
        number(ke * 1000, "%.3f ms"), number(de * 1000, "%.3f ms"),
        number(median(h.echo) * 1000, "%.3f ms"), ratio(ke, de),
        goal("at most 1.0 x dialog", ke >= 0 && de > 0, ke <= de));
    double k9 = percentile(k.echo, 0.9), d9 = percentile(d.echo, 0.9);
    row("echo of a key, 90th percentile", number(k9 * 1000, "%.3f ms"),
        number(d9 * 1000, "%.3f ms"), number(percentile(h.echo, 0.9) * 1000, "%.3f ms"),
        ratio(k9, d9), "");
    // The text is finished here and passed to row() as a plain string, so "%%" becomes a single
    // percent sign.
    char idle[96];
    std::snprintf(idle, sizeof idle, "waiting %.0f s for a key: CPU (%% of a core)", o.idleSeconds);
    row(idle, number(k.idleCpu, "%.4f %%"), number(d.idleCpu, "%.4f %%"), "", "",
        goal("below 0.1 %", k.idleCpu >= 0, k.idleCpu < 0.1));
    row("  bytes sent while waiting (idle ticks)", number(k.idleBytes, "%.0f B"),
        number(d.idleBytes, "%.0f B"), "", "", "");
    row("  wake-ups while waiting (context switches)",
        k.idleWakeUps < 0 ? "-" : std::to_string(k.idleWakeUps),
        d.idleWakeUps < 0 ? "-" : std::to_string(d.idleWakeUps), "", "", "");
    // Three outcomes: no figure, goal met, goal missed. Only the first replaces the goal by a
    // hint.
    row("  wake-ups of the window (Xvfb) while waiting",
        k.windowWakeUps < 0 ? "not run" : std::to_string(k.windowWakeUps), "", "", "",
        k.windowWakeUps < 0 ? "(needs Xvfb)"
                            : goal("only the idle ticks: at most 4", true, k.windowWakeUps <= 4));
    row("shared objects mapped at the main menu", k.objects < 0 ? "-" : std::to_string(k.objects),
        "", "", "", goal("at most 10", k.objects >= 0, k.objects <= 10));
    row("bytes of the main menu (start to menu)", number(k.menuBytes, "%.0f B"), "", "", "",
        goal("at most 2752 B", k.menuBytes >= 0, k.menuBytes <= 2752));
    row("bytes of the exercise screen", number(k.exerciseBytes, "%.0f B"), "", "", "",
        goal("at most 2800 B", k.exerciseBytes >= 0, k.exerciseBytes <= 2800));
    row("bytes of the statistics detail view", number(k.detailBytes, "%.0f B"), "", "", "",
        goal("at most 3991 B", k.detailBytes >= 0, k.detailBytes <= 3991));
    // Tells a saver switched off by option from one that failed to start, which shows "-" and "not
    // measured".
    row("bytes per second of the screen saver",
        o.saver == "off" ? "not run" : number(k.saverBytes, "%.0f B/s"), "", "", "",
        o.saver == "off" ? "" : goal("at most 1203 B/s", k.saverBytes >= 0, k.saverBytes <= 1203));
    row("  the same, fixed seeds 1, 2, 3 (same frames)",
        o.saver == "off" ? "not run" : number(k.fixedSaverBytes, "%.0f B/s"), "", "", "",
        o.saver == "off"
            ? ""
            : goal("at most 1203 B/s", k.fixedSaverBytes >= 0, k.fixedSaverBytes <= 1203));
    row("bytes for a calculation line and Enter", number(k.line.bytes, "%.0f B"),
        number(d.line.bytes, "%.0f B"), "", ratio(k.line.bytes, d.line.bytes),
        "(dialog: the 11 characters alone)");
    row("bytes for the redraw after a resize", number(k.resize.bytes, "%.0f B"),
        number(d.resize.bytes, "%.0f B"), "", ratio(k.resize.bytes, d.resize.bytes),
        "(80x25 to 100x30, least of 3)");
    char ticker[96];
    std::snprintf(ticker, sizeof ticker, "praise ticker (%.0f s): CPU, bytes per second",
                  o.tickerSeconds);
    row(ticker, number(k.tickerCpu, "%.3f %%"), number(k.tickerBytes, "%.0f B/s"), "", "", "");
    char saver[96];
    std::snprintf(saver, sizeof saver, "screen saver (%.0f s): CPU", o.saverSeconds);
    row(saver, o.saver == "off" ? "not run" : number(k.saverCpu, "%.3f %%"), "", "", "",
        k.saverHow);
    row("  of its bytes, the braille dots themselves", number(k.saverDots, "%.0f B/s"), "", "", "",
        "(the animation is random: it varies by run)");
    row("  of the fixed seeds' bytes, the dots", number(k.fixedSaverDots, "%.0f B/s"), "", "", "",
        "");
}

Options parse(int argc, char** argv) {
    Options o;
    // Reads flags and values in pairs. A last flag without a value is ignored, and an unknown flag
    // is skipped together with its value.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string flag = argv[i], value = argv[i + 1];
        // atoi gives 0 for text that is no number; at least 1 is kept because the sessions divide
        // the keys by the runs.
        if (flag == "--runs") o.runs = std::max(1, std::atoi(value.c_str()));
        if (flag == "--keys") o.keys = std::max(1, std::atoi(value.c_str()));
        if (flag == "--idle") o.idleSeconds = std::atof(value.c_str());
        if (flag == "--ticker") o.tickerSeconds = std::atof(value.c_str());
        if (flag == "--saver") o.saver = value;
        if (flag == "--saver-seconds") o.saverSeconds = std::atof(value.c_str());
        if (flag == "--peer") o.peer = value;
        if (flag == "--floor") o.floor = value;
        if (flag == "--shim") o.shim = value;
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    Options o = parse(argc, argv);
    // Checked before any measuring, so a missing peer shows at once and not after the first
    // session.
    if (access(o.peer.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "no peer program at %s (apt-get install dialog)\n", o.peer.c_str());
        return 1;
    }
    Figures k, d, h;
    // The programs take turns within each run, so a slow spell of the machine touches all of them
    // and not one alone.
    for (int run = 0; run < o.runs; ++run) {
        programSession(o, run, k);
        peerSession(o, run, d);
        if (!o.floor.empty()) floorSession(o, h);
        // Progress goes to stderr, so that stdout holds only the table and the problems and can be
        // redirected.
        std::fprintf(stderr, "run %d of %d done\n", run + 1, o.runs);
    }
    measureIdle(o, k, d);
    // Random animations first, then the fixed seeds; each call fills its own fields.
    measureSaver(o, k, false);
    measureSaver(o, k, true);
    printTable(o, k, d, h);
    for (const auto& p : k.problems) std::printf("problem: %s\n", p.c_str());
    for (const auto& p : d.problems) std::printf("problem (peer): %s\n", p.c_str());
    for (const auto& p : h.problems) std::printf("problem (floor): %s\n", p.c_str());
    // Only recorded problems make the status 1; a goal marked MISSED does not.
    return k.problems.empty() && d.problems.empty() && h.problems.empty() ? 0 : 1;
}
