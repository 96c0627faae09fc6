/*
 * Turns each source shader into one output material. Sampler and shader names are matched by hash,
 * against sorted sets that are built on first use and then shared by later calls. For each shader,
 * buildMaterials has buildMaterial pick the textures and two vector parameters, reset the material
 * to white defaults, and then layer textures, marker colour and light flags on top as the settings
 * allow. The reset has to come first because it overwrites the whole material.
 */
#include "model/materials.h"

#include "common/namehash.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A set of names kept as their sorted hashes.
class HashSet {
public:
    template <size_t N> explicit HashSet(const char* const (&names)[N])
    {
        for (const char* name : names)
            hashes_.push_back(NameHash(name));
        std::sort(hashes_.begin(), hashes_.end());
    }
    // The binary search relies on the constructor's sort. Only hashes are kept, so a name whose
    // hash equals a listed one counts as a member.
    bool contains(uint32_t hash) const { return std::binary_search(hashes_.begin(), hashes_.end(), hash); }

private:
    std::vector<uint32_t> hashes_;
};

const char* const kDiffuseSamplers[] = {
    "DiffuseSampler", "DiffuseSampler2", "DiffuseSamplerPhase2", "DiffuseSamplerPoint", "DiffuseTexSampler",
    "DiffuseTexSampler01", "DiffuseTexSampler02", "DiffuseTexSampler03", "DiffuseTexSampler04", "gDiffuse",
    "TextureGrassSampler", "TextureNoWrapSampler", "textureSamp", "TextureSampler", "TextureSampler_layer0",
    "TextureSampler2", "BaseSampler", "baseTextureSampler"};

const char* const kNormalMapSamplers[] = {
    "NormalMapSampler", "NormalMapSampler1", "NormalMapSampler2", "NormalMapTexSampler", "NormalSampler",
    "NormalTextureSampler", "BumpSampler", "BumpSampler_layer0", "BumpSampler2"};

const char* const kNightEmissive[] = {
    "emissivenight", "emissivenight_alpha", "glass_emissivenight", "glass_emissivenight_alpha",
    "gta_emissivenight", "gta_emissivenight_alpha", "gta_glass_emissivenight", "gta_glass_emissivenight_alpha",
    "decal_emissivenight_only", "gta_normal_spec_reflect_emissivenight",
    "gta_normal_spec_reflect_emissivenight_alpha", "normal_spec_reflect_emissivenight",
    "normal_spec_reflect_emissivenight_alpha"};

const char* const kDayEmissive[] = {
    "emissive", "emissive_additive_alpha", "emissive_alpha", "emissive_alpha_tnt", "emissive_speclum",
    "emissive_tnt", "emissivestrong", "emissivestrong_alpha", "glass_emissive", "glass_emissive_alpha",
    "gta_emissive", "gta_emissive_alpha", "gta_emissivestrong", "gta_emissivestrong_alpha", "gta_glass_emissive",
    "gta_glass_emissive_alpha", "normal_spec_emissive"};

const char* const kVehicleLights[] = {"gta_vehicle_lightsemissive", "vehicle_lightsemissive"};

const HashSet& diffuseSet()
{
    // Built once, on the first call; later calls reuse the same sorted hashes.
    static const HashSet set(kDiffuseSamplers);
    return set;
}

const HashSet& normalMapSet()
{
    static const HashSet set(kNormalMapSamplers);
    return set;
}

uint32_t diffuseColourHash()
{
    static const uint32_t h = NameHash("matDiffuseColor");
    return h;
}

uint32_t emissiveMultiplierHash()
{
    static const uint32_t h = NameHash("emissiveMultiplier");
    return h;
}

// A texture parameter that names a texture.
bool namesTexture(const SrcShaderParameter& p)
{
    // The pointer is tested before its first character is read, so a null name and an empty name
    // both count as no texture.
    return p.kind == 0 && p.hasData && p.textureName && p.textureName[0];
}

// A vector parameter whose first vector could be read.
bool hasVector(const SrcShaderParameter& p)
{
    return p.kind != 0 && p.hasData && p.hasVector;
}

// Texture reference with the name cut to 31 characters (63 with bExtendTextureName).
void initCutTexture(DffTexture* texture, const char* name, const Settings& settings)
{
    size_t limit = settings.bExtendTextureName ? 63 : 31;
    // Shorter names are kept whole. With a limit of 31, a 40-character name keeps its first 31
    // characters, so names that differ only after that become equal.
    std::string cut(name, std::min(std::strlen(name), limit));
    *texture = makeTexture(cut.c_str());
}

void initBaseMaterial(DffMaterial* m, const Settings& settings)
{
    *m = DffMaterial();
    m->flags = 0;
    // Sets all four colour bytes to 255, which is opaque white and stays unless a colour marker
    // replaces it.
    std::memset(m->colour, 255, 4);
    m->reserved = 0;
    m->isTextured = 0;
    m->ambient = settings.fMaterialAmbient;
    m->specular = 1.0f;
    m->diffuse = settings.fMaterialDiffuse;
}

