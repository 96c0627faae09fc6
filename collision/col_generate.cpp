#include "collision/col_generate.h"

#include "common/message_sink.h"
#include "collision/col3_writer.h"
#include "collision/col_fit.h"
#include "collision/col_mesh_builder.h"
#include "collision/col_optimize.h"

#include <cstring>

namespace {

// A null corner counts as zeros, so two null pointers give a box collapsed at the origin.
void setBoxBounds(ColModel* model, const float boxMin[3], const float boxMax[3])
{
    for (int i = 0; i < 3; ++i) {
        model->boundsMin[i] = boxMin ? boxMin[i] : 0.0f;
        model->boundsMax[i] = boxMax ? boxMax[i] : 0.0f;
    }
    sphereFromBox(model->boundsMin, model->boundsMax, model->boundsCentre, &model->boundsRadius);
}

const char* const kDummyWarning =
    "  WARNING: This model has more than 32767 vertices. I will generate dummy (empty) collision model.";

void warnClamped(uint32_t clamped, const char* modelName, MessageSink& sink)
{
    if (clamped > 0)
        sendMessage(sink,
                    "  WARNING: %u collision vertices of %s lie outside the range -256 to 256; they were clamped "
                    "to it.",
                    clamped, modelName ? modelName : "");
}

// What the fitting of bFitLargeCollision left to do.
enum class FitStep {
    Finished, // the model is complete: fitted, or the dummy
    Today,    // the model holds the mesh as built, for the steps that follow without the key
};

// With bFitLargeCollision: builds the mesh with 32-bit indices and, when it is over a limit (more than 32767
// source vertices, skipped ones included, or more than 32767 faces as built), fits it under both and finishes the
// model with one warning. A fit that fails gives the dummy over the vertex limit; over the face limit alone the
// model gets the mesh as built and the steps without the key. *clamped receives the clamped vertex count then.
FitStep fitOverLimits(const char* modelName, const std::vector<ColSourceModel>& models, const Matrix4* boneMatrices,
                      uint32_t boneCount, const Settings& settings, const ColMaterialRules& rules, ColModel* model,
                      uint32_t* clamped, MessageSink& sink)
{
    const bool overVertices = collisionSourceVertices(models) > kColVertexLimit;
    ColWideMesh mesh;
    if (!buildWideCollisionMesh(models, boneMatrices, boneCount, settings, rules, kColFitMaxVertices, &mesh)) {
        sendMessage(sink, "%s", kDummyWarning); // more vertices than fitting tries: over the limit by far
        return FitStep::Finished;
    }
    const size_t builtFaces = mesh.faces.size();
    if (overVertices || builtFaces > kColFaceLimit) {
        ColFitResult fit;
        fitCollisionMesh(mesh, &fit);
        if (fit.outcome != ColFitOutcome::Failed) {
            model->flags |= mesh.flags;
            warnClamped(mesh.clampedVertices, modelName, sink);
            if (overVertices && fit.outcome == ColFitOutcome::Welded)
                sendMessage(sink,
                            "  WARNING: This model has more than 32767 vertices. Its collision was welded to %u "
                            "vertices.",
                            unsigned(fit.vertices.size()));
            else if (overVertices)
                sendMessage(sink,
                            "  WARNING: This model has more than 32767 vertices. Its collision was simplified from "
                            "%u to %u faces.",
                            unsigned(builtFaces), unsigned(fit.faces.size()));
            else if (fit.outcome == ColFitOutcome::Simplified || !settings.bOptimizeCollisionMesh)
                // Welding that optimisation does anyway is no change of its own and says nothing.
                sendMessage(sink,
                            "  WARNING: This model has more than 32767 faces. Its collision was simplified from "
                            "%u to %u faces.",
                            unsigned(builtFaces), unsigned(fit.faces.size()));
            // Like optimisation, a mesh without faces leaves the bounds as they are.
            if (!fit.faces.empty())
                finishWeldedMesh(model, &fit.vertices, &fit.faces, fit.lo, fit.hi, settings);
            return FitStep::Finished;
        }
        if (overVertices) {
            sendMessage(sink, "%s", kDummyWarning);
            return FitStep::Finished;
        }
    }
    // Within the vertex limit the 32-bit mesh is the 16-bit one.
    model->flags |= mesh.flags;
    model->vertices.swap(mesh.vertices);
    model->faces.resize(mesh.faces.size());
    for (size_t i = 0; i < mesh.faces.size(); ++i) {
        const ColWideFace& f = mesh.faces[i];
        model->faces[i] = ColFace{uint16_t(f.a), uint16_t(f.b), uint16_t(f.c), f.material, f.light};
    }
    *clamped = mesh.clampedVertices;
    return FitStep::Today;
}

} // namespace

void makeCollisionModel(const char* modelName, const std::vector<ColSourceModel>& models,
                        const Matrix4* boneMatrices, uint32_t boneCount, bool fragmentPath,
                        const float boxMin[3], const float boxMax[3], const Settings& settings,
                        const ColMaterialRules& rules, ColModel* model, MessageSink& sink)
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
    if (settings.bFitLargeCollision) {
        if (fitOverLimits(modelName, models, boneMatrices, boneCount, settings, rules, model, &clamped, sink) ==
            FitStep::Finished)
            return;
    } else if (!buildCollisionMesh(models, boneMatrices, boneCount, settings, rules, model, &clamped)) {
        sendMessage(sink, "%s", kDummyWarning);
        return;
    }
    warnClamped(clamped, modelName, sink);

    if (settings.bOptimizeCollisionMesh)
        optimizeCollisionMesh(model, settings);
    else if (!fragmentPath)
        setBoxBounds(model, boxMin, boxMax);

    // Welding has already cut its faces; without it they are cut here. The file's face count has 16 bits:
    // never write more faces than it can name.
    if (model->faces.size() > kColFaceLimit) {
        if (settings.bSkipLargeCol)
            sendMessage(sink,
                        "  WARNING: This model has more than 32767 faces. I will delete some faces so it "
                        "will be a valid colmodel.");
        else
            sendMessage(sink,
                        "  WARNING: This model has more than 32767 faces. You must fix it manually.");
        limitColFaces(model, settings.bSkipLargeCol);
    }
}

uint64_t collisionFileBound(uint64_t sourceVertices, uint64_t sourceIndices, const Settings& settings)
{
    // Over the vertex limit, only a fitted mesh has vertices or faces.
    if (sourceVertices > kColVertexLimit && !settings.bFitLargeCollision)
        return col3FileSize(0, 0, false, 0);
    const uint64_t faceLimit = settings.bSkipLargeCol ? kColFaceLimit : kColFileFaceLimit;
    const uint64_t vertices = sourceVertices < kColVertexLimit ? sourceVertices : kColVertexLimit;
    const uint64_t faces = sourceIndices / 3 < faceLimit ? sourceIndices / 3 : faceLimit;
    const bool groups = settings.bGenerateCollisionAABBTree != 0;
    return col3FileSize(vertices, faces, groups, groups ? faces : 0);
}
