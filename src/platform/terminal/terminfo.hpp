#pragma once
// The terminfo database, the one place that includes it: term.h defines a macro
// for every capability name, which would break ordinary code.
#include <string>

namespace kal::platform::terminfo {

// Makes the entry of `name` the current one; false when the database lacks it.
bool setUp(const std::string& name);
// Drops the current entry.
void release();

// Capabilities of the current entry; empty, false or -1 where it has none.
std::string text(const char* name);
bool flag(const char* name);
int number(const char* name);

// A parameterised string with its parameters filled in, padding applied.
std::string withParameters(const std::string& capability, int a, int b = 0);
// A plain string with its padding applied, as the terminal is to receive it.
std::string expand(const std::string& capability);

}  // namespace kal::platform::terminfo
