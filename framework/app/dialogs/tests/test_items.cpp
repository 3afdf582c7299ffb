// The dialog item classes in a dialog on screen: push buttons, toggle buttons and decorations by
// their pictures, static texts and edit fields, and the popup menu item.
#include "dialog_app.h"

#include "app/dialogs/COffscreen.h"
#include "foundation/CPDPort.h"
#include "foundation/CResourceFile.h"

#include <cstring>

#include <memory>
#include <string>

namespace dlgtest {
namespace {

const unsigned long kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;
const unsigned long kToggleOn = 0xFFFF00, kToggleOff = 0x008080;

class ItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        App()->SetTarget(kLayerId);
        Advance(10000);
        layer.reset(new CDialogLayer(kLayerId, 0, 3, nullptr));
        dialog.reset(new CTestDialog(layer.get(), 700));
        ASSERT_TRUE(dialog->IsValid());
        dialog->ShowAndPaint();
        dialog->ToFront();
        Log().clear();
    }
    void TearDown() override {
        dialog.reset();
        layer.reset();
    }
    unsigned long ColourOf(const CDialogItem* item) const {
        const CiRect& r = item->Location();
        return Pixel(dialog->Dest(), (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // The colour the item draws with this status; kUnchanged when it draws nothing over the
    // grey painted first.
    unsigned long Drawn(CDialogItem* item, unsigned long status) {
        CPDPort port(dialog->Dest());
        RGBColor grey = {0x8080, 0x8080, 0x8080};
        port.EraseRectToColor(item->Location(), &grey);
        GdiFlush();
        const unsigned long before = ColourOf(item);
        item->SetStatus(status);
        EXPECT_EQ(item->HandleUpdate(dialog->Dest()), 1);
        GdiFlush();
        const unsigned long after = ColourOf(item);
        return after == before ? kUnchanged : after;
    }
    static constexpr unsigned long kUnchanged = 0xFF000000;
    std::unique_ptr<CDialogLayer> layer;
    std::unique_ptr<CTestDialog> dialog;
};

TEST_F(ItemTest, PushButtonsShowTheirPicturesByStatus) {
    CDialogItem* ok = dialog->Item("butn", "  ok");    // 0xE0700000, pictures 2110, 2111, 2112
    CDialogItem* cncl = dialog->Item("butn", "cncl");  // 0x40700000, picture 2110 only
    const unsigned long grey = kUnchanged;
    struct Case {
        CDialogItem* item;
        unsigned long status;
        unsigned long colour;
    };
    const Case cases[] = {
        {ok, 0, kRed},
        {ok, CDialogItem::kStatusHot, kGreen},
        {ok, CDialogItem::kStatusHot | CDialogItem::kStatusPressed, kBlue},
        {ok, CDialogItem::kStatusPressed, kBlue},
        {ok, CDialogItem::kStatusMovedX, grey},  // other bits only: nothing drawn
        {cncl, 0, kRed},
        {cncl, CDialogItem::kStatusPressed, kRed},
        {cncl, CDialogItem::kStatusHot, grey},  // no pressed picture was set up
    };
    for (const Case& c : cases)
        EXPECT_EQ(Drawn(c.item, c.status), c.colour) << Name(c.item->Identity()) << " " << std::hex << c.status;
    ok->SetStatus(0);
    cncl->SetStatus(0);

    // A picture whose resource is missing: valid, draws nothing.
    CDialogItemInit init;
    init.dialog = dialog.get();
    init.rect = ok->Location();
    CDialogItem::SItemProperty p = {vx::FourCC("butn"), vx::FourCC("miss"), 0xE0400000, {9999, 9998, 9997}};
    CButtonItem missing(init, &p);
    EXPECT_TRUE(missing.IsValid());
    EXPECT_EQ(Drawn(&missing, 0), grey);
}

TEST_F(ItemTest, PushButtonFollowsThePointerWhilePressed) {
    CDialogItem* ok = dialog->Item("butn", "  ok");
    std::vector<unsigned long> seen;
    const auto sample = [&] { seen.push_back(ColourOf(ok)); };
    const POINT in = dialog->Screen(30, 188), out = dialog->Screen(150, 150);
    Play({Step(At(in.x, in.y), 30, true), Step(At(in.x, in.y), 30, true, sample),
          Step(At(out.x, out.y), 30, true, sample), Step(At(in.x, in.y), 30, true, sample),
          Step(At(in.x, in.y), 30, false, sample)},
         [&] { SendMouseDown(dialog.get(), 30, 188); });
    // Pressed over it: blue (the tracking picture over the pressed one); outside: red again.
    // (Each sample shows what the step before it left.)
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], kBlue);
    EXPECT_EQ(seen[1], kBlue);
    EXPECT_EQ(seen[2], kRed);
    EXPECT_EQ(seen[3], kBlue);
    EXPECT_EQ(ok->Status(), CDialogItem::kStatusHot);  // released inside: it stays the hot item
}

// A popup with pictures shows the hot one while it is the focus item; without a hot picture the
// normal one stays.
TEST_F(ItemTest, PicturePopupsShowTheirHotPicture) {
    CDialogItemInit init;
    init.dialog = dialog.get();
    init.rect = CiRect(150, 20, 166, 44);  // top, left, bottom, right: 24 x 16
    CDialogItem::SItemProperty p = {vx::FourCC("popu"), vx::FourCC("pict"), 0xC0600000,
                                    {0, 0, 500 << 16, 0, 0, 0, 2110, 2111, 0}};
    CPopupMenuItem both(init, &p);
    ASSERT_TRUE(both.IsValid());
    EXPECT_EQ(Drawn(&both, 0), kRed);
    EXPECT_EQ(Drawn(&both, CDialogItem::kStatusHot), kGreen);
    p.value[7] = 0;
    CPopupMenuItem normalOnly(init, &p);
    EXPECT_EQ(Drawn(&normalOnly, CDialogItem::kStatusHot), kRed);
    // An invisible popup draws nothing.
    p.flags = 0x40000000;
    CPopupMenuItem hidden(init, &p);
    EXPECT_EQ(Drawn(&hidden, 0), kUnchanged);
}

TEST_F(ItemTest, TogglesFlipOrTurnOnWhenReleasedOverThem) {
    auto* flip = static_cast<CToggleButtonItem*>(dialog->Item("tgbn", "flip"));
    auto* once = static_cast<CToggleButtonItem*>(dialog->Item("tgbn", "once"));
    EXPECT_FALSE(flip->IsOn());
    EXPECT_FALSE(flip->IsActive());
    EXPECT_EQ(ColourOf(flip), kToggleOff);
    const std::vector<bool> expectedFlip = {true, false, true};
    for (bool state : expectedFlip) {
        Advance(2000);
        PressAt(dialog.get(), 28, 28, {{28, 28, 20, true}});
        EXPECT_EQ(flip->IsOn() != 0, state);
        EXPECT_EQ(flip->IsActive() != 0, state);
        EXPECT_EQ(ColourOf(flip), state ? kToggleOn : kToggleOff);
    }
    for (int i = 0; i < 2; ++i) {
        Advance(2000);
        PressAt(dialog.get(), 58, 28, {{58, 28, 20, true}});
        EXPECT_TRUE(once->IsOn());
    }
    // Released outside: nothing changes.
    Advance(2000);
    PressAt(dialog.get(), 28, 28, {{28, 28, 20, true}, {150, 150, 20, true}});
    EXPECT_TRUE(flip->IsOn());
    EXPECT_EQ(Log().back().message, CPluginAppl::kEndTrack);

    // ActivateItem with the shown state neither draws nor changes on; SetActive draws nothing.
    flip->ActivateItem(1);
    EXPECT_TRUE(flip->IsOn());
    flip->ActivateItem(0);
    EXPECT_TRUE(flip->IsOn());
    EXPECT_FALSE(flip->IsActive());
    EXPECT_EQ(ColourOf(flip), kToggleOff);
    flip->SetActive(1);
    EXPECT_EQ(ColourOf(flip), kToggleOff);
    flip->SetActive(0);
    EXPECT_FALSE(flip->IsOn());
    EXPECT_FALSE(flip->IsActive());
}

TEST_F(ItemTest, StaticTextsReadTheirStyleBlock) {
    auto* stat = static_cast<CStaticTextItem*>(dialog->Item("stxt", "stat"));
    auto* bold = static_cast<CStaticTextItem*>(dialog->Item("stxt", "bold"));
    // (0x00080C00, 21, 1, -1, 0x0000FFFF, 0): 8-point Arial, left, white on black, off-screen.
    EXPECT_EQ(stat->Style().size, 8);
    EXPECT_EQ(stat->Style().font, 21);
    EXPECT_EQ(stat->Style().style, CEditText::kOffscreen);  // 0x0400 cleared
    EXPECT_EQ(stat->AlignmentFlags(), 0x21);
    EXPECT_EQ(stat->Style().text.red, 0xFFFF);
    EXPECT_EQ(stat->Style().text.blue, 0xFFFF);
    EXPECT_EQ(stat->Style().back.red, 0);
    ASSERT_NE(stat->Offscreen(), nullptr);
    // 0x000E8C00: bold, 14 points made 12.
    EXPECT_EQ(bold->Style().size, 12);
    EXPECT_EQ(bold->Style().style, CEditText::kBold | CEditText::kOffscreen);

    const CiRect& r = stat->Location();
    EXPECT_EQ(stat->SetString(reinterpret_cast<const unsigned char*>("WWWWWWWW"), 1), 1);
    GdiFlush();
    int white = 0, black = 0;
    for (long y = r.top; y < r.bottom; ++y)
        for (long x = r.left; x < r.left + 60; ++x) {
            const unsigned long c = Pixel(dialog->Dest(), x, y);
            white += c == 0xFFFFFF;
            black += c == 0x000000;
        }
    EXPECT_GT(white, 10);
    EXPECT_GT(black, 200);
    EXPECT_EQ(Pixel(dialog->Dest(), r.right - 2, r.bottom - 2), 0x000000u);

    // An empty text only erases the rectangle.
    EXPECT_EQ(stat->SetString(reinterpret_cast<const unsigned char*>(""), 1), 1);
    EXPECT_EQ(stat->Length(), 0);
    GdiFlush();
    white = 0;
    for (long y = r.top; y < r.bottom; ++y)
        for (long x = r.left; x < r.left + 60; ++x) white += Pixel(dialog->Dest(), x, y) != 0;
    EXPECT_EQ(white, 0);

    // A copy owns its own text and no buffer: destroying it leaves the original drawing.
    stat->SetString(reinterpret_cast<const unsigned char*>("Kept"), 0);
    {
        CStaticTextItem copy(*stat);
        EXPECT_STREQ(copy.Text(), "Kept");
        copy.SetString(reinterpret_cast<const unsigned char*>("Changed"), 0);
        EXPECT_STREQ(stat->Text(), "Kept");
    }
    EXPECT_TRUE(stat->Offscreen()->IsValid());
    EXPECT_EQ(stat->HandleUpdate(dialog->Dest()), 1);
}

// A static text names its starting text by a stTX id; a missing one leaves the item invalid.
TEST_F(ItemTest, StaticTextsLoadTheirResourceText) {
    CDialogItemInit init;
    init.dialog = dialog.get();
    init.rect = CiRect(150, 20, 170, 120);
    CDialogItem::SItemProperty p = {vx::FourCC("stxt"), vx::FourCC("labl"), 0x00400000,
                                    {0x000C0000, 21, 702 << 16, -1, 0xFFFF, 0}};
    CStaticTextItem loaded(init, &p);
    EXPECT_TRUE(loaded.IsValid());
    EXPECT_STREQ(loaded.Text(), "Loaded label");
    EXPECT_EQ(loaded.Length(), 12);
    EXPECT_EQ(loaded.Offscreen(), nullptr);
    p.value[2] = 703 << 16;
    CStaticTextItem missing(init, &p);
    EXPECT_FALSE(missing.IsValid());
    EXPECT_EQ(missing.Length(), 0);
}

TEST_F(ItemTest, EditFieldsTakeTheirLimitAndPassOkAndCancelKeys) {
    auto* name = static_cast<CEditTextItem*>(dialog->Item("etxt", "name"));
    unsigned char text[64];
    name->GetText(text);
    EXPECT_STREQ(reinterpret_cast<char*>(text), "Preset");
    HWND field = name->Edit().Window();
    ASSERT_TRUE(IsWindow(field));
    EXPECT_EQ(GetParent(field), dialog->Window());
    SetWindowTextA(field, "");
    for (int i = 0; i < 40; ++i) SendMessageA(field, WM_CHAR, 'a' + i % 26, 0);
    EXPECT_EQ(GetWindowTextLengthA(field), 32);
    name->GetText(text);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text)), std::string("abcdefghijklmnopqrstuvwxyzabcde"));

    CAppl::CReceiverData rd(App());
    for (long key : {VK_RETURN, VK_ESCAPE}) {
        rd.keyCode = key;
        EXPECT_EQ(name->HandleKeyDown(&rd), 0) << key;
    }
    for (long key : {long('A'), long(VK_SPACE), long(VK_TAB), 0xBEL}) {
        rd.keyCode = key;
        EXPECT_EQ(name->HandleKeyDown(&rd), 1) << key;
    }
    EXPECT_EQ(name->HandleMouseDown(&rd, C2iVector(150, 30)), 1);
    EXPECT_EQ(name->HandleMouseDown(&rd, C2iVector(100, 30)), 0);

    // A limit of 0 reads an empty text; a copy does not destroy the original's field.
    CEditText none(dialog->Window(), CiRect(0, 0, 20, 50), nullptr, 0);
    ASSERT_TRUE(none.IsValid());
    SetWindowTextA(none.Window(), "text");
    std::memset(text, 'x', sizeof text);
    none.GetText(text);
    EXPECT_EQ(text[0], 0);
    EXPECT_EQ(text[1], 'x');
    {
        CEditTextItem copy(*name);
        EXPECT_EQ(copy.Edit().Window(), field);
    }
    EXPECT_TRUE(IsWindow(field));
}

