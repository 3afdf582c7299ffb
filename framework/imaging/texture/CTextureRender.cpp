// Rendering with the texture tree: rows of sample points for rectangles, whole pictures and
// scanlines run through the root's tap, block renderings clipped to their area, and rendering
// into an image's active area, also after turning, zooming or panning the texture.
#include "imaging/texture/CTexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/CMemBlock.h"
#include "foundation/CMemPool.h"
#include "foundation/CTimer.h"
#include "foundation/CWorkPool.h"
#include "imaging/CImage.h"

CTexture::TInterruptFn CTexture::interruptFn = nullptr;

namespace {

typedef long long i64;

// s = float(2 / max(w, h)): the longer side of the picture spans 2 texture units. A picture
// without size samples as one of a single pixel.
float Scale(unsigned long w, unsigned long h) {
    const unsigned long m = w > h ? w : h;
    return static_cast<float>(2.0 / static_cast<double>(m ? m : 1));
}

inline float Coord(i64 n, float centre, float s) { return (static_cast<float>(n) + centre) * s; }

inline unsigned long CeilDiv(unsigned long a, unsigned long b) { return a / b + (a % b ? 1 : 0); }

bool Empty(const CiRect& r) { return !(r.top < r.bottom && r.left < r.right); }

// The three transforms of a three-node tree into its description.
void CopyTransforms(CTexture* root, CTexture::CSimpleTexture* simple) {
    if (!simple) return;
    simple->glueTrans = *root->RelTrans();
    if (root->Child1()) simple->layer1Trans = *root->Child1()->RelTrans();
    if (root->Child2()) simple->layer2Trans = *root->Child2()->RelTrans();
}

}  // namespace

// --- points ------------------------------------------------------------------------------------------

C2Vector* CTexture::PointBuffer(unsigned long n) {
    if (!gPointBuffer || !gPointBuffer->IsValid()) return nullptr;
    if (n > 0xFFFFFFFFUL / sizeof(C2Vector)) return nullptr;
    const unsigned long bytes = (n ? n : 1) * static_cast<unsigned long>(sizeof(C2Vector));
    if (gPointBuffer->Size() < bytes && !gPointBuffer->Resize(bytes, 0)) return nullptr;
    return reinterpret_cast<C2Vector*>(gPointBuffer->Get());
}

void CTexture::ConstructPoints(const C2Vector& start, float step, unsigned long count, C2Vector* out) {
    float x = start.x;
    const float y = start.y;
    for (unsigned long k = 0; k < count; ++k, x += step) out[k].Set(x, y);
}

void CTexture::ConstructPoints4x(const C2Vector& start, float step, unsigned long count, C2Vector* out) {
    const float q = step / 4.0f;
    float x = start.x;
    const float y = start.y;
    for (unsigned long k = 0; k < count; ++k, x += step, out += 4) {
        out[0].Set(x - q, y - q);
        out[1].Set(x - q, y + q);
        out[2].Set(x + q, y - q);
        out[3].Set(x + q, y + q);
    }
}

// --- the row loop ----------------------------------------------------------------------------------

namespace {

// Paces the interrupt callback: asked after row 0 and then every K rows, K set from the time row
// 0 took so that the callback comes about every 100 ms.
struct Pacer {
    Pacer() : start(CTimer::Clock()), every(0) {}
    // True when the callback asks to stop after row i.
    bool Stop(unsigned long i) {
        if (!CTexture::interruptFn) return false;
        if (i == 0) {
            const unsigned long ms = CTimer::Clock() - start;
            const unsigned long long us = static_cast<unsigned long long>(ms ? ms : 1) * 1000ULL;
            every = static_cast<unsigned long>(100000ULL / us) + 1;
        }
        return i % every == 0 && CTexture::DoInterrupt() != 0;
    }
    unsigned long start;
    unsigned long every;
};

}  // namespace

unsigned char CTexture::ComputeImage_(C2Vector* buffer, unsigned long count, unsigned long rows, const SSampling& at) {
    return ComputeRows_(buffer, count, rows, at, 1);
}

unsigned char CTexture::ComputeImage4x_(C2Vector* buffer, unsigned long count, unsigned long rows,
                                        const SSampling& at) {
    return ComputeRows_(buffer, count, rows, at, 4);
}

