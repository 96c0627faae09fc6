/*
 * Implements the platform.h calls on the ANSI Win32 functions and the C runtime, so paths stay
 * 8-bit strings throughout. The functions share no state and need no order of calls. System
 * failures come back as false, null or 0. openLogFile and listDirectory both look at file
 * attributes to turn away reparse points, and a listing passes through wildcardMatch and then
 * sortDirEntries.
 */
#include "platform/platform.h"

#include <windows.h>

#include <conio.h>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <io.h>

char pathSeparator()
{
    return '\\';
}

void keepFreedMemoryForReuse()
{
    // The system heap keeps freed blocks for reuse on its own.
}

bool pathExists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

uint64_t usableMemoryBytes()
{
    MEMORYSTATUSEX status;
    // GlobalMemoryStatusEx fails unless dwLength already holds the structure's size.
    status.dwLength = sizeof(status);
    if (!GlobalMemoryStatusEx(&status))
        return 0;
    uint64_t bytes = status.ullTotalPhys;
    // Address space can be the tighter limit: a 32-bit process with 2 GiB of it on a 16 GiB
    // machine gets 2 GiB.
    return status.ullTotalVirtual < bytes ? status.ullTotalVirtual : bytes;
}

FILE* openLogFile(const char* path, bool append)
{
    // FILE_FLAG_OPEN_REPARSE_POINT opens a symbolic link or junction itself instead of its target, so that it can
    // be refused; the file is truncated only once it proves regular. Sharing is what fopen grants.
    HANDLE handle = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    BY_HANDLE_FILE_INFORMATION info;
    const DWORD notRegular = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;
    // The order of the tests matters: info is filled only when GetFileInformationByHandle
    // succeeds, so its attributes are read last.
    bool regular = GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
                   (info.dwFileAttributes & notRegular) == 0;
    LARGE_INTEGER zero{};
    // OPEN_ALWAYS keeps old contents, and a new handle stands at offset 0, so SetEndOfFile empties
    // the file there.
    if (regular)
        regular = append ? SetFilePointerEx(handle, zero, nullptr, FILE_END) != 0 : SetEndOfFile(handle) != 0;
    if (!regular) {
        CloseHandle(handle);
        return nullptr;
    }
    // On success the descriptor owns the handle, so later failures call _close and not
    // CloseHandle.
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_TEXT | (append ? _O_APPEND : 0));
    if (fd == -1) {
        CloseHandle(handle);
        return nullptr;
    }
    FILE* file = _fdopen(fd, append ? "at" : "wt");
    if (!file)
        _close(fd);
    return file;
}

void setConsoleTitle(const char* title)
{
    SetConsoleTitleA(title);
}

int readConsoleChar()
{
    return std::getchar();
}

bool absolutePath(const std::string& path, std::string* out)
{
    char buffer[kMaxPath];
    char* filePart = nullptr;
    DWORD n = GetFullPathNameA(path.c_str(), DWORD(kMaxPath), buffer, &filePart);
    // On success n leaves out the terminator; when the buffer is too small it is the size needed.
    // So 259 characters fit, while 260 give n = 261 and fail.
    if (n == 0 || n >= kMaxPath)
        return false;
    *out = buffer;
    return true;
}

bool listDirectory(const std::string& pattern, std::vector<DirEntry>* entries)
{
    entries->clear();
    // List everything and match here, so short (8.3) names never widen a pattern.
    size_t sep = pattern.find_last_of("\\/:");
    // The separator stays on dir: "a\b*.txd" lists "a\*", and a bare "*.txd" lists the current
    // folder.
    std::string dir = sep == std::string::npos ? std::string() : pattern.substr(0, sep + 1);
    std::string filePattern = sep == std::string::npos ? pattern : pattern.substr(sep + 1);
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA((dir + "*").c_str(), &data);
    // ERROR_FILE_NOT_FOUND means that nothing matched "*", which counts as an empty listing and
    // not as a failure.
    if (h == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        if (!wildcardMatch(filePattern.c_str(), data.cFileName))
            continue;
        bool isDir = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (isDir && (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            continue; // junctions and directory links are not entered
        entries->push_back(DirEntry{data.cFileName, isDir});
    } while (FindNextFileA(h, &data));
    FindClose(h);
    sortDirEntries(entries);
    return true;
}

void showSystemMessageBox(const char* caption, const char* text)
{
    MessageBoxA(nullptr, text, caption, MB_OK);
}
