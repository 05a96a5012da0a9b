#include "results/statistics.hpp"

namespace kal {

void showStatistics() {}
std::string showResultDetails(const std::string& fileName) { return fileName; }
void deleteResultFile(const std::string&) {}

}  // namespace kal