TEST_F(ItemTest, PopupsOpenInsideTheirInsetAndReportTheChoice) {
    auto* mode = static_cast<CPopupMenuItem*>(dialog->Item("popu", "mode"));  // inset -5
    auto* ins2 = static_cast<CPopupMenuItem*>(dialog->Item("popu", "ins2"));  // inset 2
    const std::string title = mode->Menu().Title();
    // Released without a choice: begin and end track, no tracking, the title as it was.
    PressAt(dialog.get(), 97, 70, {{97, 70, 40, true}, {-200, -50, 60, true}, {-200, -50, 10, false}});
    ASSERT_EQ(Log().size(), 2u);
    EXPECT_EQ(Log()[0].message, CPluginAppl::kBeginTrack);
    EXPECT_EQ(Log()[1].message, CPluginAppl::kEndTrack);
    EXPECT_EQ(mode->Menu().Title(), title);

    // Three pixels outside the location opens the menu; choose "Screen" (the third row).
    Log().clear();
    const POINT at = dialog->Screen(97, 70);
    Play({Step(dlgtest::At(at.x, at.y), 40, true), Step(Row(&mode->Menu(), 2), 80, true),
          Step(Row(&mode->Menu(), 2), 400, false)},
         [&] { SendMouseDown(dialog.get(), 97, 70); });
    ASSERT_EQ(Log().size(), 3u);
    EXPECT_EQ(Log()[1].message, CPluginAppl::kTracking);
    EXPECT_EQ(Name(Log()[1].identity), "mode");
    EXPECT_EQ(Log()[1].info.value1, 6);
    EXPECT_EQ(Log()[1].info.value2, 3);
    EXPECT_EQ(Log()[1].info.value3, 3);
    EXPECT_EQ(Log()[1].info.value4, 500);
    EXPECT_EQ(Log()[1].info.value5, 1);
    EXPECT_EQ(Log()[1].info.text, nullptr);
    EXPECT_STREQ(mode->Menu().Title(), "Screen");
    EXPECT_FALSE(mode->Menu().TitleIsDefault());
    EXPECT_EQ(mode->Status() & CDialogItem::kStatusPressed, 0u);
    char line[vx::kStatusLineBytes];
    EXPECT_EQ(mode->ModifyStatusString(line), 1);
    EXPECT_STREQ(line, "Screen");
    EXPECT_EQ(ins2->ModifyStatusString(line), 1);
    EXPECT_STREQ(line, "Inset");
    // A popup choice does not end the dialog.
    EXPECT_TRUE(IsWindowVisible(dialog->Window()));

    // With an inset of 2 a click one pixel inside the edge misses.
    Log().clear();
    EXPECT_EQ(ins2->HandleMouseDown(nullptr, C2iVector(101, 100)), 0);
    EXPECT_EQ(ins2->HandleMouseDown(nullptr, C2iVector(140, 91)), 0);
    EXPECT_TRUE(Log().empty());

    mode->RestoreDefaultMenuTitle(1);
    EXPECT_EQ(mode->Menu().Title(), title);

    // Another item's report of the same popup identity moves the check mark here.
    CUIData ui(static_cast<long>(kLayerId), vx::FourCC("mode"), vx::FourCC("popu"), CUITrackInfo(6, 4, 0, 0, 0, nullptr));
    EXPECT_EQ(mode->HandleUICFTracking(nullptr, &ui), 0);
    unsigned long checked = 0;
    EXPECT_TRUE(mode->Menu().GetCheckedItem(checked, 1, 32000));
    EXPECT_EQ(mode->Menu().GetIndexItemIdentity(checked), 4);
}

