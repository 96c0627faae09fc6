/*
 * Prepares collision data in two steps over one list of models: planCollisionInput checks the bone
 * indices and records the models, and collisionInput later copies their positions, indices and
 * texture names into structures that own their data. The plan holds only pointers, so the source
 * models must still exist when the copy is made. The copying step cannot report a failure and
 * relies on the check having passed.
 */
#include "model/collision_input.h"

#include "common/little_endian.h"

namespace {

// Shader hash and texture names of one geometry: the last sub-index-0 texture is primary, the others follow.
void shaderTextures(const SrcShader* shader, ColSourceGeometry* out)
{
    out->shaderHash = 0;
    out->hasPrimaryTexture = false;
    if (!shader)
        return;
    out->shaderHash = shader->nameHash;
    for (const SrcShaderParameter& p : shader->parameters) {
        if (p.kind != 0 || !p.hasData)
            continue;
        std::string name = p.textureName ? p.textureName : "";
        if (p.subIndex == 0) {
            // Set anew by each parameter with sub-index 0, so a later one without a name also
            // clears what an earlier one had set.
            out->hasPrimaryTexture = p.textureName != nullptr;
            out->primaryTexture = name;
        } else {
            // A parameter without a name still adds an empty string, which keeps the list in step
            // with the parameters.
            out->furtherTextures.push_back(name);
        }
    }
}

} // namespace

std::vector<ColSourceModel> collisionInput(const SrcDrawable& shaderOwner, const CollisionPlan& plan)
{
    const std::vector<const SrcModel*>& models = plan.models;
    // The list is either empty or holds one entry per model, so a non-null pointer can be indexed
    // with m.
    const int32_t* boneIndexes = plan.boneIndexes.empty() ? nullptr : plan.boneIndexes.data();
    std::vector<ColSourceModel> out;
    for (size_t m = 0; m < models.size(); ++m) {
        const SrcModel& model = *models[m];
        ColSourceModel cm;
        cm.boneIndex = boneIndexes ? boneIndexes[m] : -1;
        // A model without geometries or with a zero geometry count contributes nothing.
        if (model.geometriesPresent && model.listCount != 0 && model.geometryCount != 0) {
            for (size_t gi = 0; gi < model.geometries.size(); ++gi) {
                const SrcGeometry& g = model.geometries[gi];
                ColSourceGeometry cg;
                shaderTextures(shaderOwner.shaderGroup.shadersPresent ? srcShaderFor(shaderOwner, model, uint32_t(gi))
                                                                      : nullptr,
                               &cg);
                cg.vertexCount = g.vertexCount;
                cg.hasPositions = g.hasDeclaration && srcHasComponent(g.declaration, 0);
                if (cg.hasPositions && g.vertexCount) {
                    cg.positions.resize(size_t(g.vertexCount) * 3);
                    for (uint32_t k = 0; k < g.vertexCount; ++k) {
                        const uint8_t* v = srcVertex(g, k);
                        for (int c = 0; c < 3; ++c)
                            cg.positions[size_t(k) * 3 + c] = loadLeF32(v + 4 * c);
                    }
                }
                cg.indices.resize(g.indexCount);
                for (uint32_t i = 0; i < g.indexCount; ++i)
                    cg.indices[i] = srcIndex(g, i);
                cm.geometries.push_back(std::move(cg));
            }
        }
        // Added even when it has no geometries, so the result keeps one entry per planned model,
        // in the same order.
        out.push_back(std::move(cm));
    }
    return out;
}

bool planCollisionInput(const std::vector<const SrcModel*>& models, const int32_t* boneIndexes,
                        uint32_t boneMatrixCount, CollisionPlan* plan, std::string* whyNot)
{
    *plan = CollisionPlan();
    for (size_t m = 0; m < models.size(); ++m) {
        int32_t b = boneIndexes ? boneIndexes[m] : -1;
        for (const SrcGeometry& g : models[m]->geometries) {
            // The reader has checked the position component (always the first, at offset 0) of every vertex.
            if (!g.hasDeclaration || !srcHasComponent(g.declaration, 0) || g.vertexCount == 0)
                continue;
            // -1 has to be let through first, because the cast would turn it into 4294967295.
            // Other negative values are caught by that same wrap: -2 becomes 4294967294 and fails
            // the range test.
            if (b != -1 && uint32_t(b) >= boneMatrixCount) {
                *whyNot = "a model's bone index lies beyond the skeleton";
                return false;
            }
        }
    }
    // Filled only after every model has passed, so a false result leaves the plan empty.
    plan->models = models;
    if (boneIndexes)
        plan->boneIndexes.assign(boneIndexes, boneIndexes + models.size());
    return true;
}
