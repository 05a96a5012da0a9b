#pragma once
// What every use of the class code shares: German messages on stderr (or to
// the page that asked), a progress bar only on a terminal, output files
// written whole or not at all.
#include <chrono>
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kal::klasse {

inline constexpr const char* kProgramName = "kalviren-klasse";

// A failure that ends the command with exit status 1 after its message.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "kalviren-klasse: TEXT" on stderr (UTF-8), or to the capture of this thread.
void say(std::string_view utf8);

// While one lives, say() on its thread collects the lines here instead of
// writing them, and no progress bar is drawn: a web page shows them.
class MessageCapture {
  public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;
    const std::vector<std::string>& lines() const { return lines_; }

  private:
    friend void say(std::string_view utf8);
    std::vector<std::string> lines_;
    MessageCapture* outer_;
};

// The German text of an errno value.
std::string errorText(int errnoValue);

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
