#pragma once
// A class directory as the teacher's tool reads it: its result files, read
// with the program's tolerant reader, and its manual file. Nothing in it is
// written, and no link in it is followed.
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "results/result_file.hpp"

namespace kal::klasse {

// The directory the commands work on: `argument` when one is given, else
// the one a session of the program would work in.
std::string classDirectoryFor(const std::string& argument);

class ClassDirectory {
  public:
    // Opens the directory; throws Failure when it cannot be opened.
    explicit ClassDirectory(const std::string& path);
    ~ClassDirectory();
    ClassDirectory(const ClassDirectory&) = delete;
    ClassDirectory& operator=(const ClassDirectory&) = delete;

    const std::string& path() const { return path_; }
    int fd() const { return fd_; }

    struct Entry {
        std::string diskName;   // as on disk
        std::string shownName;  // UTF-8, for messages and the export
        off_t size = 0;
    };
    // The *.erg entries in any case, hidden ones left out, sorted by name.
    // Links, devices, directories and names with more than one link are
    // reported on stderr and left out.
    std::vector<Entry> resultFiles() const;

    // Calls `line` for each line of a result file up to its 1Ah mark, and
    // `overlong` for each line too long to be a record. Reports on stderr
    // and returns false when the file cannot be opened or read, or is no
    // longer the regular file that was listed.
    bool readLines(const Entry& entry, const std::function<void(std::string_view)>& line,
                   const std::function<void()>& overlong,
                   const std::function<void(std::size_t)>& bytesRead) const;

    // The on-disk name of the manual file as the program finds it: the exact
    // spelling, else a regular file of that name in any case; "kalviren.doc"
    // when there is none.
    std::string manualFileName() const;

    // Deletes the result file `diskName` as the program's statistics viewer
    // does: only a listed result file, once no append is writing to it, and
    // only while the name still is the file that was listed. Throws Failure.
    void removeResultFile(const std::string& diskName) const;

  private:
    std::string path_;
    int fd_ = -1;
};

// What reading every result file gives, record by record.
struct ReadTotals {
    std::size_t files = 0, records = 0, damaged = 0, skippedFiles = 0;
};
// Reads every result file: `record` for each intact record in file order.
// Damaged lines are skipped and counted on stderr, per file; a file without
// a single intact record is reported as a foreign file. Shows a progress bar
// labelled `label` on a terminal.
ReadTotals readClass(
    const ClassDirectory& directory, const std::string& label,
    const std::function<void(const ClassDirectory::Entry&, const ResultRecord&)>& record);

}  // namespace kal::klasse