// A preset menu filled from a resource file: one entry per item of the type, in the file's order,
// with the item's id and name; a file that cannot be opened is refused.
TEST_F(ItemTest, PopupsAddTheItemsOfAResourceFile) {
    auto* ins2 = static_cast<CPopupMenuItem*>(dialog->Item("popu", "ins2"));
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    const std::string path = std::string(folder) + "nxdlg-presets-" + std::to_string(GetCurrentProcessId()) + ".nux";
    DeleteFileA(path.c_str());
    FSSpec spec;
    ASSERT_TRUE(vx::MakeSpec(spec, path.c_str()));
    const unsigned long kTxtr = vx::FourCC("Txtr");
    {
        CResourceFile writer(spec);
        ASSERT_EQ(writer.OpenCreate("NUX3", "NXPR", CFile::kReadWrite), 0u);
        const char data[4] = {1, 2, 3, 4};
        unsigned char name[64] = "Marble";
        ASSERT_EQ(writer.Write(data, 4, kTxtr, 130, name, 1), 0u);
        std::memcpy(name, "Clouds\0", 7);
        ASSERT_EQ(writer.Write(data, 4, kTxtr, 128, name, 1), 0u);
        ASSERT_EQ(writer.Write(data, 4, vx::FourCC("Grad"), 5, name, 1), 0u);
        writer.Close();
    }
    const unsigned long before = ins2->Menu().TotalItems();
    CResourceFile file(spec);
    char creator[] = "NUX3";
    EXPECT_EQ(ins2->AddPopupResMenu(&file, static_cast<long>(kTxtr), nullptr, creator), 1);
    ASSERT_EQ(ins2->Menu().TotalItems(), before + 2);
    EXPECT_STREQ(ins2->Menu().GetIndexItemText(before + 1), "Marble");
    EXPECT_EQ(ins2->Menu().GetIndexItemIdentity(before + 1), 130);
    EXPECT_STREQ(ins2->Menu().GetIndexItemText(before + 2), "Clouds");
    EXPECT_EQ(ins2->Menu().GetIndexItemIdentity(before + 2), 128);
    DeleteFileA(path.c_str());

    FSSpec nowhere;
    ASSERT_TRUE(vx::MakeSpec(nowhere, (std::string(folder) + "no-such-folder-nxdlg\\presets.nux").c_str()));
    CResourceFile missing(nowhere);
    EXPECT_EQ(ins2->AddPopupResMenu(&missing, static_cast<long>(kTxtr), nullptr, creator), 0);
    EXPECT_EQ(ins2->Menu().TotalItems(), before + 2);
}

