/*
 * Lays out result records as pages and sends them through the printer as one job. printJob frames
 * the work with the notice, the job's begin and its end; printPages counts lines and changes
 * pages. Both public overloads differ only in the loop that hands over the records, which stops
 * when the visitor returns false. Errors are followed through the shared ioErrorFlag, which is
 * cleared before the job ends.
 */
#include "results/printout.hpp"

#include <functional>

#include "engine/numbers.hpp"
#include "platform/cp437.hpp"
#include "print/printer.hpp"
#include "screen/frames.hpp"
#include "screen/globals.hpp"

namespace kal {

using namespace kal::literals;

namespace {

constexpr int kFirstLine = 6;
constexpr int kLastLine = 58;
// With the margin of 4 the rule ends at column 79, within the printer's 80.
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
    showNotice("  Pause zum Papier wechseln ...  -- Taste drücken --  "_cp, palette().palWhite,
               palette().palBlue);
    printPageHeader(margin, "ERGEBNIS-STATISTIK");
    // The flag is tested, not a return value, so one left set by an earlier record also ends the
    // printout here.
    return screenState().ioErrorFlag == 0;
}

// Prints `count` records that `forEach` hands over in file order.
void printPages(
    std::size_t count,
    const std::function<void(const std::function<bool(const ResultRecord&)>&)>& forEach) {
    const std::string margin(4, ' ');
    printPageHeader(margin, "ERGEBNIS-STATISTIK");
    if (screenState().ioErrorFlag != 0) return;
    int line = kFirstLine;
    std::size_t printed = 0;
    bool ended = false;
    forEach([&](const ResultRecord& r) {
        printRecord(margin, r);
        line += 3;
        ++printed;
        // Each record takes 3 lines: after 17 the count is 6 + 51 = 57, after 18 it is 60 > 58.
        // The second test avoids a page with only a header when the last record fills its page, as
        // with 18 or 36 records.
        if (line > kLastLine && printed < count) {
            if (!nextPage(margin)) {
                ended = true;
                return false;
            }
            line = kFirstLine;
        }
        return true;
    });
    if (!ended) printer::printFormFeed();
}

void printJob(std::size_t count,
              const std::function<void(const std::function<bool(const ResultRecord&)>&)>& forEach) {
    showNotice("  Wenn der Drucker bereit ist ...  -- Taste drücken --  "_cp, palette().palWhite,
               palette().palBlue);
    printer::beginJob();
    printPages(count, forEach);
    // endJob is reached after a failure too, so the job never stays open for the next printout.
    screenState().ioErrorFlag = 0;
    printer::endJob();
}

}  // namespace

void printPageHeader(const std::string& margin, const std::string& title) {
    // The length is given because a plain "\0" literal would become an empty string and send
    // nothing. NUL takes no column, so the margin still starts at 0.
    printer::printText(std::string(1, '\0'));
    if (screenState().ioErrorFlag != 0) return;
    printer::printLine({margin, kRule});
    printer::printLine({margin, "K A L V I R E N   V2.4   von T. Marno    ", title});
    printer::printLine({margin, kRule});
}

void printResultStatistics(const ResultRecords& records) {
    printJob(records.size(), [&](const auto& visit) { records.forEach(visit); });
}

void printResultStatistics(const std::vector<ResultRecord>& records) {
    printJob(records.size(), [&](const auto& visit) {
        for (const auto& r : records)
            if (!visit(r)) return;
    });
}

}  // namespace kal
