// Colour-managed row transforms with the profile library double and a system profile: which path
// each row takes (read from the double's log), the channel orders given to the library, the
// lookup tables against evaluation, the gamut alarm, and the graphics engine's conversions and
// single colours going through the same rows.
#include "cms_fixture.h"

#include "clrcms_kinds.h"
#include "clrmain.h"
#include "sp71_builder.h"

#include "context.h"
#include "convert.h"
#include "engine.h"
#include "image.h"

#include "controls/msgbox.h"
#include "qheap.h"

#include <cstring>
#include <functional>
#include <map>
#include <thread>

namespace {

// The device profiles the double works with:
//   monitor: red inverted;
//   RGB printer: every value halved; as a gamut printer, blue above 100 is out of gamut;
//   CMYK printer: separation (full black replacement) halved as the last profile, the inks back to
//     RGB halved as the first, separation and back as a middle profile; as a gamut printer, red
//     above 200 is out of gamut.
// The working space, L*a*b* and the scanner change nothing.
const char kMonitorOps[] = "invert 0";
const char kRgbPrinterOps[] = "@1 gain 1 2\n@2 gain 1 2\n@4 gain 1 2\n@3 gamut 2 100";
const char kCmykPrinterOps[] =
    "@1 combine\n@1 gain 1 2\n@2 separate\n@2 gain 1 2\n@4 separate\n@4 combine\n@3 gamut 0 200";

// What the system profile says: each status 0 (present) or 3 (absent); the printer type (0 the
// CMYK printer); whether the RGB printer takes CMYK data.
struct Config {
    bool present;
    uint8_t monitor, rgb, cmyk;
    int32_t printerType, rgbCmyk;
};

const Config kAll = {true, 0, 0, 0, 0, 0};
const Config kNoProfile = {false, 0, 0, 0, 0, 0};
const Config kNoMonitor = {true, 3, 0, 0, 0, 0};
const Config kNoRgb = {true, 0, 3, 0, 0, 0};
const Config kNoCmyk = {true, 0, 0, 3, 0, 0};
const Config kNoPrinter = {true, 0, 3, 3, 0, 0};
const Config kRgbPrinter = {true, 0, 0, 0, 1, 0};
const Config kRgbPrinterCmyk = {true, 0, 0, 0, 1, 1};
const Config kRgbTakesCmyk = {true, 0, 0, 0, 0, 1};
const Config kRgbTakesCmykNoRgb = {true, 0, 3, 0, 0, 1};

std::vector<uint8_t> SystemProfileFor(const Config& c)
{
    Comh h;
    h.monitor = c.monitor;
    h.rgbPrinter = c.rgb;
    h.cmykPrinter = c.cmyk;
    h.printerType = c.printerType;
    h.rgbPrinterCmyk = c.rgbCmyk;
    return Sp71Builder()
        .Header(h)
        .Chunk("mICC", DoubleProfile(kMonitorOps))
        .Chunk("sICC", DoubleProfile("identity"))
        .Chunk("3ICC", DoubleProfile(kRgbPrinterOps))
        .Chunk("4ICC", DoubleProfile(kCmykPrinterOps))
        .Build();
}

using Packed = int (*)(const CmsSettings*, uint8_t*, const uint8_t*, int, int);

enum Fmt { kRgb, kLab, kCmyk };

struct Fn {
    const char* name;
    Packed fn;
    Fmt in, out;
};

const Fn kRgbToMonitor = {"CmsRgbToMonitor", CmsRgbToMonitor, kRgb, kRgb};
const Fn kLabToMonitor = {"CmsLabToMonitor", CmsLabToMonitor, kLab, kRgb};
const Fn kRgbToRgbPrinter = {"CmsRgbToRgbPrinter", CmsRgbToRgbPrinter, kRgb, kRgb};
const Fn kLabToRgbPrinter = {"CmsLabToRgbPrinter", CmsLabToRgbPrinter, kLab, kRgb};
const Fn kRgbToCmyk = {"CmsRgbToCmyk", CmsRgbToCmyk, kRgb, kCmyk};
const Fn kRgbToRgbPrinterCmyk = {"CmsRgbToRgbPrinterCmyk", CmsRgbToRgbPrinterCmyk, kRgb, kCmyk};
const Fn kLabToCmyk = {"CmsLabToCmyk", CmsLabToCmyk, kLab, kCmyk};
const Fn kRgbToMonitorRgbPrinter = {"CmsRgbToMonitorRgbPrinter", CmsRgbToMonitorRgbPrinter, kRgb, kRgb};
const Fn kLabToMonitorRgbPrinter = {"CmsLabToMonitorRgbPrinter", CmsLabToMonitorRgbPrinter, kLab, kRgb};
const Fn kCmykToRgb = {"CmsCmykToRgb", CmsCmykToRgb, kCmyk, kRgb};
const Fn kCmykToLab = {"CmsCmykToLab", CmsCmykToLab, kCmyk, kLab};
const Fn kCmykToMonitor = {"CmsCmykToMonitor", CmsCmykToMonitor, kCmyk, kRgb};
const Fn kRgbToMonitorCmykPrinter = {"CmsRgbToMonitorCmykPrinter", CmsRgbToMonitorCmykPrinter, kRgb, kRgb};
const Fn kLabToMonitorCmykPrinter = {"CmsLabToMonitorCmykPrinter", CmsLabToMonitorCmykPrinter, kLab, kRgb};
const Fn kLabToRgb = {"CmsLabToRgb", CmsLabToRgb, kLab, kRgb};
const Fn kRgbToLab = {"CmsRgbToLab", CmsRgbToLab, kRgb, kLab};
const Fn kLab255ToRgb = {"CmsLab255ToRgb", CmsLab255ToRgb, kLab, kRgb};

int RowBytes(Fmt f, int width)
{
    return f == kCmyk ? CmsRowBytesCmyk(width) : CmsRowBytesRgb(width);
}

// Two rows of two pixels; no pixel grey, so that a copy and the built-in conversion differ.
std::vector<uint8_t> Input(Fmt f)
{
    if (f == kCmyk) return {10, 60, 220, 5, 200, 0, 100, 100, 0, 0, 0, 0, 30, 90, 150, 40};
    return {10, 60, 220, 240, 30, 90, 0x77, 0x77, 250, 5, 128, 7, 100, 210, 0x77, 0x77};
}

std::vector<std::string> Entries(const std::vector<LogLine>& log)
{
    std::vector<std::string> names;
    for (const LogLine& line : log) names.push_back(line.entry);
    return names;
}

std::string Hex(uintptr_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return text;
}

// Stored colour (blue, green, red) from red, green, blue.
std::vector<uint8_t> Bgr(int r, int g, int b)
{
    return {uint8_t(b), uint8_t(g), uint8_t(r)};
}

}  // namespace

