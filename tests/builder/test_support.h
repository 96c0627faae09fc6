#pragma once
// Small helpers for tests that work with real files and the real executable.
#include <cstdint>
#include <string>
#include <vector>

// Creates a fresh empty directory under the system temp folder and returns its path (no trailing separator).
std::string makeTempDir(const std::string& tag);

// Removes a directory tree.
void removeTree(const std::string& path);

// Creates directories along path.
void makeDirs(const std::string& path);

// Reads a whole file; empty when missing.
std::vector<uint8_t> readFileBytes(const std::string& path);

// Reads a whole text file as the program's text mode wrote it, with LF line ends: on Windows, where text files end
// their lines with CR LF, each CR LF is read as LF. Empty when missing.
std::string readFileText(const std::string& path);

// Turns every CR LF into LF on Windows; text is returned unchanged elsewhere.
std::string textFromSystemLineEnds(std::string text);

// Writes a text file.
bool writeTextFile(const std::string& path, const std::string& text);

// path with its '/' separators turned into the system's ('\\' on Windows), as the program writes paths.
std::string systemPath(std::string path);

// True when the file exists.
bool fileExists(const std::string& path);

// The names of the files and folders directly inside dir, sorted.
std::vector<std::string> listFileNames(const std::string& dir);

struct RunResult {
    std::string out; // standard output, line ends as readFileText gives them
    std::string err; // standard error, the same
    int exitCode;    // -1 when the program could not be started or did not exit normally
};

// Starts exe with args in working directory cwd, its standard input read from a file holding stdinText and its
// standard output and error written to files; waits for it. No shell is involved. A fileSizeLimit other than 0
// (POSIX only) caps every file the program writes at that many bytes, as a full disk would: writes past it fail.
// An addressSpaceLimit other than 0 (POSIX only) caps the program's address space at that many bytes.
RunResult runProgram(const std::string& exe, const std::vector<std::string>& args, const std::string& cwd,
                     const std::string& stdinText = "\n", uint64_t fileSizeLimit = 0,
                     uint64_t addressSpaceLimit = 0);

// While it lives, files this process writes are capped at limit bytes (POSIX only; elsewhere it does nothing):
// a write past the cap fails as on a full disk.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(uint64_t limit);
    ~ScopedFileSizeLimit();
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    uint64_t previous_ = 0;
    bool set_ = false;
};

// runProgram with standard output and standard error written to one file, as "2>&1" does: out holds both in
// the order they were written, err is empty.
RunResult runProgramMerged(const std::string& exe, const std::vector<std::string>& args, const std::string& cwd,
                           const std::string& stdinText = "\n");

// Changes the working directory for the lifetime of the object.
struct ScopedCwd {
    explicit ScopedCwd(const std::string& dir);
    ~ScopedCwd();
    std::string previous;
};

// Splits text into lines (LF), without the line ends.
std::vector<std::string> splitLines(const std::string& text);

// Little-endian values of a byte vector (std::out_of_range past its end, which fails the test).
uint16_t readLe16(const std::vector<uint8_t>& bytes, size_t at);
uint32_t readLe32(const std::vector<uint8_t>& bytes, size_t at);
float readLeF32(const std::vector<uint8_t>& bytes, size_t at);
