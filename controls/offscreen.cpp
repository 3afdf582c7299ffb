/*
 * Provides an offscreen drawing surface and a button that handles Tab itself. OffscreenDC draws
 * into a memory context holding a bitmap sized to the frame bounds. Begin creates and selects that
 * bitmap, Copy blits it onto the target, and End restores, frees and resets everything and returns
 * the former target. Bitmaps come from a replaceable source that defaults to
 * CreateCompatibleBitmap.
 */
#include "controls/offscreen.h"

#include <new>

#include "controls/ctlinit.h"

namespace {

OffscreenBitmapFn g_makeBitmap = nullptr;

HBITMAP MakeBitmap(HDC dc, int width, int height) {
    return g_makeBitmap ? g_makeBitmap(dc, width, height) : CreateCompatibleBitmap(dc, width, height);
}

}  // namespace

void OffscreenSetBitmapSource(OffscreenBitmapFn fn) {
    g_makeBitmap = fn;
}

// ---- The surface

OffscreenDC::~OffscreenDC() {
    // The memory context goes with the CDC part; the frame's bitmap must leave it first.
    if (m_hDC && oldBitmap && bitmap) CDC::SelectObject(oldBitmap);
    delete bitmap;
    bitmap = nullptr;
}

int32_t OffscreenDC::Begin(CDC* frameTarget, const RECT* frameBounds) {
    // Begin fails while a context already exists, so each Begin needs an End before the next one.
    if (!frameTarget || !frameTarget->m_hDC || !frameBounds || m_hDC) return 0;
    if (!CreateCompatibleDC(frameTarget)) return 0;
    // A bitmap that is already held keeps its own bounds, and frameBounds is used only when a new
    // bitmap is made.
    if (!bitmap) {
        bounds = *frameBounds;
        bitmap = new (std::nothrow) CBitmap;
        if (!bitmap || !bitmap->Attach(MakeBitmap(frameTarget->m_hDC, bounds.right - bounds.left,
                                                  bounds.bottom - bounds.top))) {
            delete bitmap;
            bitmap = nullptr;
            bounds = {0, 0, 1, 1};
            DeleteDC();
            return 0;
        }
    }
    oldBitmap = SelectObject(bitmap);
    if (!oldBitmap) {
        delete bitmap;
        bitmap = nullptr;
        bounds = {0, 0, 1, 1};
        DeleteDC();
        return 0;
    }
    target = frameTarget;
    return 1;
}

int32_t OffscreenDC::Copy() {
    if (!target || !m_hDC) return 0;
    // The source origin is 0,0 because the bitmap matches the bounds: bounds (10,20,110,70) give a
    // 100x50 copy placed at 10,20.
    target->BitBlt(bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, this, 0, 0,
                   SRCCOPY);
    return 1;
}

CDC* OffscreenDC::End() {
    CDC* former = target;
    if (oldBitmap && m_hDC) SelectObject(oldBitmap);
    oldBitmap = nullptr;
    DeleteDC();
    target = nullptr;
    delete bitmap;
    bitmap = nullptr;
    bounds = {0, 0, 1, 1};
    return former;
}

// ---- The button

const MessageMapEntry kArcballButtonEntries[] = {
    {WM_GETDLGCODE, MFC_HANDLER(ArcballButton, OnGetDlgCode)},
    {WM_KEYDOWN, MFC_HANDLER(ArcballButton, OnKeyDown)},
    {0, nullptr},
};
const MessageMap ArcballButton::messageMap = {&CWnd::messageMap, kArcballButtonEntries};

LRESULT ArcballButton::OnGetDlgCode(WPARAM, LPARAM) {
    // DLGC_WANTTAB keeps the dialog from taking Tab, so the key reaches OnKeyDown.
    return Default() | DLGC_WANTTAB;
}

LRESULT ArcballButton::OnKeyDown(WPARAM wParam, LPARAM) {
    if (wParam == VK_TAB) {
        // The high bit means Shift is down, and WM_NEXTDLGCTL with wParam 1 moves focus backward.
        WPARAM back = (ControlsKeyState(VK_SHIFT) & 0x8000) ? 1 : 0;
        HWND self = m_hWnd;
        SendMessageA(GetParent(m_hWnd), WM_NEXTDLGCTL, back, 0);
        // The parent may have destroyed the button meanwhile.
        if (FromHandlePermanent(self) != this) return 0;
    }
    return Default();
}
