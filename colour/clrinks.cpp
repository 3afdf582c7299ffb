// The PANTONE spot ink catalogue: read from "velloran.ink" on first use, its inks' colours and
// names; and the lookups the colour conversions resolve ink colours through.
#include "clrinks.h"

#include "clrinks_bytes.h"
#include "palfile.h"
#include "palhex.h"
#include "palpriv.h"
#include "userinks.h"

#include <cstdio>
#include <cstring>

#include "controls/ioutils.h"
#include "controls/loadstr.h"
#include "controls/msgbox.h"
#include "controls/utils.h"

namespace {

const char kModule[] = "clrinks";
const char kFile[] = "velloran.ink";

enum { kLineAlloc = 335, kLineCutFile = 451, kLineCutBuiltIn = 544, kLinePresent = 620, kLineColor = 678,
       kLineName = 726, kLineEntry = 778, kLineEntryName = 900 };

// The catalogue block while loaded; g_count holds its inks and g_use counts loads minus frees, so
// the block is built on the 0-to-1 step and freed on the 1-to-0 step.
HeapBlock* g_block = nullptr;
int g_count = 0;
int g_use = 0;

// The block and its size, or null (reported at `line`) when the catalogue cannot be loaded.
const uint8_t* Block(int line, size_t* size)
{
    const void* block = SpotCatalogueLock(size);
    if (!block) pal::Report(kCondLockFailed, kModule, line);
    return static_cast<const uint8_t*>(block);
}

// Looks the ink up in the ink-number table; an absent ink has offset 0, which SpotRecordAt rejects
// because it lies inside the tables.
bool RecordOfInk(int ink, int line, inkbytes::SpotRecord* out, bool* locked)
{
    size_t size = 0;
    const uint8_t* block = Block(line, &size);
    *locked = block != nullptr;
    return block && inkbytes::SpotRecordAt(block, size, inkbytes::SpotOffsetOfInk(block, size, ink), out);
}

// Looks the record up by position in the file-order table; positions at or past g_count fail
// without locking the block.
bool RecordAt(int position, int line, inkbytes::SpotRecord* out)
{
    if (position < 0 || position >= g_count) return false;
    size_t size = 0;
    const uint8_t* block = Block(line, &size);
    return block && inkbytes::SpotRecordAt(block, size, inkbytes::SpotOffsetAt(block, size, position), out);
}

// The conversions' lookups.
int InkSpot(int ink, ColorSpec* out)
{
    // The presence check comes first, so an absent ink gives 0 rather than SpotInkColor's black
    // with 1.
    if (!SpotInkPresent(ink)) return 0;
    return SpotInkColor(ink, out);
}

int InkHexachrome(int ink, int tint, ColorSpec* out) { return HexachromeInkColor(ink, tint, out); }

int InkUser(int index, ColorSpec* out) { return UserInkEntry(index, out); }

}  // namespace

