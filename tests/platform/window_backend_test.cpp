// The window backend on SDL's offscreen video driver and its disk audio
// driver: events pushed into SDL's queue, the picture read back, the beep
// recorded to a file.
#if defined(KAL_HAVE_WINDOW)

#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "platform/keys.hpp"
#include "platform/window/render.hpp"
#include "platform/window/sound.hpp"
#include "platform/window/window.hpp"
#include "platform/window/window_backend.hpp"
#include "platform/window_module.hpp"

namespace {

using kal::platform::Box;
using kal::platform::Font;
using kal::platform::Frame;
using kal::platform::IndexFrame;
using kal::platform::WindowBackend;

// Glyphs with a different pattern on every row, so that a shifted pixel shows.
Font patternFont() {
    // The product wraps modulo 256 when cast to a byte: byte 65 in row 0 gives 65 * 37 = 2405,
    // stored as 101. Within one glyph the rows differ by multiples of 11 up to 165, so no two rows
    // are alike.
    Font font;
    for (int b = 0; b < 256; ++b)
        for (int r = 0; r < 16; ++r)
            font.rows[b * 16 + r] = static_cast<std::uint8_t>(b * 37 + r * 11);
    return font;
}

// Reads the whole file as 16-bit samples in the machine's own byte order. A file that is missing
// gives an empty vector, and an odd last byte is left out by the division, which matters because
// the recording may still be growing while it is read.
std::vector<std::int16_t> readSamples(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> samples(bytes.size() / 2);
    // An empty vector may hand out a null data pointer, which memcpy must not be given.
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

struct Tone {
    double seconds = 0, frequency = 0;
};

// The sounding part of a recording: its length and, from the sign changes,
// its frequency.
Tone measureTone(const std::vector<std::int16_t>& s, std::size_t first, std::size_t last,
                 int rate) {
    // Zero counts as not positive, so the test sees two states only, and a square wave changes
    // between them twice per period. 0.44 s of 800 Hz has 352 periods and about 703 changes inside
    // it, which gives 703 / 2 / 0.44 = 798.9 Hz; the lost change at the end is why the callers
    // allow a few Hz.
    int changes = 0;
    for (std::size_t i = first + 1; i <= last; ++i) changes += (s[i] > 0) != (s[i - 1] > 0);
    Tone tone;
    // Both ends belong to the tone, hence the + 1. It also keeps the length above zero for the
    // division below, provided first is not beyond last.
    tone.seconds = static_cast<double>(last - first + 1) / rate;
    tone.frequency = changes / 2.0 / tone.seconds;
    return tone;
}

// Opens a real backend for each test and feeds it through SDL's event queue. Frames made here
// point into the fixture's own page memory, so a test changes the picture by writing to video and
// presenting again.
class WindowBackendTest : public ::testing::Test {
  protected:
    // The process ID keeps test programs that run side by side out of each other's directory.
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kal-window-" + std::to_string(::getpid()));
    // Built from dir, so it has to stay declared after it: members are initialised in the order of
    // their declaration.
    std::string audioFile = (dir / "beep.raw").string();
    std::unique_ptr<WindowBackend> backend;
    // A text page takes 4000 bytes in 80 columns and 2000 in 40; the rest lets a test write behind
    // the visible page.
    std::vector<std::uint8_t> video = std::vector<std::uint8_t>(16384, 0);

    void SetUp() override {
        // The directory must exist before the disk audio driver creates its file in it, and the
        // SDL variables must be set before open(), because SDL reads them when it starts its
        // subsystems.
        std::filesystem::create_directories(dir);
        ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ::setenv("SDL_RENDER_DRIVER", "software", 1);
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", audioFile.c_str(), 1);
        std::string error;
        backend = WindowBackend::open(patternFont(), error);
        // A fatal failure here makes googletest skip the test body, so the tests may use backend
        // without checking it. TearDown still runs, and resetting an empty pointer does nothing.
        ASSERT_TRUE(backend) << error;
    }
    void TearDown() override {
        // The backend goes first, since the recording of its sound device lies in the directory
        // that is removed next.
        backend.reset();
        std::filesystem::remove_all(dir);
    }

    // Deadlines for waitInput and sleepUntil are seconds on this clock, so the tests build them
    // from here and not from a clock of the standard library.
    double now() { return backend->monotonicNow(); }

    // The frame holds only the address of the page memory. Later writes to video therefore show in
    // a frame made earlier, without building a new one.
    Frame textFrame(int width = 80) {
        Frame f;
        f.video = video.data();
        f.width = width;
        return f;
    }

    void push(SDL_Event e) {
        e.common.timestamp = SDL_GetTicks();
        // SDL copies the event into its queue, so the local may go away. It returns 1 for a queued
        // event, 0 for one an event filter dropped and a negative number for an error. A failed
        // ASSERT leaves this helper only; the calling test runs on.
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    // Sends the press alone. A desktop would add a text event for a printable key; here the test
    // decides with pushText whether one follows.
    void pushKey(SDL_Keycode sym, std::uint16_t mod = 0) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.windowID = SDL_GetWindowID(backend->window());
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        push(e);
    }
    void pushText(const char* utf8) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = SDL_GetWindowID(backend->window());
        // The event was zeroed, and at most one byte less than the array is copied, so the text
        // stays terminated even when it is cut.
        std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
        push(e);
    }
    void pushButton(Uint32 type, Uint8 button, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = SDL_GetWindowID(backend->window());
        e.button.button = button;
        // Type and state say the same thing twice in an SDL button event; deriving one from the
        // other keeps them from disagreeing.
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        push(e);
    }
    void pushMotion(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = SDL_GetWindowID(backend->window());
        e.motion.x = x;
        e.motion.y = y;
        push(e);
    }
    void pushQuit() {
        SDL_Event e{};
        e.type = SDL_QUIT;
        push(e);
    }
    // The window point at the middle of a pixel of the 640 x 400 page.
    std::pair<int, int> windowPoint(double pageX, double pageY) {
        // The half pixel aims at the middle, so that rounding down cannot slip into the neighbour.
        // With a page twice its size, page pixel 76 covers window offsets 152 and 153, and 76.5 *
        // 2 = 153 lies inside it.
        Box page = backend->pageInWindow();
        return {page.x + static_cast<int>((pageX + 0.5) * page.w / 640),
                page.y + static_cast<int>((pageY + 0.5) * page.h / 400)};
    }
    // Collects the waiting keys in order. A deadline of now() asks for what is there without
    // waiting for more, and the empty string, which means no key, ends the loop.
    std::vector<std::string> drainKeys() {
        std::vector<std::string> keys;
        for (;;) {
            std::string key = backend->waitInput(now());
            if (key.empty()) return keys;
            keys.push_back(key);
        }
    }
};

// Eleven events become eight keys. The texts after Alt+H and Alt+X are swallowed, since the
// shortcut has already delivered its key; plain A and AltGr+Q deliver nothing on the press and
// come through their text instead; and the euro sign vanishes from the middle of a text whose
// other characters survive.
TEST_F(WindowBackendTest, KeyEventsArriveOneAtATime) {
    pushKey(SDLK_F1);
    pushKey(SDLK_h, KMOD_LALT);
    pushText("h");  // the text a desktop may add to Alt+H
    pushKey(SDLK_a);
    pushText("a");
    pushText("\xc3\xbc\xe2\x82\xac!");  // ü € !: the euro sign has no CP437 form
    pushKey(SDLK_q, KMOD_RALT);
    pushText("@");  // AltGr+Q on a German keyboard
    pushKey(SDLK_RETURN);
    pushKey(SDLK_x, KMOD_LALT);
    pushText("x");
    // Extended keys are a zero byte followed by a scan code, here ';' (59) for F1 and '-' (45) for
    // Alt+X. The length must be given, because a string built from the bare literal would end at
    // the zero.
    const std::vector<std::string> expected = {
        std::string("\0;", 2), std::string("\0;", 2), "a", "\x81", "!", "@", "\r",
        std::string("\0-", 2)};
    EXPECT_EQ(drainKeys(), expected);
}

TEST_F(WindowBackendTest, ClicksSetTheButtonsOnThe640By200Scale) {
    // Text row 9, column 10 of the 80-column page: pixel (76, 136) of 640 x 400.
    auto [x, y] = windowPoint(76, 136);
    pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, x, y);
    // No key was pressed, so the result is empty; the call is needed all the same, because it
    // takes the mouse event from the queue and updates the status.
    EXPECT_EQ(backend->waitInput(now() + 1), "");
    auto m = backend->mouseStatus();
    // Positions are halved in height and rounded down to whole cells of 8: x 76 becomes 72, and y
    // 136 becomes 68 and then 64.
    EXPECT_EQ(m.x, 72);
    EXPECT_EQ(m.y, 64);
    EXPECT_EQ(m.buttons, 1);

