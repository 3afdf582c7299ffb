// Two small window-layer classes of the arcball control: a drawing surface in memory that a whole
// frame is drawn into and then copied to its target in one operation, and the push button the
// control puts on its face, which hands Tab and Shift+Tab to its parent.
#ifndef CONTROLS_OFFSCREEN_H
#define CONTROLS_OFFSCREEN_H

#include <windows.h>
#include <stdint.h>

#include "platform/mfc/mfcdc.h"
#include "platform/mfc/mfcwnd.h"

// Between Begin and End the object is an ordinary CDC over a memory context holding a bitmap of
// the size of `bounds`; (0, 0) of the frame is the top-left corner of `bounds` on the target.
class OffscreenDC : public CDC {
public:
    OffscreenDC() = default;
    ~OffscreenDC() override;

    CDC* target = nullptr;          // where the frame is copied to; not owned
    CBitmap* bitmap = nullptr;      // the frame's bitmap, owned
    CGdiObject* oldBitmap = nullptr;  // what the bitmap replaced in the memory context
    RECT bounds = {0, 0, 1, 1};

    // Starts a frame on an idle surface (new, or after End); 1 on success. A failure leaves the
    // surface idle: no memory context and no bitmap.
    int32_t Begin(CDC* frameTarget, const RECT* frameBounds);
    // Copies the whole frame to the target at the top-left of `bounds`; 0 without a frame.
    int32_t Copy();
    // Ends the frame and answers the former target (the caller deletes it when it made it).
    CDC* End();
    bool Active() const { return target != nullptr; }
};

// Seam for the frame bitmaps: like CreateCompatibleBitmap. Null restores the system's.
typedef HBITMAP (*OffscreenBitmapFn)(HDC dc, int width, int height);
void OffscreenSetBitmapSource(OffscreenBitmapFn fn);

// The arcball's face buttons: Tab and Shift+Tab go to the parent as WM_NEXTDLGCTL.
class ArcballButton : public CButton {
public:
    ~ArcballButton() override = default;

    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageMap messageMap;

    LRESULT OnGetDlgCode(WPARAM, LPARAM);
    LRESULT OnKeyDown(WPARAM, LPARAM);
};

#endif
