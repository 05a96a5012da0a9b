// The teacher's page called as the server calls it: requests in, responses
// out, on a real class directory, beside the real kalviren-klasse.
#include "webserver/teacher/teacher_page.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "klasse/class_files.hpp"
#include "klasse/setup.hpp"
#include "klasse/tool_run.hpp"
#include "platform/cp437.hpp"
#include "platform/devices/pdf.hpp"
#include "platform/devices/pdf/render.hpp"
#include "results/password.hpp"
#include "support/record_file.hpp"
#include "support/temp_dir.hpp"
#include "webserver/teacher/form.hpp"

namespace kal {
namespace {

namespace fs = std::filesystem;
using test::line;
using test::put;
using test::runTool;
using test::ToolRun;
using web::Request;
using web::Response;

#include "support/named_cases.hpp"

// SetUp stores this password in the class's kalviren.doc, so signIn(kPassword) succeeds until a
// test calls setPassword with another one.
const std::string kPassword = "geheim1";
// Read afresh by each setPassword, which writes its result into the class directory; the built
// file itself stays as it is.
const std::string kTemplate = std::string(KAL_BINARY_DIR) + "/bin/kalviren.doc";
// Has to agree with the class path "/7b/" that the fixture's handleTeacher passes along, or the
// requests would miss the page.
const std::string kBase = "/7b/lehrer";

// Compares names exactly, upper and lower case included, and returns the first match. A missing
// header and an empty one both give "".
std::string header(const Response& r, const std::string& name) {
    for (const auto& [key, value] : r.headers)
        if (key == name) return value;
    return "";
}

// The value of the first hidden field `name` in a page.
std::string hiddenField(const std::string& html, const std::string& name) {
    std::smatch m;
    // Expects value directly after name, one blank between them. The name goes into the pattern
    // unescaped, so it must hold no regex signs.
    std::regex field("name=\"" + name + "\" value=\"([^\"]*)\"");
    // The match only points into html, so str() copies the value out. A page without the field
    // gives "", and signIn would then post an empty token.
    return std::regex_search(html, m, field) ? m[1].str() : "";
}

// A browser of one teacher: its cookie, its address.
struct Browser {
    // Called directly in place of a network connection. The fixture points it at handleTeacher,
    // and fresh() copies it, so several browsers meet the same sessions.
    std::function<Response(const Request&)> server;
    // The bare value, without name or attributes; while it is empty, send() adds no cookie header.
    std::string cookie;
    // Wrong passwords are counted against this address, so a test that needs an unhindered second
    // browser must change it.
    std::string peer = "192.0.2.7";
    bool secure = false;

