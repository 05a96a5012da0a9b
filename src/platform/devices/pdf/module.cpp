// The PDF module's entry, found by name when the program loads it.
#include "platform/devices/pdf/render.hpp"

extern "C" __attribute__((visibility("default"))) void kalviren_pdf_write(
    const std::vector<kal::platform::PrintoutPage>& pages, int fd,
    const kal::platform::PdfSettings& settings, kal::platform::PdfOutcome& outcome) {
    outcome = kal::platform::renderPrintoutPdf(pages, fd, settings);
}
