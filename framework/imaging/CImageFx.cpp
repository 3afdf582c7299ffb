// CImage: the tint through a gradient, the separable blur and the scroll of the active area.
#include "CImage.h"

#include <cstring>

#include "foundation/CMemPool.h"
#include "imaging/CGradient.h"

namespace {

inline bool Empty(const CiRect& r) { return !(r.top < r.bottom && r.left < r.right); }

}  // namespace

// --- tint --------------------------------------------------------------------------------------

unsigned char CImage::TintIVs(CGradient* g) {
    if (!g) return 0;
    CImVector table[256];
    g->CvtTo256x32(table);
    if (Empty(ActiveArea())) return 1;
    CImNavigator n(this, 1);
    if (!n.IsValid()) return 0;
    const unsigned long w = n.TotalX(), h = n.TotalY();
    for (unsigned long y = 0; y < h; ++y) {
        CImVector* p = n.AtAbs(0, y);
        for (unsigned long x = 0; x < w; ++x) p[x].SetRGB(table[p[x].G_()].Get());
    }
    return 1;
}

unsigned char CImage::TintIVs(long gradientId) {
    CGradient g;
    if (gradientId == 0)
        g.Linearize();
    else if (!g.LoadFromRsrc(gradientId))
        return 0;
    return TintIVs(&g);
}

unsigned char CImage::TintIVs(const CImVector& colour) {
    CGradient g;
    g.Colorize(colour);
    return TintIVs(&g);
}

// --- blur --------------------------------------------------------------------------------------

namespace {

typedef void (*CvtIn)(const CImVector*, CImVector64*, unsigned long, unsigned long);
typedef void (*CvtOut)(const CImVector64*, CImVector*, unsigned long, unsigned long);
typedef void (*ScanFn)(CImVector64*, unsigned long, unsigned long, unsigned char);

// The conversions and kernel of one blur: premultiplied (first in, last out, and plain 8-bit
// premultiplied colour between two passes) or colour only.
struct BlurKit {
    CvtIn firstIn, laterIn;
    CvtOut lastOut, earlierOut;
    ScanFn scan;
};

}  // namespace

// One scratch row of max(W, H) 16-bit pixels serves every row and column. The row pass runs
// first; a blur in one direction converts in and out in its single pass.
static unsigned char BlurArea(CImage* image, unsigned long rx, unsigned long ry, unsigned char wrap, const BlurKit& kit) {
    const CiRect area = image->ActiveArea();
    if (Empty(area)) return 1;
    CImage::CImNavigator n(image, 1);
    if (!n.IsValid()) return 0;
    const unsigned long w = n.TotalX(), h = n.TotalY();
    const unsigned long len = w > h ? w : h;
    CMemPool* pool = CMemPool::Data();
    char* mem = pool ? pool->Allocate(len * static_cast<unsigned long>(sizeof(CImVector64))) : nullptr;
    if (!mem) {
        n.SetUnchanged();
        return 0;
    }
    CImVector64* row = reinterpret_cast<CImVector64*>(mem);
    if (rx) {
        const CvtOut out = ry ? kit.earlierOut : kit.lastOut;
        for (unsigned long y = 0; y < h; ++y) {
            CImVector* p = n.AtAbs(0, y);
            kit.firstIn(p, row, w, 1);
            kit.scan(row, w, rx, wrap);
            out(row, p, w, 1);
        }
    }
    if (ry) {
        const CvtIn in = rx ? kit.laterIn : kit.firstIn;
        const unsigned long stride = n.BytesPerRow() / static_cast<unsigned long>(sizeof(CImVector));
        unsigned long x = 0;
        // Columns go in blocks of kBlock when a block buffer can be had: read and written row by
        // row, a block touches each row's memory once instead of once per column. Without it,
        // column by column through the scratch row; the pixels come out the same.
        const unsigned long kBlock = 16;
        char* blockMem = w >= kBlock ? pool->Allocate(kBlock * h * static_cast<unsigned long>(sizeof(CImVector64))) : nullptr;
        if (blockMem) {
            CImVector64* block = reinterpret_cast<CImVector64*>(blockMem);
            for (; x + kBlock <= w; x += kBlock) {
                for (unsigned long y = 0; y < h; ++y) in(n.AtAbs(x, y), block + y * kBlock, kBlock, 1);
                for (unsigned long j = 0; j < kBlock; ++j) {
                    for (unsigned long y = 0; y < h; ++y) row[y] = block[y * kBlock + j];
                    kit.scan(row, h, ry, wrap);
                    for (unsigned long y = 0; y < h; ++y) block[y * kBlock + j] = row[y];
                }
                for (unsigned long y = 0; y < h; ++y) kit.lastOut(block + y * kBlock, n.AtAbs(x, y), kBlock, 1);
            }
            pool->Dispose(blockMem);
        }
        for (; x < w; ++x) {
            CImVector* p = n.AtAbs(x, 0);
            in(p, row, h, stride);
            kit.scan(row, h, ry, wrap);
            kit.lastOut(row, p, h, stride);
        }
    }
    pool->Dispose(mem);
    return 1;
}

