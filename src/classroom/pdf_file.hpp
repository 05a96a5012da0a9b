#pragma once
// Printouts of the teacher's tool: the program's printer statements, caught
// in a stream and rendered to an A4 PDF file the teacher names.
#include <functional>
#include <string>

namespace kal::klasse {

// The printer stream of what `print` sends within one job.
std::string capturePrintout(const std::function<void()>& print);

// Renders a printer stream to `path` (written whole or not at all, mode
// 0600). Throws Failure.
void writePdfFile(const std::string& path, const std::string& stream);

// The PDF of a printer stream as bytes (for a download). Throws Failure.
std::string pdfBytes(const std::string& stream);

}  // namespace kal::klasse
