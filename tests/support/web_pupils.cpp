/*
 * Plays many pupils at once against a WebSocket server and measures how fast their screens react.
 * Each pupil has two coroutines: one types through menu, name, level and task and waits for
 * expected text, the other reads messages into the pupil's copy of the screen and wakes the first.
 * All of them run on the thread that calls runPupils, so screens, gates and the report are shared
 * without locks. Two gates count the pupils through their first task and through their last run.
 * Separately, checkResultFiles reads a directory of result files for torn, malformed or misplaced
 * records, and quantile condenses measured times.
 */
#include "support/web_pupils.hpp"

// Boost 1.74's coroutine header uses std::exchange without including it.
#include <utility>

#include <algorithm>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include "platform/cp437.hpp"
#include "platform/web/protocol.hpp"
#include "results/result_file.hpp"

namespace kal::test {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using net::awaitable;
using net::use_awaitable;
namespace protocol = platform::web;

constexpr unsigned char kNoticeTag = 0xF0;
constexpr int kNoticeNoRoom = 5;
constexpr int kNoticeProgramEnded = 2;

const std::string kEnter = "\r", kEscape = "\x1b", kBackspace = "\b";
// The length is given because the key begins with a NUL byte; built from the literal alone, the
// string would be empty.
const std::string kAltX("\0\x2d", 2);

// Blanks left out: the exercise screen spaces its headings at 80 columns, not at 40.
bool rowHas(const protocol::ScreenModel& screen, int row, const std::string& text) {
    // Before the first mode arrives there is no screen to search. Since blanks are erased from the
    // row, `text` must be written without them, or it can never match.
    if (!screen.hasMode) return false;
    std::string shown = screen.rowText(row);
    shown.erase(std::remove(shown.begin(), shown.end(), ' '), shown.end());
    return shown.find(text) != std::string::npos;
}

bool mainMenu(const protocol::ScreenModel& s) {
    return rowHas(s, 15, "PROZENTRECHNEN");
}

// Counts pupils through a point of their scripts, then calls `done` once.
struct Gate {
    int waiting = 0;
    std::function<void()> done;
    std::vector<net::steady_timer*> held;
    void arrive() {
        if (--waiting == 0) {
            // The callback runs while the pupils in `held` are still waiting, so it sees them
            // connected; only afterwards are they released. It runs on the event loop, so a slow
            // callback stalls every pupil.
            if (done) done();
            for (auto* timer : held) timer->cancel();
            held.clear();
        }
    }
};

class Pupil : public std::enable_shared_from_this<Pupil> {
  public:
    Pupil(net::io_context& io, const PupilOptions& options, PupilOutcome& outcome,
          PupilReport& report, Gate& inTask, Gate& done)
        : io_(io),
          options_(options),
          outcome_(outcome),
          report_(report),
          inTask_(inTask),
          done_(done),
          ws_(io),
          changed_(io),
          pace_(io),
          barrier_(io) {}

