#pragma once
// Validated, plain views of drawables, drawable dictionaries and fragments.
//
// A reader walks a record tree from its root, checks every field, array and string it exposes against its block, and
// fills plain records. After a reader succeeded, the views can be read without further bounds checks: every
// pointer they hold addresses data that lies fully inside the resource's buffer. Pointers into the buffer stay
// valid while the RscFile lives. A reader that fails returns false with a short reason (for the warning line) and
// the converter then writes nothing for that output.
#include "resource/drawable_records.h"
#include "common/little_endian.h"
#include "common/vecmath.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Shader index that names no shader (a null shader mapping entry is never produced; out-of-range entries are kept).
constexpr uint16_t kSrcNoShader = 0xFFFF;

// One shader parameter.
struct SrcShaderParameter {
    uint8_t kind;            // 0 texture, anything else vector data
    uint8_t subIndex;        // texture slot number (0 = primary texture of the collision builder)
    uint32_t nameHash;       // NameHash of the parameter name, from the hash array after the parameter block
    bool hasData;            // the data pointer is present
    const char* textureName; // kind 0: the texture's name (may be ""); null without data or with a null name pointer
    bool hasVector;          // kind != 0 and the first vector's x and y lie inside the block
    float x, y;              // the first vector's x and y (0 when !hasVector)
};

// One shader.
struct SrcShader {
    bool present;                               // false for a null slot in the shader list (then all fields zero)
    uint32_t nameHash;                          // NameHash of the shader name
    uint32_t fileNameHash;                      // second hash of the shader
    std::vector<SrcShaderParameter> parameters; // parameterCount parameters, in order (none for a null block)
};

// The shader group of a drawable.
struct SrcShaderGroup {
    bool present;                   // the drawable has a shader group
    bool shadersPresent;            // the shader list's items pointer is present
    std::vector<SrcShader> shaders; // the list's count shaders (empty when absent); material i is shader i
    RscRef textureDictionary;       // embedded texture dictionary (present flag false when none)
};

// One bone.
struct SrcBone {
    int16_t parentIndex; // parent bone index, -1 for none
    const char* name;    // zero-terminated name, or null when the bone has none
    uint16_t boneId;     // identifier lights and fragment children name the bone by
};

// The skeleton of a drawable.
struct SrcSkeleton {
    bool present;                       // the drawable has a skeleton
    uint16_t boneCount;                 // number of bones as stored
    bool bonesPresent;                  // the bone array is present (then bones holds boneCount entries)
    std::vector<SrcBone> bones;         // the bones in array order (empty when !bonesPresent)
    const uint8_t* inverseBindMatrices; // boneCount 64-byte matrices; null when absent or not fully in its block
    const uint8_t* localTransforms;     // boneCount 64-byte matrices; null when absent or not fully in its block
    const uint8_t* parentIndices;       // boneCount signed 16-bit values; null when absent or not fully in its block
};

// A vertex declaration with the component offsets of both layouts precomputed.
struct SrcVertexDeclaration {
    uint32_t componentMask;         // bit n set: component n present
    uint8_t vertexStride;           // bytes per vertex
    uint8_t layoutOrder;            // 0 standard layout, anything else the alternative layout
    uint64_t componentTypes;        // 4-bit type code per component
    uint32_t standardOffset[16];    // offset of component n in the standard layout
    uint32_t alternativeOffset[16]; // offset of component n in the alternative layout
};

// One geometry. Vertex data, indices and the bone map are validated: see readDrawable.
struct SrcGeometry {
    bool present;                     // false for a null slot in the geometry list (then it is empty: no vertices)
    RscRef record;                    // the geometry record
    uint32_t vertexCount;             // vertices; taken from the first vertex buffer when the geometry says 0
    uint32_t indexCount;              // 16-bit indices; every three form a triangle
    bool hasDeclaration;              // the first vertex buffer has a declaration (always true when vertexCount > 0)
    SrcVertexDeclaration declaration; // the declaration (zero when absent)
    const uint8_t* vertexData;        // vertexCount x vertexStride bytes; null when vertexCount is 0
    uint64_t vertexDataBytes;         // bytes readable from vertexData to the end of its block (>= count x stride)
    const uint8_t* indices;           // indexCount little-endian 16-bit indices, each < vertexCount; null when 0
    const uint8_t* boneMap;           // little-endian 16-bit bone numbers; null when absent
    uint32_t boneMapEntries;          // bone-map entries inside the block (at most 256, what a byte can select)
    int32_t maxBlendIndex;            // largest blend-index byte over all vertices; -1 without blend indices
};

