// The host entries and the dispatcher of the effect modules, driven in-process as a host drives
// them: the selector rules, the start checks, whole runs through the framework in both record
// layouts, and the host's mistakes the modules must survive.
#include "nx_host_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace nxtest;

namespace {

const uint32_t kNXT1 = FourCC("NXT1");
const uint32_t kTinv = FourCC("tinv");

bool Empty(const Rect16& r) { return r.right <= r.left || r.bottom <= r.top; }

// About boxes shown on this thread while a closer is alive: each is counted and closed by a click
// at its first timer tick.
struct AboutCloser {
    static int& Shown() {
        static int shown = 0;
        return shown;
    }
    static BOOL CALLBACK Close(HWND window, LPARAM) {
        char name[16] = "";
        GetClassNameA(window, name, sizeof name);
        if (std::strcmp(name, "#32770") == 0 && IsWindowVisible(window)) {
            ++Shown();
            PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        }
        return TRUE;
    }
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) { EnumThreadWindows(GetCurrentThreadId(), Close, 0); }
    AboutCloser() : timer(SetTimer(nullptr, 0, 20, Tick)) { Shown() = 0; }
    ~AboutCloser() { KillTimer(nullptr, timer); }
    UINT_PTR timer;
};

// The host's side of a run over `image` (whose pixel (0, 0) has the coordinates `origin` in the
// record's rectangles): hands the requested pixels over and takes the output back. `call` sends
// one selector and answers the result; `between` runs before each continue.
template <class Record>
int16 HostLoop(Record& rec, Buffer& image, int originX, int originY, const std::function<int16(int16)>& call,
               int* continues, bool finish = true,
               const std::function<void(Record&, int)>& between = nullptr) {
    int16 r = call(filterSelectorPrepare);
    if (r) return r;
    r = call(filterSelectorStart);
    if (r) return r;
    Buffer in, out;
    int n = 0;
    while (!Empty(rec.inRect) || !Empty(rec.outRect)) {
        const Rect16 ir = rec.inRect, orr = rec.outRect;
        const int planes = rec.inHiPlane - rec.inLoPlane + 1;
        in = Buffer(ir.right - ir.left, ir.bottom - ir.top, planes);
        for (int y = 0; y < in.height; ++y)
            for (int x = 0; x < in.width; ++x)
                for (int p = 0; p < planes; ++p)
                    in.At(x, y, p) = image.At(ir.left - originX + x, ir.top - originY + y, rec.inLoPlane + p);
        out = Buffer(orr.right - orr.left, orr.bottom - orr.top, rec.outHiPlane - rec.outLoPlane + 1, 5);
        rec.inData = in.bytes.data();
        rec.inRowBytes = in.rowBytes;
        rec.outData = out.bytes.data();
        rec.outRowBytes = out.rowBytes;
        if (between) between(rec, n);
        r = call(filterSelectorContinue);
        ++n;
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x)
                for (int p = 0; p < out.planes; ++p)
                    image.At(orr.left - originX + x, orr.top - originY + y, rec.outLoPlane + p) = out.At(x, y, p);
        if (r) return r;
        if (n > 1000) return -1;
    }
    if (continues) *continues = n;
    rec.inData = rec.outData = rec.maskData = nullptr;
    return finish ? call(filterSelectorFinish) : int16(0);
}

Buffer TestImage(int width, int height, int planes) {
    Buffer b(width, height, planes, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int p = 0; p < planes; ++p) b.At(x, y, p) = PixelValue(x, y, p);
    return b;
}

void ExpectInverted(Buffer& image, const char* what) {
    int wrong = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            for (int p = 0; p < image.planes; ++p)
                if (image.At(x, y, p) != uint8_t(255 - PixelValue(x, y, p))) ++wrong;
    EXPECT_EQ(wrong, 0) << what;
}

class Dispatch : public ::testing::Test {
protected:
    Dispatch() : folder("nxdispatch") {}
    ModuleFolder folder;
};

}  // namespace

