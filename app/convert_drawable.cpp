/*
 * Exports one drawable as an OBJ text and its material text in a single step. drawableSteps reads
 * the drawable and plans the export up front, so a refusal is reported before any step exists; the
 * step's callback then builds both texts and writes the material first.
 */
#include "app/converters.h"

#include "app/convert_common.h"
#include "app/output_names.h"
#include "objexport/obj_export.h"
#include "resource/source_view.h"

#include <memory>
#include <utility>
#include <vector>

namespace {

// A .ydr has one step: mat.mtl and the .obj, built together; a failure names the .obj.
class DrawableSteps : public InputSteps {
public:
    DrawableSteps(const InputJob& input, const ConversionSetup& setup, std::unique_ptr<SrcDrawable> drawable,
                  ObjPlan plan)
        : obj_(input.output), setup_(setup), drawable_(std::move(drawable)), plan_(std::move(plan))
    {
    }

    bool next(OutputStep* step, ConversionEvents&) override
    {
        if (done_)
            return false;
        done_ = true;
        step->output = obj_;
        step->admits = true;
        // Both texts are in memory together once built, so their bounds are added: 2000 for the
        // material and 50000 for the .obj ask for 52000.
        step->admission = plan_.mtlBound + plan_.objBound;
        step->memory = step->admission;
        // Captures this, so the steps object has to stay alive until the callback has run.
        step->make = [this](const StepContext& ctx) {
            buildOutput(*ctx.events, obj_, &setup_.fault, [&] {
                std::vector<uint8_t> mtl, obj;
                buildObjExport(plan_, setup_.settings, ctx.helpers, &mtl, &obj);
                ctx.events->addOutput(
                    writeOutputBytes(*ctx.files, objMaterialPath(), OutputKind::Text, plan_.mtlBound, mtl));
                // Swapping with an empty vector gives the memory back before the .obj is written;
                // clear() would keep the capacity.
                std::vector<uint8_t>().swap(mtl);
                ctx.events->addOutput(writeOutputBytes(*ctx.files, obj_, OutputKind::Text, plan_.objBound, obj));
            });
        };
        return true;
    }

private:
    std::string obj_;
    const ConversionSetup& setup_;
    std::unique_ptr<SrcDrawable> drawable_; // the plan points into it
    ObjPlan plan_;
    bool done_ = false;
};

} // namespace

std::unique_ptr<InputSteps> drawableSteps(const InputJob& input, const RscFile& file, const ConversionSetup& setup,
                                          ConversionEvents& events)
{
    auto drawable = std::make_unique<SrcDrawable>();
    std::string whyNot;
    ObjPlan plan;
    // A failed read skips the planning, so whyNot holds the reason of the call that failed.
    if (!readDrawable(file, rscRoot(file), true, drawable.get(), &whyNot) ||
        !planObjExport(*drawable, setup.settings, &plan, &whyNot)) {
        sendMessage(events, "  WARNING: Drawable \"%s\" cannot be exported safely (%s); no OBJ or MTL file written.",
                    input.path.c_str(), whyNot.c_str());
        return nullptr;
    }
    // Moving the unique_ptr leaves the drawable at its address, so the plan's pointers into it
    // stay valid.
    return std::make_unique<DrawableSteps>(input, setup, std::move(drawable), std::move(plan));
}
