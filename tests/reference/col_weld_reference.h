#pragma once
#include "collision/col_model.h"
#include "settings/settings.h"

// The same result as optimizeCollisionMesh by the straightforward method: every face is compared with all
// faces kept before it and every vertex with all vertices kept before it (quadratic). Kept as the oracle
// for tests and as the baseline of the benchmark.
void optimizeCollisionMeshReference(ColModel* model, const Settings& settings);
