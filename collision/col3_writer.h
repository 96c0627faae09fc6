#pragma once
#include "collision/col_model.h"

#include <cstdint>
#include <vector>

// Bytes of the COL3 file image of v vertices, f faces (at most 65535) and, with hasGroups, g face groups.
uint64_t col3FileSize(uint64_t v, uint64_t f, bool hasGroups, uint64_t g);

// Serialises the model as a COL3 file image (120-byte header, vertices, face groups, faces), little-endian.
void encodeCol3File(const ColModel& model, std::vector<uint8_t>* out);
