// Windows made for window objects, the classes the layer registers, and its thin scroll-bar,
// pen and menu classes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/mfc/mfcclass.h"
#include "platform/mfc/mfcgdi.h"
#include "platform/mfc/mfcmenu.h"
#include "platform/mfc/mfcwnd.h"

namespace {

// Records, for each message it sees, whether the object was already the window's permanent
// object then; may fail WM_CREATE and may make a child object of its own in WM_CREATE.
class CreationProbe : public CWnd {
public:
    // One message, and whether FromHandlePermanent returned this object at the moment it arrived.
    struct Seen {
        UINT message;
        bool attached;
    };
    std::vector<Seen> seen;
    bool failCreate = false;
    bool postNcDestroyed = false;
    CreationProbe* child = nullptr;  // made in WM_CREATE when set

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // Each message is recorded before any handling, so the very first message of the window is
        // captured too.
        seen.push_back({message, FromHandlePermanent(m_hWnd) == this});
        if (message == WM_CREATE) {
            // Answering -1 to WM_CREATE makes the creation fail; the system still destroys the
            // window, so WM_NCDESTROY arrives and PostNcDestroy runs.
            if (failCreate) return -1;
            if (child) {
                RECT r = {0, 0, 10, 10};
                // This is a nested CreateEx made during the parent's own creation, with 7 as the
                // child's control id.
                if (!child->Create(MFC_STANDARD_CLASS, "", WS_CHILD, r, this, 7)) return -1;
            }
        }
        // Messages go on through the base WindowProc to the class's own procedure, which is what
        // sets the window text checked in the first test.
        return CWnd::WindowProc(message, wParam, lParam);
    }
    // The probe lives on the stack, so PostNcDestroy only records the call and never deletes the
    // object.
    void PostNcDestroy() override { postNcDestroyed = true; }

    bool SawAttached(UINT message) const {
        for (const Seen& s : seen)
            if (s.message == message) return s.attached;
        // The answer is false both when the message never came and when it came before the object
        // was attached.
        return false;
    }
};

TEST(MfcCreate, ObjectsAreAttachedBeforeTheFirstMessageForEveryKindOfClass) {
    ASSERT_TRUE(MfcRegisterStandardClass());
    // The CS_SAVEBITS style gives a private class whose name is made by the layer.
    const char* privateClass = MfcRegisterWndClass(CS_SAVEBITS);
    ASSERT_NE(privateClass, nullptr);
    std::string privateName = privateClass;
    const struct {
        const char* what;
        const char* className;
        DWORD style;
    } cases[] = {
        {"standard class", MFC_STANDARD_CLASS, WS_POPUP},
        {"private class", privateName.c_str(), WS_POPUP | WS_BORDER},
        {"system class", "STATIC", WS_POPUP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CreationProbe probe;
        ASSERT_TRUE(probe.CreateEx(0, c.className, "x", c.style, 0, 0, 40, 30, nullptr, nullptr));
        ASSERT_TRUE(probe.m_hWnd);
        ASSERT_FALSE(probe.seen.empty());
        // Whatever the first message is, the object must already be attached when it arrives,
        // because the CBT hook runs before any message.
        EXPECT_TRUE(probe.seen.front().attached) << "first message " << probe.seen.front().message;
        EXPECT_TRUE(probe.SawAttached(WM_NCCREATE));
        EXPECT_TRUE(probe.SawAttached(WM_CREATE));
        char text[8] = {};
        GetWindowTextA(probe.m_hWnd, text, sizeof text);
        EXPECT_STREQ(text, "x") << "the class's own procedure still runs";
        HWND hwnd = probe.m_hWnd;
        DestroyWindow(hwnd);
        // DestroyWindow delivers WM_NCDESTROY through Dispatch, which detaches the object and
        // calls PostNcDestroy.
        EXPECT_EQ(probe.m_hWnd, nullptr);
        EXPECT_TRUE(probe.postNcDestroyed);
        EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), nullptr);
    }
}

