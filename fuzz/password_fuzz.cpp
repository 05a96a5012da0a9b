// The password record: line 2 of the manual file, any bytes, against entries
// of any characters. The first byte splits the input into entry and record.
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "results/password.hpp"

using kal::fuzz::require;

// The tuned hash cost would allow a handful of inputs a second.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kal::usePasswordTestCost(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::size_t split = std::min<std::size_t>(data[0], size - 1);
    std::string entry(reinterpret_cast<const char*>(data) + 1, split);
    std::string line2(reinterpret_cast<const char*>(data) + 1 + split, size - 1 - split);

    kal::fuzz::InWorkDirectory here;
    kal::fuzz::answerNotices();
    kal::fuzz::writeFile("kalviren.doc", "L\x84nge= 123456\r\n" + line2 + "\r\nText\r\n\x1a");
    std::string stored = kal::readStoredPassword();
    if (entry.empty()) return 0;  // the entry fields never return an empty text
    std::string padded = kal::padPassword(entry);
    require(padded.size() == static_cast<std::size_t>(kal::kPasswordLength),
            "a padded password of another length");
    bool matches = kal::passwordMatches(padded, stored);
    require(!matches || kal::isStoredPasswordForm(stored), "a match with a malformed record");

    // Hashing is slow on purpose; every 32nd input also checks a fresh encoding.
    if (data[0] % 32 != 0) return 0;
    std::string fresh = kal::encodePassword(padded);
    require(kal::isStoredPasswordForm(fresh), "an encoding that is no stored form");
    require(fresh.find_first_of("\r\n\x1a") == std::string::npos, "an encoding with a line end");
    require(kal::passwordMatches(padded, fresh), "an encoding that does not match its password");
    return 0;
}
