/*
 * Provides popup windows for dialog items. Each of the two popup kinds registers its own window
 * class. The class stores the creating object's pointer in the window's extra slot during
 * WM_NCCREATE. Initialize must run before any popup is constructed, because the window is created
 * with the instance kept there, and Terminate unregisters the class afterwards. Constructors
 * create a hidden tool window sized to the picture. Show positions and reveals it, then draws
 * through Update. Hide only hides it, and the destructor releases the context and destroys the
 * window.
 */
#include "CPopupObject.h"

#include "foundation/CPDUtils.h"
#include "imaging/CImage.h"

namespace {

const char kPopupClass[] = "CPopupObject";
const char kMaskPopupClass[] = "CMaskPopupObject";
HINSTANCE gPopupInstance = nullptr;
HINSTANCE gMaskInstance = nullptr;
// Distance in pixels kept between a popup and the screen's edges.
const long kMargin = 5;
// Passed as the priority when the mask picture's image is created.
const long kMaskPriority = 0x3FFFFFEF;

unsigned char Register(const char* name, WNDPROC proc, std::intptr_t instance, HINSTANCE& kept) {
    WNDCLASSA wc = {};
    // CS_OWNDC gives each window a private context that stays valid for the window's life, which
    // is why the popups keep the context from GetDC. CS_SAVEBITS lets the system restore what lies
    // under the popup when it hides.
    wc.style = CS_BYTEALIGNCLIENT | CS_SAVEBITS | CS_OWNDC;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.hInstance = reinterpret_cast<HINSTANCE>(instance);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = name;
    if (!RegisterClassA(&wc)) return 0;
    // The instance is kept for CreateWindowExA and for UnregisterClassA in Terminate.
    kept = wc.hInstance;
    return 1;
}

void Keep(HWND window, LPARAM lParam) {
    // Stores the object pointer passed as creation data in extra slot 0.
    SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
}

HWND MakeWindow(const char* cls, HINSTANCE instance, void* parent, long w, long h, void* self) {
    // WS_POPUP without WS_VISIBLE creates the window hidden at 0,0. WS_EX_TOOLWINDOW keeps it out
    // of the taskbar. Show places it later.
    return CreateWindowExA(WS_EX_TOOLWINDOW, cls, "", WS_POPUP, 0, 0, w, h, static_cast<HWND>(parent), nullptr,
                           instance, self);
}

}  // namespace

// --- CPopupObject -------------------------------------------------------------------------------

unsigned char CPopupObject::Initialize(std::intptr_t instance) {
    return Register(kPopupClass, WindowProc, instance, gPopupInstance);
}

void CPopupObject::Terminate() {
    UnregisterClassA(kPopupClass, gPopupInstance);
    gPopupInstance = nullptr;
}

LRESULT CALLBACK CPopupObject::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) Keep(window, lParam);
    if (message == WM_ERASEBKGND) {
        HDC dc = reinterpret_cast<HDC>(wParam);
        RECT r;
        GetClientRect(window, &r);
        // An opaque ExtTextOutA with no text fills the client rectangle with the context's
        // background colour. Returning 1 reports the background as erased.
        ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &r, "", 0, nullptr);
        return 1;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

CPopupObject::CPopupObject(void* parentWindow, long pictureId)
    : valid(0), picture(CBitmapInit(pictureId, 1)), window(nullptr), dc(nullptr), localRect(0), globalRect(0) {
    // valid stays 0 unless the picture, the window and the context step are all reached.
    if (!picture.IsValid()) return;
    window = MakeWindow(kPopupClass, gPopupInstance, parentWindow, picture.Width(), picture.Height(), this);
    if (!window) return;
    dc = GetDC(window);
    // Rectangles are given as top, left, bottom, right, so this is the picture's full size at the
    // origin.
    localRect.Set(0, 0, picture.Height(), picture.Width());
    valid = 1;
}

CPopupObject::CPopupObject(const CPopupObject& o)
    : CBaseObject(o), valid(0), picture(o.picture), window(nullptr), dc(nullptr), localRect(o.localRect),
      globalRect(o.globalRect) {}

CPopupObject& CPopupObject::operator=(const CPopupObject& o) {
    if (this != &o) globalRect = o.globalRect;  // the window and picture stay this popup's own
    return *this;
}

CPopupObject::~CPopupObject() {
    if (valid && window) {
        if (dc) ReleaseDC(window, dc);
        DestroyWindow(window);
    }
}

