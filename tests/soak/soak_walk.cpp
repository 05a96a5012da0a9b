/*
 * Walks at random through the whole program with keys, clicks and idle time, and compares the
 * screen, the result files and the manual file with a model after each input. The program runs
 * inside Walker::run and control comes back through onCheck, a callback queued behind each input.
 * onCheck recognises the screen, settles what the last input promised, compares the disk with the
 * model and then sends the next planned input or lets choose plan a new one. send queues the input
 * and the next onCheck, which keeps the chain going. A walk ends by exception, while a ProgramExit
 * starts the program again in the same directory.
 */
#include "soak_walk.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "app/program.hpp"
#include "engine/expression.hpp"
#include "exercise/run_state.hpp"
#include "exercise/task.hpp"
#include "platform/cp437.hpp"
#include "platform/devices/files.hpp"
#include "platform/exit.hpp"
#include "platform/keys.hpp"
#include "results/password.hpp"
#include "results/result_file.hpp"
#include "screen/globals.hpp"
#include "screen/video.hpp"
#include "support/capturing_port.hpp"
#include "support/scenario.hpp"
#include "support/temp_dir.hpp"

namespace kal::soak {
namespace {

namespace fs = std::filesystem;
using test::Scenario;

// ---------------------------------------------------------------------------
// Screens, each recognised by a few fixed texts. Row 0: any row; column 0:
// anywhere in the row. The first screen whose texts all show wins, so screens
// drawn over others come first.

struct Probe {
    int row, col;
    const char* text;  // UTF-8
};
struct ScreenDef {
    const char* name;
    std::vector<Probe> probes;
};

// Order decides between screens that share texts: the ticker and the exercise both show "Aufgabe
// Nr" in row 5. A new screen placed below one whose probes it also meets would not be recognised,
// so put the more specific one first.
const std::vector<ScreenDef>& screenTable() {
    static const std::vector<ScreenDef> table = {
        {"warning", {{6, 30, "│  V O R S I C H T  ║"}}},
        {"notice", {{0, 0, " Hinweis "}}},
        {"falsch", {{24, 2, "falsches Ergebnis  -- Taste drücken --"}}},
        {"ticker", {{24, 0, "►"}, {5, 8, "Aufgabe Nr"}}},
        {"answer", {{24, 2, "Nachkommastellen:"}}},
        {"continue", {{24, 3, "  noch eine Rechnung ?"}}},
        {"calculator", {{24, 7, " Enter "}, {24, 14, " - Ergebnis berechnen"}}},
        {"calculator.end", {{24, 2, "  Taschenrechner beenden"}}},
        {"notepad", {{1, 26, "  Notitzblock  "}, {24, 13, "= zurück zur Rechnung"}}},
        {"exercise", {{5, 8, "Aufgabe Nr"}, {24, 4, "H"}, {24, 5, "ilfe"}}},
        {"manual", {{1, 0, "Das HANDBUCH"}, {25, 0, " = Ende"}}},
        {"stat.password",
         {{1, 0, "ERGEBNIS-STATISTIK"}, {24, 4, "Geben Sie das gültige Paßwort ein"}}},
        {"stat.detail", {{1, 0, "ERGEBNIS-STATISTIK"}, {24, 32, " F4 "}, {24, 53, "- löschen"}}},
        {"stat.list",
         {{1, 0, "ERGEBNIS-STATISTIK"}, {24, 4, "Gib die Zahl vor dem gewünschten Namen ein"}}},
        {"stat.none",
         {{1, 0, "ERGEBNIS-STATISTIK"}, {24, 0, "Es sind keine Ergebnisse abgespeichert"}}},
        {"sheet.password",
         {{1, 0, "AUFGABEN AUSDRUCKEN"}, {24, 4, "Geben Sie das gültige Paßwort ein"}}},
        {"sheet", {{1, 0, "AUFGABEN AUSDRUCKEN"}, {24, 2, "·1·"}, {24, 65, " Esc "}}},
        {"password.new", {{19, 15, "Geben Sie das neue Passwort ein"}}},
        {"password.old", {{16, 15, "Geben Sie das gültige Paßwort ein"}, {24, 34, " Esc "}}},
        {"level", {{17, 12, "Mit welcher Schwierigkeitsstufe möchtest du üben ?"}}},
        {"name", {{15, 12, "Gib bitte deinen Namen ein :"}}},
        {"menu", {{15, 28, "- P R O Z E N T R E C H N E N"}, {24, 41, " Alt+X "}}},
    };
    return table;
}

// Counts the bytes that are not UTF-8 continuation bytes (binary 10xxxxxx): "für" has four bytes,
// one of them a continuation, and takes three cells.
int cells(const std::string& utf8) {
    int n = 0;
    for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

bool probeHolds(const Probe& p) {
    std::string want = p.text;
    auto rowHolds = [&](int row) {
        // The width to compare is counted in cells, not bytes; with the byte length a text with
        // umlauts or frame characters would be compared with too long a piece of the row.
        if (p.col > 0) return Scenario::text(row, p.col, cells(want)) == want;
        return Scenario::text(row).find(want) != std::string::npos;
    };
    if (p.row > 0) return rowHolds(p.row);
    for (int row = 1; row <= 25; ++row)
        if (rowHolds(row)) return true;
    return false;
}

// Returns the empty string for a screen that no entry fits, which onCheck reports as a failure.
std::string recogniseScreen(const platform::HeadlessBackend& backend) {
    // The saver is known by its graphics mode alone and has no probes. It is asked first, before
    // any text is compared.
    if (backend.lastFrame().graphicsMode != 0) return "saver";
    for (const auto& screen : screenTable()) {
        // Starts true, so an entry without probes would fit any screen.
        bool all = true;
        for (const auto& probe : screen.probes) all = all && probeHolds(probe);
        if (all) return screen.name;
    }
    return "";
}

// Rows 2-25 as characters, then attributes: what an overlay must put back.
std::vector<std::string> screenRows() {
    std::vector<std::string> rows;
    for (int row = 2; row <= 25; ++row) {
        std::string cells = Scenario::textCp(row);
        // The width is taken before the loop because the attributes are appended to the same
        // string, whose size grows with each turn. An 80-column row ends up as 160 bytes.
        int width = static_cast<int>(cells.size());
        for (int col = 1; col <= width; ++col) cells += static_cast<char>(Scenario::attr(row, col));
        rows.push_back(cells);
    }
    return rows;
}

// ---------------------------------------------------------------------------
// Result files and the manual file, checked after every step.

// One record line: five quoted texts (level, date DD.MM.YY, times HH:MM),
// three counts, the percentage, CR LF.
bool isRecordLine(std::string_view line) {
    // The helpers below eat the line from the front. This one takes exactly n digits or leaves the
    // line untouched.
    auto digits = [&](std::size_t n) {
        if (line.size() < n) return false;
        for (std::size_t i = 0; i < n; ++i)
            if (!std::isdigit(static_cast<unsigned char>(line[i]))) return false;
        line.remove_prefix(n);
        return true;
    };
    auto literal = [&](std::string_view text) {
        if (!line.starts_with(text)) return false;
        line.remove_prefix(text.size());
        return true;
    };
    // The text must close on the same line: a CR or LF met before the closing quote makes the
    // field invalid, as in a record torn in the middle.
    auto quoted = [&](std::string& text) {
        if (!literal("\"")) return false;
        auto end = line.find_first_of("\"\r\n");
        if (end == std::string_view::npos || line[end] != '"') return false;
        text = line.substr(0, end);
        line.remove_prefix(end + 1);
        return true;
    };
    auto count = [&] {
        std::size_t n = 0;
        while (n < line.size() && std::isdigit(static_cast<unsigned char>(line[n]))) ++n;
        return n > 0 && digits(n);
    };
    std::string name, level;
    // The last literal also opens the quotes of the date, which is then checked digit by digit and
    // not through quoted.
    if (!quoted(name) || !literal(",") || !quoted(level) || !literal(",\"")) return false;
    if (level != "leicht" && level != "mittel" && level != "schwer") return false;
    if (!digits(2) || !literal(".") || !digits(2) || !literal(".") || !digits(2)) return false;
    // Each turn closes the field before it, opens the next and reads one time, so the closing
    // quote of the second time is left for the literal below.
    for (int time = 0; time < 2; ++time)
        if (!literal("\",\"") || !digits(2) || !literal(":") || !digits(2)) return false;
    if (!literal("\",") || !count() || !literal(",") || !count() || !literal(",") || !count() ||
        !literal(","))
        return false;
    // The whole part is demanded only where no point follows. "100" and "83.3000030517578" pass,
    // and so does ".5": count fails without eating anything, then the point and the 5 are taken.
    bool whole = count();
    if (literal(".")) return count() && line == "\r\n";
    return whole && line == "\r\n";
}

std::string readBytes(const fs::path& path) {
    // Opened at its end, so that tellg gives the size. For a file that cannot be opened tellg
    // gives -1, which becomes 0 below, and the result is an empty string.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string bytes(static_cast<std::size_t>(std::max<std::streamoff>(0, in.tellg())), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Empty when every line of the file is one whole record (a final 1Ah allowed).
std::string wholenessFault(const std::string& bytes) {
    std::string body = bytes;
    // At most one end mark is dropped; a second one, or one between records, is reported as part
    // of a line.
    if (!body.empty() && body.back() == '\x1a') body.pop_back();
    std::size_t at = 0;
    while (at < body.size()) {
        std::size_t end = body.find('\n', at);
        // Text after the last LF is a record whose writing was broken off.
        if (end == std::string::npos) return "an unfinished last line";
        // The LF stays in the piece because isRecordLine wants the line to end in CR LF.
        std::string line = body.substr(at, end + 1 - at);
        if (!isRecordLine(line)) return "a line that is not a record: " + line;
        at = end + 1;
    }
    return "";
}

// Counts line ends, so a tail without LF does not count as a record.
std::size_t recordCount(const std::string& bytes) {
    std::size_t n = 0;
    for (char c : bytes)
        if (c == '\n') ++n;
    return n;
}

// The result files of the current directory, by the name the program compares.
std::map<std::string, std::string> resultFilesOnDisk() {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(".")) {
        std::string name = entry.path().filename().string();
        // The name on disk is first turned into the program's form and then folded, so the keys
        // agree with those that verifyRunRecord and onStatList build from a pupil's name.
        std::string program = platform::programFileName(name);
        std::string folded = platform::foldedFileName(program);
        // The length is tested first; for a name under four bytes the subtraction would wrap
        // round.
        if (folded.size() < 4 || folded.substr(folded.size() - 4) != ".ERG") continue;
        files[folded] = readBytes(entry.path());
    }
    return files;
}

// ---------------------------------------------------------------------------
// Inputs.

struct Input {
    enum Kind { Key, Click, Idle } kind = Key;
    // One byte for an ordinary key, or two bytes of which the first is 0, such as the last entries
    // of junkKey.
    std::string key;  // DOS key string
    int row = 0, col = 0;
    double seconds = 0;
    // Called by send once the input is queued but before the program has handled it. It may
    // therefore just note an expectation, which the next onCheck settles.
    std::function<void()> onSent;  // expectations that follow from it

    std::string describe() const {
        if (kind == Click) return "click " + std::to_string(row) + "," + std::to_string(col);
        if (kind == Idle) return "idle " + std::to_string(seconds);
        // Names for the failure log; keys missing here are printed as a character or in hex.
        static const std::map<std::string, std::string> names = {
            {keys::kF1, "<F1>"},       {keys::kF4, "<F4>"},
            {keys::kF5, "<F5>"},       {keys::kUp, "<Up>"},
            {keys::kDown, "<Down>"},   {keys::kPgUp, "<PgUp>"},
            {keys::kPgDn, "<PgDn>"},   {keys::kDel, "<Del>"},
            {keys::kAltX, "<Alt+X>"},  {keys::kLeft, "<Left>"},
            {keys::kRight, "<Right>"}, {"\r", "<Enter>"},
            {"\x1b", "<Esc>"},         {"\b", "<BS>"},
            {"\t", "<Tab>"},
        };
        auto it = names.find(key);
        if (it != names.end()) return "key " + it->second;
        auto byte = static_cast<unsigned char>(key.empty() ? 0 : key[0]);
        if (key.size() == 1 && byte >= 32 && byte != 127)
            return "key " + platform::cp437ToUtf8(key);
        char hex[32];
        // Shows the first byte and a plus sign for more: the two-byte key 00 3C comes out as "key
        // 0x00+".
        std::snprintf(hex, sizeof hex, "key 0x%02x%s", byte, key.size() > 1 ? "+" : "");
        return hex;
    }
};

Input key(const std::string& dosKey) {
    Input in;
    in.key = dosKey;
    return in;
}
Input click(int row, int col) {
    Input in;
    in.kind = Input::Click;
    in.row = row;
    in.col = col;
    return in;
}
Input idle(double seconds) {
    Input in;
    in.kind = Input::Idle;
    in.seconds = seconds;
    return in;
}
// Makes one key per byte, so the text must already be CP437, where an umlaut is a single byte;
// UTF-8 would arrive as two wrong keys.
std::vector<Input> typed(const std::string& cp437) {
    std::vector<Input> out;
    for (char c : cp437) out.push_back(key(std::string(1, c)));
    return out;
}

std::string cp(const std::string& utf8) {
    std::string out;
    platform::utf8ToCp437(utf8, out);
    return out;
}

// Some names differ only in case and "Bob" also has a seeded file, so a run can meet a file that
// already holds records. Others bring umlauts, punctuation and outer spaces.
const std::vector<std::string>& pupilPool() {
    static const std::vector<std::string> pool = {
        cp("Tom"),       cp("tom"),    cp("Anna Lena Meier"),  cp("Anna-Len"),
        cp("Jürgen"),    cp("JÜRGEN"), cp("Max Muster"),       cp("Bob"),
        cp("Öl_ß 12-3"), cp("  Bo  "), cp("Xaver Zwölfender"),
    };
    return pool;
}

// Entries under six characters, "abc" and "x y", serve as wrong passwords but are passed over by
// onNewPassword. At least one entry must have six or more, or its loop would not end.
const std::vector<std::string>& passwordPool() {
    static const std::vector<std::string> pool = {
        "lehrer", "neu123", cp("Geheim_Öl"), "abc", "zwoelfzeiche", "x y",
    };
    return pool;
}

// ---------------------------------------------------------------------------

struct WalkFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// Thrown by onCheck to leave the running program once the steps are used up. It carries no text
// because run leaves the outcome as it stands.
struct WalkDone {};

// Keeps every printer job and checks that it ends with a form feed.
class PrinterCheck : public printer::CapturingPort {
  public:
    void jobStarted() override {
        CapturingPort::jobStarted();
        // Remembers where the job begins in the collected bytes, so that jobEnded can tell an
        // empty job from one that ends in an earlier job's form feed.
        jobStart = bytes.size();
    }
    void jobEnded() override {
        CapturingPort::jobEnded();
        // The size is compared first: for an empty job back() would look at an older job, or at
        // nothing at all.
        if (bytes.size() == jobStart || bytes.back() != '\x0c') badJobs++;
        // Drops the collected output beyond 1 MiB so that a long walk does not pile it up. This
        // happens between jobs, when no start position is in use.
        if (bytes.size() > (1u << 20)) bytes.clear(), jobStart = 0;
    }
    std::size_t jobStart = 0;
    int badJobs = 0;
};

// One walk over many starts of the program. The random source, the model of the files, the printer
// port and the directory outlive a single start, whereas the backend belongs to one Scenario.
class Walker {
  public:
    // Every random choice comes from this one generator, so a seed repeats its walk, given the
    // same standard library, whose distributions are not fixed by the C++ standard.
    explicit Walker(const WalkOptions& options) : options_(options), random_(options.seed) {}
    WalkOutcome run();

  private:
    void prepareDirectory();
    void onCheck();
    void fail(const std::string& what);
    void verifyExpectations(const std::string& screen);
    void verifyFiles();
    void verifyRunRecord();
    void send(Input input);
    void noteEffects(const Input& input);
    void choose(const std::string& screen);

    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }
    // Both ends are included, and from must not be greater than to.
    int uniform(int from, int to) { return std::uniform_int_distribution<int>(from, to)(random_); }
    template <typename T>
    const T& pick(const std::vector<T>& items) {
        // The list must not be empty, as the upper bound would then be -1.
        return items[static_cast<std::size_t>(uniform(0, static_cast<int>(items.size()) - 1))];
    }
    // Replaces what was left of the former plan. It returns nothing, which lets the screen actions
    // write "return plan(...)".
    void plan(std::vector<Input> inputs) { plan_.assign(inputs.begin(), inputs.end()); }
    Input junkKey();
    std::vector<Input> passwordEntry(bool right, std::function<void(bool)> submitted);
    std::vector<Input> calculationLine();
    std::vector<Input> answerEntry();

    // Screen actions.
    void onMenu();
    void onName();
    void onLevel();
    void onExercise();
    void onAnswer();
    void onContinue();
    void onCalculator();
    void onCalculatorEnd();
    void onNotepad();
    void onManual();
    void onStatList();
    void onStatDetail();
    void onPasswordPrompt(const std::string& screen);
    void onSheet();
    void onNewPassword();
    void onAnyKey();

    WalkOptions options_;
    std::mt19937 random_;
    WalkOutcome outcome_;
    // Points into the Scenario of the current start; run sets it anew for each one and clears it
    // at the end.
    platform::HeadlessBackend* backend_ = nullptr;
    PrinterCheck port_;
    std::optional<test::TempDir> directory_;

    // The inputs still to be sent of a longer entry, such as a name and its Enter. They are meant
    // for planScreen_ and are dropped when another screen appears.
    std::deque<Input> plan_;
    // lastScreen_ is the screen the last input went to. It keeps that value until the expectations
    // have been checked against the new screen.
    std::string planScreen_, lastScreen_;
    std::deque<std::string> history_;

    // The model of what is stored.
    std::map<std::string, std::string> files_;
    // The complete bytes the manual file should have, replaced after a password change has been
    // verified.
    std::string manual_;
    std::string password_ = "lehrer";

    // Expectations of the last input.
    bool expectExit_ = false;
    // Set by a "no" to another calculation; the next check then looks for the record of the run.
    bool runEnding_ = false;
    std::string pendingDelete_;  // folded name of the file the right password deletes
    // The screen that must come next, or empty when the last input promises none.
    std::string expectedScreen_;
    // The new password just entered, empty once it has been verified in the manual file.
    std::string pendingPassword_;
    // Screens drawn over another that must put it back as it was when they close.
    struct Overlay {
        std::string kind, from;
        std::vector<std::string> rows;  // rows 2-25, characters then attributes
    };
    // A stack, since overlays can lie on each other: the saver may start over the manual, which
    // itself covers the exercise.
    std::vector<Overlay> overlays_;
    // A key that changed rows 2-25 was taken, and a taken key is activity.
    std::optional<std::pair<double, std::vector<std::string>>> keySent_;
    double lastTakenKey_ = 0;
    void verifySaverTiming(const std::string& screen);
    // Taken before the program has seen the input; it moves to overlays_ only if the overlay
    // really appears.
    std::optional<Overlay> openingOverlay_;
    void verifyOverlays(const std::string& screen);
    std::string detailFile_;  // folded name shown in the detail view
};

// Does not return. The report is built here, before the exception unwinds the Scenario whose
// screen it shows.
void Walker::fail(const std::string& what) {
    std::ostringstream out;
    out << "soak walk seed " << options_.seed << ", step " << outcome_.steps << ": " << what
        << "\nlast inputs (oldest first):\n";
    for (const auto& line : history_) out << "  " << line << "\n";
    out << "screen:\n" << Scenario::screenDump();
    throw WalkFailure(out.str());
}

// ---------------------------------------------------------------------------
// The directory: the program, its manual with a known password, three result
// files of earlier runs.

void Walker::prepareDirectory() {
    directory_.emplace();
    fs::create_symlink(std::string(KAL_BINARY_DIR) + "/bin/kalviren", "kalviren");

    std::string manual = readBytes(std::string(KAL_BINARY_DIR) + "/bin/kalviren.doc");
    // The password record is the second line of the manual. With the first CR LF at offset 10 it
    // starts at 12 and reaches to the next CR LF. Replacing it gives the walk a password it knows.
    std::size_t line2 = manual.find("\r\n") + 2;
    std::size_t end2 = manual.find("\r\n", line2);
    manual.replace(line2, end2 - line2, encodePassword(padPassword(password_)));
    std::ofstream("kalviren.doc", std::ios::binary) << manual;
    manual_ = manual;

    std::string ann;
    // Nine records that differ in their end time, 10:41 to 10:49, and in the first count, 11 to
    // 19.
    for (int i = 1; i <= 9; ++i)
        ann += "\"Seed Ann\",\"mittel\",\"24.12.95\",\"10:15\",\"10:4" + std::to_string(i) + "\"," +
               std::to_string(10 + i) + ",10,1,83.3000030517578\r\n";
    // The seeds cover different shapes of file: several records without an end mark, one record
    // followed by 1Ah, and a CP437 name with a percentage that has no fraction.
    const std::map<std::string, std::string> seeds = {
        {"Seed-Ann.erg", ann},
        {"Bob.erg",
         "\"Bob\",\"leicht\",\"01.02.03\",\"08:00\",\"08:30\",3,2,0,66.6999969482422\r\n\x1a"},
        {cp("Zoë.erg"), "\"Zo\x89\",\"schwer\",\"05.03.95\",\"14:07\",\"14:09\",1,1,0,100\r\n"},
    };
    for (const auto& [name, bytes] : seeds)
        if (options_.seededFiles)
            std::ofstream(platform::diskFileName(name), std::ios::binary) << bytes;
    // Read back from the disk and not taken from the seeds, so that the model has the same keys as
    // later readings. Without seeds it is empty.
    files_ = resultFilesOnDisk();
}

// ---------------------------------------------------------------------------

WalkOutcome Walker::run() {
    prepareDirectory();
    try {
        // One turn per start of the program. The loop has no other way out than an exception.
        for (;;) {
            Scenario scenario;
            backend_ = &scenario.backend();
            printer::installPort(&port_);
            // The first check must be queued before the program starts; from then on send queues
            // the following ones.
            backend_->pushCheck([this] { onCheck(); });
            lastTakenKey_ = backend_->monotonicNow();  // the start counts as activity
            // The rows noted before the exit belong to the former start and must not be compared
            // with the new screen.
            keySent_.reset();
            expectExit_ = false;
            try {
                // The program leaves by ProgramExit, so a plain return counts as a failure.
                runProgram("");
                fail("the program returned");
            } catch (const ProgramExit&) {
                if (!expectExit_) fail("the program ended without Alt+X");
                // Row 12 and the attribute in its middle stand for the whole cleared screen.
                if (Scenario::text(12).find_first_not_of(' ') != std::string::npos ||
                    Scenario::attr(12, 40) != 0x07)
                    fail("the program ended without clearing the screen in grey on black");
                ++outcome_.exits;
                history_.push_back("(program ended; started again)");
            } catch (const platform::ScriptEnd&) {
                // Happens when a check sends nothing, which means that a screen action left the
                // plan empty.
                fail("the script ran out");
            }
        }
    } catch (const WalkDone&) {
    } catch (const WalkFailure& failure) {
        outcome_.ok = false;
        outcome_.failure = failure.what();
    } catch (const std::exception& e) {
        outcome_.ok = false;
        outcome_.failure = "soak walk seed " + std::to_string(options_.seed) + ", step " +
                           std::to_string(outcome_.steps) + ": exception " + e.what();
    }
    outcome_.printJobs = port_.jobsEnded;
    // Looked at after the walk, and only if it went well, so that an earlier failure keeps its own
    // report.
    if (outcome_.ok && port_.badJobs > 0) {
        outcome_.ok = false;
        outcome_.failure = "a printer job did not end with a form feed";
    }
    backend_ = nullptr;
    directory_.reset();
    return outcome_;
}

void Walker::onCheck() {
    std::string screen = recogniseScreen(*backend_);
    if (screen.empty()) fail("an unknown screen");
    if (expectExit_) fail("Alt+X did not end the program");
    // Must come before verifyFiles: it takes permitted changes, a new record, a deletion or a new
    // password, into the model. The other way round each of them would be reported as a fault.
    verifyExpectations(screen);
    verifyFiles();
    // Tested after the checks, so that the effect of the last input is still verified.
    if (outcome_.steps >= options_.steps) throw WalkDone{};
    ++outcome_.steps;
    ++outcome_.screens[screen];
    // Set only now because the overlay and saver checks above compare the old screen with the new
    // one.
    lastScreen_ = screen;
    // A plan goes on only while its screen stays. If a notice appears in the middle of a name, the
    // remaining letters are dropped, not typed into the notice.
    if (!plan_.empty() && planScreen_ == screen) {
        Input next = plan_.front();
        plan_.pop_front();
        send(next);
        return;
    }
    plan_.clear();
    planScreen_ = screen;
    choose(screen);
    if (!plan_.empty()) {
        Input next = plan_.front();
        plan_.pop_front();
        send(next);
    }
}

void Walker::send(Input input) {
    std::string line = lastScreen_ + ": " + input.describe();
    if (options_.verbose) std::fprintf(stderr, "%ld %s\n", outcome_.steps, line.c_str());
    history_.push_back(line);
    while (history_.size() > 40) history_.pop_front();
    if (input.kind == Input::Key) backend_->pushKey(input.key);
    if (input.kind == Input::Click) backend_->pushClick(input.row, input.col);
    if (input.kind == Input::Idle) backend_->pushIdle(input.seconds);
    if (input.onSent) input.onSent();
    // Pushing has only queued the input, so the rows noted here still show the screen as it was
    // before the program reacts.
    noteEffects(input);
    // Time and rows from before the input; verifySaverTiming compares them with the next screen.
    // Idle time leaves no entry, and neither does the ticker, so a change there does not count as
    // a taken key.
    if (input.kind != Input::Idle && lastScreen_ != "ticker")
        keySent_.emplace(backend_->monotonicNow(), screenRows());
    // Queued last, so that it runs after the input has been handled.
    backend_->pushCheck([this] { onCheck(); });
}

// What a key or click means on the screen it goes to, however it was chosen.
void Walker::noteEffects(const Input& input) {
    const std::string& screen = lastScreen_;
    bool isKey = input.kind == Input::Key, isClick = input.kind == Input::Click;
    auto clickIn = [&](int row, int from, int to) {
        return isClick && input.row == row && input.col >= from && input.col <= to;
    };
    // The screens besides the menu where Alt+X ends the program. On the others it must not, and an
    // exit there fails the walk in run.
    bool armed = screen == "name" || screen == "level" || screen == "answer";
    if (isKey && input.key == keys::kAltX && (armed || screen == "menu")) expectExit_ = true;
    // The menu's probe places " Alt+X " at column 41; its seven cells reach to column 47.
    if (screen == "menu" && clickIn(24, 41, 47)) expectExit_ = true;
    auto opening = [&](const std::string& kind) {
        openingOverlay_ = Overlay{kind, screen, screenRows()};
    };
    // These take any key for themselves, F1 included.
    static const std::set<std::string> takeAnyKey = {"manual", "saver",     "notice", "falsch",
                                                     "ticker", "stat.none", "warning"};
    // A random F1 counts as well as a planned one, since the effect is read from the input itself.
    // The screens listed above must not open the manual.
    if (isKey && input.key == keys::kF1 && !takeAnyKey.count(screen)) opening("manual");
    if (screen == "exercise" && isKey && (input.key == "n" || input.key == "N")) opening("notepad");
    // More than the 200 s after which the saver starts. The idle times of 0.5, 21 and 25 s stay
    // below it.
    if (input.kind == Input::Idle && input.seconds > 200) opening("saver");
    // The N cap of the 40-column continue question: mouse columns 64-70.
    if (screen == "continue" &&
        ((isKey && (input.key == "n" || input.key == "N")) || clickIn(24, 33, 35))) {
        runEnding_ = true;
        expectedScreen_ = "menu";
    }
}

void Walker::verifyExpectations(const std::string& screen) {
    if (!expectedScreen_.empty()) {
        std::string want = expectedScreen_;
        // Cleared before it is judged, as with the other expectations below, so it applies to one
        // check alone.
        expectedScreen_.clear();
        if (screen != want) fail("expected the screen " + want + ", found " + screen);
    }
    if (runEnding_) {
        runEnding_ = false;
        verifyRunRecord();
    }
    if (!pendingDelete_.empty()) {
        std::string name = pendingDelete_;
        pendingDelete_.clear();
        if (resultFilesOnDisk().count(name)) fail("the right password did not delete " + name);
        // Removes the file from the model too, otherwise verifyFiles would report that it
        // disappeared.
        files_.erase(name);
        ++outcome_.deletions;
    }
    if (!pendingPassword_.empty()) {
        std::string entry = pendingPassword_;
        pendingPassword_.clear();
        std::string manual = readBytes("kalviren.doc");
        std::size_t line2 = manual.find("\r\n") + 2;
        // The stored record has a fixed length, counted from the start of the second line.
        std::string stored = manual.substr(line2, kPasswordLength);
        if (!passwordMatches(padPassword(entry), stored)) fail("the new password was not stored");
        // The old manual with just the password bytes taken from the new one. A difference that
        // remains lies outside the password record.
        std::string expected = manual_;
        expected.replace(manual_.find("\r\n") + 2, kPasswordLength, stored);
        if (manual != expected) fail("the password change altered more than the password record");
        manual_ = manual;
        // From here on passwordEntry judges entries by the new password.
        password_ = entry;
        ++outcome_.passwordChanges;
    }
    verifyOverlays(screen);
    verifySaverTiming(screen);
}

// The saver starts only after 200 s without activity.
void Walker::verifySaverTiming(const std::string& screen) {
    double now = backend_->monotonicNow();
    // A key counts as taken if it changed the rows, and it counts from the moment it was sent. The
    // saver's own picture is left out, as it is no answer to a key.
    if (keySent_ && screen != "saver" && screenRows() != keySent_->second)
        lastTakenKey_ = keySent_->first;
    keySent_.reset();
    // Checked only when the saver has just appeared. The limit leaves one second of play: after a
    // taken key at 100 s, a saver at 298 s fails and one at 300 s passes.
    if (screen == "saver" && lastScreen_ != "saver" && now - lastTakenKey_ < 199)
        fail("the screen saver started " + std::to_string(now - lastTakenKey_) +
             " s after a key that was taken");
}

// The row 1 clock may move on; everything below must come back.
void Walker::verifyOverlays(const std::string& screen) {
    if (openingOverlay_) {
        // The noted overlay is kept only if it opened; an input that was ignored leaves nothing
        // behind.
        if (openingOverlay_->kind == screen) overlays_.push_back(*openingOverlay_);
        openingOverlay_.reset();
    }
    // Goes on only when the topmost overlay was on the last screen and has now gone. With the
    // saver just opened over the manual, the top is the saver but the last screen the manual, so
    // nothing is compared yet.
    if (overlays_.empty() || overlays_.back().kind != lastScreen_ || screen == lastScreen_) return;
    Overlay closed = overlays_.back();
    overlays_.pop_back();
    if (screen != closed.from)
        fail(closed.kind + " opened on " + closed.from + " came back to " + screen);
    ++outcome_.restoresChecked;
    // Entry i belongs to row i + 2, because screenRows begins at row 2.
    auto rows = screenRows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i] != closed.rows[i])
            fail(closed.kind + " did not put back row " + std::to_string(i + 2) + " of " +
                 closed.from);
}