    auto [x2, y2] = windowPoint(600, 390);
    pushMotion(x2, y2);
    pushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, x2, y2);
    EXPECT_EQ(backend->waitInput(now() + 1), "") << "the release";
    m = backend->mouseStatus();
    EXPECT_EQ(m.buttons, 0);
    // 600 is already a multiple of 8. In height 390 becomes 195 and is rounded down to 192, the
    // last of the 25 rows.
    EXPECT_EQ(m.x, 600);
    EXPECT_EQ(m.y, 192);

    pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, x, y);
    backend->waitInput(now() + 1);
    // The left button was released above, so only the right one's bit is set; a left bit left
    // behind would make this 3.
    EXPECT_EQ(backend->mouseStatus().buttons, 2);
}

TEST_F(WindowBackendTest, ClicksBesideThePageAreIgnored) {
    SDL_SetWindowSize(backend->window(), 1280, 720);
    Box page = backend->pageInWindow();
    // 720 / 400 is less than 2, so the page stays at its own size, with margins of (1280 - 640) /
    // 2 = 320 and (720 - 400) / 2 = 160. The clicks below are chosen from these numbers, hence the
    // ASSERT.
    ASSERT_EQ(page, (Box{320, 160, 640, 400}));
    // Twenty pixels left of the page, pressed and released; the third event then hits the page's
    // very first pixel. The position 0, 0 expected below can thus come only from that last click.
    pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 300, 300);
    pushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 300, 300);
    pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 320, 160);
    EXPECT_EQ(backend->waitInput(now() + 1), "");
    auto m = backend->mouseStatus();
    EXPECT_EQ(m.buttons, 1) << "only the click on the page counts";
    EXPECT_EQ(m.x, 0);
    EXPECT_EQ(m.y, 0);
}