unsigned char CPopupObject::IsButtonDown() { return CPDUtils::IsButtonDown(); }

unsigned char CPopupObject::Show(const CiRect& anchor) {
    if (!valid) return 0;
    const long w = picture.Width(), h = picture.Height();
    C2iVector screen;
    CPDUtils::GetScreenSize(screen);
    long top = anchor.bottom + 1;
    // The picture is centred on the anchor. With anchor left 100 and width 40 and a picture width
    // of 60, left is 100 + 20 − 30 = 90. The left clamp runs last, so on a screen narrower than
    // the picture the left margin wins.
    long left = anchor.left + (anchor.Width() >> 1) - (w >> 1);
    if (top + h > screen.y - kMargin) top = anchor.top - h;
    if (left + w > screen.x - kMargin) left = screen.x - kMargin - w;
    if (left < kMargin) left = kMargin;
    globalRect.Set(top, left, top + h, left + w);
    // SWP_NOREDRAW skips the system paint; Update then draws the picture itself.
    SetWindowPos(window, HWND_TOP, left, top, w, h, SWP_NOACTIVATE | SWP_NOREDRAW | SWP_SHOWWINDOW);
    Update();
    return 1;
}

void CPopupObject::Hide(void*) {
    if (window) ShowWindow(window, SW_HIDE);
}

void CPopupObject::Update() {
    if (valid) picture.Draw(dc, localRect, 0);
}

// --- CSliderPopup -------------------------------------------------------------------------------

CSliderPopup::CSliderPopup(void* parentWindow, long trackId, long knobId, long minimum, long maximum)
    : CPopupObject(parentWindow, trackId), sliderValid(0), value(0.0f), remembered(0.0f),
      span(static_cast<float>(maximum) - static_cast<float>(minimum)), travel(0.0f),
      range(static_cast<float>(minimum), static_cast<float>(maximum)), knob(CBitmapInit(knobId, 1)),
      offscreen(nullptr), started(0) {
    // Travel is how far the knob's left edge can move: the track width minus the knob width.
    travel = static_cast<float>(picture.Width() - knob.Width());
    sliderValid = knob.IsValid() && CPopupObject::IsValid() ? 1 : 0;
}

CSliderPopup::CSliderPopup(const CSliderPopup& o)
    : CPopupObject(o), sliderValid(0), value(o.value), remembered(o.remembered), span(o.span), travel(o.travel),
      range(o.range), knob(o.knob), offscreen(nullptr), started(0) {}

CSliderPopup& CSliderPopup::operator=(const CSliderPopup& o) {
    if (this != &o) {
        CPopupObject::operator=(o);
        value = o.value;
        remembered = o.remembered;
    }
    return *this;
}

CSliderPopup::~CSliderPopup() { delete offscreen; }

unsigned char CSliderPopup::SetValue(long v, unsigned char redraw) {
    float f = static_cast<float>(v);
    if (f < range.low) f = range.low;
    if (f > range.high) f = range.high;
    value = f;
    // remembered is updated even when redraw is 0, so a later SetValue with the same value draws
    // nothing.
    if (value == remembered) return 0;
    remembered = value;
    if (redraw) Update();
    return 1;
}

// With range 0..255, travel 200 and value 128, the knob sits at 128/255·200 ≈ 100.4, drawn at x
// 100. An empty range keeps the knob at 0.
float CSliderPopup::KnobX() const { return span != 0.0f ? (value - range.low) / span * travel : 0.0f; }

void CSliderPopup::Hide(void* w) {
    CPopupObject::Hide(w);
    delete offscreen;
    offscreen = nullptr;
    // Clearing started makes the next Update build a new offscreen after the popup is shown again.
    started = 0;
}

void CSliderPopup::Update() {
    if (!IsValid()) return;
    if (!started) {
        started = 1;
        offscreen = new COffscreen(localRect, 32, dc, 0, nullptr);
        if (offscreen && !offscreen->IsValid()) {
            delete offscreen;
            offscreen = nullptr;
        }
        // Sets remembered to a value unlike the current one, so the next SetValue with the current
        // value still reports a change and redraws.
        remembered = value == 0.0f ? 1.0f : 0.0f;
    }
    const long x = static_cast<long>(KnobX());
    // Track and knob are composed off screen and copied in one step. If the offscreen could not be
    // made, both are drawn straight onto the window.
    if (offscreen) {
        C2iVector at(x, 0);
        offscreen->CopyFromCBitmap(&picture);
        offscreen->CopyFromCBitmap(&knob, at);
        offscreen->CopyTo(dc, localRect, SRCCOPY);
    } else {
        picture.Draw(dc, localRect, 0);
        knob.Draw(dc, C2iVector(x, 0), 0);
    }
}

