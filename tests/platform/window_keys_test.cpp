// Keys of the window as the DOS key strings the program reads.
#if defined(KAL_HAVE_WINDOW)

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/window/keyboard.hpp"

namespace {

// Builds an extended key, a zero byte and the scan code. The count constructor is needed because a
// string made from the literal "\0" would be empty.
std::string ext(int scanCode) {
    return std::string(1, '\0') + static_cast<char>(scanCode);
}

TEST(WindowKeys, PressesBecomeDosKeys) {
    struct Case {
        const char* what;
        SDL_Keycode sym;
        std::uint16_t mod;
        std::string expected;
    };
    // An empty result means that the press itself gives no key; a printable character arrives by
    // its text event instead, and returning it here as well would type it twice. Num Lock decides
    // on which way the number block goes, and the right Alt key cancels both the Ctrl and the Alt
    // shortcuts.
    const Case cases[] = {
        {"F1", SDLK_F1, 0, ext(59)},
        {"Alt+H is F1", SDLK_h, KMOD_LALT, ext(59)},
        {"F4", SDLK_F4, 0, ext(62)},
        {"F5", SDLK_F5, 0, ext(63)},
        {"Del", SDLK_DELETE, 0, ext(83)},
        {"up", SDLK_UP, 0, ext(72)},
        {"down", SDLK_DOWN, 0, ext(80)},
        {"left", SDLK_LEFT, 0, ext(75)},
        {"right", SDLK_RIGHT, 0, ext(77)},
        {"page up", SDLK_PAGEUP, 0, ext(73)},
        {"page down", SDLK_PAGEDOWN, 0, ext(81)},
        {"Enter", SDLK_RETURN, 0, "\r"},
        {"Enter on the number block", SDLK_KP_ENTER, KMOD_NUM, "\r"},
        {"Esc", SDLK_ESCAPE, 0, "\x1b"},
        {"Backspace", SDLK_BACKSPACE, 0, "\b"},
        {"Tab", SDLK_TAB, 0, "\t"},
        {"Alt+X", SDLK_x, KMOD_LALT, ext(45)},
        {"Alt+X with Shift", SDLK_x, KMOD_LALT | KMOD_LSHIFT, ext(45)},
        {"Ctrl+C is Alt+X", SDLK_c, KMOD_LCTRL, ext(45)},
        {"AltGr+C is no key", SDLK_c, KMOD_LCTRL | KMOD_RALT, ""},
        {"AltGr+X is no Alt+X", SDLK_x, KMOD_RALT, ""},
        {"plain x comes as text", SDLK_x, 0, ""},
        {"space comes as text", SDLK_SPACE, 0, ""},
        {"number block 8 without Num Lock moves up", SDLK_KP_8, 0, ext(72)},
        {"number block 8 with Num Lock is text", SDLK_KP_8, KMOD_NUM, ""},
        {"number block point without Num Lock is Del", SDLK_KP_PERIOD, 0, ext(83)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kal::platform::dosKeyFor(c.sym, c.mod), c.expected) << c.what;
}

TEST(WindowKeys, ShortcutsSwallowTheirTextButAltGrTypes) {
    struct Case {
        const char* what;
        std::uint16_t mod;
        bool swallows;
    };
    // Left Alt and Ctrl make shortcuts, whose text must not be typed as well. AltGr takes
    // precedence even when Ctrl is reported with it, because characters such as @ on a German
    // keyboard are typed that way.
    const Case cases[] = {
        {"no modifier", 0, false},
        {"Shift", KMOD_LSHIFT, false},
        {"left Alt", KMOD_LALT, true},
        {"Ctrl", KMOD_LCTRL, true},
        {"AltGr", KMOD_RALT, false},
        {"AltGr reported with Ctrl", KMOD_RALT | KMOD_LCTRL, false},
        {"AltGr as mode switch", KMOD_MODE, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kal::platform::pressSwallowsText(c.mod), c.swallows) << c.what;
}

TEST(WindowKeys, TextBecomesCp437Keys) {
    struct Case {
        const char* utf8;
        std::vector<std::string> expected;
    };
    // Each character becomes a key of its own, one CP437 byte long. A character that CP437 lacks
    // is left out without stopping the ones after it, and bytes that are not UTF-8 give no key at
    // all.
    const Case cases[] = {
        {"a", {"a"}},
        {"Tom", {"T", "o", "m"}},
        {"\xc3\xa4", {"\x84"}},                              // ä
        {"\xc3\x9f\xe2\x82\xac\xc3\x9c", {"\xe1", "\x9a"}},  // ß, € (none in CP437), Ü
        {"\xe2\x82\xac", {}},
        {"\xff", {}},  // not UTF-8
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(kal::platform::textKeys(c.utf8), c.expected) << c.utf8;
}

}  // namespace

#endif
