/*
 * Checks when the X-Forwarded headers may change a request, and which addresses count as loopback.
 * applyForwarded works on the Request in place: if the peer is the given proxy and a forwarded
 * address is there, it replaces the peer and sets proxied, and secure follows the forwarded
 * scheme. Otherwise peer, secure and proxied stay as they were.
 */
#include "webserver/forwarded.hpp"

#include <gtest/gtest.h>

namespace kal::web {
namespace {

#include "support/named_cases.hpp"

struct ForwardCase {
    const char* name;
    const char* peer;
    const char* forwardedFor;  // nullptr: no header
    const char* proto;         // nullptr: no header
    const char* expectedPeer;
    bool secure, proxied;
};

class Forwarded : public ::testing::TestWithParam<ForwardCase> {};

TEST_P(Forwarded, IsBelievedOnlyFromTheProxy) {
    const auto& c = GetParam();
    Request request;
    request.peer = c.peer;
    if (c.forwardedFor) request.headers.emplace_back("x-forwarded-for", c.forwardedFor);
    if (c.proto) request.headers.emplace_back("x-forwarded-proto", c.proto);
    applyForwarded(request, "127.0.0.1");
    EXPECT_EQ(request.peer, c.expectedPeer);
    EXPECT_EQ(request.secure, c.secure);
    EXPECT_EQ(request.proxied, c.proxied);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, Forwarded,
    ::testing::Values(
        ForwardCase{"FromTheProxy", "127.0.0.1", "10.1.2.3", "https", "10.1.2.3", true, true},
        ForwardCase{"FromTheProxyAsMappedIpv4", "::ffff:127.0.0.1", "10.1.2.3", "https", "10.1.2.3",
                    true, true},
        ForwardCase{"PlainHttpThroughTheProxy", "127.0.0.1", "10.1.2.3", "http", "10.1.2.3", false,
                    true},
        ForwardCase{"TheProxysEntryIsTheLast", "127.0.0.1", "127.0.0.1, 10.1.2.3", "HTTPS",
                    "10.1.2.3", true, true},
        ForwardCase{"FromAnyoneElse", "10.9.9.9", "127.0.0.1", "https", "10.9.9.9", false, false},
        ForwardCase{"OtherLoopbackIsNotTheProxy", "127.0.0.2", "10.1.2.3", "https", "127.0.0.2",
                    false, false},
        ForwardCase{"TheProxyMachineAskingDirectly", "127.0.0.1", nullptr, "https", "127.0.0.1",
                    false, false},
        ForwardCase{"AGarbledAddressNamesNoOne", "127.0.0.1", "127.0.0.1, nicht-da", nullptr, "",
                    false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Forwarded, WithoutAProxyNothingIsBelieved) {
    Request request;
    request.peer = "127.0.0.1";
    request.headers = {{"x-forwarded-for", "10.1.2.3"}, {"x-forwarded-proto", "https"}};
    applyForwarded(request, "");
    EXPECT_EQ(request.peer, "127.0.0.1");
    EXPECT_FALSE(request.secure);
    EXPECT_FALSE(request.proxied);
}

TEST(Addresses, LoopbackIsTheMachineItself) {
    // The whole 127 block counts, also in brackets or mapped into IPv6. "localhost" is a name, not
    // an address, and is not looked up.
    for (const char* yes : {"127.0.0.1", "127.8.9.10", "::1", "::ffff:127.0.0.1", "[::1]"})
        EXPECT_TRUE(isLoopback(yes)) << yes;
    for (const char* no : {"10.0.0.1", "128.0.0.1", "::2", "::ffff:10.0.0.1", "", "localhost"})
        EXPECT_FALSE(isLoopback(no)) << no;
}

}  // namespace
}  // namespace kal::web
