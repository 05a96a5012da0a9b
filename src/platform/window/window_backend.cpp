/*
 * Runs the window on SDL in a single event loop. Frames are copied in by present, rendered to
 * palette indices, uploaded as a texture and drawn, and each stage is skipped when nothing has
 * changed. All waiting goes through waitForEvent, which also keeps the blinking going and closes
 * the sound device in time. waitInput turns events into key strings and mouse state, while
 * sleepUntil puts input aside in a queue that later waits empty first. Deadlines are on the scale
 * of monotonicNow.
 */
#include "platform/window/window_backend.hpp"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "platform/keys.hpp"
#include "platform/window/keyboard.hpp"
#include "platform/window/sound.hpp"
#ifdef KAL_WINDOW_ICON
#include "window_icon.inc"
#endif

namespace kal::platform {

// Input that arrived during sleepUntil, oldest first; nextEvent hands it out before it asks SDL.
struct WindowBackend::EventQueue {
    std::deque<SDL_Event> events;
};

namespace {

constexpr std::int16_t kBeepAmplitude = 6000;
// More beeps than this waiting in the sound queue are dropped, not stacked up.
constexpr std::size_t kMaxQueuedBeeps = 3;
// How long the device stays open after its queue has run dry: its own buffer
// still plays.
constexpr double kSoundCloseDelay = 0.15;
// A wait with no deadline still wakes once an hour.
constexpr double kLongestWait = 3600;
// A wait hook runs again this often while nothing arrives.
constexpr double kHookInterval = 0.05;

// The events that count against the keyboard buffer in queueDuringSleep.
bool isKeyEvent(const SDL_Event& e) {
    return e.type == SDL_KEYDOWN || e.type == SDL_TEXTINPUT;
}

// Splits the events in two: these go to takeInput, the others to handleWindowEvent.
bool isInputEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_TEXTINPUT:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION:
        case SDL_QUIT:
            return true;
        default:
            return false;
    }
}

// Taken from the clock rather than toggled, so a late wake-up cannot shift the rhythm. At 0.3 s
// the phase is off, at 0.6 s it is on again.
bool blinkPhaseAt(double now) {
    return std::fmod(now, 2 * kBlinkHalfPeriod) < kBlinkHalfPeriod;
}

// The next multiple of 0.27 s: from 0.3 the result is 0.54.
double nextPhaseChange(double now) {
    return (std::floor(now / kBlinkHalfPeriod) + 1) * kBlinkHalfPeriod;
}

// Zero stands for a button that takeMouseButton ignores.
int buttonBit(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT:
            return 1;
        case SDL_BUTTON_RIGHT:
            return 2;
        case SDL_BUTTON_MIDDLE:
            return 4;
        default:
            return 0;
    }
}

// Computed at the first beep and kept for the later ones.
const std::vector<std::int16_t>& beepSamples() {
    static const auto samples =
        squareWave(kBeepFrequency, kBeepSeconds, kSampleRate, kBeepAmplitude);
    return samples;
}

}  // namespace

WindowBackend::WindowBackend(const Font& font)
    : font_(font), video_(16384, 0), queued_(std::make_unique<EventQueue>()) {
    // Starts as an empty page: character 0 with attribute 07h, light grey on black.
    for (std::size_t i = 0; i < video_.size(); i += 2) video_[i + 1] = 0x07;
    // From here on the stored frame points at the backend's own buffers, so refresh can draw it at
    // any time.
    presented_.video = video_.data();
    presented_.pixels = &pixels_;
}

std::unique_ptr<WindowBackend> WindowBackend::open(const Font& font, std::string& error) {
    std::unique_ptr<WindowBackend> backend(new WindowBackend(font));
    // On failure the destructor releases whatever openWindow had already created.
    if (!backend->openWindow(error)) return nullptr;
    return backend;
}

// Goes in reverse order of creation, because the texture belongs to the renderer and the renderer
// to the window; SDL_Quit comes last.
WindowBackend::~WindowBackend() {
    closeSound();
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
}

bool WindowBackend::openWindow(std::string& error) {
    // Signals keep their usual meaning; only the close button asks first.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Takes effect for textures created later, so it is set before the first upload. Enlarged
    // pixels then keep hard edges.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    const std::string failed = "Das Fenster kann nicht geöffnet werden: ";
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = failed + SDL_GetError();
        return false;
    }
    // Created hidden so that the user does not see it jump while it is sized and placed.
    window_ = SDL_CreateWindow("KALVIREN", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               kPageWidth, kPageHeight,
                               SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    // Without a window no renderer is created either, so this one check covers both failures.
    if (!renderer_) {
        error = failed + SDL_GetError();
        return false;
    }
    SDL_SetWindowMinimumSize(window_, kPageWidth, kPageHeight);
    setWindowIcon();
    sizeToDesktop();
    SDL_ShowWindow(window_);
    // Typed characters arrive as SDL_TEXTINPUT events, which SDL sends only while text input is
    // on.
    SDL_StartTextInput();
    refresh();
    return true;
}

