// ConvertArea between every pair of pixel types in every dither mode,
// against the slow reference, on strip images and on a hand-built grid of
// tiles whose blocks cross the seams at odd columns; the worked cases; the
// block converters' own edges; progress and stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "blockconvert.h"
#include "clrmain.h"
#include "context.h"
#include "convert.h"
#include "convert_reference.h"
#include "engine.h"
#include "image.h"
#include "palette.h"
#include "qheap.h"
#include "tiles.h"

namespace {

using cref::Px;
using Bytes = std::vector<uint8_t>;

/* ---- engine images from reference images --------------------------------- */

// Where pixel (x, y) lies: its byte and its bit (1-bit) or nibble (4-bit) phase.
uint8_t* PixelAt(GfxImage* im, int x, int y, int* phase)
{
    // u and v are offsets from the tile's left column and its bottom bound, which BuildGrid sets
    // to the tile's lowest y. For 1-bit images the phase is the bit within the byte, and for 4-bit
    // images it is the nibble. For example, a 4-bit pixel at u = 5 lies in byte 2 with phase 1.
    ImageTile* t = TileAt(im, x, y);
    const int u = x - t->bounds.left, v = y - t->bounds.bottom;
    *phase = im->bitsPerPixel == 1 ? (u & 7) : (im->bitsPerPixel == 4 ? (u & 1) : 0);
    // The product u * bits is computed in 64 bits before dividing by 8, so a 32-bit pixel at u = 3
    // starts at byte 12 of its tile row.
    return t->data + static_cast<ptrdiff_t>(v) * t->rowBytes + (static_cast<int64_t>(u) * im->bitsPerPixel) / 8;
}

// Bits are read most significant first, so phase 0 is bit 7, and phase 0 of a 4-bit pixel is the
// high nibble. Wider pixels copy bitsPerPixel / 8 bytes, and the bytes they don't fill stay zero
// from Px{}.
Px GetPixel(GfxImage* im, int x, int y)
{
    int phase;
    const uint8_t* p = PixelAt(im, x, y, &phase);
    Px v{};
    switch (im->bitsPerPixel) {
    case 1: v[0] = (p[0] >> (7 - phase)) & 1; break;
    case 4: v[0] = phase ? (p[0] & 15) : (p[0] >> 4); break;
    default: std::memcpy(v.data(), p, static_cast<size_t>(im->bitsPerPixel / 8)); break;
    }
    return v;
}

// Only the pixel's own bit or nibble changes, so the neighbours that share its byte keep their
// values, which the checks on untouched pixels depend on.
void SetPixel(GfxImage* im, int x, int y, const Px& v)
{
    int phase;
    uint8_t* p = PixelAt(im, x, y, &phase);
    switch (im->bitsPerPixel) {
    case 1: {
        const uint8_t mask = static_cast<uint8_t>(0x80 >> phase);
        p[0] = v[0] ? (p[0] | mask) : (p[0] & ~mask);
        break;
    }
    case 4: p[0] = phase ? ((p[0] & 0xF0) | (v[0] & 15)) : ((p[0] & 0x0F) | (v[0] << 4)); break;
    default: std::memcpy(p, v.data(), static_cast<size_t>(im->bitsPerPixel / 8)); break;
    }
}

// An engine image holding a reference image's pixels: a strip, or a grid of
// tiles over storage of its own, each tile's rows apart from the others (as
// a tiled image hands its tiles out).
class Picture {
public:
    // An image whose tile size equals its whole size is allocated by the engine as a strip, with
    // paletted types taking the bit depth from the model. Any other image is built as a grid over
    // this object's own storage. If allocation fails, image_ stays null and nothing is loaded, so
    // callers must check get().
    Picture(const cref::Image& m, GfxPalette* palette)
    {
        if (m.tileWidth == m.width && m.tileHeight == m.height) {
            strip_ = m.type == IMAGE_PALETTE ? ImageAllocPaletted(palette, m.width, m.height, m.bits, 1, 0, 0,
                                                                  STORAGE_WANT_STRIP, nullptr, nullptr)
                                             : ImageAlloc(m.type, m.width, m.height, 0, 0, STORAGE_WANT_STRIP, nullptr,
                                                          nullptr);
            image_ = strip_;
        } else {
            BuildGrid(m, palette);
            image_ = &grid_;
        }
        if (image_) Load(m);
    }
    // Only strip_ comes from the engine, because the grid and its tiles live in this object's
    // members.
    ~Picture() { ImageFree(strip_); }
    // Copying is disabled because grid_.tileRows points into rows_, and rows_ points into tiles_,
    // so a copy would still refer to the original's vectors.
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    GfxImage* get() const { return image_; }
    void Load(const cref::Image& m)
    {
        for (int y = 0; y < m.height; ++y)
            for (int x = 0; x < m.width; ++x) SetPixel(image_, x, y, m.At(x, y));
    }
    // The image's pixels in a copy of the model.
    cref::Image Read(cref::Image m) const
    {
        for (int y = 0; y < m.height; ++y)
            for (int x = 0; x < m.width; ++x) m.At(x, y) = GetPixel(image_, x, y);
        return m;
    }

private:
    void BuildGrid(const cref::Image& m, GfxPalette* palette)
    {
        // Counts are rounded up, so a 20 x 8 image with 5 x 4 tiles has 4 x 2 tiles, and a 24 x 9
        // image with 8 x 3 tiles has 3 x 3 tiles.
        const int across = (m.width + m.tileWidth - 1) / m.tileWidth, down = (m.height + m.tileHeight - 1) / m.tileHeight;
        const int rowBytes = static_cast<int>(ImageRowBytesFor(m.tileWidth, m.bits));
        tiles_.assign(static_cast<size_t>(across) * down, ImageTile{});
        rows_.resize(static_cast<size_t>(down));
        // Each tile gets its own buffer, filled with 0xA5, so no tile's rows run on into a
        // neighbour's. Parts of edge tiles that lie past the image keep the filler, because Load
        // writes only pixels inside the image.
        storage_.assign(tiles_.size(), Bytes(static_cast<size_t>(rowBytes) * m.tileHeight, 0xA5));
        for (int r = 0; r < down; ++r) {
            // rows_[r] points at the first tile of tile row r, so grid_.tileRows can be indexed by
            // tile row and then by column.
            rows_[r] = &tiles_[static_cast<size_t>(r) * across];
            for (int c = 0; c < across; ++c) {
                ImageTile& t = tiles_[static_cast<size_t>(r) * across + c];
                t.data = storage_[static_cast<size_t>(r) * across + c].data();
                // Tile (c, r) covers columns c * tileWidth to (c + 1) * tileWidth - 1 and rows r *
                // tileHeight to (r + 1) * tileHeight - 1. For example, with 8 x 3 tiles, tile (1,
                // 2) covers x 8 to 15 and y 6 to 8.
                t.bounds = GfxRect{c * m.tileWidth, (r + 1) * m.tileHeight - 1, (c + 1) * m.tileWidth - 1,
                                   r * m.tileHeight};
                t.rowBytes = rowBytes;
                t.type = m.type;
            }
        }
        grid_ = GfxImage{};
        grid_.type = m.type;
        grid_.width = m.width;
        grid_.height = m.height;
        grid_.planes = 1;
        grid_.bitsPerPixel = m.bits;
        grid_.rowBytes = static_cast<int>(ImageRowBytesFor(m.width, m.bits));
        grid_.palette = palette;
        grid_.tilesAcross = across;
        grid_.tilesDown = down;
        grid_.tileWidth = m.tileWidth;
        grid_.tileHeight = m.tileHeight;
        grid_.tileRows = rows_.data();
        grid_.bounds = GfxRect{0, m.height - 1, m.width - 1, 0};
    }