TEST(MfcCreate, ChildrenMadeDuringCreationGetTheirOwnObjects) {
    ASSERT_TRUE(MfcRegisterStandardClass());
    CreationProbe parent, child;
    parent.child = &child;
    ASSERT_TRUE(parent.CreateEx(0, MFC_STANDARD_CLASS, "", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr));
    ASSERT_TRUE(child.m_hWnd);
    EXPECT_EQ(GetParent(child.m_hWnd), parent.m_hWnd);
    EXPECT_EQ(GetDlgCtrlID(child.m_hWnd), 7);
    // Each object finds its own window, because the hook cleared the parent's claim before the
    // child's window was announced.
    EXPECT_EQ(CWnd::FromHandlePermanent(child.m_hWnd), &child);
    EXPECT_EQ(CWnd::FromHandlePermanent(parent.m_hWnd), &parent);
    EXPECT_TRUE(child.SawAttached(WM_CREATE));
    // The parent saw its own messages only.
    for (const CreationProbe::Seen& s : parent.seen) EXPECT_TRUE(s.attached) << s.message;
    DestroyWindow(parent.m_hWnd);
    // Destroying the parent destroys the child too, and the child's object is detached as well.
    EXPECT_EQ(child.m_hWnd, nullptr);
}

TEST(MfcCreate, ACreationTheObjectRefusesFailsAndLeavesItDetached) {
    ASSERT_TRUE(MfcRegisterStandardClass());
    CreationProbe probe;
    probe.failCreate = true;
    EXPECT_FALSE(probe.CreateEx(0, MFC_STANDARD_CLASS, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    EXPECT_EQ(probe.m_hWnd, nullptr);
    EXPECT_TRUE(probe.postNcDestroyed);

    CreationProbe other;
    // CreateWindowExA fails on an unknown class before any window is announced, so the hook never
    // fires for this object.
    EXPECT_FALSE(other.CreateEx(0, "NoSuchClassAnywhere", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    EXPECT_EQ(other.m_hWnd, nullptr);
    // Nothing is left waiting for the next window made without an object.
    HWND plain = CreateWindowExA(0, MFC_STANDARD_CLASS, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, MfcInstance(),
                                 nullptr);
    ASSERT_TRUE(plain);
    // No object is attached to this plain window: CreateEx restored the thread's pending object
    // once its creation failed.
    EXPECT_EQ(CWnd::FromHandlePermanent(plain), nullptr);
    EXPECT_TRUE(other.seen.empty());
    DestroyWindow(plain);
}

TEST(MfcClasses, TheLayerUnregistersOnlyWhatItRegistered) {
    // Letting go first makes the registrations below start fresh, whatever earlier tests
    // registered.
    MfcUnregisterClasses();
    ASSERT_TRUE(MfcRegisterStandardClass());
    WNDCLASSA info;
    ASSERT_TRUE(GetClassInfoA(MfcInstance(), MFC_STANDARD_CLASS, &info));
    EXPECT_EQ(info.style, static_cast<UINT>(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW));
    EXPECT_EQ(info.hbrBackground, nullptr);
    EXPECT_EQ(info.cbWndExtra, 0);

    // Private classes are named after their attributes.
    std::string a = MfcRegisterWndClass(CS_HREDRAW | CS_VREDRAW | CS_SAVEBITS);
    std::string again = MfcRegisterWndClass(CS_HREDRAW | CS_VREDRAW | CS_SAVEBITS);
    // A different style and brush give a different name, while the same attributes gave the same
    // name above.
    std::string b = MfcRegisterWndClass(CS_DBLCLKS, nullptr, GetSysColorBrush(COLOR_BTNFACE));
    EXPECT_EQ(a, again);
    EXPECT_NE(a, b);
    ASSERT_TRUE(GetClassInfoA(MfcInstance(), a.c_str(), &info));
    EXPECT_EQ(info.style, static_cast<UINT>(CS_HREDRAW | CS_VREDRAW | CS_SAVEBITS));
    ASSERT_TRUE(GetClassInfoA(MfcInstance(), b.c_str(), &info));
    EXPECT_EQ(info.hbrBackground, GetSysColorBrush(COLOR_BTNFACE));

    // A class someone else registered first is skipped, and stays when the layer lets go.
    WNDCLASSA foreign = {};
    foreign.lpfnWndProc = DefWindowProcA;
    foreign.hInstance = MfcInstance();
    foreign.lpszClassName = "MfcTestForeignClass";
    ASSERT_TRUE(RegisterClassA(&foreign));
    WNDCLASSA same = foreign;
    same.style = CS_DBLCLKS;
    // A name already registered by other code is reported as available without replacing that
    // class, and the layer does not take ownership of it.
    EXPECT_TRUE(MfcRegisterClass(&same));
    ASSERT_TRUE(GetClassInfoA(MfcInstance(), "MfcTestForeignClass", &info));
    EXPECT_EQ(info.style, 0u) << "the first registration stands";

    MfcUnregisterClasses();
    EXPECT_FALSE(GetClassInfoA(MfcInstance(), MFC_STANDARD_CLASS, &info));
    EXPECT_FALSE(GetClassInfoA(MfcInstance(), a.c_str(), &info));
    EXPECT_FALSE(GetClassInfoA(MfcInstance(), b.c_str(), &info));
    EXPECT_TRUE(GetClassInfoA(MfcInstance(), "MfcTestForeignClass", &info));
    UnregisterClassA("MfcTestForeignClass", MfcInstance());

    // Registering again after letting go works (the next tests need the standard class).
    EXPECT_TRUE(MfcRegisterStandardClass());
    EXPECT_TRUE(GetClassInfoA(MfcInstance(), MFC_STANDARD_CLASS, &info));
}

TEST(MfcScrollBar, AChildBarKeepsItsRangeAndPosition) {
    ASSERT_TRUE(MfcRegisterStandardClass());
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, MFC_STANDARD_CLASS, "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
    CScrollBar bar;
    RECT r = {0, 0, 100, 100};
    // SBS_VERT with SBS_RIGHTALIGN makes the system give the bar its standard width against the
    // rectangle's right edge.
    ASSERT_TRUE(bar.Create(WS_CHILD | SBS_VERT | SBS_RIGHTALIGN, r, &parent, 201));
    EXPECT_EQ(GetDlgCtrlID(bar.m_hWnd), 201);
    RECT w;
    GetWindowRect(bar.m_hWnd, &w);
    // The rectangle is treated as two points and mapped from screen coordinates into the parent's
    // client coordinates.
    MapWindowPoints(nullptr, parent.m_hWnd, reinterpret_cast<POINT*>(&w), 2);
    EXPECT_EQ(w.right, 100) << "against the right edge";
    EXPECT_GE(w.right - w.left, GetSystemMetrics(SM_CXVSCROLL));
    EXPECT_LT(w.right - w.left, 50) << "a bar's width, not the rectangle's";
    // Without WS_VISIBLE in the style, the bar starts hidden.
    EXPECT_FALSE(IsWindowVisible(bar.m_hWnd));

    bar.SetScrollRange(0, 7);
    // SetScrollPos answers the previous position, which starts at 0.
    EXPECT_EQ(bar.SetScrollPos(5), 0);
    EXPECT_EQ(bar.GetScrollPos(), 5);
    EXPECT_EQ(bar.SetScrollPos(12), 5);
    // A position of 12 is held at 7, the top of the range set above.
    EXPECT_EQ(bar.GetScrollPos(), 7) << "held inside the range";
    int lo = -1, hi = -1;
    bar.GetScrollRange(&lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 7);
    // The parent is shown first, because a child counts as visible only while its parent is.
    ShowWindow(parent.m_hWnd, SW_SHOWNOACTIVATE);
    bar.ShowScrollBar(TRUE);
    EXPECT_TRUE(IsWindowVisible(bar.m_hWnd));
    bar.ShowScrollBar(FALSE);
    EXPECT_FALSE(IsWindowVisible(bar.m_hWnd));
    DestroyWindow(parent.m_hWnd);
    EXPECT_EQ(bar.m_hWnd, nullptr);
}

TEST(MfcPen, PensHoldTheirColourAndAreRemade) {
    CPen pen;
    // With no pen held, DeleteObject answers FALSE.
    EXPECT_FALSE(pen.DeleteObject()) << "nothing held";
    ASSERT_TRUE(pen.CreatePen(PS_SOLID, 1, RGB(1, 2, 3)));
    LOGPEN lp = {};
    ASSERT_EQ(GetObjectA(pen, sizeof lp, &lp), static_cast<int>(sizeof lp));
    EXPECT_EQ(lp.lopnColor, RGB(1, 2, 3));
    // A second CreatePen replaces the pen held, and the new width and colour are read back to show
    // it.
    ASSERT_TRUE(pen.CreatePen(PS_SOLID, 2, RGB(40, 50, 60)));
    ASSERT_EQ(GetObjectA(pen, sizeof lp, &lp), static_cast<int>(sizeof lp));
    EXPECT_EQ(lp.lopnColor, RGB(40, 50, 60));
    EXPECT_EQ(lp.lopnWidth.x, 2);
    EXPECT_TRUE(pen.DeleteObject());
    EXPECT_EQ(pen.m_hObject, nullptr);
}

struct Tracked {
    HMENU menu;
    UINT flags;
    int x, y;
    HWND owner;
};
std::vector<Tracked> g_tracked;
// Installed as the menu tracker, this records each call instead of showing a menu, and always
// reports success.
BOOL RecordTrack(HMENU menu, UINT flags, int x, int y, HWND owner) {
    g_tracked.push_back({menu, flags, x, y, owner});
    return TRUE;
}

TEST(MfcMenu, PopupsGoThroughTheTrackerAndAttachedMenusDieWithTheObject) {
    g_tracked.clear();
    MfcSetMenuTracker(RecordTrack);
    HWND owner = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    HMENU kept = CreatePopupMenu();
    HMENU dropped = CreatePopupMenu();
    {
        CMenu empty;
        // With no menu attached, TrackPopupMenu answers FALSE and never calls the tracker, so only
        // one call is recorded below.
        EXPECT_FALSE(empty.TrackPopupMenu(TPM_RIGHTBUTTON, 1, 2, owner)) << "no menu, nothing shown";
        CMenu a, b;
        ASSERT_TRUE(a.Attach(kept));
        // A second Attach is refused while the object already holds a menu.
        EXPECT_FALSE(a.Attach(dropped)) << "one menu per object";
        ASSERT_TRUE(b.Attach(dropped));
        EXPECT_TRUE(a.TrackPopupMenu(TPM_RIGHTBUTTON | TPM_RETURNCMD, 30, 40, owner));
        EXPECT_EQ(a.Detach(), kept);
    }
    ASSERT_EQ(g_tracked.size(), 1u);
    EXPECT_EQ(g_tracked[0].menu, kept);
    // The flags reach the tracker without TPM_RETURNCMD, so a chosen command goes to the owner
    // window instead of being returned.
    EXPECT_EQ(g_tracked[0].flags, static_cast<UINT>(TPM_RIGHTBUTTON)) << "commands go to the owner";
    EXPECT_EQ(g_tracked[0].x, 30);
    EXPECT_EQ(g_tracked[0].y, 40);
    EXPECT_EQ(g_tracked[0].owner, owner);
    EXPECT_TRUE(IsMenu(kept)) << "detached: handed back";
    // At the end of the scope, b's destructor destroyed the menu it still held, while a had handed
    // its menu back through Detach.
    EXPECT_FALSE(IsMenu(dropped)) << "attached: destroyed with the object";
    DestroyMenu(kept);
    DestroyWindow(owner);
    // The tracker is reset so that later tests do not go through RecordTrack.
    MfcSetMenuTracker(nullptr);
}

}  // namespace
