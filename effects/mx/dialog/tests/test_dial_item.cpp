// The dial item of the multi-effect dialog: arc sliders, the direction dial and the picture
// steppers, driven by scripted presses in a dialog on screen; the painted pictures are checked in
// the dialog's background picture.
#include "CArmDialItem.h"
#include "dialog_app.h"
#include "mx_item_script.h"

#include "foundation/CMemPool.h"
#include "foundation/CSpoolEnv.h"
#include "foundation/CWindowsEnv.h"

#include <cstring>
#include <memory>
#include <string>

namespace {

using dlgtest::Code;

HMODULE gArt = nullptr;
CSpoolEnv* gEnv = nullptr;

// Made once the application's pools exist (the environments of the test files come up in no
// fixed order).
CSpoolEnv* Env() {
    if (!gEnv) gEnv = new CSpoolEnv();
    return gEnv;
}

class ArtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        gArt = LoadLibraryA("mxdlg.dll");
        ASSERT_NE(nullptr, gArt);
        ASSERT_EQ(1, CWindowsEnv::AddResReference(reinterpret_cast<std::intptr_t>(gArt)));
    }
    void TearDown() override {
        delete gEnv;
        gEnv = nullptr;
        CWindowsEnv::RemoveResReference(reinterpret_cast<std::intptr_t>(gArt));
        FreeLibrary(gArt);
    }
};
::testing::Environment* const gArtEnvironment = ::testing::AddGlobalTestEnvironment(new ArtEnvironment);

// A dialog (the test resources' 700) whose items draw into pictures of a spool environment.
class CMxTestDialog : public CDialog {
public:
    static CDialogInit Init(CDialogLayer* layer) {
        CDialogInit init;
        init.application = dlgtest::App();
        init.layer = layer;
        init.resourceId = 700;
        init.spoolEnv = Env();
        return init;
    }
    explicit CMxTestDialog(CDialogLayer* layer) : CDialog(Init(layer)) {
        if (dialogValid) dialogValid = PrepareDialog();
    }
    // The list's own items are plain ones: the tests place their dials themselves.
    CDialogItem* AddDItem(const CDialogItemInit& init, CDialogItem::SItemProperty* p) override {
        return new (pool) CDialogItem(init, p);
    }
    void ShowAndPaint() {
        Show();
        SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
        Repaint(nullptr);
        GdiFlush();
    }
    POINT Screen(long x, long y) const {
        POINT p = {x, y};
        ClientToScreen(window, &p);
        return p;
    }
    HWND Window() const { return window; }
};

const unsigned long kTracking = CPluginAppl::kTracking;

CDialogItem::SItemProperty Prop(const char* identity, unsigned long flags, std::initializer_list<long> values) {
    CDialogItem::SItemProperty p;
    std::memset(&p, 0, sizeof p);
    p.type = Code("armb");
    p.identity = Code(identity);
    p.flags = flags;
    long k = 0;
    for (long v : values) p.value[k++] = v;
    return p;
}
long Centre(long x, long y) { return x << 16 | (y & 0xFFFF); }

