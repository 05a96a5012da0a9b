/*
 * Turns one parsed HTTP request into a response without touching a socket. route() lets answer()
 * pick the handler: a server page by its whole path, then a class by its prefix, and within the
 * class the fixed names, the class pages and last the files that loadSite() read into memory. The
 * cookie sent with index.html ties later requests together: decideUpgrade() and printoutFile()
 * read it back through sessionToken() and ask Sessions about it. The Site has to be filled before
 * the first request; the handlers only read it, while the state of running programs stays behind
 * Sessions.
 */
#include "webserver/site.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/window/font.hpp"
#include "platform/window/render.hpp"
#include "platform/working_directory.hpp"

#ifndef KAL_INSTALLED_PAGE_DIR
#define KAL_INSTALLED_PAGE_DIR "/usr/share/kalviren/web"
#endif

namespace kal::web {

const char* const kNoRoomText =
    "Im Moment sind alle Plätze belegt. Bitte versuche es in ein paar Minuten noch einmal.";
const char* const kClassClosedText = "Diese Klasse nimmt keine neuen Sitzungen an.";

namespace {

namespace fs = std::filesystem;

// Tokens from Sessions::newToken() must have this length in lower-case hex. Otherwise isHexToken()
// rejects the cookie when it comes back, and the visitor gets a new one with each load of the
// page.
constexpr std::size_t kTokenLength = 64;  // hex digits
// 64 MiB for all page files together, because their contents stay in memory as long as the Site
// does.
constexpr std::uintmax_t kPageBytesLimit = 64u << 20;

Response textResponse(int status, const std::string& text) {
    Response response;
    response.status = status;
    response.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
    response.body = text + "\n";
    return response;
}

Response notFound() {
    return textResponse(404, "Nicht gefunden.");
}

// The status stays at Response's default. With no-cache a browser may keep a copy but has to ask
// again before it uses it, so a changed file or printout is not hidden by an old copy.
Response fileResponse(const std::string& contentType, const std::string& bytes) {
    Response response;
    response.headers.emplace_back("Content-Type", contentType);
    response.headers.emplace_back("Cache-Control", "no-cache");
    response.body = bytes;
    return response;
}

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool isHexToken(const std::string& text) {
    return text.size() == kTokenLength && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// %XX escapes decoded; nothing when an escape is broken or yields NUL.
std::optional<std::string> percentDecoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must lie inside the text: for "%4" the size is 2 and i + 2 is 2 as well, so
        // the escape is broken.
        if (i + 2 >= text.size()) return std::nullopt;
        int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
        if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// A file name for Content-Disposition: the plain form keeps printable ASCII,
// the filename* form carries the UTF-8 name.
std::string attachmentHeader(const std::string& name) {
    std::string plain, encoded;
    static const char* const hex = "0123456789ABCDEF";
    for (unsigned char c : name) {
        plain += (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') ? static_cast<char>(c) : '_';
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 15];
        }
    }
    return "attachment; filename=\"" + plain + "\"; filename*=UTF-8''" + encoded;
}

// The path limits the cookie to one class, so a browser can hold sessions of several classes side
// by side. HttpOnly keeps scripts from reading it, and SameSite=Strict keeps it out of requests
// that other sites start.
std::string cookieHeader(const std::string& token, const ClassSetting& setting, bool secure) {
    std::string cookie = std::string(kCookieName) + "=" + token + "; Path=" + setting.prefix() +
                         "; HttpOnly; SameSite=Strict";
    // A browser does not send a Secure cookie over plain http, so setting it there would lose the
    // session at the next request.
    if (secure) cookie += "; Secure";
    return cookie;
}

// Looks the name up in the files already in memory, so a request never reaches the file system:
// "../x" is just a key that is not there. The rest of the path is compared as it was sent, with no
// escapes decoded.
Response pageFile(const Request& request, const Site& site, Sessions& sessions,
                  const Place& place) {
    std::string name = place.rest.empty() ? "index.html" : place.rest;
    auto file = site.page.find(name);
    if (file == site.page.end()) return notFound();
    Response response = fileResponse(contentTypeFor(name), file->second);
    if (name == "index.html") {
        std::string token = sessionToken(request);
        // A cookie whose session still runs is left alone, so that reloading the page leads back
        // to the same program. Replacing it here would cut the visitor off from that program.
        if (token.empty() || !sessions.liveSession(place.classIndex, token))
            response.headers.emplace_back(
                "Set-Cookie",
                cookieHeader(sessions.newToken(), site.classes[place.classIndex], request.secure));
    }
    return response;
}

Response printoutFile(const Request& request, Sessions& sessions, const Place& place,
                      const std::string& encodedName) {
    auto name = percentDecoded(encodedName);
    std::string token = sessionToken(request);
    // A broken name, an empty name, a missing cookie and an unknown printout all give the same
    // 404, so the answer does not tell which of them it was.
    if (!name || name->empty() || token.empty()) return notFound();
    auto bytes = sessions.printout(place.classIndex, token, *name);
    if (!bytes) return notFound();
    Response response = fileResponse("application/pdf", *bytes);
    response.headers.emplace_back("Content-Disposition", attachmentHeader(*name));
    return response;
}

// Lets the page ask for room before it opens the WebSocket. A closed class is reported first, even
// when there is room. The answer holds only for the moment, hence no-store; decideUpgrade() checks
// again.
Response roomCheck(const Sessions& sessions, const ClassSetting& setting) {
    Response response = !setting.open               ? textResponse(503, kClassClosedText)
                        : sessions.roomForSession() ? textResponse(200, "frei")
                                                    : textResponse(503, kNoRoomText);
    response.headers.emplace_back("Cache-Control", "no-store");
    return response;
}

Response classRoute(const Request& request, const Site& site, Sessions& sessions,
                    const Place& place) {
    // The fixed names come first, so a page file or class page called "platz" or "ws" would never
    // be reached. An empty rest passes all these tests and ends in pageFile() as index.html.
    const std::string& rest = place.rest;
    if (rest == "schrift.bin") return fileResponse("application/octet-stream", site.font);
    if (rest == "palette.bin") return fileResponse("application/octet-stream", site.palette);
    if (rest == "platz") return roomCheck(sessions, site.classes[place.classIndex]);
    // A real upgrade is settled by decideUpgrade(); a plain request for this path gets 426, the
    // status for "upgrade required".
    if (rest == "ws") return textResponse(426, "Hier spricht die Seite über WebSocket.");
    if (rest.starts_with("ausdruck/"))
        return printoutFile(request, sessions, place, rest.substr(std::string("ausdruck/").size()));
    // For "lehrer/liste" this is "lehrer"; without a slash find() gives npos and the whole rest is
    // taken.
    std::string first = rest.substr(0, rest.find('/'));
    if (auto page = site.classPages.find(first); !first.empty() && page != site.classPages.end()) {
        // A class taken out of the settings shows its data no more; only its
        // running sessions go on.
        const ClassSetting& setting = site.classes[place.classIndex];
        if (!setting.open) return textResponse(404, "Diese Klasse wird hier nicht mehr angeboten.");
        return page->second(request, setting);
    }
    return pageFile(request, site, sessions, place);
}

// The order matters: the form of the target, then the method, then server pages, classes and the
// redirect. The query is cut off before paths are compared, but handlers still get the whole
// request and can read it.
Response answer(const Request& request, const Site& site, Sessions& sessions) {
    const std::string& target = request.target;
    if (target.empty() || target.front() != '/') return textResponse(400, "Ungültige Anfrage.");
    std::string path = target.substr(0, target.find('?'));
    bool plain = request.method == "GET" || request.method == "HEAD";
    // POST passes only for a path that leads to a class page; the files, the font and the
    // printouts are read-only.
    if (!plain && !(request.method == "POST" && classPagePath(site, path))) {
        Response response = textResponse(405, "Diese Methode ist hier nicht erlaubt.");
        response.headers.emplace_back("Allow", "GET, HEAD");
        return response;
    }
    if (auto page = site.serverPages.find(path); page != site.serverPages.end())
        return page->second(request);
    if (auto place = placeOf(site, path)) return classRoute(request, site, sessions, *place);
    // "/7b" stands for "/7b/".
    for (const auto& setting : site.classes)
        if (!setting.name.empty() && path == "/" + setting.name) {
            // Without the final slash the browser would resolve the page's relative links against
            // "/" instead of the class.
            Response response = textResponse(301, "Weiter unter " + setting.prefix());
            response.headers.emplace_back("Location", setting.prefix());
            return response;
        }
    return notFound();
}

}  // namespace

std::string contentTypeFor(const std::string& name) {
    static const std::pair<const char*, const char*> types[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".webmanifest", "application/manifest+json"},
        {".txt", "text/plain; charset=utf-8"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".ico", "image/x-icon"},
        {".woff2", "font/woff2"},
        {".wasm", "application/wasm"},
    };
    // Endings are compared in lower case, so "Bild.PNG" is image/png. The dot is part of each
    // ending, which is why ".mjs" needs an entry beside ".js".
    std::string lower = lowered(name);
    for (const auto& [ending, type] : types)
        if (lower.ends_with(ending)) return type;
    return "application/octet-stream";
}

