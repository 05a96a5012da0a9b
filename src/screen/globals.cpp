#include "screen/globals.hpp"

namespace kal {

Palette& palette() {
    static Palette current;
    return current;
}

Session& session() {
    static Session current;
    return current;
}

InputContext& inputContext() {
    static InputContext current;
    return current;
}

void resetScreenGlobals() {
    palette() = {};
    screenWidth = 80;
    layoutOffset = 0;
    session() = {};
    inputContext() = {};
    lastActivity = 0;
    ioErrorFlag = 0;
    noticeText.clear();
    screenSegment = 0xB800;
}

}  // namespace kal
