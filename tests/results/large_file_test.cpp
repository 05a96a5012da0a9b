// Result files of any size and shape: counted to their end, every record
// reachable, and a damaged file never costs more memory than it has bytes.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "results/result_file.hpp"
#include "results/work_dir.hpp"
#include "screen/failure.hpp"
#include "support/memory_growth.hpp"
#include "support/scenario.hpp"

namespace kal {
namespace {

using test::Scenario;
using test::WorkDir;

ResultRecord pupil(int number) {
    return {"Kind " + std::to_string(number),
            "mittel",
            "24.12.95",
            "10:15",
            "10:42",
            12,
            10,
            number % 1000,
            83.3f};
}

// `count` records in a file, written in blocks.
void writeRecords(const std::string& name, int count) {
    std::ofstream out(name, std::ios::binary);
    std::string block;
    for (int i = 0; i < count; ++i) {
        block += resultRecordLine(pupil(i));
        if (block.size() > (1 << 20)) {
            out << block;
            block.clear();
        }
    }
    out << block;
}

// A file of `size` bytes made of `piece` again and again.
void writeRepeated(const std::string& name, const std::string& piece, std::size_t size) {
    std::ofstream out(name, std::ios::binary);
    std::string block;
    while (block.size() < (1 << 20)) block += piece;
    for (std::size_t written = 0; written < size; written += block.size()) out << block;
}

class LargeResultFile : public ::testing::Test {
  protected:
    WorkDir dir;
    Scenario s;
};

// More than the 32 MiB the viewer once read: nothing is cut, the count runs
// to the end and the last record can be shown.
TEST_F(LargeResultFile, IsCountedToItsEndAndEveryRecordIsReachable) {
    constexpr int kRecords = 600000;
    writeRecords("Klasse.erg", kRecords);
    ASSERT_GT(std::filesystem::file_size("Klasse.erg"), 32u << 20);
    auto records = ResultRecords::open("Klasse.erg");
    ASSERT_TRUE(records.has_value());
    EXPECT_EQ(records->size(), static_cast<std::size_t>(kRecords));
    for (int at : {0, 63, 64, 65, 300001, kRecords - 7}) {
        auto page = records->read(static_cast<std::size_t>(at), 7);
        ASSERT_EQ(page.size(), 7u) << at;
        for (int i = 0; i < 7; ++i) EXPECT_EQ(page[i], pupil(at + i)) << at + i;
    }
    EXPECT_EQ(records->read(kRecords - 3, 7).size(), 3u);
    EXPECT_TRUE(records->read(kRecords, 7).empty());
    std::size_t visited = 0;
    bool inOrder = true;
    records->forEach([&](const ResultRecord& r) {
        inOrder = inOrder && r == pupil(static_cast<int>(visited));
        ++visited;
        return true;
    });
    EXPECT_EQ(visited, static_cast<std::size_t>(kRecords));
    EXPECT_TRUE(inOrder);
}

// Blank lines are no records, in the index as on the page.
TEST_F(LargeResultFile, BlankLinesAreSkippedEverywhere) {
    std::string bytes;
    for (int i = 0; i < 200; ++i) bytes += " \r\n\r\n" + resultRecordLine(pupil(i)) + "\t\r";
    WorkDir::write("Tom.erg", bytes + "\x1a" + resultRecordLine(pupil(999)));
    auto records = ResultRecords::open("Tom.erg");
    ASSERT_TRUE(records.has_value());
    ASSERT_EQ(records->size(), 200u);
    EXPECT_EQ(records->read(128, 1).at(0), pupil(128));
    EXPECT_EQ(records->read(199, 7).at(0), pupil(199));
}

struct DamagedCase {
    const char* name;
    std::string piece;  // repeated to the size
    std::size_t size;
};

class DamagedResultFile : public LargeResultFile,
                          public ::testing::WithParamInterface<DamagedCase> {};

// Opening a damaged file and showing its first page costs far less memory
// than the file has bytes.
TEST_P(DamagedResultFile, CostsLessMemoryThanItsSize) {
    writeRepeated("Tom.erg", GetParam().piece, GetParam().size);
    auto growth = test::peakGrowthKilobytes([] {
        auto records = ResultRecords::open("Tom.erg");
        if (!records) return;
        records->read(0, 7);
        std::size_t seen = 0;
        records->forEach([&](const ResultRecord&) { return ++seen < 1000; });
    });
    if (!growth) GTEST_SKIP() << "the peak memory of a process cannot be told here";
    EXPECT_LT(*growth, 48 * 1024) << "kilobytes";
}

INSTANTIATE_TEST_SUITE_P(Shapes, DamagedResultFile,
                         ::testing::Values(DamagedCase{"ShortLines", "a\r\n", 32u << 20},
                                           DamagedCase{"Commas", ",", 32u << 20},
                                           DamagedCase{"OneLongLine", "\"xxxxxxxxxxxxxxx",
                                                       64u << 20},
                                           DamagedCase{"BlankLines", "\r\n", 32u << 20}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kal