class DialTest : public ::testing::Test {
protected:
    void SetUp() override {
        dlgtest::App()->SetTarget(dlgtest::kLayerId);
        dlgtest::Advance(10000);
        layer.reset(new CDialogLayer(dlgtest::kLayerId, 0, 3, nullptr));
        dialog.reset(new CMxTestDialog(layer.get()));
        ASSERT_TRUE(dialog->IsValid());
        dialog->ShowAndPaint();
        dialog->ToFront();
        RECT r;
        GetClientRect(dialog->Window(), &r);
        CSpoolEnv* env = dialog->GetSpoolEnv();
        for (auto* im : {&background, &screen, &composite}) {
            im->reset(new CPreviewImage(env, static_cast<unsigned long>(r.right), static_cast<unsigned long>(r.bottom),
                                        0, 0, 0));
            ASSERT_TRUE((*im)->IsValid());
        }
        CImVector grey(0x40, 0x80, 0x80, 0x80);  // see-through where nothing is painted
        background->SetIVs(&grey);
        CImVector black(0xFF, 0, 0, 0);
        screen->SetIVs(&black);
        dlgtest::Log().clear();
    }
    void TearDown() override {
        items.clear();
        dialog.reset();
        layer.reset();
    }
    // A dial of the given size at a place; the handle pictures are 3100 (yellow), the steppers'
    // 3110 (red), 3111 (green), 3112 (blue).
    CArmDialItem* Make(CDialogItem::SItemProperty p, long w, long h) {
        CDialogItemInit init;
        init.dialog = dialog.get();
        init.rect = CiRect(20, 20, 20 + h, 20 + w);
        init.size = C2iVector(w, h);
        CArmDialItem* item = new (static_cast<CMemPool*>(nullptr)) CArmDialItem(init, &p);
        items.emplace_back(item);
        item->SetImages(background.get(), screen.get(), composite.get());
        item->SetStatusStrings(status, nullptr, nullptr);
        item->MakeVisible(1);
        item->SaveBackground();  // what the dialog does once its pictures are ready
        return item;
    }
    CArmDialItem* Arc(float v) {
        CArmDialItem* d = Make(Prop("inty", 0x5C300002, {3100, 0, 0, 0, 0, static_cast<long>(Code("arcs")), 70,
                                                         Centre(120, 100), 114}),
                               16, 16);
        d->SetValue(v);
        return d;
    }
    CArmDialItem* Stepper(const char* id, unsigned long flags) {
        CArmDialItem* d = Make(Prop(id, flags, {3110, 3111, 3112, 0, 0, static_cast<long>(Code("norm"))}), 24, 16);
        d->SetState(0);
        return d;
    }
    POINT ScreenOf(const C2iVector& p) const { return dialog->Screen(p.x, p.y); }
    // Presses the item at its centre while the script plays; the answer of its mouse-down.
    long Press(CArmDialItem* item, const std::vector<mxtest::Act>& acts) {
        dlgtest::Log().clear();
        const C2iVector c = item->Location().Center();
        long answer = -1;
        mxtest::Play(ScreenOf(c), acts, [&] { answer = item->HandleMouseDown(nullptr, c); });
        return answer;
    }
    // The values sent with tracking messages, in order.
    static std::vector<long> Sent() {
        std::vector<long> v;
        for (const dlgtest::Heard& h : dlgtest::Log())
            if (h.message == kTracking) {
                EXPECT_EQ(6, h.info.value1);
                v.push_back(h.info.value2);
            }
        return v;
    }
    unsigned long BackgroundAt(long x, long y) {
        CImage::CImNavigator n(background.get(), 0);
        return n.AtAbs(static_cast<unsigned long>(x), static_cast<unsigned long>(y))->Get();
    }

    char status[80] = "";
    std::unique_ptr<CDialogLayer> layer;
    std::unique_ptr<CMxTestDialog> dialog;
    std::unique_ptr<CPreviewImage> background, screen, composite;
    std::vector<std::unique_ptr<CArmDialItem>> items;
};

TEST_F(DialTest, HandlesSitOnTheirArcAndCircle) {
    struct Case {
        const char* mode;
        float value;
        long x, y;  // centre of the handle
    };
    // R 70 around (120, 100); the arc spans 114 degrees.
    const Case cases[] = {
        {"arcs", 0, 120, 170},                  // straight below the centre
        {"arcs", 90.0f / 114, 50, 100},         // a quarter turn clockwise: left of the centre
        {"rdil", 0, 120, 30},                   // straight up
        {"rdil", 0.5f, 190, 100},               // right
        {"rdil", -0.5f, 50, 100},               // left
    };
    for (const Case& c : cases) {
        CArmDialItem* d = Make(Prop("drct", 0x40300002, {3100, 0, 0, 0, 0, static_cast<long>(Code(c.mode)), 70,
                                                         Centre(120, 100), 114}),
                               16, 16);
        d->SetValue(c.value);
        const CiRect& r = d->Location();
        EXPECT_EQ(16, r.Width());
        EXPECT_NEAR(c.x, r.left + 8, 1) << c.mode << " " << c.value;
        EXPECT_NEAR(c.y, r.top + 8, 1) << c.mode << " " << c.value;
        // The handle is painted into the background at its place, opaque.
        EXPECT_EQ(0xFF000000UL, BackgroundAt(r.left + 8, r.top + 8) & 0xFF000000UL);
        items.pop_back();
    }
}

