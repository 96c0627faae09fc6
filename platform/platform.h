#pragma once
#include <cstdio>
#include <string>
#include <vector>

// Paths are 8-bit strings; buffers hold kMaxPath characters including the terminator.
constexpr size_t kMaxPath = 260;

// The platform's path separator ('\\' on Windows, '/' elsewhere).
char pathSeparator();

// Tunes the C library's heap for a batch of large buffers: freed blocks of up to 32 MiB are kept for reuse
// instead of being handed back to the system at once, which saves a page fault per page of every buffer that
// the next file allocates again. Call before any thread starts; does nothing where the heap has no such knobs.
void keepFreedMemoryForReuse();

// Opens path for writing in text mode: created or truncated, or appended to when append is set. Never through a
// symbolic link (on Windows: a reparse point), never blocking on a FIFO, and only when it is a regular file; null
// otherwise.
FILE* openLogFile(const char* path, bool append);

// True when something exists at path (a file, a folder, a link even when dangling).
bool pathExists(const std::string& path);

// The memory this process can use: the physical memory, or less when an address-space limit is set (0 when the
// system does not say).
uint64_t usableMemoryBytes();

// Sets the console window title (on a terminal: the xterm title sequence, only when stdout is a terminal).
void setConsoleTitle(const char* title);

// Reads one character from standard input; returns EOF at the end of input.
int readConsoleChar();

// Absolute, lexically normalised form of path; false when it cannot be formed within kMaxPath characters.
bool absolutePath(const std::string& path, std::string* out);

struct DirEntry {
    std::string name;
    bool isDirectory;
};

// Lists the entries of pattern's directory whose names match pattern's file part (Windows wildcard rules,
// ASCII case folded), sorted by name with a-z folded to upper case, ties by raw bytes. Symbolic links to
// directories are reported as files-that-are-skipped (not directories). False when the directory cannot be read.
bool listDirectory(const std::string& pattern, std::vector<DirEntry>* entries);

// Sorts entries by name with ASCII a-z folded to upper case, ties broken by the raw bytes.
void sortDirEntries(std::vector<DirEntry>* entries);

// Windows wildcard match: '*' any run, '?' one character, "*.*" everything; ASCII case ignored.
bool wildcardMatch(const char* pattern, const char* name);

struct PathParts {
    std::string drive;
    std::string directory; // ends with a separator when not empty
    std::string baseName;  // file name without extension
    std::string extension; // starts with '.' when not empty
};

// Splits a path into drive, directory, base name and extension.
PathParts splitPath(const std::string& path);

// Shows text through the current message-box function: by default the system's own box.
void showMessageBox(const char* caption, const char* text);

// The system's own box: modal, with an OK button and no owner window (MessageBoxA on Windows); where the system has
// no boxes, the line "<caption>: <text>" on standard error.
void showSystemMessageBox(const char* caption, const char* text);

// Makes function the one showMessageBox calls (null: the system's own box again) and returns the one it replaces.
// Lets tests see every box a run would show without a window appearing.
using MessageBoxFunction = void (*)(const char* caption, const char* text);
MessageBoxFunction replaceMessageBoxFunction(MessageBoxFunction function);
