#pragma once
#include <cstdio>

// The process-wide log handle: open while logging is on, none (null) otherwise.
extern FILE* logFile;

// Prints one progress or warning line (cut to 1023 characters) on the console and appends it to log.txt;
// silent while no log is open. The log is closed and reopened in append mode after every message.
void writeMessage(FILE*& log, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Opens log.txt in the working directory for writing and writes "Log started"; false when it cannot be created.
bool openLog(FILE*& log);

// Writes "Log closed" without a line end and closes the log, if it is open.
void closeLog(FILE*& log);

// Warns that a resource file holds no root record (missing, too short, damaged or empty): nothing is written for it.
void warnNoRootRecord(const char* path);
