// The Hexachrome ink catalogue: read from "pantone.hex" when the colour library starts, its inks'
// colours and names, and the separation of any colour into the six Hexachrome inks.
#include "palhex.h"

#include "clrcms.h"
#include "clrcms_print.h"
#include "clrinks.h"
#include "palfile.h"
#include "palhex_bytes.h"
#include "palpriv.h"

#include <cstddef>
#include <cstring>

#include "controls/ioutils.h"
#include "controls/msgbox.h"
#include "controls/utils.h"

namespace {

const char kModule[] = "palhex";
const char kFile[] = "pantone.hex";

// Passed to pal::Report as the place of a failure, one value for each call site.
enum { kLineSeparate = 753, kLineColor = 869, kLineName = 1006, kLineEntry = 1137, kLineAlloc = 1183,
       kLineCut = 1215 };

// No padding is allowed between the colour record and `more`, so the six ink bytes follow one
// another.
static_assert(offsetof(SixInkColor, more) == 12, "the two more ink bytes follow the colour record");

// Shared by load and free: the block and count are set only when the use count goes from 0 to 1,
// and cleared only when it drops from 1.
HeapBlock* g_block = nullptr;
int g_count = 0;
int g_use = 0;

const uint8_t* Block(int line, size_t* size)
{
    // Null while the catalogue is not loaded; the caller's line is reported with the lock failure.
    const void* block = HexCatalogueLock(size);
    if (!block) pal::Report(kCondLockFailed, kModule, line);
    return static_cast<const uint8_t*>(block);
}

bool RecordOfInk(int ink, int line, hexbytes::HexInk* out)
{
    size_t size = 0;
    const uint8_t* block = Block(line, &size);
    // False when the block is missing or HexRecordAt refuses the offset HexOffsetOfInk gives for
    // the ink.
    return block && hexbytes::HexRecordAt(block, size, hexbytes::HexOffsetOfInk(block, size, ink), out);
}

// Rounds to the nearest percent: 128 of 255 gives (12800 + 127) / 255 = 50, and 255 gives 100.
int MulDiv100(int v, int by) { return (v * 100 + by / 2) / by; }

}  // namespace

