// The palette store and the ink catalogues against files of their own: a data folder and a custom
// folder configured through the suite configuration, fixture files written by the tests, the
// store's own library hooks in place, and every message box recorded instead of shown.
#ifndef COLOUR_TESTS_PALSTORE_FIXTURE_H
#define COLOUR_TESTS_PALSTORE_FIXTURE_H

#include "context_fixture.h"
#include "palette_files.h"

#include "palfile.h"

#include <string>
#include <vector>

// One message box the code asked for.
struct Box {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
};

class PaletteStoreTest : public ColourTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The boxes shown since the last call.
    std::vector<Box> Boxes();
    // The texts of those boxes.
    std::vector<std::string> BoxTexts();

    // A context owned by owner_ (the boxes its creation showed are dropped).
    ColourContext* Context();
    // The palette-change announcements the owner got since the last call.
    int Announcements();

    std::string Data(const std::string& name) const { return data_ + name; }
    std::string Custom(const std::string& name) const { return custom_ + name; }

    // "velloran.ink": the inks of kSpotInkLines.
    void WriteSpotInks(const std::string& text);
    // "pantone.hex" of 2023 records (HexRecords with the fixture's special inks).
    void WriteHexCatalogue();

    // The entries of palette t as (colour, stored name).
    std::vector<PaletteEntry> EntriesOf(ColourContext* c, int t);

    std::string data_;
    OwnerWindow owner_;
};

// "velloran.ink" of the fixture.
extern const char kSpotInkLines[];

// A plain CMYK percent colour, source 5.
ColorSpec Cmyk(int c, int m, int y, int k);
// A PANTONE spot colour: ink and tint.
ColorSpec Pantone(int ink, int tint);

#endif
