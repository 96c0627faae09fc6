/*
 * Prints message lines on the console and mirrors them in a log file. The handle is also the
 * switch: openLog sets it, closeLog clears it, and with a null handle writeMessage prints nothing,
 * not even on the console.
 */
#include "app/message.h"

#include <cstdarg>

FILE* logFile = nullptr;

namespace {
const char* const kLogName = "log.txt";
}

void writeMessage(FILE*& log, const char* format, ...)
{
    if (!log)
        return;
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    std::fputs(buffer, stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
    if (log) {
        std::fputs(buffer, log);
        std::fputs("\n", log);
        // Closing pushes the line out to the file at once. If reopening fails, log becomes null
        // and later messages are silent.
        std::fclose(log);
        log = std::fopen(kLogName, "at");
    }
}

bool openLog(FILE*& log)
{
    log = std::fopen(kLogName, "wt");
    if (!log)
        return false;
    std::fputs("Log started\n", log);
    return true;
}

void closeLog(FILE*& log)
{
    if (!log)
        return;
    std::fputs("Log closed", log);
    std::fclose(log);
    log = nullptr;
}

void warnNoRootRecord(const char* path)
{
    writeMessage(logFile, "  WARNING: \"%s\" holds no resource data (unreadable, too short, damaged or empty); nothing written.",
                 path);
}
