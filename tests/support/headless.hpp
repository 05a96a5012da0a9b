#pragma once
// The test double of the platform: scripted keys and clicks, a virtual clock
// that advances on every wait, and the last presented frame open for inspection.
#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/backend.hpp"

namespace kal::platform {

// Thrown when the program waits for input after the script has run out.
struct ScriptEnd : std::runtime_error {
    ScriptEnd() : std::runtime_error("script ended") {}
};

class HeadlessBackend : public Backend {
  public:
    HeadlessBackend();

    // Script building. Keys use the written form of parseKeys().
    void pushKeys(const std::string& written);
    void pushKey(const std::string& dosKey);
    // A press and a release at a text cell of the current width.
    void pushClick(int row, int column);
    // A press and a release at a mouse cell (640 x 200 scale / 8).
    void pushMouseCell(int row, int mouseColumn);
    // A press held at a text cell of the current width until pushRelease().
    void pushPress(int row, int column);
    void pushRelease();
    // Lets `seconds` of virtual time pass without input; pauses of the program
    // pass it too.
    void pushIdle(double seconds);
    // Runs when the program next waits for input, with the screen as presented.
    void pushCheck(std::function<void()> check);
    bool scriptEmpty() const { return script_.empty(); }

    // Inspection.
    const Frame& lastFrame() const { return frame_; }
    const std::vector<std::uint8_t>& video() const { return video_; }
    int bells() const { return bells_; }
    int presents() const { return presents_; }
    MouseState lastMoveTo() const { return movedTo_; }

    void setBios(BiosValues values) { bios_ = values; }
    void setLocalStart(LocalTime start);
    void refuseGraphicsMode(int mode) { refusedMode_ = mode; }

    // Backend.
    void present(const Frame& frame) override;
    std::string waitInput(double deadline) override;
    void sleepUntil(double deadline) override;
    double monotonicNow() override { return now_; }
    LocalTime localNow() override;
    MouseState mouseStatus() override { return mouse_; }
    void mouseMoveTo(int x, int y) override;
    void bell() override { ++bells_; }
    BiosValues bios() override { return bios_; }
    bool supportsGraphicsMode(int mode) override;

  private:
    struct Item {
        enum Kind { Key, Press, Release, Idle, Check };
        explicit Item(Kind k) : kind(k) {}
        Kind kind;
        std::string key;
        int x = 0, y = 0;
        bool textCell = false;
        int row = 0, col = 0;
        double seconds = 0;
        std::function<void()> check;
    };
    void runChecks();
    void applyMouse(const Item& item);

    std::deque<Item> script_;
    double now_ = 1000.0;
    double localBase_ = 0;  // seconds since midnight at now_ = 1000
    LocalTime localStart_;
    MouseState mouse_;
    MouseState movedTo_;
    Frame frame_;
    std::vector<std::uint8_t> video_;
    std::vector<std::uint8_t> pixels_;
    BiosValues bios_;
    int bells_ = 0;
    int presents_ = 0;
    int refusedMode_ = -1;
};

// Turns the written form of keys into DOS key strings: plain characters as
// UTF-8 ("Jürgen"), and names in angle brackets: <Enter> <Esc> <BS> <Tab> <Del>
// <F1> <F4> <F5> <Up> <Down> <Left> <Right> <PgUp> <PgDn> <Alt+X> <Lt> (a literal "<").
std::vector<std::string> parseKeys(const std::string& written);

}  // namespace kal::platform
