// Figures of the program beside a peer terminal program doing the same kind of
// work (dialog with an input box), both in a pseudo-terminal read through a
// terminal emulator, in one run. Prints a table with the targets beside the
// figures; its exit status says only whether the measuring itself worked.
//
//   peer_figures [--idle S] [--ticker S] [--saver shift|real|off] [--saver-seconds S]
//                [--peer PATH]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "pty_session.hpp"

namespace {

using kal::e2e::processCpuSeconds;
using kal::e2e::PtySession;
using kal::e2e::SessionOptions;

struct Options {
    double idleSeconds = 60;
    double tickerSeconds = 10;
    std::string saver = "shift";  // shift: clocks jump ahead; real: 200 s of real idling; off
    double saverSeconds = 10;
    std::string peer = "/usr/bin/dialog";
    std::string shim;  // the time-shift library
};

double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// One read of the harness: returns as soon as output arrives, or after 40 ms.
bool pumpOnce(PtySession& s) {
    std::size_t before = s.output().size();
    s.waitFor([] { return true; }, 0);
    return s.output().size() != before;
}

// Reads until the program has sent nothing for `quiet` seconds.
void quietFor(PtySession& s, double quiet, double limit = 10) {
    double start = now(), last = now();
    while (now() - last < quiet && now() - start < limit)
        if (pumpOnce(s)) last = now();
}

void readFor(PtySession& s, double seconds) {
    double end = now() + seconds;
    while (now() < end) pumpOnce(s);
}

// Waits until `shown` holds and the program has finished that screen.
bool waitUntil(PtySession& s, const std::function<bool()>& shown, double seconds) {
    double end = now() + seconds;
    while (now() < end) {
        pumpOnce(s);
        if (!shown()) continue;
        quietFor(s, 0.2);
        if (shown()) return true;
    }
    return shown();
}

bool rowHas(const PtySession& s, int row, const std::string& text) {
    return s.rowText(row).find(text) != std::string::npos;
}

// Every cell with its colours and attributes, to count the cells a key changes.
std::vector<kal::e2e::Cell> cellsOf(const PtySession& s, int rows, int columns) {
    std::vector<kal::e2e::Cell> cells;
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= columns; ++c) cells.push_back(s.cell(r, c));
    return cells;
}

bool sameCell(const kal::e2e::Cell& a, const kal::e2e::Cell& b) {
    auto sameColour = [](const kal::e2e::CellColour& x, const kal::e2e::CellColour& y) {
        return x.red == y.red && x.green == y.green && x.blue == y.blue;
    };
    return a.glyph == b.glyph && sameColour(a.fg, b.fg) && sameColour(a.bg, b.bg) &&
           a.bold == b.bold && a.blink == b.blink && a.reverse == b.reverse;
}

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
    quietFor(s, 0.2);
    auto before = cellsOf(s, rows, columns);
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
    std::vector<std::pair<double, std::string>> screens;
    double last = now();
    while (now() - last < 0.5 && now() - started < 15) {
        if (!pumpOnce(s)) continue;
        last = now();
        screens.emplace_back(last, s.screenDump());
    }
    if (screens.empty()) return -1;
    for (const auto& [at, screen] : screens)
        if (screen == screens.back().second) return at - started;
    return -1;
}

// Processor time per second of wall time, as a percentage of one core.
double cpuPercent(PtySession& s, double seconds, double* bytesPerSecond = nullptr) {
    std::size_t sent = s.output().size();
    double c0 = processCpuSeconds(s.pid()), t0 = now();
    readFor(s, seconds);
    double c1 = processCpuSeconds(s.pid()), t1 = now();
    if (bytesPerSecond) *bytesPerSecond = static_cast<double>(s.output().size() - sent) / (t1 - t0);
    return 100.0 * (c1 - c0) / (t1 - t0);
}

// The full redraw after the terminal grows from 80 x 25 to 100 x 30: the least
// of three, because the harness signals each resize twice (TIOCSWINSZ and
// kill) and a program may repaint once for each signal.
Output redrawAfterResize(PtySession& s) {
    Output least;
    least.bytes = -1;
    for (int round = 0; round < 3; ++round) {
        auto out = outputOf(
            s, [&] { s.resize(30, 100); }, 30, 100);
        if (least.bytes < 0 || out.bytes < least.bytes) least = out;
        s.resize(25, 80);
        quietFor(s, 0.3);
    }
    return least;
}

struct Latency {
    double median = -1, worst = -1;
};

// Time from a key written to the terminal to the first change on the screen.
Latency echoLatency(PtySession& s, int keys) {
    std::vector<double> times;
    for (int i = 0; i < keys; ++i) {
        quietFor(s, 0.1);
        std::string before = s.screenDump();
        double t0 = now();
        if (i % 2 == 0)
            s.unichar('a');
        else
            s.key(VTERM_KEY_BACKSPACE);
        while (now() - t0 < 2 && s.screenDump() == before) pumpOnce(s);
        if (s.screenDump() != before) times.push_back(now() - t0);
    }
    if (times.empty()) return {};
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back()};
}