// The rows go in groups: the work pool builds the points of a group's rows, a row a part (x
// accumulates along a row, so a row's points are built in one go), then the rows' batches are
// split among the work pool, each part with scratch rows of its own. Every batch is evaluated with
// the same points at the same depth as in one evaluation of the whole row, and every point's
// colour depends on its point alone, so the pixels are the same for any number of threads. With
// an interrupt callback, row 0 goes alone, so that the callback is paced by one row's time; it is
// asked after each row as before, on the calling thread, once the row's group is done.
unsigned char CTexture::ComputeRows_(C2Vector*, unsigned long count, unsigned long rows, const SSampling& at,
                                     unsigned long pointsPerPixel) {
    if (rows == 0) return 1;
    const unsigned long n = pointsPerPixel * count;  // points of a row
    if (!TablesReady()) return 0;
    const unsigned long remainder = n > kBatch && n % kBatch ? 1 : 0;
    if (Height_() + remainder >= kScratchRows) return 0;
    MarkInert_();
    const unsigned long batches = n > kBatch ? n / kBatch + remainder : (n ? 1 : 0);
    // Rows in a group: up to 64, while their points fit in about 4 MB.
    const unsigned long long budget = (4ULL << 20) / sizeof(C2Vector);
    unsigned long group = n ? static_cast<unsigned long>(budget / n) : rows;
    if (group > 64) group = 64;
    if (group < 1) group = 1;
    const float xStep = static_cast<float>(at.stride) * at.scale;
    const float x = Coord(at.x0, at.centre, at.scale);
    Pacer pacer;
    for (unsigned long g0 = 0; g0 < rows;) {
        unsigned long g1 = g0 == 0 && interruptFn ? 1 : (rows - g0 < group ? rows : g0 + group);
        // The point buffer may move when it grows: the caller's pointer to it is not used.
        C2Vector* points = PointBuffer((g1 - g0) * n);
        if (!points && g1 - g0 > 1) {
            g1 = g0 + 1;  // one row at a time
            points = PointBuffer(n);
        }
        if (!points) return 0;
        CWorkPool::Run(static_cast<long>(g1 - g0), [&](long part) {
            const unsigned long i = g0 + static_cast<unsigned long>(part);
            const float y = Coord(at.y0 + static_cast<i64>(i) * static_cast<i64>(at.stride), at.centre, at.scale);
            C2Vector* row = points + static_cast<std::size_t>(part) * n;
            if (pointsPerPixel == 4) ConstructPoints4x(C2Vector(x, y), at.scale, count, row);
            else ConstructPoints(C2Vector(x, y), xStep, count, row);
        });
        const long long total = static_cast<long long>(g1 - g0) * batches;
        // A group takes a few milliseconds on every core: many small parts, so that a processor the
        // system slows down leaves little for the others to wait on at the group's end (with four
        // parts a thread, a shared machine's 8 threads took 5% longer).
        const long threads = CWorkPool::Threads();
        const long parts = threads > 1 ? static_cast<long>(std::min<long long>(total / 4 + 1, 16LL * threads)) : 1;
        CWorkPool::Run(parts, [&](long part) {
            long first, last;
            CWorkPool::Share(0, static_cast<long>(total), parts, part, first, last);
            C2Vector distort[kScratchRows * kBatch];
            CImVector64 output[kScratchRows * kBatch];
            const SScratch scratch = {distort, output};
            for (long q = first; q < last;) {
                const unsigned long r = static_cast<unsigned long>(q / static_cast<long>(batches));
                const unsigned long b0 = static_cast<unsigned long>(q % static_cast<long>(batches));
                unsigned long b1 = batches;
                const long rowStart = static_cast<long>(r * batches);
                if (rowStart + static_cast<long>(b1) > last) b1 = static_cast<unsigned long>(last - rowStart);
                ComputeBatches_(points + static_cast<std::size_t>(r) * n, n, g0 + r, b0, b1, scratch);
                q += static_cast<long>(b1 - b0);
            }
        });
        for (unsigned long i = g0; i < g1; ++i)
            if (pacer.Stop(i)) return 0;
        g0 = g1;
    }
    return 1;
}

// --- pictures ------------------------------------------------------------------------------------

unsigned char CTexture::ComputeRect(unsigned long w, unsigned long h, CiRect rect) {
    if (Empty(rect)) return 1;
    const unsigned long count = static_cast<unsigned long>(static_cast<i64>(rect.right) - rect.left);
    const unsigned long rows = static_cast<unsigned long>(static_cast<i64>(rect.bottom) - rect.top);
    C2Vector* points = PointBuffer(count > w ? count : w);
    if (!points) return 0;
    const SSampling at = {static_cast<i64>(rect.left) - static_cast<i64>(w >> 1),
                          static_cast<i64>(rect.top) - static_cast<i64>(h >> 1), 1, 0.5f, Scale(w, h)};
    return ComputeImage_(points, count, rows, at);
}