extern "C" {

int SpotCatalogueLoad(void)
{
    // Only the first use loads; later calls just count, and every failure path lowers g_use again
    // so the next call retries.
    if (g_use++ > 0) return 1;
    HeapBlock* block = HeapBlockAlloc(inkbytes::kSpotBlockBytes);
    if (!block) {
        pal::Report(kCondAllocFailed, kModule, kLineAlloc);
        --g_use;
        return 0;
    }
    char path[kPathMax];
    if (!pal::DataPath(kFile, path)) {
        HeapBlockFree(block);
        PaletteFileMessage(PALETTE_FILE_OPENING, kFile);
        --g_use;
        return 0;
    }
    std::vector<uint8_t> text, built;
    int count = 0, line = kLineCutFile;
    const int read = pal::ReadWholeFile(path, &text);
    // A readable file is parsed; otherwise the failure is shown and the built-in ink text from the
    // resources is parsed instead, with a negative length read as empty.
    if (read == pal::kReadOk) {
        count = inkbytes::SpotCatalogueBuild(text.data(), text.size(), &built);
    } else {
        PaletteFileMessage(read == pal::kReadCannotOpen ? PALETTE_FILE_OPENING : PALETTE_FILE_READING, path);
        char builtIn[kTextLoadMax];
        const int length = LoadTextInto(PAL_IDS_BUILTIN_INK, builtIn, sizeof builtIn);
        count = inkbytes::SpotCatalogueBuild(reinterpret_cast<const uint8_t*>(builtIn), size_t(length > 0 ? length : 0),
                                             &built);
        line = kLineCutBuiltIn;
    }
    // The block takes the records: cut to the bytes used, or grown when they need more.
    if (!HeapBlockResize(block, uint32_t(built.size()))) {
        HeapBlockFree(block);
        pal::Report(kCondResizeFailed, kModule, line);
        --g_use;
        return 0;
    }
    std::memcpy(HeapBlockLock(block), built.data(), built.size());
    g_block = block;
    g_count = count;
    // The lookups are installed only after the block and count are set, so conversions see a
    // loaded catalogue.
    ColourInksInstall();
    return 1;
}

void* SpotCatalogueLock(size_t* size)
{
    // With the use count at 0 a lock loads the catalogue, and that load counts as one use.
    if (g_use == 0 && !SpotCatalogueLoad()) return nullptr;
    if (!g_block) return nullptr;
    if (size) *size = g_block->size;
    return HeapBlockLock(g_block);
}

void SpotCatalogueFree(void)
{
    // A free at count 0 does nothing; only the free that finds 1 releases the block.
    if (g_use <= 0) return;
    if (g_use == 1) {
        HeapBlockFree(g_block);
        g_block = nullptr;
        g_count = 0;
    }
    --g_use;
}

int SpotCatalogueUseCount(void)
{
    return g_use;
}

int SpotCatalogueCount(void)
{
    return g_count;
}

int SpotInkPresent(int ink)
{
    // The range check comes before any lock, so out-of-range inks and ink 0 never load the
    // catalogue.
    if (ink < 0 || ink >= inkbytes::kSpotInkMax) return 0;
    if (ink == 0) return 1;   // black is always there
    size_t size = 0;
    const uint8_t* block = Block(kLinePresent, &size);
    // A nonzero table entry means present, since unused entries of the ink-number table are 0.
    return block && inkbytes::SpotOffsetOfInk(block, size, ink) ? 1 : 0;
}

int SpotInkColor(int ink, ColorSpec* out)
{
    if (!out) return 0;
    // `out` is set to black first, so an out-of-range or absent ink still returns 1 with black.
    ColorSetBlack(out);
    if (ink < 0 || ink >= inkbytes::kSpotInkMax) return 1;
    inkbytes::SpotRecord r;
    bool locked;
    if (RecordOfInk(ink, kLineColor, &r, &locked)) *out = r.colour;
    return 1;
}

void SpotInkName(int ink, char* out, int size)
{
    if (!out || size <= 0) return;
    inkbytes::SpotRecord r;
    bool locked = true;
    // Ink 0 and out-of-range inks skip the lookup; SpotInkNameOf then gives "BLACK" or the
    // "unknown" form.
    const bool held = ink > 0 && ink < inkbytes::kSpotInkMax && RecordOfInk(ink, kLineName, &r, &locked);
    inkbytes::SpotInkNameOf(ink, held ? &r : nullptr, out, size_t(size));
}

int SpotCatalogueEntry(int position, ColorSpec* out)
{
    if (!out) return 0;
    inkbytes::SpotRecord r;
    if (!RecordAt(position, kLineEntry, &r)) return 0;
    std::memset(out, 0, sizeof *out);
    out->model = COLOR_MODEL_PANTONE;
    out->source = COLOR_SOURCE_PANTONE_SPOT;
    const int16_t ink = int16_t(r.ink);
    const uint16_t tint = 100;
    // The ink number goes into c[0..1] and the tint into c[2..3], the positions ColorValidate
    // reads the ink and tint from.
    std::memcpy(out->c, &ink, 2);
    std::memcpy(out->c + 2, &tint, 2);
    return 1;
}

int SpotCatalogueEntryName(int position, char* out, int size)
{
    if (!out || size <= 0) return 0;
    inkbytes::SpotRecord r;
    if (!RecordAt(position, kLineEntryName, &r)) return 0;
    inkbytes::SpotInkNameOf(r.ink, &r, out, size_t(size));
    return 1;
}

int SpotInkNameMatch(char* name, char* pattern)
{
    if (!name || !pattern) return 0;
    // Dashes are removed from the name only when the pattern has none, e.g. name "12-3" with
    // pattern "123" becomes "123" and matches.
    if (!std::strchr(pattern, '-')) {
        char* to = name;
        for (const char* from = name; *from; ++from)
            if (*from != '-') *to++ = *from;
        *to = '\0';
    }
    // Upper-cases both buffers in place, so the caller's strings are changed.
    CharUpperA(name);
    CharUpperA(pattern);
    return std::strstr(name, pattern) ? 1 : 0;
}

void ColourInksInstall(void)
{
    // Member order is spotInk, hexachromeInk, userInk.
    const ColorInkSource inks = {InkSpot, InkHexachrome, InkUser};
    ColorSetInkSource(&inks);
}

}  // extern "C"
