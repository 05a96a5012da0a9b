// Build step: writes one troff manual page in one language from a page
// source that holds every language side by side, so that the German and the
// English page never drift apart in what they list.
//
//   mkman SOURCE LANGUAGE VERSION OUTPUT
//
// The source, line by line ('#' starts a comment line):
//   page NAME SECTION DATE       the header, first
//   title                        the one-line summary of NAME
//   section                      a section heading
//   para                         a paragraph
//   item TERM                    a tagged paragraph; TERM is the same in every language
//   synopsis TEXT                a synopsis line, the same in every language
//   example                      the indented lines below it, shown as they are
// Under title, section, para and item come the texts: "de TEXT", "en TEXT",
// each continued by lines that start with a blank. In any text *word* is
// bold and <word> italic; "\*" and "\<" stand for the characters themselves.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Block {
    std::string kind, argument;
    std::map<std::string, std::string> texts;  // by language
    std::vector<std::string> lines;            // of an example
    int sourceLine = 0;
};

bool startsWithBlank(const std::string& line) {
    return !line.empty() && (line[0] == ' ' || line[0] == '\t');
}

std::string trimmed(const std::string& text) {
    auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Troff for one character of text: a backslash and, in bold runs (options,
// commands), the minus sign are escaped.
void putCharacter(std::string& out, char c, bool bold) {
    if (c == '\\')
        out += "\\e";
    else if (c == '-' && bold)
        out += "\\-";
    else
        out += c;
}

std::string inlineText(const std::string& text, bool& ok) {
    std::string out;
    bool bold = false, italic = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '*' || text[i + 1] == '<')) {
            out += text[++i];
        } else if (c == '*') {
            bold = !bold;
            out += bold ? "\\fB" : "\\fR";
        } else if (c == '<' && !italic) {
            italic = true;
            out += "\\fI";
        } else if (c == '>' && italic) {
            italic = false;
            out += "\\fR";
        } else {
            putCharacter(out, c, bold);
        }
    }
    ok = !bold && !italic;
    return out;
}

// A text line for troff: a leading dot or quote would read as a request.
std::string textLine(const std::string& troff) {
    if (!troff.empty() && (troff[0] == '.' || troff[0] == '\'')) return "\\&" + troff;
    return troff;
}

std::string upper(const std::string& text) {
    std::string out;
    for (char c : text) out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    return out;
}

bool parse(std::istream& in, std::vector<Block>& blocks, std::string& error) {
    std::string line, lastLanguage;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.starts_with('#') || trimmed(line).empty()) continue;
        if (startsWithBlank(line)) {
            if (blocks.empty()) {
                error = "text before the first block";
            } else if (blocks.back().kind == "example") {
                blocks.back().lines.push_back(trimmed(line));
                continue;
            } else if (lastLanguage.empty()) {
                error = "continuation without a text";
            } else {
                blocks.back().texts[lastLanguage] += " " + trimmed(line);
                continue;
            }
        } else if (line.size() > 3 && line[2] == ' ' &&
                   (line.starts_with("de") || line.starts_with("en"))) {
            if (blocks.empty()) {
                error = "text before the first block";
            } else {
                lastLanguage = line.substr(0, 2);
                blocks.back().texts[lastLanguage] = trimmed(line.substr(3));
                continue;
            }
        } else {
            Block block;
            auto space = line.find(' ');
            block.kind = line.substr(0, space);
            block.argument = space == std::string::npos ? "" : trimmed(line.substr(space + 1));
            block.sourceLine = number;
            lastLanguage.clear();
            static const std::vector<std::string> kinds = {"page", "title",    "section", "para",
                                                           "item", "synopsis", "example"};
            bool known = false;
            for (const auto& kind : kinds) known = known || kind == block.kind;
            if (known) {
                blocks.push_back(block);
                continue;
            }
            error = "unknown block '" + block.kind + "'";
        }
        error = "line " + std::to_string(number) + ": " + error;
        return false;
    }
    if (blocks.empty() || blocks.front().kind != "page") {
        error = "the source starts with no page line";
        return false;
    }
    return true;
}

bool render(const std::vector<Block>& blocks, const std::string& language,
            const std::string& version, std::string& out, std::string& error) {
    std::istringstream header(blocks.front().argument);
    std::string name, section, date;
    header >> name >> section >> date;
    if (date.empty()) {
        error = "the page line needs NAME SECTION DATE";
        return false;
    }
    const std::string manual = language == "de" ? "KALVIREN Handbuch" : "KALVIREN manual";
    out = ".\\\" Written by mkman from its page source; edit that instead.\n";
    out += ".TH " + upper(name) + " " + section + " " + date + " \"" + name + " " + version +
           "\" \"" + manual + "\"\n";
    for (std::size_t i = 1; i < blocks.size(); ++i) {
        const Block& block = blocks[i];
        auto where = "line " + std::to_string(block.sourceLine) + ": ";
        std::string text;
        bool ok = true;
        if (block.kind != "synopsis" && block.kind != "example") {
            auto found = block.texts.find(language);
            if (found == block.texts.end()) {
                error = where + block.kind + " has no " + language + " text";
                return false;
            }
            text = inlineText(found->second, ok);
        }
        if (block.kind == "title") {
            out += ".SH " + std::string(language == "de" ? "BEZEICHNUNG" : "NAME") + "\n";
            out += name + " \\- " + text + "\n";
        } else if (block.kind == "section") {
            out += ".SH \"" + upper(text) + "\"\n";
        } else if (block.kind == "para") {
            out += ".PP\n" + textLine(text) + "\n";
        } else if (block.kind == "item") {
            bool termOk = true;
            out += ".TP\n" + textLine(inlineText(block.argument, termOk)) + "\n" + textLine(text) +
                   "\n";
            ok = ok && termOk;
        } else if (block.kind == "synopsis") {
            out += ".PP\n" + textLine(inlineText(block.argument, ok)) + "\n";
        } else if (block.kind == "example") {
            out += ".PP\n.RS 4\n.nf\n";
            for (const auto& line : block.lines) out += textLine(inlineText(line, ok)) + "\n";
            out += ".fi\n.RE\n";
        }
        if (!ok) {
            error = where + "a * or < is not closed";
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: mkman SOURCE LANGUAGE VERSION OUTPUT\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "mkman: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::vector<Block> blocks;
    std::string page, error;
    if (!parse(in, blocks, error) || !render(blocks, argv[2], argv[3], page, error)) {
        std::cerr << "mkman: " << argv[1] << ": " << error << "\n";
        return 1;
    }
    std::ofstream out(argv[4], std::ios::binary);
    out << page;
    out.close();
    if (!out) {
        std::cerr << "mkman: cannot write " << argv[4] << "\n";
        return 1;
    }
    return 0;
}
