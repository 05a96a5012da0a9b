#include "webserver/config_file.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

namespace kal::web {
namespace {

// What a school sets; the test-only options stay on the command line.
constexpr const char* kKeys[] = {"listen", "klasse", "sitzungen", "halten", "ablauf", "proxy"};

// A settings file is a few lines; anything far larger is no settings file.
constexpr std::size_t kMaxFileSize = 64 * 1024;

std::string trimmed(const std::string& text) {
    const char* blanks = " \t\r";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string unquoted(std::string value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

}  // namespace

bool configKeyKnown(const std::string& key) {
    return std::find(std::begin(kKeys), std::end(kKeys), key) != std::end(kKeys);
}

std::vector<ConfigLine> parseConfigText(const std::string& text, const std::string& fileName) {
    std::vector<ConfigLine> lines;
    std::istringstream in(text);
    std::string raw;
    for (int number = 1; std::getline(in, raw); ++number) {
        std::string line = trimmed(raw.substr(0, raw.find('#')));
        if (line.empty()) continue;
        auto where = [&] { return fileName + ", Zeile " + std::to_string(number) + ": "; };
        auto eq = line.find('=');
        if (eq == std::string::npos)
            throw ConfigError(where() + "SCHLÜSSEL=WERT erwartet, nicht »" + line + "«");
        std::string key = trimmed(line.substr(0, eq));
        std::string value = unquoted(trimmed(line.substr(eq + 1)));
        if (!configKeyKnown(key))
            throw ConfigError(where() + "unbekannte Einstellung »" + key + "«");
        if (value.empty()) throw ConfigError(where() + "»" + key + "« braucht einen Wert");
        lines.push_back({"--" + key, value, number});
    }
    return lines;
}

std::vector<ConfigLine> readConfigFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ConfigError("Die Datei " + path + " ist nicht lesbar");
    std::string text;
    text.resize(kMaxFileSize + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad()) throw ConfigError("Die Datei " + path + " ist nicht lesbar");
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxFileSize) throw ConfigError("Die Datei " + path + " ist zu groß");
    return parseConfigText(text, path);
}

}  // namespace kal::web
