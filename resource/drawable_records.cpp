/*
 * Works out where a component lies inside a vertex from the declaration's mask and packed types,
 * and picks the level of detail to use.
 */
#include "resource/drawable_records.h"

uint32_t componentSize(uint32_t typeCode)
{
    static const uint8_t kSizes[16] = {2, 4, 6, 8, 4, 8, 12, 16, 4, 4, 4, 0, 0, 0, 0, 0};
    return kSizes[typeCode & 0xFu];
}

uint32_t componentOffset(uint32_t componentMask, uint64_t componentTypes, bool alternativeLayout, uint32_t n)
{
    static const uint8_t kStandard[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    static const uint8_t kAlternative[] = {0, 3, 14, 6, 7, 8, 9, 10, 11, 12, 13, 1, 2, 4};
    const uint8_t* order = alternativeLayout ? kAlternative : kStandard;
    uint32_t offset = 0;
    for (uint32_t k = 0; k < 14; ++k) {
        uint32_t c = order[k];
        // Stops before adding n's own size. With components 0 and 3 present, both of type 6 (12
        // bytes), component 6 in standard order lies at 24.
        if (c == n)
            return offset;
        if (componentMask & (1u << c)) {
            uint32_t size = componentSize(componentType(componentTypes, c));
            offset += (alternativeLayout && c == kComponentTangent) ? 2 * size : size;
        }
    }
    return offset;
}

uint32_t chooseLodLevel(const bool filled[kLodLevels], int32_t wanted)
{
    uint32_t level = wanted < 0 ? 0u : wanted > 3 ? 3u
                                                  : uint32_t(wanted);
    // Never steps up: if only level 2 is filled, wanted 3 gives 2 but wanted 1 gives 0, an
    // unfilled level.
    while (level > 0 && !filled[level])
        --level;
    return level;
}
