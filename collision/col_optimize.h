#pragma once
#include "collision/col_model.h"
#include "settings/settings.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Welds vertices of identical position, drops degenerate and repeated triangles (any order of the same
// three positions; the first kept wins), sets the bounds, applies the face limit and, when enabled and
// more than 80 faces remain, builds the face groups. Hash tables keep it near linear in the face count.
// Does nothing to a model without faces.
void optimizeCollisionMesh(ColModel* model, const Settings& settings);

// The steps after welding, shared by every welding method: installs the new arrays, sets the bounds from
// the running box lo/hi (fixed point), cuts the faces by limitColFaces and builds the face groups when
// enabled.
void finishWeldedMesh(ColModel* model, std::vector<ColVertex>* vertices, std::vector<ColFace>* faces,
                      const int16_t lo[3], const int16_t hi[3], const Settings& settings);

// Running box start of the welding: the position of the first index of the first face, (0, 0, 0) when
// that index names no vertex.
void weldBoxStart(const ColModel& model, int16_t lo[3], int16_t hi[3]);

// Welding of weldWideMesh works on fewer vertices than this (three indices make one 64-bit repeat key).
const size_t kWeldWideMaxVertices = size_t(1) << 21;

// Welds a mesh of 32-bit indices as optimizeCollisionMesh does: fills outVertices and outFaces and sets the running
// box lo/hi (started as weldBoxStart does). False, with both empty, for kWeldWideMaxVertices vertices or more.
bool weldWideMesh(const std::vector<ColVertex>& vertices, const std::vector<ColWideFace>& faces,
                  std::vector<ColVertex>* outVertices, std::vector<ColWideFace>* outFaces, int16_t lo[3],
                  int16_t hi[3]);
