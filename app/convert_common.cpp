/*
 * Holds the steps that converters share, from loading an input and refusing it to adding a model's
 * clump, collision and embedded textures. Refusals become warnings in the sink, while outputs are
 * written through the step's files and added to its events. The embedded textures take two phases:
 * internalTexturesStep plans them and fills in a step, whose make later calls addInternalTextures
 * to build and write them.
 */
#include "app/convert_common.h"

#include "app/output_names.h"
#include "collision/col3_writer.h"
#include "collision/col_generate.h"
#include "texconv/texture_dictionary.h"

#include <memory>

bool openResource(const char* path, RscFile* file, const LoadOptions& load, MessageSink& sink)
{
    LoadStatus status;
    *file = loadResource(path, &status, load);
    std::string warning = loadStatusWarning(status, path);
    if (!warning.empty())
        sendMessage(sink, "%s", warning.c_str());
    // The root record decides, not the load status: a file that loaded with a warning is still
    // converted if it has one.
    if (hasRootRecord(*file))
        return true;
    // A refusal of the loader has said why; otherwise the file simply holds nothing to convert.
    if (status.outcome == LoadOutcome::Loaded || status.outcome == LoadOutcome::NoBlocks)
        checkRootRecord(*file, path, sink);
    return false;
}

bool checkRootRecord(const RscFile& file, const char* path, MessageSink& sink)
{
    if (hasRootRecord(file))
        return true;
    sendMessage(sink,
                "  WARNING: \"%s\" holds no resource data (unreadable, too short, damaged or empty); nothing written.",
                path);
    return false;
}

void warnSkipped(MessageSink& sink, const char* path, const std::string& reason)
{
    sendMessage(sink, "  WARNING: \"%s\" was skipped: %s.", path, reason.c_str());
}

bool OutputFault::hits(const std::string& path) const
{
    // The length is compared before the subtraction, which would otherwise wrap for a path shorter
    // than the name.
    if (fileName.empty() || path.size() < fileName.size() || path.compare(path.size() - fileName.size(), fileName.size(), fileName) != 0)
        return false;
    // The match must start at a path component: for the name "a.txd", "out/a.txd" hits, but
    // "out/ba.txd" does not, since 'b' precedes the match.
    size_t before = path.size() - fileName.size();
    return before == 0 || path[before - 1] == '/' || path[before - 1] == '\\';
}

void warnOutOfMemory(MessageSink& sink, const std::string& path, bool isInput)
{
    // Building the text allocates too, and a second bad_alloc must not escape, because buildOutput
    // calls this after catching the first.
    try {
        if (isInput)
            sendMessage(sink, "  WARNING: \"%s\" could not be converted: out of memory; nothing more written.",
                        path.c_str());
        else
            sendMessage(sink, "  WARNING: \"%s\" could not be built: out of memory; nothing written.", path.c_str());
    } catch (const std::bad_alloc&) {
        // Not even the warning could be kept.
    }
}

void addClumpOutput(const StepContext& step, const std::string& path, const DffClump& clump, uint64_t bound)
{
    addWriterOutput(step, path, bound, [&](BinStream* s) { return writeClump(s, &clump); });
}

void addCollisionOutput(const StepContext& step, const std::string& modelPath, const char* modelName,
                        const std::vector<ColSourceModel>& models, const Matrix4* boneMatrices, uint32_t boneCount,
                        bool fragmentPath, const float boxMin[3], const float boxMax[3], const Settings& settings,
                        const ColMaterialRules& rules, uint64_t bound)
{
    // The collision is encoded whole in memory before its file is written, and whatever
    // makeCollisionModel reports enters the events ahead of the output.
    ColModel model;
    makeCollisionModel(modelName, models, boneMatrices, boneCount, fragmentPath, boxMin, boxMax, settings, rules,
                       &model, *step.events);
    std::vector<uint8_t> bytes;
    encodeCol3File(model, &bytes);
    step.events->addOutput(
        writeOutputBytes(*step.files, collisionPath(modelPath), OutputKind::Collision, bound, bytes));
}

void addInternalTextures(const StepContext& step, const RscFile& file, const TexturePlan& textures,
                         const std::string& modelPath, const Settings& settings)
{
    TxdDictionary dict;
    if (buildTextureDictionaryBySettings(file, textures, settings, &dict, *step.events))
        addWriterOutput(step, internalTxdPath(modelPath), textures.bound,
                        [&](BinStream* s) { return writeTextureDictionary(s, &dict); });
}

bool internalTexturesStep(const RscFile& file, RscRef dictionary, const char* inputPath, const std::string& modelPath,
                          const ConversionSetup& setup, OutputStep* step, ConversionEvents& lead)
{
    const std::string path = internalTxdPath(modelPath);
    // Shared with the make function below, so the plan lives on after this call returns.
    auto textures = std::make_shared<TexturePlan>();
    // Stays false both when the planner refuses and when buildOutput stops on the fault or a
    // failed allocation, so the result of buildOutput need not be checked.
    bool planned = false;
    buildOutput(lead, path, &setup.fault, [&] {
        planned = planTextureDictionaryChecked(file, dictionary, inputPath, textures.get(), lead);
    });
    if (!planned)
        return false;
    // The step is filled in only once planning has succeeded; on false it is left untouched.
    step->output = path;
    step->admits = true;
    step->admission = textures->bound;
    step->memory = textures->bound;
    // Settings and file are captured by address, so setup and file must outlive the step; the
    // model path is copied.
    const Settings* settings = &setup.settings;
    const RscFile* source = &file;
    step->make = [textures, source, modelPath, settings](const StepContext& ctx) {
        addInternalTextures(ctx, *source, *textures, modelPath, *settings);
    };
    return true;
}
