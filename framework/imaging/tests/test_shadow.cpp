// CImage::MakeShadow: the worked cases as a table, every result against a slow reference written
// from the shadow rules, a golden shadow of a small shaped picture, the shadow rectangle and its
// limits, clamped opacities, clips with and without fade, active areas away from the corner, and
// failures; CImSwapper over a few rows and its copies; the places of the shadow and picture slots.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "foundation/CMemPool.h"
#include "foundation/CSpoolEnv.h"
#include "imaging/CImSwapper.h"
#include "imaging/CImage.h"
#include "test_pictures.h"

namespace {

using testpic::Pixels;

class PoolsEnvironment : public ::testing::Environment {
public:
    // Initialize must return 1 before any test makes an image; Terminate runs once after the last
    // test.
    void SetUp() override { ASSERT_EQ(1, CMemPool::Initialize(3276800, 3276800)); }
    void TearDown() override { CMemPool::Terminate(); }
};
::testing::Environment* const pools = ::testing::AddGlobalTestEnvironment(new PoolsEnvironment);

// Inherits every CImage constructor and makes the static ShadowArea callable, so the shadow
// rectangle can be checked without building a shadow.
class TestImage : public CImage {
public:
    using CImage::CImage;
    using CImage::ShadowArea;
};

// --- a slow reference, written from the shadow rules ---------------------------------------------

struct Shot {
    // False only for a shot taken from a null image, which is how a null MakeShadow result shows
    // up.
    bool made = false;
    long left = 0, top = 0;  // logical origin
    // Pixel columns and rows; px holds w x h ARGB values, row by row.
    unsigned long w = 0, h = 0;
    Pixels px;
};

// The picture the reference reads: px is the whole w x h buffer, active is the part that casts a
// shadow, in buffer coordinates, and origin is added to buffer coordinates to give logical ones.
struct Source {
    const Pixels* px;
    unsigned long w, h;
    CiRect active;
    C2iVector origin;
};

// Rounds toward minus infinity, where C++ division truncates toward zero: -1 gives -1, -4096 gives
// -1, -4097 gives -2.
long long FloorDiv4096(long long v) { return v >= 0 ? v / 4096 : -((-v + 4095) / 4096); }

// One line of n values (pointers into the buffer) through the cascade: every pass reads the line
// as it was when the pass began.
void RefCascade(std::vector<long*>& line, unsigned long t) {
    const long n = static_cast<long>(line.size());
    if (t == 0 || n == 0) return;
    // Step sizes run t, then (s + 1) / 2, until a pass with step 1 is done, so t = 5 gives passes
    // of 5, 3, 2 and 1. Each value becomes a 1-2-1 average of itself and the values s before and s
    // after it. Positions past either end use the first or the last value of the line.
    for (long s = static_cast<long>(t);; s = (s + 1) / 2) {
        std::vector<long> old;
        for (long* p : line) old.push_back(*p);
        for (long k = 0; k < n; ++k) {
            // The + 2 on prev makes the >> 2 round to nearest instead of down.
            const long prev = k >= s ? old[k - s] + 2 : old[0] + 2;
            const long next = k + s < n ? old[k + s] : old[n - 1];
            *line[k] = (prev + 2 * old[k] + next) >> 2;
        }
        if (s == 1) break;
    }
}

// Builds the expected MakeShadow result from scratch. The active alpha, moved by offset, is
// blurred in a grown buffer and trimmed to where it shows. It is optionally clipped and faded,
// scaled by opacity, and laid under the picture in a new image covering both.
Shot RefShadow(const Source& src, C2iVector offset, unsigned long r, float opacity, const CiRect* clip, bool fade) {
    Shot out;
    // CiRect takes top, left, bottom, right; la is the active area moved by the logical origin.
    const CiRect la(src.active.top + src.origin.y, src.active.left + src.origin.x, src.active.bottom + src.origin.y,
                    src.active.right + src.origin.x);
    const long aw = la.right - la.left, ah = la.bottom - la.top, g = 2 * static_cast<long>(r);
    // The buffer is la moved by offset and grown by g = 2r on every side, and a width that is a
    // multiple of 16 gets one more column. E.g. la (10, 20, 30, 40), offset (-3, 4), r 3: g 6,
    // rows 8..40, columns 11..43, width 32, so right becomes 44.
    const long st = la.top + offset.y - g, sl = la.left + offset.x - g, sb = la.bottom + offset.y + g;
    long sr = la.right + offset.x + g;
    if ((sr - sl) % 16 == 0) ++sr;
    const long W = sr - sl, H = sb - st;
    std::vector<long> buf(static_cast<std::size_t>(W * H), 0);
    // Each active alpha is scaled by 257, so 255 becomes 65535. It is written g rows down and (W -
    // aw) / 2 columns in, which is also g because halving drops the extra column. Buffer column g
    // is logical la.left + offset.x, so the alpha lands already moved by offset.
    for (long y = 0; y < ah; ++y)
        for (long x = 0; x < aw; ++x)
            buf[static_cast<std::size_t>((2 * r + y) * W + (W - aw) / 2 + x)] =
                257L * ((*src.px)[static_cast<std::size_t>((src.active.top + y) * static_cast<long>(src.w) + src.active.left + x)] >> 24);
    // The first step of the cascade is r, but no more than W / 2 - 1 or H / 2 - 1.
    unsigned long t = r;
    if (static_cast<unsigned long>(W / 2 - 1) < t) t = static_cast<unsigned long>(W / 2 - 1);
    if (static_cast<unsigned long>(H / 2 - 1) < t) t = static_cast<unsigned long>(H / 2 - 1);
    // Every row is blurred first, then every column, each across the whole buffer.
    for (long y = 0; y < H; ++y) {
        std::vector<long*> line;
        for (long x = 0; x < W; ++x) line.push_back(&buf[static_cast<std::size_t>(y * W + x)]);
        RefCascade(line, t);
    }
    for (long x = 0; x < W; ++x) {
        std::vector<long*> line;
        for (long y = 0; y < H; ++y) line.push_back(&buf[static_cast<std::size_t>(y * W + x)]);
        RefCascade(line, t);
    }
    auto at = [&](long lx, long ly) -> long {  // logical position; 0 outside the buffer
        const long x = lx - sl, y = ly - st;
        return x >= 0 && x < W && y >= 0 && y < H ? buf[static_cast<std::size_t>(y * W + x)] : 0;
    };
    // The largest blurred value across a whole logical row or column of the buffer.
    auto rowMax = [&](long ly) { long m = 0; for (long x = sl; x < sr; ++x) m = std::max(m, at(x, ly)); return m; };
    auto colMax = [&](long lx) { long m = 0; for (long y = st; y < sb; ++y) m = std::max(m, at(lx, y)); return m; };
    // Rows and columns with no value above 254 are trimmed from each side; what remains is the
    // extent. A buffer with nothing above 254 trims to nothing, and then only the picture is
    // copied.
    long top = st, bottom = sb, left = sl, right = sr;
    while (top < bottom && rowMax(top) <= 254) ++top;
    while (bottom > top && rowMax(bottom - 1) <= 254) --bottom;
    while (left < right && colMax(left) <= 254) ++left;
    while (right > left && colMax(right - 1) <= 254) --right;
    CiRect ext(top, left, bottom, right);
    bool any = top < bottom && left < right;
    if (any) {
        long L = 0;
        // A clip acts only when it does not enclose both corners of the extent; the extent is then
        // cut to it. With fade, L is the largest blurred value on rows ext.top and ext.bottom and
        // columns ext.left and ext.right, each scanned across the whole buffer. Every value is
        // lowered by L, so those lines drop to 0 or below before the clamp.
        if (clip && !(clip->Encloses(ext.TopLeft()) && clip->Encloses(ext.BottomRight()))) {
            ext = CiRect::Intersection(ext, *clip);
            if (fade) L = std::max(std::max(rowMax(ext.top), rowMax(ext.bottom)), std::max(colMax(ext.left), colMax(ext.right)));
            any = ext.top < ext.bottom && ext.left < ext.right;
        }
        // Opacity is clamped to 0..1, with NaN taken as 0; m is its 16-bit level, truncated, so
        // 0.5 gives 32767.
        float o = opacity;
        if (std::isnan(o) || o < 0) o = 0;
        if (o > 1) o = 1;
        const long long m = static_cast<long long>(o * 65535.0f);
        // Nothing is scaled when L is 65535, whose divisor would be 0.
        if (any && L != 65535) {
            // J is a scale in units of 1/4096 that stretches L..65535 back onto 0..m. With opacity
            // 1 and no fade, J = 65535 x 4096 / 65535 = 4096, and every value is kept.
            const long long J = m * 4096 / (65535 - L);
            for (long y = ext.top; y < ext.bottom; ++y)
                for (long x = ext.left; x < ext.right; ++x) {
                    // Values below L give a negative product, hence the flooring division and the
                    // clamp to 0..65535.
                    long long v = FloorDiv4096((at(x, y) - L) * J);
                    buf[static_cast<std::size_t>((y - st) * W + x - sl)] = static_cast<long>(v < 0 ? 0 : v > 65535 ? 65535 : v);
                }
        }
    }
    // The result covers the active area and, when a shadow remains, the extent as well. It starts
    // zeroed, and the active pixels are copied to their logical places.
    CiRect area = la;
    if (any) area = CiRect::Union(la, ext);
    out.made = true;
    out.left = area.left;
    out.top = area.top;
    out.w = static_cast<unsigned long>(area.right - area.left);
    out.h = static_cast<unsigned long>(area.bottom - area.top);
    out.px.assign(out.w * out.h, 0);
    for (long y = la.top; y < la.bottom; ++y)
        for (long x = la.left; x < la.right; ++x)
            out.px[static_cast<std::size_t>((y - area.top) * static_cast<long>(out.w) + x - area.left)] =
                (*src.px)[static_cast<std::size_t>((y - src.origin.y) * static_cast<long>(src.w) + x - src.origin.x)];
    // Without a shadow the result is a copy of the active area at its logical place.
    if (!any) return out;
    for (long y = ext.top; y < ext.bottom; ++y)
        for (long x = ext.left; x < ext.right; ++x) {
            // Values of 255 or less give alpha 0 after >> 8 and are skipped.
            const unsigned long f = static_cast<unsigned long>(at(x, y));
            if (f <= 255) continue;
            unsigned long& p = out.px[static_cast<std::size_t>((y - area.top) * static_cast<long>(out.w) + x - area.left)];
            const unsigned long A = p >> 24;
            // Transparent black takes the shadow as black with alpha f >> 8, and an opaque pixel
            // is kept. Any other pixel gets a denser alpha and colours scaled by k = A x 256 / a.
            // E.g. A 128 under f 65535: a = 128 + 126 = 254, k = 129, and a channel of 200 becomes
            // 25800 >> 8 = 100.
            if (p == 0) {
                p = (f >> 8) << 24;
            } else if (A != 255) {
                unsigned long a = A + (((255 - A) * f) >> 16);
                // a is 0 only when A is 0 and f is small: f 256 gives (255 x 256) >> 16 = 0.
                // Raising a to 1 keeps the division defined.
                if (a == 0) a = 1;
                const unsigned long k = A * 256 / a;
                p = a << 24 | ((((p >> 16) & 0xFF) * k) >> 8) << 16 | ((((p >> 8) & 0xFF) * k) >> 8) << 8 | (((p & 0xFF) * k) >> 8);
            }
        }
    return out;
}

// --- fixture -----------------------------------------------------------------------------------

class Shadow : public ::testing::Test {
protected:
    // Each test gets its own spool environment over the pool's data, and every image below is
    // created with it.
    Shadow() : env(CMemPool::Data(), 32, 4, CSpoolEnv::kAccessTime, nullptr, 1) {}

