// The value items in a dialog on screen with scripted input: the slider with a real scale, the
// spring-loaded slider widgets (wrap, clamp, deflection, double click), the rotation dial (drags,
// snapping, clicks, Control-spins, the disabled look, its beam), the opacity item (clicks through
// the backgrounds, drags, the checkerboard), the apply-mode picker (clicks, drags, its pictures) and
// the effect item (clicks, the popup on a hold, its empty first picture).
#include "dialog_app.h"

#include "app/dialogs/CPickerItems.h"
#include "app/dialogs/CRotationItem.h"
#include "app/dialogs/CSliderItems.h"
#include "app/dialogs/VxValueItems.h"
#include "foundation/CSpoolEnv.h"

#include <memory>
#include <string>

namespace dlgtest {
namespace {

// The pictures of the items live in a spool environment of the tests' own.
CSpoolEnv* Spool() {
    static CSpoolEnv* env = new CSpoolEnv();
    return env;
}

CDialogInit InitWithSpool(CDialogLayer* layer, long id) {
    CDialogInit init = CTestDialog::Init(layer, id);
    init.spoolEnv = Spool();
    return init;
}

class CValueDialog : public CDialog {
public:
    CValueDialog(CDialogLayer* layer, long id) : CDialog(InitWithSpool(layer, id)) {
        if (dialogValid) dialogValid = PrepareDialog();
    }
    CDialogItem* AddDItem(const CDialogItemInit& init, CDialogItem::SItemProperty* p) override {
        CDialogItem* item = Make(init, p);
        if (!item || !item->IsValid()) refused += Name(p->identity) + " ";
        return item;
    }
    CDialogItem* Make(const CDialogItemInit& init, CDialogItem::SItemProperty* p) {
        switch (p->type) {
        case vx::FourCC("sldr"): return new (pool) CSliderItem(init, p);
        case vx::FourCC("swdg"): return new (pool) CSliderWidgetItem(init, p);
        case vx::FourCC("rota"): return new (pool) CRotationItem(init, p);
        case vx::FourCC("popu"):
            if (p->identity == vx::FourCC("opac")) return new (pool) COpacityItem(init, p);
            if (p->identity == vx::FourCC("glue")) return new (pool) CGlueItem(init, p);
            if (p->identity == vx::FourCC("efct")) return new (pool) CEffectItem(init, p);
            return nullptr;
        default: return nullptr;
        }
    }
    void UpdateStatusItem(char* text) override { statusLines.push_back(text ? text : ""); }
    void ShowAndPaint() {
        Show();
        SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
        Repaint(nullptr);
        GdiFlush();
    }
    template <class T> T* Get(const char (&type)[5], const char (&identity)[5]) const {
        return static_cast<T*>(GetDialogItem(vx::FourCC(type), vx::FourCC(identity)));
    }
    HDC Dest() const { return static_cast<HDC>(DrawingDest()); }
    std::vector<std::string> statusLines;
    std::string refused;  // the identities of items that could not be made
};

// A press at a dialog-local point with the pointer's path in dialog-local points.
long Press(CValueDialog* d, long x, long y, const std::vector<LocalStep>& steps,
           const std::vector<std::function<void()>>& hooks = {}) {
    std::vector<Step> script;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        POINT p = {steps[i].x, steps[i].y};
        ClientToScreen(static_cast<HWND>(d->DestWindow()), &p);
        script.emplace_back(At(p.x, p.y), steps[i].ms, steps[i].down, i < hooks.size() ? hooks[i] : nullptr);
    }
    long answer = 0;
    Play(script, [&] { answer = SendMouseDown(d, x, y); });
    return answer;
}

class ValueDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        App()->SetTarget(kLayerId);
        Advance(10000);
        SetModifiers(false, false);
        layer.reset(new CDialogLayer(kLayerId, 0, 3, nullptr));
        dialog.reset(new CValueDialog(layer.get(), 710));
        ASSERT_TRUE(dialog->IsValid()) << dialog->refused;
        ASSERT_EQ(dialog->ItemCount(), 8u);
        for (unsigned long i = 0; i < dialog->ItemCount(); ++i) ASSERT_TRUE(dialog->ItemAt(i)->IsValid()) << i;
        dialog->ShowAndPaint();
        dialog->ToFront();
        Log().clear();
    }
    void TearDown() override {
        SetModifiers(false, false);
        Advance(2000);  // no double click across tests
        dialog.reset();
        layer.reset();
    }
    // The tracking messages of one identity: their values after the flag word.
    std::vector<CUITrackInfo> Tracked(const char (&identity)[5]) const {
        std::vector<CUITrackInfo> out;
        for (const Heard& h : Log())
            if (h.message == CPluginAppl::kTracking && h.identity == vx::FourCC(identity)) {
                EXPECT_EQ(h.info.value1, 6);
                out.push_back(h.info);
            }
        return out;
    }
    std::vector<long> TrackedValues(const char (&identity)[5]) const {
        std::vector<long> v;
        for (const CUITrackInfo& i : Tracked(identity)) v.push_back(i.value2);
        return v;
    }
    unsigned long At(long x, long y) const {
        GdiFlush();
        return Pixel(dialog->Dest(), x, y);
    }
    std::unique_ptr<CDialogLayer> layer;
    std::unique_ptr<CValueDialog> dialog;
};

