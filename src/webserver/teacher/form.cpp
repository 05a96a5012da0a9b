/*
 * Takes apart the text of a request for the teacher's pages: splitTarget() separates path and
 * query, formFields() breaks a query or form body into named values, and cookieValue() searches
 * the cookie headers. Both of the first two decode through percentDecoded(), which differs between
 * path and form only in how it treats '+'. Nothing here fails: malformed input is kept as text or
 * yields an empty value.
 */
#include "webserver/teacher/form.hpp"

namespace kal::web {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

std::string percentDecoded(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    // "%41" becomes "A" and skips its two digits. In "100%" or "%zz" the percent sign is copied
    // like any other character, and reading goes on right behind it.
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+' && plusIsSpace) {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                   hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// Splits at '&' and '=' before decoding, so an escaped %26 or %3D stays part of its value. Only
// the first '=' separates: "a=b=c" gives a the value "b=c", and a bare "a" gives "".
std::map<std::string, std::string> formFields(std::string_view text) {
    std::map<std::string, std::string> fields;
    while (!text.empty()) {
        auto amp = text.find('&');
        std::string_view pair = text.substr(0, amp);
        text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
        if (pair.empty()) continue;
        auto eq = pair.find('=');
        std::string name = percentDecoded(pair.substr(0, eq));
        std::string value =
            eq == std::string_view::npos ? std::string() : percentDecoded(pair.substr(eq + 1));
        // emplace() leaves an existing entry alone, which is what makes the first of a repeated
        // name count.
        fields.emplace(std::move(name), std::move(value));
    }
    return fields;
}

std::string percentEncoded(std::string_view text) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    // The bytes are taken as unsigned so that c >> 4 stays within 0 to 15; "ä b" becomes
    // "%C3%A4%20b".
    for (unsigned char c : text) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

Target splitTarget(const std::string& target) {
    Target out;
    auto question = target.find('?');
    std::string_view path = std::string_view(target).substr(0, question);
    out.path = percentDecoded(path, false);  // '+' is a plain character in a path
    if (question != std::string::npos) out.query = formFields(target.substr(question + 1));
    return out;
}

std::string cookieValue(const Request& request, std::string_view name) {
    for (const auto& [key, header] : request.headers) {
        if (key != "cookie") continue;
        std::string_view rest = header;
        while (!rest.empty()) {
            auto semi = rest.find(';');
            std::string_view pair = trimmed(rest.substr(0, semi));
            rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
            auto eq = pair.find('=');
            // Compares the whole name, so asking for "id" does not find "sid=1". The value runs to
            // the semicolon and may itself contain '='.
            if (eq != std::string_view::npos && trimmed(pair.substr(0, eq)) == name)
                return std::string(trimmed(pair.substr(eq + 1)));
        }
    }
    return "";
}

}  // namespace kal::web