class CmsRows : public CmsTest {
protected:
    void SetUp() override
    {
        CmsTest::SetUp();
        InstallDouble();
        WriteColourFile("ThMon.CC", "identity");
        WriteColourFile("Lab.CC", "identity");
        SetIni("Color Calibration", "GamutAlarmColor", "RGB255,1,2,3,USER");
    }

    void TearDown() override
    {
        if (s_) CmsSettingsDestroy(s_);
        s_ = nullptr;
        CmsTest::TearDown();
    }

    // Starts colour management on the configuration with a record that evaluates every kind.
    CmsSettings* Start(const Config& c, int renderMode = 0)
    {
        if (s_) CmsSettingsDestroy(s_);
        if (c.present) WriteSystemProfile(SystemProfileFor(c));
        else SetIni("Color Calibration", "SystemColorProfile", "missing.sp7");
        s_ = CmsSettingsCreate();
        for (int kind = 0; kind < CMS_KIND_COUNT; ++kind) CmsSettingsSetState(s_, kind, CMS_STATE_EVALUATE);
        CmsSettingsSetRenderMode(s_, renderMode);
        ClearLog();
        return s_;
    }

    // The library's work since the log was cleared: "K:in>out" for an evaluation by kind K with
    // its channel counts, "TK" for the evaluation that built kind K's table.
    std::string Work() const
    {
        std::map<std::string, int> kinds;
        for (int kind = 0; kind < CMS_KIND_COUNT; ++kind)
            if (CmsKindTransform(kind)) kinds[Hex(CmsKindTransform(kind))] = kind;
        std::string path;
        for (const LogLine& line : LogOf("SpEvaluate")) {
            const auto k = kinds.find(line.Arg("xform"));
            const std::string kind = k == kinds.end() ? "?" : std::to_string(k->second);
            const std::string src = line.Arg("src"), dst = line.Arg("dst");
            std::string step;
            if (src.compare(0, 6, "32768x") == 0 || src.compare(0, 6, "65536x") == 0) {
                step = "T" + kind;
            } else {
                // WxHxC/rowBytes/pixelBytes
                auto channels = [](const std::string& l) { return l.substr(l.rfind('x', l.find('/')) + 1, 1); };
                step = kind + ":" + channels(src) + ">" + channels(dst);
            }
            path += (path.empty() ? "" : ",") + step;
        }
        return path;
    }

    // What a row did: the library's work, or "copy" / "basic" when the library was not asked.
    std::string Path(const Fn& f, const std::vector<uint8_t>& in, const std::vector<uint8_t>& out) const
    {
        const std::string work = Work();
        if (!work.empty()) return work;
        const int width = 2, height = 2;
        if (f.in != kCmyk && f.out != kCmyk && out == in) return "copy";
        std::vector<uint8_t> basic(out.size(), 0);
        if (f.in == kCmyk && f.out != kCmyk)
            CmsBasicCmykToRgb(in.data(), RowBytes(kCmyk, width), basic.data(), RowBytes(kRgb, width), width, height);
        else if (f.in != kCmyk && f.out == kCmyk)
            CmsBasicRgbToCmyk(in.data(), RowBytes(kRgb, width), basic.data(), RowBytes(kCmyk, width), width, height);
        else
            return "other";
        for (int y = 0; y < height; ++y) {
            const int bytes = width * (f.out == kCmyk ? 4 : 3), stride = RowBytes(f.out, width);
            if (std::memcmp(&out[size_t(y) * stride], &basic[size_t(y) * stride], size_t(bytes)) != 0) return "other";
        }
        return "basic";
    }

