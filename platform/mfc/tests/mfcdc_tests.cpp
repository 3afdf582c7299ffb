// Device contexts, bitmaps and drawing objects of the window-object layer, and its static and
// button controls.
#include <gtest/gtest.h>

#include <string.h>

#include "platform/mfc/mfcclass.h"
#include "platform/mfc/mfcdc.h"
#include "platform/mfc/mfcwnd.h"

namespace {

// GetObjectType returns 0 once a handle no longer names a GDI object, so the tests use this to
// tell whether a wrapper deleted what it held.
bool Alive(HGDIOBJ object) {
    return GetObjectType(object) != 0;
}

// Checks the ownership rule of CGdiObject: Attach refuses null and refuses a second handle while
// one is held, Detach hands the handle back and empties the wrapper, and a wrapper still holding a
// handle when it goes out of scope deletes it.
TEST(MfcGdiObject, OwnsOneObjectUntilDetachedOrDeleted) {
    HGDIOBJ kept = CreateSolidBrush(RGB(1, 2, 3));
    HGDIOBJ dropped = CreateSolidBrush(RGB(4, 5, 6));
    {
        CGdiObject a, b;
        EXPECT_FALSE(a.Attach(nullptr));
        ASSERT_TRUE(a.Attach(kept));
        // The refused attach leaves dropped unowned, so b can take it next.
        EXPECT_FALSE(a.Attach(dropped)) << "one object per wrapper";
        EXPECT_EQ(a.GetSafeHandle(), kept);
        // b keeps dropped until the closing brace, which is why dropped is expected to be gone
        // after it.
        ASSERT_TRUE(b.Attach(dropped));
        EXPECT_EQ(a.Detach(), kept);
        EXPECT_EQ(a.GetSafeHandle(), nullptr);
        // After Detach, DeleteObject has nothing to delete and reports false.
        EXPECT_FALSE(a.DeleteObject()) << "nothing held";
    }
    EXPECT_TRUE(Alive(kept)) << "detached: handed back";
    EXPECT_FALSE(Alive(dropped)) << "attached: deleted with the wrapper";
    // The detached brush belongs to the test again, so the test frees it.
    DeleteObject(kept);
}

// screen wraps the desktop context from GetDC(nullptr), which is given back with ReleaseDC rather
// than deleted, hence the Detach before the closing brace.
TEST(MfcDc, AMemoryContextDrawsIntoItsBitmapAndGoesWithTheObject) {
    HGDIOBJ bitmapHandle = nullptr;
    HDC memory = nullptr;
    {
        CDC screen;
        ASSERT_TRUE(screen.Attach(GetDC(nullptr)));
        CDC dc;
        ASSERT_TRUE(dc.CreateCompatibleDC(&screen));
        EXPECT_FALSE(dc.CreateCompatibleDC(&screen)) << "one context per object";
        memory = dc.GetSafeHdc();
        // A created memory context also serves as its own attribute context.
        EXPECT_EQ(dc.m_hAttribDC, memory);
        CBitmap bitmap;
        // 7 by 5 matches the rectangle filled below, so every pixel read from the bitmap lies
        // inside the fill.
        ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&screen, 7, 5));
        EXPECT_FALSE(bitmap.CreateCompatibleBitmap(&screen, 3, 3)) << "one bitmap per object";
        BITMAP info = {};
        // GetBitmap reports success as the number of bytes it copied, here the whole BITMAP.
        ASSERT_EQ(bitmap.GetBitmap(&info), static_cast<int>(sizeof info));
        EXPECT_EQ(info.bmWidth, 7);
        EXPECT_EQ(info.bmHeight, 5);
        bitmapHandle = bitmap.m_hObject;

