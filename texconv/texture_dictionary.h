#pragma once
// Source texture dictionaries (.ytd roots and the embedded dictionaries of models) to native texture
// dictionaries (.txd). Pixel data is copied byte for byte, level by level; with bConvertUnreadableTextures a
// texture in a format the older engine cannot read is encoded again (texconv/texture_convert.h).
#include "resource/rsc_pointer.h"
#include "resource/texture_records.h"
#include "rwstream/texture.h"
#include "settings/settings.h"

#include <cstdint>
#include <vector>

// What is wrong with the first damaged texture of a dictionary.
enum TextureDamage : uint32_t {
    kTextureIntact = 0,
    kTextureRecordMissing,    // null element, or the record's fields lie outside its block
    kTextureNameUnterminated, // the name has no terminator inside its block
    kTexturePixelsOutside,    // the level data would reach past the pixel data's block
    kTextureListOutside,      // the dictionary's texture list header lies past the dictionary's block
};

// Copies name into out (64 bytes) keeping at most 63 characters with extendedNames (bExtendTextureName), else
// 31; true when cut.
bool shortenTextureName(const char* name, bool extendedNames, char out[64]);

// Byte size of source level j of a texture whose top level holds topSize bytes: topSize >> 2j (0 once shifted out).
uint32_t sourceLevelSize(uint32_t topSize, uint32_t level);

// One dictionary as planTextureDictionary validated it: every texture record, each read once. The records point
// into the resource, which must outlive the plan.
struct TexturePlan {
    std::vector<RscTextureInfo> textures; // in list order
    uint64_t bound = 0;                   // upper bound of the .txd: every texture with all its levels
};

// Reads and checks every texture of the dictionary before anything is built; false with the first damaged
// texture's index and what is wrong with it.
bool planTextureDictionary(const RscFile& file, RscRef dict, TexturePlan* plan, uint32_t* badIndex,
                           TextureDamage* damage);

// planTextureDictionary that, on damage, sends sink the warning naming inputPath and the texture's index.
bool planTextureDictionaryChecked(const RscFile& file, RscRef dict, const char* inputPath, TexturePlan* plan,
                                  MessageSink& sink);

// Fills an empty dictionary with every texture of the plan and all its levels; warns sink about cut names and
// converted formats. False (dictionary left empty) when memory runs out.
bool buildTextureDictionary(const RscFile& file, const TexturePlan& plan, const Settings& settings,
                            TxdDictionary* out, MessageSink& sink);

// Fills an empty dictionary leaving out the baseLevel largest levels of each texture (at least one is kept).
// False (dictionary left empty) when memory runs out.
bool buildTextureDictionaryFromLevel(const RscFile& file, const TexturePlan& plan, const Settings& settings,
                                     TxdDictionary* out, int32_t baseLevel, MessageSink& sink);

// Builds the dictionary of the plan by the iBaseTextureLevel setting.
bool buildTextureDictionaryBySettings(const RscFile& file, const TexturePlan& plan, const Settings& settings,
                                      TxdDictionary* out, MessageSink& sink);
