/*
 * Gives the drawing tests images that are either ordinary strip allocations or a hand-built
 * GfxImage over a grid of tiles, each tile its own byte block with guard bytes and padded rows.
 * Pixel access for every layout goes through Locate, which finds the tile with TileAt and turns
 * (x, y) into a byte address and bit offset; PixelValue, SetPixelValue and through them Get, Set,
 * Fill and Values all rest on it. For tiled images BuildGrid must run once the blocks are in
 * place, since the tiles point into blocks_ and the image into rows_, all owned by the TestImage.
 * Raw exposes every owned byte so writes into guards or padding show up.
 */
#include "draw_support.h"

#include <algorithm>
#include <cstring>

#include "palette.h"
#include "tiles.h"

namespace draw {

namespace {

// Every block byte starts as kCanary. kGuard bytes sit before and after each tile's rows, and
// kRowPad bytes end every row, so a write outside a pixel changes a byte that Raw reports.
constexpr uint8_t kCanary = 0xA5;
constexpr int kGuard = 16;
constexpr int kRowPad = 3;

// Address and bit offset of pixel (x, y) in its tile.
uint8_t* Locate(const GfxImage* im, int x, int y, int* bit)
{
    // Rows and columns count from the tile's bottom-left corner. At 4 bits per pixel, with x three
    // past the tile's left edge, b is 12, giving byte 1 and bit 4. With no tile or no tile data it
    // returns null, which callers treat as outside.
    ImageTile* t = TileAt(im, x, y);
    if (!t || !t->data) return nullptr;
    const int64_t b = static_cast<int64_t>(x - t->bounds.left) * im->bitsPerPixel;
    *bit = static_cast<int>(b % 8);
    return t->data + static_cast<intptr_t>(y - t->bounds.bottom) * t->rowBytes + b / 8;
}

GfxPalette* PaletteFor(int bits)
{
    switch (bits) {
    case 1: return GfxPaletteCreate(PALETTE_BW, 0);
    case 4: return GfxPaletteCreate(PALETTE_SIXTEEN, 0);
    case 8: return GfxPaletteCreate(PALETTE_GREY, 0);
    default: return GfxPaletteCreate(PALETTE_SIZED_A, 4);
    }
}

}  // namespace

uint32_t PixelValue(const GfxImage* im, int x, int y)
{
    int bit = 0;
    const uint8_t* p = Locate(im, x, y, &bit);
    // A location without a tile reads as 0xFFFFFFFF, a value no pixel under 32 bits can hold.
    if (!p) return 0xFFFFFFFFu;
    const int bits = im->bitsPerPixel;
    // Sub-byte pixels are packed from the high bit down: at 1 bit and bit 0 the shift is 7, and at
    // 4 bits and bit 4 it is 0, the low nibble. Wider pixels are read little-endian, three bytes
    // for 24 bits.
    if (bits < 8) return (p[0] >> (8 - bits - bit)) & ((1u << bits) - 1);
    uint32_t v = 0;
    for (int k = 0; k < bits / 8; ++k) v |= static_cast<uint32_t>(p[k]) << (8 * k);
    return v;
}

void SetPixelValue(GfxImage* im, int x, int y, uint32_t value)
{
    int bit = 0;
    uint8_t* p = Locate(im, x, y, &bit);
    if (!p) return;
    const int bits = im->bitsPerPixel;
    if (bits < 8) {
        const int shift = 8 - bits - bit;
        // Only the pixel's own bits change, and value bits beyond the pixel width fall outside the
        // mask, so 0x1F written at 4 bits stores 0xF.
        const uint8_t m = static_cast<uint8_t>(((1u << bits) - 1) << shift);
        p[0] = static_cast<uint8_t>((p[0] & ~m) | ((value << shift) & m));
        return;
    }
    for (int k = 0; k < bits / 8; ++k) p[k] = static_cast<uint8_t>(value >> (8 * k));
}

TestImage::TestImage(int type, int bits, int width, int height, int tileWidth, int tileHeight)
    : type_(type), bits_(bits), tileWidth_(tileWidth), tileHeight_(tileHeight)
{
    // Strip images come from the library allocator. The borrowed flag is cleared so that ImageFree
    // releases the palette with the image, and the palette is freed here only when allocation
    // failed.
    if (!tiled()) {
        if (type == IMAGE_PALETTE) {
            GfxPalette* palette = PaletteFor(bits);
            image_ = ImageAllocPaletted(palette, width, height, bits, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
            if (image_)
                image_->flags &= ~IMAGE_PALETTE_BORROWED;  // the image frees it
            else
                GfxPaletteFree(palette);
        } else {
            image_ = ImageAlloc(type, width, height, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
        }
        return;
    }
    grid_.type = type;
    grid_.width = width;
    grid_.height = height;
    grid_.planes = 1;
    grid_.bitsPerPixel = bits;
    grid_.rowBytes = static_cast<int32_t>(ImageRowBytesFor(width, bits));
    grid_.tileWidth = tileWidth;
    grid_.tileHeight = tileHeight;
    // Tile counts round up: width 10 with tiles 4 wide gives 3 columns, the last only 2 pixels
    // wide.
    grid_.tilesAcross = (width + tileWidth - 1) / tileWidth;
    grid_.tilesDown = (height + tileHeight - 1) / tileHeight;
    grid_.bounds = {0, height - 1, width - 1, 0};
    grid_.maskRect = grid_.bounds;
    grid_.runMaskRect = grid_.bounds;
    grid_.storageKind = STORAGE_TILED;
    grid_.palette = type == IMAGE_PALETTE ? PaletteFor(bits) : nullptr;
    // Row stride of a tile: 4 pixels at 1 bit round up to 1 byte, and kRowPad brings it to 4.
    stride_ = (tileWidth * bits + 7) / 8 + kRowPad;
    blocks_.assign(static_cast<size_t>(grid_.tilesAcross * grid_.tilesDown),
                   std::vector<uint8_t>(static_cast<size_t>(2 * kGuard + stride_ * tileHeight), kCanary));
    BuildGrid();
}

// The member-wise copy leaves grid_ pointing at the other image's tile rows, so BuildGrid
// re-points everything at this copy's blocks; it also resets cacheRecord, so tiles broken in the
// source are whole in the copy. The palette is copied so each destructor frees its own.
TestImage::TestImage(const TestImage& other)
    : type_(other.type_), bits_(other.bits_), tileWidth_(other.tileWidth_), tileHeight_(other.tileHeight_),
      stride_(other.stride_), grid_(other.grid_), blocks_(other.blocks_)
{
    if (!tiled()) {
        image_ = ImageDuplicate(other.image_);
        // The strip's bytes are copied explicitly after ImageDuplicate.
        if (image_ && other.image_->byteSize)
            std::memcpy(image_->tileRows[0]->data, other.image_->tileRows[0]->data,
                        static_cast<size_t>(other.image_->byteSize));
        return;
    }
    grid_.palette = other.grid_.palette ? GfxPaletteCopy(other.grid_.palette) : nullptr;
    BuildGrid();
}

TestImage::~TestImage()
{
    // Tiled images own their blocks through the vectors, so only the palette needs freeing here.
    if (!tiled()) {
        ImageFree(image_);
        return;
    }
    GfxPaletteFree(grid_.palette);
}

void TestImage::BuildGrid()
{
    // Rebuilds every tile descriptor from scratch, with tile data starting kGuard bytes into its
    // block. Bounds clip the last column and row: width 10 with tiles 4 wide gives column 2 left
    // 8, right 9.
    tiles_.assign(static_cast<size_t>(grid_.tilesDown), std::vector<ImageTile>(static_cast<size_t>(grid_.tilesAcross)));
    rows_.resize(static_cast<size_t>(grid_.tilesDown));
    for (int r = 0; r < grid_.tilesDown; ++r) {
        for (int c = 0; c < grid_.tilesAcross; ++c) {
            ImageTile& t = tiles_[r][c];
            t = ImageTile{};
            t.data = blocks_[static_cast<size_t>(r * grid_.tilesAcross + c)].data() + kGuard;
            t.bounds.left = c * tileWidth_;
            t.bounds.bottom = r * tileHeight_;
            t.bounds.right = std::min(c * tileWidth_ + tileWidth_ - 1, grid_.width - 1);
            t.bounds.top = std::min(r * tileHeight_ + tileHeight_ - 1, grid_.height - 1);
            t.rowBytes = stride_;
            t.type = grid_.type;
        }
        rows_[r] = tiles_[r].data();
    }
    // tiles_ and rows_ must not be resized after this, because grid_ holds pointers into them.
    grid_.tileRows = rows_.data();
    image_ = &grid_;
}

void TestImage::FillRandom(std::mt19937& rng)
{
    // 32 bits takes its own branch because shifting 1u by 32 is undefined; 24 bits gives 0xFFFFFF.
    const uint32_t mask = bits_ >= 32 ? 0xFFFFFFFFu : (1u << bits_) - 1;
    for (int y = 0; y < height(); ++y)
        for (int x = 0; x < width(); ++x) Set(x, y, static_cast<uint32_t>(rng()) & mask);
}

void TestImage::Fill(uint32_t value)
{
    for (int y = 0; y < height(); ++y)
        for (int x = 0; x < width(); ++x) Set(x, y, value);
}

std::vector<uint8_t> TestImage::Raw() const
{
    if (!tiled()) {
        const uint8_t* p = image_->tileRows[0]->data;
        // A strip snapshot takes byteSize bytes from the first tile row's data. A tiled snapshot
        // joins the blocks in block order, guards and padding included.
        return std::vector<uint8_t>(p, p + image_->byteSize);
    }
    std::vector<uint8_t> all;
    for (const auto& b : blocks_) all.insert(all.end(), b.begin(), b.end());
    return all;
}

std::vector<uint32_t> TestImage::Values() const
{
    std::vector<uint32_t> v;
    v.reserve(static_cast<size_t>(width()) * height());
    for (int y = 0; y < height(); ++y)
        for (int x = 0; x < width(); ++x) v.push_back(Get(x, y));
    return v;
}

void TestImage::BreakTileAt(int x, int y)
{
    // A tile of the tile cache cannot be locked without the cache.
    TileAt(image_, x, y)->cacheRecord = &brokenMarker_;
}

std::string TestImage::Name() const
{
    std::string s = "type " + std::to_string(type_) + "/" + std::to_string(bits_) + " " +
                    std::to_string(width()) + "x" + std::to_string(height());
    if (tiled()) s += " tiles " + std::to_string(tileWidth_) + "x" + std::to_string(tileHeight_);
    return s;
}

const Layout kLayouts[] = {
    {"rgb", IMAGE_RGB, 24},     {"lab", IMAGE_LAB, 24},         {"cmyk", IMAGE_CMYK, 32},
    {"grey", IMAGE_GREY, 8},    {"mask", IMAGE_MASK, 8},        {"pal8", IMAGE_PALETTE, 8},
    {"pal4", IMAGE_PALETTE, 4}, {"pal1", IMAGE_PALETTE, 1},     {"bits", IMAGE_BITS, 1},
};
const int kLayoutCount = static_cast<int>(sizeof kLayouts / sizeof kLayouts[0]);

::testing::AssertionResult SamePixels(const TestImage& a, const TestImage& b)
{
    // Walks a's size, so b must cover at least that area. Reports the first mismatch found row by
    // row from y = 0.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.Get(x, y) != b.Get(x, y))
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << "): " << a.Get(x, y) << " vs " << b.Get(x, y);
    return ::testing::AssertionSuccess();
}

}  // namespace draw