// The largest whole multiple of the page that the desktop has room for, so
// that every character is drawn with strokes of one width.
void WindowBackend::sizeToDesktop() {
    // The index is negative on failure; the first display is used then.
    int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(display, &usable) != 0) return;
    int top = 0, left = 0, bottom = 0, right = 0;
    // Not every video driver can tell the border sizes, and without them they count as zero.
    if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0)
        top = left = bottom = right = 0;
    int scale = openingScale(usable.w, usable.h, left + right, top + bottom);
    SDL_SetWindowSize(window_, kPageWidth * scale, kPageHeight * scale);
    SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                          SDL_WINDOWPOS_CENTERED_DISPLAY(display));
}

void WindowBackend::setWindowIcon() {
#ifdef KAL_WINDOW_ICON
    // The surface borrows the icon array instead of copying it, and freeing the surface leaves the
    // array alone.
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint32_t*>(kWindowIcon), kWindowIconSize, kWindowIconSize, 32,
        kWindowIconSize * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!icon) return;
    SDL_SetWindowIcon(window_, icon);
    SDL_FreeSurface(icon);
    iconSet_ = true;
#endif
}

bool WindowBackend::fullscreen() const {
    return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
}

void WindowBackend::toggleFullscreen() {
    // The desktop variant keeps the monitor's resolution; redraw then places the page in the new
    // area.
    SDL_SetWindowFullscreen(window_, fullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    redraw();
}

// Sound is opened for a beep and closed once it has played: an open device,
// and with some drivers the audio subsystem alone, keeps threads waking the
// process all the time.
bool WindowBackend::openSound() {
    if (audio_) return true;
    if (!machineCanPlaySound()) return false;  // the audio libraries would only print errors
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{};
    want.freq = kSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 2048;  // 46 ms: few wake-ups of the sound thread, the beep still on time
    // Passing no permitted changes makes SDL convert to the device's format itself, so the byte
    // counts in bell hold for 16-bit mono. With no callback set, samples are supplied through
    // SDL_QueueAudio.
    audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (!audio_) {
        // Has to happen here, since closeSound returns at once while audio_ is 0 and would leave
        // the subsystem running.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    // SDL opens devices paused.
    SDL_PauseAudioDevice(audio_, 0);
    return true;
}

void WindowBackend::closeSound() {
    if (!audio_) return;
    SDL_CloseAudioDevice(audio_);
    audio_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// soundEndsAt_ is an estimate made in bell. If samples are still queued when it has passed, the
// check is put off by another kSoundCloseDelay.
void WindowBackend::closeSoundOncePlayed(double now) {
    if (!audio_ || now < soundEndsAt_) return;
    if (SDL_GetQueuedAudioSize(audio_) > 0) {
        soundEndsAt_ = now + kSoundCloseDelay;
        return;
    }
    closeSound();
}

void WindowBackend::bell() {
    if (!openSound()) return;
    const auto& samples = beepSamples();
    auto bytes = static_cast<Uint32>(samples.size() * sizeof(std::int16_t));
    // One beep is 19378 samples or 38756 bytes, so a new one is dropped while 116268 bytes or more
    // are waiting.
    if (SDL_GetQueuedAudioSize(audio_) >= kMaxQueuedBeeps * bytes) return;
    SDL_QueueAudio(audio_, samples.data(), bytes);
    // Turns queued bytes into seconds at two bytes per sample, counting earlier beeps that have
    // not played yet.
    double queued = SDL_GetQueuedAudioSize(audio_) / (sizeof(std::int16_t) * double(kSampleRate));
    soundEndsAt_ = monotonicNow() + queued + kSoundCloseDelay;
}

// Looks for signs of a sound system without starting one: variables that name a driver or server,
// then the sockets of PulseAudio or PipeWire, then ALSA device nodes. The error_code overloads
// keep a missing folder from throwing; it simply yields no match.
bool machineCanPlaySound(const std::string& deviceFolder) {
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    if (set("SDL_AUDIODRIVER") || set("PULSE_SERVER")) return true;  // chosen by the user
    std::error_code error;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        std::filesystem::path folder(runtime);
        if (std::filesystem::exists(folder / "pulse" / "native", error) ||
            std::filesystem::exists(folder / "pipewire-0", error))
            return true;
    }
    for (std::filesystem::directory_iterator it(deviceFolder, error), end; !error && it != end;
         it.increment(error)) {
        std::string name = it->path().filename().string();
        // pcmC0D0p matches and the capture node pcmC0D0c does not. Testing the prefix first also
        // guarantees that back() has a character to read.
        if (name.rfind("pcmC", 0) == 0 && name.back() == 'p') return true;  // a playback device
    }
    return false;
}

void WindowBackend::present(const Frame& frame) {
    storeFrame(frame);
    refresh();
}

// Copies the frame so that blinking and redrawing later do not depend on the caller's buffers. A
// null video pointer keeps the previous text; otherwise the pointer must cover all of video_,
// 16384 bytes.
void WindowBackend::storeFrame(const Frame& frame) {
    bool changed = frame.width != presented_.width || frame.cursorRow != presented_.cursorRow ||
                   frame.cursorCol != presented_.cursorCol ||
                   frame.cursorVisible != presented_.cursorVisible ||
                   frame.graphicsMode != presented_.graphicsMode ||
                   frame.pixelWidth != presented_.pixelWidth ||
                   frame.pixelHeight != presented_.pixelHeight;
    if (frame.video && std::memcmp(frame.video, video_.data(), video_.size()) != 0) {
        std::memcpy(video_.data(), frame.video, video_.size());
        changed = true;
    }
    // Pixels are compared only in graphics modes, since text pages do not use them.
    if (frame.graphicsMode != 0 && frame.pixels && *frame.pixels != pixels_) {
        pixels_ = *frame.pixels;
        changed = true;
    }
    // This also copies the caller's pointers, so the next two lines must turn them back to the
    // backend's own buffers.
    presented_ = frame;
    presented_.video = video_.data();
    presented_.pixels = &pixels_;
    // Set but not cleared here, so an earlier change that has not been drawn yet is not lost.
    // refresh clears it.
    if (changed) dirty_ = true;
}

void WindowBackend::refresh() {
    bool phase = blinkPhaseAt(monotonicNow());
    // An unchanged frame is rendered again only when the phase has flipped and something in it
    // blinks.
    if (!dirty_ && (phase == renderedPhase_ || !frameBlinks(presented_))) return;
    dirty_ = false;
    renderedPhase_ = phase;
    renderFrame(presented_, font_, phase, scratch_);
    // A change to the frame can still give the same picture; upload and drawing are then saved.
    if (scratch_ == shown_) return;
    // Swapping makes the new picture the shown one and keeps the old buffer's memory for the next
    // rendering.
    std::swap(scratch_, shown_);
    upload();
    redraw();
}

void WindowBackend::upload() {
    // The texture has the size of the picture, so it is replaced when the page changes to a
    // graphics mode of another size.
    if (!texture_ || textureWidth_ != shown_.width || textureHeight_ != shown_.height) {
        if (texture_) SDL_DestroyTexture(texture_);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, shown_.width, shown_.height);
        textureWidth_ = shown_.width;
        textureHeight_ = shown_.height;
    }
    if (!texture_) return;
    const auto& palette = pcPalette();
    argb_.resize(shown_.pixels.size());
    // Colour 4 becomes FFAA0000h, fully opaque. The mask keeps the index inside the 16 entries.
    for (std::size_t i = 0; i < argb_.size(); ++i)
        argb_[i] = 0xFF000000u | palette[shown_.pixels[i] & 0x0F];
    SDL_UpdateTexture(texture_, nullptr, argb_.data(), shown_.width * 4);
    ++uploads_;
}

// Before there is a texture, the text page's size is assumed.
Box WindowBackend::pageInOutput(int outputWidth, int outputHeight) const {
    if (!texture_) return fitPage(outputWidth, outputHeight);
    return fitPage(outputWidth, outputHeight, textureWidth_, textureHeight_);
}

// Draws the existing texture again without rendering, which is all that an exposed or resized
// window needs. Clearing to black first produces the margins.
void WindowBackend::redraw() {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    Box page = pageInOutput(w, h);
    SDL_Rect dest{page.x, page.y, page.w, page.h};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (texture_) SDL_RenderCopy(renderer_, texture_, nullptr, &dest);
    SDL_RenderPresent(renderer_);
}

Box WindowBackend::pageInWindow() const {
    int w = 0, h = 0, outW = 0, outH = 0;
    SDL_GetWindowSize(window_, &w, &h);
    if (SDL_GetRendererOutputSize(renderer_, &outW, &outH) != 0 || outW <= 0 || outH <= 0)
        return pageInOutput(w, h);
    // On a high-density display the renderer has more pixels than the window
    // has units; mouse events come in units.
    Box page = pageInOutput(outW, outH);
    // With 640 window units and 1280 output pixels, a page edge at pixel 100 becomes unit 50.
    auto across = [&](int v) { return static_cast<int>(static_cast<long>(v) * w / outW); };
    auto down = [&](int v) { return static_cast<int>(static_cast<long>(v) * h / outH); };
    return {across(page.x), down(page.y), across(page.w), down(page.h)};
}

bool WindowBackend::readBack(std::vector<std::uint32_t>& pixels, int& width, int& height) {
    if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) return false;
    Box page = pageInOutput(width, height);
    SDL_Rect dest{page.x, page.y, page.w, page.h};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (texture_) SDL_RenderCopy(renderer_, texture_, nullptr, &dest);
    pixels.assign(static_cast<std::size_t>(width) * height, 0);
    // Must come before SDL_RenderPresent, after which the contents of the back buffer are
    // undefined.
    int rc = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(),
                                  width * 4);
    SDL_RenderPresent(renderer_);
    // Removes the alpha byte, leaving 0xRRGGBB as in pcPalette.
    for (auto& p : pixels) p &= 0xFFFFFF;
    return rc == 0;
}

