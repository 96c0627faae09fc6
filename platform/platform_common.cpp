/*
 * Holds the platform code that needs no system calls: name matching, path splitting, entry sorting
 * and the message-box switch. Pattern matching and sorting fold case through the same ASCII-only
 * helper, so bytes outside a-z compare as they are. Path splitting asks pathSeparator() at run
 * time whether Windows rules apply.
 */
#include "platform/platform.h"

#include <algorithm>

namespace {

MessageBoxFunction gMessageBoxFunction = nullptr;

char foldUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

bool matchFrom(const char* p, const char* n)
{
    // Iterative glob with backtracking to the last '*'.
    const char* starP = nullptr;
    const char* starN = nullptr;
    while (*n) {
        if (*p == '*') {
            starP = p++;
            starN = n;
        } else if (*p == '?' || (*p && foldUpper(*p) == foldUpper(*n))) {
            ++p;
            ++n;
        } else if (starP) {
            // Mismatch after a star: let the star take one more character and retry. "*ab" on
            // "aab" fails at the second 'a', restarts there and matches.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // The name is used up, so leftover stars may match nothing; anything else left means no match.
    while (*p == '*')
        ++p;
    return *p == 0;
}

} // namespace

bool wildcardMatch(const char* pattern, const char* name)
{
    // Without this case "*.*" would demand a dot and miss a name like "README".
    if (pattern[0] == '*' && pattern[1] == '.' && pattern[2] == '*' && pattern[3] == 0)
        return true;
    return matchFrom(pattern, name);
}

PathParts splitPath(const std::string& path)
{
    PathParts parts;
    std::string rest = path;
    if (rest.size() >= 2 && rest[1] == ':' && pathSeparator() == '\\') {
        parts.drive = rest.substr(0, 2);
        rest = rest.substr(2);
    }
    size_t slash = rest.find_last_of(pathSeparator() == '\\' ? "\\/" : "/");
    std::string file = rest;
    if (slash != std::string::npos) {
        parts.directory = rest.substr(0, slash + 1);
        file = rest.substr(slash + 1);
    }
    // Only the last dot counts: "a.tar.gz" gives "a.tar" and ".gz".
    size_t dot = file.find_last_of('.');
    if (dot != std::string::npos) {
        parts.baseName = file.substr(0, dot);
        parts.extension = file.substr(dot);
    } else {
        parts.baseName = file;
    }
    return parts;
}

void sortDirEntries(std::vector<DirEntry>* entries)
{
    auto key = [](const std::string& name) {
        std::string k = name;
        for (char& ch : k)
            ch = foldUpper(ch);
        return k;
    };
    std::sort(entries->begin(), entries->end(), [&](const DirEntry& a, const DirEntry& b) {
        std::string ka = key(a.name), kb = key(b.name);
        // std::sort is not stable, so names equal after folding need the raw comparison for a
        // fixed order.
        if (ka != kb)
            return ka < kb;
        return a.name < b.name;
    });
}

void showMessageBox(const char* caption, const char* text)
{
    (gMessageBoxFunction ? gMessageBoxFunction : showSystemMessageBox)(caption, text);
}

MessageBoxFunction replaceMessageBoxFunction(MessageBoxFunction function)
{
    // Never null, so the result can be passed back later to restore the earlier state.
    MessageBoxFunction previous = gMessageBoxFunction ? gMessageBoxFunction : showSystemMessageBox;
    gMessageBoxFunction = function;
    return previous;
}