    // Each call is one complete exchange: the stored cookie goes out, and one set by the response
    // replaces it before the caller sees the result. That makes the order of calls matter, since a
    // later request acts under the latest id.
    Response send(const std::string& method, const std::string& target,
                  const std::string& body = "") {
        Request request;
        request.method = method;
        request.target = target;
        request.body = body;
        request.peer = peer;
        request.secure = secure;
        if (!cookie.empty()) request.headers.push_back({"cookie", "kalviren-lehrer=" + cookie});
        if (method == "POST")
            request.headers.push_back({"content-type", "application/x-www-form-urlencoded"});
        Response response = server(request);
        std::string set = header(response, "Set-Cookie");
        // Takes what stands between the first "=" and the first ";". In "kalviren-lehrer=abc;
        // Path=..." these are at 15 and 19, so substr(16, 3) gives "abc". An empty value empties
        // the cookie, and the next request goes out without one.
        if (!set.empty()) cookie = set.substr(set.find('=') + 1, set.find(';') - set.find('=') - 1);
        return response;
    }
    Response get(const std::string& target) { return send("GET", target); }
    // Another browser on the same server (and address).
    Browser fresh() const {
        // The cookie stays empty and secure stays false, so the new browser starts as an unknown
        // visitor even when this one is signed in.
        Browser other;
        other.server = server;
        other.peer = peer;
        return other;
    }
    Response post(const std::string& target,
                  const std::vector<std::pair<std::string, std::string>>& fields) {
        // Values are percent-encoded but names are not, so names must be plain. The fields anzahl
        // 2 and stufe 1 become "anzahl=2&stufe=1"; no fields give an empty body.
        std::string body;
        for (const auto& [name, value] : fields)
            body += (body.empty() ? "" : "&") + name + "=" + web::percentEncoded(value);
        return send("POST", target, body);
    }
    // The GET has to come first: it brings both the visitor's cookie and the token made for that
    // visitor, and the POST is accepted only with the two together.
    Response signIn(const std::string& password) {
        std::string token = hiddenField(get(kBase).body, "token");
        return post(kBase + "/anmelden", {{"passwort", password}, {"token", token}});
    }
    // The token of the forms of the page at `target`.
    std::string token(const std::string& target = kBase) {
        // This is a real GET, so it counts as a use of the session and restarts its idle time.
        return hiddenField(get(target).body, "token");
    }
};

// A class directory with its kalviren.doc (a cheap password hash) and a
// clock the test moves.
class TeacherPage : public ::testing::Test {
  protected:
    // The cheap hash is switched on before setPassword encodes a password, and the directory must
    // exist before the manual is written into it.
    void SetUp() override {
        usePasswordTestCost(true);
        platform::usePdfRenderer(&platform::renderPrintoutPdf);
        klasse = temp.path() / "klasse";
        fs::create_directory(klasse);
        setPassword(kPassword);
        // The lambda holds this fixture's address, and so do the copies that fresh() makes, so no
        // Browser may outlive the test.
        teacher.server = [this](const Request& r) { return handleTeacher(r); };
    }
    // Both settings belong to the process and not to the fixture; left on, they would reach into
    // whichever test runs next.
    void TearDown() override {
        usePasswordTestCost(false);
        platform::usePdfRenderer(nullptr);
    }
    // The class is described anew on each request, so whatever lasts from one request to the next
    // is in sessions or in the files of the directory.
    Response handleTeacher(const Request& r) {
        return web::handleTeacher(r, {"7b", "/7b/", klasse.string()}, sessions);
    }
    // Rewrites the whole kalviren.doc from the template. Called again in the middle of a test, it
    // plays the part of a password change made by the program.
    void setPassword(const std::string& password) {
        put(klasse / "kalviren.doc",
            klasse::manualWithPassword(test::slurp(kTemplate),
                                       encodePassword(padPassword(password))));
    }
    // Nine records in three files, but under four names. The sums the sort tests rest on: Tom 18
    // right of 30, Anna Lena Meier 19 of 20, Anna Lena Schulz 1 of 5, Jürgen 48 of 60.
    void threePupils() {
        put(klasse / "Tom.erg", line("Tom", "01.12.26", 10, 4) + line("Tom", "02.12.26", 10, 6) +
                                    line("Tom", "03.12.26", 10, 8, 1));
        // The two names share their first eight characters and so one file; the overview still has
        // to give each a row of its own. The records are deliberately mixed and not in date order.
        put(klasse / "Anna-Len.erg", line("Anna Lena Meier", "05.12.26", 10, 10) +
                                         line("Anna Lena Schulz", "04.12.26", 5, 1, 2) +
                                         line("Anna Lena Meier", "06.12.26", 10, 9));
        // The file name is UTF-8 while the record holds the ü as the CP437 byte 0x81; the page
        // must show the same letter for both.
        put(klasse / "J\xc3\xbcrgen.erg", line("J\x81rgen", "07.12.26", 20, 15) +
                                              line("J\x81rgen", "08.12.26", 20, 16) +
                                              line("J\x81rgen", "09.12.26", 20, 17));
    }
    // Runs on the directory the page reads, so a test can hold the page against the tool's own
    // output instead of against copied numbers.
    test::ToolResult tool(std::vector<std::string> args) {
        return runTool(ToolRun(std::move(args), "", klasse));
    }
    // The PDF goes beside the class directory, not into it, so the class's files stay untouched.
    // The final "-" makes pdftotext write to standard output; the program must be installed at the
    // path below.
    std::string pdfText(const std::string& pdf) {
        put(temp.path() / "t.pdf", pdf);
        ToolRun text({"-layout", (temp.path() / "t.pdf").string(), "-"});
        text.program = "/usr/bin/pdftotext";
        return runTool(text).out;
    }

    // Declared first and therefore destroyed last: the directory outlives the members that work in
    // it.
    test::TempDir temp;
    fs::path klasse;
    // Stands still until a test adds to it, which makes waits and expiry exact to the second
    // without any sleeping.
    std::chrono::steady_clock::time_point now{std::chrono::hours(1000)};
    // Reads now through this at each call, so moving the clock takes effect on sessions that
    // already exist.
    web::TeacherSessions sessions{[this] { return now; }};
    Browser teacher;
};

// The names of the overview's rows, in order.
std::vector<std::string> rowNames(const std::string& html) {
    std::vector<std::string> names;
    // The link around a name is optional in the pattern. The regex needs a variable of its own
    // because the iterators keep a pointer to it.
    std::regex row("<th scope=\"row\">(?:<a [^>]*>)?([^<]*)");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), row);
         it != std::sregex_iterator(); ++it)
        names.push_back((*it)[1].str());
    return names;
}

// The cells of each overview row (name first; the chart left out).
std::vector<std::vector<std::string>> rowCells(const std::string& html) {
    std::vector<std::vector<std::string>> rows;
    // The lazy match ends at the first </tr>. A dot does not match a line break here, so a row is
    // found only if it stands on one line.
    std::regex row("<tr><th scope=\"row\">(.*?)</tr>");
    std::regex cell("<t[hd][^>]*>(?:<a [^>]*>)?([^<]*)");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), row);
         it != std::sregex_iterator(); ++it) {
        // The row pattern has consumed the opening tag of the name's cell; it is put back so that
        // the cell pattern finds the name as the first cell.
        std::string text = "<th scope=\"row\">" + (*it)[1].str();
        std::vector<std::string> cells;
        for (auto c = std::sregex_iterator(text.begin(), text.end(), cell);
             c != std::sregex_iterator(); ++c)
            cells.push_back((*c)[1].str());
        // Cannot hit an empty list, because the tag put back above always yields at least one
        // cell.
        cells.pop_back();  // the chart
        rows.push_back(cells);
    }
    return rows;
}

