// Build step: writes kalviren.doc beside the program from the UTF-8 manual
// text: CP437, CR LF, the program's length on line 1, the password record on
// line 2, a Ctrl-Z at the end. A rebuild keeps the password record of an
// existing file, so that a teacher's password survives it; a new file gets
// the initial password "lehrer".
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/cp437.hpp"
#include "results/password.hpp"

namespace {

const std::string kInitialPassword = "lehrer";

std::string readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Line 2 of an existing manual file, when it holds a stored password.
std::string keptPasswordRecord(const char* path) {
    std::string head = readFile(path).substr(0, 64);
    auto first = head.find('\n');
    if (first == std::string::npos) return "";
    std::string line = head.substr(first + 1);
    line = line.substr(0, line.find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return kal::isStoredPasswordForm(line) ? line : "";
}

std::string manualLines(const std::string& utf8) {
    std::string out, line;
    std::istringstream lines(utf8);
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string cp;
        kal::platform::utf8ToCp437(line, cp);
        out += cp + "\r\n";
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: mkmanual MANUAL.txt PROGRAM OUTPUT.doc\n";
        return 2;
    }
    struct stat st {};
    if (stat(argv[2], &st) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    std::string password = keptPasswordRecord(argv[3]);
    if (password.empty()) password = kal::encodePassword(kal::padPassword(kInitialPassword));
    char length[32];
    std::snprintf(length, sizeof length, "%6lld", static_cast<long long>(st.st_size));
    std::string out = "L\x84nge= " + std::string(length) + "\r\n" + password + "\r\n";
    out += manualLines(readFile(argv[1]));
    out += '\x1a';
    std::ofstream file(argv[3], std::ios::binary | std::ios::trunc);
    file << out;
    file.close();
    if (!file) {
        std::perror(argv[3]);
        return 1;
    }
    return 0;
}