using V = std::vector<long>;

// Preview images are valid from the first one on, whatever their spool priority.
TEST(ValuePictures, PreviewImagesAreValidWhenMade) {
    for (long priority : {0L, 5L, 0x3FFFFFEFL}) {
        CPreviewImage plain(Spool(), 64, 64, 0, 0, priority);
        CPreviewImage picture(Spool(), 64, 48, 15020, 0, priority);
        EXPECT_TRUE(plain.IsValid()) << priority;
        EXPECT_TRUE(picture.IsValid()) << priority;
        EXPECT_TRUE(plain.GetPreviewNav().IsValid()) << priority;
    }
}

TEST_F(ValueDialogTest, SliderFollowsThePointerThroughItsScale) {
    CSliderItem* size = dialog->Get<CSliderItem>("sldr", "size");  // 0..100, scale 1/10, "Size %.1f"
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->SetValue(25), 25);
    char line[vx::kStatusLineBytes];
    size->ModifyStatusString(line);
    EXPECT_STREQ(line, "Size 2.5");
    EXPECT_FLOAT_EQ(size->GetValueR(), 2.5f);
    size->SetValueR(2.59f);
    EXPECT_EQ(size->GetValue(), 25);
    EXPECT_EQ(size->SetValue(140), 100);
    EXPECT_EQ(size->SetValue(-3), 0);

    // Dragged past its maximum: it stops there and says nothing more.
    size->SetValue(95);
    Press(dialog.get(), 50, 26, {{50, 26, 20, true}, {53, 26, 20, true}, {60, 26, 20, true}, {75, 26, 20, true},
                                 {75, 26, 20, false}});
    EXPECT_EQ(TrackedValues("size"), (V{98, 100}));
    EXPECT_EQ(size->GetValue(), 100);
    ASSERT_FALSE(dialog->statusLines.empty());
    EXPECT_EQ(dialog->statusLines.front(), "Size 9.8");

    // Without a scale the status shows the whole value.
    CSliderItem* step = dialog->Get<CSliderItem>("sldr", "step");
    step->SetValue(7);
    step->ModifyStatusString(line);
    EXPECT_STREQ(line, "Step 7");
    EXPECT_FLOAT_EQ(step->GetValueR(), 7.0f);
}

// Two sliders of one type and identity follow each other through their tracking messages.
TEST_F(ValueDialogTest, SliderFollowsTheTrackingMessagesOfItsTwin) {
    CSliderItem* size = dialog->Get<CSliderItem>("sldr", "size");
    const long layerId = static_cast<long>(kLayerId);
    struct Case {
        long layer;
        const char* identity;
        unsigned long status;
        long flags, value;
        long expected;
        unsigned char enabled;
    };
    const Case cases[] = {
        {layerId, "size", 0, 6, 42, 42, 1},
        {layerId, "size", 0, 8, 17, 17, 0},   // set, invalidated, and the flag word's bit 1 clear: disabled
        {layerId, "step", 0, 6, 99, 17, 1},   // another identity: only the enabled bit is not taken
        {static_cast<long>(kOtherLayerId), "size", 0, 6, 99, 17, 1},
        {layerId, "size", CDialogItem::kStatusPressed, 6, 99, 17, 1},  // being tracked itself
    };
    for (const Case& c : cases) {
        size->SetStatus(c.status);
        size->EnableItem(1);
        CUIData ui(c.layer, Code(c.identity), vx::FourCC("sldr"), CUITrackInfo(c.flags, c.value, 0, 0, 0, nullptr));
        EXPECT_EQ(size->HandleUICFTracking(nullptr, &ui), 0);  // others hear it too
        EXPECT_EQ(size->GetValue(), c.expected) << c.identity << " " << c.flags;
        EXPECT_EQ(size->IsEnabled(), c.enabled) << c.identity << " " << c.flags;
    }
    size->SetStatus(0);
    size->EnableItem(1);
}

