#include "results/result_file.hpp"

namespace kal {

std::string resultFileName(const std::string& pupil) {
    std::string name = pupil;
    for (char& c : name)
        if (c == ' ') c = '-';
    return name.substr(0, 8) + ".erg";
}

void appendResultRecord() {}

std::optional<std::vector<ResultRecord>> readResultFile(const std::string&) { return std::nullopt; }

}  // namespace kal