    awaitable<void> run(Clock::duration delay) {
        // Keeps the pupil alive for as long as this coroutine is suspended.
        auto self = shared_from_this();
        pace_.expires_after(delay);
        co_await pace_.async_wait(use_awaitable);
        bool passedInTask = false, passedDone = false;
        try {
            co_await connect();
            // Started only after the handshake, and before the first request, so that the answer
            // finds a reader.
            net::co_spawn(io_, self->readLoop(), net::detached);
            co_await send(protocol::wholeScreenRecord());
            for (int run = 0; run < options_.runs; ++run) {
                co_await waitFor(mainMenu, "Hauptmenü");
                co_await key("1");
                co_await waitFor(
                    [](const auto& s) { return rowHas(s, 15, "GibbittedeinenNamenein"); },
                    "Namensfeld");
                for (char c : outcome_.name) co_await key(std::string(1, c));
                co_await key(kEnter);
                co_await waitFor(
                    [](const auto& s) { return rowHas(s, 17, "MitwelcherSchwierigkeitsstufe"); },
                    "Stufenfrage");
                co_await key("1");
                co_await key(kEnter);
                co_await waitFor([](const auto& s) { return rowHas(s, 5, "AufgabeNr"); },
                                 "Aufgabe");
                // Only the first run counts at the gate: a second arrival by the same pupil would
                // open it before the others are there.
                if (!passedInTask) {
                    passedInTask = true;
                    inTask_.arrive();
                }
                // Digits run from 1 to 9 and start over, never 0: twelve of them are 123456789123.
                // The same number of backspaces follows.
                for (int i = 0; i < options_.digitsPerTask; ++i)
                    co_await key(std::string(1, static_cast<char>('1' + i % 9)));
                for (int i = 0; i < options_.digitsPerTask; ++i) co_await key(kBackspace);
                co_await key(kEscape);
                co_await waitFor([](const auto& s) { return rowHas(s, 24, "Rechnung"); },
                                 "Weiter-Frage");
                co_await key("n");
                co_await waitFor(mainMenu, "Hauptmenü nach dem Lauf");
                // Counted because the main menu came back; the result file itself is not looked at
                // here.
                ++outcome_.runsStored;
            }
            // Set before holdAt(), which arrives at the gate itself; otherwise a failure later on,
            // such as a missing end notice, would make this pupil arrive twice.
            passedDone = true;
            co_await holdAt(done_);
            if (options_.endProgram) {
                co_await key(kAltX);
                // The condition ignores the screen: readLoop() sets the flag on the notice and
                // wakes this wait as it does for a picture.
                co_await waitFor([this](const auto&) { return outcome_.programEnded; },
                                 "Ende des Programms");
            }
        } catch (const std::exception& e) {
            if (outcome_.failure.empty()) outcome_.failure = e.what();
        }
        // Messages that still come in after the script are not timed as answers to its last key.
        pending_ = false;
        // A pupil that failed early still arrives at the gates it missed, or the count would never
        // reach zero and the others would be held forever.
        if (!passedInTask) inTask_.arrive();
        if (!passedDone) done_.arrive();
        beast::error_code ec;
        // Closing the socket makes the outstanding read fail, which ends readLoop(); without that,
        // io.run() would go on waiting for it.
        beast::get_lowest_layer(ws_).socket().close(ec);
        finished_ = true;
        changed_.cancel();
    }

  private:
    awaitable<void> connect() {
        // make_address() takes numeric addresses only and throws on a host name.
        tcp::endpoint endpoint(net::ip::make_address(options_.host), options_.port);
        co_await beast::get_lowest_layer(ws_).async_connect(endpoint, use_awaitable);
        std::string host = options_.host + ":" + std::to_string(options_.port);
        // Has to be set before the handshake, as it adds the Origin header to the upgrade request.
        ws_.set_option(websocket::stream_base::decorator([host](websocket::request_type& request) {
            request.set(http::field::origin, "http://" + host);
        }));
        ws_.binary(true);
        websocket::response_type response;
        beast::error_code ec;
        // The error goes into `ec` instead of being thrown, so that the HTTP status can still be
        // read: a 503 marks the pupil as refused. The prefix must end in a slash: "/" gives "/ws".
        co_await ws_.async_handshake(response, host, options_.prefix + "ws",
                                     net::redirect_error(use_awaitable, ec));
        if (ec) {
            if (response.result() == http::status::service_unavailable) outcome_.refused = true;
            throw std::runtime_error("Handschlag: " + ec.message() + " (" +
                                     std::to_string(response.result_int()) + ")");
        }
    }

