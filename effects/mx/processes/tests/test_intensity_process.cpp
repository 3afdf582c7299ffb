// CIntensityProcess: the tone curves' worked values, every byte through the curve (alpha too),
// commands and the settings record, progress and abort (in a preview as well).
#include <gtest/gtest.h>

#include "IntensityProcess.h"
#include "foundation/CSpoolEnv.h"
#include "foundation/CmFormat.h"
#include "tile_runs.h"

using namespace nxfxtest;

namespace {

TEST(IntensityProcess, CurvesWorkedValues) {
    struct Point {
        int in, out;
    };
    struct Case {
        long intensity;
        std::vector<Point> points;
    };
    // Positive values steepen around 128 (64 drops to 40 at 50 and to 17 at 100); negative values
    // pull the ends in (0..255 becomes 69..186 at -50).
    const Case cases[] = {
        {50, {{0, 0}, {64, 40}, {128, 128}, {192, 216}, {255, 255}}},
        {100, {{0, 0}, {64, 17}, {128, 128}, {192, 239}, {255, 255}}},
        {-50, {{0, 69}, {128, 128}, {255, 186}}},
        {-1, {{0, 11}, {255, 243}}},
    };
    for (const Case& c : cases) {
        unsigned char t[256];
        CIntensityProcess::BuildCurve(c.intensity, t);
        for (const Point& p : c.points) EXPECT_EQ(p.out, t[p.in]) << "intensity " << c.intensity << " at " << p.in;
    }
    unsigned char t[256];
    CIntensityProcess::BuildCurve(0, t);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(i, t[i]) << "intensity 0 is the identity";
    CIntensityProcess::BuildCurve(-100, t);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(127, t[i]) << "intensity -100 is flat 127";
    // Contrast up keeps the order of the levels; contrast down too.
    for (long k : {10L, 37L, 50L, 63L, 99L, -20L, -99L}) {
        CIntensityProcess::BuildCurve(k, t);
        for (int i = 1; i < 256; ++i) ASSERT_LE(t[i - 1], t[i]) << k << " at " << i;
    }
}

// Every byte of an image, alpha included, goes through the curve: -100 leaves 127 everywhere.
TEST(IntensityProcess, ChangesEveryByteAlphaToo) {
    CSpoolEnv env(CMemPool::Data(), 32, 4, CSpoolEnv::kAccessTime, nullptr, 1);
    CImage in(&env, 30, 20, 0), out(&env, 30, 20, 0);
    ASSERT_TRUE(in.IsValid() && out.IsValid());
    {
        CImage::CImNavigator n(&in, 1);
        for (unsigned long y = 0; y < 20; ++y)
            for (unsigned long x = 0; x < 30; ++x) n.AtAbs(x, y)->Set(CImVector::MakeARGB(200, x * 8, y * 12, 255 - x));
    }
    for (long intensity : {-100L, 70L}) {
        SCOPED_TRACE(intensity);
        CIntensityProcess p;
        // The 'inty' cases below fit (value - 500) / 5 truncated toward zero and kept to ±100, so
        // (intensity + 100) x 5 gives back exactly intensity: 0 gives -100, 850 gives 70.
        p.SetParameter(long(F("inty")), 0, (intensity + 100) * 5, 0, 0);
        ASSERT_EQ(intensity, p.Params().intensity);
        unsigned char t[256];
        CIntensityProcess::BuildCurve(intensity, t);
        CImage::CImNavigator ns(&in, 0), nd(&out, 1);
        const CNavProcess::CImageProcessData run(&ns, &nd, nullptr, C2iVector(30, 20), in.TotalArea(), in.TotalArea(),
                                                 in.TotalArea());
        p.ClearStatus();
        // The run is a preview; afterwards the process must not be left dirty.
        p.SetPreview(1);
        p.ProcessNavs(run);
        EXPECT_FALSE(p.IsProcessDirty());
        for (unsigned long y = 0; y < 20; ++y)
            for (unsigned long x = 0; x < 30; ++x) {
                const u8* s = reinterpret_cast<const u8*>(ns.AtAbs(x, y));
                const u8* d = reinterpret_cast<const u8*>(nd.AtAbs(x, y));
                // Each of the four bytes, alpha included, must equal the curve applied to its
                // source byte.
                for (int b = 0; b < 4; ++b) ASSERT_EQ(t[s[b]], d[b]) << x << "," << y << " byte " << b;
            }
    }
}

TEST(IntensityProcess, CommandsAndRecord) {
    struct Case {
        long value, intensity;
    };
    // 1 gives -99 because (1 - 500) / 5 truncates toward zero; 0 and -5000 end at -100, and 2000
    // at 100.
    const Case cases[] = {{1, -99}, {500, 0}, {501, 0}, {505, 1}, {1000, 100}, {2000, 100}, {-5000, -100}, {0, -100}};
    for (const Case& c : cases) {
        CIntensityProcess p;
        p.MarkDirty(0);
        Set(p, "inty", c.value);
        EXPECT_EQ(c.intensity, p.Params().intensity) << c.value;
        EXPECT_TRUE(p.IsParamsDirty());
    }
    CIntensityProcess p;
    EXPECT_EQ(F("sctr"), p.Identity());
    EXPECT_EQ(3, p.Params().intensity);
    Set(p, "inty", 900);
    Set(p, "comp", 31);
    Set(p, "aply", long(F("subc")));
    Set(p, "rset", 0);
    EXPECT_EQ(3, p.Params().intensity);
    EXPECT_EQ(0, p.GetCompositeValue());
    EXPECT_EQ(F("norm"), p.GetApplyMode());

    EXPECT_EQ(F("Shrp"), CIntensityProcess::kRecordType);
    EXPECT_EQ(12u, CIntensityProcess::kRecordBytes);
    // Stored intensities are kept to ±100 on reading; -42 passes through unchanged.
    const long stored[][2] = {{150, 100}, {-300, -100}, {-42, -42}};
    for (const auto& s : stored) {
        unsigned char r[12];
        // A mix of 300 comes back as 255 both after reading and in the written record.
        vx::cmf::Put32(r, 300);
        vx::cmf::Put32(r + 4, F("mult"));
        vx::cmf::Put32(r + 8, std::uint32_t(s[0]));
        CIntensityProcess q;
        ASSERT_EQ(1, q.ExchangeRecord(r, 12, 0));
        EXPECT_EQ(s[1], q.Params().intensity);
        EXPECT_EQ(255, q.GetCompositeValue()) << "the mix is kept to 0..255";
        EXPECT_EQ(F("mult"), q.GetApplyMode());
        unsigned char back[12];
        ASSERT_EQ(1, q.ExchangeRecord(back, 12, 1));
        EXPECT_EQ(std::uint32_t(s[1]), vx::cmf::Get32(back + 8));
        EXPECT_EQ(255u, vx::cmf::Get32(back));
        // The apply-mode field must be written back unchanged.
        EXPECT_EQ(0, std::memcmp(r + 4, back + 4, 4));
    }
}

std::vector<std::pair<long, long>> gProgress;

TEST(IntensityProcess, ProgressAndAbortEvenInAPreview) {
    gProgress.clear();
    const Picture src = MakePicture(30, 50, 3, 1);
    Picture pic = src;
    CIntensityProcess p;
    p.SetProgressProc([](long done, long total) { gProgress.push_back({done, total}); });
    // The area runs from row 5 to 45: 40 rows, reported once as done.
    RunWhole(p, pic, CiRect(5, 0, 45, 30), true);
    ASSERT_EQ(1u, gProgress.size());
    EXPECT_EQ(std::make_pair(40L, 40L), gProgress[0]);

    pic = src;
    CIntensityProcess q;
    Set(q, "inty", 1000);
    // The abort answer is always 1, so the run stops at its first query.
    q.SetAbortProc([]() -> unsigned char { return 1; });
    RunWhole(q, pic, CiRect(0, 0, 50, 30), true);
    EXPECT_TRUE(q.Aborted());
    EXPECT_TRUE(q.IsProcessDirty());
    EXPECT_EQ("", FirstDifference(src, pic)) << "the copied source only";
}

}  // namespace
