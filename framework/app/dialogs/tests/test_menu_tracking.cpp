// Menus tracked under a scripted pointer: press, moves, rests and release replayed through the
// button, cursor and clock seams. Choices, what chooses nothing, check marks, the empty menu,
// submenus loaded on demand and owned, closing a submenu by resting in the parent, scrolling, the
// highlight and the arrows read back from the menu window.
#include <gtest/gtest.h>

#include "app/dialogs/CMenu.h"
#include "foundation/CPDUtils.h"
#include "dialog_fixture.h"

#include <memory>
#include <string>

using namespace dlgtest;

namespace {

// The default click point for every tracked menu.
const long kX = 400, kY = 300;  // the click

std::unique_ptr<CMenu> Load(long id) { return std::unique_ptr<CMenu>(new CMenu(CMenuInit(nullptr, Parent(), id))); }

// Play replays the steps through the pointer and clock seams while Select runs; result starts at 2
// so a Select that never ran shows up as neither 1, a choice, nor 0, no choice.
unsigned char Track(CMenu& m, const std::vector<Step>& steps, long x = kX, long y = kY, CRegion* region = nullptr) {
    unsigned char result = 2;
    Play(steps, [&] { result = m.Select(Parent(), static_cast<unsigned long>(x), static_cast<unsigned long>(y), 0, region); });
    return result;
}

TEST(MenuTracking, ChoosesTheRowUnderTheRelease) {
    auto m = Load(500);
    ASSERT_TRUE(m->IsValid());
    // Steps hold a target, a duration, whether the button is still held and an optional callback;
    // Row counts rows from 0, so Row 1 is row 2, Multiply.
    const unsigned char chosen = Track(*m, {{At(kX + 20, kY), 100, true}, {Row(m.get(), 1), 150, true}});
    EXPECT_EQ(1, chosen);
    EXPECT_EQ(500, m->LastMenuSelected());
    EXPECT_EQ(2u, m->LastItemIndexSelected());
    EXPECT_EQ(2, m->LastItemIdentitySelected());
    EXPECT_STREQ("Multiply", m->LastItemNameSelected());
    // Choosing a checkable row checks it and clears the mark on row 5.
    EXPECT_TRUE(m->LastItemChecked());
    EXPECT_TRUE(m->IsChecked(2));
    EXPECT_FALSE(m->IsChecked(5)) << "choosing checks the row and clears the others";
    EXPECT_FALSE(IsWindowVisible(m->Window()));
    // Item counts from 0 as well; no row stays selected once the menu has closed.
    for (unsigned long i = 0; i < m->TotalItems(); ++i) EXPECT_FALSE(CMenu::IsSelected(*m->Item(i)));
}

TEST(MenuTracking, ReleasesThatChooseNothing) {
    struct Case {
        const char* what;
        Target where;
    };
    auto m = Load(500);
    // Row 3 from 0 is the separator and Row 6 the submenu row; the menu's left edge sits at kX, so
    // kX - 30 is just outside it.
    const Case cases[] = {
        {"separator", Row(m.get(), 3)},
        {"outside", At(20, 20)},
        {"submenu row", Row(m.get(), 6)},
        {"left of the menu", At(kX - 30, kY)},
    };
    for (const Case& c : cases) {
        // The last index is set before each case so a release that chooses nothing can be seen to
        // leave it alone.
        m->SetLastItemIndexSelected(1);
        EXPECT_EQ(0, Track(*m, {{Row(m.get(), 0), 60, true}, {c.where, 60, true}})) << c.what;
        EXPECT_EQ(1u, m->LastItemIndexSelected()) << c.what;
        EXPECT_TRUE(m->IsChecked(5)) << c.what;
        EXPECT_FALSE(m->IsChecked(1)) << c.what;
    }
    // With no steps the button is never down, so Select returns 0 before showing anything.
    EXPECT_EQ(0, Track(*m, {})) << "no button down: nothing is shown";
}

TEST(MenuTracking, CheckMarks) {
    auto m = Load(500);
    // Row 5 from 0 is About..., identity 5, which is not checkable.
    EXPECT_EQ(1, Track(*m, {{Row(m.get(), 5), 100, true}}));
    EXPECT_EQ(5, m->LastItemIdentitySelected()) << "About...";
    EXPECT_FALSE(m->LastItemChecked());
    EXPECT_TRUE(m->IsChecked(5)) << "a not-checkable item keeps the marks";
    EXPECT_FALSE(m->IsChecked(6));

    // Resource 502 sets flag bit 31, so choosing a checked row clears its mark and choosing any
    // row leaves the other marks alone.
    auto t = Load(502);
    ASSERT_TRUE(t->IsValid());
    EXPECT_EQ(1, Track(*t, {{Row(t.get(), 0), 100, true}}));
    EXPECT_EQ(21, t->LastItemIdentitySelected());
    EXPECT_FALSE(t->LastItemChecked()) << "with flag bit 31 a checked item unchecks";
    EXPECT_FALSE(t->IsChecked(1));
    EXPECT_EQ(1, Track(*t, {{Row(t.get(), 1), 100, true}}));
    EXPECT_TRUE(t->LastItemChecked());
    EXPECT_TRUE(t->IsChecked(2));
    EXPECT_EQ(1, Track(*t, {{Row(t.get(), 0), 100, true}}));
    EXPECT_TRUE(t->IsChecked(1));
    EXPECT_TRUE(t->IsChecked(2)) << "toggling leaves the other marks";
}

TEST(MenuTracking, EmptyMenuShowsNoneAndNeverChooses) {
    auto m = Load(505);
    ASSERT_TRUE(m->IsValid());
    std::string shown;
    unsigned long shownRows = 0;
    // The second step's callback samples the menu while it is shown.
    const unsigned char chosen = Track(*m, {{Row(m.get(), 0), 50, true, nullptr},
                                          {Row(m.get(), 0), 50, true, [&] {
                                               shownRows = m->TotalItems();
                                               shown = m->GetIndexItemText(1) ? m->GetIndexItemText(1) : "";
                                           }}});
    EXPECT_EQ(0, chosen);
    // While shown, the empty menu holds one row, "None", which is gone again once tracking ends.
    EXPECT_EQ(1u, shownRows);
    EXPECT_EQ("None", shown);
    EXPECT_EQ(0u, m->TotalItems());
    // A row disabled on purpose is not chosen either, until it is enabled again.
    auto d = Load(500);
    // EnableItem returns the row's previous state: 1 when it was enabled, 0 when it was disabled.
    EXPECT_EQ(1, d->EnableItem(1, 0));
    EXPECT_FALSE(CMenu::IsEnabled(*d->Item(1)));
    // A disabled row is not chosen, and the call returns 0.
    EXPECT_EQ(0, Track(*d, {{Row(d.get(), 1), 100, true}}));
    EXPECT_EQ(0, d->EnableItem(1, 1));
    EXPECT_EQ(1, Track(*d, {{Row(d.get(), 1), 100, true}}));
    EXPECT_EQ(2, d->LastItemIdentitySelected());
}

// The highlighted row is drawn in the highlight colour, the others in the background; the
// window sits where PlaceMenu put it, with the checked row under the click.
TEST(MenuTracking, HighlightAndPlacementReadBack) {
    auto m = Load(500);
    // The third step releases outside the menu, so nothing is chosen, but its callback samples
    // pixels while the highlight is still drawn.
    unsigned long lit = 0, plain = 0, separator = 0;
    RECT placed = {};
    const long h = m->ItemHeight();
    Track(*m, {{At(kX + 20, kY), 100, true, nullptr},
             {Row(m.get(), 2), 100, true, [&] { GetWindowRect(m->Window(), &placed); }},
             {At(20, 20), 50, false, [&] {
                  // Samples are taken 3 pixels from the right edge, away from the text: one pixel
                  // into row 2 (highlighted), into row 1 and at the middle of the separator row 3.
                  lit = Pixel(m->Context(), m->MenuWidth() - 3, 2 * h + 1);
                  plain = Pixel(m->Context(), m->MenuWidth() - 3, 1 * h + 1);
                  separator = Pixel(m->Context(), m->MenuWidth() / 2, 3 * h + h / 2);
              }}});
    // This is the same offset as the first placement case.
    EXPECT_EQ(kY - 4 * h - h / 2, placed.top) << "the fifth (checked) row is centred on the click";
    EXPECT_EQ(kX, placed.left);
    EXPECT_EQ(0x666666UL, lit);
    EXPECT_EQ(0xFFFFFFUL, plain);
    EXPECT_EQ(0x000000UL, separator);
}

TEST(MenuTracking, SubmenuLoadedOnDemand) {
    auto m = Load(500);
    RECT parent = {}, sub = {};
    // Resting 300 on the submenu row opens resource 501; the release is on its second row.
    const unsigned char chosen = Track(*m, {{Row(m.get(), 6), 300, true, nullptr},
                                          {SubRow(m.get(), 1), 100, true, [&] {
                                               GetWindowRect(m->Window(), &parent);
                                               GetWindowRect(OtherMenuWindow(m->Window()), &sub);
                                           }}});
    EXPECT_EQ(1, chosen);
    EXPECT_EQ(501, m->LastMenuSelected());
    EXPECT_EQ(12, m->LastItemIdentitySelected());
    EXPECT_STREQ("Beta", m->LastItemNameSelected());
    EXPECT_EQ(2u, m->LastItemIndexSelected());
    // The submenu overlaps the parent by one pixel.
    EXPECT_EQ(parent.right - 1, sub.left) << "opens to the right, at the row's right edge";
    EXPECT_EQ(nullptr, OtherMenuWindow(m->Window())) << "the submenu is gone";
    EXPECT_TRUE(m->IsChecked(5)) << "a choice in the submenu leaves the parent's marks";
}

TEST(MenuTracking, ReleaseBeforeTheRestOpensNothing) {
    auto m = Load(500);
    bool opened = true;
    // A 120 rest and then the release on the same row never open the submenu, so the choice is 0.
    EXPECT_EQ(0, Track(*m, {{Row(m.get(), 6), 120, true, nullptr},
                          {Row(m.get(), 6), 30, false, [&] { opened = OtherMenuWindow(m->Window()) != nullptr; }}}));
    EXPECT_FALSE(opened);
}

TEST(MenuTracking, RestingInTheParentClosesTheSubmenu) {
    auto m = Load(500);
    bool openedFirst = false, closedAfter = false;
    // Returning to row 0 and resting there closes the open submenu; Row with 25 targets another
    // point in that row, and the release there chooses identity 1 in the parent.
    const unsigned char chosen =
        Track(*m, {{Row(m.get(), 6), 300, true, nullptr},
                 {SubRow(m.get(), 0), 100, true, [&] { openedFirst = OtherMenuWindow(m->Window()) != nullptr; }},
                 {Row(m.get(), 0), 200, true, nullptr},
                 {Row(m.get(), 0, 25), 100, true, [&] { closedAfter = OtherMenuWindow(m->Window()) == nullptr; }}});
    EXPECT_TRUE(openedFirst);
    EXPECT_TRUE(closedAfter);
    EXPECT_EQ(1, chosen);
    EXPECT_EQ(500, m->LastMenuSelected());
    EXPECT_EQ(1, m->LastItemIdentitySelected());
}

TEST(MenuTracking, OwnedSubmenusNearTheRightEdgeOpenLeftAndShareMarks) {
    CMenu m(CMenuInit(nullptr, Parent(), 505));
    ASSERT_TRUE(m.AddItem(1, "First", 1));
    // Two owned submenus, 710 and 720, are inserted at rows 2 and 3.
    ASSERT_TRUE(m.InsertSubMenu(Parent(), 710, "Left", 1));
    ASSERT_TRUE(m.InsertSubMenu(Parent(), 720, "Right", 1));
    m.GetSubMenu(2)->AddItem(711, "L one", 1);
    m.GetSubMenu(2)->AddItem(712, "L two", 1);
    m.GetSubMenu(3)->AddItem(721, "R one", 1);
    m.CalcMenuSize();
    // Clicking 20 pixels from the right edge leaves no room for submenus on the right, so they
    // open to the left.
    const long x = ScreenWidth() - 20;
    RECT parent = {}, sub = {};
    EXPECT_EQ(1, Track(m, {{Row(&m, 1), 300, true, nullptr},
                         {SubRow(&m, 1), 100, true, [&] {
                              GetWindowRect(m.Window(), &parent);
                              GetWindowRect(OtherMenuWindow(m.Window()), &sub);
                          }}},
                     x, kY));
    EXPECT_EQ(-1, m.SubmenuDir());
    EXPECT_LT(sub.left, parent.left) << "the submenu opens to the left, ending at the row's left edge";
    // The submenu ends 3 pixels inside the parent's left edge.
    EXPECT_EQ(parent.left + 3, sub.right);
    EXPECT_EQ(710, m.LastMenuSelected());
    EXPECT_EQ(712, m.LastItemIdentitySelected());
    // LastChosenSubmenu points at the owned submenu the choice came from.
    EXPECT_EQ(m.GetSubMenu(2), m.LastChosenSubmenu());
    EXPECT_TRUE(m.GetSubMenu(2)->IsChecked(2));
    EXPECT_EQ(1, Track(m, {{Row(&m, 2), 300, true, nullptr}, {SubRow(&m, 0), 100, true, nullptr}}, x, kY));
    EXPECT_EQ(721, m.LastItemIdentitySelected());
    // A choice in submenu 720 clears the marks of submenu 710, the one chosen from last time.
    EXPECT_FALSE(m.GetSubMenu(2)->IsChecked(2)) << "a choice in another submenu clears the last one's marks";
    EXPECT_TRUE(m.GetSubMenu(3)->IsChecked(1));
}

// A menu taller than the screen shows a down arrow in its last visible row; resting there
// scrolls it to its end, where the arrow becomes the last row, which is then chosen.
TEST(MenuTracking, ScrollsATallMenu) {
    CMenu m(CMenuInit(nullptr, Parent(), 505));
    // Four rows more than fit at 17 pixels each, so the menu must scroll.
    const long rows = ScreenHeight() / 17 + 4;
    for (long i = 1; i <= rows; ++i) ASSERT_TRUE(m.AddItem(i, ("Row " + std::to_string(i)).c_str(), 1));
    m.CalcMenuSize();
    const long h = m.ItemHeight();
    unsigned long arrowTip = 0, arrowAbove = 0;
    long visibleRows = 0, offsetAtEnd = 1;
    // Finds the middle of the last visible row from the window's bottom edge, inside the 1-pixel
    // frame.
    auto lastRow = [&](long& y) {
        RECT r;
        GetWindowRect(m.Window(), &r);
        y = r.bottom - 2 - h / 2;
    };
    long y = 0;
    std::vector<Step> steps;
    steps.push_back({Row(&m, 0), 50, true, nullptr});
    steps.push_back({Row(&m, 0), 50, true, [&] {
                         // The item area holds whole rows, so dividing by h gives the count shown.
                         visibleRows = m.ItemsRect().bottom / h;
                         // The 7-pixel-wide, 6-pixel-tall arrow is centred in the last visible
                         // row; the black pixel at top+1 with white above it shows the arrow
                         // narrowing towards the bottom.
                         const long top = m.ItemsRect().bottom - h + (h - 6) / 2;
                         const long left = (m.MenuWidth() - 7) / 2;
                         arrowTip = Pixel(m.Context(), left + 3, top + 1);
                         arrowAbove = Pixel(m.Context(), left + 3, top);
                         lastRow(y);
                     }});
    // Rest in the arrow row long enough for every hidden row (4 ticks each) to scroll in.
    steps.push_back({Target{Target::kPoint, nullptr, 0, kX + 20, 0}, static_cast<unsigned long>(rows * 120), true,
                     nullptr});
    steps.push_back({Target{Target::kPoint, nullptr, 0, kX + 20, 0}, 100, true, [&] { offsetAtEnd = m.ListOffset(); }});
    // The last two steps point at the last visible row, found once the menu is placed.
    steps[2].onEnter = [&] {
        steps[2].where.y = y;
        steps[3].where.y = y;
    };
    EXPECT_EQ(1, Track(m, steps, kX, kY));
    EXPECT_GT(rows, visibleRows);
    EXPECT_EQ(0x000000UL, arrowTip) << "the down arrow";
    EXPECT_EQ(0xFFFFFFUL, arrowAbove);
    // At the end the list is moved up by every hidden row: an offset of -(hidden rows) * h.
    EXPECT_EQ(-(rows - visibleRows) * h, offsetAtEnd);
    EXPECT_EQ(rows, m.LastItemIdentitySelected()) << "the last row, once scrolled in";
}

}  // namespace