// Follows one browser from the form to the overview, then a second one over HTTPS. Comparing the
// whole cookie line also shows that "Secure" is absent on a plain connection.
TEST_F(TeacherPage, SignInWithTheClassPasswordSetsASafeCookie) {
    threePupils();
    Response form = teacher.get(kBase);
    EXPECT_EQ(form.status, 200);
    EXPECT_NE(form.body.find("type=\"password\""), std::string::npos);
    EXPECT_EQ(form.body.find("Tom"), std::string::npos) << "nothing of the class before sign-in";
    // Kept for comparison: an id handed out before the sign-in must not become the id of the
    // signed-in session.
    std::string visitor = teacher.cookie;
    EXPECT_EQ(header(form, "Set-Cookie"),
              "kalviren-lehrer=" + visitor + "; Path=/7b/lehrer; HttpOnly; SameSite=Strict");

    Response in = teacher.signIn(kPassword);
    EXPECT_EQ(in.status, 303);
    EXPECT_EQ(header(in, "Location"), kBase);
    EXPECT_NE(teacher.cookie, visitor) << "a new id after the sign-in";
    EXPECT_EQ(header(in, "Set-Cookie"),
              "kalviren-lehrer=" + teacher.cookie + "; Path=/7b/lehrer; HttpOnly; SameSite=Strict");
    Response overview = teacher.get(kBase);
    EXPECT_EQ(overview.status, 200);
    EXPECT_NE(overview.body.find(">Tom</a>"), std::string::npos) << overview.body;
    EXPECT_NE(overview.body.find("Abmelden"), std::string::npos);

    Browser other = teacher.fresh();
    other.secure = true;
    Response https = other.get(kBase);
    EXPECT_TRUE(header(https, "Set-Cookie").ends_with("; HttpOnly; SameSite=Strict; Secure"));
}

// The clock gives the tries at seconds 0, 1, 2, 3 and 4. The sixth comes at second 5 and is told
// 55 seconds, so the wait ends 60 seconds after the first wrong try, not after the fifth.
TEST_F(TeacherPage, AWrongPasswordIsRefusedAndTheFifthMakesTheAddressWait) {
    for (int i = 1; i <= 5; ++i) {
        Response wrong = teacher.signIn("falsch" + std::to_string(i));
        EXPECT_EQ(wrong.status, 403);
        EXPECT_NE(wrong.body.find("Das Paßwort ist falsch."), std::string::npos);
        // The fifth answer is still a 403 like the others but already announces the wait; the 429
        // starts with the next try.
        EXPECT_EQ(wrong.body.find("warten") != std::string::npos, i == 5) << i;
        now += std::chrono::seconds(1);
    }
    // Even the right password waits now, and is not tried.
    Response waiting = teacher.signIn(kPassword);
    EXPECT_EQ(waiting.status, 429);
    EXPECT_EQ(header(waiting, "Retry-After"), "55");
    EXPECT_NE(waiting.body.find("bitte warten Sie 55 Sekunden"), std::string::npos) << waiting.body;
    EXPECT_EQ(teacher.get(kBase).body.find(">Tom</a>"), std::string::npos);

    Browser elsewhere = teacher.fresh();
    elsewhere.peer = "192.0.2.8";
    EXPECT_EQ(elsewhere.signIn(kPassword).status, 303) << "another address is not held up";

    // Lands exactly on second 60, which shows that the last second of the wait is no longer part
    // of it.
    now += std::chrono::seconds(55);
    EXPECT_EQ(teacher.signIn(kPassword).status, 303);
}

