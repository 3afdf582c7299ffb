// The row transforms' own part: the built-in path of every row while colour management does not
// run, and the way the rows reach the profile paths once they are installed.
#include "clrcms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Packed = int (*)(const CmsSettings*, uint8_t*, const uint8_t*, int, int);

// What the built-in path must produce for a row: the whole packed row copied, only its pixel bytes
// copied, a basic RGB to CMYK conversion, or a basic CMYK to RGB conversion.
enum Expect { kCopyBlock, kCopyPixels, kToCmyk, kFromCmyk };

// One row function: its packed entry point, the id it passes to the hook, whether its input and
// output use four bytes a pixel, and its built-in result.
struct RowCase {
    const char* name;
    Packed fn;
    CmsRowFn id;
    bool inCmyk, outCmyk;
    Expect expect;
};

// Every packed row function with its expected built-in behaviour; the L*a*b* rows share the paths
// of the RGB rows.
const RowCase kRows[] = {
    {"CmsRgbToMonitor", CmsRgbToMonitor, CMS_ROW_RGB_TO_MONITOR, false, false, kCopyBlock},
    {"CmsLabToMonitor", CmsLabToMonitor, CMS_ROW_LAB_TO_MONITOR, false, false, kCopyBlock},
    {"CmsRgbToRgbPrinter", CmsRgbToRgbPrinter, CMS_ROW_RGB_TO_RGB_PRINTER, false, false, kCopyBlock},
    {"CmsLabToRgbPrinter", CmsLabToRgbPrinter, CMS_ROW_LAB_TO_RGB_PRINTER, false, false, kCopyBlock},
    {"CmsRgbToCmyk", CmsRgbToCmyk, CMS_ROW_RGB_TO_CMYK, false, true, kToCmyk},
    {"CmsRgbToRgbPrinterCmyk", CmsRgbToRgbPrinterCmyk, CMS_ROW_RGB_TO_RGB_PRINTER_CMYK, false, true, kToCmyk},
    {"CmsLabToCmyk", CmsLabToCmyk, CMS_ROW_LAB_TO_CMYK, false, true, kToCmyk},
    {"CmsRgbToMonitorRgbPrinter", CmsRgbToMonitorRgbPrinter, CMS_ROW_RGB_TO_MONITOR_RGB_PRINTER, false, false,
     kCopyBlock},
    {"CmsLabToMonitorRgbPrinter", CmsLabToMonitorRgbPrinter, CMS_ROW_LAB_TO_MONITOR_RGB_PRINTER, false, false,
     kCopyBlock},
    {"CmsCmykToRgb", CmsCmykToRgb, CMS_ROW_CMYK_TO_RGB, true, false, kFromCmyk},
    {"CmsCmykToLab", CmsCmykToLab, CMS_ROW_CMYK_TO_LAB, true, false, kFromCmyk},
    {"CmsCmykToMonitor", CmsCmykToMonitor, CMS_ROW_CMYK_TO_MONITOR, true, false, kFromCmyk},
    {"CmsRgbToMonitorCmykPrinter", CmsRgbToMonitorCmykPrinter, CMS_ROW_RGB_TO_MONITOR_CMYK_PRINTER, false, false,
     kCopyBlock},
    {"CmsLabToMonitorCmykPrinter", CmsLabToMonitorCmykPrinter, CMS_ROW_LAB_TO_MONITOR_CMYK_PRINTER, false, false,
     kCopyBlock},
    {"CmsLabToRgb", CmsLabToRgb, CMS_ROW_LAB_TO_RGB, false, false, kCopyPixels},
    {"CmsRgbToLab", CmsRgbToLab, CMS_ROW_RGB_TO_LAB, false, false, kCopyPixels},
    {"CmsLab255ToRgb", CmsLab255ToRgb, CMS_ROW_LAB255_TO_RGB, false, false, kCopyBlock},
};

// Repeatable pseudo-random bytes from a linear congruential step, so a failure recurs on every
// run.
std::vector<uint8_t> Noise(size_t n, uint32_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        v[i] = uint8_t(seed >> 24);
    }
    return v;
}

// One call the hook saw.
struct HookCall {
    CmsRowFn fn;
    const CmsSettings* settings;
    uint8_t* dst;
    int dstStride;
    const uint8_t* src;
    int srcStride;
    // packed is 1 for the packed entry points, whose strides come from the row-size helpers, and 0
    // for the Rows forms, which take their strides from the caller.
    int width, height, packed;
};

// Calls the hook has received since it was last cleared; it is shared global state, so each test
// clears it before calling.
std::vector<HookCall> g_calls;
// The value the hook returns, so a test can check that the row function passes the hook's answer
// on.
int g_hookResult = 1;

// Row hook that records its arguments and returns g_hookResult without touching any pixels.
int RecordRows(CmsRowFn fn, const CmsSettings* s, uint8_t* dst, int dstStride, const uint8_t* src, int srcStride,
               int width, int height, int packed)
{
    g_calls.push_back({fn, s, dst, dstStride, src, srcStride, width, height, packed});
    return g_hookResult;
}

