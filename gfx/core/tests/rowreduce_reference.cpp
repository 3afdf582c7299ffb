// Slow references of the reduced-format row converters.
#include "rowreduce_reference.h"

#include <algorithm>
#include <cstdlib>

namespace ref {

// Ordered reads this as kBayer[row phase][column phase] for most targets, transposed for the Std
// targets, and unshifted by phase for the any-palette target.
const uint8_t kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21},
};

// Read by PatternCell for pattern kind 4.
const uint8_t kM4[4][4] = {{15, 4, 8, 13}, {10, 1, 2, 7}, {6, 3, 0, 11}, {12, 9, 5, 14}};

// Read by PatternCell for pattern kind 5.
const uint8_t kM8[8][8] = {
    {63, 58, 50, 40, 41, 51, 59, 60}, {57, 33, 27, 18, 19, 28, 34, 52}, {49, 26, 13, 11, 12, 15, 29, 44},
    {39, 17, 4, 3, 2, 9, 20, 42},     {38, 16, 5, 0, 1, 10, 21, 43},    {48, 25, 8, 6, 7, 14, 30, 45},
    {56, 32, 24, 23, 22, 31, 35, 53}, {62, 55, 47, 37, 36, 46, 54, 61},
};

namespace {

// The remainder is never negative: Mod(-3, 8) is 5. Ordered needs this because it subtracts the
// row from phaseY.
int Mod(int a, int n) { return ((a % n) + n) % n; }

// Colour (blue, green, red) of source pixel x; a palette index the palette
// lacks is black.
void Colour(Src src, const Call& c, const uint8_t* row, int x, int* out)
{
    // Every channel starts at 0, so a missing palette, or an index at or past its count, yields
    // black.
    out[0] = out[1] = out[2] = 0;
    switch (src) {
    case Src::Bgr:
        for (int k = 0; k < 3; ++k) out[k] = row[3 * x + k];
        break;
    case Src::Grey: out[0] = out[1] = out[2] = row[x]; break;
    case Src::Index: {
        const int i = row[x];
        for (int k = 0; k < 3; ++k)
            out[k] = c.srcPalette && i < c.srcPalette->count ? c.srcPalette->entries[3 * i + k] : 0;
        break;
    }
    }
}

// Weights blue 1, green 6, red 3 out of 10, with truncation: (10, 20, 30) gives (10 + 120 + 90) /
// 10 = 22.
int GreyOf(const int* bgr) { return (bgr[0] + 6 * bgr[1] + 3 * bgr[2]) / 10; }

void SetBit(uint8_t* row, int bit, bool on)
{
    // Bit 0 is the top bit of byte 0. Bit 9 is mask 0x40 in byte 1.
    const uint8_t mask = static_cast<uint8_t>(0x80 >> (bit % 8));
    if (on)
        row[bit / 8] |= mask;
    else
        row[bit / 8] &= static_cast<uint8_t>(~mask);
}

void SetNibble(uint8_t* row, int nibble, int value)
{
    uint8_t& b = row[nibble / 2];
    // An even nibble is the high half of its byte, and the other half is kept. Callers pass values
    // 0..15.
    if (nibble % 2 == 0)
        b = static_cast<uint8_t>((b & 0x0F) | (value << 4));
    else
        b = static_cast<uint8_t>((b & 0xF0) | value);
}

int Clamp(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

const uint8_t* Entry(const GfxPalette* p, int i)
{
    static const uint8_t black[3] = {0, 0, 0};
    // With no palette, or an index at or past its count, the lookup gives black, just as Colour
    // does.
    return p && i < p->count ? p->entries + 3 * i : black;
}

// Each channel is divided by 43: blue 100, green 200, red 255 give 5 x 36 + 4 x 6 + 2 = 206.
int CubeParts(int blue, int green, int red) { return (red / 43) * 36 + (green / 43) * 6 + blue / 43; }

// The gather step of one channel: reads and updates the line, returns v.
int Gather(int16_t* line, int x, int s, int c)
{
    // line[x] still holds the previous row's value until it is overwritten with this pixel's
    // incoming carry. line[x+1] and line[x+2] are read afterwards and still hold the previous
    // row's values.
    const int u = line[x];
    line[x] = static_cast<int16_t>(c);
    // The sum is narrowed to int16_t before the division, which truncates toward zero. For
    // example, s 100, c 16, u 8 and neighbours 16 and 0 give (1600 + 112 + 8 + 80) / 16 = 112.
    return static_cast<int16_t>(16 * s + 7 * c + u + 5 * line[x + 1] + 3 * line[x + 2]) / 16;
}

// The error-diffusing converters.  Each pixel's channels are gathered blue,
// green, red in turn (the order matters where a line's last pixel reads the
// next line's first entry).
void Diffused(Src src, Tgt tgt, const Call& c)
{
    const int w = c.width;
    // Three lines of w + 1 entries each lie back to back in c.errors, one per channel. Entry w
    // holds a row's final carry.
    int16_t* line[3] = {c.errors, c.errors + (w + 1), c.errors + 2 * (w + 1)};
    const bool grey = src == Src::Grey;
    // Std4 from a grey source still uses three channels, because Colour repeats the grey value
    // into all three.
    const int channels = tgt == Tgt::Bits ? 1 : ((tgt == Tgt::Cube || tgt == Tgt::Rgb5) && grey ? 1 : 3);
    // Cube and Rgb5 run the first source row once without writing anything, so the lines hold
    // errors before the real first row.
    const bool primed = tgt == Tgt::Cube || tgt == Tgt::Rgb5;

    // Source values of one pixel as the target reads them.
    auto values = [&](const uint8_t* row, int x, int* s) {
        int bgr[3];
        Colour(src, c, row, x, bgr);
        if (tgt == Tgt::Bits) {
            // The one-bit target diffuses a single grey value: the byte itself for grey sources,
            // GreyOf otherwise.
            s[0] = src == Src::Grey ? row[x] : GreyOf(bgr);
        } else if (channels == 1) {
            s[0] = row[x];
        } else {
            for (int k = 0; k < 3; ++k) s[k] = bgr[k];
        }
    };
    // Chooses the pixel's target value and returns the carries; writes when row is not null.
    auto quantise = [&](uint8_t* row, int x, const int* v, int* carry) {
        switch (tgt) {
        case Tgt::Bits: {
            const bool white = v[0] > 127;
            if (row) SetBit(row, c.dstBit + x, white);
            // The threshold is 127: v 200 is white and carries -55, while v 100 is black and
            // carries 100.
            carry[0] = white ? v[0] - 255 : v[0];
            break;
        }
        case Tgt::Std4: {
            // Std16 takes red, green, blue and repeats its index in both nibbles, so the & 15
            // keeps one copy.
            const int index = Std16(Clamp(v[2]), Clamp(v[1]), Clamp(v[0])) & 15;
            if (row) SetNibble(row, c.dstBit / 4 + x, index);
            for (int k = 0; k < 3; ++k) carry[k] = v[k] - Entry(c.dstPalette, index)[k];
            break;
        }
        case Tgt::Cube: {
            int q[3];
            for (int k = 0; k < channels; ++k) q[k] = Clamp(v[k]);
            int index;
            // Single-channel and exactly grey colours go to the palette's nearest grey entry. Any
            // other colour goes to its CubeParts index.
            if (channels == 1)
                index = NearestGreyEntry(c.dstPalette, q[0]);
            else if (q[0] == q[1] && q[1] == q[2])
                index = NearestGreyEntry(c.dstPalette, q[0]);
            else
                index = CubeParts(q[0], q[1], q[2]);
            if (row) row[x] = static_cast<uint8_t>(index);
            if (channels == 1)
                carry[0] = q[0] - Entry(c.dstPalette, index)[2];
            else
                for (int k = 0; k < 3; ++k) carry[k] = q[k] - Entry(c.dstPalette, index)[k];
            break;
        }
        case Tgt::Rgb5:
            for (int k = 0; k < channels; ++k) {
                const int q = Clamp(v[k]);
                // Keeps the top five bits and carries the low three: 203 is written as 200 and
                // carries 3.
                if (row) row[channels * x + k] = static_cast<uint8_t>(q & 0xF8);
                carry[k] = q & 7;
            }
            break;
        // Std8 and Palette have no case here, so reaching them aborts. Convert sends Palette to
        // Serpentine instead.
        default: std::abort();
        }
    };
    // The carry passes from each pixel to the next along the row. The row's last carry is stored
    // at line[k][w].
    auto diffuseRow = [&](const uint8_t* srcRow, uint8_t* dstRow, int* carry) {
        for (int x = 0; x < w; ++x) {
            int s[3], v[3];
            values(srcRow, x, s);
            for (int k = 0; k < channels; ++k) v[k] = Gather(line[k], x, s[k], carry[k]);
            quantise(dstRow, x, v, carry);
        }
        for (int k = 0; k < channels; ++k) line[k][w] = static_cast<int16_t>(carry[k]);
    };

    if (primed) {
        int carry[3] = {0, 0, 0};
        diffuseRow(c.src, nullptr, carry);
    }
    for (int i = 0; i < c.height; ++i) {
        const uint8_t* srcRow = c.src + i * c.srcRowBytes;
        uint8_t* dstRow = c.dst + i * c.dstRowBytes;
        int carry[3] = {0, 0, 0};
        int s[3];
        values(srcRow, 0, s);
        // Each row starts with a carry, not with zero. For Cube, the carry is the first pixel's
        // error when it is quantised straight. For Rgb5 it is that pixel's low three bits, so 203
        // starts with 3. Other targets start at 0.
        if (tgt == Tgt::Cube) {
            if (channels == 1) {
                carry[0] = s[0] - Entry(c.dstPalette, NearestGreyEntry(c.dstPalette, s[0]))[2];
            } else {
                const uint8_t* e = Entry(c.dstPalette, CubeParts(s[0], s[1], s[2]));
                for (int k = 0; k < 3; ++k) carry[k] = s[k] - e[k];
            }
        } else if (tgt == Tgt::Rgb5) {
            for (int k = 0; k < channels; ++k) carry[k] = s[k] & 7;
        }
        diffuseRow(srcRow, dstRow, carry);
    }
}

// Serpentine diffusion into any palette, nearest entries by brute force.
void Serpentine(Src src, const Call& c)
{
    const int w = c.width;
    // The lines are laid out as in Diffused, but odd rows are walked from right to left.
    int16_t* line[3] = {c.errors, c.errors + (w + 1), c.errors + 2 * (w + 1)};
    for (int i = 0; i < c.height; ++i) {
        const uint8_t* srcRow = c.src + i * c.srcRowBytes;
        uint8_t* dstRow = c.dst + i * c.dstRowBytes;
        int carry[3] = {0, 0, 0};
        const bool backwards = i % 2 == 1;
        for (int n = 0; n < w; ++n) {
            const int x = backwards ? w - 1 - n : n;
            int s[3], v[3];
            Colour(src, c, srcRow, x, s);
            for (int k = 0; k < 3; ++k) {
                int16_t* L = line[k];
                const int cc = carry[k];
                // Row 0 has no earlier row, so only the carry is used. line[x] keeps the incoming
                // carry, and line[x+1] gets the outgoing one after quantising.
                if (i == 0) {
                    L[x] = static_cast<int16_t>(cc);
                    v[k] = (16 * s[k] + 7 * cc) / 16;
                } else if (!backwards) {
                    v[k] = Gather(L, x, s[k], cc);
                } else {
                    // This mirrors Gather for a backward row: the old value comes from x + 2, and
                    // x + 1 and x are the neighbours read. The sum is not narrowed here.
                    const int u = L[x + 2];
                    L[x + 2] = static_cast<int16_t>(cc);
                    v[k] = (16 * s[k] + 7 * cc + u + 5 * L[x + 1] + 3 * L[x]) / 16;
                }
                // The value is clamped before the lookup, so the next carry is the clamped value
                // minus the entry.
                v[k] = Clamp(v[k]);
            }
            const int index = NearestEntry(c.dstPalette, v[2], v[1], v[0]);
            dstRow[x] = static_cast<uint8_t>(index);
            for (int k = 0; k < 3; ++k) carry[k] = v[k] - c.dstPalette->entries[3 * index + k];
            if (i == 0)
                for (int k = 0; k < 3; ++k) line[k][x + 1] = static_cast<int16_t>(carry[k]);
        }
        // A backward row ends at x 0, so its final carry goes to entry 1. A forward row's final
        // carry goes to entry w.
        for (int k = 0; k < 3; ++k) line[k][backwards ? 1 : w] = static_cast<int16_t>(carry[k]);
    }
}

int Ordered6(int m, int v)
{
    int q = v / 51;
    // The level rises by one when m is small enough against the remainder. v 100 gives q 1 and
    // remainder 49, and 49 x 63 = 3087: m 20 or 48 gives 2, and m 63 gives 1. The result stays
    // within 0..5.
    if (m * 51 < (v % 51) * 63 && q < 5) ++q;
    return q;
}

int Ordered32(int m, int v)
{
    int q = v / 8;
    // Works like Ordered6 with a step of 8, and returns the level times 8: 13 with m 10 gives 16.
    // 255 gives 248, because q is capped at 31.
    if (m * 8 < (v % 8) * 63 && q < 31) ++q;
    return q * 8;
}

// Finds the closest entry with a different colour, the lowest index on ties, among at most the
// first 256 entries. Entries of the same colour are skipped, and i itself is returned when no
// other colour exists.
int Neighbour(const GfxPalette* p, int i)
{
    int best = -1, bestD = 0;
    const uint8_t* a = p->entries + 3 * i;
    for (int j = 0; j < std::min<int>(p->count, 256); ++j) {
        const uint8_t* b = p->entries + 3 * j;
        const int d = (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
        if (d > 0 && (best < 0 || d < bestD)) {
            best = j;
            bestD = d;
        }
    }
    return best < 0 ? i : best;
}

void Ordered(Src src, Tgt tgt, const Call& c)
{
    for (int i = 0; i < c.height; ++i) {
        const uint8_t* srcRow = c.src + i * c.srcRowBytes;
        uint8_t* dstRow = c.dst + i * c.dstRowBytes;
        for (int j = 0; j < c.width; ++j) {
            int bgr[3];
            Colour(src, c, srcRow, j, bgr);
            // The row phase subtracts i here, while the one-bit pattern below adds it.
            const int m = kBayer[Mod(c.phaseY - i, 8)][Mod(c.phaseX + j, 8)];
            switch (tgt) {
            case Tgt::Bits: {
                const int size = PatternSize(c.patternKind);
                const int cell = PatternCell(c.patternKind, Mod(c.phaseY + i, size), Mod(c.phaseX + j, size));
                // Grey sources compare against 256 and colour sources against 2560, because value
                // is then ten times a GreyOf sum. Kind 4, grey: the scale is 16, so cell 3 sets
                // the bit for values above 48.
                const int scale = (src == Src::Grey ? 256 : 2560) / PatternLevels(c.patternKind);
                const int value = src == Src::Grey ? bgr[0] : bgr[0] + 6 * bgr[1] + 3 * bgr[2];
                SetBit(dstRow, c.dstBit + j, scale * cell < value);
                break;
            }
            case Tgt::Std4:
            case Tgt::Std8: {
                const int mt = kBayer[Mod(c.phaseX + j, 8)][Mod(c.phaseY - i, 8)];
                const int index = StdOrdered(bgr[2], bgr[1], bgr[0], mt);
                if (tgt == Tgt::Std4)
                    SetNibble(dstRow, c.dstBit / 4 + j, index);
                else
                    dstRow[j] = static_cast<uint8_t>(index);
                break;
            }
            case Tgt::Cube:
                if (src == Src::Grey) {
                    const int lower = 216 + bgr[0] / 13;
                    const int threshold = 216 + (19 * m) / 63;
                    // lower counts up from 216 in steps of 13 source levels and goes up by one
                    // when it is below the threshold. Value 100 gives 223: m 63 gives a threshold
                    // of 235, so 224; m 0 gives 216, so it stays 223.
                    dstRow[j] = static_cast<uint8_t>(lower < threshold ? lower + 1 : lower);
                } else {
                    dstRow[j] = static_cast<uint8_t>(36 * Ordered6(m, bgr[2]) + 6 * Ordered6(m, bgr[1]) +
                                                     Ordered6(m, bgr[0]));
                }
                break;
            case Tgt::Rgb5: {
                // Reads the raw source bytes, one per pixel for grey and three otherwise, and does
                // not use Colour.
                const int n = src == Src::Grey ? 1 : 3;
                for (int k = 0; k < n; ++k)
                    dstRow[n * j + k] = static_cast<uint8_t>(Ordered32(m, srcRow[n * j + k]));
                break;
            }
            case Tgt::Palette: {
                const int p = NearestEntry(c.dstPalette, bgr[2], bgr[1], bgr[0]);
                const uint8_t* e = c.dstPalette->entries + 3 * p;
                int D = 0;
                for (int k = 0; k < 3; ++k) D += (bgr[k] - e[k]) * (bgr[k] - e[k]);
                const int mp = kBayer[i % 8][j % 8];
                // D is the squared distance to the nearest entry. The pixel moves to that entry's
                // neighbour when 63 x D is above bound times the matrix value, so an exact match
                // with D 0 keeps p.
                dstRow[j] = static_cast<uint8_t>(63 * D > c.bound * mp ? Neighbour(c.dstPalette, p) : p);
                break;
            }
            }
        }
    }
}

void Nearest(Src src, Tgt tgt, const Call& c)
{
    for (int i = 0; i < c.height; ++i) {
        const uint8_t* srcRow = c.src + i * c.srcRowBytes;
        uint8_t* dstRow = c.dst + i * c.dstRowBytes;
        for (int j = 0; j < c.width; ++j) {
            int bgr[3];
            Colour(src, c, srcRow, j, bgr);
            // Std4 goes through Std16 whatever the source. The other targets write one byte per
            // pixel.
            if (tgt == Tgt::Std4) {
                SetNibble(dstRow, c.dstBit / 4 + j, Std16(bgr[2], bgr[1], bgr[0]) & 15);
            } else if (src == Src::Index) {
                dstRow[j] = static_cast<uint8_t>(UniformPaletteIndex(bgr[2], bgr[1], bgr[0]));
            } else if (bgr[0] == bgr[1] && bgr[1] == bgr[2]) {
                dstRow[j] = static_cast<uint8_t>(NearestGreyEntry(c.dstPalette, bgr[0]));
            } else {
                dstRow[j] = static_cast<uint8_t>(CubeParts(bgr[0], bgr[1], bgr[2]));
            }
        }
    }
}

}  // namespace

int Std16(int red, int green, int blue)
{
    // A colour is bright when any channel is above 170. It then uses threshold 170 and bit 8;
    // otherwise it uses 85. Red, green and blue give bits 1, 2 and 4. Red 200, green 100, blue 50
    // is 9, returned as 9 x 0x11 = 153.
    const bool bright = red > 170 || green > 170 || blue > 170;
    const int threshold = bright ? 170 : 85;
    int index = bright ? 8 : 0;
    if (red > threshold) index |= 1;
    if (green > threshold) index |= 2;
    if (blue > threshold) index |= 4;
    return index * 0x11;
}

// The sixteen-colour decomposition with the channels sorted.
int StdOrdered(int red, int green, int blue, int m)
{
    // Each channel is scaled to 0..64: 255 gives 64, and 0 gives 0.
    int q[3] = {(red + 2) >> 2, (green + 2) >> 2, (blue + 2) >> 2};
    int order[3] = {0, 1, 2};
    std::sort(order, order + 3, [&](int a, int b) { return q[a] > q[b]; });
    const int mx = q[order[0]], mid = q[order[1]], mn = q[order[2]];
    int level[3], bright;
    // When no channel is above 32, the levels are twice the channels and the bright bit stays off.
    if (mx <= 32) {
        for (int k = 0; k < 3; ++k) level[k] = 2 * q[k];
        bright = 0;
    } else {
        // Otherwise the largest channel takes level 64, and bright rises from 2 at 33 up to 64.
        // For white, every level is 64, so any m from 0 to 63 gives index 15.
        bright = 2 * mx - 64;
        level[order[0]] = 64;
        if (mx + mid <= 64) {
            level[order[1]] = 2 * mid;
            level[order[2]] = 2 * mn;
        } else {
            level[order[1]] = mid - mx + 64;
            level[order[2]] = mx + mn <= 64 ? 2 * mn : mn - mx + 64;
        }
    }
    // Bits 1, 2 and 4 are set for red, green and blue when m is below their level, and bit 8 when
    // m is below bright.
    return (m < level[0]) + 2 * (m < level[1]) + 4 * (m < level[2]) + 8 * (m < bright);
}

int NearestEntry(const GfxPalette* p, int red, int green, int blue)
{
    // bestD -1 marks that there is no candidate yet, so an empty palette yields 0.
    int best = 0, bestD = -1;
    for (int i = 0; i < p->count; ++i) {
        const uint8_t* e = p->entries + 3 * i;
        const int d = (e[0] - blue) * (e[0] - blue) + (e[1] - green) * (e[1] - green) + (e[2] - red) * (e[2] - red);
        if (bestD < 0 || d < bestD) {
            best = i;
            bestD = d;
        }
    }
    return best;
}

int NearestGreyEntry(const GfxPalette* p, int v)
{
    // Only entries whose three bytes are equal are candidates. The result is -1 when there is
    // none.
    int best = -1, bestD = 0;
    for (int i = 0; i < p->count; ++i) {
        const uint8_t* e = p->entries + 3 * i;
        if (e[0] != e[1] || e[1] != e[2]) continue;
        const int d = (e[0] - v) * (e[0] - v);
        if (best < 0 || d < bestD) {
            best = i;
            bestD = d;
        }
    }
    return best;
}

// Kind 5 uses a 16-square cell and every other kind an 8-square one. PatternLevels gives 16 levels
// for kind 4, 64 for kind 5 and 63 otherwise.
int PatternSize(int kind) { return kind == 5 ? 16 : 8; }
int PatternLevels(int kind) { return kind == 4 ? 16 : (kind == 5 ? 64 : 63); }

int PatternCell(int kind, int r, int c)
{
    // Kind 4 covers the 8-square cell with kM4, shifting the columns by 2 in rows 4..7: r 5, c 1
    // reads kM4[1][3]. Kind 5 does the same with kM8 and a shift of 4 in rows 8..15. Other kinds
    // need r and c from 0 to 7.
    if (kind == 4) return kM4[r % 4][(c + 2 * (r / 4)) % 4];
    if (kind == 5) return kM8[r % 8][(c + 4 * (r / 8)) % 8];
    return kBayer[r][c];
}

void Convert(Src src, Tgt tgt, How how, const Call& c)
{
    // Diffusion into a general palette takes the serpentine path, and every other diffused target
    // takes Diffused. Any How other than Diffused or Ordered falls to Nearest.
    if (how == How::Diffused)
        tgt == Tgt::Palette ? Serpentine(src, c) : Diffused(src, tgt, c);
    else if (how == How::Ordered)
        Ordered(src, tgt, c);
    else
        Nearest(src, tgt, c);
}

}  // namespace ref
