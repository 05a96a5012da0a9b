// The real server process with the stand-in program behind it: sessions, the
// guards of its sockets, and what a program process is given.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <set>

#include "platform/web/protocol.hpp"
#include "webserver/server_run.hpp"

namespace kal {
namespace {

#include "support/named_cases.hpp"

using namespace test;
using namespace std::string_literals;

const std::string kNoticeTakenOver =
    "\xF0\x01"s
    "Diese Sitzung ist jetzt in einem anderen Fenster geöffnet.";
const std::string kNoticeEnded =
    "\xF0\x02"s
    "Das Programm ist beendet.";
const std::string kNoticeFailed =
    "\xF0\x03"s
    "Das Programm wurde unerwartet beendet.";

std::string keys(const std::string& text) {
    std::string out;
    for (char c : text) out += std::string("\x10") + c;
    return out;
}

struct Served {
    ClassDirectory klasse;
    ServerProcess server;
    explicit Served(std::vector<std::string> args = {}, std::vector<std::string> env = {})
        : server(withClass(std::move(args)), std::move(env)) {}
    std::vector<std::string> withClass(std::vector<std::string> args) {
        args.push_back("--klasse");
        args.push_back("7b=" + klasse.path().string());
        return args;
    }
    unsigned short port() const { return server.port(); }
    PageClient page(const std::string& token = "") {
        return PageClient(port(), "/7b/ws", {token, std::nullopt});
    }
    std::string token() { return pageToken(port(), "/7b/"); }
};

TEST(Server, SaysWhereItListensAndServesThePage) {
    Served served;
    EXPECT_EQ(served.server.line(),
              "kalviren-web: http://127.0.0.1:" + std::to_string(served.port()) + "/");
    HttpResult page = httpGet(served.port(), "/7b/");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.body, fileText(std::string(KAL_TEST_PAGE_DIR) + "/index.html"));
    EXPECT_EQ(page.header("Content-Security-Policy"), "default-src 'self'; frame-ancestors 'none'");
    std::string cookie = page.header(http::field::set_cookie);
    EXPECT_TRUE(cookie.starts_with("kalviren=")) << cookie;
    EXPECT_NE(cookie.find("; Path=/7b/; HttpOnly; SameSite=Strict"), std::string::npos) << cookie;
    EXPECT_EQ(cookie.find("Secure"), std::string::npos);
    EXPECT_EQ(httpGet(served.port(), "/7b/schrift.bin").body.size(), 4096u);
    EXPECT_EQ(httpGet(served.port(), "/7b/palette.bin").body.size(), 48u);
    EXPECT_EQ(httpGet(served.port(), "/7b/../../etc/passwd").status, 404);
}

TEST(Server, TwoPagesGetDifferentRandomTokens) {
    Served served;
    std::string a = served.token(), b = served.token();
    EXPECT_EQ(a.size(), 64u);
    EXPECT_NE(a, b);
}

// Origin

struct OriginCase {
    const char* name;
    const char* origin;  // "" for none
};

class ForeignOrigins : public testing::TestWithParam<OriginCase> {};

TEST_P(ForeignOrigins, Get403AndStartNoProgram) {
    Served served;
    PageClient page(served.port(), "/7b/ws", {served.token(), GetParam().origin});
    EXPECT_EQ(page.refusedWith(), 403);
    EXPECT_FALSE(page.open());
    EXPECT_TRUE(served.server.programs().empty());
    // The same page from its own origin does start one.
    PageClient own = served.page();
    EXPECT_TRUE(own.open());
    EXPECT_GT(own.programPid(), 0);
    EXPECT_EQ(served.server.programs().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Upgrade, ForeignOrigins,
                         testing::Values(OriginCase{"other_site", "http://boese.example"},
                                         OriginCase{"other_port", "http://127.0.0.1:1"},
                                         OriginCase{"null", "null"}, OriginCase{"none", ""}));

// Message size and key rate

TEST(PageGuards, MessageOver4KiBEndsThePageAndNeverReachesTheProgram) {
    Served served;
    std::string token = served.token();
    {
        PageClient page = served.page(token);
        ASSERT_GT(page.programPid(), 0);
        page.send(
            "\x10"
            "A" +
            std::string(4094, '\0'));  // 4096 bytes: fine
        EXPECT_EQ(page.screen(), "A");
        page.send(
            "\x10"
            "Z" +
            std::string(4095, '\0'));
        EXPECT_TRUE(page.waitClosed());
    }
    PageClient back = served.page(token);
    EXPECT_EQ(back.screen(), "A");
}

TEST(PageGuards, KeysOverTheRateAreDropped) {
    Served served;
    PageClient page = served.page(served.token());
    ASSERT_GT(page.programPid(), 0);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) page.send(keys(std::string(200, 'k')));
    // The whole-screen request costs a key too: ask until one gets through.
    std::optional<std::string> kept;
    ASSERT_TRUE(eventually(
        [&] {
            page.send("\x13");
            auto answer = page.nextStartingWith("Fscreen=", 200ms);
            if (answer) kept = answer->substr(8);
            return kept.has_value();
        },
        10s));
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(kept->size(), 80u);
    EXPECT_LE(static_cast<double>(kept->size()), 80 + 40 * seconds + 1);
    EXPECT_LT(kept->size(), 1000u);
}

TEST(PageGuards, ProgramMessagesReachThePageWholeAndUnchanged) {
    Served served;
    PageClient page = served.page(served.token());
    ASSERT_GT(page.programPid(), 0);
    page.send(keys("w"));
    auto big = page.nextStartingWith("W");
    ASSERT_TRUE(big);
    EXPECT_EQ(*big, "W" + std::string(99999, 'w'));
}

// Room

TEST(Room, PastTheCapA503WithTheGermanMessageAndNoProgram) {
    Served served({"--sitzungen", "1"});
    EXPECT_EQ(httpGet(served.port(), "/7b/platz").body, "frei\n");
    std::string token = served.token();
    PageClient first = served.page(token);
    ASSERT_GT(first.programPid(), 0);
    HttpResult full = httpGet(served.port(), "/7b/platz");
    EXPECT_EQ(full.status, 503);
    EXPECT_NE(full.body.find("alle Plätze belegt"), std::string::npos) << full.body;
    PageClient second = served.page(served.token());
    EXPECT_EQ(second.refusedWith(), 503);
    EXPECT_EQ(second.refusalBody(), full.body);
    EXPECT_EQ(served.server.programs().size(), 1u);
    // Its own page still comes back.
    PageClient again = served.page(token);
    EXPECT_TRUE(again.open());
    EXPECT_EQ(again.screen(), "");
}

// Slow and silent connections

struct OversizedCase {
    const char* name;
    std::string request;
    int status;
};

class Oversized : public ::testing::TestWithParam<OversizedCase> {};

// The answer comes whole before the server closes; the page never gets a bare reset.
TEST_P(Oversized, RequestGetsAGermanRefusalAndStartsNoProgram) {
    Served served;
    net::io_context io;
    tcp::socket socket = connectTo(io, served.port());
    net::write(socket, net::buffer(GetParam().request));
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    beast::error_code ec;
    http::read(socket, buffer, response, ec);
    ASSERT_FALSE(ec) << ec.message();
    EXPECT_EQ(static_cast<int>(response.result_int()), GetParam().status);
    EXPECT_EQ(response.body(), "Die Anfrage ist zu groß.\n");
    EXPECT_EQ(response["X-Content-Type-Options"], "nosniff");
    EXPECT_TRUE(served.server.programs().empty());
}

std::string manyHeaders() {
    std::string headers;
    for (int i = 0; i < 1000; ++i) headers += "X-Feld-" + std::to_string(i) + ": ja\r\n";
    return headers;
}

INSTANTIATE_TEST_SUITE_P(
    Server, Oversized,
    ::testing::Values(
        OversizedCase{
            "BodyOver4KiB",
            "POST /7b/lehrer/anmelden HTTP/1.1\r\nHost: x\r\nContent-Length: 20000\r\n\r\n" +
                std::string(20000, 'a'),
            413},
        OversizedCase{"HeadersOver8KiB",
                      "GET /7b/ HTTP/1.1\r\nHost: x\r\n" + manyHeaders() + "\r\n", 431}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SlowClients, UnfinishedRequestIsDroppedAfterTenSecondsAndStartsNoProgram) {
    Served served;
    net::io_context io;
    tcp::socket silent = connectTo(io, served.port());
    tcp::socket halfway = connectTo(io, served.port());
    std::string part = "GET /7b/ws HTTP/1.1\r\nHost: " + served.server.host() +
                       "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n";
    net::write(halfway, net::buffer(part));
    auto start = std::chrono::steady_clock::now();
    for (tcp::socket* socket : {&silent, &halfway}) {
        char c;
        beast::error_code ec;
        socket->read_some(net::buffer(&c, 1), ec);  // ends at the server's close (or 10 s + 10 s)
        EXPECT_TRUE(ec == net::error::eof || ec == net::error::connection_reset) << ec.message();
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(seconds, 9.0);
    EXPECT_LE(seconds, 13.0);
    EXPECT_TRUE(served.server.programs().empty());
}

TEST(SlowClients, PingArrivesWithinTheIntervalAndASilentPageIsDropped) {
    Served served({"--ping", "1"});
    PageClient page = served.page(served.token());
    ASSERT_GT(page.programPid(), 0);
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(eventually(
        [&] {
            page.idle(50ms);
            return page.pings().size() >= 2;
        },
        5s));
    EXPECT_LE(page.pings()[0] - start, 1500ms);
    EXPECT_TRUE(page.open());  // answered pings keep it

    PageClient deaf = served.page(served.token());
    ASSERT_TRUE(deaf.open());
    std::this_thread::sleep_for(3500ms);  // reads nothing, so answers no ping
    EXPECT_TRUE(deaf.waitClosed(1s));
    EXPECT_TRUE(page.open());
}

// Program ends

struct EndCase {
    const char* name;
    const char* key;  // "" to kill the program from outside
    const std::string* notice;
};

class ProgramEnds : public testing::TestWithParam<EndCase> {};

TEST_P(ProgramEnds, TellItsPageAndLeaveTheServerAndOtherSessionsRunning) {
    Served served;
    PageClient ending = served.page(served.token());
    PageClient other = served.page(served.token());
    pid_t pid = ending.programPid();
    ASSERT_GT(pid, 0);
    ASSERT_GT(other.programPid(), 0);
    if (*GetParam().key)
        ending.send(keys(GetParam().key));
    else
        kill(pid, SIGKILL);
    EXPECT_EQ(ending.next(), *GetParam().notice);
    EXPECT_TRUE(ending.waitClosed());
    EXPECT_TRUE(served.server.running());
    EXPECT_EQ(other.screen(), "");
    PageClient next = served.page(served.token());
    EXPECT_GT(next.programPid(), 0);
    EXPECT_EQ(served.server.programs().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Notices, ProgramEnds,
                         testing::Values(EndCase{"normal_end", "#", &kNoticeEnded},
                                         EndCase{"nonzero_status", "$", &kNoticeFailed},
                                         EndCase{"crash", "!", &kNoticeFailed},
                                         EndCase{"killed", "", &kNoticeFailed}));

TEST(ProgramEnds, TokenOfAnEndedProgramStartsAFreshOne) {
    Served served;
    std::string token = served.token();
    PageClient page = served.page(token);
    pid_t first = page.programPid();
    page.send(keys("#"));
    ASSERT_TRUE(page.waitClosed());
    PageClient again = served.page(token);
    pid_t second = again.programPid();
    EXPECT_GT(second, 0);
    EXPECT_NE(second, first);
}

// What a program gets

std::string limitLine(const std::string& limits, const std::string& name) {
    auto at = limits.find(name);
    if (at == std::string::npos) return "";
    std::string line = limits.substr(at, limits.find('\n', at) - at);
    std::istringstream fields(line.substr(name.size()));
    std::string soft, hard;
    fields >> soft >> hard;
    return soft + " " + hard;
}

TEST(ProgramProcess, RunsInTheClassWithLimitsAFixedEnvironmentAndOnlyItsSocket) {
    Served served({"--sitzungen", "10"}, {"GEHEIM=1", "HOME=/root", "LANG=de_DE.ISO-8859-1"});
    PageClient page = served.page(served.token());
    pid_t pid = page.programPid();
    ASSERT_GT(pid, 0);
    std::string proc = "/proc/" + std::to_string(pid);

    EXPECT_EQ(std::filesystem::read_symlink(proc + "/cwd"), served.klasse.path());
    std::string environ = fileText(proc + "/environ");
    std::vector<std::string> entries;
    for (std::size_t at = 0; at < environ.size();) {
        std::size_t end = environ.find('\0', at);
        entries.push_back(environ.substr(at, end - at));
        at = end + 1;
    }
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"HOME=" + served.klasse.path().string(),
                                                 "KALVIREN_WEB_FD=3", "LANG=C.UTF-8",
                                                 "PATH=/usr/bin:/bin"}));

    std::set<int> fds;
    for (const auto& entry : std::filesystem::directory_iterator(proc + "/fd"))
        fds.insert(std::stoi(entry.path().filename()));
    EXPECT_EQ(fds, (std::set<int>{0, 1, 2, 3}));
    EXPECT_EQ(std::filesystem::read_symlink(proc + "/fd/0"), "/dev/null");
    EXPECT_EQ(std::filesystem::read_symlink(proc + "/fd/1"), "/dev/null");
    EXPECT_TRUE(std::filesystem::read_symlink(proc + "/fd/3").string().starts_with("socket:"));

    std::string limits = fileText(proc + "/limits");
    EXPECT_EQ(limitLine(limits, "Max cpu time"), "14400 14400");
    EXPECT_EQ(limitLine(limits, "Max file size"), "268435456 268435456");
    EXPECT_EQ(limitLine(limits, "Max processes"), "84 84");
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(limitLine(limits, "Max address space"), "1073741824 1073741824");
#endif
}

// Sessions across pages

TEST(Sessions, ReloadComesBackToTheSameProgramAndGetsTheWholeScreen) {
    Served served;
    std::string token = served.token();
    pid_t pid;
    {
        PageClient page = served.page(token);
        pid = page.programPid();
        ASSERT_GT(pid, 0);
        page.send(keys("Müller"));
        EXPECT_EQ(page.screen(), "Müller");
        page.close();
    }
    PageClient back = served.page(token);
    EXPECT_EQ(back.screen(), "Müller");
    EXPECT_EQ(served.server.programs(), std::vector<pid_t>{pid});
    // Its page is the one cookie the server keeps for it.
    EXPECT_TRUE(httpGet(served.port(), "/7b/", token).header(http::field::set_cookie).empty());
}

TEST(Sessions, SecondPageTakesOverAndTheFirstIsToldSo) {
    Served served;
    std::string token = served.token();
    PageClient first = served.page(token);
    ASSERT_GT(first.programPid(), 0);
    first.send(keys("ab"));
    EXPECT_EQ(first.screen(), "ab");
    PageClient second = served.page(token);
    EXPECT_EQ(first.next(), kNoticeTakenOver);
    EXPECT_TRUE(first.waitClosed());
    EXPECT_EQ(second.screen(), "ab");
    EXPECT_EQ(served.server.programs().size(), 1u);
}

TEST(Sessions, TokenTheServerDidNotHandOutNamesNoSession) {
    Served served;
    std::string chosen(64, 'c');
    PageClient page = served.page(chosen);
    ASSERT_GT(page.programPid(), 0);
    page.send(keys("x"));
    EXPECT_EQ(page.screen(), "x");
    page.close();
    PageClient again = served.page(chosen);
    ASSERT_GT(again.programPid(), 0);  // a program of its own
    EXPECT_EQ(again.screen(), "");
}

TEST(Sessions, HoldTimeOverEndsTheDetachedProgramAsAtAHangUp) {
    Served served({"--halten", "1s"});
    std::string token = served.token();
    pid_t pid;
    {
        PageClient page = served.page(token);
        pid = page.programPid();
        ASSERT_GT(pid, 0);
        page.close();
    }
    EXPECT_FALSE(processGone(pid));
    EXPECT_TRUE(eventually([&] { return served.server.programs().empty(); }, 5s));
    PageClient later = served.page(token);
    pid_t fresh = later.programPid();
    EXPECT_GT(fresh, 0);
    EXPECT_NE(fresh, pid);
}

// Printouts

TEST(Printouts, OnlyAnnouncedRegularFilesAndOnlyToTheirOwnSession) {
    Served served;
    std::string token = served.token(), otherToken = served.token();
    PageClient page = served.page(token);
    PageClient other = served.page(otherToken);
    ASSERT_GT(page.programPid(), 0);
    ASSERT_GT(other.programPid(), 0);
    const std::string url = "/7b/ausdruck/ausdruck-1.pdf";
    EXPECT_EQ(httpGet(served.port(), url, token).status, 404);  // not announced yet

    page.send(keys("p"));
    EXPECT_EQ(page.nextStartingWith("\x06"),
              "\x06\x0E"
              "ausdruck-1.pdf");
    HttpResult own = httpGet(served.port(), url, token);
    EXPECT_EQ(own.status, 200);
    EXPECT_EQ(own.body, "%PDF-1.4 fake printout\n");
    EXPECT_EQ(own.header(http::field::content_type), "application/pdf");
    EXPECT_TRUE(own.header(http::field::content_disposition).starts_with("attachment;"));
    EXPECT_EQ(httpGet(served.port(), url, otherToken).status, 404);
    EXPECT_EQ(httpGet(served.port(), url).status, 404);
    EXPECT_EQ(httpGet(served.port(), "/7b/ausdruck/kalviren.doc", token).status, 404);

    page.send(keys("l"));
    ASSERT_TRUE(page.nextStartingWith("\x06"));
    EXPECT_EQ(httpGet(served.port(), "/7b/ausdruck/verweis.pdf", token).status, 404);
}

// The real program behind the server

TEST(RealProgram, ShowsItsScreenAndAReloadGetsTheSameScreenFromTheSameProcess) {
    ClassDirectory klasse;
    std::filesystem::copy_file(std::string(KAL_BINARY_DIR) + "/bin/kalviren.doc",
                               klasse.path() / "kalviren.doc",
                               std::filesystem::copy_options::overwrite_existing);
    ServerProcess server({"--klasse", "7b=" + klasse.path().string()}, {},
                         std::string(KAL_BINARY_DIR) + "/bin/kalviren");
    std::string token = pageToken(server.port(), "/7b/");
    auto wholeScreen = [&](PageClient& page) {
        page.send("\x13");
        platform::web::ScreenModel model;
        // Until a message brings the screen, then until the program is quiet.
        while (auto message = page.next(model.hasMode ? 300ms : 5s))
            platform::web::applyProgramMessage(model, *message);
        return model;
    };
    platform::web::ScreenModel first;
    std::vector<pid_t> programs;
    {
        PageClient page(server.port(), "/7b/ws", {token, std::nullopt});
        ASSERT_TRUE(page.open());
        first = wholeScreen(page);
        ASSERT_TRUE(first.hasMode);
        programs = server.programs();
        ASSERT_EQ(programs.size(), 1u);
        page.close();
    }
    std::string shown;
    for (int row = 1; row <= 25; ++row) shown += first.rowText(row);
    EXPECT_NE(shown.find_first_not_of(' '), std::string::npos);
    PageClient back(server.port(), "/7b/ws", {token, std::nullopt});
    platform::web::ScreenModel again = wholeScreen(back);
    EXPECT_TRUE(again.sameScreen(first));
    EXPECT_EQ(server.programs(), programs);
}

// The command line of the real program

struct Finished {
    int status = -1;
    std::string out, err;
};

// Runs the server to its end (for command lines it refuses).
Finished runToEnd(std::vector<std::string> args) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        args.insert(args.begin(), KAL_TEST_SERVER);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    auto drain = [](int fd) {
        std::string text;
        char buffer[4096];
        ssize_t n;
        while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, n);
        close(fd);
        return text;
    };
    Finished finished;
    finished.out = drain(out[0]);
    finished.err = drain(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) finished.status = WEXITSTATUS(status);
    return finished;
}

