#pragma once
#include "collision/col_model.h"

#include <cstdint>
#include <vector>

// Serialises the model as a COL3 file image (120-byte header, vertices, face groups, faces), little-endian.
void encodeCol3File(const ColModel& model, std::vector<uint8_t>* out);