// One model.
struct SrcModel {
    RscRef record;                       // the model record
    bool geometriesPresent;              // the geometry list's items pointer is present
    uint16_t listCount;                  // the geometry list's count
    uint16_t geometryCount;              // the count the converters iterate over
    std::vector<SrcGeometry> geometries; // min(listCount, geometryCount) geometries (none when !geometriesPresent)
    std::vector<uint16_t> shaderMapping; // shader index per geometry (may be beyond the shader list)
    bool hasSkin;                        // the vertices carry their own blend weights and indices
    uint8_t boneIndex;                   // bone a non-skinned model is attached to
};

// One level-of-detail list.
struct SrcLodList {
    bool present;                // the level's slot is not null
    uint16_t count;              // the list's count (0 when absent)
    std::vector<int32_t> models; // per list entry an index into SrcDrawable::models, -1 for a null entry
};

// One light (168-byte record).
struct SrcLight {
    float position[3]; // x, y, z
    uint8_t colour[3]; // red, green, blue
    int16_t boneId;    // bone the light is attached to (compared with bone ids as signed 16-bit values)
    float coronaSize;  // corona size
};

// A drawable.
struct SrcDrawable {
    RscRef record;                // the drawable record
    SrcShaderGroup shaderGroup;   // materials and embedded textures
    SrcSkeleton skeleton;         // bones
    float boundsMin[3];           // bounding-box minimum
    float boundsMax[3];           // bounding-box maximum
    SrcLodList lods[kLodLevels];  // level 0 (most detailed) to 3
    std::vector<SrcModel> models; // every distinct model of the four lists (a shared model is read once)
    std::vector<SrcLight> lights; // the drawable's lights (empty for fragment drawables)
};

// One drawable of a drawable dictionary.
struct SrcDictionaryEntry {
    uint32_t hash;                               // hash naming the drawable (its output name)
    bool present;                                // false for a null slot in the drawable list
    bool readable;                               // the drawable passed readDrawable (false for a null slot)
    std::string whyNot;                          // reason when present but not readable
    std::shared_ptr<const SrcDrawable> drawable; // the drawable when readable; slots of one record share one view
};

// A drawable dictionary.
struct SrcDrawableDictionary {
    bool hashesPresent;                      // the hash array pointer is present
    bool drawablesPresent;                   // the drawable list's items pointer is present
    uint16_t count;                          // the drawable list's count
    std::vector<SrcDictionaryEntry> entries; // count entries when both are present, else none
};

// One fragment child.
struct SrcFragmentChild {
    bool present;         // false for a null child slot (then nothing else is set)
    int16_t boneId;       // bone of the main skeleton the child hangs on
    bool hasDrawable;     // the child has a drawable
    SrcDrawable drawable; // the child's drawable (fragment variant, no lights)
};

// A fragment.
struct SrcFragment {
    bool hasDrawable;                       // the fragment has a main drawable
    SrcDrawable drawable;                   // the main drawable (fragment variant)
    std::vector<SrcFragmentChild> children; // childCount entries of the first physics LOD (none without one)
    std::vector<SrcLight> lights;           // the fragment's lights
};

