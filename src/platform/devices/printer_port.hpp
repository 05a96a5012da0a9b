#pragma once
// The printer port. A job's bytes (CP437, CR LF line ends, form feeds between
// pages) go one at a time to a port that answers every byte with 0 or an
// error number: 24 time-out, 27 paper out, 57 I/O error.
//
// The real port is a PDF: deliverPrintout renders a finished job to an A4 PDF
// named ausdruck-YYYY-MM-DD-HHMMSS.pdf (never over an existing file: -2, -3,
// ... are added; readable by its owner alone, since it holds pupils' results)
// and hands it to the default printer of the print service (/usr/bin/lp -o
// media=A4 FILE, run with a fixed PATH) when /usr/bin/lpstat -d names one.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/devices/pdf.hpp"

namespace kal::platform {

class PrinterPort {
  public:
    virtual ~PrinterPort() = default;
    virtual void jobStarted() {}
    // 0 when the byte is taken, or the error number.
    virtual int send(std::uint8_t byte) = 0;
    virtual void jobEnded() {}
};

struct PrintSettings {
    std::string outputDirectory = ".";
    // From their system paths: a search of PATH could reach the class directory.
    std::string lpstat = "/usr/bin/lpstat";
    std::string lp = "/usr/bin/lp";
    std::string creationDate;  // ISO 8601; empty: the real time
    std::string fontPath = kPrintoutFont;
};

// What became of a finished job.
struct PrintDelivery {
    bool written = false;       // a PDF file was made
    std::string fileName;       // its on-disk name, in the output directory
    std::string printerName;    // the printer it went to; "" for none
    std::vector<int> failures;  // error numbers, in the order they happened
    std::string missingModule;  // the module that the PDF needed and is missing
};

// Renders the job's bytes to a PDF and hands it on. A stream without a
// printed sheet makes no file.
PrintDelivery deliverPrintout(const std::string& stream, const PrintSettings& settings);

}  // namespace kal::platform
