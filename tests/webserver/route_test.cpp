// The server's answers to plain HTTP and its upgrade decisions, without sockets.
#include <gtest/gtest.h>

#include <set>

#include "webserver/site.hpp"

namespace kal {
namespace {

#include "support/named_cases.hpp"

using web::Request;
using web::Response;

// 64 lower-case hex digits are the form that sessionToken accepts; a token of another form would
// be read as no token.
const std::string kTokenA(64, 'a');
const std::string kTokenB(64, 'b');

// Plays the session table that route and decideUpgrade ask. A test sets room and live beforehand
// and reads askedPrintouts afterwards. Only class 0 has live sessions and printouts, so that a
// mixed-up class index shows.
struct FakeSessions : web::Sessions {
    bool room = true;
    std::set<std::string> live;
    int issued = 0;
    // Holds the names as they arrive here, after decoding, which also shows when route refused a
    // name without asking.
    std::vector<std::string> askedPrintouts;
    bool roomForSession() const override { return room; }
    bool liveSession(std::size_t classIndex, const std::string& token) const override {
        return classIndex == 0 && live.count(token);
    }
    // Gives predictable tokens, 63 zeros and a 1 for the first. They keep the length of 64 up to
    // the ninth.
    std::string newToken() override { return std::string(63, '0') + std::to_string(++issued); }
    std::optional<std::string> printout(std::size_t classIndex, const std::string& token,
                                        const std::string& name) const override {
        // The interface makes this method const, so noting the name needs the cast. That is
        // allowed as long as the object itself is not declared const.
        const_cast<FakeSessions*>(this)->askedPrintouts.push_back(name);
        if (classIndex == 0 && token == kTokenA && (name == "ausdruck-1.pdf" || name == "mü.pdf"))
            return "%PDF " + name;
        return std::nullopt;
    }
};

// The order of the classes matters: 7b is index 0, the one FakeSessions knows sessions for, and 7c
// is index 1. Neither is nameless, so "/" belongs to no class until a test replaces the list. Font
// and palette are filled with different bytes, so that one served for the other would be noticed.
web::Site testSite() {
    web::Site site;
    site.classes = {{"7b", "/srv/7b"}, {"7c", "/srv/7c"}};
    site.page = {{"index.html", "<html>"},
                 {"kalviren.js", "js"},
                 {"kalviren.css", "css"},
                 {"img/logo.png", "png"}};
    site.font = std::string(4096, '\x18');
    site.palette = std::string(48, '\x55');
    return site;
}

// Header names are in lower case, the form in which the server looks them up. The host is what
// decideUpgrade compares an Origin with.
Request get(const std::string& target, const std::string& method = "GET") {
    Request request;
    request.method = method;
    request.target = target;
    request.headers = {{"host", "schule:8080"}};
    return request;
}

// Returns the first header of that exact spelling, or an empty string if there is none. A header
// sent twice goes unnoticed here, which is why countOf exists.
std::string headerOf(const Response& response, const std::string& name) {
    for (const auto& [key, value] : response.headers)
        if (key == name) return value;
    return "";
}

int countOf(const Response& response, const std::string& name) {
    int n = 0;
    for (const auto& header : response.headers) n += header.first == name;
    return n;
}

// Called for page files, errors, redirects, added pages and refused upgrades, as these headers
// have to be on all of them.
void expectSafetyHeaders(const Response& response) {
    EXPECT_EQ(headerOf(response, "Content-Security-Policy"),
              "default-src 'self'; frame-ancestors 'none'");
    EXPECT_EQ(headerOf(response, "X-Frame-Options"), "DENY");
    EXPECT_EQ(headerOf(response, "X-Content-Type-Options"), "nosniff");
}

struct RouteCase {
    const char* name;
    const char* method;
    const char* target;
    int status;
    const char* contentType;  // "" when not checked
    const char* body;         // nullptr when not checked
};

class Routes : public testing::TestWithParam<RouteCase> {};

TEST_P(Routes, AnswerAsListedWithSafetyHeaders) {
    const RouteCase& c = GetParam();
    web::Site site = testSite();
    FakeSessions sessions;
    Response response = web::route(get(c.target, c.method), site, sessions);
    EXPECT_EQ(response.status, c.status);
    // Looks at the first character, so an empty string skips the check.
    if (*c.contentType) {
        EXPECT_EQ(headerOf(response, "Content-Type"), c.contentType);
    }
    // Only nullptr skips the check. An empty string is a real expectation, which the HEAD case
    // uses to demand that no body is sent.
    if (c.body) {
        EXPECT_EQ(response.body, c.body);
    }
    expectSafetyHeaders(response);
}

// The page files belong to the site, so each class serves the same ones under its own prefix.
// schrift.bin and palette.bin are not among them; they come from the font and palette of the site.
// "/7b" has to redirect, because relative names on the page would otherwise resolve against the
// root.
INSTANTIATE_TEST_SUITE_P(
    PageFiles, Routes,
    testing::Values(
        RouteCase{"prefix_is_index", "GET", "/7b/", 200, "text/html; charset=utf-8", "<html>"},
        RouteCase{"index_by_name", "GET", "/7b/index.html", 200, "text/html; charset=utf-8",
                  "<html>"},
        RouteCase{"script", "GET", "/7b/kalviren.js", 200, "text/javascript; charset=utf-8", "js"},
        RouteCase{"style", "GET", "/7b/kalviren.css", 200, "text/css; charset=utf-8", "css"},
        RouteCase{"file_in_folder", "GET", "/7b/img/logo.png", 200, "image/png", "png"},
        RouteCase{"query_ignored", "GET", "/7b/kalviren.js?v=3", 200, "", "js"},
        RouteCase{"other_class_same_page", "GET", "/7c/kalviren.js", 200, "", "js"},
        RouteCase{"font", "GET", "/7b/schrift.bin", 200, "application/octet-stream", nullptr},
        RouteCase{"palette", "GET", "/7b/palette.bin", 200, "application/octet-stream", nullptr},
        RouteCase{"head_has_no_body", "HEAD", "/7b/kalviren.js", 200, "", ""},
        RouteCase{"class_without_slash", "GET", "/7b", 301, "", nullptr}));

// Paths with dot segments, encoded or not, with doubled slashes or with backslashes are not tidied
// up but answered 404, even where "/7b/../7b/index.html" would lead back to a real file. A class
// name must match a whole segment, so 7bx is not 7b. A printout without a cookie gets the same 404
// as a missing file. A target that does not start with a slash is malformed and gets 400, and the
// socket path without an upgrade gets 426.
INSTANTIATE_TEST_SUITE_P(
    NothingElse, Routes,
    testing::Values(
        RouteCase{"root_without_default_class", "GET", "/", 404, "", nullptr},
        RouteCase{"missing_file", "GET", "/7b/fehlt.js", 404, "", nullptr},
        RouteCase{"folder_no_listing", "GET", "/7b/img/", 404, "", nullptr},
        RouteCase{"folder_name", "GET", "/7b/img", 404, "", nullptr},
        RouteCase{"dot_dot", "GET", "/7b/../7b/index.html", 404, "", nullptr},
        RouteCase{"dot_dot_outside", "GET", "/7b/../../etc/passwd", 404, "", nullptr},
        RouteCase{"encoded_dot_dot", "GET", "/7b/%2e%2e/%2e%2e/etc/passwd", 404, "", nullptr},
        RouteCase{"encoded_slash", "GET", "/7b/..%2f..%2fetc%2fpasswd", 404, "", nullptr},
        RouteCase{"double_slash", "GET", "/7b//index.html", 404, "", nullptr},
        RouteCase{"dot_segment", "GET", "/7b/./index.html", 404, "", nullptr},
        RouteCase{"absolute_file", "GET", "/etc/passwd", 404, "", nullptr},
        RouteCase{"unknown_class", "GET", "/7d/", 404, "", nullptr},
        RouteCase{"class_name_prefix", "GET", "/7bx/index.html", 404, "", nullptr},
        RouteCase{"trailing_slash_on_file", "GET", "/7b/index.html/", 404, "", nullptr},
        RouteCase{"backslash", "GET", "/7b/..\\..\\etc\\passwd", 404, "", nullptr},
        RouteCase{"printout_without_cookie", "GET", "/7b/ausdruck/ausdruck-1.pdf", 404, "",
                  nullptr},
        RouteCase{"socket_without_upgrade", "GET", "/7b/ws", 426, "", nullptr},
        RouteCase{"empty_target", "GET", "", 400, "", nullptr},
        RouteCase{"relative_target", "GET", "7b/index.html", 400, "", nullptr},
        RouteCase{"absolute_form", "GET", "http://schule:8080/7b/", 400, "", nullptr}));

// TRACE asks for "/", which would be 404 for GET; the 405 shows that the method is judged before
// the path.
INSTANTIATE_TEST_SUITE_P(
    OnlyGetAndHead, Routes,
    testing::Values(RouteCase{"post", "POST", "/7b/", 405, "", nullptr},
                    RouteCase{"put", "PUT", "/7b/index.html", 405, "", nullptr},
                    RouteCase{"delete", "DELETE", "/7b/kalviren.js", 405, "", nullptr},
                    RouteCase{"options", "OPTIONS", "/7b/", 405, "", nullptr},
                    RouteCase{"trace", "TRACE", "/", 405, "", nullptr}));

TEST(Route, HeadGivesTheLengthOfTheBodyItLeavesOut) {
    web::Site site = testSite();
    FakeSessions sessions;
    Response response = web::route(get("/7b/kalviren.css", "HEAD"), site, sessions);
    // The file holds "css", so the length is 3 although the body is left out. The count guards
    // against a second length, computed from the empty body.
    EXPECT_EQ(headerOf(response, "Content-Length"), "3");
    EXPECT_EQ(countOf(response, "Content-Length"), 1);
}

TEST(Route, RefusedMethodNamesTheAllowedOnes) {
    web::Site site = testSite();
    FakeSessions sessions;
    EXPECT_EQ(headerOf(web::route(get("/7b/", "POST"), site, sessions), "Allow"), "GET, HEAD");
}

TEST(Route, ClassWithoutSlashMovesToItsPrefix) {
    web::Site site = testSite();
    FakeSessions sessions;
    EXPECT_EQ(headerOf(web::route(get("/7c"), site, sessions), "Location"), "/7c/");
}

TEST(Route, FontAndPaletteAreTheSitesBytes) {
    web::Site site = testSite();
    FakeSessions sessions;
    EXPECT_EQ(web::route(get("/7b/schrift.bin"), site, sessions).body, site.font);
    EXPECT_EQ(web::route(get("/7b/palette.bin"), site, sessions).body, site.palette);
}

TEST(Route, DefaultClassLivesAtTheRoot) {
    web::Site site = testSite();
    // The class with the empty name takes over the root, so its files need no prefix. With the
    // list replaced, 7b is no longer a class and "/7b/" is just an unknown path.
    site.classes = {{"", "/srv/klasse"}};
    FakeSessions sessions;
    EXPECT_EQ(web::route(get("/"), site, sessions).body, "<html>");
    EXPECT_EQ(web::route(get("/kalviren.js"), site, sessions).body, "js");
    EXPECT_EQ(web::route(get("/7b/"), site, sessions).status, 404);
}

// The cookie

TEST(SessionCookie, PageWithoutCookieGetsAStrictHttpOnlyOneForItsClass) {
    web::Site site = testSite();
    FakeSessions sessions;
    Response response = web::route(get("/7b/"), site, sessions);
    // Counted first, since headerOf would show only the first of several cookies.
    ASSERT_EQ(countOf(response, "Set-Cookie"), 1);
    // The path limits the cookie to its class, so a browser does not send the one of /7b/ to /7c/
    // and can hold a session in each.
    EXPECT_EQ(headerOf(response, "Set-Cookie"),
              "kalviren=" + std::string(63, '0') + "1; Path=/7b/; HttpOnly; SameSite=Strict");
}

TEST(SessionCookie, OverHttpsTheCookieIsSecure) {
    web::Site site = testSite();
    FakeSessions sessions;
    Request request = get("/7b/");
    // This is the field that applyForwarded sets for https through the proxy.
    request.secure = true;
    EXPECT_TRUE(headerOf(web::route(request, site, sessions), "Set-Cookie").ends_with("; Secure"));
}

TEST(SessionCookie, DefaultClassCookieCoversTheRoot) {
    web::Site site = testSite();
    site.classes = {{"", "/srv/klasse"}};
    FakeSessions sessions;
    // The semicolon after the slash makes sure that the path is the root alone and not the start
    // of a longer one.
    EXPECT_NE(headerOf(web::route(get("/"), site, sessions), "Set-Cookie").find("; Path=/;"),
              std::string::npos);
}

TEST(SessionCookie, LiveSessionKeepsItsCookieAndAnUnknownOneIsReplaced) {
    web::Site site = testSite();
    FakeSessions sessions;
    sessions.live = {kTokenA};
    Request live = get("/7b/");
    // The token has to be found behind another cookie. It is live, so no new one is set, and
    // loading the page again keeps the session.
    live.headers.emplace_back("cookie", "andere=1; kalviren=" + kTokenA);
    EXPECT_EQ(countOf(web::route(live, site, sessions), "Set-Cookie"), 0);
    Request unknown = get("/7b/");
    // Well-formed but not in live, as after a session has ended; the page replaces it with a new
    // token.
    unknown.headers.emplace_back("cookie", "kalviren=" + kTokenB);
    EXPECT_EQ(countOf(web::route(unknown, site, sessions), "Set-Cookie"), 1);
    // Only the page sets it, not its other files.
    EXPECT_EQ(countOf(web::route(get("/7b/kalviren.js"), site, sessions), "Set-Cookie"), 0);
}

TEST(SessionCookie, TokenIsReadOnlyInItsOwnForm) {
    auto token = [](const std::string& cookie) {
        Request request = get("/7b/");
        request.headers.emplace_back("cookie", cookie);
        return web::sessionToken(request);
    };
    EXPECT_EQ(token("kalviren=" + kTokenA), kTokenA);
    // Cookies are split at the semicolon, with or without a blank after it.
    EXPECT_EQ(token("a=b;kalviren=" + kTokenA + "; c=d"), kTokenA);
    // The cookie's name has to match as a whole, not just at its end.
    EXPECT_EQ(token("xkalviren=" + kTokenA), "");
    // One digit short, 63 instead of 64. The next two have the right length but use an upper-case
    // digit and a letter that is no hex digit.
    EXPECT_EQ(token("kalviren=" + kTokenA.substr(1)), "");
    EXPECT_EQ(token("kalviren=" + std::string(64, 'A')), "");
    EXPECT_EQ(token("kalviren=" + std::string(64, 'g')), "");
}

// Room and printouts

TEST(RoomCheck, FreeWhileThereIsRoomElse503WithTheGermanMessage) {
    web::Site site = testSite();
    FakeSessions sessions;
    Response free = web::route(get("/7b/platz"), site, sessions);
    EXPECT_EQ(free.status, 200);
    EXPECT_EQ(free.body, "frei\n");
    // The same site and sessions are asked again, so the answer follows the room at the time of
    // the request.
    sessions.room = false;
    Response full = web::route(get("/7b/platz"), site, sessions);
    EXPECT_EQ(full.status, 503);
    EXPECT_EQ(full.body, std::string(web::kNoRoomText) + "\n");
    // Room can come free at any moment, so the answer must not be kept in a cache and shown later.
    EXPECT_EQ(headerOf(full, "Cache-Control"), "no-store");
}

TEST(Printout, OnlyTheAnnouncingSessionGetsItAsAnAttachment) {
    web::Site site = testSite();
    FakeSessions sessions;
    Request own = get("/7b/ausdruck/ausdruck-1.pdf");
    own.headers.emplace_back("cookie", "kalviren=" + kTokenA);
    Response response = web::route(own, site, sessions);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "%PDF ausdruck-1.pdf");
    EXPECT_EQ(headerOf(response, "Content-Type"), "application/pdf");
    EXPECT_EQ(headerOf(response, "Content-Disposition"),
              "attachment; filename=\"ausdruck-1.pdf\"; filename*=UTF-8''ausdruck-1.pdf");
    // The cookie was added last, so back() replaces just the token and leaves the rest of the
    // request as it was.
    Request other = own;
    other.headers.back().second = "kalviren=" + kTokenB;
    EXPECT_EQ(web::route(other, site, sessions).status, 404);
    // The token is the right one, but the path leads to class 1, where it owns nothing. The
    // cookie's path is a matter for the browser; the server checks the class itself.
    Request otherClass = own;
    otherClass.target = "/7c/ausdruck/ausdruck-1.pdf";
    EXPECT_EQ(web::route(otherClass, site, sessions).status, 404);
}

TEST(Printout, NameIsPercentDecodedAndAnUmlautKeptInTheHeader) {
    web::Site site = testSite();
    FakeSessions sessions;
    // %C3%BC are the two UTF-8 bytes of ü. The session is asked for the decoded name, while the
    // plain filename in the header gets one underscore for each byte, "m__.pdf", and filename*
    // carries the exact name.
    Request request = get("/7b/ausdruck/m%C3%BC.pdf");
    request.headers.emplace_back("cookie", "kalviren=" + kTokenA);
    Response response = web::route(request, site, sessions);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(headerOf(response, "Content-Disposition"),
              "attachment; filename=\"m__.pdf\"; filename*=UTF-8''m%C3%BC.pdf");
    Request broken = request;
    broken.target = "/7b/ausdruck/a%00.pdf";
    EXPECT_EQ(web::route(broken, site, sessions).status, 404);
    // Only the first name arrived: the one with the encoded zero byte was refused before the
    // session was asked.
    EXPECT_EQ(sessions.askedPrintouts, std::vector<std::string>{"mü.pdf"});
}

// Pages added beside (the teacher's) and the server's own

TEST(AddedPages, ClassPageGetsItsPathWithTheClassAndServerPageItsOwn) {
    web::Site site = testSite();
    std::vector<std::string> seen;
    // The handler writes to seen by reference, so seen must stay alive as long as the site may
    // call it.
    site.classPages["lehrer"] = [&](const Request& request, const web::ClassSetting& setting) {
        seen.push_back(setting.name + " " + request.target);
        return Response{200, {}, "lehrer"};
    };
    site.serverPages["/status"] = [](const Request&) { return Response{200, {}, "status"}; };
    FakeSessions sessions;
    Response teacher = web::route(get("/7c/lehrer/liste"), site, sessions);
    EXPECT_EQ(teacher.body, "lehrer");
    expectSafetyHeaders(teacher);
    EXPECT_EQ(web::route(get("/7b/lehrer"), site, sessions).body, "lehrer");
    // The handler gets the target whole, with the class prefix still on it, and the class beside
    // it. It is called for the path itself as well as for paths below it.
    EXPECT_EQ(seen, (std::vector<std::string>{"7c /7c/lehrer/liste", "7b /7b/lehrer"}));
    EXPECT_EQ(web::route(get("/status"), site, sessions).body, "status");
    // The name has to match a whole segment: "lehrerin" starts with "lehrer" but is not that page.
    EXPECT_EQ(web::route(get("/7b/lehrerin"), site, sessions).status, 404);
    // A class page takes its own forms; nothing else takes a POST.
    EXPECT_EQ(web::route(get("/7b/lehrer/anmelden", "POST"), site, sessions).body, "lehrer");
    // A POST outside a class page is refused for its method, so this is 405 where the GET above
    // gave 404.
    EXPECT_EQ(web::route(get("/7b/lehrerin", "POST"), site, sessions).status, 405);
    EXPECT_EQ(web::route(get("/7b/lehrer", "PUT"), site, sessions).status, 405);
    // A class closed by a reload of the settings keeps its data to itself.
    site.classes[0].open = false;
    // Emptied so that the check below speaks only of the request to the closed class: the 404 must
    // come without the handler being called.
    seen.clear();
    EXPECT_EQ(web::route(get("/7b/lehrer"), site, sessions).status, 404);
    EXPECT_TRUE(seen.empty());
}

// The WebSocket upgrade

struct UpgradeCase {
    const char* name;
    const char* target;
    const char* origin;  // nullptr: no Origin header
    bool room;
    // Sends the cookie of the session that is live in class 0, as a browser coming back would.
    bool liveCookie;
    int refusal;  // 0 when accepted
};

class Upgrades : public testing::TestWithParam<UpgradeCase> {};

TEST_P(Upgrades, DecidedAsListed) {
    const UpgradeCase& c = GetParam();
    web::Site site = testSite();
    FakeSessions sessions;
    sessions.room = c.room;
    sessions.live = {kTokenA};
    Request request = get(c.target);
    if (c.origin) request.headers.emplace_back("origin", c.origin);
    if (c.liveCookie) request.headers.emplace_back("cookie", "kalviren=" + kTokenA);
    web::Upgrade upgrade = web::decideUpgrade(request, site, sessions);
    EXPECT_EQ(upgrade.accepted, c.refusal == 0);
    // The refusal carries an answer only when the upgrade is turned down, so its status and
    // headers are checked only then.
    if (c.refusal) {
        EXPECT_EQ(upgrade.refusal.status, c.refusal);
        expectSafetyHeaders(upgrade.refusal);
    }
}

// The Origin must be http or https followed by exactly the Host of the request, "schule:8080",
// with upper and lower case alike. A comparison of the beginning alone would let
// "schule:8080.boese.example" through. A missing Origin is refused like a foreign one. On a full
// server a live cookie is still accepted, because that session already has its place and needs no
// new one.
INSTANTIATE_TEST_SUITE_P(
    OriginRoomAndPlace, Upgrades,
    testing::Values(
        UpgradeCase{"same_origin", "/7b/ws", "http://schule:8080", true, false, 0},
        UpgradeCase{"same_origin_https", "/7b/ws", "https://schule:8080", true, false, 0},
        UpgradeCase{"origin_in_other_case", "/7b/ws", "http://SCHULE:8080", true, false, 0},
        UpgradeCase{"foreign_origin", "/7b/ws", "http://boese.example", true, false, 403},
        UpgradeCase{"other_port", "/7b/ws", "http://schule:8081", true, false, 403},
        UpgradeCase{"longer_host", "/7b/ws", "http://schule:8080.boese.example", true, false, 403},
        UpgradeCase{"other_scheme", "/7b/ws", "ftp://schule:8080", true, false, 403},
        UpgradeCase{"null_origin", "/7b/ws", "null", true, false, 403},
        UpgradeCase{"no_origin", "/7b/ws", nullptr, true, false, 403},
        UpgradeCase{"full", "/7b/ws", "http://schule:8080", false, false, 503},
        UpgradeCase{"full_but_coming_back", "/7b/ws", "http://schule:8080", false, true, 0},
        UpgradeCase{"not_the_socket", "/7b/index.html", "http://schule:8080", true, false, 404},
        UpgradeCase{"no_class", "/ws", "http://schule:8080", true, false, 404}));

TEST(Upgrade, FullServerSaysSoInGerman) {
    web::Site site = testSite();
    FakeSessions sessions;
    sessions.room = false;
    Request request = get("/7b/ws");
    request.headers.emplace_back("origin", "http://schule:8080");
    // The same text and line end as the answer of /7b/platz, so a page can show either one.
    EXPECT_EQ(web::decideUpgrade(request, site, sessions).refusal.body,
              std::string(web::kNoRoomText) + "\n");
}

TEST(Upgrade, ClassOfTheSocketIsTheOneOfItsPath) {
    web::Site site = testSite();
    FakeSessions sessions;
    // The query is not part of the path and must not keep the socket from being found.
    Request request = get("/7c/ws?x=1");
    request.headers.emplace_back("origin", "http://schule:8080");
    web::Upgrade upgrade = web::decideUpgrade(request, site, sessions);
    ASSERT_TRUE(upgrade.accepted);
    // 7c is the second class of testSite; a server that took the first class for each socket would
    // give 0.
    EXPECT_EQ(upgrade.classIndex, 1u);
}

}  // namespace
}  // namespace kal
