/*
 * Holds the test helpers that do not depend on the medium. InstalledCache starts the engine and
 * installs a cache; on destruction it removes the cache, resets the write seam and stops the
 * engine. NoCache hides the engine's cache globals for a scope and restores them, so images made
 * inside are plain strips. NewImage, PaintPicture, Pixels and the comparisons all share one buffer
 * layout (BufferRowBytes): rows padded to 4 bytes, with sub-byte pixels packed high bits first.
 * CountTiles sorts a tiled image's tile records by state.
 */
#include "cache_support.h"

#include "engine.h"
#include "palette.h"
#include "strip.h"
#include "tilecache.h"
#include "tiles.h"

#include <cstring>

namespace tiletest {

namespace {
GfxPalette* PaletteFor(int bits);
}

InstalledCache::InstalledCache(int chunks, int compress, uint32_t threshold)
{
    EXPECT_EQ(EngineInit(), 1);
    for (int bits : {1, 4, 8}) PaletteFor(bits);   // made now, not inside a test's count of blocks
    cache_ = NewCache(chunks, compress);
    EXPECT_EQ(TileCacheInstall(cache_, threshold), 1);
}

InstalledCache::~InstalledCache()
{
    // TileCacheRemove refuses while tiled images live, and only when it succeeds is the cache
    // deleted.
    if (TileCacheRemove()) {
        DeleteCache(cache_);
    } else {
        // Left installed it would spoil the tests after this one: taken away and left alone.
        ADD_FAILURE() << "tiled images outlive the test: " << cache_->LiveRecords() << " records";
        tileCache = nullptr;
        tileThreshold = 0;
    }
    // Reset so that a failure seam set by one test does not reach the next.
    FailSwapWritesAfter(-1);
    EngineTerm();
}

const Layout kTiledLayouts[] = {
    {"RGB", IMAGE_RGB, 24},          {"L*a*b*", IMAGE_LAB, 24},     {"CMYK", IMAGE_CMYK, 32},
    {"grey", IMAGE_GREY, 8},         {"mask", IMAGE_MASK, 8},       {"one-bit", IMAGE_BITS, 1},
    {"8-bit palette", IMAGE_PALETTE, 8}, {"4-bit palette", IMAGE_PALETTE, 4}, {"1-bit palette", IMAGE_PALETTE, 1},
};
const int kTiledLayoutCount = static_cast<int>(sizeof kTiledLayouts / sizeof kTiledLayouts[0]);

namespace {

// Palettes that live for the run, one per depth.
GfxPalette* PaletteFor(int bits)
{
    // Indexed by bit depth (1, 4 or 8), hence 9 entries. Each palette is made on first use and
    // never freed here.
    static GfxPalette* palettes[9] = {};
    if (!palettes[bits])
        palettes[bits] = GfxPaletteCreate(bits == 8 ? PALETTE_UNIFORM : bits == 4 ? PALETTE_SIXTEEN : PALETTE_BW, 0);
    return palettes[bits];
}

int PaletteCount(int bits)
{
    // PaintPicture reduces palette values modulo this count, so every value is a palette index
    // below it.
    return bits == 8 ? 236 : bits == 4 ? 16 : 2;
}

size_t BufferRowBytes(const GfxImage* im)
{
    // Rows are padded to a multiple of 4 bytes. Example: width 10 at 4 bits is 5 bytes, padded to
    // 8; at 24 bits it is 30 bytes, padded to 32.
    return static_cast<size_t>(((static_cast<int64_t>(im->width) * im->bitsPerPixel + 7) / 8 + 3) & ~3);
}

void PutValue(std::vector<uint8_t>& buf, size_t stride, int bits, int x, int y, uint32_t v)
{
    uint8_t* row = buf.data() + stride * static_cast<size_t>(y);
    if (bits >= 8) {
        // Pixels of 8 bits or more are the low bytes of v, least significant first.
        for (int b = 0; b < bits / 8; ++b) row[x * (bits / 8) + b] = static_cast<uint8_t>(v >> (8 * b));
        return;
    }
    // Sub-byte pixels fill each byte from the high bits. Example at 4 bits: x = 2 starts at bit 8,
    // giving shift 4 (high nibble of byte 1); x = 3 starts at bit 12, giving shift 0 (low nibble).
    const int bit = x * bits;
    const int shift = 8 - bits - bit % 8;
    const uint8_t mask = static_cast<uint8_t>(((1u << bits) - 1) << shift);
    row[bit / 8] = static_cast<uint8_t>((row[bit / 8] & ~mask) | ((v << shift) & mask));
}

}  // namespace

NoCache::NoCache() : cache_(tileCache), threshold_(tileThreshold)
{
    // tileCache and tileThreshold were saved in the initializer list, before they are cleared
    // here.
    tileCache = nullptr;
    tileThreshold = 0;
}

NoCache::~NoCache()
{
    tileCache = cache_;
    tileThreshold = threshold_;
}

GfxImage* NewImage(const Layout& layout, int width, int height)
{
    const int flags = STORAGE_ALLOW_TILES;
    if (layout.type == IMAGE_PALETTE)
        return ImageAllocPaletted(PaletteFor(layout.bits), width, height, layout.bits, 1, 0, 0, flags, nullptr,
                                  nullptr);
    return ImageAlloc(layout.type, width, height, 0, 0, flags, nullptr, nullptr);
}

void PaintPicture(GfxImage* image, uint32_t seed)
{
    const int w = image->width, h = image->height, bits = image->bitsPerPixel;
    const size_t stride = BufferRowBytes(image);
    std::vector<uint8_t> buf(stride * static_cast<size_t>(h), 0);
    std::mt19937 rng(seed);
    // The flat colour is the first draw, and the noise draws follow in row order, so one seed
    // always gives one picture.
    const uint32_t flat = rng();
    const int bytes = bits >= 8 ? bits / 8 : 1;
    // 32 bits is taken separately, because shifting 1u by 32 is undefined.
    const uint32_t mask = bits >= 32 ? 0xFFFFFFFFu : (1u << (bits >= 8 ? bits : bits)) - 1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t v;
            // By the code: the top half is one colour, the bottom-left quarter is ramps, and the
            // bottom-right quarter is noise.
            if (y < h / 2) {
                v = flat;                                          // one colour: solid tiles
            } else if (x < w / 2) {
                v = 0;                                             // smooth ramps: packed tiles
                for (int b = 0; b < bytes; ++b)
                    v |= static_cast<uint32_t>((x / 3 + y / 2 + 40 * b) & 0xFF) << (8 * b);
                // Below 8 bits the byte ramp is replaced by x / 9 + y / 7, which the mask then
                // cuts to the depth.
                if (bits < 8) v = static_cast<uint32_t>((x / 9 + y / 7));
            } else {
                v = rng();                                         // noise: busy tiles
            }
            if (image->type == IMAGE_PALETTE) v %= static_cast<uint32_t>(PaletteCount(bits));
            PutValue(buf, stride, bits, x, y, v & mask);
        }
    // ASSERT_EQ in a void function returns from it on failure.
    ASSERT_EQ(ImagePutRect(image, 0, 0, w, h, static_cast<int>(stride), buf.data(), 0), 1);
}

