#pragma once
// The web front end as main sees it: wanted when the environment names the
// socket to the server in KALVIREN_WEB_FD.
#include <memory>
#include <string>

#include "platform/backend.hpp"

namespace kal::platform {

inline constexpr const char* kWebSocketVariable = "KALVIREN_WEB_FD";

bool webFrontEndWanted();

// The backend on the socket the variable names; null with a German one-line
// message (UTF-8) in `error` when it names no AF_UNIX SOCK_SEQPACKET socket.
std::unique_ptr<Backend> makeWebBackend(std::string& error);

}  // namespace kal::platform
