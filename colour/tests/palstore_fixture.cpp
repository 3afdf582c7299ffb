/*
 * Prepares each palette store test: a data folder under the test root named in the suite
 * configuration, a custom palette, a spot ink list and a hex catalogue written before any context
 * is made, and a message-box hook that stores each box in g_boxes and answers OK. Boxes and
 * Announcements each drain what piled up since their last call. TearDown destroys the contexts in
 * made_ before the base fixture tears down.
 */
#include "palstore_fixture.h"

#include "palhex.h"

#include "controls/config.h"
#include "controls/msgbox.h"

namespace {

std::vector<Box> g_boxes;

int WINAPI RecordBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    // A null text or caption is stored as an empty string, and returning IDOK makes every box look
    // accepted.
    g_boxes.push_back({owner, text ? text : "", caption ? caption : "", type});
    return IDOK;
}

}  // namespace

const char kSpotInkLines[] =
    "; PANTONE inks of the tests\r\n"
    "P 185 0 91 76 0 \"Red 032\"\r\n"
    "300 10 20 30\r\n"
    "   P 286 100 66 0 2 \"032\"\r\n"
    "P 187 0 100 79 20\r\n"
    "P 190 0 91 76\r\n"
    "1000 1 2 3\r\n"
    "\r\n"
    "P 120 0 4 52 0 \"Yellow-Warm\"\r\n";

ColorSpec Cmyk(int c, int m, int y, int k)
{
    return Spec(COLOR_MODEL_CMYK, c, m, y, k);
}

ColorSpec Pantone(int ink, int tint)
{
    // Ink and tint each go in as their low byte and then the rest: ink 777 becomes 9 and 3, since
    // 777 = 3 × 256 + 9.
    return Spec(COLOR_MODEL_PANTONE, ink & 0xFF, ink >> 8, tint & 0xFF, tint >> 8, COLOR_SOURCE_PANTONE_SPOT);
}

void PaletteStoreTest::SetUp()
{
    ColourTest::SetUp();
    data_ = root_ + "data\\";
    CreateDirectoryA(data_.c_str(), nullptr);
    SetIni("Config", "DataDir", data_.c_str());
    ConfigClose();
    ColourSetLibraryHooks(nullptr);
    g_boxes.clear();
    ControlsSetMessageBox(RecordBox);
    // The palette each context opens first.
    WriteBytes(Custom("velloran.cpl"), CurrentCpl({{Cmyk(1, 2, 3, 4), "first"}}));
    WriteSpotInks(kSpotInkLines);
    WriteHexCatalogue();
}

void PaletteStoreTest::TearDown()
{
    for (ColourContext* c : made_) ColourContextDestroy(c);
    made_.clear();
    PaletteSetFileWriter(nullptr);
    ColourTest::TearDown();
    // Cleared again after the base TearDown so boxes it shows never reach the next test.
    g_boxes.clear();
}

std::vector<Box> PaletteStoreTest::Boxes()
{
    std::vector<Box> got;
    // Swapping leaves g_boxes empty, so the next call returns only later boxes.
    got.swap(g_boxes);
    return got;
}

std::vector<std::string> PaletteStoreTest::BoxTexts()
{
    std::vector<std::string> texts;
    for (const Box& b : Boxes()) texts.push_back(b.text);
    return texts;
}

ColourContext* PaletteStoreTest::Context()
{
    ColourContext* c = NewContext(owner_.hwnd());
    // Boxes and owner messages from creation are dropped so a test counts only its own.
    Boxes();
    owner_.Take();
    return c;
}

int PaletteStoreTest::Announcements()
{
    int n = 0;
    for (const OwnerMessage& m : owner_.Take())
        if (m.message == PALETTE_MSG_CHANGED) {
            EXPECT_EQ(m.wParam, WPARAM(PALETTE_MSG_CHANGED_WPARAM));
            EXPECT_EQ(m.lParam, 0);
            ++n;
        }
    return n;
}

void PaletteStoreTest::WriteSpotInks(const std::string& text)
{
    WriteBytes(Data("velloran.ink"), Text(text));
}

void PaletteStoreTest::WriteHexCatalogue()
{
    WriteBytes(Data("pantone.hex"),
               HexFile(HexRecords({{0, {1, {90, 10, 0, 0, 0, 0}, 233, -13, 107, "Yellow"}},
                                   {4, {5, {0, 0, 0, 0, 60, 40}, 50, 20, -30, ""}},
                                   {9, {0, {0, 0, 0, 100, 0, 0}, 0, 0, 0, "Zero"}}})));
}

std::vector<PaletteEntry> PaletteStoreTest::EntriesOf(ColourContext* c, int t)
{
    std::vector<PaletteEntry> out;
    const int n = PaletteCount(c, t);
    PaletteEntry* e = PaletteLock(c, t);
    // A null lock leaves the result empty, and the unlock runs either way.
    if (e) out.assign(e, e + n);
    PaletteUnlock(c, t);
    return out;
}
