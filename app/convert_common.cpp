#include "app/convert_common.h"

#include "app/output_names.h"
#include "collision/col3_writer.h"
#include "collision/col_generate.h"
#include "common/log.h"
#include "texconv/texture_dictionary.h"

bool openResource(const char* path, RscFile* file, const LoadOptions& load)
{
    LoadStatus status;
    *file = loadResource(path, &status, load);
    std::string warning = loadStatusWarning(status, path);
    if (!warning.empty())
        writeMessage("%s", warning.c_str());
    if (hasRootRecord(*file))
        return true;
    // A refusal of the loader has said why; otherwise the file simply holds nothing to convert.
    if (status.outcome == LoadOutcome::Loaded || status.outcome == LoadOutcome::NoBlocks)
        checkRootRecord(*file, path);
    return false;
}

bool checkRootRecord(const RscFile& file, const char* path)
{
    if (hasRootRecord(file))
        return true;
    writeMessage("  WARNING: \"%s\" holds no resource data (unreadable, too short, damaged or empty); nothing written.",
                 path);
    return false;
}

void warnSkipped(const char* path, const std::string& reason)
{
    writeMessage("  WARNING: \"%s\" was skipped: %s.", path, reason.c_str());
}

bool OutputFault::hits(const std::string& path) const
{
    if (fileName.empty() || path.size() < fileName.size() || path.compare(path.size() - fileName.size(),
                                                                         fileName.size(), fileName) != 0)
        return false;
    size_t before = path.size() - fileName.size();
    return before == 0 || path[before - 1] == '/' || path[before - 1] == '\\';
}

void warnOutOfMemory(const std::string& path, bool isInput)
{
    try {
        if (isInput)
            writeMessage("  WARNING: \"%s\" could not be converted: out of memory; nothing more written.", path.c_str());
        else
            writeMessage("  WARNING: \"%s\" could not be built: out of memory; nothing written.", path.c_str());
    } catch (const std::bad_alloc&) {
        // Not even the warning could be kept.
    }
}

void addClumpOutput(ConversionEvents* events, const std::string& path, const DffClump& clump, uint64_t bound)
{
    addWriterOutput(events, path, bound, [&](BinStream* s) { return writeClump(s, &clump); });
}

void addCollisionOutput(ConversionEvents* events, const std::string& modelPath, const char* modelName,
                        const std::vector<ColSourceModel>& models, const Matrix4* boneMatrices, uint32_t boneCount,
                        bool fragmentPath, const float boxMin[3], const float boxMax[3], const Settings& settings,
                        const ColMaterialRules& rules, uint64_t bound)
{
    ColModel model;
    makeCollisionModel(modelName, models, boneMatrices, boneCount, fragmentPath, boxMin, boxMax, settings, rules,
                       &model);
    std::vector<uint8_t> bytes;
    encodeCol3File(model, &bytes);
    events->addOutput(collisionPath(modelPath), OutputKind::Collision, std::move(bytes), true, bound);
}

void addInternalTextures(ConversionEvents* events, const RscFile& file, const TexturePlan& textures,
                         const std::string& modelPath, const Settings& settings)
{
    TxdDictionary dict;
    if (buildTextureDictionaryBySettings(file, textures, settings, &dict))
        addWriterOutput(events, internalTxdPath(modelPath), textures.bound,
                        [&](BinStream* s) { return writeTextureDictionary(s, &dict); });
}
