#pragma once
// The window front end on SDL2: the text page in the PC's own font and
// colours, keyboard and mouse from window events, the beep through the sound card.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend.hpp"
#include "platform/window/font.hpp"
#include "platform/window/render.hpp"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace kal::platform {

// Whether this machine can play sound at all: a sound server, a playback
// device in `deviceFolder`, or a driver the user chose.
bool machineCanPlaySound(const std::string& deviceFolder = "/dev/snd");

class WindowBackend : public Backend {
  public:
    // Opens the window; null with a German message (UTF-8) in `error`.
    static std::unique_ptr<WindowBackend> open(const Font& font, std::string& error);
    ~WindowBackend() override;
    WindowBackend(const WindowBackend&) = delete;
    WindowBackend& operator=(const WindowBackend&) = delete;

    void present(const Frame& frame) override;
    std::string waitInput(double deadline) override;
    void sleepUntil(double deadline) override;
    double monotonicNow() override;
    LocalTime localNow() override;
    MouseState mouseStatus() override { return mouse_; }
    void mouseMoveTo(int x, int y) override;
    void bell() override;
    BiosValues bios() override { return BiosValues{0x3D4, 16, 0x09}; }

    // Inspection, for tests.
    const IndexFrame& shownFrame() const { return shown_; }  // the picture last uploaded
    const Frame& presentedFrame() const { return presented_; }
    bool shownBlinkPhase() const { return renderedPhase_; }
    int uploads() const { return uploads_; }
    int blockingWaits() const { return blockingWaits_; }
    const Font& font() const { return font_; }
    SDL_Window* window() const { return window_; }
    // The page's rectangle in window coordinates (mouse events use them).
    Box pageInWindow() const;
    // Draws the window once more and reads its pixels back as 0xRRGGBB.
    bool readBack(std::vector<std::uint32_t>& pixels, int& width, int& height);
    // Runs when waitInput finds no input queued, and again every 50 ms while
    // it waits; a test pushes its next events from here.
    void setWaitHook(std::function<void()> hook) { waitHook_ = std::move(hook); }
    // A sound device is open: from a beep until it has played.
    bool soundAvailable() const { return audio_ != 0; }
    bool iconSet() const { return iconSet_; }
    bool fullscreen() const;
    // F11 switches between the window and the whole screen.
    void toggleFullscreen();
    std::uint32_t audioDevice() const { return audio_; }

  private:
    explicit WindowBackend(const Font& font);
    bool openWindow(std::string& error);
    void sizeToDesktop();
    void setWindowIcon();
    Box pageInOutput(int outputWidth, int outputHeight) const;
    bool openSound();
    void closeSound();
    void closeSoundOncePlayed(double now);

    void storeFrame(const Frame& frame);
    void refresh();
    void upload();
    void redraw();
    bool nextEvent(SDL_Event& event, double until);
    bool nextInput(SDL_Event& event, double deadline);
    bool waitForEvent(SDL_Event& event, double until);
    void handleWindowEvent(const SDL_Event& event);
    void queueDuringSleep(const SDL_Event& event);
    bool takeInput(const SDL_Event& event, std::string& key);
    bool takeMouseButton(const SDL_Event& event);

    Font font_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int textureWidth_ = 0, textureHeight_ = 0;
    std::uint32_t audio_ = 0;
    double soundEndsAt_ = 0;
    bool iconSet_ = false;

    std::vector<std::uint8_t> video_;
    std::vector<std::uint8_t> pixels_;
    Frame presented_;
    bool dirty_ = true;
    bool renderedPhase_ = false;
    IndexFrame shown_, scratch_;
    std::vector<std::uint32_t> argb_;

    std::deque<std::string> keys_;  // text input of several characters
    struct EventQueue;
    std::unique_ptr<EventQueue> queued_;  // input that arrived during a sleep
    bool swallowText_ = false;
    MouseState mouse_;
    std::function<void()> waitHook_;
    int uploads_ = 0;
    int blockingWaits_ = 0;
};

}  // namespace kal::platform