namespace {

// Scrolled to its end, the menu shows an up arrow in its first visible row; resting there scrolls
// it back to the top, where the first row is chosen.
TEST(MenuTracking, ScrollsBackUp) {
    CMenu m(CMenuInit(nullptr, Parent(), 505));
    // Three extra rows, so the menu has to scroll both ways.
    const long rows = ScreenHeight() / 17 + 3;
    for (long i = 1; i <= rows; ++i) ASSERT_TRUE(m.AddItem(i, ("Row " + std::to_string(i)).c_str(), 1));
    m.CalcMenuSize();
    const long h = m.ItemHeight();
    long bottomY = 0, topY = 0, offsetAtEnd = 1, offsetAtTop = 1;
    unsigned long arrowTip = 0, arrowAbove = 0;
    std::vector<Step> steps;
    steps.push_back({Row(&m, 0), 50, true});
    steps.push_back({Row(&m, 0), 50, true, [&] {
                         RECT r;
                         GetWindowRect(m.Window(), &r);
                         bottomY = r.bottom - 2 - h / 2;
                         // Middles of the last and first visible rows, inside the 1-pixel frame.
                         topY = r.top + 1 + h / 2;
                     }});
    // The first long rest scrolls to the end; the second, longer one scrolls back to the top.
    steps.push_back({At(kX + 20, 0), static_cast<unsigned long>(rows * 120), true});
    steps.push_back({At(kX + 20, 0), static_cast<unsigned long>(rows * 250), true});
    steps.push_back({At(kX + 20, 0), 100, true, [&] { offsetAtTop = m.ListOffset(); }});
    steps[2].onEnter = [&] { steps[2].where.y = bottomY; };
    // Entering step 3 records the scroll at the end and samples the up arrow centred in the first
    // visible row, where the white pixel above the black tip shows it pointing upwards.
    steps[3].onEnter = [&, h] {
        steps[3].where.y = topY;
        steps[4].where.y = topY;
        offsetAtEnd = m.ListOffset();
        const long top = (h - 6) / 2, left = (m.MenuWidth() - 7) / 2;
        arrowTip = Pixel(m.Context(), left + 3, top + 1);
        arrowAbove = Pixel(m.Context(), left + 3, top);
    };
    EXPECT_EQ(1, Track(m, steps, kX, kY));
    // More than one row was scrolled off before scrolling back.
    EXPECT_LT(offsetAtEnd, -h);
    EXPECT_EQ(0x000000UL, arrowTip) << "the up arrow";
    EXPECT_EQ(0xFFFFFFUL, arrowAbove);
    // Back at the top the offset is 0, and the release chooses identity 1.
    EXPECT_EQ(0, offsetAtTop);
    EXPECT_EQ(1, m.LastItemIdentitySelected()) << "the first row, once scrolled back";
}

}  // namespace