// A widget with hover feedback and no button after it in the list shows nothing and does not fail.
TEST_F(ValueDialogTest, SliderWidgetHoverWithoutCompanionButton) {
    CDialogItemInit init;
    init.dialog = dialog.get();
    init.rect = CiRect(60, 140, 76, 188);  // top, left, bottom, right
    init.index = dialog->ItemCount();      // past the end of the list
    CDialogItem::SItemProperty p = {vx::FourCC("swdg"), vx::FourCC("lone"), 0xD0400000, {0, 2132, 0, 2133, 0, 10, 0, 3, 0}};
    CSliderWidgetItem lone(init, &p);
    ASSERT_TRUE(lone.IsValid());
    EXPECT_EQ(lone.DefaultValue(), 3);
    EXPECT_EQ(lone.HandleMouseMove(nullptr, C2iVector(160, 68)), 1);
    EXPECT_EQ(lone.Status(), CDialogItem::kStatusHot);
    EXPECT_EQ(lone.HandleMouseMove(nullptr, C2iVector(100, 68)), 0);
    EXPECT_EQ(lone.Status(), 0u);
}

TEST_F(ValueDialogTest, SliderWidgetWrapsClampsBlendsAndResets) {
    CSliderWidgetItem* turn = dialog->Get<CSliderWidgetItem>("swdg", "turn");  // 0..359, wrap, default 0
    CSliderWidgetItem* lean = dialog->Get<CSliderWidgetItem>("swdg", "lean");  // -100..100, clamp
    ASSERT_TRUE(turn && lean);
    turn->SetValue(358);
    Press(dialog.get(), 44, 68, {{44, 68, 10, true}, {47, 68, 20, true}, {46, 68, 20, true}, {46, 68, 5, false}});
    EXPECT_EQ(TrackedValues("turn"), (V{0, 359}));  // 358 + 3 is the minimum; 0 - 1 the maximum
    EXPECT_EQ(turn->GetValue(), 359);
    // Back at rest it shows its rest picture.
    EXPECT_EQ(At(30, 62), 0x2828A0UL);

    // A second press within the double-click time: the default, once.
    Log().clear();
    Press(dialog.get(), 44, 68, {{44, 68, 5, true}, {47, 68, 5, true}, {47, 68, 5, false}});
    EXPECT_EQ(TrackedValues("turn"), (V{0}));
    EXPECT_EQ(turn->GetValue(), 0);
    Log().clear();
    Press(dialog.get(), 44, 68, {{44, 68, 5, true}, {47, 68, 5, true}, {47, 68, 5, false}});
    EXPECT_TRUE(TrackedValues("turn").empty());  // already the default: nothing

    // Clamping: -50 shows the full-deflection picture blended by 127; at 100 a drag says nothing.
    Advance(2000);
    Log().clear();
    lean->SetValue(-52);
    unsigned long seen = 0;
    Press(dialog.get(), 104, 68, {{104, 68, 10, true}, {106, 68, 20, true}, {106, 68, 20, true}, {106, 68, 5, false}},
          {nullptr, nullptr, [&] { seen = At(90, 62); }});
    EXPECT_EQ(TrackedValues("lean"), (V{-50}));
    CImVector expected(0xFF2828A0UL);
    expected.Blend(127, 0xFFF0C828UL);
    EXPECT_EQ(seen, static_cast<unsigned long>(expected) & 0xFFFFFF);
    Advance(2000);
    Log().clear();
    lean->SetValue(100);
    Press(dialog.get(), 104, 68, {{104, 68, 10, true}, {108, 68, 20, true}, {112, 68, 20, false}});
    EXPECT_TRUE(TrackedValues("lean").empty());
    EXPECT_EQ(lean->GetValue(), 100);
}