// Starts from an empty map, so `files` holds nothing of an earlier call; after a failure it may be
// empty or partly filled and should not be used.
bool loadPageFiles(const std::string& folder, PageFiles& files, std::string& error) {
    files.clear();
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, ec), end;
    if (ec) {
        error = "Die Seitendateien fehlen: " + folder + " (" + ec.message() + ")";
        return false;
    }
    std::uintmax_t total = 0;
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        const fs::path& path = it->path();
        if (path.filename().string().starts_with(".")) {
            // Without this only the dot folder itself would be skipped, and the files inside it
            // would still be visited and loaded.
            if (it->is_directory(ec)) it.disable_recursion_pending();
            continue;
        }
        // is_regular_file() follows links, so a link to a file would pass it; the second test
        // leaves such links out.
        if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
        total += it->file_size(ec);
        // Checked before the file is read, so the file that passes the limit is never loaded.
        if (total > kPageBytesLimit) {
            error = "Die Seitendateien in " + folder + " sind zu groß";
            return false;
        }
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Keys are relative to the folder with '/' on every platform, the form in which pageFile()
        // looks up the rest of a path.
        files[path.lexically_relative(folder).generic_string()] = std::move(bytes);
    }
    if (!files.count("index.html")) {
        error = "Die Seitendateien fehlen: keine index.html in " + folder;
        return false;
    }
    return true;
}

