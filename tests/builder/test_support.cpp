/*
 * Gives tests a scratch file system and a way to run a program and capture what it prints. A run
 * goes through one path: a fresh temporary directory receives the standard input as a file,
 * spawnAndWait starts the program with its streams tied to files there and blocks until it ends,
 * then the outputs are read back and the directory is removed. Two scoped objects change
 * process-wide state, the file size limit and the current directory, and put it back on
 * destruction. The little-endian readers at the end throw on a bad offset, whereas most file
 * helpers swallow errors and return something empty.
 */
#include "tests/builder/test_support.h"

#include "common/little_endian.h"
#include "platform/platform.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

std::string makeTempDir(const std::string& tag)
{
    // Shared by all calls and threads, so two calls that read the same clock value still start
    // from different suffixes: counts 0 and 1 lie 7919 (0x1EEF) apart.
    static std::atomic<unsigned> counter{0};
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec)
        return std::string();
    // Process id, clock and a counter make the name unique; create_directory refuses an existing one.
    unsigned long long seed = (unsigned long long)std::chrono::steady_clock::now().time_since_epoch().count();
#ifdef _WIN32
    seed ^= (unsigned long long)GetCurrentProcessId() << 32;
#else
    seed ^= (unsigned long long)getpid() << 32;
#endif
    for (int attempt = 0; attempt < 1000; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof(suffix), "%06llx", (seed + counter++ * 7919ull) & 0xFFFFFFull);
        fs::path dir = base / ("velouran_" + tag + "_" + suffix);
        // Only a true result means that this call made the directory. A name already taken and an
        // error both give false and move on to the next suffix; after 1000 tries the caller gets
        // an empty string.
        if (fs::create_directory(dir, ec))
            return dir.string();
    }
    return std::string();
}

void removeTree(const std::string& path)
{
    std::error_code ec;
    // An empty path is what makeTempDir returns on failure, so its result can be passed here
    // unchecked.
    if (!path.empty())
        fs::remove_all(path, ec);
}

void makeDirs(const std::string& path)
{
    std::error_code ec;
    fs::create_directories(path, ec);
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> readFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string textFromSystemLineEnds(std::string text)
{
#ifdef _WIN32
    size_t to = 0;
    // Compacts in place, which works because to never overtakes from. Only a \r directly before \n
    // is dropped: "a\r\nb\r" becomes "a\nb\r".
    for (size_t from = 0; from < text.size(); ++from)
        if (!(text[from] == '\r' && from + 1 < text.size() && text[from + 1] == '\n'))
            text[to++] = text[from];
    text.resize(to);
#endif
    return text;
}

std::string readFileText(const std::string& path)
{
    std::vector<uint8_t> b = readFileBytes(path);
    return textFromSystemLineEnds(std::string(b.begin(), b.end()));
}

bool writeTextFile(const std::string& path, const std::string& text)
{
    // Binary mode keeps \n from turning into \r\n on Windows, so the file holds exactly the bytes
    // of text.
    std::ofstream out(path, std::ios::binary);
    out << text;
    return bool(out);
}

std::string systemPath(std::string path)
{
    for (char& c : path)
        if (c == '/')
            c = pathSeparator();
    return path;
}

std::vector<std::string> listFileNames(const std::string& dir)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no specified order; sorting lets tests compare against a fixed list.
    // Subdirectory names are included.
    std::sort(names.begin(), names.end());
    return names;
}

bool fileExists(const std::string& path)
{
    std::error_code ec;
    return fs::exists(path, ec);
}

namespace {

#ifdef _WIN32
// One argument of a command line as the C runtime splits it again: quoted when it holds blanks or quotes, with
// backslashes doubled before a quote.
std::string quoteArgument(const std::string& arg)
{
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos)
        return arg;
    std::string q = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special only before a quote, so the pending run is written once the next
        // character is known. Before a quote, n become 2n + 1, the extra one escaping the quote:
        // \" turns into \\\". Before anything else they stay as they are.
        q.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        q += c;
    }
    q.append(backslashes * 2, '\\');
    return q + "\"";
}

