#include "classroom/pdf_file.hpp"

#include "classroom/output.hpp"
#include "platform/devices/pdf.hpp"
#include "platform/modules.hpp"
#include "print/printer.hpp"
#include "screen/globals.hpp"

namespace kal::klasse {

namespace {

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
    StreamPort port;
    printer::installPort(&port);
    printer::beginJob();
    print();
    screenState().ioErrorFlag = 0;
    printer::endJob();
    printer::installPort(nullptr);
    return port.bytes;
}

void writePdfFile(const std::string& path, const std::string& stream) {
    if (path == "-") throw Failure("ein PDF wird nur in eine Datei geschrieben, nicht nach »-«");
    auto pages = platform::printoutPages(stream);
    platform::PdfSettings settings;
    writeOutputFile(path, [&](int fd) {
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
                throw Failure("PDF nicht erzeugt: das PDF-Modul " + platform::kPdfModule +
                              " fehlt");
            default:
                throw Failure("PDF nicht erzeugt (Fehler beim Zeichnen)");
        }
    });
}

}  // namespace kal::klasse