// The kits are built inside members, where the protected conversions are in reach.
unsigned char CImage::BlurIVs(unsigned long xRadius, unsigned long yRadius, unsigned char wrap) {
    const BlurKit kit = {&CImage::BlurCvt32to64S, &CImage::BlurCvt32to64, &CImage::BlurCvt64Sto32, &CImage::BlurCvt64to32,
                         &CImage::Blur64Scan};
    return BlurArea(this, xRadius, yRadius, wrap, kit);
}

unsigned char CImage::BlurIVs(unsigned long radius, unsigned char wrap) { return BlurIVs(radius, radius, wrap); }

unsigned char CImage::BlurIVsRGB(unsigned long xRadius, unsigned long yRadius, unsigned char wrap) {
    const BlurKit kit = {&CImage::BlurCvt32to64RGB, &CImage::BlurCvt32to64RGB, &CImage::BlurCvt64to32RGB,
                         &CImage::BlurCvt64to32RGB, &CImage::Blur64ScanRGB};
    return BlurArea(this, xRadius, yRadius, wrap, kit);
}

unsigned char CImage::BlurIVsRGB(unsigned long radius, unsigned char wrap) { return BlurIVsRGB(radius, radius, wrap); }

// --- scroll ------------------------------------------------------------------------------------

// Pixel (x, y) of the area takes what (x - dx, y - dy) held. Rows are moved in the order that
// reads every source row before it is overwritten; within a row the move copes with overlap.
unsigned char CImage::ScrollIVs(const C2iVector& offset, const CImVector* fill) {
    const long long dx = offset.x, dy = offset.y;
    if (dx == 0 && dy == 0) return 1;
    if (Empty(ActiveArea())) return 1;
    CImNavigator n(this, 1);
    if (!n.IsValid()) return 0;
    const long long w = static_cast<long long>(n.TotalX()), h = static_cast<long long>(n.TotalY());
    const long long top = dy > 0 ? dy : 0, left = dx > 0 ? dx : 0;
    const long long bottom = dy < 0 ? h + dy : h, right = dx < 0 ? w + dx : w;
    if (top >= bottom || left >= right) {
        n.SetUnchanged();
        return fill ? SetIVs(fill) : 1;
    }
    const std::size_t bytes = static_cast<std::size_t>(right - left) * sizeof(CImVector);
    auto move = [&](long long y) {
        std::memmove(static_cast<void*>(n.AtAbs(static_cast<unsigned long>(left), static_cast<unsigned long>(y))),
                     n.AtAbs(static_cast<unsigned long>(left - dx), static_cast<unsigned long>(y - dy)), bytes);
    };
    if (dy > 0) {
        for (long long y = bottom - 1; y >= top; --y) move(y);
    } else {
        for (long long y = top; y < bottom; ++y) move(y);
    }
    if (!fill) return 1;
    const unsigned long word = fill->Get();
    auto paint = [&](long long y, long long x0, long long x1) {
        CImVector* p = n.AtAbs(0, static_cast<unsigned long>(y));
        for (long long x = x0; x < x1; ++x) p[x].Set(word);
    };
    // Vacated rows across the whole width, then the vacated columns of the remaining rows.
    for (long long y = 0; y < top; ++y) paint(y, 0, w);
    for (long long y = bottom; y < h; ++y) paint(y, 0, w);
    for (long long y = top; y < bottom; ++y) {
        paint(y, 0, left);
        paint(y, right, w);
    }
    return 1;
}
