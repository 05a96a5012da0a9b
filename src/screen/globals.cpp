#include "screen/globals.hpp"

namespace kal {

Session& session() {
    static Session current;
    return current;
}

InputContext& inputContext() {
    static InputContext current;
    return current;
}

void resetScreenGlobals() {
    palBlack = 0, palBlue = 1, palRed = 4, palMagenta = 5, palGrey = 7, palWhite = 15, palCyan = 3;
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
