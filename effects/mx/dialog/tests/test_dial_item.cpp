// The dial item of the multi-effect dialog: arc sliders, the direction dial and the picture
// steppers, driven by scripted presses in a dialog on screen; the painted pictures are checked in
// the dialog's background picture.
#include "CArmDialItem.h"
#include "mx_item_fixture.h"

#include <cstring>

namespace mxtest {
namespace {

using dlgtest::Code;

class DialTest : public ItemTest {
protected:
    // The handle pictures are 3100 (yellow), the steppers' 3110 (red), 3111 (green), 3112 (blue).
    CArmDialItem* Dial(const char* id, unsigned long flags, const char* mode, long span, long w = 16, long h = 16) {
        return Make<CArmDialItem>(Prop("armb", id, flags, {3100, 0, 0, 0, 0, static_cast<long>(Code(mode)), 70,
                                                            Packed(120, 100), span}),
                                  w, h);
    }
    CArmDialItem* Arc(float v) {
        CArmDialItem* d = Dial("inty", 0x5C300002, "arcs", 114);
        d->SetValue(v);
        return d;
    }
    CArmDialItem* Stepper(const char* id, unsigned long flags) {
        CArmDialItem* d =
            Make<CArmDialItem>(Prop("armb", id, flags, {3110, 3111, 3112, 0, 0, static_cast<long>(Code("norm"))}), 24, 16);
        d->SetState(0);
        return d;
    }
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
        CArmDialItem* d = Dial("drct", 0x40300002, c.mode, 114);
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
    EXPECT_EQ(1, Press(d, {Hold(10), Nudge(-5, 0), Hold(20)}));
    EXPECT_FLOAT_EQ(1.0f, d->Value());
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(1, Press(d, {Hold(10), Nudge(4, 0), Hold(20)}));
    EXPECT_EQ(std::vector<long>({990}), Sent());
    // Up raises it again; both axes count.
    Press(d, {Hold(10), Nudge(0, -2), Hold(20), Nudge(-1, 1), Hold(20)});
    EXPECT_EQ(std::vector<long>({995}), Sent());
    // A value whose thousandths truncate to 0 reports 1.
    CArmDialItem* low = Arc(0.0104f);
    Press(low, {Hold(10), Nudge(4, 0), Hold(20)});
    EXPECT_EQ(std::vector<long>({1}), Sent());
    EXPECT_NEAR(0.0004f, low->Value(), 1e-5);
    // Dragged right past 0 it stays at 0, and 1 has been sent already.
    Press(low, {Hold(10), Nudge(30, 0), Hold(20)});
    EXPECT_FLOAT_EQ(0.0f, low->Value());
    EXPECT_TRUE(Sent().empty());
}

TEST_F(DialTest, DirectionDialSendsDegreesClockwiseFromUp) {
    CArmDialItem* d = Dial("drct", 0x40300002, "rdil", 0);
    d->SetValue(0);
    struct Case {
        long dx, dy;
        long degrees;
    };
    const Case cases[] = {{60, 0, 90}, {0, 60, 180}, {-60, 0, 270}, {0, -60, 0}};
    for (const Case& c : cases) {
        const POINT to = dialog->Screen(120 + c.dx, 100 + c.dy);
        Press(d, {Hold(10), MoveTo(to.x, to.y), Hold(20)});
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
    EXPECT_EQ(1, Press(f, {Hold(50)}));
    EXPECT_EQ(0, f->State());  // wrapped round
    EXPECT_EQ(std::vector<long>({0}), Sent());
    Act shifted = Hold(50), released = Hold(20, false);
    shifted.shift = released.shift = true;
    Press(f, {shifted, released});
    EXPECT_EQ(2, f->State());  // back past 0 to the highest
    f->SetState(1);
    EXPECT_EQ(0, Press(f, {Hold(600)}));  // 36 ticks: held, not a click
    EXPECT_EQ(1, f->State());
    EXPECT_TRUE(Sent().empty());

    // 'prvm' (0x60300002): pressed and released over the item.
    CArmDialItem* p = Stepper("prvm", 0x60300002);
    EXPECT_EQ(1, Press(p, {Hold(30)}));
    EXPECT_EQ(1, p->State());
    EXPECT_EQ(std::vector<long>({1}), Sent());
    // Released outside: no step.
    Press(p, {Hold(10), Nudge(100, 100), Hold(20)});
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
    EXPECT_EQ(0, Press(d, {Hold(10), Nudge(-4, 0), Hold(20)}));
    EXPECT_FLOAT_EQ(0.5f, d->Value());
    EXPECT_TRUE(dlgtest::Log().empty());
    EXPECT_EQ(1, d->ModifyStatusString(line));
    EXPECT_STREQ("", line);

    CArmDialItem* r = Dial("drct", 0x40300002, "rdil", 0);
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
}  // namespace mxtest
