#pragma once
// What the server answers to plain HTTP, as a function of the request: the
// page's files of each class, the PC font and palette, the room check, the
// printouts of a session. No sockets here; what only the running server
// knows (its sessions) it is asked through `Sessions`.
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "webserver/http.hpp"
#include "webserver/options.hpp"

namespace kal::web {

// The page's files, read once at start: relative name ('/' between folders)
// to contents.
using PageFiles = std::map<std::string, std::string>;

// The regular files under `folder` (links and dot files left out). False with
// a German reason when the folder or its index.html is missing.
bool loadPageFiles(const std::string& folder, PageFiles& files, std::string& error);

// The folder the page's files come from: web/ beside the running server,
// else web/ in the data folder of its installation (where its template
// manual lies), else the installed one.
std::string pageFolder();

std::string contentTypeFor(const std::string& name);

// A page of its own under a class, at P<name>... (the teacher's page).
using ClassPage = std::function<Response(const Request&, const ClassSetting&)>;
// A page of the server itself, at /<name>.
using ServerPage = std::function<Response(const Request&)>;

struct Site {
    std::vector<ClassSetting> classes;
    PageFiles page;
    std::string font;     // 256 glyphs of 16 rows, bit 7 the leftmost pixel
    std::string palette;  // the 16 PC colours as R, G, B
    // By the first part of the path after the class prefix ("lehrer").
    std::map<std::string, ClassPage> classPages;
    // By the whole path ("/status").
    std::map<std::string, ServerPage> serverPages;
};

// The page folder, the window's font file and the palette into `site`.
bool loadSite(const std::string& folder, const std::string& fontFile, Site& site,
              std::string& error);

// What the pages need to know of the running server.
class Sessions {
  public:
    virtual ~Sessions() = default;
    virtual bool roomForSession() const = 0;
    // A running program of that class whose page may come back under `token`.
    virtual bool liveSession(std::size_t classIndex, const std::string& token) const = 0;
    // A fresh token for a page that has none (or one of an ended session).
    virtual std::string newToken() = 0;
    // The bytes of a printout that the program of `token` announced as
    // `name`; nothing when it did not, or the file is no regular file.
    virtual std::optional<std::string> printout(std::size_t classIndex, const std::string& token,
                                                const std::string& name) const = 0;
};

inline constexpr const char* kCookieName = "kalviren";

// The message of a full server, in the page and as the 503's body.
extern const char* const kNoRoomText;
// The same for a class that a re-read of the settings closed.
extern const char* const kClassClosedText;

// The class a path belongs to and the rest of the path after its prefix.
struct Place {
    std::size_t classIndex = 0;
    std::string rest;
};
std::optional<Place> placeOf(const Site& site, const std::string& path);

// The token of the session cookie, or "" when there is none of the right form.
std::string sessionToken(const Request& request);

// Whether the Origin header names the server the request was sent to
// (http:// or https:// and the Host header).
bool originMatchesHost(const Request& request);

// The answer to a plain HTTP request.
Response route(const Request& request, const Site& site, Sessions& sessions);

// Whether the path leads to one of site.classPages, which alone take forms
// (POST) and may take long (a password check, a PDF of many sheets).
bool classPagePath(const Site& site, const std::string& path);

// The decision on a WebSocket upgrade: accepted (for the class at that
// index), or the response that refuses it.
struct Upgrade {
    bool accepted = false;
    std::size_t classIndex = 0;
    Response refusal;
};
Upgrade decideUpgrade(const Request& request, const Site& site, const Sessions& sessions);

// Adds the headers every response carries, where not there yet.
void addSafetyHeaders(Response& response);

}  // namespace kal::web