unsigned char CTexture::ComputeRect4x(unsigned long w, unsigned long h, CiRect rect) {
    if (Empty(rect)) return 1;
    const unsigned long count = static_cast<unsigned long>(static_cast<i64>(rect.right) - rect.left);
    const unsigned long rows = static_cast<unsigned long>(static_cast<i64>(rect.bottom) - rect.top);
    const unsigned long n = count > w ? count : w;
    if (n > 0xFFFFFFFFUL / 4) return 0;
    C2Vector* points = PointBuffer(4 * n);
    if (!points) return 0;
    const SSampling at = {static_cast<i64>(rect.left) - static_cast<i64>(w >> 1),
                          static_cast<i64>(rect.top) - static_cast<i64>(h >> 1), 1, 0.5f, Scale(w, h)};
    return ComputeImage4x_(points, count, rows, at);
}

unsigned char CTexture::ComputeImage(unsigned long w, unsigned long h, unsigned long step) {
    if (step == 0) return 0;
    const unsigned long count = w / step, rows = h / step;
    if (count == 0 || rows == 0) return 1;
    C2Vector* points = PointBuffer(count);
    if (!points) return 0;
    const SSampling at = {-static_cast<i64>(w >> 1), -static_cast<i64>(h >> 1), step,
                          static_cast<float>(step) * 0.5f, Scale(w, h)};
    return ComputeImage_(points, count, rows, at);
}

unsigned char CTexture::ComputeImage4x(unsigned long w, unsigned long h) {
    if (w == 0 || h == 0) return 1;
    if (w > 0xFFFFFFFFUL / 4) return 0;
    C2Vector* points = PointBuffer(4 * w);
    if (!points) return 0;
    const SSampling at = {-static_cast<i64>(w >> 1), -static_cast<i64>(h >> 1), 1, 0.5f, Scale(w, h)};
    return ComputeImage4x_(points, w, h, at);
}

unsigned char CTexture::ComputeScanline(unsigned long w, unsigned long h, unsigned long row) {
    unsigned long n = w;
    if (tapped) {
        switch (tapKind) {
        case eRaw64: n = tapRowLength / 2; break;  // two words a point
        case eBlock2x2: n = tapRowLength / 2; break;
        case eBlock3x3: n = tapRowLength / 3; break;
        case eBlock4x4: n = tapRowLength / 4; break;
        default: n = tapRowLength; break;
        }
    }
    if (n == 0) return 1;
    C2Vector* points = PointBuffer(n);
    if (!points) return 0;
    const SSampling at = {-static_cast<i64>(w >> 1), static_cast<i64>(row) - static_cast<i64>(h >> 1), 1, 0.5f,
                          Scale(w, h)};
    return ComputeImage_(points, n, 1, at);
}

unsigned char CTexture::ComputeScanline4x(unsigned long w, unsigned long h, unsigned long row) {
    const unsigned long n = tapped ? tapRowLength : w;
    if (n == 0) return 1;
    if (n > 0xFFFFFFFFUL / 4) return 0;
    C2Vector* points = PointBuffer(4 * n);
    if (!points) return 0;
    const SSampling at = {-static_cast<i64>(w >> 1), static_cast<i64>(row) - static_cast<i64>(h >> 1), 1, 0.5f,
                          Scale(w, h)};
    return ComputeImage4x_(points, n, 1, at);
}

// --- blocks clipped to an area ---------------------------------------------------------------------

CTexture::EOutputType CTexture::BlockKind(unsigned long block) {
    switch (block) {
    case 0: return ePixel4x;
    case 2: return eBlock2x2;
    case 3: return eBlock3x3;
    case 4: return eBlock4x4;
    default: return ePixel;
    }
}