TEST_F(TeacherPage, AFormWithoutItsTokenIsRefused) {
    threePupils();
    // The sign-in form: no token, or one made for another visitor.
    Browser forger = teacher.fresh();
    // Gets a visitor's cookie first, so that the refusal below is due to the missing token and not
    // to an unknown visitor.
    forger.get(kBase);
    EXPECT_EQ(forger.post(kBase + "/anmelden", {{"passwort", kPassword}}).status, 403);
    Browser victim = teacher.fresh();
    // A genuine token, but bound to the victim's cookie; sent with the forger's cookie it must
    // count for nothing.
    std::string foreign = hiddenField(victim.get(kBase).body, "token");
    Response forged =
        forger.post(kBase + "/anmelden", {{"passwort", kPassword}, {"token", foreign}});
    EXPECT_EQ(forged.status, 403);
    EXPECT_EQ(forger.get(kBase).body.find(">Tom</a>"), std::string::npos);

    // Signed in: every form of the page needs the session's own token.
    teacher.signIn(kPassword);
    Browser second = teacher.fresh();
    second.signIn(kPassword);
    // Belongs to a session signed in to the same class, so the posts below fail only because the
    // token is not from the teacher's own session.
    std::string otherToken = second.token();
    struct Case {
        const char* name;
        std::string path;
        std::vector<std::pair<std::string, std::string>> fields;
    };
    // Apart from the token the fields are complete, the deletion's confirmation included, so
    // nothing else can be the ground for the refusal.
    const Case cases[] = {
        {"delete", "/loeschen", {{"datei", "Tom.erg"}, {"bestaetigt", "ja"}}},
        {"sheets", "/boegen", {{"anzahl", "2"}, {"stufe", "1"}, {"aufgaben", "7"}}},
        {"signOut", "/abmelden", {}},
    };
    for (const auto& c : cases) {
        // The empty string stands for a form without any token field; the second value sends the
        // other session's token.
        for (const std::string& token : {std::string(), otherToken}) {
            auto fields = c.fields;
            if (!token.empty()) fields.push_back({"token", token});
            Response refused = teacher.post(kBase + c.path, fields);
            EXPECT_EQ(refused.status, 403) << c.name;
            EXPECT_NE(refused.body.find("Formular abgelehnt"), std::string::npos) << c.name;
        }
    }
    // A 403 alone would not prove that nothing happened: the file must still be there, and the
    // refused sign-out must have left the session open.
    EXPECT_TRUE(fs::exists(klasse / "Tom.erg"));
    EXPECT_NE(teacher.get(kBase).body.find(">Tom</a>"), std::string::npos) << "still signed in";
}

TEST_F(TeacherPage, ThirtyMinutesWithoutUseOrAbmeldenEndTheSession) {
    threePupils();
    teacher.signIn(kPassword);
    // Twice 29 minutes is 58, well past the limit of 30, so the second look succeeds only because
    // the first one restarted the time.
    now += std::chrono::minutes(29);
    EXPECT_NE(teacher.get(kBase).body.find(">Tom</a>"), std::string::npos);
    now += std::chrono::minutes(29);  // 29 minutes after the last use
    EXPECT_NE(teacher.get(kBase).body.find(">Tom</a>"), std::string::npos);
    // Exactly 30 minutes without use already ends the session; the limit itself is outside.
    now += std::chrono::minutes(30);
    Response expired = teacher.get(kBase);
    EXPECT_NE(expired.body.find("abgelaufen"), std::string::npos) << expired.body;
    EXPECT_EQ(expired.body.find(">Tom</a>"), std::string::npos);

    teacher.signIn(kPassword);
    // Saved before signing out, since a response may replace the browser's cookie.
    std::string session = teacher.cookie;
    Response out = teacher.post(kBase + "/abmelden", {{"token", teacher.token()}});
    EXPECT_NE(out.body.find("Sie sind abgemeldet."), std::string::npos);
    teacher.cookie = session;  // a copy of the old cookie opens nothing
    EXPECT_EQ(teacher.get(kBase).body.find(">Tom</a>"), std::string::npos);
}

TEST_F(TeacherPage, APasswordChangeOfTheProgramEndsRunningSessions) {
    threePupils();
    teacher.signIn(kPassword);
    std::string session = teacher.cookie;
    setPassword("anderes");
    Response changed = teacher.get(kBase);
    EXPECT_NE(changed.body.find("Das Paßwort der Klasse wurde geändert"), std::string::npos);
    EXPECT_EQ(changed.body.find(">Tom</a>"), std::string::npos);
    // With the old password back in the file, the ended session must stay ended; only a new
    // sign-in opens the page again.
    setPassword(kPassword);
    teacher.cookie = session;
    EXPECT_EQ(teacher.get(kBase).body.find(">Tom</a>"), std::string::npos);
    EXPECT_EQ(teacher.signIn(kPassword).status, 303);
    EXPECT_EQ(teacher.signIn("anderes").status, 403);
}

