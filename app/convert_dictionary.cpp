/*
 * Turns a drawable dictionary into a series of output steps, up to three per drawable, produced on
 * demand. drawableDictionarySteps reads the dictionary and gives it to a DictionarySteps object,
 * whose next() plans each drawable when its turn comes and takes it through the phases clump,
 * collision and textures. The building sits in each step's make callback and may run after next()
 * has moved on, so the .dff and .col callbacks share ownership of the plan. The RscFile and the
 * ConversionSetup are borrowed and must outlive the steps.
 */
#include "app/converters.h"

#include "app/convert_common.h"
#include "app/output_names.h"
#include "model/drawable_to_dff.h"
#include "resource/source_view.h"
#include "texconv/texture_dictionary.h"

#include <memory>

namespace {

// One drawable of the dictionary as it is planned: convertible, or the reason it is skipped.
struct PlannedDrawable {
    bool present = false;
    bool convertible = false;
    // name is set for an empty slot too, since its warning prints it; output stays empty unless
    // the drawable is convertible.
    std::string name, output, reason;
    DrawablePlan plan;
};

std::shared_ptr<PlannedDrawable> planDictionaryDrawable(const SrcDictionaryEntry& e, const char* path,
                                                        const Settings& settings)
{
    // Shared, so that the step callbacks can keep this plan after the walk has gone on to the next
    // drawable.
    auto p = std::make_shared<PlannedDrawable>();
    p->name = hexName(e.hash);
    p->present = e.present;
    if (!p->present)
        return p;
    // The reader's reason goes in first: when readable is false the && below stops before
    // planning, and this is the text the warning shows. A failed planning gets the same string for
    // its own reason.
    p->reason = e.whyNot;
    p->convertible = e.readable && planDrawableConversion(*e.drawable, p->name.c_str(), settings, &p->plan, &p->reason);
    if (p->convertible)
        p->output = yddOutputPath(path, p->name);
    return p;
}

// Drawable i is named by hash i; the drawable count alone bounds the walk. A drawable that cannot be converted is
// skipped with a warning, the others go on. A convertible drawable's steps in their order: its .dff, its .col
// (with bGenerateCollision), its .internal.txd; each output is admitted by the input's budget before it is made.
class DictionarySteps : public InputSteps {
public:
    DictionarySteps(const RscFile& file, const InputJob& input, const ConversionSetup& setup,
                    std::unique_ptr<SrcDrawableDictionary> dict)
        : file_(file), path_(input.path), setup_(setup), dict_(std::move(dict))
    {
    }

    // True means a step was produced, which may be messages in lead with no make set; false means
    // the entries have run out, and further calls stay false. Take three drawables with collision
    // and no textures, the middle slot empty: the calls give the .dff of 0, the .col of 0, the
    // warning for 1, the .dff of 2, the .col of 2, then false.
    bool next(OutputStep* step, ConversionEvents& lead) override
    {
        for (;;) {
            switch (phase_) {
            case Phase::Drawable:
                if (index_ >= dict_->entries.size())
                    return false;
                current_ = planDictionaryDrawable(dict_->entries[index_], path_.c_str(), setup_.settings);
                if (!current_->present) {
                    sendMessage(lead, "  WARNING: Drawable %u (%s) of \"%s\" was skipped: its slot is empty.",
                                unsigned(index_), current_->name.c_str(), path_.c_str());
                    return endDrawable();
                }
                if (!current_->convertible) {
                    sendMessage(lead, "  WARNING: Drawable %u (%s) of \"%s\" was skipped: %s.", unsigned(index_),
                                current_->name.c_str(), path_.c_str(), current_->reason.c_str());
                    return endDrawable();
                }
                // The phase moves on before the step is filled, so the next call resumes behind
                // it.
                phase_ = current_->plan.withCollision ? Phase::Collision : Phase::Textures;
                clumpStep(step);
                return true;
            case Phase::Collision:
                phase_ = Phase::Textures;
                collisionStep(step);
                return true;
            case Phase::Textures: {
                const SrcDrawable& d = *current_->plan.drawable;
                // Copied because endDrawable drops current_, possibly the last owner of the plan
                // and its output name. Ending the drawable first leaves the walk at the next index
                // whichever way this phase is left.
                const std::string output = current_->output;
                endDrawable();
                if (d.shaderGroup.present && d.shaderGroup.textureDictionary.present &&
                    internalTexturesStep(file_, d.shaderGroup.textureDictionary, path_.c_str(), output, setup_, step,
                                         lead))
                    return true;
                // The test takes whatever lead holds as this call's messages, so the caller has to
                // pass it in empty.
                if (!lead.events().empty())
                    return true; // the dictionary's refusal keeps its place as a step of messages
                // Nothing to make and nothing to say: the next drawable is planned within the same
                // call, since returning false here would end the whole input.
                continue;
            }
            }
        }
    }

private:
    enum class Phase { Drawable,
                       Collision,
                       Textures };