// The run that has just ended left exactly one record, at the end of its file.
void Walker::verifyRunRecord() {
    auto onDisk = resultFilesOnDisk();
    std::string name = platform::foldedFileName(resultFileName(session().pupilName));
    std::string before = files_.count(name) ? files_[name] : "";
    // An old end mark has to give way to the new record, so the file must go on right after the
    // last CR LF. If the mark had stayed, verifyFiles would find it at the front of the new line.
    if (!before.empty() && before.back() == '\x1a') before.pop_back();
    // For a file that does not exist the index adds an empty text, which the size test below then
    // rejects.
    const std::string& now = onDisk[name];
    if (now.size() <= before.size() || now.compare(0, before.size(), before) != 0)
        fail("the record of the run was not appended to " + name);
    std::string line = now.substr(before.size());
    if (recordCount(line) != 1) fail("the run left more than one line: " + line);
    auto records = parseResultRecords(line);
    // The counts are compared with the run state, which must still hold the values of the run that
    // has just ended.
    if (records.size() != 1 || records[0].name != session().pupilName ||
        records[0].level != session().levelName || records[0].total != exerciseRun().taskCount ||
        records[0].correct != exerciseRun().correctCount ||
        records[0].aborted != exerciseRun().abortedCount)
        fail("the record does not describe the run: " + line);
    // Takes the new record into the model before verifyFiles compares it with the disk.
    files_[name] = now;
    ++outcome_.records;
}