// The dial: item at (150, 20), 64 x 64, centre (182, 52).
TEST_F(ValueDialogTest, RotationDialTakesDirectionsByDragClickAndSpin) {
    CRotationItem* dial = dialog->Get<CRotationItem>("rota", "dirn");
    ASSERT_NE(dial, nullptr);
    EXPECT_EQ(dial->GetRotation(), 0);
    Press(dialog.get(), 182, 52,
          {{182, 52, 5, true}, {182, 40, 20, true}, {182, 30, 20, true}, {200, 52, 20, true}, {182, 70, 20, true},
           {182, 70, 5, false}});
    const std::vector<CUITrackInfo> drag = Tracked("dirn");
    ASSERT_EQ(drag.size(), 4u);
    EXPECT_EQ(drag[0].value2, 270);  // up
    EXPECT_EQ(drag[0].value3, 360);  // the first step of a drag
    EXPECT_EQ(drag[1].value2, 270);
    EXPECT_EQ(drag[1].value3, 360);
    EXPECT_EQ(drag[2].value2, 0);  // right
    EXPECT_EQ(drag[2].value3, 270 - 0 + 360);
    EXPECT_EQ(drag[3].value2, 90);  // down
    EXPECT_EQ(dial->GetRotation(), 90);
    EXPECT_EQ(dialog->statusLines.back(), "Angle 90");

    // Shift snaps a pointer 30 degrees above the right to 45 degrees: rotation 315.
    Log().clear();
    SetModifiers(true, false);
    Press(dialog.get(), 182, 52, {{182, 52, 5, true}, {208, 37, 20, true}, {208, 37, 5, false}});
    EXPECT_EQ(TrackedValues("dirn"), (V{315}));

    // Clicks: +1, with Shift +5, wrapping at 360.
    const struct {
        long from;
        bool shift;
        long to;
    } clicks[] = {{359, false, 0}, {357, true, 0}, {10, false, 11}, {10, true, 15}};
    for (const auto& c : clicks) {
        Advance(2000);
        Log().clear();
        SetModifiers(c.shift, false);
        dial->SetRotation(c.from);
        Press(dialog.get(), 182, 52, {{182, 52, 5, false}});
        const std::vector<CUITrackInfo> t = Tracked("dirn");
        ASSERT_EQ(t.size(), 1u) << c.from;
        EXPECT_EQ(t[0].value2, c.to) << c.from;
        EXPECT_EQ(t[0].value3, 1);
    }

    // Control turns it by 2 (Shift: 10) for as long as the button is held.
    for (const long step : {2L, 10L}) {
        Advance(2000);
        Log().clear();
        SetModifiers(step == 10, true);
        dial->SetRotation(350);
        Press(dialog.get(), 182, 52, {{182, 52, 800, true}, {182, 52, 5, false}});  // past the hold time
        const std::vector<long> spun = TrackedValues("dirn");
        ASSERT_GT(spun.size(), 3u) << step;
        long expected = 350;
        for (long v : spun) {
            expected += step;
            if (expected >= 360) expected = 0;
            ASSERT_EQ(v, expected) << step;
        }
    }
    SetModifiers(false, false);

    // Its companion button's begin-track message presses it: a click turns it by 1.
    Advance(2000);
    Log().clear();
    dial->SetRotation(20);
    CUIData other(static_cast<long>(kLayerId), vx::FourCC("xxxx"), vx::FourCC("butn"));
    EXPECT_EQ(dial->HandleUICFBeginTrack(nullptr, &other), 0);
    CUIData button(static_cast<long>(kLayerId), vx::FourCC("dirn"), vx::FourCC("butn"));
    std::vector<Step> click = {Step(dlgtest::At(0, 0), 5, false)};
    long answer = 0;
    Play(click, [&] { answer = dial->HandleUICFBeginTrack(nullptr, &button); });
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(dial->GetRotation(), 21);

    // SetRotation clamps to 0..360 and sends nothing.
    Log().clear();
    dial->SetRotation(-20);
    EXPECT_EQ(dial->GetRotation(), 0);
    dial->SetRotation(400);
    EXPECT_EQ(dial->GetRotation(), 360);
    EXPECT_TRUE(Tracked("dirn").empty());
    // ... and the beam points right: bright on the right edge's middle, dark on the left.
    EXPECT_GT(At(213, 52) & 0xFF, 200u);
    EXPECT_EQ(At(150, 52), 0u);

    // Disabled: presses are ignored, the status is one blank, the picture one flat grey.
    dial->EnableItem(0);
    Press(dialog.get(), 182, 52, {{182, 52, 5, true}, {182, 30, 20, true}, {182, 30, 5, false}});
    EXPECT_TRUE(Tracked("dirn").empty());
    EXPECT_EQ(dial->GetRotation(), 360);
    char line[vx::kStatusLineBytes];
    dial->ModifyStatusString(line);
    EXPECT_STREQ(line, " ");
    for (long y = 21; y < 84; y += 9)
        for (long x = 151; x < 214; x += 9) EXPECT_EQ(At(x, y), 0x535353UL) << x << "," << y;
    dial->EnableItem(1);
}

