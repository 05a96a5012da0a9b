/*
 * Holds the one shared hook set, which installing replaces as a whole.
 */
#include "screen/hooks.hpp"

namespace kal {

ToolkitHooks& toolkitHooks() {
    static ToolkitHooks hooks;
    return hooks;
}

void installToolkitHooks(ToolkitHooks hooks) {
    toolkitHooks() = std::move(hooks);
}

}  // namespace kal