// ---------------------------------------------------------------------------
// The program's exercise screen, read and solved through the terminal.

// A text row of the 40-column page: every cell is two terminal columns wide.
std::string narrowRow(const PtySession& s, int row, int columns = 40) {
    std::string out;
    for (int col = 1; col <= columns; ++col) out += s.text(row, 2 * col - 1, 1);
    return out;
}

std::vector<double> numbersIn(const std::string& text) {
    static const std::regex number("[0-9]+(\\.[0-9]+)?");
    std::vector<double> out;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), number);
         it != std::sregex_iterator(); ++it)
        out.push_back(std::stod(it->str()));
    return out;
}

// The answer of a task of level 1 from its two lines (unit text m² has no digit).
std::optional<std::string> answerOf(const std::string& line1, const std::string& line2) {
    auto a = numbersIn(line1), b = numbersIn(line2);
    bool rate = line2.find("Wieviel %") != std::string::npos;
    double value;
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
    std::snprintf(text, sizeof text, "%.*f", decimals, std::round(value * scale) / scale);
    std::string s = text;
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    return s;
}

// ---------------------------------------------------------------------------

struct Figures {
    double start = -1, idleCpu = -1, idleBytesPerSecond = -1;
    Output key, line, resize;
    Latency echo;
    long maxRss = -1;
    double tickerCpu = -1, tickerBytes = -1, saverCpu = -1, saverBytes = -1;
    std::string saverHow;
    std::vector<std::string> problems;
};

// Start, then menu entry 1: the name field, where the program waits for a key.
std::unique_ptr<PtySession> startProgram(Figures& f) {
    double started = now();
    auto s = PtySession::startProgram();
    f.start = timeToFirstScreen(*s, started);
    if (!rowHas(*s, 15, "- P R O Z E N T R E C H N E N")) {
        f.problems.push_back("the program's menu did not appear");
        return nullptr;
    }
    s->type("1");
    if (!waitUntil(
            *s, [&] { return rowHas(*s, 15, "Gib bitte deinen Namen ein :"); }, 5)) {
        f.problems.push_back("the name field did not appear");
        return nullptr;
    }
    quietFor(*s, 1);
    return s;
}

Output typedCharacters(PtySession& s) {
    Output keys;
    for (char c : std::string("Tomas")) {
        auto one = outputOf(s, [&] { s.unichar(static_cast<unsigned char>(c)); });
        keys.bytes += one.bytes / 5;
        keys.cellBytes += one.cellBytes / 5;
        keys.cells += one.cells;
    }
    return keys;
}

// The solved task runs the praise ticker until a key.
void measureTicker(const Options& o, PtySession& s, Figures& f, const std::string& line1,
                   const std::string& line2) {
    auto answer = answerOf(line1, line2);
    s.type("E");
    bool box = waitUntil(
        s, [&] { return narrowRow(s, 24).find("Nachkommastellen:") != std::string::npos; }, 5);
    if (!answer || !box) {
        f.problems.push_back("the task could not be solved: '" + line1 + "' / '" + line2 + "'");
        return;
    }
    s.type(*answer);
    s.key(VTERM_KEY_ENTER);
    if (!waitUntil(
            s, [&] { return narrowRow(s, 24).find("Taste") != std::string::npos; }, 5)) {
        f.problems.push_back("the praise ticker did not start for the answer " + *answer);
        return;
    }
    readFor(s, 1);
    f.tickerCpu = cpuPercent(s, o.tickerSeconds, &f.tickerBytes);
    s.type("x");
}

void continueProgram(const Options& o, PtySession& s, Figures& f) {
    f.key = typedCharacters(s);
    f.echo = echoLatency(s, 20);
    f.resize = redrawAfterResize(s);

    s.key(VTERM_KEY_DEL);
    s.type("Tom");
    s.key(VTERM_KEY_ENTER);
    waitUntil(
        s, [&] { return rowHas(s, 17, "Schwierigkeitsstufe"); }, 5);
    s.type("1");
    s.key(VTERM_KEY_ENTER);
    if (!waitUntil(
            s, [&] { return narrowRow(s, 5).find("Aufgabe Nr 1") != std::string::npos; }, 5)) {
        f.problems.push_back("the exercise screen did not appear");
        return;
    }
    std::string line1 = narrowRow(s, 9, 30), line2 = narrowRow(s, 10, 30);
    f.line = outputOf(s, [&] {
        s.type("250/20=12.5");
        s.key(VTERM_KEY_ENTER);
    });
    measureTicker(o, s, f, line1, line2);
    waitUntil(
        s, [&] { return narrowRow(s, 24).find("noch eine Rechnung") != std::string::npos; }, 5);
    s.type("n");
    waitUntil(
        s, [&] { return rowHas(s, 15, "- P R O Z E N T R E C H N E N"); }, 5);
    s.unichar('x', VTERM_MOD_ALT);
    auto exit = s.waitExit(10);
    if (exit.finished) f.maxRss = exit.maxRssKilobytes;
}

