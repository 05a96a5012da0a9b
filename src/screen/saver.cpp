#include "screen/frames.hpp"
#include "screen/idle.hpp"
#include "screen/input.hpp"
#include "screen/video.hpp"

namespace kal {

void screenSaver(int textWidth) {
    (void)textWidth;
    std::string key;
    while (key.empty()) key = readKeyboard();
}

}  // namespace kal
