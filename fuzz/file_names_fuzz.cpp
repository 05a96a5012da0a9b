// Names of directory entries, any bytes: the name the program shows and compares.
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "platform/cp437.hpp"
#include "platform/devices/files.hpp"

using kal::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view disk(reinterpret_cast<const char*>(data), size);
    std::string name = kal::platform::programFileName(disk);
    std::string folded = kal::platform::foldedFileName(name);
    require(kal::platform::foldedFileName(folded) == folded, "folding twice changes the name");
    require(folded.size() == name.size(), "folding changes the length of a name");
    // A name the program made itself comes back as it was.
    require(kal::platform::programFileName(kal::platform::diskFileName(name)) == name,
            "a name that does not survive the way to disk and back");
    return 0;
}
