// The arcball control (window class VLR60_Arcball): a disc standing for a ball that the user
// turns by dragging, about the axis that carries the press point to the pointer and by twice
// their angle. The turn is shown on a ring of seven shaded boxes; Ctrl limits it to a few fixed
// axes on a grid of 7.5 degrees. The orientation is a unit quaternion; with style 0x0001 a panel
// shows its vector part as three numbers (hundredths) that can also be typed, and a button on the
// face resets it.
//
// Every window of the class is served by a CArcballRTN, attached at the window's first message
// and deleted after its last. The parent hears WM_COMMAND with the codes below; message 0x465
// resets, sets and reads the orientation.
#ifndef CONTROLS_ARCBALL_H
#define CONTROLS_ARCBALL_H

#include <windows.h>
#include <stddef.h>
#include <stdint.h>

#include "controls/arcmath.h"
#include "controls/offscreen.h"
#include "platform/mfc/mfcdc.h"
#include "platform/mfc/mfcwnd.h"

#define ARCBALL_CLASS_NAME "VLR60_Arcball"

enum : uint32_t {
    kArcballPanelStyle = 0x0001,  // window style bit: the numeric panel
};

// Notification codes (high word of the WM_COMMAND wParam).
enum {
    kArcballNotifyDragStep = 512,
    kArcballNotifyDragBegin = 513,
    kArcballNotifyDragEnd = 514,
    kArcballNotifyChanged = 1134,
};

// Message 0x465 and its wParam values.
enum : UINT {
    kArcballMessage = WM_USER + 101,
    kArcballReset = 10,  // ResetOrientation; no notification
    kArcballSet = 11,    // lParam: 4 doubles x, y, z, w
    kArcballGet = 12,    // lParam: 4 doubles, filled
};

// Resources and child ids.
enum {
    kIdArcballBitmap = 20624,      // two 12 x 12 glyphs: reset at x 0, panel at x 12
    kIdArcballDragCursor = 20529,  // while dragging
    kIdArcballHandCursor = 20530,  // over the control
    kIdsArcballFirstLabel = 20975, // "1:", "2:", "3:"
    kIdsArcballTitle = 20978,      // "Rotation values"
    kArcballPanelButtonId = 10,
    kArcballResetButtonId = 11,
    kArcballFirstBoxId = 110,      // 110, 111, 112
};

// The constraint axes and the start directions of a constrained press, with the axes each
// allows (-1 in the unused places).
enum { kArcballAxes = 5, kArcballRegions = 9 };
extern const ArcVector kArcballAxis[kArcballAxes];
extern const ArcVector kArcballRegionStart[kArcballRegions];
extern const int32_t kArcballRegionAxes[kArcballRegions][5];

class CArcball : public CWnd {
    MFC_DECLARE_DYNAMIC(CArcball)

public:
    CArcball();
    ~CArcball() override;

    // Objects of the control allocate from the module's heap; null when it has no room.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    BallMap ballMap;
    OffscreenDC offscreen;
    int32_t enabled = 0;      // as WM_ENABLE last said
    int32_t dragging = 0;
    int32_t pressed = 0;      // the left button went down here; painting waits meanwhile
    int32_t constrained = 0;  // Ctrl was held when the drag began
    int32_t axisIndex = 0;
    int32_t regionIndex = 0;
    ArcVector vFrom = ArcVector(0.0, 0.0, 1.0);
    ArcVector vTo = ArcVector(0.0, 0.0, 1.0);
    ArcQuat qDrag = ArcQuat::Identity();

    virtual COLORREF GetArcColor();
    virtual void OnBeginDrag(const ArcVector* start);
    virtual void OnDrag(const ArcQuat* drag);
    virtual void OnEndDrag(const ArcVector* end, const ArcQuat* drag);
    virtual void DrawContents(CDC* dc, const BallMap* map);

    void PostNcDestroy() override;

    // The ball point of a window point: points outside the disc are pulled onto its rim.
    ArcVector BallPoint(POINT p) const;
    // One drag step to the window point with the key flags (MK_CONTROL counts).
    void DragStep(POINT p, UINT keyFlags);

    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageMap messageMap;

