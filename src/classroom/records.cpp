/*
 * Parses the text fields of result records and condenses the records into one summary per pupil.
 * ClassSummary::add files each record under pupilKey with a sortable time stamp; pupils() then
 * orders each pupil's runs, derives totals, percentages and trend from them, and sorts the pupils.
 * add() does not check its input: callers pass records that isIntactRecord accepts. pupils() works
 * on copies, so more records may be added afterwards.
 */
#include "classroom/records.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/devices/files.hpp"

namespace kal::klasse {

namespace {

constexpr int kTrendRuns = 5;
constexpr double kTrendPoints = 5;

// Accepts plain digits only, no sign or blank. There is no overflow check; the callers here pass
// at most four characters.
bool digits(std::string_view text, int& value) {
    if (text.empty()) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// `month` must be 1 to 12, as it indexes the table.
int daysIn(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// HH:MM as minutes; 0 when the field is no time.
int minutesOf(std::string_view time) {
    int h = 0, m = 0;
    if (time.size() != 5 || time[2] != ':' || !digits(time.substr(0, 2), h) ||
        !digits(time.substr(3), m) || h > 23 || m > 59)
        return 0;
    return h * 60 + m;
}

std::string trimmed(std::string_view text) {
    auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return "";
    auto last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace

std::optional<Date> parseRecordDate(std::string_view text) {
    Date d;
    // The length comes first: it makes the fixed positions 2 and 5 valid and leaves two or four
    // characters for the year.
    if (text.size() != 8 && text.size() != 10) return std::nullopt;
    if (text[2] != '.' || text[5] != '.') return std::nullopt;
    if (!digits(text.substr(0, 2), d.day) || !digits(text.substr(3, 2), d.month) ||
        !digits(text.substr(6), d.year))
        return std::nullopt;
    if (text.size() == 8) d.year += d.year < 80 ? 2000 : 1900;
    // The month is tested before daysIn uses it, so the order of these conditions matters.
    if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > daysIn(d.year, d.month))
        return std::nullopt;
    return d;
}

std::string isoDate(const Date& d) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
    return text;
}

std::string germanDate(const Date& d) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", d.day, d.month, d.year);
    return text;
}

bool isIntactRecord(const ResultRecord& r) {
    return !trimmed(r.name).empty() && parseRecordDate(r.date) && r.total >= 1 && r.correct >= 0 &&
           r.correct <= r.total && r.aborted >= 0 && r.aborted <= r.total;
}

// Takes the slope of the fitted line times the n - 1 steps between the runs. For 60, 62, 61, 65,
// 67 the means are 2 and 63, sxy is 17 and sxx 10: 1.7 points a run, 6.8 over four steps, so
// Rising. With a single run sxx would be 0, hence None below two.
Trend trendOf(const std::vector<float>& percents) {
    std::size_t n = std::min<std::size_t>(percents.size(), kTrendRuns);
    if (n < 2) return Trend::None;
    auto first = percents.end() - static_cast<std::ptrdiff_t>(n);
    double meanX = (n - 1) / 2.0, meanY = 0;
    for (auto it = first; it != percents.end(); ++it) meanY += *it;
    meanY /= n;
    double sxy = 0, sxx = 0;
    for (std::size_t i = 0; i < n; ++i) {
        double dx = i - meanX;
        sxy += dx * (first[static_cast<std::ptrdiff_t>(i)] - meanY);
        sxx += dx * dx;
    }
    double change = sxy / sxx * static_cast<double>(n - 1);
    if (change >= kTrendPoints) return Trend::Rising;
    if (change <= -kTrendPoints) return Trend::Falling;
    return Trend::Steady;
}

const char* trendText(Trend trend) {
    switch (trend) {
        case Trend::Rising:
            return "steigt";
        case Trend::Steady:
            return "gleich";
        case Trend::Falling:
            return "fällt";
        default:
            return "-";
    }
}

double PupilSummary::percent() const {
    if (tasks == 0) return 0;
    // Scaled by 1000 to keep one decimal: 5 of 6 gives 833.3, then 833, then 83.3.
    return std::round(1000.0 * static_cast<double>(correct) / static_cast<double>(tasks)) / 10;
}

std::string nameSortKey(std::string_view cp437Name) {
    std::string key;
    // Folding comes first because the cases list only the capital umlauts. Each becomes two
    // letters, so "MÜLLER" sorts as "MUELLER", before "MULLER".
    for (unsigned char c : platform::foldedFileName(trimmed(cp437Name))) {
        switch (c) {
            case 0x8E:  // Ä
                key += "AE";
                break;
            case 0x99:  // Ö
                key += "OE";
                break;
            case 0x9A:  // Ü
                key += "UE";
                break;
            case 0xE1:  // ß
                key += "SS";
                break;
            default:
                key += static_cast<char>(c);
        }
    }
    return key;
}

// Keeps umlauts, unlike nameSortKey: "MÜLLER" and "MUELLER" sort alike but remain two pupils.
std::string pupilKey(std::string_view cp437Name) {
    return platform::foldedFileName(trimmed(cp437Name));
}

void ClassSummary::add(const ResultRecord& r) {
    std::string name = trimmed(r.name);
    Pupil& pupil = pupils_[pupilKey(name)];
    // Runs refer to a spelling by its index, which stays valid because spellings are only
    // appended.
    auto spelling = std::find(pupil.spellings.begin(), pupil.spellings.end(), name);
    if (spelling == pupil.spellings.end())
        spelling = pupil.spellings.insert(pupil.spellings.end(), name);
    Date d = parseRecordDate(r.date).value_or(Date{});
    // Decimal fields side by side, so that comparing numbers compares times: 21.12.2026 with end
    // time 10:42 gives 202612211042. An unreadable end time counts as 00:00 and puts the run first
    // on its day.
    std::uint64_t when =
        (static_cast<std::uint64_t>(d.year) * 10000 + d.month * 100 + d.day) * 10000 +
        static_cast<std::uint64_t>(minutesOf(r.to) / 60 * 100 + minutesOf(r.to) % 60);
    pupil.runs.push_back({when, records_++, r.total, r.correct, r.aborted,
                          static_cast<std::size_t>(spelling - pupil.spellings.begin())});
}

std::vector<PupilSummary> ClassSummary::pupils(SortOrder order) const {
    std::vector<PupilSummary> out;
    out.reserve(pupils_.size());
    for (const auto& [key, pupil] : pupils_) {
        std::vector<Run> runs = pupil.runs;
        // Stable, so runs of the same minute keep their reading order. The last run gives the name
        // and date, and trendOf needs the percentages oldest first, so all of this has to follow
        // the sort.
        std::stable_sort(runs.begin(), runs.end(),
                         [](const Run& a, const Run& b) { return a.when < b.when; });
        PupilSummary s;
        // back() is valid since add() never leaves a pupil without a run.
        s.name = pupil.spellings[runs.back().spelling];
        s.runs = static_cast<int>(runs.size());
        s.percents.reserve(runs.size());
        for (const Run& run : runs) {
            s.tasks += run.total;
            s.correct += run.correct;
            s.aborted += run.aborted;
            s.percents.push_back(resultPercent(run.total, run.correct));
        }
        // Drops the time and splits the rest: 20261221 gives 2026, 12 and 21.
        std::uint64_t day = runs.back().when / 10000;
        s.lastDate = {static_cast<int>(day / 10000), static_cast<int>(day / 100 % 100),
                      static_cast<int>(day % 100)};
        s.trend = trendOf(s.percents);
        out.push_back(std::move(s));
    }
    auto byName = [](const PupilSummary& a, const PupilSummary& b) {
        auto ka = nameSortKey(a.name), kb = nameSortKey(b.name);
        return ka != kb ? ka < kb : a.name < b.name;
    };
    // The map has no order of its own, so ties must be settled here. Percentages are compared as
    // rounded, so pupils who show the same value are listed by name; equal sort keys fall back to
    // the exact spelling.
    std::sort(out.begin(), out.end(), [&](const PupilSummary& a, const PupilSummary& b) {
        if (order == SortOrder::Percent && a.percent() != b.percent())
            return a.percent() > b.percent();
        if (order == SortOrder::Date && a.lastDate != b.lastDate) return a.lastDate > b.lastDate;
        return byName(a, b);
    });
    return out;
}

}  // namespace kal::klasse
