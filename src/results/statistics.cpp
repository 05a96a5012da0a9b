#include "results/statistics.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "exercise/numbers.hpp"
#include "manual/viewer.hpp"
#include "platform/cp437.hpp"
#include "platform/devices/files.hpp"
#include "platform/keys.hpp"
#include "results/password.hpp"
#include "results/printout.hpp"
#include "results/result_file.hpp"
#include "screen/failure.hpp"
#include "screen/fields.hpp"
#include "screen/frames.hpp"
#include "screen/globals.hpp"
#include "screen/idle.hpp"
#include "screen/input.hpp"
#include "screen/mouse.hpp"
#include "screen/video.hpp"

namespace kal {

using namespace kal::literals;

namespace {

const std::string kTitle = " K A L V I R E N  V2.4   von Tevald Marno    ERGEBNIS-STATISTIK";
constexpr std::size_t kMaxEntries = 100;
constexpr int kEntriesPerColumn = 20;
constexpr int kColumnStep = 16;
// An entry is cut before the next column, so that a blank keeps them apart.
constexpr std::size_t kEntryShown = 15;
constexpr std::size_t kPageRecords = 7;
constexpr int kLastTextColumn = 79;

std::string entryText(std::size_t position, const std::string& upperName) {
    char number[24];
    std::snprintf(number, sizeof number, "%3zu", position);
    std::string stem = upperName.substr(0, upperName.rfind('.'));
    std::string shown = stem.substr(0, 1);
    for (char c : stem.substr(std::min<std::size_t>(1, stem.size())))
        shown.push_back(keys::lowerCp437(c));
    return number + std::string("\xfa") + shown;
}

void writeBody(int row, int col, const std::string& text) {
    writeAt(row, col, text, palBlue, palGrey);
}
void writeCap(int row, int col, const std::string& text) {
    writeAt(row, col, text, palGrey, palMagenta);
}

void drawListFrame() {
    mouseHide();
    setColours(palBlue, palGrey);
    clearScreen();
    std::string title = kTitle;
    title.resize(80, ' ');
    setColours(palGrey, palBlue);
    showCursor(false);
    writeAt(1, 1, title);
    idleTick();
    writeAt(23, 1, std::string(80, '\xc4'), palGrey, palBlue);
    writeAt(25, 1, std::string(80, '\xdc'), palGrey, palBlue);
}

void drawNoResults() {
    std::string line = "   Es sind keine Ergebnisse abgespeichert ...   --  Taste drücken  --"_cp;
    line.resize(kLastTextColumn - 1, ' ');
    writeAt(24, 2, line, palMagenta, palGrey);
}

void drawEntries(const std::vector<std::string>& entries) {
    setColours(palBlack, palGrey);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        int row = 3 + static_cast<int>(i) % kEntriesPerColumn;
        int col = 2 + kColumnStep * (static_cast<int>(i) / kEntriesPerColumn);
        writeAt(row, col, entries[i].substr(0, kEntryShown));
    }
}

void drawPrompt() {
    writeBody(24, 4, "Gib die Zahl vor dem gewünschten Namen ein  [     ]"_cp);
    writeCap(24, 65, " Esc ");
    writeBody(24, 71, "- zurück"_cp);
}

// The chosen entry's position (0-based), or -1 for a text that names none.
int chosenEntry(const std::string& text, std::size_t count) {
    if (text.empty() || text.size() > 3 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    int number = std::stoi(text);
    return number >= 1 && static_cast<std::size_t>(number) <= count ? number - 1 : -1;
}

// --- Detail view ---------------------------------------------------------------

struct Piece {
    std::string text;
    bool label;
};

// A record line from column 2, cut at column 79 and blanked to it.
void drawPieces(int row, const std::vector<Piece>& pieces) {
    int col = 2;
    for (const auto& piece : pieces) {
        if (col > kLastTextColumn) break;
        std::string text =
            piece.text.substr(0, static_cast<std::size_t>(kLastTextColumn + 1 - col));
        writeAt(row, col, text, piece.label ? palMagenta : palBlue, palGrey);
        col += static_cast<int>(text.size());
    }
    if (col <= kLastTextColumn) writeBody(row, col, std::string(kLastTextColumn + 1 - col, ' '));
}

std::string count(int value) {
    return printedNumber(static_cast<long double>(value));
}

void drawRecord(int row, const ResultRecord& r) {
    drawPieces(row, {{"Name ", true},
                     {r.name, false},
                     {"  Stufe ", true},
                     {r.level, false},
                     {"  Datum ", true},
                     {r.date, false},
                     {"  von ", true},
                     {r.from, false},
                     {" bis ", true},
                     {r.to, false}});
    drawPieces(row + 1, {{"gesamt ", true},
                         {count(r.total), false},
                         {"  davon richtig ", true},
                         {count(r.correct), false},
                         {"  das sind ", true},
                         {printedNumber(r.percent), false},
                         {"%", true},
                         {"  abgebrochen ", true},
                         {count(r.aborted), false}});
}

void drawDetailKeyBar(bool paging) {
    if (paging) {
        writeCap(24, 2, " Bild\x18 ");
        writeBody(24, 10, "/");
        writeCap(24, 12, " Bild\x19 ");
        writeBody(24, 20, "- blättern"_cp);
    }
    writeCap(24, 32, " F4 ");
    writeBody(24, 37, "- drucken");
    writeCap(24, 48, " F5 ");
    writeBody(24, 53, "- löschen"_cp);
}

void showPage(const std::vector<ResultRecord>& records, std::size_t first) {
    mouseHide();
    int row = 3;
    for (std::size_t i = first; i < records.size() && row < 24; ++i, row += 3)
        drawRecord(row, records[i]);
    if (row <= 22) clearArea(row, 22, 2, 78);
    drawDetailKeyBar(records.size() > kPageRecords);
}

bool isPagingKey(const std::string& key) {
    return key == keys::kPgUp || key == keys::kPgDn;
}

// The next key of the detail view; F1 shows the manual and the wait goes on.
std::string detailKey() {
    for (;;) {
        clickContext = "einzel.stat";
        bool clicked = false;
        std::string key = readKeyOrClick(clicked);
        if (clicked && isPagingKey(key)) pause(0.2);
        if (key == keys::kF1)
            showManual(80);
        else if (!key.empty())
            return key;
    }
}

// Turns the page for PgUp/PgDn; false when the key is ignored.
bool turnPage(const std::string& key, std::size_t count, std::size_t& first) {
    if (key == keys::kPgDn && first + kPageRecords < count)
        first += kPageRecords;
    else if (key == keys::kPgUp && first >= kPageRecords)
        first -= kPageRecords;
    else
        return false;
    return true;
}

}  // namespace

std::vector<std::string> resultListEntries() {
    std::vector<std::string> names;
    for (const auto& entry : platform::listFiles("erg", kMaxEntries))
        names.push_back(platform::foldedFileName(entry.name));
    std::sort(names.begin(), names.end());
    std::vector<std::string> entries;
    for (std::size_t i = 0; i < names.size(); ++i) entries.push_back(entryText(i + 1, names[i]));
    return entries;
}

void showStatistics() {
    int savedOffset = layoutOffset, savedLevel = level;
    layoutOffset = 40;
    level = 1;
    drawListFrame();
    auto entries = resultListEntries();
    if (entries.empty()) {
        drawNoResults();
        waitKey();
        markActivity();
    } else {
        drawEntries(entries);
        drawPrompt();
        for (;;) {
            clickContext = "stat.namen";
            std::string text = editField("", 24, 50, 3, "0123456789");
            if (text == "Esc") break;
            int chosen = chosenEntry(text, entries.size());
            if (chosen < 0) continue;
            if (showResultDetails(entries[chosen].substr(4) + ".erg").empty()) break;
        }
        markActivity();
    }
    layoutOffset = savedOffset;
    level = savedLevel;
}

std::string showResultDetails(const std::string& fileName) {
    mouseHide();
    RowBuffer saved;
    saveRows(saved, 2, 25);
    clearArea(3, 22, 2, 78);
    writeBody(24, 4, std::string(52, ' '));
    showCursor(false);
    auto records = readResultFile(fileName);
    if (!records) {
        restoreRows(saved, 2);
        return fileName;
    }
    std::size_t first = 0;
    showPage(*records, first);
    for (;;) {
        std::string key = detailKey();
        if (key == keys::kEsc) break;
        if (key == keys::kF4) {
            markActivity();
            printResultStatistics(*records);
            break;
        }
        if (key == keys::kF5) {
            markActivity();
            deleteResultFile(fileName);
            mouseHide();
            return "";
        }
        if (turnPage(key, records->size(), first)) {
            showPage(*records, first);
            markActivity();
        }
    }
    markActivity();
    mouseHide();
    restoreRows(saved, 2);
    return fileName;
}

void deleteResultFile(const std::string& fileName) {
    if (!manualFilePresent()) return;
    std::string stored = readStoredPassword();
    if (stored.empty()) return;
    writeBody(24, 2, std::string(60, ' '));
    if (askValidPassword(stored, nameChars(), 24, 4) == "Esc") return;
    std::string path = platform::pathForFile(fileName);
    if (unlink(path.c_str()) != 0) {
        handleFailure(errorNumberForErrno(errno));
        ioErrorFlag = 0;
    }
}

}  // namespace kal
