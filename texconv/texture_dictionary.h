#pragma once
// Source texture dictionaries (.ytd roots and the embedded dictionaries of models) to native texture
// dictionaries (.txd). Pixel data is copied byte for byte, level by level.
#include "resource/rsc_pointer.h"
#include "rwstream/texture.h"
#include "settings/settings.h"

#include <cstdint>

// What is wrong with the first damaged texture of a dictionary.
enum TextureDamage : uint32_t {
    kTextureIntact = 0,
    kTextureRecordMissing,     // null element, or the record's fields lie outside its block
    kTextureNameUnterminated,  // the name has no terminator inside its block
    kTexturePixelsOutside,     // the level data would reach past the pixel data's block
    kTextureListOutside,       // the dictionary's texture list header lies past the dictionary's block
};

// Copies name into out (64 bytes) keeping at most 63 characters with extendedNames (bExtendTextureName), else
// 31; true when cut.
bool shortenTextureName(const char* name, bool extendedNames, char out[64]);

// Byte size of source level j of a texture whose top level holds topSize bytes: topSize >> 2j (0 once shifted out).
uint32_t sourceLevelSize(uint32_t topSize, uint32_t level);

// Upper bound of the .txd of the dictionary: 256 plus per texture its pixel bytes and 256; only 256 when a texture
// is damaged, since then nothing is built.
uint64_t textureDictionaryBound(const RscFile& file, RscRef dict);

// Checks every texture of the dictionary before anything is built; false with the first damaged texture's index.
bool checkTextureDictionary(const RscFile& file, RscRef dict, uint32_t* badIndex, TextureDamage* damage);

// Fills an empty dictionary with every texture and all its levels; warns about cut names.
// False (dictionary left empty) when a texture is damaged or memory runs out.
bool buildTextureDictionary(const RscFile& file, RscRef dict, const Settings& settings, TxdDictionary* out);

// Fills an empty dictionary leaving out the baseLevel largest levels of each texture (at least one is kept).
// False (dictionary left empty) when a texture is damaged or memory runs out.
bool buildTextureDictionaryFromLevel(const RscFile& file, RscRef dict, const Settings& settings, TxdDictionary* out,
                                     int32_t baseLevel);

// Checks the dictionary and builds it by the iBaseTextureLevel setting; on damage writes a warning naming
// inputPath and the texture's index and returns false with the dictionary left empty.
bool buildTextureDictionaryChecked(const RscFile& file, RscRef dict, const char* inputPath, const Settings& settings,
                                   TxdDictionary* out);