TEST_F(TeacherPage, TheOverviewShowsTheToolsNumbers) {
    threePupils();
    // One good record and one damaged line: Ben must keep his row, and the damage must turn up as
    // a notice.
    put(klasse / "Ben.erg", line("Ben", "01.12.26", 4, 3) + "kaputt\r\n");
    teacher.signIn(kPassword);
    Response page = teacher.get(kBase);
    auto rows = rowCells(page.body);
    auto table = tool({"uebersicht"});
    ASSERT_EQ(table.status, 0) << table.err;
    std::istringstream lines(table.out);
    std::string toolLine;
    std::getline(lines, toolLine);  // the header
    std::size_t i = 0;
    for (; std::getline(lines, toolLine); ++i) {
        // Stops before reading past the page's rows; the comparison of i with rows.size() after
        // the loop catches the opposite case, rows the tool does not have.
        ASSERT_LT(i, rows.size()) << page.body;
        const auto& cells = rows[i];
        // Names contain blanks, so the name is checked as a prefix and only the rest of the line
        // is split into words.
        ASSERT_TRUE(toolLine.starts_with(cells[0])) << toolLine;
        std::istringstream rest(toolLine.substr(cells[0].size()));
        std::vector<std::string> words{std::istream_iterator<std::string>(rest), {}};
        std::vector<std::string> shown(cells.begin() + 1, cells.end());
        // Splitting at blanks turns the tool's "95,0 %" into two words, while the page has it in
        // one cell. The cell is cut to "95,0" and "%" inserted behind it, so that both lists have
        // the same length.
        shown[4] = shown[4].substr(0, shown[4].find(' '));  // "95,0 %"
        shown.insert(shown.begin() + 5, "%");
        EXPECT_EQ(words, shown) << toolLine;
    }
    EXPECT_EQ(i, rows.size());
    EXPECT_EQ(rowNames(page.body), (std::vector<std::string>{"Anna Lena Meier", "Anna Lena Schulz",
                                                             "Ben", "Jürgen", "Tom"}));
    // What the tool says on stderr about a damaged line is a notice on the page.
    EXPECT_NE(page.body.find("Ben.erg: 1 beschädigte Zeile übersprungen"), std::string::npos);
    EXPECT_NE(page.body.find("<svg class=\"verlauf\" role=\"img\""), std::string::npos);
    // No script and no inline style: the CSP forbids them, and the page needs none.
    for (const char* inline_ : {"<script", "<style", "style=", "onclick"})
        EXPECT_EQ(page.body.find(inline_), std::string::npos) << inline_;
    EXPECT_EQ(header(page, "Content-Security-Policy").rfind("default-src 'self'", 0), 0u);
    Response css = teacher.get(kBase + "/stil.css");
    EXPECT_EQ(header(css, "Content-Type"), "text/css; charset=utf-8");
    EXPECT_NE(css.body.find("@media print"), std::string::npos);
}

