// The service as a school runs it: the real server and the real program,
// scripted pupils over WebSockets, settings re-read on SIGHUP, SIGTERM in
// the middle of tasks, the journal, the status page and the trusted proxy.
#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "service/service_run.hpp"
#include "support/web_pupils.hpp"

namespace kal {
namespace {

#include "support/named_cases.hpp"

using namespace test;
using namespace std::chrono_literals;

// The stream is a temporary, so the text is flushed and the file closed before the function
// returns; a SIGHUP sent right afterwards meets the complete new text.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::trunc) << text;
}

void expectAllWorkedThrough(const PupilReport& report, int runs) {
    for (const auto& pupil : report.pupils) {
        EXPECT_EQ(pupil.failure, "") << pupil.name;
        EXPECT_EQ(pupil.runsStored, runs) << pupil.name;
    }
}

// Judges the files themselves, not the pupils' own reports. The number of files and the number of
// records in each must both fit, so a record that landed in another pupil's file shows even when
// the total is right.
void expectEveryRecordWhole(const std::string& directory, int files, int recordsEach) {
    RecordCheck check = checkResultFiles(directory);
    for (const auto& problem : check.problems) ADD_FAILURE() << problem;
    EXPECT_EQ(check.recordsPerFile.size(), static_cast<std::size_t>(files));
    for (const auto& [file, records] : check.recordsPerFile)
        EXPECT_EQ(records, recordsEach) << file;
}

// Three pupils keep working in class a while the settings are rewritten to hold class b alone. The
// reload has to open /b/, refuse newcomers on /a/ and leave the three sessions running up to their
// third run.
TEST(Reload, AddsAClassClosesARemovedOneAndDropsNoRunningSession) {
    RealClass a, b;
    // The path of the class directory with .conf added: the file lies beside the directory,
    // outside what RealClass removes, so the test deletes it itself at the end.
    std::string conf = a.string() + ".conf";
    writeFile(conf, "klasse=a=" + a.string() + "\n");
    Service service({"--konfig", conf});
    std::promise<void> working;
    PupilOptions options = quickPupils(service.port(), "/a/", 3, 3);
    // A promise takes one value and throws on a second, so this relies on allInTask being called
    // once per runPupils.
    options.allInTask = [&] { working.set_value(); };
    auto first = std::async(std::launch::async, [&] { return runPupils(options); });
    // Without this wait a pupil could still be connecting when class a closes and would be
    // refused.
    working.get_future().wait();

    writeFile(conf, "# a is gone\nklasse=b=" + b.string() + "\n");
    service.signal(SIGHUP);
    // The server handles the signal at some later moment. Its journal line shows that the new
    // settings are in force, so the requests below wait for it.
    ASSERT_TRUE(service.journalHas("offene Klassen: /b/")) << service.journal();
    EXPECT_EQ(httpGet(service.port(), "/b/platz").status, 200);
    HttpResult closed = httpGet(service.port(), "/a/platz");
    EXPECT_EQ(closed.status, 503);
    EXPECT_EQ(closed.body, "Diese Klasse nimmt keine neuen Sitzungen an.\n");
    PupilReport late = runPupils(quickPupils(service.port(), "/a/", 1, 1));
    EXPECT_TRUE(late.pupils[0].refused) << late.pupils[0].failure;
    PupilReport second = runPupils(quickPupils(service.port(), "/b/", 2, 1));
    expectAllWorkedThrough(second, 1);

    PupilReport running = first.get();
    expectAllWorkedThrough(running, 3);
    for (const auto& pupil : running.pupils) EXPECT_TRUE(pupil.programEnded) << pupil.name;
    // Three files of three records also show that the refused pupil stored nothing: a record of
    // his would make a fourth file or a fourth record.
    expectEveryRecordWhole(a.string(), 3, 3);
    expectEveryRecordWhole(b.string(), 2, 1);
    std::filesystem::remove(conf);
}

TEST(Reload, AFileWithAMistakeChangesNothing) {
    RealClass a;
    std::string conf = a.string() + ".conf";
    writeFile(conf, "klasse=a=" + a.string() + "\n");
    Service service({"--konfig", conf});
    writeFile(conf, "klasse a\n");
    service.signal(SIGHUP);
    // Waiting for the message, which names the file, the line and the text it stumbled on, makes
    // sure the reload has been tried before /a/ is asked again.
    EXPECT_TRUE(service.journalHas("Einstellungen nicht neu gelesen: " + conf +
                                   ", Zeile 1: SCHLÜSSEL=WERT erwartet, nicht »klasse a«"))
        << service.journal();
    EXPECT_EQ(httpGet(service.port(), "/a/platz").status, 200);
    std::filesystem::remove(conf);
}

// SIGTERM while every pupil has a task on the screen: each page is told, no
// new session starts, every task is finished and stored, and the server ends
// by itself once the last program has.
TEST(Stop, LetsRunningTasksFinishAndTearsNoRecord) {
    RealClass klasse;
    Service service({"--klasse", "a=" + klasse.string()});
    PupilOptions options = quickPupils(service.port(), "/a/", 12, 2);
    std::atomic<bool> refusedDuringDrain{false};
    // The journal line is awaited before the request, so the 503 is the answer of a server that
    // already knows it is ending.
    options.allInTask = [&] {
        service.signal(SIGTERM);
        EXPECT_TRUE(service.journalHas("Der Server wird beendet"));
        refusedDuringDrain = httpGet(service.port(), "/a/platz").status == 503;
    };
    PupilReport report = runPupils(options);
    expectAllWorkedThrough(report, 2);
    EXPECT_TRUE(refusedDuringDrain);
    EXPECT_EQ(service.waitExit(20s), 0);
    expectEveryRecordWhole(klasse.string(), 12, 2);

    std::string journal = service.journal();
    // Beginnings, ends and ends by the pupil must all be twelve, one for each pupil; a session
    // that was hung up would make the third count fall short.
    EXPECT_EQ(linesWith(journal, ", Klasse /a/: Beginn"), 12) << journal;
    EXPECT_EQ(linesWith(journal, ", Klasse /a/: Ende nach "), 12) << journal;
    EXPECT_EQ(linesWith(journal, " s, vom Schüler beendet"), 12) << journal;
    for (const auto& pupil : report.pupils)
        EXPECT_EQ(journal.find(pupil.name), std::string::npos) << "a pupil's keys in the journal";
}

TEST(Stop, EveryPageIsToldTheServerIsEnding) {
    RealClass klasse;
    Service service({"--klasse", "a=" + klasse.string()});
    PageClient page(service.port(), "/a/ws");
    ASSERT_TRUE(page.open());
    ASSERT_TRUE(page.next(10s));  // the program's first screen
    service.signal(SIGTERM);
    EXPECT_EQ(page.nextStartingWith("\xF0\x04", 10s),
              std::string("\xF0\x04") + "Der Server wird beendet: bitte die Aufgabe abschließen");
    PageClient late(service.port(), "/a/ws");
    EXPECT_EQ(late.refusedWith(), 503);
}

// Pupils too slow for the end of the drain: their programs are hung up, as at
// a closed terminal; what they stored before is whole, nothing is half written.
TEST(Stop, AfterTheDrainTimeEveryProgramIsHungUp) {
    RealClass klasse;
    Service service({"--klasse", "a=" + klasse.string(), "--ablauf", "2s"});
    PupilOptions options = quickPupils(service.port(), "/a/", 8, 50);
    // Twice the 15 ms of quickPupils. Together with 50 runs this keeps every pupil busy well
    // beyond the 2 s of the drain.
    options.keyInterval = 30ms;
    options.allInTask = [&] { service.signal(SIGTERM); };
    PupilReport report = runPupils(options);
    EXPECT_EQ(service.waitExit(40s), 0);
    int stored = 0;
    for (const auto& pupil : report.pupils) {
        EXPECT_NE(pupil.failure, "") << pupil.name << " finished 50 runs in 2 s";
        stored += pupil.runsStored;
    }
    RecordCheck check = checkResultFiles(klasse.string());
    for (const auto& problem : check.problems) ADD_FAILURE() << problem;
    // The sum ties both sides together: a record reported as stored but lost, or written without a
    // report, makes the numbers differ.
    EXPECT_EQ(check.records, stored);
    std::string journal = service.journal();
    EXPECT_EQ(linesWith(journal, "aufgelegt, der Server endet"), 8) << journal;
    EXPECT_TRUE(childrenOf(service.pid()).empty());
}

TEST(Status, AnswersOnlyOnLoopbackAndNeverThroughTheProxy) {
    RealClass klasse;
    Service service({"--klasse", "a=" + klasse.string(), "--proxy", "127.0.0.1"});
    PageClient page(service.port(), "/a/ws");
    ASSERT_TRUE(page.next(10s));
    HttpResult status = httpGet(service.port(), "/status");
    EXPECT_EQ(status.status, 200);
    EXPECT_NE(status.body.find("Zustand: läuft\n"), std::string::npos) << status.body;
    EXPECT_NE(status.body.find("Programme: 1\n"), std::string::npos) << status.body;
    EXPECT_NE(status.body.find("Sitzungen: 1 (höchstens 200)\n"), std::string::npos);
    EXPECT_NE(status.body.find("Laufzeit: "), std::string::npos);
    EXPECT_EQ(status.header("Content-Type"), "text/plain; charset=utf-8");
    // The second value claims that the client itself is on loopback; the answer must be 403 all
    // the same.
    for (const char* client : {"10.1.2.3", "127.0.0.1"}) {
        HttpResult proxied = httpGetWith(service.port(), "/status", {{"X-Forwarded-For", client}});
        EXPECT_EQ(proxied.status, 403) << client;
    }
}

struct CookieCase {
    const char* name;
    bool proxyOption;
    const char* proto;
    bool secure;
};

class ForwardedScheme : public ::testing::TestWithParam<CookieCase> {};

TEST_P(ForwardedScheme, MakesTheCookieSecureOnlyFromTheProxy) {
    const auto& c = GetParam();
    RealClass klasse;
    std::vector<std::string> args = {"--klasse", "a=" + klasse.string()};
    if (c.proxyOption) args.insert(args.end(), {"--proxy", "127.0.0.1"});
    Service service(args);
    HttpResult page = httpGetWith(
        service.port(), "/a/", {{"X-Forwarded-For", "10.1.2.3"}, {"X-Forwarded-Proto", c.proto}});
    std::string cookie = page.header(http::field::set_cookie);
    // An empty cookie does not end in "; Secure" and would pass the cases that expect false, so it
    // is ruled out first.
    ASSERT_NE(cookie, "");
    EXPECT_EQ(cookie.ends_with("; Secure"), c.secure) << cookie;
}

INSTANTIATE_TEST_SUITE_P(Proxy, ForwardedScheme,
                         ::testing::Values(CookieCase{"HttpsFromTheProxy", true, "https", true},
                                           CookieCase{"HttpFromTheProxy", true, "http", false},
                                           CookieCase{"HttpsFromAnyoneWithoutAProxy", false,
                                                      "https", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kal
