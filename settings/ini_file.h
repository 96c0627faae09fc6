#pragma once
// The project's own reader of INI files, used for GeneralSettings.ini wherever the system offers no INI library
// (Windows). It reads the file syntax the settings documentation gives: sections, "name = value" and
// "name : value" lines, ';' and '#' comment lines, inline " ;" comments, indented continuation lines, repeated
// keys joined by line breaks, a UTF-8 byte-order mark, lines read in pieces of at most 199 characters.
#include <map>
#include <string>

class IniFile {
public:
    // Reads the file at path in binary mode; a file that cannot be opened leaves the reader empty.
    explicit IniFile(const char* path);

    // Reads the bytes of a file already read whole.
    static IniFile fromText(const std::string& text);

    // The value of name in section (both compared without regard to case); "" when the file has no such key.
    std::string get(const std::string& section, const std::string& name) const;

private:
    IniFile() = default;
    void readText(const std::string& text);
    void readPiece(char* line, bool firstPiece);
    void addValue(const char* name, const char* value);

    std::map<std::string, std::string> values_; // "section=name", lower case, to the joined values
    std::string section_;
    std::string previousName_; // key that an indented line continues; empty after a section header
};
