#pragma once
// Result records: one line per exercise run in the pupil's result file.
#include <cstddef>
#include <functional>
#include <memory>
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
// the pupil's file. The file is found in any case, or created, under the
// directory's lock, and written under a lock of its own, so that parallel
// appends and deletions keep every line whole. A failure is shown by the
// failure handler and the flag cleared; the file is then as it was, and a
// file created for this record alone is removed again.
void appendResultRecord();

// Deletes the result file named `diskName` (exactly that entry) once no append
// is writing to it; false with errno set when it cannot be deleted.
bool removeResultFile(const std::string& diskName);
// The same for an entry of the directory open as `dirFd`.
bool removeResultFileAt(int dirFd, const std::string& diskName);

// The records of a file's bytes. Every line that is not blank is one record
// (CR, LF or both end a line): missing fields stay empty or 0, fields beyond
// nine are ignored, number fields read their leading number (else 0); text
// fields lose control characters and are cut to 40 characters. A 1Ah ends the file.
std::vector<ResultRecord> parseResultRecords(std::string_view bytes);

// An open result file whose records are read when they are needed. Opening
// reads the file once and keeps the offset of every 64th record, so a file of
// any size is counted to its end and every record can be shown, at a memory
// cost of a few bytes per 64 records.
class ResultRecords {
  public:
    // The file named `diskName` (exactly that entry); nullopt when it cannot be
    // read: the failure handler has shown its message, and ioErrorFlag is clear
    // again. Only a regular file with one name is read, never through a link.
    static std::optional<ResultRecords> open(const std::string& diskName);
    // The same for an entry of the directory open as `dirFd`, without a
    // word: nullopt with errno set when it cannot be read.
    static std::optional<ResultRecords> openAt(int dirFd, const std::string& diskName);

    std::size_t size() const { return count_; }
    // Up to `count` records from record `first` (0-based).
    std::vector<ResultRecord> read(std::size_t first, std::size_t count) const;
    // Every record in file order, until `visit` returns false.
    void forEach(const std::function<bool(const ResultRecord&)>& visit) const;

  private:
    struct File;
    std::shared_ptr<File> file_;
    std::vector<long long> index_;  // offset of record 0, 64, 128, ...
    std::size_t count_ = 0;
};

// The records of a result file (found in any case) in file order; nullopt
// when it cannot be read (as for ResultRecords::open).
std::optional<std::vector<ResultRecord>> readResultFile(const std::string& fileName);

}  // namespace kal