void Walker::verifyFiles() {
    auto onDisk = resultFilesOnDisk();
    for (const auto& [name, bytes] : onDisk) {
        // Looked at even if the file agrees with the model, since the model takes over what a run
        // has written.
        std::string fault = wholenessFault(bytes);
        if (!fault.empty()) fail(name + " holds " + fault);
    }
    // The maps are compared as a whole first; the loops below just find the name to report.
    if (onDisk != files_) {
        for (const auto& [name, bytes] : files_)
            if (!onDisk.count(name)) fail(name + " disappeared");
        for (const auto& [name, bytes] : onDisk)
            if (!files_.count(name))
                fail(name + " appeared outside a run's end");
            else if (bytes != files_.at(name))
                fail(name + " changed outside a run's end");
    }
    if (readBytes("kalviren.doc") != manual_) fail("kalviren.doc changed");
}

// ---------------------------------------------------------------------------
// What to do on each screen.

Input Walker::junkKey() {
    static const std::vector<std::string> specials = {
        keys::kF1,
        keys::kF4,
        keys::kF5,
        keys::kUp,
        keys::kDown,
        keys::kPgUp,
        keys::kPgDn,
        keys::kDel,
        keys::kLeft,
        keys::kRight,
        "\r",
        "\x1b",
        "\b",
        "\t",
        std::string("\0\x3c", 2),
        std::string("\0\x47", 2),
    };
    // Four in ten are special keys, the rest any byte from 1 to 255. Such a byte may well be a key
    // with a meaning, which noteEffects then takes into account.
    if (chance(0.4)) return key(pick(specials));
    return key(std::string(1, static_cast<char>(uniform(1, 255))));
}