std::vector<uint8_t> Pixels(GfxImage* image)
{
    std::vector<uint8_t> buf(BufferRowBytes(image) * static_cast<size_t>(image->height), 0);
    EXPECT_EQ(ImageGetRect(image, 0, 0, image->width, image->height, buf.data()), 1);
    return buf;
}

::testing::AssertionResult SamePixels(GfxImage* got, GfxImage* want)
{
    // Size and depth are checked first, so both buffers have the same stride and length.
    if (got->width != want->width || got->height != want->height || got->bitsPerPixel != want->bitsPerPixel)
        return ::testing::AssertionFailure() << "the images differ in size or depth";
    std::vector<uint8_t> a = Pixels(got), b = Pixels(want);
    const size_t stride = BufferRowBytes(got);
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) {
            // Example: byte 7 of a 24-bit row gives pixel 7 * 8 / 24 = 2.
            const size_t y = i / stride, byte = i % stride;
            return ::testing::AssertionFailure()
                   << "first difference in row " << y << " at byte " << byte << " (pixel "
                   << byte * 8 / static_cast<size_t>(got->bitsPerPixel) << "): " << int(a[i]) << " against "
                   << int(b[i]);
        }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult NearPixels(GfxImage* got, GfxImage* want, int tolerance)
{
    // Below 8 bits a pixel is not a channel level, so any difference counts.
    if (got->bitsPerPixel < 8 || want->bitsPerPixel < 8) return SamePixels(got, want);   // bits: exactly
    if (got->width != want->width || got->height != want->height || got->bitsPerPixel != want->bitsPerPixel)
        return ::testing::AssertionFailure() << "the images differ in size or depth";
    std::vector<uint8_t> a = Pixels(got), b = Pixels(want);
    const size_t stride = BufferRowBytes(got);
    size_t near = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const int d = a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
        if (d > tolerance)
            return ::testing::AssertionFailure() << "row " << i / stride << " byte " << i % stride << ": "
                                                 << int(a[i]) << " against " << int(b[i]);
        near += d != 0;
    }
    return ::testing::AssertionSuccess() << near << " bytes one level apart";
}

TileCensus CountTiles(const GfxImage* image)
{
    TileCensus n;
    // An image that is not tiled answers all zeros.
    if (image->storageKind != STORAGE_TILED) return n;
    for (int r = 0; r < image->tilesDown; ++r)
        for (int c = 0; c < image->tilesAcross; ++c) {
            // Every tile must have a record, because it is used without a null check.
            const auto* rec = static_cast<const TileRecord*>(image->tileRows[r][c].cacheRecord);
            // The order decides tiles that match several states: locked comes first, then solid,
            // then resident. A tile counts as swapped only when it has no memory slot and its swap
            // slot holds pixels.
            if (rec->lockCount > 0)
                ++n.locked;
            else if (rec->flags & TileSolid)
                ++n.solid;
            else if (rec->memorySlot)
                ++n.resident;
            else if (rec->swapSlot && (rec->swapSlot->flags & SlotHoldsPixels))
                ++n.swapped;
            else
                ++n.other;
        }
    return n;
}

}  // namespace tiletest
