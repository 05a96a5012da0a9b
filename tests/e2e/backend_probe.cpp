// Drives the terminal backend directly inside a pseudo-terminal, so that the
// end-to-end tests can look at what the program itself never shows at once.
//   probe pattern [40]  all 256 characters (columns 1-16) and all 256 attributes
//                       (columns 21-36) in rows 1-16, cursor at row 20, column 5;
//                       "r" presents the same frame again, "c" toggles the cursor,
//                       "w" writes a W at row 1, column 40, "q" ends.
//   probe keys [slow]   shows every key (row 1, hex) and mouse state (row 2) it
//                       receives and counts them (row 3), until Alt+X; "slow"
//                       takes 0.3 s after each key without reading, as a busy
//                       screen does, and lists the keys so far in row 4.
//   probe graphics      a 320 x 200 graphics frame: a line of colour 1 along the
//                       top, one of colour 2 down the left edge; "q" ends.
//   probe throw         dies of an uncaught exception at the first key.
//   probe buffer        shows "bereit", sleeps 1.5 s (keys typed meanwhile wait),
//                       then counts the keys that were kept and shows
//                       "Tasten N"; "q" ends.
#include <time.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/backend.hpp"
#include "platform/exit.hpp"
#include "platform/terminal/terminal.hpp"
#include "support/test_video.hpp"

namespace {

using kal::platform::Backend;

using Screen = kal::test::TestVideo;

std::string waitKey(Backend& backend) {
    return backend.waitInput(backend.monotonicNow() + 3600);
}

int runPattern(Backend& backend, int width) {
    Screen screen(width);
    for (int row = 1; row <= 16; ++row)
        for (int col = 1; col <= 16; ++col) {
            int value = (row - 1) * 16 + (col - 1);
            screen.put(row, col, static_cast<std::uint8_t>(value), 0x07);
            screen.put(row, 20 + col, 'x', static_cast<std::uint8_t>(value));
        }
    screen.frame.cursorRow = 20;
    screen.frame.cursorCol = 5;
    screen.frame.cursorVisible = true;
    for (;;) {
        backend.present(screen.frame);
        std::string key = waitKey(backend);
        if (key == "q") return 0;
        if (key == "c") screen.frame.cursorVisible = !screen.frame.cursorVisible;
        if (key == "w") screen.put(1, 40, 'W', 0x07);
    }
}

int runGraphics(Backend& backend) {
    std::vector<std::uint8_t> pixels(320 * 200, 0);
    for (int x = 0; x < 320; ++x) pixels[x] = 1;
    for (int y = 8; y < 200; ++y) pixels[y * 320] = 2;
    kal::platform::Frame frame;
    frame.graphicsMode = 1;
    frame.pixels = &pixels;
    frame.pixelWidth = 320;
    frame.pixelHeight = 200;
    for (;;) {
        backend.present(frame);
        if (waitKey(backend) == "q") return 0;
    }
}

std::string hex(const std::string& key) {
    std::string out;
    char part[4];
    for (unsigned char c : key) {
        std::snprintf(part, sizeof part, "%02X ", c);
        out += part;
    }
    return out;
}

void show(Backend& backend, Screen& screen, const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        screen.put(1, static_cast<int>(i) + 1, static_cast<std::uint8_t>(text[i]), 0x07);
    backend.present(screen.frame);
}

int runBuffer(Backend& backend) {
    Screen screen(80);
    show(backend, screen, "bereit");
    backend.sleepUntil(backend.monotonicNow() + 1.5);
    int count = 0;
    while (!backend.waitInput(backend.monotonicNow() + 0.3).empty()) ++count;
    show(backend, screen, "Tasten " + std::to_string(count) + "   ");
    while (waitKey(backend) != "q") {
    }
    return 0;
}

int runKeys(Backend& backend, bool slow) {
    Screen screen(80);
    int count = 0;
    std::string keys;
    for (;;) {
        auto mouse = backend.mouseStatus();
        screen.write(2, 1,
                     "Maus: " + std::to_string(mouse.x) + " " + std::to_string(mouse.y) + " " +
                         std::to_string(mouse.buttons) + "          ");
        screen.write(3, 1, "Anzahl: " + std::to_string(count) + "   ");
        backend.present(screen.frame);
        std::string key = waitKey(backend);
        ++count;
        if (key.empty()) continue;
        if (key == std::string("\0\x2d", 2)) return 0;
        screen.write(1, 1, "Taste: " + hex(key) + "          ");
        if (!slow) continue;
        keys += hex(key) + "| ";
        screen.write(4, 1, keys.substr(0, 80));
        backend.present(screen.frame);
        timespec busy{0, 300'000'000};
        nanosleep(&busy, nullptr);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "pattern";
    std::string error;
    auto backend = kal::platform::makeTerminalBackend(error);
    if (!backend) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    int status = 0;
    try {
        bool narrow = argc > 2 && !std::strcmp(argv[2], "40");
        if (mode == "pattern") status = runPattern(*backend, narrow ? 40 : 80);
        if (mode == "keys") status = runKeys(*backend, argc > 2 && !std::strcmp(argv[2], "slow"));
        if (mode == "buffer") status = runBuffer(*backend);
        if (mode == "graphics") status = runGraphics(*backend);
        if (mode == "throw") {
            waitKey(*backend);
            throw std::runtime_error("Probe");
        }
    } catch (const kal::ProgramExit& exit) {
        status = exit.status;
    }
    backend.reset();
    kal::platform::restoreTerminal();
    return status;
}
