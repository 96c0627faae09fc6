#pragma once
// Materials from shaders: one output material per source shader.
#include "resource/source_view.h"
#include "rwstream/geometry.h"
#include "settings/settings.h"

#include <cstdint>

// Material flag values set here and read by the finishing pass (which then keeps only bit 2).
constexpr int32_t kMaterialNightEmissive = 2;
constexpr int32_t kMaterialDayEmissive = 3;
constexpr int32_t kMaterialVehicleLight = 4;

// True when the parameter name hash is one of the diffuse sampler names.
bool isDiffuseSampler(uint32_t nameHash);

// True when the parameter name hash is one of the normal-map sampler names.
bool isNormalMapSampler(uint32_t nameHash);

// True when the shader name hash is a night-emissive, day-emissive or vehicle-light shader name.
bool isNightEmissiveShader(uint32_t nameHash);
bool isDayEmissiveShader(uint32_t nameHash);
bool isVehicleLightShader(uint32_t nameHash);

// The texture parameters of a shader that material building and the OBJ export use: the first texture parameter
// with data and a non-empty texture name that passes each sampler test (one parameter may serve as both).
struct ShaderTextures {
    const char* diffuse;   // diffuse texture name, or null
    const char* normalMap; // normal-map texture name, or null
};
ShaderTextures findShaderTextures(const SrcShader& shader);

// Fills the geometry's material list from the shader group (any previous list is released first): one material per
// shader with textures, colour markers, emissive and vehicle-light markers; one white material without shaders.
void buildMaterials(const SrcShaderGroup& shaderGroup, const Settings& settings, DffGeometry* geometry);
