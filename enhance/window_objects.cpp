// Window-object framework: binding, the two shared window procedures, class registration,
// and the two simplest controls (etched lines and the banner bitmap).
#include "window_objects.h"

#include <cstring>
#include <new>

#include "enhance_host.h"
#include "slider_tabs.h"

namespace {

// Window property name under which SetWindowObject stores, and GetWindowObject reads, the C++
// object pointer for a window handle.
constexpr const char* kObjectProperty = "prtObject";

// The dialog whose window is being created (its template controls arrive before WM_INITDIALOG).
TDialog* g_pendingDialog = nullptr;
// Head of the registration list.
ControlClassEntry* g_classList = nullptr;
// Light grey background brush, made on Win32s only.
HBRUSH g_greyBrush = nullptr;

// Reports true only when GetVersionExA succeeds and names the Win32s platform; myDialogProc uses
// this to decide once whether to make the grey brush.
bool IsWin32sPlatform() {
    OSVERSIONINFOA info = {};
    info.dwOSVersionInfoSize = sizeof(info);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const BOOL ok = GetVersionExA(&info);
#pragma GCC diagnostic pop
    return ok && info.dwPlatformId == VER_PLATFORM_WIN32s;
}

// Fills every WNDCLASSA field except the class name, which RegisterControlClasses sets afterwards,
// so all registered classes share myControlProc and the button-face background.
void InitControlClass(WNDCLASSA* wc, HINSTANCE instance) {
    wc->style = CS_OWNDC;
    wc->lpfnWndProc = myControlProc;
    wc->cbClsExtra = 0;
    wc->cbWndExtra = 0;
    wc->hInstance = instance;
    wc->hIcon = nullptr;
    wc->hCursor = LoadCursor(nullptr, IDC_ARROW);
    // The background must be a colour index plus one, cast to a brush handle, as window classes
    // require for system colours.
    wc->hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc->lpszMenuName = nullptr;
}

// Each factory returns null instead of throwing when allocation fails; myControlProc then leaves
// the window with no object and it falls through to DefWindowProcA.
TControl* MakePlainControl(TDialog* parent, HWND window, int32_t id, HINSTANCE instance) {
    return new (std::nothrow) TControl(parent, window, id, instance);
}
TControl* Make3DWindow(TDialog* parent, HWND window, int32_t id, HINSTANCE instance) {
    return new (std::nothrow) T3DWindow(parent, window, id, instance);
}
TControl* MakeSlider(TDialog* parent, HWND window, int32_t id, HINSTANCE instance) {
    return new (std::nothrow) TSlider(parent, window, id, instance);
}
TControl* MakeBitmap(TDialog* parent, HWND window, int32_t id, HINSTANCE instance) {
    return new (std::nothrow) TBitmap(parent, window, id, instance);
}

// The five registrations, constructed when the library loads (the last one ends up first).
ControlClassEntry g_tabsEntry("TTabsClass", MakePlainControl);
// The preview and 3D classes share one factory, so both kinds of window become T3DWindow objects.
ControlClassEntry g_previewEntry("TPreviewWindowClass", Make3DWindow);
ControlClassEntry g_3dEntry("T3DWindowClass", Make3DWindow);
ControlClassEntry g_sliderEntry("TSliderClass", MakeSlider);
ControlClassEntry g_bitmapEntry("TBitmapClass", MakeBitmap);

void MessageBeepSystem(UINT type) { MessageBeep(type); }

}  // namespace

HINSTANCE g_dialogInstance = nullptr;
BeepFn g_beep = MessageBeepSystem;

// ---- registration ----

ControlClassEntry::ControlClassEntry(const char* className, ControlFactory f)
    : factory(f), initClass(InitControlClass), next(nullptr), name(nullptr) {
    // The name is copied with its terminator, so for "TBitmapClass" n is 13; if the copy cannot be
    // allocated, the entry is never linked and its class is never registered or found.
    const size_t n = std::strlen(className) + 1;
    name = new (std::nothrow) char[n];
    if (!name) return;
    std::memcpy(name, className, n);
    // New entries are pushed on the front of the list, which is why the last global constructed is
    // the first one visited.
    next = g_classList;
    g_classList = this;
}

ControlClassEntry::~ControlClassEntry() { delete[] name; }

