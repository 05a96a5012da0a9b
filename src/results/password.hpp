#pragma once
// The teacher password, kept as a salted one-way hash in line 2 of the manual file.
#include <string>

namespace kal {

bool manualFilePresent();
std::string readStoredPassword();
std::string padPassword(const std::string& entry);
// The 12-byte stored form of a padded password: salt and hash, never CR, LF or 1Ah.
std::string encodePassword(const std::string& padded);
// Whether a padded entry matches a stored form.
bool passwordMatches(const std::string& padded, const std::string& stored);
std::string askValidPassword(const std::string& stored, const std::string& allowed, int row,
                             int col);
std::string maskedEntry(const std::string& allowed, int maxLength, int col, int row,
                        std::string text);
void changePassword(const std::string& allowed);

}  // namespace kal