// Returns 7, a value the built-in answer of 0 can never be, so a test can tell that the hook
// answered.
int PrinterIsCmykAnswer()
{
    return 7;
}

// Installs both hooks before each test and removes them afterwards, so the hooks never carry over
// into the BuiltInRows tests.
class RowHooks : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_calls.clear();
        g_hookResult = 1;
        const CmsRowHooks hooks = {RecordRows, PrinterIsCmykAnswer};
        CmsSetRowHooks(&hooks);
    }
    void TearDown() override { CmsSetRowHooks(nullptr); }
};

}  // namespace

// Without the profile paths every row is its built-in conversion or a copy; L*a*b* bytes are
// taken as RGB bytes.
TEST(BuiltInRows, EveryRowWithoutColourManagement)
{
    // Clears any hooks left installed so that the built-in paths run.
    CmsSetRowHooks(nullptr);
    const int width = 3, height = 2;
    for (const RowCase& c : kRows) {
        const int in = c.inCmyk ? CmsRowBytesCmyk(width) : CmsRowBytesRgb(width);
        const int out = c.outCmyk ? CmsRowBytesCmyk(width) : CmsRowBytesRgb(width);
        const std::vector<uint8_t> src = Noise(size_t(in) * height, 7);
        // The destination is pre-filled with 0x5A so that bytes the row should not write can be
        // detected.
        std::vector<uint8_t> dst(size_t(out) * height, 0x5A);
        EXPECT_EQ(c.fn(nullptr, dst.data(), src.data(), width, height), 1) << c.name;
        for (int y = 0; y < height; ++y) {
            const uint8_t* s = &src[size_t(y) * in];
            const uint8_t* d = &dst[size_t(y) * out];
            uint8_t want[16];
            switch (c.expect) {
            case kCopyBlock:
                // Block copies compare the whole stride, padding included, because the source
                // row's padding is copied too.
                EXPECT_EQ(std::memcmp(d, s, size_t(out)), 0) << c.name << " row " << y;
                continue;
            case kCopyPixels:
                // Nine bytes are three pixels of three bytes at width 3; the padding after them
                // must stay untouched.
                std::memcpy(want, s, 9);
                break;
            case kToCmyk:
                // The reference converts one row with the same built-in helper and the row's own
                // strides.
                CmsBasicRgbToCmyk(s, in, want, out, width, 1);
                break;
            case kFromCmyk:
                CmsBasicCmykToRgb(s, in, want, out, width, 1);
                break;
            }
            const int pixels = width * (c.outCmyk ? 4 : 3);
            EXPECT_EQ(std::memcmp(d, want, size_t(pixels)), 0) << c.name << " row " << y;
            // Outside block copies, the padding between the pixel bytes and the stride keeps its
            // fill value.
            for (int k = pixels; k < out; ++k) EXPECT_EQ(d[k], 0x5A) << c.name << " padding of row " << y;
        }
    }
}

TEST(BuiltInRows, WorkedValues)
{
    CmsSetRowHooks(nullptr);
    // The RGB case matches 255 minus red, green and blue with black 0: 255-255, 255-128 and 255-0
    // give 0, 127 and 255. The CMYK cases match 255 minus ink and black, floored at 0, stored as
    // blue, green, red: for 200, 0, 100, 100 blue is 255-100-100 = 55, green is 255-0-100 = 155,
    // and red, 255-200-100, falls to 0.
    struct Case { const char* name; Packed fn; std::vector<uint8_t> in, want; } cases[] = {
        {"RGB blue 0, green 128, red 255", CmsRgbToCmyk, {0, 128, 255, 0}, {0, 127, 255, 0}},
        {"CMYK 200, 0, 100, 100", CmsCmykToRgb, {200, 0, 100, 100}, {55, 155, 0}},
        // Without a CMYK printer the basic RGB (blue, green, red) lands in the L, a, b bytes.
        {"CMYK to Lab", CmsCmykToLab, {200, 0, 100, 100}, {55, 155, 0}},
        {"Lab separated as RGB", CmsLabToCmyk, {0, 128, 255, 0}, {0, 127, 255, 0}},
        {"CMYK to the monitor", CmsCmykToMonitor, {10, 20, 30, 40}, {185, 195, 205}},
        {"Lab255 copied byte for byte", CmsLab255ToRgb, {1, 200, 3, 9}, {1, 200, 3, 9}},
    };
    for (const Case& c : cases) {
        // The 0xEE fill shows any byte the row leaves unwritten.
        std::vector<uint8_t> out(c.want.size(), 0xEE);
        EXPECT_EQ(c.fn(nullptr, out.data(), c.in.data(), 1, 1), 1) << c.name;
        EXPECT_EQ(out, c.want) << c.name;
    }
    // Packed rows of width 5.
    EXPECT_EQ(CmsRowBytesRgb(5), 16);
    EXPECT_EQ(CmsRowBytesCmyk(5), 20);
    // Conversion nowhere: CmsNoConvert writes nothing and says so.
    uint8_t src[4] = {1, 2, 3, 4}, dst[4] = {9, 9, 9, 9};
    // CmsNoConvert returns 0 and leaves the destination unchanged.
    EXPECT_EQ(CmsNoConvert(nullptr, dst, src, 1, 1), 0);
    EXPECT_EQ(dst[0], 9);
    // Without hooks, the printer is reported as not CMYK.
    EXPECT_EQ(CmsPrinterIsCmyk(), 0);
}