    awaitable<void> readLoop() {
        auto self = shared_from_this();
        beast::flat_buffer buffer;
        for (;;) {
            beast::error_code ec;
            std::size_t bytes =
                co_await ws_.async_read(buffer, net::redirect_error(use_awaitable, ec));
            if (ec) break;
            std::string message = beast::buffers_to_string(buffer.data());
            // async_read() appends to the buffer, so without this the next message would begin
            // with the old one.
            buffer.consume(bytes);
            // The cast matters where char is signed: there the byte 0xF0 would be -16 and never
            // equal the tag.
            if (!message.empty() && static_cast<unsigned char>(message[0]) == kNoticeTag) {
                int reason = message.size() > 1 ? static_cast<unsigned char>(message[1]) : 0;
                outcome_.lastNotice = reason;
                if (reason == kNoticeNoRoom) outcome_.refused = true;
                if (reason == kNoticeProgramEnded) outcome_.programEnded = true;
            } else {
                protocol::applyProgramMessage(screen_, message);
                // The first screen message after a key counts as its answer; later ones are not
                // timed until another key is sent. Notices leave the key pending.
                if (pending_) {
                    pending_ = false;
                    double ms =
                        std::chrono::duration<double, std::milli>(Clock::now() - sentAt_).count();
                    report_.latencyMs.push_back(ms);
                    if (sentWorking_) report_.workingLatencyMs.push_back(ms);
                }
            }
            // Wakes waitFor() to test its condition again; without a waiter it does nothing.
            changed_.cancel();
        }
        closed_ = true;
        changed_.cancel();
    }

    // Holds only a reference, so the call must be awaited on the spot while the message lives. The
    // script awaits each write before the next, as a WebSocket stream allows just one at a time.
    awaitable<void> send(const std::string& message) {
        co_await ws_.async_write(net::buffer(message), use_awaitable);
    }

    // One key at the pupil's pace: `burst` keys an interval apart, then a pause.
    awaitable<void> key(const std::string& dosKey) {
        // The wait comes before the key: with a burst of 3, keys 3, 6 and 9 follow a pause and the
        // rest a key interval. `burst` must not be 0.
        pace_.expires_after(++typed_ % options_.burst == 0 ? options_.pause : options_.keyInterval);
        co_await pace_.async_wait(use_awaitable);
        // The previous key is still unanswered; it is counted here and gets no latency, because
        // its send time is overwritten below.
        if (pending_) ++report_.keysWithoutUpdate;
        ++report_.keys;
        pending_ = true;
        sentAt_ = Clock::now();
        // True while every pupil has reached a task or given up and at least one has yet to
        // finish, so the working latencies leave out the ramp-up and the end.
        sentWorking_ = inTask_.waiting == 0 && done_.waiting > 0;
        co_await send(protocol::keyRecord(dosKey));
    }

    std::string screenText() const {
        std::string text;
        for (int row = 1; row <= protocol::kRows; ++row)
            text += platform::cp437ToUtf8(screen_.rowText(row)) + "\n";
        return text;
    }

    // Uses the timer as a condition variable: readLoop() cancels it after each message, and its
    // expiry marks the timeout. Nothing suspends between the test and the wait, so no wake-up is
    // lost. The condition is tested before `closed_`, so a notice followed by a disconnect still
    // counts.
    template <class Predicate>
    awaitable<void> waitFor(Predicate predicate, const char* what) {
        auto deadline = Clock::now() + options_.screenTimeout;
        while (!predicate(screen_)) {
            if (closed_) throw std::runtime_error(std::string("Verbindung zu vor: ") + what);
            if (Clock::now() >= deadline)
                throw std::runtime_error(std::string("kein Bild: ") + what + "\n" + screenText());
            changed_.expires_at(deadline);
            beast::error_code ec;
            co_await changed_.async_wait(net::redirect_error(use_awaitable, ec));
        }
    }

    awaitable<void> holdAt(Gate& gate) {
        gate.arrive();
        if (gate.waiting == 0) co_return;
        // Never expires by itself; only the last arrival at the gate ends the wait, by cancelling
        // it.
        barrier_.expires_at(Clock::time_point::max());
        gate.held.push_back(&barrier_);
        beast::error_code ec;
        co_await barrier_.async_wait(net::redirect_error(use_awaitable, ec));
    }

    net::io_context& io_;
    // A reference, like the outcome, report and gates around it: runPupils() owns or borrows them
    // all until the event loop is done.
    const PupilOptions& options_;
    PupilOutcome& outcome_;
    PupilReport& report_;
    Gate &inTask_, &done_;
    websocket::stream<beast::tcp_stream> ws_;
    net::steady_timer changed_, pace_, barrier_;
    protocol::ScreenModel screen_;
    bool pending_ = false, sentWorking_ = false, closed_ = false, finished_ = false;
    Clock::time_point sentAt_;
    long typed_ = 0;
};

}  // namespace