// Selectors 0 to 2 need no framework: no manager is made; 2 clears the buffer request; 0 through
// every entry point shows the family's about box (NUX3QX_MX registers its seventh), keeps the data
// word and answers 0 once the box is closed.
TEST_F(Dispatch, SelectorsThatNeedNoFramework) {
    LoadedModule t1(folder, "NUX3QX_T1.8bf");
    ASSERT_TRUE(t1.Probe());
    HostRecord host(40, 30, plugInModeRGBColor, 3);
    EXPECT_EQ(host.Call(t1.Filter().entry, filterSelectorPrepare), 0);
    EXPECT_EQ(host.rec.bufferSpace, 0);
    EXPECT_FALSE(t1.HasManager());
    EXPECT_EQ(host.Call(t1.Filter().entry, filterSelectorParameters), 0);
    EXPECT_FALSE(t1.HasManager());
    EXPECT_EQ(t1.Probe()->createAttempts, 0);

    LoadedModule mx(folder, "NUX3QX_MX.8bf");
    ASSERT_TRUE(mx.module);
    PlatformData platform{fhost::HostWindow()};
    AboutRecord about{};
    about.platformData = &platform;
    for (int n = 1; n <= 7; ++n) {
        auto entry = reinterpret_cast<FilterEntryProc>(
            reinterpret_cast<void*>(mx.Export(("ENTRYPOINT" + std::to_string(n)).c_str())));
        ASSERT_TRUE(entry) << n;
        intptr_t data = 0x5A5A;
        int16 result = 77;
        AboutCloser closer;
        entry(filterSelectorAbout, &about, &data, &result);
        EXPECT_EQ(data, 0x5A5A) << "ENTRYPOINT" << n;
        EXPECT_EQ(result, 0) << "ENTRYPOINT" << n;
        EXPECT_EQ(AboutCloser::Shown(), 1) << "about boxes of ENTRYPOINT" << n;
    }
}

// The start needs an area of at least 8 x 8 pixels (a smaller one is refused after a box that says
// how large it is, with a positive code: the user was told) and a grey, RGB or CMYK image; a
// refused start leaves no manager behind, and the start sets the plane ranges the framework works on.
TEST_F(Dispatch, StartChecksTheAreaAndTheMode) {
    LoadedModule t1(folder, "NUX3QX_T1.8bf");
    ASSERT_TRUE(t1.Probe());
    struct Case {
        int width, height;
        int16 mode;
        int planes;
        int16 expect;
    } cases[] = {
        {8, 8, plugInModeGrayScale, 1, 0},          {7, 8, plugInModeGrayScale, 1, 8},
        {8, 7, plugInModeRGBColor, 3, 8},           {64, 40, plugInModeRGBColor, 3, 0},
        {20, 20, plugInModeCMYKColor, 4, 0},        {20, 20, plugInModeLabColor, 3, filterBadMode},
        {20, 20, plugInModeIndexedColor, 1, filterBadMode}, {20, 20, plugInModeBitmap, 1, filterBadMode},
    };
    for (const Case& c : cases) {
        HostRecord host(100, 100, c.mode, c.planes);
        host.rec.filterRect = Rect16{10, 20, int16(10 + c.height), int16(20 + c.width)};
        host.rec.inHiPlane = host.rec.outHiPlane = 9;
        const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + " mode " + std::to_string(c.mode);
        BoxAnswerer boxes;
        EXPECT_EQ(host.Call(t1.Filter().entry, filterSelectorStart), c.expect) << what;
        if (c.expect == 8) {
            ASSERT_EQ(BoxAnswerer::Texts().size(), 1u) << what;
            EXPECT_EQ(BoxAnswerer::Texts()[0], "The filter area is " + std::to_string(c.width) + " x " +
                                                   std::to_string(c.height) +
                                                   " pixels: the filter needs an area of at least 8 x 8 pixels. "
                                                   "Select a larger area.")
                << what;
        } else {
            EXPECT_TRUE(BoxAnswerer::Texts().empty()) << what;
        }
        EXPECT_EQ(host.rec.inLoPlane, 0) << what;
        EXPECT_EQ(host.rec.inHiPlane, c.planes - 1) << what;
        EXPECT_EQ(host.rec.outHiPlane, c.planes - 1) << what;
        EXPECT_EQ(t1.HasManager(), c.expect == 0) << what;
        if (c.expect == 0) {
            EXPECT_EQ(host.rec.inRect.top, 10) << what;
            EXPECT_EQ(host.rec.inRect.left, 20) << what;
            EXPECT_EQ(host.Call(t1.Filter().entry, filterSelectorFinish), 0) << what;
            EXPECT_FALSE(t1.HasManager()) << what;
        }
    }
    EXPECT_EQ(t1.Probe()->creates, 3);
    EXPECT_EQ(t1.Probe()->destroys, 3);
}

