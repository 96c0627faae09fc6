#pragma once
// A configuration file's text held in memory, read the way fgets reads the file opened in binary mode, so that a
// file read whole first gives every reader exactly the lines it would have read from the file.
#include <cstddef>
#include <string>

// Largest configuration file read (GeneralSettings.ini, col_gen_materials.dat): 1 MiB.
constexpr size_t kMaxConfigFileBytes = size_t(1) << 20;

class TextPieces {
public:
    explicit TextPieces(const std::string& text) : text_(text) {}

    // Copies the next piece into buffer: at most size - 1 bytes, ending after the first line break among them,
    // then a terminator (a zero byte inside the piece is copied like any other). Null when the text is used up.
    char* next(char* buffer, int size);

    // next() in the form of inih's reader function; stream is a TextPieces.
    static char* readForIni(char* buffer, int size, void* stream);

private:
    const std::string& text_;
    size_t at_ = 0;
};
