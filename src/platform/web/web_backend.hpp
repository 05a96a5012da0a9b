#pragma once
// The front end in a browser: the program speaks the browser protocol on a
// socket it inherits (AF_UNIX, SOCK_SEQPACKET: one message a record batch),
// and the server kalviren-web relays every message to the page unchanged.
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "platform/backend.hpp"
#include "platform/web/protocol.hpp"

namespace kal::platform {

class WebBackend final : public Backend {
  public:
    // Takes the socket over (closed with the backend, never inherited by
    // programs the print code runs).
    explicit WebBackend(int socket);
    ~WebBackend() override;
    WebBackend(const WebBackend&) = delete;
    WebBackend& operator=(const WebBackend&) = delete;

    void present(const Frame& frame) override;
    std::string waitInput(double deadline) override;
    void sleepUntil(double deadline) override;
    double monotonicNow() override;
    LocalTime localNow() override;
    MouseState mouseStatus() override { return mouse_; }
    void mouseMoveTo(int x, int y) override;
    void bell() override;
    BiosValues bios() override { return BiosValues{0x3D4, 16, 0x09}; }
    void printoutReady(const std::string& utf8FileName) override;

    // Inspection, for tests: how often a wait blocked in poll().
    int blockingWaits() const { return blockingWaits_; }

  private:
    void send(const std::vector<std::string>& messages);
    bool waitForSocket(int timeoutMs);
    void readMessage();
    bool takeEvent(std::string& key);
    void checkConnection() const;

    int socket_;
    web::ScreenEncoder encoder_;
    // Input not yet taken: at most kKeyBufferSize keys, and as many mouse records.
    std::deque<web::PageInput> pending_;
    std::size_t pendingKeys_ = 0, pendingMouse_ = 0;
    MouseState mouse_;
    bool hungUp_ = false;
    int blockingWaits_ = 0;
};

}  // namespace kal::platform
