/*
 * Sends print statements byte by byte to a port and, when a job of the PDF port ends, renders the
 * collected bytes and hands the file to the print service. Text runs from statement through
 * sendText and printByte to send, which counts the column that line breaking relies on. Settings,
 * installed port, open flag and column are shared through the single State. endJob sets off
 * delivery: PdfJob passes its bytes to deliver, which writes the file, looks for a printer, runs
 * lp and shows a notice.
 */
#include "platform/printer.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/failure.hpp"
#include "platform/backend.hpp"
#include "platform/cp437.hpp"
#include "platform/files.hpp"
#include "platform/pdf.hpp"
#include "screen/frames.hpp"
#include "screen/globals.hpp"

extern char** environ;

namespace kal::printer {

using namespace kal::literals;

namespace {

constexpr int kNoticeTextLimit = 74;  // the notice box spans columns 3 to 80
constexpr int kLpstatTimeoutMs = 10000;
constexpr int kLpTimeoutMs = 60000;

struct Settings {
    std::string outputDirectory = ".";
    // From their system paths: a search of PATH could reach the class directory.
    std::string lpstat = "/usr/bin/lpstat";
    std::string lp = "/usr/bin/lp";
    std::string creationDate;
    std::string fontPath = platform::kPrintoutFont;
};

// Declared ahead because PdfJob calls it, while its body needs state(), which in turn holds a
// PdfJob.
void deliver(const std::string& stream);

// The port of a real printout: the job's bytes wait for its end.
class PdfJob : public Port {
  public:
    void jobStarted() override { bytes_.clear(); }
    int send(std::uint8_t byte) override {
        bytes_.push_back(static_cast<char>(byte));
        return 0;
    }
    void jobEnded() override {
        std::string stream;
        // The swap empties bytes_ before delivery starts, so a job begun meanwhile would not mix
        // with this one.
        stream.swap(bytes_);
        deliver(stream);
    }

