#pragma once
// The command line of kalviren-web, read into plain settings. The same
// settings are what a configuration file would fill, so that a re-read can
// hand the running server a new set.
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace kal::web {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

inline constexpr const char* kProgramName = "kalviren-web";

// A wrong command line: its message, a hint at --help, exit status 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// A setting that cannot be used (a class directory without its manual):
// exit status 1.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One class: its pages under /NAME/ (or / for the one class of a server
// started without --klasse), its programs working in `directory`.
struct ClassSetting {
    std::string name;       // empty for the class at /
    std::string directory;  // absolute
    // False once a re-read of the settings file left it out: it takes no new
    // sessions, its running ones go on.
    bool open = true;
    std::string prefix() const { return name.empty() ? "/" : "/" + name + "/"; }
};

struct Settings {
    std::string address = "127.0.0.1";
    unsigned short port = 8080;
    std::vector<ClassSetting> classes;
    int sessions = 200;
    // How long a program waits for its page to come back.
    std::chrono::seconds hold = std::chrono::minutes(5);
    std::chrono::seconds ping = std::chrono::seconds(30);
    // How long running tasks may be finished after SIGTERM.
    std::chrono::seconds drain = std::chrono::minutes(10);
    // The proxy whose X-Forwarded-For and -Proto are believed; empty for none.
    std::string proxy;
    // The settings file (--konfig), read again on SIGHUP; empty for none.
    std::string configFile;
    // The classes of the command line, which a re-read keeps.
    std::vector<ClassSetting> commandLineClasses;
    std::string program;  // empty: the one beside the server, else the installed one
    bool help = false;
};

// Reads the arguments after the program name. Throws UsageError for a wrong
// command line and Failure for a class directory without kalviren.doc. With
// no --klasse, the class at / is the directory a session of the program
// would work in.
Settings parseCommandLine(const std::vector<std::string>& args);

// The classes after a re-read of the settings file: the command line's and
// the file's, each with its manual. Throws as parseCommandLine does (a
// ConfigError for a line that is no setting); the caller keeps its classes then.
std::vector<ClassSetting> rereadClasses(const Settings& settings);

// Whether NAME can be a class's part of an address: letters, digits, '-',
// '_' and '.', at most 32, not starting with '.' or '-'.
bool validClassName(const std::string& name);

extern const char* const kHelpText;

}  // namespace kal::web
