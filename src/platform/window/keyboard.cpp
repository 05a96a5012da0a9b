/*
 * Translates SDL key presses and text input into the strings a DOS program would read from its
 * keyboard. Shortcuts are tried first, then the number block without Num Lock, then a fixed table;
 * a key found nowhere gives an empty string, and its character is expected as text input, which
 * textKeys converts.
 */
#include "platform/window/keyboard.hpp"

#include <SDL_keyboard.h>

#include <map>

#include "platform/cp437.hpp"

namespace kal::platform {
namespace {

// Joined from two parts because a C string would end at the leading zero. F1 becomes the two bytes
// 00h 3Bh.
std::string extended(int scanCode) {
    return std::string(1, '\0') + static_cast<char>(scanCode);
}

const std::map<SDL_Keycode, std::string>& plainKeys() {
    // Built on the first call and shared by all later ones.
    static const std::map<SDL_Keycode, std::string> keys = {
        {SDLK_F1, extended(59)},
        {SDLK_F2, extended(60)},
        {SDLK_F3, extended(61)},
        {SDLK_F4, extended(62)},
        {SDLK_F5, extended(63)},
        {SDLK_F6, extended(64)},
        {SDLK_F7, extended(65)},
        {SDLK_F8, extended(66)},
        {SDLK_F9, extended(67)},
        {SDLK_F10, extended(68)},
        {SDLK_HOME, extended(71)},
        {SDLK_UP, extended(72)},
        {SDLK_PAGEUP, extended(73)},
        {SDLK_LEFT, extended(75)},
        {SDLK_RIGHT, extended(77)},
        {SDLK_END, extended(79)},
        {SDLK_DOWN, extended(80)},
        {SDLK_PAGEDOWN, extended(81)},
        {SDLK_INSERT, extended(82)},
        {SDLK_DELETE, extended(83)},
        {SDLK_RETURN, "\r"},
        {SDLK_KP_ENTER, "\r"},
        {SDLK_ESCAPE, "\x1b"},
        {SDLK_BACKSPACE, "\b"},
        {SDLK_TAB, "\t"},
    };
    return keys;
}

// The number block without Num Lock moves like the cursor block.
const std::map<SDL_Keycode, std::string>& keypadMoves() {
    static const std::map<SDL_Keycode, std::string> keys = {
        {SDLK_KP_7, extended(71)},      {SDLK_KP_8, extended(72)}, {SDLK_KP_9, extended(73)},
        {SDLK_KP_4, extended(75)},      {SDLK_KP_6, extended(77)}, {SDLK_KP_1, extended(79)},
        {SDLK_KP_2, extended(80)},      {SDLK_KP_3, extended(81)}, {SDLK_KP_0, extended(82)},
        {SDLK_KP_PERIOD, extended(83)},
    };
    return keys;
}

}  // namespace

std::string dosKeyFor(SDL_Keycode sym, std::uint16_t modifiers) {
    // Only the left Alt: the right one is AltGr on German keyboards.
    if (modifiers & KMOD_LALT) {
        if (sym == SDLK_x) return extended(45);
        if (sym == SDLK_h) return extended(59);
    }
    // Ctrl+C acts as Alt+X, as in the terminal; AltGr arrives as Ctrl with the right Alt.
    bool altGr = (modifiers & (KMOD_RALT | KMOD_MODE)) != 0;
    if ((modifiers & KMOD_CTRL) && !altGr && sym == SDLK_c) return extended(45);
    // With Num Lock on, the digits of the number block are found in neither table and so give an
    // empty result.
    if (!(modifiers & KMOD_NUM)) {
        auto it = keypadMoves().find(sym);
        if (it != keypadMoves().end()) return it->second;
    }
    auto it = plainKeys().find(sym);
    return it == plainKeys().end() ? std::string() : it->second;
}

// Follows the same AltGr rule as dosKeyFor: Ctrl together with the right Alt counts as typing,
// while the left Alt swallows the text in any combination.
bool pressSwallowsText(std::uint16_t modifiers) {
    bool altGr = (modifiers & (KMOD_RALT | KMOD_MODE)) != 0;
    if (modifiers & KMOD_LALT) return true;
    return (modifiers & KMOD_CTRL) && !altGr;
}

std::vector<std::string> textKeys(const char* utf8) {
    std::string cp;
    std::vector<std::string> keys;
    if (!utf8 || !utf8ToCp437(utf8, cp)) return keys;
    // Control characters are skipped; Enter, Tab, Backspace and Esc come from dosKeyFor.
    for (char c : cp)
        if (static_cast<unsigned char>(c) >= 0x20) keys.emplace_back(1, c);
    return keys;
}

}  // namespace kal::platform
