#pragma once
// The service's settings file (/etc/kalviren-web.conf): one KEY=VALUE a line,
// the keys being the server's long options without their dashes, so that a
// file and a command line mean the same; '#' starts a comment.
#include <stdexcept>
#include <string>
#include <vector>

namespace kal::web {

struct ConfigLine {
    std::string key;  // as an option: "--klasse"
    std::string value;
    int line = 0;  // 1-based, for messages
};

// A line that is no setting, or a file that cannot be read; the message
// names the file and the line.
struct ConfigError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The settings of `text`, in order. `fileName` only names the file in messages.
std::vector<ConfigLine> parseConfigText(const std::string& text, const std::string& fileName);
// The same, read from `path`.
std::vector<ConfigLine> readConfigFile(const std::string& path);

// The keys a file may set.
bool configKeyKnown(const std::string& key);

}  // namespace kal::web
