#pragma once
// The conventions every command of kalviren-klasse shares: German messages on
// stderr, exit status 0 / 1 / 2, a progress bar only on a terminal, output
// files written whole or not at all.
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kal::klasse {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

inline constexpr const char* kProgramName = "kalviren-klasse";

// A wrong command line: the message, then a hint at --help, exit status 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// A failure that ends the command with exit status 1 after its message.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "kalviren-klasse: TEXT" on stderr (UTF-8).
void say(std::string_view utf8);

// The German text of an errno value.
std::string errorText(int errnoValue);

// The command line of one command: positional arguments and options, each
// option given at most once. `withValue` lists the options that take a value;
// `flags` those that do not. "--help" is always known.
class Arguments {
  public:
    Arguments(const std::vector<std::string>& args, const std::vector<std::string>& withValue,
              const std::vector<std::string>& flags);
    bool help() const { return help_; }
    const std::vector<std::string>& positional() const { return positional_; }
    std::optional<std::string> option(const std::string& name) const;
    bool flag(const std::string& name) const;

  private:
    bool help_ = false;
    std::vector<std::string> positional_;
    std::map<std::string, std::string> options_;
};

// A whole number within [low, high], or a UsageError naming `what`.
int numberArgument(const std::string& text, int low, int high, const std::string& what);

bool stderrIsTerminal();

// A bar on stderr while work of `total` units runs, shown only when stderr
// is a terminal and only once the work has taken a moment; it leaves no trace.
class Progress {
  public:
    Progress(std::string label, std::size_t total);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    void advance(std::size_t units);
    void finish();

  private:
    void draw();
    std::string label_;
    std::size_t total_, done_ = 0;
    bool enabled_, shown_ = false;
    int lastPercent_ = -1;
    std::chrono::steady_clock::time_point start_;
};

// Writes `bytes` to `path` in one step: a new file beside it (mode 0600, the
// contents are pupils' results) renamed over the name at the end, so that a
// failure leaves what was there. "-" writes to stdout. A name that is a
// result file or the manual file, or an existing entry that is not a regular
// file, is refused. Throws Failure.
void writeOutputFile(const std::string& path, std::string_view bytes);
// The same with the contents written by `write` to the new file's descriptor:
// it returns 0, or an errno value; it may also throw Failure.
void writeOutputFile(const std::string& path, const std::function<int(int fd)>& write);
// Whether an output name would replace a class file (*.erg, kalviren.doc).
bool isClassFileName(std::string_view path);

}  // namespace kal::klasse
