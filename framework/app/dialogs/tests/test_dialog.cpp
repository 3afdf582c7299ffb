// Dialogs built from DLGS, PrIL and sTx#: construction and its refusals, item look-up, the item
// base's hit tests, rollover, tracking, double clicks and messages, the keyboard rules and the
// dialog layers.
#include "dialog_app.h"

#include <cstring>
#include <memory>

namespace dlgtest {
namespace {

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        App()->SetTarget(kLayerId);
        Advance(10000);  // well past any double-click time
        layer.reset(new CDialogLayer(kLayerId, 0, 3, nullptr));
        Log().clear();
    }
    void TearDown() override {
        dialogs.clear();
        layer.reset();
    }
    CTestDialog* Make(long id) {
        dialogs.emplace_back(new CTestDialog(layer.get(), id));
        return dialogs.back().get();
    }
    CTestDialog* Shown() {
        CTestDialog* d = Make(700);
        EXPECT_TRUE(d->IsValid());
        d->ShowAndPaint();
        d->ToFront();
        return d;
    }
    std::unique_ptr<CDialogLayer> layer;
    std::vector<std::unique_ptr<CTestDialog>> dialogs;
};

TEST_F(DialogTest, ItIsCentredWhateverItsStoredCorner) {
    CTestDialog* d = Make(700);
    ASSERT_TRUE(d->IsValid());
    const CiRect desk = App()->VexilDesktop();
    const CiRect& r = d->Destination();
    EXPECT_EQ(r.right - r.left, 264);
    EXPECT_EQ(r.bottom - r.top, 225);
    EXPECT_EQ(r.left, ((desk.right - desk.left) >> 1) - 132);
    EXPECT_EQ(r.top, ((desk.bottom - desk.top) >> 1) - 112);
    RECT w;
    GetWindowRect(d->Window(), &w);
    EXPECT_EQ(w.left, r.left);
    EXPECT_EQ(w.top, r.top);
    EXPECT_EQ(w.right - w.left, 264);
    EXPECT_FALSE(IsWindowVisible(d->Window()));
    EXPECT_EQ(d->Local().right, 264);
    EXPECT_EQ(d->ItemCount(), 16u);
    EXPECT_EQ(layer->Used(), 1u);
}

TEST_F(DialogTest, DamagedResourcesRefuseTheDialog) {
    struct Case {
        long id;
        const char* what;
        int factoryCalls;
    };
    const Case cases[] = {
        {701, "PrIL 20 against DLGS 21 fails before any item", 0},
        {702, "an unknown item type", 2},
        {703, "fewer status rows than items", 0},
        {704, "DLGS counting more rectangles than it holds", 0},
        {705, "a popup whose menu is missing", 1},
        {706, "a rotation item 1073741825 pixels wide", 0},
        {707, "an empty item rectangle", 0},
        {708, "an inverted item rectangle", 0},
        {709, "a window whose width wraps", 0},
        {711, "an item beyond any screen", 0},
        {799, "no resources at all", 0},
    };
    for (const Case& c : cases) {
        CTestDialog* d = Make(c.id);
        EXPECT_FALSE(d->IsValid()) << c.what;
        EXPECT_EQ(d->factoryCalls, c.factoryCalls) << c.what;
    }
    // The items made before a failure stay in the list and go with the dialog.
    EXPECT_NE(dialogs[1]->ItemAt(0), nullptr);
    EXPECT_EQ(dialogs[1]->ItemAt(1), nullptr);
}

