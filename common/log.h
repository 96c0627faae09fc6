#pragma once
// The one output for progress lines, warnings (the console and log.txt) and the writer library's errors (a
// message box or standard error). The program opens, configures and closes it once, and its top layer alone
// writes to it: conversions send their texts to a MessageSink (common/message_sink.h), which the batch releases
// here in walk order.
#include "common/message_sink.h"

#include <cstdint>
#include <string>
#include <vector>

// Where the writer library's errors go.
enum class ErrorOutput {
    MessageBox,    // a modal box captioned "Orvandel" (standard error where the platform has no boxes)
    StandardError, // the line "Orvandel: <text>" on standard error
};

// Opens log.txt in the working directory for writing and writes "Log started", then each of startLines (lines
// already shown on the console, written to the file alone). log.txt is never opened through a symbolic link and
// only when it is a regular file. When it cannot be created, a warning says so on standard output, messages are
// shown there alone until closeLog, and the result is false.
bool openLog(const std::vector<std::string>& startLines = {});

// Writes "Log closed" without a line end and closes the log, if it is open; messages are silent afterwards.
void closeLog();

// Chooses where writer errors go (MessageBox until this is called).
void configureErrorOutput(ErrorOutput output);

// Prints one progress or warning line (cut to 1023 characters) on the console and appends it to log.txt;
// silent while no log is open (and none failed to open). The log is closed and reopened in append mode after
// every message, as safely as it was opened; when it cannot be reopened, a warning says so and later messages reach the console alone.
void writeMessage(const char* format, ...) VELOURAN_PRINTF(1, 2);

// Formats a writer error (cut to 511 characters) and shows it; returns false.
bool reportError(const char* format, ...) VELOURAN_PRINTF(1, 2);

// Number of writer errors shown since the process started (lets tests see whether a box was shown).
uint32_t reportedErrorCount();

// Text of the most recent writer error shown ("" before the first).
const char* lastReportedError();

// Releases a message text: printed and logged as writeMessage does (silent while no log is open).
void releaseMessage(const std::string& text);

// Releases an error text: shown as reportError does.
void releaseError(const std::string& text);