TEST_F(WindowBackendTest, ClosingTheWindowIsReportedAsARequest) {
    pushQuit();
    pushKey(SDLK_ESCAPE);
    // The request travels in the same stream as the keys and keeps its place in front of the Esc
    // pushed after it.
    EXPECT_EQ(drainKeys(), (std::vector<std::string>{kal::keys::kCloseRequest, "\x1b"}))
        << "the screens decide; the window neither ends nor beeps";
    // The queue size can be asked only of an open device. Without one there is no queued beep to
    // look for.
    if (backend->soundAvailable()) {
        EXPECT_EQ(SDL_GetQueuedAudioSize(backend->audioDevice()), 0u);
    }
}

TEST_F(WindowBackendTest, SleepKeepsInputForTheNextWait) {
    // The picture is presented first, so that the sleep runs with a page on the window, as it
    // would in use.
    Frame f = textFrame();
    backend->present(f);
    pushText("a");
    auto [x, y] = windowPoint(0, 0);
    pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, x, y);
    double deadline = now() + 0.1;
    // Sleeping must neither lose the events nor apply them. The key and the press stay in their
    // order, and the two waits afterwards deal with one after the other: the first returns the
    // key, the second finds no key but applies the press.
    backend->sleepUntil(deadline);
    EXPECT_GE(now(), deadline);
    EXPECT_EQ(backend->mouseStatus().buttons, 0) << "the press is still queued";
    EXPECT_EQ(backend->waitInput(now()), "a");
    EXPECT_EQ(backend->waitInput(now()), "");
    EXPECT_EQ(backend->mouseStatus().buttons, 1);
}

// Keys pressed while the program sleeps (a pause, a beep) wait like in a PC's
// keyboard buffer: fifteen, and the rest are dropped; mouse events still come.
TEST_F(WindowBackendTest, SleepKeepsFifteenKeysAndDropsTheRest) {
    backend->present(textFrame());
    // Twice as many keys as are kept. Of the 30 Returns the first fifteen must survive, and the
    // texts pushed after the click must all be dropped, so no "a" may turn up in the result.
    for (int i = 0; i < 30; ++i) pushKey(SDLK_RETURN);
    // The click stands in the queue behind the surplus keys, which shows that dropping them does
    // not take the mouse event along.
    auto [x, y] = windowPoint(0, 0);
    pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, x, y);
    for (int i = 0; i < 10; ++i) pushText("a");
    backend->sleepUntil(now() + 0.1);
    EXPECT_EQ(drainKeys(), std::vector<std::string>(15, "\r"));
    EXPECT_EQ(backend->mouseStatus().buttons, 1);
}