// Block rows that lie whole inside the area, with all their columns, are written straight
// through the tap in one rendering; the others (cut by the area's bottom or right edge, or by
// skipRows at the top) go through a scratch strip of one block row, of which the part inside
// the area is copied.
unsigned char CTexture::ComputeBlocks(unsigned long pw, unsigned long ph, const CiRect& rect, unsigned long block,
                                      unsigned long* first, unsigned long rowLength, unsigned long skipRows,
                                      unsigned long width, unsigned long height) {
    if (block > 4 || !first) return 0;
    if (Empty(rect) || width == 0 || height == 0) return 1;
    const EOutputType kind = BlockKind(block);
    const unsigned long b = block ? block : 1;
    if (skipRows >= b) return 0;
    const i64 blockRows = static_cast<i64>(rect.bottom) - rect.top;
    const i64 blockCols = static_cast<i64>(rect.right) - rect.left;
    if (static_cast<unsigned long long>(blockCols) * b > 0xFFFFFFFFULL / 8) return 0;
    const unsigned long words = static_cast<unsigned long>(blockCols) * b;  // pixels of one block row
    const bool columnsFit = words <= width;
    // Block rows k0 .. k1 - 1 are whole and inside.
    const i64 k0 = skipRows ? 1 : 0;
    i64 k1 = (static_cast<i64>(height) + static_cast<i64>(skipRows)) / static_cast<i64>(b);
    if (k1 > blockRows) k1 = blockRows;
    if (!columnsFit || k1 < k0) k1 = k0;
    auto render = [&](i64 from, i64 to) -> unsigned char {
        const CiRect r(static_cast<long>(rect.top + from), rect.left, static_cast<long>(rect.top + to), rect.right);
        return block ? ComputeRect(pw, ph, r) : ComputeRect4x(pw, ph, r);
    };
    if (k1 > k0) {
        InstallWiretap(first + static_cast<std::size_t>(k0 * static_cast<i64>(b) - static_cast<i64>(skipRows)) * rowLength,
                       rowLength, kind);
        const unsigned char ok = render(k0, k1);
        RemoveWiretap();
        if (!ok) return 0;
    }
    if (k0 == 0 && k1 == blockRows) return 1;
    CMemBlock strip(words * b * static_cast<unsigned long>(sizeof(unsigned long)), CMemPool::Objects());
    if (!strip.IsValid() || !strip.Get()) return 0;
    unsigned long* s = reinterpret_cast<unsigned long*>(strip.Get());
    const unsigned long copy = (words < width ? words : width) * static_cast<unsigned long>(sizeof(unsigned long));
    for (i64 k = 0; k < blockRows; ++k) {
        if (k >= k0 && k < k1) continue;
        const i64 y0 = k * static_cast<i64>(b) - static_cast<i64>(skipRows);
        if (y0 >= static_cast<i64>(height)) break;
        InstallWiretap(s, words, kind);
        const unsigned char ok = render(k, k + 1);
        RemoveWiretap();
        if (!ok) return 0;
        for (unsigned long t = 0; t < b; ++t) {
            const i64 y = y0 + static_cast<i64>(t);
            if (y < 0 || y >= static_cast<i64>(height)) continue;
            std::memcpy(first + static_cast<std::size_t>(y) * rowLength, s + static_cast<std::size_t>(t) * words, copy);
        }
    }
    return 1;
}

// --- images ----------------------------------------------------------------------------------------

unsigned char CTexture::ComputeImage(CImage* image, unsigned long block) {
    if (!image || block < 1 || block > 4) return 0;
    const CiRect a = image->ActiveArea();
    if (Empty(a)) return 1;
    CImage::CImNavigator nav(image, 1);
    if (!nav.IsValid()) return 0;
    unsigned long* first = reinterpret_cast<unsigned long*>(nav.B_());
    const unsigned long rowLength = image->UnitsPerRow();
    const unsigned long aw = static_cast<unsigned long>(a.right - a.left);
    const unsigned long ah = static_cast<unsigned long>(a.bottom - a.top);
    Prepare(nullptr, 0);
    if (block == 1) {
        InstallWiretap(first, rowLength, ePixel);
        const unsigned char ok = ComputeRect(rowLength, image->TotalRows(), a);
        RemoveWiretap();
        return ok;
    }
    const long b = static_cast<long>(block);
    const CiRect r(a.top / b, a.left / b, a.top / b + static_cast<long>(CeilDiv(ah, block)),
                   a.left / b + static_cast<long>(CeilDiv(aw, block)));
    return ComputeBlocks(rowLength / block, image->TotalRows() / block, r, block, first, rowLength, 0, aw, ah);
}

