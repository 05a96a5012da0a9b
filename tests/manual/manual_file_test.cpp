/*
 * Checks how the manual's raw bytes become the lines the viewer shows: two records at the head,
 * then CP437 text. Byte strings go straight to manualTextLines, findLengthRecord and
 * lengthFieldText, while readManualText works on a real file in a temporary directory. The last
 * test holds the UTF-8 source text to the same limits of 78 characters and 360 lines, so that none
 * of it is lost to the cuts tested before.
 */
#include "manual/manual_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/cp437.hpp"
#include "support/memory_growth.hpp"
#include "support/temp_dir.hpp"

namespace kal {
namespace {

#include "support/named_cases.hpp"

using Lines = std::vector<std::string>;

struct TextCase {
    const char* name;
    std::string bytes;
    Lines lines;
};

class ManualText : public ::testing::TestWithParam<TextCase> {};

TEST_P(ManualText, SkipsTheRecordsAndSplitsLines) {
    EXPECT_EQ(manualTextLines(GetParam().bytes), GetParam().lines);
}

// Neither record may turn up among the expected lines. 0x84 is the a umlaut in CP437, a single
// byte, so the field after the equals sign starts at offset 6.
const std::string kRecords = "L\x84nge=  12345\r\nPASSWORT1234\r\n";

// LF ends a line with or without a CR before it, and a last line without an end still counts. Byte
// 0x1A ends the text even in the middle of a line, so "ei\x1ans" leaves "ei". A head with one
// record or none gives an empty list. Of 100 characters 78 stay, and the other 22 do not wrap into
// a line of their own.
INSTANTIATE_TEST_SUITE_P(
    Files, ManualText,
    ::testing::Values(TextCase{"CrLf", kRecords + "eins\r\nzwei\r\n\x1a", {"eins", "zwei"}},
                      TextCase{"BareLf", kRecords + "eins\nzwei\n", {"eins", "zwei"}},
                      TextCase{"EmptyLinesCount",
                               kRecords + "eins\r\n\r\n\r\ndrei\r\n",
                               {"eins", "", "", "drei"}},
                      TextCase{"LastLineWithoutEnd", kRecords + "eins\r\nzwei", {"eins", "zwei"}},
                      TextCase{"CtrlZEndsTheText", kRecords + "eins\r\n\x1azwei\r\n", {"eins"}},
                      TextCase{"CtrlZInsideALine", kRecords + "ei\x1ans\r\n", {"ei"}},
                      TextCase{"OnlyTheRecords", kRecords + "\x1a", {}},
                      TextCase{"OnlyOneRecord", "L\x84nge=  12345\r\n", {}},
                      TextCase{"EmptyFile", "", {}},
                      TextCase{"LongLineIsCut",
                               kRecords + std::string(100, 'x') + "\r\nnach\r\n",
                               {std::string(78, 'x'), "nach"}},
                      TextCase{"ControlBytesStay", kRecords + "a\tb\x15\r\n", {"a\tb\x15"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ManualText, KeepsAtMost360Lines) {
    std::string bytes = kRecords;
    for (int i = 1; i <= 400; ++i) bytes += "Zeile " + std::to_string(i) + "\r\n";
    auto lines = manualTextLines(bytes);
    ASSERT_EQ(lines.size(), 360u);
    EXPECT_EQ(lines.back(), "Zeile 360");
}

// Offset and width count bytes from the start of head. An empty length with found set means that
// the field exists but holds no usable number.
struct RecordCase {
    const char* name;
    std::string head;
    bool found;
    std::size_t offset, width;
    std::optional<std::uint64_t> length;
};

class LengthRecordSearch : public ::testing::TestWithParam<RecordCase> {};

// A huge manual file (here 1 GiB, sparse) is read only as far as the lines
// the viewer keeps, not whole at every F1.
TEST(ManualFileRead, StopsAfterTheKeptLines) {
    test::TempDir dir;
    std::string bytes = kRecords;
    // Counting starts at 0 here, so the 360th line is "Zeile 359", not "Zeile 360" as in the test
    // above.
    for (int i = 0; i < 400; ++i) bytes += "Zeile " + std::to_string(i) + "\r\n";
    dir.write("kalviren.doc", bytes);
    // The file grows by zero bytes and has no 0x1A, so the line limit is what has to stop the
    // reading.
    std::filesystem::resize_file(dir.path() / "kalviren.doc", std::uintmax_t{1} << 30);
    auto growth = test::peakGrowthKilobytes([] { readManualText(); });
    if (!growth) GTEST_SKIP() << "the peak memory of a process cannot be told here";
    // 16 * 1024 kilobytes are 16 MiB, a sixty-fourth of the file, so reading it whole would fail
    // here.
    EXPECT_LT(*growth, 16 * 1024) << "kilobytes";
    auto lines = readManualText();
    ASSERT_EQ(lines.size(), 360u);
    EXPECT_EQ(lines.back(), "Zeile 359");
}

TEST_P(LengthRecordSearch, FindsTheFieldAfterTheEqualsSign) {
    const auto& c = GetParam();
    auto record = findLengthRecord(c.head);
    // This has to be an ASSERT, because the lines below dereference the optional.
    ASSERT_EQ(record.has_value(), c.found);
    if (!c.found) return;
    EXPECT_EQ(record->fieldOffset, c.offset);
    EXPECT_EQ(record->fieldWidth, c.width);
    EXPECT_EQ(record->length, c.length);
}

// On a later line the offset includes what comes before: 10 bytes of "Handbuch" with its line end
// plus 6 make 16. The width takes in the leading blanks, so " 99" is 3. With 78 characters and CR
// LF in front, the record would start at offset 80 and is no longer found. A number of 24 digits
// does not fit 64 bits: the field is reported, its length is not.
INSTANTIATE_TEST_SUITE_P(
    Heads, LengthRecordSearch,
    ::testing::Values(
        RecordCase{"Usual", "L\x84nge=  12345\r\nPASSWORT", true, 6, 7, 12345},
        RecordCase{"SevenDigits", "L\x84nge= 4512345\r\n", true, 6, 8, 4512345},
        RecordCase{"NoBlank", "L\x84nge=123\r\n", true, 6, 3, 123},
        RecordCase{"TextAfterTheNumber", "L\x84nge= 99 Bytes\r\n", true, 6, 3, 99},
        RecordCase{"BlanksOnly", "L\x84nge=       \r\n", true, 6, 7, std::nullopt},
        RecordCase{"NothingAfterIt", "L\x84nge=\r\n", true, 6, 0, std::nullopt},
        RecordCase{"OnALaterLine", "Handbuch\r\nL\x84nge=  777\r\n", true, 16, 5, 777},
        RecordCase{"NotAtALineStart", "xL\x84nge= 1\r\n", false, 0, 0, std::nullopt},
        RecordCase{"OtherSpelling", "Laenge= 1\r\nlänge= 2\r\n", false, 0, 0, std::nullopt},
        RecordCase{"Beyond80Bytes", std::string(78, 'x') + "\r\nL\x84nge= 1\r\n", false, 0, 0,
                   std::nullopt},
        RecordCase{"TooManyDigits", "L\x84nge= 123456789012345678901234\r\n", true, 6, 25,
                   std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LengthFieldText, RightAlignsInTheFieldWidth) {
    EXPECT_EQ(lengthFieldText(123456, 7), " 123456");
    EXPECT_EQ(lengthFieldText(5, 7), "      5");
    EXPECT_EQ(lengthFieldText(1234567, 7), "1234567");
    EXPECT_EQ(lengthFieldText(4512345, 8), " 4512345");
    // A number wider than its field gives no text at all, neither a cut nor a longer one.
    EXPECT_EQ(lengthFieldText(12345678, 7), std::nullopt);
    EXPECT_EQ(lengthFieldText(1, 0), std::nullopt);
}

// The shipped manual text must fit the viewer: 78 characters of CP437 a line
// (one per umlaut), at most 360 lines, every character one CP437 has.
TEST(ShippedManual, FitsTheViewer) {
    // Binary mode keeps a CR in the line on platforms that would otherwise translate it away, so
    // the check below can see it.
    std::ifstream in(std::string(KAL_SOURCE_DIR) + "/docs/handbuch.txt", std::ios::binary);
    ASSERT_TRUE(in) << "docs/handbuch.txt is missing";
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        ++count;
        ASSERT_EQ(line.find('\r'), std::string::npos) << "line " << count << " ends with CR";
        std::string cp;
        ASSERT_TRUE(platform::utf8ToCp437(line, cp)) << "line " << count << " is not UTF-8";
        // Converting there and back must give the same bytes, which catches a character that was
        // replaced by a similar one.
        EXPECT_EQ(platform::cp437ToUtf8(cp), line)
            << "line " << count << " has a character the viewer cannot show as written: " << line;
        // The limit applies to cp, not to line, where an umlaut takes two bytes.
        EXPECT_LE(cp.size(), 78u) << "line " << count << " is too long: " << line;
        EXPECT_EQ(cp.find('\x1a'), std::string::npos) << "line " << count;
    }
    // Without this an empty file would pass, as the loop would check nothing.
    EXPECT_GT(count, 0);
    EXPECT_LE(count, 360);
}

}  // namespace
}  // namespace kal
