#pragma once
// Fragment conversion: the main drawable and every physics child merged into one model, optionally split per
// bone as a vehicle, with its collision file and embedded textures.
#include "common/vecmath.h"
#include "resource/source_view.h"

#include <vector>

// Model-space matrix of every bone: its local transform times those of its parents up to the root. A chain that
// does not reach a root within boneCount parents, or names a parent outside the skeleton, is cut there
// (*chainCut set). The skeleton must have bones, local transforms and parent indices.
std::vector<Matrix4> computeBoneMatrices(const SrcSkeleton& skeleton, bool* chainCut);

// Converts one .yft to outputPath (.dff), its .col and .internal.txd; modelName names frame and collision.
// True when the .dff was created and written; when memory runs out the outputs still to come are left out and
// the result is false.
bool convertFragmentFile(const char* inputPath, const char* outputPath, const char* modelName);