    // Moves on to the next drawable; true, as the step of a skipped drawable's warning.
    bool endDrawable()
    {
        current_.reset();
        phase_ = Phase::Drawable;
        ++index_;
        return true;
    }

    // The callback captures the shared plan and a pointer to the setup instead of this, because
    // current_ may belong to a later drawable by the time it runs.
    void clumpStep(OutputStep* step)
    {
        std::shared_ptr<const PlannedDrawable> p = current_;
        step->output = p->output;
        step->admits = true;
        step->admission = p->plan.clumpBound;
        step->memory = p->plan.clumpBound;
        const ConversionSetup* setup = &setup_;
        step->make = [p, setup](const StepContext& ctx) {
            buildOutput(*ctx.events, p->output, &setup->fault, [&] {
                addClumpOutput(ctx, p->output,
                               buildDrawableClump(p->plan, p->name.c_str(), setup->settings, *ctx.events),
                               p->plan.clumpBound);
            });
        };
    }

    void collisionStep(OutputStep* step)
    {
        std::shared_ptr<const PlannedDrawable> p = current_;
        // The .col path names the step and its failures, while addCollisionOutput is given the
        // .dff path. The null and 0 passed there stand where a fragment hands over its bone
        // matrices.
        const std::string path = collisionPath(p->output);
        step->output = path;
        step->admits = true;
        step->admission = p->plan.collisionBound;
        step->memory = p->plan.collisionBound;
        const ConversionSetup* setup = &setup_;
        step->make = [p, path, setup](const StepContext& ctx) {
            const SrcDrawable& d = *p->plan.drawable;
            buildOutput(*ctx.events, path, &setup->fault, [&] {
                addCollisionOutput(ctx, p->output, p->name.c_str(), drawableCollisionInput(p->plan), nullptr, 0,
                                   false, d.boundsMin, d.boundsMax, setup->settings, setup->rules,
                                   p->plan.collisionBound);
            });
        };
    }

    const RscFile& file_;
    std::string path_;
    const ConversionSetup& setup_;
    // Owned for as long as the steps last, since the drawables are planned from it one at a time.
    std::unique_ptr<SrcDrawableDictionary> dict_;
    size_t index_ = 0;
    Phase phase_ = Phase::Drawable;
    std::shared_ptr<PlannedDrawable> current_;
};

} // namespace

std::unique_ptr<InputSteps> drawableDictionarySteps(const InputJob& input, const RscFile& file,
                                                    const ConversionSetup& setup, ConversionEvents& events)
{
    auto dict = std::make_unique<SrcDrawableDictionary>();
    std::string whyNot;
    if (!readDrawableDictionary(file, rscRoot(file), dict.get(), &whyNot)) {
        warnSkipped(events, input.path.c_str(), whyNot);
        return nullptr;
    }
    // A dictionary with no drawables, or without its hashes, makes nothing and gets no message,
    // unlike a failed read.
    if (dict->count == 0 || !dict->hashesPresent || !dict->drawablesPresent)
        return nullptr;
    return std::make_unique<DictionarySteps>(file, input, setup, std::move(dict));
}