struct ExitCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* says;  // on stdout for 0, else on stderr
};

class ExitStatus : public testing::TestWithParam<ExitCase> {};

TEST_P(ExitStatus, AsTheTeachersTool) {
    Finished finished = runToEnd(GetParam().args);
    EXPECT_EQ(finished.status, GetParam().status);
    EXPECT_NE((GetParam().status == 0 ? finished.out : finished.err).find(GetParam().says),
              std::string::npos)
        << finished.out << finished.err;
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, ExitStatus,
    testing::Values(ExitCase{"help", {"--help"}, 0, "Aufruf: kalviren-web"},
                    ExitCase{"class_without_manual",
                             {"--klasse", "7b=/proc"},
                             1,
                             "kalviren-web: Die Datei KALVIREN.DOC ist nicht im Verzeichnis /proc"},
                    ExitCase{"bad_class_name", {"--klasse", "a/b=/tmp"}, 2, "kalviren-web --help"},
                    ExitCase{"unknown_option", {"--laut"}, 2, "unbekannte Option --laut"}));

TEST(Listening, PortInUseIsAFailureWithAGermanMessage) {
    Served served;
    Finished second = runToEnd(
        {"--listen", served.server.host(), "--klasse", "7b=" + served.klasse.path().string()});
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.err.find("die Adresse wird schon verwendet"), std::string::npos) << second.err;
}

}  // namespace
}  // namespace kal