        // A new memory context starts with its own default bitmap selected, so the returned
        // wrapper holds a different handle.
        CGdiObject* before = dc.SelectObject(&bitmap);
        ASSERT_NE(before, nullptr);
        EXPECT_NE(before->m_hObject, bitmapHandle);
        RECT r = {0, 0, 7, 5};
        HBRUSH brush = CreateSolidBrush(RGB(10, 200, 30));
        dc.FillRect(&r, brush);
        DeleteObject(brush);
        // (3, 2) lies inside {0, 0, 7, 5}, so it shows the fill colour.
        EXPECT_EQ(GetPixel(dc.m_hDC, 3, 2), RGB(10, 200, 30));
        // Selecting the old bitmap back frees ours from the context; GDI does not delete a bitmap
        // that is still selected into one.
        CGdiObject* back = dc.SelectObject(before);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->m_hObject, bitmapHandle) << "the replaced object comes back wrapped";
        // After Detach, screen's destructor has no handle left to act on.
        ReleaseDC(nullptr, screen.Detach());
    }
    EXPECT_FALSE(Alive(bitmapHandle)) << "the bitmap object deleted its bitmap";
    EXPECT_EQ(GetObjectType(memory), 0u) << "the memory context went with its object";
}

// SelectObject on a wrapper returns a temporary wrapper for the replaced handle; this checks that
// one handle gets one temporary and that temporaries leave their handle alive.
TEST(MfcDc, TemporariesWrapWithoutOwning) {
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HPEN blue = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
    {
        CDC dc;
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        CGdiObject redPen, bluePen;
        ASSERT_TRUE(redPen.Attach(red));
        ASSERT_TRUE(bluePen.Attach(blue));
        // A new context starts with the stock black pen, which is why a later selection returns
        // BLACK_PEN.
        CGdiObject* stock = dc.SelectObject(&redPen);
        ASSERT_NE(stock, nullptr);
        CGdiObject* first = dc.SelectObject(&bluePen);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->m_hObject, red);
        dc.SelectObject(&redPen);
        // red replaced red, and the wrapper handed back for red is the same temporary made
        // earlier.
        EXPECT_EQ(dc.SelectObject(&redPen), first) << "one temporary per object";
        CGdiObject* viaStock = dc.SelectStockObject(BLACK_PEN);
        ASSERT_NE(viaStock, nullptr);
        EXPECT_EQ(viaStock->m_hObject, red);
        // The handle overload returns the raw replaced handle rather than a wrapper.
        EXPECT_EQ(dc.SelectObject(static_cast<HGDIOBJ>(blue)), GetStockObject(BLACK_PEN));
        // Puts the stock pen back so neither test pen is left selected into the context being
        // deleted.
        dc.SelectObject(static_cast<HGDIOBJ>(GetStockObject(BLACK_PEN)));
        dc.DeleteDC();
        EXPECT_EQ(dc.m_hDC, nullptr);
        EXPECT_TRUE(Alive(red)) << "temporaries never delete what they wrap";
        // DeleteDC clears m_hDC, and SelectObject then returns null.
        EXPECT_EQ(dc.SelectObject(&redPen), nullptr) << "no context, no selection";
        // Detaching keeps the wrappers from deleting the pens, which the test frees itself below.
        redPen.Detach();
        bluePen.Detach();
    }
    EXPECT_TRUE(Alive(red));
    EXPECT_TRUE(Alive(blue));
    DeleteObject(red);
    DeleteObject(blue);
}

// A window that paints through CPaintDC and records what its client context sees.
class PaintProbe : public CWnd {
public:
    // Counts the WM_PAINT messages handled.
    int paints = 0;
    // Colour that OnPaint fills the whole client area with; the test reads it back through a
    // client context.
    COLORREF fill = RGB(0, 0, 0);
    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageMap messageMap;
    LRESULT OnPaint(WPARAM, LPARAM) {
        // The CPaintDC lives for the whole handler, so all drawing happens between its begin and
        // end of painting; the test expects the window validated afterwards.
        CPaintDC dc(this);
        ++paints;
        RECT r;
        GetClientRect(m_hWnd, &r);
        HBRUSH brush = CreateSolidBrush(fill);
        dc.FillRect(&r, brush);
        DeleteObject(brush);
        return 0;
    }
};
const MessageMapEntry kPaintProbeEntries[] = {{WM_PAINT, MFC_HANDLER(PaintProbe, OnPaint)}, {0, nullptr}};
// Chaining to CWnd::messageMap leaves every message other than WM_PAINT to the base class.
const MessageMap PaintProbe::messageMap = {&CWnd::messageMap, kPaintProbeEntries};

