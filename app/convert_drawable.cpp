#include "app/converters.h"

#include "app/convert_common.h"
#include "app/output.h"
#include "app/output_names.h"
#include "app/work_budget.h"
#include "objexport/obj_export.h"
#include "resource/source_view.h"

#include <cstring>

namespace {

std::vector<uint8_t> bytesOf(const std::string& text)
{
    std::vector<uint8_t> bytes(text.size());
    if (!text.empty())
        std::memcpy(bytes.data(), text.data(), text.size());
    return bytes;
}

} // namespace

// The export's opening line comes first for every .ydr, also for one that is refused.
ConversionEvents drawableEvents(const char* path, const char* baseName, const Settings& settings,
                                const LoadOptions& load)
{
    ConversionEvents events;
    ScopedLogCapture capture(&events);
    bool produced = produceOrRefuse([&] {
        writeMessage("drawable_to_obj");
        RscFile file;
        if (!openResource(path, &file, load)) {
            events.setSucceeded(false);
            return;
        }
        SrcDrawable drawable;
        std::string whyNot, mtl, obj;
        ObjPlan plan;
        if (!readDrawable(file, rscRoot(file), true, &drawable, &whyNot) || !planObjExport(drawable, &plan, &whyNot)) {
            writeMessage("  WARNING: Drawable \"%s\" cannot be exported safely (%s); no OBJ or MTL file written.",
                         path, whyNot.c_str());
            events.setSucceeded(false);
            return;
        }
        if (!OutputBudget(file, path).admit(events, plan.bound)) {
            events.setSucceeded(false);
            return;
        }
        buildObjExport(plan, settings, &mtl, &obj);
        events.addOutput(objMaterialPath(), OutputKind::Text, bytesOf(mtl), true, false);
        events.addOutput(objPath(baseName), OutputKind::Text, bytesOf(obj), true, false);
    });
    if (!produced)
        events.setSucceeded(false);
    return events;
}

bool convertDrawableFile(const char* path, const char* baseName, const Settings& settings, const LoadOptions& load)
{
    return carryOut(drawableEvents(path, baseName, settings, load));
}