// <Del> first, so that whatever the field held is gone.
std::vector<Input> Walker::passwordEntry(bool right, std::function<void(bool)> submitted) {
    std::string entry = right ? password_ : pick(passwordPool());
    // Keeps a wrong entry from being the current password by chance.
    if (!right && entry == password_) entry += "x";
    std::vector<Input> inputs = {key(keys::kDel)};
    for (auto& in : typed(entry)) inputs.push_back(in);
    Input enter = key("\r");
    // Decided on the padded forms, not on what was asked for: an entry that pads to the same text
    // as the password counts as right.
    bool matches = padPassword(entry) == padPassword(password_);
    enter.onSent = [submitted, matches] { submitted(matches); };
    inputs.push_back(enter);
    return inputs;
}

// A line of the rule of three that is arithmetically right, so that it is taken.
std::vector<Input> Walker::calculationLine() {
    static const std::vector<std::string> ops = {"+", "*", "/", "-"};
    std::string first = std::to_string(uniform(1, 999));
    if (chance(0.3)) first += "," + std::to_string(uniform(1, 99));
    std::string op = pick(ops);
    std::string second = std::to_string(uniform(1, 99));
    std::string expression = first + op + second;
    // The line is typed with the decimal comma, but the evaluator gets a point.
    for (auto& c : expression)
        if (c == ',') c = '.';
    auto value = evaluateExpression(expression).result;
    char result[64];
    // Four decimals, then the trailing zeros go and after them a bare point: 250/20 gives 12.5000
    // and is typed as 12.5, while 8.0000 becomes 8. The point stops the loop, so 100.0000 stays
    // 100.
    std::snprintf(result, sizeof result, "%.4Lf", value);
    std::string text = result;
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    if (chance(0.15)) text += "1";  // a wrong line now and then
    std::vector<Input> inputs = {key(keys::kDel)};
    for (auto& in : typed(first + op + second + "=" + text)) inputs.push_back(in);
    inputs.push_back(key("\r"));
    return inputs;
}

