/*
 * Converts a texture dictionary in one step: textureDictionarySteps plans and checks it first, and
 * the step's callback builds the textures from the borrowed RscFile and writes them out. The file
 * must therefore stay loaded until the callback has run.
 */
#include "app/converters.h"

#include "app/convert_common.h"
#include "resource/rsc_pointer.h"
#include "texconv/texture_dictionary.h"

#include <memory>

namespace {

// A .ytd has one step: its .txd.
class TextureDictionarySteps : public InputSteps {
public:
    TextureDictionarySteps(const RscFile& file, const InputJob& input, const ConversionSetup& setup, TexturePlan plan)
        : file_(file), output_(input.output), setup_(setup), plan_(std::move(plan))
    {
    }

    bool next(OutputStep* step, ConversionEvents&) override
    {
        if (done_)
            return false;
        done_ = true;
        step->output = output_;
        step->admits = true;
        // One bound from the plan serves as the admission, as the memory estimate and as the limit
        // given to the writer.
        step->admission = plan_.bound;
        step->memory = plan_.bound;
        step->make = [this](const StepContext& ctx) {
            buildOutput(*ctx.events, output_, &setup_.fault, [&] {
                TxdDictionary dict;
                // When the build returns false no output is added. dict is local to this block and
                // the writer borrows it, so building and writing belong in the same callback.
                if (buildTextureDictionaryBySettings(file_, plan_, setup_.settings, &dict, *ctx.events))
                    addWriterOutput(ctx, output_, plan_.bound,
                                    [&](BinStream* s) { return writeTextureDictionary(s, &dict); });
            });
        };
        return true;
    }

private:
    const RscFile& file_;
    std::string output_;
    const ConversionSetup& setup_;
    TexturePlan plan_;
    bool done_ = false;
};

} // namespace

std::unique_ptr<InputSteps> textureDictionarySteps(const InputJob& input, const RscFile& file,
                                                   const ConversionSetup& setup, ConversionEvents& events)
{
    TexturePlan plan;
    // No warning is sent here on failure: the planning call gets the path and events for that.
    if (!planTextureDictionaryChecked(file, rscRoot(file), input.path.c_str(), &plan, events))
        return nullptr;
    return std::make_unique<TextureDictionarySteps>(file, input, setup, std::move(plan));
}