// A whole run in the 32-bit layout through ENTRYPOINT1: the framework makes the plug-in, hands it
// navigators over the host's buffers of the image's type, and every tile comes back inverted.
TEST_F(Dispatch, RunsThroughTheFrameworkInEveryMode) {
    LoadedModule t1(folder, "NUX3QX_T1.8bf");
    NxT1Probe* probe = t1.Probe();
    ASSERT_TRUE(probe);
    struct Case {
        int16 mode;
        int planes;
        uint32_t type;
    } cases[] = {{plugInModeGrayScale, 1, FourCC("gry1")}, {plugInModeRGBColor, 3, FourCC("rgb3")},
                 {plugInModeCMYKColor, 4, FourCC("cmyk")}};
    for (const Case& c : cases) {
        HostRecord host(150, 90, c.mode, c.planes);
        Buffer image = TestImage(150, 90, c.planes);
        int continues = 0;
        const int16 r = HostLoop<FilterRecord>(
            host.rec, image, 0, 0, [&](int16 s) { return host.Call(t1.Filter().entry, s); }, &continues);
        EXPECT_EQ(r, 0) << c.mode;
        EXPECT_EQ(continues, 6) << c.mode;  // 3 columns and 2 rows of 64-pixel tiles
        ExpectInverted(image, "whole image");
        EXPECT_EQ(probe->inputType, c.type) << c.mode;
        EXPECT_EQ(probe->outputType, c.type) << c.mode;
        EXPECT_EQ(probe->maskType, 0u) << c.mode;
        EXPECT_FALSE(t1.HasManager());
    }
    EXPECT_EQ(probe->family, kNXT1);
    EXPECT_EQ(probe->effect, kTinv);
    EXPECT_EQ(probe->interfaceFlag, 0);
    EXPECT_EQ(probe->hostWindow, fhost::HostWindow());
    EXPECT_EQ(probe->creates, 3);
    EXPECT_EQ(probe->destroys, 3);
    EXPECT_EQ(probe->runs, 18);
}

// The packed layout through _DISPATCH@4 with tag 16: rectangles with negative coordinates keep
// their sign on the way in and out; with the mask flag 0 the event keeps its last mask area but
// takes the mask data pointer, and the mask area always goes back to the host.
TEST_F(Dispatch, PackedRecordThroughTheDispatcher) {
    LoadedModule t1(folder, "NUX3QX_T1.8bf");
    NxT1Probe* probe = t1.Probe();
    DispatchProc dispatch = t1.Dispatcher();
    ASSERT_TRUE(probe && dispatch);

    FilterRecord16 rec{};
    const int16 word = 0x7FF7;  // a 16-bit window handle that names no window
    rec.imageSize.h = 100;
    rec.imageSize.v = 64;
    rec.planes = 3;
    rec.imageMode = plugInModeRGBColor;
    rec.filterRect = Rect16{-20, -30, 44, 70};
    rec.bufferSpace = 999;
    rec.platformData = reinterpret_cast<PlatformData*>(const_cast<int16*>(&word));
    intptr_t data = 0;
    auto call = [&](int16 selector) {
        SDispatchRequest q{};
        q.family = kNXT1;
        q.effect = kTinv;
        q.selector = selector;
        q.data = data;
        q.result = 0;
        q.layoutTag = kDispatchRecord16;
        q.record = &rec;
        dispatch(&q);
        data = q.data;
        if (selector == filterSelectorPrepare) {
            EXPECT_EQ(rec.bufferSpace, 0);
        }
        if (selector == filterSelectorStart) {
            const Rect16 in = rec.inRect;
            EXPECT_EQ(in.top, -20);
            EXPECT_EQ(in.left, -30);
            EXPECT_EQ(in.bottom, 44);
            EXPECT_EQ(in.right, 34);
            EXPECT_EQ(rec.inHiPlane, 2);
            EXPECT_EQ(rec.outHiPlane, 2);
        }
        return int16(q.result);
    };

    Buffer image = TestImage(100, 64, 3);
    Buffer mask(20, 10, 1);
    uint8_t otherMask[4] = {0, 0, 0, 0};
    long seenArea[2][4] = {};
    void* seenData[2] = {};
    auto between = [&](FilterRecord16& r, int n) {
        if (n == 0) {
            r.haveMask = 1;
            r.maskRect = Rect16{1, 2, 3, 4};
            r.maskData = mask.bytes.data();
            r.maskRowBytes = mask.rowBytes;
        } else if (n == 1) {
            const Rect16 back = r.maskRect;  // what the first continue wrote back
            EXPECT_TRUE(back.top == 0 && back.left == 0 && back.bottom == 0 && back.right == 0);
            std::memcpy(seenArea[0], probe->maskArea, sizeof(seenArea[0]));
            seenData[0] = probe->maskData;
            EXPECT_EQ(probe->maskType, FourCC("gry1"));
            r.haveMask = 0;
            r.maskRect = Rect16{9, 9, 19, 19};
            r.maskData = otherMask;
        }
    };
    int continues = 0;
    EXPECT_EQ(HostLoop<FilterRecord16>(rec, image, -30, -20, call, &continues, true, between), 0);
    EXPECT_EQ(continues, 2);
    ExpectInverted(image, "packed layout");
    EXPECT_EQ(seenArea[0][0], 1);
    EXPECT_EQ(seenArea[0][3], 4);
    EXPECT_EQ(seenData[0], mask.bytes.data());
    // The second continue: the old (cleared) mask area, the new data pointer, no navigator.
    EXPECT_EQ(probe->maskArea[0], 0);
    EXPECT_EQ(probe->maskArea[2], 0);
    EXPECT_EQ(probe->maskData, otherMask);
    EXPECT_EQ(probe->maskExists, 0);
    EXPECT_EQ(probe->maskType, 0u);
    EXPECT_EQ(probe->hostWindow, 0);
    EXPECT_FALSE(t1.HasManager());
}