// Returns the next SDL event of any kind, or false at the deadline. Each round first brings the
// picture up to date and then sleeps until the earliest of deadline, blink change and sound
// closing.
bool WindowBackend::waitForEvent(SDL_Event& event, double until) {
    for (;;) {
        refresh();
        // Polled before the deadline is tested, so a deadline in the past still fetches events
        // that are already waiting.
        if (SDL_PollEvent(&event)) return true;
        double now = monotonicNow();
        closeSoundOncePlayed(now);
        if (now >= until) return false;
        double wake = std::min(until, now + kLongestWait);
        if (audio_) wake = std::min(wake, soundEndsAt_);
        if (frameBlinks(presented_)) wake = std::min(wake, nextPhaseChange(now));
        // Rounded up and at least 1 ms: a remainder of 0.4 ms would otherwise become a wait of 0
        // and the loop would spin.
        int ms = std::max(1, static_cast<int>(std::ceil((wake - now) * 1000)));
        ++blockingWaits_;
        if (SDL_WaitEventTimeout(&event, ms)) return true;
    }
}

bool WindowBackend::nextEvent(SDL_Event& event, double until) {
    // Input kept from a sleep is older than anything SDL still holds, so it goes first.
    if (!queued_->events.empty()) {
        event = queued_->events.front();
        queued_->events.pop_front();
        return true;
    }
    while (waitForEvent(event, until)) {
        if (isInputEvent(event)) return true;
        // Window events are dealt with on the way and do not end the wait.
        handleWindowEvent(event);
    }
    return false;
}

