#pragma once
// Printing. A printout is one job: its bytes go one at a time to the printer
// port (see platform/devices/printer_port.hpp).
//
// The port in use is the PDF job unless a test installs one of its own: it
// collects the job and, at endJob, has it delivered as a PDF in the current
// directory and shows a notice naming the file and the printer. Its failures
// (the PDF cannot be written, the font is missing, lp refuses the job) go to
// handleFailure, and ioErrorFlag is clear again when endJob returns.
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
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/devices/printer_port.hpp"

namespace kal::printer {

constexpr int kLineWidth = 80;

using Port = platform::PrinterPort;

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

// The failure notice of a printout whose PDF module is missing.
std::string missingModuleText(const std::string& module);

// Test hooks; resetPrinter puts all of them back.
void installPort(Port* port);  // nullptr: the PDF job
void setOutputDirectory(const std::string& directory);
void setSpoolCommands(const std::string& lpstat, const std::string& lp);
void setPdfCreationDate(const std::string& isoDate);  // "" = the real time
void setPdfFontPath(const std::string& path);
void resetPrinter();

}  // namespace kal::printer
