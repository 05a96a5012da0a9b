#pragma once
// The teacher password typed on the terminal without echo, or read as a line
// from stdin when stdin is no terminal (scripts and tests).
#include <optional>
#include <string>

namespace kal::klasse {

bool stdinIsTerminal();

// Reads one line (UTF-8, without its line end); nullopt at the end of the
// input. On a terminal it shows `prompt` on stderr first, and the echo is off
// while the line is typed, restored even when a signal ends the program.
std::optional<std::string> readSecretLine(const std::string& prompt);

// The CP437 form of a typed password, when every character is one the
// program allows in a password (letters with umlauts, digits, "-", "_",
// blank) and it is at most 12 characters long; else a German reason in `why`.
std::optional<std::string> passwordEntry(const std::string& utf8, std::string& why);

}  // namespace kal::klasse
