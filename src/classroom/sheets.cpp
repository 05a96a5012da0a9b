/*
 * Draws the tasks for a set of worksheets and turns the sheets into one printer stream. A single
 * set of task texts serves the whole run, so repeats are avoided between sheets as well as within
 * one. Drawn tasks become table positions with their answer lines filled in, and the finished
 * tables are then printed one after the other into captured text.
 */
#include "classroom/sheets.hpp"

#include <random>
#include <unordered_set>

#include "classroom/output.hpp"
#include "classroom/pdf_file.hpp"

namespace kal::klasse {

namespace {

// Draws before a repeated task is let through; only a class far larger
// than the tasks of a level comes near it.
constexpr int kFreshTaskAttempts = 200;

WorksheetPosition positionOf(const Task& task) {
    WorksheetPosition p;
    p.line1 = p.text1 = task.taskLine1;
    p.line2 = p.text2 = task.taskLine2;
    ExpectedAnswers answers = expectedAnswers(task);
    worksheetAnswerLines(answers.prompt, answers.direct, p.text3, p.text4);
    return p;
}

}  // namespace

std::vector<WorksheetTable> composeSheets(int count, int level, int tasks, Random& random) {
    std::vector<WorksheetTable> sheets(static_cast<std::size_t>(count));
    std::unordered_set<std::string> used;
    Progress progress("Bögen", static_cast<std::size_t>(count));
    for (auto& sheet : sheets) {
        for (int i = 0; i < tasks; ++i) {
            Task task;
            // The task of the last attempt stays even when it is a repeat, so the position is
            // filled also when no new task turns up.
            for (int attempt = 0; attempt < kFreshTaskAttempts; ++attempt) {
                task = drawTask(random, level);
                if (used.insert(task.taskLine1 + "\n" + task.taskLine2).second) break;
            }
            sheet[static_cast<std::size_t>(i)] = positionOf(task);
        }
        progress.advance(1);
    }
    return sheets;
}

std::string sheetsPrintout(const std::vector<WorksheetTable>& sheets, int tasks) {
    return capturePrintout([&] {
        std::string total = std::to_string(sheets.size());
        for (std::size_t i = 0; i < sheets.size(); ++i)
            printWorksheetPages(tasks, sheets[i], nullptr,
                                "Bogen " + std::to_string(i + 1) + " von " + total);
    });
}

std::string freshSheetsPrintout(int count, int level, int tasks) {
    std::random_device seed;
    // Two draws make the 64-bit seed, one for the upper 32 bits and one for the lower.
    Random random((static_cast<std::uint64_t>(seed()) << 32) ^ seed());
    return sheetsPrintout(composeSheets(count, level, tasks, random), tasks);
}

}  // namespace kal::klasse