void setColourMarker(DffMaterial* m, float y)
{
    static const uint8_t kMarkers[4][4] = {
        {60, 255, 0, 255}, {255, 0, 175, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};
    // Only an exact 1, 2, 3 or 4 picks a row: y = 2 matches at k = 1 and gives 255, 0, 175, 255.
    // Other values, such as 0 or 2.5, leave the colour as it was.
    for (int k = 0; k < 4; ++k)
        if (y == float(k + 1))
            std::memcpy(m->colour, kMarkers[k], 4);
}

void buildMaterial(const SrcShader& shader, const Settings& settings, DffMaterial* m)
{
    ShaderTextures textures = findShaderTextures(shader);
    const SrcShaderParameter* colour = nullptr;
    const SrcShaderParameter* emissive = nullptr;
    for (const SrcShaderParameter& p : shader.parameters) {
        if (!hasVector(p))
            continue;
        // The first parameter that passes all the tests wins. One with the right name but x other
        // than 2 is skipped, so a later one can still be chosen; its y then selects the marker.
        if (!colour && p.nameHash == diffuseColourHash() && p.x == 2.0f)
            colour = &p;
        if (!emissive && p.nameHash == emissiveMultiplierHash())
            emissive = &p;
    }

    initBaseMaterial(m, settings);
    if (textures.diffuse) {
        m->isTextured = 1;
        initCutTexture(&m->texture, textures.diffuse, settings);
    }
    if (colour)
        setColourMarker(m, colour->y);
    if (settings.bExportNormalMap && textures.normalMap) {
        m->normalMap.present = 1;
        m->normalMap.flags = kNormalMapHasTexture;
        m->normalMap.envCoefficient = 0.0f;
        initCutTexture(&m->normalMap.normalTexture, textures.normalMap, settings);
    }
    // Without an emissiveMultiplier vector neither emissive flag is set and specular stays 1. The
    // night and day lists share no name, and each case stores the multiplier's x in specular next
    // to its flag.
    if (emissive) {
        if (settings.bGenerateNightPrelight && isNightEmissiveShader(shader.nameHash)) {
            m->flags = kMaterialNightEmissive;
            m->specular = emissive->x;
        }
        if (settings.bGenerateDayPrelight && isDayEmissiveShader(shader.nameHash)) {
            m->flags = kMaterialDayEmissive;
            m->specular = emissive->x;
        }
    }
    // This test stands outside the emissive block, so a vehicle-light shader is flagged even when
    // it has no multiplier. The flag is or-ed in to keep bits that are already set.
    if (settings.bExportAsVehicle && isVehicleLightShader(shader.nameHash))
        m->flags |= kMaterialVehicleLight;
}

} // namespace

bool isDiffuseSampler(uint32_t nameHash)
{
    return diffuseSet().contains(nameHash);
}

bool isNormalMapSampler(uint32_t nameHash)
{
    return normalMapSet().contains(nameHash);
}

bool isNightEmissiveShader(uint32_t nameHash)
{
    static const HashSet set(kNightEmissive);
    return set.contains(nameHash);
}

bool isDayEmissiveShader(uint32_t nameHash)
{
    static const HashSet set(kDayEmissive);
    return set.contains(nameHash);
}

bool isVehicleLightShader(uint32_t nameHash)
{
    static const HashSet set(kVehicleLights);
    return set.contains(nameHash);
}

ShaderTextures findShaderTextures(const SrcShader& shader)
{
    // The result borrows the name pointers from the shader's parameters, so it must not outlive
    // them. A field stays null when no parameter matches.
    ShaderTextures t{nullptr, nullptr};
    for (const SrcShaderParameter& p : shader.parameters) {
        if (!namesTexture(p))
            continue;
        if (!t.diffuse && isDiffuseSampler(p.nameHash))
            t.diffuse = p.textureName;
        if (!t.normalMap && isNormalMapSampler(p.nameHash))
            t.normalMap = p.textureName;
    }
    return t;
}

void buildMaterials(const SrcShaderGroup& shaderGroup, const Settings& settings, DffGeometry* geometry)
{
    DffMaterialList& list = geometry->materials;
    size_t count = shaderGroup.present ? shaderGroup.shaders.size() : 0;
    // The list always holds at least one material: an absent or empty shader group gives one entry
    // with index -1 and the base material.
    list.indices.assign(count ? count : 1, -1);
    list.materials = std::vector<DffMaterial>(count ? count : 1);
    if (count == 0) {
        initBaseMaterial(&list.materials[0], settings);
        return;
    }
    // Material i comes from shader i, so a shader's index also serves as its material index.
    for (size_t i = 0; i < count; ++i)
        buildMaterial(shaderGroup.shaders[i], settings, &list.materials[i]);
}