    // Runs the row on the 2 x 2 input; the row's path.
    std::string Run(const Fn& f, const CmsSettings* settings, std::vector<uint8_t>* result = nullptr)
    {
        const std::vector<uint8_t> in = Input(f.in);
        std::vector<uint8_t> out(size_t(RowBytes(f.out, 2)) * 2, 0x77);
        EXPECT_EQ(f.fn(settings, out.data(), in.data(), 2, 2), 1) << f.name;
        if (result) *result = out;
        return Path(f, in, out);
    }

    CmsSettings* s_ = nullptr;
};

// Each gate of each row, over what the system profile says; every kind evaluates.
TEST_F(CmsRows, GatesChooseThePath)
{
    struct Case { Fn fn; Config config; int mode; const char* path; } cases[] = {
        {kRgbToMonitor, kAll, 0, "1:3>3"},
        {kRgbToMonitor, kNoMonitor, 0, "copy"},
        {kRgbToMonitor, kNoProfile, 0, "copy"},
        {kLabToMonitor, kAll, 0, "26:3>3"},
        {kLabToMonitor, kNoMonitor, 0, "23:3>3"},
        {kLabToMonitor, kNoProfile, 0, "copy"},
        {kRgbToRgbPrinter, kAll, 0, "2:3>3"},
        {kRgbToRgbPrinter, kAll, 1, "9:3>3"},
        {kRgbToRgbPrinter, kNoRgb, 0, "copy"},
        {kRgbToRgbPrinter, kRgbTakesCmyk, 0, "3:3>4"},
        {kLabToRgbPrinter, kAll, 0, "27:3>3"},
        {kLabToRgbPrinter, kAll, 1, "33:3>3"},
        {kLabToRgbPrinter, kNoRgb, 0, "23:3>3"},
        {kLabToRgbPrinter, kRgbTakesCmyk, 0, "28:3>4"},
        {kRgbToCmyk, kAll, 0, "3:3>4"},
        {kRgbToCmyk, kAll, 1, "10:3>4"},
        {kRgbToCmyk, kNoCmyk, 0, "basic"},
        {kRgbToCmyk, kNoProfile, 0, "basic"},
        {kRgbToRgbPrinterCmyk, kAll, 0, "2:3>3"},
        {kRgbToRgbPrinterCmyk, kRgbTakesCmyk, 0, "2:3>4"},
        {kRgbToRgbPrinterCmyk, kRgbTakesCmykNoRgb, 0, "basic"},
        {kLabToCmyk, kAll, 0, "28:3>4"},
        {kLabToCmyk, kNoCmyk, 0, "basic"},
        {kRgbToMonitorRgbPrinter, kAll, 0, "4:3>3"},
        {kRgbToMonitorRgbPrinter, kAll, 1, "11:3>3"},
        {kRgbToMonitorRgbPrinter, kNoProfile, 0, "copy"},
        {kRgbToMonitorRgbPrinter, kNoMonitor, 0, "2:3>3"},
        {kRgbToMonitorRgbPrinter, kNoRgb, 0, "1:3>3"},
        {kLabToMonitorRgbPrinter, kAll, 0, "29:3>3"},
        {kLabToMonitorRgbPrinter, kNoMonitor, 0, "27:3>3"},
        {kLabToMonitorRgbPrinter, kNoRgb, 0, "26:3>3"},
        {kCmykToRgb, kAll, 0, "7:4>3"},
        {kCmykToRgb, kAll, 1, "14:4>3"},
        {kCmykToRgb, kNoCmyk, 0, "basic"},
        {kCmykToLab, kAll, 0, "32:4>3"},
        {kCmykToLab, kNoCmyk, 0, "basic"},
        {kCmykToMonitor, kAll, 0, "8:4>3"},
        {kCmykToMonitor, kAll, 1, "15:4>3"},
        {kCmykToMonitor, kNoPrinter, 0, "1:3>3"},
        {kCmykToMonitor, kRgbPrinter, 0, "7:4>3,4:3>3"},
        {kCmykToMonitor, kRgbPrinterCmyk, 0, "21:4>3"},
        {kCmykToMonitor, kRgbPrinterCmyk, 1, "22:4>3"},
        {kRgbToMonitorCmykPrinter, kAll, 0, "5:3>3"},
        {kRgbToMonitorCmykPrinter, kNoPrinter, 0, "1:3>3"},
        {kLabToMonitorCmykPrinter, kAll, 0, "30:3>3"},
        {kLabToMonitorCmykPrinter, kAll, 1, "36:3>3"},
        {kLabToMonitorCmykPrinter, kNoPrinter, 0, "1:3>3"},
        {kLabToRgb, kAll, 1, "23:3>3"},
        {kLabToRgb, kNoProfile, 0, "copy"},
        {kRgbToLab, kAll, 0, "24:3>3"},
        {kRgbToLab, kNoProfile, 0, "copy"},
        {kLab255ToRgb, kAll, 0, "23:3>3"},
        {kLab255ToRgb, kNoProfile, 0, "copy"},
    };
    for (const Case& c : cases) {
        CmsSettings* s = Start(c.config, c.mode);
        EXPECT_EQ(Run(c.fn, s), c.path) << c.fn.name << " render mode " << c.mode << " case " << (&c - cases);
    }
    // Without a record the default render mode (1 unless the match mode forces 0) picks the kind.
    Start(kAll);
    EXPECT_EQ(Run(kRgbToCmyk, nullptr), "10:3>4");
    CmsSetMatchMode(1);
    ClearLog();
    EXPECT_EQ(Run(kRgbToCmyk, nullptr), "3:3>4");
}