// The framework's own item list 6, the name dialog of a new preset, built by a dialog class that
// makes its item types.
TEST(HubItemList, TheNameDialogBuildsFromTheFrameworkResources) {
    App()->SetTarget(kLayerId);
    CDialogLayer layer(kLayerId, 0, 3, nullptr);
    CTestDialog dialog(&layer, 6);
    ASSERT_TRUE(dialog.IsValid());
    ASSERT_EQ(dialog.ItemCount(), 4u);
    EXPECT_EQ(dialog.Destination().right - dialog.Destination().left, 300);
    EXPECT_NE(dialog.Item("butn", "  ok"), nullptr);
    EXPECT_NE(dialog.Item("butn", "cncl"), nullptr);
    auto* name = static_cast<CEditTextItem*>(dialog.Item("etxt", "name"));
    ASSERT_NE(name, nullptr);
    unsigned char text[64];
    name->GetText(text);
    EXPECT_STREQ(reinterpret_cast<char*>(text), "New Preset");
    EXPECT_EQ(name->Edit().Limit(), 32u);
    CDialogItem* picture = dialog.Item("decr", "stxx");
    ASSERT_NE(picture, nullptr);
    EXPECT_STREQ(dialog.ItemAt(3)->GetStatusString(), "");
    EXPECT_STREQ(dialog.ItemAt(2)->GetStatusString(), "The name of the new preset");
    dialog.ShowAndPaint();
    EXPECT_EQ(Pixel(dialog.Dest(), 30, 40), 0x4060A0u);
    EXPECT_EQ(Pixel(dialog.Dest(), 240, 85), 0x288C3Cu);
}

