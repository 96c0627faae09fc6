#include "platform/replace_file.h"

#include <cstdio>

#ifdef _WIN32
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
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

// Creates path exclusively for writing, after removing a stale file of that name; null when it cannot be made.
FILE* createExclusive(const std::string& path, bool textMode)
{
#ifdef _WIN32
    _unlink(path.c_str());
    int fd = _open(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | (textMode ? _O_TEXT : _O_BINARY),
                   _S_IREAD | _S_IWRITE);
    if (fd < 0)
        return nullptr;
    FILE* file = _fdopen(fd, textMode ? "wt" : "wb");
    if (!file)
        _close(fd);
#else
    (void)textMode; // POSIX text and binary modes are the same
    ::unlink(path.c_str());
    int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    FILE* file = ::fdopen(fd, "wb");
    if (!file)
        ::close(fd);
#endif
    return file;
}

bool renameOver(const std::string& from, const std::string& to)
{
#ifdef _WIN32
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

} // namespace

ReplaceOutcome replaceFile(const std::string& target, const uint8_t* data, size_t size, bool textMode)
{
    std::string temporary = replacementName(target);
    FILE* file = createExclusive(temporary, textMode);
    if (!file)
        return ReplaceOutcome::CannotCreate;
    // An empty output may have no data pointer to hand to fwrite; it still becomes an empty file.
    bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    if (std::fflush(file) != 0)
        written = false;
    if (std::fclose(file) != 0)
        written = false;
    ReplaceOutcome outcome = ReplaceOutcome::Replaced;
    if (!written)
        outcome = ReplaceOutcome::WriteFailed;
    else if (!renameOver(temporary, target))
        outcome = ReplaceOutcome::CannotReplace;
    if (outcome != ReplaceOutcome::Replaced)
        std::remove(temporary.c_str());
    return outcome;
}
