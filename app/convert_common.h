#pragma once
// Steps every per-format converter shares: opening the input, refusing it, and adding the outputs of a model.
#include "app/conversion_events.h"
#include "app/converters.h"
#include "app/output_files.h"
#include "app/output_steps.h"
#include "collision/collision_source.h"
#include "common/vecmath.h"
#include "resource/rsc_pointer.h"
#include "rwstream/binstream.h"
#include "rwstream/clump.h"
#include "settings/col_rules.h"
#include "settings/settings.h"
#include "texconv/texture_dictionary.h"

#include <memory>
#include <new>
#include <string>
#include <vector>

// Loads the resource at path into *file as load says. False, after a warning to sink, when it gives no root
// record: the loader's reason (not a regular file, a read error, blocks too large) or that it holds no resource
// data. A damaged stream is warned about and converted.
bool openResource(const char* path, RscFile* file, const LoadOptions& load, MessageSink& sink);

// False, after the warning that it holds no resource data, when file has no root record.
bool checkRootRecord(const RscFile& file, const char* path, MessageSink& sink);

// Warns that the whole input was skipped for reason (a refusal of the reading layer or of a validate step).
void warnSkipped(MessageSink& sink, const char* path, const std::string& reason);

// Sends "  WARNING: "<path>" could not be built: out of memory; nothing written." for an output, or for a whole
// input (isInput) the warning that it could not be converted further; a failed allocation of the text itself is
// ignored.
void warnOutOfMemory(MessageSink& sink, const std::string& path, bool isInput = false);

// Runs build(), which builds and adds the output at path. A failed allocation inside it refuses that output with
// the out-of-memory warning to sink; false then (events added before the failure stay). With a fault given, the
// fault naming path fails the building before it starts.
template <typename Build>
bool buildOutput(MessageSink& sink, const std::string& path, const OutputFault* fault, Build build)
{
    try {
        if (fault && fault->hits(path))
            throw std::bad_alloc();
        build();
        return true;
    } catch (const std::bad_alloc&) {
    }
    warnOutOfMemory(sink, path);
    return false;
}

// Writes the output that writer(BinStream*) produces within bound bytes to its temporary file and adds it to the
// step's events; the writer's errors go to the same events.
template <typename Writer>
void addWriterOutput(const StepContext& step, const std::string& path, uint64_t bound, Writer writer)
{
    step.events->addOutput(writeOutputFile(*step.files, path, OutputKind::RenderWare, bound, [&](StreamSink* sink) {
        BinStream stream;
        initSinkStream(&stream, sink, step.events);
        bool ok = writer(&stream);
        closeStream(&stream);
        return ok;
    }));
}

// The add... functions below run inside the buildOutput of the output they add.

// Adds the clump as the .dff at path, made within bound bytes.
void addClumpOutput(const StepContext& step, const std::string& path, const DffClump& clump, uint64_t bound);

// Makes the collision model of the model at modelPath (see makeCollisionModel) and adds it as the COL3 file beside
// the model, also when it is empty, made within bound bytes.
void addCollisionOutput(const StepContext& step, const std::string& modelPath, const char* modelName,
                        const std::vector<ColSourceModel>& models, const Matrix4* boneMatrices, uint32_t boneCount,
                        bool fragmentPath, const float boxMin[3], const float boxMax[3], const Settings& settings,
                        const ColMaterialRules& rules, uint64_t bound);

// Builds the validated embedded texture dictionary and adds it as the model's .internal.txd.
void addInternalTextures(const StepContext& step, const RscFile& file, const TexturePlan& textures,
                         const std::string& modelPath, const Settings& settings);

// The step of a model's embedded texture dictionary, or false (after its warnings to lead) when it has none to
// write: the fault naming the .internal.txd, a damaged dictionary, or memory failing while it is planned.
bool internalTexturesStep(const RscFile& file, RscRef dictionary, const char* inputPath, const std::string& modelPath,
                          const ConversionSetup& setup, OutputStep* step, ConversionEvents& lead);

// The validate steps of the four formats (see validateInput).
std::unique_ptr<InputSteps> textureDictionarySteps(const InputJob& input, const RscFile& file,
                                                   const ConversionSetup& setup, ConversionEvents& events);
std::unique_ptr<InputSteps> drawableSteps(const InputJob& input, const RscFile& file, const ConversionSetup& setup,
                                          ConversionEvents& events);
std::unique_ptr<InputSteps> drawableDictionarySteps(const InputJob& input, const RscFile& file,
                                                    const ConversionSetup& setup, ConversionEvents& events);
std::unique_ptr<InputSteps> fragmentSteps(const InputJob& input, const RscFile& file, const ConversionSetup& setup,
                                          ConversionEvents& events);
