#pragma once
// The safe set-up of a class directory: owned by the class group with the
// setgid and sticky bits (mode 3775), and kalviren.doc owned by the teacher
// with mode 0644, so that pupils can neither change nor replace it.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace kal::klasse {

inline constexpr mode_t kClassDirectoryMode = 03775;
inline constexpr mode_t kManualFileMode = 0644;
inline constexpr std::size_t kMinPasswordLength = 6;

// The manual file the program ships, that a new class directory gets a copy
// of; throws Failure when there is none.
std::string templateManualPath();

// The template's bytes with `storedForm` as line 2. Throws Failure when the
// template has no second line.
std::string manualWithPassword(const std::string& templateBytes, const std::string& storedForm);

// What lets others than the teacher change or replace the manual file of the
// directory open as `dirFd` (German sentences); empty when nothing does.
std::vector<std::string> setupConcerns(int dirFd);

struct SetupRequest {
    std::string directory;
    std::optional<std::string> group;  // name or number
};

struct SetupOutcome {
    std::vector<std::string> done;      // what was made or repaired
    std::vector<std::string> problems;  // what could not be: the set-up failed
};

// Makes or repairs the directory. `askPassword` is called (at most once,
// before anything is changed) when a new kalviren.doc is needed and returns
// its CP437 password; it throws Failure when none is given.
SetupOutcome setUpClassDirectory(const SetupRequest& request,
                                 const std::function<std::string()>& askPassword);

}  // namespace kal::klasse
