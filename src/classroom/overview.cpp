/*
 * Turns a class's result records into one summary per pupil and lays these out twice, as a UTF-8
 * table and as a paged printer stream with charts. Both build their lines in CP437, where a
 * character is one byte, so that padding by size() also aligns umlauts; overviewTable converts
 * each finished line to UTF-8. overviewPrintout sends its lines through Pages to the printer while
 * capturePrintout collects the bytes. Pages counts the lines itself, so anything printed past it
 * would shift the page breaks.
 */
#include "classroom/overview.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "classroom/pdf_file.hpp"
#include "platform/cp437.hpp"
#include "platform/devices/files.hpp"
#include "print/printer.hpp"
#include "results/printout.hpp"

namespace kal::klasse {

using namespace kal::literals;

namespace {

constexpr std::size_t kPrintNameWidth = 18;
constexpr int kPageLines = 64;
// What a page header takes of kPageLines: 61 lines of content remain on a page.
constexpr int kHeaderLines = 3;
const std::string kMargin = "  ";

std::string padRight(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

std::string padLeft(const std::string& text, std::size_t width) {
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

std::string cp437(const char* utf8) {
    std::string out;
    platform::utf8ToCp437(utf8, out);
    return out;
}

struct Column {
    const char* title;
    std::size_t width;
    bool right;
};
// In the order of the cells in pupilLine, since tableLine pairs them by index. "100,0 %" and
// "gleich" just fill their widths of 7 and 6.
const Column kColumns[] = {
    {"Läufe", 5, true},   {"Aufgaben", 8, true},       {"richtig", 7, true}, {"abgebr.", 7, true},
    {"Prozent", 7, true}, {"letzter Lauf", 12, false}, {"Trend", 6, false},
};

// `cells` must not outnumber kColumns. A cell wider than its column is not cut and pushes the rest
// of the line to the right; only the name is cut.
std::string tableLine(const std::string& name, std::size_t nameWidth,
                      const std::vector<std::string>& cells) {
    std::string line = padRight(name.substr(0, nameWidth), nameWidth);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const Column& c = kColumns[i];
        line += " " + (c.right ? padLeft(cells[i], c.width) : padRight(cells[i], c.width));
    }
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
}

std::string headerLine(std::size_t nameWidth) {
    std::vector<std::string> titles;
    for (const Column& c : kColumns) titles.push_back(cp437(c.title));
    return tableLine("Name", nameWidth, titles);
}

std::string pupilLine(const PupilSummary& p, std::size_t nameWidth) {
    return tableLine(p.name, nameWidth,
                     {std::to_string(p.runs), std::to_string(p.tasks), std::to_string(p.correct),
                      std::to_string(p.aborted), germanPercent(p.percent()) + " %",
                      germanDate(p.lastDate), cp437(trendText(p.trend))});
}

std::size_t longestName(const std::vector<PupilSummary>& pupils) {
    // The length of the header "Name", so that the header stays whole for an empty class or very
    // short names.
    std::size_t width = 4;
    for (const auto& p : pupils) width = std::max(width, p.name.size());
    return width;
}

std::string plural(long n, const char* one, const char* many) {
    return std::to_string(n) + " " + cp437(n == 1 ? one : many);
}

// The printout's lines go out page by page under the shared page header.
class Pages {
  public:
    explicit Pages(std::string title) : title_(std::move(title)) {}
    void line(const std::string& text) {
        if (used_ == 0 || used_ == kPageLines) startPage();
        printer::printLine({kMargin, text});
        ++used_;
    }
    // Starts a new page unless `lines` more fit on this one.
    void keep(int lines) {
        // Only marks the page as full; the form feed waits for the next line(). So keep() or
        // newPage() with nothing after it leaves no blank page.
        if (used_ != 0 && used_ + lines > kPageLines) used_ = kPageLines;
    }
    void newPage() {
        if (used_ != 0) used_ = kPageLines;
    }
    bool full() const { return used_ == kPageLines; }
    void finish() {
        if (used_ != 0) printer::printFormFeed();
    }

  private:
    void startPage() {
        // The first page needs no feed before it; the last one gets its feed from finish().
        if (used_ != 0) printer::printFormFeed();
        printPageHeader(kMargin, title_);
        used_ = kHeaderLines;
    }
    std::string title_;
    // Lines used on the current page, header included. 0 means nothing is printed yet, kPageLines
    // that the next line opens a new page.
    int used_ = 0;
};

}  // namespace

std::vector<PupilSummary> classOverview(const ClassDirectory& directory, SortOrder order,
                                        std::unordered_map<std::string, std::string>* fileOf) {
    ClassSummary summary;
    readClass(directory, "Lesen", [&](const ClassDirectory::Entry& e, const ResultRecord& r) {
        summary.add(r);
        // A later record overwrites the entry, so the last file read wins. The key is the one
        // ClassSummary groups by, which lets callers look up a summary by its name.
        if (fileOf) (*fileOf)[pupilKey(r.name)] = e.diskName;
    });
    return summary.pupils(order);
}

std::string localTimeText() {
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%d.%m.%Y %H:%M", &local);
    return text;
}

std::string overviewHeading(const ClassDirectory& directory) {
    char resolved[PATH_MAX];
    // When the path cannot be resolved, it appears as the directory was given.
    std::string path = realpath(directory.path().c_str(), resolved) ? resolved : directory.path();
    std::string utf8 = "Klasse " + path + ", Stand " + localTimeText(), out;
    if (!platform::utf8ToCp437(utf8, out)) return platform::programFileName(utf8);
    return out;
}

std::string germanPercent(double percent) {
    char text[32];
    // Rounded before printing because printf rounds the binary value, and an exact half to the
    // even digit: 6.25 would print as 6.2, but becomes 62.5, then 63, then "6,3".
    std::snprintf(text, sizeof text, "%.1f", std::round(percent * 10) / 10);
    std::string out = text;
    std::replace(out.begin(), out.end(), '.', ',');
    return out;
}

std::string overviewTable(const std::vector<PupilSummary>& pupils, std::size_t nameWidth) {
    if (nameWidth == 0) nameWidth = longestName(pupils);
    std::string out = platform::cp437ToUtf8Name(headerLine(nameWidth)) + "\n";
    for (const auto& p : pupils) out += platform::cp437ToUtf8Name(pupilLine(p, nameWidth)) + "\n";
    return out;
}

std::vector<double> percentColumns(const std::vector<float>& percents, std::size_t columns) {
    // Never more columns than runs, so each group below holds at least one run and to - from is
    // not 0. Without runs there are no columns and the result is empty.
    columns = std::min(percents.size(), columns);
    std::vector<double> means;
    for (std::size_t c = 0; c < columns; ++c) {
        // Integer bounds that join without gap or overlap. With 100 runs in 60 columns, column 0
        // takes run 0 and column 1 takes runs 1 and 2.
        std::size_t from = c * percents.size() / columns;
        std::size_t to = (c + 1) * percents.size() / columns;
        double sum = 0;
        for (std::size_t i = from; i < to; ++i) sum += std::clamp(percents[i], 0.0f, 100.0f);
        means.push_back(sum / static_cast<double>(to - from));
    }
    return means;
}

std::vector<std::string> percentChart(const std::vector<float>& percents) {
    std::vector<int> levels;  // eighths of 100 %, two per row
    for (double mean : percentColumns(percents, kChartColumns))
        levels.push_back(static_cast<int>(std::lround(mean / 100 * 2 * kChartRows)));
    std::vector<std::string> rows;
    // From the top row down. Each row stands for two levels: full block, lower half block or
    // blank. A mean of 60 gives 4.8, so level 5: rows 0 and 1 are full, row 2 is half, row 3 is
    // blank. Means below 6.25 round to level 0 and show nothing.
    for (int row = kChartRows - 1; row >= 0; --row) {
        std::string text;
        for (int level : levels)
            text += level >= 2 * row + 2 ? '\xdb' : level == 2 * row + 1 ? '\xdc' : ' ';
        rows.push_back(text);
    }
    return rows;
}

std::string overviewPrintout(const std::vector<PupilSummary>& pupils, const std::string& heading) {
    long runs = 0;
    for (const auto& p : pupils) runs += p.runs;
    // The lambda runs under capturePrintout's lock, which is not recursive: it must not start
    // another capture or render a PDF.
    return capturePrintout([&] {
        Pages pages(cp437("KLASSENÜBERSICHT"));
        pages.line(heading);
        pages.line(plural(static_cast<long>(pupils.size()), "Schüler", "Schüler") + ", " +
                   plural(runs, "Lauf", "Läufe"));
        pages.line("");
        for (std::size_t i = 0; i < pupils.size(); ++i) {
            // Repeats the column titles on each new page. full() has to be asked before the line
            // goes out, as line() itself starts the page. The first page holds 57 pupils (3 header
            // lines, 3 of heading, 1 of titles), later ones 60.
            if (i == 0 || pages.full()) pages.line(headerLine(kPrintNameWidth));
            pages.line(pupilLine(pupils[i], kPrintNameWidth));
        }
        pages.newPage();
        for (const auto& p : pupils) {
            // The pupil's line, the chart rows, the axis and the blank line stay together: 7
            // lines. A change to the block below must change this number too.
            pages.keep(kChartRows + 3);
            pages.line(padRight(p.name, 22) + plural(p.runs, "Lauf", "Läufe") + ", " +
                       germanPercent(p.percent()) + " %, zuletzt " + germanDate(p.lastDate) + ", " +
                       cp437(trendText(p.trend)));
            auto chart = percentChart(p.percents);
            for (int row = 0; row < kChartRows; ++row) {
                std::string label = row == 0 ? "100 %" : row == kChartRows - 1 ? "0 %" : "";
                pages.line(padLeft(label, 6) + "\xb3" + chart[static_cast<std::size_t>(row)]);
            }
            // percentChart returns kChartRows rows even without runs, so front() exists. The six
            // blanks match the label width and put the corner under the vertical bar.
            pages.line(std::string(6, ' ') + "\xc0" + std::string(chart.front().size(), '\xc4'));
            pages.line("");
        }
        pages.finish();
    });
}

}  // namespace kal::klasse
