#pragma once
// Drawable records: field offsets and the vertex component layout. Every pointer target is decoded from the
// slot's stored value when it is read; the block buffer is never changed.
#include "resource/rsc_pointer.h"

// RscDrawable
constexpr uint32_t kDrawableShaderGroup = 0x10;
constexpr uint32_t kDrawableSkeleton = 0x18;
constexpr uint32_t kDrawableBoundsMin = 0x30;
constexpr uint32_t kDrawableBoundsMax = 0x40;
constexpr uint32_t kDrawableLodModels = 0x50; // four 8-byte slots, level 0 to 3
constexpr uint32_t kDrawableAllModels = 0xA0;
constexpr uint32_t kDrawableLights = 0xB0; // value list of lights (.ydr and .ydd drawables only)
constexpr uint32_t kDrawableSize = 0xC0;
constexpr uint32_t kLodLevels = 4;

// RscShaderGroup
constexpr uint32_t kShaderGroupTextureDictionary = 0x08;
constexpr uint32_t kShaderGroupShaders = 0x10;

// RscShader
constexpr uint32_t kShaderParameters = 0x00;
constexpr uint32_t kShaderNameHash = 0x08;
constexpr uint32_t kShaderParameterCount = 0x10;
constexpr uint32_t kShaderParameterBlockSize = 0x14;
constexpr uint32_t kShaderFileNameHash = 0x18;
constexpr uint32_t kShaderSize = 0x20;

// RscShaderParameter (16 bytes each, one after another in the parameter block)
constexpr uint32_t kParameterKind = 0x00;
constexpr uint32_t kParameterSubIndex = 0x01;
constexpr uint32_t kParameterData = 0x08;
constexpr uint32_t kParameterSize = 0x10;

// RscSkeleton
constexpr uint32_t kSkeletonBones = 0x20;
constexpr uint32_t kSkeletonInverseBindMatrices = 0x28;
constexpr uint32_t kSkeletonLocalTransforms = 0x30;
constexpr uint32_t kSkeletonParentIndices = 0x38;
constexpr uint32_t kSkeletonBoneCount = 0x5E;
constexpr uint32_t kSkeletonSize = 0x60;

// RscBone (80 bytes)
constexpr uint32_t kBoneParentIndex = 0x32;
constexpr uint32_t kBoneName = 0x38;
constexpr uint32_t kBoneId = 0x44;
constexpr uint32_t kBoneSize = 0x50;
constexpr uint32_t kMatrixSize = 64;

// RscModel
constexpr uint32_t kModelGeometries = 0x08;    // list header; at most its count of slots is read
constexpr uint32_t kModelGeometryCount = 0x12; // the count the converters iterate over
constexpr uint32_t kModelBounds = 0x18;
constexpr uint32_t kModelShaderMapping = 0x20;
constexpr uint32_t kModelHasSkin = 0x29;
constexpr uint32_t kModelBoneIndex = 0x2B;
constexpr uint32_t kModelSize = 0x30;

// RscGeometry
constexpr uint32_t kGeometryVertexBuffers = 0x18; // four slots
constexpr uint32_t kGeometryIndexBuffers = 0x38;  // four slots
constexpr uint32_t kGeometryIndexCount = 0x58;
constexpr uint32_t kGeometryVertexCount = 0x60;
constexpr uint32_t kGeometryBoneMap = 0x68;
constexpr uint32_t kGeometrySize = 0x80;

// RscVertexBuffer
constexpr uint32_t kVertexBufferVertexCount = 0x18; // 32-bit count some exporters fill instead of the geometry's
constexpr uint32_t kVertexBufferData = 0x20;
constexpr uint32_t kVertexBufferDeclaration = 0x30;
constexpr uint32_t kVertexBufferSize = 0x40;

// RscIndexBuffer
constexpr uint32_t kIndexBufferIndices = 0x10;
constexpr uint32_t kIndexBufferSize = 0x20;

// RscVertexDeclaration (16 bytes)
constexpr uint32_t kDeclarationMask = 0x00;
constexpr uint32_t kDeclarationStride = 0x04;
constexpr uint32_t kDeclarationLayoutOrder = 0x06;
constexpr uint32_t kDeclarationTypes = 0x08;
constexpr uint32_t kDeclarationSize = 0x10;

// RscLight (168 bytes)
constexpr uint32_t kRscLightPosition = 0x08;
constexpr uint32_t kRscLightColour = 0x18;
constexpr uint32_t kRscLightBoneId = 0x24;
constexpr uint32_t kRscLightCoronaSize = 0x5C;
constexpr uint32_t kRscLightSize = 0xA8;

// Vertex component numbers.
enum VertexComponent : uint32_t {
    kComponentPosition = 0,
    kComponentBlendWeights = 1,
    kComponentBlendIndices = 2,
    kComponentNormal = 3,
    kComponentColour0 = 4,
    kComponentColour1 = 5,
    kComponentTexCoord0 = 6, // texture coordinates 0 to 7 are components 6 to 13
    kComponentTangent = 14,
    kComponentCount = 16
};

// Bytes a vertex component of the given 4-bit type code occupies (codes 11 to 15 occupy nothing).
uint32_t componentSize(uint32_t typeCode);

// Type code of component n in the packed 64-bit type field.
inline uint32_t componentType(uint64_t componentTypes, uint32_t n)
{
    return uint32_t(componentTypes >> (4 * n)) & 0xFu;
}

// Offset of component n inside a vertex: the sizes of the present components before it in the layout order.
// Standard order 0..13; alternative order 0, 3, 14 (counted twice), 6..13, 1, 2, 4 (component 5 takes no space).
// A component outside its layout's order gets the offset just past all components of that order.
uint32_t componentOffset(uint32_t componentMask, uint64_t componentTypes, bool alternativeLayout, uint32_t n);

// Level-of-detail choice: start at wanted (clamped to 0..3) and step down while the level is above 0 and not filled.
uint32_t chooseLodLevel(const bool filled[kLodLevels], int32_t wanted);
