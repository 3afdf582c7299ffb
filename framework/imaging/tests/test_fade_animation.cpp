// CImage::CFadeAnimation under a scripted clock: band and ramp heights, frame periods and the
// frame wait, whole downward and upward runs with the rows each frame rewrites, the plain fade,
// invalid animations, and copies that hold the images through navigators of their own.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "foundation/CMemPool.h"
#include "foundation/CSpoolEnv.h"
#include "foundation/CTimer.h"
#include "imaging/CFadeAnimation.h"
#include "imaging/CImage.h"

namespace {

// Sets up the memory pools once before any test runs and tears them down after the last one,
// because every image and spool environment below draws its memory from them.
class PoolsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(1, CMemPool::Initialize(3276800, 3276800)); }
    void TearDown() override { CMemPool::Terminate(); }
};
::testing::Environment* const pools = ::testing::AddGlobalTestEnvironment(new PoolsEnvironment);

typedef std::vector<unsigned long> Pixels;
typedef CImage::CFadeAnimation Fade;

// The clock: one millisecond passes at every read.
unsigned long gMs = 0;
// Counts every clock read so the tests can see how often an animation looked at the time,
// separately from how far the time moved.
unsigned long gReads = 0;
unsigned long ScriptedClock() {
    ++gReads;
    return ++gMs;
}
// Converts the scripted milliseconds to ticks at 60 per second without reading the clock, so
// checking the time does not move it: for example, 1000 ms gives 3000 / 50 = 60 ticks.
unsigned long TicksNow() { return (gMs * 3UL) / 50UL; }

class FadeAnimation : public ::testing::Test {
protected:
    // Each test starts its clock at 0 ms with no reads counted, and every timer read goes through
    // the scripted clock until the destructor removes it.
    FadeAnimation() : env(CMemPool::Data(), 32, 4, CSpoolEnv::kAccessTime, nullptr, 1) {
        gMs = 0;
        gReads = 0;
        CTimer::SetClockProc(&ScriptedClock);
    }
    ~FadeAnimation() override { CTimer::SetClockProc(nullptr); }

    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros need a void function, and this
    // one returns the image.
    std::unique_ptr<CImage> Make(unsigned long w, unsigned long h, unsigned long fill) {
        std::unique_ptr<CImage> im(new CImage(&env, w, h, 0));
        EXPECT_TRUE(im->IsValid());
        EXPECT_EQ(1, im->SetIVs(static_cast<long>(fill)));
        return im;
    }
    // Reads the pixel at absolute coordinates through a navigator that spans the image's whole
    // total area.
    static unsigned long Px(CImage* im, unsigned long x, unsigned long y) {
        const CiRect all = im->TotalArea();
        CImage::CImNavigator n(im, 0, &all);
        return n.AtAbs(x, y)->Get();
    }
    // Every pixel of row y (all columns) equals v.
    static bool Row(CImage* im, unsigned long y, unsigned long v) {
        for (unsigned long x = 0; x < im->UnitsPerRow(); ++x)
            if (Px(im, x, y) != v) return false;
        return true;
    }
    // Works out the pixel a fade at this level between bg and colour should leave. Level 0 gives
    // bg back, as the last check of OverlapAndPlainFades confirms.
    static unsigned long Fade_(unsigned long level, unsigned long bg, unsigned long colour) {
        CImVector v;
        v.AlphaFade(level, CImVector(bg), CImVector(colour));
        return v.Get();
    }
    // Works out the pixel a full blend of colour over bg should leave, which is what a band row
    // shows.
    static unsigned long Over(unsigned long bg, unsigned long colour) {
        CImVector v(bg);
        v.Blend(colour);
        return v.Get();
    }

    CSpoolEnv env;
};

