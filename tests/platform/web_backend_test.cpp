// The web backend on one end of a socket pair, the test as the page on the other.
#include "platform/web/web_backend.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/exit.hpp"
#include "platform/keys.hpp"
#include "platform/web/protocol.hpp"
#include "platform/web/web.hpp"

namespace kal::platform {
namespace {

// Puts a WebBackend on one end of a Unix socket pair and plays the browser page on the other end,
// so both directions of the protocol are checked without a server. Each fixture test starts with a
// new pair, a blank page in video_ and frame_ pointing at it. Output tests edit video_ or frame_,
// call present and compare what received() drains; input tests send page records and check what
// waitInput and mouseStatus report. The last test works without the fixture and covers how the
// environment variable leads to a backend or to an error line.
class WebBackendTest : public ::testing::Test {
  protected:
    void SetUp() override {
        int ends[2];
        // SOCK_SEQPACKET keeps message boundaries: one recv gives exactly one sent message, which
        // is what lets the tests count messages.
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
        page_ = ends[0];
        backend_ = std::make_unique<WebBackend>(ends[1]);
        for (std::size_t i = 0; i < video_.size(); i += 2) {
            video_[i] = ' ';
            video_[i + 1] = 0x07;
        }
        // The frame holds a pointer into video_, so edits show at the next present, but resizing
        // video_ would leave the pointer dangling.
        frame_.video = video_.data();
    }
    void TearDown() override {
        backend_.reset();
        // After hangUp the descriptor is -1 and must not be closed a second time.
        if (page_ >= 0) close(page_);
    }

    void send(const std::string& message) {
        // The leading :: picks the system call; without it the name would find this method.
        ASSERT_EQ(::send(page_, message.data(), message.size(), 0),
                  static_cast<ssize_t>(message.size()));
    }
    // The messages the program has sent so far.
    std::vector<std::string> received() {
        std::vector<std::string> out;
        // A seqpacket read drops whatever does not fit, so the buffer has to hold a whole message.
        char buffer[70000];
        for (;;) {
            // MSG_DONTWAIT makes recv fail at once when nothing is queued, which ends the loop
            // instead of blocking the test.
            ssize_t n = recv(page_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n <= 0) break;
            out.emplace_back(buffer, static_cast<std::size_t>(n));
        }
        return out;
    }
    void hangUp() {
        close(page_);
        page_ = -1;
    }
    double now() { return backend_->monotonicNow(); }

