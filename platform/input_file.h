#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

enum class InputOpen { Opened,
                       CannotOpen,
                       NotRegularFile };

// Opens path for unbuffered binary reading, but only when it is a regular file (a symbolic link to one counts).
// A FIFO, device, socket or directory is reported and left closed; opening never blocks on it. On success
// *file is the open file and *size its size in bytes.
InputOpen openRegularFile(const char* path, FILE** file, uint64_t* size);

enum class SmallFileRead { Read,
                           CannotRead, // missing, not permitted, or a read error
                           Refused };  // not a regular file, or larger than allowed

// Reads the whole of path into *contents when it is a regular file (a symbolic link to one counts) of at most
// maxBytes bytes; never blocks on a FIFO or device and never reads more than maxBytes + 1 bytes of it.
SmallFileRead readSmallRegularFile(const char* path, uint64_t maxBytes, std::string* contents);