extern "C" {

int HexCatalogueLoad(void)
{
    // Later loads only count; failing to allocate or to find the path returns 0 with the use count
    // unchanged.
    if (g_use > 0) {
        ++g_use;
        return 1;
    }
    HeapBlock* block = HeapBlockAlloc(hexbytes::kHexBlockBytes);
    if (!block) {
        pal::Report(kCondAllocFailed, kModule, kLineAlloc);
        return 0;
    }
    char path[kPathMax];
    if (!pal::DataPath(kFile, path)) {
        HeapBlockFree(block);
        return 0;
    }
    std::vector<uint8_t> bytes, built;
    int count = 0;
    const int read = pal::ReadWholeFile(path, &bytes);
    const int result = read == pal::kReadOk ? hexbytes::HexCatalogueBuild(bytes.data(), bytes.size(), &built, &count)
                                            : hexbytes::kHexNotCatalogue;
    if (result != hexbytes::kHexOk) {
        // A damaged file is reported as unreadable; any other as one that does not open.
        const bool damaged = result == hexbytes::kHexDamaged || read == pal::kReadFailed;
        PaletteFileMessage(damaged ? PALETTE_FILE_READING : PALETTE_FILE_OPENING, path);
        hexbytes::HexCatalogueBuiltIn(&built, &count);
    }
    // The block takes the records: cut to the bytes used, or grown when they need more.
    if (!HeapBlockResize(block, uint32_t(built.size()))) {
        HeapBlockFree(block);
        pal::Report(kCondResizeFailed, kModule, kLineCut);
        return 0;
    }
    // The block now has exactly the size of the built records, so the whole of it is filled.
    std::memcpy(HeapBlockLock(block), built.data(), built.size());
    g_block = block;
    g_count = count;
    g_use = 1;
    // Called once the use count is 1, so HexCatalogueLock already returns the block during the
    // call.
    ColourInksInstall();
    return 1;
}

void* HexCatalogueLock(size_t* size)
{
    if (g_use <= 0 || !g_block) return nullptr;
    if (size) *size = g_block->size;
    return HeapBlockLock(g_block);
}

void HexCatalogueFree(void)
{
    // A free with no loads outstanding does nothing; only the last one releases the block.
    if (g_use <= 0) return;
    if (g_use == 1) {
        HeapBlockFree(g_block);
        g_block = nullptr;
        g_count = 0;
    }
    --g_use;
}

int HexCatalogueUseCount(void)
{
    return g_use;
}

int HexCatalogueCount(void)
{
    return g_count;
}

int HexachromeInkColor(int ink, int tint, ColorSpec* rgb)
{
    if (!rgb) return 0;
    // Black is set first, so every failure below leaves black.
    ColorSetBlack(rgb);
    hexbytes::HexInk r;
    if (ink < 0 || ink >= hexbytes::kHexInkNumbers || !RecordOfInk(ink, kLineColor, &r)) return 0;
    ColorSpec lab;
    std::memset(&lab, 0, sizeof lab);
    lab.model = COLOR_MODEL_LAB;
    lab.source = COLOR_SOURCE_USER;
    lab.c[0] = r.lightness;
    // a and b are stored as their signed values in the bytes.
    lab.c[1] = uint8_t(r.a);
    lab.c[2] = uint8_t(r.b);
    ColorConvert(rgb, COLOR_MODEL_RGB255, &lab);
    if (tint != 100)
        for (int i = 0; i < 3; ++i) {
            // The tint lightens toward white: a channel of 0 at tint 50 gives 255 - 127 = 128,
            // tint 0 gives white, and a result below 0 is kept at 0.
            const int v = 255 - tint * (255 - rgb->c[i]) / 100;
            rgb->c[i] = uint8_t(v < 0 ? 0 : v);
        }
    return 1;
}

void HexachromeInkName(int ink, char* out, int size)
{
    if (!out || size <= 0) return;
    hexbytes::HexInk r;
    // Ink 0 and inks out of range are not looked up, so HexInkNameOf gets a null record for them.
    const bool held = ink > 0 && ink < hexbytes::kHexInkNumbers && RecordOfInk(ink, kLineName, &r);
    hexbytes::HexInkNameOf(ink, held ? &r : nullptr, out, size_t(size));
}

int HexCatalogueEntry(int position, ColorSpec* out)
{
    if (!out || position < 0 || position >= g_count) return 0;
    size_t size = 0;
    const uint8_t* block = Block(kLineEntry, &size);
    hexbytes::HexInk r;
    // The position counts records in file order through HexOffsetAt, not ink numbers.
    if (!block || !hexbytes::HexRecordAt(block, size, hexbytes::HexOffsetAt(block, size, position), &r)) return 0;
    std::memset(out, 0, sizeof *out);
    out->model = COLOR_MODEL_HEXACHROME;
    out->source = COLOR_SOURCE_HEXACHROME;
    const int16_t ink = int16_t(r.ink);
    const uint16_t tint = 100;
    // The ink and the tint go in as 16-bit values in host byte order; HexachromeSeparate reads
    // them back low byte first.
    std::memcpy(out->c, &ink, 2);
    std::memcpy(out->c + 2, &tint, 2);
    return 1;
}

int HexachromeSeparate(SixInkColor* out, const ColorSpec* colour)
{
    // Returns 1 on every path except a null out; a null colour or a failed lookup or conversion
    // leaves all six inks at 0.
    if (!out) return 0;
    std::memset(out, 0, sizeof *out);
    out->color.model = COLOR_MODEL_HEXSEP;
    out->color.source = COLOR_SOURCE_USER;
    if (!colour) return 1;
    uint8_t inks[6] = {0, 0, 0, 0, 0, 0};
    if (colour->model == COLOR_MODEL_HEXACHROME) {
        const int ink = int16_t(colour->c[0] | colour->c[1] << 8);
        const int tint = colour->c[2] | colour->c[3] << 8;
        size_t size = 0;
        const uint8_t* block = Block(kLineSeparate, &size);
        hexbytes::HexInk r;
        if (!block || !hexbytes::HexRecordAt(block, size, hexbytes::HexOffsetOfInk(block, size, ink), &r)) return 1;
        for (int i = 0; i < 6; ++i) {
            const int p = tint * r.inks[i] / 100;
            // A tint of 50 on a catalogue ink of 80 gives 40; tint 100 copies the values
            // unchanged.
            inks[i] = tint == 100 ? r.inks[i] : uint8_t(p > 100 ? 100 : p);
        }
    } else {
        ColorSpec rgb;
        if (!ColorConvert(&rgb, COLOR_MODEL_RGB255, colour)) return 1;
        uint8_t pixel[4] = {rgb.c[0], rgb.c[1], rgb.c[2], 0};
        uint8_t six[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        // One pixel in and eight output bytes, of which the first six, in 0 to 255, are turned
        // into percentages.
        CmsRgbToHexachrome(nullptr, six, pixel, 1, 1);
        for (int i = 0; i < 6; ++i) inks[i] = uint8_t(MulDiv100(six[i], 255));
    }
    // The first four inks go into the colour's components and the last two into `more`.
    std::memcpy(out->color.c, inks, 4);
    std::memcpy(out->more, inks + 4, 2);
    return 1;
}

}  // extern "C"
