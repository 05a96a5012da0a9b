/*
 * Picks the folder the program runs in and changes into it. enterWorkingDirectory collects the
 * possible sources from the environment, lets resolveWorkingDirectory choose among them, and then
 * calls chdir. A current directory that already names a manual wins; after it come the
 * KALVIREN_KLASSE variable, the configuration file and a per-user data folder, which is created
 * and given a copy of the template manual if it holds none. Without a data home the program stays
 * where it is.
 */
#include "platform/working_directory.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/devices/files.hpp"

// Set by the build from the installation folders.
#ifndef KAL_INSTALLED_DATA_DIR
#define KAL_INSTALLED_DATA_DIR "/usr/share/kalviren"
#endif
#ifndef KAL_DATA_DIR_FROM_BIN_DIR
#define KAL_DATA_DIR_FROM_BIN_DIR "../share/kalviren"
#endif

namespace kal::platform {
namespace {

namespace fs = std::filesystem;

constexpr const char* kManualName = "kalviren.doc";

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string homeDirectory() {
    std::string home = environment("HOME");
    if (!home.empty()) return home;
    // An unset and an empty HOME both arrive here as "", so either one falls back to the password
    // entry of the real user id.
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "";
}

std::string absolute(const std::string& path) {
    std::error_code ec;
    fs::path full = fs::absolute(path, ec);
    // The normalising works on the text alone, so the folder need not exist: "/a/./b/../c" becomes
    // "/a/c".
    return ec ? path : full.lexically_normal().string();
}

std::string trimmed(const std::string& text) {
    const char* blanks = " \t\r";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return "";
    // A non-blank character is known to exist by now, so the second search cannot fail. For " a b
    // " it finds 3, first is 1, and the length is 3.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string unquoted(std::string value) {
    // The size check keeps a lone quote from counting as both its own opening and closing mark.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

bool isRegular(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// Whether `directory` has an entry called kalviren.doc in any case that
// `accept` takes.
template <typename Accept>
bool hasManualEntry(const std::string& directory, Accept accept) {
    // A directory that cannot be opened gives an empty iteration through `ec`, hence the answer
    // false.
    std::error_code ec;
    const std::string wanted = foldedFileName(kManualName);
    for (const auto& entry : fs::directory_iterator(directory, ec)) {
        std::string name = entry.path().filename().string();
        if (foldedFileName(programFileName(name)) == wanted && accept(entry.path())) return true;
    }
    return false;
}

// Each missing folder of the path private to the user, as the data folder
// convention asks.
bool makeDirectories(const fs::path& path) {
    fs::path partial;
    for (const auto& part : path) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    std::error_code ec;
    // mkdir reports EEXIST for a plain file too, so only this check shows that the path really
    // ends in a directory.
    return fs::is_directory(path, ec);
}

// Copies the template whole or not at all: a half-written manual would be
// taken for the class's own at the next start.
void copyTemplate(const std::string& from, const fs::path& directory) {
    std::ifstream in(from, std::ios::binary);
    if (!in) return;
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return;
    // The temporary file lies in the target folder because a hard link cannot cross file systems.
    // mkstemp writes the final name into the string.
    std::string temporary = (directory / ".kalviren.doc.XXXXXX").string();
    int fd = ::mkstemp(temporary.data());
    if (fd < 0) return;
    // mkstemp creates the file with mode 0600; this lets others read the manual.
    bool written = ::fchmod(fd, 0644) == 0;
    for (std::size_t done = 0; written && done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write may take only part of the bytes; the loop then goes on from `done`.
        written = n > 0;
        if (written) done += static_cast<std::size_t>(n);
    }
    written = written && ::fsync(fd) == 0;
    // close stands first so that the descriptor is released even after a failed write.
    written = ::close(fd) == 0 && written;
    // link() never replaces a manual another start put there meanwhile.
    if (written) ::link(temporary.c_str(), (directory / kManualName).c_str());
    ::unlink(temporary.c_str());
}

}  // namespace

DirectorySources sourcesFromEnvironment() {
    DirectorySources sources;
    sources.klasse = environment("KALVIREN_KLASSE");
    sources.configFile = "/etc/kalviren.conf";
    // The convention ignores a relative XDG_DATA_HOME.
    std::string dataHome = environment("XDG_DATA_HOME");
    if (!dataHome.empty() && dataHome.front() == '/') {
        sources.dataHome = dataHome;
    } else if (std::string home = homeDirectory(); !home.empty()) {
        sources.dataHome = (fs::path(home) / ".local" / "share").string();
    }
    sources.templateManual = templateManualFile();
    return sources;
}

SettingLine settingLine(const std::string& line) {
    SettingLine setting;
    // Without a '#', find gives npos and substr keeps the whole line.
    setting.text = trimmed(line.substr(0, line.find('#')));
    if (auto eq = setting.text.find('='); eq != std::string::npos) {
        setting.assignment = true;
        setting.key = trimmed(setting.text.substr(0, eq));
        setting.value = unquoted(trimmed(setting.text.substr(eq + 1)));
    }
    return setting;
}

// The first usable line wins, either an assignment to KALVIREN_KLASSE or a bare path starting with
// '/'. An empty assignment is passed over, and a file that cannot be opened gives "".
std::string configuredDirectory(const std::string& configFile) {
    std::ifstream in(configFile);
    std::string line;
    while (std::getline(in, line)) {
        SettingLine setting = settingLine(line);
        if (setting.assignment && setting.key == "KALVIREN_KLASSE") {
            if (!setting.value.empty()) return setting.value;
        } else if (setting.text.starts_with('/')) {
            return setting.text;
        }
    }
    return "";
}

bool holdsManual(const std::string& directory) {
    return hasManualEntry(directory, isRegular);
}

// Accepts an entry of any type, such as a folder or a dangling link, where holdsManual wants a
// regular file.
bool namesManual(const std::string& directory) {
    return hasManualEntry(directory, [](const fs::path&) { return true; });
}

WorkingDirectory resolveWorkingDirectory(const DirectorySources& sources) {
    std::error_code ec;
    std::string current = fs::current_path(ec).string();
    // Whatever goes by the manual's name claims the directory: one that cannot
    // be read ends the start here rather than sending the runs elsewhere.
    if (!ec && namesManual(current)) return {current, DirectoryOrigin::Current};
    if (!sources.klasse.empty()) return {absolute(sources.klasse), DirectoryOrigin::Klasse};
    if (std::string named = configuredDirectory(sources.configFile); !named.empty())
        return {absolute(named), DirectoryOrigin::ConfigFile};
    if (sources.dataHome.empty()) return {current, DirectoryOrigin::Current};
    fs::path folder = fs::path(sources.dataHome) / "kalviren";
    // The folder is chosen even if creating it or copying the template fails; the chdir afterwards
    // shows whether it can be entered.
    if (makeDirectories(folder) && !holdsManual(folder.string()) && !sources.templateManual.empty())
        copyTemplate(sources.templateManual, folder);
    return {absolute(folder.string()), DirectoryOrigin::DataFolder};
}

// `directory` is filled in even when the result is false, so the caller can still tell which path
// was tried.
bool enterWorkingDirectory(WorkingDirectory& directory) {
    directory = resolveWorkingDirectory(sourcesFromEnvironment());
    return ::chdir(directory.path.c_str()) == 0;
}

std::string executablePath() {
    std::error_code ec;
    fs::path path = fs::read_symlink("/proc/self/exe", ec);
    return ec ? "" : path.string();
}

std::string runningProgramFile() {
    return "/proc/self/exe";
}

std::string templateManualFile() {
    return templateManualFor(executablePath());
}

// The first regular file wins, searched from the executable's own folder outwards. With the
// default setting, /usr/bin/x leads to /usr/bin/kalviren.doc, then
// /usr/share/kalviren/kalviren.doc. An empty `executable` leaves only the installed folder.
std::string templateManualFor(const std::string& executable) {
    std::vector<fs::path> candidates;
    if (!executable.empty()) {
        fs::path folder = fs::path(executable).parent_path();
        candidates.push_back(folder / kManualName);
        candidates.push_back((folder / KAL_DATA_DIR_FROM_BIN_DIR / kManualName).lexically_normal());
    }
    candidates.push_back(fs::path(KAL_INSTALLED_DATA_DIR) / kManualName);
    for (const auto& candidate : candidates)
        if (isRegular(candidate)) return candidate.string();
    return "";
}

}  // namespace kal::platform
