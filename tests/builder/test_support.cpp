#include "tests/builder/test_support.h"

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

std::string makeTempDir(const std::string& tag)
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/velouran_" + tag + "_XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    char* made = mkdtemp(buf.data());
    return made ? std::string(made) : std::string();
}

void removeTree(const std::string& path)
{
    if (path.size() > 5)
        std::system(("rm -rf '" + path + "'").c_str());
}

void makeDirs(const std::string& path)
{
    std::string cur;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            if (!cur.empty())
                mkdir(cur.c_str(), 0755);
        }
        if (i < path.size())
            cur += path[i];
    }
}

std::vector<uint8_t> readFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string readFileText(const std::string& path)
{
    std::vector<uint8_t> b = readFileBytes(path);
    return std::string(b.begin(), b.end());
}

bool writeTextFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    return bool(out);
}

bool fileExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

RunResult runProgram(const std::string& exe, const std::vector<std::string>& args, const std::string& cwd,
                     const std::string& stdinText)
{
    std::string dir = makeTempDir("run");
    std::string inPath = dir + "/stdin", outPath = dir + "/stdout", errPath = dir + "/stderr";
    writeTextFile(inPath, stdinText);
    std::string cmd = "cd '" + cwd + "' && '" + exe + "'";
    for (const std::string& a : args)
        cmd += " '" + a + "'";
    cmd += " <'" + inPath + "' >'" + outPath + "' 2>'" + errPath + "'";
    int status = std::system(cmd.c_str());
    RunResult r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readFileText(outPath);
    r.err = readFileText(errPath);
    removeTree(dir);
    return r;
}

ScopedCwd::ScopedCwd(const std::string& dir)
{
    char buf[4096];
    if (getcwd(buf, sizeof(buf)))
        previous = buf;
    if (chdir(dir.c_str()) != 0)
        std::perror("chdir");
}

ScopedCwd::~ScopedCwd()
{
    if (!previous.empty() && chdir(previous.c_str()) != 0)
        std::perror("chdir");
}

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

uint16_t readLe16(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint16_t(bytes.at(at) | (bytes.at(at + 1) << 8));
}

uint32_t readLe32(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes.at(at)) | (uint32_t(bytes.at(at + 1)) << 8) | (uint32_t(bytes.at(at + 2)) << 16) |
           (uint32_t(bytes.at(at + 3)) << 24);
}

float readLeF32(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t bits = readLe32(bytes, at);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
