/*
 * Wraps each canvas in a borderless popup window that receives framework messages through the
 * application's Receivers call-function. Register must store the instance and parent and register
 * the window class before any canvas is built. The constructor then opens the application window,
 * creates the popup and subscribes the canvas with its own address as identity. RCFProc drops
 * records for other windows and routes the rest by message number to the handlers, most of which
 * answer 0, while MoveTo and Resize keep the screen destination and the zero-based local rectangle
 * in step.
 */
#include "CCanvas.h"

HINSTANCE CCanvas::classinstance = nullptr;
HWND CCanvas::classparent = nullptr;
const char* const CCanvas::kCanvasWindowClass = "NUX 3";

namespace {

// Areas are (top, left, bottom, right); the system takes (left, top, right, bottom).
RECT ToRect(const CiRect& r) {
    RECT w;
    w.left = r.left;
    w.top = r.top;
    w.right = r.right;
    w.bottom = r.bottom;
    return w;
}

}  // namespace

// Instance and parent are stored before registering because every canvas created later uses both;
// they stay stored even if RegisterClassA fails.
unsigned char CCanvas::Register(void* instance, void* parentWindow) {
    classinstance = static_cast<HINSTANCE>(instance);
    classparent = static_cast<HWND>(parentWindow);
    WNDCLASSA wc = {};
    // CS_OWNDC gives each window a private device context, so the one fetched at construction
    // remains the window's context.
    wc.style = CS_BYTEALIGNCLIENT | CS_OWNDC;
    wc.lpfnWndProc = CWinAppl::AppWindowProc();
    // Reserves four bytes of storage per window for the window procedure supplied by CWinAppl.
    wc.cbWndExtra = 4;
    wc.hInstance = classinstance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kCanvasWindowClass;
    return RegisterClassA(&wc) ? 1 : 0;
}

void CCanvas::Unregister() {
    UnregisterClassA(kCanvasWindowClass, classinstance);
    classinstance = nullptr;
    classparent = nullptr;
}

void CCanvas::SetParentWindow(void* parentWindow) { classparent = static_cast<HWND>(parentWindow); }

// local starts at the origin with the destination's height and width: dest (10, 20, 110, 220)
// gives local (0, 0, 100, 200).
CCanvas::CCanvas(CAppl* application, const CiRect& dest, unsigned char visible, long, long priority)
    : application(application), destination(dest), local(0, 0, dest.bottom - dest.top, dest.right - dest.left),
      window(nullptr), drawingDest(nullptr), valid(0) {
    // Canvases are owned by the application window, which an application that showed nothing so
    // far has not made yet.
    if (application) static_cast<CWinAppl*>(application)->OpenAppWindow();
    // The application is passed as the window's creation parameter, which the window procedure
    // receives during creation.
    window = CreateWindowExA(0, kCanvasWindowClass, "NUX 3", WS_POPUP | (visible == 1 ? WS_VISIBLE : 0), dest.left,
                             dest.top, dest.right - dest.left, dest.bottom - dest.top, classparent, nullptr,
                             classinstance, application);
    if (!window) return;
    drawingDest = GetDC(window);
    // valid records only the subscription: a null application or a refused subscription leaves it
    // 0 while the window exists.
    valid = application ? application->SubscribeToRCF(reinterpret_cast<std::intptr_t>(this), RCFProc, priority) : 0;
    if (valid && visible == 1) {
        ShowWindow(window, SW_SHOW);
        InvalidateRect(window, nullptr, FALSE);
    }
}

// A copy gets no window and no subscription, so destroying it touches neither the source's window
// nor the receiver list.
CCanvas::CCanvas(const CCanvas& o)
    : CBaseObject(o), application(o.application), destination(0), local(0), window(nullptr), drawingDest(nullptr),
      valid(0) {}

CCanvas& CCanvas::operator=(const CCanvas&) { return *this; }

CCanvas::~CCanvas() {
    // Only a subscribed canvas is removed from the receiver list.
    if (valid && application) application->RemoveFromRCF(reinterpret_cast<std::intptr_t>(this));
    // A canvas whose subscription was refused still owns its window: it goes too.
    if (window && IsWindow(window)) {
        ShowWindow(window, SW_HIDE);
        DestroyWindow(window);
    }
    window = nullptr;
    drawingDest = nullptr;
    valid = 0;
}

