/*
 * Shows the numbered list of result files and lets the user page through the records of one, print
 * them or delete the file. showStatistics draws the list and asks for a number until one names an
 * entry; it then hands that entry's diskName to showResultDetails, so the shortened name on screen
 * never decides which file is opened. The detail view saves the rows below the title, reads one
 * page of records at a time and puts the rows back on leaving. After F5 it returns an empty name
 * instead, which closes the list too.
 */
#include "results/statistics.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "engine/numbers.hpp"
#include "manual/manual_file.hpp"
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
// Fills five columns of 20; entry 100 starts at column 66 and its 15 characters end at column 80.
// It also keeps every number within the three digits of the input field.
constexpr std::size_t kMaxEntries = 100;
constexpr int kEntriesPerColumn = 20;
constexpr int kColumnStep = 16;
// An entry is cut before the next column, so that a blank keeps them apart.
constexpr std::size_t kEntryShown = 15;
// Each record takes three rows from row 3 on, two of text and one blank, so the seventh fills rows
// 21 and 22, the last ones above the frame line.
constexpr std::size_t kPageRecords = 7;
constexpr int kLastTextColumn = 79;

std::string entryText(std::size_t position, const std::string& upperName) {
    char number[24];
    std::snprintf(number, sizeof number, "%3zu", position);
    std::string stem = upperName.substr(0, upperName.rfind('.'));
    std::string shown = stem.substr(0, 1);
    // The min keeps substr in range for an empty stem, as a name like ".ERG" gives; substr(1) on
    // an empty string would throw.
    for (char c : stem.substr(std::min<std::size_t>(1, stem.size())))
        shown.push_back(keys::lowerCp437(c));
    return number + std::string("\xfa") + shown;
}

void writeBody(int row, int col, const std::string& text) {
    writeAt(row, col, text, palette().palBlue, palette().palGrey);
}
void writeCap(int row, int col, const std::string& text) {
    writeAt(row, col, text, palette().palGrey, palette().palMagenta);
}

void drawListFrame() {
    mouseHide();
    setColours(palette().palBlue, palette().palGrey);
    clearScreen();
    std::string title = kTitle;
    title.resize(80, ' ');
    setColours(palette().palGrey, palette().palBlue);
    showCursor(false);
    writeAt(1, 1, title);
    // The tick writes the clock into the title bar, so it must follow the title, which would
    // overwrite it.
    idleTick();
    writeAt(23, 1, std::string(80, '\xc4'), palette().palGrey, palette().palBlue);
    writeAt(25, 1, std::string(80, '\xdc'), palette().palGrey, palette().palBlue);
}

void drawNoResults() {
    std::string line = "   Es sind keine Ergebnisse abgespeichert ...   --  Taste drücken  --"_cp;
    line.resize(kLastTextColumn - 1, ' ');
    writeAt(24, 2, line, palette().palMagenta, palette().palGrey);
}

void drawEntries(const std::vector<ResultListEntry>& entries) {
    setColours(palette().palBlack, palette().palGrey);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Numbers run down a column before the next one starts: index 45 lands in row 8, column
        // 34.
        int row = 3 + static_cast<int>(i) % kEntriesPerColumn;
        int col = 2 + kColumnStep * (static_cast<int>(i) / kEntriesPerColumn);
        writeAt(row, col, entries[i].text.substr(0, kEntryShown));
    }
}

void drawPrompt() {
    // The opening bracket falls on column 48, which centres the three-character field that
    // showStatistics edits at column 50.
    writeBody(24, 4, "Gib die Zahl vor dem gewünschten Namen ein  [     ]"_cp);
    writeCap(24, 65, " Esc ");
    writeBody(24, 71, "- zurück"_cp);
}