    int page_ = -1;
    std::unique_ptr<WebBackend> backend_;
    std::vector<std::uint8_t> video_ = std::vector<std::uint8_t>(16384, 0);
    Frame frame_;
};

TEST_F(WebBackendTest, APresentSendsOneMessageOfWhatChangedAndNothingWhenNothingDid) {
    backend_->present(frame_);
    auto first = received();
    ASSERT_EQ(first.size(), 1u);
    // 4 bytes of mode, 1 tag with 4000 bytes of cells, and 3 bytes of cursor.
    EXPECT_EQ(first[0].size(), 4008u);
    backend_->present(frame_);
    EXPECT_TRUE(received().empty());
    video_[0] = 'T';
    frame_.cursorCol = 2;
    backend_->present(frame_);
    auto typed = received();
    ASSERT_EQ(typed.size(), 1u);
    // The explicit length keeps the two NUL bytes of the position. The cursor lands right after
    // the typed cell, so no cursor record follows.
    EXPECT_EQ(typed[0], std::string("\x60\0\0T\x07", 5));
}

// A page that attaches gets the screen as it stands, also while the program
// waits for a key; the request is no key.
TEST_F(WebBackendTest, AWholeScreenRequestIsAnsweredWithoutAKey) {
    // Cell 81 is row 2, column 2 of an 80-column page: 80 + 1. The cursor one column on is cell
    // 82.
    video_[2 * 81] = 'M';
    frame_.cursorRow = 2;
    frame_.cursorCol = 3;
    frame_.cursorVisible = true;
    backend_->present(frame_);
    auto sent = received();
    send(web::wholeScreenRecord());
    EXPECT_EQ(backend_->waitInput(now() + 0.2), "");
    auto whole = received();
    ASSERT_EQ(whole.size(), 1u);
    web::ScreenModel model;
    ASSERT_TRUE(web::applyProgramMessage(model, whole[0]));
    EXPECT_EQ(model.character(2, 2), 'M');
    EXPECT_EQ(model.cursor, 82);
    EXPECT_TRUE(model.cursorVisible);
    EXPECT_EQ(whole, sent);
}

TEST_F(WebBackendTest, AWaitWithoutInputBlocksUntilItsDeadline) {
    double start = now();
    EXPECT_EQ(backend_->waitInput(start + 0.3), "");
    EXPECT_GE(now(), start + 0.3);
    // The upper bound rules out polling in short steps. The count runs on, so the 6 below covers
    // both waits.
    EXPECT_LE(backend_->blockingWaits(), 3);
    backend_->sleepUntil(now() + 0.2);
    EXPECT_LE(backend_->blockingWaits(), 6);
}

TEST_F(WebBackendTest, KeysArriveAsTheProgramsKeysAltHAsF1AndCtrlCAsAltX) {
    send(web::keyRecord("T") + web::keyRecord("\x81"));
    send(web::keyRecord(keys::kAltX));
    // The length is given because the key starts with a NUL byte, which would otherwise end the
    // literal.
    send(web::keyRecord(std::string("\0\x23", 2)));
    send(web::keyRecord(keys::kPgDn) + web::keyRecord("\x03"));
    std::vector<std::string> got;
    for (int i = 0; i < 6; ++i) got.push_back(backend_->waitInput(now() + 1));
    EXPECT_EQ(got, (std::vector<std::string>{"T", "\x81", keys::kAltX, keys::kF1, keys::kPgDn,
                                             keys::kAltX}));
}

// As in a PC's keyboard buffer: keys typed while the program is busy wait,
// fifteen at most.
TEST_F(WebBackendTest, KeysTypedWhileBusyKeepFifteen) {
    for (char c = 'a'; c < 'a' + 20; ++c) send(web::keyRecord(std::string(1, c)));
    backend_->sleepUntil(now() + 0.1);
    std::string got;
    for (;;) {
        // The deadline has already come, so this takes a waiting key or returns empty.
        std::string key = backend_->waitInput(now());
        if (key.empty()) break;
        got += key;
    }
    // a to o are the first fifteen; the five typed last are lost, not the oldest.
    EXPECT_EQ(got, "abcdefghijklmno");
}

TEST_F(WebBackendTest, MouseRecordsSetTheMouseOnThe640By200Scale) {
    send(web::mouseRecord(1, 10, 20));
    EXPECT_EQ(backend_->waitInput(now() + 1), "");
    MouseState m = backend_->mouseStatus();
    // Column 10 and row 20 of the text page, times 8 pixels each.
    EXPECT_EQ(m.x, 80);
    EXPECT_EQ(m.y, 160);
    EXPECT_EQ(m.buttons, 1);
    // The same state again changes nothing and is passed over.
    send(web::mouseRecord(1, 10, 20) + web::keyRecord("a"));
    EXPECT_EQ(backend_->waitInput(now() + 1), "a");
    send(web::mouseRecord(0, 10, 20));
    EXPECT_EQ(backend_->waitInput(now() + 1), "");
    EXPECT_EQ(backend_->mouseStatus().buttons, 0);
}

TEST_F(WebBackendTest, BeepAndPrintoutAreRecordsOfTheirOwn) {
    backend_->bell();
    backend_->printoutReady("ausdruck-2026-12-22-101503.pdf");
    auto got = received();
    ASSERT_EQ(got.size(), 2u);
    // Both numbers go low byte first: 0x0320 is 800 and 0x01B7 is 439.
    EXPECT_EQ(got[0], std::string("\x05\x20\x03\xB7\x01", 5));
    EXPECT_EQ(got[1],
              "\x06\x1e"
              "ausdruck-2026-12-22-101503.pdf");
}

TEST_F(WebBackendTest, APageThatIsGoneEndsTheProgramAsAHangUp) {
    backend_->present(frame_);
    hangUp();
    // Without a changed cell the next present would have nothing to send and would not touch the
    // closed connection.
    video_[0] = 'x';
    backend_->present(frame_);  // lost, and no signal
    try {
        backend_->waitInput(now() + 5);
        FAIL() << "the wait went on";
    } catch (const ProgramExit& exit) {
        // 128 plus 1, the number of SIGHUP, as a shell reports it.
        EXPECT_EQ(exit.status, 129);
    }
    EXPECT_THROW(backend_->sleepUntil(now() + 5), ProgramExit);
}

TEST_F(WebBackendTest, TheSocketIsNotInheritedByPrograms) {
    int ends[2];
    // Made without SOCK_CLOEXEC, so the flag found below can only come from the backend.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends), 0);
    WebBackend other(ends[1]);
    EXPECT_TRUE(fcntl(ends[1], F_GETFD) & FD_CLOEXEC);
    close(ends[0]);
}

// The variable names the socket; anything else is refused with one line.
TEST(WebFrontEnd, OpensOnlyOnASeqpacketSocketOfTheMachine) {
    int seqpacket[2], stream[2], datagram[2], pipeEnds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, seqpacket), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, stream), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, datagram), 0);
    ASSERT_EQ(pipe(pipeEnds), 0);
    // First values that are no plain number, then descriptors of the wrong kind, last a number
    // expected to name no open descriptor.
    for (std::string value :
         {std::string(""), std::string("drei"), std::string("3x"), std::string("-1"),
          std::to_string(stream[0]), std::to_string(datagram[0]), std::to_string(pipeEnds[0]),
          std::string("999")}) {
        SCOPED_TRACE(value);
        setenv(kWebSocketVariable, value.c_str(), 1);
        ASSERT_TRUE(webFrontEndWanted());
        std::string error;
        EXPECT_EQ(makeWebBackend(error), nullptr);
        EXPECT_EQ(error,
                  "KALVIREN braucht für den Browser die Verbindung zu kalviren-web "
                  "(KALVIREN_WEB_FD=" +
                      value +
                      " ist kein AF_UNIX-Socket der Art SOCK_SEQPACKET): bitte über "
                      "kalviren-web starten.");
    }
    setenv(kWebSocketVariable, std::to_string(seqpacket[1]).c_str(), 1);
    std::string error;
    auto backend = makeWebBackend(error);
    EXPECT_NE(backend, nullptr) << error;
    EXPECT_FALSE(webFrontEndWanted());  // programs started from here get no front end
    // seqpacket[1] was handed to the backend and is therefore missing from the list closed below.
    backend.reset();
    for (int fd :
         {seqpacket[0], stream[0], stream[1], datagram[0], datagram[1], pipeEnds[0], pipeEnds[1]})
        close(fd);
}

}  // namespace
}  // namespace kal::platform
