// Conversion between host pixel buffers and images: layouts, the ink model, buffer-to-buffer,
// image-to-buffer and buffer-to-image walks, and tile-by-tile subsampling.
#include "CConversionNavigator.h"

#include "foundation/CWorkPool.h"

#include <cstdint>

namespace {

// 64-bit products such as (t.right - s.left) * W, because long is 32 bits on Windows.
typedef std::int64_t i64;

// Reflectance of red, green, blue of the eight overprints of cyan, magenta, yellow, and of black.
const double kPaper[3] = {1.0, 1.0, 1.0};
const double kCyan[3] = {0.0235, 0.6784, 0.9137};
const double kMagenta[3] = {0.8705, 0.0156, 0.4392};
const double kYellow[3] = {1.0, 0.9176, 0.0118};
const double kMY[3] = {0.8667, 0.0509, 0.1765};
const double kCY[3] = {0.0392, 0.5686, 0.3059};
const double kCM[3] = {0.1411, 0.0706, 0.4118};
const double kCMY[3] = {0.1568, 0.1137, 0.149};
const double kBlack[3] = {0.03, 0.025, 0.015};

// Mixes the eight overprint colours, each weighted by the product of the coverages that make it
// up, then blends in black linearly by k. With c = 1 and the rest 0, only the cyan term keeps
// weight 1, so the result is kCyan[ch]; with k = 1 it is kBlack[ch].
double Reflectance(double c, double m, double y, double k, int ch) {
    const double nc = 1 - c, nm = 1 - m, ny = 1 - y;
    const double mix = nc * nm * ny * kPaper[ch] + c * nm * ny * kCyan[ch] + nc * m * ny * kMagenta[ch] +
                       nc * nm * y * kYellow[ch] + nc * m * y * kMY[ch] + c * nm * y * kCY[ch] + c * m * ny * kCM[ch] +
                       c * m * y * kCMY[ch];
    return (1 - k) * mix + k * kBlack[ch];
}

inline CImVector* Pixels(CImage::CImNavigator& n, unsigned long x, unsigned long y) { return n.AtAbs(x, y); }

inline unsigned long MinU(unsigned long a, unsigned long b) { return a < b ? a : b; }

}  // namespace

// --- layouts -------------------------------------------------------------------------------------

unsigned long CConversionNavigator::BytesPerUnit(EImagetype t) {
    // Types outside the listed layouts get 0 bytes per unit.
    switch (t) {
        case kARGB:
        case kBGRA:
        case kCMYK: return 4;
        case kRGB3:
        case kBGR3: return 3;
        case kGRY1: return 1;
    }
    return 0;
}

// redPos, greenPos and bluePos are the byte offsets inside one unit where each channel is read and
// written by the walks below. They stay 0 for layouts the switch does not list.
CConversionNavigator::CConversionNavigator(EImagetype t, CMemBlock* block, unsigned long unitsPerRow,
                                           const CiRect* limit, unsigned long rowBytes)
    : CMemBlock::CNavigator(block, BytesPerUnit(t), unitsPerRow, limit, rowBytes), type(t), redPos(0), greenPos(0),
      bluePos(0) {
    switch (t) {
        case kARGB: redPos = 2, greenPos = 1, bluePos = 0; break;
        case kBGRA: redPos = 1, greenPos = 2, bluePos = 3; break;
        case kRGB3: redPos = 0, greenPos = 1, bluePos = 2; break;
        case kBGR3: redPos = 2, greenPos = 1, bluePos = 0; break;
        default: break;  // grey: all at byte 0; CMYK and others have no channel positions
    }
}

CConversionNavigator::CConversionNavigator(const CConversionNavigator& o)
    : CMemBlock::CNavigator(o), type(o.type), redPos(o.redPos), greenPos(o.greenPos), bluePos(o.bluePos) {}

// The self-assignment guard keeps the base navigator from being assigned to itself.
CConversionNavigator& CConversionNavigator::operator=(const CConversionNavigator& o) {
    if (this != &o) {
        CMemBlock::CNavigator::operator=(o);
        type = o.type;
        redPos = o.redPos;
        greenPos = o.greenPos;
        bluePos = o.bluePos;
    }
    return *this;
}