TEST_F(TeacherPage, SortOrdersAreTheToolsAndOnePerColumn) {
    threePupils();
    teacher.signIn(kPassword);
    // Cuts each line at the first pair of blanks, because a single blank may belong to the name,
    // as in "Anna Lena Meier".
    auto toolNames = [&](const std::string& order) {
        std::vector<std::string> names;
        std::istringstream lines(tool({"uebersicht", "--sortieren", order}).out);
        std::string l;
        std::getline(lines, l);
        while (std::getline(lines, l)) names.push_back(l.substr(0, l.find("  ")));
        return names;
    };
    // These orders exist in the tool as well, so its output is the expectation. Names sort
    // upwards, percent and date downwards.
    for (const char* order : {"name", "prozent", "datum"}) {
        Response page = teacher.get(kBase + "?sortieren=" + order);
        EXPECT_EQ(rowNames(page.body), toolNames(order)) << order;
        EXPECT_NE(page.body.find(std::string("aria-sort=\"") +
                                 (order == std::string("name") ? "ascending" : "descending") +
                                 "\"><a href=\"/7b/lehrer?sortieren=" + order + "\""),
                  std::string::npos)
            << order;
    }
    using Names = std::vector<std::string>;
    struct Case {
        const char* name;
        Names rows;
    };
    // Expected by hand from threePupils. Equal values fall back to name order: Jürgen and Tom both
    // have 3 runs. For the trend, Jürgen (75, 80, 85 %) stands before Tom (40, 60, 80 %) although
    // Tom gains more, since both simply rise. An unknown order gives that of the names.
    const Case cases[] = {
        {"laeufe", {"Jürgen", "Tom", "Anna Lena Meier", "Anna Lena Schulz"}},
        {"aufgaben", {"Jürgen", "Tom", "Anna Lena Meier", "Anna Lena Schulz"}},
        {"richtig", {"Jürgen", "Anna Lena Meier", "Tom", "Anna Lena Schulz"}},
        {"abgebrochen", {"Anna Lena Schulz", "Tom", "Anna Lena Meier", "Jürgen"}},
        {"trend", {"Jürgen", "Tom", "Anna Lena Meier", "Anna Lena Schulz"}},
        {"unbekannt", {"Anna Lena Meier", "Anna Lena Schulz", "Jürgen", "Tom"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rowNames(teacher.get(kBase + "?sortieren=" + c.name).body), c.rows) << c.name;
}

TEST_F(TeacherPage, APupilsRunsPageThroughAMillionRecordsAtOnce) {
    constexpr int kRecords = 1000000;
    // The total is made from the record's index, so a row shows which record it came from. 997 is
    // no multiple of the page size 50, so neighbouring pages start with different totals.
    test::writeResultRecords((klasse / "Tom.erg").string(), kRecords, [](int i) {
        ResultRecord r = test::sampleRecord("Tom", 0);
        r.total = 1 + i % 997;
        r.correct = 0;
        r.percent = 0;
        return r;
    });
    teacher.signIn(kPassword);
    struct Case {
        const char* name;
        std::string query;
        std::string caption;
        int firstRecord;  // 0-based
    };
    // 1000000 records at 50 a page make 20000 pages, the last starting at 19999 * 50 = 999950. A
    // page number beyond that gives the last page, and one that is no number gives the first.
    const Case cases[] = {
        {"first", "", "Läufe 1 bis 50 von 1000000", 0},
        {"second", "&seite=2", "Läufe 51 bis 100 von 1000000", 50},
        {"last", "&seite=20000", "Läufe 999951 bis 1000000 von 1000000", 999950},
        {"beyondTheEnd", "&seite=99999999", "Läufe 999951 bis 1000000 von 1000000", 999950},
        {"notANumber", "&seite=x", "Läufe 1 bis 50 von 1000000", 0},
    };
    for (const auto& c : cases) {
        Response page = teacher.get(kBase + "/schueler?datei=Tom.erg" + c.query);
        ASSERT_EQ(page.status, 200) << c.name;
        EXPECT_NE(page.body.find("<caption>" + c.caption + "</caption>"), std::string::npos)
            << c.name;
        // Skips the five cells for name, date, start, end and level; the sixth holds the total,
        // which identifies the record.
        std::regex firstRow(
            "<tr><th scope=\"row\">([0-9]+)</th>(?:<td[^>]*>[^<]*</td>){5}"
            "<td class=\"zahl\">([0-9]+)</td>");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(page.body, m, firstRow)) << c.name;
        EXPECT_EQ(m[1].str(), std::to_string(c.firstRecord + 1)) << c.name;
        // For the last page 999950 % 997 is 956, so its first row must show 957.
        EXPECT_EQ(m[2].str(), std::to_string(1 + c.firstRecord % 997)) << c.name;
    }
    Response last = teacher.get(kBase + "/schueler?datei=Tom.erg&seite=20000");
    EXPECT_NE(last.body.find("Seite 20000 von 20000"), std::string::npos);
    EXPECT_NE(last.body.find("seite=19999\">Vorige Seite"), std::string::npos);
    // On the last page the link forward becomes plain text, while the one back leads to page
    // 19999.
    EXPECT_NE(last.body.find("<span>Nächste Seite</span>"), std::string::npos);
}

TEST_F(TeacherPage, APupilPageShowsEveryRunOfItsFile) {
    threePupils();
    teacher.signIn(kPassword);
    Response page = teacher.get(kBase + "/schueler?datei=" + web::percentEncoded("Jürgen.erg"));
    ASSERT_EQ(page.status, 200) << page.body;
    EXPECT_NE(page.body.find("<caption>Läufe 1 bis 3 von 3</caption>"), std::string::npos);
    // The percentage is the record's own field and is not worked out from the row: 17 of 20 would
    // be 85 %, yet 50,0 % is expected. The two-digit year 26 is shown as 2026.
    EXPECT_NE(page.body.find("<td>Jürgen</td><td>09.12.2026</td><td>10:00</td><td>10:15</td>"
                             "<td>leicht</td><td class=\"zahl\">20</td><td class=\"zahl\">17</td>"
                             "<td class=\"zahl\">0</td><td class=\"zahl\">50,0 %</td>"),
              std::string::npos)
        << page.body;
    std::regex bar("<rect class=\"balken\"");
    EXPECT_EQ(std::distance(std::sregex_iterator(page.body.begin(), page.body.end(), bar),
                            std::sregex_iterator()),
              3);
    // The overview links each pupil to its file.
    EXPECT_NE(teacher.get(kBase).body.find("href=\"/7b/lehrer/schueler?datei=J%C3%BCrgen.erg\""),
              std::string::npos);
    // An existing file that holds no results, a path that leads back to an existing result file
    // once decoded, and a missing file all get the same 404.
    for (const char* name : {"kalviren.doc", "..%2Fklasse%2FTom.erg", "Fehlt.erg"})
        EXPECT_EQ(teacher.get(kBase + "/schueler?datei=" + name).status, 404) << name;
}

TEST_F(TeacherPage, TheCsvDownloadsAreTheToolsExport) {
    threePupils();
    teacher.signIn(kPassword);
    for (const char* format : {"deutsch", "international"}) {
        Response csv = teacher.get(kBase + "/export.csv?format=" + format);
        ASSERT_EQ(csv.status, 200) << format;
        EXPECT_EQ(header(csv, "Content-Type"), "text/csv; charset=utf-8");
        EXPECT_TRUE(header(csv, "Content-Disposition").starts_with("attachment; filename=\""));
        auto exported = tool({"export", "--csv", "-", "--format", format});
        ASSERT_EQ(exported.status, 0) << exported.err;
        // Compared byte for byte, so line ends, separators and encoding have to agree too.
        EXPECT_EQ(csv.body, exported.out) << format;
    }
    EXPECT_EQ(teacher.get(kBase + "/export.csv?format=excel").status, 400);
}

TEST_F(TeacherPage, TheOverviewAndTheWorksheetsComeAsPdf) {
    threePupils();
    teacher.signIn(kPassword);
    Response overview = teacher.get(kBase + "/uebersicht.pdf?sortieren=prozent");
    ASSERT_EQ(overview.status, 200) << overview.body;
    EXPECT_EQ(header(overview, "Content-Type"), "application/pdf");
    EXPECT_EQ(header(overview, "Content-Disposition"),
              "attachment; filename=\"uebersicht-7b.pdf\"");
    // Checked with ASSERT so that pdftotext is not started on an error page.
    ASSERT_TRUE(overview.body.starts_with("%PDF"));
    std::string text = pdfText(overview.body);
    EXPECT_NE(text.find("KLASSENÜBERSICHT"), std::string::npos) << text;
    // Counts names, not files: four pupils out of three files, with 3 + 3 + 3 runs.
    EXPECT_NE(text.find("4 Schüler, 9 Läufe"), std::string::npos) << text;
    EXPECT_LT(text.find("Anna Lena Meier"), text.find("Jürgen")) << "sorted by percent";

    // One token serves all the posts below, so it is not used up by the first one.
    std::string token = teacher.token();
    Response sheets = teacher.post(
        kBase + "/boegen", {{"anzahl", "3"}, {"stufe", "2"}, {"aufgaben", "4"}, {"token", token}});
    ASSERT_EQ(sheets.status, 200) << sheets.body;
    EXPECT_EQ(header(sheets, "Content-Disposition"), "attachment; filename=\"boegen-7b.pdf\"");
    ASSERT_TRUE(sheets.body.starts_with("%PDF"));
    text = pdfText(sheets.body);
    // Three sheets of four tasks were asked for: sheets 1 and 3 and task 4 must appear, and task 5
    // must not.
    for (const char* mark : {"Bogen 1 von 3", "Bogen 3 von 3", "- 4 -"})
        EXPECT_NE(text.find(mark), std::string::npos) << mark << "\n" << text;
    EXPECT_EQ(text.find("- 5 -"), std::string::npos);

    struct Case {
        const char* name;
        std::string count, level, tasks;
    };
    // Each row spoils a single field and leaves the others usable. The token is right, so the
    // answer is 400 for the input and not 403 for the form.
    const Case wrong[] = {{"noCount", "", "1", "7"},
                          {"tooMany", "501", "1", "7"},
                          {"levelFour", "2", "4", "7"},
                          {"eightTasks", "2", "1", "8"},
                          {"letters", "zwei", "1", "7"}};
    for (const auto& c : wrong) {
        Response refused = teacher.post(
            kBase + "/boegen",
            {{"anzahl", c.count}, {"stufe", c.level}, {"aufgaben", c.tasks}, {"token", token}});
        EXPECT_EQ(refused.status, 400) << c.name;
        EXPECT_NE(refused.body.find("Anzahl der Bögen (1 bis 500)"), std::string::npos) << c.name;
    }
}

TEST_F(TeacherPage, AFileIsDeletedOnlyAfterItsConfirmation) {
    threePupils();
    teacher.signIn(kPassword);
    std::string token = teacher.token();
    // Following the link only asks and names the number of records; the file goes with a POST that
    // carries both the token and "bestaetigt".
    Response ask = teacher.get(kBase + "/loeschen?datei=Tom.erg");
    EXPECT_EQ(ask.status, 200);
    EXPECT_NE(ask.body.find("<strong>Tom.erg</strong> mit 3 Einträgen"), std::string::npos)
        << ask.body;
    EXPECT_TRUE(fs::exists(klasse / "Tom.erg"));
    // A post without the confirmation asks again.
    Response again = teacher.post(kBase + "/loeschen", {{"datei", "Tom.erg"}, {"token", token}});
    EXPECT_NE(again.body.find("Endgültig löschen"), std::string::npos);
    EXPECT_TRUE(fs::exists(klasse / "Tom.erg"));
    // Only a listed result file goes.
    for (const char* name : {"kalviren.doc", "../klasse/Tom.erg", "Fehlt.erg"}) {
        // Confirmation and token are both in order here, so the name alone must lead to the 404.
        Response refused = teacher.post(kBase + "/loeschen",
                                        {{"datei", name}, {"bestaetigt", "ja"}, {"token", token}});
        EXPECT_EQ(refused.status, 404) << name;
    }
    EXPECT_TRUE(fs::exists(klasse / "kalviren.doc"));

    Response done = teacher.post(kBase + "/loeschen",
                                 {{"datei", "Tom.erg"}, {"bestaetigt", "ja"}, {"token", token}});
    EXPECT_EQ(done.status, 303);
    EXPECT_FALSE(fs::exists(klasse / "Tom.erg"));
    Response after = teacher.get(kBase);
    EXPECT_NE(after.body.find("Die Datei Tom.erg wurde gelöscht."), std::string::npos);
    EXPECT_EQ(after.body.find(">Tom</a>"), std::string::npos);
    // The first view after the deletion uses the message up, so a second look at the overview no
    // longer has it.
    EXPECT_EQ(teacher.get(kBase).body.find("wurde gelöscht"), std::string::npos) << "said once";
}

TEST_F(TeacherPage, ADeletionWaitsForAnAppendThatHoldsTheFilesLock) {
    threePupils();
    teacher.signIn(kPassword);
    std::string token = teacher.token();
    // The child reports over ready that it holds the lock; the parent tells it over release to let
    // go. This order replaces guessing with sleeps.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    // The lock must be held by another process: fcntl locks belong to a process, so one taken here
    // would not hold up the deletion.
    pid_t appender = fork();
    if (appender == 0) {
        // As an append of the program: the file's write lock, held for a while.
        int fd = open((klasse / "Tom.erg").c_str(), O_RDWR);
        // Zeroed, so start and length are 0; a length of 0 means up to the end of the file,
        // however far it grows.
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        fcntl(fd, F_SETLKW, &lock);
        char c = 1;
        [[maybe_unused]] auto w = write(ready[1], &c, 1);
        // Blocks until the parent writes its byte, and the lock stays held all that time.
        [[maybe_unused]] auto r = read(release[0], &c, 1);
        // Ending the process releases the lock. _exit skips the exit handlers and buffers
        // inherited from the test program, which would otherwise run twice.
        _exit(0);
    }
    char c;
    // Without this wait the deletion could start before the lock is taken and go straight through.
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    // launch::async forces a thread of its own; a deferred task would not run until get(), and
    // wait_for would not report a timeout.
    auto deletion = std::async(std::launch::async, [&] {
        return teacher.post(kBase + "/loeschen",
                            {{"datei", "Tom.erg"}, {"bestaetigt", "ja"}, {"token", token}});
    });
    // The timeout is the expected result: after 300 ms the deletion must still be waiting, with
    // the file in place.
    EXPECT_EQ(deletion.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    EXPECT_TRUE(fs::exists(klasse / "Tom.erg"));
    ASSERT_EQ(write(release[1], &c, 1), 1);
    // Waits for the deletion to finish, so the check for the file after it cannot come too early.
    EXPECT_EQ(deletion.get().status, 303);
    EXPECT_FALSE(fs::exists(klasse / "Tom.erg"));
    int status = 0;
    // Collects the child so that it does not remain as a zombie for the rest of the test run.
    waitpid(appender, &status, 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

TEST_F(TeacherPage, UnknownAddressesAndMethods) {
    teacher.signIn(kPassword);
    EXPECT_EQ(teacher.get(kBase + "/gibtsnicht").status, 404);
    // Begins with the same characters as the teacher's address but is a different path, so
    // comparing the prefix alone would not be enough.
    EXPECT_EQ(teacher.get("/7b/lehrerzimmer").status, 404);
    EXPECT_EQ(teacher.send("DELETE", kBase).status, 405);
    Browser stranger = teacher.fresh();
    // Without a session a page request is redirected, not refused, while the stylesheet is served
    // to anyone.
    EXPECT_EQ(stranger.get(kBase + "/export.csv").status, 303) << "to the sign-in";
    EXPECT_EQ(stranger.get(kBase + "/stil.css").status, 200);
}

// The name also becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
struct DecodeCase {
    const char* name;
    const char* text;
    std::string decoded;
};
class PercentDecoding : public ::testing::TestWithParam<DecodeCase> {};
TEST_P(PercentDecoding, Decodes) {
    EXPECT_EQ(web::percentDecoded(GetParam().text), GetParam().decoded);
}
// A "%" without two hex digits after it stays as it is instead of failing or being dropped, and
// hex digits count in either case.
INSTANTIATE_TEST_SUITE_P(Form, PercentDecoding,
                         ::testing::Values(DecodeCase{"plain", "abc", "abc"},
                                           DecodeCase{"plus", "a+b", "a b"},
                                           DecodeCase{"umlaut", "J%C3%BCrgen", "J\xc3\xbcrgen"},
                                           DecodeCase{"lowerHex", "%c3%bc", "\xc3\xbc"},
                                           DecodeCase{"brokenEscape", "100%", "100%"},
                                           DecodeCase{"brokenDigits", "%zz%4", "%zz%4"}),
                         [](const auto& info) { return std::string(info.param.name); });

// When a field is repeated the first value stays, the empty piece in "&&" is passed over, and "c"
// without "=" still counts as present.
TEST(Form, FieldsAndCookies) {
    auto fields = web::formFields("a=1&b=x%20y&&c&a=2");
    EXPECT_EQ(fields["a"], "1");
    EXPECT_EQ(fields["b"], "x y");
    EXPECT_EQ(fields.count("c"), 1u);
    Request r;
    // The first cookie's name is the beginning of the second's, so names must match as a whole.
    // Blanks around name and value are not part of them.
    r.headers = {{"cookie", "kalviren=abc; kalviren-lehrer = def ;x=y"}};
    EXPECT_EQ(web::cookieValue(r, "kalviren-lehrer"), "def");
    EXPECT_EQ(web::cookieValue(r, "kalviren"), "abc");
    EXPECT_EQ(web::cookieValue(r, "fehlt"), "");
    // A "+" means a blank only in the query; in the path it stays a plus sign, while "%20" is
    // decoded in both.
    EXPECT_EQ(web::splitTarget("/a%20b+c?x=1+2").path, "/a b+c");
    EXPECT_EQ(web::splitTarget("/a?x=1+2").query["x"], "1 2");
}

}  // namespace
}  // namespace kal
