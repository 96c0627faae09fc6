#include "platform/platform.h"

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

char pathSeparator()
{
    return '/';
}

void keepFreedMemoryForReuse()
{
#ifdef __GLIBC__
    // Blocks below the mapping threshold come from the heap and go back to it when freed; the heap's top is
    // returned to the system only past the trim threshold.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

bool pathExists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

uint64_t usableMemoryBytes()
{
    long pages = ::sysconf(_SC_PHYS_PAGES);
    long pageSize = ::sysconf(_SC_PAGESIZE);
    uint64_t bytes = pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : 0;
    struct rlimit limit;
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        (bytes == 0 || uint64_t(limit.rlim_cur) < bytes))
        bytes = uint64_t(limit.rlim_cur);
    return bytes;
}

FILE* openLogFile(const char* path, bool append)
{
    // O_NOFOLLOW refuses a symbolic link at path; O_NONBLOCK keeps a FIFO from waiting for a reader. The file is
    // truncated only once it proves regular.
    int fd = ::open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (append ? O_APPEND : 0), 0666);
    if (fd < 0)
        return nullptr;
    struct stat info;
    int flags = -1;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || (flags = ::fcntl(fd, F_GETFL)) == -1 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1 || (!append && ::ftruncate(fd, 0) != 0)) {
        ::close(fd);
        return nullptr;
    }
    FILE* file = ::fdopen(fd, append ? "a" : "w");
    if (!file)
        ::close(fd);
    return file;
}

void setConsoleTitle(const char* title)
{
    if (isatty(STDOUT_FILENO)) {
        std::printf("\033]0;%s\007", title);
        std::fflush(stdout);
    }
}

int readConsoleChar()
{
    return std::getchar();
}

bool absolutePath(const std::string& path, std::string* out)
{
    std::string full;
    if (!path.empty() && path[0] == '/') {
        full = path;
    } else {
        char cwd[4096];
        if (!getcwd(cwd, sizeof(cwd)))
            return false;
        full = std::string(cwd) + "/" + path;
    }
    // Lexical normalisation: collapse "." and "..", no symbolic link resolution.
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= full.size()) {
        size_t j = full.find('/', i);
        if (j == std::string::npos)
            j = full.size();
        std::string part = full.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string result;
    for (const std::string& part : parts)
        result += "/" + part;
    if (result.empty())
        result = "/";
    // Keep a trailing separator so "dir/" stays a directory prefix.
    if (!path.empty() && path.back() == '/' && result.back() != '/')
        result += "/";
    if (result.size() + 1 > kMaxPath)
        return false;
    *out = result;
    return true;
}

bool listDirectory(const std::string& pattern, std::vector<DirEntry>* entries)
{
    entries->clear();
    size_t slash = pattern.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : pattern.substr(0, slash + 1);
    std::string filePattern = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    DIR* d = opendir(dir.c_str());
    if (!d)
        return false;
    while (dirent* e = readdir(d)) {
        if (!wildcardMatch(filePattern.c_str(), e->d_name))
            continue;
        std::string full = dir + e->d_name;
        struct stat lst;
        if (lstat(full.c_str(), &lst) != 0)
            continue;
        bool isDir = S_ISDIR(lst.st_mode);
        if (S_ISLNK(lst.st_mode)) {
            struct stat st;
            // A link to a directory is neither entered (no loops) nor handed out as a file.
            if (stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                continue;
        }
        entries->push_back(DirEntry{e->d_name, isDir});
    }
    closedir(d);
    sortDirEntries(entries);
    return true;
}

void showSystemMessageBox(const char* caption, const char* text)
{
    std::fprintf(stderr, "%s: %s\n", caption, text);
    std::fflush(stderr);
}
