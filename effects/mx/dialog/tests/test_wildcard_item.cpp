// The options item of the multi-effect dialog: the picture stepper and the colour picker with its
// lit sphere, driven by scripted presses in a dialog on screen.
#include "CWildcardItem.h"
#include "mx_item_fixture.h"

#include <cstring>

namespace mxtest {
namespace {

using dlgtest::Code;

class WildcardTest : public ItemTest {
protected:
    // 'wcrd' as the dialog's list has it: three state pictures, the colour picture (here the
    // test module's 3120) 26 right and 29 down of the item's corner.
    CWildcardItem* Wildcard() {
        return Make<CWildcardItem>(Prop("wild", "wcrd", 0x60100005, {3110, 3111, 3112, 0, 0, 3120, 0, Packed(26, 29)}),
                                   24, 24);
    }
    unsigned long ItemCentreInBackground(CDialogItem* item) {
        const C2iVector c = item->Location().Center();
        return BackgroundAt(c.x, c.y);
    }
};

TEST_F(WildcardTest, PictureStepperStepsOnQuickClicks) {
    CWildcardItem* w = Wildcard();
    ASSERT_TRUE(w->IsValid());
    EXPECT_EQ(2, w->HighestState());
    w->SetState(2);
    EXPECT_EQ(1, Press(w, {Hold(50)}));
    EXPECT_EQ(0, w->State());
    EXPECT_EQ(std::vector<long>({0}), Sent());
    EXPECT_EQ(0, Press(w, {Hold(600)}));  // held: left to the popup beneath
    EXPECT_EQ(0, w->State());
    EXPECT_TRUE(Sent().empty());
    // The stepper's pictures are opaque; its colour stays out of reach.
    EXPECT_EQ(1, w->TrackMask(w->Location().Center()));
    w->SetColour(0x5678 << 16 | 0x1234, 0x9ABC);
    EXPECT_EQ(0, w->Red());
    EXPECT_EQ(0, w->Blue());
    std::strcpy(status, "Options");
    char line[vx::kStatusLineBytes];
    EXPECT_EQ(1, w->ModifyStatusString(line));
    EXPECT_STREQ("Options", line);
}

TEST_F(WildcardTest, PickerTakesColoursAndShowsThem) {
    CWildcardItem* w = Wildcard();
    w->SetMode(Code("pckr"));
    EXPECT_TRUE(w->HasProperty(CDialogItem::kReportX) && w->HasProperty(CDialogItem::kReportY));
    EXPECT_EQ(0, w->TrackMask(w->Location().Center()));
    w->SetColour(0x5678 << 16 | 0x1234, 0x9ABC);
    EXPECT_EQ(0x1234, w->Red());
    EXPECT_EQ(0x5678, w->Green());
    EXPECT_EQ(0x9ABC, w->Blue());
    std::strcpy(status, "%ld, %ld, %ld");
    char line[vx::kStatusLineBytes];
    w->ModifyStatusString(line);
    EXPECT_STREQ("18, 86, 154", line);
    w->SetEnabled(0);
    w->ModifyStatusString(line);
    EXPECT_STREQ("", line);
    EXPECT_EQ(0, Press(w, {Hold(30)}));  // a disabled picker takes no press
    w->SetEnabled(1);
    // Back in stepper mode the motion reports are off again.
    w->SetMode(Code("arcb"));
    EXPECT_FALSE(w->HasProperty(CDialogItem::kReportX) || w->HasProperty(CDialogItem::kReportY));
}

TEST_F(WildcardTest, DraggingPicksTheScreenColourUnderThePointer) {
    CWildcardItem* w = Wildcard();
    w->SetMode(Code("pckr"));
    std::strcpy(status, "%ld, %ld, %ld");
    // A pure red patch on the dialog, away from the colour picture.
    HDC dc = GetDC(dialog->Window());
    RECT patch = {150, 150, 180, 180};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &patch, red);
    DeleteObject(red);
    GdiFlush();
    ReleaseDC(dialog->Window(), dc);
    const POINT to = dialog->Screen(165, 165);
    EXPECT_EQ(1, Press(w, {Hold(10), MoveTo(to.x, to.y), Hold(30)}));
    const std::vector<CUITrackInfo> t = Tracked();
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(0, t.back().value2);       // blue
    EXPECT_EQ(0, t.back().value3);       // green
    EXPECT_EQ(0xFF00, t.back().value4);  // red
    EXPECT_EQ(0xFF00, w->Red());
    char line[vx::kStatusLineBytes];
    w->ModifyStatusString(line);
    EXPECT_STREQ("255, 0, 0", line);
    // The sphere is drawn again in the picked colour once the press is over: red dominates.
    const unsigned long c = ItemCentreInBackground(w);
    EXPECT_GT(CImVector::R_(c), CImVector::G_(c) + 40) << std::hex << c;
}

TEST_F(WildcardTest, WithOptionHeldThePressOnlyRedrawsTheSphere) {
    CWildcardItem* w = Wildcard();
    w->SetMode(Code("pckr"));
    w->SetColour(0x0000 << 16 | 0x0000, 0xFF00);  // blue
    Act option = Hold(30);
    option.option = true;
    EXPECT_EQ(1, Press(w, {option, MoveTo(0, 0), option}));
    EXPECT_TRUE(Tracked().empty());
    EXPECT_EQ(0xFF00, w->Blue());
    const unsigned long c = ItemCentreInBackground(w);
    EXPECT_GT(CImVector::B_(c), CImVector::R_(c) + 40) << std::hex << c;
}

TEST_F(WildcardTest, ColourMessagesOfTheLayerReachThePicker) {
    CWildcardItem* w = Wildcard();
    w->SetMode(Code("pckr"));
    const long layerId = static_cast<long>(dlgtest::kLayerId);
    struct Case {
        long layer;
        const char* type;
        unsigned long flags;
        bool taken;
        bool enabled;
    };
    const Case cases[] = {
        {layerId, "wild", 6, true, true},
        {layerId, "wild", 4, true, false},  // bit 1 clear: disabled
        {static_cast<long>(dlgtest::kOtherLayerId), "wild", 6, false, true},
        {layerId, "armb", 6, false, true},
    };
    long blue = 0x100;
    for (const Case& c : cases) {
        w->EnableItem(1);
        const unsigned short before = w->Blue();
        ++blue;
        CUIData ui(c.layer, Code("wcrd"), Code(c.type), CUITrackInfo(static_cast<long>(c.flags), blue, 0x200, 0x300, 0, nullptr));
        EXPECT_EQ(0, w->HandleUICFTracking(nullptr, &ui));
        EXPECT_EQ(c.taken ? blue : before, w->Blue()) << c.type << " " << c.flags;
        if (c.taken) {
            EXPECT_EQ(0x300, w->Red());
        }
        EXPECT_EQ(c.enabled, w->IsEnabled() != 0) << c.type << " " << c.flags;
    }
}

}  // namespace
}  // namespace mxtest