CConversionNavigator::~CConversionNavigator() {}

// --- ink model and row conversions ---------------------------------------------------------------

void CConversionNavigator::ComputeInkTable(unsigned char ink[12]) {
    for (int j = 0; j < 4; ++j)
        for (int ch = 0; ch < 3; ++ch) {
            const double r = Reflectance(j == 0, j == 1, j == 2, j == 3, ch);
            ink[j * 3 + ch] = static_cast<unsigned char>(static_cast<long>(255.0 * (1.0 - r)));
        }
}

// Starts each channel at 255 and, for each ink byte b, scales it by (65535 + (b − 255) × ink) /
// 65536. A byte of 0 applies the full ink: cyan byte 0 with ink 249 gives red (2040 × 255) >> 16 =
// 7. The factor always stays between 0 and 1, so the channels stay in 0..255.
unsigned long CConversionNavigator::CMYKToRGB(const unsigned char* b, const unsigned char ink[12]) {
    std::int32_t c[3] = {255, 255, 255};
    for (int j = 0; j < 4; ++j) {
        const std::int32_t d = static_cast<std::int32_t>(b[j]) - 255;
        for (int ch = 0; ch < 3; ++ch) c[ch] = ((d * ink[j * 3 + ch] + 65535) * c[ch]) >> 16;
    }
    return CImVector::MakeRGB(c[0] & 0xFF, c[1] & 0xFF, c[2] & 0xFF);
}

// Always writes 3 bytes per pixel in R, G, B order, whatever this navigator's layout is.
void CConversionNavigator::CvtIVsToRGB(const CImVector* px, unsigned char* bytes, unsigned long count) {
    for (unsigned long i = 0; i < count; ++i, bytes += 3) {
        bytes[0] = px[i].R_();
        bytes[1] = px[i].G_();
        bytes[2] = px[i].B_();
    }
}

// Scales R, G and B so the largest becomes about 255 and stores that largest value in byte 3. For
// (128, 64, 0): e = 511, which gives bytes 255, 127, 0 and 128. An all-zero pixel is written as
// zeros before the division by m.
void CConversionNavigator::CvtIVsToCMYK(const CImVector* px, unsigned char* bytes, unsigned long count) {
    for (unsigned long i = 0; i < count; ++i, bytes += 4) {
        const unsigned long r = px[i].R_(), g = px[i].G_(), b = px[i].B_();
        unsigned long m = r > g ? r : g;
        m = m > b ? m : b;
        if (m == 0) {
            bytes[0] = bytes[1] = bytes[2] = bytes[3] = 0;
            continue;
        }
        const unsigned long e = 65535 / m;
        bytes[0] = static_cast<unsigned char>((r * e) >> 8);
        bytes[1] = static_cast<unsigned char>((g * e) >> 8);
        bytes[2] = static_cast<unsigned char>((b * e) >> 8);
        bytes[3] = static_cast<unsigned char>(m);
    }
}

// Weights red, green and blue 2:5:1 and divides by 8, so white (255, 255, 255) stays 255.
void CConversionNavigator::CvtIVsToGray(const CImVector* px, unsigned char* bytes, unsigned long count) {
    for (unsigned long i = 0; i < count; ++i)
        bytes[i] = static_cast<unsigned char>((2 * px[i].R_() + 5 * px[i].G_() + px[i].B_()) >> 3);
}

// Channel counts other than 1, 3 and 4 leave the bytes untouched.
void CConversionNavigator::CvtIVsToMultichannel(const CImVector* px, unsigned char* bytes, unsigned long channels,
                                                unsigned long count) {
    switch (channels) {
        case 1: CvtIVsToGray(px, bytes, count); break;
        case 3: CvtIVsToRGB(px, bytes, count); break;
        case 4: CvtIVsToCMYK(px, bytes, count); break;
        default: break;
    }
}

// --- walks ---------------------------------------------------------------------------------------