    // Creates a w x h image and writes p into it row by row, so p must hold w x h pixels. IsValid
    // is only expected, so an invalid image is still returned.
    std::unique_ptr<CImage> Make(unsigned long w, unsigned long h, const Pixels& p) {
        std::unique_ptr<CImage> im(new CImage(&env, w, h, 0));
        EXPECT_TRUE(im->IsValid());
        const CiRect all = im->TotalArea();
        CImage::CImNavigator n(im.get(), 1, &all);
        for (unsigned long y = 0; y < h; ++y)
            for (unsigned long x = 0; x < w; ++x) n.AtAbs(x, y)->Set(p[y * w + x]);
        return im;
    }
    // Reads an image back as a Shot: its logical origin, its full size and every pixel of its
    // total area. A null image gives a Shot with made false.
    static Shot Take(CImage* im) {
        Shot s;
        if (!im) return s;
        s.made = true;
        s.left = im->LogicalOrigin().x;
        s.top = im->LogicalOrigin().y;
        s.w = im->UnitsPerRow();
        s.h = im->TotalRows();
        const CiRect all = im->TotalArea();
        CImage::CImNavigator n(im, 0, &all);
        for (unsigned long y = 0; y < s.h; ++y)
            for (unsigned long x = 0; x < s.w; ++x) s.px.push_back(n.AtAbs(x, y)->Get());
        return s;
    }
    // MakeShadow's result, checked against the reference; the caller looks at it further.
    Shot Cast(CImage* im, const Pixels& p, C2iVector offset, unsigned long r, float opacity, const CiRect* clip = nullptr,
              unsigned char fade = 0) {
        // The image's pixels are read first, so any change MakeShadow makes to the image itself is
        // caught.
        const Pixels before = Take(im).px;
        // s owns the result and frees it at return. On a null result the reference is still
        // compared, so the size checks fail as well.
        std::unique_ptr<CImage> s(im->MakeShadow(CImage::CShadowData(offset, r, opacity, clip, fade)));
        EXPECT_TRUE(s != nullptr);
        const Shot got = Take(s.get());
        // The reference reads the caller's array p, which must be what Make wrote, together with
        // the image's current active area and origin.
        const Source src{&p, im->UnitsPerRow(), im->TotalRows(), im->ActiveArea(), im->LogicalOrigin()};
        const Shot want = RefShadow(src, offset, r, opacity, clip, fade != 0);
        EXPECT_EQ(want.left, got.left);
        EXPECT_EQ(want.top, got.top);
        EXPECT_EQ(want.w, got.w);
        EXPECT_EQ(want.h, got.h);
        EXPECT_TRUE(want.px == got.px) << "pixels differ from the reference";
        EXPECT_EQ(before, Take(im).px) << "the image itself is not changed";
        if (s) {
            // The shadow's active area must end at the bottom of its total area, and neither image
            // may be left held.
            EXPECT_EQ(s->TotalArea().bottom, s->ActiveArea().bottom);
            EXPECT_EQ(0UL, s->HoldCount());
        }
        EXPECT_EQ(0UL, im->HoldCount());
        return got;
    }

