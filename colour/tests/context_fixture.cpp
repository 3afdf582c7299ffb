/*
 * Gives the colour tests a fake screen, an owner window that records its messages, display
 * operations and library hooks that all report into the running test. ScreenCaps answers
 * device-caps queries from the Screen chosen by UseScreen. The display operations write into the
 * fixture's display record through g_display, and the hooks append names to the shared Events
 * list. SetUp installs all of these after the base setup, and TearDown destroys every context made
 * through NewContext before removing them again.
 */
#include "context_fixture.h"

#include "clrscreen.h"
#include "sp71_builder.h"

#include <algorithm>

const Screen kScreen24 = {"24-bit", 24, 1, RC_BITBLT, 0, DT_RASDISPLAY};
const Screen kScreen16 = {"16-bit", 16, 1, RC_BITBLT, 0, DT_RASDISPLAY};
const Screen kScreen8Palette = {"8-bit palette", 8, 1, RC_BITBLT | RC_PALETTE, 256, DT_RASDISPLAY};
const Screen kScreen8NoPalette = {"8-bit without palette", 8, 1, RC_BITBLT, 0, DT_RASDISPLAY};
const Screen kScreen4 = {"4-bit", 4, 1, RC_BITBLT, 0, DT_RASDISPLAY};
const Screen kScreen4Planes = {"4 planes", 1, 4, RC_BITBLT, 0, DT_RASDISPLAY};
const Screen kScreen4Palette = {"4-bit palette", 4, 1, RC_BITBLT | RC_PALETTE, 16, DT_RASDISPLAY};
// Only the palette screens set RC_PALETTE and a nonzero entry count.
const Screen kScreen3Palette = {"3 planes with palette", 1, 3, RC_BITBLT | RC_PALETTE, 8, DT_RASDISPLAY};
const Screen kScreen1 = {"1-bit", 1, 1, RC_BITBLT, 0, DT_RASDISPLAY};

namespace {

// The screen that ScreenCaps describes; SetUp resets it to 24-bit for each test.
Screen g_screen = kScreen24;

// Installed as the device-caps source; it ignores the DC, and any index it does not know gives 0.
int ScreenCaps(HDC, int index)
{
    switch (index) {
    case BITSPIXEL: return g_screen.bitsPixel;
    case PLANES: return g_screen.planes;
    case RASTERCAPS: return g_screen.rasterCaps;
    case SIZEPALETTE: return g_screen.sizePalette;
    case TECHNOLOGY: return g_screen.technology;
    default: return 0;
    }
}

std::vector<OwnerMessage> g_messages;
// True only while Take dispatches a posted message, so OwnerProc can tell posted messages from
// sent ones.
bool g_dispatchingPosted = false;
const char kOwnerClass[] = "ColourTestOwner";

// Logs every message the owner window gets, with the posted flag, before the default handling.
LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    g_messages.push_back({message, wParam, lParam, g_dispatchingPosted});
    return DefWindowProcA(window, message, wParam, lParam);
}

// The running test's display record; SetUp sets it and TearDown clears it, so the operations below
// may only run in between.
DisplayRecord* g_display = nullptr;

void SetSettings(GfxDisplay*, CmsSettings* s) { g_display->settings = s; }
void SetSystemPalette(GfxDisplay*, HPALETTE p) { g_display->systemPalette = p; }
int GetDither(GfxDisplay*) { return g_display->ditherKind; }
// Records each kind that is set, in order, and always reports success.
int SetDither(GfxDisplay*, int kind)
{
    g_display->ditherKind = kind;
    g_display->ditherKindsSet.push_back(kind);
    return 1;
}

void Event(const std::string& name) { ColourTest::Events().push_back(name); }

std::string SlotName(ColourContext* c, PaletteSlot* slot)
{
    if (slot == &c->custom) return "custom";
    if (slot == &c->named) return "named";
    if (slot == &c->image) return "image";
    return "?";
}

}  // namespace

// A message-only window; its creation messages are drained and cleared, so a test sees only later
// ones.
OwnerWindow::OwnerWindow()
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = OwnerProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kOwnerClass;
    RegisterClassA(&wc);
    hwnd_ = CreateWindowExA(0, kOwnerClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    Take();
    g_messages.clear();
}

// Messages still queued for the handle are removed without being dispatched.
OwnerWindow::~OwnerWindow()
{
    DestroyWindow(hwnd_);
    MSG m;
    while (PeekMessageA(&m, hwnd_, 0, 0, PM_REMOVE)) {
    }
    g_messages.clear();
}

