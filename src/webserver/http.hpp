#pragma once
// A request and a response of the server as plain data, so that the pages
// behind it are functions that tests call without a socket.
#include <string>
#include <utility>
#include <vector>

namespace kal::web {

struct Request {
    std::string method;  // "GET", "POST", ...
    std::string target;  // path and query, as sent
    // Header names in lower case.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string peer;      // the client's address, after trusted proxies
    bool secure = false;   // reached over https (directly or through a trusted proxy)
    bool proxied = false;  // came through the trusted proxy (peer is then its client)

    // The first header of that name (lower case), or "".
    std::string header(const std::string& name) const {
        for (const auto& [key, value] : headers)
            if (key == name) return value;
        return "";
    }
};

struct Response {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

}  // namespace kal::web
