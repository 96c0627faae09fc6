/*
 * Welds a collision mesh by plain linear search. One pass over the faces drops degenerate,
 * out-of-range and repeated ones and builds new vertex and face lists in which each position
 * appears once. The box in lo and hi grows only as vertices are kept, so it must be started before
 * the pass; finishWeldedMesh then receives the lists and the box. A model without faces is left as
 * it is.
 */
#include "tests/reference/col_weld_reference.h"

#include "collision/col_optimize.h"

#include <cstddef>
#include <vector>

namespace {

bool samePosition(const ColVertex& p, const ColVertex& q)
{
    return p.x == q.x && p.y == q.y && p.z == q.z;
}

// True when p is one of the three positions q.
bool inTriple(const ColVertex& p, const ColVertex q[3])
{
    return samePosition(p, q[0]) || samePosition(p, q[1]) || samePosition(p, q[2]);
}

} // namespace

void optimizeCollisionMeshReference(ColModel* model, const Settings& settings)
{
    if (model->faces.empty())
        return;
    const size_t faceCount = model->faces.size();
    const size_t vertexCount = model->vertices.size();

    int16_t lo[3], hi[3];
    weldBoxStart(*model, lo, hi);

    std::vector<ColFace> faces;
    std::vector<ColVertex> vertices;
    faces.reserve(faceCount);
    vertices.reserve(vertexCount);

    for (size_t i = 0; i < faceCount; ++i) {
        const ColFace& f = model->faces[i];
        if (f.a == f.b || f.b == f.c || f.a == f.c)
            continue;
        if (f.a >= vertexCount || f.b >= vertexCount || f.c >= vertexCount)
            continue;
        const ColVertex p[3] = {model->vertices[f.a], model->vertices[f.b], model->vertices[f.c]};
        // Different indices can still share a position, and such a face would collapse once its
        // corners are welded.
        if (samePosition(p[0], p[1]) || samePosition(p[1], p[2]) || samePosition(p[0], p[2]))
            continue;

        // The three positions are distinct, so "same three in any order" is "each one among the other's".
        bool repeated = false;
        for (size_t k = 0; k < faces.size() && !repeated; ++k) {
            const ColVertex q[3] = {vertices[faces[k].a], vertices[faces[k].b], vertices[faces[k].c]};
            repeated = inTriple(p[0], q) && inTriple(p[1], q) && inTriple(p[2], q);
        }
        // Winding, material and light play no part in the comparison, so the first of several
        // faces on the same three corners wins.
        if (repeated)
            continue;

        ColFace out = f;
        uint16_t* outIndex[3] = {&out.a, &out.b, &out.c};
        for (int k = 0; k < 3; ++k) {
            // The list size means not found, and it is also the index the new vertex gets from
            // push_back.
            size_t found = vertices.size();
            for (size_t j = 0; j < vertices.size(); ++j) {
                if (samePosition(vertices[j], p[k])) {
                    found = j;
                    break;
                }
            }
            if (found == vertices.size()) {
                vertices.push_back(p[k]);
                widenColBox(lo, hi, p[k]);
            }
            *outIndex[k] = uint16_t(found);
        }
        faces.push_back(out);
    }
    finishWeldedMesh(model, &vertices, &faces, lo, hi, settings);
}
