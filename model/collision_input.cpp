#include "model/collision_input.h"

#include "common/little_endian.h"

#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace {

// Shader hash and texture names of one geometry: the last sub-index-0 texture is primary, the others follow. The
// builder takes the first name whose rule gives a material, so a name already listed (or primary) is listed once:
// a further copy can only give what the first gave.
void shaderTextures(const SrcShader* shader, ColSourceGeometry* out)
{
    out->shaderHash = 0;
    out->hasPrimaryTexture = false;
    if (!shader)
        return;
    out->shaderHash = shader->nameHash;
    const char* primary = nullptr;
    std::vector<const char*> further;
    std::unordered_set<std::string_view> listed;
    for (const SrcShaderParameter& p : shader->parameters) {
        if (p.kind != 0 || !p.hasData)
            continue;
        const char* name = p.textureName ? p.textureName : "";
        if (p.subIndex == 0) {
            out->hasPrimaryTexture = p.textureName != nullptr;
            primary = name;
        } else if (listed.insert(name).second) {
            further.push_back(name);
        }
    }
    if (primary)
        out->primaryTexture = primary;
    // The primary name is tried first, so its copies among the others give nothing new either.
    for (const char* name : further)
        if (!primary || std::strcmp(name, primary) != 0)
            out->furtherTextures.push_back(name);
}

} // namespace

std::vector<ColSourceModel> collisionInput(const SrcDrawable& shaderOwner, const CollisionPlan& plan)
{
    const std::vector<const SrcModel*>& models = plan.models;
    const int32_t* boneIndexes = plan.boneIndexes.empty() ? nullptr : plan.boneIndexes.data();
    std::vector<ColSourceModel> out;
    std::unordered_map<const SrcShader*, ColSourceGeometry> texturesOf;
    for (size_t m = 0; m < models.size(); ++m) {
        const SrcModel& model = *models[m];
        ColSourceModel cm;
        cm.boneIndex = boneIndexes ? boneIndexes[m] : -1;
        // A model without geometries or with a zero geometry count contributes nothing.
        if (model.geometriesPresent && model.listCount != 0 && model.geometryCount != 0) {
            for (size_t gi = 0; gi < model.geometries.size(); ++gi) {
                const SrcGeometry& g = model.geometries[gi];
                const SrcShader* shader =
                    shaderOwner.shaderGroup.shadersPresent ? srcShaderFor(shaderOwner, model, uint32_t(gi)) : nullptr;
                // Geometries sharing a shader share its names, gathered once.
                auto known = texturesOf.find(shader);
                if (known == texturesOf.end()) {
                    ColSourceGeometry names{};
                    shaderTextures(shader, &names);
                    known = texturesOf.emplace(shader, std::move(names)).first;
                }
                ColSourceGeometry cg;
                cg.shaderHash = known->second.shaderHash;
                cg.hasPrimaryTexture = known->second.hasPrimaryTexture;
                cg.primaryTexture = known->second.primaryTexture;
                cg.furtherTextures = known->second.furtherTextures;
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
