#pragma once
// The PDF renderer on cairo and FreeType: the PDF module, which the program
// loads at its first printout.
#include "platform/devices/pdf.hpp"

namespace kal::platform {

PdfOutcome renderPrintoutPdf(const std::vector<PrintoutPage>& pages, int fd,
                             const PdfSettings& settings);

}  // namespace kal::platform
