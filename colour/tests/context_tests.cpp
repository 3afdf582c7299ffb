// Colour contexts: the library's start with the first context and its stop with the last, a
// failed creation undoing the start, the context's ini and folders, the correction flags masked by
// the screen and colour management, the palette message to the owner window, and conversions in a
// context.
#include "context_fixture.h"

#include "clrcms_print.h"
#include "palmain.h"
#include "testutil.h"

#include "controls/ioutils.h"
#include "qheap.h"

#include <cctype>
#include <cstring>

namespace {

// The state every kind holds.
std::vector<int32_t> States(const CmsSettings* s)
{
    // Copies the CMS_KIND_COUNT entries of the record's state array into a vector, so that gtest
    // compares whole records and prints every kind that differs; `s` must not be null.
    return std::vector<int32_t>(s->state, s->state + CMS_KIND_COUNT);
}

// A record's states: `value` for the listed kinds, 0 for the others, kind 23 never below 1.
std::vector<int32_t> StatesWith(std::initializer_list<int> kinds, int32_t value)
{
    std::vector<int32_t> states(CMS_KIND_COUNT, 0);
    for (int kind : kinds) states[size_t(kind)] = value;
    // Kind 23 is raised to 1 only when nothing set it. For example, StatesWith({}, 0) is all zeros
    // except kind 23 = 1, while StatesWith({23}, 2) keeps 2 there.
    if (states[23] == 0) states[23] = 1;
    return states;
}

// Windows paths compare without regard to case (the ini layer lowers the paths it makes absolute).
std::string Lower(std::string text)
{
    // The char goes through unsigned char before std::tolower, because passing a negative char is
    // undefined for bytes above 127.
    for (char& ch : text) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

bool Contains(const std::vector<std::string>& events, const std::string& event)
{
    // Linear search that ignores order and position, so a test can check that an event happened
    // without fixing the whole sequence.
    for (const std::string& e : events)
        if (e == event) return true;
    return false;
}

}  // namespace

// An empty subclass that gives these tests their own suite name while they share ColourTest's
// SetUp and TearDown.
class Context : public ColourTest {};

TEST_F(Context, TheFirstContextStartsTheLibraryAndTheLastStopsIt)
{
    // The profiles are installed before the first context, so the library's start runs with them
    // in place.
    InstallProfiles();
    ColourContext* a = NewContext();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(ColourLibraryUseCount(), 1);
    // The first creation loads the hex catalogue and the messages. It then loads the context's own
    // custom palette from the custom folder, in that order.
    EXPECT_EQ(Events(), (std::vector<std::string>{"hex load", "messages", "custom load " + custom_ + "velloran.cpl"}));
    // Three records are live: the library's monitor and printer settings and the context's own
    // settings.
    EXPECT_EQ(CmsSettingsCount(), 3);
    ASSERT_NE(ColourMonitorSettings(), nullptr);
    ASSERT_NE(ColourPrinterSettings(), nullptr);
    // The global accessor answers the same record that the library holds, not a copy.
    EXPECT_EQ(ColorGetMonitorSettings(), ColourMonitorSettings());
    EXPECT_EQ(States(ColourMonitorSettings()), StatesWith({}, 0));
    // The printer record holds 1 for the listed kinds and 0 elsewhere, with kind 23 at 1 as
    // StatesWith forces.
    EXPECT_EQ(States(ColourPrinterSettings()),
              StatesWith({2, 3, 7, 6, 8, 21, 9, 10, 14, 13, 15, 22, 27, 28, 32, 31, 33, 34, 38, 37}, 1));
    // The first context made becomes the user ink context.
    EXPECT_EQ(ColourUserInkContext(), a);

    // The context as made.
    EXPECT_STREQ(a->iniPath, hostIni_.c_str());
    // The path is held in the context's own buffer, not in the caller's string.
    EXPECT_EQ(a->iniPath, a->iniPathBuffer);
    EXPECT_STREQ(a->customDir, custom_.c_str());
    EXPECT_EQ(a->dropDownPaletteType, 5);
    // Defaults of a new context: printer selector 2, no correction, no palette, image palette type
    // 4, and no display object.
    EXPECT_EQ(a->printerSettingsSelector, 2u);
    EXPECT_EQ(a->correction, 0u);
    EXPECT_EQ(a->palette, nullptr);
    EXPECT_EQ(a->paletteRealised, 0u);
    EXPECT_EQ(a->paletteDisplay, 0u);
    EXPECT_EQ(a->image.paletteType, 4u);
    EXPECT_EQ(a->named.paletteType, 0u);
    EXPECT_EQ(a->display, nullptr);
    ASSERT_NE(a->settings, nullptr);
    EXPECT_EQ(a->settings->renderMode, 0);
    EXPECT_EQ(States(a->settings), StatesWith({}, 0));
    EXPECT_EQ(CmsGetHexMode(), 0);
    EXPECT_EQ(a->cmsHandle, CmsHandle());
    // The context's heap block points back at the context and is at least
    // COLOUR_CONTEXT_BLOCK_BYTES long.
    EXPECT_NE(a->ownBlock, nullptr);
    EXPECT_EQ(a->ownBlock->data, static_cast<void*>(a));
    EXPECT_GE(a->ownBlock->size, uint32_t(COLOUR_CONTEXT_BLOCK_BYTES));

    // A second context: the catalogue is not loaded again.
    Events().clear();
    CmsSetHexMode(1);
    ColourContext* b = NewContext();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(ColourLibraryUseCount(), 2);
    // Only the custom palette is loaded, because the hex catalogue and the messages stay loaded
    // from the first start.
    EXPECT_EQ(Events(), (std::vector<std::string>{"custom load " + custom_ + "velloran.cpl"}));
    EXPECT_EQ(CmsSettingsCount(), 4);
    EXPECT_EQ(CmsGetHexMode(), 0);
    // The user ink context stays the first context and does not move to the newer one.
    EXPECT_EQ(ColourUserInkContext(), a);

    // Destroying it keeps the library running.
    Events().clear();
    Destroy(b);
    EXPECT_EQ(ColourLibraryUseCount(), 1);
    // Destroying a context releases its custom, named and image palettes in that order, and drops
    // one settings record (4 to 3).
    EXPECT_EQ(Events(), (std::vector<std::string>{"release custom", "release named", "release image"}));
    EXPECT_NE(ColourMonitorSettings(), nullptr);
    EXPECT_EQ(CmsSettingsCount(), 3);

    Events().clear();
    Destroy(a);
    EXPECT_EQ(ColourLibraryUseCount(), 0);
    // The last context also stops the library: the hex and spot catalogues are freed and all
    // global settings become null.
    EXPECT_EQ(Events(), (std::vector<std::string>{"release custom", "release named", "release image", "hex free",
                                                  "spot free"}));
    EXPECT_EQ(ColourMonitorSettings(), nullptr);
    EXPECT_EQ(ColourPrinterSettings(), nullptr);
    EXPECT_EQ(ColorGetMonitorSettings(), nullptr);
    EXPECT_EQ(CmsSettingsCount(), 0);
    EXPECT_EQ(ColourUserInkContext(), nullptr);

    // A null context is ignored.
    ColourContextDestroy(nullptr);
    EXPECT_EQ(ColourLibraryUseCount(), 0);

    // Started again by the next context.
    Events().clear();
    ASSERT_NE(NewContext(), nullptr);
    // Only the presence of the load is checked here, so Contains is used rather than the full
    // event list.
    EXPECT_TRUE(Contains(Events(), "hex load"));
    EXPECT_EQ(ColourLibraryUseCount(), 1);
}

TEST_F(Context, AFailedCreationUndoesTheLibraryStart)
{
    // Every allocation of a first creation fails in turn: the library's two settings records, the
    // context's block and its settings.
    int failures = 0;
    // Each pass lets n allocations through before the heap fails, so n = 0 fails the first
    // allocation, n = 1 the second, and so on until a creation succeeds. Twenty passes is only a
    // ceiling.
    for (long n = 0; n < 20; ++n) {
        Events().clear();
        // Live blocks are counted before the call, so each failed creation must free whatever it
        // allocated before the failure.
        const size_t blocks = QHeapLiveBlocks();
        QHeapFailAfter(n, 0);
        ColourContext* c = ColourContextCreate(hostIni_.c_str(), nullptr, 5);
        // The failure is turned off right after the call, so the checks below and TearDown
        // allocate normally.
        QHeapFailAfter(-1, 0);
        // The first success ends the loop. It is pushed into made_ by hand so that TearDown
        // destroys it like a NewContext one.
        if (c) {
            made_.push_back(c);
            break;
        }
        ++failures;
        EXPECT_EQ(ColourLibraryUseCount(), 0) << "allocation " << n;
        EXPECT_EQ(CmsSettingsCount(), 0) << "allocation " << n;
        EXPECT_EQ(ColourMonitorSettings(), nullptr) << "allocation " << n;
        EXPECT_EQ(ColourUserInkContext(), nullptr) << "allocation " << n;
        EXPECT_EQ(QHeapLiveBlocks(), blocks) << "allocation " << n;
        // What the library's start loaded is freed again.
        if (Contains(Events(), "hex load")) {
            EXPECT_TRUE(Contains(Events(), "hex free")) << "allocation " << n;
            EXPECT_TRUE(Contains(Events(), "spot free")) << "allocation " << n;
        }
    }
    // At least the four allocations named above had to fail before a creation could succeed.
    EXPECT_GE(failures, 4);
    ASSERT_EQ(made_.size(), 1u);
    EXPECT_EQ(ColourLibraryUseCount(), 1);

    // With the library held by a context, a failed creation gives back only its own count.
    QHeapFailAfter(0, 0);
    EXPECT_EQ(ColourContextCreate(hostIni_.c_str(), nullptr, 5), nullptr);
    QHeapFailAfter(-1, 0);
    EXPECT_EQ(ColourLibraryUseCount(), 1);
    EXPECT_NE(ColourMonitorSettings(), nullptr);

    // An ini path that does not fit the context.
    const std::string tooLong = "C:\\" + std::string(300, 'a') + ".ini";
    EXPECT_EQ(ColourContextCreate(tooLong.c_str(), nullptr, 5), nullptr);
    EXPECT_EQ(ColourLibraryUseCount(), 1);
    EXPECT_EQ(CmsSettingsCount(), 3);
}

TEST_F(Context, TheCustomPaletteAndThePaintAreasComeFromTheIni)
{
    struct Case {
        const char* key;
        const char* value;   // null: no key
        std::string want;
    };
    // The relative palette names are expected against prog_, the host ini's folder.
    const std::string iniFolder = prog_;
    const Case palettes[] = {
        {"UserPalette", nullptr, custom_ + "velloran.cpl"},
        {"UserPalette", "D:\\palettes\\mine.cpl", "D:\\palettes\\mine.cpl"},
        {"UserPalette", "mine.cpl", iniFolder + "mine.cpl"},   // made absolute against the ini's folder
    };
    for (const Case& c : palettes) {
        // A null value deletes the key through WritePrivateProfileStringA, which gives the "no
        // key" case.
        WritePrivateProfileStringA("Configuration", c.key, c.value, hostIni_.c_str());
        Events().clear();
        ColourContext* context = NewContext();
        ASSERT_NE(context, nullptr);
        // Compared in lower case because the ini layer lowers the paths it makes absolute.
        EXPECT_EQ(Lower(context->custom.path), Lower(c.want)) << (c.value ? c.value : "(none)");
        // The palette load is the last event of creation, and it carries the resolved path.
        EXPECT_EQ(Events().back(), std::string("custom load ") + context->custom.path);
        Destroy(context);
    }

    ColourContext* context = NewContext();
    ASSERT_NE(context, nullptr);
    const Case areas[] = {
        {"PaintArea", nullptr, custom_ + "pntarea.bmp"},
        {"PaintArea", "mine.bmp", custom_ + "mine.bmp"},
        {"PaintArea", "art\\mine.bmp", custom_ + "mine.bmp"},
        {"PaintArea", "D:\\art\\mine.bmp", "D:\\art\\mine.bmp"},
        {"RollupPaintArea", nullptr, custom_ + "pnt_roll.bmp"},
        {"RollupPaintArea", "roll.bmp", custom_ + "roll.bmp"},
        {"RollupPaintArea", "E:\\roll.bmp", "E:\\roll.bmp"},
    };
    // A relative paint area keeps only its file name under the custom folder: "art\\mine.bmp"
    // gives custom_ + "mine.bmp". An absolute path is kept as written.
    for (const Case& c : areas) {
        WritePrivateProfileStringA("Configuration", c.key, c.value, hostIni_.c_str());
        char path[kPathMax] = "";
        const bool rollup = std::strcmp(c.key, "RollupPaintArea") == 0;
        const int n = rollup ? ColourContextRollupPaintAreaPath(context, path, sizeof path)
                             : ColourContextPaintAreaPath(context, path, sizeof path);
        EXPECT_EQ(std::string(path), c.want) << c.key << "=" << (c.value ? c.value : "(none)");
        // The result is the length of the path written, not counting the terminator.
        EXPECT_EQ(n, int(c.want.size()));
        // A buffer too small gets nothing.
        char small[8] = "x";
        EXPECT_EQ(rollup ? ColourContextRollupPaintAreaPath(context, small, sizeof small)
                         : ColourContextPaintAreaPath(context, small, sizeof small),
                  0);
    }
    char path[kPathMax];
    // A null context yields 0 instead of a path.
    EXPECT_EQ(ColourContextPaintAreaPath(nullptr, path, sizeof path), 0);

    // Written back as the ini keeps paths: relative to the ini's folder where they lie below it.
    std::strcpy(context->custom.path, (prog_ + "palettes\\new.cpl").c_str());
    EXPECT_EQ(ColourContextStoreUserPalette(context), 1);
    char stored[kPathMax];
    GetPrivateProfileStringA("Configuration", "UserPalette", "", stored, sizeof stored, hostIni_.c_str());
    EXPECT_STREQ(stored, ".\\palettes\\new.cpl");
    EXPECT_EQ(ColourContextStorePaintArea(context, "D:\\art\\new.bmp"), 1);
    GetPrivateProfileStringA("Configuration", "PaintArea", "", stored, sizeof stored, hostIni_.c_str());
    EXPECT_STREQ(stored, "D:\\art\\new.bmp");

    char folder[kPathMax];
    // ConfigGetColorDir answers colour_ by default and returns 0 when the buffer is too small,
    // here 4 bytes.
    ASSERT_EQ(ConfigGetColorDir(folder, sizeof folder), 1);
    EXPECT_EQ(std::string(folder), colour_);
    EXPECT_EQ(ConfigGetColorDir(folder, 4), 0);
    // A relative ColorDir is resolved against cfg_.
    SetIni("Config", "ColorDir", "colours");
    ASSERT_EQ(ConfigGetColorDir(folder, sizeof folder), 1);
    EXPECT_EQ(Lower(folder), Lower(cfg_ + "colours"));
    // With the ColorDir key removed, the call returns 0 and leaves an empty string.
    SetIni("Config", "ColorDir", nullptr);
    EXPECT_EQ(ConfigGetColorDir(folder, sizeof folder), 0);
    EXPECT_STREQ(folder, "");
}

TEST_F(Context, APaletteDisplayTellsTheOwnerAtCreation)
{
    // One owner serves all cases. PaletteQueries counts only what arrived since its last call, so
    // each case sees its own messages.
    OwnerWindow owner;
    struct Case {
        const Screen& screen;
        uint32_t paletteDisplay;
    } cases[] = {
        {kScreen24, 0}, {kScreen16, 0}, {kScreen8Palette, 1}, {kScreen8NoPalette, 0},
        {kScreen4Palette, 1}, {kScreen4, 0},
    };
    for (const Case& c : cases) {
        UseScreen(c.screen);
        EXPECT_EQ(DisplayIsPaletted(), int(c.paletteDisplay)) << c.screen.name;
        ColourContext* context = NewContext(owner.hwnd());
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(context->paletteDisplay, c.paletteDisplay) << c.screen.name;
        EXPECT_EQ(context->owner, owner.hwnd());
        // A palette display sends the owner exactly one WM_QUERYNEWPALETTE at creation, and any
        // other screen sends none.
        EXPECT_EQ(owner.PaletteQueries(), int(c.paletteDisplay)) << c.screen.name;
        Destroy(context);
    }
    // Without an owner nothing lands in the thread's own queue.
    UseScreen(kScreen8Palette);
    ColourContext* context = NewContext(nullptr);
    ASSERT_NE(context, nullptr);
    // With HWND -1, PeekMessage looks only at messages posted to the thread with a null window.
    // This checks that an ownerless context queues nothing there.
    ColourContextSetCorrection(context, 0);
    MSG m;
    EXPECT_FALSE(PeekMessageA(&m, reinterpret_cast<HWND>(-1), WM_QUERYNEWPALETTE, WM_QUERYNEWPALETTE, PM_REMOVE));
}

TEST_F(Context, WithoutTheLibraryEveryRequestGivesNothing)
{
    // No profiles are installed here, so correction is never available for this context.
    OwnerWindow owner;
    ColourContext* c = NewContext(owner.hwnd());
    ASSERT_NE(c, nullptr);
    // Take drains the creation's messages, so the counts below start at zero.
    owner.Take();
    EXPECT_EQ(ColourCorrectionAvailable(c), 0u);
    EXPECT_EQ(CmsCapability(), 0u);
    // The requests cover the low flag values and values whose high word is 0xFFFF.
    const uint32_t requests[] = {0, 1, 2, 3, 4, 8, 15, 0xFFFEFFFFu, 0xFFFF0000u, 0xFFFF0003u, 0xFFFFFFFFu};
    for (uint32_t flags : requests) {
        EXPECT_EQ(ColourContextSetCorrection(c, flags), 0u) << std::hex << flags;
        EXPECT_EQ(ColourContextGetCorrection(c), 0u) << std::hex << flags;
        EXPECT_EQ(States(c->settings), StatesWith({}, 0)) << std::hex << flags;
        EXPECT_EQ(c->settings->printerSim, 0);
        EXPECT_EQ(c->settings->gamutAlarm, 0);
        // Every request below 0xFFFF0000, 0xFFFEFFFF included, still sends one palette query
        // although nothing is in force. Requests whose high word is all ones send none.
        EXPECT_EQ(owner.PaletteQueries(), flags < 0xFFFF0000u ? 1 : 0) << std::hex << flags;
    }
    EXPECT_EQ(ColourContextSetCorrection(nullptr, 3), 0u);
    EXPECT_EQ(ColourContextGetCorrection(nullptr), 0u);
    EXPECT_EQ(ColourCorrectionAvailable(nullptr), 0u);
}

TEST_F(Context, WhatIsAvailableDependsOnTheScreenAndTheProfiles)
{
    // The value 15 means all four correction flags. It needs a screen deeper than 8 bits or one
    // with a palette, plus the library and the monitor profile. Without either printer profile
    // only the two low flags (3) remain, and one printer profile alone is enough for 15.
    struct Case {
        const char* what;
        const Screen& screen;
        bool library;
        uint8_t monitor, rgb, cmyk;
        uint32_t available;
    } cases[] = {
        {"24-bit", kScreen24, true, 0, 0, 0, 15},
        {"16-bit", kScreen16, true, 0, 0, 0, 15},
        {"8-bit with a palette", kScreen8Palette, true, 0, 0, 0, 15},
        {"8-bit without a palette", kScreen8NoPalette, true, 0, 0, 0, 0},
        {"4-bit", kScreen4, true, 0, 0, 0, 0},
        {"4 planes", kScreen4Planes, true, 0, 0, 0, 0},
        {"4-bit with a palette", kScreen4Palette, true, 0, 0, 0, 15},
        {"3 planes with a palette", kScreen3Palette, true, 0, 0, 0, 0},
        {"no library", kScreen24, false, 0, 0, 0, 0},
        {"no monitor profile", kScreen24, true, 3, 0, 0, 0},
        {"no printer profiles", kScreen24, true, 0, 3, 3, 3},
        {"the RGB printer only", kScreen24, true, 0, 0, 3, 15},
        {"the CMYK printer only", kScreen24, true, 0, 3, 0, 15},
    };
    for (const Case& c : cases) {
        InstallProfiles(0, c.monitor, c.rgb, c.cmyk);
        // The library is removed after the profiles are installed and before the context exists,
        // so the context is created without it.
        if (!c.library) RemoveDouble();
        UseScreen(c.screen);
        ColourContext* context = NewContext();
        ASSERT_NE(context, nullptr) << c.what;
        EXPECT_EQ(ColourCorrectionAvailable(context), c.available) << c.what;
        // Asking for all four flags returns exactly what is available, so setting masks the
        // request by availability.
        EXPECT_EQ(ColourContextSetCorrection(context, 15), c.available) << c.what;
        Destroy(context);
    }
}

TEST_F(Context, CorrectionFlagsSetTheKinds)
{
    InstallProfiles();
    ColourContext* c = NewContext();
    ASSERT_NE(c, nullptr);
    // Kinds that follow the display correction, and the printer-simulating ones.
    const std::initializer_list<int> display = {1, 23, 24, 26, 2, 3, 6, 7, 8, 21, 9, 10,
                                                13, 14, 15, 22, 27, 28, 31, 32, 33, 34, 37, 38};
    const std::initializer_list<int> both = {1, 23, 24, 26, 2, 3, 6, 7, 8, 21, 9, 10, 13, 14, 15, 22, 27,
                                             28, 31, 32, 33, 34, 37, 38, 4, 5, 11, 12, 29, 30, 35, 36};
    // Kinds that never use a table hold 1 where 2 was asked.
    auto tableStates = [](std::vector<int32_t> states) {
        for (int kind : {0, 2, 3, 9, 10, 17, 18, 19, 20, 23, 24})
            if (states[size_t(kind)] == 2) states[size_t(kind)] = 1;
        return states;
    };
    struct Case {
        uint32_t flags, inForce;
        std::vector<int32_t> states;
        int32_t printerSim, gamutAlarm;
    } cases[] = {
        {3, 3, tableStates(StatesWith(display, 2)), 0, 0},
        {1, 1, tableStates(StatesWith(display, 2)), 0, 0},
        {2, 2, StatesWith(display, 1), 0, 0},
        {7, 7, tableStates(StatesWith(both, 2)), 1, 0},
        {6, 6, StatesWith(both, 1), 1, 0},
        {10, 10, StatesWith(display, 1), 0, 8},
        {15, 15, tableStates(StatesWith(both, 2)), 1, 8},
        {4, 0, StatesWith({}, 0), 0, 0},
        {8, 0, StatesWith({}, 0), 0, 0},
        {12, 0, StatesWith({}, 0), 0, 0},
        {0x35, 5, tableStates(StatesWith(both, 2)), 1, 0},
        {0, 0, StatesWith({}, 0), 0, 0},
    };
    // The cases run in order on one context, so each checks that a setting replaces the previous
    // one. The final 0 clears every kind again.
    for (const Case& k : cases) {
        EXPECT_EQ(ColourContextSetCorrection(c, k.flags), k.inForce) << k.flags;
        EXPECT_EQ(ColourContextGetCorrection(c), k.inForce) << k.flags;
        EXPECT_EQ(States(c->settings), k.states) << k.flags;
        EXPECT_EQ(c->settings->printerSim, k.printerSim) << k.flags;
        EXPECT_EQ(c->settings->gamutAlarm, k.gamutAlarm) << k.flags;
    }
    // The render mode and the global settings are left alone.
    EXPECT_EQ(c->settings->renderMode, 0);
    EXPECT_EQ(States(ColourMonitorSettings()), StatesWith({}, 0));
}

TEST_F(Context, CorrectionReachesTheDisplayAndTheOwner)
{
    InstallProfiles();
    OwnerWindow owner;
    ColourContext* c = NewContext(owner.hwnd());
    ASSERT_NE(c, nullptr);
    // The display record now sees what ColourDisplayOps receives, so the next call can be checked
    // to hand c->settings to the display.
    AttachDisplay(c);
    owner.Take();
    ColourContextSetCorrection(c, 2);
    EXPECT_EQ(display_.settings, c->settings);
    EXPECT_EQ(owner.PaletteQueries(), 1);
    // Cleared so that the next call is seen setting the display again.
    display_.settings = nullptr;
    // Setting 0xFFFF0002 puts 2 in force and reaches the display, but the all-ones high word sends
    // the owner no palette query.
    EXPECT_EQ(ColourContextSetCorrection(c, 0xFFFF0002u), 2u);
    EXPECT_EQ(display_.settings, c->settings);
    EXPECT_EQ(owner.PaletteQueries(), 0);
    // A context without a display object is corrected all the same.
    c->display = nullptr;
    EXPECT_EQ(ColourContextSetCorrection(c, 1), 1u);
    EXPECT_EQ(owner.PaletteQueries(), 1);
}

TEST_F(Context, TheLogicalPaletteFollowsTheCorrection)
{
    InstallProfiles();
    UseScreen(kScreen8Palette);
    ColourContext* c = NewContext();
    ASSERT_NE(c, nullptr);
    AttachDisplay(c);
    // On the 8-bit palette screen, correction 0 realises the plain cached palette.
    ColourContextSetCorrection(c, 0);
    EXPECT_EQ(c->paletteRealised, 1u);
    EXPECT_EQ(c->palette, CmsCachedPalette(CMS_PALETTE_PLAIN));
    // Correction 1 switches to the monitor's cached palette, marks it as coming from colour
    // management and hands it to the display as its system palette.
    ColourContextSetCorrection(c, 1);
    EXPECT_EQ(c->palette, CmsCachedPalette(CMS_PALETTE_MONITOR));
    EXPECT_NE(c->palette, nullptr);
    EXPECT_EQ(c->paletteFromCms, 1u);
    EXPECT_EQ(display_.systemPalette, c->palette);
    // With printer simulation (7) the palette is chosen by the context's render mode 0, which
    // gives the illustration palette.
    ColourContextSetCorrection(c, 7);
    EXPECT_EQ(c->palette, CmsCachedPalette(CMS_PALETTE_ILLUSTRATION));   // the context's render mode 0
    ColourContextSetCorrection(c, 0);
    EXPECT_EQ(c->palette, CmsCachedPalette(CMS_PALETTE_PLAIN));

    // Without table correction available the palette is dropped.
    UseScreen(kScreen8NoPalette);
    ColourContextSetCorrection(c, 1);
    EXPECT_EQ(c->palette, nullptr);
    EXPECT_EQ(c->paletteRealised, 0u);
    EXPECT_EQ(display_.systemPalette, nullptr);
}

class ContextConversion : public ColourTest {
protected:
    // Every conversion test runs with the default profiles installed.
    void SetUp() override
    {
        ColourTest::SetUp();
        InstallProfiles();
    }
};

TEST_F(ContextConversion, TheContextTheMonitorOrThePrinterSettingsConvert)
{
    ColourContext* c = NewContext();
    ASSERT_NE(c, nullptr);
    // Correction 2 must be fully in force, otherwise the expected values below would not hold.
    ASSERT_EQ(ColourContextSetCorrection(c, 2), 2u);   // exact: the context evaluates its kinds
    ColourContext* plain = NewContext();
    ASSERT_NE(plain, nullptr);
    // Selector 0 instead of the default 2 makes this context convert printer targets with the
    // monitor settings.
    plain->printerSettingsSelector = 0;

    // Rgb keeps blue first in c, so Rgb(10, 20, 30) is c = 30, 20, 10. The monitor's inverted red
    // becomes 255 - 10 = 245, and the halving printer gives 15, 10, 5.
    const ColorSpec rgb = Rgb(10, 20, 30);
    const ColorSpec red = Rgb(255, 0, 0);
    struct Case {
        const char* what;
        const ColourContext* context;
        int target;
        ColorSpec in;
        ColorSpec want;
    } cases[] = {
        // Display RGB: the monitor inverts red.
        {"display, corrected context", c, COLOR_TARGET_DISPLAY_RGB, rgb, Rgb(245, 20, 30)},
        {"display, uncorrected context", plain, COLOR_TARGET_DISPLAY_RGB, rgb, rgb},
        {"display, no context", nullptr, COLOR_TARGET_DISPLAY_RGB, rgb, rgb},
        // The RGB printer halves: the printer settings evaluate it, the monitor settings do not.
        {"printer RGB, printer settings", c, COLOR_TARGET_PRINTER_RGB, rgb, Make(0, 15, 10, 5)},
        {"printer RGB, selector 0", plain, COLOR_TARGET_PRINTER_RGB, rgb, Make(0, 30, 20, 10)},
        {"printer RGB, no context", nullptr, COLOR_TARGET_PRINTER_RGB, rgb, Make(0, 30, 20, 10)},
        // The CMYK printer separates and halves; without it the built-in separation.
        {"printer CMYK, printer settings", c, COLOR_TARGET_PRINTER_CMYK, red, Make(COLOR_MODEL_CMYK, 0, 50, 50, 0)},
        {"printer CMYK, no context", nullptr, COLOR_TARGET_PRINTER_CMYK, red,
         Make(COLOR_MODEL_CMYK, 0, 100, 100, 0)},
        // Other targets go through the context's own settings.
        {"CMYK255, corrected context", c, COLOR_MODEL_CMYK255, red, Make(COLOR_MODEL_CMYK255, 0, 127, 127, 0)},
        {"CMYK255, no context", nullptr, COLOR_MODEL_CMYK255, red, Make(COLOR_MODEL_CMYK255, 0, 255, 255, 0)},
    };
    for (const Case& k : cases) {
        ColorSpec out = k.in;
        EXPECT_EQ(ColorConvertInContext(k.context, &out, k.target, &k.in), 1) << k.what;
        // Only the first three components are compared, and the fourth only for CMYK, which is the
        // only model that fills it.
        EXPECT_EQ(out.model, k.want.model) << k.what;
        EXPECT_EQ(std::vector<uint8_t>(out.c, out.c + 3), std::vector<uint8_t>(k.want.c, k.want.c + 3)) << k.what;
        if (k.want.model == COLOR_MODEL_CMYK) {
            EXPECT_EQ(out.c[3], k.want.c[3]) << k.what;
        }
    }
    ColorSpec out;
    const ColorSpec index = Make(10, 1, 2, 3);
    // A spec with model 10 has no conversion to RGB255, so the call returns 0.
    EXPECT_EQ(ColorConvertInContext(c, &out, COLOR_MODEL_RGB255, &index), 0);
}

TEST_F(ContextConversion, DisplayRgbIsPlainUnderARealisedColourManagedPalette)
{
    UseScreen(kScreen8Palette);
    ColourContext* c = NewContext();
    ASSERT_NE(c, nullptr);
    // The four conditions hold together here: a palette display, a realised palette, a non-null
    // palette and a palette from colour management. Display RGB then passes unchanged as 30, 20,
    // 10.
    ASSERT_EQ(ColourContextSetCorrection(c, 1), 1u);
    ASSERT_NE(c->palette, nullptr);
    const ColorSpec rgb = Rgb(10, 20, 30);
    ColorSpec out;
    ASSERT_EQ(ColorConvertInContext(c, &out, COLOR_TARGET_DISPLAY_RGB, &rgb), 1);
    EXPECT_EQ(out.model, COLOR_MODEL_RGB255);
    EXPECT_EQ(std::vector<uint8_t>(out.c, out.c + 3), (std::vector<uint8_t>{30, 20, 10}));
    EXPECT_EQ(ColorToColorRef(c, &rgb, 0), RGB(10, 20, 30));

    // Each of the four conditions missing: the display correction again (red inverted).
    struct Case {
        const char* what;
        void (*change)(ColourContext*);
    } cases[] = {
        {"not a palette display", [](ColourContext* k) { k->paletteDisplay = 0; }},
        {"not realised", [](ColourContext* k) { k->paletteRealised = 0; }},
        {"no palette", [](ColourContext* k) { k->palette = nullptr; }},
        {"not from colour management", [](ColourContext* k) { k->paletteFromCms = 0; }},
    };
    for (const Case& k : cases) {
        // The whole context is saved and restored, so each case breaks exactly one condition.
        const ColourContext saved = *c;
        k.change(c);
        ASSERT_EQ(ColorConvertInContext(c, &out, COLOR_TARGET_DISPLAY_RGB, &rgb), 1) << k.what;
        // With any one condition missing, the monitor correction applies again: red 10 becomes 245
        // in the third component.
        EXPECT_EQ(std::vector<uint8_t>(out.c, out.c + 3), (std::vector<uint8_t>{30, 20, 245})) << k.what;
        *c = saved;
    }
}

TEST_F(ContextConversion, ColourRefsByDeviceTechnology)
{
    ColourContext* corrected = NewContext();
    ASSERT_NE(corrected, nullptr);
    ColourContextSetCorrection(corrected, 2);
    ColourContext* plain = NewContext();
    ASSERT_NE(plain, nullptr);
    const ColorSpec rgb = Rgb(10, 20, 30);
    const ColorSpec cmyk = Make(COLOR_MODEL_CMYK255, 0, 0, 0, 255);
    const ColorSpec none = Make(10, 1, 2, 3);
    // The palette-relative bit of a COLORREF (the one PALETTERGB sets), which paletteFlag 1 ORs
    // into the result.
    const COLORREF pal = 0x02000000;

    EXPECT_EQ(ColorToColorRef(corrected, &rgb, 0), RGB(245, 20, 30));
    EXPECT_EQ(ColorToColorRef(corrected, &rgb, 1), RGB(245, 20, 30) | pal);
    EXPECT_EQ(ColorToColorRef(nullptr, &rgb, 0), RGB(10, 20, 30));
    // An unconvertible colour gives 0, or the palette bit alone when the flag is set.
    EXPECT_EQ(ColorToColorRef(corrected, &none, 0), 0u);
    EXPECT_EQ(ColorToColorRef(corrected, &none, 1), pal);

    struct Case {
        const char* what;
        int technology;
        const ColourContext* context;
        const ColorSpec& colour;
        int paletteFlag;
        COLORREF want;
    } cases[] = {
        {"display, no correction", DT_RASDISPLAY, plain, rgb, 1, RGB(10, 20, 30) | pal},
        {"display, no context", DT_RASDISPLAY, nullptr, rgb, 0, RGB(10, 20, 30)},
        {"display, corrected", DT_RASDISPLAY, corrected, rgb, 1, RGB(245, 20, 30) | pal},
        {"display, CMYK without correction", DT_RASDISPLAY, plain, cmyk, 0, RGB(0, 0, 0)},
        {"display, unconvertible", DT_RASDISPLAY, corrected, none, 1, pal},
        {"printer", DT_RASPRINTER, corrected, rgb, 1, RGB(5, 10, 15)},
        {"technology 11", 11, plain, rgb, 1, RGB(5, 10, 15)},
        {"printer, unconvertible", DT_RASPRINTER, plain, none, 1, 0},
        {"plotter", DT_PLOTTER, corrected, rgb, 1, RGB(10, 20, 30)},
        {"metafile, CMYK", DT_METAFILE, corrected, cmyk, 0, RGB(0, 0, 0)},
        {"metafile, unconvertible", DT_METAFILE, corrected, none, 1, 0},
    };
    // One memory DC serves every case. Each case changes the device technology through UseScreen.
    HDC dc = CreateCompatibleDC(nullptr);
    for (const Case& k : cases) {
        Screen screen = kScreen24;
        screen.technology = k.technology;
        UseScreen(screen);
        EXPECT_EQ(ColorToColorRefForDc(k.context, dc, &k.colour, k.paletteFlag), k.want) << k.what;
    }
    DeleteDC(dc);
}

TEST_F(ContextConversion, NearestPantoneInkComparesInksThroughTheMonitorSettings)
{
    // Ink 1 is CMYK without ink: white through the built-in conversion the monitor settings take,
    // black through the CMYK printer that conversions without settings evaluate (its profile does
    // nothing as a first profile). Ink 2 is grey 140.
    ColorInkSource inks = {};
    // A captureless lambda, so it converts to the plain function pointer the ink source holds. It
    // answers 1 for inks 1 and 2 and 0 for any other.
    inks.spotInk = [](int ink, ColorSpec* out) {
        if (ink == 1) *out = Make(COLOR_MODEL_CMYK, 0, 0, 0, 0);
        else if (ink == 2) *out = Rgb(140, 140, 140);
        else return 0;
        return 1;
    };
    ColorSetInkSource(&inks);
    // A context is created so that the library is started and the monitor settings exist for the
    // search.
    ASSERT_NE(NewContext(), nullptr);
    const ColorSpec white = Rgb(255, 255, 255);
    ColorSpec ink;
    NearestPantoneInk(&ink, &white);
    // Through the monitor settings ink 1 is white, an exact match for white.
    EXPECT_EQ(Word16(ink, 0), 1);

    // What the same search finds without the monitor settings.
    const CmsSettings* monitor = ColorGetMonitorSettings();
    ColorSetMonitorSettings(nullptr);
    NearestPantoneInk(&ink, &white);
    // Without monitor settings ink 1 comes out black, so grey 140 is the nearer ink.
    EXPECT_EQ(Word16(ink, 0), 2);
    ColorSetMonitorSettings(monitor);
}