// The chosen entry's position (0-based), or -1 for a text that names none.
int chosenEntry(const std::string& text, std::size_t count) {
    // Also turns away "Esc" and keys given by a click. With at most three digits left, stoi can
    // neither throw nor overflow; "007" is 7, and 0 is refused below.
    if (text.empty() || text.size() > 3 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    int number = std::stoi(text);
    return number >= 1 && static_cast<std::size_t>(number) <= count ? number - 1 : -1;
}

// --- Detail view ---------------------------------------------------------------

struct Piece {
    std::string text;
    // True for a fixed caption, drawn in magenta; false for a value of the record, drawn in blue.
    bool label;
};

// A record line from column 2, cut at column 79 and blanked to it.
void drawPieces(int row, const std::vector<Piece>& pieces) {
    int col = 2;
    for (const auto& piece : pieces) {
        // Each piece is cut to 80 - col characters, so col stops at 80 at the latest; the row is
        // then full and the remaining pieces are dropped.
        if (col > kLastTextColumn) break;
        std::string text =
            piece.text.substr(0, static_cast<std::size_t>(kLastTextColumn + 1 - col));
        writeAt(row, col, text, piece.label ? palette().palMagenta : palette().palBlue,
                palette().palGrey);
        col += static_cast<int>(text.size());
    }
    // Wipes what a longer line of the previous page left behind.
    if (col <= kLastTextColumn) writeBody(row, col, std::string(kLastTextColumn + 1 - col, ' '));
}

std::string count(int value) {
    return printedNumber(static_cast<long double>(value));
}

void drawRecord(int row, const ResultRecord& r) {
    // The captions of this row take 32 of its 78 columns, which leaves 46 for the five values;
    // when they need more, the end of the row is lost first.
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
        // Bytes 18h and 19h are the up and down arrows in CP437.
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

void showPage(const ResultRecords& records, std::size_t first) {
    mouseHide();
    int row = 3;
    for (const auto& record : records.read(first, kPageRecords)) {
        drawRecord(row, record);
        row += 3;
    }
    // A short last page must clear the records of the page before: with three records row ends at
    // 12, and rows 12 to 22 are blanked. After a full page row is 24 and nothing is left to clear.
    if (row <= 22) clearArea(row, 22, 2, 78);
    drawDetailKeyBar(records.size() > kPageRecords);
}

bool isPagingKey(const std::string& key) {
    return key == keys::kPgUp || key == keys::kPgDn;
}

// The next key of the detail view; F1 shows the manual and the wait goes on.
std::string detailKey() {
    for (;;) {
        // Set again on every turn, so that this view's click zones apply after showManual,
        // whatever context that left.
        inputContext().clickContext = "einzel.stat";
        bool clicked = false;
        std::string key = readKeyOrClick(clicked);
        // A held button gives its key again at each poll, and readKeyboard returns at once when
        // 0.2 seconds have already passed; this pause therefore sets the pace of paging.
        if (clicked && isPagingKey(key)) pause(0.2);
        if (key == keys::kF1)
            showManual(80);
        else if (!key.empty())
            return key;
    }
}

// Turns the page for PgUp/PgDn; false when the key is ignored.
bool turnPage(const std::string& key, std::size_t count, std::size_t& first) {
    // With 15 records first runs 0, 7, 14 and a further PgDn is ignored, since 21 is past the end.
    // With exactly 14 it stops at 7, so no empty page appears.
    if (key == keys::kPgDn && first + kPageRecords < count)
        first += kPageRecords;
    else if (key == keys::kPgUp && first >= kPageRecords)
        first -= kPageRecords;
    else
        return false;
    return true;
}

}  // namespace

std::vector<ResultListEntry> resultListEntries() {
    std::vector<std::pair<std::string, std::string>> names;  // upper case, on disk
    for (const auto& entry : platform::listFiles("erg", kMaxEntries))
        names.emplace_back(platform::foldedFileName(entry.name), entry.diskName);
    // Pairs compare by upper-case name and then by disk name, so names that differ only in case
    // still get a fixed order and number.
    std::sort(names.begin(), names.end());
    std::vector<ResultListEntry> entries;
    for (std::size_t i = 0; i < names.size(); ++i)
        entries.push_back({entryText(i + 1, names[i].first), names[i].second});
    return entries;
}

void showStatistics() {
    // Both values are changed for this screen only; each way out of the branches below reaches the
    // lines that restore them.
    int savedOffset = screenState().layoutOffset, savedLevel = session().level;
    screenState().layoutOffset = 40;
    session().level = 1;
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
            inputContext().clickContext = "stat.namen";
            std::string text = editField("", 24, 50, 3, "0123456789");
            if (text == "Esc") break;
            int chosen = chosenEntry(text, entries.size());
            if (chosen < 0) continue;
            // An empty name means F5 was pressed, so the list read above may no longer match the
            // directory. A file that cannot be opened returns its name, and the prompt simply
            // comes back.
            if (showResultDetails(entries[chosen].diskName).empty()) break;
        }
        markActivity();
    }
    screenState().layoutOffset = savedOffset;
    session().level = savedLevel;
}

std::string showResultDetails(const std::string& diskName) {
    mouseHide();
    RowBuffer saved;
    // Row 1 is left out, so restoring cannot bring back an old clock. The first line given to
    // restoreRows must match the 2 used here.
    saveRows(saved, 2, 25);
    clearArea(3, 22, 2, 78);
    // Covers the prompt and its brackets but leaves the Esc hint at column 65, which holds in this
    // view as well.
    writeBody(24, 4, std::string(52, ' '));
    showCursor(false);
    auto records = ResultRecords::open(diskName);
    if (!records) {
        restoreRows(saved, 2);
        return diskName;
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
            deleteResultFile(diskName);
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
    return diskName;
}

void deleteResultFile(const std::string& diskName) {
    // Without the manual file or a stored password, F5 deletes nothing and no password is asked
    // for.
    if (!manualFilePresent()) return;
    std::string stored = readStoredPassword();
    if (stored.empty()) return;
    writeBody(24, 2, std::string(60, ' '));
    if (askValidPassword(stored, nameChars(), 24, 4) == "Esc") return;
    if (!removeResultFile(diskName)) {
        // errno is read straight after the failed call, before another call can change it. The
        // user has seen the message by then, so the flag raised by handleFailure is taken back.
        handleFailure(errorNumberForErrno(errno));
        screenState().ioErrorFlag = 0;
    }
}

}  // namespace kal