// Linear search of the registration list that returns the first entry with an exactly equal name;
// a null name returns null without searching.
ControlClassEntry* FindControlClass(const char* className) {
    if (!className) return nullptr;
    for (ControlClassEntry* e = g_classList; e; e = e->next)
        if (std::strcmp(e->name, className) == 0) return e;
    return nullptr;
}

// A class that already exists for this instance is skipped, so calling this before every DoModal
// registers each name only once.
void RegisterControlClasses(HINSTANCE instance) {
    for (ControlClassEntry* e = g_classList; e; e = e->next) {
        WNDCLASSA existing;
        if (GetClassInfoA(instance, e->name, &existing)) continue;
        WNDCLASSA wc = {};
        e->initClass(&wc, instance);
        wc.lpszClassName = e->name;
        RegisterClassA(&wc);
    }
}

// A null object removes the property rather than storing null, so GetWindowObject afterwards
// returns null for that window.
void SetWindowObject(HWND window, void* object) {
    if (object)
        SetPropA(window, kObjectProperty, object);
    else
        RemovePropA(window, kObjectProperty);
}

void* GetWindowObject(HWND window) { return GetPropA(window, kObjectProperty); }

// Moves the window so its centre meets the owner's centre, or the screen's centre when there is no
// owner. For example, an owner spanning x 100 to 500 and a 200-wide dialog give 300 - 100 = 200;
// with no owner on a 1024-wide screen the same dialog at left 0 gets (0 + 1024 - 200) / 2 = 412.
void CentreOnOwner(HWND window) {
    RECT d;
    GetWindowRect(window, &d);
    HWND owner = GetWindow(window, GW_OWNER);
    int x, y;
    if (owner) {
        RECT o;
        GetWindowRect(owner, &o);
        x = (o.left + o.right) / 2 + (d.left - d.right) / 2;
        y = (o.top + o.bottom) / 2 + (d.top - d.bottom) / 2;
    } else {
        x = (d.left + GetSystemMetrics(SM_CXSCREEN) - d.right) / 2;
        y = (d.top + GetSystemMetrics(SM_CYSCREEN) - d.bottom) / 2;
    }
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- TControl ----

TControl::TControl(TDialog* parent, int32_t id, HINSTANCE instance) : id_(id), parent_(parent), instance_(instance) {
    // Controls are pushed on the front of the parent's list; myControlProc searches that list when
    // template windows are created, and ~TDialog walks it.
    if (parent_) {
        next_ = parent_->controls_;
        parent_->controls_ = this;
    }
}

// This constructor binds at once, so objects made by the factories are already marked bound; the
// other constructor leaves the object unbound until myControlProc matches it to a window.
TControl::TControl(TDialog* parent, HWND window, int32_t id, HINSTANCE instance) : TControl(parent, id, instance) {
    Bind(window);
}

// Removing itself from the parent's list keeps the dialog from later reaching a deleted control;
// ~TDialog clears parent_ first so this is skipped there.
TControl::~TControl() {
    if (parent_) parent_->Unlink(this);
}

void TControl::Bind(HWND window) {
    window_ = window;
    // The kBound flag stops myControlProc from binding the same object to a second window and
    // tells ~TDialog not to delete it.
    flags_ |= kBound;
    SetWindowObject(window, this);
}

bool TControl::WndProc(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    *result = 0;
    switch (message) {
        // The property is removed before the object is deleted so later messages to this handle
        // find no object; returning false lets DefWindowProcA finish the destroy.
        case WM_DESTROY:
            SetWindowObject(window_, nullptr);
            delete this;
            return false;
        case WM_PAINT:
            OnPaint();
            return true;
        case WM_SETCURSOR:
            // Coordinates are cast through int16_t so that negative positions keep their sign
            // instead of becoming large unsigned values.
            return OnSetCursor(reinterpret_cast<HWND>(wParam), static_cast<int16_t>(LOWORD(lParam)), HIWORD(lParam));
        case WM_SETFONT:
            SetFont(reinterpret_cast<HFONT>(wParam));
            return true;
        // Returns false so that DefWindowProcA still handles WM_NCCREATE and the window creation
        // is not aborted.
        case WM_NCCREATE:
            OnNcCreate();
            return false;
        case WM_MOUSEMOVE:
            OnMouseMove(wParam, static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam)));
            return true;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP: {
            const POINT pt = {static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
            if (message == WM_LBUTTONDOWN)
                OnLButtonDown(wParam, pt);
            else
                OnLButtonUp(wParam, pt);
            return true;
        }
        default:
            return false;
    }
}

