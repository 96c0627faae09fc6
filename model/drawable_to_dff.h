#pragma once
// Drawable to clump: one .dff per drawable, with its collision file and embedded textures.
#include "resource/source_view.h"
#include "rwstream/clump.h"

#include <cstdint>
#include <string>

// Flags of bone-hierarchy node i: bit 0 when no bone has i as parent, bit 1 when no later bone shares its parent.
uint32_t hierarchyNodeFlags(uint32_t i, const SrcBone* bones, uint32_t n);

// Fills frames 0..boneCount of the clump from the skeleton: root frame, one frame per bone with its local transform,
// name (cut to 23 characters or "bone_%d") and bone hierarchy (the full node list on frame 1).
void buildSkeletonFrames(const SrcSkeleton& skeleton, DffClump* clump);

// Validate pass of one drawable conversion; false with a reason when a part it needs cannot be read safely.
bool checkDrawableConversion(const SrcDrawable& drawable, std::string* whyNot);

// Converts one validated drawable to outputPath (.dff), its .col and its .internal.txd. inputPath names the
// source file in warnings. True when the .dff was created and written; when memory runs out the outputs still to
// come are left out and the result is false.
bool convertDrawableToDff(const RscFile& file, const SrcDrawable& drawable, const char* outputPath,
                          const char* modelName, const char* inputPath);

// Writes the embedded texture dictionary to the model path cut after its last '.' plus "internal.txd"; a damaged
// dictionary is refused with a warning and nothing is written. True when the file was created and written.
bool writeInternalTextures(const RscFile& file, RscRef textureDictionary, const char* modelPath, const char* inputPath);

// The .internal.txd path of a model path.
std::string internalTxdPath(const std::string& modelPath);

// Writes the clump to path through the writer library; false when the file cannot be created, written or closed.
bool writeClumpFile(const char* path, const DffClump* clump);
