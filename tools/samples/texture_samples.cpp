// Texture dictionaries of several formats.
#include "tests/builder/bc7_test_encoder.h"
#include "tests/builder/texture_builder.h"
#include "tests/builder/test_support.h"
#include "tools/samples/samples.h"

namespace {

// A BC7 texture of size x size with the given levels: a colour ramp, with alpha rising across it when alpha is
// set; each level is the 2 x 2 average of the one above, and holds (size * stride) >> 2j bytes.
TextureDesc bc7Sample(const char* name, uint16_t size, uint8_t levels, bool alpha)
{
    TextureDesc t;
    t.name = name;
    t.width = t.height = size;
    t.stride = uint16_t(4 * ((size + 3) / 4));
    t.format = fourCC("BC7 ");
    t.mipLevels = levels;
    for (uint32_t j = 0; j < levels; j++) {
        uint32_t side = size >> j > 0 ? size >> j : 1, step = size / side;
        std::vector<uint8_t> rgba(size_t(side) * side * 4);
        for (uint32_t y = 0; y < side; y++)
            for (uint32_t x = 0; x < side; x++) {
                // The centre texel of the top level's step x step square keeps the ramps smooth down the levels.
                uint32_t u = x * step + step / 2, v = y * step + step / 2;
                uint8_t* texel = &rgba[(size_t(y) * side + x) * 4];
                texel[0] = uint8_t(u * 255 / size);
                texel[1] = uint8_t(v * 255 / size);
                texel[2] = uint8_t(((u / 8 + v / 8) % 2) ? 200 : 60);
                texel[3] = alpha ? uint8_t((u + v) * 255 / (2 * size)) : 255;
            }
        std::vector<uint8_t> blocks = encodeBc7Mode6(rgba, side, side);
        uint32_t bytes = j < 16 ? (uint32_t(size) * t.stride) >> (2 * j) : 0;
        blocks.resize(bytes);
        t.pixels.insert(t.pixels.end(), blocks.begin(), blocks.end());
    }
    return t;
}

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
        dxt1.mipLevels = 9;
        TextureDesc dxt5 = dxt1;
        dxt5.name = "brick_wall_alpha";
        dxt5.format = fourCC("DXT5");
        dxt5.stride = 256;
        TextureDesc argb;
        argb.name = "sign_argb";
        argb.width = argb.height = 64;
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
        l8.mipLevels = 3;
        TextureDesc ati2;
        ati2.name = "normal_ati2";
        ati2.width = ati2.height = 16;
        ati2.stride = 64;
        ati2.format = fourCC("ATI2");
        ati2.mipLevels = 2;
        addTextureDictionary(b, {l8, ati2});
        ok = b.writeFile(dir + "/textures/props/a_props_with_a_long_file_name.ytd") && ok;
    }
    {
        // A format the older engine cannot read (bConvertUnreadableTextures).
        RscBuilder b;
        addTextureDictionary(b, {bc7Sample("metal_bc7", 256, 9, false), bc7Sample("glass_bc7", 64, 7, true)});
        ok = b.writeFile(dir + "/textures/bc7_panels.ytd") && ok;
    }
    return ok;
}

// Initialising this constant performs the registration, so main reaches the writer through the
// registry without naming it.
const bool registered = registerSampleWriter("texture", writeTextureSamples);

} // namespace