// While the profile paths are installed every row goes to them, packed rows with the packed row
// sizes of their formats, the Rows forms with the caller's; what the hook answers is the answer.
TEST_F(RowHooks, RowsReachTheHookWithTheirFormatsAndStrides)
{
    // A zeroed settings object whose address must reach the hook unchanged.
    CmsSettings settings = {};
    uint8_t src[64] = {}, dst[64] = {};
    for (const RowCase& c : kRows) {
        g_calls.clear();
        // Width 5 makes each packed stride larger than the RGB pixel bytes: 16 for RGB rows and 20
        // for CMYK rows.
        EXPECT_EQ(c.fn(&settings, dst, src, 5, 2), 1) << c.name;
        ASSERT_EQ(g_calls.size(), 1u) << c.name;
        const HookCall& h = g_calls[0];
        EXPECT_EQ(h.fn, c.id) << c.name;
        EXPECT_EQ(h.settings, &settings) << c.name;
        EXPECT_EQ(h.src, src);
        EXPECT_EQ(h.dst, dst);
        EXPECT_EQ(h.srcStride, c.inCmyk ? 20 : 16) << c.name;
        EXPECT_EQ(h.dstStride, c.outCmyk ? 20 : 16) << c.name;
        EXPECT_EQ(h.width, 5);
        EXPECT_EQ(h.height, 2);
        EXPECT_EQ(h.packed, 1) << c.name;
    }
    using Strided = int (*)(const CmsSettings*, uint8_t*, int, const uint8_t*, int, int, int);
    struct Case { const char* name; Strided fn; CmsRowFn id; } strided[] = {
        {"CmsRgbToCmykRows", CmsRgbToCmykRows, CMS_ROW_RGB_TO_CMYK},
        {"CmsCmykToRgbRows", CmsCmykToRgbRows, CMS_ROW_CMYK_TO_RGB},
        {"CmsLabToCmykRows", CmsLabToCmykRows, CMS_ROW_LAB_TO_CMYK},
        {"CmsCmykToLabRows", CmsCmykToLabRows, CMS_ROW_CMYK_TO_LAB},
        {"CmsLabToRgbRows", CmsLabToRgbRows, CMS_ROW_LAB_TO_RGB},
        {"CmsRgbToLabRows", CmsRgbToLabRows, CMS_ROW_RGB_TO_LAB},
    };
    for (const Case& c : strided) {
        g_calls.clear();
        // The hook answers 0, so a returned 0 shows the row function passes the hook's answer on.
        g_hookResult = 0;
        // Odd strides of 31 and 29 show that the caller's strides are forwarded as given, not
        // rounded to a packed size.
        EXPECT_EQ(c.fn(nullptr, dst, 31, src, 29, 3, 2), 0) << c.name;
        ASSERT_EQ(g_calls.size(), 1u) << c.name;
        EXPECT_EQ(g_calls[0].fn, c.id) << c.name;
        EXPECT_EQ(g_calls[0].dstStride, 31);
        EXPECT_EQ(g_calls[0].srcStride, 29);
        EXPECT_EQ(g_calls[0].packed, 0);
        EXPECT_EQ(g_calls[0].settings, nullptr);
    }
    // With hooks installed, CmsPrinterIsCmyk returns the hook's answer.
    EXPECT_EQ(CmsPrinterIsCmyk(), 7);
}

TEST_F(RowHooks, NothingToConvertNeverReachesTheHook)
{
    uint8_t src[16] = {}, dst[16] = {};
    // Zero width, zero height or a negative width leaves nothing to convert: the call returns 1
    // without calling the hook.
    EXPECT_EQ(CmsRgbToMonitor(nullptr, dst, src, 0, 3), 1);
    EXPECT_EQ(CmsCmykToRgb(nullptr, dst, src, 4, 0), 1);
    EXPECT_EQ(CmsRgbToCmykRows(nullptr, dst, 16, src, 16, -1, 1), 1);
    EXPECT_TRUE(g_calls.empty());
    // Rows too wide to address are refused rather than wrapped.
    EXPECT_EQ(CmsCmykToMonitor(nullptr, dst, src, 0x7FFFFFFF, 1), 0);
    // A null destination is refused with 0 as well.
    EXPECT_EQ(CmsRgbToLab(nullptr, nullptr, src, 1, 1), 0);
    EXPECT_TRUE(g_calls.empty());
    // Removing the hooks brings the built-in paths back.
    CmsSetRowHooks(nullptr);
    uint8_t rgb[4] = {0, 128, 255, 0}, cmyk[4] = {};
    // With the hooks gone the built-in conversion runs again, and green 128 gives 127 in the
    // second byte.
    CmsRgbToCmyk(nullptr, cmyk, rgb, 1, 1);
    EXPECT_EQ(cmyk[1], 127);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(CmsPrinterIsCmyk(), 0);
}