void TControl::OnNcCreate() {
    // Only fills in a font when none was set, so a font given through WM_SETFONT or by a subclass
    // before creation is kept.
    if (!font_) font_ = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
}
void TControl::SetFont(HFONT font) { font_ = font; }
void TControl::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window_, &ps);
    Draw(dc);
    EndPaint(window_, &ps);
}
// Empty defaults: subclasses override only the handlers they need, and OnSetCursor returning false
// sends the message on to DefWindowProcA.
void TControl::Draw(HDC) {}
void TControl::OnLButtonDown(WPARAM, POINT) {}
void TControl::OnLButtonUp(WPARAM, POINT) {}
void TControl::OnMouseMove(WPARAM, int, int) {}
bool TControl::OnSetCursor(HWND, int, int) { return false; }
const char* TControl::GetClassName() const { return "TControlClass"; }

// ---- TDialog ----

TDialog::TDialog(HWND owner, int templateId, HINSTANCE instance)
    : templateId_(templateId), owner_(owner), instance_(instance) {}

TDialog::~TDialog() {
    // The dialog's window is destroyed before its children: the controls that live on with their
    // windows forget their parent, and pre-built ones that never got a window go with the dialog.
    TControl* c = controls_;
    // The list is detached first, so Unlink calls made while deleting unbound controls find
    // nothing to change.
    controls_ = nullptr;
    while (c) {
        TControl* next = c->next_;
        c->parent_ = nullptr;
        c->next_ = nullptr;
        if (!c->IsBound()) delete c;
        c = next;
    }
    // Clearing the pending pointer keeps a control created later from being attached to a deleted
    // dialog.
    if (g_pendingDialog == this) g_pendingDialog = nullptr;
}

// Walks a pointer to each link so removing the head needs no special case; a control not in the
// list is ignored.
void TDialog::Unlink(TControl* control) {
    for (TControl** link = &controls_; *link; link = &(*link)->next_) {
        if (*link == control) {
            *link = control->next_;
            return;
        }
    }
}

INT_PTR TDialog::DoModal() {
    RegisterControlClasses(instance_);
    // Controls from the template are created before WM_INITDIALOG, when the dialog window has no
    // object yet, so myControlProc falls back to this pointer to find their parent.
    g_pendingDialog = this;
    const INT_PTR code = DialogBoxParamA(instance_, MAKEINTRESOURCEA(templateId_), owner_, myDialogProc,
                                         reinterpret_cast<LPARAM>(this));
    // A template that could not be loaded never reached WM_INITDIALOG: the object is still ours.
    if (g_pendingDialog == this) {
        g_pendingDialog = nullptr;
        delete this;
    }
    return code;
}

void TDialog::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window_, &ps);
    Draw(dc);
    EndPaint(window_, &ps);
}
void TDialog::OnInitDialog() { CentreOnOwner(window_); }
void TDialog::Draw(HDC) {}
int TDialog::OnOK() { return 1; }
void TDialog::OnCancel() {}
void TDialog::OnTimer(WPARAM) {}
void TDialog::OnHScroll(WPARAM, LPARAM) {}

void TDialog::OnCommand(WPARAM wParam, LPARAM) {
    switch (LOWORD(wParam)) {
        case kCmdOK:
            // The dialog closes on OK only when OnOK returns 1, and the whole wParam, not just the
            // command id, becomes the DoModal result; Cancel always closes after OnCancel.
            if (OnOK() == 1) EndDialog(window_, static_cast<INT_PTR>(wParam));
            break;
        case kCmdCancel:
            OnCancel();
            EndDialog(window_, static_cast<INT_PTR>(wParam));
            break;
        case kCmdHelp:
            ShowHelp(reinterpret_cast<intptr_t>(window_), templateId_);
            break;
        case kCmdAbout:
            ShowAboutBox();
            break;
        default:
            break;
    }
}

// ---- the shared window procedures ----