void WindowBackend::handleWindowEvent(const SDL_Event& event) {
    if (event.type == SDL_RENDER_DEVICE_RESET) {
        // The texture's contents are gone with the device.
        SDL_DestroyTexture(texture_);
        texture_ = nullptr;
        // shown_ still holds the last picture, so the new texture can be filled without rendering
        // again.
        upload();
        redraw();
    } else if (event.type == SDL_RENDER_TARGETS_RESET) {
        redraw();
    } else if (event.type == SDL_WINDOWEVENT) {
        switch (event.window.event) {
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_RESTORED:
                redraw();
                break;
            // A release outside the focus never arrives; a held button would
            // repeat its click key for ever.
            case SDL_WINDOWEVENT_FOCUS_LOST:
                mouse_.buttons = 0;
                break;
            default:
                break;
        }
    }
}

// With a wait hook set, pending input is taken first, and the hook runs only when there is none.
// It then repeats every 0.05 s until input or the deadline arrives.
bool WindowBackend::nextInput(SDL_Event& event, double deadline) {
    if (!waitHook_) return nextEvent(event, deadline);
    for (;;) {
        // The clock does not go below zero, so -1.0 has always passed and this only collects what
        // is waiting.
        if (nextEvent(event, -1.0)) return true;
        waitHook_();
        if (nextEvent(event, std::min(deadline, monotonicNow() + kHookInterval))) return true;
        if (monotonicNow() >= deadline) return false;
    }
}

