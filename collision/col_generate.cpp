#include "collision/col_generate.h"

#include "common/log.h"
#include "collision/col3_writer.h"
#include "collision/col_mesh_builder.h"
#include "collision/col_optimize.h"

#include <cstring>

namespace {

void setBoxBounds(ColModel* model, const float boxMin[3], const float boxMax[3])
{
    for (int i = 0; i < 3; ++i) {
        model->boundsMin[i] = boxMin ? boxMin[i] : 0.0f;
        model->boundsMax[i] = boxMax ? boxMax[i] : 0.0f;
    }
    sphereFromBox(model->boundsMin, model->boundsMax, model->boundsCentre, &model->boundsRadius);
}

} // namespace

void makeCollisionModel(const char* modelName, const std::vector<ColSourceModel>& models,
                        const Matrix4* boneMatrices, uint32_t boneCount, bool fragmentPath,
                        const float boxMin[3], const float boxMax[3], const Settings& settings,
                        const ColMaterialRules& rules, ColModel* model)
{
    clearColModel(model);
    setColModelName(model, modelName);
    model->modelId = -1;
    if (fragmentPath) {
        setBoxBounds(model, boxMin, boxMax);
        if (models.empty())
            return;
    }

    uint32_t clamped = 0;
    if (!buildCollisionMesh(models, boneMatrices, boneCount, settings, rules, model, &clamped)) {
        writeMessage("  WARNING: This model has more than 32767 vertices. I will generate dummy (empty) "
                     "collision model.");
        return;
    }
    if (clamped > 0)
        writeMessage("  WARNING: %u collision vertices of %s lie outside the range -256 to 256; they were clamped "
                     "to it.",
                     clamped, modelName ? modelName : "");

    if (settings.bOptimizeCollisionMesh)
        optimizeCollisionMesh(model, settings);
    else if (!fragmentPath)
        setBoxBounds(model, boxMin, boxMax);

    // Welding has already cut its faces; without it they are cut here. The file's face count has 16 bits:
    // never write more faces than it can name.
    if (model->faces.size() > kColFaceLimit) {
        if (settings.bSkipLargeCol)
            writeMessage("  WARNING: This model has more than 32767 faces. I will delete some faces so it "
                         "will be a valid colmodel.");
        else
            writeMessage("  WARNING: This model has more than 32767 faces. You must fix it manually.");
        limitColFaces(model, settings.bSkipLargeCol);
    }
}

uint64_t collisionFileBound(uint64_t sourceVertices, uint64_t sourceIndices, const Settings& settings)
{
    const uint64_t faceLimit = settings.bSkipLargeCol ? kColFaceLimit : kColFileFaceLimit;
    const uint64_t vertices = sourceVertices < kColVertexLimit ? sourceVertices : kColVertexLimit;
    const uint64_t faces = sourceIndices / 3 < faceLimit ? sourceIndices / 3 : faceLimit;
    const bool groups = settings.bGenerateCollisionAABBTree != 0;
    return col3FileSize(vertices, faces, groups, groups ? faces : 0);
}
