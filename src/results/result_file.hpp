#pragma once
// Result records: one line per exercise run in the pupil's result file.
#include <optional>
#include <string>
#include <vector>

namespace kal {

struct ResultRecord {
    std::string name, level, date, from, to;  // CP437
    int total = 0, correct = 0, aborted = 0;  // 16-bit in the file
    float percent = 0;
};

// "Anna Lena Meier" -> "Anna-Len.erg" (CP437).
std::string resultFileName(const std::string& pupil);

// Appends the record of the run that has just ended (globals of the run).
void appendResultRecord();

// The records of a result file in file order; nullopt (after handleFailure)
// when it cannot be opened.
std::optional<std::vector<ResultRecord>> readResultFile(const std::string& fileName);

}  // namespace kal
