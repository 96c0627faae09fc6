/*
 * Reads the loader's start-up option from the environment and turns a finished load status into
 * one warning line for the user.
 */
#include "resource/load_status.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

LoadOptions loadOptionsFromEnvironment()
{
    LoadOptions options;
    const char* zlibOnly = std::getenv("VELOURAN_ZLIB_ONLY");
    // Only the exact value "1" turns the fast inflater off; an unset variable, "0" or "true"
    // leaves it on.
    options.fastInflate = !(zlibOnly && std::strcmp(zlibOnly, "1") == 0);
    return options;
}

std::string loadStatusWarning(const LoadStatus& status, const char* path)
{
    // snprintf cuts a line longer than 1023 characters, so a very long path shortens the message
    // and cannot overrun the buffer.
    char text[1024];
    switch (status.outcome) {
    case LoadOutcome::Loaded:
        // Loaded gives a warning only with damaged set, so a normal load returns an empty string.
        if (!status.damaged)
            return std::string();
        std::snprintf(text, sizeof text,
                      "  WARNING: \"%s\" is damaged: its data ends after %" PRIu64 " of %" PRIu64
                      " bytes; the rest was read as zeros.",
                      path, status.inflatedBytes, status.blockBytes);
        break;
    case LoadOutcome::NotRegularFile:
        std::snprintf(text, sizeof text, "  WARNING: \"%s\" is not a regular file; it was skipped.", path);
        break;
    case LoadOutcome::ReadError:
        std::snprintf(text, sizeof text, "  WARNING: \"%s\" could not be read (read error); nothing written.", path);
        break;
    case LoadOutcome::TooLarge:
        std::snprintf(text, sizeof text,
                      "  WARNING: \"%s\" declares %" PRIu64 " bytes of blocks, more than 1 GiB; nothing written.", path,
                      status.blockBytes);
        break;
    case LoadOutcome::Encrypted:
        std::snprintf(text, sizeof text, "  WARNING: \"%s\" is encrypted; nothing written.", path);
        break;
    case LoadOutcome::NoBlocks:
        return std::string();
    }
    return text;
}
