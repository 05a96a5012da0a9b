#pragma once
// The command line of kalviren-klasse: exit status 0 / 1 / 2, the options of
// each command; messages and output files as the class code writes them.
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "classroom/output.hpp"

namespace kal::klasse {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// A wrong command line: the message, then a hint at --help, exit status 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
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

}  // namespace kal::klasse