TEST_F(DialogTest, ItemsGetTheirRowsRectanglesAndLookUps) {
    CTestDialog* d = Make(700);
    ASSERT_TRUE(d->IsValid());
    // 'null' makes a plain item; item i has status row i, also where its type ignores it.
    CDialogItem* plain = d->ItemAt(2);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(typeid(*plain), typeid(CDialogItem));
    EXPECT_STREQ(plain->GetStatusString(), "Plain %ld %s");
    EXPECT_STREQ(d->ItemAt(0)->GetStatusString(), "Apply the settings");
    EXPECT_STREQ(d->ItemAt(5)->GetStatusString(), "");
    EXPECT_STREQ(d->ItemAt(15)->GetStatusString(), "Second back");
    EXPECT_EQ(d->ItemAt(0)->Location().left, 20);
    EXPECT_EQ(d->ItemAt(0)->Location().bottom, 196);
    EXPECT_EQ(d->ItemAt(7)->Index(), 7u);
    // The base status line prints conversions it has no value for as they stand.
    char line[vx::kStatusLineBytes];
    EXPECT_EQ(plain->ModifyStatusString(line), 0);
    EXPECT_STREQ(line, "Plain %ld %s");

    EXPECT_EQ(d->Item("butn", "  ok"), d->ItemAt(0));
    EXPECT_EQ(d->Item("null", "  ok"), nullptr);
    EXPECT_EQ(d->Item("null", "back"), d->ItemAt(2));  // the first of two
    EXPECT_EQ(d->GetDialogItemByIndex(vx::FourCC("tgbn"), 3), d->ItemAt(3));
    EXPECT_EQ(d->GetDialogItemByIndex(vx::FourCC("butn"), 3), nullptr);
    EXPECT_EQ(d->GetDialogItemByIndex(vx::FourCC("null"), 16), nullptr);
    EXPECT_EQ(d->GetDialogItemByIndex(vx::FourCC("null"), 0xFFFFFFFF), nullptr);
}

TEST_F(DialogTest, EdgeClicksMissAndEmptySpaceReleasedAtOnceStays) {
    CTestDialog* d = Shown();
    const CiRect before = d->Destination();
    // On the left edge of the OK button: no item takes it, and the release within 3 ticks does
    // not drag the window.
    EXPECT_EQ(PressAt(d, 20, 188, {{20, 188, 20, true}}), 1);
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(d->Destination().left, before.left);
    // One pixel inside it is a press.
    PressAt(d, 21, 188, {{21, 188, 20, true}});
    ASSERT_EQ(Log().size(), 3u);
    EXPECT_EQ(Log()[0].message, CPluginAppl::kBeginTrack);
    EXPECT_EQ(Log()[1].message, CPluginAppl::kSelection);
    EXPECT_EQ(Name(Log()[1].identity), "  ok");
    EXPECT_EQ(Name(Log()[1].type), "butn");
    EXPECT_EQ(Log()[2].message, CPluginAppl::kEndTrack);
}

TEST_F(DialogTest, DragEndingOutsideSendsNoSelectionAndClearsTheFocus) {
    CTestDialog* d = Shown();
    CDialogItem* ok = d->Item("butn", "  ok");
    d->SetFocusItem(ok);
    PressAt(d, 30, 188, {{30, 188, 40, true}, {150, 60, 40, true}, {150, 60, 10, false}});
    ASSERT_EQ(Log().size(), 2u);
    EXPECT_EQ(Log()[0].message, CPluginAppl::kBeginTrack);
    EXPECT_EQ(Log()[1].message, CPluginAppl::kEndTrack);
    EXPECT_EQ(d->FocusItem(), nullptr);
    EXPECT_EQ(ok->Status(), 0u);
}

// A drag on another item that ends outside clears the focus item as every clearing does: the
// former focus item is redrawn with a status word of 0, not left looking hot. (Here it takes no
// rollover, so the pointer resting in the window after the drag does not clear it either.)
TEST_F(DialogTest, DragEndingOutsideRedrawsTheFormerFocusItem) {
    CTestDialog* d = Shown();
    CDialogItem* ok = d->Item("butn", "  ok");  // hot: red, green while hot
    ok->SetProperty(CDialogItem::kHover, 0);
    d->SetFocusItem(ok);
    ok->SetStatus(CDialogItem::kStatusHot);
    d->UpdateItem(ok);
    GdiFlush();
    EXPECT_EQ(Pixel(d->Dest(), 32, 188), 0x00FF00u);
    const POINT release = d->Screen(150, 140);  // off every hot item
    SetCursorPos(release.x, release.y);
    PressAt(d, 70, 188, {{70, 188, 40, true}, {150, 140, 40, true}, {150, 140, 10, false}});  // on 'cncl'
    ASSERT_EQ(Log().size(), 2u);
    EXPECT_EQ(Log()[1].message, CPluginAppl::kEndTrack);
    EXPECT_EQ(d->FocusItem(), nullptr);
    EXPECT_EQ(ok->Status(), 0u);
    GdiFlush();
    EXPECT_EQ(Pixel(d->Dest(), 32, 188), 0xFF0000u);
}