TEST_F(DialTest, ArcSliderFollowsRelativeMotion) {
    // At 1 a drag further left keeps 1 and reports nothing; 4 pixels right send 990.
    CArmDialItem* d = Arc(1);
    EXPECT_EQ(1, Press(d, {mxtest::Hold(10), mxtest::Nudge(-5, 0), mxtest::Hold(20)}));
    EXPECT_FLOAT_EQ(1.0f, d->Value());
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(1, Press(d, {mxtest::Hold(10), mxtest::Nudge(4, 0), mxtest::Hold(20)}));
    EXPECT_EQ(std::vector<long>({990}), Sent());
    // Up raises it again; both axes count.
    Press(d, {mxtest::Hold(10), mxtest::Nudge(0, -2), mxtest::Hold(20), mxtest::Nudge(-1, 1), mxtest::Hold(20)});
    EXPECT_EQ(std::vector<long>({995}), Sent());
    // A value whose thousandths truncate to 0 reports 1.
    CArmDialItem* low = Arc(0.0104f);
    Press(low, {mxtest::Hold(10), mxtest::Nudge(4, 0), mxtest::Hold(20)});
    EXPECT_EQ(std::vector<long>({1}), Sent());
    EXPECT_NEAR(0.0004f, low->Value(), 1e-5);
    // Dragged right past 0 it stays at 0, and 1 has been sent already.
    Press(low, {mxtest::Hold(10), mxtest::Nudge(30, 0), mxtest::Hold(20)});
    EXPECT_FLOAT_EQ(0.0f, low->Value());
    EXPECT_TRUE(Sent().empty());
}

TEST_F(DialTest, DirectionDialSendsDegreesClockwiseFromUp) {
    CArmDialItem* d = Make(Prop("drct", 0x40300002, {3100, 0, 0, 0, 0, static_cast<long>(Code("rdil")), 70,
                                                     Centre(120, 100), 0}),
                           16, 16);
    d->SetValue(0);
    struct Case {
        long dx, dy;
        long degrees;
    };
    const Case cases[] = {{60, 0, 90}, {0, 60, 180}, {-60, 0, 270}, {0, -60, 0}};
    for (const Case& c : cases) {
        const POINT to = dialog->Screen(120 + c.dx, 100 + c.dy);
        Press(d, {mxtest::Hold(10), mxtest::MoveTo(to.x, to.y), mxtest::Hold(20)});
        const std::vector<long> sent = Sent();
        ASSERT_FALSE(sent.empty()) << c.degrees;
        EXPECT_EQ(c.degrees, sent.back());
        // The handle follows the pointer round the circle.
        EXPECT_NEAR(120 + c.dx * 70 / 60, d->Location().left + 8, 1) << c.degrees;
        EXPECT_NEAR(100 + c.dy * 70 / 60, d->Location().top + 8, 1) << c.degrees;
    }
}

TEST_F(DialTest, SteppersStepOnClicksOnly) {
    // 'fmod' (0x60800005): a press is a click when released within 20 ticks.
    CArmDialItem* f = Stepper("fmod", 0x60800005);
    EXPECT_EQ(2, f->HighestState());
    f->SetState(2);
    EXPECT_EQ(1, Press(f, {mxtest::Hold(50)}));
    EXPECT_EQ(0, f->State());  // wrapped round
    EXPECT_EQ(std::vector<long>({0}), Sent());
    mxtest::Act shifted = mxtest::Hold(50), released = mxtest::Hold(20, false);
    shifted.shift = released.shift = true;
    Press(f, {shifted, released});
    EXPECT_EQ(2, f->State());  // back past 0 to the highest
    f->SetState(1);
    EXPECT_EQ(0, Press(f, {mxtest::Hold(600)}));  // 36 ticks: held, not a click
    EXPECT_EQ(1, f->State());
    EXPECT_TRUE(Sent().empty());

    // 'prvm' (0x60300002): pressed and released over the item.
    CArmDialItem* p = Stepper("prvm", 0x60300002);
    EXPECT_EQ(1, Press(p, {mxtest::Hold(30)}));
    EXPECT_EQ(1, p->State());
    EXPECT_EQ(std::vector<long>({1}), Sent());
    // Released outside: no step.
    Press(p, {mxtest::Hold(10), mxtest::Nudge(100, 100), mxtest::Hold(20)});
    EXPECT_EQ(1, p->State());
    EXPECT_TRUE(Sent().empty());

    // The state's picture is painted into the background (0x60300002 copies colours).
    const CiRect& r = p->Location();
    EXPECT_EQ(0x00FF00UL, BackgroundAt(r.left + 5, r.top + 5) & 0xFFFFFF);
}