std::vector<Input> Walker::answerEntry() {
    auto answers = expectedAnswers(currentTask());
    // Both ways to reach the result are tried, as the rounded steps can lead to another number
    // than the direct calculation.
    std::string answer = chance(0.5) ? answers.direct : answers.stepwise;
    // Now and then a random number, which is mostly wrong and leads to the other branch of the
    // program.
    if (chance(0.2)) answer = std::to_string(uniform(0, 999));
    if (chance(0.2))
        for (auto& c : answer)
            if (c == '.') c = ',';
    auto inputs = typed(answer);
    inputs.push_back(key("\r"));
    return inputs;
}

void Walker::choose(const std::string& screen) {
    static const std::map<std::string, void (Walker::*)()> actions = {
        {"menu", &Walker::onMenu},
        {"name", &Walker::onName},
        {"level", &Walker::onLevel},
        {"exercise", &Walker::onExercise},
        {"answer", &Walker::onAnswer},
        {"continue", &Walker::onContinue},
        {"calculator", &Walker::onCalculator},
        {"calculator.end", &Walker::onCalculatorEnd},
        {"notepad", &Walker::onNotepad},
        {"manual", &Walker::onManual},
        {"stat.list", &Walker::onStatList},
        {"stat.detail", &Walker::onStatDetail},
        {"sheet", &Walker::onSheet},
        {"password.new", &Walker::onNewPassword},
    };
    // These prompts share one action, which needs the name of the screen and therefore does not
    // fit into the table of plain members.
    if (screen == "stat.password" || screen == "sheet.password" || screen == "password.old") {
        onPasswordPrompt(screen);
        return;
    }
    if (screen == "warning") {
        plan({key("n")});
        return;
    }
    if (screen == "ticker") {
        plan({chance(0.6) ? idle(0.5) : junkKey()});
        return;
    }
    auto it = actions.find(screen);
    // Screens without an entry, such as the notices and the saver, get a key to go on. A new
    // screen that needs more has to be added to the table.
    if (it == actions.end()) {
        onAnyKey();
        return;
    }
    (this->*(it->second))();
}

