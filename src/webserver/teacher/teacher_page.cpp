/*
 * Answers one HTTP request for a class's teacher page and turns it into HTML, CSV, PDF or a
 * redirect. handleTeacher builds a TeacherPage for the request; respond() checks path, method and
 * body size, then the sign-in, the stored password and the form token, and picks a handler last,
 * so the handlers rely on those checks. Sign-ins and one-time notices live in the shared
 * TeacherSessions, while pupils' data is read anew from the class directory for the request. Names
 * given by the browser are matched against the directory's listing before a file is opened or
 * deleted. Failures that escape a handler become a plain error page.
 */
#include "webserver/teacher/teacher_page.hpp"

#include <algorithm>
#include <charconv>
#include <functional>
#include <new>
#include <optional>
#include <unordered_map>

#include "classroom/class_dir.hpp"
#include "classroom/class_password.hpp"
#include "classroom/csv_export.hpp"
#include "classroom/output.hpp"
#include "classroom/overview.hpp"
#include "classroom/pdf_file.hpp"
#include "classroom/records.hpp"
#include "classroom/sheets.hpp"
#include "platform/cp437.hpp"
#include "results/result_file.hpp"
#include "webserver/teacher/form.hpp"
#include "webserver/teacher/html.hpp"

namespace kal::web {

namespace {

using klasse::ClassDirectory;
using klasse::Failure;
using klasse::PupilSummary;

// Both the constructor, which reads the cookie, and cookie(), which sets it, use this name.
// Changing it signs out the teachers whose browsers still send the old one.
constexpr const char* kCookie = "kalviren-lehrer";
constexpr std::size_t kRunsPerPage = 50;
constexpr std::size_t kSmallChartColumns = 40;
constexpr std::size_t kLargeChartColumns = 120;
// A long file's chart takes each column's mean from its first runs only, so
// that a page of any file is drawn at once.
constexpr std::size_t kRunsPerSampledColumn = 64;
// Counted in bytes of the decoded field. The maxlength in the sign-in form binds only the browser,
// so signIn() checks this limit itself before it compares.
constexpr std::size_t kLongestPassword = 256;
// Worksheets offered for a class without results yet; else one per pupil.
constexpr std::size_t kDefaultSheets = 30;
// In bytes (64 KiB). A larger body gets a 413 before its fields are taken apart.
constexpr std::size_t kLargestBody = 65536;

// The text in result records is in code page 437, the pages are UTF-8. This only changes the
// encoding; a name still has to go through escaped() before it enters markup.
std::string utf8(const std::string& cp437) {
    return platform::cp437ToUtf8Name(cp437);
}

// One is singular, anything else plural, zero too: 1 gives "1 Lauf", 0 gives "0 Läufe".
std::string plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A whole number of [low, high] from a form field, else nullopt.
std::optional<int> numberField(const std::string& text, int low, int high) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be the number: "12a" stops before the end, "" and " 5" do not parse,
    // and "99999999999" overflows int and sets ec. All of them give nullopt, as does a number
    // outside the range.
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

// The shape of an id is 64 lowercase hex digits. A cookie of another shape is treated as no
// session, and signIn() refuses it, so ids from TeacherSessions have to keep this shape or nobody
// can sign in.
bool isSessionId(const std::string& text) {
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// no-store keeps pupils' results out of browser and proxy caches. The content policy allows only
// sources of the same origin and so blocks inline styles and scripts, which is why the style sheet
// has an address of its own. A page that needs inline code would not work under it.
void addPageHeaders(Response& response) {
    response.headers.push_back({"Cache-Control", "no-store"});
    response.headers.push_back({"Content-Security-Policy",
                                "default-src 'self'; frame-ancestors 'none'; form-action 'self'"});
    response.headers.push_back({"X-Content-Type-Options", "nosniff"});
    response.headers.push_back({"X-Frame-Options", "DENY"});
    response.headers.push_back({"Referrer-Policy", "same-origin"});
}

// A sort of the overview's table: the tool's three, and one per number column.
struct SortKey {
    const char* name;     // the value of ?sortieren=
    const char* caption;  // "sortiert nach ..."
    klasse::SortOrder toolOrder;
    std::function<bool(const PupilSummary&, const PupilSummary&)> before;  // null: the tool's
};

// Turns the trend into a number for sorting. Compared with ">", rising pupils come first, then
// steady, then falling, and those with any other value last.
int trendRank(klasse::Trend trend) {
    switch (trend) {
        case klasse::Trend::Rising:
            return 3;
        case klasse::Trend::Steady:
            return 2;
        case klasse::Trend::Falling:
            return 1;
        default:
            return 0;
    }
}

// The sorts by name in the address. The first entry is the fallback of sortKeyOf, so its place
// matters. The comparisons use ">" to put the largest value first; ">=" would break the strict
// order that std::stable_sort requires.
const std::vector<SortKey>& sortKeys() {
    using O = klasse::SortOrder;
    using P = const PupilSummary&;
    static const std::vector<SortKey> keys = {
        {"name", "Namen", O::Name, nullptr},
        {"laeufe", "Läufen", O::Name, [](P a, P b) { return a.runs > b.runs; }},
        {"aufgaben", "Aufgaben", O::Name, [](P a, P b) { return a.tasks > b.tasks; }},
        {"richtig", "richtigen Aufgaben", O::Name, [](P a, P b) { return a.correct > b.correct; }},
        {"abgebrochen", "abgebrochenen Aufgaben", O::Name,
         [](P a, P b) { return a.aborted > b.aborted; }},
        {"prozent", "Prozent", O::Percent, nullptr},
        {"datum", "dem letzten Lauf", O::Date, nullptr},
        {"trend", "Trend", O::Name,
         [](P a, P b) { return trendRank(a.trend) > trendRank(b.trend); }},
    };
    return keys;
}

// An empty or unknown name gives the first key instead of an error, so a mistyped address still
// shows the table. The reference stays valid because the list is static.
const SortKey& sortKeyOf(const std::string& name) {
    for (const auto& key : sortKeys())
        if (name == key.name) return key;
    return sortKeys().front();
}

// Sorts in two steps: classOverview applies the tool's order, then a key with its own comparison
// sorts again. The second sort must be stable so that ties keep the first order: two pupils with 5
// runs each stay as O::Name left them. fileOf may be null when no links to the files are needed.
std::vector<PupilSummary> sortedPupils(const ClassDirectory& directory, const SortKey& key,
                                       std::unordered_map<std::string, std::string>* fileOf) {
    auto pupils = klasse::classOverview(directory, key.toolOrder, fileOf);
    if (key.before) std::stable_sort(pupils.begin(), pupils.end(), key.before);
    return pupils;
}

// Keeps only ASCII letters, digits, "-" and "_", since the result goes inside the quotes of a
// Content-Disposition header, where a quote or line break would end the name early. "4a/Süd"
// becomes "4aSd"; a name with nothing left becomes "klasse".
std::string safeFilePart(const std::string& name) {
    std::string out;
    for (char c : name)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_')
            out += c;
    return out.empty() ? "klasse" : out;
}

// Serves a single request. It holds references to the request, the class and the sessions, so it
// must not outlive them.
class TeacherPage {
  public:
    TeacherPage(const Request& request, const TeacherClass& klass, TeacherSessions& sessions)
        : request_(request),
          klass_(klass),
          sessions_(sessions),
          target_(splitTarget(request.target)),
          base_(klass.prefix + "lehrer"),
          cookie_(cookieValue(request, kCookie)) {
        // With the prefix "/4a/", base_ is "/4a/lehrer", and "/4a/lehrer/schueler" leaves
        // "/schueler" in sub_. The bare address and the one with a trailing slash both leave it
        // empty, which means the overview.
        if (target_.path.starts_with(base_)) sub_ = target_.path.substr(base_.size());
        if (sub_ == "/") sub_.clear();
    }

    Response respond() {
        // The second test refuses longer words that merely begin like the base: "/4a/lehrerin"
        // leaves "in", which has no slash in front.
        if (!target_.path.starts_with(base_) || !(sub_.empty() || sub_.starts_with("/")))
            return message(404, "Nicht gefunden", "Diese Seite gibt es nicht.");
        bool get = request_.method == "GET" || request_.method == "HEAD";
        bool post = request_.method == "POST";
        if (!get && !post) {
            auto r = message(405, "Nicht erlaubt", "Diese Anfrage ist hier nicht erlaubt.");
            r.headers.push_back({"Allow", "GET, HEAD, POST"});
            return r;
        }
        if (request_.body.size() > kLargestBody)
            return message(413, "Zu groß", "Die Anfrage ist zu groß.");
        // Comes before the session check because the sign-in page needs the style sheet too.
        if (sub_ == "/stil.css" && get) return styleSheet();
        if (post) fields_ = formFields(request_.body);
        // Handled before the session lookup, since a visitor who signs in has no session yet.
        // Opening this address with GET just leads to the start page, which shows the form.
        if (sub_ == "/anmelden") return post ? signIn() : redirect(base_);

        TeacherSessions::Session session;
        // A malformed cookie is not looked up at all. A hit also renews the session's last use, so
        // each request that gets this far restarts the idle time.
        auto found = isSessionId(cookie_) ? sessions_.find(cookie_, klass_.prefix, session)
                                          : TeacherSessions::Lookup::Unknown;
        // The request itself is dropped: an expired POST gets 403 and has to be sent again after
        // the sign-in. The form comes with a fresh cookie, so the ended session's id is not used
        // further.
        if (found == TeacherSessions::Lookup::Expired)
            return signInPage(post ? 403 : 200,
                              "Die Anmeldung ist nach 30 Minuten ohne Nutzung abgelaufen. "
                              "Bitte melden Sie sich neu an.",
                              true);
        if (found == TeacherSessions::Lookup::Unknown) {
            if (post) return signInPage(403, "Bitte melden Sie sich zuerst an.", true);
            // Keeps a well-formed visitor cookie, so that a sign-in form already open in another
            // tab still matches it. Subpages redirect here, which leaves the form at one address.
            if (sub_.empty()) return signInPage(200, "", false);
            return redirect(base_);
        }
        ClassDirectory directory(klass_.directory);
        std::string stored;
        try {
            stored = klasse::storedPassword(directory);
        } catch (const Failure&) {
        }
        // The session remembers the stored password from its sign-in, and the comparison is
        // repeated on each request. Changing the class password therefore ends older sessions at
        // their next request, without a list of them being searched.
        if (stored != session.storedForm) {
            sessions_.close(cookie_);
            return signInPage(post ? 403 : 200,
                              "Das Paßwort der Klasse wurde geändert. Bitte melden Sie sich mit "
                              "dem neuen Paßwort an.",
                              true);
        }
        // From here on html() adds the menu and postForm() can read the token. The pointer refers
        // to the local session above, so it is valid only while respond() runs, and it has to be
        // set before any handler that builds a form.
        session_ = &session;
        // Checked once here for the POST requests of a signed-in teacher, ahead of the dispatch,
        // so that sheets(), remove() and the sign-out need no check of their own. A new POST
        // handler belongs below this line.
        if (post && !sameToken(field("token"), session.token))
            return message(403, "Formular abgelehnt",
                           "Das Formular stammt nicht von dieser Seite oder ist veraltet. Bitte "
                           "laden Sie die Seite neu und versuchen Sie es noch einmal.");
        if (sub_.empty() && get) return overview(directory);
        if (sub_ == "/schueler" && get) return pupil(directory);
        if (sub_ == "/export.csv" && get) return csv(directory);
        if (sub_ == "/uebersicht.pdf" && get) return overviewPdf(directory);
        // A GET here, for instance when the address is typed in, has no form fields to work with
        // and leads to the form on the overview instead.
        if (sub_ == "/boegen") return post ? sheets() : redirect(base_ + "#boegen");
        // GET only asks for confirmation; deleting needs a POST, so following a link or preloading
        // a page cannot remove a file.
        if (sub_ == "/loeschen") return post ? remove(directory) : confirmRemoval(directory);
        if (sub_ == "/abmelden" && post) {
            sessions_.close(cookie_);
            // Must be cleared before the page is built, or html() would still show the menu and a
            // sign-out form for the closed session.
            session_ = nullptr;
            return signInPage(200, "Sie sind abgemeldet.", true);
        }
        return message(404, "Nicht gefunden", "Diese Seite gibt es nicht.");
    }

  private:
    // A missing field and an empty one look the same to the callers; both give an empty string.
    std::string field(const std::string& name) const {
        auto it = fields_.find(name);
        return it == fields_.end() ? "" : it->second;
    }
    std::string query(const std::string& name) const {
        auto it = target_.query.find(name);
        return it == target_.query.end() ? "" : it->second;
    }

    std::string className() const {
        return klass_.name.empty() ? "Klasse" : "Klasse " + klass_.name;
    }

    // The path limits the cookie to this class's teacher page, so sign-ins to two classes in one
    // browser do not overwrite each other. HttpOnly hides it from scripts, and SameSite=Strict
    // keeps it off requests started by other sites. Secure is set only for a secure request,
    // because browsers do not send such a cookie over plain HTTP. Without an expiry date it lasts
    // as long as the browser session.
    std::string cookie(const std::string& value) const {
        return std::string(kCookie) + "=" + value + "; Path=" + base_ +
               "; HttpOnly; SameSite=Strict" + (request_.secure ? "; Secure" : "");
    }

    // body is finished markup, so callers escape names and messages before they pass them in. The
    // menu and the sign-out button depend on session_ and are left out on sign-in pages.
    Response html(int status, const std::string& title, const std::string& body) const {
        Response r;
        r.status = status;
        r.headers.push_back({"Content-Type", "text/html; charset=utf-8"});
        addPageHeaders(r);
        std::string header = "<h1>KALVIREN – " + escaped(className()) + "</h1>\n";
        if (session_) {
            header += "<nav aria-label=\"Lehrerseite\"><ul><li><a href=\"" + escaped(base_) +
                      "\">Übersicht</a></li><li><a href=\"" + escaped(base_) +
                      "#downloads\">Herunterladen</a></li></ul></nav>\n" +
                      postForm("/abmelden", "", "Abmelden", "inline");
        }
        r.body = htmlPage(title + " – KALVIREN", base_ + "/stil.css", header, body);
        return r;
    }

    // title and text are plain text and are escaped here; passing escaped text would show the
    // entities. A status from 400 up selects the error style.
    Response message(int status, const std::string& title, const std::string& text) const {
        std::string body = "<h2>" + escaped(title) + "</h2>\n<p class=\"" +
                           (status >= 400 ? "fehler" : "hinweis") + "\">" + escaped(text) +
                           "</p>\n";
        if (session_) body += "<p><a href=\"" + escaped(base_) + "\">Zur Übersicht</a></p>\n";
        return html(status, title, body);
    }

    Response redirect(const std::string& location) const {
        Response r;
        // 303 makes the browser fetch the target with GET even after a POST, so reloading the page
        // afterwards does not send the form again.
        r.status = 303;
        r.headers.push_back({"Location", location});
        addPageHeaders(r);
        return r;
    }

    // A form that posts to base_ + path with the session's token.
    std::string postForm(const std::string& path, const std::string& fields,
                         const std::string& button, const std::string& cls) const {
        // Needs session_ to be set, as it reads the token without a check. fields and cls go in
        // unescaped and must be finished markup; values inside fields are escaped by the caller.
        return "<form method=\"post\" action=\"" + escaped(base_ + path) + "\"" +
               (cls.empty() ? "" : " class=\"" + cls + "\"") + ">" + fields +
               "<input type=\"hidden\" name=\"token\" value=\"" + escaped(session_->token) +
               "\"><button type=\"submit\"" + (cls == "gefahr" ? " class=\"gefahr\"" : "") + ">" +
               escaped(button) + "</button></form>\n";
    }

    Response styleSheet() const {
        Response r;
        r.headers.push_back({"Content-Type", "text/css; charset=utf-8"});
        // Lets the browser store the style sheet but makes it ask again before use. addPageHeaders
        // is not called here because its no-store would contradict that.
        r.headers.push_back({"Cache-Control", "no-cache"});
        r.headers.push_back({"X-Content-Type-Options", "nosniff"});
        r.body = teacherStyleSheet();
        return r;
    }

    Response download(const std::string& type, const std::string& fileName,
                      std::string bytes) const {
        Response r;
        r.headers.push_back({"Content-Type", type});
        // fileName is put between the quotes as it is, so callers build it from fixed text and
        // safeFilePart().
        r.headers.push_back({"Content-Disposition", "attachment; filename=\"" + fileName + "\""});
        addPageHeaders(r);
        r.body = std::move(bytes);
        return r;
    }

    // --- Sign-in ------------------------------------------------------------

    Response signInPage(int status, const std::string& notice, bool freshCookie,
                        std::optional<std::chrono::seconds> wait = std::nullopt) {
        // The form token is computed from this id and the class, and signIn() computes it again
        // from the cookie, so cookie and form must carry the same id. A well-formed cookie is kept
        // unless the caller wants a fresh one.
        std::string visitor =
            !freshCookie && isSessionId(cookie_) ? cookie_ : TeacherSessions::randomId();
        std::string body = "<h2>Anmelden</h2>\n";
        if (!notice.empty())
            body += "<p class=\"" + std::string(status >= 400 ? "fehler" : "hinweis") +
                    "\" role=\"alert\">" + escaped(notice) + "</p>\n";
        body +=
            "<p>Die Lehrerseite zeigt die Ergebnisse der Klasse. Melden Sie sich mit dem "
            "Paßwort der Klasse an (dem Lehrer-Paßwort des Programms).</p>\n"
            "<form method=\"post\" action=\"" +
            escaped(base_ + "/anmelden") +
            "\">\n<p><label for=\"passwort\">Paßwort</label> <input type=\"password\" "
            "id=\"passwort\" name=\"passwort\" autocomplete=\"current-password\" required "
            "autofocus maxlength=\"12\"></p>\n<input type=\"hidden\" name=\"token\" "
            "value=\"" +
            sessions_.signInToken(visitor, klass_.prefix) +
            "\">\n<p><button type=\"submit\">Anmelden</button></p>\n</form>\n";
        Response r = html(status, "Anmelden", body);
        // Sent only when the id changed. Otherwise the browser already holds the id that the token
        // was made for.
        if (visitor != cookie_) r.headers.push_back({"Set-Cookie", cookie(visitor)});
        if (wait) r.headers.push_back({"Retry-After", std::to_string(wait->count())});
        return r;
    }

    Response signIn() {
        // Checked before the try is counted, so a form that is outdated or sent from another site
        // does not use up the tries of the visitor's address.
        if (!isSessionId(cookie_) ||
            !sameToken(field("token"), sessions_.signInToken(cookie_, klass_.prefix)))
            return signInPage(403,
                              "Das Anmeldeformular ist abgelaufen oder stammt nicht von dieser "
                              "Seite. Bitte versuchen Sie es noch einmal.",
                              true);
        // The try counts as wrong from this moment and is cleared only by rightPassword().
        // Requests sent at the same time therefore cannot all pass before the first wrong one is
        // counted. If reading the stored password fails below, the try stays counted.
        if (auto wait = sessions_.beginPasswordTry(request_.peer)) return tooManyTries(*wait);
        ClassDirectory directory(klass_.directory);
        std::string stored = klasse::storedPassword(directory);
        std::string typed = field("passwort");
        // The length is tested first, so an overlong entry is refused without being compared.
        if (typed.size() <= kLongestPassword && klasse::typedPasswordMatches(typed, stored)) {
            sessions_.rightPassword(request_.peer);
            Response r = redirect(base_);
            // A successful sign-in gets a new id instead of promoting the visitor's id, so an id
            // known before the sign-in gives no access after it. The stored password goes along
            // for the comparison in respond().
            r.headers.push_back({"Set-Cookie", cookie(sessions_.open(klass_.prefix, stored))});
            return r;
        }
        // The wrong try counts already; it may have been the last one for a while.
        if (auto wait = sessions_.waitFor(request_.peer))
            return signInPage(403, "Das Paßwort ist falsch. " + waitText(*wait), false, wait);
        return signInPage(403, "Das Paßwort ist falsch.", false);
    }

    static std::string waitText(std::chrono::seconds wait) {
        return "Zu viele falsche Paßwörter: bitte warten Sie " +
               plural(static_cast<std::size_t>(wait.count()), "Sekunde", "Sekunden") +
               " bis zum nächsten Versuch.";
    }

    Response tooManyTries(std::chrono::seconds wait) {
        // Keeps the visitor's cookie, so the form shown with the waiting time can be sent once it
        // is over.
        return signInPage(429, waitText(wait), false, wait);
    }

    // --- The class at a glance ------------------------------------------------

    std::string notes(const klasse::MessageCapture& capture) const {
        if (capture.lines().empty()) return "";
        std::string out = "<div class=\"hinweis\"><p>Beim Lesen der Ergebnisdateien:</p><ul>";
        for (const auto& line : capture.lines()) out += "<li>" + escaped(line) + "</li>";
        return out + "</ul></div>\n";
    }

    Response overview(const ClassDirectory& directory) {
        // Has to exist before sortedPupils reads the result files, because notes() shows the
        // messages gathered during that reading.
        klasse::MessageCapture capture;
        const SortKey& key = sortKeyOf(query("sortieren"));
        std::unordered_map<std::string, std::string> fileOf;
        auto pupils = sortedPupils(directory, key, &fileOf);
        std::size_t runs = 0;
        for (const auto& p : pupils) runs += static_cast<std::size_t>(p.runs);

        std::string body;
        // Taking the notice also removes it, so it appears on one page view only. remove() leaves
        // one here before it redirects.
        if (auto notice = sessions_.takeNotice(cookie_); !notice.empty())
            body += "<p class=\"hinweis\" role=\"status\">" + escaped(notice) + "</p>\n";
        body += "<h2>Übersicht</h2>\n<p>" + plural(pupils.size(), "Schüler", "Schüler") + ", " +
                plural(runs, "Lauf", "Läufe") + ", Stand " + klasse::localTimeText() + "</p>\n" +
                notes(capture);
        if (pupils.empty()) {
            body += "<p>Es sind noch keine Ergebnisse abgespeichert.</p>\n";
        } else {
            struct Column {
                const char* title;
                const char* sort;
            };
            const Column columns[] = {
                {"Läufe", "laeufe"},    {"Aufgaben", "aufgaben"},
                {"richtig", "richtig"}, {"abgebrochen", "abgebrochen"},
                {"Prozent", "prozent"}, {"letzter Lauf", "datum"},
                {"Trend", "trend"},
            };
            // Builds a header cell that links to its own sort. The sort names must match those in
            // sortKeys(), otherwise the link silently falls back to sorting by name. aria-sort
            // says descending for everything but the name, in line with the comparisons there.
            auto headerCell = [&](const char* title, const char* sort) {
                bool current = std::string_view(key.name) == sort;
                std::string ariaSort =
                    current
                        ? std::string(" aria-sort=\"") +
                              (std::string_view(sort) == "name" ? "ascending" : "descending") + "\""
                        : "";
                return "<th scope=\"col\"" + ariaSort + "><a href=\"" +
                       escaped(base_ + "?sortieren=" + sort) + "\">" + title + "</a></th>";
            };
            body += "<table class=\"uebersicht\">\n<caption>Die Klasse, sortiert nach " +
                    std::string(key.caption) + "</caption>\n<thead><tr>" +
                    headerCell("Name", "name");
            for (const auto& c : columns) body += headerCell(c.title, c.sort);
            body += "<th scope=\"col\">Verlauf</th></tr></thead>\n<tbody>\n";
            for (const auto& p : pupils) {
                std::string name = utf8(p.name);
                // Looked up by the key of the original name, not of its UTF-8 form. A pupil
                // without an entry is shown without a link.
                auto file = fileOf.find(klasse::pupilKey(p.name));
                std::string link =
                    file == fileOf.end()
                        ? escaped(name)
                        : "<a href=\"" +
                              escaped(base_ + "/schueler?datei=" + percentEncoded(file->second)) +
                              "\">" + escaped(name) + "</a>";
                std::string percent = klasse::germanPercent(p.percent()) + " %";
                body += "<tr><th scope=\"row\">" + link + "</th><td class=\"zahl\">" +
                        std::to_string(p.runs) + "</td><td class=\"zahl\">" +
                        std::to_string(p.tasks) + "</td><td class=\"zahl\">" +
                        std::to_string(p.correct) + "</td><td class=\"zahl\">" +
                        std::to_string(p.aborted) + "</td><td class=\"zahl\">" + percent +
                        "</td><td>" + klasse::germanDate(p.lastDate) + "</td><td>" +
                        klasse::trendText(p.trend) + "</td><td>" +
                        percentSvg(klasse::percentColumns(p.percents, kSmallChartColumns),
                                   {120, 24, false},
                                   "Prozente von " + name + " über " +
                                       plural(static_cast<std::size_t>(p.runs), "Lauf", "Läufe") +
                                       ", insgesamt " + percent) +
                        "</td></tr>\n";
            }
            body += "</tbody>\n</table>\n";
        }
        // Suggests one worksheet per pupil; downloads() caps the number at kMaxSheets so that the
        // form does not start with a value it would refuse.
        body += downloads(key, pupils.empty() ? kDefaultSheets : pupils.size());
        return html(200, "Übersicht", body);
    }

    std::string downloads(const SortKey& key, std::size_t sheets) const {
        std::string levels;
        const char* levelNames[] = {"leicht", "mittel", "schwer"};
        for (int level = 1; level <= 3; ++level)
            levels += "<option value=\"" + std::to_string(level) + "\">" + std::to_string(level) +
                      " – " + levelNames[level - 1] + "</option>";
        std::string taskCounts;
        for (int tasks = 1; tasks <= 7; ++tasks)
            taskCounts += "<option" + std::string(tasks == 7 ? " selected" : "") + ">" +
                          std::to_string(tasks) + "</option>";
        return "<section id=\"downloads\" aria-labelledby=\"downloads-titel\">\n"
               "<h2 id=\"downloads-titel\">Herunterladen</h2>\n<ul>\n<li><a href=\"" +
               escaped(base_ + "/export.csv?format=deutsch") +
               "\" download>Alle Ergebnisse als CSV</a> (für die deutsche "
               "Tabellenkalkulation: Semikolon, Dezimalkomma)</li>\n<li><a href=\"" +
               escaped(base_ + "/export.csv?format=international") +
               "\" download>Alle Ergebnisse als CSV, international</a> (Komma, "
               "Dezimalpunkt)</li>\n<li><a href=\"" +
               escaped(base_ + "/uebersicht.pdf?sortieren=" + key.name) +
               "\" download>Die Übersicht als PDF</a> (A4, mit dem Verlauf jedes "
               "Schülers)</li>\n</ul>\n</section>\n<section id=\"boegen\" "
               "aria-labelledby=\"boegen-titel\">\n<h2 id=\"boegen-titel\">Übungsbögen</h2>\n"
               "<p>Verschiedene Bögen für die ganze Klasse, jeder mit eigenen Aufgaben und "
               "seiner Lösungsseite, in einem PDF.</p>\n" +
               postForm("/boegen",
                        "<p><label for=\"anzahl\">Anzahl der Bögen</label> <input "
                        "type=\"number\" id=\"anzahl\" name=\"anzahl\" min=\"1\" max=\"" +
                            std::to_string(klasse::kMaxSheets) + "\" value=\"" +
                            std::to_string(std::min<std::size_t>(sheets, klasse::kMaxSheets)) +
                            "\" required></p>\n<p><label "
                            "for=\"stufe\">Stufe</label> <select id=\"stufe\" name=\"stufe\">" +
                            levels +
                            "</select></p>\n<p><label for=\"aufgaben\">Aufgaben je "
                            "Bogen</label> <select id=\"aufgaben\" name=\"aufgaben\">" +
                            taskCounts + "</select></p>\n",
                        "Bögen als PDF", "") +
               "</section>\n";
    }

    // --- One pupil's file -------------------------------------------------------

    std::optional<ClassDirectory::Entry> listedFile(const ClassDirectory& directory,
                                                    const std::string& diskName) const {
        // Finds a file by comparing the requested name with the names the directory lists, without
        // building a path from it. Something like "../x" matches no entry and ends as a 404, so
        // the callers open or delete only listed files.
        klasse::MessageCapture quiet;
        for (auto& entry : directory.resultFiles())
            if (entry.diskName == diskName) return entry;
        return std::nullopt;
    }

    std::vector<double> chartColumns(const ResultRecords& records) const {
        std::size_t n = records.size();
        // Up to 120 * 64 = 7680 runs, all records are read. Damaged ones are left out, so their
        // percentages do not distort the means.
        if (n <= kLargeChartColumns * kRunsPerSampledColumn) {
            std::vector<float> percents;
            percents.reserve(n);
            records.forEach([&](const ResultRecord& r) {
                if (klasse::isIntactRecord(r)) percents.push_back(r.percent);
                return true;
            });
            return klasse::percentColumns(percents, kLargeChartColumns);
        }
        std::vector<double> columns;
        for (std::size_t c = 0; c < kLargeChartColumns; ++c) {
            // Splits the runs into 120 adjoining ranges without gaps, as each one ends where the
            // next begins. With 10000 runs, column 0 covers 0 to 82 and column 1 covers 83 to 165.
            // In this branch a range holds at least 64 runs, and its first 64 are read, 7680 in
            // total however long the file is.
            std::size_t from = c * n / kLargeChartColumns, to = (c + 1) * n / kLargeChartColumns;
            std::vector<float> percents;
            for (const auto& r : records.read(from, std::min(to - from, kRunsPerSampledColumn)))
                if (klasse::isIntactRecord(r)) percents.push_back(r.percent);
            auto mean = klasse::percentColumns(percents, 1);
            // A column without intact runs becomes 0 instead of being dropped, because otherwise
            // the later columns would move to the left.
            columns.push_back(mean.empty() ? 0 : mean.front());
        }
        return columns;
    }

    Response pupil(const ClassDirectory& directory) {
        std::string diskName = query("datei");
        auto entry = listedFile(directory, diskName);
        if (!entry)
            return message(404, "Nicht gefunden",
                           "Diese Ergebnisdatei gibt es in der Klasse nicht.");
        auto records = ResultRecords::openAt(directory.fd(), diskName);
        // The reason is taken from errno, so no other call should be put between openAt and this
        // check.
        if (!records)
            return message(500, "Nicht lesbar",
                           entry->shownName + " ist nicht lesbar: " + klasse::errorText(errno));
        std::size_t n = records->size();
        // Rounds up: 101 runs make (101 + 49) / 50 = 3 pages. An empty file still has one page,
        // which keeps page and pages at 1 or more for the sums below.
        std::size_t pages = std::max<std::size_t>(1, (n + kRunsPerPage - 1) / kRunsPerPage);
        std::size_t page = 1;
        // Missing or invalid page numbers give page 1, and numbers past the end give the last
        // page. An old link thus still works after the file has become shorter.
        if (auto asked = numberField(query("seite"), 1, 1 << 30))
            page = std::min(pages, static_cast<std::size_t>(*asked));
        std::size_t first = (page - 1) * kRunsPerPage;
        auto shown = records->read(first, kRunsPerPage);

        std::string body = "<h2>Ergebnisse in " + escaped(entry->shownName) + "</h2>\n<p>" +
                           plural(n, "Lauf", "Läufe") + ".</p>\n";
        body += "<figure>" +
                percentSvg(chartColumns(*records), {640, 140, true},
                           "Prozente über " + plural(n, "Lauf", "Läufe") + ", älteste links") +
                "<figcaption>Prozent richtig über alle Läufe, die ältesten links" +
                std::string(n > kLargeChartColumns ? " (je Balken der Mittelwert mehrerer Läufe)"
                                                   : "") +
                "</figcaption></figure>\n";
        std::string pageLinks = pageNavigation(diskName, page, pages);
        body += pageLinks;
        // Counts from 1 for the reader: page 3 of 101 runs says "101 bis 101 von 101". An empty
        // file says "0 bis 0 von 0".
        body += "<table class=\"laeufe\">\n<caption>Läufe " + std::to_string(n ? first + 1 : 0) +
                " bis " + std::to_string(first + shown.size()) + " von " + std::to_string(n) +
                "</caption>\n<thead><tr><th scope=\"col\">Nr.</th><th scope=\"col\">Name</th>"
                "<th scope=\"col\">Datum</th><th scope=\"col\">von</th><th scope=\"col\">bis</th>"
                "<th scope=\"col\">Stufe</th><th scope=\"col\">Aufgaben</th><th "
                "scope=\"col\">richtig</th><th scope=\"col\">abgebrochen</th><th "
                "scope=\"col\">Prozent</th></tr></thead>\n<tbody>\n";
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const auto& r = shown[i];
            // A date that cannot be parsed is shown as it stands in the record. A damaged record
            // also keeps its row, so the numbering matches the file; only its percentage is
            // replaced by a word.
            auto date = klasse::parseRecordDate(r.date);
            bool intact = klasse::isIntactRecord(r);
            body += "<tr><th scope=\"row\">" + std::to_string(first + i + 1) + "</th><td>" +
                    escaped(utf8(r.name)) + "</td><td>" +
                    escaped(date ? klasse::germanDate(*date) : utf8(r.date)) + "</td><td>" +
                    escaped(utf8(r.from)) + "</td><td>" + escaped(utf8(r.to)) + "</td><td>" +
                    escaped(utf8(r.level)) + "</td><td class=\"zahl\">" + std::to_string(r.total) +
                    "</td><td class=\"zahl\">" + std::to_string(r.correct) +
                    "</td><td class=\"zahl\">" + std::to_string(r.aborted) +
                    "</td><td class=\"zahl\">" +
                    (intact ? klasse::germanPercent(r.percent) + " %" : "beschädigt") +
                    "</td></tr>\n";
        }
        body += "</tbody>\n</table>\n" + pageLinks;
        body += "<p class=\"aktion\"><a href=\"" +
                escaped(base_ + "/loeschen?datei=" + percentEncoded(diskName)) +
                "\">Diese Datei löschen …</a></p>\n";
        return html(200, entry->shownName, body);
    }

    std::string pageNavigation(const std::string& diskName, std::size_t page,
                               std::size_t pages) const {
        if (pages <= 1) return "";
        auto link = [&](std::size_t to, const char* text) {
            // The current page and pages outside the range are plain text instead of links. On
            // page 1 the previous page is 0, which is caught here; since page is at least 1, the
            // unsigned subtraction cannot wrap.
            if (to == page || to < 1 || to > pages)
                return std::string("<li><span>") + text + "</span></li>";
            return "<li><a href=\"" +
                   escaped(base_ + "/schueler?datei=" + percentEncoded(diskName) +
                           "&seite=" + std::to_string(to)) +
                   "\">" + text + "</a></li>";
        };
        return "<nav class=\"seiten\" aria-label=\"Seiten\"><ul class=\"seiten\">" +
               link(1, "Erste Seite") + link(page - 1, "Vorige Seite") +
               "<li aria-current=\"page\">Seite " + std::to_string(page) + " von " +
               std::to_string(pages) + "</li>" + link(page + 1, "Nächste Seite") +
               link(pages, "Letzte Seite") + "</ul></nav>\n";
    }

    // --- Downloads ---------------------------------------------------------------

    Response csv(const ClassDirectory& directory) {
        std::string format = query("format");
        // An address without a format gives the German file; a format that is present but unknown
        // is refused instead of guessed.
        if (format.empty()) format = "deutsch";
        if (format != "deutsch" && format != "international")
            return message(400, "Unbekanntes Format",
                           "Das Format heißt deutsch oder international, nicht »" + format + "«.");
        klasse::MessageCapture quiet;
        klasse::ReadTotals totals;
        auto bytes = klasse::classCsv(
            directory,
            format == "deutsch" ? klasse::CsvFormat::German : klasse::CsvFormat::International,
            totals);
        return download("text/csv; charset=utf-8",
                        "ergebnisse-" + safeFilePart(klass_.name) +
                            (format == "deutsch" ? "" : "-international") + ".csv",
                        std::move(bytes));
    }

    Response overviewPdf(const ClassDirectory& directory) {
        klasse::MessageCapture quiet;
        // Uses the same sorting as the overview page, so both agree for the same key. No file map
        // is needed, as the printout has no links.
        auto pupils = sortedPupils(directory, sortKeyOf(query("sortieren")), nullptr);
        auto stream = klasse::overviewPrintout(pupils, klasse::overviewHeading(directory));
        return download("application/pdf", "uebersicht-" + safeFilePart(klass_.name) + ".pdf",
                        klasse::pdfBytes(stream));
    }

    Response sheets() {
        // The limits are checked again because those in the form bind only the browser. Number and
        // level are required, while a missing task count means 7, the value preselected in the
        // form.
        auto count = numberField(field("anzahl"), 1, klasse::kMaxSheets);
        auto level = numberField(field("stufe"), 1, 3);
        auto tasks = numberField(field("aufgaben").empty() ? "7" : field("aufgaben"), 1, 7);
        if (!count || !level || !tasks)
            return message(400, "Übungsbögen",
                           "Bitte geben Sie die Anzahl der Bögen (1 bis " +
                               std::to_string(klasse::kMaxSheets) +
                               "), die Stufe (1 bis 3) und die Aufgaben je Bogen (1 bis 7) an.");
        klasse::MessageCapture quiet;
        auto stream = klasse::freshSheetsPrintout(*count, *level, *tasks);
        return download("application/pdf", "boegen-" + safeFilePart(klass_.name) + ".pdf",
                        klasse::pdfBytes(stream));
    }

    // --- Deleting a pupil's file ---------------------------------------------------

    Response confirmRemoval(const ClassDirectory& directory) {
        // The form field goes first because remove() also comes here when a POST lacks the
        // confirmation; a GET carries the name in the address.
        std::string diskName = field("datei").empty() ? query("datei") : field("datei");
        auto entry = listedFile(directory, diskName);
        if (!entry)
            return message(404, "Nicht gefunden",
                           "Diese Ergebnisdatei gibt es in der Klasse nicht.");
        auto records = ResultRecords::openAt(directory.fd(), diskName);
        // If the file cannot be opened, only the number of entries is left out. The question still
        // appears, so an unreadable file can be deleted too.
        std::string count =
            records ? " mit " + plural(records->size(), "Eintrag", "Einträgen") : "";
        std::string body =
            "<h2>Datei löschen</h2>\n<p>Soll die Datei <strong>" + escaped(entry->shownName) +
            "</strong>" + count +
            " endgültig gelöscht werden? Die Ergebnisse darin sind danach fort.</p>\n" +
            postForm("/loeschen",
                     "<input type=\"hidden\" name=\"datei\" value=\"" + escaped(diskName) +
                         "\"><input type=\"hidden\" name=\"bestaetigt\" value=\"ja\">",
                     "Endgültig löschen", "gefahr") +
            "<p><a href=\"" + escaped(base_ + "/schueler?datei=" + percentEncoded(diskName)) +
            "\">Abbrechen</a></p>\n";
        return html(200, "Datei löschen", body);
    }

    Response remove(const ClassDirectory& directory) {
        // The hidden field comes from the confirmation form. A POST without it gets the question
        // instead of deleting anything.
        if (field("bestaetigt") != "ja") return confirmRemoval(directory);
        std::string diskName = field("datei");
        // The file is looked up again, since it may have gone between the question and the answer.
        // The entry is a copy, so its shown name is still there for the notice after the deletion.
        auto entry = listedFile(directory, diskName);
        if (!entry)
            return message(404, "Nicht gefunden",
                           "Diese Ergebnisdatei gibt es in der Klasse nicht.");
        try {
            directory.removeResultFile(diskName);
        } catch (const Failure& e) {
            // Caught here so that the teacher gets the reason on a normal page with the menu and a
            // way back, instead of the general error page of handleTeacher.
            return message(409, "Nicht gelöscht", e.what());
        }
        // Stored in the session because the redirect starts a new request; overview() shows it
        // there.
        sessions_.setNotice(cookie_, "Die Datei " + entry->shownName + " wurde gelöscht.");
        return redirect(base_);
    }

    const Request& request_;
    const TeacherClass& klass_;
    TeacherSessions& sessions_;
    Target target_;
    std::string base_, sub_, cookie_;
    std::map<std::string, std::string> fields_;
    // Null until respond() has accepted the session, and null again after the sign-out. It points
    // to a local variable of respond() and is not owned.
    const TeacherSessions::Session* session_ = nullptr;
};

}  // namespace

// The entry point for a request. A Failure that no handler caught becomes a 500 page with its
// escaped text, built without the class name or menu because the TeacherPage may have stopped at
// any point.
Response handleTeacher(const Request& request, const TeacherClass& klass,
                       TeacherSessions& sessions) {
    TeacherPage page(request, klass, sessions);
    try {
        return page.respond();
    } catch (const Failure& e) {
        Response r;
        r.status = 500;
        r.headers.push_back({"Content-Type", "text/html; charset=utf-8"});
        addPageHeaders(r);
        r.body = htmlPage(
            "Fehler – KALVIREN", klass.prefix + "lehrer/stil.css", "<h1>KALVIREN</h1>\n",
            "<h2>Fehler</h2>\n<p class=\"fehler\" role=\"alert\">" + escaped(e.what()) + "</p>\n");
        return r;
    } catch (const std::bad_alloc&) {
        // Memory ran out, for example while a large PDF was built. Unwinding has released the
        // handler's buffers by now, and the short plain text needs little memory, so this answer
        // does without the HTML helpers.
        Response r;
        r.status = 503;
        r.headers.push_back({"Content-Type", "text/plain; charset=utf-8"});
        r.body = "Zu wenig Speicher.\n";
        return r;
    }
}

}  // namespace kal::web