unsigned char CConversionNavigator::ImportFrom(CConversionNavigator* s) {
    // Only RGB-layout sources are copied, and only into buffers that have channel positions.
    if (!IsRGBType(s->type) || !(IsRGBType(type) || type == kGRY1)) return 1;
    // Only the area both buffers cover is copied. The return value is 1 whether or not the layouts
    // allowed a copy.
    const unsigned long w = MinU(totalX, s->totalX), h = MinU(totalY, s->totalY);
    for (unsigned long y = 0; y < h; ++y)
        for (unsigned long x = 0; x < w; ++x) {
            unsigned char* d = reinterpret_cast<unsigned char*>(AtAbs(x, y));
            const unsigned char* p = reinterpret_cast<const unsigned char*>(s->AtAbs(x, y));
            d[redPos] = p[s->redPos];
            d[greenPos] = p[s->greenPos];
            d[bluePos] = p[s->bluePos];
        }
    return 1;
}

// Returns 0, converting nothing, when the image navigator is invalid or the image is not held.
unsigned char CConversionNavigator::ImportFromCImage(CImage* image) {
    CImage::CImNavigator n(image, 0);
    if (!n.IsValid() || !image->IsHeld()) return 0;
    // The walk stays inside both this buffer's limit and the image's active area.
    const unsigned long w = MinU(totalX, n.TotalX()), h = MinU(totalY, n.TotalY());
    // Units x0 .. x1 - 1 of row y.
    auto convert = [&](unsigned long y, unsigned long x0, unsigned long x1) {
        // Row y of the image starts at column 0, so x0 is added to reach the first unit of the
        // run.
        const CImVector* src = Pixels(n, 0, y) + x0;
        unsigned char* d = reinterpret_cast<unsigned char*>(AtAbs(x0, y));
        const unsigned long count = x1 - x0;
        if (type == kCMYK) {
            CvtIVsToCMYK(src, d, count);
        } else if (type == kGRY1) {
            for (unsigned long x = 0; x < count; ++x) d[x] = src[x].Gray();
        } else if (IsRGBType(type)) {
            for (unsigned long x = 0; x < count; ++x, d += bpu) {
                d[redPos] = src[x].R_();
                d[greenPos] = src[x].G_();
                d[bluePos] = src[x].B_();
            }
        }
    };
    // Every unit is converted on its own: runs of units along the rows go to the work pool.
    const long long total = static_cast<long long>(w) * h;
    // A zero-area walk gives total 0, so every part's range is empty and the division by w below
    // never runs.
    const long parts = CWorkPool::PartsFor(total, 4096);
    CWorkPool::Run(parts, [&](long part) {
        // Part p covers units total·p/parts up to total·(p+1)/parts. The ranges are contiguous,
        // disjoint and cover every unit: 10 units in 3 parts give 0–3, 3–6 and 6–10.
        long long first = total * part / parts;
        const long long last = total * (part + 1) / parts;
        while (first < last) {
            const unsigned long y = static_cast<unsigned long>(first / w), x0 = static_cast<unsigned long>(first % w);
            // A range is cut at each row end. With w = 4 and units 3–6, this makes convert(0, 3,
            // 4) and then convert(1, 0, 2).
            const long long end = static_cast<long long>(y + 1) * w < last ? static_cast<long long>(y + 1) * w : last;
            convert(y, x0, static_cast<unsigned long>(x0 + (end - first)));
            first = end;
        }
    });
    return 1;
}

