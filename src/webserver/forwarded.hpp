#pragma once
// Who a request comes from when a proxy (nginx with the school's
// certificate) stands in front of the server. Its X-Forwarded-For and
// X-Forwarded-Proto are believed only when the connection itself comes from
// the configured proxy; anyone else could write them.
#include <string>

#include "webserver/http.hpp"

namespace kal::web {

// `request.peer` holds the connection's own address on entry. A request
// from `proxy` (an address; empty: no proxy) that carries X-Forwarded-For is
// `proxied`: its peer becomes the last address there (the one the proxy
// saw), and `secure` follows X-Forwarded-Proto.
void applyForwarded(Request& request, const std::string& proxy);

// Whether two textual addresses are one (IPv4 also as ::ffff:a.b.c.d).
bool sameAddress(const std::string& a, const std::string& b);
// 127.0.0.0/8 or ::1 (also as ::ffff:127.x.y.z).
bool isLoopback(const std::string& address);
// Whether `text` is an IPv4 or IPv6 address.
bool validAddress(const std::string& text);

}  // namespace kal::web
