#pragma once
// The output side of the terminal backend: opening the terminal and putting it
// back, drawing pages by their changed cells, the notice for a small window.
#include <termios.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/terminal/colours.hpp"
#include "platform/terminal/output.hpp"
#include "platform/terminal/page.hpp"

namespace kal::platform {

class TerminalScreen {
  public:
    TerminalScreen() = default;
    ~TerminalScreen() { close(); }
    TerminalScreen(const TerminalScreen&) = delete;
    TerminalScreen& operator=(const TerminalScreen&) = delete;

    // Takes over the controlling terminal. False, with a German one-line message,
    // when there is no usable one.
    bool open(std::string& error);
    // Puts the terminal back as it was found; nothing when it is not open.
    void close();

    // Shows the page, sending only the cells that changed. While the window is
    // too small the page is kept and shown once it is large enough.
    void show(const Page& page);
    // Takes the terminal's new size and repaints everything.
    void resized();
    // Gives the terminal back while the process is stopped by the suspend key.
    void suspend();

    bool tooSmall() const { return tooSmall_; }
    PageOrigin origin() const { return origin_; }
    ColourDepth depth() const { return depth_; }
    // Whether the locale's character set, which the terminal speaks, is UTF-8.
    bool utf8() const { return utf8_; }
    void bell();

    // The key strings the terminal's description names, with their DOS keys.
    std::vector<std::pair<std::string, std::string>> keyStrings() const;

  private:
    void takeOver();
    void giveBack();
    void readSize();
    void repaint();
    void draw(const Page& page);
    std::string restoreBytes() const;

    bool open_ = false;
    termios savedModes_{};
    TerminalCapabilities caps_;
    std::optional<TerminalOutput> output_;
    ColourDepth depth_ = ColourDepth::None;
    bool utf8_ = true;
    int rows_ = 0, columns_ = 0;
    PageOrigin origin_;
    bool tooSmall_ = false;
    std::vector<TerminalCell> cells_;  // the whole terminal, margins included
    Page pending_;
    bool havePending_ = false;
};

}  // namespace kal::platform
