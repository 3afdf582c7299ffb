// Colour contexts in tests: the screen described through the device seam, the library's start and
// stop work recorded, a message-only owner window that records the messages it gets, and a
// display object seen only through what the colour library sets on it.
#ifndef COLOUR_TESTS_CONTEXT_FIXTURE_H
#define COLOUR_TESTS_CONTEXT_FIXTURE_H

#include "cms_fixture.h"

#include "clrcontext.h"

#include <string>
#include <vector>

// What the device seam answers.
struct Screen {
    const char* name;
    int bitsPixel;
    int planes;
    int rasterCaps;
    int sizePalette;
    int technology;
};

extern const Screen kScreen24;           // 24 bits, no palette
extern const Screen kScreen16;
extern const Screen kScreen8Palette;     // 8 bits with RC_PALETTE
extern const Screen kScreen8NoPalette;
extern const Screen kScreen4;            // 4 bits in one plane, no palette
extern const Screen kScreen4Planes;      // 1 bit in 4 planes
extern const Screen kScreen4Palette;     // 4 bits with RC_PALETTE (16 entries)
extern const Screen kScreen3Palette;     // 1 bit in 3 planes, with RC_PALETTE
extern const Screen kScreen1;

// One message the owner window got.
struct OwnerMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool posted;
};

// A message-only window that records every message after its creation.
class OwnerWindow {
public:
    OwnerWindow();
    ~OwnerWindow();
    HWND hwnd() const { return hwnd_; }
    // Dispatches what was posted to it, then answers what it got since the last call.
    std::vector<OwnerMessage> Take();
    // The WM_QUERYNEWPALETTE messages among them.
    int PaletteQueries();

private:
    HWND hwnd_;
};

// A stand-in for the engine's display object: the colour library reaches it only through
// ColourDisplayOps, which these record.
struct DisplayRecord {
    CmsSettings* settings = nullptr;
    HPALETTE systemPalette = nullptr;
    int ditherKind = 0;
    std::vector<int> ditherKindsSet;
};

class ColourTest : public CmsTest {
public:
    // Hooks of the palette store and the ink catalogues, as "name" events.
    static std::vector<std::string>& Events();

protected:
    void SetUp() override;
    void TearDown() override;

    void UseScreen(const Screen& screen);
    // A context on the test's host ini, owned by `owner` (palette type 5); destroyed at the end of
    // the test unless the test destroys it (Destroy).
    ColourContext* NewContext(HWND owner = nullptr);
    void Destroy(ColourContext* context);

    // Installs ColourDisplayOps over a DisplayRecord; returns the display to put in a context.
    GfxDisplay* AttachDisplay(ColourContext* context);

    // The device profiles: monitor red inverted; RGB printer halved as a middle or last profile,
    // blue above 100 outside its gamut; CMYK printer separation halved as the last profile, halved
    // as a middle profile, red above 200 outside its gamut.
    void InstallProfiles(int32_t printerType = 0, uint8_t monitor = 0, uint8_t rgb = 0, uint8_t cmyk = 0);

    std::string hostIni_, custom_;
    DisplayRecord display_;
    std::vector<ColourContext*> made_;
};

#endif