// Notices, the wrong-result message, the empty statistics and the saver.
void Walker::onAnyKey() {
    Input in = junkKey();
    // Esc is replaced by a space, and so is half of the rest.
    if (in.key == "\x1b" || chance(0.5)) in = key(" ");
    plan({in});
}

void Walker::onMenu() {
    static const std::vector<std::pair<int, int>> caps = {
        {15, 22}, {17, 22}, {19, 22}, {21, 22}, {24, 20}};
    if (files_.empty() && chance(0.5)) return plan({key("2")});  // the empty list
    // The limits below add up, so each branch weighs the difference to the one before: "1" has 35
    // in 100, "2" has 15.
    int r = uniform(1, 100);
    if (r <= 35) return plan({key("1")});
    if (r <= 50) return plan({key("2")});
    if (r <= 60) return plan({key("3")});
    if (r <= 66) return plan({key("4")});
    if (r <= 70) return plan({key(keys::kF1)});
    if (r <= 78) {
        auto [row, col] = pick(caps);
        return plan({click(row, col)});
    }
    if (r <= 88) return plan({junkKey()});
    if (r <= 90) {
        return plan({key(keys::kAltX)});
    }
    if (r <= 92) return plan({click(uniform(1, 25), uniform(1, 80))});
    if (r <= 95) return plan({idle(25)});
    plan({idle(uniform(205, 260))});  // long enough for the screen saver
}

