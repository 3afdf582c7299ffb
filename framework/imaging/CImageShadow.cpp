// CImage::MakeShadow: the image's alpha, moved, blurred in a 16-bit buffer by a cascade of
// three-tap passes, thinned to an opacity, cut at a clip, and laid under the image's pixels.
#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "foundation/CMemPool.h"
#include "foundation/VxIntOps.h"
#include "imaging/CImage.h"

namespace {

typedef std::uint16_t u16;
typedef std::uint32_t u32;

// Lanes of values filtered side by side: a block of rows or columns.
const unsigned long kLanes = 16;

// The three-tap cascade over the n values of one line, value k at line[k * step]: passes at
// strides t, (t + 1) / 2, ... 1; in a pass every value becomes (previous + 2 current + next) >> 2
// along its sequence of stride-apart values, the previous being the unfiltered one ahead plus 2.
// Ahead of a sequence's first value stands the line's first value plus 2, behind its last the
// line's last value, both read as the pass starts.
void Cascade(u16* line, unsigned long n, unsigned long step, unsigned long t) {
    if (t == 0 || n == 0) return;
    for (unsigned long s = t;; s = (s + 1) >> 1) {
        const u32 head = static_cast<u32>(line[0]) + 2, tail = line[static_cast<std::size_t>(n - 1) * step];
        const std::size_t jump = static_cast<std::size_t>(s) * step;
        for (unsigned long i = 0; i < s && i < n; ++i) {
            u32 prev = head, cur = line[static_cast<std::size_t>(i) * step];
            for (unsigned long k = i; k < n; k += s) {
                u16* p = line + static_cast<std::size_t>(k) * step;
                const u32 next = k + s < n ? static_cast<u32>(p[jump]) : tail;
                *p = static_cast<u16>((prev + 2 * cur + next) >> 2);
                prev = cur + 2;
                cur = next;
            }
        }
        if (s == 1) break;
    }
}

// The cascade over kLanes (16) lines side by side in SSE2 registers, value k of line j at
// line[k * kLanes + j]: the same values as Cascade, worked in 16 bits. With prev the unfiltered
// value ahead (before its 2 is added), (prev + 2 + 2 cur + next) >> 2 = avg((prev + next) >> 1,
// cur), where avg(a, b) = (a + b + 1) >> 1 and (a + b) >> 1 = avg(a, b) - ((a ^ b) & 1); no sum
// leaves 16 bits.
inline __m128i Tap(__m128i prev, __m128i cur, __m128i next, __m128i one) {
    const __m128i half = _mm_sub_epi16(_mm_avg_epu16(prev, next), _mm_and_si128(_mm_xor_si128(prev, next), one));
    return _mm_avg_epu16(half, cur);
}

void Cascade16(u16* line, unsigned long n, unsigned long t) {
    static_assert(kLanes == 16, "two registers of eight 16-bit lanes");
    if (t == 0 || n == 0) return;
    const __m128i one = _mm_set1_epi16(1);
    auto at = [line](unsigned long k) { return reinterpret_cast<__m128i*>(line + static_cast<std::size_t>(k) * kLanes); };
    unsigned long s = t;
    for (;;) {
        const __m128i head0 = _mm_loadu_si128(at(0)), head1 = _mm_loadu_si128(at(0) + 1);
        const __m128i tail0 = _mm_loadu_si128(at(n - 1)), tail1 = _mm_loadu_si128(at(n - 1) + 1);
        for (unsigned long i = 0; i < s && i < n; ++i) {
            __m128i prev0 = head0, prev1 = head1;
            __m128i cur0 = _mm_loadu_si128(at(i)), cur1 = _mm_loadu_si128(at(i) + 1);
            unsigned long k = i;
            for (; k + s < n; k += s) {
                __m128i* p = at(k);
                const __m128i next0 = _mm_loadu_si128(at(k + s)), next1 = _mm_loadu_si128(at(k + s) + 1);
                _mm_storeu_si128(p, Tap(prev0, cur0, next0, one));
                _mm_storeu_si128(p + 1, Tap(prev1, cur1, next1, one));
                prev0 = cur0;
                prev1 = cur1;
                cur0 = next0;
                cur1 = next1;
            }
            __m128i* p = at(k);
            _mm_storeu_si128(p, Tap(prev0, cur0, tail0, one));
            _mm_storeu_si128(p + 1, Tap(prev1, cur1, tail1, one));
        }
        if (s == 1) break;
        s = (s + 1) >> 1;
    }
}

// Blurs every row, then every column, of a w x h buffer with radius t. With a block of
// kLanes x max(w, h) values, rows go kLanes at a time, interleaved into it, and columns kLanes at
// a time, gathered row by row into it; the rest one line at a time.
void BlurBuffer(u16* buffer, unsigned long w, unsigned long h, unsigned long t, u16* block) {
    if (t == 0) return;
    unsigned long y = 0;
    if (block) {
        for (; y + kLanes <= h; y += kLanes) {
            u16* rows = buffer + static_cast<std::size_t>(y) * w;
            for (unsigned long x = 0; x < w; ++x)
                for (unsigned long j = 0; j < kLanes; ++j) block[static_cast<std::size_t>(x) * kLanes + j] = rows[static_cast<std::size_t>(j) * w + x];
            Cascade16(block, w, t);
            for (unsigned long x = 0; x < w; ++x)
                for (unsigned long j = 0; j < kLanes; ++j) rows[static_cast<std::size_t>(j) * w + x] = block[static_cast<std::size_t>(x) * kLanes + j];
        }
    }
    for (; y < h; ++y) Cascade(buffer + static_cast<std::size_t>(y) * w, w, 1, t);
    unsigned long x = 0;
    if (block) {
        for (; x + kLanes <= w; x += kLanes) {
            for (unsigned long r = 0; r < h; ++r)
                std::memcpy(block + static_cast<std::size_t>(r) * kLanes, buffer + static_cast<std::size_t>(r) * w + x,
                            kLanes * sizeof(u16));
            Cascade16(block, h, t);
            for (unsigned long r = 0; r < h; ++r)
                std::memcpy(buffer + static_cast<std::size_t>(r) * w + x, block + static_cast<std::size_t>(r) * kLanes,
                            kLanes * sizeof(u16));
        }
    }
    for (; x < w; ++x) Cascade(buffer + x, h, w, t);
}

// The opacity as a 16-bit level: NaN and values below 0 give 0, values above 1 give 65535.
long OpacityLevel(float opacity) {
    if (!(opacity >= 0.0f)) return 0;
    if (opacity > 1.0f) opacity = 1.0f;
    const float m = opacity * 65535.0f;
    return vx::TruncL(m);
}

inline bool Empty(const CiRect& r) { return !(r.top < r.bottom && r.left < r.right); }

const long long kLongMin = -2147483647LL - 1, kLongMax = 2147483647LL;
inline bool FitsLong(long long v) { return v >= kLongMin && v <= kLongMax; }

// Frees the scratch memory and any new image on every way out.
struct Scratch {
    CMemPool* pool = nullptr;
    char* buffer = nullptr;
    char* block = nullptr;
    char* lines = nullptr;
    ~Scratch() {
        if (pool) {
            if (buffer) pool->Dispose(buffer);
            if (block) pool->Dispose(block);
            if (lines) pool->Dispose(lines);
        }
    }
};

}  // namespace

