// Build step: writes kalviren.doc beside the program from the UTF-8 manual
// text: CP437, CR LF, the program's length on line 1, the password record on
// line 2, a Ctrl-Z at the end.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/cp437.hpp"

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
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string out;
    char length[32];
    std::snprintf(length, sizeof length, "%6lld", static_cast<long long>(st.st_size));
    out += "L\x84nge= " + std::string(length) + "\r\n";
    out += "            \r\n";
    std::string line;
    std::istringstream lines(text.str());
    while (std::getline(lines, line)) {
        std::string cp;
        kal::platform::utf8ToCp437(line, cp);
        out += cp + "\r\n";
    }
    out += '\x1a';
    std::ofstream(argv[3], std::ios::binary) << out;
    return 0;
}
