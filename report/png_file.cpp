#include "report/png_file.h"

#include <zlib.h>

#include <cstdlib>

namespace {

// The image data is deflated by zlib at its fastest level instead of by stb's own compressor, about four times
// faster for a few per cent more bytes. Every target links the same zlib version, so the bytes are the same
// everywhere.
constexpr int kDeflateLevel = 1;
// Every row is filtered by its left neighbour ("sub"): one pass, where stb's choice per row tries all five.
constexpr int kRowFilter = 1;

unsigned char* zlibCompress(unsigned char* data, int size, int* outSize, int /*quality*/)
{
    uLongf bound = compressBound(uLong(size));
    auto* out = static_cast<unsigned char*>(std::malloc(bound));
    if (!out)
        return nullptr;
    if (compress2(out, &bound, data, uLong(size), kDeflateLevel) != Z_OK) {
        std::free(out);
        return nullptr;
    }
    *outSize = int(bound);
    return out;
}

} // namespace

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#define STBIW_ZLIB_COMPRESS zlibCompress
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

void appendBytes(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

} // namespace

bool encodePng(const DecodedImage& image, std::vector<uint8_t>* out)
{
    // Every row gets the one filter, set once before the first image.
    static const bool kFilterSet = (stbi_write_force_png_filter = kRowFilter, true);
    (void)kFilterSet;
    out->clear();
    size_t pixels = size_t(image.width) * image.height;
    if (image.width == 0 || image.height == 0 || image.rgba.size() != pixels * 4)
        return false;
    bool opaque = true;
    for (size_t i = 0; i < pixels && opaque; i++)
        opaque = image.rgba[4 * i + 3] == 255;
    if (!opaque)
        return stbi_write_png_to_func(appendBytes, out, int(image.width), int(image.height), 4, image.rgba.data(),
                                      int(image.width * 4)) != 0;
    // An opaque image is written as RGB: a quarter less to deflate and to store.
    std::vector<uint8_t> rgb(pixels * 3);
    for (size_t i = 0; i < pixels; i++)
        for (int c = 0; c < 3; c++)
            rgb[3 * i + size_t(c)] = image.rgba[4 * i + size_t(c)];
    return stbi_write_png_to_func(appendBytes, out, int(image.width), int(image.height), 3, rgb.data(),
                                  int(image.width * 3)) != 0;
}