// Posted messages are dispatched with the flag set; sent ones were logged as they arrived. Returns
// the log and empties it.
std::vector<OwnerMessage> OwnerWindow::Take()
{
    MSG m;
    while (PeekMessageA(&m, hwnd_, 0, 0, PM_REMOVE)) {
        g_dispatchingPosted = true;
        DispatchMessageA(&m);
        g_dispatchingPosted = false;
    }
    std::vector<OwnerMessage> got;
    got.swap(g_messages);
    return got;
}

// Each palette query must be posted with zero parameters; every other message taken here is
// dropped.
int OwnerWindow::PaletteQueries()
{
    int n = 0;
    for (const OwnerMessage& m : Take())
        if (m.message == WM_QUERYNEWPALETTE) {
            EXPECT_TRUE(m.posted);
            EXPECT_EQ(m.wParam, 0u);
            EXPECT_EQ(m.lParam, 0);
            ++n;
        }
    return n;
}

std::vector<std::string>& ColourTest::Events()
{
    static std::vector<std::string> events;
    return events;
}

void ColourTest::SetUp()
{
    CmsTest::SetUp();
    // Reset before the events are cleared, so no state from an earlier test reaches this one.
    ColourLibraryReset();
    Events().clear();
    custom_ = root_ + "custom\\";
    CreateDirectoryA(custom_.c_str(), nullptr);
    SetIni("Config", "CustomDir", custom_.c_str());
    hostIni_ = prog_ + "vistrel.ini";
    // An empty host ini that the tests fill with their own keys.
    WriteBytes(hostIni_, {});
    UseScreen(kScreen24);
    ColourSetDeviceCapsSource(ScreenCaps);

    ColourLibraryHooks hooks;
    hooks.loadPaletteMessages = [] { Event("messages"); };
    hooks.loadHexCatalogue = [] {
        Event("hex load");
        // The hex catalogue load reports success.
        return 1;
    };
    hooks.freeHexCatalogue = [] { Event("hex free"); };
    hooks.freeSpotCatalogue = [] { Event("spot free"); };
    hooks.loadCustomPalette = [](ColourContext* c) { Event(std::string("custom load ") + c->custom.path); };
    hooks.releasePalette = [](ColourContext* c, PaletteSlot* slot) { Event("release " + SlotName(c, slot)); };
    ColourSetLibraryHooks(&hooks);
    // From here the display operations write into this test's record.
    g_display = &display_;
}

void ColourTest::TearDown()
{
    // Destroys every context made through NewContext and not yet destroyed.
    for (ColourContext* c : made_) ColourContextDestroy(c);
    made_.clear();
    ColourSetDisplayOps(nullptr);
    ColourSetLibraryHooks(nullptr);
    ColourSetDeviceCapsSource(nullptr);
    ColorSetInkSource(nullptr);
    ColourLibraryReset();
    g_display = nullptr;
    CmsTest::TearDown();
}

void ColourTest::UseScreen(const Screen& screen)
{
    g_screen = screen;
}

ColourContext* ColourTest::NewContext(HWND owner)
{
    ColourContext* c = ColourContextCreate(hostIni_.c_str(), owner, 5);
    if (c) made_.push_back(c);
    return c;
}

void ColourTest::Destroy(ColourContext* context)
{
    made_.erase(std::remove(made_.begin(), made_.end(), context), made_.end());
    ColourContextDestroy(context);
}

GfxDisplay* ColourTest::AttachDisplay(ColourContext* context)
{
    // A static buffer used as an opaque display pointer; the operations installed here ignore
    // their display argument.
    static uint8_t object[16];
    ColourDisplayOps ops = {SetSettings, SetSystemPalette, GetDither, SetDither};
    ColourSetDisplayOps(&ops);
    GfxDisplay* display = reinterpret_cast<GfxDisplay*>(object);
    if (context) context->display = display;
    return display;
}

// Writes identity colour files and a system profile whose header carries the given monitor,
// printer and type values, followed by four profile chunks.
void ColourTest::InstallProfiles(int32_t printerType, uint8_t monitor, uint8_t rgb, uint8_t cmyk)
{
    InstallDouble();
    WriteColourFile("ThMon.CC", "identity");
    WriteColourFile("Lab.CC", "identity");
    Comh h;
    h.monitor = monitor;
    h.rgbPrinter = rgb;
    h.cmykPrinter = cmyk;
    h.printerType = printerType;
    WriteSystemProfile(Sp71Builder()
                           .Header(h)
                           .Chunk("mICC", DoubleProfile("invert 0"))
                           .Chunk("sICC", DoubleProfile("identity"))
                           .Chunk("3ICC", DoubleProfile("@4 gain 1 2\n@2 gain 1 2\n@3 gamut 2 100"))
                           .Chunk("4ICC", DoubleProfile("@2 separate\n@2 gain 1 2\n@4 gain 1 2\n@3 gamut 0 200"))
                           .Build());
}
