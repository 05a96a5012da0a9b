// What the window front end shows for one text page: reads the page's cells
// (character, attribute; columns x 25) from stdin and writes the window's index
// frames, 640 x 400 palette indices, first in the blink phase "on", then "off".
//   render_page COLUMNS CURSOR   (CURSOR: the cell index, or -1 when hidden)
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>

#include "platform/window/font.hpp"
#include "platform/window/render.hpp"

int main(int argc, char** argv) {
    using namespace kal::platform;
    if (argc != 3) {
        std::fprintf(stderr, "Aufruf: render_page SPALTEN CURSOR < ZELLEN\n");
        return 2;
    }
    int columns = std::atoi(argv[1]) == 40 ? 40 : 80;
    int cursor = std::atoi(argv[2]);
    std::string cells((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    if (cells.size() != static_cast<std::size_t>(columns) * kTextRows * 2) {
        std::fprintf(stderr, "%zu Bytes statt %d\n", cells.size(), columns * kTextRows * 2);
        return 1;
    }
    Font font;
    std::string error;
    if (!loadPsfFont(kDefaultFontPath, font, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::string video(16 * 1024, '\0');
    video.replace(0, cells.size(), cells);
    Frame frame;
    frame.video = reinterpret_cast<const std::uint8_t*>(video.data());
    frame.width = columns;
    frame.cursorVisible = cursor >= 0;
    if (cursor >= 0) {
        frame.cursorRow = cursor / columns + 1;
        frame.cursorCol = cursor % columns + 1;
    }
    for (bool blinkOn : {true, false}) {
        IndexFrame out;
        renderFrame(frame, font, blinkOn, out);
        std::fwrite(out.pixels.data(), 1, out.pixels.size(), stdout);
    }
    return 0;
}