    CSpoolEnv env;
};

// Pixel at a logical position. Outside the shot it returns 0xDEADBEEF, so an outside probe fails
// against the values expected here instead of reading as transparent.
unsigned long PixelAt(const Shot& s, long lx, long ly) {
    const long x = lx - s.left, y = ly - s.top;
    if (x < 0 || y < 0 || x >= static_cast<long>(s.w) || y >= static_cast<long>(s.h)) return 0xDEADBEEFUL;
    return s.px[static_cast<std::size_t>(y * static_cast<long>(s.w) + x)];
}

// A 20 x 14 badge: a rounded rectangle, opaque inside, a half-transparent rim, transparent black
// outside (the same picture as the picture tests' PNG art).
Pixels Badge() {
    Pixels p;
    for (long y = 0; y < 14; ++y)
        for (long x = 0; x < 20; ++x) {
            // cx and cy clamp each position into the core x 5..14, y 5..8, so d2 is the squared
            // distance to that core. Up to 16 is opaque, with colour varying by x and y; up to 25
            // is the rim of alpha 128; beyond that is 0. E.g. (1, 5) has d2 16, (0, 5) has 25, and
            // (0, 0) has 50.
            const long cx = std::min(std::max(x, 5L), 14L), cy = std::min(std::max(y, 5L), 8L);
            const long d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            if (d2 <= 16)
                p.push_back(CImVector::MakeARGB(255, 220, static_cast<unsigned long>(120 + 5 * y), static_cast<unsigned long>(40 + 8 * x)));
            else if (d2 <= 25)
                p.push_back(CImVector::MakeARGB(128, 200, 100, 60));
            else
                p.push_back(0);
        }
    return p;
}

// --- the worked cases --------------------------------------------------------------------------

TEST_F(Shadow, WorkedCases) {
    // A 12 x 8 opaque red block.
    const Pixels red(12 * 8, 0xFFFF0000UL);
    auto block = Make(12, 8, red);

    // Radius 0, offset (5, 5), opacity 1: a hard shadow 5 right and 5 down, black with alpha
    // (255 x 257) >> 8 = 255 where it lies on transparent black; the block itself unchanged.
    Shot hard = Cast(block.get(), red, C2iVector(5, 5), 0, 1.0f);
    // The result spans the block (columns 0..12, rows 0..8) and the shadow (columns 5..17, rows
    // 5..13): 17 wide and 13 tall from the origin.
    EXPECT_EQ(0, hard.left);
    EXPECT_EQ(0, hard.top);
    EXPECT_EQ(17UL, hard.w);
    EXPECT_EQ(13UL, hard.h);
    // The block's corners stay red, points under only the shadow are opaque black, and points just
    // past the shadow's corners stay 0.
    struct Probe {
        long x, y;
        unsigned long want;
    } const hardProbes[] = {
        {0, 0, 0xFFFF0000UL},  {11, 7, 0xFFFF0000UL}, {12, 5, 0xFF000000UL}, {16, 12, 0xFF000000UL},
        {5, 8, 0xFF000000UL},  {12, 4, 0x00000000UL}, {4, 8, 0x00000000UL},  {16, 4, 0x00000000UL},
    };
    for (const Probe& p : hardProbes) EXPECT_EQ(p.want, PixelAt(hard, p.x, p.y)) << p.x << "," << p.y;

    // Opacity 0.5: m = 32767, J = 2047, 65535 becomes 32751: alpha 127 on transparent black.
    Shot half = Cast(block.get(), red, C2iVector(5, 5), 0, 0.5f);
    EXPECT_EQ(0x7F000000UL, PixelAt(half, 14, 10));
    EXPECT_EQ(0xFFFF0000UL, PixelAt(half, 10, 6)) << "opaque pixels are never changed";

    // Alpha 0 everywhere: no shadow; a copy with the same logical area.
    Pixels clear(9 * 5);
    // Every pixel has alpha 0 but a different colour, so the comparison shows the copy is exact.
    for (std::size_t k = 0; k < clear.size(); ++k) clear[k] = 0x00102030UL + static_cast<unsigned long>(k);
    auto glass = Make(9, 5, clear);
    // The origin moves the logical area, and with no shadow the result keeps it.
    glass->SetLogicalOrigin(C2iVector(-4, 6));
    Shot copy = Cast(glass.get(), clear, C2iVector(3, 3), 2, 1.0f);
    EXPECT_EQ(-4, copy.left);
    EXPECT_EQ(6, copy.top);
    EXPECT_EQ(9UL, copy.w);
    EXPECT_EQ(5UL, copy.h);
    EXPECT_EQ(clear, copy.px);
}

TEST_F(Shadow, AreaOfTheShadow) {
    struct Case {
        const char* name;
        CiRect la;
        long dx, dy;
        unsigned long r;
        CiRect want;
    } const cases[] = {
        {"moved and grown", CiRect(0, 0, 8, 12), 5, 5, 0, CiRect(5, 5, 13, 17)},
        {"grown by twice the radius, 32 wide becomes 33", CiRect(10, 20, 30, 40), -3, 4, 3, CiRect(8, 11, 40, 44)},
        {"grown by twice the radius", CiRect(10, 20, 30, 41), -3, 4, 3, CiRect(8, 11, 40, 44)},
        {"32 wide becomes 33", CiRect(0, 0, 10, 24), 0, 0, 2, CiRect(-4, -4, 14, 29)},
        {"16 wide becomes 17", CiRect(0, 0, 16, 16), 1, 1, 0, CiRect(1, 1, 17, 18)},
        {"33 wide stays", CiRect(0, 0, 10, 25), 0, 0, 2, CiRect(-4, -4, 14, 29)},
        {"an empty area is 0 wide: 1 column", CiRect(3, 3, 3, 3), 0, 0, 0, CiRect(3, 3, 3, 4)},
    };
    // The width rule in numbers: (0, 0, 10, 24) with r 2 grows to columns -4..28, which is 32
    // wide, so right becomes 29. With right 25 the width is 33 and stays. An empty area is 0 wide,
    // a multiple of 16, so it gets one column.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CiRect got(99);
        ASSERT_EQ(1, TestImage::ShadowArea(c.la, CImage::CShadowData(C2iVector(c.dx, c.dy), c.r, 1.0f, nullptr, 0), got));
        EXPECT_EQ(c.want.top, got.top);
        EXPECT_EQ(c.want.left, got.left);
        EXPECT_EQ(c.want.bottom, got.bottom);
        EXPECT_EQ(c.want.right, got.right);
    }
    // Areas that leave the 32-bit plane or whose pixels pass 32-bit sizes are refused.
    struct Bad {
        const char* name;
        CiRect la;
        long dx, dy;
        unsigned long r;
    } const bad[] = {
        {"2 x radius passes 32 bits", CiRect(0, 0, 4, 4), 0, 0, 0x80000000UL},
        {"radius 2^31 - 1", CiRect(0, 0, 4, 4), 0, 0, 0x7FFFFFFFUL},
        {"W x H passes 32 bits", CiRect(0, 0, 1, 1), 0, 0, 20000},
        {"offset past the plane", CiRect(0, 0, 4, 4), 0x7FFFFFFF, 0, 1},
        {"area at the plane's edge", CiRect(-2147483647L - 1, 0, -2147483647L + 3, 4), 0, -5, 0},
    };
    for (const Bad& c : bad) {
        SCOPED_TRACE(c.name);
        // got starts as CiRect(99), and each refused case checks its top is still 99, so a refusal
        // leaves it untouched.
        CiRect got(99);
        EXPECT_EQ(0, TestImage::ShadowArea(c.la, CImage::CShadowData(C2iVector(c.dx, c.dy), c.r, 1.0f, nullptr, 0), got));
        EXPECT_EQ(99, got.top);
    }
}

