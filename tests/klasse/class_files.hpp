#pragma once
// The files of a test class: result-file lines of a run, written as they are.
#include <filesystem>
#include <fstream>
#include <string>

namespace kal::test {

// One record line of a run of `name` (CP437) at level leicht from 10:00.
inline std::string line(const std::string& name, const std::string& date, int total, int correct,
                        int aborted = 0, const std::string& to = "10:15") {
    return "\"" + name + "\",\"leicht\",\"" + date + "\",\"10:00\",\"" + to + "\"," +
           std::to_string(total) + "," + std::to_string(correct) + "," + std::to_string(aborted) +
           ",50\r\n";
}

inline void put(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace kal::test
