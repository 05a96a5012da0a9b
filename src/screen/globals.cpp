/*
 * Each accessor hands out one object, built on its first call, so callers read and change the same
 * state.
 */
#include "screen/globals.hpp"

namespace kal {

Palette& palette() {
    static Palette current;
    return current;
}

ScreenState& screenState() {
    static ScreenState current;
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

}  // namespace kal
