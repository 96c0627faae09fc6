// Texture dictionaries of several formats.
#include "tests/builder/texture_builder.h"
#include "tests/builder/test_support.h"
#include "tools/samples/samples.h"

namespace {

bool writeTextureSamples(const std::string& dir)
{
    makeDirs(dir + "/textures/props");
    bool ok = true;
    {
        RscBuilder b;
        TextureDesc dxt1;
        dxt1.name = "brick_wall";
        dxt1.width = dxt1.height = 256;
        dxt1.stride = 128;
        // A full chain: 256 halves down to 1 in nine levels.
        dxt1.mipLevels = 9;
        // The copy keeps the size and mip count; the stride doubles because DXT5 takes 8 bits per
        // pixel against 4 for DXT1.
        TextureDesc dxt5 = dxt1;
        dxt5.name = "brick_wall_alpha";
        dxt5.format = fourCC("DXT5");
        dxt5.stride = 256;
        TextureDesc argb;
        argb.name = "sign_argb";
        argb.width = argb.height = 64;
        // Uncompressed rows: 64 pixels at 4 bytes each give 256.
        argb.stride = 256;
        argb.format = 21; // A8R8G8B8
        argb.mipLevels = 1;
        addTextureDictionary(b, {dxt1, dxt5, argb});
        ok = b.writeFile(dir + "/textures/buildings.ytd") && ok;
    }
    {
        RscBuilder b;
        b.flagsNibble = 9; // real files carry a version nibble in the page flags
        TextureDesc l8;
        l8.name = "grey_noise_detail_map_with_a_very_long_texture_name";
        l8.width = l8.height = 32;
        l8.stride = 32;
        l8.format = 50; // L8
        // A partial chain of 32, 16 and 8, stopping short of 1x1.
        l8.mipLevels = 3;
        TextureDesc ati2;
        ati2.name = "normal_ati2";
        ati2.width = ati2.height = 16;
        ati2.stride = 64;
        ati2.format = fourCC("ATI2");
        ati2.mipLevels = 2;
        addTextureDictionary(b, {l8, ati2});
        // The write stands left of && so it still runs when the first file failed, while ok stays
        // false.
        ok = b.writeFile(dir + "/textures/props/a_props_with_a_long_file_name.ytd") && ok;
    }
    return ok;
}

// Initialising this constant performs the registration, so main reaches the writer through the
// registry without naming it.
const bool registered = registerSampleWriter("texture", writeTextureSamples);

} // namespace