    // image_ points either at strip_ or at grid_, and it is null only if the strip allocation
    // failed.
    GfxImage* image_ = nullptr;
    GfxImage* strip_ = nullptr;
    GfxImage grid_{};
    std::vector<ImageTile> tiles_;
    std::vector<ImageTile*> rows_;
    std::vector<Bytes> storage_;
};

/* ---- palettes and pixel kinds ---------------------------------------------- */

enum PaletteId { kNoPalette, kPair, kSingle, kEleven, kSixteen, kUniform, kForty, kMany, kPaletteCount };

// palette indexes the fixture's palettes_, where kNoPalette leaves the slot null.
struct Kind {
    const char* name;
    int type, bits;
    PaletteId palette;
};

// The paletted sources use kEleven at 4 bits and kMany (200 entries) at 8 bits. Randomise draws
// indices over the whole depth, so indices 11 to 15 and 200 to 255 fall past the palette's count.
const Kind kSources[] = {
    {"RGB", IMAGE_RGB, 24, kNoPalette},   {"CMYK", IMAGE_CMYK, 32, kNoPalette}, {"grey", IMAGE_GREY, 8, kNoPalette},
    {"mask", IMAGE_MASK, 8, kNoPalette},  {"bits", IMAGE_BITS, 1, kNoPalette},  {"pal1", IMAGE_PALETTE, 1, kPair},
    {"pal4", IMAGE_PALETTE, 4, kEleven},  {"pal8", IMAGE_PALETTE, 8, kMany},    {"Lab", IMAGE_LAB, 24, kNoPalette},
};

// Destinations cover more palette shapes than sources: a single entry, a sixteen-entry palette, a
// uniform 8-bit palette and a 40-entry random one. Mask is a source only.
const Kind kDestinations[] = {
    {"RGB", IMAGE_RGB, 24, kNoPalette},      {"CMYK", IMAGE_CMYK, 32, kNoPalette},
    {"grey", IMAGE_GREY, 8, kNoPalette},     {"bits", IMAGE_BITS, 1, kNoPalette},
    {"pal1", IMAGE_PALETTE, 1, kPair},       {"pal1 single", IMAGE_PALETTE, 1, kSingle},
    {"pal4", IMAGE_PALETTE, 4, kEleven},     {"pal4 sixteen", IMAGE_PALETTE, 4, kSixteen},
    {"pal8 uniform", IMAGE_PALETTE, 8, kUniform}, {"pal8", IMAGE_PALETTE, 8, kForty},
    {"Lab", IMAGE_LAB, 24, kNoPalette},
};

// Each entry takes three random bytes, and all 3 * count bytes come from rng, so a seeded
// generator gives the same palette every run.
GfxPalette* RandomPalette(std::mt19937& rng, int count)
{
    GfxPalette* p = GfxPaletteCreate(PALETTE_SIZED_A, count);
    for (int i = 0; i < 3 * count; ++i) p->entries[i] = static_cast<uint8_t>(rng());
    // A few entries grey: black (not entry 0, so that what stands for a
    // missing index shows), white and a middle grey.
    if (count >= 4) {
        // Entries 1, 2 and 3 start at bytes 3, 6 and 9. Palettes of one or two entries stay fully
        // random.
        std::memset(p->entries + 3, 0, 3);
        std::memset(p->entries + 6, 255, 3);
        std::memset(p->entries + 9, 128, 3);
    }
    return p;
}

// Random pixels of the model's type: colours a third of them grey, indices
// over the whole range of the depth (past the palette's count too).
void Randomise(cref::Image& m, std::mt19937& rng)
{
    // Indices are masked to the depth, for example 0 to 15 at 4 bits, whatever the palette's
    // count. The default branch covers RGB and Lab, with the fourth byte zero.
    for (Px& p : m.px) {
        const uint32_t r = rng();
        switch (m.type) {
        case IMAGE_BITS: p = Px{static_cast<uint8_t>(r & 1), 0, 0, 0}; break;
        case IMAGE_PALETTE: p = Px{static_cast<uint8_t>(r & ((1u << m.bits) - 1)), 0, 0, 0}; break;
        case IMAGE_GREY:
        case IMAGE_MASK: p = Px{static_cast<uint8_t>(r), 0, 0, 0}; break;
        case IMAGE_CMYK: p = Px{static_cast<uint8_t>(r), static_cast<uint8_t>(r >> 8), static_cast<uint8_t>(r >> 16), static_cast<uint8_t>(r >> 24)}; break;
        default:
            p = Px{static_cast<uint8_t>(r), static_cast<uint8_t>(r >> 8), static_cast<uint8_t>(r >> 16), 0};
            // The grey decision takes an extra draw from rng, so the whole pixel sequence depends
            // on the mix of image types created from the same generator.
            if (rng() % 3 == 0) p[1] = p[2] = p[0];
            break;
        }
    }
}

std::string PixelText(const Px& p)
{
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," + std::to_string(p[3]);
}

// The first pixel where two images differ, or "" when none does.
std::string FirstDifference(const cref::Image& got, const cref::Image& want)
{
    for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x)
            if (got.At(x, y) != want.At(x, y))
                return "pixel " + std::to_string(x) + "," + std::to_string(y) + ": got " + PixelText(got.At(x, y)) +
                       " want " + PixelText(want.At(x, y));
    return "";
}

