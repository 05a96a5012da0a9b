#pragma once
// The pieces of the teacher's HTML pages: escaped text, the page frame, the
// style sheet, and the percentage charts as SVG.
#include <string>
#include <string_view>
#include <vector>

namespace kal::web {

// UTF-8 text for HTML content and attribute values.
std::string escaped(std::string_view utf8);

// A whole page: German, the style sheet at `styleHref`, `body` inside <main>
// after `header` (both HTML).
std::string htmlPage(const std::string& title, const std::string& styleHref,
                     const std::string& header, const std::string& body);

// The teacher pages' style sheet, with its print rules.
const std::string& teacherStyleSheet();

struct ChartSize {
    int width, height;
    bool scale;  // 0 / 50 / 100 % marks at the left
};
// Bars of percentages (0 to 100, oldest first) as an SVG image described by `label`.
std::string percentSvg(const std::vector<double>& columns, ChartSize size,
                       const std::string& label);

}  // namespace kal::web
