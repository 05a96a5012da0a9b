#pragma once
// Modules: shared objects that a session loads only when it needs them (the
// window front end on SDL2, the PDF renderer on cairo), so that a terminal
// session maps no more than a plain terminal program.
#include <string>
#include <vector>

namespace kal::platform {

inline const std::string kWindowModule = "kalviren-window.so";
inline const std::string kPdfModule = "kalviren-pdf.so";

// Where modules are looked for, in order: beside the running program, then the
// installed module folder.
std::vector<std::string> moduleFolders();

// A function of a module, which is loaded at the first call and stays loaded;
// nullptr with the reason in `error` when the module is missing, fails to load
// or lacks the function.
void* moduleFunction(const std::string& module, const char* function, std::string& error,
                     const std::vector<std::string>& folders = moduleFolders());

}  // namespace kal::platform