// --- CMaskPopupObject ---------------------------------------------------------------------------

unsigned char CMaskPopupObject::Initialize(std::intptr_t instance) {
    return Register(kMaskPopupClass, WindowProc, instance, gMaskInstance);
}

void CMaskPopupObject::Terminate() {
    UnregisterClassA(kMaskPopupClass, gMaskInstance);
    gMaskInstance = nullptr;
}

LRESULT CALLBACK CMaskPopupObject::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) Keep(window, lParam);
    // No erase at all; Update covers the whole client area with the composed image.
    if (message == WM_ERASEBKGND) return 1;
    return DefWindowProcA(window, message, wParam, lParam);
}

unsigned char CMaskPopupObject::IsButtonDown() { return CPDUtils::IsButtonDown(); }

CMaskPopupObject::CMaskPopupObject(CSpoolEnv* env, void* parentWindow, long pictureId)
    : valid(0), display(nullptr), picture(nullptr), window(nullptr), offscreen(nullptr), dc(nullptr), areaRect(0),
      globalRect(0) {
    picture = CImage::CreateFromPicture(env, pictureId, 0, kMaskPriority);
    if (!picture || !picture->IsValid()) return;
    // The window and the display image take the size of the picture's active area, not its full
    // size.
    areaRect = picture->ActiveArea();
    display = new CImage(env, static_cast<unsigned long>(areaRect.Width()), static_cast<unsigned long>(areaRect.Height()));
    if (!display || !display->IsValid()) return;
    window = MakeWindow(kMaskPopupClass, gMaskInstance, parentWindow, areaRect.Width(), areaRect.Height(), this);
    if (!window) return;
    dc = GetDC(window);
    // The popup is valid only once the picture, the display image, the window and its context all
    // exist.
    valid = dc ? 1 : 0;
}

CMaskPopupObject::CMaskPopupObject(const CMaskPopupObject& o)
    : CBaseObject(o), valid(0), display(nullptr), picture(nullptr), window(nullptr), offscreen(nullptr), dc(nullptr),
      areaRect(o.areaRect), globalRect(o.globalRect) {}

CMaskPopupObject& CMaskPopupObject::operator=(const CMaskPopupObject& o) {
    if (this != &o) globalRect = o.globalRect;
    return *this;
}

CMaskPopupObject::~CMaskPopupObject() {
    delete picture;
    delete display;
    delete offscreen;
    if (window) {
        if (dc) ReleaseDC(window, dc);
        DestroyWindow(window);
    }
}

unsigned char CMaskPopupObject::Show(const C2iVector& point) {
    if (!valid) return 0;
    const long w = areaRect.Width(), h = areaRect.Height();
    // Moves and sizes the window without showing it, so the screen read below is taken before the
    // popup covers that place.
    SetWindowPos(window, HWND_TOP, point.x, point.y, w, h, SWP_NOACTIVATE | SWP_NOREDRAW | SWP_NOZORDER);
    HDC windowDC = GetDC(window);
    if (!windowDC) return 0;
    // The background: what the screen shows under the window's place, before the window covers it.
    HDC screen = GetDC(nullptr);
    offscreen = new COffscreen(CiRect(0, 0, h, w), 32, windowDC, 0, nullptr);
    if (offscreen && offscreen->IsValid() && screen) {
        offscreen->CopyFrom(screen, CiRect(point.y, point.x, point.y + h, point.x + w));
        offscreen->CopyTo(*display);
    }
    // The offscreen lives only for the capture. A failed capture leaves the display image as it
    // was.
    delete offscreen;
    offscreen = nullptr;
    if (screen) ReleaseDC(nullptr, screen);
    ReleaseDC(window, windowDC);
    globalRect.Set(point.y, point.x, point.y + h, point.x + w);
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    Update();
    return 1;
}

void CMaskPopupObject::Hide(void*) {
    if (window) ShowWindow(window, SW_HIDE);
}

void CMaskPopupObject::Update() {
    if (!valid) return;
    // Blends the picture onto the saved screen copy in the display image, then draws the result at
    // the window's origin.
    display->BlendIVs(picture);
    display->Blit(dc, C2iVector(0, 0));
}