// The event's host window comes only from a window the host names: no platform data (which was
// once read through a null pointer), or a packed 16-bit handle that names nothing, gives none.
TEST_F(Dispatch, HostWindowComesOnlyFromAWindow) {
    LoadedModule t1(folder, "NUX3QX_T1.8bf");
    NxT1Probe* probe = t1.Probe();
    DispatchProc dispatch = t1.Dispatcher();
    ASSERT_TRUE(probe && dispatch);
    HWND window = reinterpret_cast<HWND>(fhost::HostWindow());
    const int16 lowWord = int16(reinterpret_cast<intptr_t>(window) & 0xFFFF);
    const int16 nothing = 0x7FF7;
    struct Case {
        int32_t tag;
        const void* platform;
        bool expectWindow;
    } cases[] = {{32, nullptr, false}, {16, nullptr, false}, {16, &nothing, false}, {16, &lowWord, true}};
    for (const Case& c : cases) {
        HostRecord host(30, 30, plugInModeGrayScale, 1);
        FilterRecord16 rec16{};
        rec16.imageSize = host.rec.imageSize;
        rec16.planes = 1;
        rec16.filterRect = host.rec.filterRect;
        rec16.imageMode = plugInModeGrayScale;
        host.rec.platformData = const_cast<PlatformData*>(static_cast<const PlatformData*>(c.platform));
        rec16.platformData = host.rec.platformData;
        for (int16 selector : {filterSelectorStart, filterSelectorFinish}) {
            SDispatchRequest q{};
            q.family = kNXT1;
            q.selector = selector;
            q.layoutTag = c.tag;
            q.record = c.tag == 16 ? static_cast<void*>(&rec16) : static_cast<void*>(&host.rec);
            dispatch(&q);
            EXPECT_EQ(q.result, 0) << c.tag << " " << c.platform;
            if (selector == filterSelectorStart && c.expectWindow) {
                EXPECT_TRUE(IsWindow(reinterpret_cast<HWND>(probe->hostWindow)));
            } else if (selector == filterSelectorStart) {
                EXPECT_EQ(probe->hostWindow, 0) << c.tag << " " << c.platform;
            }
        }
    }
    EXPECT_FALSE(t1.HasManager());
}

// A host that asked for parameters once does not make every later start show the dialog: the
// request serves the start that follows it (which makes the dialog; the host then gives that run up).
TEST_F(Dispatch, AParameterRequestServesOneStartOnly) {
    LoadedModule t1(folder, "NUX3QX_T1.8bf");
    NxT1Probe* probe = t1.Probe();
    ASSERT_TRUE(probe);
    HostRecord host(40, 30, plugInModeRGBColor, 3);
    FilterEntryProc entry = t1.Filter().entry;
    EXPECT_EQ(host.Call(entry, filterSelectorParameters), 0);
    EXPECT_EQ(host.Call(entry, filterSelectorPrepare), 0);
    EXPECT_EQ(host.Call(entry, filterSelectorStart), 0);
    EXPECT_EQ(probe->interfaceFlag, 1);
    EXPECT_EQ(probe->dialogsShown, 0);  // made, shown at the first continue
    EXPECT_TRUE(t1.HasManager());
    EXPECT_EQ(host.Call(entry, filterSelectorFinish), 0);  // the host gives that run up
    EXPECT_FALSE(t1.HasManager());

    // The repeat run, without selector 1.
    Buffer image = TestImage(40, 30, 3);
    EXPECT_EQ(HostLoop<FilterRecord>(host.rec, image, 0, 0, [&](int16 s) { return host.Call(entry, s); }, nullptr), 0);
    EXPECT_EQ(probe->interfaceFlag, 0);
    ExpectInverted(image, "repeat run");
}

