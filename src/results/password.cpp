#include "results/password.hpp"

namespace kal {

bool manualFilePresent() { return false; }
std::string readStoredPassword() { return ""; }
std::string padPassword(const std::string& entry) {
    std::string padded = entry;
    while (!padded.empty() && padded.size() < 12) padded += padded;
    return padded.substr(0, 12);
}
std::string encodePassword(const std::string& padded) { return padded; }
bool passwordMatches(const std::string& padded, const std::string& stored) {
    return encodePassword(padded) == stored;
}
std::string askValidPassword(const std::string&, const std::string&, int, int) { return "Esc"; }
std::string maskedEntry(const std::string&, int, int, int, std::string) { return "Esc"; }
void changePassword(const std::string&) {}

}  // namespace kal
