// Menus loaded from resources and built at run time: loading and refusing, colours, sizes, the
// placement under the click inside the screen's margin, item operations with their index checks,
// check marks, sorting and copies.
#include <gtest/gtest.h>

#include "app/dialogs/CMenu.h"
#include "dialog_fixture.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

using namespace dlgtest;

namespace {

// Each test gets its own menu, destroyed when the test ends; the id chooses the menu resource and
// the fixture's Parent() is the owner window.
std::unique_ptr<CMenu> Load(long id) { return std::unique_ptr<CMenu>(new CMenu(CMenuInit(nullptr, Parent(), id))); }

// Measures with the menu's own device context, so the width comes from the font the resource
// selected into it; this is the width MenuWidth is checked against.
long TextWidth(const CMenu& m, const char* s) {
    SIZE z = {0, 0};
    GetTextExtentPoint32A(m.Context(), s, static_cast<int>(std::strlen(s)), &z);
    return z.cx;
}

// Screen rectangle of the whole window; it is 2 pixels wider and taller than the item area, which
// is why the placement checks add or subtract 2.
RECT WindowRect(const CMenu& m) {
    RECT r;
    GetWindowRect(m.Window(), &r);
    return r;
}

// Resource 500 is the shared sample: seven rows titled Modes, with row 5 checked, row 6 (identity
// 5) not checkable, row 4 a separator and row 7 a submenu row.
TEST(Menu, LoadsItsResource) {
    auto m = Load(500);
    ASSERT_TRUE(m->IsValid());
    EXPECT_EQ(7u, m->TotalItems());
    EXPECT_STREQ("Modes", m->Title());
    EXPECT_TRUE(m->TitleIsDefault());
    EXPECT_EQ(17, m->ItemHeight());
    long widest = 0;
    // Item indices run from 1 to TotalItems inclusive, so the loop must start at 1 and use <=.
    for (unsigned long i = 1; i <= m->TotalItems(); ++i) widest = std::max(widest, TextWidth(*m, m->GetIndexItemText(i)));
    // The menu is the widest item text plus 30 pixels, the same rule WidthForText applies: 100
    // becomes 130.
    EXPECT_EQ(widest + 30, m->MenuWidth());
    EXPECT_EQ(130, CMenu::WidthForText(100));
    EXPECT_TRUE(m->IsChecked(5));
    // GetItemIndex maps an identity to its 1-based row: identity 4 is on row 5, while row 7 holds
    // identity 6.
    EXPECT_EQ(5u, m->GetItemIndex(4));
    EXPECT_EQ(6, m->GetIndexItemIdentity(7));
    // Row 7 names a submenu that is only built while tracking, so no CMenu is kept for it here.
    EXPECT_EQ(nullptr, m->GetSubMenu(7)) << "a submenu loaded on demand is not owned";
    // Before any placement the submenu side is 1, the right.
    EXPECT_EQ(1, m->SubmenuDir());
    EXPECT_FALSE(IsWindowVisible(m->Window()));

    // Resource 506 carries explicit colours, a font size and a bold italic style.
    auto shades = Load(506);
    ASSERT_TRUE(shades->IsValid());
    const vx::MenuHeader& h = shades->Header();
    EXPECT_EQ(1, h.text[0]);
    EXPECT_EQ(2, h.text[1]);
    EXPECT_EQ(255, h.back[0]);
    EXPECT_EQ(230, h.back[1]);
    // The background channels read back as 255 and 230, while the highlight keeps its raw 16-bit
    // value.
    EXPECT_EQ(0x9966, h.hilite[0]) << "the highlight is kept as stored";
    EXPECT_EQ(13, shades->ItemHeight()) << "font 11, padding 1";
    TEXTMETRICA tm;
    ASSERT_TRUE(GetTextMetricsA(shades->Context(), &tm));
    // The resource style reaches the selected font as weight 700 and the italic flag.
    EXPECT_EQ(700, tm.tmWeight);
    EXPECT_TRUE(tm.tmItalic);
}

TEST(Menu, RefusesDamagedOrMissingResources) {
    // 503 is a damaged resource and 999 does not exist; both leave the menu invalid and without a
    // window.
    for (long id : {503L, 999L}) {
        auto m = Load(id);
        EXPECT_FALSE(m->IsValid()) << id;
        EXPECT_EQ(nullptr, m->Window()) << id;
    }
    // Resource 504 stores texts longer than the fields, and the menu keeps them cut to 63
    // characters.
    auto bounded = Load(504);
    ASSERT_TRUE(bounded->IsValid());
    EXPECT_EQ(63u, std::strlen(bounded->Title()));
    EXPECT_EQ(63u, std::strlen(bounded->GetIndexItemText(1)));
    // TitleSize counts characters without the terminator.
    EXPECT_EQ(63u, bounded->TitleSize());
}

// Placement: the chosen row's middle on the click, 5 pixels inside the screen, and the side on
// which submenus will open.
TEST(Menu, PlacementTable) {
    // Each case gives the click, the 1-based row to put under it, the expected left and top of the
    // window, the item height and the submenu side.
    const long sw = ScreenWidth(), sh = ScreenHeight();
    auto probe = Load(500);
    // With h = 17 and row 5 under a click at y 300, the top is 300 - 4*17 - 8 = 224: four whole
    // rows above and half of the chosen row.
    const long h = probe->ItemHeight(), w = probe->MenuWidth(), n = 7;
    struct Case {
        long x, y, index;
        long left, top, height, dir;
    } cases[] = {
        {400, 300, 5, 400, 300 - 4 * h - h / 2, n * h, 1},
        {400, 300, 1, 400, 300 - h / 2, n * h, 1},
        {400, 300, 0, 400, 300 - h / 2, n * h, 1},   // out of range: the first row
        {400, 300, 99, 400, 300 - h / 2, n * h, 1},
        {400, 20, 5, 400, 5, n * h, 1},             // the top margin
        {400, sh - 10, 1, 400, sh - 5 - n * h, n * h, 1},
        {sw - 20, 300, 1, sw - 5 - w, 300 - h / 2, n * h, -1},
        {sw - 5 - 2 * w + 1, 300, 1, sw - 5 - 2 * w + 1, 300 - h / 2, n * h, -1},  // no room for submenus
        {sw - 5 - 2 * w, 300, 1, sw - 5 - 2 * w, 300 - h / 2, n * h, 1},
        {-40, 300, 1, 5, 300 - h / 2, n * h, 1},
    };
    // A fresh menu per case keeps one placement from affecting the next one.
    for (const Case& c : cases) {
        auto m = Load(500);
        m->PlaceMenu(c.x, c.y, c.index);
        const RECT r = WindowRect(*m);
        EXPECT_EQ(c.left, r.left) << c.x << "," << c.y << " row " << c.index;
        EXPECT_EQ(c.top, r.top) << c.x << "," << c.y << " row " << c.index;
        // The window is the item area plus a 2-pixel frame, both across and down.
        EXPECT_EQ(c.height + 2, r.bottom - r.top) << c.x << "," << c.y;
        EXPECT_EQ(w + 2, r.right - r.left);
        // The side flips to -1 only when the gap between the menu's left edge and the 5-pixel
        // margin on the right is narrower than two menu widths, as the two cases at sw - 5 - 2*w
        // show.
        EXPECT_EQ(c.dir, m->SubmenuDir()) << c.x << "," << c.y;
        // When everything fits, the item area shows all n rows.
        EXPECT_EQ(c.height, m->ItemsRect().bottom);
        // Hidden before the next case so windows from earlier cases do not stay shown.
        ShowWindow(m->Window(), SW_HIDE);
    }
}

TEST(Menu, TooTallIsCutToWholeRows) {
    CMenu m(CMenuInit(nullptr, Parent(), 500));
    ASSERT_TRUE(m.IsValid());
    // The seven resource rows are removed so only the generated rows count.
    m.RemoveAll();
    // Five more rows than the screen can hold force the clamp.
    const long rows = ScreenHeight() / m.ItemHeight() + 5;
    for (long i = 1; i <= rows; ++i) ASSERT_TRUE(m.AddItem(i, ("Row " + std::to_string(i)).c_str(), 1));
    m.PlaceMenu(400, 300, 1);
    const RECT r = WindowRect(m);
    const long visible = r.bottom - r.top - 2;
    EXPECT_GE(r.top, 5);
    EXPECT_LE(r.bottom - 2, ScreenHeight() - 5);
    // The visible area is cut to whole rows, so no half row shows at the bottom.
    EXPECT_EQ(0, visible % m.ItemHeight());
    // At most one row less than the space between the two margins is lost.
    EXPECT_GT(visible, ScreenHeight() - 10 - m.ItemHeight() - 2);
    ShowWindow(m.Window(), SW_HIDE);
}

TEST(Menu, IndexOperationsCheckTheirRange) {
    auto m = Load(500);
    // Valid indices are 1 to 7; 0, one past the end and the largest value are all refused, each
    // call returning null or 0 and SetItem changing nothing.
    for (unsigned long bad : {0UL, 8UL, 0xFFFFFFFFUL}) {
        m->SetItem(bad, 77, "x");
        EXPECT_EQ(nullptr, m->GetIndexItemText(bad));
        EXPECT_EQ(nullptr, m->GetSubMenu(bad));
        EXPECT_EQ(0, m->IsChecked(bad));
        EXPECT_EQ(0, m->CheckItem(bad, 1, 0));
        EXPECT_EQ(0, m->RemoveIndexItem(bad));
        EXPECT_EQ(0, m->GetIndexItemIdentity(bad));
        // HiliteItem counts from 0, so 7 is past its end; the other bad values stay out of range
        // either way.
        EXPECT_EQ(0, m->HiliteItem(bad == 0 ? 7 : bad, 1)) << "0-based";
    }
    EXPECT_EQ(7u, m->TotalItems());
    // 0 means no row has this identity.
    EXPECT_EQ(0u, m->GetItemIndex(77));
    // SetItem replaces both the identity and the text of row 2.
    m->SetItem(2, 77, "Darken");
    EXPECT_STREQ("Darken", m->GetIndexItemText(2));
    EXPECT_EQ(2u, m->GetItemIndex(77));
    char name[64];
    // GetItemText looks up by identity and copies into the caller's buffer, sized here to the
    // 64-byte text field.
    EXPECT_TRUE(m->GetItemText(77, name));
    EXPECT_STREQ("Darken", name);
    EXPECT_FALSE(m->GetItemText(78, name));
    unsigned long at = 0;
    // Both searches write the 1-based row into at: "Screen" is row 3 and identity 5 is row 6.
    EXPECT_TRUE(m->SearchForName("Screen", at));
    EXPECT_EQ(3u, at);
    EXPECT_TRUE(m->SearchForID(5, at));
    EXPECT_EQ(6u, at);
    EXPECT_FALSE(m->SearchForID(1234, at));
    EXPECT_TRUE(m->RemoveItem(77));
    EXPECT_EQ(6u, m->TotalItems());
    // The row is already gone, so the second removal by identity fails.
    EXPECT_FALSE(m->RemoveItem(77));
    // Grow appends two rows with empty texts.
    EXPECT_TRUE(m->Grow(2));
    EXPECT_EQ(8u, m->TotalItems());
    EXPECT_STREQ("", m->GetIndexItemText(8));
}

TEST(Menu, CheckMarksTitlesAndSorting) {
    auto m = Load(500);
    // CheckItem returns 1 only when the mark actually changes.
    EXPECT_EQ(1, m->CheckItem(1, 1, 0));
    EXPECT_EQ(0, m->CheckItem(1, 1, 0)) << "no change";
    EXPECT_EQ(1, m->CheckItem(1, 0, 1));
    EXPECT_FALSE(m->IsChecked(1));
    // Checking row 2 this way clears the mark on row 5.
    m->SetCheckedItem(2, 1, 100);
    unsigned long at = 0;
    // Searching rows 1 to 7 finds row 2 as the checked one.
    EXPECT_TRUE(m->GetCheckedItem(at, 1, 7));
    EXPECT_EQ(2u, at);
    EXPECT_FALSE(m->IsChecked(5));
    // CheckAll marks only checkable rows; row 6 (identity 5) is not one.
    m->CheckAll(1);
    EXPECT_FALSE(m->IsChecked(6)) << "not checkable";
    EXPECT_TRUE(m->IsChecked(7));
    m->CheckAll(0);
    EXPECT_FALSE(m->GetCheckedItem(at, 1, 7));
    // The identity variants take an identity instead of a row: identity 3 is on row 3 and identity
    // 5 on row 6.
    m->SetCheckedIdentityItem(3, 1, 7);
    EXPECT_TRUE(m->IsChecked(3));
    m->CheckIdentityItem(5, 1, 0);
    EXPECT_FALSE(m->IsChecked(6));
    m->CheckIdentityItem(3, 0, 1);
    EXPECT_FALSE(m->IsChecked(3));

    // The title becomes row 2's text and no longer counts as the default; a row that does not
    // exist is refused.
    EXPECT_TRUE(m->SetTitleToItem(2));
    EXPECT_STREQ("Multiply", m->Title());
    EXPECT_FALSE(m->TitleIsDefault());
    EXPECT_FALSE(m->SetTitleToItem(999));
    // An 80-character title is cut to 63.
    m->SetTitle(std::string(80, 't').c_str());
    EXPECT_EQ(63u, m->TitleSize());
    // RestoreTitle brings back the resource's title.
    m->RestoreTitle();
    EXPECT_STREQ("Modes", m->Title());
    EXPECT_FALSE(m->LoadTitle(1));

    // Resource 505 is an empty menu; the rows added next get identities 10, 9, 8 and 7.
    CMenu s(CMenuInit(nullptr, Parent(), 505));
    ASSERT_TRUE(s.IsValid());
    const char* names[] = {"delta", "Alpha", "charlie", "Bravo"};
    for (long i = 0; i < 4; ++i) s.AddItem(10 - i, names[i], 1);
    // Items().GetEntry counts from 0, so entry 0 is the row "delta"; kFixed keeps it ahead of the
    // sorted rows.
    s.Items().GetEntry(0)->flags |= CMenu::kFixed;
    s.SortItemsByName(0);
    EXPECT_STREQ("delta", s.GetIndexItemText(1)) << "fixed rows stay in front";
    EXPECT_STREQ("Alpha", s.GetIndexItemText(2));
    EXPECT_STREQ("Bravo", s.GetIndexItemText(3));
    EXPECT_STREQ("charlie", s.GetIndexItemText(4));
    // Clearing the flag lets every row take part in the identity sort, which orders 10, 9, 8, 7 as
    // 7 to 10.
    s.Items().GetEntry(0)->flags = 0;
    s.SortItemsByID(0);
    EXPECT_EQ(7, s.GetIndexItemIdentity(1));
    EXPECT_EQ(10, s.GetIndexItemIdentity(4));
}

TEST(Menu, BuiltAtRunTimeWithOwnedSubmenus) {
    CMenu m(CMenuInit(nullptr, Parent(), 505));
    ASSERT_TRUE(m.IsValid());
    EXPECT_EQ(0u, m.TotalItems());
    ASSERT_TRUE(m.AddItem(1, "Short", 1));
    // InsertSubMenu adds row 2 with a menu of its own, built from resource 700.
    ASSERT_TRUE(m.InsertSubMenu(Parent(), 700, "A much longer submenu name", 1));
    // The longer submenu text sets the width, again text plus 30.
    EXPECT_EQ(TextWidth(m, "A much longer submenu name") + 30, m.MenuWidth());
    CMenu* sub = m.GetSubMenu(2);
    ASSERT_NE(nullptr, sub);
    EXPECT_TRUE(sub->IsValid());
    EXPECT_EQ(700, sub->ResourceId());
    EXPECT_EQ(0u, sub->TotalItems());
    // The submenu gets the same row height as its parent.
    EXPECT_EQ(m.ItemHeight(), sub->ItemHeight());
    EXPECT_TRUE(sub->AddItem(71, "Inner", 1));
    // The parent owns the submenu, so removing its row deletes that menu as well.
    EXPECT_TRUE(m.RemoveIndexItem(2)) << "removing the row deletes its submenu";
    EXPECT_EQ(1u, m.TotalItems());
}

// Copies own no window, context, font or submenu: destroying one leaves the original whole.
TEST(Menu, CopiesOwnNothing) {
    CMenu m(CMenuInit(nullptr, Parent(), 500));
    // The menu now has eight rows, the eighth an owned submenu.
    ASSERT_TRUE(m.InsertSubMenu(Parent(), 701, "Sub", 0));
    {
        // A copy keeps the rows but is not valid and has no window, and it does not point at the
        // original's submenu.
        CMenu copy(m);
        EXPECT_FALSE(copy.IsValid());
        EXPECT_EQ(nullptr, copy.Window());
        EXPECT_EQ(8u, copy.TotalItems());
        EXPECT_EQ(nullptr, copy.GetSubMenu(8));
        CMenu other(CMenuInit(nullptr, Parent(), 999));
        // Assigning onto a menu that failed to load also gives it no window.
        other = m;
        EXPECT_EQ(nullptr, other.Window());
    }
    // After both copies are destroyed the original's window and its submenu's window still exist.
    EXPECT_TRUE(IsWindow(m.Window()));
    ASSERT_NE(nullptr, m.GetSubMenu(8));
    EXPECT_TRUE(IsWindow(m.GetSubMenu(8)->Window()));
}

}  // namespace