unsigned char CTexture::ComputeImage4x(CImage* image) {
    if (!image) return 0;
    const CiRect a = image->ActiveArea();
    if (Empty(a)) return 1;
    CImage::CImNavigator nav(image, 1);
    if (!nav.IsValid()) return 0;
    InstallWiretap(reinterpret_cast<unsigned long*>(nav.B_()), image->UnitsPerRow(), ePixel4x);
    Prepare(nullptr, 0);
    const unsigned char ok = ComputeRect4x(image->UnitsPerRow(), image->TotalRows(), a);
    RemoveWiretap();
    return ok;
}

unsigned char CTexture::RotateImage(CImage* image, unsigned long block, float angle, CSimpleTexture* simple) {
    Normalize(nullptr, 0);
    Prepare(nullptr, 0);
    const double c = std::cos(static_cast<double>(angle)), s = std::sin(static_cast<double>(angle));
    C23Affine m = relTrans;
    m.m0 = relTrans.m0 * c - relTrans.m1 * s;
    m.m1 = relTrans.m0 * s + relTrans.m1 * c;
    m.m2 = relTrans.m2 * c - relTrans.m3 * s;
    m.m3 = relTrans.m2 * s + relTrans.m3 * c;
    SetTrans(m);
    CopyTransforms(this, simple);
    Normalize(nullptr, 0);
    Prepare(nullptr, 0);
    return ComputeImage(image, block);
}

unsigned char CTexture::ZoomImage(CImage* image, unsigned long block, float factor, CSimpleTexture* simple) {
    Normalize(nullptr, 0);
    Prepare(nullptr, 0);
    C23Affine m = relTrans;
    m.Zoom(static_cast<double>(factor));
    SetTrans(m);
    CopyTransforms(this, simple);
    Normalize(nullptr, 0);
    Prepare(nullptr, 0);
    return ComputeImage(image, block);
}

unsigned char CTexture::PanImage(CImage* image, unsigned long block, const C2iVector& offset, CSimpleTexture* simple) {
    if (offset.x == 0 && offset.y == 0) return 1;
    if (!image) return 0;
    const CiRect a = image->ActiveArea();
    const unsigned long aw = static_cast<unsigned long>(a.right > a.left ? a.right - a.left : 0);
    const unsigned long ah = static_cast<unsigned long>(a.bottom > a.top ? a.bottom - a.top : 0);
    const float s = Scale(aw, ah);
    const double dx = static_cast<double>(static_cast<float>(offset.x) * s);
    const double dy = static_cast<double>(static_cast<float>(offset.y) * s);
    Normalize(nullptr, 0);
    Prepare(nullptr, 0);
    if (nodeType == eGlueNode) {
        relTrans.m4 -= dx;
        relTrans.m5 -= dy;
        CopyTransforms(this, simple);
    } else {
        relTrans.m4 -= dx * relTrans.m0 + dy * relTrans.m1;
        relTrans.m5 -= dx * relTrans.m2 + dy * relTrans.m3;
    }
    if (!image->ScrollIVs(offset, nullptr)) return 0;
    Normalize(nullptr, 0);
    Prepare(nullptr, 0);
    CopyTransforms(this, simple);
    // The strips the scroll uncovered, kept inside the active area: whole rows at the bottom or
    // top, then the columns at the right or left of the remaining rows.
    // Offsets past the area's size uncover all of it.
    auto clampTo = [](i64 v, long lo, long hi) -> long { return static_cast<long>(v < lo ? lo : (v > hi ? hi : v)); };
    const i64 ox = offset.x, oy = offset.y;
    const long rowsEdge = oy < 1 ? clampTo(a.bottom + oy, a.top, a.bottom) : clampTo(a.top + oy, a.top, a.bottom);
    const long colsEdge = ox < 1 ? clampTo(a.right + ox, a.left, a.right) : clampTo(a.left + ox, a.left, a.right);
    CiRect strips[2];
    strips[0] = oy < 1 ? CiRect(rowsEdge, a.left, a.bottom, a.right) : CiRect(a.top, a.left, rowsEdge, a.right);
    const long restTop = oy < 1 ? a.top : rowsEdge;
    const long restBottom = oy < 1 ? rowsEdge : a.bottom;
    strips[1] = ox < 1 ? CiRect(restTop, colsEdge, restBottom, a.right) : CiRect(restTop, a.left, restBottom, colsEdge);
    unsigned char result = 1;
    for (const CiRect& strip : strips) {
        const CiRect r = CiRect::Intersection(strip, a);
        if (Empty(r) || !image->SetActiveArea(r)) continue;
        if (!ComputeImage(image, block)) {
            result = 0;
            break;
        }
    }
    image->SetActiveArea(a);
    return result;
}