TEST_F(DialTest, StateRangeStopsAtTheLastPicture) {
    CArmDialItem* f = Stepper("chop", 0x60800005);
    f->SetStateRange(3, 1);
    EXPECT_EQ(2, f->HighestState());
    f->SetStateRange(1, 1);
    f->SetState(2);
    EXPECT_EQ(0, f->State());
    f->SetState(-1);
    EXPECT_EQ(1, f->State());
}

TEST_F(DialTest, DisabledDialsIgnorePressesAndShowNoStatus) {
    CArmDialItem* d = Arc(0.5f);
    std::strcpy(status, "Intensity %ld%%");
    char line[vx::kStatusLineBytes];
    EXPECT_EQ(1, d->ModifyStatusString(line));
    EXPECT_STREQ("Intensity 50%", line);
    d->SetEnabled(0);
    EXPECT_EQ(0, Press(d, {mxtest::Hold(10), mxtest::Nudge(-4, 0), mxtest::Hold(20)}));
    EXPECT_FLOAT_EQ(0.5f, d->Value());
    EXPECT_TRUE(dlgtest::Log().empty());
    EXPECT_EQ(1, d->ModifyStatusString(line));
    EXPECT_STREQ("", line);

    CArmDialItem* r = Make(Prop("drct", 0x40300002, {3100, 0, 0, 0, 0, static_cast<long>(Code("rdil")), 70,
                                                     Centre(120, 100), 0}),
                           16, 16);
    std::strcpy(status, "Direction %ld\xB0");
    r->SetRawValue(-0.5f);
    r->ModifyStatusString(line);
    EXPECT_STREQ("Direction 270\xB0", line);
    CArmDialItem* s = Stepper("rset", 0x60300002);
    std::strcpy(status, "Reset %ld");
    s->ModifyStatusString(line);
    EXPECT_STREQ("Reset %ld", line);  // steppers print their text as it stands
}

TEST(DialCompositeTest, PicturesLieOverTheTargetByTheirAlpha) {
    CImage target(Env(), 4, 1), picture(Env(), 4, 1);
    ASSERT_TRUE(target.IsValid() && picture.IsValid());
    const unsigned long t[4] = {0x10203040, 0x80C0C0C0, 0xFF101010, 0x20000000};
    const unsigned long p[4] = {0x00FFFFFF, 0xFF112233, 0x80F01000, 0x40FF0000};
    {
        CImage::CImNavigator tn(&target, 1), pn(&picture, 1);
        for (unsigned long i = 0; i < 4; ++i) {
            *tn.AtAbs(i, 0) = t[i];
            *pn.AtAbs(i, 0) = p[i];
        }
    }
    ASSERT_EQ(1, CArmDialItem::CompositeOver(&target, &picture));
    CImage::CImNavigator tn(&target, 0);
    EXPECT_EQ(0x10203040UL, tn.AtAbs(0, 0)->Get());  // alpha 0 leaves the target
    EXPECT_EQ(0xFF112233UL, tn.AtAbs(1, 0)->Get());  // 255 copies
    // 128 over 0x101010: r 0x10 + (128 * 0xE0 >> 8) = 0x80; g stays; b 0x10 + (128 * -0x10 >> 8) = 8;
    // alpha 0x80 is below 0xFF: the target keeps its alpha.
    EXPECT_EQ(0xFF801008UL, tn.AtAbs(2, 0)->Get());
    // 0x40 over alpha 0x20 and black: red 0x3F, alpha made opaque.
    EXPECT_EQ(0xFF3F0000UL, tn.AtAbs(3, 0)->Get());
}

}  // namespace