// State 0 and state 2 of the chosen kind; every other kind evaluates.
TEST_F(CmsRows, StatesChooseCopyBasicOrTable)
{
    struct Case { Fn fn; Config config; int mode; int kind; int state; const char* path; } cases[] = {
        {kRgbToMonitor, kAll, 0, 1, 0, "copy"},
        {kRgbToMonitor, kAll, 0, 1, 2, "T1"},
        {kLabToMonitor, kAll, 0, 26, 0, "23:3>3"},
        {kLabToMonitor, kAll, 0, 26, 2, "26:3>3"},
        {kRgbToRgbPrinter, kAll, 0, 2, 0, "copy"},
        {kLabToRgbPrinter, kAll, 0, 27, 0, "23:3>3"},
        {kRgbToCmyk, kAll, 0, 3, 0, "basic"},
        {kRgbToRgbPrinterCmyk, kRgbTakesCmyk, 0, 2, 0, "basic"},
        {kLabToCmyk, kAll, 0, 28, 0, "28:3>4"},
        {kRgbToMonitorRgbPrinter, kAll, 0, 4, 0, "copy"},
        {kRgbToMonitorRgbPrinter, kAll, 1, 11, 2, "T11"},
        {kLabToMonitorRgbPrinter, kAll, 0, 29, 0, "23:3>3"},
        {kLabToMonitorRgbPrinter, kAll, 0, 29, 2, "29:3>3"},
        {kCmykToRgb, kAll, 0, 7, 0, "basic"},
        {kCmykToRgb, kAll, 1, 14, 2, "T14"},
        {kCmykToLab, kAll, 0, 32, 0, "32:4>3"},
        {kCmykToMonitor, kAll, 0, 8, 0, "basic"},
        {kCmykToMonitor, kAll, 0, 8, 2, "T8"},
        {kCmykToMonitor, kAll, 1, 15, 2, "T15"},
        // The RGB printer's kinds have no table: the built-in conversion.
        {kCmykToMonitor, kRgbPrinterCmyk, 0, 21, 2, "basic"},
        {kCmykToMonitor, kRgbPrinterCmyk, 1, 22, 2, "basic"},
        {kRgbToMonitorCmykPrinter, kAll, 0, 5, 0, "copy"},
        {kRgbToMonitorCmykPrinter, kAll, 1, 12, 2, "T12"},
        {kLabToMonitorCmykPrinter, kAll, 0, 30, 0, "30:3>3"},
    };
    for (const Case& c : cases) {
        CmsSettings* s = Start(c.config, c.mode);
        CmsSettingsSetState(s, c.kind, c.state);
        ASSERT_EQ(s->state[c.kind], c.state) << c.fn.name;
        std::vector<uint8_t> first, second;
        EXPECT_EQ(Run(c.fn, s, &first), c.path) << c.fn.name << " kind " << c.kind << " state " << c.state;
        // A table is built once: the next row asks nothing of the library and gives the same pixels.
        if (c.path[0] == 'T') {
            ClearLog();
            Run(c.fn, s, &second);
            EXPECT_TRUE(Log().empty()) << c.fn.name;
            EXPECT_EQ(second, first) << c.fn.name;
        }
    }
}

TEST_F(CmsRows, MonitorRowInPlaceAtStateZeroLeavesTheRows)
{
    CmsSettings* s = Start(kAll);
    CmsSettingsSetState(s, 1, CMS_STATE_OFF);
    std::vector<uint8_t> rows = Input(kRgb);
    const std::vector<uint8_t> before = rows;
    EXPECT_EQ(CmsRgbToMonitor(s, rows.data(), rows.data(), 2, 2), 1);
    EXPECT_EQ(rows, before);
    EXPECT_TRUE(Log().empty());
}