TEST_F(ValueDialogTest, RotationBeamPixelsFollowTheTable) {
    CRotationItem* dial = dialog->Get<CRotationItem>("rota", "dirn");
    for (const float angle : {0.0f, 1.0f}) {
        ASSERT_EQ(dial->DrawArrowAtAngle(&dial->BeamImage(), angle), 1);
        std::vector<unsigned char> greys(64 * 64);
        vx::BeamGreys(angle, 64, 64, greys.data());
        CImage::CImNavigator nav(&dial->BeamImage());
        long wrong = 0;
        for (unsigned long y = 0; y < 64; ++y)
            for (unsigned long x = 0; x < 64; ++x) {
                const unsigned long g = greys[y * 64 + x];
                if (static_cast<unsigned long>(*nav.AtAbs(x, y)) != 0xFF000000UL + g * 0x010101UL) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << angle;
        // On screen after a redraw.
        dial->HandleUpdate(dialog->Dest());
        EXPECT_EQ(At(150 + 40, 20 + 10) & 0xFF, greys[10 * 64 + 40]) << angle;
    }
    // Angle 1 (57 degrees up from the right) lights the upper right and leaves the lower left dark.
    EXPECT_GT(At(150 + 32 + 10, 20 + 32 - 16) & 0xFF, 100u);
    EXPECT_EQ(At(150 + 10, 20 + 54), 0u);
}

// The opacity item: (20, 100), 64 x 48; the background menu is the hub's CMNU 11.
TEST_F(ValueDialogTest, OpacityStepsBackgroundsAndDragsTheBlend) {
    COpacityItem* opac = dialog->Get<COpacityItem>("popu", "opac");
    ASSERT_NE(opac, nullptr);
    EXPECT_EQ(opac->Menu().TotalItems(), 13u);
    const long csel = static_cast<long>(vx::FourCC("csel"));
    // Without a selection source nothing changes.
    opac->SetOpacityValue(static_cast<long>(vx::FourCC("whit")));
    EXPECT_EQ(opac->GetOpacitySelection(), csel);

    // A click steps to 'blck' and reports (selection, index, menu, checked); Shift steps back.
    Press(dialog.get(), 52, 124, {{52, 124, 5, false}});
    std::vector<CUITrackInfo> t = Tracked("opac");
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].value2, static_cast<long>(vx::FourCC("blck")));
    EXPECT_EQ(t[0].value3, 3);
    EXPECT_EQ(t[0].value5, 1);
    EXPECT_EQ(dialog->statusLines.back(), "Black Only");

    CPreviewImage source(dialog->GetSpoolEnv(), 64, 48, 7003, 0, 0x3FFFFFEF);
    ASSERT_TRUE(source.IsValid());
    opac->SetSelImage(&source);
    opac->SetOpacityValue(csel);
    EXPECT_EQ(opac->GetOpacitySelection(), csel);
    Advance(2000);
    Log().clear();
    SetModifiers(true, false);
    Press(dialog.get(), 52, 124, {{52, 124, 5, false}});
    SetModifiers(false, false);
    t = Tracked("opac");
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].value2, 7005);
    EXPECT_EQ(t[0].value3, 13);

    // Held in place, the menu of backgrounds opens; a choice is reported and shown, and the
    // selection waits for the plug-in's answer.
    Advance(2000);
    Log().clear();
    POINT at = {52, 124};
    ClientToScreen(static_cast<HWND>(dialog->DestWindow()), &at);
    Play({Step(dlgtest::At(at.x, at.y), 700, true), Step(Row(&opac->Menu(), 7), 100, true),
          Step(Row(&opac->Menu(), 7), 20, false)},
         [&] { SendMouseDown(dialog.get(), 52, 124); });
    EXPECT_EQ(TrackedValues("opac"), (V{7000}));
    EXPECT_EQ(dialog->statusLines.back(), "Detail");
    EXPECT_EQ(opac->GetOpacitySelection(), 7005);
    opac->SetOpacityValue(7000);
    EXPECT_EQ(opac->GetOpacitySelection(), 7000);

    // White behind a fully transparent effect: the frame's white inside.
    opac->SetOpacityValue(static_cast<long>(vx::FourCC("whit")));
    opac->SetBlendValue(255);
    EXPECT_GE(At(52, 124), 0xFEFEFEUL);  // white, give or take the multiply's rounding
    EXPECT_EQ(At(20, 100), 0x404040UL);  // the frame's border
    opac->SetBlendValue(900);
    EXPECT_EQ(opac->GetBlendValue(), 255);  // kept a byte
    opac->SetBlendValue(-4);
    EXPECT_EQ(opac->GetBlendValue(), 0);

    // A drag of 40 pixels to the right from blend 20 stops at 0; the reports come as 'comp'.
    Advance(2000);
    Log().clear();
    dialog->statusLines.clear();
    opac->SetBlendValue(20);
    Press(dialog.get(), 30, 124, {{30, 124, 5, true}, {36, 124, 20, true}, {50, 124, 20, true}, {70, 124, 20, true},
                                  {70, 124, 5, false}});
    EXPECT_EQ(TrackedValues("comp"), (V{14, 0}));
    EXPECT_EQ(opac->GetBlendValue(), 0);
    ASSERT_FALSE(dialog->statusLines.empty());
    EXPECT_EQ(dialog->statusLines.back(), "Opacity 100%");
}

