#pragma once
// The parts of a request the teacher's page reads: the path, the fields of
// a query or a form (application/x-www-form-urlencoded), and a cookie.
#include <map>
#include <string>
#include <string_view>

#include "webserver/http.hpp"

namespace kal::web {

// "%C3%A4+b" -> "ä b" ("ä+b" in a path); a broken escape is kept as it stands.
std::string percentDecoded(std::string_view text, bool plusIsSpace = true);
// "a=1&b=x%20y" -> {a: 1, b: "x y"}; the first of a repeated name counts.
std::map<std::string, std::string> formFields(std::string_view text);
// A text as a query value: everything but letters, digits and -._~ escaped.
std::string percentEncoded(std::string_view text);

struct Target {
    std::string path;  // decoded
    std::map<std::string, std::string> query;
};
Target splitTarget(const std::string& target);

// The value of the cookie `name` in the Cookie header, or "".
std::string cookieValue(const Request& request, std::string_view name);

}  // namespace kal::web
