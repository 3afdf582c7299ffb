// The image view (window class VLR60_RipImageView): a child control that shows a GfxImage inside
// a 3-pixel sunken frame through a view mapping of the graphics engine. Dragging pans, clicks zoom
// in and out in fixed steps about the clicked point, and two further modes pick colours from the
// image or place a marker on it. One second after a pan or zoom the parent hears WM_COMMAND code
// 1, computes its preview of ImageViewGetVisibleRect and draws it with ImageViewRedraw.
//
// The view's mapping maps window space (its source) onto image space (its target): the target
// origin is the attached rectangle's top-left corner and the source origin that corner's window
// position, so panning moves only the source origin. The view area is the client rectangle inset
// by 3 pixels.
//
// The class keeps its own use count: the module registers it after the colour library has
// started, not through ControlsInit.
#ifndef CONTROLS_IMAGEVIEW_H
#define CONTROLS_IMAGEVIEW_H

#include <windows.h>
#include <stdint.h>

#include "controls/imageviewgeom.h"
#include "gfx/core/gfxtypes.h"
#include "gfx/display/display.h"

#define IMAGEVIEW_CLASS_NAME "VLR60_RipImageView"
extern const char kImageViewClass[];

// Control styles (low bits of the window style).
enum : uint32_t {
    kImageViewStylePan = 0x0001,      // starts in mode 1 (pan); else mode 0
    kImageViewStyleFit = 0x0002,      // attaching fits the image to the view area
    kImageViewStyleCaption = 0x0008,  // the zoom caption is shown
    kImageViewStyleMarker = 0x0010,   // attaching shows the marker at the image centre
};

// Interaction modes.
enum {
    kImageViewModePassive = 0,  // no pan or zoom; a right-button release asks for the context menu
    kImageViewModePan = 1,      // drag pans, a click without drag zooms
    kImageViewModeZoom = 2,     // a click zooms
    kImageViewModePick = 3,     // the parent hears the colour under the pointer
    kImageViewModeMarker = 4,   // a click moves the marker
};

enum {
    kIdImageViewCursorHand = 27000,    // an open hand
    kIdImageViewCursorZoom = 27001,    // a magnifying glass
    kIdImageViewCursorPick = 27002,    // an eyedropper, hot spot at the tip
    kIdImageViewCursorMarker = 27003,  // a small cross beside an arrow
    kImageViewFrame = 3,               // frame width; the view area lies inside it
    kImageViewTimer = 1,               // the update timer's id
    kImageViewTimerPeriod = 1000,      // ms
    kImageViewChanged = 1,             // WM_COMMAND code: the visible part has changed
    kImageViewNotifyPicked = 1034,     // WM_NOTIFY: mode 3, a release on a pixel
    kImageViewNotifyMarker = 1035,     // WM_NOTIFY: mode 4, the marker moved
    kImageViewNotifyHover = 1036,      // WM_NOTIFY: mode 3, the pointer moved over a pixel
};

struct GfxContext;

// One per view, in a heap block whose pointer sits in the window's first extra word.
struct ImageViewState {
    GfxImage* image;           // not owned; null until attached
    GfxContext* mapping;       // owned view mapping (window to image); null until attached
    GfxDisplay* display;       // not owned
    GfxRect imageRect;         // the attached rectangle in image space
    int32_t pressX, pressY;    // window position of the last press (while panning: of the last step)
    HCURSOR cursors[4];        // 27000-27003
    int32_t panning;           // a drag in pan mode has passed the 3-pixel threshold
    int32_t timerRunning;      // the update timer is running
    int32_t timerWasRunning;   // timerRunning as it was at the last press
    GfxPoint marker;           // image space
    int32_t markerShown;       // the marker is drawn and can be moved
    int32_t mode;              // 0-4
    int32_t pressed;           // a press in the view whose release has not been handled
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(ImageViewState) == 84, "32-bit image view record layout");
#endif

// What the view sends with WM_NOTIFY: codes 1034 and 1036 fill the colour, 1035 the point.
struct ImageViewNotify {
    NMHDR header;
    ColorSpec color;
    GfxPoint point;
};

// Attaches the whole image (as ImageViewAttachRect with its RectOfImage). 1 when attached; 0 when
// the dialog has no such control, the display is null or no mapping can be made (the view is then
// unchanged). Does not repaint.
int ImageViewAttach(HWND dialog, int id, GfxImage* image, GfxDisplay* display);
int ImageViewAttachRect(HWND dialog, int id, GfxImage* image, GfxDisplay* display, const GfxRect* rect);
// Draws `image` once into the view through a temporary mapping: with keepZoom 1 at the view's zoom,
// otherwise 1:1. The view's own state does not change. 1 on success; 0 without such a control or
// when no temporary mapping can be made.
int ImageViewRedraw(HWND dialog, int id, GfxImage* image, int32_t keepZoom);
int ImageViewRedrawRect(HWND dialog, int id, GfxImage* image, int32_t keepZoom, const GfxRect* rect);
GfxImage* ImageViewGetImage(HWND dialog, int id);
// The image-space rectangle the view area shows, clamped to the attached rectangle; 0 and
// {0, 0, 0, 0} without a dialog, output, control, image or mapping.
int ImageViewGetVisibleRect(HWND dialog, int id, GfxRect* out);
// The window-space rectangle the visible rectangle occupies, {x, y, x + w - 1, y + h - 1} with y
// growing downwards (top the smaller y); 0 and {0, 0, 0, 0} where the visible rectangle is missing.
int ImageViewGetVisibleArea(HWND dialog, int id, GfxRect* out);
// 1 when one image pixel spans more than one window pixel on either axis; 0 otherwise and without
// a control or mapping.
int ImageViewIsZoomedIn(HWND dialog, int id);
// Stops the update timer; 1, or 0 without a dialog or control.
int ImageViewStopRepeat(HWND dialog, int id);
// Stores the interaction mode (0-4); the cursor changes at the next mouse move.
void ImageViewSetMode(HWND view, int32_t mode);

// The class, registered for the resource instance and, when it differs, for the controls'
// registration instance, under a use count. Register answers 1 when the class is there;
// Unregister answers 1 while uses remain, else whether every unregistration succeeded.
int ImageViewRegister(HINSTANCE resourceInstance);
int ImageViewUnregister(HINSTANCE resourceInstance);
int ImageViewUseCount();

// The state of an image view window (null for any other window), for callers that read it.
const ImageViewState* ImageViewGetState(HWND view);

#endif