TEST_F(WindowBackendTest, WaitsTillTheDeadlineWakingOnlyForTheBlink) {
    struct Case {
        const char* what;
        bool cursor;
        // Bounds for the growth of the backend's two counters during one wait. Ranges are used
        // instead of exact counts because the blink phase at the start is not known and SDL may
        // wake the wait more often than the blink does.
        int fewestUploads, mostUploads, mostWaits;
    };
    // 1.5 seconds hold five or six blink phase changes; the lower bound leaves
    // room for a loaded machine that wakes the test late.
    const Case cases[] = {
        {"still page: one wait, nothing drawn", false, 0, 0, 2},
        {"cursor shown: woken by the blink", true, 2, 6, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Frame f = textFrame();
        video[0] = 'A';
        // Attribute 0x17 lacks the blink bit 0x80, so the cursor alone decides whether the page
        // has anything to redraw.
        video[1] = 0x17;
        f.cursorVisible = c.cursor;
        backend->present(f);
        // Taken after present(), so that the upload of the new page itself is not counted.
        int uploads = backend->uploads(), waits = backend->blockingWaits();
        double deadline = now() + 1.5;
        EXPECT_EQ(backend->waitInput(deadline), "");
        // An empty result alone would not show that the wait lasted; it must not come back before
        // its deadline either.
        EXPECT_GE(now(), deadline);
        EXPECT_GE(backend->uploads() - uploads, c.fewestUploads);
        EXPECT_LE(backend->uploads() - uploads, c.mostUploads);
        EXPECT_LE(backend->blockingWaits() - waits, c.mostWaits);
    }
}

TEST_F(WindowBackendTest, UploadsOnlyWhatChanged) {
    Frame f = textFrame(40);
    video[0] = 'K';
    video[1] = 0x71;
    backend->present(f);
    int uploads = backend->uploads();
    IndexFrame expected;
    // The expected picture comes from the same renderer, with the blink phase the backend last
    // used. A phase chosen here could differ from it whenever the page blinks.
    kal::platform::renderFrame(f, backend->font(), backend->shownBlinkPhase(), expected);
    EXPECT_TRUE(backend->shownFrame() == expected);

    // Presenting an unchanged frame must not upload. Nor must the write at offset 4000, because a
    // page of 40 columns ends after 40 * 25 * 2 = 2000 bytes.
    backend->present(f);
    video[4000] = 'Z';  // memory beyond the visible page
    backend->present(f);
    EXPECT_EQ(backend->uploads(), uploads);

    video[2] = 'L';
    video[3] = 0x71;
    backend->present(f);
    // One changed cell costs exactly one upload, and the comparison after it shows that this
    // upload carried the new picture.
    EXPECT_EQ(backend->uploads(), uploads + 1);
    kal::platform::renderFrame(f, backend->font(), backend->shownBlinkPhase(), expected);
    EXPECT_TRUE(backend->shownFrame() == expected);
}

TEST_F(WindowBackendTest, EveryPagePixelIsAWholeSquareOfWindowPixels) {
    // Fills all 2000 cells with varied characters and colours, so that a shifted or smeared pixel
    // has little chance of matching. The attributes stay below 128, without the blink bit, which
    // makes the picture independent of the blink phase.
    for (int i = 0; i < 2000; ++i) {
        video[2 * i] = static_cast<std::uint8_t>(i * 7);
        video[2 * i + 1] = static_cast<std::uint8_t>(i % 128);
    }
    backend->present(textFrame());
    struct Case {
        int w, h, scale;
    };
    // The smaller of the two ratios, rounded down, decides: 1300 x 900 gives 2.03 and 2.25, so the
    // factor is 2 and margins remain, while 1280 x 800 is filled to the edge.
    const Case cases[] = {{960, 720, 1}, {1280, 800, 2}, {1300, 900, 2}, {1920, 1300, 3}};
    for (auto [w, h, scale] : cases) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        // No present() follows the new size, so readBack has to show the last frame fitted to the
        // changed window.
        SDL_SetWindowSize(backend->window(), w, h);
        std::vector<std::uint32_t> pixels;
        int pw = 0, ph = 0;
        ASSERT_TRUE(backend->readBack(pixels, pw, ph));
        ASSERT_EQ(pw, w);
        ASSERT_EQ(ph, h);
        Box page = backend->pageInWindow();
        // Asserted because the loop below divides by scale and looks up page pixels; with another
        // page size the lookup could run outside the frame.
        ASSERT_EQ(page.w, 640 * scale);
        ASSERT_EQ(page.h, 400 * scale);
        const auto& shown = backend->shownFrame();
        const auto& palette = kal::platform::pcPalette();
        // Mistakes are counted and checked once per size. The largest window has about 2.5 million
        // pixels, and a wrong picture would otherwise print a failure for each.
        int wrong = 0, marginLit = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint32_t pixel = pixels[static_cast<std::size_t>(y) * w + x];
                bool inside =
                    x >= page.x && x < page.x + page.w && y >= page.y && y < page.y + page.h;
                // The integer division sends a whole square of window pixels to one page pixel: at
                // factor 3 the offsets 3, 4 and 5 all belong to page pixel 1.
                if (inside)
                    wrong += pixel != palette[shown.at((x - page.x) / scale, (y - page.y) / scale)];
                else
                    marginLit += pixel != 0;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(marginLit, 0) << "the margins are black";
    }
}

