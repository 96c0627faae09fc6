#include "platform/input_file.h"

#include <algorithm>

#ifdef _WIN32
#include <windows.h>

#include <io.h>

InputOpen openRegularFile(const char* path, FILE** file, uint64_t* size)
{
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return InputOpen::CannotOpen;
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))
        return InputOpen::NotRegularFile;
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return InputOpen::CannotOpen;
    // Reserved device names (CON, NUL, COM1 ...) open as character devices whatever their extension.
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
    LARGE_INTEGER length;
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &length)) {
        std::fclose(f);
        return InputOpen::NotRegularFile;
    }
    std::setvbuf(f, nullptr, _IONBF, 0);
    *file = f;
    *size = uint64_t(length.QuadPart);
    return InputOpen::Opened;
}

#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

InputOpen openRegularFile(const char* path, FILE** file, uint64_t* size)
{
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; it is cleared once the file proves regular.
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return InputOpen::CannotOpen;
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return InputOpen::CannotOpen;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return InputOpen::NotRegularFile;
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
        ::close(fd);
        return InputOpen::CannotOpen;
    }
    FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        ::close(fd);
        return InputOpen::CannotOpen;
    }
    // The loader reads in large pieces of its own; a stdio buffer would only add a copy.
    std::setvbuf(f, nullptr, _IONBF, 0);
    *file = f;
    *size = uint64_t(info.st_size);
    return InputOpen::Opened;
}

#endif

SmallFileRead readSmallRegularFile(const char* path, uint64_t maxBytes, std::string* contents)
{
    contents->clear();
    FILE* file = nullptr;
    uint64_t size = 0;
    InputOpen opened = openRegularFile(path, &file, &size);
    if (opened == InputOpen::NotRegularFile)
        return SmallFileRead::Refused;
    if (opened != InputOpen::Opened)
        return SmallFileRead::CannotRead;
    if (size > maxBytes) {
        std::fclose(file);
        return SmallFileRead::Refused;
    }
    // The size can change after it was taken: at most one byte past the limit is read, which tells.
    std::string text;
    char piece[16384];
    bool failed = false;
    while (text.size() <= maxBytes) {
        size_t want = size_t(std::min<uint64_t>(sizeof(piece), maxBytes + 1 - text.size()));
        size_t got = std::fread(piece, 1, want, file);
        text.append(piece, got);
        if (got < want) {
            failed = std::ferror(file) != 0;
            break;
        }
    }
    std::fclose(file);
    if (failed)
        return SmallFileRead::CannotRead;
    if (text.size() > maxBytes)
        return SmallFileRead::Refused;
    contents->swap(text);
    return SmallFileRead::Read;
}
