/*
 * Decides whose request it is: textual addresses are brought to one 16-byte form, which the checks
 * for validity, sameness and loopback share, and applyForwarded uses those checks to replace the
 * peer and scheme of a request that came through the configured proxy. A text that does not parse
 * equals nothing, not even itself, and does not count as loopback.
 */
#include "webserver/forwarded.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace kal::web {
namespace {

using Address = std::array<unsigned char, 16>;

// IPv4 as its IPv4-mapped IPv6 form, so that both spellings compare equal.
std::optional<Address> parsed(std::string text) {
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']')
        text = text.substr(1, text.size() - 2);
    Address out{};
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        out[10] = out[11] = 0xff;
        std::memcpy(out.data() + 12, &v4, 4);
        return out;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
        std::memcpy(out.data(), &v6, 16);
        return out;
    }
    return std::nullopt;
}

std::string trimmed(const std::string& text) {
    auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

bool validAddress(const std::string& text) {
    return parsed(text).has_value();
}

bool sameAddress(const std::string& a, const std::string& b) {
    auto x = parsed(a), y = parsed(b);
    return x && y && *x == *y;
}

bool isLoopback(const std::string& address) {
    auto a = parsed(address);
    if (!a) return false;
    static constexpr Address kV6Loopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    bool mappedV4 =
        std::all_of(a->begin(), a->begin() + 10, [](unsigned char c) { return c == 0; }) &&
        (*a)[10] == 0xff && (*a)[11] == 0xff;
    return *a == kV6Loopback || (mappedV4 && (*a)[12] == 127);
}

void applyForwarded(Request& request, const std::string& proxy) {
    if (proxy.empty() || !sameAddress(request.peer, proxy)) return;
    std::string chain = request.header("x-forwarded-for");
    if (chain.empty()) return;  // the proxy's own machine asking directly
    // The proxy appends the address it saw; earlier entries are the client's own say.
    auto comma = chain.rfind(',');
    std::string last = trimmed(comma == std::string::npos ? chain : chain.substr(comma + 1));
    request.proxied = true;
    // An entry that is no address leaves the peer empty, for which isLoopback is false; keeping
    // the proxy's own address could make the request look local.
    request.peer = validAddress(last) ? last : "";
    std::string scheme = lowered(trimmed(request.header("x-forwarded-proto")));
    // Another value, or none, leaves `secure` as the caller set it.
    if (scheme == "https")
        request.secure = true;
    else if (scheme == "http")
        request.secure = false;
}

}  // namespace kal::web