TEST_F(DialogTest, RolloverMakesAndClearsTheFocusItem) {
    CTestDialog* d = Shown();
    CDialogItem* hot1 = d->Item("null", "hot1");
    CDialogItem* hot2 = d->Item("null", "hot2");
    POINT p = d->Screen(220, 100);
    EXPECT_EQ(SendPointerMoved(p.x, p.y), 1);
    EXPECT_EQ(d->FocusItem(), hot2);
    EXPECT_EQ(hot2->Status(), CDialogItem::kStatusHot);
    hot2->SetStatus(hot2->Status() | 0x1);  // a bit of the item's own
    p = d->Screen(220, 70);
    SendPointerMoved(p.x, p.y);
    EXPECT_EQ(d->FocusItem(), hot1);
    EXPECT_EQ(hot2->Status(), 0u);  // the whole status word of the former focus item is cleared
    p = d->Screen(220, 100);
    SendPointerMoved(p.x, p.y);
    EXPECT_EQ(d->FocusItem(), hot2);
    // Off the hot items the focus goes; outside the window it is cleared too.
    p = d->Screen(150, 140);
    SendPointerMoved(p.x, p.y);
    EXPECT_EQ(d->FocusItem(), nullptr);
    EXPECT_EQ(hot2->Status(), 0u);
    EXPECT_EQ(hot1->Status(), 0u);
    p = d->Screen(220, 70);
    SendPointerMoved(p.x, p.y);
    EXPECT_EQ(d->FocusItem(), hot1);
    p = d->Screen(-20, -20);
    SendPointerMoved(p.x, p.y);
    EXPECT_EQ(d->FocusItem(), nullptr);
    EXPECT_EQ(hot1->Status(), 0u);
    // A click on a hot item that is not clickable reaches no item (and no message).
    PressAt(d, 220, 70, {{220, 70, 10, true}});
    EXPECT_TRUE(Log().empty());
}

TEST_F(DialogTest, VirtualMouseReleasedBeforeTrackingOnlySelects) {
    CTestDialog* d = Shown();
    EXPECT_EQ(PressAt(d, 220, 160, {{220, 160, 1, false}}), 1);
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].message, CPluginAppl::kSelection);
    EXPECT_EQ(Name(Log()[0].identity), "vmou");
    // Held, it tracks with begin and end and counts as hit wherever the pointer goes.
    Log().clear();
    PressAt(d, 220, 160, {{220, 160, 30, true}, {0, 0, 30, true}});
    ASSERT_EQ(Log().size(), 3u);
    EXPECT_EQ(Log()[1].message, CPluginAppl::kSelection);
}

// The pointer is warped to the screen centre and back to the click, unless the first global
// preference turns warping off.
TEST_F(DialogTest, VirtualMouseWarpsUnlessThePreferenceIsSet) {
    CTestDialog* d = Shown();
    long& noWarp = App()->GetGlobalPrefs()->value[0];
    const long saved = noWarp;
    const POINT click = d->Screen(220, 160);
    for (long pref : {0L, 1L}) {
        noWarp = pref;
        SetCursorPos(3, 4);
        PressAt(d, 220, 160, {{220, 160, 5, true}, {220, 160, 5, true}, {220, 160, 1, false}});
        POINT now;
        GetCursorPos(&now);
        if (pref) {
            EXPECT_EQ(now.x, 3);
            EXPECT_EQ(now.y, 4);
        } else {
            EXPECT_EQ(now.x, click.x);
            EXPECT_EQ(now.y, click.y);
        }
    }
    noWarp = saved;
}