// A host that skipped the finish selector: the next start finishes the old run first and begins
// at result 0, instead of failing on what was left.
TEST_F(Dispatch, AStartAfterASkippedFinishBeginsAfresh) {
    LoadedModule t1(folder, "NUX3QX_T1.8bf");
    NxT1Probe* probe = t1.Probe();
    ASSERT_TRUE(probe);
    HostRecord host(70, 20, plugInModeGrayScale, 1);
    FilterEntryProc entry = t1.Filter().entry;
    auto call = [&](int16 s) { return host.Call(entry, s); };
    Buffer first = TestImage(70, 20, 1);
    EXPECT_EQ(HostLoop<FilterRecord>(host.rec, first, 0, 0, call, nullptr, false), 0);
    EXPECT_TRUE(t1.HasManager());
    EXPECT_EQ(probe->destroys, 0);

    Buffer second = TestImage(70, 20, 1);
    EXPECT_EQ(HostLoop<FilterRecord>(host.rec, second, 0, 0, call, nullptr, true), 0);
    ExpectInverted(second, "run after the skipped finish");
    EXPECT_EQ(probe->creates, 2);
    EXPECT_EQ(probe->destroys, 2);
    EXPECT_FALSE(t1.HasManager());
}

// An error at a continue (here a continue that came without a start, so the framework knew no
// image type for the host's buffers) ends the run within that call, as a host calls no finish
// after it: the plug-in and the manager are gone. A host that sends a finish anyway is answered 0
// and nothing is left either.
TEST_F(Dispatch, AnErrorAtAContinueEndsTheRunAtOnce) {
    LoadedModule t1(folder, "NUX3QX_T1.8bf");
    NxT1Probe* probe = t1.Probe();
    ASSERT_TRUE(probe);
    HostRecord host(40, 40, plugInModeRGBColor, 3);
    Buffer in(40, 40, 3), out(40, 40, 3);
    host.rec.inRect = host.rec.outRect = host.rec.filterRect;
    host.rec.inHiPlane = host.rec.outHiPlane = 2;
    host.rec.inData = in.bytes.data();
    host.rec.inRowBytes = in.rowBytes;
    host.rec.outData = out.bytes.data();
    host.rec.outRowBytes = out.rowBytes;
    EXPECT_EQ(host.Call(t1.Filter().entry, filterSelectorContinue), memFullErr);
    EXPECT_FALSE(t1.HasManager());
    EXPECT_EQ(probe->creates, probe->destroys);
    EXPECT_EQ(host.Call(t1.Filter().entry, filterSelectorFinish), 0);
    EXPECT_FALSE(t1.HasManager());
    EXPECT_EQ(probe->creates, probe->destroys);
}

// The effect modules are found by the module search and reached through their PluginEntry, never
// the -43 of a module that was not found: NUX3QX_MX's object starts without a dialog and asks for
// the 8 x 8 area at the origin first (then the finish ends the run), and so does NUX3QX_PX's.
TEST_F(Dispatch, EffectModulesAreFoundByTheirMarkers) {
    struct Case {
        const char* name;
        int16 start;
    } cases[] = {{"NUX3QX_MX.8bf", 0}, {"NUX3QX_PX.8bf", 0}};
    for (const Case& c : cases) {
        LoadedModule m(folder, c.name);
        ASSERT_TRUE(m.module);
        HostRecord host(40, 30, plugInModeRGBColor, 3);
        EXPECT_EQ(host.Call(m.Filter().entry, filterSelectorPrepare), 0) << c.name;
        EXPECT_EQ(host.Call(m.Filter().entry, filterSelectorStart), c.start) << c.name;
        if (c.start != 0) continue;
        const Rect16 origin{0, 0, 8, 8};
        EXPECT_EQ(0, std::memcmp(&host.rec.inRect, &origin, sizeof origin)) << c.name;
        EXPECT_TRUE(Empty(host.rec.outRect)) << c.name;
        EXPECT_EQ(host.Call(m.Filter().entry, filterSelectorFinish), 0) << c.name;
    }
}
