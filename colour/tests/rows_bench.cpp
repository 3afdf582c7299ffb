// Throughput of the display rows on a 24-megapixel image (not a test: CTest does not run it).
//   colour_rows_bench [--gtest_filter=...]
// Prints megapixels per second, best of five runs, for: the RGB table path of CmsRgbToMonitor
// (state 2, through the profile library double), the CMYK table path of CmsCmykToMonitor, and
// without colour management the built-in RGB to CMYK and CMYK to RGB rows and the plain copy of
// CmsRgbToMonitor, beside memcpy.
#include "cms_fixture.h"

#include "clrcms_kinds.h"
#include "sp71_builder.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>

namespace {

const int kWidth = 6000, kHeight = 4000;

double BestMegapixelsPerSecond(const std::function<void()>& run)
{
    double best = 0;
    for (int i = 0; i < 5; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        run();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double mps = double(kWidth) * kHeight / 1e6 / s;
        if (mps > best) best = mps;
    }
    return best;
}

std::vector<uint8_t> Noise(size_t n)
{
    std::vector<uint8_t> v(n);
    uint32_t x = 1;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        v[i] = uint8_t(x >> 24);
    }
    return v;
}

void Report(const char* what, double mps)
{
    std::printf("%-52s %8.1f Mpx/s\n", what, mps);
    std::fflush(stdout);
}

}  // namespace

using RowsBench = CmsTest;

TEST_F(RowsBench, DisplayRowsOn24Megapixels)
{
    // Log nothing: the double would write a line a call.
    SetEnvironmentVariableA("SPROF_DOUBLE_LOG", nullptr);
    InstallDouble();
    WriteColourFile("ThMon.CC", "identity");
    WriteColourFile("Lab.CC", "identity");
    WriteSystemProfile(Sp71Builder()
                           .Header(Comh())
                           .Chunk("mICC", DoubleProfile("invert 0"))
                           .Chunk("4ICC", DoubleProfile("@1 combine\n@2 separate"))
                           .Build());
    const int rgbRow = CmsRowBytesRgb(kWidth), cmykRow = CmsRowBytesCmyk(kWidth);
    const std::vector<uint8_t> rgb = Noise(size_t(rgbRow) * kHeight);
    const std::vector<uint8_t> cmyk = Noise(size_t(cmykRow) * kHeight);
    std::vector<uint8_t> out(size_t(cmykRow) * kHeight);

    CmsSettings* s = CmsSettingsCreate();
    ASSERT_NE(s, nullptr);
    CmsSettingsSetRenderMode(s, 0);
    CmsSettingsSetState(s, 1, CMS_STATE_TABLE);
    CmsSettingsSetState(s, 8, CMS_STATE_TABLE);
    ASSERT_EQ(CmsBuildTable(1), 1);
    ASSERT_EQ(CmsBuildTable(8), 1);
    Report("CmsRgbToMonitor, RGB table (state 2)",
           BestMegapixelsPerSecond([&] { CmsRgbToMonitor(s, out.data(), rgb.data(), kWidth, kHeight); }));
    Report("CmsCmykToMonitor, CMYK table (state 2)",
           BestMegapixelsPerSecond([&] { CmsCmykToMonitor(s, out.data(), cmyk.data(), kWidth, kHeight); }));
    CmsSettingsDestroy(s);

    // Colour management stopped: the built-in rows.
    Report("CmsRgbToCmyk, built-in",
           BestMegapixelsPerSecond([&] { CmsRgbToCmyk(nullptr, out.data(), rgb.data(), kWidth, kHeight); }));
    Report("CmsCmykToRgb, built-in",
           BestMegapixelsPerSecond([&] { CmsCmykToRgb(nullptr, out.data(), cmyk.data(), kWidth, kHeight); }));
    Report("CmsRgbToMonitor, plain copy",
           BestMegapixelsPerSecond([&] { CmsRgbToMonitor(nullptr, out.data(), rgb.data(), kWidth, kHeight); }));
    Report("memcpy of the RGB block",
           BestMegapixelsPerSecond([&] { std::memcpy(out.data(), rgb.data(), rgb.size()); }));
}