TEST_F(WindowBackendTest, OpensAtTheLargestWholeMultipleThatFitsTheDesktop) {
    SDL_Rect usable{};
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0) << SDL_GetError();
    // Computes the expected size from the desktop the driver reports, so the test holds for
    // whatever size that is. No borders are counted here.
    int scale = kal::platform::openingScale(usable.w, usable.h, 0, 0);
    int w = 0, h = 0;
    SDL_GetWindowSize(backend->window(), &w, &h);
    EXPECT_EQ(w, 640 * scale);
    EXPECT_EQ(h, 400 * scale);
    EXPECT_TRUE(SDL_GetWindowFlags(backend->window()) & SDL_WINDOW_SHOWN);
}

TEST_F(WindowBackendTest, F11SwitchesToTheWholeScreenAndBack) {
    ASSERT_FALSE(backend->fullscreen());
    pushKey(SDLK_F11);
    pushKey(SDLK_ESCAPE);
    // The single wait passes over F11 and returns the Esc behind it, so the switch must have
    // happened on the way.
    EXPECT_EQ(backend->waitInput(now() + 1), "\x1b") << "F11 is no key for the program";
    EXPECT_TRUE(backend->fullscreen());
    pushKey(SDLK_F11);
    // No key follows this time, so the wait runs to its deadline; a fifth of a second keeps the
    // test short.
    EXPECT_EQ(backend->waitInput(now() + 0.2), "");
    EXPECT_FALSE(backend->fullscreen());
    pushKey(SDLK_F11, KMOD_LSHIFT);
    backend->waitInput(now() + 0.2);
    EXPECT_FALSE(backend->fullscreen()) << "Shift+F11 is not the switch";
}

TEST_F(WindowBackendTest, TheWindowHasItsIcon) {
#ifdef KAL_WINDOW_ICON
    // The macro comes from the build, which sets it only when it has an icon to put in; otherwise
    // the test is reported as skipped and not as passed.
    EXPECT_TRUE(backend->iconSet());
#else
    GTEST_SKIP() << "built without rsvg-convert: no window icon";
#endif
}