struct Geometry {
    const char* name;
    int dw, dh, dtw, dth;   // destination size and tiles (0: a strip)
    int sw, sh, stw, sth;   // source size and tiles
    // The area is w x h pixels, placed at (x, y) in the destination and taken from (sx, sy) in the
    // source.
    int x, y, sx, sy, w, h;
};

class ConvertBlockTest : public ::testing::Test {
protected:
    // The live block count is recorded after EngineInit, so TearDown can require every block
    // allocated during the test to be freed again. The fixed seed 2024 makes the random palettes
    // the same on every run.
    void SetUp() override
    {
        ASSERT_EQ(EngineInit(), 1);
        blocks_ = QHeapLiveBlocks();
        gc = GcCreate();
        ASSERT_NE(gc, nullptr);
        std::mt19937 rng(2024);
        palettes_[kPair] = RandomPalette(rng, 2);
        palettes_[kSingle] = RandomPalette(rng, 1);
        palettes_[kEleven] = RandomPalette(rng, 11);
        palettes_[kSixteen] = GfxPaletteCreate(PALETTE_SIXTEEN, 0);
        palettes_[kUniform] = GfxPaletteCreate(PALETTE_UNIFORM, 0);
        palettes_[kForty] = RandomPalette(rng, 40);
        palettes_[kMany] = RandomPalette(rng, 200);
    }
    // Palettes and the context are freed before the block count is compared, because they were
    // allocated after it was recorded. EngineTerm comes last, after the count.
    void TearDown() override
    {
        for (GfxPalette* p : palettes_) GfxPaletteFree(p);
        GcFree(gc);
        EXPECT_EQ(QHeapLiveBlocks(), blocks_) << "blocks left behind";
        EngineTerm();
    }

    cref::Image Model(const Kind& k, int w, int h, int tileW, int tileH, std::mt19937& rng)
    {
        cref::Image m = cref::MakeImage(k.type, k.bits, palettes_[k.palette], w, h, tileW, tileH);
        Randomise(m, rng);
        return m;
    }

    // One conversion by the engine and by the reference; both results and
    // every destination pixel compared.
    void Check(const Kind& s, const Kind& d, int mode, const Geometry& g, uint32_t seed)
    {
        SCOPED_TRACE(testing::Message() << g.name << ": " << s.name << " -> " << d.name << ", mode " << mode);
        std::mt19937 rng(seed);
        cref::Image src = Model(s, g.sw, g.sh, g.stw, g.sth, rng);
        cref::Image want = Model(d, g.dw, g.dh, g.dtw, g.dth, rng);
        Picture srcPicture(src, palettes_[s.palette]);
        Picture dstPicture(want, palettes_[d.palette]);
        ASSERT_TRUE(srcPicture.get() && dstPicture.get());
        gc->ditherMode = mode;
        const int result = ConvertArea(gc, dstPicture.get(), g.x, g.y, srcPicture.get(), g.sx, g.sy, g.w, g.h);
        const int expected = cref::ConvertArea(mode, want, g.x, g.y, src, g.sx, g.sy, g.w, g.h);
        EXPECT_EQ(result, expected);
        // The context's dither mode must survive the call unchanged.
        EXPECT_EQ(gc->ditherMode, mode);
        const std::string diff = FirstDifference(dstPicture.Read(want), want);
        EXPECT_EQ(diff, "");
    }

    size_t blocks_ = 0;
    GfxContext* gc = nullptr;
    GfxPalette* palettes_[kPaletteCount] = {};
};

/* ---- every pair in every mode ----------------------------------------------- */

// Strips, and grids whose source tiles (5 x 4) cut the destination's (8 x 3)
// so that blocks start at odd columns of both; one area reaches past both images.
const Geometry kGeometries[] = {
    {"strip", 19, 7, 0, 0, 17, 6, 0, 0, 2, 1, 3, 0, 13, 5},
    {"grid", 24, 9, 8, 3, 20, 8, 5, 4, 3, 1, 2, 2, 17, 6},
    {"clipped grid", 24, 9, 8, 3, 20, 8, 5, 4, -3, 4, 9, -2, 40, 12},
};

TEST_F(ConvertBlockTest, EveryPairInEveryModeMatchesTheReference)
{
    // The seed rises with each case, so each of the 3 x 9 x 11 x 6 = 1782 checks converts
    // different data.
    uint32_t seed = 1;
    for (const Geometry& g : kGeometries)
        for (const Kind& s : kSources)
            for (const Kind& d : kDestinations)
                for (int mode = 1; mode <= 6; ++mode) Check(s, d, mode, g, seed++);
}

/* ---- worked cases ------------------------------------------------------------- */

