// Colour-managed palettes (the screen's standard colours, corrected or simulating the printer, one
// cached palette per correction) and a context's logical palette, made, selected and realised on
// memory device contexts while the screen's facts come from the device seam.
#include "context_fixture.h"

#include "clrcms_kinds.h"
#include "clrcms_print.h"
#include "palmain.h"

namespace {

// Asks for the entry count with a null buffer first, then reads that many entries; an empty
// palette gives an empty vector and skips the second call.
std::vector<PALETTEENTRY> Entries(HPALETTE palette)
{
    const UINT n = GetPaletteEntries(palette, 0, 0, nullptr);
    std::vector<PALETTEENTRY> e(n);
    if (n) GetPaletteEntries(palette, 0, n, e.data());
    return e;
}

// A memory device context that gives back its objects when done.
class MemoryDc {
public:
    // stock_'s initialiser reads dc_, which works only because dc_ is declared before stock_;
    // stock_ is the palette the new context starts with, kept so it can be put back.
    MemoryDc() : dc_(CreateCompatibleDC(nullptr)), stock_(HPALETTE(GetCurrentObject(dc_, OBJ_PAL))) {}
    ~MemoryDc()
    {
        // Selecting the starting palette back before the context is deleted means no palette made
        // by the code under test is still selected when it is deleted later.
        SelectPalette(dc_, stock_, FALSE);
        DeleteDC(dc_);
    }
    HDC dc() const { return dc_; }
    HPALETTE stock() const { return stock_; }
    // Tests compare this with stock() to check that the code under test selected the previous
    // palette back after realising.
    HPALETTE Current() const { return HPALETTE(GetCurrentObject(dc_, OBJ_PAL)); }

private:
    HDC dc_;
    HPALETTE stock_;
};

// Maps a palette to the cache slot that holds it, or -1 when it is in none.
int Which(HPALETTE palette)
{
    // Checking the palette for null inside the loop keeps a null handle from matching an empty
    // slot: without it, a null palette and an empty slot 0 would give 0.
    for (int i = 0; i < CMS_PALETTE_COUNT; ++i)
        if (palette && CmsCachedPalette(i) == palette) return i;
    return -1;
}

}  // namespace

class CmsPalettes : public ColourTest {
protected:
    void TearDown() override
    {
        // Destroys settings left by a test that stopped early; the tests that loop destroy their
        // settings and null s_ themselves.
        if (s_) CmsSettingsDestroy(s_);
        s_ = nullptr;
        ColourTest::TearDown();
    }

    // Profiles, when asked for, are installed before the settings are created; every test that
    // calls this gets its settings in s_.
    void Start(bool profiles)
    {
        if (profiles) InstallProfiles();
        s_ = CmsSettingsCreate();
    }

    CmsSettings* s_ = nullptr;
};

// 216 cube entries plus 20 greys make the 236 entries checked below.
TEST_F(CmsPalettes, AnEightBitScreenGetsTheCubeAndTwentyGreys)
{
    UseScreen(kScreen8Palette);
    Start(false);
    MemoryDc dc;
    HPALETTE palette = nullptr;
    CmsRealizePalette(dc.dc(), s_, &palette);
    ASSERT_NE(palette, nullptr);
    const std::vector<PALETTEENTRY> e = Entries(palette);
    ASSERT_EQ(e.size(), 236u);
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b) {
                // Blue runs fastest: r=1, g=2, b=3 is entry 36+12+3 = 51, expected to hold (51,
                // 102, 153).
                const PALETTEENTRY& p = e[size_t(r * 36 + g * 6 + b)];
                // Each channel steps by 51 = 255/5, so levels 0 to 5 reach 0 to 255 exactly.
                EXPECT_EQ(p.peRed, r * 51);
                EXPECT_EQ(p.peGreen, g * 51);
                EXPECT_EQ(p.peBlue, b * 51);
                EXPECT_EQ(p.peFlags, PC_NOCOLLAPSE);
            }
    // Grey i is i*255/19 truncated: i=2 gives 510/19 = 26.8, kept as 26, and i=19 gives 255.
    const int greys[] = {0, 13, 26, 40, 53, 67, 80, 93, 107, 120, 134, 147, 161, 174, 187, 201, 214, 228, 241, 255};
    for (int i = 0; i < 20; ++i) {
        // The greys follow the cube from entry 216; only red and blue are checked.
        EXPECT_EQ(e[size_t(216 + i)].peRed, greys[i]) << i;
        EXPECT_EQ(e[size_t(216 + i)].peBlue, greys[i]) << i;
    }
}

