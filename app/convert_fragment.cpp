/*
 * Turns a fragment into its ordered output steps. fragmentSteps reads the fragment and picks the
 * route: without a main drawable a single step writes an empty clump, otherwise the fragment is
 * surveyed into a plan that the steps work from. In FragmentSteps the clump is built in one step
 * and written in a later one, the two callbacks passing it on through clump_ and built_. The
 * callbacks capture the steps object, which itself refers to the InputJob, so both must outlive
 * the callbacks.
 */
#include "app/converters.h"

#include "app/convert_common.h"
#include "app/output_names.h"
#include "model/fragment.h"
#include "model/output_bounds.h"
#include "resource/source_view.h"
#include "texconv/texture_dictionary.h"

#include <cstring>
#include <memory>

namespace {

// A fragment without a main drawable: one step, its empty clump.
class EmptyFragmentSteps : public InputSteps {
public:
    EmptyFragmentSteps(const InputJob& input, const ConversionSetup& setup) : input_(input), setup_(setup) {}

    bool next(OutputStep* step, ConversionEvents&) override
    {
        if (done_)
            return false;
        done_ = true;
        step->output = input_.output;
        // The bound depends on the length of the model name alone; the callback computes it again
        // from the same name, so the two agree. admits is not set here.
        step->memory = emptyFragmentClumpBound(input_.modelName.size());
        step->make = [this](const StepContext& ctx) {
            buildOutput(*ctx.events, input_.output, &setup_.fault, [&] {
                addClumpOutput(ctx, input_.output, emptyFragmentClump(input_.modelName.c_str()),
                               emptyFragmentClumpBound(input_.modelName.size()));
            });
        };
        return true;
    }

private:
    // A reference, not a copy: the job has to outlive these steps.
    const InputJob& input_;
    const ConversionSetup& setup_;
    bool done_ = false;
};

// A fragment with a main drawable, in the order of its outputs: its clump is built (the budget admitting the .dff
// and the .col together) while the .col is made, then the .dff is written from the clump, then the .internal.txd.
// A failure of the clump or of its writing names the .dff.
class FragmentSteps : public InputSteps {
public:
    FragmentSteps(const RscFile& file, const InputJob& input, const ConversionSetup& setup,
                  std::unique_ptr<SrcFragment> frag, std::unique_ptr<FragmentPlan> plan)
        : file_(file), input_(input), setup_(setup), frag_(std::move(frag)), plan_(std::move(plan))
    {
    }

    bool next(OutputStep* step, ConversionEvents& lead) override
    {
        const std::string& output = input_.output;
        // step_ is raised as it is read, so inside a case it already names the following one. With
        // collision the calls run cases 0, 1, 2, 3; without it they run 0, then 1 falling into 2,
        // then 3. Later calls reach the default and return false.
        switch (step_++) {
        case 0:
            step->output = output;
            step->admits = true;
            // This one admission covers the .col as well, which is why the next two steps state
            // their memory but ask for no admission.
            step->admission = plan_->clumpBound + plan_->collisionBound;
            step->memory = plan_->clumpBound;
            // output is itself a reference to input_.output, so capturing it by reference stays
            // valid after next() has returned.
            step->make = [this, &output](const StepContext& ctx) {
                built_ = buildOutput(*ctx.events, output, &setup_.fault, [&] {
                    clump_ = buildFragmentClump(*frag_, *plan_, input_.modelName.c_str(), setup_.settings, *ctx.events);
                });
            };
            return true;
        case 1:
            if (setup_.settings.bGenerateCollision) {
                const std::string path = collisionPath(output);
                step->output = path;
                // This callback reads frag_ and plan_ but neither clump_ nor built_, so it needs
                // no afterEarlier and may run beside the clump's building.
                step->memory = plan_->collisionBound;
                step->make = [this, path, &output](const StepContext& ctx) {
                    buildOutput(*ctx.events, path, &setup_.fault, [&] {
                        SkinSource skin = plan_->skin();
                        addCollisionOutput(ctx, output, input_.modelName.c_str(), fragmentCollisionInput(*frag_, *plan_),
                                           skin.boneMatrices, skin.boneMatrixCount, true, plan_->boxMin, plan_->boxMax,
                                           setup_.settings, setup_.rules, plan_->collisionBound);
                    });
                };
                return true;
            }
            // Steps past case 2, which is about to run in this same call. step_ is 2 here and
            // becomes 3; left at 2, the next call would hand out the .dff step a second time.
            ++step_;
            [[fallthrough]];
        case 2:
            step->output = output;
            step->memory = plan_->clumpBound;
            // The callback needs the clump_ and built_ that the first step's callback leaves
            // behind; run before it, it would find built_ false and write nothing.
            step->afterEarlier = true;
            step->make = [this, &output](const StepContext& ctx) {
                // When the clump failed, its step has already reported under this name, so nothing
                // is written. The fault is null here because the building step was given it for
                // the same output. The clump is cleared in either case.
                if (built_)
                    buildOutput(*ctx.events, output, nullptr,
                                [&] { addClumpOutput(ctx, output, clump_, plan_->clumpBound); });
                clump_ = DffClump(); // released before the embedded textures are built
            };
            return true;
        case 3: {
            const SrcShaderGroup& group = frag_->drawable.shaderGroup;
            if (group.present && group.textureDictionary.present)
                return internalTexturesStep(file_, group.textureDictionary, input_.path.c_str(), output, setup_, step,
                                            lead) ||
                       !lead.events().empty();
            return false;
        }
        default:
            return false;
        }
    }

private:
    const RscFile& file_;
    const InputJob& input_;
    const ConversionSetup& setup_;
    std::unique_ptr<SrcFragment> frag_;
    std::unique_ptr<FragmentPlan> plan_;
    unsigned step_ = 0;
    bool built_ = false;
    DffClump clump_;
};

} // namespace

std::unique_ptr<InputSteps> fragmentSteps(const InputJob& input, const RscFile& file, const ConversionSetup& setup,
                                          ConversionEvents& events)
{
    auto frag = std::make_unique<SrcFragment>();
    std::string whyNot;
    if (!readFragment(file, rscRoot(file), frag.get(), &whyNot)) {
        warnSkipped(events, input.path.c_str(), whyNot);
        return nullptr;
    }
    // Decided before the survey, so surveyFragment is called only for a fragment that has a
    // drawable.
    if (!frag->hasDrawable)
        return std::make_unique<EmptyFragmentSteps>(input, setup);
    auto plan = std::make_unique<FragmentPlan>();
    if (!surveyFragment(*frag, input.path.c_str(), input.modelName.c_str(), setup.settings, plan.get(), &whyNot,
                        events)) {
        warnSkipped(events, input.path.c_str(), whyNot);
        return nullptr;
    }
    return std::make_unique<FragmentSteps>(file, input, setup, std::move(frag), std::move(plan));
}