TEST_F(DialogTest, DoubleClickEndsTrackingWhenHandled) {
    CTestDialog* d = Shown();
    auto* item = static_cast<CDoubleClickItem*>(d->Item("dblc", "dblc"));
    PressAt(d, 40, 80, {{40, 80, 30, true}});
    EXPECT_EQ(item->doubleClicks, 0);
    Log().clear();
    // The second press within the double-click time: no tracking, no selection.
    PressAt(d, 40, 80, {{40, 80, 30, true}, {40, 80, 30, false}});
    EXPECT_EQ(item->doubleClicks, 1);
    ASSERT_EQ(Log().size(), 2u);
    EXPECT_EQ(Log()[0].message, CPluginAppl::kBeginTrack);
    EXPECT_EQ(Log()[1].message, CPluginAppl::kEndTrack);
    // An item that does not handle double clicks tracks normally.
    Log().clear();
    PressAt(d, 30, 188, {{30, 188, 20, true}});
    PressAt(d, 30, 188, {{30, 188, 20, true}});
    EXPECT_EQ(Log().size(), 6u);
}

TEST_F(DialogTest, KeysPressOkAndCancel) {
    CTestDialog* d = Shown();
    struct Case {
        long key;
        bool control;
        const char* expected;
    };
    const Case cases[] = {
        {VK_RETURN, false, "  ok"}, {VK_ESCAPE, false, "cncl"}, {0xBE, true, "cncl"},
        {'Q', true, "cncl"},       {'Q', false, nullptr},       {VK_SPACE, false, nullptr},
    };
    for (const Case& c : cases) {
        Log().clear();
        d->Show();
        layer->SetFront(d);
        const unsigned long before = Now();
        long answer = 0;
        Play({Step(At(0, 0), 1, false, [&] {})}, [&] {
            static bool control;
            control = c.control;
            CPDUtils::SetKeyStateProc([](int vk) -> SHORT { return vk == VK_CONTROL && control ? SHORT(0x8000) : 0; });
            answer = SendKeyDown(d, c.key);
            InstallInputSeams();
        });
        if (!c.expected) {
            EXPECT_EQ(answer, 0) << c.key;
            EXPECT_TRUE(Log().empty()) << c.key;
            continue;
        }
        EXPECT_EQ(answer, 1) << c.key;
        ASSERT_EQ(Log().size(), 1u) << c.key;
        EXPECT_EQ(Log()[0].message, CPluginAppl::kSelection);
        EXPECT_EQ(Name(Log()[0].identity), c.expected);
        EXPECT_GE(Now() - before, 117u);  // the 8-tick press (at least 7 whole ticks of 16.7 ms)
        // The pressed status stays; the dialog hid itself.
        EXPECT_EQ(d->GetDialogItem(vx::FourCC("butn"), Log()[0].identity)->Status(), CDialogItem::kStatusPressed);
        EXPECT_FALSE(IsWindowVisible(d->Window()));
    }
}

TEST_F(DialogTest, EscapePressesAHiddenPlainCancelAndKeysFirstItemsGoFirst) {
    CTestDialog* d = Shown();
    auto* keys = static_cast<CKeysItem*>(d->Item("kfst", "keys"));
    keys->takeReturn = true;
    EXPECT_EQ(SendKeyDown(d, VK_RETURN), 1);
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(d->Item("butn", "  ok")->Status(), 0u);
    EXPECT_TRUE(IsWindowVisible(d->Window()));
    keys->takeReturn = false;

    // A plain, invisible 'cncl': the key finds it by identity alone.
    d->Item("butn", "cncl")->SetProperty(0xFFFFFFFF, 0);
    EXPECT_EQ(SendKeyDown(d, VK_ESCAPE), 1);
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Name(Log()[0].identity), "cncl");

    // A dialog that is not in front takes no key.
    Log().clear();
    layer->SetFront(nullptr);
    EXPECT_EQ(SendKeyDown(d, VK_ESCAPE), 0);
    EXPECT_TRUE(Log().empty());
}