    LRESULT OnLButtonDown(WPARAM, LPARAM);
    LRESULT OnMouseMove(WPARAM, LPARAM);
    LRESULT OnLButtonUp(WPARAM, LPARAM);
    LRESULT OnKeyDown(WPARAM, LPARAM);
    LRESULT OnKeyUp(WPARAM, LPARAM);
    LRESULT OnSize(WPARAM, LPARAM);
    LRESULT OnPaint(WPARAM, LPARAM);
    LRESULT OnEraseBkgnd(WPARAM, LPARAM);
    LRESULT OnEnable(WPARAM, LPARAM);
    LRESULT OnSetCursor(WPARAM, LPARAM);
    LRESULT OnCaptureChanged(WPARAM, LPARAM);
    LRESULT OnCancelMode(WPARAM, LPARAM);

protected:
    // Sends a notification to the parent; false when the control is gone afterwards.
    bool Notify(int code);
    // The press and the release; both answer false when the control is gone.
    bool Press(POINT p, UINT keyFlags);
    bool FinishDrag(bool step, POINT p, UINT keyFlags);
    void PressProper(POINT p, UINT keyFlags);
    void FreeAxisChoice();
    void ConstrainedProjection();
    // One drag step from a key: the pointer's present position and the flags.
    bool KeyStep(UINT keyFlags);
    bool DragAndNotify(POINT p, UINT keyFlags);
    void DrawDrag();
    void DrawBall(CDC* dc);
    void RefreshShared();
};

class WNumbox;

class CArcballRTN : public CArcball {
    MFC_DECLARE_DYNAMIC(CArcballRTN)

public:
    CArcballRTN();
    ~CArcballRTN() override;

    int32_t panelShown = 0;
    int32_t panelCreated = 0;
    ArcballButton resetButton;  // id 11
    ArcballButton panelButton;  // id 10, only with the panel
    BoxRing restModel;          // the model when the current drag began
    BoxRing model;              // the model as shown
    ArcLighting lighting;
    ArcQuat qDown = ArcQuat::Identity();
    ArcQuat qNow = ArcQuat::Identity();
    WNumbox* valueBoxes[3] = {nullptr, nullptr, nullptr};
    double shownValues[3] = {0.0, 0.0, 0.0};
    CStatic panelTitle;
    CStatic valueLabels[3];

    void OnBeginDrag(const ArcVector* start) override;
    void OnDrag(const ArcQuat* drag) override;
    void OnEndDrag(const ArcVector* end, const ArcQuat* drag) override;
    void DrawContents(CDC* dc, const BallMap* map) override;

    // qNow = q qNow, the model turned by q; notifies the change. False when the control is gone.
    bool SetOrientation(const ArcQuat* q);
    void ResetOrientation();
    void ShowNumbers();

    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageMap messageMap;

    LRESULT OnCreate(WPARAM, LPARAM);
    LRESULT OnSizeRTN(WPARAM, LPARAM);
    LRESULT OnPaintRTN(WPARAM, LPARAM);
    LRESULT OnEraseBkgndRTN(WPARAM, LPARAM);
    LRESULT OnLButtonDownRTN(WPARAM, LPARAM);
    LRESULT OnSetCursorRTN(WPARAM, LPARAM);
    LRESULT OnEnableRTN(WPARAM, LPARAM);
    LRESULT OnCtlColorStatic(WPARAM, LPARAM);
    LRESULT OnDrawItem(WPARAM, LPARAM);
    LRESULT OnSetFocus(WPARAM, LPARAM);
    LRESULT OnNextDlgCtl(WPARAM, LPARAM);
    LRESULT OnCommand(WPARAM, LPARAM);
    LRESULT OnOrientation(WPARAM, LPARAM);

protected:
    bool MakePanel();
    void DropPanel();
    void TogglePanel();
    void NumericEntry();
    void Layout(int cx, int cy);
    void ColoursForState(bool on);
    HWND TabNeighbour(HWND from, bool previous) const;
};

// Registers VLR60_Arcball for the controls' resource instance (a class of that name already
// there counts when its procedure is the arcball's); nonzero on success.
int ArcballRegister();
// Unregisters it from the resource instance; no use count.
int ArcballUnregister();

// The control object of a dialog item, or null when the item is no arcball.
CArcballRTN* ArcballFromDialogItem(HWND dialog, int id);

// Seam for the pointer's screen position read when Ctrl changes during a drag (like
// GetCursorPos). Null restores the system's.
typedef BOOL (*ArcballPointerFn)(POINT* screenPoint);
void ArcballSetPointerSource(ArcballPointerFn fn);

#endif