long CCanvas::RCFProc(std::intptr_t identity, const CCFEntryParms* parms, CCFEntryData*) {
    CCanvas* canvas = reinterpret_cast<CCanvas*>(identity);
    // payload carries the CReceiverData that Send passed by address.
    const CReceiverData* rd = parms ? reinterpret_cast<const CReceiverData*>(parms->payload) : nullptr;
    if (!canvas || !rd || !rd->data) return 0;
    // The window handle in the record must match this canvas's window; records for any other
    // window return 0 here.
    if (CWinAppl::PDDhwnd(rd) != canvas->window) return 0;
    // Each listed message number goes to its handler and returns that handler's result; numbers
    // not listed return 0.
    switch (static_cast<unsigned long>(parms->message)) {
    case 0: return canvas->HandleMouseDown(rd);
    case 1: return canvas->HandleKeyDown(rd);
    case 2: return canvas->HandleUpdate(rd);
    case 3: return canvas->HandleSuspend(rd);
    case 4: return canvas->HandleResume(rd);
    case 0x02000001UL: return canvas->HandleCreate(rd);
    case 0x02000002UL: return canvas->HandleDestroy(rd);
    case 0x02000003UL: return canvas->HandleMove(rd);
    case 0x02000005UL: return canvas->HandleSize(rd);
    case 0x02000006UL: return canvas->HandleActivate(rd);
    case 0x02000010UL: return canvas->HandleClose(rd);
    case 0x02000012UL: return canvas->HandleQuit(rd);
    case 0x02000014UL: return canvas->HandleEraseBkgnd(rd);
    case 0x02000024UL: return canvas->HandleGetMinMaxInfo(rd);
    case 0x02000085UL: return canvas->HandleNCPaint(rd);
    case 0x02000086UL: return canvas->HandleNCActivate(rd);
    case 0x02000111UL: return canvas->HandleCommand(rd);
    case 0x02000112UL: return canvas->HandleSysCommand(rd);
    case 0x0200011FUL: return canvas->HandleMenuSelect(rd);
    default: return 0;
    }
}

// --- handlers ---------------------------------------------------------------------------------

long CCanvas::HandleUpdate(const CReceiverData*) {
    PAINTSTRUCT ps;
    // drawingDest points at the paint context only while Repaint runs, then is restored, so later
    // drawing uses the window's own context again. If BeginPaint fails, nothing is drawn but 1 is
    // still returned.
    HDC previous = drawingDest;
    HDC dc = BeginPaint(window, &ps);
    if (dc) {
        drawingDest = dc;
        Repaint(nullptr);
        EndPaint(window, &ps);
    }
    drawingDest = previous;
    return 1;
}

long CCanvas::HandleNCActivate(const CReceiverData* rd) {
    // Sets the window procedure's result to 1 through the record before answering.
    CWinAppl::SetPDDResult(rd, 1);
    return 1;
}

long CCanvas::HandleEraseBkgnd(const CReceiverData* rd) {
    // The device context arrives in the record's wParam. When it and the client rectangle are
    // available, the client area is filled black, and the result is set to 1 either way.
    HDC dc = reinterpret_cast<HDC>(CWinAppl::PDDwParam(rd));
    RECT r;
    if (dc && GetClientRect(window, &r)) FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    CWinAppl::SetPDDResult(rd, 1);
    return 1;
}

long CCanvas::HandleDestroy(const CReceiverData*) { return 1; }
long CCanvas::HandleClose(const CReceiverData*) { return 1; }

