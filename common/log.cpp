/*
 * Keeps one log file and one error channel in file-level state. Messages are silent, go to file
 * and console, or go to the console alone, depending on gLog and gConsoleOnly; openLog leaves the
 * silent state and closeLog returns to it. Errors take a separate path that needs no open log and
 * does not write to the file. Nothing here locks, so calls must not overlap.
 */
#include "common/log.h"

#include "platform/platform.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

const char* const kLogName = "log.txt";
const char* const kErrorCaption = "Orvandel";

FILE* gLog = nullptr;
// Set when log.txt could not be created or reopened: messages still reach the console.
bool gConsoleOnly = false;
ErrorOutput gErrorOutput = ErrorOutput::MessageBox;
uint32_t gErrorCount = 0;
char gLastError[512] = "";

// Formats into buffer (cut to its size less one, always terminated).
template <size_t N>
void formatInto(char (&buffer)[N], const char* format, va_list args)
{
    if (std::vsnprintf(buffer, N, format, args) < 0)
        buffer[0] = 0;
    buffer[N - 1] = 0;
}

// Prints a line on standard output only.
void printLine(const char* text)
{
    std::fputs(text, stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

} // namespace

bool openLog(const std::vector<std::string>& startLines)
{
    gLog = openLogFile(kLogName, false);
    if (!gLog) {
        printLine("  WARNING: Cannot create log.txt; messages are shown on the console only.");
        gConsoleOnly = true;
        return false;
    }
    std::fputs("Log started\n", gLog);
    for (const std::string& line : startLines) {
        std::fputs(line.c_str(), gLog);
        std::fputs("\n", gLog);
    }
    std::fflush(gLog); // readers of log.txt see the first line at once
    return true;
}

void closeLog()
{
    // Cleared before the null test, because in console-only mode gLog is null and the early return
    // would leave messages on.
    gConsoleOnly = false;
    if (!gLog)
        return;
    std::fputs("Log closed", gLog);
    std::fclose(gLog);
    gLog = nullptr;
}

void configureErrorOutput(ErrorOutput output)
{
    gErrorOutput = output;
}

void releaseMessage(const std::string& text)
{
    if (!gLog && !gConsoleOnly)
        return;
    printLine(text.c_str());
    if (!gLog)
        return;
    std::fputs(text.c_str(), gLog);
    std::fputs("\n", gLog);
    // Closing after each line hands it to the system, so a later crash does not lose it. If
    // reopening fails, gLog stays null and the following calls skip the file.
    std::fclose(gLog);
    gLog = openLogFile(kLogName, true);
    if (!gLog) {
        printLine("  WARNING: Cannot reopen log.txt; messages are shown on the console only.");
        gConsoleOnly = true;
    }
}

void writeMessage(const char* format, ...)
{
    if (!gLog && !gConsoleOnly)
        return;
    char buffer[1024];
    va_list args;
    va_start(args, format);
    formatInto(buffer, format, args);
    va_end(args);
    releaseMessage(buffer);
}

void releaseError(const std::string& text)
{
    // Cut to 511 characters here, so the box, standard error and lastReportedError show the same
    // text.
    std::snprintf(gLastError, sizeof(gLastError), "%s", text.c_str());
    gErrorCount++;
    if (gErrorOutput == ErrorOutput::MessageBox) {
        showMessageBox(kErrorCaption, gLastError);
    } else {
        std::fprintf(stderr, "%s: %s\n", kErrorCaption, gLastError);
        std::fflush(stderr);
    }
}

bool reportError(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    formatInto(text, format, args);
    va_end(args);
    releaseError(text);
    return false;
}

uint32_t reportedErrorCount()
{
    return gErrorCount;
}

// The pointer names the shared buffer, so the next error overwrites the text a caller still holds.
const char* lastReportedError()
{
    return gLastError;
}