unsigned char CConversionNavigator::ExportToCImage(CImage* image) {
    CImage::CImNavigator n(image, 1);
    if (!n.IsValid() || !image->IsHeld()) return 0;
    unsigned char ink[12];
    // The ink table is filled only for CMYK sources, the only branch that reads it.
    if (type == kCMYK) ComputeInkTable(ink);
    const unsigned long w = MinU(totalX, n.TotalX()), h = MinU(totalY, n.TotalY());
    // Rows are converted one after another on the calling thread. Source layouts outside CMYK,
    // grey and RGB leave the image pixels unchanged.
    for (unsigned long y = 0; y < h; ++y) {
        CImVector* dst = Pixels(n, 0, y);
        const unsigned char* s = reinterpret_cast<const unsigned char*>(AtAbs(0, y));
        for (unsigned long x = 0; x < w; ++x, s += bpu) {
            if (type == kCMYK)
                dst[x].SetRGB(CMYKToRGB(s, ink));
            else if (type == kGRY1)
                dst[x].SetRGB(s[0], s[0], s[0]);
            else if (IsRGBType(type))
                dst[x].SetRGB(s[redPos], s[greenPos], s[bluePos]);
        }
    }
    return 1;
}

// n and m are the destination columns and rows this tile maps to. They are computed as differences
// of the scaled tile edges, so the tiles' counts add up exactly to the fitted size. With sw = 10,
// W = 3 and tiles at 0–4, 4–8 and 8–10, the edges scale to 0, 1, 2, 3, so each tile gets one
// column.
long CConversionNavigator::SubSampleFrom(CConversionNavigator* src, CSubSampleParams& pp) {
    const CiRect t = pp.tile, s = pp.source;
    const i64 sh = s.bottom - s.top, sw = s.right - s.left, H = pp.fittedHeight, W = pp.fittedWidth;
    const i64 n = (t.right - s.left) * W / sw - (t.left - s.left) * W / sw;
    const i64 m = (t.bottom - s.top) * H / sh - (t.top - s.top) * H / sh;
    const bool rgbSource = IsRGBType(src->type) || src->type == kGRY1;
    const unsigned char* ink = src->type == kCMYK ? pp.InkTable() : nullptr;
    if (rgbSource || ink) {
        for (i64 i = 0; i < m; ++i) {
            const i64 row = pp.CurrStartRow() + i;
            // limitY and limitX are inclusive bounds. Rows and columns outside them are skipped,
            // but the counters still advance.
            if (row < 0 || row > static_cast<i64>(limitY)) continue;
            // Nearest source unit, kept inside the tile the host delivered.
            const unsigned long sy = MinU(static_cast<unsigned long>(i * sh / H), src->limitY);
            for (i64 j = 0; j < n; ++j) {
                const i64 col = pp.CurrStartCol() + j;
                if (col < 0 || col > static_cast<i64>(limitX)) continue;
                const unsigned long sx = MinU(static_cast<unsigned long>(j * sw / W), src->limitX);
                const unsigned char* p = reinterpret_cast<const unsigned char*>(src->AtAbs(sx, sy));
                unsigned char* d = reinterpret_cast<unsigned char*>(AtAbs(static_cast<unsigned long>(col), static_cast<unsigned long>(row)));
                // A CMYK source goes through the ink model. The other accepted sources copy bytes
                // from their own channel positions.
                if (ink) {
                    const unsigned long rgb = CMYKToRGB(p, ink);
                    d[redPos] = CImVector::R_(rgb);
                    d[greenPos] = CImVector::G_(rgb);
                    d[bluePos] = CImVector::B_(rgb);
                } else {
                    d[redPos] = p[src->redPos];
                    d[greenPos] = p[src->greenPos];
                    d[bluePos] = p[src->bluePos];
                }
            }
        }
    }
    // AdvanceTile reports that the last tile is done, so the walk is complete.
    if (pp.AdvanceTile(t, static_cast<long>(n), static_cast<long>(m))) return 100;
    // Progress in percent: the full rows above the tile band plus the band's part up to the tile's
    // right edge, over the source area. With a 100 × 100 source, a band of rows 0–50 and a right
    // edge at 50, this gives 2500 × 100 / 10000 = 25.
    return static_cast<long>(((t.right - s.left) * static_cast<i64>(t.bottom - t.top) + (t.top - s.top) * sw) * 100 / (sh * sw));
}

// --- subsampling geometry ------------------------------------------------------------------------