TEST_F(WindowBackendTest, GraphicsModesFillThePageAndGiveWayToTextAgain) {
    struct Case {
        int mode, width, height;
        // The colour in which pixel value 3 must appear: white in mode 1, light grey in the other
        // two.
        std::uint32_t lit;
    };
    const Case cases[] = {
        {1, 320, 200, 0xFFFFFF},
        {3, 720, 348, 0xAAAAAA},
        {10, 640, 350, 0xAAAAAA},
    };
    // Large enough for factor 2 in each case: mode 1, doubled to 640 x 400, fills 1280 x 800, mode
    // 3 takes 1440 x 696 and mode 10 takes 1280 x 700.
    SDL_SetWindowSize(backend->window(), 1440, 800);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // One byte per pixel, row after row. The frame stores only the vector's address, so the
        // vector has to live as long as that frame is in use; the text frame presented further
        // down replaces it within the same round.
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(c.width) * c.height, 0);
        pixels.back() = 3;  // bottom-right corner
        Frame f = textFrame();
        f.graphicsMode = c.mode;
        f.pixels = &pixels;
        f.pixelWidth = c.width;
        f.pixelHeight = c.height;
        backend->present(f);
        std::vector<std::uint32_t> shown;
        int w = 0, h = 0;
        ASSERT_TRUE(backend->readBack(shown, w, h));
        Box page = backend->pageInWindow();
        // Mode 1 is drawn with doubled pixels before it is fitted to the window, so its page is
        // 640 wide at factor 1. Here 1280 / 640 = 2.
        int scale = page.w / (c.mode == 1 ? 2 * c.width : c.width);
        ASSERT_GE(scale, 1);
        EXPECT_EQ(page.h, scale * (c.mode == 1 ? 2 * c.height : c.height));
        // Captures by reference, so after the second readBack the same lambda looks into the new
        // picture.
        auto at = [&](int x, int y) { return shown[static_cast<std::size_t>(y) * w + x]; };
        int right = page.x + page.w - 1, bottom = page.y + page.h - 1;
        EXPECT_EQ(at(right, bottom), c.lit);
        // The width of one graphics pixel on the window: 2 * 2 = 4 in mode 1 and 2 in the others.
        // The next two checks look at its leftmost column and at the one beside it, which pins the
        // width exactly.
        int pixelWidth = scale * (c.mode == 1 ? 2 : 1);
        EXPECT_EQ(at(right - pixelWidth + 1, bottom), c.lit);
        EXPECT_EQ(at(right - pixelWidth, bottom), 0u) << "one graphics pixel is a whole square";
        EXPECT_EQ(at(page.x, page.y), 0u);

        // A full block in colour 14 on black, so the page's first pixel is bright yellow as soon
        // as text is shown again.
        video[0] = 0xDB;
        video[1] = 0x0E;
        backend->present(textFrame());
        ASSERT_TRUE(backend->readBack(shown, w, h));
        page = backend->pageInWindow();
        EXPECT_EQ(at(page.x, page.y), 0xFFFF55u) << "the text page is back";
        // Attribute 0 turns the block black on black, so the yellow cell does not stay in the page
        // memory for the next case.
        video[1] = 0;
    }
}

TEST(WindowSound, SquareWaveHasItsPitchAndLength) {
    auto wave = kal::platform::squareWave(800, 0.44, 44100, 1000);
    // 0.44 s * 44100 samples per second = 19404 samples.
    ASSERT_EQ(wave.size(), 19404u);
    // The wave starts at full height and not at zero, so the first sounding sample of a recording
    // marks the start of the beep.
    EXPECT_EQ(wave[0], 1000);
    Tone tone = measureTone(wave, 0, wave.size() - 1, 44100);
    EXPECT_NEAR(tone.frequency, 800, 3);
}

TEST_F(WindowBackendTest, BeepSoundsAt800HzForEightClockTicks) {
    // The bell comes before the check because the device is opened only for a beep; asked earlier,
    // soundAvailable() would say nothing about the driver.
    backend->bell();
    if (!backend->soundAvailable()) GTEST_SKIP() << "no disk audio driver in this SDL";
    // The disk driver writes in real time: wait until the beep and a tenth of
    // a second of silence after it are on disk.
    constexpr int kRate = kal::platform::kSampleRate;
    std::vector<std::int16_t> s;
    std::size_t first = 0, last = 0;
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        // The whole file is read afresh each round, since the driver is still appending to it and
        // the iterators below belong to the new vector.
        s = readSamples(audioFile);
        auto lit = std::find_if(s.begin(), s.end(), [](std::int16_t v) { return v != 0; });
        auto lastLit = std::find_if(s.rbegin(), s.rend(), [](std::int16_t v) { return v != 0; });
        if (lit != s.end()) {
            first = static_cast<std::size_t>(lit - s.begin());
            // The reverse search yields the number of silent samples at the end: with 10 of them
            // among 100 samples, the last sounding one is 100 - 1 - 10 = 89.
            last = s.size() - 1 - static_cast<std::size_t>(lastLit - s.rbegin());
            // Enough silence behind the last sounding sample means that the tone is over and not
            // merely cut by the state of the file.
            if (s.size() - last > kRate / 10) break;
        }
        // Ends the test after ten seconds, so a driver that writes nothing cannot hang it.
        ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "no beep recorded";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Tone tone = measureTone(s, first, last, kRate);
    // Eight ticks of the PC clock, which runs at about 18.2 Hz, last 8 / 18.2 = 0.44 s.
    EXPECT_NEAR(tone.seconds, 0.44, 0.005);
    EXPECT_NEAR(tone.frequency, 800, 5);
}

