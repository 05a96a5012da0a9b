// The terminal's byte stream as DOS keys and mouse reports, the way xterm, the
// Linux console and vt220-style terminals send them.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/terminal/input.hpp"

namespace kal::platform {
namespace {

// An extended DOS key is a 0 byte and then the scan code. The braces make a two-byte string; a
// literal starting with \0 would come out empty.
std::string scan(int code) {
    return std::string{'\0', static_cast<char>(code)};
}

std::string describe(const InputEvent& e) {
    if (e.kind == InputEvent::Kind::Key) return e.key;
    // Indexed by the value of the mouse action, so the words must stay in the order of that enum.
    static const char* kActions[] = {"press", "release", "motion", "wheel"};
    return std::string("mouse ") + kActions[static_cast<int>(e.mouse.action)] + " " +
           std::to_string(e.mouse.button) + " at " + std::to_string(e.mouse.column) + "," +
           std::to_string(e.mouse.row);
}

// Everything the bytes decode to once no more bytes are coming.
std::vector<std::string> decodeAll(InputDecoder& decoder, const std::string& bytes) {
    // The bytes join whatever the decoder still holds, so a sequence begun by an earlier feed can
    // be finished here.
    decoder.feed(bytes);
    std::vector<std::string> events;
    while (auto e = decoder.next(true)) events.push_back(describe(*e));
    return events;
}

std::vector<std::string> decodeAll(const std::string& bytes) {
    InputDecoder decoder;
    return decodeAll(decoder, bytes);
}

struct Case {
    const char* name;
    std::string bytes;
    // Empty when the bytes must vanish without a key, as for a 0 byte.
    std::vector<std::string> events;
};

class Decoding : public ::testing::TestWithParam<Case> {};

TEST_P(Decoding, GivesTheDosKeys) {
    EXPECT_EQ(decodeAll(GetParam().bytes), GetParam().events);
}

// Where a literal is split after \x1b, the next character is a hex digit that the escape would
// otherwise swallow. Modifiers in a sequence are ignored, so 15;2~ is still F5. An Esc [ that goes
// no further falls apart into Esc and [, whereas Esc O becomes Alt-O, scan code 24. In broken
// UTF-8 just the bad bytes go: C3h followed by ( loses the C3h and keeps the bracket. A control
// character inside a sequence drops the sequence and still counts itself.
const Case kKeys[] = {
    {"xterm_F1", "\x1bOP", {scan(59)}},
    {"xterm_F4", "\x1bOS", {scan(62)}},
    {"xterm_F5", "\x1b[15~", {scan(63)}},
    {"vt220_F1", "\x1b[11~", {scan(59)}},
    {"vt220_F4", "\x1b[14~", {scan(62)}},
    {"console_F1", "\x1b[[A", {scan(59)}},
    {"console_F4", "\x1b[[D", {scan(62)}},
    {"console_F5", "\x1b[[E", {scan(63)}},
    {"shifted_F5", "\x1b[15;2~", {scan(63)}},
    {"modified_F1", "\x1b[1;5P", {scan(59)}},
    {"Del", "\x1b[3~", {scan(83)}},
    {"PgUp", "\x1b[5~", {scan(73)}},
    {"PgDn", "\x1b[6~", {scan(81)}},
    {"arrows_normal_mode", "\x1b[A\x1b[B\x1b[D\x1b[C", {scan(72), scan(80), scan(75), scan(77)}},
    {"arrows_application_mode",
     "\x1bOA\x1bOB\x1bOD\x1bOC",
     {scan(72), scan(80), scan(75), scan(77)}},
    {"ctrl_arrow", "\x1b[1;5A", {scan(72)}},
    {"home_end", "\x1b[H\x1b[F\x1b[1~\x1b[4~", {scan(71), scan(79), scan(71), scan(79)}},
    {"shift_tab", "\x1b[Z", {scan(15)}},
    {"enter", "\r", {"\r"}},
    {"enter_as_line_feed", "\n", {"\r"}},
    {"keypad_enter", "\x1bOM", {"\r"}},
    {"backspace_as_delete", "\x7f", {"\b"}},
    {"backspace", "\b", {"\b"}},
    {"tab", "\t", {"\t"}},
    {"alt_x", "\x1bx", {scan(45)}},
    {"alt_shift_x", "\x1bX", {scan(45)}},
    {"alt_h_is_f1", "\x1bh", {scan(59)}},
    {"ctrl_c_is_alt_x", "\x03", {scan(45)}},
    {"alt_a",
     "\x1b"
     "a",
     {scan(30)}},
    {"alt_digit_is_no_key",
     "\x1b"
     "1",
     {}},
    {"esc_alone", "\x1b", {"\x1b"}},
    {"esc_before_a_sequence", "\x1b\x1b[A", {"\x1b", scan(72)}},
    {"esc_then_bracket", "\x1b[", {"\x1b", "["}},
    {"esc_then_o_is_alt_o", "\x1bO", {scan(24)}},
    {"typing", "Tom\r", {"T", "o", "m", "\r"}},
    {"umlauts", "üÄß", {"\x81", "\x8e", "\xe1"}},
    {"paragraph_sign", "§", {"\x15"}},
    {"no_cp437_form", "a€b", {"a", "b"}},
    {"broken_utf8", "\xff(\xc3(\x80", {"(", "("}},
    {"control_letter", "\x01", {"\x01"}},
    {"nul", std::string(1, '\0'), {}},
    {"unknown_sequence",
     "\x1b[99x"
     "a",
     {"a"}},
    {"device_attributes_reply",
     "\x1b[?1;2c"
     "a",
     {"a"}},
    {"paste_brackets", "\x1b[200~x\x1b[201~", {"x"}},
    {"sequence_cut_by_control", "\x1b[1\rx", {"\r", "x"}},
};

INSTANTIATE_TEST_SUITE_P(Keys, Decoding, ::testing::ValuesIn(kKeys),
                         [](const auto& info) { return std::string(info.param.name); });

// In the SGR form 0, 1 and 2 are left, middle and right, reported as buttons 1, 4 and 2; adding 16
// means Ctrl, 32 motion and 64 the wheel, and a final m instead of M is a release. The older form
// adds 32 to each number, so 37 and 35 are column 5 and row 3. Its release code 3 names no button,
// hence button 0.
const Case kMouse[] = {
    {"sgr_press_left", "\x1b[<0;5;3M", {"mouse press 1 at 5,3"}},
    {"sgr_release_left", "\x1b[<0;5;3m", {"mouse release 1 at 5,3"}},
    {"sgr_press_middle", "\x1b[<1;1;1M", {"mouse press 4 at 1,1"}},
    {"sgr_press_right", "\x1b[<2;120;40M", {"mouse press 2 at 120,40"}},
    {"sgr_with_ctrl", "\x1b[<16;7;9M", {"mouse press 1 at 7,9"}},
    {"sgr_wheel", "\x1b[<64;5;3M", {"mouse wheel 1 at 5,3"}},
    {"sgr_motion", "\x1b[<32;6;3M", {"mouse motion 1 at 6,3"}},
    {"sgr_then_key", "\x1b[<0;5;3Mx", {"mouse press 1 at 5,3", "x"}},
    {"sgr_malformed", "\x1b[<0;5Mx", {"x"}},
    {"x10_press", std::string("\x1b[M") + char(32) + char(37) + char(35), {"mouse press 1 at 5,3"}},
    {"x10_release",
     std::string("\x1b[M") + char(35) + char(37) + char(35),
     {"mouse release 0 at 5,3"}},
};

INSTANTIATE_TEST_SUITE_P(Mouse, Decoding, ::testing::ValuesIn(kMouse),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DecodingInPieces, SequencesSplitAcrossReadsWaitForTheirRest) {
    struct Split {
        std::string first, second;
        std::string event;
    };
    const Split splits[] = {
        {"\x1b", "[A", scan(72)}, {"\x1b[1", "5~", scan(63)},
        {"\x1bO", "P", scan(59)}, {"\x1b[<0;5", ";3M", "mouse press 1 at 5,3"},
        {"\xc3", "\xbc", "\x81"}, {"\xe2\x96", "\xba", "\x10"},  // ►
    };
    for (const auto& s : splits) {
        InputDecoder decoder;
        decoder.feed(s.first);
        // With false, more bytes may still come, so the decoder must hold back the part it has
        // instead of breaking it up into single keys.
        EXPECT_FALSE(decoder.next(false)) << "complete too early: " << s.event;
        EXPECT_TRUE(decoder.hasTail());
        decoder.feed(s.second);
        auto event = decoder.next(false);
        ASSERT_TRUE(event);
        EXPECT_EQ(describe(*event), s.event);
        EXPECT_FALSE(decoder.hasTail());
    }
}

TEST(DecodingInPieces, KeysBeforeAnIncompleteTailComeOutFirst) {
    InputDecoder decoder;
    decoder.feed("ab\x1b");
    EXPECT_EQ(describe(*decoder.next(false)), "a");
    EXPECT_EQ(describe(*decoder.next(false)), "b");
    EXPECT_FALSE(decoder.next(false));
    EXPECT_EQ(describe(*decoder.next(true)), "\x1b");  // no more is coming: Esc itself
    EXPECT_FALSE(decoder.hasTail());
}

TEST(SingleByteTerminal, TakesTheLettersOfItsCharacterSet) {
    std::array<char32_t, 128> latin1{};
    // Entries 0 to 1Fh, for bytes 80h to 9Fh, stay 0 and so give no key. The letter ü, byte FCh,
    // sits in entry 7Ch.
    for (int b = 0xA0; b <= 0xFF; ++b) latin1[b - 0x80] = static_cast<char32_t>(b);
    InputDecoder decoder;
    decoder.useSingleByteCharacters(latin1);
    // ü, ß, Ä; then C1 controls and ¤ (no CP437 form) are dropped; Esc sequences stay.
    EXPECT_EQ(decodeAll(decoder, "J\xfc\xdf\xc4\x9b\x9f\xa4\x1b[6~\x1bx"),
              (std::vector<std::string>{"J", "\x81", "\xe1", "\x8e", scan(81), scan(45)}));
}

TEST(TerminalKeyStrings, AreTriedBeforeTheCommonOnes) {
    InputDecoder decoder;
    decoder.addSequence("\x1b[11^", scan(59));
    decoder.addSequence("\x1b[A", scan(80));  // a terminal with its arrows swapped
    decoder.feed("\x1b[11");
    EXPECT_FALSE(decoder.next(false));  // could still become the terminal's F1
    // The ^ completes the sequence left over from the feed above. Esc [ A then gives 80, not the
    // usual 72, because added sequences win.
    EXPECT_EQ(decodeAll(decoder, "^\x1b[A"), (std::vector<std::string>{scan(59), scan(80)}));
}

TEST(Buffering, DropsWhatGoesBeyondItsLimitInsteadOfGrowingWithoutEnd) {
    InputDecoder decoder;
    decoder.feed(std::string(100000, 'a'));
    std::size_t keys = 0;
    while (decoder.next(true)) ++keys;
    // Each a that was kept is one key, so the count shows how much was buffered. The bounds are
    // wide, so the limit can move between them without failing the test.
    EXPECT_GT(keys, 1000u);
    EXPECT_LT(keys, 100000u);
}

}  // namespace
}  // namespace kal::platform
