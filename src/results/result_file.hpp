#pragma once
// Result records: one line per exercise run in the pupil's result file.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kal {

struct ResultRecord {
    std::string name, level, date, from, to;  // CP437
    int total = 0, correct = 0, aborted = 0;  // 16-bit in the file
    float percent = 0;
    friend bool operator==(const ResultRecord&, const ResultRecord&) = default;
};

// "Anna Lena Meier" -> "Anna-Len.erg" (CP437).
std::string resultFileName(const std::string& pupil);

// 100 / total * correct, rounded to one decimal (ties to even), as 32-bit float.
float resultPercent(int total, int correct);

// One line of a result file, CR LF included.
std::string resultRecordLine(const ResultRecord& record);

// Appends the record of the run that has just ended (globals of the run) to
// the pupil's file, under an exclusive lock so that parallel appends keep
// every line whole. A failure is shown by the failure handler and the flag
// cleared; the file is then as it was.
void appendResultRecord();

// The records of a file's bytes. Every line that is not blank is one record:
// missing fields stay empty or 0, fields beyond nine are ignored, number
// fields read their leading number (else 0); text fields lose control
// characters and are cut to 40 characters. A 1Ah ends the file.
std::vector<ResultRecord> parseResultRecords(std::string_view bytes);

// The records of a result file (found in any case) in file order; nullopt
// when it cannot be read (the failure handler has shown its message, and
// ioErrorFlag is clear again). Only a regular file is read, at most 32 MiB.
std::optional<std::vector<ResultRecord>> readResultFile(const std::string& fileName);

}  // namespace kal
