/*
 * Resets, names and trims collision models, each function changing the given model in place.
 */
#include "collision/col_model.h"

#include <cstring>

void clearColModel(ColModel* model)
{
    std::memset(model->name, 0, sizeof(model->name));
    model->modelId = 0;
    for (int i = 0; i < 3; ++i) {
        model->boundsMin[i] = 0.0f;
        model->boundsMax[i] = 0.0f;
        model->boundsCentre[i] = 0.0f;
    }
    model->boundsRadius = 0.0f;
    model->numSpheres = 0;
    model->numBoxes = 0;
    model->numLines = 0;
    model->flags = 0;
    releaseColModel(model);
}

void releaseColModel(ColModel* model)
{
    // Swapping with an empty temporary gives the memory back, whereas clear() would keep the
    // capacity.
    std::vector<ColVertex>().swap(model->vertices);
    std::vector<ColFaceGroup>().swap(model->faceGroups);
    std::vector<ColFace>().swap(model->faces);
}

void limitColFaces(ColModel* model, bool skipLargeCol)
{
    const size_t limit = skipLargeCol ? kColFaceLimit : kColFileFaceLimit;
    if (model->faces.size() > limit)
        model->faces.resize(limit);
}

void setColModelName(ColModel* model, const char* text)
{
    std::memset(model->name, 0, sizeof(model->name));
    if (!text)
        return;
    // The field has 22 bytes, so stopping at 20 leaves at least two zeros from the memset, and
    // even a cut name stays terminated.
    for (size_t i = 0; i < 20 && text[i]; ++i)
        model->name[i] = text[i];
}
