#pragma once
// The runs of a benchmark class: the r-th run of pupil p, dates and levels
// varying, about half of the tasks right.
#include <cstdio>
#include <string>

#include "results/result_file.hpp"

namespace kal::bench {

inline ResultRecord classRun(const std::string& name, int p, int r) {
    ResultRecord record;
    record.name = name;
    record.level = r % 3 == 0 ? "leicht" : r % 3 == 1 ? "mittel" : "schwer";
    char date[24];
    std::snprintf(date, sizeof date, "%02d.%02d.%02d", r % 28 + 1, r / 28 % 12 + 1, 20 + r / 336);
    record.date = date;
    record.from = "10:00";
    record.to = "10:20";
    record.total = 10 + r % 7;
    record.correct = (p + r) % (record.total + 1);
    record.aborted = r % 3;
    record.percent = resultPercent(record.total, record.correct);
    return record;
}

}  // namespace kal::bench
