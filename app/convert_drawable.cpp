#include "app/driver.h"
#include "common/log.h"
#include "objexport/obj_export.h"
#include "resource/drawable_records.h"
#include "resource/rsc_file.h"
#include "resource/source_view.h"

// Loads a .ydr, reads its root drawable and exports it as OBJ and MTL. A resource without a root record or a
// drawable that cannot be read safely is refused with a warning after the export's opening line; nothing is
// written for it.
bool convertDrawableFile(const char* path, const char* baseName)
{
    RscFile file = loadResource(path);
    if (!hasRootRecord(file)) {
        writeObjExportLine();
        warnNoRootRecord(path);
        return false;
    }
    RscRef root = rscRoot(file);
    SrcDrawable drawable;
    std::string whyNot;
    bool ok = readDrawable(file, root, true, &drawable, &whyNot);
    if (ok)
        ok = exportDrawableToObj(drawable, baseName, &whyNot);
    else
        writeObjExportLine();
    if (!ok)
        writeMessage("  WARNING: Drawable \"%s\" cannot be exported safely (%s); no OBJ or MTL file written.",
                     path, whyNot.c_str());
    return ok;
}
