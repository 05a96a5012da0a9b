#pragma once
// Keys of the window as DOS key strings.
#include <SDL_keycode.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kal::platform {

// The DOS key string of a key press that is not text: function and cursor
// keys, Enter, Esc, Backspace, Tab, left Alt+X (and left Alt+H, which gives F1
// as on the terminal). Empty for keys whose character comes as text input.
std::string dosKeyFor(SDL_Keycode sym, std::uint16_t modifiers);

// Whether the text input that a key press may bring along belongs to a
// shortcut (Alt or Ctrl held) and must not be typed. AltGr stays text.
bool pressSwallowsText(std::uint16_t modifiers);

// The CP437 keys of one text input (UTF-8); characters CP437 lacks are dropped.
std::vector<std::string> textKeys(const char* utf8);

}  // namespace kal::platform