// A candidate counts only when it holds an index.html, so an empty or unrelated web/ folder does
// not hide the next one. The built-in folder at the end is returned unchecked; loadPageFiles()
// reports it if the page is missing.
std::string pageFolder() {
    std::string self = platform::executablePath();
    if (!self.empty()) {
        std::error_code ec;
        std::string beside = fs::path(self).parent_path() / "web";
        if (fs::is_regular_file(fs::path(beside) / "index.html", ec)) return beside;
        // The data folder of the installation the server belongs to, wherever
        // that tree lies (an unpacked package, a moved prefix).
        if (std::string manual = platform::templateManualFor(self); !manual.empty()) {
            std::string data = fs::path(manual).parent_path() / "web";
            if (fs::is_regular_file(fs::path(data) / "index.html", ec)) return data;
        }
    }
    return KAL_INSTALLED_PAGE_DIR;
}

// Stops at the first failure with the reason in `error`; by then site.page may already have been
// replaced. The classes and the page handlers are not touched and have to be set by the caller.
bool loadSite(const std::string& folder, const std::string& fontFile, Site& site,
              std::string& error) {
    if (!loadPageFiles(folder, site.page, error)) return false;
    platform::Font font;
    if (!platform::loadPsfFont(fontFile, font, error)) return false;
    site.font.assign(font.rows.begin(), font.rows.end());
    site.palette.clear();
    // Each colour becomes three bytes, red first: 0x0000AA is written as 00 00 AA. Fixed shifts
    // keep that order independent of the machine's byte order.
    for (std::uint32_t colour : platform::pcPalette()) {
        site.palette += static_cast<char>((colour >> 16) & 0xFF);
        site.palette += static_cast<char>((colour >> 8) & 0xFF);
        site.palette += static_cast<char>(colour & 0xFF);
    }
    return true;
}

