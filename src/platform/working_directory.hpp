#pragma once
// Which directory a session works in, and where the program's own files lie.
// A class keeps its manual file (password included) and its pupils' result
// files in one directory; a pupil at home works in a data folder of their own.
#include <string>

namespace kal::platform {

// Where the choice of directory looks, in this order after the current one.
struct DirectorySources {
    std::string klasse;          // the KALVIREN_KLASSE variable; empty when unset
    std::string configFile;      // the system's setting (/etc/kalviren.conf)
    std::string dataHome;        // $XDG_DATA_HOME, else ~/.local/share; empty when unknown
    std::string templateManual;  // copied into a new data folder; empty when there is none
};

// The sources as this process sees them.
DirectorySources sourcesFromEnvironment();

enum class DirectoryOrigin { Current, Klasse, ConfigFile, DataFolder };

struct WorkingDirectory {
    std::string path;  // absolute, as on disk
    DirectoryOrigin origin = DirectoryOrigin::Current;
};

// The current directory when something there is called kalviren.doc (even
// one that is no readable file: the start-up check then names it); else the directory that
// KALVIREN_KLASSE names, else the one the config file names, else the data
// folder (dataHome/kalviren), which gets a copy of the template manual when
// it has none. A named directory is returned even when it does not exist,
// so that the start-up check can say where the manual is missing.
WorkingDirectory resolveWorkingDirectory(const DirectorySources& sources);

// One line of a settings file (/etc/kalviren.conf, the web service's):
// '#' starts a comment, blanks around key and value do not count, quotes
// around the value are dropped. `text` is the line without comment and
// outer blanks; key and value are set when it holds a '='.
struct SettingLine {
    std::string text, key, value;
    bool assignment = false;
};
SettingLine settingLine(const std::string& line);

// The class directory a config file names (a line KALVIREN_KLASSE=DIR or a
// line that is an absolute path; '#' starts a comment); empty when none.
std::string configuredDirectory(const std::string& configFile);

// Resolves from the environment and makes the result the current directory.
// False when it cannot be entered; `directory` names it either way.
bool enterWorkingDirectory(WorkingDirectory& directory);

// Whether `directory` holds a regular file kalviren.doc in any case.
bool holdsManual(const std::string& directory);
// Whether anything in `directory` is called kalviren.doc in any case.
bool namesManual(const std::string& directory);

// The running executable's path; empty when it cannot be told.
std::string executablePath();
// A path that opens the running executable itself, even after an update
// replaced the file on disk.
std::string runningProgramFile();

// The template manual file: beside the executable (a build, or a copied
// program with its manual), else the data folder of the installation the
// executable belongs to, else the installed data folder; empty when none.
std::string templateManualFile();
// The same for the executable at `executable`.
std::string templateManualFor(const std::string& executable);

}  // namespace kal::platform
