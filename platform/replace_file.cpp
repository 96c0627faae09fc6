#include "platform/replace_file.h"

#include <cstdio>

#ifdef _WIN32
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

std::string replacementName(const std::string& target)
{
    std::string name = target;
    if (!name.empty())
        name.back() = '~';
    return name;
}

namespace {

#ifdef _WIN32
// Creates path exclusively for writing, after removing a stale file of that name; null when it cannot be made.
FILE* createExclusive(const std::string& path, bool textMode)
{
    _unlink(path.c_str());
    return createNewFile(path, textMode);
}

// Writes the bytes through the C library, which turns "\n" into "\r\n" in text mode; false on any failure.
bool writeNewFile(const std::string& path, const uint8_t* data, size_t size, bool textMode, bool* created)
{
    FILE* file = createExclusive(path, textMode);
    *created = file != nullptr;
    if (!file)
        return false;
    // An empty output may have no data pointer to hand to fwrite; it still becomes an empty file.
    bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    if (std::fflush(file) != 0)
        written = false;
    if (std::fclose(file) != 0)
        written = false;
    return written;
}

#else
// Creates path exclusively for writing; a stale file of that name is removed and the creation tried once more.
int createExclusive(const std::string& path)
{
    int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) {
        ::unlink(path.c_str());
        fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    }
    return fd;
}

// Writes the bytes with as few system calls as the file system takes (POSIX text and binary modes are the
// same); false on any failure.
bool writeNewFile(const std::string& path, const uint8_t* data, size_t size, bool /*textMode*/, bool* created)
{
    int fd = createExclusive(path);
    *created = fd >= 0;
    if (fd < 0)
        return false;
    bool written = true;
    while (written && size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            written = false;
            break;
        }
        data += n;
        size -= size_t(n);
    }
    if (::close(fd) != 0)
        written = false;
    return written;
}

#endif

} // namespace

FILE* createNewFile(const std::string& path, bool textMode)
{
#ifdef _WIN32
    int fd = _open(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | (textMode ? _O_TEXT : _O_BINARY),
                   _S_IREAD | _S_IWRITE);
    if (fd < 0)
        return nullptr;
    FILE* file = _fdopen(fd, textMode ? "wt" : "wb");
    if (!file)
        _close(fd);
    return file;
#else
    (void)textMode; // POSIX text and binary modes are the same
    int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    FILE* file = ::fdopen(fd, "wb");
    if (!file)
        ::close(fd);
    return file;
#endif
}

void startWriteBack(FILE* file)
{
#ifdef __linux__
    ::sync_file_range(::fileno(file), 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    (void)file;
#endif
}

bool renameOver(const std::string& from, const std::string& to)
{
#ifdef _WIN32
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

ReplaceOutcome replaceFile(const std::string& target, const uint8_t* data, size_t size, bool textMode)
{
    std::string temporary = replacementName(target);
    bool created = false;
    bool written = writeNewFile(temporary, data, size, textMode, &created);
    if (!created)
        return ReplaceOutcome::CannotCreate;
    ReplaceOutcome outcome = ReplaceOutcome::Replaced;
    if (!written)
        outcome = ReplaceOutcome::WriteFailed;
    else if (!renameOver(temporary, target))
        outcome = ReplaceOutcome::CannotReplace;
    if (outcome != ReplaceOutcome::Replaced)
        std::remove(temporary.c_str());
    return outcome;
}
