// Bytes from the terminal, in reads of any length: keys and mouse reports.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "platform/terminal/input.hpp"
#include "platform/terminal/page.hpp"

namespace {

using kal::fuzz::require;
using kal::platform::InputDecoder;
using kal::platform::InputEvent;

std::string describe(const InputEvent& e) {
    if (e.kind == InputEvent::Kind::Key) return "k" + e.key;
    const auto& m = e.mouse;
    return "m" + std::to_string(static_cast<int>(m.action)) + "," + std::to_string(m.button) + "," +
           std::to_string(m.column) + "," + std::to_string(m.row);
}

void checkEvent(const InputEvent& e) {
    if (e.kind == InputEvent::Kind::Key) {
        require(e.key.size() == 1 || e.key.size() == 2, "a key of neither one nor two bytes");
        if (e.key.size() == 2)
            require(e.key[0] == '\0' && e.key[1] != '\0', "a two-byte key without a scan code");
        else
            require(e.key[0] != '\0', "a lone NUL as a key");
        return;
    }
    for (auto origin : {kal::platform::PageOrigin{0, 0}, kal::platform::PageOrigin{3, 20}}) {
        if (auto pixels = kal::platform::mousePixels(e.mouse, origin)) {
            require(pixels->first >= 0 && pixels->first < 640, "a mouse x beside the page");
            require(pixels->second >= 0 && pixels->second < 200, "a mouse y beside the page");
        }
    }
}

InputDecoder makeDecoder(bool latin1) {
    InputDecoder decoder;
    if (latin1) {  // a terminal in a single-byte locale
        std::array<char32_t, 128> upperHalf{};
        for (int b = 0xA0; b <= 0xFF; ++b) upperHalf[b - 0x80] = static_cast<char32_t>(b);
        decoder.useSingleByteCharacters(upperHalf);
    }
    decoder.addSequence("\x1bOP", std::string("\0\x3b", 2));  // as a terminal description says
    decoder.addSequence("\x1b[11~", std::string("\0\x3b", 2));
    decoder.addSequence("\x1b[3~", std::string("\0\x53", 2));
    return decoder;
}

// Decodes everything fed so far, then what is left once no more is coming.
void drain(InputDecoder& decoder, std::vector<std::string>& out, bool tailComplete) {
    while (auto event = decoder.next(tailComplete)) {
        checkEvent(*event);
        out.push_back(describe(*event));
    }
}

}  // namespace

// The first byte chooses where the reads break the stream, and its top bit
// a Latin-1 terminal instead of a UTF-8 one.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    unsigned stride = data[0] % 7 + 1;
    bool latin1 = data[0] & 0x80;
    std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    InputDecoder whole = makeDecoder(latin1);
    std::vector<std::string> wholeEvents;
    whole.feed(bytes);
    drain(whole, wholeEvents, false);
    drain(whole, wholeEvents, true);
    require(!whole.hasTail(), "bytes left over when no more are coming");

    InputDecoder pieces = makeDecoder(latin1);
    std::vector<std::string> pieceEvents;
    for (std::size_t at = 0; at < bytes.size(); at += stride) {
        pieces.feed(bytes.substr(at, stride));
        drain(pieces, pieceEvents, false);
    }
    drain(pieces, pieceEvents, true);
    require(pieceEvents == wholeEvents, "reads broken elsewhere give other keys");
    return 0;
}
