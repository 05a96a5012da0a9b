/*
 * Turns a mouse click into the key that the clicked spot on the screen stands for. The screens
 * name themselves in inputContext().clickContext, and applyClickMap searches the table for zones
 * of that context; the first one holding the cell supplies the key. A statistics list has no fixed
 * zones, so its key is read from the characters on the screen. The positions are written by hand
 * and have to match what the drawing code puts there.
 */
#include "tools/clickmaps.hpp"

#include <vector>

#include "platform/keys.hpp"
#include "screen/globals.hpp"
#include "screen/video.hpp"

namespace kal {
namespace {

// What a hit does besides giving its key: SingleKey sets acceptSingleKey, Pause waits 0.2 seconds,
// and ListEntry takes the key from the screen instead of the table.
enum class Extra { None, SingleKey, Pause, ListEntry };

// Both ends of a column range belong to the zone. For a ListEntry zone the row and columns are not
// consulted.
struct Zone {
    const char* context;
    int row;
    int from, to;              // 80-column screens, and the 80-column variant
    int narrowFrom, narrowTo;  // 40-column variant in mouse columns; 0 when the same
    std::string key;
    Extra extra = Extra::None;
};

const std::string k1 = "1", k2 = "2", k3 = "3", k4 = "4";

const std::vector<Zone>& zones() {
    using namespace keys;
    // Wide columns of the exercise screens are layout columns plus 20, narrow ones count two mouse
    // columns per text cell. The J cap of "rechner.ende" at layout columns 28 to 30 is therefore
    // listed as 48 to 50 and as 54 to 60. Order matters where zones of one context overlap, since
    // the first match wins.
    static const std::vector<Zone> table = {
        {"haupt", 15, 20, 26, 0, 0, k1},
        {"haupt", 17, 20, 26, 0, 0, k2},
        {"haupt", 19, 20, 26, 0, 0, k3},
        {"haupt", 21, 20, 26, 0, 0, k4},
        {"haupt", 24, 18, 22, 0, 0, kF1},
        {"haupt", 24, 41, 47, 0, 0, kAltX},
        {"deinname", 24, 41, 45, 0, 0, kEsc},
        {"deinname", 24, 18, 22, 0, 0, kF1},
        {"stufenwahl", 20, 13, 19, 0, 0, k1, Extra::SingleKey},
        {"stufenwahl", 20, 32, 38, 0, 0, k2, Extra::SingleKey},
        {"stufenwahl", 20, 51, 57, 0, 0, k3, Extra::SingleKey},
        {"stufenwahl", 24, 41, 45, 0, 0, kEsc},
        {"stufenwahl", 24, 18, 22, 0, 0, kF1},
        {"buch.anf", 25, 20, 26, 0, 0, kPgDn},
        {"buch.anf", 25, 39, 41, 0, 0, kDown},
        {"buch.anf", 25, 56, 59, 0, 0, kEsc},
        {"buch.mitte", 25, 10, 16, 0, 0, kPgUp},
        {"buch.mitte", 25, 20, 26, 0, 0, kPgDn},
        {"buch.mitte", 25, 36, 38, 0, 0, kUp},
        {"buch.mitte", 25, 42, 44, 0, 0, kDown},
        {"buch.mitte", 25, 56, 59, 0, 0, kEsc},
        {"buch.ende", 25, 20, 26, 0, 0, kPgUp},
        {"buch.ende", 25, 39, 41, 0, 0, kUp},
        {"buch.ende", 25, 56, 59, 0, 0, kEsc},
        {"stat.namen", 0, 1, 80, 0, 0, "", Extra::ListEntry},
        {"stat.namen", 24, 65, 69, 0, 0, kEsc},
        {"einzel.stat", 24, 2, 8, 0, 0, kPgUp},
        {"einzel.stat", 24, 12, 18, 0, 0, kPgDn},
        {"einzel.stat", 24, 32, 35, 0, 0, kF4},
        {"einzel.stat", 24, 48, 51, 0, 0, kF5},
        {"einzel.stat", 24, 65, 69, 0, 0, kEsc},
        {"stat.esc", 24, 65, 69, 0, 0, kEsc},
        {"pasw.esc", 24, 34, 38, 0, 0, kEsc},
        {"aufg.drucken", 24, 2, 4, 0, 0, k1},
        {"aufg.drucken", 24, 6, 8, 0, 0, k2},
        {"aufg.drucken", 24, 10, 12, 0, 0, k3},
        {"aufg.drucken", 24, 15, 20, 0, 0, "H"},
        {"aufg.drucken", 24, 23, 29, 0, 0, kEnter},
        {"aufg.drucken", 24, 48, 51, 0, 0, kF4},
        {"aufg.drucken", 24, 65, 69, 0, 0, kEsc},
        // Exercise screens: the 80-column variant (layoutOffset 20) and the
        // 40-column variant in mouse columns.
        {"rechenteil", 9, 51, 52, 60, 77, "e"},
        {"rechenteil", 10, 55, 59, 68, 78, kEsc},
        {"rechenteil", 24, 23, 28, 4, 16, "H"},
        {"rechenteil", 24, 32, 46, 23, 52, "T"},
        {"rechenteil", 24, 50, 58, 59, 75, "N"},
        {"ergebnis", 24, 45, 49, 48, 58, kEsc},
        {"weiterrechnen", 24, 47, 49, 52, 58, "j"},
        {"weiterrechnen", 24, 53, 55, 64, 70, "n"},
        {"tasch.rech", 10, 55, 59, 66, 78, kEsc},
        {"tasch.rech", 24, 27, 33, 12, 26, kEnter},
        {"rechner.ende", 24, 48, 50, 54, 60, "j"},
        {"rechner.ende", 24, 54, 56, 66, 72, "n"},
        {"notitzen", 24, 27, 31, 12, 22, kEsc, Extra::Pause},
    };
    return table;
}

// A click on a statistics list entry reads the entry's number up to its "·".
void readListEntry(std::string& key, int row, int col) {
    // Entries are looked for in rows 3 to 22 only; a click on a blank cell there gives nothing.
    if (row < 3 || row > 22 || cellCharacter(row, col) == ' ') return;
    // Goes left to the start of the word, so that a click on the 2 of "12·" still reads the whole
    // number 12.
    int start = col;
    while (start > 1 && cellCharacter(row, start - 1) != ' ') --start;
    std::string collected;
    // If no dot follows up to column 80, the collected characters are dropped and key stays as it
    // was.
    for (int c = start; c <= 80; ++c) {
        char ch = static_cast<char>(cellCharacter(row, c));
        if (ch == '\xfa') {
            // Adds to whatever key already holds instead of replacing it.
            key += collected;
            if (!key.empty()) inputContext().acceptSingleKey = 1;
            return;
        }
        collected.push_back(ch);
    }
}

bool contains(const Zone& z, int row, int col, bool narrow) {
    if (z.row != row) return false;
    // narrowFrom alone decides for both ends, so a zone needs either both narrow columns or
    // neither. With 0 the wide range serves both variants.
    int from = narrow && z.narrowFrom ? z.narrowFrom : z.from;
    int to = narrow && z.narrowFrom ? z.narrowTo : z.to;
    return col >= from && col <= to;
}

}  // namespace

void applyClickMap(std::string& key, int row, int mouseColumn) {
    // An offset of 0 marks the 40-column variant.
    bool narrow = screenState().layoutOffset == 0;
    for (const auto& z : zones()) {
        if (inputContext().clickContext != z.context) continue;
        if (z.extra == Extra::ListEntry) {
            // The list shows 80 columns; a mouse cell is a text cell there.
            std::string before = key;
            readListEntry(key, row, mouseColumn);
            // An unchanged key means no entry was hit. The search then goes on, which is how a
            // click on row 24 reaches the Esc zone of the same context.
            if (key != before) return;
            continue;
        }
        if (!contains(z, row, mouseColumn, narrow)) continue;
        key = z.key;
        if (z.extra == Extra::SingleKey) inputContext().acceptSingleKey = 1;
        // The wait belongs to the click alone; Esc typed on the keyboard does not pass through
        // here.
        if (z.extra == Extra::Pause) pause(0.2);
        return;
    }
}

}  // namespace kal
