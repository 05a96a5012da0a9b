#pragma once
// The teacher password, kept as a salted one-way hash in line 2 of the manual file.
#include <string>
#include <string_view>

namespace kal {

constexpr int kPasswordLength = 12;

// Line 2 of the manual file; "" when it cannot be read (the failure handler
// has then shown its message, and ioErrorFlag is clear again).
std::string readStoredPassword();
// Line 2 of the first bytes of a manual file (up to a 1Ah mark), without its line end.
std::string passwordLineOf(std::string_view head);
// The entry repeated to at least 12 characters, cut to 12: "abc" and "abcabc" agree.
std::string padPassword(const std::string& entry);
// The 12-byte stored form of a padded password: "$", 3 salt characters and 8
// characters of its Argon2id hash, from a 64-character printable alphabet
// (never CR, LF or 1Ah). A fresh random salt every time.
std::string encodePassword(const std::string& padded);
// Whether a padded entry matches a stored form (hashed with the form's salt,
// compared in constant time). A form of earlier versions (12 alphabet
// characters, PBKDF2) still matches; the next change replaces it.
bool passwordMatches(const std::string& padded, const std::string& stored);
// Whether a text has the shape of a stored form.
bool isStoredPasswordForm(const std::string& text);
// After the right password the program says once per start when others can
// change or replace the manual file; a new start may say it again.
void resetPasswordNotice();
// Tests hash hundreds of passwords: the lowest Argon2id cost instead of the
// tuned one. Forms made so verify only so; the program never calls it.
void usePasswordTestCost(bool low);

// Asks up to three times; the padded password when it matches, else "Esc".
std::string askValidPassword(const std::string& stored, const std::string& allowed, int row,
                             int col);
// An entry shown as "*"; the text, or "Esc".
std::string maskedEntry(const std::string& allowed, int maxLength, int col, int row,
                        std::string text);
// Main-menu entry 4.
void changePassword(const std::string& allowed);

}  // namespace kal