TEST_F(ConvertBlockTest, GreyHalfToOneBitByAreaDiffusion)
{
    GfxImage* grey = ImageAlloc(IMAGE_GREY, 8, 2, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    GfxImage* bits = ImageAlloc(IMAGE_BITS, 8, 2, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    ASSERT_TRUE(grey && bits);
    ImageFillGrey(grey, 128);
    // Set, clear, set ... (v = 128, 72, 159, ...), then the opposite row.
    EXPECT_EQ(AreaGreyToBitsDiffused(nullptr, bits, 0, 0, 8, 2, grey, 0, 0), 1);
    // 0xAA is 1010 1010, and the second row is its opposite, 0101 0101.
    EXPECT_EQ(ImagePixelAddress(bits, 0, 0)[0], 0xAA);
    EXPECT_EQ(ImagePixelAddress(bits, 0, 1)[0], 0x55);
    // ConvertArea in mode 2 takes the same converter; from x = 3 only the
    // area's bits change.
    std::memset(ImagePixelAddress(bits, 0, 0), 0, static_cast<size_t>(bits->rowBytes) * 2);
    gc->ditherMode = DITHER_DIFFUSION;
    // The area is three pixels wide, starting at x = 3 in row 0. The diffusion restarts at the
    // area's first pixel, so its bits follow the first row's pattern of set, clear, set.
    EXPECT_EQ(ConvertArea(gc, bits, 3, 0, grey, 0, 0, 3, 1), 1);
    EXPECT_EQ(ImagePixelAddress(bits, 0, 0)[0], 0x14);   // 000 101 00
    ImageFree(grey);
    ImageFree(bits);
}

TEST_F(ConvertBlockTest, WhiteFirstOneBitPaletteGivesInvertedBits)
{
    GfxPalette* p = GfxPaletteCreate(PALETTE_SIZED_A, 2);
    std::memset(p->entries, 255, 3);   // entry 0 white, entry 1 black
    std::memset(p->entries + 3, 0, 3);
    // The source is a 13-pixel, 1-bit image that uses the white-first palette.
    GfxImage* src = ImageAllocPaletted(p, 13, 1, 1, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    GfxImage* dst = ImageAlloc(IMAGE_BITS, 16, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    ASSERT_TRUE(src && dst);
    ImagePixelAddress(src, 0, 0)[0] = 0xC5;
    ImagePixelAddress(src, 0, 0)[1] = 0x38;
    ImagePixelAddress(dst, 0, 0)[0] = 0x00;
    ImagePixelAddress(dst, 0, 0)[1] = 0x00;
    gc->ditherMode = DITHER_NEAREST;
    // Thirteen bits 1100 0101 0011 1 from x = 2, inverted: 00 0011 1010 1100 0 0.
    ASSERT_EQ(ConvertArea(gc, dst, 2, 0, src, 0, 0, 13, 1), 1);
    // Byte 0 holds the two untouched zeros and then six converted bits. Byte 1 holds the last
    // seven converted bits and the untouched x = 15.
    EXPECT_EQ(ImagePixelAddress(dst, 0, 0)[0], 0x0E);
    EXPECT_EQ(ImagePixelAddress(dst, 0, 0)[1], 0xB0);
    ImageFree(src);
    ImageFree(dst);
    GfxPaletteFree(p);
}

TEST_F(ConvertBlockTest, ColourHalfwayBetweenTwoEntriesTakesEntryZero)
{
    GfxPalette* p = GfxPaletteCreate(PALETTE_SIZED_A, 2);
    const uint8_t entries[6] = {0, 0, 0, 100, 100, 100};
    std::memcpy(p->entries, entries, 6);
    GfxImage* src = ImageAlloc(IMAGE_RGB, 3, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    GfxImage* dst = ImageAllocPaletted(p, 3, 1, 1, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    ASSERT_TRUE(src && dst);
    const uint8_t colours[9] = {50, 50, 50, 51, 50, 50, 49, 50, 50};   // halfway, nearer one, nearer zero
    std::memcpy(ImagePixelAddress(src, 0, 0), colours, 9);
    ImagePixelAddress(dst, 0, 0)[0] = 0xFF;
    gc->ditherMode = DITHER_NEAREST;
    // The first colour is equally far from both entries, and the expected result shows such a tie
    // going to the lower index.
    ASSERT_EQ(ConvertArea(gc, dst, 0, 0, src, 0, 0, 3, 1), 1);
    EXPECT_EQ(ImagePixelAddress(dst, 0, 0)[0], 0x5F);   // 0 1 0, the other bits kept
    ImageFree(src);
    ImageFree(dst);
    GfxPaletteFree(p);
}

TEST_F(ConvertBlockTest, FourBitCustomPaletteHasAnInverseMapOnlyForTheCall)
{
    GfxPalette* p = GfxPaletteCreate(PALETTE_SIZED_A, 3);
    const uint8_t entries[9] = {0, 0, 255, 0, 255, 0, 255, 0, 0};   // red, green, blue
    std::memcpy(p->entries, entries, 9);
    GfxImage* src = ImageAlloc(IMAGE_RGB, 4, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    // The 6-pixel, 4-bit destination takes 4 converted pixels from x = 1, so the converted nibbles
    // run from the low nibble of byte 0 to the high nibble of byte 2.
    GfxImage* dst = ImageAllocPaletted(p, 6, 1, 4, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    ASSERT_TRUE(src && dst);
    // Pixels are stored blue first, so the palette's entries are red (0), green (1) and blue (2).
    // The four colours therefore map to 2, 0, 1 and 2, which, between the kept nibbles E and E,
    // gives E2 01 2E.
    const uint8_t colours[12] = {200, 10, 10, 10, 10, 200, 10, 200, 10, 250, 0, 5};   // blue, red, green, blue
    std::memcpy(ImagePixelAddress(src, 0, 0), colours, 12);
    std::memset(ImagePixelAddress(dst, 0, 0), 0xEE, 3);
    // mapKind is 0 before the call and must still be 0, with no inverseMap, afterwards. Any map
    // the conversion needs exists only while the call runs.
    ASSERT_EQ(p->mapKind, 0);
    gc->ditherMode = DITHER_NEAREST;
    // From the odd x = 1: the high nibble of the first byte and the low one of the third stay.
    ASSERT_EQ(ConvertArea(gc, dst, 1, 0, src, 0, 0, 4, 1), 1);
    EXPECT_EQ(Bytes(ImagePixelAddress(dst, 0, 0), ImagePixelAddress(dst, 0, 0) + 3), (Bytes{0xE2, 0x01, 0x2E}));
    EXPECT_EQ(p->mapKind, 0);
    EXPECT_EQ(p->inverseMap, nullptr);
    ImageFree(src);
    ImageFree(dst);
    GfxPaletteFree(p);
}

TEST_F(ConvertBlockTest, WithoutColourManagementLabAndCmykFollowTheBuiltInRules)
{
    // L*a*b* to colour: the bytes as they are.
    GfxImage* lab = ImageAlloc(IMAGE_LAB, 2, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    GfxImage* rgb = ImageAlloc(IMAGE_RGB, 2, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    ASSERT_TRUE(lab && rgb);
    const uint8_t labBytes[6] = {90, 140, 30, 0, 255, 128};
    std::memcpy(ImagePixelAddress(lab, 0, 0), labBytes, 6);
    ASSERT_EQ(ConvertArea(gc, rgb, 0, 0, lab, 0, 0, 2, 1), 1);
    EXPECT_EQ(Bytes(ImagePixelAddress(rgb, 0, 0), ImagePixelAddress(rgb, 0, 0) + 6), Bytes(labBytes, labBytes + 6));
    // CMYK to grey: each channel 255 - min(255, ink + K), then the grey formula.
    const struct { uint8_t c, m, y, k, grey; } cases[] = {
        {0, 100, 200, 30, 145},   // B 25, G 125, R 225
        {10, 20, 30, 240, 1},     // B 0, G 0, R 5
        {200, 200, 200, 200, 0},
        {0, 0, 0, 0, 255},
    };
    GfxImage* cmyk = ImageAlloc(IMAGE_CMYK, 4, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    GfxImage* grey = ImageAlloc(IMAGE_GREY, 4, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    ASSERT_TRUE(cmyk && grey);
    for (int i = 0; i < 4; ++i) {
        const uint8_t px[4] = {cases[i].c, cases[i].m, cases[i].y, cases[i].k};
        std::memcpy(ImagePixelAddress(cmyk, i, 0), px, 4);
    }
    ASSERT_EQ(ConvertArea(gc, grey, 0, 0, cmyk, 0, 0, 4, 1), 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ImagePixelAddress(grey, i, 0)[0], cases[i].grey) << i;
    ImageFree(lab);
    ImageFree(rgb);
    ImageFree(cmyk);
    ImageFree(grey);
}

// Colour to an 8-bit palette in mode 2 is one serpentine pass over the
// whole area: on a grid the errors cross the tile seams, and row 0 carries
// 7/16 of the error two pixels back.
TEST_F(ConvertBlockTest, ColourToPaletteByDiffusionGoesThroughTheAreaConverter)
{
    GfxPalette* bw = GfxPaletteCreate(PALETTE_SIZED_A, 2);
    std::memset(bw->entries, 0, 3);
    std::memset(bw->entries + 3, 255, 3);
    GfxImage* grey = ImageAlloc(IMAGE_GREY, 4, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    GfxImage* rgb = ImageAlloc(IMAGE_RGB, 4, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    // The destination is 8-bit paletted, with black as entry 0 and white as entry 1.
    GfxImage* dst = ImageAllocPaletted(bw, 4, 1, 8, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    ASSERT_TRUE(grey && rgb && dst);
    ImageFillGrey(grey, 100);
    ImageFillGrey(rgb, 100);
    // v = 100, 100, (1600 + 7 x 100) / 16 = 143, 143.
    ASSERT_EQ(AreaGreyToIndexDiffused(nullptr, dst, 0, 0, 4, 1, grey, 0, 0), 1);
    // 100 lies nearer black and 143 nearer white, which gives indices 0, 0, 1 and 1.
    EXPECT_EQ(Bytes(ImagePixelAddress(dst, 0, 0), ImagePixelAddress(dst, 0, 0) + 4), (Bytes{0, 0, 1, 1}));
    // Filling with 7, which is not a valid index of this palette, makes any byte the next call
    // leaves unwritten show up.
    std::memset(ImagePixelAddress(dst, 0, 0), 7, 4);
    gc->ditherMode = DITHER_DIFFUSION;
    // The RGB image filled with grey 100 must give the same indices through ConvertArea in
    // diffusion mode as the grey converter gave directly.
    ASSERT_EQ(ConvertArea(gc, dst, 0, 0, rgb, 0, 0, 4, 1), 1);
    EXPECT_EQ(Bytes(ImagePixelAddress(dst, 0, 0), ImagePixelAddress(dst, 0, 0) + 4), (Bytes{0, 0, 1, 1}));
    ImageFree(grey);
    ImageFree(rgb);
    ImageFree(dst);

    // On a grid: the same pixels as the area converter on a strip.
    std::mt19937 rng(77);
    const Kind colour = {"RGB", IMAGE_RGB, 24, kNoPalette};
    const Kind pal8 = {"pal8", IMAGE_PALETTE, 8, kForty};
    cref::Image srcModel = Model(colour, 20, 8, 5, 4, rng);
    cref::Image gridModel = Model(pal8, 24, 9, 8, 3, rng);
    // The strip model is a copy of the grid model with its tile size set to the whole image.
    // Picture therefore allocates a strip with the same starting pixels.
    cref::Image stripModel = gridModel;
    stripModel.tileWidth = stripModel.width;
    stripModel.tileHeight = stripModel.height;
    Picture src(srcModel, nullptr), onGrid(gridModel, palettes_[kForty]), onStrip(stripModel, palettes_[kForty]);
    // The area matches the "grid" geometry, so errors must cross the destination's seams at 8 and
    // 16 exactly as they flow along the strip's continuous rows.
    ASSERT_EQ(ConvertArea(gc, onGrid.get(), 3, 1, src.get(), 2, 2, 17, 6), 1);
    ASSERT_EQ(AreaBgrToIndexDiffused(nullptr, onStrip.get(), 3, 1, 17, 6, src.get(), 2, 2), 1);
    EXPECT_EQ(FirstDifference(onGrid.Read(gridModel), onStrip.Read(stripModel)), "");
    GfxPaletteFree(bw);
}

/* ---- faults mended -------------------------------------------------------------- */

// A palette-to-palette conversion gives the context its dither mode back:
// the next conversion with it still dithers.
TEST_F(ConvertBlockTest, PaletteToPaletteLeavesTheContextsModeAlone)
{
    GfxImage* p8 = ImageAlloc(IMAGE_PAL8, 16, 4, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    GfxImage* p4 = ImageAlloc(IMAGE_PAL4, 16, 4, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    GfxImage* grey = ImageAlloc(IMAGE_GREY, 16, 4, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    GfxImage* bits = ImageAlloc(IMAGE_BITS, 16, 4, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    ASSERT_TRUE(p8 && p4 && grey && bits);
    ImageFillGrey(grey, 100);
    gc->ditherMode = DITHER_ORDERED;
    // The palette-to-palette conversion runs first, and the grey-to-bits conversion that follows
    // must still see ordered dithering.
    ASSERT_EQ(ConvertArea(gc, p4, 0, 0, p8, 0, 0, 16, 4), 1);
    EXPECT_EQ(gc->ditherMode, DITHER_ORDERED);
    ASSERT_EQ(ConvertArea(gc, bits, 0, 0, grey, 0, 0, 16, 4), 1);
    // Ordered: some bits of grey 100 set (a threshold would leave none).
    int set = 0;
    for (int y = 0; y < 4; ++y)
        for (int i = 0; i < 2; ++i)
            for (uint8_t b = ImagePixelAddress(bits, 0, y)[i]; b; b &= b - 1) ++set;
    EXPECT_EQ(set, 26);   // Bayer cells below 25 (4 x cell < 100) in rows 0-3: 13 in every 8 columns
    ImageFree(p8);
    ImageFree(p4);
    ImageFree(grey);
    ImageFree(bits);
}

// Indices a palette lacks read as black through every table of a block.
TEST_F(ConvertBlockTest, IndicesPastThePalettesCountAreBlack)
{
    GfxPalette* five = GfxPaletteCreate(PALETTE_SIZED_A, 5);
    // All fifteen bytes are 200, so each of the five entries is the same light grey.
    for (int i = 0; i < 15; ++i) five->entries[i] = 200;   // five light greys
    GfxPalette* target = GfxPaletteCreate(PALETTE_SIZED_A, 3);
    const uint8_t entries[9] = {255, 255, 255, 10, 10, 10, 0, 0, 200};   // white, near black, red
    std::memcpy(target->entries, entries, 9);
    GfxImage* src = ImageAllocPaletted(five, 4, 1, 4, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    ASSERT_NE(src, nullptr);
    ImagePixelAddress(src, 0, 0)[0] = 0x4C;   // entry 4, index 12
    ImagePixelAddress(src, 0, 0)[1] = 0xF1;   // index 15, entry 1
    // Grey 200 separates to K 55 with no colour ink, and black to K 255. In the target palette,
    // 200 is nearest white (entry 0). The 4-bit case packs the indices 0, 1, 1 and 0 as 0x01,
    // 0x10.
    const struct { int type; GfxPalette* palette; int bits; Bytes want; } cases[] = {
        {IMAGE_GREY, nullptr, 8, {200, 0, 0, 200}},
        {IMAGE_BITS, nullptr, 1, {0x90}},                      // 1 0 0 1
        {IMAGE_RGB, nullptr, 24, {200, 200, 200, 0, 0, 0, 0, 0, 0, 200, 200, 200}},
        {IMAGE_CMYK, nullptr, 32, {0, 0, 0, 55, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 55}},
        {IMAGE_PALETTE, target, 8, {0, 1, 1, 0}},              // black's nearest: entry 1
        {IMAGE_PALETTE, target, 4, {0x01, 0x10}},
    };
    gc->ditherMode = DITHER_NEAREST;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " bits " << c.bits);
        GfxImage* dst = c.palette ? ImageAllocPaletted(c.palette, 4, 1, c.bits, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr)
                                  : ImageAlloc(c.type, 4, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
        ASSERT_NE(dst, nullptr);
        // The destination row is zeroed so that its bytes start from a known value before each
        // case.
        std::memset(ImagePixelAddress(dst, 0, 0), 0, static_cast<size_t>(dst->rowBytes));
        ASSERT_EQ(ConvertArea(gc, dst, 0, 0, src, 0, 0, 4, 1), 1);
        const uint8_t* p = ImagePixelAddress(dst, 0, 0);
        EXPECT_EQ(Bytes(p, p + c.want.size()), c.want);
        ImageFree(dst);
    }
    ImageFree(src);
    GfxPaletteFree(five);
    GfxPaletteFree(target);
}

// A pair the merge would have to finish on a 1 or 4-bit palette image fails
// and writes nothing.
TEST_F(ConvertBlockTest, ConversionsThatWriteNothingFail)
{
    GfxPalette* custom = GfxPaletteCreate(PALETTE_SIZED_A, 6);
    for (int i = 0; i < 18; ++i) custom->entries[i] = static_cast<uint8_t>(i * 14);
    const struct { int srcType; int bits; int mode; } cases[] = {
        {IMAGE_RGB, 4, DITHER_ORDERED}, {IMAGE_GREY, 4, DITHER_ORDERED}, {IMAGE_RGB, 4, DITHER_CLUSTERED4},
        {IMAGE_GREY, 4, DITHER_DIFFUSION}, {IMAGE_RGB, 1, DITHER_DIFFUSION}, {IMAGE_GREY, 1, DITHER_STANDARD16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.srcType << " -> " << c.bits << "-bit, mode " << c.mode);
        // The 4-bit cases use the six-entry custom palette, and the 1-bit cases use a PALETTE_BW
        // palette created and freed in each pass. two stays null when it isn't needed.
        GfxPalette* p = c.bits == 4 ? custom : nullptr;
        GfxPalette* two = nullptr;
        if (!p) {
            two = GfxPaletteCreate(PALETTE_BW, 0);
            p = two;
        }
        GfxImage* src = ImageAlloc(c.srcType, 8, 2, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
        GfxImage* dst = ImageAllocPaletted(p, 8, 2, c.bits, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
        ASSERT_TRUE(src && dst);
        // The source is filled with 77 and the destination with 0x5A. Row 1 still holding 0x5A
        // after the call shows that nothing was written.
        std::memset(ImagePixelAddress(src, 0, 0), 77, static_cast<size_t>(src->rowBytes) * 2);
        std::memset(ImagePixelAddress(dst, 0, 0), 0x5A, static_cast<size_t>(dst->rowBytes) * 2);
        gc->ditherMode = c.mode;
        EXPECT_EQ(ConvertArea(gc, dst, 0, 0, src, 0, 0, 8, 2), 0);
        EXPECT_EQ(ImagePixelAddress(dst, 0, 1)[0], 0x5A);
        ImageFree(src);
        ImageFree(dst);
        GfxPaletteFree(two);
    }
    GfxPaletteFree(custom);
}

/* ---- BlockConvert and the block converters on their own -------------------------- */

TEST_F(ConvertBlockTest, BlockConvertChecksTheBlockAndTakesNoContext)
{
    GfxImage* rgb = ImageAlloc(IMAGE_RGB, 6, 3, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    GfxImage* cmyk = ImageAlloc(IMAGE_CMYK, 6, 3, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    ASSERT_TRUE(rgb && cmyk);
    // A strip image has one tile, so the tile at (0, 0) covers the whole 6 x 3 image for both
    // images.
    ImageTile* s = TileAt(rgb, 0, 0);
    ImageTile* d = TileAt(cmyk, 0, 0);
    ImageFillGrey(rgb, 40);
    ImageFillGrey(cmyk, 9);
    // The area must fit inside both tiles. 2 + 5 = 7 columns and 1 + 3 = 4 rows go past the 6 x 3
    // images and fail, as do negative origins and widths, while a width of 0 succeeds.
    const struct { int dx, dy, sx, sy, w, h, result; } cases[] = {
        {0, 0, 0, 0, 6, 3, 1}, {1, 1, 0, 0, 5, 2, 1}, {0, 0, 0, 0, 0, 3, 1},  {2, 0, 0, 0, 5, 3, 0},
        {0, 0, 0, 1, 6, 3, 0}, {-1, 0, 0, 0, 2, 2, 0}, {0, 0, 0, 0, -1, 1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BlockConvert(nullptr, cmyk, d, c.dx, c.dy, rgb, s, c.sx, c.sy, c.w, c.h), c.result)
            << c.dx << "," << c.dy << " " << c.sx << "," << c.sy << " " << c.w << "x" << c.h;
    // Grey 40 separated: K = 215 and no colour ink.
    EXPECT_EQ(Bytes(ImagePixelAddress(cmyk, 5, 2), ImagePixelAddress(cmyk, 5, 2) + 4), (Bytes{0, 0, 0, 215}));
    // A null destination image or a null source tile also makes BlockConvert return 0.
    EXPECT_EQ(BlockConvert(nullptr, nullptr, d, 0, 0, rgb, s, 0, 0, 1, 1), 0);
    EXPECT_EQ(BlockConvert(nullptr, cmyk, d, 0, 0, rgb, nullptr, 0, 0, 1, 1), 0);
    ImageFree(rgb);
    ImageFree(cmyk);
}

TEST_F(ConvertBlockTest, IndexMapConvertersWriteOnlyTheirRun)
{
    // Four rows of pixels from bit 5 (1-bit) or the low nibble (4-bit) into
    // rows from bit 3 or the low nibble, between canaries.
    uint8_t src[4][16];
    // The source bytes follow a fixed arithmetic sequence, so every run checks the same bits.
    for (int i = 0; i < 64; ++i) (&src[0][0])[i] = static_cast<uint8_t>(i * 149 + 37);
    uint8_t map16[16], map256[256];
    for (int i = 0; i < 16; ++i) map16[i] = static_cast<uint8_t>((i * 7 + 3) & 15);
    for (int i = 0; i < 256; ++i) map256[i] = static_cast<uint8_t>((i * 13 + 5) & 15);
    // Entry 0 of map16 and entry 0x12 of map256 are set to zero, so these source values map to
    // zero.
    map16[0] = 0;
    map256[0x12] = 0;
    enum Op { kCopy, kInvert, kSet, kClear, kBitsTo4, kBitsTo8, kNibbles, kBytes };
    const struct { const char* name; Op op; int srcBits, dstBits; } cases[] = {
        {"bits copied", kCopy, 1, 1},        {"bits inverted", kInvert, 1, 1},   {"bits set", kSet, 1, 1},
        {"bits cleared", kClear, 1, 1},      {"bits to nibbles", kBitsTo4, 1, 4}, {"bits to bytes", kBitsTo8, 1, 8},
        {"nibbles to bits", kNibbles, 4, 1}, {"nibbles to bytes", kNibbles, 4, 8}, {"nibbles to nibbles", kNibbles, 4, 4},
        {"bytes to bits", kBytes, 8, 1},     {"bytes to nibbles", kBytes, 8, 4},
    };
    auto read = [](const uint8_t* row, int bits, int i) -> int {
        if (bits == 1) return (row[i / 8] >> (7 - i % 8)) & 1;
        if (bits == 4) return i % 2 ? row[i / 2] & 15 : row[i / 2] >> 4;
        return row[i];
    };
    // low holds each map16 value in the low nibble, and high holds it shifted into the high
    // nibble. BlockIndex4ToIndex4 receives both tables, one for each nibble position of the
    // destination.
    uint8_t low[16], high[16];
    for (int i = 0; i < 16; ++i) {
        low[i] = map16[i];
        high[i] = static_cast<uint8_t>(map16[i] << 4);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int width = 11;
        // Runs start mid-byte: at bit 5 or bit 3 for 1-bit rows, and at the low nibble (pixel 1)
        // for 4-bit rows.
        const int srcStart = c.srcBits == 1 ? 5 : (c.srcBits == 4 ? 1 : 0);
        const int dstStart = c.dstBits == 1 ? 3 : (c.dstBits == 4 ? 1 : 0);
        uint8_t dst[4][16];
        std::memset(dst, 0x96, sizeof dst);
        // The context is null, and both buffers are rows of 16 bytes. The run is 11 pixels wide
        // over 4 rows, starting at dstStart and srcStart.
        const BlockRows b{nullptr, &dst[0][0], 16, dstStart, &src[0][0], 16, srcStart, width, 4};
        int result = 0;
        switch (c.op) {
        // The expectations below show BlockBitsToBitsMapped's two values as the outputs for a 0
        // source bit and a 1 source bit, so (0, 1) copies, (1, 0) inverts, and equal values set or
        // clear.
        case kCopy: result = BlockBitsToBitsMapped(&b, 0, 1); break;
        case kInvert: result = BlockBitsToBitsMapped(&b, 1, 0); break;
        case kSet: result = BlockBitsToBitsMapped(&b, 1, 1); break;
        case kClear: result = BlockBitsToBitsMapped(&b, 0, 0); break;
        // A 0 bit becomes 9 and a 1 bit becomes 6. In the 8-bit case, 0 becomes 17 and 1 becomes
        // 200.
        case kBitsTo4: result = BlockBitsToIndex4(&b, 9, 6); break;
        case kBitsTo8: result = BlockBitsToIndex8(&b, 17, 200); break;
        case kNibbles:
            result = c.dstBits == 1   ? BlockIndex4ToBits(&b, map16)
                     : c.dstBits == 4 ? BlockIndex4ToIndex4(&b, low, high)
                                      : BlockIndex4ToIndex8(&b, map16);
            break;
        case kBytes: result = c.dstBits == 1 ? BlockIndex8ToBits(&b, map256) : BlockIndex8ToIndex4(&b, map256); break;
        }
        ASSERT_EQ(result, 1);
        uint8_t canary[16];
        std::memset(canary, 0x96, sizeof canary);
        // Every pixel of each 16-byte destination row is checked. Pixels outside the run must
        // still read as the 0x96 canary. Pixels inside it must hold the expected value for the
        // source pixel at the same offset into the run. Conversions to bits set a bit wherever the
        // map entry is non-zero.
        for (int y = 0; y < 4; ++y)
            for (int i = 0; i < 16 * 8 / c.dstBits; ++i) {
                const int k = i - dstStart;
                int want = read(canary, c.dstBits, i);
                if (k >= 0 && k < width) {
                    const int v = read(src[y], c.srcBits, srcStart + k);
                    switch (c.op) {
                    case kCopy: want = v; break;
                    case kInvert: want = !v; break;
                    case kSet: want = 1; break;
                    case kClear: want = 0; break;
                    case kBitsTo4: want = v ? 6 : 9; break;
                    case kBitsTo8: want = v ? 200 : 17; break;
                    case kNibbles: want = c.dstBits == 1 ? map16[v] != 0 : map16[v]; break;
                    case kBytes: want = c.dstBits == 1 ? map256[v] != 0 : map256[v]; break;
                    }
                }
                ASSERT_EQ(read(dst[y], c.dstBits, i), want) << "row " << y << " pixel " << i;
            }
    }
}

TEST_F(ConvertBlockTest, ColourManagedBlocksReportOnceAndLabToGreyStopsBeforeWriting)
{
    struct Log {
        int calls = 0;
        int answer = 1;
    } log;
    // A lambda with no captures converts to the plain function pointer that progress holds, and
    // Log reaches it through progressData.
    gc->progress = [](int done, int total, void* data) {
        auto* l = static_cast<Log*>(data);
        ++l->calls;
        EXPECT_EQ(done, 1);
        EXPECT_EQ(total, 1);
        return l->answer;
    };
    gc->progressData = &log;
    uint8_t src[2][12], dst[2][8];
    for (int i = 0; i < 24; ++i) (&src[0][0])[i] = static_cast<uint8_t>(i * 11);
    struct Case { const char* name; int (*fn)(const BlockRows*); bool writesBeforeStop; };
    const Case cases[] = {
        {"CMYK to grey", BlockCmykToGrey, true}, {"Lab to grey", BlockLabToGrey, false},
        {"CMYK to colour", BlockCmykToBgr, true}, {"grey to CMYK", BlockGreyToCmyk, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int answer : {1, 0}) {
            std::memset(dst, 0xEE, sizeof dst);
            log.calls = 0;
            log.answer = answer;
            // The context is gc, destination rows are 8 bytes and source rows 12 bytes, and each
            // block is 2 pixels wide by 2 rows.
            BlockRows b{gc, &dst[0][0], 8, 0, &src[0][0], 12, 0, 2, 2};
            // Each converter must report exactly once, as 1 of 1, and return the callback's
            // answer. Lab to grey is the only one that writes nothing when told to stop, while the
            // others have already written their rows.
            EXPECT_EQ(c.fn(&b), answer);
            EXPECT_EQ(log.calls, 1);
            // The check looks at the second row, because a converter that stopped before writing
            // leaves it at 0xEE.
            const bool written = dst[1][0] != 0xEE || dst[1][1] != 0xEE;
            EXPECT_EQ(written, answer == 1 || c.writesBeforeStop) << "answer " << answer;
        }
    }
    gc->progress = nullptr;
}

/* ---- progress across tiles ---------------------------------------------------------- */

struct Reports {
    std::vector<std::pair<int, int>> seen;
    // The default of -1 matches no report index, so every report is answered with 1.
    int stopAt = -1;   // the report (counted from 0) answered with 0
};

int Record(int done, int total, void* data)
{
    auto* r = static_cast<Reports*>(data);
    r->seen.emplace_back(done, total);
    // Only the report whose 0-based index equals stopAt gets 0, and every other report gets 1.
    return static_cast<int>(r->seen.size()) - 1 == r->stopAt ? 0 : 1;
}

TEST_F(ConvertBlockTest, CmykToOneBitReportsThreeFifthsAfterTheGreyStep)
{
    GfxImage* cmyk = ImageAlloc(IMAGE_CMYK, 40, 40, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    GfxImage* bits = ImageAlloc(IMAGE_BITS, 40, 40, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    ASSERT_TRUE(cmyk && bits);
    Reports r;
    gc->progress = Record;
    gc->progressData = &r;
    gc->ditherMode = DITHER_ORDERED;
    ASSERT_EQ(ConvertArea(gc, bits, 0, 0, cmyk, 0, 0, 40, 40), 1);
    ASSERT_GE(r.seen.size(), 2u);
    // One tile: the block's span is the whole; 3/5 of its 128 units is 76.
    EXPECT_EQ(r.seen[0], std::make_pair(76, 128));
    // Each later report must not go backwards, must lie past the grey step's 76 and must not
    // exceed the total.
    for (size_t i = 1; i < r.seen.size(); ++i) {
        EXPECT_GE(r.seen[i].first, r.seen[i - 1].first);
        EXPECT_GT(r.seen[i].first, 76);
        EXPECT_LE(r.seen[i].first, 128);
    }
    EXPECT_EQ(gc->progress, Record);   // every span closed
    EXPECT_EQ(gc->progressData, &r);
    gc->progress = nullptr;
    ImageFree(cmyk);
    ImageFree(bits);
}

TEST_F(ConvertBlockTest, AStopEndsTheWalkWithEverySpanClosed)
{
    std::mt19937 rng(5);
    const Kind colour = {"RGB", IMAGE_RGB, 24, kNoPalette};
    const Kind bits = {"bits", IMAGE_BITS, 1, kNoPalette};
    const Kind grey = {"grey", IMAGE_GREY, 8, kNoPalette};
    // The three cases stop in three different paths, so each of them must leave the context's
    // progress fields in place.
    const struct { const Kind* s; const Kind* d; int mode; } cases[] = {
        {&colour, &bits, DITHER_CLUSTERED8},   // block by block
        {&grey, &bits, DITHER_DIFFUSION},      // the whole area at once
        {&colour, &grey, DITHER_ORDERED},      // the merge
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.s->name << " -> " << c.d->name << " mode " << c.mode);
        cref::Image srcModel = Model(*c.s, 40, 44, 10, 11, rng);
        cref::Image dstModel = Model(*c.d, 48, 45, 16, 15, rng);
        Picture src(srcModel, nullptr), dst(dstModel, nullptr);
        Reports all;
        gc->progress = Record;
        gc->progressData = &all;
        gc->ditherMode = c.mode;
        ASSERT_EQ(ConvertArea(gc, dst.get(), 3, 1, src.get(), 2, 2, 40, 40), 1);
        ASSERT_GE(all.seen.size(), 3u);
        // A full run's last report has done equal to total.
        EXPECT_EQ(all.seen.back().first, all.seen.back().second);
        // Stopped at the third report: 0, and the context as it was.
        dst.Load(dstModel);
        Reports stopped;
        stopped.stopAt = 2;
        gc->progressData = &stopped;
        EXPECT_EQ(ConvertArea(gc, dst.get(), 3, 1, src.get(), 2, 2, 40, 40), 0);
        // Exactly three reports means none came after the one answered with 0.
        EXPECT_EQ(stopped.seen.size(), 3u);
        EXPECT_EQ(gc->progress, Record);
        EXPECT_EQ(gc->progressData, &stopped);
        // Something was written before the stop, not everything.
        const cref::Image partial = dst.Read(dstModel);
        EXPECT_NE(FirstDifference(partial, dstModel), "");
        cref::Image full = dstModel;
        cref::ConvertArea(c.mode, full, 3, 1, srcModel, 2, 2, 40, 40);
        EXPECT_NE(FirstDifference(partial, full), "");
    }
    gc->progress = nullptr;
}

}  // namespace
