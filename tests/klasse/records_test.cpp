// What the teacher's tool makes of records: dates, damaged lines, the trend,
// pupils grouped by name, the chart and the CSV fields.
#include "classroom/records.hpp"

#include <gtest/gtest.h>

#include "classroom/csv_export.hpp"
#include "classroom/overview.hpp"
#include "klasse/cli.hpp"
#include "klasse/setup.hpp"
#include "platform/cp437.hpp"

namespace kal {
namespace {

using namespace kal::klasse;
using namespace kal::literals;

#include "support/named_cases.hpp"

// Tests the teacher's tool in process, on records built in memory, with no files involved. A
// helper turns a few values into a run, and those runs go straight to the damage check and the CSV
// writer, or are added to a ClassSummary whose sorted pupils feed the overview table. Dates,
// damage and trends are checked by tables of cases. Pupils' names are held in CP437, while the
// table and the CSV rows are expected in UTF-8. No test shares state with another.
ResultRecord record(std::string name, std::string date, int total, int correct, int aborted = 0,
                    std::string to = "10:15") {
    ResultRecord r;
    r.name = std::move(name);
    r.level = "leicht";
    r.date = std::move(date);
    r.from = "10:00";
    r.to = std::move(to);
    r.total = total;
    r.correct = correct;
    r.aborted = aborted;
    // Derived from the two counts, so a record cannot contradict itself. The no_tasks case comes
    // through here with a total of 0.
    r.percent = resultPercent(total, correct);
    return r;
}

// The name becomes part of the test's name, so googletest allows only letters, digits and
// underscores in it, and no name twice within one table.
struct DateCase {
    const char* name;
    const char* text;
    // Empty means that the text must be refused.
    std::optional<Date> date;
};
class RecordDates : public ::testing::TestWithParam<DateCase> {};

TEST_P(RecordDates, ReadAsTheProgramWritesThem) {
    EXPECT_EQ(parseRecordDate(GetParam().text), GetParam().date);
}

// Two-digit years turn at 80: 79 becomes 2079, but 80 becomes 1980. 29.02. is valid in 2024 and
// refused in 2023, which is no leap year; 31.04. shows that the day is checked against its month
// and not just against 31.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordDates,
    ::testing::Values(DateCase{"two_digit_year", "21.12.26", Date{2026, 12, 21}},
                      DateCase{"year_79_is_2079", "01.01.79", Date{2079, 1, 1}},
                      DateCase{"year_80_is_1980", "01.01.80", Date{1980, 1, 1}},
                      DateCase{"four_digit_year", "29.02.2024", Date{2024, 2, 29}},
                      DateCase{"no_leap_day", "29.02.23", std::nullopt},
                      DateCase{"april_31", "31.04.26", std::nullopt},
                      DateCase{"month_13", "01.13.26", std::nullopt},
                      DateCase{"day_0", "00.01.26", std::nullopt},
                      DateCase{"other_separator", "21-12-26", std::nullopt},
                      DateCase{"letters", "ab.cd.ef", std::nullopt},
                      DateCase{"empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecordDates, PrintedForExportAndTable) {
    // A month and a day of one digit show the padding with zeros, and their different values would
    // reveal a swap.
    EXPECT_EQ(isoDate({2026, 3, 7}), "2026-03-07");
    EXPECT_EQ(germanDate({2026, 3, 7}), "07.03.2026");
}

struct IntactCase {
    const char* name;
    ResultRecord record;
    bool intact;
};
class IntactRecords : public ::testing::TestWithParam<IntactCase> {};

TEST_P(IntactRecords, DamagedLinesAreTold) {
    EXPECT_EQ(isIntactRecord(GetParam().record), GetParam().intact);
}

// The damaged rows vary a sound run in one respect each. The limits are inclusive: 3 abandoned of
// 3 tasks is still intact, 6 of 5 is not. A name of blanks alone counts as no name.
INSTANTIATE_TEST_SUITE_P(
    Cases, IntactRecords,
    ::testing::Values(IntactCase{"a_run", record("Tom", "21.12.26", 10, 8, 1), true},
                      IntactCase{"all_abandoned", record("Tom", "21.12.26", 3, 0, 3), true},
                      IntactCase{"no_name", record("  ", "21.12.26", 10, 8), false},
                      IntactCase{"no_date", record("Tom", "", 10, 8), false},
                      IntactCase{"no_tasks", record("Tom", "21.12.26", 0, 0), false},
                      IntactCase{"more_correct_than_tasks", record("Tom", "21.12.26", 5, 6), false},
                      IntactCase{"negative", record("Tom", "21.12.26", 5, -1), false},
                      IntactCase{"more_abandoned_than_tasks", record("Tom", "21.12.26", 5, 0, 6),
                                 false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IntactRecords, ALineOfTheToleratedReaderWithoutFieldsIsDamaged) {
    // The parser hands back a record even for this text, so callers have to ask isIntactRecord
    // before they count a run. The size check ends the test before records[0] could be read from
    // an empty vector.
    auto records = parseResultRecords("garbage without commas\r\n");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_FALSE(isIntactRecord(records[0]));
}

struct TrendCase {
    const char* name;
    // Oldest run first; the trend depends on this order.
    std::vector<float> percents;
    Trend trend;
};
class Trends : public ::testing::TestWithParam<TrendCase> {};

TEST_P(Trends, OfTheLastFiveRuns) {
    EXPECT_EQ(trendOf(GetParam().percents), GetParam().trend);
}

// One run gives no trend, two are enough. 50 to 52 with small swings stays steady, so a change
// needs some size. In the last case only 10, 20, 30, 40, 50 count; the earlier 100 and 90 would
// hide the rise.
INSTANTIATE_TEST_SUITE_P(
    Cases, Trends,
    ::testing::Values(TrendCase{"one_run", {50}, Trend::None},
                      TrendCase{"two_rising", {50, 60}, Trend::Rising},
                      TrendCase{"small_change_is_steady", {50, 52, 51, 53, 52}, Trend::Steady},
                      TrendCase{"falling", {90, 80, 70, 60, 50}, Trend::Falling},
                      // Only the last five count: an old low run does not make a rise.
                      TrendCase{"older_runs_ignored", {0, 80, 80, 80, 80, 80}, Trend::Steady},
                      TrendCase{
                          "rising_after_old_fall", {100, 90, 10, 20, 30, 40, 50}, Trend::Rising}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ClassSummary, OnePupilPerNameInAnyCaseWithTheLatestSpelling) {
    ClassSummary summary;
    // Max's three runs are added as 01., 05. and 04.12., so reading order and date order differ.
    // Meier and Müller agree in their first eight characters and must still stay two pupils.
    summary.add(record("max muster", "01.12.26", 10, 5));
    summary.add(record("Anna Lena Meier", "02.12.26", 10, 10));
    summary.add(record("Anna Lena Müller"_cp, "03.12.26", 4, 1, 1));
    summary.add(record("Max Muster", "05.12.26", 10, 8, 2));
    summary.add(record("MAX MUSTER", "04.12.26", 10, 2));
    auto pupils = summary.pupils(SortOrder::Name);
    ASSERT_EQ(pupils.size(), 3u);
    EXPECT_EQ(pupils[0].name, "Anna Lena Meier");
    EXPECT_EQ(pupils[1].name, "Anna Lena Müller"_cp);
    const PupilSummary& max = pupils[2];
    EXPECT_EQ(max.name, "Max Muster");  // the run of 05.12. is the latest
    EXPECT_EQ(max.runs, 3);
    EXPECT_EQ(max.tasks, 30);
    // Sums over all three spellings: 5 + 8 + 2 correct of 30 tasks, which gives the 50 % below.
    EXPECT_EQ(max.correct, 15);
    EXPECT_EQ(max.aborted, 2);
    EXPECT_DOUBLE_EQ(max.percent(), 50.0);
    EXPECT_EQ(max.lastDate, (Date{2026, 12, 5}));
    EXPECT_EQ(max.percents, (std::vector<float>{50, 20, 80}));  // by date, not by reading order
}

TEST(ClassSummary, RunsOfOneDayGoByTheirEndTime) {
    ClassSummary summary;
    // Added with the later run first. With equal dates, 09:05 comes before 11:30, so the 10 % run
    // leads.
    summary.add(record("Tom", "01.12.26", 10, 9, 0, "11:30"));
    summary.add(record("Tom", "01.12.26", 10, 1, 0, "09:05"));
    EXPECT_EQ(summary.pupils(SortOrder::Name)[0].percents, (std::vector<float>{10, 90}));
}

TEST(ClassSummary, SortOrders) {
    ClassSummary summary;
    summary.add(record("Özlem"_cp, "03.12.26", 10, 7));
    summary.add(record("Ben", "01.12.26", 10, 9));
    summary.add(record("Paul", "02.12.26", 10, 3));
    // Joins the names in the order asked for, as UTF-8 so that they compare with the literals
    // below; a blank follows each name.
    auto names = [&](SortOrder order) {
        std::string out;
        for (const auto& p : summary.pupils(order)) out += platform::cp437ToUtf8(p.name) + " ";
        return out;
    };
    EXPECT_EQ(names(SortOrder::Name), "Ben Özlem Paul ");  // Ö sorts as O
    // Highest first: 90, 70 and 30 %.
    EXPECT_EQ(names(SortOrder::Percent), "Ben Özlem Paul ");
    // Latest run first: 03., 02., 01.12.
    EXPECT_EQ(names(SortOrder::Date), "Özlem Paul Ben ");
}

TEST(OverviewTable, AlignedColumnsUnderTheHeader) {
    ClassSummary summary;
    summary.add(record("Jürgen"_cp, "01.12.26", 10, 5, 1));
    summary.add(record("Jürgen"_cp, "02.12.26", 10, 10));
    summary.add(record("Al", "21.11.26", 3, 1));
    // Jürgen has 15 of 20 correct, 75,0 %, and rises from 50 to 100; Al's single run gives 33,3 %
    // and no trend. The columns line up by characters, not bytes, since ü takes two bytes in
    // UTF-8.
    std::string table = overviewTable(summary.pupils(SortOrder::Name));
    EXPECT_EQ(table,
              "Name   Läufe Aufgaben richtig abgebr. Prozent letzter Lauf Trend\n"
              "Al         1        3       1       0  33,3 % 21.11.2026   -\n"
              "Jürgen     2       20      15       1  75,0 % 02.12.2026   steigt\n");
}

TEST(PercentChart, EighthsInHalfBlocksAndGroupsOfRuns) {
    // Four rows of two half blocks give eight steps of 12.5 %, top row first. 62.5 is five steps:
    // the two lower rows full (\xdb) and a lower half block (\xdc) in the second row. 12.5 is one
    // step, a half block at the bottom.
    auto chart = percentChart({100, 50, 0, 12.5f, 62.5f});
    ASSERT_EQ(chart.size(), 4u);
    EXPECT_EQ(chart[0], "\xdb    ");
    EXPECT_EQ(chart[1], "\xdb   \xdc");
    EXPECT_EQ(chart[2], "\xdb\xdb  \xdb");
    EXPECT_EQ(chart[3], "\xdb\xdb \xdc\xdb");
    // 120 runs fill the 60 columns two by two: 0 and 100 give 50 %.
    std::vector<float> many;
    for (int i = 0; i < 120; ++i) many.push_back(i % 2 ? 100 : 0);
    // At 50 % the two lower rows are full and the two upper ones blank, across all 60 columns.
    auto wide = percentChart(many);
    EXPECT_EQ(wide[0], std::string(60, ' '));
    EXPECT_EQ(wide[2], std::string(60, '\xdb'));
}

TEST(Csv, GermanAndInternationalRows) {
    ResultRecord r = record("Jürgen"_cp, "21.12.26", 6, 5);
    // The German header starts with the UTF-8 byte order mark.
    EXPECT_EQ(csvHeader(CsvFormat::German),
              "\xef\xbb\xbf"
              "Datei;Name;Stufe;Datum;von;bis;Aufgaben;richtig;abgebrochen;Prozent\r\n");
    // 5 of 6 is 83.33, cut to one decimal. The German form writes a decimal comma and therefore
    // separates by semicolons. The file name is passed in UTF-8 already; the record's name is
    // converted from CP437.
    EXPECT_EQ(csvRow(CsvFormat::German, "Jürgen.erg", r),
              "Jürgen.erg;Jürgen;leicht;2026-12-21;10:00;10:15;6;5;0;83,3\r\n");
    EXPECT_EQ(csvRow(CsvFormat::International, "Jürgen.erg", r),
              "Jürgen.erg,Jürgen,leicht,2026-12-21,10:00,10:15,6,5,0,83.3\r\n");
}

TEST(Csv, FieldsThatNeedQuotesAndFormulasThatMustNotRun) {
    // A field is quoted only if it holds the separator of its own format or a quote, and inner
    // quotes are doubled.
    EXPECT_EQ(csvField(CsvFormat::German, "a;b"), "\"a;b\"");
    EXPECT_EQ(csvField(CsvFormat::German, "a,b"), "a,b");
    EXPECT_EQ(csvField(CsvFormat::International, "a,b"), "\"a,b\"");
    EXPECT_EQ(csvField(CsvFormat::German, "say \"hi\""), "\"say \"\"hi\"\"\"");
    // A spreadsheet takes a field that starts with =, + or @ as a formula; the leading apostrophe
    // makes it text. File name, name and level all need it, since each can start that way.
    ResultRecord r = record("=HYPERLINK(1)", "21.12.26", 1, 1);
    r.level = "@x";
    std::string row = csvRow(CsvFormat::German, "+a.erg", r);
    EXPECT_EQ(row.substr(0, row.find("2026")), "'+a.erg;'=HYPERLINK(1);'@x;");
}

TEST(ManualTemplate, OnlyLineTwoTakesTheNewStoredForm) {
    // The old and the new form both have twelve characters, so the length of the text stays the
    // same. The bytes around line two, up to the closing \x1a, must come through unchanged.
    std::string doc = "L\x84nge=  12345\r\nABCDEFGHIJKL\r\nText\r\n\x1a";
    EXPECT_EQ(manualWithPassword(doc, "abcdefghijkl"),
              "L\x84nge=  12345\r\nabcdefghijkl\r\nText\r\n\x1a");
    // Without a second line there is nothing to replace, so the call throws instead of returning
    // the text as it was.
    EXPECT_THROW(manualWithPassword("one line only\r\n", "abcdefghijkl"), Failure);
}

}  // namespace
}  // namespace kal