unsigned char CImage::ShadowArea(const CiRect& la, const CShadowData& shadow, CiRect& area) {
    const long long aw = la.right > la.left ? static_cast<long long>(la.right) - la.left : 0;
    const long long ah = la.bottom > la.top ? static_cast<long long>(la.bottom) - la.top : 0;
    const long long grow = 2LL * static_cast<long long>(shadow.radius);
    const long long top = static_cast<long long>(la.top) + shadow.offset.y - grow;
    const long long left = static_cast<long long>(la.left) + shadow.offset.x - grow;
    const long long bottom = top + ah + 2 * grow;
    long long right = left + aw + 2 * grow;
    if ((right - left) % 16 == 0) ++right;
    if (!FitsLong(top) || !FitsLong(left) || !FitsLong(bottom) || !FitsLong(right)) return 0;
    if (static_cast<unsigned long long>(right - left) * static_cast<unsigned long long>(bottom - top) * 4 > 0xFFFFFFFFULL)
        return 0;
    area = CiRect(static_cast<long>(top), static_cast<long>(left), static_cast<long>(bottom), static_cast<long>(right));
    return 1;
}

CImage* CImage::MakeShadow(const CShadowData& shadow) {
    // 1. The shadow rectangle, worked in 64 bits: refused when it does not fit.
    const CiRect la = LogicalActiveArea();
    CiRect sr;
    if (!ShadowArea(la, shadow, sr)) return nullptr;
    const long long aw = la.right > la.left ? static_cast<long long>(la.right) - la.left : 0;
    const long long ah = la.bottom > la.top ? static_cast<long long>(la.bottom) - la.top : 0;
    const long long sTop = sr.top, sLeft = sr.left;
    const long long W = static_cast<long long>(sr.right) - sr.left, H = static_cast<long long>(sr.bottom) - sr.top;
    const unsigned long w = static_cast<unsigned long>(W), h = static_cast<unsigned long>(H);

    Scratch scratch;
    scratch.pool = CMemPool::Data();
    if (!scratch.pool) return nullptr;
    scratch.buffer = scratch.pool->Allocate(w * h * static_cast<unsigned long>(sizeof(u16)));
    if (!scratch.buffer) return nullptr;
    u16* buffer = reinterpret_cast<u16*>(scratch.buffer);

    // 2. The alpha of the active area's own pixels, widened, 2 x radius in from the buffer's edge.
    if (aw > 0 && ah > 0) {
        CImNavigator n(this, 0);
        if (!n.IsValid()) return nullptr;
        const unsigned long row0 = static_cast<unsigned long>((H - ah) / 2), col0 = static_cast<unsigned long>((W - aw) / 2);
        for (unsigned long y = 0; y < n.TotalY(); ++y) {
            const CImVector* p = n.AtAbs(0, y);
            u16* b = buffer + static_cast<std::size_t>(row0 + y) * w + col0;
            for (unsigned long x = 0; x < n.TotalX(); ++x) b[x] = static_cast<u16>(p[x].A_() * 257u);
        }
    }

    // 3. Blur with t = the least of the radius, w / 2 - 1 and h / 2 - 1 (unsigned).
    unsigned long t = shadow.radius;
    if (w / 2 - 1 < t) t = w / 2 - 1;
    if (h / 2 - 1 < t) t = h / 2 - 1;
    if (t) {
        scratch.block = scratch.pool->Allocate(kLanes * (w > h ? w : h) * static_cast<unsigned long>(sizeof(u16)));
        BlurBuffer(buffer, w, h, t, reinterpret_cast<u16*>(scratch.block));
    }

    // 4. The extent: the rows and columns holding a value above 254, from each side inward.
    scratch.lines = scratch.pool->Allocate((w + h) * static_cast<unsigned long>(sizeof(u16)));
    if (!scratch.lines) return nullptr;
    u16* rowMax = reinterpret_cast<u16*>(scratch.lines);
    u16* colMax = rowMax + h;
    for (unsigned long y = 0; y < h; ++y) {
        const u16* b = buffer + static_cast<std::size_t>(y) * w;
        u16 m = 0;
        for (unsigned long x = 0; x < w; ++x) {
            if (b[x] > m) m = b[x];
            if (b[x] > colMax[x]) colMax[x] = b[x];
        }
        rowMax[y] = m;
    }
    long top = 0, bottom = static_cast<long>(h), left = 0, right = static_cast<long>(w);
    while (top < bottom && rowMax[top] <= 254) ++top;
    while (bottom > top && rowMax[bottom - 1] <= 254) --bottom;
    while (left < right && colMax[left] <= 254) ++left;
    while (right > left && colMax[right - 1] <= 254) --right;
    CiRect extent(0, 0, 0, 0);  // logical coordinates
    if (top < bottom && left < right)
        extent = CiRect(static_cast<long>(sTop + top), static_cast<long>(sLeft + left), static_cast<long>(sTop + bottom),
                        static_cast<long>(sLeft + right));

    if (!Empty(extent)) {
        // 5. The clip, and the level the fade starts from: the largest value on the extent's top
        // row, the row at its bottom, its left column and the column at its right (0 outside).
        long level = 0;
        if (shadow.clip && !shadow.clip->Encloses(extent)) {
            extent = CiRect::Intersection(extent, *shadow.clip);
            if (shadow.fade && !Empty(extent)) {
                auto rowAt = [&](long ly) -> long {
                    const long long y = static_cast<long long>(ly) - sTop;
                    return y >= 0 && y < H ? rowMax[y] : 0;
                };
                auto colAt = [&](long lx) -> long {
                    const long long x = static_cast<long long>(lx) - sLeft;
                    return x >= 0 && x < W ? colMax[x] : 0;
                };
                const long candidates[4] = {rowAt(extent.top), rowAt(extent.bottom), colAt(extent.left), colAt(extent.right)};
                for (long c : candidates)
                    if (c > level) level = c;
            }
        }
        // 6. Opacity (and fade): v becomes ((v - level) x J) >> 12 within 0-65535.
        if (!Empty(extent) && level != 65535) {
            const long long m = OpacityLevel(shadow.opacity);
            const long long J = m * 4096 / (65535 - level);
            for (long ly = extent.top; ly < extent.bottom; ++ly) {
                u16* b = buffer + static_cast<std::size_t>(ly - sTop) * w + static_cast<std::size_t>(extent.left - sLeft);
                for (long k = 0; k < extent.right - extent.left; ++k) {
                    long long v = ((static_cast<long long>(b[k]) - level) * J) >> 12;
                    b[k] = static_cast<u16>(v < 0 ? 0 : v > 65535 ? 65535 : v);
                }
            }
        }
    }

    // 7 to 9. The new image over the active area and the extent, this image copied in.
    CiRect area = la;
    if (!Empty(extent)) area = CiRect::Union(la, extent);
    const unsigned long rw = area.right > area.left ? static_cast<unsigned long>(area.Width()) : 0;
    const unsigned long rh = area.bottom > area.top ? static_cast<unsigned long>(area.Height()) : 0;
    if (static_cast<unsigned long long>(rw) * rh * 4 > 0xFFFFFFFFULL) return nullptr;
    CImage* result = new CImage(SpoolEnv(), rw, rh, kResampleTempPriority);
    if (!result) return nullptr;
    if (!result->IsValid()) {
        delete result;
        return nullptr;
    }
    result->SetLogicalOrigin(C2iVector(area.left, area.top));
    if (!result->CopyIVs(this)) {
        delete result;
        return nullptr;
    }
    if (Empty(extent)) return result;

    // 10. Composite the image over the black shadow within the extent.
    CImNavigator n(result, 1);
    if (!n.IsValid()) {
        n.SetUnchanged();
        delete result;
        return nullptr;
    }
    for (long ly = extent.top; ly < extent.bottom; ++ly) {
        const u16* b = buffer + static_cast<std::size_t>(ly - sTop) * w + static_cast<std::size_t>(extent.left - sLeft);
        CImVector* p = n.AtAbs(static_cast<unsigned long>(extent.left - area.left), static_cast<unsigned long>(ly - area.top));
        for (long k = 0; k < extent.right - extent.left; ++k) {
            const u32 f = b[k];
            if (f <= 255) continue;
            const u32 pixel = static_cast<u32>(p[k].Get());
            const u32 A = pixel >> 24;
            if (pixel == 0) {
                p[k].Set(static_cast<unsigned long>(f >> 8) << 24);
            } else if (A != 255) {
                u32 a = A + (((255 - A) * f) >> 16);
                if (a == 0) a = 1;
                const u32 kk = A * 256 / a;
                const u32 r = (((pixel >> 16) & 0xFF) * kk) >> 8, g = (((pixel >> 8) & 0xFF) * kk) >> 8, bl = ((pixel & 0xFF) * kk) >> 8;
                p[k].Set(static_cast<unsigned long>(a << 24 | r << 16 | g << 8 | bl));
            }
        }
    }
    return result;
}