// Returns one key per call. An empty string means either that the deadline has passed or that a
// mouse button changed, since takeMouseButton ends the wait without setting a key.
std::string WindowBackend::waitInput(double deadline) {
    for (;;) {
        if (!keys_.empty()) {
            std::string key = keys_.front();
            keys_.pop_front();
            return key;
        }
        SDL_Event event;
        if (!nextInput(event, deadline)) return "";
        std::string key;
        if (takeInput(event, key)) return key;
    }
}

// True when the event ends the wait. Typed text returns false even so, because waitInput finds its
// characters in keys_ on the next round.
bool WindowBackend::takeInput(const SDL_Event& event, std::string& key) {
    switch (event.type) {
        case SDL_KEYDOWN:
            if (event.key.keysym.sym == SDLK_F11 &&
                !(event.key.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_SHIFT | KMOD_GUI))) {
                toggleFullscreen();
                return false;
            }
            // The press comes before the text it produces, so the decision is stored for the
            // SDL_TEXTINPUT that may follow.
            swallowText_ = pressSwallowsText(event.key.keysym.mod);
            key = dosKeyFor(event.key.keysym.sym, event.key.keysym.mod);
            return !key.empty();
        case SDL_TEXTINPUT:
            // The characters wait in keys_, one for each call.
            if (!swallowText_)
                for (auto& k : textKeys(event.text.text)) keys_.push_back(k);
            // Holds for one text event only; the next one is typed again.
            swallowText_ = false;
            return false;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            return takeMouseButton(event);
        case SDL_MOUSEMOTION: {
            MouseState moved = mouse_;
            // Outside the page the last position inside it stays.
            if (pageToMouse(pageInWindow(), event.motion.x, event.motion.y, moved)) mouse_ = moved;
            return false;
        }
        case SDL_QUIT:
            key = keys::kCloseRequest;
            return true;
        default:
            return false;
    }
}

bool WindowBackend::takeMouseButton(const SDL_Event& event) {
    int bit = buttonBit(event.button.button);
    if (bit == 0) return false;
    if (event.type == SDL_MOUSEBUTTONUP) {
        // A release counts only if its press was accepted, so letting go of a button first pressed
        // in the margin does nothing. The release itself may happen anywhere.
        if (!(mouse_.buttons & bit)) return false;
        mouse_.buttons &= ~bit;
        return true;
    }
    MouseState pressed = mouse_;
    // A press outside the page is ignored; one inside also moves the stored position to the click.
    if (!pageToMouse(pageInWindow(), event.button.x, event.button.y, pressed)) return false;
    mouse_ = pressed;
    mouse_.buttons |= bit;
    return true;
}

// Sleeps through to the deadline whatever arrives: window events are handled at once, input is
// kept for the next waitInput.
void WindowBackend::sleepUntil(double deadline) {
    SDL_Event event;
    while (waitForEvent(event, deadline)) {
        if (isInputEvent(event))
            queueDuringSleep(event);
        else
            handleWindowEvent(event);
    }
}

void WindowBackend::queueDuringSleep(const SDL_Event& event) {
    auto& events = queued_->events;
    // Only key events are counted, so mouse events and a close request are still queued when the
    // keys are full.
    if (isKeyEvent(event) && static_cast<std::size_t>(std::count_if(events.begin(), events.end(),
                                                                    isKeyEvent)) >= kKeyBufferSize)
        return;  // the keyboard buffer is full
    bool motion = event.type == SDL_MOUSEMOTION;
    // Consecutive movements shrink to the latest one. A movement before a click stays separate
    // from one after it, so the order is kept.
    if (motion && !events.empty() && events.back().type == SDL_MOUSEMOTION)
        events.back() = event;
    else
        events.push_back(event);
}

// The steady clock does not jump when the system time is set, so deadlines and the blink phase are
// unaffected.
double WindowBackend::monotonicNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

LocalTime WindowBackend::localNow() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t seconds = system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&seconds, &tm);
    // tm counts years from 1900 and months from 0.
    LocalTime t{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 0};
    // to_time_t may round up, which would make the difference negative; the clamp keeps the
    // fraction at 0 or above and below 1.
    t.fraction = std::clamp(duration<double>(now - system_clock::from_time_t(seconds)).count(), 0.0,
                            0.999999);
    return t;
}

// Changes the stored position only; the pointer on the desktop stays where it is.
void WindowBackend::mouseMoveTo(int x, int y) {
    mouse_.x = x;
    mouse_.y = y;
}

}  // namespace kal::platform
