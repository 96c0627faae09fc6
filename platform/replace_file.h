#pragma once
// Writing a file whole or not at all: the bytes go to a temporary file in the target's folder, which is flushed,
// closed and renamed over the target. On any failure the temporary file is removed and the target left as it was.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

enum class ReplaceOutcome {
    Replaced,      // the target now holds the bytes
    CannotCreate,  // the temporary file could not be created
    WriteFailed,   // writing, flushing or closing the temporary file failed
    CannotReplace, // the temporary file could not be renamed over the target
};

// The temporary name for target: target with its last character replaced by '~' ("x.dff" gives "x.df~").
std::string replacementName(const std::string& target);

// Writes size bytes of data to target through its temporary file, created exclusively (a stale one is removed
// first) with mode 0666 less the umask; textMode writes with the system's text line ends. A symbolic link at the
// target is replaced, not written through.
ReplaceOutcome replaceFile(const std::string& target, const uint8_t* data, size_t size, bool textMode);

// Creates path exclusively for writing (it must not exist yet), with mode 0666 less the umask; textMode writes with
// the system's text line ends. Null when it exists or cannot be made.
FILE* createNewFile(const std::string& path, bool textMode);

// Renames from over to; a symbolic link at to is replaced, not written through. False on failure.
bool renameOver(const std::string& from, const std::string& to);

// Asks the system to start writing an open file's data out now, without waiting for it (Linux: sync_file_range;
// elsewhere nothing). Renaming a new file over an existing one then finds its data already on its way, instead of
// having the file system write it out inside the rename.
void startWriteBack(FILE* file);