void Walker::onName() {
    int r = uniform(1, 100);
    if (r <= 65) {
        std::vector<Input> inputs = {key(keys::kDel)};
        for (auto& in : typed(pick(pupilPool()))) inputs.push_back(in);
        inputs.push_back(key("\r"));
        return plan(inputs);
    }
    if (r <= 72) return plan({key("\x1b")});
    if (r <= 75) return plan({click(24, 42)});
    if (r <= 78) return plan({key(keys::kF1)});
    // Two spaces and Enter try a name that is blank.
    if (r <= 81) return plan({key(keys::kDel), key(" "), key(" "), key("\r")});
    if (r <= 83) {
        return plan({key(keys::kAltX)});
    }
    plan({junkKey()});
}

void Walker::onLevel() {
    int r = uniform(1, 100);
    std::string digit = std::to_string(uniform(1, 3));
    if (r <= 55) return plan({key(digit), key("\r")});
    // The caps lie 19 columns apart and take seven cells: level 1 at columns 13 to 19, level 2 at
    // 32 to 38, level 3 at 51 to 57.
    if (r <= 75) return plan({click(20, 13 + 19 * (digit[0] - '1') + uniform(0, 6))});
    if (r <= 80) return plan({key("\x1b")});
    if (r <= 83) return plan({key(keys::kF1)});
    if (r <= 85) {
        return plan({key(keys::kAltX)});
    }
    plan({junkKey()});
}

void Walker::onExercise() {
    // Key bar and labels of the 40-column exercise screen.
    static const std::vector<std::pair<int, int>> zones = {{9, 31}, {9, 36},  {10, 36},
                                                           {24, 5}, {24, 17}, {24, 33}};
    int r = uniform(1, 100);
    if (r <= 30) return plan(calculationLine());
    if (r <= 42) return plan({key(chance(0.5) ? "e" : "E")});
    if (r <= 50) return plan({key("h")});
    if (r <= 55) return plan({key("t")});
    if (r <= 60) return plan({key("n")});
    if (r <= 62) return plan({key(keys::kF1)});
    if (r <= 66) return plan({key("\x1b")});
    if (r <= 72) {
        auto [row, col] = pick(zones);
        return plan({click(row, col)});
    }
    if (r <= 73) return plan({key(keys::kAltX)});  // no exit on the calculation lines
    if (r <= 75) return plan({idle(21)});
    if (r <= 85) {
        static const std::string lineKeys = "=,.+-*/0123456789";
        std::vector<Input> inputs;
        // One to six keys that fit a calculation line, without regard to sense; the 17 characters
        // have the indexes 0 to 16.
        for (int i = uniform(1, 6); i > 0; --i)
            inputs.push_back(
                key(std::string(1, lineKeys[static_cast<std::size_t>(uniform(0, 16))])));
        return plan(inputs);
    }
    if (r <= 90) return plan({key(chance(0.5) ? "\b" : keys::kDel)});
    plan({junkKey()});
}

void Walker::onAnswer() {
    int r = uniform(1, 100);
    if (r <= 65) return plan(answerEntry());
    if (r <= 75) return plan({key("\x1b")});
    if (r <= 78) return plan({click(24, 26)});
    if (r <= 81) return plan({key(keys::kF1)});
    if (r <= 83) {
        return plan({key(keys::kAltX)});
    }
    plan({junkKey()});
}

void Walker::onContinue() {
    int r = uniform(1, 100);
    if (r <= 40) return plan({key(chance(0.5) ? "j" : "J")});
    if (r <= 75) return plan({key(chance(0.5) ? "n" : "N")});
    if (r <= 80) return plan({click(24, 28)});
    // Column 34 lies within 33 to 35, which noteEffects takes as "no", so the click ends the run
    // just as the key does.
    if (r <= 85) return plan({click(24, 34)});
    if (r <= 88) return plan({key(keys::kF1)});
    plan({junkKey()});
}

void Walker::onCalculator() {
    int r = uniform(1, 100);
    if (r <= 50) {
        std::string expression = std::to_string(uniform(0, 9999999));
        if (chance(0.3)) expression += ",5";
        expression += pick(std::vector<std::string>{"+", "-", "*", "/"});
        // The second number may be 0, so a division by zero can be typed too.
        expression += std::to_string(uniform(0, 9999));
        auto inputs = typed(expression);
        // The calculator's probe places the " Enter " cap at column 7, and the click on column 8
        // hits it.
        inputs.push_back(chance(0.8) ? key("\r") : click(24, 8));
        return plan(inputs);
    }
    if (r <= 62) return plan({key("\x1b")});
    if (r <= 66) return plan({click(10, 36)});
    if (r <= 70) return plan({key(keys::kF1)});
    if (r <= 78) return plan({key(chance(0.5) ? "\b" : keys::kDel)});
    plan({junkKey()});
}

void Walker::onCalculatorEnd() {
    int r = uniform(1, 100);
    if (r <= 45) return plan({key("j")});
    if (r <= 75) return plan({key("N")});
    if (r <= 85) return plan({click(24, chance(0.5) ? 28 : 34)});
    if (r <= 88) return plan({key(keys::kF1)});
    plan({junkKey()});
}

