/*
 * Builds the teacher's pages as strings: a frame around finished HTML, one style sheet for screen
 * and print, and bar charts as inline SVG. Plain text goes through escaped() before it enters
 * markup; htmlPage() and percentSvg() do this for the title, the address of the style sheet and
 * the label. The class names in the markup, such as "sprung" and "balken", have to match the rules
 * in the sheet.
 */
#include "webserver/teacher/html.hpp"

#include <cstdio>

namespace kal::web {

namespace {

// One decimal place is fine enough for SVG coordinates and keeps the markup short: 55.333 is
// written as "55.3".
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

}  // namespace

// Goes through the text once, so the '&' of an inserted entity is not escaped again. Both kinds of
// quotes are replaced, which lets the result stand in an attribute. The bytes of a multi-byte
// letter match no case and pass through unchanged.
std::string escaped(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (char c : utf8) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Only the title and styleHref are escaped here. `header` and `body` go in as they are, so whoever
// builds them must pass each piece of plain text through escaped() first. The link before the
// header jumps to the id of <main>, and the tabindex lets that element take the focus.
std::string htmlPage(const std::string& title, const std::string& styleHref,
                     const std::string& header, const std::string& body) {
    return "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<title>" +
           escaped(title) + "</title>\n<link rel=\"stylesheet\" href=\"" + escaped(styleHref) +
           "\">\n</head>\n<body>\n<a class=\"sprung\" href=\"#inhalt\">Zum Inhalt</a>\n<header>\n" +
           header + "</header>\n<main id=\"inhalt\" tabindex=\"-1\">\n" + body +
           "</main>\n</body>\n</html>\n";
}

// The string is built at the first call and lives until the program ends, so the returned
// reference stays valid. Everything between the raw string's delimiters is sent to the browser,
// the CSS comment included.
const std::string& teacherStyleSheet() {
    static const std::string sheet = R"(/* The teacher's pages of KALVIREN */
:root { --blau: #0000aa; --magenta: #aa00aa; --grau: #aaaaaa; --hell: #f4f4f4; }
body { font-family: "DejaVu Sans", Verdana, sans-serif; margin: 0; color: #111; background: #fff; line-height: 1.4; }
header { background: var(--blau); color: #fff; padding: 0.5em 1em; display: flex; flex-wrap: wrap; gap: 1em; align-items: center; justify-content: space-between; }
header h1 { font-size: 1.3em; margin: 0; }
header a, header button { color: #fff; }
main { padding: 1em; max-width: 70em; }
main:focus { outline: none; }
.sprung { position: absolute; left: -999em; }
.sprung:focus { left: 1em; top: 0.5em; background: #fff; color: var(--blau); padding: 0.3em; z-index: 2; }
a:focus, button:focus, input:focus, select:focus { outline: 3px solid #ffbf00; outline-offset: 2px; }
nav ul { list-style: none; display: flex; flex-wrap: wrap; gap: 1em; margin: 0; padding: 0; }
form.inline { display: inline; }
button, input, select { font: inherit; }
button { background: var(--magenta); color: #fff; border: 2px solid var(--magenta); padding: 0.2em 0.8em; cursor: pointer; }
header button { background: transparent; border-color: #fff; }
button.gefahr { background: #aa0000; border-color: #aa0000; }
table { border-collapse: collapse; margin: 1em 0; }
caption { text-align: left; font-weight: bold; padding: 0.3em 0; }
th, td { border: 1px solid var(--grau); padding: 0.25em 0.5em; vertical-align: middle; }
thead th { background: var(--hell); text-align: left; }
td.zahl { text-align: right; font-variant-numeric: tabular-nums; }
th[aria-sort] a::after { content: " \25BE"; }
th[aria-sort="ascending"] a::after { content: " \25B4"; }
.hinweis { border-left: 4px solid var(--blau); background: var(--hell); padding: 0.5em 1em; }
.fehler { border-left: 4px solid #aa0000; background: #fdeaea; padding: 0.5em 1em; }
.balken { fill: var(--blau); }
.achse { stroke: #555; stroke-width: 1; }
.marke { font-size: 10px; fill: #333; }
.seiten { display: flex; gap: 1em; flex-wrap: wrap; }
label { display: inline-block; min-width: 10em; }
fieldset { border: 1px solid var(--grau); margin: 1em 0; }
@media print {
  header { background: none; color: #000; border-bottom: 2px solid #000; }
  header nav, header form, .sprung, form, .seiten, .aktion { display: none; }
  main { max-width: none; padding: 0; }
  a { color: #000; text-decoration: none; }
  th[aria-sort] a::after { content: ""; }
  .balken { fill: #000; }
  table { page-break-inside: auto; }
  tr { page-break-inside: avoid; }
}
)";
    return sheet;
}

// For 200 by 60 with a scale, 34 units at the left go to the marks and 166 to the bars; they stand
// between y = 5 and y = 55, so 100 % is 50 units high. Values are expected to lie within 0 to 100,
// as nothing here limits them.
std::string percentSvg(const std::vector<double>& columns, ChartSize size,
                       const std::string& label) {
    const int left = size.scale ? 34 : 0;
    const double plot = size.width - left;
    std::string out = "<svg class=\"verlauf\" role=\"img\" width=\"" + std::to_string(size.width) +
                      "\" height=\"" + std::to_string(size.height) + "\" viewBox=\"0 0 " +
                      std::to_string(size.width) + " " + std::to_string(size.height) +
                      "\" aria-label=\"" + escaped(label) + "\"><title>" + escaped(label) +
                      "</title>";
    // The wider margin with a scale leaves room for the text of the 0 and 100 marks, which is
    // centred on its height and reaches beyond the plot.
    const double top = size.scale ? 5 : 1, bottom = size.height - (size.scale ? 5 : 1);
    const double span = bottom - top;
    if (size.scale) {
        for (int mark : {0, 50, 100}) {
            // SVG counts y downwards, so larger percentages get smaller values: in the 60 high
            // chart 50 % lies at 55 - 25 = 30. The 3 added below moves the text's baseline down so
            // that the mark sits about level with that height.
            double y = bottom - span * mark / 100;
            out += "<text class=\"marke\" x=\"0\" y=\"" + number(y + 3) + "\">" +
                   std::to_string(mark) + " %</text>";
        }
    }
    // An empty list would mean a division by zero for the width; such a chart shows just the axis
    // and the marks.
    if (!columns.empty()) {
        double width = plot / static_cast<double>(columns.size());
        // Bars of 4 units or less touch each other, because a gap of 1 would take up too much of
        // them.
        double gap = width > 4 ? 1 : 0;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            // A bar hangs from its upper edge: 50 % of a span of 50 gives h = 25 and, with the
            // bottom at 55, y = 30.
            double h = span * columns[i] / 100;
            out += "<rect class=\"balken\" x=\"" + number(left + width * static_cast<double>(i)) +
                   "\" y=\"" + number(bottom - h) + "\" width=\"" + number(width - gap) +
                   "\" height=\"" + number(h) + "\"/>";
        }
    }
    out += "<line class=\"achse\" x1=\"" + std::to_string(left) + "\" y1=\"" + number(bottom) +
           "\" x2=\"" + std::to_string(size.width) + "\" y2=\"" + number(bottom) + "\"/></svg>";
    return out;
}

}  // namespace kal::web