// An open sound device keeps threads waking the idle program; it is open only
// from a beep until the beep has played.
TEST_F(WindowBackendTest, SoundIsOpenOnlyWhileABeepPlays) {
    // SDL_WasInit returns the bits of the subsystems that are running, so 0 means that the audio
    // part of SDL has not even been started, not just that no device is open.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "no sound before a beep";
    backend->bell();
    if (!backend->soundAvailable()) GTEST_SKIP() << "no disk audio driver in this SDL";
    EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    // Half a second more than the beep lasts, so that the device has time to play to the end and
    // be closed.
    backend->sleepUntil(now() + kal::platform::kBeepSeconds + 0.5);
    EXPECT_FALSE(backend->soundAvailable());
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "closed once played";
    // Closing must not be final: a second beep has to start the audio part of SDL again from
    // nothing.
    backend->bell();
    EXPECT_TRUE(backend->soundAvailable()) << "and opened again for the next beep";
}

// Sets environment variables for one test and puts them back.
class Environment {
  public:
    // Notes the old value before changing it, as a copy, because the pointer from getenv may
    // become invalid with the next setenv. A null value removes the variable, which is not the
    // same as setting it to an empty string.
    void set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // Undoes the changes last to first. When a name was set twice, its second entry holds only the
    // value in between; going backwards, the first entry with the original value is written last
    // and stays.
    ~Environment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }

  private:
    // An empty optional marks a variable that did not exist, so it is removed again and not left
    // behind empty.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(WindowSound, OnlyAMachineWithASoundServerOrPlaybackDeviceTriesToPlay) {
    auto dir = std::filesystem::temp_directory_path() / ("kal-sound-" + std::to_string(::getpid()));
    auto devices = dir / "snd", runtime = dir / "run";
    std::filesystem::create_directories(devices);
    std::filesystem::create_directories(runtime);
    Environment env;
    // These variables are cleared because a value from the developer's desktop could decide the
    // answer before the directories are looked at.
    env.set("SDL_AUDIODRIVER", nullptr);
    env.set("PULSE_SERVER", nullptr);
    env.set("XDG_RUNTIME_DIR", runtime.c_str());
    auto touch = [](const std::filesystem::path& p) { std::ofstream{p}; };
    EXPECT_FALSE(kal::platform::machineCanPlaySound(devices.string()));
    touch(devices / "controlC0");
    touch(devices / "pcmC0D0c");  // a capture device only
    EXPECT_FALSE(kal::platform::machineCanPlaySound(devices.string()));
    // The last letter tells the direction: a playback device ends in p, the capture device above
    // in c. Only the former counts.
    touch(devices / "pcmC0D0p");
    EXPECT_TRUE(kal::platform::machineCanPlaySound(devices.string()));
    // The device goes away before the socket appears, so each of the two has to be sufficient
    // alone.
    std::filesystem::remove(devices / "pcmC0D0p");
    touch(runtime / "pipewire-0");
    EXPECT_TRUE(kal::platform::machineCanPlaySound(devices.string()));
    std::filesystem::remove(runtime / "pipewire-0");
    // By now neither a playback device nor a sound server is left, so only the variable can make
    // the answer true.
    env.set("SDL_AUDIODRIVER", "disk");
    EXPECT_TRUE(kal::platform::machineCanPlaySound(devices.string())) << "the user's choice";
    std::filesystem::remove_all(dir);
}

