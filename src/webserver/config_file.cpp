/*
 * Reads a settings file and turns its lines into command-line style options. readConfigFile loads
 * the file within a size limit and passes the text to parseConfigText, which skips lines without
 * content and throws ConfigError at the first bad one, so callers get the complete list or none.
 */
#include "webserver/config_file.hpp"

#include "platform/working_directory.hpp"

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

}  // namespace

bool configKeyKnown(const std::string& key) {
    return std::find(std::begin(kKeys), std::end(kKeys), key) != std::end(kKeys);
}

std::vector<ConfigLine> parseConfigText(const std::string& text, const std::string& fileName) {
    std::vector<ConfigLine> lines;
    std::istringstream in(text);
    std::string raw;
    // Skipped lines are counted too, so the number in a message matches the one an editor shows.
    for (int number = 1; std::getline(in, raw); ++number) {
        platform::SettingLine setting = platform::settingLine(raw);
        if (setting.text.empty()) continue;
        auto where = [&] { return fileName + ", Zeile " + std::to_string(number) + ": "; };
        if (!setting.assignment)
            throw ConfigError(where() + "SCHLÜSSEL=WERT erwartet, nicht »" + setting.text + "«");
        const std::string &key = setting.key, &value = setting.value;
        if (!configKeyKnown(key))
            throw ConfigError(where() + "unbekannte Einstellung »" + key + "«");
        if (value.empty()) throw ConfigError(where() + "»" + key + "« braucht einen Wert");
        // "klasse" is stored as "--klasse". A repeated key is kept twice, in file order.
        lines.push_back({"--" + key, value, number});
    }
    return lines;
}

std::vector<ConfigLine> readConfigFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ConfigError("Die Datei " + path + " ist nicht lesbar");
    std::string text;
    // One byte beyond the limit is requested: 65536 bytes pass, while 65537 show that the file is
    // too large without reading the rest.
    text.resize(kMaxFileSize + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer sets the fail and end flags as a matter of course, so only
    // bad() is tested.
    if (in.bad()) throw ConfigError("Die Datei " + path + " ist nicht lesbar");
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxFileSize) throw ConfigError("Die Datei " + path + " ist zu groß");
    return parseConfigText(text, path);
}

}  // namespace kal::web
