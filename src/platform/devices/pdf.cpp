/*
 * Breaks a printer stream into lines and sheets and hands them to a renderer. printoutPages drops
 * unprintable bytes and feeds the rest to PageBuilder, where characters collect in a line, lines
 * in a page and pages in the result. writePrintoutPdf prefers a linked renderer and otherwise
 * looks up the module's entry by name.
 */
#include "platform/devices/pdf.hpp"

#include <algorithm>

#include "platform/modules.hpp"

namespace kal::platform {
namespace {

PdfRenderer linkedRenderer = nullptr;

bool printable(unsigned char byte) {
    return byte >= 0x20 && byte != 0x7F;
}

class PageBuilder {
  public:
    void character(char c) {
        // The break waits for the 81st character, so a line of exactly 80 followed by LF gives one
        // line, not an empty second one.
        if (line_.size() == static_cast<std::size_t>(kPrintoutColumns)) newLine();
        line_.push_back(c);
    }
    void newLine() {
        // A full sheet likewise ends only when a 65th line comes, so 64 lines and a form feed give
        // one sheet.
        if (page_.size() == static_cast<std::size_t>(kPrintoutPageLines)) endSheet();
        page_.push_back(line_);
        line_.clear();
    }
    void formFeed() {
        if (!line_.empty()) newLine();
        endSheet();
    }
    std::vector<PrintoutPage> finish() {
        if (!line_.empty()) newLine();
        bool written = std::any_of(page_.begin(), page_.end(), [](const std::string& line) {
            return line.find_first_not_of(' ') != std::string::npos;
        });
        if (written) endSheet();
        return std::move(pages_);
    }

  private:
    void endSheet() {
        pages_.push_back(std::move(page_));
        page_.clear();
    }
    std::vector<PrintoutPage> pages_;
    PrintoutPage page_;
    std::string line_;
};

}  // namespace

std::vector<PrintoutPage> printoutPages(std::string_view stream) {
    PageBuilder builder;
    for (char c : stream) {
        auto byte = static_cast<unsigned char>(c);
        if (byte == '\n')
            builder.newLine();
        else if (byte == '\f')
            builder.formFeed();
        else if (printable(byte))
            builder.character(c);
    }
    return builder.finish();
}

void usePdfRenderer(PdfRenderer renderer) {
    linkedRenderer = renderer;
}

PdfOutcome writePrintoutPdf(const std::vector<PrintoutPage>& pages, int fd,
                            const PdfSettings& settings) {
    if (linkedRenderer) return linkedRenderer(pages, fd, settings);
    using Entry = void (*)(const std::vector<PrintoutPage>&, int, const PdfSettings&, PdfOutcome&);
    std::string error;
    // The cast must match the signature of kalviren_pdf_write exactly; nothing checks it when the
    // name is looked up.
    auto entry = reinterpret_cast<Entry>(moduleFunction(kPdfModule, "kalviren_pdf_write", error));
    if (!entry) return {PdfResult::ModuleMissing, 0};
    PdfOutcome outcome;
    entry(pages, fd, settings, outcome);
    return outcome;
}

}  // namespace kal::platform
