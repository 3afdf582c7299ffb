// The preview hole of the multi-effect dialog (see-through test, panning the host's input area,
// preview mode, Option) and the tinted menu button.
#include "CEffectPreviewItem.h"
#include "CMenuButtonItem.h"
#include "mx_item_fixture.h"

namespace mxtest {
namespace {

using dlgtest::Code;

class PreviewTest : public ItemTest {
protected:
    void SetUp() override {
        ItemTest::SetUp();
        event = dlgtest::App()->HostEvent();
        ASSERT_NE(nullptr, event);
        savedProcess = event->processArea;
        savedInput = event->inputArea;
        event->processArea = CiRect(0, 0, 300, 400);
        event->inputArea = CiRect(100, 100, 160, 180);
        // A hole in the background where the preview lies.
        CImVector clear(0, 0, 0, 0);
        background->SetActiveArea(CiRect(30, 30, 70, 90));
        background->SetIVs(&clear);
        background->ResetActiveArea();
    }
    void TearDown() override {
        dlgtest::App()->SuspendCurrentEvent(0);
        event->processArea = savedProcess;
        event->inputArea = savedInput;
        ItemTest::TearDown();
    }
    CEffectPreviewItem* Preview() {
        CEffectPreviewItem* p = Make<CEffectPreviewItem>(Prop("drgn", "drgM", 0x40000000, {}), 80, 60);
        p->SetImages(background.get(), composite.get());
        return p;
    }
    // Presses at a dialog point inside the hole.
    long PressAt(CDialogItem* item, long x, long y, const std::vector<Act>& acts) {
        dlgtest::Log().clear();
        long answer = -1;
        const C2iVector at(x, y);
        Play(dialog->Screen(x, y), acts, [&] { answer = item->HandleMouseDown(nullptr, at); });
        return answer;
    }
    CHostEvent* event = nullptr;
    CiRect savedProcess, savedInput;
};

TEST_F(PreviewTest, OnlyTheSeeThroughPartTakesPresses) {
    CEffectPreviewItem* p = Preview();
    ASSERT_TRUE(p->IsValid());
    EXPECT_EQ(1, p->TrackMask(C2iVector(50, 50)));
    EXPECT_EQ(0, p->TrackMask(C2iVector(25, 25)));  // the opaque-ish frame (alpha 0x40)
    EXPECT_EQ(0, PressAt(p, 25, 25, {Hold(30)}));
    EXPECT_EQ(0, p->PanFlags());
    EXPECT_EQ(0, PressAt(p, 10, 10, {Hold(30)}));  // outside the item
}

TEST_F(PreviewTest, PansMoveTheInputAreaAndStopAtTheEdges) {
    CEffectPreviewItem* p = Preview();
    struct Case {
        long dx, dy;
        CiRect expected;  // top, left, bottom, right
    };
    const Case cases[] = {
        {10, 5, CiRect(105, 110, 165, 190)},
        {500, 0, CiRect(100, 320, 160, 400)},   // stops with its right edge on the process area's
        {-500, -500, CiRect(0, 0, 60, 80)},     // stops at 0
        {0, 400, CiRect(240, 100, 300, 180)},   // and on the bottom edge
    };
    for (const Case& c : cases) {
        event->inputArea = CiRect(100, 100, 160, 180);
        dlgtest::App()->SuspendCurrentEvent(0);
        EXPECT_EQ(1, PressAt(p, 50, 50, {Hold(10), Nudge(c.dx, c.dy), Hold(20)}));
        const CiRect& r = event->inputArea;
        EXPECT_EQ(c.expected.top, r.top) << c.dx << "," << c.dy;
        EXPECT_EQ(c.expected.left, r.left) << c.dx << "," << c.dy;
        EXPECT_EQ(c.expected.bottom, r.bottom) << c.dx << "," << c.dy;
        EXPECT_EQ(c.expected.right, r.right) << c.dx << "," << c.dy;
        // The event is suspended so that the host delivers the new area; the pan goes on.
        EXPECT_EQ(1, dlgtest::App()->IsSuspended());
        EXPECT_EQ(1, dlgtest::App()->ReturnToHost());
        EXPECT_EQ(CEffectPreviewItem::kAnchorTaken, p->PanFlags() & CEffectPreviewItem::kAnchorTaken);
        // The pointer was put at the halved right and bottom of the item rectangle.
        const POINT centre = dialog->Screen(p->Location().right >> 1, p->Location().bottom >> 1);
        EXPECT_EQ(centre.x, p->Anchor().x);
        EXPECT_EQ(centre.y, p->Anchor().y);
        // Released: the pan ends and the event is no longer suspended.
        EXPECT_EQ(1, PressAt(p, 50, 50, {Hold(5, false)}));
        EXPECT_EQ(0, p->PanFlags());
        EXPECT_EQ(0, dlgtest::App()->IsSuspended());
    }
}

TEST_F(PreviewTest, OptionEndsThePanAndPreviewModeOnlyReports) {
    CEffectPreviewItem* p = Preview();
    Act option = Nudge(30, 0, 30);
    option.option = true;
    EXPECT_EQ(1, PressAt(p, 50, 50, {option}));
    EXPECT_EQ(0, dlgtest::App()->IsSuspended());
    EXPECT_EQ(0, p->PanFlags());
    EXPECT_EQ(100, event->inputArea.left);

    p->SetPreviewMode(1);
    EXPECT_EQ(1, PressAt(p, 50, 50, {Hold(10), Nudge(30, 0), Hold(20)}));
    const std::vector<CUITrackInfo> t = Tracked();
    ASSERT_EQ(1u, t.size());
    EXPECT_EQ(0, t[0].value2);
    EXPECT_EQ(0, t[0].value3);
    EXPECT_EQ(100, event->inputArea.left);
    EXPECT_EQ(0, dlgtest::App()->IsSuspended());
}

TEST_F(ItemTest, MenuButtonsDrawTheirStateOnce) {
    // 'norm' untinted, 'hilt' through a red duotone, 'selc' through a green one.
    CMenuButtonItem* b = Make<CMenuButtonItem>(Prop("mbtn", "menu", 0x80000000, {0, 0x00FF0000, 0x0000FF00}), 24, 16);
    CPreviewImage base(Env(), 24, 16, 0, 0, 0), working(Env(), 24, 16, 0, 0, 0);
    ASSERT_TRUE(base.IsValid() && working.IsValid());
    CImVector mid(0xFF, 0x60, 0x80, 0xA0);  // opaque; the duotones are read at its green byte
    base.SetIVs(&mid);
    b->SetImages(background.get(), &base, &working);
    EXPECT_EQ(1, b->TrackMask(b->Location().Center()));
    const C2iVector c = b->Location().Center();
    b->SetStatus(CDialogItem::kStatusHot);
    b->HandleUpdate(nullptr);
    EXPECT_EQ(Code("hilt"), b->DrawnState());
    const unsigned long hilt = BackgroundAt(c.x, c.y);
    EXPECT_GT(CImVector::R_(hilt), CImVector::G_(hilt));
    // Drawing the same state again leaves the background alone.
    CImVector grey(0xFF, 0x80, 0x80, 0x81);
    background->SetIVs(&grey);
    b->HandleUpdate(nullptr);
    EXPECT_EQ(0xFF808081UL, BackgroundAt(c.x, c.y));
    b->SetStatus(CDialogItem::kStatusHot | CDialogItem::kStatusPressed);
    b->HandleUpdate(nullptr);
    EXPECT_EQ(Code("selc"), b->DrawnState());
    const unsigned long selc = BackgroundAt(c.x, c.y);
    EXPECT_GT(CImVector::G_(selc), CImVector::R_(selc));
    b->SetStatus(0);
    b->HandleUpdate(nullptr);
    EXPECT_EQ(Code("norm"), b->DrawnState());
    EXPECT_EQ(0x6080A0UL, BackgroundAt(c.x, c.y) & 0xFFFFFF);  // untinted
    b->SetStatus(CDialogItem::kStatusMovedX);  // any other status draws nothing
    background->SetIVs(&grey);
    b->HandleUpdate(nullptr);
    EXPECT_EQ(0xFF808081UL, BackgroundAt(c.x, c.y));
}

}  // namespace
}  // namespace mxtest
