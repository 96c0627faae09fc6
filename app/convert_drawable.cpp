#include "app/converters.h"

#include "app/convert_common.h"
#include "app/output_names.h"
#include "app/work_budget.h"
#include "objexport/obj_export.h"
#include "resource/source_view.h"

#include <utility>
#include <vector>

namespace {

// The export's opening line comes first for every .ydr, also for one that is refused. input.output names the .obj.
ConversionEvents drawableEvents(const ConversionInput& input, const Settings& settings)
{
    const char* path = input.path;
    return convertInput(input, [&](ConversionEvents* events, const RscFile& file) {
        SrcDrawable drawable;
        std::string whyNot;
        ObjPlan plan;
        if (!readDrawable(file, rscRoot(file), true, &drawable, &whyNot) ||
            !planObjExport(drawable, settings, &plan, &whyNot)) {
            writeMessage("  WARNING: Drawable \"%s\" cannot be exported safely (%s); no OBJ or MTL file written.",
                         path, whyNot.c_str());
            return;
        }
        if (!OutputBudget(file, path).admit(*events, plan.mtlBound + plan.objBound))
            return;
        // mat.mtl and the .obj are built together; a failure names the .obj.
        buildOutput(input.output, &input.fault, [&] {
            std::vector<uint8_t> mtl, obj;
            buildObjExport(plan, settings, &mtl, &obj);
            events->addOutput(objMaterialPath(), OutputKind::Text, std::move(mtl), true, plan.mtlBound);
            events->addOutput(input.output, OutputKind::Text, std::move(obj), true, plan.objBound);
        });
    });
}

} // namespace

ConversionEvents drawableEvents(const char* path, const char* baseName, const Settings& settings,
                                const LoadOptions& load, const OutputFault& fault)
{
    const std::string obj = objPath(baseName);
    return drawableEvents(ConversionInput{path, nullptr, load, "drawable_to_obj", obj.c_str(), fault}, settings);
}

ConversionEvents drawableEvents(const RscFile& file, const char* path, const char* baseName, const Settings& settings)
{
    const std::string obj = objPath(baseName);
    return drawableEvents(ConversionInput{path, &file, LoadOptions(), "drawable_to_obj", obj.c_str(), {}},
                          settings);
}
