#pragma once
// Completes a built clump before writing: 2D light effects, normal-map rendering, day and night prelight,
// emissive brightening, normal and colour removal, marker clearing, UV channel choice and scaling.
#include "common/vecmath.h"
#include "rwstream/clump.h"

#include <cstdint>

// One source light as the finishing pass reads it.
struct LightInput {
    float position[3];
    uint8_t colour[3];
    int16_t boneId;
    float coronaSize;
};

// Turns lights into 2D light effects of geometry. With bone ids and bone matrices (boneCount > 0), a light whose
// bone id matches bone j is placed by bone matrix j.
void addLightEffects(const LightInput* lights, uint32_t lightCount, const uint16_t* boneIds, const Matrix4* boneMatrices,
                     uint32_t boneCount, DffGeometry* geometry);

// Runs the finishing steps over every geometry of the clump, then scales the frames.
void finishClump(DffClump* clump, bool dayPrelight, bool nightPrelight);

// Gives an atomic the normal-map render rights and drops its material-effects rights.
void attachNormalMapRendering(DffAtomic* atomic);
