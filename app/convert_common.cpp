#include "app/convert_common.h"

#include "common/log.h"

bool openResource(const char* path, RscFile* file)
{
    *file = loadResource(path);
    if (hasRootRecord(*file))
        return true;
    warnNoRootRecord(path);
    return false;
}

void warnSkipped(const char* path, const std::string& reason)
{
    writeMessage("  WARNING: \"%s\" was skipped: %s.", path, reason.c_str());
}
