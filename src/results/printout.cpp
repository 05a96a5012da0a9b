#include "results/printout.hpp"

#include "exercise/numbers.hpp"
#include "platform/cp437.hpp"
#include "print/printer.hpp"
#include "screen/frames.hpp"
#include "screen/globals.hpp"

namespace kal {

using namespace kal::literals;

namespace {

constexpr int kFirstLine = 6;
constexpr int kLastLine = 58;
const std::string kRule(75, '\xc4');

std::string count(int value) {
    return printedNumber(static_cast<long double>(value));
}

void printRecord(const std::string& margin, const ResultRecord& r) {
    printer::printLineEnd();
    printer::printLine({margin, "Name ", r.name, "  Stufe ", r.level, "  Datum ", r.date, "  von ",
                        r.from, " bis ", r.to});
    printer::printLine({margin, "gesamt ", count(r.total), "  davon richtig ", count(r.correct),
                        "  das sind ", printedNumber(r.percent), "%", "  abgebrochen ",
                        count(r.aborted)});
}

// The form feed, the paper change and the next header; false when the
// printout must end.
bool nextPage(const std::string& margin) {
    printer::printFormFeed();
    showNotice("  Pause zum Papier wechseln ...  -- Taste drücken --  "_cp, palWhite, palBlue);
    printPageHeader(margin, "ERGEBNIS-STATISTIK");
    return ioErrorFlag == 0;
}

void printPages(const std::vector<ResultRecord>& records) {
    const std::string margin(4, ' ');
    printPageHeader(margin, "ERGEBNIS-STATISTIK");
    if (ioErrorFlag != 0) return;
    int line = kFirstLine;
    for (std::size_t i = 0; i < records.size(); ++i) {
        printRecord(margin, records[i]);
        line += 3;
        if (line > kLastLine && i + 1 < records.size()) {
            if (!nextPage(margin)) return;
            line = kFirstLine;
        }
    }
    printer::printFormFeed();
}

}  // namespace

void printPageHeader(const std::string& margin, const std::string& title) {
    printer::printText(std::string(1, '\0'));
    if (ioErrorFlag != 0) return;
    printer::printLine({margin, kRule});
    printer::printLine({margin, "K A L V I R E N   V2.4   von T. Marno    ", title});
    printer::printLine({margin, kRule});
}

void printResultStatistics(const std::vector<ResultRecord>& records) {
    showNotice("  Wenn der Drucker bereit ist ...  -- Taste drücken --  "_cp, palWhite, palBlue);
    printer::beginJob();
    printPages(records);
    ioErrorFlag = 0;
    printer::endJob();
}

}  // namespace kal
