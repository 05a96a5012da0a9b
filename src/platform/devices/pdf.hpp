#pragma once
// A printer byte stream as A4 pages: 80 columns of DejaVu Sans Mono at 10 pt
// on 12 pt leading, drawn with cairo and FreeType in the PDF module.
#include <string>
#include <string_view>
#include <vector>

namespace kal::platform {

constexpr int kPrintoutColumns = 80;
constexpr int kPrintoutPageLines = 64;
inline const std::string kPrintoutFont = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// One sheet: its lines of CP437 characters, column 1 first.
using PrintoutPage = std::vector<std::string>;

// What a printer makes of the stream: a form feed ends a sheet, LF starts a
// new line, CR, NUL and other control bytes print nothing; a line longer than
// 80 columns goes on in the next one, a sheet holds 64 lines. A sheet after
// the last form feed is printed only if something stands on it.
std::vector<PrintoutPage> printoutPages(std::string_view stream);

struct PdfSettings {
    std::string fontPath = kPrintoutFont;
    std::string creationDate;  // ISO 8601; empty: the time of writing
};

enum class PdfResult { Written, FontMissing, WriteFailed, RenderFailed, ModuleMissing };
struct PdfOutcome {
    PdfResult result = PdfResult::Written;
    int error = 0;  // errno of a failed write
};

// Writes the pages as a PDF to `fd`, through the PDF module, which is loaded
// at the first call; ModuleMissing when it cannot be.
PdfOutcome writePrintoutPdf(const std::vector<PrintoutPage>& pages, int fd,
                            const PdfSettings& settings);

// A renderer linked into the program (tests) instead of the module; nullptr
// goes back to the module.
using PdfRenderer = PdfOutcome (*)(const std::vector<PrintoutPage>&, int, const PdfSettings&);
void usePdfRenderer(PdfRenderer renderer);

}  // namespace kal::platform
