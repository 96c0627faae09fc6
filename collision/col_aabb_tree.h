#pragma once
#include "collision/col_model.h"

// Groups the faces by a bounding-box tree over the model's bounds, reorders them leaf by leaf and sets
// flags value 8. Each node is split at the middle of its longest axis until a child holds at most 50 faces
// or an extent is no longer greater than 0.0001; a face with any vertex in the lower box (borders included)
// goes to the lower child. False, with the model unchanged, when a face names no vertex or the faces do not
// fit the 16-bit group fields.
bool buildFaceGroups(ColModel* model);
