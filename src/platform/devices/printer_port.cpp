/*
 * Turns a finished job's byte stream into a PDF file and passes that file to the print service.
 * The stream is split into pages first, then the file is created and rendered, and only a written
 * file leads to the question for a default printer and to the print command. Both commands run
 * through runCommand, which forks, collects their output from a pipe under a deadline and reaps
 * the child. File name, printer and error numbers gather in one PrintDelivery, and a refused print
 * job leaves the PDF in place.
 */
#include "platform/devices/printer_port.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <vector>

#include "platform/backend.hpp"
#include "platform/devices/pdf.hpp"
#include "platform/errors.hpp"
#include "platform/modules.hpp"

extern char** environ;

namespace kal::platform {

namespace {

constexpr int kLpstatTimeoutMs = 10000;
constexpr int kLpTimeoutMs = 60000;

std::string baseName() {
    auto t = backend().localNow();
    char text[40];
    std::snprintf(text, sizeof text, "ausdruck-%04d-%02d-%02d-%02d%02d%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return text;
}

std::string inOutputDirectory(const PrintSettings& settings, const std::string& name) {
    const auto& dir = settings.outputDirectory;
    // For "." the bare name is used, without a "./" in front.
    return dir == "." ? name : dir + "/" + name;
}

// A new file that was not there before; -1 (errno set) when none can be made.
int createPdfFile(const PrintSettings& settings, std::string& name) {
    const std::string base = baseName();
    // The first try has no number, the next ones end in -2 up to -999. O_EXCL makes the test for
    // an existing file and its creation one step, so two sessions in the same second get different
    // files.
    for (int n = 1; n < 1000; ++n) {
        name = base + (n > 1 ? "-" + std::to_string(n) : "") + ".pdf";
        int fd = open(inOutputDirectory(settings, name).c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Only a name already taken is worth another try; any other error goes back to the caller
        // in errno.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

std::vector<std::string> childEnvironment() {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry = *e;
        // The language settings are replaced by LC_ALL=C because defaultPrinter searches the
        // output for an English phrase.
        if (entry.starts_with("LC_ALL=") || entry.starts_with("LANG=") ||
            entry.starts_with("LANGUAGE=") || entry.starts_with("PATH="))
            continue;
        env.emplace_back(entry);
    }
    env.emplace_back("LC_ALL=C");
    env.emplace_back("PATH=/usr/bin:/bin");
    return env;
}

// The pointers lead into the strings of texts, which must therefore outlive the result and stay
// unchanged. The closing null pointer is the end mark execve expects.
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
        // The remaining time is worked out anew on each pass, so a child that writes in small
        // pieces cannot stretch the deadline.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return true;
        // Beyond 64 KiB output is read but dropped: if reading stopped, the child would block on a
        // full pipe. As the size is tested before appending, up to 65535 + 4096 bytes can be kept.
        if (output.size() < 65536) output.append(buffer, static_cast<std::size_t>(n));
    }
}

// Runs a program (no shell) with its output in `output`; its exit status, or
// -1 when it could not run to its end in time.
int runCommand(std::vector<std::string> args, std::string& output, int timeoutMs) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    // Arguments and environment are built before the fork, so the child has only system calls left
    // to make before execve.
    auto argv = pointers(args);
    auto envStrings = childEnvironment();
    auto envp = pointers(envStrings);
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        // The copy made by dup2 lacks the close-on-exec flag and stays open in the new program,
        // while both original pipe ends close.
        dup2(pipeFds[1], 1);
        dup2(null, 2);
        execve(argv[0], argv.data(), envp.data());
        // _exit skips the exit handlers and buffered output inherited from the parent. Callers see
        // 127 as an ordinary nonzero status.
        _exit(127);
    }
    // The parent must give up its write end, or the pipe would never report the end of the output.
    close(pipeFds[1]);
    bool finished = pid > 0 && collectOutput(pipeFds[0], output, timeoutMs);
    close(pipeFds[0]);
    if (pid < 0) return -1;
    // The kill comes before waitpid, which would otherwise wait for a child that has overrun its
    // time.
    if (!finished) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!finished || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// The print service's default printer, or "" when it has none.
std::string defaultPrinter(const PrintSettings& settings) {
    std::string output;
    if (runCommand({settings.lpstat, "-d"}, output, kLpstatTimeoutMs) != 0) return "";
    const std::string key = "system default destination:";
    auto at = output.find(key);
    if (at == std::string::npos) return "";
    // From "system default destination: Laser1" and a line feed this leaves "Laser1"; a blank rest
    // gives "".
    std::string name = output.substr(at + key.size());
    name = name.substr(0, name.find('\n'));
    auto first = name.find_first_not_of(" \t");
    auto last = name.find_last_not_of(" \t\r");
    return first == std::string::npos ? "" : name.substr(first, last - first + 1);
}

bool handToPrinter(const PrintSettings& settings, const std::string& name) {
    std::string output;
    return runCommand({settings.lp, "-o", "media=A4", inOutputDirectory(settings, name)}, output,
                      kLpTimeoutMs) == 0;
}

int pdfFailureNumber(const PdfOutcome& outcome) {
    if (outcome.result == PdfResult::FontMissing) return err::kDeviceUnavailable;
    if (outcome.result == PdfResult::WriteFailed) return errorNumberForErrno(outcome.error);
    return err::kDeviceIo;
}

// Writes the PDF; false after the failure has been noted.
bool writePdf(const PrintSettings& settings, const std::vector<PrintoutPage>& pages,
              PrintDelivery& delivery) {
    int fd = createPdfFile(settings, delivery.fileName);
    if (fd < 0) {
        delivery.failures.push_back(errorNumberForErrno(errno));
        return false;
    }
    PdfSettings pdf{settings.fontPath, settings.creationDate};
    auto outcome = writePrintoutPdf(pages, fd, pdf);
    // A write error may show up only at close, so a failed close turns success into WriteFailed,
    // but does not hide an earlier failure.
    if (close(fd) != 0 && outcome.result == PdfResult::Written)
        outcome = {PdfResult::WriteFailed, errno};
    if (outcome.result == PdfResult::Written) return true;
    // An incomplete PDF is removed, though delivery.fileName keeps its name.
    unlink(inOutputDirectory(settings, delivery.fileName).c_str());
    if (outcome.result == PdfResult::ModuleMissing)
        delivery.missingModule = kPdfModule;
    else
        delivery.failures.push_back(pdfFailureNumber(outcome));
    return false;
}

}  // namespace

PrintDelivery deliverPrintout(const std::string& stream, const PrintSettings& settings) {
    PrintDelivery delivery;
    auto pages = printoutPages(stream);
    if (pages.empty()) return delivery;
    if (!writePdf(settings, pages, delivery)) return delivery;
    delivery.written = true;
    delivery.printerName = defaultPrinter(settings);
    // A refused job clears the printer name and adds error 25, while written stays true.
    if (!delivery.printerName.empty() && !handToPrinter(settings, delivery.fileName)) {
        delivery.failures.push_back(err::kPrinterFault);
        delivery.printerName.clear();
    }
    return delivery;
}

}  // namespace kal::platform
