/*
 * Splits a command's words into positional arguments and options in one pass, so that commands can
 * query the result by name afterwards. A word that breaks the rules throws UsageError from the
 * constructor, so no half-read object is left behind. Number ranges are checked separately, when a
 * command asks for them.
 */
#include "klasse/cli.hpp"

#include <algorithm>

#include "platform/whole_number.hpp"

namespace kal::klasse {

Arguments::Arguments(const std::vector<std::string>& args,
                     const std::vector<std::string>& withValue,
                     const std::vector<std::string>& flags) {
    auto known = [](const std::vector<std::string>& list, const std::string& name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" counts as positional, and after "--" so does every later word, even one that
        // begins with a dash.
        if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
            positional_.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            help_ = true;
            continue;
        }
        std::string name = arg, value;
        bool inlineValue = false;
        // Splits at the first "=": "--csv=a=b" gives the name "--csv" and the value "a=b".
        if (auto eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inlineValue = true;
        }
        // A flag written with "=" skips this branch and is refused below as unknown.
        if (known(flags, name) && !inlineValue) {
            if (options_.count(name)) throw UsageError("Option " + name + " doppelt angegeben");
            options_[name] = "";
            continue;
        }
        if (!known(withValue, name)) throw UsageError("unbekannte Option " + name);
        if (!inlineValue) {
            if (i + 1 == args.size()) throw UsageError("Option " + name + " braucht einen Wert");
            // Takes the next word whatever it looks like, so "--csv -" yields "-".
            value = args[++i];
        }
        if (options_.count(name)) throw UsageError("Option " + name + " doppelt angegeben");
        options_[name] = value;
    }
}

std::optional<std::string> Arguments::option(const std::string& name) const {
    auto it = options_.find(name);
    if (it == options_.end()) return std::nullopt;
    return it->second;
}

// Also true for an option given with a value, since both kinds share one map.
bool Arguments::flag(const std::string& name) const {
    return options_.count(name) != 0;
}

int numberArgument(const std::string& text, int low, int high, const std::string& what) {
    if (auto value = platform::wholeNumber(text, low, high)) return *value;
    throw UsageError(what + " muss eine Zahl von " + std::to_string(low) + " bis " +
                     std::to_string(high) + " sein, nicht »" + text + "«");
}

}  // namespace kal::klasse
