#pragma once
// The one interface between the program and the machine it runs on. The screen
// toolkit is its only caller for display and input; backends: terminal, window, web,
// headless.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kal::platform {

// Values a PC BIOS keeps in its data area at segment 0040h.
struct BiosValues {
    std::uint16_t crtcPort = 0x3D4;  // 0040:0063
    std::uint16_t charHeight = 16;   // 0040:0085
    std::uint8_t switches = 0x09;    // 0040:0088
};

struct LocalTime {
    int year = 2000, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0;
    double fraction = 0;  // of the current second
    long secondsSinceMidnight() const { return hour * 3600L + minute * 60L + second; }
};

struct MouseState {
    int x = 0, y = 0;  // pixels on the 640 x 200 scale
    int buttons = 0;   // left 1, right 2, middle 4
};

// What the backend shows: the text video memory and the cursor, or the
// screen saver's pixel frame while a graphics mode is on.
struct Frame {
    const std::uint8_t* video = nullptr;  // 16 KiB, character byte then attribute byte
    int width = 80;                       // 40 or 80 text columns
    int cursorRow = 1, cursorCol = 1;     // 1-based
    bool cursorVisible = false;
    int graphicsMode = 0;  // 0 text; 1 320x200x4; 3 720x348; 10 640x350
    const std::vector<std::uint8_t>* pixels = nullptr;  // one colour number per pixel
    int pixelWidth = 0, pixelHeight = 0;
};

// Keys typed ahead wait like in a PC's keyboard buffer: this many at most;
// keys that arrive while it is full are dropped.
constexpr std::size_t kKeyBufferSize = 15;

class Backend {
  public:
    virtual ~Backend() = default;

    // Shows the frame; sends only what changed since the last call.
    virtual void present(const Frame& frame) = 0;

    // Takes one input event, waiting until one arrives or the monotonic clock
    // reaches `deadline`. Returns the DOS key string of a key, keys::kCloseRequest
    // when the user asks to close the window; an empty string for a mouse event
    // (which updates mouseStatus) or for the deadline.
    virtual std::string waitInput(double deadline) = 0;

    // Sleeps until the monotonic clock reaches `deadline`; input stays queued.
    virtual void sleepUntil(double deadline) = 0;

    virtual double monotonicNow() = 0;
    virtual LocalTime localNow() = 0;

    virtual MouseState mouseStatus() = 0;
    virtual void mouseMoveTo(int x, int y) = 0;

    // Sounds the bell; the caller pauses afterwards.
    virtual void bell() = 0;

    virtual BiosValues bios() = 0;

    // Whether the display can switch to a graphics mode of the screen saver.
    virtual bool supportsGraphicsMode(int mode) { return mode == 1 || mode == 3 || mode == 10; }

    // A printout was written as this PDF in the working directory; a front end
    // far from that directory offers it for download.
    virtual void printoutReady(const std::string& utf8FileName) { static_cast<void>(utf8FileName); }
};

// The backend in use; installed once by main or by a test.
Backend& backend();
void installBackend(Backend* backend);

}  // namespace kal::platform
