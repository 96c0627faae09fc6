#pragma once
// Steps every per-format converter shares: opening the input, refusing it, and adding the outputs of a model.
#include "app/conversion_events.h"
#include "collision/collision_source.h"
#include "common/vecmath.h"
#include "resource/rsc_pointer.h"
#include "rwstream/binstream.h"
#include "rwstream/clump.h"
#include "settings/col_rules.h"
#include "settings/settings.h"

#include <new>
#include <string>
#include <vector>

// Loads the resource at path into *file as load says. False, after a warning, when it gives no root record: the
// loader's reason (not a regular file, a read error, blocks too large) or that it holds no resource data. A
// damaged stream is warned about and converted.
bool openResource(const char* path, RscFile* file, const LoadOptions& load);

// Warns that the whole input was skipped for reason (a refusal of the reading layer or of a validate step).
void warnSkipped(const char* path, const std::string& reason);

// Adds the output that writer(BinStream*) produces. A failed allocation of its bytes refuses the output: nothing
// is added and false returned; when it decides the result, the conversion fails.
template <typename Writer>
bool addWriterOutput(ConversionEvents* events, const std::string& path, bool decidesResult, Writer writer)
{
    std::vector<uint8_t> bytes;
    bool outOfMemory = false;
    bool complete = writeToBytes(writer, &bytes, &outOfMemory);
    if (outOfMemory) {
        if (decidesResult)
            events->setSucceeded(false);
        return false;
    }
    events->addOutput(path, OutputKind::RenderWare, std::move(bytes), complete, decidesResult);
    return true;
}

// Adds the clump as the .dff at path.
void addClumpOutput(ConversionEvents* events, const std::string& path, const DffClump& clump, bool decidesResult);

// Makes the collision model of the model at modelPath (see makeCollisionModel) and adds it as the COL3 file beside
// the model, also when it is empty.
void addCollisionOutput(ConversionEvents* events, const std::string& modelPath, const char* modelName,
                        const std::vector<ColSourceModel>& models, const Matrix4* boneMatrices, uint32_t boneCount,
                        bool fragmentPath, const float boxMin[3], const float boxMax[3], const Settings& settings,
                        const ColMaterialRules& rules);

// Builds the embedded texture dictionary and adds it as the model's .internal.txd; a damaged dictionary is refused
// with a warning naming inputPath and nothing is added.
void addInternalTextures(ConversionEvents* events, const RscFile& file, RscRef dictionary, const std::string& modelPath,
                         const char* inputPath, const Settings& settings);

// Runs produce(); a failed allocation inside it refuses what it was producing (false; events added before the
// failure stay).
template <typename Produce>
bool produceOrRefuse(Produce produce)
{
    try {
        produce();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