// On a machine without sound the window and its beep say nothing on stderr
// (the audio libraries would print their failures there).
TEST(WindowSound, WithoutSoundNothingIsPrinted) {
    auto runtime =
        std::filesystem::temp_directory_path() / ("kal-nosound-" + std::to_string(::getpid()));
    std::filesystem::create_directories(runtime);
    Environment env;
    env.set("SDL_VIDEODRIVER", "offscreen");
    env.set("SDL_RENDER_DRIVER", "software");
    env.set("SDL_AUDIODRIVER", nullptr);
    env.set("PULSE_SERVER", nullptr);
    env.set("XDG_RUNTIME_DIR", runtime.c_str());
    // Called without an argument, it looks at the machine's real devices, which the environment
    // above cannot hide. Where there are some, the test would prove nothing.
    if (kal::platform::machineCanPlaySound()) GTEST_SKIP() << "this machine has sound";
    std::string captured = (runtime / "stderr").string();
    // Keeps a second descriptor for the real stderr, as dup2 is about to replace it. Redirecting
    // the descriptor also catches what C libraries write past std::cerr.
    int saved = ::dup(STDERR_FILENO);
    int file = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(file, STDERR_FILENO);
    {
        // The inner block ends the backend's life before stderr is restored, so messages printed
        // while it closes are captured too.
        std::string error;
        auto backend = WindowBackend::open(patternFont(), error);
        // An ASSERT would leave the function here with stderr still pointing into the file; EXPECT
        // with the check below lets the test reach the restoring lines.
        EXPECT_TRUE(backend) << error;
        if (backend) {
            backend->bell();
            EXPECT_FALSE(backend->soundAvailable());
        }
    }
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(file);
    std::ifstream in(captured);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "");
    std::filesystem::remove_all(runtime);
}

TEST(WindowFrontEnd, MissingFontIsAClearMessage) {
    std::string error;
    // Without a font there is no backend: the result is null, and the message names the path that
    // was tried and the package that supplies the file.
    auto backend = kal::platform::makeWindowBackend(error, "/nonexistent/default8x16.psf.gz");
    EXPECT_FALSE(backend);
    EXPECT_EQ(error,
              "Die Schriftdatei /nonexistent/default8x16.psf.gz fehlt (Paket console-data).");
}

// Puts a terminal or /dev/null on stdin and sets the display variables.
class StdinAndDisplay {
  public:
    StdinAndDisplay(bool terminal, const char* display, const char* wayland) {
        // The duplicate keeps the real stdin open while another file takes its place, so the
        // destructor can put it back.
        saved_ = ::dup(STDIN_FILENO);
        int fd = terminal ? openTerminal() : ::open("/dev/null", O_RDONLY);
        ::dup2(fd, STDIN_FILENO);
        ::close(fd);
        remember("DISPLAY", display);
        remember("WAYLAND_DISPLAY", wayland);
    }
    ~StdinAndDisplay() {
        ::dup2(saved_, STDIN_FILENO);
        ::close(saved_);
        // Stays -1 when /dev/null was used. A terminal's master is closed only after stdin has
        // been restored, since closing it hangs up the terminal on the other side.
        if (master_ >= 0) ::close(master_);
        for (auto& [name, value] : env_)
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    }

  private:
    // Makes a pseudo-terminal, so that stdin counts as a terminal even where the tests run without
    // one. Access has to be granted and the lock removed before the other side can be opened;
    // O_NOCTTY keeps it from becoming the controlling terminal of the test program.
    int openTerminal() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        ::grantpt(master_);
        ::unlockpt(master_);
        return ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    }
    void remember(const std::string& name, const char* value) {
        const char* old = std::getenv(name.c_str());
        env_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        // Null removes the variable and "" sets it to nothing; the cases below need both.
        value ? ::setenv(name.c_str(), value, 1) : ::unsetenv(name.c_str());
    }
    int saved_ = -1, master_ = -1;
    std::vector<std::pair<std::string, std::optional<std::string>>> env_;
};

TEST(WindowFrontEnd, WantedOnADesktopWithoutATerminal) {
    struct Case {
        bool terminal;
        const char *display, *wayland;
        bool wanted;
    };
    // Either display variable is enough, an empty one counts as not set, and a terminal on stdin
    // wins over both.
    const Case cases[] = {
        {false, ":0", nullptr, true},     {false, nullptr, "wayland-0", true},
        {false, nullptr, nullptr, false}, {false, "", "", false},
        {true, ":0", "wayland-0", false},
    };
    for (const auto& c : cases) {
        // Lives for one round of the loop, so stdin and the variables are back in place before the
        // next case saves them again.
        StdinAndDisplay setting(c.terminal, c.display, c.wayland);
        EXPECT_EQ(kal::platform::windowFrontEndWanted(), c.wanted)
            << "terminal " << c.terminal << ", DISPLAY " << (c.display ? c.display : "-")
            << ", WAYLAND_DISPLAY " << (c.wayland ? c.wayland : "-");
    }
}

}  // namespace

#endif
