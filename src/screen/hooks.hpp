#pragma once
// What the app lends the screen toolkit: actions that belong to the screens
// above it. An empty hook does the toolkit's own default.
#include <functional>
#include <string>

namespace kal {

struct ToolkitHooks {
    // F1 in a text field (default: nothing).
    std::function<void()> help;
    // While a mouse button is down: replaces `key` by the key of the zone of
    // the current click context that holds the mouse cell (default: nothing).
    std::function<void(std::string& key, int row, int mouseColumn)> clickMap;
    // A close request of the window while a key loop waits. It may end the
    // program (ProgramExit); when it returns, the wait goes on (default: a beep).
    std::function<void()> closeRequest;
};

ToolkitHooks& toolkitHooks();
void installToolkitHooks(ToolkitHooks hooks);

}  // namespace kal