// RGB is given to the library red first and read back red first; L*a*b* and CMYK in storage order.
TEST_F(CmsRows, ChannelOrdersBothWays)
{
    CmsSettings* s = Start(kAll);
    struct Case { const char* what; std::function<int(uint8_t*, const uint8_t*)> run; std::vector<uint8_t> in, want; }
    cases[] = {
        {"monitor inverts red", [&](uint8_t* d, const uint8_t* p) { return CmsRgbToMonitor(s, d, p, 1, 1); },
         Bgr(30, 20, 10), Bgr(225, 20, 10)},
        {"L*a*b* to RGB", [&](uint8_t* d, const uint8_t* p) { return CmsLabToRgb(s, d, p, 1, 1); },
         {30, 20, 10}, Bgr(30, 20, 10)},
        {"RGB to L*a*b*", [&](uint8_t* d, const uint8_t* p) { return CmsRgbToLab(s, d, p, 1, 1); },
         Bgr(30, 20, 10), {30, 20, 10}},
        {"offset L*a*b*", [&](uint8_t* d, const uint8_t* p) { return CmsLab255ToRgb(s, d, p, 1, 1); },
         {30, 148, 138}, Bgr(30, 20, 10)},
        {"L*a*b* to the monitor", [&](uint8_t* d, const uint8_t* p) { return CmsLabToMonitor(s, d, p, 1, 1); },
         {30, 20, 10}, Bgr(225, 20, 10)},
        {"separation", [&](uint8_t* d, const uint8_t* p) { return CmsRgbToCmyk(s, d, p, 1, 1); },
         Bgr(55, 155, 0), {50, 0, 77, 50}},
        {"inks to RGB", [&](uint8_t* d, const uint8_t* p) { return CmsCmykToRgb(s, d, p, 1, 1); },
         {200, 0, 100, 100}, Bgr(0, 77, 27)},
        {"inks to L*a*b*", [&](uint8_t* d, const uint8_t* p) { return CmsCmykToLab(s, d, p, 1, 1); },
         {200, 0, 100, 100}, {0, 77, 27}},
        {"inks to the monitor", [&](uint8_t* d, const uint8_t* p) { return CmsCmykToMonitor(s, d, p, 1, 1); },
         {200, 0, 100, 100}, Bgr(255, 77, 27)},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out(c.want.size() + 1, 0xEE);
        EXPECT_EQ(c.run(out.data(), c.in.data()), 1) << c.what;
        out.resize(c.want.size());
        EXPECT_EQ(out, c.want) << c.what;
    }
    // The evaluators themselves, with row bytes of their own.
    uint8_t src[2 * 7] = {10, 20, 30, 40, 50, 60, 0, 70, 80, 90, 100, 110, 120, 0};
    uint8_t dst[2 * 9];
    std::memset(dst, 0xEE, sizeof dst);
    ASSERT_EQ(CmsEvalToRgb(dst, 9, src, 7, 0, 2, 2, 1, 0), 1);
    const uint8_t want[18] = {10, 20, 225, 40, 50, 195, 0xEE, 0xEE, 0xEE, 70, 80, 165, 100, 110, 135, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(std::memcmp(dst, want, sizeof want), 0);
    EXPECT_EQ(CmsEvalToRgb(dst, 9, src, 7, 0, 2, 2, 25, 0), 0);   // a kind that never builds
}

TEST_F(CmsRows, CmykToLabWithoutACmykPrinterWritesTheBasicRgbBytes)
{
    for (const Config& c : {kNoCmyk, kNoProfile}) {
        CmsSettings* s = Start(c);
        const uint8_t cmyk[4] = {200, 0, 100, 100};
        uint8_t lab[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        EXPECT_EQ(CmsCmykToLab(s, lab, cmyk, 1, 1), 1);
        EXPECT_EQ(lab[0], 55);    // blue in L
        EXPECT_EQ(lab[1], 155);   // green in a
        EXPECT_EQ(lab[2], 0);     // red in b
        EXPECT_TRUE(Log().empty());
    }
}

// The RGB table holds each kind's evaluation of the grid points; a lookup is exact at grid points
// and interpolates each output byte along its own input channel only; a channel at 248 or above
// stays in the top cell.
TEST_F(CmsRows, RgbTableAgainstEvaluation)
{
    CmsSettings* s = Start(kAll);
    CmsSettingsSetState(s, 5, CMS_STATE_TABLE);
    ASSERT_EQ(CmsBuildTable(5), 1);
    const uint8_t* table = CmsKindTable(5);
    ASSERT_NE(table, nullptr);
    // Every grid point, evaluated in one go.
    std::vector<uint8_t> grid(CMS_RGB_TABLE_BYTES), eval(CMS_RGB_TABLE_BYTES);
    for (int i = 0; i < CMS_RGB_TABLE_PLANE; ++i) {
        grid[3 * i] = uint8_t((i & 31) << 3);
        grid[3 * i + 1] = uint8_t(((i >> 5) & 31) << 3);
        grid[3 * i + 2] = uint8_t(((i >> 10) & 31) << 3);
    }
    ASSERT_EQ(CmsEvalToRgb(eval.data(), CMS_RGB_TABLE_BYTES, grid.data(), CMS_RGB_TABLE_BYTES, 0,
                           CMS_RGB_TABLE_PLANE, 1, 5, 0), 1);
    for (int i = 0; i < CMS_RGB_TABLE_PLANE; ++i)
        for (int j = 0; j < 3; ++j)
            ASSERT_EQ(table[j * CMS_RGB_TABLE_PLANE + i], eval[3 * i + j]) << "grid point " << i << " byte " << j;

    // Random pixels (and the corners) through the table: the interpolation over the planes.
    std::vector<uint8_t> px = {0, 0, 0, 255, 255, 255, 248, 247, 7, 8, 16, 249};
    uint32_t seed = 12345;
    for (int i = 0; i < 3 * 500; ++i) {
        seed = seed * 1664525u + 1013904223u;
        px.push_back(uint8_t(seed >> 24));
    }
    const int n = int(px.size() / 3);
    std::vector<uint8_t> out(px.size());
    ASSERT_EQ(CmsTableLookupRgb(out.data(), px.data(), n, 1, int(px.size()), 5, 0), 1);
    const int step[3] = {1, 32, 1024};
    for (int i = 0; i < n; ++i) {
        const uint8_t* p = &px[3 * i];
        const int base = (p[0] >> 3) + (p[1] >> 3) * 32 + (p[2] >> 3) * 1024;
        for (int j = 0; j < 3; ++j) {
            const uint8_t* plane = table + j * CMS_RGB_TABLE_PLANE;
            const int f = p[j] & 7, next = p[j] < 248 ? step[j] : 0;
            const int want = (plane[base] * (8 - f) + plane[base + next] * f) >> 3;
            ASSERT_EQ(out[3 * i + j], want) << "pixel " << i << " byte " << j;
        }
    }
    // All 255: the top cell alone, which is the evaluation of 248, 248, 248.
    const uint8_t top[3] = {248, 248, 248};
    uint8_t topEval[3];
    ASSERT_EQ(CmsEvalToRgb(topEval, 3, top, 3, 0, 1, 1, 5, 0), 1);
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 3, out.begin() + 6), std::vector<uint8_t>(topEval, topEval + 3));
    // The display row at state 2 is the table lookup, in place too.
    std::vector<uint8_t> row(px.begin(), px.begin() + 12), viaRow(12);
    CmsSettingsSetPrinterSim(s, 1);
    ASSERT_EQ(CmsRgbToMonitorCmykPrinter(s, viaRow.data(), row.data(), 4, 1), 1);
    EXPECT_EQ(viaRow, std::vector<uint8_t>(out.begin(), out.begin() + 12));
    ASSERT_EQ(CmsRgbToMonitorCmykPrinter(s, row.data(), row.data(), 4, 1), 1);
    EXPECT_EQ(row, viaRow);
}