TEST_F(ValueDialogTest, OpacityCheckerboardIsExact) {
    CPreviewImage board(dialog->GetSpoolEnv(), 64, 48, 0, 0, 0x3FFFFFEF);
    ASSERT_TRUE(board.IsValid());
    const CImVector first(0xFFFF0000UL), second(0xFF0000FFUL);
    ASSERT_EQ(COpacityItem::Checkerboard(&board, 8, first, second), 1);
    EXPECT_EQ(COpacityItem::Checkerboard(&board, 0, first, second), 0);
    CImage::CImNavigator nav(&board);
    long wrong = 0;
    for (unsigned long y = 0; y < 48; ++y)
        for (unsigned long x = 0; x < 64; ++x) {
            const bool odd = ((x / 8) + (y / 8)) % 2 == 1;
            if (static_cast<unsigned long>(*nav.AtAbs(x, y)) != (odd ? 0xFF0000FFUL : 0xFFFF0000UL)) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(static_cast<unsigned long>(*nav.AtAbs(7, 7)), 0xFFFF0000UL);
    EXPECT_EQ(static_cast<unsigned long>(*nav.AtAbs(8, 0)), 0xFF0000FFUL);
    EXPECT_EQ(static_cast<unsigned long>(*nav.AtAbs(0, 8)), 0xFF0000FFUL);
}

// The apply-mode picker: (100, 100), 64 x 48, the hub's CMNU 10.
TEST_F(ValueDialogTest, ApplyModePickerStepsScrollsAndShowsPictures) {
    CGlueItem* glue = dialog->Get<CGlueItem>("popu", "glue");
    ASSERT_NE(glue, nullptr);
    EXPECT_EQ(glue->ModeCount(), 10);
    EXPECT_EQ(glue->Menu().TotalItems(), 11u);
    glue->SetGlueValue(static_cast<long>(vx::FourCC("scrn")));
    EXPECT_EQ(glue->GetGlueSelection(), 10);
    Press(dialog.get(), 132, 124, {{132, 124, 5, false}});
    std::vector<CUITrackInfo> t = Tracked("glue");
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].value2, static_cast<long>(vx::FourCC("norm")));
    EXPECT_EQ(t[0].value3, 1);
    Advance(2000);
    Log().clear();
    SetModifiers(true, false);
    Press(dialog.get(), 132, 124, {{132, 124, 5, false}});
    SetModifiers(false, false);
    t = Tracked("glue");
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].value2, static_cast<long>(vx::FourCC("scrn")));
    EXPECT_EQ(t[0].value3, 11);

    // A drag of 25 pixels from 'norm' lands on 'rvse' in one step.
    glue->SetGlueValue(static_cast<long>(vx::FourCC("norm")));
    Advance(2000);
    Log().clear();
    Press(dialog.get(), 110, 124, {{110, 124, 5, true}, {116, 124, 20, true}, {135, 124, 20, true},
                                   {135, 124, 5, false}});
    EXPECT_EQ(TrackedValues("glue"), (V{static_cast<long>(vx::FourCC("rvse"))}));
    EXPECT_EQ(glue->GetGlueIdentity(), static_cast<long>(vx::FourCC("rvse")));

    // Held in place, the menu opens; choosing "Difference" makes it the mode.
    Advance(2000);
    Log().clear();
    const POINT at = [&] {
        POINT q = {132, 124};
        ClientToScreen(static_cast<HWND>(dialog->DestWindow()), &q);
        return q;
    }();
    Play({Step(dlgtest::At(at.x, at.y), 700, true), Step(Row(&glue->Menu(), 4), 100, true),
          Step(Row(&glue->Menu(), 4), 20, false)},
         [&] { SendMouseDown(dialog.get(), 132, 124); });
    EXPECT_EQ(glue->GetGlueIdentity(), static_cast<long>(vx::FourCC("diff")));
    EXPECT_EQ(TrackedValues("glue"), (V{static_cast<long>(vx::FourCC("diff"))}));  // the popup's own report

    glue->SetGlueSelection(3, 1);
    EXPECT_EQ(glue->GetGlueIdentity(), static_cast<long>(vx::FourCC("prcd")));
    glue->SetGlueSelection(1, 1);
    glue->SetGlueSelection(2, 1);
    EXPECT_EQ(glue->GetGlueIdentity(), static_cast<long>(vx::FourCC("prcd")));

    // 'mult' shows picture 15008 negated: stored (160, 95, 128), shown (95, 160, 127).
    glue->SetGlueValue(static_cast<long>(vx::FourCC("mult")));
    EXPECT_EQ(glue->GetGlueIdentity(), static_cast<long>(vx::FourCC("mult")));
    EXPECT_EQ(At(100 + 10, 100 + 24), 0x5FA07FUL);
}

