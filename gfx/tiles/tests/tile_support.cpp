// The photo tiles of the codec tests, decoded from the suite's photo with stb_image.
#include "tile_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wtype-limits"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wcast-function-type"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#endif
#include "stb_image.h"
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace tiletest {

namespace {

// Holds the decoded photo. On success width and height are set and rgb has width * height * 3
// bytes. On failure rgb stays empty and error names the step that failed; PhotoTile tests rgb, not
// error.
struct Photo {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;   // red, green, blue; top row first
    std::string error;
};

const Photo& ThePhoto()
{
    // A function-local static, so the file is read and decoded at the first call only, and every
    // later call gets the same result, success or failure.
    static const Photo photo = [] {
        Photo p;
        FILE* f = std::fopen(TILE_TEST_PHOTO, "rb");
        if (!f) {
            p.error = std::string("cannot open ") + TILE_TEST_PHOTO;
            return p;
        }
        // The whole file is read into memory in 4096-byte pieces because STBI_NO_STDIO leaves
        // stb_image only its from-memory loaders.
        std::vector<uint8_t> bytes;
        uint8_t chunk[4096];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
        std::fclose(f);
        int w = 0, h = 0, n = 0;
        // The last argument asks for three channels whatever the PNG holds, so a grey or RGBA file
        // still comes back as packed RGB.
        stbi_uc* pixels = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &n, 3);
        if (!pixels) {
            p.error = std::string("cannot decode ") + TILE_TEST_PHOTO;
            return p;
        }
        p.width = w;
        p.height = h;
        // The pixels are copied out so that stb's own buffer can go straight back through
        // stbi_image_free.
        p.rgb.assign(pixels, pixels + size_t(w) * size_t(h) * 3);
        stbi_image_free(pixels);
        return p;
    }();
    return photo;
}

// Mirrored repetition of 0 .. n - 1.
int Mirror(int v, int n)
{
    // Reflects v into 0 .. n - 1 with period 2n. C++ % keeps the sign of v, so a negative
    // remainder is moved up first. For n = 4, v = 5 gives 2, and v = -1 gives 7 and then 0.
    const int period = 2 * n;
    v %= period;
    if (v < 0) v += period;
    return v < n ? v : period - 1 - v;
}

// The 4 x 4 ordered-dither matrix holds each of 0 .. 15 once and is indexed by row and column
// modulo 4.
const uint8_t kBayer4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

}  // namespace

const std::vector<TileShape>& TileShapes()
{
    // Each shape's rowBytes times height fits in kBlock: 432 x 151 = 65232, 512 x 128 = 65536, 256
    // x 256 = 65536 and 96 x 682 = 65472. The type values are the keys PhotoTile switches on.
    static const std::vector<TileShape> shapes = {
        {"rgb", 1, 144, 151, 432},  {"lab", 11, 144, 151, 432},  {"cmyk", 3, 128, 128, 512},
        {"grey", 5, 256, 256, 256}, {"mask", 99, 256, 256, 256}, {"palette", 10, 256, 256, 256},
        {"bits", 6, 768, 682, 96},
    };
    return shapes;
}

std::vector<uint8_t> PhotoTile(const TileShape& shape, int left, int bottom, std::string* message)
{
    const Photo& photo = ThePhoto();
    // On failure only message is written, and the result is empty. On success message is left
    // untouched.
    if (photo.rgb.empty()) {
        *message = photo.error;
        return {};
    }
    // Rows overwrite the 0xA5 fill. For RGB, 151 rows of 432 bytes leave 304 bytes of the fill
    // after the last row.
    std::vector<uint8_t> block(kBlock, 0xA5);
    for (int y = 0; y < shape.height; ++y) {
        uint8_t* row = block.data() + size_t(y) * size_t(shape.rowBytes);
        // One-bit rows are cleared first because case 6 only ORs bits in.
        if (shape.type == 6) std::fill(row, row + shape.rowBytes, 0);
        for (int x = 0; x < shape.width; ++x) {
            // Row 0 is the tile's bottom row: the photo's rows count down from its top.
            const int px = Mirror(left + x, photo.width);
            // With bottom = 0 and y = 0 this reads the photo's last row. Rows past either edge are
            // mirrored like px.
            const int py = Mirror(photo.height - 1 - (bottom + y), photo.height);
            const uint8_t* s = &photo.rgb[(size_t(py) * size_t(photo.width) + size_t(px)) * 3];
            const int r = s[0], g = s[1], b = s[2];
            // Red, green and blue are weighted 3, 6 and 1 over 10, so r = g = b = 100 gives 100.
            const int grey = (b + 6 * g + 3 * r) / 10;
            switch (shape.type) {
            case 1:
                row[3 * x] = uint8_t(b);
                row[3 * x + 1] = uint8_t(g);
                row[3 * x + 2] = uint8_t(r);
                break;
            case 11:   // lightness and two opponent axes, as a Lab tile holds them
                row[3 * x] = uint8_t(grey);
                row[3 * x + 1] = uint8_t(std::clamp(128 + (r - g) / 2, 0, 255));
                row[3 * x + 2] = uint8_t(std::clamp(128 + (g - b) / 2, 0, 255));
                break;
            case 3: {
                // k is what the brightest channel lacks of 255, so no other ink goes negative. For
                // r = 200, g = 100, b = 50 this gives k = 55 and inks 0, 100 and 150.
                const int k = 255 - std::max({r, g, b});
                row[4 * x] = uint8_t(255 - r - k);
                row[4 * x + 1] = uint8_t(255 - g - k);
                row[4 * x + 2] = uint8_t(255 - b - k);
                row[4 * x + 3] = uint8_t(k);
                break;
            }
            case 5:
                row[x] = uint8_t(grey);
                break;
            case 99:   // a soft selection: the grey stretched
                row[x] = uint8_t(std::clamp((grey - 64) * 2, 0, 255));
                break;
            case 10:   // ordered dither onto the 6 x 6 x 6 cube
            {
                // t spreads the matrix values over -22 .. 23, which shifts where each channel
                // rounds to one of six levels. An input of 0 gives level 0 and 255 gives level 5
                // for any t, so the index runs 0 .. 215.
                const int t = kBayer4[y & 3][x & 3] * 3 - 22;
                auto level = [t](int v) { return std::clamp((v * 5 + 127 + t) / 255, 0, 5); };
                row[x] = uint8_t(level(r) * 36 + level(g) * 6 + level(b));
                break;
            }
            case 6:
                // A bit is set where the scaled grey beats the matrix threshold, with the leftmost
                // pixel in the high bit (x = 0 sets 0x80 of byte 0). Grey 255 passes every
                // threshold and grey 0 passes none.
                if (grey * 16 > int(kBayer4[y & 3][x & 3]) * 255 + 128) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
                break;
            default:
                break;
            }
        }
    }
    return block;
}

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed)
{
    // A given seed always yields the same bytes, each taken from the top eight bits of one Next()
    // call.
    Random r(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = r.Byte();
    return v;
}

}  // namespace tiletest