TEST(MfcDc, PaintAndClientContextsEndTheirUse) {
    ASSERT_TRUE(MfcRegisterStandardClass());
    PaintProbe probe;
    probe.fill = RGB(20, 120, 220);
    ASSERT_TRUE(probe.CreateEx(0, MFC_STANDARD_CLASS, "", WS_POPUP | WS_VISIBLE, 0, 0, 40, 30, nullptr, nullptr));
    // Flushes the paint pending from creation, so the count taken next covers only the
    // invalidation that follows.
    UpdateWindow(probe.m_hWnd);
    InvalidateRect(probe.m_hWnd, nullptr, FALSE);
    const int before = probe.paints;
    UpdateWindow(probe.m_hWnd);
    EXPECT_EQ(probe.paints, before + 1);
    RECT update;
    // GetUpdateRect returns false when no update region is left.
    EXPECT_FALSE(GetUpdateRect(probe.m_hWnd, &update, FALSE)) << "painting validated the window";
    {
        CClientDC dc(&probe);
        ASSERT_TRUE(dc.m_hDC);
        EXPECT_EQ(GetPixel(dc.m_hDC, 5, 5), RGB(20, 120, 220));
    }
    // A null window yields a context with a null m_hDC.
    CClientDC none(nullptr);
    EXPECT_EQ(none.m_hDC, nullptr);
    DestroyWindow(probe.m_hWnd);
}

// Each control is created inside the case table, so made records what Create returned and the loop
// checks class, text, parent, id, style and placement.
TEST(MfcControls, StaticsAndButtonsAreMadeWithTheirTextStyleAndId) {
    ASSERT_TRUE(MfcRegisterStandardClass());
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, MFC_STANDARD_CLASS, "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
    CStatic label, unnumbered;
    CButton button;
    const RECT r = {5, 6, 45, 26};
    const struct {
        const char* what;
        CWnd* object;
        BOOL made;
        const char* className;
        const char* text;
        int id;
        DWORD style;
    } cases[] = {
        {"label", &label, label.Create("Label:", WS_CHILD | SS_RIGHT, r, &parent, 40), "Static", "Label:", 40,
         WS_CHILD | SS_RIGHT},
        {"label without an id", &unnumbered, unnumbered.Create("", WS_CHILD, r, &parent), "Static", "", 0xFFFF,
         WS_CHILD},
        {"button", &button, button.Create("Go", WS_CHILD | BS_OWNERDRAW, r, &parent, 11), "Button", "Go", 11,
         WS_CHILD | BS_OWNERDRAW},
    };
    // 0xFFFF is the id expected when Create is called without one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.made);
        HWND w = c.object->m_hWnd;
        ASSERT_TRUE(w);
        EXPECT_EQ(CWnd::FromHandlePermanent(w), c.object);
        EXPECT_EQ(GetParent(w), parent.m_hWnd);
        EXPECT_EQ(GetDlgCtrlID(w), c.id);
        char name[32] = {}, text[32] = {};
        GetClassNameA(w, name, sizeof name);
        GetWindowTextA(w, text, sizeof text);
        EXPECT_EQ(_stricmp(name, c.className), 0) << name;
        EXPECT_STREQ(text, c.text);
        // Masking with WS_VISIBLE as well as the requested bits also checks that Create did not
        // add WS_VISIBLE.
        EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE)) & (c.style | WS_VISIBLE), c.style);
        RECT placed;
        GetWindowRect(w, &placed);
        // Maps the two corners of the screen rectangle into the parent's client coordinates, where
        // left 5 and bottom 26 come from r.
        MapWindowPoints(nullptr, parent.m_hWnd, reinterpret_cast<POINT*>(&placed), 2);
        EXPECT_EQ(placed.left, 5);
        EXPECT_EQ(placed.bottom, 26);
    }
    DestroyWindow(parent.m_hWnd);
    // Destroying the parent destroys its children, and the button object lets go of its handle.
    EXPECT_EQ(button.m_hWnd, nullptr) << "detached with its window";
}

}  // namespace