TEST_F(CmsPalettes, AFourBitScreenGetsSixteenColours)
{
    // A palette screen and a planar screen of four bits must give the same sixteen colours.
    for (const Screen& screen : {kScreen4Palette, kScreen4Planes}) {
        UseScreen(screen);
        Start(false);
        MemoryDc dc;
        HPALETTE palette = nullptr;
        CmsRealizePalette(dc.dc(), s_, &palette);
        ASSERT_NE(palette, nullptr) << screen.name;
        const std::vector<PALETTEENTRY> e = Entries(palette);
        ASSERT_EQ(e.size(), 16u) << screen.name;
        // Entry blue x 4 + green x 2 + red: channels 0 or 128, then 0 or 255; black made light grey.
        const int expect[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                   {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {128, 128, 128},
                                   {192, 192, 192}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                   {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
        // Entry 9 has the high bit set and red's bit, so it is (255, 0, 0); entry 8 is the light
        // grey in place of black.
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(e[size_t(i)].peRed, expect[i][0]) << screen.name << " " << i;
            EXPECT_EQ(e[size_t(i)].peGreen, expect[i][1]) << screen.name << " " << i;
            EXPECT_EQ(e[size_t(i)].peBlue, expect[i][2]) << screen.name << " " << i;
        }
        // Each screen needs its own settings, and TearDown destroys only what is still in s_, so
        // they are destroyed and cleared here.
        CmsSettingsDestroy(s_);
        s_ = nullptr;
        CmsResetGlobals();   // the depth is measured once per process
    }
}

TEST_F(CmsPalettes, ScreensThatAreNotFourOrEightBitsGetNoPalette)
{
    for (const Screen& screen : {kScreen24, kScreen16, kScreen1}) {
        UseScreen(screen);
        Start(false);
        MemoryDc dc;
        // A non-null value, so the check below shows that the call writes null.
        HPALETTE palette = HPALETTE(1);
        EXPECT_EQ(CmsRealizePalette(dc.dc(), s_, &palette), 0u) << screen.name;
        EXPECT_EQ(palette, nullptr) << screen.name;
        // No correction slot is filled when the screen gets no palette.
        for (int i = 0; i < CMS_PALETTE_COUNT; ++i) EXPECT_EQ(CmsCachedPalette(i), nullptr) << screen.name;
        EXPECT_EQ(dc.Current(), dc.stock()) << screen.name;
        // The depth is measured on the first device asked about and kept.
        UseScreen(kScreen8Palette);
        // The screen is now 8-bit, yet the depth kept from the first question still gives no
        // palette.
        EXPECT_EQ(CmsRealizePalette(dc.dc(), s_, &palette), 0u) << screen.name;
        EXPECT_EQ(palette, nullptr) << screen.name;
        CmsSettingsDestroy(s_);
        s_ = nullptr;
        // Without the reset the next screen would be judged by the depth measured here.
        CmsResetGlobals();
    }
}

TEST_F(CmsPalettes, TheSettingsChooseTheCachedPalette)
{
    // state1 goes into state[1], matchMode into the ini before the settings are made; cache is the
    // slot expected to be filled.
    struct Case {
        const char* what;
        int matchMode;
        int32_t state1, printerSim, renderMode;
        int cache;   // -1: none
    } cases[] = {
        {"correction off", 0, CMS_STATE_OFF, 0, 1, CMS_PALETTE_PLAIN},
        {"correction off, simulation asked", 0, CMS_STATE_OFF, 1, 0, CMS_PALETTE_PLAIN},
        {"evaluated correction", 0, CMS_STATE_EVALUATE, 0, 0, CMS_PALETTE_MONITOR},
        {"table correction", 0, CMS_STATE_TABLE, 0, 1, CMS_PALETTE_MONITOR},
        {"simulation, photo", 0, CMS_STATE_EVALUATE, 1, 1, CMS_PALETTE_PHOTO},
        {"simulation, illustration", 0, CMS_STATE_TABLE, 1, 0, CMS_PALETTE_ILLUSTRATION},
        {"simulation, photo asked, match mode 1", 1, CMS_STATE_EVALUATE, 1, 1, CMS_PALETTE_ILLUSTRATION},
        {"simulation, illustration asked, match mode 2", 2, CMS_STATE_EVALUATE, 1, 0, CMS_PALETTE_PHOTO},
        {"not a state", 0, 5, 0, 0, -1},
    };
    UseScreen(kScreen8Palette);
    InstallProfiles();
    for (const Case& c : cases) {
        // Written before this pass's settings are created.
        SetIni("Color Calibration", "ProfileMatchMode", std::to_string(c.matchMode).c_str());
        Start(false);
        CmsSettings* s = CmsSettingsCreate();
        s->state[1] = c.state1;
        s->printerSim = c.printerSim;
        s->renderMode = c.renderMode;
        MemoryDc dc;
        HPALETTE palette = nullptr;
        CmsRealizePalette(dc.dc(), s, &palette);
        // Off gives the plain palette whatever simulation asks; a correction without simulation
        // gives the monitor palette; with simulation renderMode 1 picks photo and 0 illustration,
        // unless match mode 1 or 2 overrides it; state 5 gives none.
        EXPECT_EQ(Which(palette), c.cache) << c.what;
        // Exactly the chosen slot is filled, and none at all for the state that is not one.
        for (int i = 0; i < CMS_PALETTE_COUNT; ++i)
            EXPECT_EQ(CmsCachedPalette(i) != nullptr, i == c.cache) << c.what << ", cache " << i;
        // Selected and realised, then the previous palette selected back.
        EXPECT_EQ(dc.Current(), dc.stock()) << c.what;
        // Asked again: the same palette.
        HPALETTE again = nullptr;
        // A second call returns the cached handle, not a new palette.
        CmsRealizePalette(dc.dc(), s, &again);
        EXPECT_EQ(again, palette) << c.what;
        CmsSettingsDestroy(s);
        CmsSettingsDestroy(s_);
        s_ = nullptr;
        // The shut-down deletes the palettes.
        for (int i = 0; i < CMS_PALETTE_COUNT; ++i) EXPECT_EQ(CmsCachedPalette(i), nullptr) << c.what;
        if (palette) {
            // GetObjectType gives 0 for a handle that no longer names an object, so the palette
            // was deleted, not just dropped from the cache.
            EXPECT_EQ(GetObjectType(palette), 0u) << c.what;
        }
    }
}

TEST_F(CmsPalettes, CorrectedPalettesCarryTheMonitorAndThePrinter)
{
    UseScreen(kScreen8Palette);
    Start(true);
    MemoryDc dc;
    // A null out-pointer is allowed; this call only makes the code learn the 8-bit depth that
    // CmsCreatePalette below relies on for its 236 entries.
    CmsRealizePalette(dc.dc(), s_, nullptr);   // measures the screen
    // kind -1 marks the uncorrected case, which is passed as no correction and loads nothing.
    struct Case {
        const char* what;
        int32_t mode, printerSim;
        int kind;                 // the kind built for it
        PALETTEENTRY red;         // entry 180: red 255, green 0, blue 0
        PALETTEENTRY white;       // entry 215
    } cases[] = {
        {"monitor", 1, 0, 1, {0, 0, 0, PC_NOCOLLAPSE}, {0, 255, 255, PC_NOCOLLAPSE}},
        // Through the CMYK printer (halved as the middle profile), then the monitor.
        {"photo simulation", 1, 1, 12, {128, 0, 0, PC_NOCOLLAPSE}, {128, 127, 127, PC_NOCOLLAPSE}},
        {"illustration simulation", 0, 1, 5, {128, 0, 0, PC_NOCOLLAPSE}, {128, 127, 127, PC_NOCOLLAPSE}},
        {"uncorrected", 1, 0, -1, {255, 0, 0, PC_NOCOLLAPSE}, {255, 255, 255, PC_NOCOLLAPSE}},
    };
    for (const Case& c : cases) {
        // The second argument is true for every case that has a kind, so only the last case is
        // built uncorrected.
        HPALETTE palette = CmsCreatePalette(c.mode, c.kind >= 0, c.printerSim);
        ASSERT_NE(palette, nullptr) << c.what;
        const std::vector<PALETTEENTRY> e = Entries(palette);
        ASSERT_EQ(e.size(), 236u) << c.what;
        // In the cube's order 180 = 5*36 is pure red and 215 = 5*36 + 5*6 + 5 is white, so the
        // uncorrected case must show them unchanged.
        for (const auto& [index, want] : {std::pair<int, PALETTEENTRY>{180, c.red}, {215, c.white}}) {
            EXPECT_EQ(e[size_t(index)].peRed, want.peRed) << c.what << " " << index;
            EXPECT_EQ(e[size_t(index)].peGreen, want.peGreen) << c.what << " " << index;
            EXPECT_EQ(e[size_t(index)].peBlue, want.peBlue) << c.what << " " << index;
            EXPECT_EQ(e[size_t(index)].peFlags, PC_NOCOLLAPSE) << c.what << " " << index;
        }
        if (c.kind >= 0) {
            // Building a corrected palette must have loaded the transform of the kind listed for
            // it.
            EXPECT_TRUE(CmsKindLoaded(c.kind)) << c.what;
        }
        // The test deletes each palette it made.
        DeleteObject(palette);
    }
}

class LogicalPalette : public ColourTest {};

// No UseScreen here, so the fixture's own screen is used, which the test name gives as 24-bit.
TEST_F(LogicalPalette, ATwentyFourBitScreenRealisesNoPalette)
{
    ColourContext* c = NewContext();
    ASSERT_NE(c, nullptr);
    GfxDisplay* display = AttachDisplay(c);
    // A non-null value, so the test can see realising clear it.
    display_.systemPalette = HPALETTE(1);
    MemoryDc dc;
    EXPECT_EQ(PaletteRealize(c, dc.dc()), 0u);
    EXPECT_EQ(c->palette, nullptr);
    // The context is marked realised even though no palette came of it.
    EXPECT_EQ(c->paletteRealised, 1u);
    EXPECT_EQ(c->paletteFromCms, 0u);
    EXPECT_EQ(display_.systemPalette, nullptr);
    // With no palette, selecting returns null and leaves the device context as it was.
    EXPECT_EQ(PaletteSelect(c, dc.dc()), nullptr);
    EXPECT_EQ(dc.Current(), dc.stock());
    EXPECT_EQ(PaletteDrop(c), nullptr);
    // Dropping clears the realised mark even when there was no palette to give back.
    EXPECT_EQ(c->paletteRealised, 0u);
    (void)display;
}

TEST_F(LogicalPalette, SelectRealisesOnceAndADroppedPaletteComesBackFromTheCache)
{
    UseScreen(kScreen8Palette);
    ColourContext* c = NewContext();
    ASSERT_NE(c, nullptr);
    AttachDisplay(c);
    MemoryDc dc;
    // Not realised yet: selecting realises it from colour management.
    EXPECT_EQ(PaletteSelect(c, dc.dc()), dc.stock());
    const HPALETTE palette = c->palette;
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(Which(palette), CMS_PALETTE_PLAIN);
    EXPECT_EQ(c->paletteRealised, 1u);
    EXPECT_EQ(c->paletteFromCms, 1u);
    // Realising also points the display's system palette at the new palette.
    EXPECT_EQ(display_.systemPalette, palette);
    EXPECT_EQ(dc.Current(), palette);

    // Realised: selected again without asking colour management.
    MemoryDc other;
    // Already realised, so the context's palette is selected as it is into a second context.
    EXPECT_EQ(PaletteSelect(c, other.dc()), other.stock());
    EXPECT_EQ(other.Current(), palette);
    // Realising a context that is already realised keeps the same palette selected.
    PaletteRealize(c, other.dc());
    EXPECT_EQ(other.Current(), palette);

    // Dropping hands the palette back and clears the palette, both marks and the display's system
    // palette; a second drop has nothing to give.
    EXPECT_EQ(PaletteDrop(c), palette);
    EXPECT_EQ(c->palette, nullptr);
    EXPECT_EQ(c->paletteRealised, 0u);
    EXPECT_EQ(c->paletteFromCms, 0u);
    EXPECT_EQ(display_.systemPalette, nullptr);
    EXPECT_EQ(PaletteDrop(c), nullptr);

    MemoryDc third;
    // The dropped palette was not deleted: realising again brings the same handle back from the
    // cache.
    EXPECT_EQ(PaletteSelect(c, third.dc()), third.stock());
    EXPECT_EQ(c->palette, palette);
    EXPECT_EQ(third.Current(), palette);
    // Without a device context the screen's is used.
    PaletteDrop(c);
    // A null device context makes realising use the screen's, and the context ends realised with
    // the cached palette.
    PaletteRealize(c, nullptr);
    EXPECT_EQ(c->palette, palette);
    EXPECT_EQ(c->paletteRealised, 1u);
}

// Asking for dithering sets kind 6, even when already 6; clearing it sets 3 only when the kind was
// 6; without a display nothing is set.
TEST_F(LogicalPalette, SelectSetsTheDisplaysDitherKind)
{
    struct Case {
        const char* what;
        uint32_t dither;
        bool display;
        int kindBefore;
        std::vector<int> set;
        int kindAfter;
    } cases[] = {
        {"dithering asked", 1, true, 3, {6}, 6},
        {"dithering asked, already 6", 1, true, 6, {6}, 6},
        {"dithering cleared, left at 6", 0, true, 6, {3}, 3},
        {"dithering cleared, kind 1", 0, true, 1, {}, 1},
        {"dithering cleared, kind 3", 0, true, 3, {}, 3},
        {"dithering asked, no display", 1, false, 3, {}, 3},
    };
    UseScreen(kScreen8Palette);
    for (const Case& c : cases) {
        ColourContext* context = NewContext();
        ASSERT_NE(context, nullptr);
        // A null context here leaves the display unattached for the case without one.
        AttachDisplay(c.display ? context : nullptr);
        context->ditherOnPalette = c.dither;
        display_.ditherKind = c.kindBefore;
        // ditherKindsSet records every kind the code sets, so an empty list means it set none.
        display_.ditherKindsSet.clear();
        MemoryDc dc;
        EXPECT_NE(PaletteSelect(context, dc.dc()), nullptr) << c.what;
        EXPECT_EQ(display_.ditherKindsSet, c.set) << c.what;
        EXPECT_EQ(display_.ditherKind, c.kindAfter) << c.what;
        // A new context is made for each case, so each is destroyed before the next.
        Destroy(context);
    }
}

TEST_F(LogicalPalette, NoContextNoPalette)
{
    MemoryDc dc;
    // Every entry point takes a null context and does nothing, leaving the stock palette selected.
    EXPECT_EQ(PaletteRealize(nullptr, dc.dc()), 0u);
    EXPECT_EQ(PaletteSelect(nullptr, dc.dc()), nullptr);
    EXPECT_EQ(PaletteDrop(nullptr), nullptr);
    EXPECT_EQ(dc.Current(), dc.stock());
}