// The effect item: (180, 100), 64 x 48, four effects numbered 0 to 3.
TEST_F(ValueDialogTest, EffectItemStepsAndOpensItsPopupOnAHold) {
    CEffectItem* efct = dialog->Get<CEffectItem>("popu", "efct");
    ASSERT_NE(efct, nullptr);
    EXPECT_EQ(efct->EffectCount(), 4);
    // Right after construction: an empty picture.
    efct->HandleUpdate(dialog->Dest());
    EXPECT_EQ(At(212, 124), 0u);

    efct->SetEffectSelection(3);
    EXPECT_EQ(efct->GetEffectIdentity(), 3);
    Press(dialog.get(), 212, 124, {{212, 124, 5, false}});
    std::vector<CUITrackInfo> t = Tracked("efct");
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].value2, 0);
    EXPECT_EQ(t[0].value3, 1);
    EXPECT_EQ(efct->GetEffectIdentity(), 0);
    Log().clear();
    SetModifiers(true, false);
    Press(dialog.get(), 212, 124, {{212, 124, 5, false}});
    SetModifiers(false, false);
    t = Tracked("efct");
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].value2, 3);
    EXPECT_EQ(t[0].value3, 4);
    // Its picture: 15003 negated, (3 x 20, 255 - 60, 128) shown as (195, 60, 127).
    EXPECT_EQ(At(180 + 10, 100 + 40), 0xC33C7FUL);

    // Held past 15 ticks (250 ms): the popup opens; released away from it, nothing changes.
    Log().clear();
    bool open = false;
    Press(dialog.get(), 212, 124, {{212, 124, 300, true}, {212, 124, 50, true}, {400, 400, 50, true},
                                   {400, 400, 20, false}},
          {nullptr, [&] { open = OtherMenuWindow(nullptr) != nullptr; }});
    EXPECT_TRUE(open);
    EXPECT_EQ(efct->GetEffectIdentity(), 3);
    EXPECT_TRUE(Tracked("efct").empty());

    // Selections outside the count wrap into it.
    efct->SetEffectSelection(6);
    EXPECT_EQ(efct->GetEffectIdentity(), 2);
    efct->SetEffectValue(1);
    EXPECT_EQ(efct->GetEffectIdentity(), 1);
}

}  // namespace
}  // namespace dlgtest
