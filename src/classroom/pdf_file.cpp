#include "classroom/pdf_file.hpp"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "classroom/output.hpp"
#include "platform/devices/files.hpp"
#include "platform/devices/pdf.hpp"
#include "platform/modules.hpp"
#include "print/printer.hpp"
#include "screen/globals.hpp"

namespace kal::klasse {

namespace {

// The printer port is one for the process, and the PDF module's font library
// is one too: a server prints for several pages, one at a time.
std::mutex printing;

// Takes every byte of the job; the teacher's tool renders the PDF itself.
class StreamPort : public printer::Port {
  public:
    std::string bytes;
    int send(std::uint8_t byte) override {
        bytes.push_back(static_cast<char>(byte));
        return 0;
    }
};

}  // namespace

std::string capturePrintout(const std::function<void()>& print) {
    std::lock_guard lock(printing);
    StreamPort port;
    printer::installPort(&port);
    printer::beginJob();
    print();
    screenState().ioErrorFlag = 0;
    printer::endJob();
    printer::installPort(nullptr);
    return port.bytes;
}

namespace {

// Renders into `fd`: 0, or the errno value of a failed write; throws Failure.
int renderPdf(int fd, const std::string& stream) {
    std::lock_guard lock(printing);
    auto pages = platform::printoutPages(stream);
    platform::PdfSettings settings;
    auto outcome = platform::writePrintoutPdf(pages, fd, settings);
    switch (outcome.result) {
        case platform::PdfResult::Written:
            return 0;
        case platform::PdfResult::WriteFailed:
            return outcome.error;
        case platform::PdfResult::FontMissing:
            throw Failure("die Schrift " + settings.fontPath +
                          " fehlt (Debian-Paket fonts-dejavu-core)");
        case platform::PdfResult::ModuleMissing:
            throw Failure("PDF nicht erzeugt: das PDF-Modul " + platform::kPdfModule + " fehlt");
        default:
            throw Failure("PDF nicht erzeugt (Fehler beim Zeichnen)");
    }
}

}  // namespace

void writePdfFile(const std::string& path, const std::string& stream) {
    if (path == "-") throw Failure("ein PDF wird nur in eine Datei geschrieben, nicht nach »-«");
    writeOutputFile(path, [&](int fd) { return renderPdf(fd, stream); });
}

std::string pdfBytes(const std::string& stream) {
    int fd = memfd_create("kalviren-pdf", MFD_CLOEXEC);
    if (fd < 0) throw Failure("PDF nicht erzeugt: " + errorText(errno));
    std::string bytes;
    int error = 0;
    try {
        error = renderPdf(fd, stream);
    } catch (...) {
        close(fd);
        throw;
    }
    if (error == 0) {
        struct stat st {};
        if (fstat(fd, &st) != 0 ||
            !platform::readAt(fd, bytes, static_cast<std::size_t>(st.st_size), 0))
            error = errno;
    }
    close(fd);
    if (error != 0) throw Failure("PDF nicht erzeugt: " + errorText(error));
    return bytes;
}

}  // namespace kal::klasse