// The CMYK table: C + 16 M + 256 Y + 4096 K of the top four bits, no interpolation: a lookup is
// the evaluation of the pixel with its low four bits cleared.
TEST_F(CmsRows, CmykTableIndexAndPlanes)
{
    Start(kAll);
    ASSERT_EQ(CmsBuildTable(8), 1);
    const uint8_t* table = CmsKindTable(8);
    ASSERT_NE(table, nullptr);
    std::vector<uint8_t> px = {16, 0, 0, 0, 0, 16, 0, 0, 0, 0, 16, 0, 0, 0, 0, 16, 255, 255, 255, 255};
    uint32_t seed = 99;
    for (int i = 0; i < 4 * 300; ++i) {
        seed = seed * 1664525u + 1013904223u;
        px.push_back(uint8_t(seed >> 24));
    }
    const int n = int(px.size() / 4);
    std::vector<uint8_t> out(size_t(n) * 3), quantised(px), eval(size_t(n) * 3);
    for (uint8_t& v : quantised) v &= 0xF0;
    ASSERT_EQ(CmsTableLookupCmyk(out.data(), n * 3, px.data(), n * 4, n, 1, 8), 1);
    ASSERT_EQ(CmsEvalFromCmyk(eval.data(), n * 3, quantised.data(), n * 4, 0, n, 1, 8), 1);
    EXPECT_EQ(out, eval);
    const int index[5] = {1, 16, 256, 4096, 65535};
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(out[3 * i + j], table[j * CMS_CMYK_TABLE_PLANE + index[i]]) << "pixel " << i << " byte " << j;
    // Kinds without a table: none is made, and the lookups say so.
    EXPECT_EQ(CmsBuildTable(21), 1);
    EXPECT_EQ(CmsKindTable(21), nullptr);
    EXPECT_EQ(CmsTableLookupCmyk(out.data(), n * 3, px.data(), n * 4, n, 1, 21), 0);
    EXPECT_EQ(CmsTableLookupRgb(out.data(), px.data(), 1, 1, 4, 8, 0), 0);
}

TEST_F(CmsRows, TablesWaitForTheProfilesTheyNeed)
{
    struct Case { Config config; int kind; int built; } cases[] = {
        {kNoRgb, 1, 1}, {kNoRgb, 5, 1}, {kNoRgb, 4, 0}, {kNoRgb, 11, 0},
        {kNoCmyk, 7, 0}, {kNoCmyk, 4, 0}, {kNoCmyk, 1, 1},
        {kNoMonitor, 1, 0}, {kNoMonitor, 7, 0},
    };
    for (const Case& c : cases) {
        Start(c.config);
        EXPECT_EQ(CmsBuildTable(c.kind), c.built) << "kind " << c.kind;
        EXPECT_EQ(CmsKindTable(c.kind) != nullptr, c.built == 1) << "kind " << c.kind;
    }
}

namespace {

std::vector<std::pair<std::string, std::string>> g_shown;

int WINAPI RecordBox(HWND, LPCSTR text, LPCSTR caption, UINT)
{
    g_shown.push_back({text ? text : "", caption ? caption : ""});
    return IDOK;
}

BOOL WINAPI NoBeep(UINT)
{
    return TRUE;
}

}  // namespace

