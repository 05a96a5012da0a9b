#pragma once
// What the teacher's tool makes of result records: dates, intact records,
// and one summary per pupil.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "results/result_file.hpp"

namespace kal::klasse {

struct Date {
    int year = 0, month = 0, day = 0;
    friend auto operator<=>(const Date&, const Date&) = default;
};

// "21.12.26" or "21.12.2026". A two-digit year below 80 is 20YY, else 19YY.
std::optional<Date> parseRecordDate(std::string_view text);
std::string isoDate(const Date& date);     // 2026-12-21
std::string germanDate(const Date& date);  // 21.12.2026

// Whether a record read by the tolerant reader is a real run: a name, a
// valid date, at least one task, and counts of correct and abandoned tasks
// from 0 to the tasks. Anything else is a damaged line.
bool isIntactRecord(const ResultRecord& record);

enum class Trend { None, Rising, Steady, Falling };
// The trend of a pupil's last five percentages (oldest first): the least
// squares line through them rises or falls by at least 5 points over them.
Trend trendOf(const std::vector<float>& percents);
const char* trendText(Trend trend);  // UTF-8: "steigt", "gleich", "fällt", "-"

struct PupilSummary {
    std::string name;  // CP437, as the latest run spells it
    int runs = 0;
    long tasks = 0, correct = 0, aborted = 0;
    Date lastDate;
    std::vector<float> percents;  // of each run, oldest first
    Trend trend = Trend::None;
    // 100 * correct / tasks over all runs, one decimal.
    double percent() const;
};

enum class SortOrder { Name, Percent, Date };

// Collects intact records pupil by pupil. Records of one pupil are grouped by
// name in any case (the program files "max muster" and "Max Muster" as one
// pupil); runs are ordered by date and end time, and by reading order within one minute.
class ClassSummary {
  public:
    void add(const ResultRecord& record);
    // Name: alphabetical; Percent: best first; Date: latest run first.
    std::vector<PupilSummary> pupils(SortOrder order) const;
    std::size_t records() const { return records_; }

  private:
    struct Run {
        std::uint64_t when;  // YYYYMMDDHHMM
        std::size_t order;
        int total, correct, aborted;
        std::size_t spelling;
    };
    struct Pupil {
        std::vector<std::string> spellings;
        std::vector<Run> runs;
    };
    std::unordered_map<std::string, Pupil> pupils_;
    std::size_t records_ = 0;
};

// The key by which records are one pupil's: the name without its outer
// blanks, in upper case.
std::string pupilKey(std::string_view cp437Name);

// The key by which names sort: case folded, umlauts as their base letters.
std::string nameSortKey(std::string_view cp437Name);

}  // namespace kal::klasse