TEST_F(DialogTest, SelectionsHideOnlyForOwnOkAndCancelButtons) {
    CTestDialog* d = Shown();
    CAppl::CReceiverData rd(App());
    struct Case {
        unsigned long layerId;
        const char* type;
        const char* identity;
        bool hides;
    };
    const Case cases[] = {
        {kOtherLayerId, "butn", "  ok", false},
        {kLayerId, "popu", "  ok", false},
        {kLayerId, "butn", "name", false},
        {kLayerId, "butn", "cncl", true},
    };
    for (const Case& c : cases) {
        d->Show();
        layer->SetFrontModal(1);
        CUIData ui(static_cast<long>(c.layerId), Code(c.identity), Code(c.type));
        rd.data = reinterpret_cast<char*>(&ui);
        EXPECT_EQ(App()->SendUserInteraction(CPluginAppl::kSelection, rd), 0);
        EXPECT_EQ(!IsWindowVisible(d->Window()), c.hides) << c.type << c.identity;
        EXPECT_EQ(layer->IsModal() == 0, c.hides) << c.type << c.identity;
    }
    layer->SetFrontModal(0);
}

TEST_F(DialogTest, ModalLayersIgnoreBackgroundClicksAndBeepOnToFront) {
    CTestDialog* first = Shown();
    CTestDialog* second = Shown();
    EXPECT_EQ(layer->IsFront(), second);
    layer->SetFrontModal(1);
    const unsigned long beeps = Beeps();
    // A click on the dialog behind: ignored without a beep.
    EXPECT_EQ(PressAt(first, 30, 188, {{30, 188, 10, true}}), 0);
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(Beeps(), beeps);
    EXPECT_EQ(first->ToFront(), 1);
    EXPECT_EQ(Beeps(), beeps + 1);
    EXPECT_EQ(layer->IsFront(), second);
    layer->ToFront(first);
    EXPECT_EQ(Beeps(), beeps + 2);

    // Another plug-in is the target: the click makes this layer the target and beeps for the
    // modal layer; no item is pressed.
    App()->SetTarget(kOtherLayerId);
    EXPECT_EQ(PressAt(second, 30, 188, {{30, 188, 10, true}}), 1);
    EXPECT_EQ(App()->HostEventTarget(), kLayerId);
    EXPECT_EQ(Beeps(), beeps + 3);
    EXPECT_TRUE(Log().empty());

    // Not modal: the first click brings the layer forward, the second presses the item.
    layer->SetFrontModal(0);
    App()->SetTarget(kOtherLayerId);
    EXPECT_EQ(PressAt(first, 30, 188, {{30, 188, 10, true}}), 1);
    EXPECT_EQ(layer->IsFront(), first);
    EXPECT_TRUE(Log().empty());
    PressAt(first, 30, 188, {{30, 188, 10, true}});
    EXPECT_EQ(Log().size(), 3u);
    EXPECT_EQ(Beeps(), beeps + 3);
}

TEST_F(DialogTest, ItemHeartbeatsComeAtMostEveryThreeTicks) {
    CTestDialog* d = Shown();
    auto* item = static_cast<CDoubleClickItem*>(d->Item("dblc", "dblc"));
    item->beats = 0;
    // The dialog's heartbeat entry on every pulse for one virtual second (the clock moves a
    // millisecond per reading): its items beat at most every 3 ticks (50 ms).
    CCFEntryParms pulse(0, 0, 0, 0);
    int passes = 0;
    const unsigned long start = Now();
    while (Now() - start < 1000) {
        CDialog::HBProc(reinterpret_cast<std::intptr_t>(d), &pulse, nullptr);
        ++passes;
    }
    EXPECT_GT(passes, 200);
    EXPECT_GE(item->beats, 15);
    EXPECT_LE(item->beats, 21);
    // A hidden dialog runs none.
    d->Hide();
    item->beats = 0;
    for (int i = 0; i < 200; ++i) CDialog::HBProc(reinterpret_cast<std::intptr_t>(d), &pulse, nullptr);
    EXPECT_EQ(item->beats, 0);
}

}  // namespace
}  // namespace dlgtest