bool saverShown(const PtySession& s) {
    std::string dump = s.screenDump();
    // Braille patterns U+2800-U+28FF are E2 A0-A3 xx in UTF-8.
    for (std::size_t i = 0; i + 1 < dump.size(); ++i)
        if (static_cast<unsigned char>(dump[i]) == 0xE2 &&
            (static_cast<unsigned char>(dump[i + 1]) & 0xFC) == 0xA0)
            return true;
    return false;
}

void measureSaver(const Options& o, Figures& f) {
    if (o.saver == "off") return;
    std::unique_ptr<PtySession> s;
    double limit = 260;
    if (o.saver == "shift") {
        // The clocks jump 190 s ahead 5 s after the start: the idle tick at 20 s
        // finds 210 s without a key and starts the saver.
        SessionOptions options;
        options.arguments = {"-c", "cp '" + kal::e2e::manualPath() + "' kalviren.doc && ln -s '" +
                                       kal::e2e::programPath() +
                                       "' kalviren && exec env LD_PRELOAD='" + o.shim +
                                       "' KAL_SHIFT_AFTER=5 KAL_SHIFT_BY=190 ./kalviren"};
        s = PtySession::start("/bin/sh", options);
        limit = 60;
        f.saverHow = "clocks shifted 190 s ahead after 5 s";
    } else {
        s = PtySession::startProgram();
        f.saverHow = "200 s of real idling";
    }
    if (!waitUntil(
            *s, [&] { return saverShown(*s); }, limit)) {
        f.problems.push_back("the screen saver did not start (" + f.saverHow + ")");
        return;
    }
    readFor(*s, 1);
    f.saverCpu = cpuPercent(*s, o.saverSeconds, &f.saverBytes);
    s->type("q");
    waitUntil(
        *s, [&] { return rowHas(*s, 15, "- P R O Z E N T R E C H N E N"); }, 5);
    s->unichar('x', VTERM_MOD_ALT);
    s->waitExit(10);
}

// dialog with its input box, where it waits for a key.
std::unique_ptr<PtySession> startPeer(const Options& o, Figures& f) {
    SessionOptions options;
    options.arguments = {"--inputbox", "Name", "8", "40"};
    double started = now();
    auto s = PtySession::start(o.peer, options);
    f.start = timeToFirstScreen(*s, started);
    if (s->screenDump().find("Name") == std::string::npos) {
        f.problems.push_back("the peer's input box did not appear");
        return nullptr;
    }
    quietFor(*s, 1);
    return s;
}

void continuePeer(PtySession& s, Figures& f) {
    f.key = typedCharacters(s);
    f.echo = echoLatency(s, 20);
    f.line = outputOf(s, [&] { s.type("250/20=12.5"); });
    f.resize = redrawAfterResize(s);
    s.key(VTERM_KEY_ESCAPE);
    auto exit = s.waitExit(10);
    if (exit.finished) f.maxRss = exit.maxRssKilobytes;
}

// Both wait for a key over the same stretch of time.
void measureIdle(const Options& o, PtySession& k, Figures& kf, PtySession& d, Figures& df) {
    std::size_t kSent = k.output().size(), dSent = d.output().size();
    double k0 = processCpuSeconds(k.pid()), d0 = processCpuSeconds(d.pid()), t0 = now();
    while (now() - t0 < o.idleSeconds) {
        pumpOnce(k);
        pumpOnce(d);
    }
    double k1 = processCpuSeconds(k.pid()), d1 = processCpuSeconds(d.pid()), t = now() - t0;
    kf.idleCpu = 100.0 * (k1 - k0) / t;
    df.idleCpu = 100.0 * (d1 - d0) / t;
    kf.idleBytesPerSecond = static_cast<double>(k.output().size() - kSent) / t;
    df.idleBytesPerSecond = static_cast<double>(d.output().size() - dSent) / t;
}

// ---------------------------------------------------------------------------
// The table.

