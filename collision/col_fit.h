#pragma once
// Brings a collision mesh that is over the file's limits (32767 vertices, 32767 faces) under both: welding, then
// simplification of the whole mesh, then, where that stops short, a coarser simplification per material.
#include "collision/col_model.h"

#include <cstdint>
#include <vector>

// How far fitCollisionMesh had to go.
enum class ColFitOutcome {
    Welded,     // welding alone brought the mesh under the limits
    Simplified, // faces were simplified away
    Failed,     // the mesh could not be brought under the limits (or is too large to try)
};

// A fitted mesh: vertices and faces within the limits, and the fixed-point box of the vertices as welding
// found it.
struct ColFitResult {
    ColFitOutcome outcome = ColFitOutcome::Failed;
    std::vector<ColVertex> vertices;
    std::vector<ColFace> faces;
    int16_t lo[3] = {0, 0, 0};
    int16_t hi[3] = {0, 0, 0};
};

// Most vertices a mesh may hold for fitting to be tried; above it the fit fails at once.
const uint64_t kColFitMaxVertices = uint64_t(1) << 20;

// Fits mesh under both limits. Welds it as optimizeCollisionMesh does; when still over a limit, simplifies the
// whole mesh (each material's vertices as their own copies, so that the borders between materials are seams that
// stay in place; open borders are not locked) to fewer faces until both limits hold; where the simplifier stops
// short, each material's faces are reduced further by the sloppy simplifier. Faces keep their material and
// lighting byte. The result is the same on every system for the same mesh.
void fitCollisionMesh(const ColWideMesh& mesh, ColFitResult* result);