CConversionNavigator::CSubSampleParams::CSubSampleParams(const CiRect& src, CiRect& dst, const C2iVector& ts)
    : rowOffset(0), colOffset(0), rowsDone(0), colsDone(0), tileSize(ts), destination(dst), source(src), tile(),
      fittedWidth(0), fittedHeight(0), inkReady(0), ink() {
    // Fits the source into the destination with its aspect ratio kept, never enlarging it, and
    // centres it. A 200-wide, 100-high source in a 100 × 100 destination gets h = 50 and w = 100,
    // with a row offset of 25 and a column offset of 0.
    const i64 sh = src.bottom - src.top, sw = src.right - src.left;
    const i64 dh = dst.bottom - dst.top, dw = dst.right - dst.left;
    i64 w, h;
    if (sh <= dh && sw <= dw) {
        w = sw;
        h = sh;
    } else if (sw * dh < sh * dw) {
        w = sw * dh / sh;
        h = w * sh / sw;
    } else {
        h = sh * dw / sw;
        w = h * sw / sh;
    }
    rowOffset = static_cast<long>((dh - h) / 2);
    colOffset = static_cast<long>((dw - w) / 2);
    // Kept at least 1 so that the divisions by W and H in SubSampleFrom never divide by zero.
    fittedWidth = w < 1 ? 1 : static_cast<long>(w);
    fittedHeight = h < 1 ? 1 : static_cast<long>(h);
    // The first tile is tileSize at the source's top-left corner, clipped to the source. CiRect
    // takes top, left, bottom, right.
    tile = CiRect(src.top, src.left, src.top + ts.y, src.left + ts.x);
    ClipRectToRect(tile, source);
    // The caller's dst is overwritten with the centred, fitted rectangle.
    dst = CiRect(rowOffset, colOffset, rowOffset + static_cast<long>(h), colOffset + static_cast<long>(w));
}

// The base part is copied here, and then assignment copies every field.
CConversionNavigator::CSubSampleParams::CSubSampleParams(const CSubSampleParams& o) : CBaseObject(o) { *this = o; }

CConversionNavigator::CSubSampleParams& CConversionNavigator::CSubSampleParams::operator=(const CSubSampleParams& o) {
    if (this != &o) {
        rowOffset = o.rowOffset;
        colOffset = o.colOffset;
        rowsDone = o.rowsDone;
        colsDone = o.colsDone;
        tileSize = o.tileSize;
        destination = o.destination;
        source = o.source;
        tile = o.tile;
        fittedWidth = o.fittedWidth;
        fittedHeight = o.fittedHeight;
        inkReady = o.inkReady;
        for (int i = 0; i < 12; ++i) ink[i] = o.ink[i];
    }
    return *this;
}

CConversionNavigator::CSubSampleParams::~CSubSampleParams() {}

void CConversionNavigator::CSubSampleParams::ClipRectToRect(CiRect& r, const CiRect& b) {
    if (r.top < b.top) r.top = b.top;
    if (r.left < b.left) r.left = b.left;
    if (r.bottom > b.bottom) r.bottom = b.bottom;
    if (r.right > b.right) r.right = b.right;
}

// Tiles run left to right and then band by band. Moving right adds the tile's columns to colsDone.
// Starting a new band resets colsDone, adds the rows to rowsDone and puts the tile at source.left.
// Returns 1, leaving the tile unchanged, once f reaches the source's bottom-right corner.
unsigned char CConversionNavigator::CSubSampleParams::AdvanceTile(const CiRect& f, long columns, long rows) {
    if (f.bottom >= source.bottom && f.right >= source.right) return 1;
    if (f.right < source.right) {
        colsDone += columns;
        tile = CiRect(f.top, f.right, f.bottom, f.right + tileSize.x);
    } else {
        colsDone = 0;
        rowsDone += rows;
        tile = CiRect(f.bottom, source.left, f.bottom + tileSize.y, source.left + tileSize.x);
    }
    ClipRectToRect(tile, source);
    return 0;
}

// The table is computed on first use and then kept for the life of this parameter object.
const unsigned char* CConversionNavigator::CSubSampleParams::InkTable() {
    if (!inkReady) {
        ComputeInkTable(ink);
        inkReady = 1;
    }
    return ink;
}
