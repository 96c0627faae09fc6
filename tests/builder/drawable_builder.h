#pragma once
// Drawable, drawable dictionary and fragment records for the resource builder.
//
//   DrawableDesc d;
//   d.shaders.push_back(makeShader("default", {textureParam("DiffuseSampler", "wall")}));
//   d.models.push_back(singleGeometryModel(quadGeometry()));   // LOD 0 gets every model when no LOD is given
//   writeDrawableFile("wall.ydr", d);
//
// Records are laid out like real files: records and plain arrays in the system block, vertex and index data in
// the graphics block. Every description has defaults that make a valid record; the null... and override fields
// make damaged or unusual ones.
#include "common/vecmath.h"
#include "resource/rsc_file.h"
#include "tests/builder/rsc_builder.h"
#include "tests/builder/texture_builder.h"

#include <string>
#include <vector>

// One shader parameter.
struct ShaderParamDesc {
    uint32_t nameHash = 0;                    // NameHash of the parameter name
    uint8_t kind = 0;                         // 0 texture, anything else vector data
    uint8_t subIndex = 0;                     // texture slot number
    std::string texture;                      // kind 0: name of the referenced texture record
    bool nullData = false;                    // leave the data pointer null
    bool nullTextureName = false;             // kind 0: the texture record has a null name pointer
    std::vector<float> vector = {0, 0, 0, 0}; // kind != 0: the float data
};

// A texture parameter named sampler referring to a texture record named texture.
ShaderParamDesc textureParam(const char* sampler, const std::string& texture, uint8_t subIndex = 0);
// A vector parameter (kind 1) with the four floats x, y, z, w.
ShaderParamDesc vectorParam(const char* name, float x, float y, float z = 0, float w = 0);

// One shader.
struct ShaderDesc {
    uint32_t nameHash = 0;               // NameHash of the shader name
    uint32_t fileNameHash = 0;           // second hash
    std::vector<ShaderParamDesc> params; // parameters in order
    int32_t blockSize = -1;              // offset of the hash array in the parameter block; -1: 16 x count
    bool nullSlot = false;               // the shader list holds a null slot here
    bool nullParameterBlock = false;     // parameters pointer left null (parameterCount still stored)
};

// A shader named name (hashed) with the given parameters.
ShaderDesc makeShader(const char* name, std::vector<ShaderParamDesc> params = {}, uint32_t fileNameHash = 0);

// One bone.
struct BoneDesc {
    std::string name = "bone";                                                // bone name
    bool nullName = false;                                                    // name pointer left null
    uint16_t boneId = 0;                                                      // identifier
    int16_t parent = -1;                                                      // parent index, -1 for none
    Matrix4 local = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};       // relative to the parent
    Matrix4 inverseBind = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}; // model space to bone space
};

// A skeleton.
struct SkeletonDesc {
    std::vector<BoneDesc> bones;
    int32_t boneCount = -1;    // stored bone count; -1: bones.size()
    bool nullBones = false;    // bones pointer left null
    bool nullMatrices = false; // inverse binds, local transforms and parent indices left null
};

// Vertex arrays for packGeometry; an empty array leaves its component out.
struct VertexArrays {
    std::vector<float> positions;        // 3 per vertex
    std::vector<float> normals;          // 3 per vertex
    std::vector<uint8_t> colours;        // 4 per vertex
    std::vector<uint8_t> weights;        // 4 per vertex
    std::vector<uint8_t> blendIndices;   // 4 per vertex
    std::vector<std::vector<float>> uvs; // per set (0 to 7) 2 per vertex
};

// One geometry.
struct GeometryDesc {
    uint32_t componentMask = 0;       // bit n: component n present
    uint64_t componentTypes = 0;      // 4-bit type code per component
    uint8_t stride = 0;               // bytes per vertex
    uint8_t layoutOrder = 0;          // 0 standard, else alternative
    std::vector<uint8_t> vertexBytes; // interleaved vertices
    int32_t vertexCount = -1;         // stored 16-bit count; -1: vertexBytes.size() / stride
    uint32_t bufferVertexCount = 0;   // the vertex buffer's own 32-bit count (offset 0x18)
    std::vector<uint16_t> indices;    // 16-bit indices
    int64_t indexCount = -1;          // stored index count; -1: indices.size()
    std::vector<uint16_t> boneMap;    // bone numbers; empty: null pointer
    bool nullVertexBuffer = false;    // no vertex buffer
    bool nullVertexData = false;      // vertex buffer without data pointer
    bool nullDeclaration = false;     // vertex buffer without declaration
    bool nullIndexBuffer = false;     // no index buffer
};

// Packs the arrays into one geometry in the given layout with type codes position 6, weights 8, indices 8,
// normal 6, colour 9, UVs 5 (stride = the sum of the sizes, tangent never present).
GeometryDesc packGeometry(const VertexArrays& v, const std::vector<uint16_t>& indices, uint8_t layoutOrder = 0);