  private:
    std::string bytes_;
};

struct State {
    Settings settings;
    PdfJob pdfJob;
    // Not owned: whoever installs a port must keep it alive until it is replaced. Null selects
    // pdfJob.
    Port* installed = nullptr;
    bool open = false;
    // Stays between 0 and kLineWidth, because printByte breaks the line before an 81st printable
    // character.
    int column = 0;
};

State& state() {
    static State s;
    return s;
}

Port& port() {
    return state().installed ? *state().installed : state().pdfJob;
}

// Bytes from 0x80 up count as printable, since CP437 has characters there; control codes take no
// column.
bool printable(std::uint8_t byte) {
    return byte >= 0x20 && byte != 0x7F;
}

int textWidth(std::string_view text) {
    int width = 0;
    for (char c : text) width += printable(static_cast<std::uint8_t>(c)) ? 1 : 0;
    return width;
}

// The column changes only for a byte the port has taken. A line feed leaves it alone, since the
// carriage return is what goes back to the line's start.
int send(std::uint8_t byte) {
    int answer = port().send(byte);
    if (answer != 0) return answer;
    if (byte == '\r' || byte == '\f')
        state().column = 0;
    else if (printable(byte))
        ++state().column;
    return 0;
}

// Calls send directly, because printByte itself comes here when a line is full.
int sendLineEnd() {
    if (int answer = send('\r')) return answer;
    return send('\n');
}

int sendText(std::string_view text) {
    // At column 70 a text of width 12 would reach 82, so it starts a new line. At column 0 no
    // break helps: a text of width 100 prints 80 characters, and printByte moves the other 20 to
    // the next line.
    if (state().column > 0 && state().column + textWidth(text) > kLineWidth)
        if (int answer = sendLineEnd()) return answer;
    for (char c : text)
        if (int answer = printByte(static_cast<std::uint8_t>(c))) return answer;
    return 0;
}

bool statement(std::initializer_list<std::string_view> texts, bool lineEnd) {
    int answer = 0;
    // The first refused byte ends the whole statement, its line end included, so handleFailure is
    // called once at most.
    for (auto text : texts)
        if ((answer = sendText(text)) != 0) break;
    if (answer == 0 && lineEnd) answer = sendLineEnd();
    if (answer == 0) return true;
    handleFailure(answer);
    return false;
}

// --- Delivery of a finished job -------------------------------------------------

void reportAndClear(int number) {
    handleFailure(number);
    // A flag left set would look like a failure of the caller's next operation.
    ioErrorFlag = 0;
}

std::string baseName() {
    auto t = platform::backend().localNow();
    char text[40];
    std::snprintf(text, sizeof text, "ausdruck-%04d-%02d-%02d-%02d%02d%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return text;
}

std::string inOutputDirectory(const std::string& name) {
    const auto& dir = state().settings.outputDirectory;
    return dir == "." ? name : dir + "/" + name;
}

// A new file that was not there before; -1 (errno set) when none can be made.
int createPdfFile(std::string& name) {
    const std::string base = baseName();
    // The first attempt has no suffix and the last is -999. If all are taken, errno is still
    // EEXIST, which the caller reports as 58.
    for (int n = 1; n < 1000; ++n) {
        name = base + (n > 1 ? "-" + std::to_string(n) : "") + ".pdf";
        // Only the teacher who printed may read the pupils' results in it.
        int fd = open(inOutputDirectory(name).c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

std::vector<std::string> childEnvironment() {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry = *e;
        if (entry.starts_with("LC_ALL=") || entry.starts_with("LANG=") ||
            entry.starts_with("LANGUAGE=") || entry.starts_with("PATH="))
            continue;
        env.emplace_back(entry);
    }
    // lpstat translates its messages; the C locale keeps the wording that defaultPrinter searches
    // for.
    env.emplace_back("LC_ALL=C");
    env.emplace_back("PATH=/usr/bin:/bin");
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (auto& t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

// Reads the child's output until it closes it or the deadline passes.
bool collectOutput(int fd, std::string& output, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[4096];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The time left is worked out anew in each round, so neither signals nor a slow trickle of
        // output extends the deadline.
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return true;
        if (output.size() < 65536) output.append(buffer, static_cast<std::size_t>(n));
    }
}

// Runs a program (no shell) with its output in `output`; its exit status, or
// -1 when it could not run to its end in time.
int runCommand(std::vector<std::string> args, std::string& output, int timeoutMs) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    // The argument and environment lists are built before fork, since allocating memory in the
    // child could deadlock if another thread held the allocator's lock.
    auto argv = pointers(args);
    auto envStrings = childEnvironment();
    auto envp = pointers(envStrings);
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        // dup2 clears close-on-exec on the copy, so standard output survives execve while both
        // original pipe ends are closed by it.
        dup2(pipeFds[1], 1);
        dup2(null, 2);
        execve(argv[0], argv.data(), envp.data());
        // Reached only when execve fails. _exit skips the exit handlers and stdio buffers
        // inherited from the parent, and 127 reaches the caller as a nonzero status.
        _exit(127);
    }
    // The parent must give up its write end, or reading would never see the end of the output.
    close(pipeFds[1]);
    bool finished = pid > 0 && collectOutput(pipeFds[0], output, timeoutMs);
    close(pipeFds[0]);
    // With pid -1 the kill below would go to every process this one may signal, so a failed fork
    // has to leave here.
    if (pid < 0) return -1;
    if (!finished) kill(pid, SIGKILL);
    int status = 0;
    // The child is reaped even after a kill, so that no zombie remains; a signal merely repeats
    // the wait.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!finished || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// The print service's default printer, or "" when it has none.
std::string defaultPrinter() {
    std::string output;
    if (runCommand({state().settings.lpstat, "-d"}, output, kLpstatTimeoutMs) != 0) return "";
    const std::string key = "system default destination:";
    auto at = output.find(key);
    if (at == std::string::npos) return "";
    std::string name = output.substr(at + key.size());
    // Only the rest of the matching line counts. Without a line end find gives npos, and substr
    // then keeps everything.
    name = name.substr(0, name.find('\n'));
    auto first = name.find_first_not_of(" \t");
    auto last = name.find_last_not_of(" \t\r");
    return first == std::string::npos ? "" : name.substr(first, last - first + 1);
}

bool handToPrinter(const std::string& name) {
    // The text is not used, but runCommand needs a place for it while it drains the pipe.
    std::string output;
    return runCommand({state().settings.lp, "-o", "media=A4", inOutputDirectory(name)}, output,
                      kLpTimeoutMs) == 0;
}

std::string jobNotice(const std::string& fileName, const std::string& printerName) {
    const std::string prompt = "  -- Taste drücken --  "_cp;
    if (printerName.empty()) return "  Ausdruck in " + fileName + prompt;
    std::string head = "  " + fileName + " an ";
    std::string printerText = platform::programFileName(printerName);
    // The printer name gets what the rest leaves of 74 columns: a 30-character file name makes a
    // head of 36, which with the 23 of the prompt leaves 15. The min keeps the unsigned
    // subtraction from wrapping when nothing is left.
    std::size_t room =
        kNoticeTextLimit - std::min<std::size_t>(kNoticeTextLimit, head.size() + prompt.size());
    if (printerText.size() > room) printerText.resize(room);
    return head + printerText + prompt;
}

int pdfFailureNumber(const platform::PdfOutcome& outcome) {
    if (outcome.result == platform::PdfResult::FontMissing) return err::kDeviceUnavailable;
    if (outcome.result == platform::PdfResult::WriteFailed)
        return errorNumberForErrno(outcome.error);
    return err::kDeviceIo;
}

// Writes the PDF; false after the failure has been reported.
bool writePdf(const std::vector<platform::PrintoutPage>& pages, std::string& name) {
    int fd = createPdfFile(name);
    if (fd < 0) {
        reportAndClear(errorNumberForErrno(errno));
        return false;
    }
    platform::PdfSettings settings{state().settings.fontPath, state().settings.creationDate};
    auto outcome = platform::writePrintoutPdf(pages, fd, settings);
    // Some write errors are reported only by close. An outcome that has already failed keeps its
    // own cause.
    if (close(fd) != 0 && outcome.result == platform::PdfResult::Written)
        outcome = {platform::PdfResult::WriteFailed, errno};
    if (outcome.result == platform::PdfResult::Written) return true;
    // A failed rendering leaves no partial file under the name.
    unlink(inOutputDirectory(name).c_str());
    reportAndClear(pdfFailureNumber(outcome));
    return false;
}

void deliver(const std::string& stream) {
    auto pages = platform::printoutPages(stream);
    if (pages.empty()) return;
    std::string name;
    if (!writePdf(pages, name)) return;
    std::string printerName = defaultPrinter();
    // When lp fails, the file is kept, and the cleared name makes the notice mention only the PDF.
    if (!printerName.empty() && !handToPrinter(name)) {
        reportAndClear(err::kPrinterFault);
        printerName.clear();
    }
    showNotice(jobNotice(name, printerName), palWhite, palBlue);
}

}  // namespace

int CapturingPort::send(std::uint8_t byte) {
    int result = answer ? answer(attempts, byte) : 0;
    // Refused bytes count as attempts too, so after a refusal at attempt 3 a repeated byte is
    // number 4.
    ++attempts;
    if (result == 0) bytes.push_back(static_cast<char>(byte));
    return result;
}

void beginJob() {
    if (state().open) return;
    state().open = true;
    state().column = 0;
    port().jobStarted();
}

void endJob() {
    if (!state().open) return;
    // Cleared before jobEnded, so that an endJob called during delivery does nothing.
    state().open = false;
    state().column = 0;
    port().jobEnded();
}

bool jobOpen() {
    return state().open;
}

int printByte(std::uint8_t byte) {
    beginJob();
    // Control bytes never cause a break, so a line of exactly 80 characters can be ended by its
    // own CR LF without an empty line after it.
    if (printable(byte) && state().column >= kLineWidth)
        if (int answer = sendLineEnd()) return answer;
    return send(byte);
}

bool printText(std::string_view text) {
    return statement({text}, false);
}
bool printLine(std::initializer_list<std::string_view> texts) {
    return statement(texts, true);
}
bool printLineEnd() {
    return statement({}, true);
}
bool printFormFeed() {
    return statement({"\f"}, false);
}
int printColumn() {
    return state().column;
}

void installPort(Port* p) {
    // A job still open on the previous port is dropped without its jobEnded, so nothing is
    // delivered for it.
    state().installed = p;
    state().open = false;
    state().column = 0;
}

void setOutputDirectory(const std::string& directory) {
    state().settings.outputDirectory = directory;
}

void setSpoolCommands(const std::string& lpstat, const std::string& lp) {
    state().settings.lpstat = lpstat;
    state().settings.lp = lp;
}

void setPdfCreationDate(const std::string& isoDate) {
    state().settings.creationDate = isoDate;
}
void setPdfFontPath(const std::string& path) {
    state().settings.fontPath = path;
}

void resetPrinter() {
    state().settings = Settings{};
    installPort(nullptr);
}

}  // namespace kal::printer