// Memory running out while a table is built: the error box, the row's failure path, nothing
// kept, and no second attempt (nor box) until the next start-up.
TEST_F(CmsRows, ATableThatCannotBeAllocatedShowsTheErrorBox)
{
    ControlsSetMessageBox(RecordBox);
    ControlsSetMessageBeep(NoBeep);
    struct Case { Fn fn; int kind; int failAt; } cases[] = {
        {kRgbToMonitor, 1, 0}, {kRgbToMonitor, 1, 1}, {kCmykToRgb, 7, 0}, {kCmykToRgb, 7, 1}, {kCmykToRgb, 7, 2},
    };
    for (const Case& c : cases) {
        CmsSettings* s = Start(kAll);
        CmsSettingsSetState(s, c.kind, CMS_STATE_TABLE);
        ASSERT_EQ(CmsEnsureKind(c.kind), 1);
        g_shown.clear();
        const size_t live = QHeapLiveBlocks();
        QHeapFailAfter(c.failAt, 0);
        const std::string path = Run(c.fn, s);
        QHeapFailAfter(-1, 0);
        EXPECT_EQ(path, c.fn.in == kCmyk ? "basic" : "copy") << c.fn.name << " " << c.failAt;
        EXPECT_EQ(QHeapLiveBlocks(), live) << c.fn.name << " " << c.failAt;
        ASSERT_EQ(g_shown.size(), 1u) << c.fn.name << " " << c.failAt;
        EXPECT_EQ(g_shown[0].second, "  Condition #1000-CLRCMS-4258");
        EXPECT_EQ(g_shown[0].first, "A problem occurred accessing memory.  Please refer to the Technical Support Help.");
        EXPECT_EQ(CmsKindTable(c.kind), nullptr);
        EXPECT_EQ(Run(c.fn, s), c.fn.in == kCmyk ? "basic" : "copy");
        EXPECT_EQ(g_shown.size(), 1u);
    }
    ControlsSetMessageBeep(nullptr);
}

// Colours the printer cannot reproduce get the alarm colour (here red 1, green 2, blue 3) while the
// alarm is on: red above 200 for the CMYK printer, blue above 100 for the RGB one.
TEST_F(CmsRows, TheGamutAlarmPaintsTheAlarmColour)
{
    const std::vector<uint8_t> in = {10, 60, 220, 240, 30, 90, 0x77, 0x77};   // one pixel of each side
    struct Case { Fn fn; Config config; int state; bool alarm; std::vector<uint8_t> want; const char* path; } cases[] = {
        {kRgbToMonitorCmykPrinter, kAll, 1, true, {3, 2, 1, 240, 30, 165}, "16:3>1,5:3>3"},
        {kRgbToMonitorCmykPrinter, kAll, 2, true, {3, 2, 1, 240, 30, 165}, "T5,16:3>1"},
        {kRgbToMonitorCmykPrinter, kAll, 1, false, {10, 60, 35, 240, 30, 165}, "5:3>3"},
        {kRgbToMonitorRgbPrinter, kRgbPrinter, 1, true, {5, 30, 145, 3, 2, 1}, "16:3>1,4:3>3"},
        {kLabToMonitorCmykPrinter, kAll, 1, true, {220, 60, 245, 3, 2, 1}, "43:3>1,30:3>3"},
        // Only the printer-simulating rows mark.
        {kRgbToMonitor, kAll, 1, true, {10, 60, 35, 240, 30, 165}, "1:3>3"},
    };
    for (const Case& c : cases) {
        CmsSettings* s = Start(c.config);
        for (int kind : {4, 5, 11, 12}) CmsSettingsSetState(s, kind, c.state);
        CmsSettingsSetGamutAlarm(s, c.alarm ? 1 : 0);
        CmsGamutAlarmBegin(s);
        std::vector<uint8_t> out(8, 0x77);
        EXPECT_EQ(c.fn.fn(s, out.data(), in.data(), 2, 1), 1) << c.fn.name;
        CmsGamutAlarmEnd();
        out.resize(6);
        EXPECT_EQ(out, c.want) << c.fn.name << " state " << c.state << " alarm " << c.alarm;
        EXPECT_EQ(Work(), c.path) << c.fn.name << " state " << c.state << " alarm " << c.alarm;
    }
}

TEST_F(CmsRows, ARowOnAnotherThreadBracketsItsLibraryWork)
{
    CmsSettings* s = Start(kAll);
    DWORD worker = 0;
    std::vector<uint8_t> out(8);
    const std::vector<uint8_t> in = Input(kRgb);
    std::thread t([&] {
        worker = GetCurrentThreadId();
        CmsRgbToMonitor(s, out.data(), in.data(), 2, 1);
    });
    t.join();
    std::vector<std::string> entries;
    for (const LogLine& line : Log()) {
        EXPECT_EQ(line.thread, worker) << line.entry;
        if (line.entry != "SpProfileLoadProfile" && line.entry != "SpXformGet" && line.entry != "SpProfileFree" &&
            line.entry != "SpCombineXforms" && line.entry != "SpXformFree")
            entries.push_back(line.entry);
    }
    // One bracket around the kind's build, one around the evaluation.
    EXPECT_EQ(entries, (std::vector<std::string>{"SpInitThread", "SpTermThread", "SpInitThread", "SpEvaluate",
                                                 "SpTermThread"}));
    EXPECT_EQ(out[2], 255 - 220);
    // On the thread that started the library: no bracket.
    ClearLog();
    CmsRgbToMonitor(s, out.data(), in.data(), 2, 1);
    EXPECT_EQ(Entries(Log()), std::vector<std::string>{"SpEvaluate"});
}

TEST_F(CmsRows, Lab255RowWithoutItsWorkingBlockCopiesTheSource)
{
    CmsSettings* s = Start(kAll);
    ASSERT_EQ(CmsEnsureKind(23), 1);
    const uint8_t in[4] = {30, 148, 138, 9};
    uint8_t out[4] = {0, 0, 0, 0};
    QHeapFailAfter(0, 0);
    EXPECT_EQ(CmsLab255ToRgb(s, out, in, 1, 1), 0);
    QHeapFailAfter(-1, 0);
    EXPECT_EQ(std::memcmp(out, in, 4), 0);
    EXPECT_EQ(CmsLab255ToRgb(s, out, in, 1, 1), 1);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 3), Bgr(30, 20, 10));
}