long CCanvas::HandleMouseDown(const CReceiverData*) { return 0; }
long CCanvas::HandleKeyDown(const CReceiverData*) { return 0; }
long CCanvas::HandleSuspend(const CReceiverData*) { return 0; }
long CCanvas::HandleResume(const CReceiverData*) { return 0; }
long CCanvas::HandleNCPaint(const CReceiverData*) { return 0; }
long CCanvas::HandleCreate(const CReceiverData*) { return 0; }
long CCanvas::HandleMove(const CReceiverData*) { return 0; }
long CCanvas::HandleSize(const CReceiverData*) { return 0; }
long CCanvas::HandleActivate(const CReceiverData*) { return 0; }
long CCanvas::HandleQuit(const CReceiverData*) { return 0; }
long CCanvas::HandleGetMinMaxInfo(const CReceiverData*) { return 0; }
long CCanvas::HandleCommand(const CReceiverData*) { return 0; }
long CCanvas::HandleSysCommand(const CReceiverData*) { return 0; }
long CCanvas::HandleMenuSelect(const CReceiverData*) { return 0; }
long CCanvas::HandleMouseMove(const CReceiverData*) { return 0; }

// --- window operations ------------------------------------------------------------------------

unsigned char CCanvas::IsValid() const { return valid; }
void* CCanvas::DestWindow() const { return window; }
void* CCanvas::DrawingDest() const { return drawingDest; }
CAppl* CCanvas::Appl() const { return application; }
const CiRect& CCanvas::Destination() const { return destination; }
const CiRect& CCanvas::Local() const { return local; }
unsigned char CCanvas::Visible() const { return window && IsWindowVisible(window) ? 1 : 0; }

unsigned char CCanvas::Repaint(const CiRect* area) { return Erase(area); }

unsigned char CCanvas::Erase(const CiRect* area) {
    // Without a device context nothing is drawn, yet 1 is reported. A null area means the whole
    // client rectangle.
    if (!drawingDest) return 1;
    RECT r;
    if (area)
        r = ToRect(*area);
    else if (!GetClientRect(window, &r))
        return 1;
    // An opaque empty text run fills the rectangle with the context's background colour.
    ExtTextOutA(drawingDest, 0, 0, ETO_OPAQUE, &r, "", 0, nullptr);
    return 1;
}

void CCanvas::Invalidate(const CiRect* area) {
    if (!window) return;
    if (area) {
        RECT r = ToRect(*area);
        InvalidateRect(window, &r, FALSE);
    } else {
        InvalidateRect(window, nullptr, FALSE);
    }
}

void CCanvas::Validate(const CiRect* area) {
    if (!window) return;
    if (area) {
        RECT r = ToRect(*area);
        ValidateRect(window, &r);
    } else {
        ValidateRect(window, nullptr);
    }
}

unsigned char CCanvas::ToFront() {
    if (window) SetActiveWindow(window);
    return 1;
}

unsigned char CCanvas::MoveTo(const C2iVector& topLeft) {
    // Keeps the size: moving a canvas 100 high and 200 wide to x 30, y 40 gives destination (40,
    // 30, 140, 230). The window is moved without repainting.
    const long h = destination.bottom - destination.top;
    const long w = destination.right - destination.left;
    destination = CiRect(topLeft.y, topLeft.x, topLeft.y + h, topLeft.x + w);
    if (window) MoveWindow(window, topLeft.x, topLeft.y, w, h, FALSE);
    return 1;
}

unsigned char CCanvas::Resize(const C2iVector& size, unsigned char repaint) {
    // The top-left corner stays where it is and local is rebuilt at the new size; repaint == 1
    // asks MoveWindow to repaint.
    destination.bottom = destination.top + size.y;
    destination.right = destination.left + size.x;
    local = CiRect(0, 0, size.y, size.x);
    if (window) MoveWindow(window, destination.left, destination.top, size.x, size.y, repaint == 1 ? TRUE : FALSE);
    return 1;
}

unsigned char CCanvas::Show() {
    if (window) ShowWindow(window, SW_SHOW);
    return 1;
}

unsigned char CCanvas::Hide() {
    if (window) ShowWindow(window, SW_HIDE);
    return 1;
}

C2iVector CCanvas::VexilDesktopToLocal(const C2iVector& point) {
    // Without a window, the point comes back unchanged.
    POINT p = point;
    if (window) ScreenToClient(window, &p);
    return C2iVector(p);
}

C2iVector CCanvas::LocalToVexilDesktop(const C2iVector& point) {
    POINT p = point;
    if (window) ClientToScreen(window, &p);
    return C2iVector(p);
}