extern "C" LRESULT CALLBACK myControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    TControl* object = static_cast<TControl*>(GetWindowObject(window));
    // Binding happens only on the first message a new window receives and only when no object is
    // attached yet.
    if (message == WM_NCCREATE && !object) {
        HWND parentWindow = GetParent(window);
        TDialog* parent = parentWindow ? static_cast<TDialog*>(GetWindowObject(parentWindow)) : nullptr;
        if (!parent) parent = g_pendingDialog;
        if (parent) {
            // Class names longer than 50 characters are cut short, so they cannot match any
            // registered name.
            char className[51] = {};
            GetClassNameA(window, className, sizeof(className));
            const int32_t id = GetDlgCtrlID(window);
            // A pre-built unbound control with the same id and class name takes the window ahead
            // of the factory; it returns at once, so its OnNcCreate is not called for this
            // message.
            for (TControl* c = parent->controls_; c; c = c->next_) {
                if (c->id_ == id && !c->IsBound() && std::strcmp(c->GetClassName(), className) == 0) {
                    c->Bind(window);
                    return DefWindowProcA(window, message, wParam, lParam);
                }
            }
            // A window whose class has no registration entry gets no object and is handled only by
            // DefWindowProcA.
            if (ControlClassEntry* entry = FindControlClass(className))
                object = entry->factory(parent, window, id, parent->instance_);
        }
    }
    if (object) {
        LRESULT result = 0;
        // When WndProc returns true its result is final; otherwise DefWindowProcA also handles the
        // message.
        if (object->WndProc(message, wParam, lParam, &result)) return result;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

extern "C" INT_PTR CALLBACK myDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    TDialog* object = static_cast<TDialog*>(GetWindowObject(window));
    switch (message) {
        case WM_INITDIALOG:
            // The pointer passed through DialogBoxParamA arrives here; clearing g_pendingDialog
            // below tells DoModal that the dialog object is now owned by its window and will be
            // deleted on WM_DESTROY.
            object = lParam ? reinterpret_cast<TDialog*>(lParam) : g_pendingDialog;
            if (object) {
                SetWindowObject(window, object);
                object->window_ = window;
                object->OnInitDialog();
            }
            // The grey brush is made once and kept for all later dialogs; without it the colour
            // messages return 0 and the default colours stay.
            if (IsWin32sPlatform() && !g_greyBrush) g_greyBrush = CreateSolidBrush(RGB(0xC0, 0xC0, 0xC0));
            g_pendingDialog = nullptr;
            return 1;
        case WM_DESTROY:
            if (object) {
                SetWindowObject(window, nullptr);
                delete object;
            }
            return 1;
        case WM_PAINT:
            if (object) object->OnPaint();
            return 1;
        case WM_CHAR:
            if (wParam == 112) SendMessageA(window, WM_COMMAND, kCmdHelp, 0);
            return 1;
        case WM_COMMAND:
            if (object) object->OnCommand(wParam, lParam);
            return 1;
        case WM_TIMER:
            if (object) object->OnTimer(wParam);
            return 1;
        case WM_HSCROLL:
            if (object) object->OnHScroll(wParam, lParam);
            return 1;
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORSTATIC:
            // Returning the brush makes the system paint the control background with it, while
            // transparent mode and black text keep captions readable on the grey.
            if (g_greyBrush) {
                HDC dc = reinterpret_cast<HDC>(wParam);
                SetBkMode(dc, TRANSPARENT);
                SetBkColor(dc, RGB(0xC0, 0xC0, 0xC0));
                SetTextColor(dc, RGB(0, 0, 0));
                return reinterpret_cast<INT_PTR>(g_greyBrush);
            }
            return 0;
        default:
            return 0;
    }
}

// ---- T3DWindow ----

T3DWindow::T3DWindow(TDialog* parent, HWND window, int32_t id, HINSTANCE instance)
    : TControl(parent, window, id, instance) {
    // The low style bits configure the line: bit 0 gives bevel_ and bits 1 and 2 give kind_, so a
    // style ending in binary 101 gives kind 2 and bevel 1.
    const LONG style = GetWindowLongA(window, GWL_STYLE);
    kind_ = static_cast<int16_t>((style >> 1) & 3);
    bevel_ = static_cast<int16_t>(style & 1);
    MakePens();
}

T3DWindow::T3DWindow(TDialog* parent, int16_t kind, int16_t bevel, int32_t id, HINSTANCE instance)
    : TControl(parent, id, instance), kind_(kind), bevel_(bevel) {
    MakePens();
}