HANDLE openInherited(const std::string& path, bool forWriting)
{
    // The TRUE makes the handle inheritable; without it the child could not use it as a standard
    // stream, even though CreateProcessA is told to inherit handles.
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    return CreateFileA(path.c_str(), forWriting ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &inherit, forWriting ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

int spawnAndWait(const std::string& exe, const std::vector<std::string>& args, const std::string& cwd,
                 const std::string& inPath, const std::string& outPath, const std::string& errPath)
{
    std::string commandLine = quoteArgument(exe);
    for (const std::string& a : args)
        commandLine += " " + quoteArgument(a);
    HANDLE in = openInherited(inPath, false), out = openInherited(outPath, true);
    HANDLE err = errPath.empty() ? out : openInherited(errPath, true);
    int exitCode = -1;
    if (in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE) {
        STARTUPINFOA startup;
        std::memset(&startup, 0, sizeof(startup));
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in;
        startup.hStdOutput = out;
        startup.hStdError = err;
        PROCESS_INFORMATION process;
        // CreateProcessA takes a writable, zero-terminated buffer, hence the copy.
        std::vector<char> mutableLine(commandLine.begin(), commandLine.end());
        mutableLine.push_back(0);
        if (CreateProcessA(exe.c_str(), mutableLine.data(), nullptr, nullptr, TRUE, 0, nullptr, cwd.c_str(), &startup,
                           &process)) {
            WaitForSingleObject(process.hProcess, INFINITE);
            DWORD code = 0;
            if (GetExitCodeProcess(process.hProcess, &code))
                exitCode = int(code);
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
    }
    // When standard error shares the output handle, a placeholder takes its place here so that the
    // handle is not closed twice.
    for (HANDLE h : {in, out, errPath.empty() ? INVALID_HANDLE_VALUE : err})
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    return exitCode;
}
#else
// fork and exec rather than posix_spawn: the child sets its own file size and address space limits before the
// program starts.
int spawnAndWait(const std::string& exe, const std::vector<std::string>& args, const std::string& cwd,
                 const std::string& inPath, const std::string& outPath, const std::string& errPath,
                 uint64_t fileSizeLimit = 0, uint64_t addressSpaceLimit = 0)
{
    // The pointers borrow from exe and args, which outlive the call. Building the array before
    // fork leaves the child no memory to allocate.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int in = open(inPath.c_str(), O_RDONLY);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // No errPath: standard error goes where standard output goes.
        int err = errPath.empty() ? out : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The files are opened before chdir, so their relative paths refer to the parent's
        // directory. Failures leave through _exit, which skips the exit handlers and stdio buffers
        // copied from the parent; status 127 therefore means a failed setup or exec, unless the
        // program returned it itself.
        if (in < 0 || out < 0 || err < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 ||
            dup2(err, STDERR_FILENO) < 0 || chdir(cwd.c_str()) != 0)
            _exit(127);
        if (fileSizeLimit != 0) {
            // A write past the limit then fails with EFBIG instead of ending the program.
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit;
            getrlimit(RLIMIT_FSIZE, &limit);
            // Only the soft limit is lowered. Both it and the ignored signal survive execv.
            limit.rlim_cur = rlim_t(fileSizeLimit);
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                _exit(127);
        }
        if (addressSpaceLimit != 0) {
            struct rlimit limit;
            getrlimit(RLIMIT_AS, &limit);
            limit.rlim_cur = rlim_t(addressSpaceLimit);
            if (setrlimit(RLIMIT_AS, &limit) != 0)
                _exit(127);
        }
        // No PATH search takes place, and a relative exe is looked up from cwd because chdir has
        // already happened.
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    int exitCode = -1;
    if (pid > 0) {
        int status = 0;
        // A program ended by a signal has no exit status and is reported as -1, like a failed
        // fork.
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            exitCode = WEXITSTATUS(status);
    }
    return exitCode;
}
#endif

} // namespace

// Using files instead of pipes means a program with much output cannot block on a full pipe while
// the parent waits for it to end.
RunResult runProgram(const std::string& exe, const std::vector<std::string>& args, const std::string& cwd,
                     const std::string& stdinText, uint64_t fileSizeLimit, uint64_t addressSpaceLimit)
{
    std::string dir = makeTempDir("run");
    std::string inPath = dir + "/stdin", outPath = dir + "/stdout", errPath = dir + "/stderr";
    writeTextFile(inPath, stdinText);
    RunResult r;
#ifdef _WIN32
    (void)fileSizeLimit;
    (void)addressSpaceLimit;
    r.exitCode = spawnAndWait(exe, args, cwd, inPath, outPath, errPath);
#else
    r.exitCode = spawnAndWait(exe, args, cwd, inPath, outPath, errPath, fileSizeLimit, addressSpaceLimit);
#endif
    r.out = readFileText(outPath);
    r.err = readFileText(errPath);
    removeTree(dir);
    return r;
}

#ifdef _WIN32
ScopedFileSizeLimit::ScopedFileSizeLimit(uint64_t)
{
}
ScopedFileSizeLimit::~ScopedFileSizeLimit() {}
#else
namespace {
// One slot for the whole process, so it serves a single live limit at a time.
void (*gPreviousXfsz)(int) = SIG_DFL;
}

ScopedFileSizeLimit::ScopedFileSizeLimit(uint64_t limit)
{
    struct rlimit current;
    if (getrlimit(RLIMIT_FSIZE, &current) != 0)
        return;
    previous_ = uint64_t(current.rlim_cur);
    // With the signal ignored, a write past the limit fails with an error the test can observe
    // instead of killing the test process.
    gPreviousXfsz = signal(SIGXFSZ, SIG_IGN);
    current.rlim_cur = rlim_t(limit);
    set_ = setrlimit(RLIMIT_FSIZE, &current) == 0;
}

ScopedFileSizeLimit::~ScopedFileSizeLimit()
{
    if (set_) {
        struct rlimit current;
        getrlimit(RLIMIT_FSIZE, &current);
        current.rlim_cur = rlim_t(previous_);
        setrlimit(RLIMIT_FSIZE, &current);
    }
    signal(SIGXFSZ, gPreviousXfsz);
}
#endif

RunResult runProgramMerged(const std::string& exe, const std::vector<std::string>& args, const std::string& cwd,
                           const std::string& stdinText)
{
    std::string dir = makeTempDir("run");
    std::string inPath = dir + "/stdin", outPath = dir + "/output";
    writeTextFile(inPath, stdinText);
    RunResult r;
    // The empty errPath sends both streams through one open file, so r.out holds them in the order
    // they were written; r.err is not filled.
    r.exitCode = spawnAndWait(exe, args, cwd, inPath, outPath, "");
    r.out = readFileText(outPath);
    removeTree(dir);
    return r;
}

ScopedCwd::ScopedCwd(const std::string& dir)
{
    std::error_code ec;
    // Must be read before the change. If it fails, previous stays empty and the destructor leaves
    // the directory alone.
    previous = fs::current_path(ec).string();
    fs::current_path(dir, ec);
    if (ec)
        std::fprintf(stderr, "cannot enter %s: %s\n", dir.c_str(), ec.message().c_str());
}

ScopedCwd::~ScopedCwd()
{
    std::error_code ec;
    if (!previous.empty())
        fs::current_path(previous, ec);
}

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    // A final newline adds no empty line, but inner blank lines count: "a\n\nb\n" gives "a", "",
    // "b".
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

namespace {

// The n bytes at at; std::out_of_range when they leave the vector.
const uint8_t* bytesAt(const std::vector<uint8_t>& bytes, size_t at, size_t n)
{
    // Testing at first keeps the subtraction from wrapping, and at + n is never formed, so a huge
    // offset cannot overflow past the check. With 4 bytes, reading 2 at offset 2 passes; at offset
    // 3 only 1 is left and it throws.
    if (at > bytes.size() || bytes.size() - at < n)
        throw std::out_of_range("little-endian read past the end of the bytes");
    return bytes.data() + at;
}

} // namespace

uint16_t readLe16(const std::vector<uint8_t>& bytes, size_t at)
{
    return loadLe16(bytesAt(bytes, at, 2));
}

uint32_t readLe32(const std::vector<uint8_t>& bytes, size_t at)
{
    return loadLe32(bytesAt(bytes, at, 4));
}

float readLeF32(const std::vector<uint8_t>& bytes, size_t at)
{
    return loadLeF32(bytesAt(bytes, at, 4));
}