void Walker::onNotepad() {
    int r = uniform(1, 100);
    // The texts go through cp, so that special characters arrive as single CP437 bytes; the last
    // one has 25 digits to try a long line.
    if (r <= 40)
        return plan(typed(cp(pick(std::vector<std::string>{"250 / 20", "§ Notiz", "äöü ß", "x",
                                                           "1234567890123456789012345"}))));
    if (r <= 65) {
        return plan({key(pick(std::vector<std::string>{keys::kUp, keys::kDown, "\r", "\b",
                                                       keys::kDel, keys::kLeft}))});
    }
    if (r <= 78) return plan({key("\x1b")});
    if (r <= 83) return plan({click(24, 8)});
    if (r <= 86) return plan({key(keys::kF1)});
    if (r <= 88) return plan({idle(21)});
    plan({junkKey()});
}

void Walker::onManual() {
    int r = uniform(1, 100);
    if (r <= 60)
        return plan({key(
            pick(std::vector<std::string>{keys::kPgDn, keys::kPgUp, keys::kUp, keys::kDown}))});
    if (r <= 78) return plan({key("\x1b")});
    if (r <= 90) return plan({click(25, pick(std::vector<int>{11, 21, 37, 40, 43, 57}))});
    plan({junkKey()});
}

void Walker::onStatList() {
    int r = uniform(1, 100);
    int entries = static_cast<int>(files_.size());
    // Needs at least one file. An empty list shows the screen stat.none, which has another action.
    int n = uniform(1, entries);
    // Twenty entries to a column of 16 cells, from row 3, column 2: entry 20 stands in row 22,
    // column 2, and entry 21 in row 3, column 18.
    int row = 3 + (n - 1) % 20, col = 2 + 16 * ((n - 1) / 20);
    std::string entry = Scenario::textCp(row, col, 15);
    // The name follows the middle dot, FAh in CP437, and loses its trailing spaces below.
    std::string shown = entry.substr(entry.find('\xfa') + 1);
    shown.erase(shown.find_last_not_of(' ') + 1);
    auto choosing = [this, shown](Input in) {
        // Keeps the file that the detail view will show, because a right password entered there
        // later must delete exactly this one.
        in.onSent = [this, shown] { detailFile_ = platform::foldedFileName(shown + ".erg"); };
        return in;
    };
    if (r <= 45) {
        std::vector<Input> inputs = {key(keys::kDel)};
        for (auto& in : typed(std::to_string(n))) inputs.push_back(in);
        inputs.push_back(choosing(key("\r")));
        return plan(inputs);
    }
    if (r <= 60) return plan({choosing(click(row, col + uniform(0, 8)))});
    // The list counts from 1, so 0 chooses no entry.
    if (r <= 66) return plan({key(keys::kDel), key("0"), key("\r")});
    if (r <= 80) return plan({key("\x1b")});
    if (r <= 83) return plan({click(24, 66)});
    if (r <= 86) return plan({key(keys::kF1)});
    plan({junkKey()});
}

void Walker::onStatDetail() {
    int r = uniform(1, 100);
    if (r <= 30) return plan({key(chance(0.5) ? keys::kPgDn : keys::kPgUp)});
    if (r <= 40) return plan({key(keys::kF4)});
    if (r <= 50) return plan({key(keys::kF5)});
    if (r <= 70) return plan({key("\x1b")});
    if (r <= 82) return plan({click(24, pick(std::vector<int>{3, 13, 33, 49, 66}))});
    if (r <= 85) return plan({key(keys::kF1)});
    plan({junkKey()});
}

void Walker::onPasswordPrompt(const std::string& screen) {
    int r = uniform(1, 100);
    if (r <= 70) {
        bool right = chance(0.7);
        // The screen name is captured by value: the plan is sent over several checks, while the
        // string behind the reference belongs to the current one. A wrong password sets no
        // expectation.
        return plan(passwordEntry(right, [this, screen](bool matches) {
            if (!matches) return;
            if (screen == "password.old") expectedScreen_ = "password.new";
            if (screen == "sheet.password") expectedScreen_ = "sheet";
            if (screen == "stat.password") pendingDelete_ = detailFile_;
        }));
    }
    if (r <= 85) return plan({key("\x1b")});
    if (r <= 90) return plan({click(24, screen == "password.old" ? 35 : 66)});
    if (r <= 93) return plan({key(keys::kF1)});
    plan({junkKey()});
}

void Walker::onNewPassword() {
    int r = uniform(1, 100);
    if (r <= 75) {
        // A new password needs six characters; a shorter one only brings a notice.
        std::string entry;
        do entry = pick(passwordPool());
        while (entry.size() < 6);
        std::vector<Input> inputs = {key(keys::kDel)};
        for (auto& in : typed(entry)) inputs.push_back(in);
        Input enter = key("\r");
        // Noted only with Enter, so an entry broken off before it leaves no expectation behind.
        enter.onSent = [this, entry] { pendingPassword_ = entry; };
        inputs.push_back(enter);
        return plan(inputs);
    }
    if (r <= 90) return plan({key("\x1b")});
    plan({junkKey()});
}

void Walker::onSheet() {
    int r = uniform(1, 100);
    if (r <= 40) return plan({key(std::to_string(uniform(1, 3)))});
    if (r <= 52) return plan({key(chance(0.5) ? "h" : "H")});
    if (r <= 65) return plan({key("\r")});
    if (r <= 72) return plan({key(keys::kF4)});
    if (r <= 78) return plan({key("\x1b")});
    // Column 3 falls on "·1·", which the sheet's probe places at 2, and column 66 on the " Esc "
    // cap at 65.
    if (r <= 90) return plan({click(24, pick(std::vector<int>{3, 7, 11, 16, 24, 49, 66}))});
    if (r <= 92) return plan({key(keys::kF1)});
    plan({junkKey()});
}

}  // namespace

// Each call makes its own Walker, with a new directory and a new model, so walks do not build on
// each other.
WalkOutcome runWalk(const WalkOptions& options) {
    Walker walker(options);
    return walker.run();
}

const std::map<std::string, int>& screenNames() {
    static const std::map<std::string, int> names = [] {
        std::map<std::string, int> out;
        int i = 0;
        for (const auto& screen : screenTable()) out[screen.name] = i++;
        // The saver has no entry in the table and is added by hand; without it the callers could
        // not notice that it was never reached.
        out["saver"] = i;
        return out;
    }();
    return names;
}

}  // namespace kal::soak