// Pens take the system colours at construction, so a later colour change is not picked up by an
// existing window.
void T3DWindow::MakePens() {
    highlightPen_ = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    shadowPen_ = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
}

T3DWindow::~T3DWindow() {
    if (highlightPen_) DeleteObject(highlightPen_);
    if (shadowPen_) DeleteObject(shadowPen_);
}

void T3DWindow::Draw(HDC dc) {
    RECT rc;
    GetClientRect(window_, &rc);
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    // The first pen draws the top and left edges and the second the bottom and right; bevel_ 0
    // swaps which of the two colours goes where.
    HPEN first = bevel_ == 0 ? shadowPen_ : highlightPen_;
    HPEN second = bevel_ == 0 ? highlightPen_ : shadowPen_;
    HGDIOBJ old = SelectObject(dc, first);
    switch (kind_) {
        case kDoubleLine:
            // A window narrower than it is tall gets two vertical lines at x 0 and 1; otherwise
            // two horizontal lines at y 0 and 1.
            if (w < h) {
                MoveToEx(dc, 0, 0, nullptr);
                LineTo(dc, 0, h);
                SelectObject(dc, second);
                MoveToEx(dc, 1, 0, nullptr);
                LineTo(dc, 1, h);
            } else {
                MoveToEx(dc, 0, 0, nullptr);
                LineTo(dc, w, 0);
                SelectObject(dc, second);
                MoveToEx(dc, 0, 1, nullptr);
                LineTo(dc, w, 1);
            }
            break;
        case kFrame:
        case kDoubleFrame:
            MoveToEx(dc, w, 0, nullptr);
            LineTo(dc, 0, 0);
            LineTo(dc, 0, h - 1);
            SelectObject(dc, second);
            // With inset_ equal to 1 the second pen closes the frame along the right edge;
            // otherwise only the bottom edge is drawn.
            if (inset_ == 1) {
                LineTo(dc, w - 1, h - 1);
                LineTo(dc, w - 1, 0);
            } else {
                LineTo(dc, w, h - 1);
            }
            // The inner frame sits one pixel inside the outer one with the pens in the reverse
            // order.
            if (kind_ == kDoubleFrame) {
                MoveToEx(dc, w - 1, 1, nullptr);
                LineTo(dc, 1, 1);
                LineTo(dc, 1, h - 2);
                SelectObject(dc, first);
                LineTo(dc, w - 2, h - 2);
                LineTo(dc, w - 2, 1);
            }
            break;
        default:
            break;
    }
    // Restoring the old pen before returning keeps the paint DC from still holding pens that the
    // destructor deletes.
    SelectObject(dc, old);
}

const char* T3DWindow::GetClassName() const { return "T3DWindowClass"; }

// ---- TBitmap ----

TBitmap::TBitmap(TDialog* parent, HWND window, int32_t id, HINSTANCE instance)
    : TControl(parent, window, id, instance) {
    // The image comes from the bitmap resource numbered with the control id and the mask from id +
    // 1000; either can fail and stay null.
    image_ = LoadBitmapA(instance, MAKEINTRESOURCEA(id));
    mask_ = LoadBitmapA(instance, MAKEINTRESOURCEA(id + 1000));
}

TBitmap::~TBitmap() {
    if (image_) DeleteObject(image_);
    if (mask_) DeleteObject(mask_);
}

void TBitmap::Draw(HDC dc) {
    if (!image_) return;
    HDC mem = CreateCompatibleDC(dc);
    if (!mem) return;
    HGDIOBJ old = nullptr;
    // With a mask, it is ANDed onto the screen first and the image is then ORed on top; without
    // one, the image is only ORed onto the existing pixels.
    if (mask_) {
        old = SelectObject(mem, mask_);
        BitBlt(dc, 0, 0, 1000, 1000, mem, 0, 0, SRCAND);
        SelectObject(mem, image_);
    } else {
        old = SelectObject(mem, image_);
    }
    BitBlt(dc, 0, 0, 1000, 1000, mem, 0, 0, SRCPAINT);
    // Putting back the DC's original bitmap before DeleteDC leaves image_ and mask_ unselected, so
    // the destructor can delete them.
    SelectObject(mem, old);
    DeleteDC(mem);
}

const char* TBitmap::GetClassName() const { return "TBitmapClass"; }
