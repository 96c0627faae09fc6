#pragma once
#include <cstdint>
#include <cstdio>

enum class InputOpen { Opened,
                       CannotOpen,
                       NotRegularFile };

// Opens path for unbuffered binary reading, but only when it is a regular file (a symbolic link to one counts).
// A FIFO, device, socket or directory is reported and left closed; opening never blocks on it. On success
// *file is the open file and *size its size in bytes.
InputOpen openRegularFile(const char* path, FILE** file, uint64_t* size);
