#include "app/driver.h"

#include "common/log.h"
#include "model/drawable_to_dff.h"
#include "platform/platform.h"
#include "resource/fragment_records.h"
#include "resource/source_view.h"

#include <cstdio>

bool convertDrawableDictionaryFile(const char* path)
{
    RscFile file = loadResource(path);
    RscRef root = rscRoot(file);
    if (!root.present) {
        warnNoRootRecord(path);
        return true;
    }
    SrcDrawableDictionary dict;
    std::string whyNot;
    if (!readDrawableDictionary(file, root, &dict, &whyNot)) {
        writeMessage("  WARNING: \"%s\" was skipped: %s.", path, whyNot.c_str());
        return true;
    }
    PathParts parts = splitPath(path);
    std::string dir = parts.drive + parts.directory;
    if (dict.count != 0 && dict.hashesPresent && dict.drawablesPresent) {
        for (size_t i = 0; i < dict.entries.size(); ++i) {
            const SrcDictionaryEntry& e = dict.entries[i];
            char name[16];
            std::snprintf(name, sizeof(name), "%X", e.hash);
            std::string output = dir + name + ".dff";
            if (!e.present) {
                writeMessage("  WARNING: Drawable %u (%s) of \"%s\" was skipped: its slot is empty.", unsigned(i),
                             name, path);
                continue;
            }
            std::string reason = e.whyNot;
            if (!e.readable || !checkDrawableConversion(e.drawable, &reason)) {
                writeMessage("  WARNING: Drawable %u (%s) of \"%s\" was skipped: %s.", unsigned(i), name, path,
                             reason.c_str());
                continue;
            }
            convertDrawableToDff(file, e.drawable, output.c_str(), name, path);
        }
    }
    return true;
}