std::string number(double v, const char* format) {
    if (v < 0) return "-";
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

std::string ratio(double program, double peer) {
    if (program < 0 || peer <= 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", program / peer);
    return text;
}

void row(const std::string& figure, const std::string& program, const std::string& peer,
         const std::string& r, const std::string& target) {
    std::printf("%-44s %18s %18s %7s  %s\n", figure.c_str(), program.c_str(), peer.c_str(),
                r.c_str(), target.c_str());
}

std::string outputText(const Output& o) {
    if (o.bytes < 0) return "-";
    char text[64];
    std::snprintf(text, sizeof text, "%.0f B (%.0f in cells)", o.bytes, o.cellBytes);
    return text;
}

std::string verdict(bool pass) {
    return pass ? "pass" : "FAIL";
}

void printTable(const Options& o, const Figures& k, const Figures& d) {
    row("figure", "kalviren", "dialog", "ratio", "target");
    row("start to the first complete screen", number(k.start * 1000, "%.1f ms"),
        number(d.start * 1000, "%.1f ms"), ratio(k.start, d.start), "");
    char idle[96];
    std::snprintf(idle, sizeof idle, "CPU waiting %.0f s for a key (%% of one core)",
                  o.idleSeconds);
    row(idle, number(k.idleCpu, "%.4f %%"), number(d.idleCpu, "%.4f %%"),
        ratio(k.idleCpu, d.idleCpu),
        k.idleCpu < 0 ? "below 0.1 %" : "below 0.1 %: " + verdict(k.idleCpu < 0.1));
    row("  bytes sent per second while waiting", number(k.idleBytesPerSecond, "%.2f B/s"),
        number(d.idleBytesPerSecond, "%.2f B/s"), "", "");
    bool keyPass = k.key.bytes >= 0 && k.key.bytes <= 2 * std::max(1.0, k.key.cellBytes);
    row("bytes for one typed character (mean of 5)", outputText(k.key), outputText(d.key),
        ratio(k.key.bytes, d.key.bytes), "within 2 x the cell bytes: " + verdict(keyPass));
    row("bytes for one calculation line and Enter", outputText(k.line), outputText(d.line),
        ratio(k.line.bytes, d.line.bytes), "(peer: the same 11 characters, no Enter)");
    row("bytes for the full redraw after a resize", outputText(k.resize), outputText(d.resize),
        ratio(k.resize.bytes, d.resize.bytes), "(80x25 to 100x30, least of 3)");
    bool echoPass = k.echo.median >= 0 && d.echo.median >= 0 && k.echo.median < d.echo.median;
    row("echo of a key, median of 20", number(k.echo.median * 1000, "%.2f ms"),
        number(d.echo.median * 1000, "%.2f ms"), ratio(k.echo.median, d.echo.median),
        "faster than the peer: " + verdict(echoPass));
    row("echo of a key, slowest of 20", number(k.echo.worst * 1000, "%.2f ms"),
        number(d.echo.worst * 1000, "%.2f ms"), ratio(k.echo.worst, d.echo.worst), "");
    row("peak memory (max RSS)", number(static_cast<double>(k.maxRss) / 1024, "%.1f MiB"),
        number(static_cast<double>(d.maxRss) / 1024, "%.1f MiB"),
        ratio(static_cast<double>(k.maxRss), static_cast<double>(d.maxRss)), "");
    char ticker[96];
    std::snprintf(ticker, sizeof ticker, "CPU while the praise ticker runs (%.0f s)",
                  o.tickerSeconds);
    row(ticker, number(k.tickerCpu, "%.3f %%"), "-", "", number(k.tickerBytes, "%.0f B/s sent"));
    char saver[96];
    std::snprintf(saver, sizeof saver, "CPU while the screen saver runs (%.0f s)", o.saverSeconds);
    row(saver, o.saver == "off" ? "not run" : number(k.saverCpu, "%.3f %%"), "-", "",
        o.saver == "off" ? "" : number(k.saverBytes, "%.0f B/s sent, ") + k.saverHow);
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string flag = argv[i], value = argv[i + 1];
        if (flag == "--idle") o.idleSeconds = std::atof(value.c_str());
        if (flag == "--ticker") o.tickerSeconds = std::atof(value.c_str());
        if (flag == "--saver") o.saver = value;
        if (flag == "--saver-seconds") o.saverSeconds = std::atof(value.c_str());
        if (flag == "--peer") o.peer = value;
        if (flag == "--shim") o.shim = value;
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    Options o = parse(argc, argv);
    if (access(o.peer.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "no peer program at %s (apt-get install dialog)\n", o.peer.c_str());
        return 1;
    }
    Figures k, d;
    auto program = startProgram(k);
    auto peer = startPeer(o, d);
    if (program && peer) measureIdle(o, *program, k, *peer, d);
    if (program) continueProgram(o, *program, k);
    if (peer) continuePeer(*peer, d);
    measureSaver(o, k);
    printTable(o, k, d);
    for (const auto& p : k.problems) std::printf("problem: %s\n", p.c_str());
    for (const auto& p : d.problems) std::printf("problem (peer): %s\n", p.c_str());
    return k.problems.empty() && d.problems.empty() ? 0 : 1;
}
