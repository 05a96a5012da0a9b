#pragma once
// The class password as the teacher gives it: line 2 of the class's manual
// file, checked with the program's password code.
#include <string>

#include "classroom/class_dir.hpp"

namespace kal::klasse {

// Line 2 of the class's kalviren.doc, opened without following a link.
// Throws Failure when the file is missing, unreadable or holds no password.
std::string storedPassword(const ClassDirectory& directory);

// Whether a typed password (UTF-8) is the one of the stored form.
bool typedPasswordMatches(const std::string& utf8, const std::string& stored);

}  // namespace kal::klasse