// The display colour of a colour (target 1006) simulates the printer the system profile names when
// the settings ask for printer simulation.
TEST_F(CmsRows, DisplayColourSimulatesTheNamedPrinter)
{
    struct Case { Config config; int printerSim; const char* path; } cases[] = {
        {kAll, 0, "1:3>3"},
        {kAll, 1, "5:3>3"},
        {kRgbPrinter, 1, "4:3>3"},
        {kRgbPrinter, 0, "1:3>3"},
    };
    for (const Case& c : cases) {
        CmsSettings* s = Start(c.config);
        CmsSettingsSetPrinterSim(s, c.printerSim);
        const ColorSpec in = ColorMakeRGB(220, 60, 10);
        ColorSpec out;
        EXPECT_EQ(ColorConvertWithSettings(&out, s, COLOR_TARGET_DISPLAY_RGB, &in), 1);
        EXPECT_EQ(out.model, COLOR_MODEL_RGB255);
        EXPECT_EQ(Work(), c.path) << "printer type " << c.config.printerType << " simulation " << c.printerSim;
    }
}

// While colour management runs, single colours and the graphics engine's conversions go through
// the same rows; after the last record they are built-in again.
TEST_F(CmsRows, SingleColoursAndTheEngineConvertThroughTheRows)
{
    Start(kAll);
    const ColorSpec rgb = ColorMakeRGB(155, 55, 0);
    ColorSpec cmyk;
    ASSERT_EQ(ColorConvert(&cmyk, COLOR_MODEL_CMYK255, &rgb), 1);
    EXPECT_EQ(std::vector<uint8_t>(cmyk.c, cmyk.c + 4), (std::vector<uint8_t>{0, 50, 77, 50}));   // kind 10
    EXPECT_EQ(Work(), "10:3>4");

    ASSERT_EQ(EngineInit(), 1);
    GfxContext* gc = GcCreate();
    GfxImage* src = ImageAlloc(IMAGE_RGB, 4, 2, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    GfxImage* dst = ImageAlloc(IMAGE_CMYK, 4, 2, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    GfxImage* back = ImageAlloc(IMAGE_RGB, 4, 2, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    ASSERT_TRUE(gc && src && dst && back);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            uint8_t* p = ImagePixelAddress(src, x, y);
            p[0] = uint8_t(40 * x);
            p[1] = uint8_t(200 - 30 * y);
            p[2] = uint8_t(255 - 20 * x);
        }
    ClearLog();
    ASSERT_EQ(ConvertArea(gc, dst, 0, 0, src, 0, 0, 4, 2), 1);
    EXPECT_FALSE(LogOf("SpEvaluate").empty());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            uint8_t want[4];
            CmsRgbToCmyk(nullptr, want, ImagePixelAddress(src, x, y), 1, 1);
            EXPECT_EQ(std::memcmp(ImagePixelAddress(dst, x, y), want, 4), 0) << x << "," << y;
            uint8_t basic[4];
            CmsBasicRgbToCmyk(ImagePixelAddress(src, x, y), 3, basic, 4, 1, 1);
            if (basic[0] || basic[1] || basic[2] || basic[3]) {
                EXPECT_NE(std::memcmp(ImagePixelAddress(dst, x, y), basic, 4), 0) << x << "," << y;
            }
        }
    ASSERT_EQ(ConvertArea(gc, back, 0, 0, dst, 0, 0, 4, 2), 1);
    uint8_t want[3];
    CmsCmykToRgb(nullptr, want, ImagePixelAddress(dst, 1, 1), 1, 1);
    EXPECT_EQ(std::memcmp(ImagePixelAddress(back, 1, 1), want, 3), 0);

    // RGB to L*a*b* through kind 24 (red, green, blue given as L, a, b).
    GfxImage* lab = ImageAlloc(IMAGE_LAB, 4, 2, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    ASSERT_NE(lab, nullptr);
    ClearLog();
    ASSERT_EQ(ConvertArea(gc, lab, 0, 0, src, 0, 0, 4, 2), 1);
    EXPECT_EQ(Work(), "24:3>3");
    const uint8_t* p = ImagePixelAddress(src, 3, 0);
    EXPECT_EQ(std::vector<uint8_t>(ImagePixelAddress(lab, 3, 0), ImagePixelAddress(lab, 3, 0) + 3),
              (std::vector<uint8_t>{p[2], p[1], p[0]}));
    ImageFree(lab);

    // The last record gone, the engine's rows are the built-in ones.
    CmsSettingsDestroy(s_);
    s_ = nullptr;
    ClearLog();
    ASSERT_EQ(ConvertArea(gc, dst, 0, 0, src, 0, 0, 4, 2), 1);
    EXPECT_TRUE(Log().empty());
    uint8_t basic[4];
    CmsBasicRgbToCmyk(ImagePixelAddress(src, 2, 1), 3, basic, 4, 1, 1);
    EXPECT_EQ(std::memcmp(ImagePixelAddress(dst, 2, 1), basic, 4), 0);
    ImageFree(src);
    ImageFree(dst);
    ImageFree(back);
    GcFree(gc);
    EngineTerm();
}