std::string pupilName(const std::string& prefix, int number) {
    std::string digits = std::to_string(number);
    // Pads to eight characters in all: "Kind" and 7 give "Kind0007". Longer results are not cut:
    // "Kind" and 12345 give nine characters. The test keeps the unsigned subtraction from wrapping
    // for long prefixes.
    std::size_t width = 8 > prefix.size() ? 8 - prefix.size() : 0;
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return prefix + digits;
}

PupilReport runPupils(const PupilOptions& options) {
    PupilReport report;
    // Sized once up front, since each pupil keeps a reference to its element and growing the
    // vector would invalidate it.
    report.pupils.resize(static_cast<std::size_t>(options.pupils));
    net::io_context io(1);
    Gate inTask{options.pupils, options.allInTask, {}};
    Gate done{options.pupils, options.allDone, {}};
    std::vector<std::shared_ptr<Pupil>> pupils;
    for (int i = 0; i < options.pupils; ++i) {
        auto& outcome = report.pupils[static_cast<std::size_t>(i)];
        outcome.name = pupilName(options.namePrefix, options.firstNumber + i);
        auto pupil = std::make_shared<Pupil>(io, options, outcome, report, inTask, done);
        pupils.push_back(pupil);
        // Starts are staggered: with a spacing of 50 ms the third pupil connects after 100 ms.
        // Nothing runs before io.run(), which returns once all scripts and read loops have ended.
        net::co_spawn(io, pupil->run(options.connectSpacing * i), net::detached);
    }
    io.run();
    return report;
}

RecordCheck checkResultFiles(const std::string& directory) {
    namespace fs = std::filesystem;
    RecordCheck check;
    for (const auto& entry : fs::directory_iterator(directory)) {
        std::string file = entry.path().filename().string();
        std::string lower = file;
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        if (!lower.ends_with(".erg")) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        int records = 0;
        std::size_t at = 0;
        while (at < bytes.size()) {
            std::size_t end = bytes.find("\r\n", at);
            // Each record ends in CR LF; a rest without it is reported as torn and ends this file,
            // while the records before it still count.
            if (end == std::string::npos) {
                check.problems.push_back(file + ": angerissener Eintrag am Ende: »" +
                                         bytes.substr(at) + "«");
                break;
            }
            std::string line = bytes.substr(at, end + 2 - at);
            at = end + 2;
            auto parsed = parseResultRecords(line);
            // Written out again, the parsed record must give the same bytes, so damage that the
            // parser tolerates is found too. Such a line is not counted.
            if (parsed.size() != 1 || resultRecordLine(parsed[0]) != line) {
                check.problems.push_back(file + ": kein ganzer Eintrag: »" + line + "«");
                continue;
            }
            std::string expected = resultFileName(parsed[0].name);
            // Ignores case but not length. A record in the wrong file is reported and still
            // counted.
            if (!std::equal(expected.begin(), expected.end(), file.begin(), file.end(),
                            [](char a, char b) { return ::tolower(a) == ::tolower(b); }))
                check.problems.push_back(file + ": Eintrag von " + parsed[0].name +
                                         " in der falschen Datei");
            ++records;
        }
        check.records += records;
        check.recordsPerFile.emplace_back(file, records);
    }
    // Directory order is unspecified; sorting makes the list comparable between runs.
    std::sort(check.recordsPerFile.begin(), check.recordsPerFile.end());
    return check;
}

// Nearest rank, without interpolation: for ten values, q = 0.95 gives ceil(9.5) = 10, the last
// one, and q = 0.5 the fifth. Sorts the caller's vector in place; an empty one gives 0.
double quantile(std::vector<double>& values, double q) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    auto index = static_cast<std::size_t>(std::ceil(q * static_cast<double>(values.size())));
    return values[std::min(values.size() - 1, index == 0 ? 0 : index - 1)];
}

}  // namespace kal::test