// A 32-wide shadow area is 33 wide in the reference too; MakeShadow agrees on the pixels.
TEST_F(Shadow, BlurredShapesAgainstTheReference) {
    unsigned long pw = 0, ph = 0;
    const Pixels photo = testpic::Photo(pw, ph);
    auto ph_ = Make(pw, ph, photo);
    const Pixels badge = Badge();
    auto bd = Make(20, 14, badge);
    Pixels ring(24 * 10, 0);
    for (long y = 0; y < 10; ++y)
        for (long x = 0; x < 24; ++x)
            if ((x - 12) * (x - 12) + (y - 5) * (y - 5) < 20) ring[static_cast<std::size_t>(y * 24 + x)] = CImVector::MakeARGB(static_cast<unsigned long>(60 + 8 * x), 10, 200, 30);
    auto rg = Make(24, 10, ring);
    // Random alpha and colour everywhere: every 16-bit value the blur can meet.
    Pixels noise;
    // A fixed-seed linear congruential generator, so every run sees the same pixels. Values with
    // bit 0x8000 set are forced opaque and the rest keep a random alpha.
    std::uint32_t seed = 12345;
    for (int k = 0; k < 37 * 29; ++k) {
        seed = seed * 1664525u + 1013904223u;
        noise.push_back(seed & 0x8000 ? (seed | 0xFF000000UL) : seed);
    }
    auto nz = Make(37, 29, noise);
    struct Case {
        const char* name;
        CImage* im;
        const Pixels* px;
        long dx, dy;
        unsigned long r;
        float opacity;
    } const cases[] = {
        {"photo, radius 3", ph_.get(), &photo, 4, 6, 3, 0.8f},
        {"photo, large radius", ph_.get(), &photo, -7, 2, 15, 1.0f},
        {"badge, radius 4", bd.get(), &badge, 3, 4, 4, 0.75f},
        {"badge, radius 1 up and left", bd.get(), &badge, -2, -3, 1, 0.6f},
        {"ring, 32-wide area", rg.get(), &ring, 2, 2, 2, 1.0f},
        {"ring, radius 9", rg.get(), &ring, 0, 0, 9, 0.3f},
        {"noise, radius 5", nz.get(), &noise, 1, -2, 5, 1.0f},
        {"noise, radius 0", nz.get(), &noise, 3, 3, 0, 0.9f},
        {"noise, radius 17", nz.get(), &noise, 0, 7, 17, 0.7f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cast already compares with the reference; the loop also checks directly that opaque
        // picture pixels come through unchanged.
        const Shot s = Cast(c.im, *c.px, C2iVector(c.dx, c.dy), c.r, c.opacity);
        // Where the picture is opaque the shadow leaves it.
        for (long y = 0; y < static_cast<long>(c.im->TotalRows()); ++y)
            for (long x = 0; x < static_cast<long>(c.im->UnitsPerRow()); ++x) {
                const unsigned long p = (*c.px)[static_cast<std::size_t>(y * static_cast<long>(c.im->UnitsPerRow()) + x)];
                if ((p >> 24) == 255) {
                    ASSERT_EQ(p, PixelAt(s, x, y));
                }
            }
    }
}

TEST_F(Shadow, GoldenShadowOfABadge) {
    const Pixels badge = Badge();
    auto bd = Make(20, 14, badge);
    const Shot s = Cast(bd.get(), badge, C2iVector(3, 4), 4, 0.75f);
    // Before trimming, the buffer spans rows -4..26 and columns -5..31. After trimming and the
    // union with the badge at 0..20 by 0..14, the result starts at (-3, -3).
    EXPECT_EQ(-3, s.left);
    EXPECT_EQ(-3, s.top);
    EXPECT_EQ(32UL, s.w);
    EXPECT_EQ(28UL, s.h);
    // A few pixels by hand: the opaque middle, the half-transparent rim over the shadow (darkened
    // and made denser), the soft shadow below right, and nothing far up left.
    EXPECT_EQ(badge[7 * 20 + 10], PixelAt(s, 10, 7));
    EXPECT_EQ(0u, PixelAt(s, -2, -1));
    EXPECT_GT(PixelAt(s, 20, 15) >> 24, 0u);
    EXPECT_EQ(0u, PixelAt(s, 20, 15) & 0xFFFFFF) << "the shadow is black";
    // Dump is given the pixels and their size. The Fnv of all pixels must then match the stored
    // value, and the value found is printed in hex on failure.
    testpic::Dump("shadow_badge", s.px, s.w, s.h);
    EXPECT_EQ(0x83C1FDAD3E752B79ULL, testpic::Fnv(s.px)) << std::hex << testpic::Fnv(s.px);
}

TEST_F(Shadow, OpacityOutsideItsRangeIsClamped) {
    const Pixels badge = Badge();
    auto bd = Make(20, 14, badge);
    // Makes a shadow without the reference, so each clamped case can be compared directly with
    // opacity 1 or 0.
    auto shot = [&](float o) {
        std::unique_ptr<CImage> s(bd->MakeShadow(CImage::CShadowData(C2iVector(2, 3), 3, o, nullptr, 0)));
        return Take(s.get());
    };
    const Shot one = shot(1.0f), zero = shot(0.0f);
    struct Case {
        const char* name;
        float opacity;
        const Shot* like;
    } const cases[] = {
        {"2 is taken as 1", 2.0f, &one},
        {"infinity is taken as 1", std::numeric_limits<float>::infinity(), &one},
        {"-1 is taken as 0", -1.0f, &zero},
        {"NaN is taken as 0", std::numeric_limits<float>::quiet_NaN(), &zero},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Shot s = shot(c.opacity);
        ASSERT_TRUE(s.made);
        EXPECT_EQ(c.like->w, s.w);
        EXPECT_TRUE(c.like->px == s.px);
        // Cast also checks the unclamped opacity against the reference, which clamps it the same
        // way.
        Cast(bd.get(), badge, C2iVector(2, 3), 3, c.opacity);
    }
    // Opacity 0 leaves no shadow pixel, yet the area still holds the extent.
    EXPECT_GT(zero.w, 20UL);
    for (long y = zero.top; y < zero.top + static_cast<long>(zero.h); ++y)
        for (long x = zero.left; x < zero.left + static_cast<long>(zero.w); ++x) {
            const bool inBadge = x >= 0 && x < 20 && y >= 0 && y < 14;
            EXPECT_EQ(inBadge ? badge[static_cast<std::size_t>(y * 20 + x)] : 0UL, PixelAt(zero, x, y)) << x << "," << y;
        }
}

TEST_F(Shadow, ClipsWithAndWithoutFade) {
    const Pixels square(16 * 16, 0xFF3366FFUL);
    auto sq = Make(16, 16, square);
    const C2iVector off(8, 8);
    const unsigned long r = 3;
    // The unclipped shadow that the clipped ones are compared with.
    std::unique_ptr<CImage> plain(sq->MakeShadow(CImage::CShadowData(off, r, 1.0f, nullptr, 0)));
    const Shot free = Take(plain.get());

    // A clip that holds the whole extent changes nothing, fade or not.
    const CiRect wide(-50, -50, 100, 100);
    EXPECT_TRUE(free.px == Cast(sq.get(), square, off, r, 1.0f, &wide, 1).px);
    EXPECT_TRUE(free.px == Cast(sq.get(), square, off, r, 1.0f, &wide, 0).px);

    // A cut through the soft edge on the right, at x = 26 (the picture's alpha ends at x = 23).
    const CiRect cut(-50, -50, 100, 26);
    // The cut has right 26, so both shots end at column 25; fade is the only difference between
    // them.
    const Shot hard = Cast(sq.get(), square, off, r, 1.0f, &cut, 0);
    const Shot soft = Cast(sq.get(), square, off, r, 1.0f, &cut, 1);
    for (const Shot* s : {&hard, &soft}) {
        EXPECT_EQ(26, s->left + static_cast<long>(s->w)) << "nothing past the cut";
    }
    // Without fade the shadow stops sharply at the cut and is the free shadow inside it; with fade
    // it is lowered by the level at the cut, so that it thins out to 0 there, and stretched back
    // toward full strength inside.
    for (long y = hard.top; y < hard.top + static_cast<long>(hard.h); ++y)
        for (long x = hard.left; x < 26; ++x) ASSERT_EQ(PixelAt(free, x, y), PixelAt(hard, x, y)) << x << "," << y;
    const unsigned long freeEdge = PixelAt(free, 25, 20) >> 24, softEdge = PixelAt(soft, 25, 20) >> 24;
    EXPECT_EQ(68UL, freeEdge);
    EXPECT_EQ(25UL, softEdge);
    EXPECT_GT(PixelAt(free, 26, 20) >> 24, 0UL) << "the free shadow goes on past the cut";
    // Along row 20 the faded shadow falls strictly from column 17 to column 25.
    for (long x = 17; x < 25; ++x) EXPECT_GT(PixelAt(soft, x, 20), PixelAt(soft, x + 1, 20)) << x;
    EXPECT_EQ(226UL, PixelAt(soft, 16, 20) >> 24);

    // A cut from below with fade.
    const CiRect low(-50, -50, 24, 100);
    // Opacity 0.9 here, so m is below 65535 while the fade also lowers the values.
    const Shot lowSoft = Cast(sq.get(), square, off, r, 0.9f, &low, 1);
    EXPECT_EQ(24, lowSoft.top + static_cast<long>(lowSoft.h));
    EXPECT_EQ(134UL, PixelAt(free, 20, 23) >> 24);
    EXPECT_EQ(40UL, PixelAt(lowSoft, 20, 23) >> 24);

    // A clip away from the shadow leaves only the picture.
    const CiRect away(200, 200, 300, 300);
    // This clip misses the extent, so the cut extent is empty and the result is just the 16 x 16
    // square at its place.
    const Shot none = Cast(sq.get(), square, off, r, 1.0f, &away, 1);
    EXPECT_EQ(16UL, none.w);
    EXPECT_EQ(square, none.px);
}

// The shadow of an area that does not begin at the image's corner is the shadow of that area's
// own pixels: the same as the shadow of a copy of the area alone.
TEST_F(Shadow, ActiveAreaAwayFromTheCorner) {
    Pixels p(14 * 11);
    for (long y = 0; y < 11; ++y)
        for (long x = 0; x < 14; ++x) {
            // Active rows 3..8 and columns 4..11 are green, with a transparent black hole in row
            // 5, columns 6..9. Outside that area the picture is opaque white, which must cast
            // nothing.
            const bool inside = y >= 3 && y < 9 && x >= 4 && x < 12;
            const bool hole = y == 5 && x >= 6 && x < 10;
            p[static_cast<std::size_t>(y * 14 + x)] = inside ? (hole ? 0x00000000UL : 0xFF20A040UL) : 0xFFFFFFFFUL;
        }
    auto im = Make(14, 11, p);
    im->SetActiveArea(CiRect(3, 4, 9, 12));
    // Buffer (4, 3) becomes logical (14, -2), where the crop alone is placed below, so the two
    // shadows must match pixel for pixel.
    im->SetLogicalOrigin(C2iVector(10, -5));
    const Shot s = Cast(im.get(), p, C2iVector(2, 1), 2, 1.0f);

    Pixels crop;
    for (long y = 3; y < 9; ++y)
        for (long x = 4; x < 12; ++x) crop.push_back(p[static_cast<std::size_t>(y * 14 + x)]);
    auto alone = Make(8, 6, crop);
    alone->SetLogicalOrigin(C2iVector(14, -2));
    const Shot a = Cast(alone.get(), crop, C2iVector(2, 1), 2, 1.0f);
    EXPECT_EQ(a.left, s.left);
    EXPECT_EQ(a.top, s.top);
    EXPECT_TRUE(a.px == s.px);
    // The hole (transparent black) lets the shadow of the rows above it through.
    EXPECT_GT(PixelAt(s, 17, 0) >> 24, 0UL);
    EXPECT_EQ(0UL, PixelAt(s, 17, 0) & 0xFFFFFF);
}

TEST_F(Shadow, Failures) {
    const Pixels badge = Badge();
    auto bd = Make(20, 14, badge);
    struct Case {
        const char* name;
        unsigned long radius;
        long dx;
    } const cases[] = {
        {"2 x radius overflows 32 bits", 0x80000001UL, 0},
        {"W x H overflows 32 bits", 40000, 0},
        {"the offset leaves the plane", 2, 0x7FFFFFF0},
        {"a buffer larger than the pool", 600, 0},
    };
    // Radius 40000 gives 160020 x 160014 values, past 32 bits. Radius 600 stays in range, but its
    // 2420 x 2414 values outgrow the pool.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pool's use is noted so that each refused shadow is seen to give back everything it
        // took.
        const unsigned long used = CMemPool::Data()->Used();
        EXPECT_EQ(nullptr, bd->MakeShadow(CImage::CShadowData(C2iVector(c.dx, 0), c.radius, 1.0f, nullptr, 0)));
        EXPECT_EQ(used, CMemPool::Data()->Used()) << "nothing left behind";
    }
    EXPECT_EQ(badge, Take(bd.get()).px);

    // An empty active area has neither picture nor shadow: an empty image at its place.
    bd->SetActiveArea(CiRect(30, 30, 40, 40));
    std::unique_ptr<CImage> empty(bd->MakeShadow(CImage::CShadowData(C2iVector(1, 1), 3, 1.0f, nullptr, 0)));
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(0UL, empty->UnitsPerRow());
    EXPECT_EQ(0UL, empty->TotalRows());
    bd->ResetActiveArea();

    // A block that cannot be held: no shadow.
    bd->SetDiscardable(1);
    ASSERT_EQ(1, bd->Purge());
    EXPECT_EQ(nullptr, bd->MakeShadow(CImage::CShadowData(C2iVector(1, 1), 1, 1.0f, nullptr, 0)));
}