// Checks each edge separately, so a failure names the edge that differs.
void ExpectRect(const CiRect& want, const CiRect& got) {
    EXPECT_EQ(want.top, got.top);
    EXPECT_EQ(want.left, got.left);
    EXPECT_EQ(want.bottom, got.bottom);
    EXPECT_EQ(want.right, got.right);
}

// kOld fills each destination, so any pixel still equal to it was never rewritten.
const unsigned long kBg = 0xFF0000FFUL, kCol = 0xFFFF0000UL, kOld = 0x12345678UL;

// The table's band heights follow rows / 12 with a floor of 1, and its ramps follow the row count
// held between 12 and 26. Its periods follow 60 / fps truncated, with 0 fps giving 0.
TEST_F(FadeAnimation, BandRampAndPeriod) {
    struct Case {
        unsigned long rows, fps;
        long band, ramp;
        unsigned long period;
    } const cases[] = {
        {100, 20, 8, 26, 3}, {12, 0, 1, 12, 0}, {5, 100, 1, 12, 0}, {300, 30, 25, 26, 2}, {24, 61, 2, 24, 0}, {1, 1, 1, 12, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        auto d = Make(3, c.rows, kOld), b = Make(3, c.rows, kBg), f = Make(3, c.rows, kCol);
        Fade a(d.get(), b.get(), f.get(), c.fps);
        ASSERT_EQ(1, a.IsValid());
        EXPECT_EQ(c.band, a.BandHeight());
        EXPECT_EQ(c.ramp, a.RampHeight());
        EXPECT_EQ(c.period, a.FramePeriod());
        EXPECT_EQ(0, a.Position());
        // For 100 rows the downward run starts at 1 - 8 - 26 = -33, so the soft edge has not yet
        // reached row 0.
        a.ResetProgressiveF();
        EXPECT_EQ(1 - c.band - c.ramp, a.Position());
        a.ResetRegressiveF();
        EXPECT_EQ(static_cast<long>(c.rows) + c.band + c.ramp - 1, a.Position());
        EXPECT_TRUE(d->IsHeld());
    }
}

// The first timed frame reads the clock once and does not wait. Each later frame waits until its
// period in ticks has passed, within one tick, since milliseconds are rounded down to ticks. After
// a long gap a frame reads the clock twice without waiting, and DoGeneralF never reads it.
TEST_F(FadeAnimation, FramesWaitOutTheirPeriod) {
    struct Case {
        unsigned long fps, period;
    } const cases[] = {{20, 3}, {0, 0}, {100, 0}, {15, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fps);
        gMs = 0;  // a clock near 0: the first frame still does not wait
        auto d = Make(2, 100, kOld), b = Make(2, 100, kBg), f = Make(2, 100, kCol);
        Fade a(d.get(), b.get(), f.get(), c.fps);
        a.ResetProgressiveF();
        gReads = 0;
        ASSERT_EQ(1, a.DoProgressiveF());
        EXPECT_EQ(1UL, gReads) << "the first frame only notes the time";
        unsigned long last = TicksNow();
        for (int frame = 0; frame < 4; ++frame) {
            ASSERT_EQ(1, a.DoProgressiveF());
            const unsigned long now = TicksNow();
            EXPECT_GE(now - last, c.period);
            EXPECT_LE(now - last, c.period + 1);
            last = now;
        }
        // A frame long after the last one does not wait.
        gMs += 1000;
        gReads = 0;
        ASSERT_EQ(1, a.DoRegressiveF());
        EXPECT_EQ(2UL, gReads);
        EXPECT_EQ(1, a.DoGeneralF(0)) << "untimed";
        EXPECT_EQ(2UL, gReads);
    }
}

TEST_F(FadeAnimation, ProgressiveRuns) {
    struct Case {
        unsigned long rows;
        int frames;
    } const cases[] = {{100, 17}, {12, 24}, {5, 17}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        auto d = Make(3, c.rows, kOld), b = Make(3, c.rows, kBg), f = Make(3, c.rows, kCol);
        Fade a(d.get(), b.get(), f.get(), 0);
        a.ResetProgressiveF();
        // Each frame moves the position down by one band. The run goes on until the position
        // reaches the row count: with 100 rows it takes ceil((100 + 33) / 8) = 17 frames, and with
        // 12 rows it takes (12 + 12) / 1 = 24.
        const long n = a.BandHeight(), r = a.RampHeight(), H = static_cast<long>(c.rows);
        int frames = 0;
        for (long p = a.Position(); a.DoProgressiveF(); p += n) {
            ++frames;
            // The rewritten rows run from the position to the bottom of the ramp, clipped to the
            // image.
            const long top = p > 0 ? p : 0, bottom = p + n + r < H ? p + n + r : H;
            ExpectRect(CiRect(top, 0, bottom, 3), a.UpdateR());
            ASSERT_EQ(p + n, a.Position());
            // Rows below the soft edge are not reached yet.
            for (long y = bottom; y < H; ++y) ASSERT_TRUE(Row(d.get(), static_cast<unsigned long>(y), kOld)) << y;
        }
        EXPECT_EQ(c.frames, frames);
        EXPECT_GE(a.Position(), H);
        // After the last frame the update area runs from the final position down to the image's
        // bottom, so its height is zero or less.
        ExpectRect(CiRect(a.Position(), 0, H, 3), a.UpdateR());  // the last call's area is empty
        for (unsigned long y = 0; y < c.rows; ++y) EXPECT_TRUE(Row(d.get(), y, kCol)) << y;
        EXPECT_EQ(0, a.DoProgressiveF()) << "and stays ended";
    }
}

TEST_F(FadeAnimation, ProgressiveFramesInDetail) {
    // 12 rows: band 1, ramp 12, step 256 / 12 per row of the ramp.
    const unsigned long col = 0xC0FF8000UL;
    auto d = Make(3, 12, kOld), b = Make(3, 12, kBg), f = Make(3, 12, col);
    Fade a(d.get(), b.get(), f.get(), 0);
    a.ResetProgressiveF();  // position -12
    ASSERT_EQ(1, a.DoProgressiveF());
    ExpectRect(CiRect(0, 0, 1, 3), a.UpdateR());
    EXPECT_TRUE(Row(d.get(), 0, Fade_(21, kBg, col))) << "q = 11 x 256 / 12 = 234.7: level 21";
    for (unsigned long y = 1; y < 12; ++y) EXPECT_TRUE(Row(d.get(), y, kOld)) << y;

    while (a.Position() < 0) ASSERT_EQ(1, a.DoProgressiveF());
    // Row 0 is in the band and gets a full blend, while row 1 starts the ramp at level 256, and
    // the level falls row by row from there.
    ASSERT_EQ(1, a.DoProgressiveF());  // position 0: the band is row 0, the ramp rows 1 to 11
    ExpectRect(CiRect(0, 0, 12, 3), a.UpdateR());
    EXPECT_TRUE(Row(d.get(), 0, Over(kBg, col)));
    EXPECT_TRUE(Row(d.get(), 1, Fade_(256, kBg, col)));
    EXPECT_TRUE(Row(d.get(), 2, Fade_(235, kBg, col)));  // q 21.3
    EXPECT_TRUE(Row(d.get(), 11, Fade_(43, kBg, col)));  // q 213.3
}

TEST_F(FadeAnimation, RegressiveRuns) {
    auto d = Make(2, 100, kOld), b = Make(2, 100, kBg), f = Make(2, 100, kCol);
    Fade a(d.get(), b.get(), f.get(), 0);
    // The upward run starts at 133, so its first frame rewrites only the bottom row.
    a.ResetRegressiveF();  // 100 + 8 + 26 - 1
    ASSERT_EQ(1, a.DoRegressiveF());
    ExpectRect(CiRect(99, 0, 100, 2), a.UpdateR());
    EXPECT_TRUE(Row(d.get(), 99, Fade_(256, kBg, kCol))) << "the bottom row at level 256";
    for (unsigned long y = 0; y < 99; ++y) ASSERT_TRUE(Row(d.get(), y, kOld)) << y;

    // Fill the image with the colour as a finished downward run leaves it, then withdraw it.
    ASSERT_EQ(1, d->SetIVs(static_cast<long>(kCol)));
    int frames = 1;
    // The position falls by one band, 8 rows, on each frame. The update area spans 34 rows, the
    // band plus the ramp, above the position, clipped to rows 0 to 99.
    for (long p = a.Position(); a.DoRegressiveF(); p -= 8) {
        ++frames;
        const long c = p < 99 ? p : 99, f2 = p - 34 > 0 ? p - 34 : 0;
        ExpectRect(CiRect(f2, 0, c + 1, 2), a.UpdateR());
        // The band's rows are back to the background; above the ramp the colour stays.
        for (long y = p - 8 > 0 ? p - 8 : 0; y <= c; ++y) ASSERT_TRUE(Row(d.get(), static_cast<unsigned long>(y), kBg)) << y;
        for (long y = 0; y < f2; ++y) ASSERT_TRUE(Row(d.get(), static_cast<unsigned long>(y), kCol)) << y;
    }
    // Counting the first frame, the run does 17 frames, from 133 down to 133 - 16 x 8 = 5. The
    // next step would go below zero, and there the run ends.
    EXPECT_EQ(17, frames);  // positions 133 down to 5
    EXPECT_LT(a.Position(), 0);
    for (unsigned long y = 0; y < 100; ++y) EXPECT_TRUE(Row(d.get(), y, kBg)) << y;
}

// The background and the colour overlap the destination at rows 1 to 6 and columns 1 to 3. UpdateR
// reports that overlap as 6 rows by 3 columns starting from 0, and pixels outside it keep kOld.
// The colour has half alpha, so each level shows a different blend.
TEST_F(FadeAnimation, OverlapAndPlainFades) {
    // The destination is larger; background and colour lie one pixel in, by their origins.
    auto d = Make(5, 8, kOld), b = Make(3, 6, kBg), f = Make(3, 6, 0x80FF0000UL);
    b->SetLogicalOrigin(C2iVector(1, 1));
    f->SetLogicalOrigin(C2iVector(1, 1));
    Fade a(d.get(), b.get(), f.get(), 0);
    ASSERT_EQ(1, a.IsValid());
    for (unsigned long level : {0UL, 128UL, 200UL, 256UL}) {
        SCOPED_TRACE(level);
        EXPECT_EQ(1, a.DoGeneralF(level));
        ExpectRect(CiRect(0, 0, 6, 3), a.UpdateR());
        for (unsigned long y = 0; y < 8; ++y)
            for (unsigned long x = 0; x < 5; ++x) {
                const bool in = y >= 1 && y < 7 && x >= 1 && x < 4;
                ASSERT_EQ(in ? Fade_(level, kBg, 0x80FF0000UL) : kOld, Px(d.get(), x, y)) << x << "," << y;
            }
    }
    EXPECT_EQ(kBg, Fade_(0, kBg, 0x80FF0000UL));
}

// An animation whose images do not overlap, or whose images cannot all be held, is invalid, and
// every frame call on it returns 0. Copying it gives another invalid animation. None of these
// holds any image afterwards, and none touches the destination.
TEST_F(FadeAnimation, InvalidAnimationsAnswerZero) {
    auto d = Make(4, 4, kOld), b = Make(4, 4, kBg), f = Make(4, 4, kCol);
    f->SetLogicalOrigin(C2iVector(10, 0));  // no overlap
    Fade apart(d.get(), b.get(), f.get(), 20);
    EXPECT_EQ(0, apart.IsValid());
    apart.ResetProgressiveF();
    EXPECT_EQ(0, apart.DoProgressiveF());
    apart.ResetRegressiveF();
    EXPECT_EQ(0, apart.DoRegressiveF());
    EXPECT_EQ(0, apart.DoGeneralF(256));
    EXPECT_FALSE(d->IsHeld());

    f->ResetLogicalOrigin();
    f->SetDiscardable(1);
    ASSERT_EQ(1, f->Purge());
    {
        Fade gone(d.get(), b.get(), f.get(), 0);  // the colour image cannot be held
        EXPECT_EQ(0, gone.IsValid());
        EXPECT_EQ(0, gone.DoGeneralF(128));
        EXPECT_EQ(0, gone.DoProgressiveF());
        Fade copy(gone);
        EXPECT_EQ(0, copy.IsValid());
        EXPECT_EQ(0, copy.DoRegressiveF());
    }
    EXPECT_FALSE(d->IsHeld());
    EXPECT_FALSE(b->IsHeld());
    EXPECT_TRUE(Row(d.get(), 0, kOld));
    Fade none(nullptr, b.get(), f.get(), 0);
    EXPECT_EQ(0, none.IsValid());
}

// The active area of the colour image, 10 rows by 3 columns from row 2 and column 1, decides both
// the update area and where the colour lands in the destination.
TEST_F(FadeAnimation, CopiesHoldTheImagesThemselves) {
    auto d = Make(4, 12, kOld), b = Make(4, 12, kBg), f = Make(4, 12, kCol);
    f->SetActiveArea(CiRect(2, 1, 12, 4));
    Fade* first = new Fade(d.get(), b.get(), f.get(), 0);
    ASSERT_EQ(1, first->IsValid());
    first->ResetProgressiveF();
    ASSERT_EQ(1, first->DoProgressiveF());
    // Copying after a frame keeps the position and the update area, and the copy takes holds of
    // its own. Deleting the original therefore leaves the images held.
    std::unique_ptr<Fade> held(new Fade(*first));
    Fade& copy = *held;
    ASSERT_EQ(1, copy.IsValid());
    EXPECT_EQ(first->Position(), copy.Position());
    ExpectRect(first->UpdateR(), copy.UpdateR());
    delete first;
    EXPECT_TRUE(d->IsHeld()) << "the copy still holds the destination";
    EXPECT_TRUE(f->IsHeld());

    ASSERT_EQ(1, copy.DoGeneralF(256));
    ExpectRect(CiRect(0, 0, 10, 3), copy.UpdateR());  // the same overlap
    EXPECT_EQ(kCol, Px(d.get(), 1, 2));
    EXPECT_EQ(kOld, Px(d.get(), 0, 2));
    EXPECT_EQ(kOld, Px(d.get(), 1, 1));

    auto d2 = Make(2, 2, kOld), b2 = Make(2, 2, kBg), f2 = Make(2, 2, kCol);
    {
        Fade other(d2.get(), b2.get(), f2.get(), 0);
        // Assignment releases the target's own images and holds the source's. Assigning an
        // animation to itself keeps it valid.
        other = copy;  // lets its own images go and holds copy's
        EXPECT_FALSE(d2->IsHeld());
        EXPECT_EQ(1, other.IsValid());
        ASSERT_EQ(1, other.DoGeneralF(0));
        EXPECT_EQ(kBg, Px(d.get(), 1, 2));
        const Fade& same = other;
        other = same;
        EXPECT_EQ(1, other.IsValid());
    }
    EXPECT_TRUE(d->IsHeld());
    {
        Fade another(copy);
    }
    EXPECT_TRUE(d->IsHeld()) << "a copy's end leaves the others' holds";
    // The images stay held until the last animation that holds them is destroyed.
    held.reset();
    EXPECT_FALSE(d->IsHeld());
    EXPECT_FALSE(b->IsHeld());
    EXPECT_FALSE(f->IsHeld());
}

}  // namespace