// Reads and validates a drawable. withLights: read the light list (drawables of .ydr and .ydd).
// Refuses (false and *whyNot) when anything it exposes does not lie inside its block, a string lacks its
// terminator inside its block, the vector of a "matDiffuseColor" or "emissiveMultiplier" parameter (which material
// building reads) lies past its block, an index is at or beyond the vertex count, a geometry with vertices lacks vertex
// data or declaration, a geometry with more than one vertex has a stride below max(span, 1), a geometry with
// indices lacks index data, or records are shared so often that the views
// would grow past a fixed element budget. Blend indices are checked against the bone map only by the geometry's
// validate step, since only skin building uses the bone map.
bool readDrawable(const RscFile& f, RscRef drawable, bool withLights, SrcDrawable* out, std::string* whyNot);

// Reads a drawable dictionary. Refuses the whole dictionary when the hash array does not hold one hash
// per drawable inside its block or the drawable list's slots leave their block; a drawable that cannot be read
// only marks its own entry unreadable.
bool readDrawableDictionary(const RscFile& f, RscRef dictionary, SrcDrawableDictionary* out, std::string* whyNot);

// Reads a fragment: main drawable, children of the first physics LOD, lights; refuses when any part
// cannot be read.
bool readFragment(const RscFile& f, RscRef fragment, SrcFragment* out, std::string* whyNot);

// Reads one vertex declaration (16 bytes) and precomputes its offsets; false when it leaves its block.
bool readVertexDeclaration(const RscFile& f, RscRef declaration, SrcVertexDeclaration* out);

// True when component n is present in the declaration.
inline bool srcHasComponent(const SrcVertexDeclaration& d, uint32_t n)
{
    return n < 16 && (d.componentMask & (1u << n)) != 0;
}

// Offset of component n in the declaration's own layout.
inline uint32_t srcComponentOffset(const SrcVertexDeclaration& d, uint32_t n)
{
    return d.layoutOrder ? d.alternativeOffset[n & 15] : d.standardOffset[n & 15];
}

// Bytes the converters read for component n (3 floats, 4 bytes, 2 floats; 0 for skipped components).
uint32_t srcComponentReadSize(uint32_t n);

// Bytes the present components of the declaration occupy in its own layout (the alternative layout counts
// component 14 twice and component 5 not at all).
uint32_t srcDeclarationSpan(const SrcVertexDeclaration& d);

// True when size bytes at offset inside every vertex of g lie inside the vertex data's block.
bool srcVertexSpanFits(const SrcGeometry& g, uint32_t offset, uint32_t size);

// Start of vertex j (j < vertexCount).
inline const uint8_t* srcVertex(const SrcGeometry& g, uint32_t j)
{
    return g.vertexData + uint64_t(j) * g.declaration.vertexStride;
}

// Index i (i < indexCount).
inline uint16_t srcIndex(const SrcGeometry& g, uint32_t i)
{
    return loadLe16(g.indices + 2 * uint64_t(i));
}

// Bone-map entry k (k < boneMapEntries).
inline uint16_t srcBoneMapEntry(const SrcGeometry& g, uint32_t k)
{
    return loadLe16(g.boneMap + 2 * size_t(k));
}

// Matrix i of a validated matrix array (inverseBindMatrices or localTransforms, i < boneCount).
inline Matrix4 srcMatrix(const uint8_t* matrices, uint32_t i)
{
    return loadMatrix(matrices + uint64_t(i) * kMatrixSize);
}

// Parent index i of the skeleton's validated parentIndices array (i < boneCount).
inline int16_t srcParentIndex(const SrcSkeleton& k, uint32_t i)
{
    return int16_t(loadLe16(k.parentIndices + 2 * size_t(i)));
}

// True when the level is filled (present list with a non-zero count).
inline bool srcLodFilled(const SrcDrawable& d, uint32_t level)
{
    return level < kLodLevels && d.lods[level].present && d.lods[level].count != 0;
}

// The level-of-detail choice from wanted downward (see chooseLodLevel).
uint32_t srcChooseLod(const SrcDrawable& d, int32_t wanted);

// The non-null models of a level in list order.
std::vector<const SrcModel*> srcLodModels(const SrcDrawable& d, uint32_t level);

// The shader geometry g of model m names, or null when its mapping entry lies beyond the shader list.
const SrcShader* srcShaderFor(const SrcDrawable& d, const SrcModel& m, uint32_t g);
