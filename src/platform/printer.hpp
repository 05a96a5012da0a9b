#pragma once
// The printer. A printout is one job: its bytes (CP437, CR LF line ends, form
// feeds between pages) go one at a time to a port that answers every byte with
// 0 or an error number: 24 time-out, 27 paper out, 57 I/O error.
//
// The port in use is the PDF job unless a test installs one of its own: it
// collects the job and, at endJob, renders it to an A4 PDF in the current
// directory named ausdruck-YYYY-MM-DD-HHMMSS.pdf (never over an existing
// file: -2, -3, ... are added; readable by its owner alone), hands the file to
// the default printer of the print service (/usr/bin/lp -o media=A4 FILE, run
// with a fixed PATH) when /usr/bin/lpstat -d names one, and shows a
// notice naming the file and the printer. Its failures (the PDF cannot be
// written, the font is missing, lp refuses the job) go to handleFailure, and
// ioErrorFlag is clear again when endJob returns.
//
// A printout:
//     printer::beginJob();
//     printer::printText(std::string(1, '\0'));        // a statement without line end
//     printer::printLine({margin, "Name ", name});      // texts, then CR LF
//     printer::printFormFeed();
//     printer::endJob();
// Every print call is one print statement. When one of its bytes fails, the
// failure handler shows its message once (ioErrorFlag = 1), the rest of the
// statement is not sent and the call returns false; the caller tests and
// clears ioErrorFlag as the file code does. The line is 80 columns wide: a
// text that would not fit on the rest of the current line starts a new line
// first, and a text longer than a line goes on in the next one.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kal::printer {

constexpr int kLineWidth = 80;

class Port {
  public:
    virtual ~Port() = default;
    virtual void jobStarted() {}
    // 0 when the byte is taken, or the error number.
    virtual int send(std::uint8_t byte) = 0;
    virtual void jobEnded() {}
};

// A port for tests: keeps every byte it takes. `answer` decides each attempt
// (numbered from 0 over the port's life); without it every byte is taken.
class CapturingPort : public Port {
  public:
    std::string bytes;
    int jobsStarted = 0, jobsEnded = 0;
    std::size_t attempts = 0;
    std::function<int(std::size_t attempt, std::uint8_t byte)> answer;

    void jobStarted() override { ++jobsStarted; }
    void jobEnded() override { ++jobsEnded; }
    int send(std::uint8_t byte) override;
};

// A job begun while one is open continues it; endJob without a job does nothing.
void beginJob();
void endJob();
bool jobOpen();

// One raw byte (a job is opened if none is): 0 or the error number; the
// failure handler is not called. A printable byte past column 80 starts a new line.
int printByte(std::uint8_t byte);
// Print statements; false after a failure (shown by the failure handler).
bool printText(std::string_view text);
bool printLine(std::initializer_list<std::string_view> texts);
bool printLineEnd();
bool printFormFeed();
// Printable characters on the current line so far.
int printColumn();

// Test hooks; resetPrinter puts all of them back.
void installPort(Port* port);  // nullptr: the PDF job
void setOutputDirectory(const std::string& directory);
void setSpoolCommands(const std::string& lpstat, const std::string& lp);
void setPdfCreationDate(const std::string& isoDate);  // "" = the real time
void setPdfFontPath(const std::string& path);
void resetPrinter();

}  // namespace kal::printer
