#include "settings/ini_file.h"

#include "settings/text_pieces.h"

#include <cstdio>
#include <cstring>

namespace {

// Longest line piece, terminator included; a longer line is read as several lines.
const int kLinePieceSize = 200;
// Longest section name and continued key name, terminator included; longer ones are cut.
const size_t kNameSize = 50;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char* skipSpace(char* s)
{
    while (*s && isSpace(*s))
        ++s;
    return s;
}

// Cuts trailing white space (the CR of a CR LF line end among it).
char* cutTrailingSpace(char* s)
{
    char* p = s + std::strlen(s);
    while (p > s && isSpace(p[-1]))
        *--p = 0;
    return s;
}

// First character of s that is in chars (none when null) or starts an inline comment (';' after white space);
// the terminator when there is neither.
char* findCharsOrComment(char* s, const char* chars)
{
    bool afterSpace = false;
    while (*s && !(chars && std::strchr(chars, *s)) && !(afterSpace && *s == ';')) {
        afterSpace = isSpace(*s);
        ++s;
    }
    return s;
}

std::string lowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

std::string cut(const char* text, size_t size)
{
    return std::string(text, strnlen(text, size - 1));
}

} // namespace

IniFile::IniFile(const char* path)
{
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return;
    std::string text;
    char piece[4096];
    for (size_t got; (got = std::fread(piece, 1, sizeof(piece), file)) != 0;)
        text.append(piece, got);
    std::fclose(file);
    readText(text);
}

IniFile IniFile::fromText(const std::string& text)
{
    IniFile file;
    file.readText(text);
    return file;
}

void IniFile::readText(const std::string& text)
{
    TextPieces pieces(text);
    char line[kLinePieceSize];
    for (bool first = true; pieces.next(line, sizeof(line)); first = false)
        readPiece(line, first);
}

std::string IniFile::get(const std::string& section, const std::string& name) const
{
    auto found = values_.find(lowerAscii(section + "=" + name));
    return found == values_.end() ? std::string() : found->second;
}

void IniFile::readPiece(char* line, bool firstPiece)
{
    char* start = line;
    if (firstPiece && std::strncmp(start, "\xEF\xBB\xBF", 3) == 0)
        start += 3;
    start = skipSpace(cutTrailingSpace(start));
    if (*start == 0 || *start == ';' || *start == '#')
        return; // blank or comment line
    if (!previousName_.empty() && start > line) {
        // An indented line after a key continues that key's value.
        *findCharsOrComment(start, nullptr) = 0;
        addValue(previousName_.c_str(), cutTrailingSpace(start));
    } else if (*start == '[') {
        char* end = findCharsOrComment(start + 1, "]");
        if (*end == ']') {
            *end = 0;
            section_ = cut(start + 1, kNameSize);
            previousName_.clear();
        }
    } else {
        char* end = findCharsOrComment(start, "=:");
        if (*end != '=' && *end != ':')
            return; // not a key line: skipped
        *end = 0;
        char* name = cutTrailingSpace(start);
        char* value = end + 1;
        *findCharsOrComment(value, nullptr) = 0;
        value = cutTrailingSpace(skipSpace(value));
        previousName_ = cut(name, kNameSize);
        addValue(name, value);
    }
}

void IniFile::addValue(const char* name, const char* value)
{
    std::string& joined = values_[lowerAscii(section_ + "=" + name)];
    // A value that is still empty takes the next occurrence without a line break.
    if (!joined.empty())
        joined += "\n";
    joined += value;
}
