#pragma once
// Big result files for tests and benchmarks: one sample record, written
// again and again in blocks of about 1 MiB.
#include <fstream>
#include <string>

#include "results/result_file.hpp"

namespace kal::test {

// A run of twelve tasks, ten of them right.
inline ResultRecord sampleRecord(const std::string& name, int aborted) {
    return {name, "mittel", "24.12.95", "10:15", "10:42", 12, 10, aborted, 83.3f};
}

// `count` records into `path`, the i-th being `record(i)`.
template <class MakeRecord>
void writeResultRecords(const std::string& path, int count, MakeRecord record) {
    std::ofstream out(path, std::ios::binary);
    std::string block;
    for (int i = 0; i < count; ++i) {
        block += resultRecordLine(record(i));
        if (block.size() > (1 << 20)) {
            out << block;
            block.clear();
        }
    }
    out << block;
}

}  // namespace kal::test
