#pragma once
// Keys are DOS key strings: one CP437 character, or NUL plus a scan code.
#include <string>

namespace kal::keys {

inline const std::string kF1("\0\x3b", 2);
inline const std::string kF4("\0\x3e", 2);
inline const std::string kF5("\0\x3f", 2);
inline const std::string kUp("\0\x48", 2);
inline const std::string kPgUp("\0\x49", 2);
inline const std::string kLeft("\0\x4b", 2);
inline const std::string kRight("\0\x4d", 2);
inline const std::string kDown("\0\x50", 2);
inline const std::string kPgDn("\0\x51", 2);
inline const std::string kDel("\0\x53", 2);
inline const std::string kAltX("\0\x2d", 2);
inline const std::string kEnter("\r");
inline const std::string kEsc("\x1b");
inline const std::string kBackspace("\b");
inline const std::string kTab("\t");
// Not a key: the window's close button. The screens decide what it does.
inline const std::string kCloseRequest("\0\xff", 2);

// Upper case by the CP437 rules: a-z and the umlauts ä ö ü, é, ñ, å, ç.
char upperCp437(char c);
char lowerCp437(char c);
std::string upperKey(const std::string& key);

}  // namespace kal::keys