// One triangle: positions (0,0,0), (1,0,0), (0,1,0), normals +z, UVs (0,0), (1,0), (0,1), indices 0 1 2.
GeometryDesc triangleGeometry();
// The 16-bit indices of a w x h grid of vertices stored row by row: two triangles per cell.
std::vector<uint16_t> gridIndices(uint32_t w, uint32_t h);
// A unit quad in the xy plane at height z: four vertices with normals and UVs, two triangles.
GeometryDesc quadGeometry(float z = 0);

// One model.
struct ModelDesc {
    std::vector<GeometryDesc> geometries;
    std::vector<uint16_t> shaderMapping; // per geometry; missing entries are 0
    bool hasSkin = false;
    uint8_t boneIndex = 0;
    int32_t geometryCount = -1; // stored geometryCount (offset 0x12); -1: the list count
    bool nullShaderMapping = false;
    std::vector<bool> nullGeometrySlots; // true: that geometry slot of the list is null
};

// A model holding one geometry with shader index shader.
ModelDesc singleGeometryModel(const GeometryDesc& g, uint16_t shader = 0);

// One light.
struct LightDesc {
    float position[3] = {0, 0, 0};
    uint8_t colour[3] = {255, 255, 255};
    int16_t boneId = 0;
    float coronaSize = 1.0f;
};

// One level-of-detail list: indices into DrawableDesc::models, -1 for a null slot.
struct LodDesc {
    bool present = false;        // the level's slot points at a list (count may be 0)
    std::vector<int32_t> models; // list entries
};

// A drawable.
struct DrawableDesc {
    bool hasShaderGroup = true;
    std::vector<ShaderDesc> shaders;
    std::vector<TextureDesc> embeddedTextures; // embedded texture dictionary when not empty
    bool hasSkeleton = false;
    SkeletonDesc skeleton;
    std::vector<ModelDesc> models; // each written once; the LOD lists refer to them by index
    LodDesc lods[4];               // when none is present, LOD 0 holds every model in order
    std::vector<LightDesc> lights;
    float boundsMin[3] = {0, 0, 0};
    float boundsMax[3] = {1, 1, 1};
};

// Places of the records written for one drawable (for tests that patch bytes afterwards).
struct DrawableLocs {
    RscBuilder::Loc drawable, shaderGroup, skeleton, bones;
    std::vector<RscBuilder::Loc> shaders, parameterBlocks, models;
    std::vector<std::vector<RscBuilder::Loc>> geometries, vertexBuffers, indexBuffers; // per model
    RscBuilder::Loc lodLists[4];
};

// Appends a drawable record (withLights: the .ydr/.ydd layout with lights) and everything it refers to. The
// drawable record is allocated first, so a drawable added to an empty builder is the root record.
RscBuilder::Loc addDrawable(RscBuilder& b, const DrawableDesc& d, bool withLights = true, DrawableLocs* locs = nullptr);

// Writes a .ydr holding d as its root record; false when the file cannot be written.
bool writeDrawableFile(const std::string& path, const DrawableDesc& d);

// Appends a drawable dictionary root: hashes[i] names drawables[i]. hashCount < 0 stores one hash per drawable;
// otherwise only hashCount hashes are stored (damaged files), and the hash array ends the system block.
RscBuilder::Loc addDrawableDictionary(RscBuilder& b, const std::vector<uint32_t>& hashes,
                                      const std::vector<DrawableDesc>& drawables, int32_t hashCount = -1);

// Writes a .ydd holding the dictionary; false when the file cannot be written.
bool writeDrawableDictionaryFile(const std::string& path, const std::vector<uint32_t>& hashes,
                                 const std::vector<DrawableDesc>& drawables);

// One fragment child.
struct FragmentChildDesc {
    int16_t boneId = 0;
    bool hasDrawable = true;
    DrawableDesc drawable;
    int32_t shareDrawableOf = -1; // >= 0: point at the drawable of that earlier child instead
    bool nullSlot = false;        // the child slot is null
};

// A fragment.
struct FragmentDesc {
    bool hasDrawable = true;
    DrawableDesc drawable; // the main drawable (fragment variant)
    bool hasPhysicsLodGroup = true;
    bool nullFirstLod = false;
    std::vector<FragmentChildDesc> children;
    std::vector<LightDesc> lights;
};

// Appends a fragment root and everything it refers to; mainLocs, when given, receives the main drawable's places.
RscBuilder::Loc addFragment(RscBuilder& b, const FragmentDesc& fr, DrawableLocs* mainLocs = nullptr);

// Writes a .yft holding fr; false when the file cannot be written.
bool writeFragmentFile(const std::string& path, const FragmentDesc& fr);

// A builder's file written to a temporary folder and loaded (the folder is removed on destruction).
struct LoadedResource {
    RscFile file;
    std::string dir;
    explicit LoadedResource(const RscBuilder& b);
    ~LoadedResource();
    LoadedResource(const LoadedResource&) = delete;
    LoadedResource& operator=(const LoadedResource&) = delete;
};
