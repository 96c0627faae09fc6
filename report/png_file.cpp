#include "report/png_file.h"

#include <zlib.h>

#include <cstdlib>

#if defined(VELOURAN_HAVE_LIBDEFLATE)
#include <libdeflate.h>
#endif

namespace {

// Rows are stored unfiltered ("none"): on decoded block-compressed textures, whose 4 x 4 blocks repeat a few
// colours, and on the pictures, that gives both the fastest and the smallest files of the five filters.
constexpr int kRowFilter = 0;

// The image data is deflated at the fastest level: by libdeflate where the build has it (about twice as fast as
// zlib on these images), else by zlib. Every target of one configuration links the same library version, so the
// bytes are the same everywhere.
unsigned char* deflateImageData(unsigned char* data, int size, int* outSize, int /*quality*/)
{
#if defined(VELOURAN_HAVE_LIBDEFLATE)
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(1);
    if (!compressor)
        return nullptr;
    size_t bound = libdeflate_zlib_compress_bound(compressor, size_t(size));
    auto* out = static_cast<unsigned char*>(std::malloc(bound));
    size_t written = out ? libdeflate_zlib_compress(compressor, data, size_t(size), out, bound) : 0;
    libdeflate_free_compressor(compressor);
    if (written == 0) {
        std::free(out);
        return nullptr;
    }
    *outSize = int(written);
    return out;
#else
    uLongf bound = compressBound(uLong(size));
    auto* out = static_cast<unsigned char*>(std::malloc(bound));
    if (!out)
        return nullptr;
    if (compress2(out, &bound, data, uLong(size), 1) != Z_OK) {
        std::free(out);
        return nullptr;
    }
    *outSize = int(bound);
    return out;
#endif
}

// The chunks' CRC by zlib, many times faster than stb's byte-at-a-time loop; the same values.
unsigned int chunkCrc(const unsigned char* data, int size)
{
    return unsigned(crc32(0, data, uInt(size)));
}

} // namespace

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#define STBIW_ZLIB_COMPRESS deflateImageData
#define STBIW_CRC32 chunkCrc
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