// --- swapper -----------------------------------------------------------------------------------

class Swapper : public Shadow {};

TEST_F(Swapper, FlipsAndReversesForItsLifetime) {
    const Pixels p = {0x11223344UL, 0x55667788UL, 0x99AABBCCUL, 0xDDEEFF00UL, 0x01020304UL, 0x05060708UL};
    auto im = Make(2, 3, p);
    // As this table shows, the swapper reverses the row order and the bytes of every pixel. It
    // holds the image while it lives and undoes the change when it ends.
    const Pixels swapped = {0x04030201UL, 0x08070605UL, 0xCCBBAA99UL, 0x00FFEEDDUL, 0x44332211UL, 0x88776655UL};
    {
        CImSwapper s(im.get(), nullptr);
        ASSERT_EQ(1, s.IsValid());
        ASSERT_NE(nullptr, s.Navigator());
        EXPECT_EQ(swapped, Take(im.get()).px) << "rows 0 and 2 exchanged, row 1 byte-reversed";
        EXPECT_EQ(1, im->IsHeld());
    }
    EXPECT_EQ(p, Take(im.get()).px) << "restored";
    EXPECT_EQ(0UL, im->HoldCount());
    {
        CImSwapper s(im.get(), nullptr);
        // SetAbort(1) keeps the swapped pixels when the swapper ends, while the hold is still
        // released.
        s.SetAbort(1);
    }
    EXPECT_EQ(swapped, Take(im.get()).px) << "kept with SetAbort(1)";
    EXPECT_EQ(0UL, im->HoldCount());

    // Over an area only (cut to the image); an even number of rows.
    auto four = Make(3, 4, Pixels{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    {
        // CiRect(0, 1, 9, 2) is column 1, with rows past the image cut to 4. Its values 2, 5, 8
        // and 11 are reversed in order and byte-reversed, so 11 becomes 0x0B000000 at the top.
        const CiRect area(0, 1, 9, 2);
        CImSwapper s(four.get(), &area);
        EXPECT_EQ((Pixels{1, 0x0B000000UL, 3, 4, 0x08000000UL, 6, 7, 0x05000000UL, 9, 10, 0x02000000UL, 12}),
                  Take(four.get()).px);
    }
    EXPECT_EQ((Pixels{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), Take(four.get()).px);
}

TEST_F(Swapper, CopiesDoNothingAndNothingIsReleasedTwice) {
    const Pixels p = {0x11223344UL, 0x55667788UL, 0x99AABBCCUL};
    auto im = Make(1, 3, p);
    const Pixels swapped = {0xCCBBAA99UL, 0x88776655UL, 0x44332211UL};
    {
        CImSwapper s(im.get(), nullptr);
        {
            // A copy-constructed swapper is invalid and has no navigator, so its end changes
            // nothing.
            CImSwapper copy(s);
            EXPECT_EQ(0, copy.IsValid());
            EXPECT_EQ(nullptr, copy.Navigator());
            // other swaps the image back to p, and assigning s keeps it valid with its own area.
            // When the inner scope ends only other swaps again, leaving the swapped pixels and s's
            // single hold.
            CImSwapper other(im.get(), nullptr);  // swaps back while it lives
            other = s;
            EXPECT_EQ(1, other.IsValid()) << "assignment leaves a swapper its own area";
            EXPECT_EQ(p, Take(im.get()).px);
        }
        EXPECT_EQ(swapped, Take(im.get()).px) << "the copy's end changed nothing";
        EXPECT_EQ(1UL, im->HoldCount());
    }
    EXPECT_EQ(p, Take(im.get()).px);
    EXPECT_EQ(0UL, im->HoldCount());
}

TEST_F(Swapper, WithoutAnImageOrAHold) {
    // Without an image, with an area outside the image, or with purged pixels, the swapper is
    // invalid.
    CImSwapper none(nullptr, nullptr);
    EXPECT_EQ(0, none.IsValid());
    auto im = Make(2, 2, Pixels{1, 2, 3, 4});
    const CiRect outside(5, 5, 9, 9);
    CImSwapper off(im.get(), &outside);
    EXPECT_EQ(0, off.IsValid());
    im->SetDiscardable(1);
    ASSERT_EQ(1, im->Purge());
    CImSwapper purged(im.get(), nullptr);
    EXPECT_EQ(0, purged.IsValid());
}

// --- virtual slots -----------------------------------------------------------------------------

template <class T>
long Slot(T pmf) {
    // Reads a pointer to member function as the Itanium C++ ABI lays it out. An odd ptr marks a
    // virtual function whose vtable byte offset is ptr - 1, and dividing by the pointer size gives
    // the slot. A non-virtual function gives -1.
    struct Rep {
        std::ptrdiff_t ptr, adj;
    } rep;
    static_assert(sizeof(pmf) == sizeof(rep), "pointer to member as offset and adjustment");
    std::memcpy(&rep, &pmf, sizeof(rep));
    return (rep.ptr & 1) ? static_cast<long>((rep.ptr - 1) / static_cast<std::ptrdiff_t>(sizeof(void*))) : -1;
}

TEST(ImageSlots, ShadowAndPicturesFollowScroll) {
    typedef CImage I;
    const long scroll = Slot(&I::ScrollIVs);
    ASSERT_GT(scroll, 0);
    // These must take the slots right after ScrollIVs, in this order; the casts pick out each Blit
    // and FromPicture overload.
    const long slots[] = {
        Slot(&I::MakeShadow),
        Slot(static_cast<unsigned char (I::*)(void*, const CiRect&, const CiRect&)>(&I::Blit)),
        Slot(static_cast<unsigned char (I::*)(void*, const CiRect&)>(&I::Blit)),
        Slot(static_cast<unsigned char (I::*)(void*, const C2iVector&)>(&I::Blit)),
        Slot(static_cast<unsigned char (I::*)(void*)>(&I::Blit)),
        Slot(static_cast<unsigned char (I::*)(long, unsigned char)>(&I::FromPicture)),
        Slot(static_cast<unsigned char (I::*)(void*, unsigned char)>(&I::FromPicture)),
        Slot(&I::RasterizePicture),
        Slot(&I::FromPixels),
    };
    for (size_t k = 0; k < sizeof(slots) / sizeof(slots[0]); ++k) EXPECT_EQ(scroll + 1 + static_cast<long>(k), slots[k]) << k;
}

}  // namespace