// Keys typed into the name field of list 6 as the system delivers them: key messages posted to
// the field's own window, translated and dispatched. Letters are the field's and reach no
// dialog; Return, the keypad Enter key and Escape reach the dialog, which presses OK or Cancel, and
// leave nothing in the field. A key the dialog window itself gets is the field's too (it takes
// keys first), so Control-Q does not cancel.
TEST(HubItemList, KeysTypedIntoTheNameFieldReachTheDialog) {
    App()->SetTarget(kLayerId);
    CDialogLayer layer(kLayerId, 0, 3, nullptr);
    CTestDialog dialog(&layer, 6);
    ASSERT_TRUE(dialog.IsValid());
    auto* name = static_cast<CEditTextItem*>(dialog.Item("etxt", "name"));
    ASSERT_NE(name, nullptr);
    const HWND field = name->Edit().Window();
    const auto bringUp = [&] {
        dialog.ShowAndPaint();
        dialog.ToFront();
        dialog.Item("butn", "  ok")->SetStatus(0);
        dialog.Item("butn", "cncl")->SetStatus(0);
        Log().clear();
    };
    const auto type = [&](WPARAM key, bool extended) {
        const LPARAM down = 1 | static_cast<LPARAM>(MapVirtualKeyA(static_cast<UINT>(key), MAPVK_VK_TO_VSC)) << 16 |
                            (extended ? 1L << 24 : 0);
        PostMessageA(field, WM_KEYDOWN, key, down);
        PostMessageA(field, WM_KEYUP, key, down | 0xC0000000L);
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    };
    const auto text = [&] {
        char buffer[64] = {};
        GetWindowTextA(field, buffer, sizeof buffer);
        return std::string(buffer);
    };

    bringUp();
    SetWindowTextA(field, "");
    for (WPARAM key : {WPARAM('N'), WPARAM('E'), WPARAM('W')}) type(key, false);
    EXPECT_EQ(text(), "new");
    EXPECT_TRUE(Log().empty());
    EXPECT_TRUE(IsWindowVisible(dialog.Window()));

    const struct {
        WPARAM key;
        bool extended;
        const char* pressed;
    } cases[] = {{VK_RETURN, false, "  ok"}, {VK_RETURN, true, "  ok"}, {VK_ESCAPE, false, "cncl"}};
    for (const auto& c : cases) {
        bringUp();
        type(c.key, c.extended);
        ASSERT_EQ(Log().size(), 1u) << c.pressed;
        EXPECT_EQ(Log()[0].message, CPluginAppl::kSelection) << c.pressed;
        EXPECT_EQ(Name(Log()[0].type), "butn") << c.pressed;
        EXPECT_EQ(Name(Log()[0].identity), c.pressed);
        EXPECT_EQ(dialog.GetDialogItem(Code("butn"), Code(c.pressed))->Status(), CDialogItem::kStatusPressed) << c.pressed;
        EXPECT_FALSE(IsWindowVisible(dialog.Window())) << c.pressed;
        EXPECT_EQ(text(), "new") << c.pressed;
    }

    bringUp();
    SetModifiers(false, true);
    EXPECT_EQ(SendKeyDown(&dialog, 'Q'), 1);
    EXPECT_EQ(SendKeyDown(&dialog, 0xBE), 1);
    SetModifiers(false, false);
    EXPECT_TRUE(Log().empty());
    EXPECT_TRUE(IsWindowVisible(dialog.Window()));
    EXPECT_EQ(SendKeyDown(&dialog, VK_ESCAPE), 1);
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Name(Log()[0].identity), "cncl");
}

}  // namespace
}  // namespace dlgtest