// An open class before a closed one of the same name (a re-read that gave
// the class another directory): new pages go to the open one.
std::optional<Place> placeOf(const Site& site, const std::string& path) {
    for (bool open : {true, false})
        for (std::size_t i = 0; i < site.classes.size(); ++i) {
            std::string prefix = site.classes[i].prefix();
            if (site.classes[i].open == open && path.starts_with(prefix))
                return Place{i, path.substr(prefix.size())};
        }
    return std::nullopt;
}

// Returns the first cookie of the right name and form. One with a malformed value is passed over
// and the search goes on, so callers see either 64 hex digits or "".
std::string sessionToken(const Request& request) {
    const std::string wanted = std::string(kCookieName) + "=";
    for (const auto& [key, value] : request.headers) {
        if (key != "cookie") continue;
        std::size_t at = 0;
        while (at < value.size()) {
            std::size_t end = value.find(';', at);
            if (end == std::string::npos) end = value.size();
            std::string pair = value.substr(at, end - at);
            // Browsers separate cookies with "; ", so the second and later pairs begin with a
            // space.
            pair.erase(0, pair.find_first_not_of(' '));
            if (pair.starts_with(wanted) && isHexToken(pair.substr(wanted.size())))
                return pair.substr(wanted.size());
            at = end + 1;
        }
    }
    return "";
}

bool originMatchesHost(const Request& request) {
    std::string origin = lowered(request.header("origin"));
    std::string host = lowered(request.header("host"));
    if (host.empty()) return false;
    return origin == "http://" + host || origin == "https://" + host;
}

// True for a closed class as well; classRoute() is the one to refuse it there.
bool classPagePath(const Site& site, const std::string& path) {
    auto place = placeOf(site, path);
    if (!place) return false;
    std::string first = place->rest.substr(0, place->rest.find('/'));
    return !first.empty() && site.classPages.count(first);
}

Response route(const Request& request, const Site& site, Sessions& sessions) {
    Response response = answer(request, site, sessions);
    if (request.method == "HEAD") {
        // HEAD promises the headers of the matching GET, so the length must be taken before the
        // body is cleared.
        response.headers.emplace_back("Content-Length", std::to_string(response.body.size()));
        response.body.clear();
    }
    addSafetyHeaders(response);
    return response;
}

// The checks run from the path through the origin to the room. A visitor whose session still runs
// gets past both a full server and a closed class, since coming back starts no new program.
Upgrade decideUpgrade(const Request& request, const Site& site, const Sessions& sessions) {
    Upgrade upgrade;
    auto place = placeOf(site, request.target.substr(0, request.target.find('?')));
    if (request.method != "GET" || !place || place->rest != "ws")
        upgrade.refusal = notFound();
    else if (!originMatchesHost(request))
        upgrade.refusal = textResponse(403, "Zugriff verweigert: die Seite kommt nicht von hier.");
    else if (!sessions.liveSession(place->classIndex, sessionToken(request)) &&
             (!sessions.roomForSession() || !site.classes[place->classIndex].open))
        upgrade.refusal = textResponse(
            503, site.classes[place->classIndex].open ? kNoRoomText : kClassClosedText);
    else {
        upgrade.accepted = true;
        upgrade.classIndex = place->classIndex;
    }
    addSafetyHeaders(upgrade.refusal);
    return upgrade;
}

void addSafetyHeaders(Response& response) {
    static const std::pair<const char*, const char*> safety[] = {
        {"Content-Security-Policy", "default-src 'self'; frame-ancestors 'none'"},
        {"X-Frame-Options", "DENY"},
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
    };
    for (const auto& [name, value] : safety) {
        // A header the handler has already set wins, so a page can bring its own
        // Content-Security-Policy. Names are compared exactly, so handlers must spell them as in
        // this table.
        bool present = std::any_of(response.headers.begin(), response.headers.end(),
                                   [&](const auto& header) { return header.first == name; });
        if (!present) response.headers.emplace_back(name, value);
    }
}

}  // namespace kal::web
