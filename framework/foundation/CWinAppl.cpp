/*
 * Implements the Windows side of the application core: it registers the application window class
 * with the canvas classes, makes a full-screen popup window that carries a pointer to the
 * application, and turns window messages into receiver data. CWinApplWndProc binds a window to the
 * application at WM_NCCREATE, wraps each later message in a CPlatformData on its stack and hands
 * it to Offer. Offer first tries the Handle methods for the application window, then routes by
 * message kind to the Dispatch methods, which call Send. Dispatch pumps one queued message per
 * call, while WaitClick and the queue queries peek at the thread's queue. Key and button state
 * come through replaceable procedures held in file-scope pointers, and a file-scope owner pointer
 * lets only the registering application unregister the classes.
 */
#include "CWinAppl.h"

#include "CCanvas.h"

namespace {

CWinAppl::KeyStateProcPtr gKeyStateProc = nullptr;
CWinAppl::ButtonsSwappedProcPtr gButtonsSwappedProc = nullptr;

// The result keeps the system's convention: the high bit set means the key is down now, which is
// all IsKeyPressed tests.
SHORT KeyState(int virtualKey) { return gKeyStateProc ? gKeyStateProc(virtualKey) : GetAsyncKeyState(virtualKey); }

// Read from the system's metrics; switching swapping off and on again to learn the state would
// briefly change a setting every program on the desktop shares.
int ButtonsSwapped() { return gButtonsSwappedProc ? gButtonsSwappedProc() : GetSystemMetrics(SM_SWAPBUTTON); }

// The application whose window and canvas classes are registered (one at a time: another's
// registration fails as the system refuses a class it has).
const CWinAppl* gClassOwner = nullptr;

// Inclusive bounds of the mouse and key message ranges, used as PeekMessage filters here and in
// WaitClick and FlushQueue.
const UINT kMouseFirst = 0x200, kMouseLast = 0x209, kKeyFirst = 0x100, kKeyLast = 0x108;

// Peeks without removing, so asking whether input waits leaves the queue as it was for Dispatch.
bool InQueue(UINT first, UINT last) {
    MSG msg;
    return PeekMessageA(&msg, nullptr, first, last, PM_NOREMOVE | PM_NOYIELD) != 0;
}
// Key and mouse-button messages waiting, whether they came from the devices or were posted.
bool KeysWaiting() { return (HIWORD(GetQueueStatus(QS_KEY)) & QS_KEY) || InQueue(kKeyFirst, kKeyLast); }
// The peek starts one past kMouseFirst, so a waiting message equal to kMouseFirst does not count
// as a button.
bool ButtonsWaiting() {
    return (HIWORD(GetQueueStatus(QS_MOUSEBUTTON)) & QS_MOUSEBUTTON) || InQueue(kMouseFirst + 1, kMouseLast);
}
// Uses only the queue status bits, with no peek as in the two checks above.
bool PaintWaiting() { return (HIWORD(GetQueueStatus(QS_PAINT)) & QS_PAINT) != 0; }

}  // namespace

void CWinAppl::SetKeyStateProc(KeyStateProcPtr proc) { gKeyStateProc = proc; }
void CWinAppl::SetButtonsSwappedProc(ButtonsSwappedProcPtr proc) { gButtonsSwappedProc = proc; }

const char* const CWinAppl::kCWinApplWindowClass = "CWinAppl";
const char* const CWinAppl::kCWinApplWindowName = "CWindowsApplication";

// --- platform data ----------------------------------------------------------------------------

CWinAppl::CPlatformData::CPlatformData() : hwnd(nullptr), message(0), wParam(0), lParam(0), result(0) {}

// Copies the handles as they are, so both objects name the same window and message.
CWinAppl::CPlatformData::CPlatformData(const CPlatformData& o)
    : CBaseObject(o), hwnd(o.hwnd), message(o.message), wParam(o.wParam), lParam(o.lParam), result(o.result) {}

CWinAppl::CPlatformData& CWinAppl::CPlatformData::operator=(const CPlatformData& o) {
    if (this != &o) {
        hwnd = o.hwnd;
        message = o.message;
        wParam = o.wParam;
        lParam = o.lParam;
        result = o.result;
    }
    return *this;
}

CWinAppl::CPlatformData::~CPlatformData() {}

namespace {
// The window procedure points data at a CPlatformData local to its own call, so the result must
// not be kept past that call. Null receiver data gives null.
CWinAppl::CPlatformData* PD(const CAppl::CReceiverData* data) {
    return data ? reinterpret_cast<CWinAppl::CPlatformData*>(data->data) : nullptr;
}
}  // namespace

// Each getter yields zero or null when there is no platform data, rather than failing.
HWND CWinAppl::PDDhwnd(const CReceiverData* data) { return PD(data) ? PD(data)->hwnd : nullptr; }
UINT CWinAppl::PDDmessage(const CReceiverData* data) { return PD(data) ? PD(data)->message : 0; }
WPARAM CWinAppl::PDDwParam(const CReceiverData* data) { return PD(data) ? PD(data)->wParam : 0; }
LPARAM CWinAppl::PDDlParam(const CReceiverData* data) { return PD(data) ? PD(data)->lParam : 0; }
LRESULT CWinAppl::PDDResult(const CReceiverData* data) { return PD(data) ? PD(data)->result : 0; }
void CWinAppl::SetPDDwParam(const CReceiverData* data, WPARAM value) {
    if (PD(data)) PD(data)->wParam = value;
}
// Sets the value the window procedure returns when Offer answers nonzero; it does nothing when
// there is no platform data.
void CWinAppl::SetPDDResult(const CReceiverData* data, LRESULT value) {
    if (PD(data)) PD(data)->result = value;
}

// --- construction -----------------------------------------------------------------------------

CWinAppl::CWinAppl(void* instance, void* parentWindow, unsigned char visible, unsigned long objectsBudget,
                   unsigned long dataBudget, unsigned long mrcfExpansion, unsigned long mrcfInitial,
                   unsigned long hcfExpansion, unsigned long hcfInitial, unsigned long rcfExpansion,
                   unsigned long rcfInitial, unsigned char windowAtStart)
    : CAppl(objectsBudget, dataBudget, mrcfExpansion, mrcfInitial, hcfExpansion, hcfInitial, rcfExpansion,
            rcfInitial),
      instance(static_cast<HINSTANCE>(instance)), appWindow(nullptr), parentWindow(static_cast<HWND>(parentWindow)),
      visible(visible), pointerHidden(0), pointerBusy(0), waitingForClick(0), active(1),
      windowAtStart(windowAtStart == kClassesWithWindow ? kClassesWithWindow : (windowAtStart ? 1 : 0)) {
    // An invalid core gets no windowing at all; the destructor checks the same condition before it
    // undoes anything.
    if (!CAppl::IsValid()) return;
    if (!Initialize()) {
        Fatality_(const_cast<char*>("CWinAppl: platform specific initialization failed."));
        ReleaseCore();  // the process goes on: the application stays invalid and holds nothing
    }
}

// A shallow copy: both objects hold the same instance and window handles.
CWinAppl::CWinAppl(const CWinAppl& o)
    : CAppl(o), instance(o.instance), appWindow(o.appWindow), parentWindow(o.parentWindow), visible(o.visible),
      pointerHidden(o.pointerHidden), pointerBusy(o.pointerBusy), waitingForClick(o.waitingForClick),
      active(o.active), windowAtStart(o.windowAtStart) {}

CWinAppl& CWinAppl::operator=(const CWinAppl& o) {
    if (this != &o) {
        instance = o.instance;
        appWindow = o.appWindow;
        parentWindow = o.parentWindow;
        visible = o.visible;
        pointerHidden = o.pointerHidden;
        pointerBusy = o.pointerBusy;
        waitingForClick = o.waitingForClick;
        active = o.active;
        windowAtStart = o.windowAtStart;
    }
    return *this;
}

// The window classes were registered when the core is valid (a failed start gives them back).
CWinAppl::~CWinAppl() {
    if (!CAppl::IsValid()) return;
    // The window goes before its class, because the system refuses to unregister a class that
    // still has windows.
    DestroyAppWindow();
    UnregisterClasses();
}

HINSTANCE CWinAppl::AppInstance() const { return instance; }
HWND CWinAppl::AppWindow() const { return appWindow; }
void CWinAppl::SetAppWindow(HWND window) { appWindow = window; }
WNDPROC CWinAppl::AppWindowProc() { return CWinApplWndProc; }

void CWinAppl::DestroyAppWindow() {
    HWND w = appWindow;
    // IsWindow covers a window the system already destroyed; the field and the canvases' parent
    // are cleared either way.
    if (w && IsWindow(w)) DestroyWindow(w);
    appWindow = nullptr;
    CCanvas::SetParentWindow(nullptr);
}

void CWinAppl::UnregisterClasses() {
    // Only the application recorded at registration unregisters, so destroying another CWinAppl
    // leaves the classes in place.
    if (gClassOwner != this) return;
    CCanvas::Unregister();
    UnregisterClassA(kCWinApplWindowClass, instance);
    gClassOwner = nullptr;
}

// The classes of the application window and of the canvases (now, or with the window); the window
// itself now or later.
unsigned char CWinAppl::Initialize() {
    // With kClassesWithWindow nothing is registered here; MakeAppWindow registers when the window
    // is first needed.
    if (windowAtStart == kClassesWithWindow) return 1;
    if (!RegisterClasses()) return 0;
    // A window that cannot be made undoes the registration, so a failed start holds no classes.
    if (windowAtStart == 1 && !MakeAppWindow()) {
        UnregisterClasses();
        return 0;
    }
    return 1;
}

unsigned char CWinAppl::RegisterClasses() {
    // Calling again is harmless once this application owns the classes.
    if (gClassOwner == this) return 1;
    WNDCLASSA wc = {};
    wc.style = CS_BYTEALIGNCLIENT;
    wc.lpfnWndProc = CWinApplWndProc;
    wc.cbWndExtra = 4;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kCWinApplWindowClass;
    if (!RegisterClassA(&wc)) return 0;
    // The canvas classes must register too, otherwise the window class is given back so that both
    // are held or neither.
    if (!CCanvas::Register(instance, nullptr)) {
        UnregisterClassA(kCWinApplWindowClass, instance);
        return 0;
    }
    // Recorded only after both registrations succeed, so UnregisterClasses never gives back a half
    // registration.
    gClassOwner = this;
    return 1;
}

HWND CWinAppl::MakeAppWindow() {
    if (!RegisterClasses()) return nullptr;
    // An existing window is returned as it is, so repeated calls make one window.
    if (appWindow) return appWindow;
    const int width = static_cast<short>(GetSystemMetrics(SM_CXSCREEN));
    const int height = static_cast<short>(GetSystemMetrics(SM_CYSCREEN));
    // The application goes in as CAppl* because the window procedure casts lpCreateParams back to
    // CAppl* at WM_NCCREATE.
    HWND w = CreateWindowExA(0, kCWinApplWindowClass, kCWinApplWindowName, WS_POPUP | (visible ? WS_VISIBLE : 0),
                             0, 0, width, height, parentWindow, nullptr, instance, static_cast<CAppl*>(this));
    // The window procedure may already have set appWindow during creation; this stores the final
    // result, which is null when creation failed.
    appWindow = w;
    // Canvases are owned by the application window.
    if (w) CCanvas::SetParentWindow(w);
    return w;
}

// An invalid application gets no window even when asked for one.
HWND CWinAppl::OpenAppWindow() { return CAppl::IsValid() ? MakeAppWindow() : nullptr; }

// Only the window is destroyed; the classes stay registered until the destructor.
unsigned char CWinAppl::Terminate() {
    DestroyAppWindow();
    return 1;
}

void CWinAppl::Process() {}

// At most one message per call; the return is 0 in every case.
long CWinAppl::Dispatch() {
    MSG msg;
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // The quit belongs to the host's own loop: put it back and leave ours.
            PostQuitMessage(static_cast<int>(msg.wParam));
            // Clears a pending WaitClick so its loop ends along with the run loop.
            waitingForClick = 0;
            Stop();
            return 0;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}

// --- window procedure -------------------------------------------------------------------------

LRESULT CALLBACK CWinAppl::CWinApplWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The user data holds the application once WM_NCCREATE has stored it; messages arriving before
    // that get default handling.
    CAppl* core = reinterpret_cast<CAppl*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (!core) {
        if (message == WM_NCCREATE) {
            const CREATESTRUCTA* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
            CAppl* creator = cs ? static_cast<CAppl*>(cs->lpCreateParams) : nullptr;
            if (creator) {
                SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creator));
                CWinAppl* app = static_cast<CWinAppl*>(creator);
                // Set during creation because Offer compares against appWindow, and
                // CreateWindowExA has not yet returned; without it WM_CREATE would never reach
                // HandleCreate.
                if (!app->appWindow) app->appWindow = window;
            }
        }
        return DefWindowProcA(window, message, wParam, lParam);
    }
    CWinAppl* app = static_cast<CWinAppl*>(core);

    // result starts at 0, so a handler that answers without setting it makes the window procedure
    // return 0.
    CPlatformData pd;
    pd.hwnd = window;
    pd.message = message;
    pd.wParam = wParam;
    pd.lParam = lParam;
    pd.result = 0;
    CReceiverData rd(app, reinterpret_cast<char*>(&pd));
    // A nonzero answer stops default processing. For example, HandleEraseBkgnd sets result 1 and
    // answers 1, so the procedure returns 1 without calling DefWindowProcA.
    if (app->Offer(rd) != 0) return pd.result;
    return DefWindowProcA(window, message, wParam, lParam);
}

long CWinAppl::Offer(CReceiverData& rd) {
    CPlatformData& pd = *reinterpret_cast<CPlatformData*>(rd.data);
    // Checked for every window, before the handle test, so a click on a canvas also ends
    // WaitClick.
    if (pd.message == WM_LBUTTONDOWN) waitingForClick = 0;  // what ends WaitClick's wait

    // Handlers run only for the application window; a nonzero answer is final, and zero falls
    // through to the dispatchers.
    if (pd.hwnd == appWindow) {
        long answer = 0;
        switch (pd.message) {
        case WM_CREATE: answer = HandleCreate(&rd); break;
        case WM_DESTROY: answer = HandleDestroy(&rd); break;
        case WM_MOVE: answer = HandleMove(&rd); break;
        case WM_SIZE: answer = HandleSize(&rd); break;
        case WM_ACTIVATE: answer = HandleActivate(&rd); break;
        case WM_PAINT: answer = HandleUpdate(&rd); break;
        case WM_CLOSE: answer = HandleClose(&rd); break;
        case WM_QUIT: answer = HandleQuit(&rd); break;
        case WM_ERASEBKGND: answer = HandleEraseBkgnd(&rd); break;
        // A nonzero wParam means the application is being activated.
        case WM_ACTIVATEAPP: answer = pd.wParam ? HandleResume(&rd) : HandleSuspend(&rd); break;
        case WM_GETMINMAXINFO: answer = HandleGetMinMaxInfo(&rd); break;
        case WM_NCPAINT: answer = HandleNCPaint(&rd); break;
        case WM_COMMAND: answer = HandleCommand(&rd); break;
        case WM_SYSCOMMAND: answer = HandleSysCommand(&rd); break;
        case WM_MENUSELECT: answer = HandleMenuSelect(&rd); break;
        case WM_MOUSEMOVE: answer = HandleMouseMove(&rd); break;
        case WM_LBUTTONDOWN: answer = HandleMouseDown(&rd); break;
        default: break;
        }
        if (answer != 0) return answer;
    }
    // Reached by canvas messages and by application-window messages that no handler answered. The
    // application window's paints stop at HandleUpdate, which always answers 1.
    switch (pd.message) {
    case WM_KEYDOWN: return DispatchKeyDown(rd);
    case WM_LBUTTONDOWN: return DispatchMouseDown(rd);
    case WM_PAINT: return DispatchUpdate(rd);
    case WM_ACTIVATEAPP: return DispatchSuspendResume(rd);
    default: return DispatchWindowsMessage(rd);
    }
}

// --- dispatchers ------------------------------------------------------------------------------

long CWinAppl::DispatchMouseDown(CReceiverData& rd) {
    const LPARAM lp = PDDlParam(&rd);
    // The coordinates are the window's client coordinates, taken as unsigned 16-bit halves: lParam
    // 0x00140032 gives (50, 20).
    rd.location.Set(static_cast<long>(LOWORD(lp)), static_cast<long>(HIWORD(lp)));
    return Send(0, rd);
}

long CWinAppl::DispatchKeyDown(CReceiverData& rd) {
    // Both fields get the virtual-key code, not a translated character.
    rd.keyCode = rd.keyChar = static_cast<long>(PDDwParam(&rd));
    const long answer = Send(1, rd);
    // Control+Q stops the loop only when no receiver took the key; the keys are read live, not
    // from the message.
    if (answer == 0 && ControlDown() && IsKeyPressed('Q')) Stop();
    return answer;
}

long CWinAppl::DispatchUpdate(CReceiverData& rd) { return Send(2, rd); }

long CWinAppl::DispatchSuspendResume(CReceiverData& rd) {
    active = PDDwParam(&rd) != 0 ? 1 : 0;
    // The state is kept so that ButtonDown and the queue queries report nothing while the
    // application is inactive.
    if (!active) waitingForClick = 0;  // no click can come while another program is active
    return Send(active ? 4 : 3, rd);
}

long CWinAppl::DispatchWindowsMessage(CReceiverData& rd) {
    // The message number is offset into a range of its own, so message 0x0010 is sent as
    // 0x02000010.
    return Send(static_cast<long>(0x02000000UL + PDDmessage(&rd)), rd);
}

// --- handlers of the application window -------------------------------------------------------

long CWinAppl::HandleUpdate(const CReceiverData*) {
    PAINTSTRUCT ps;
    // BeginPaint validates the region, and the answer is 1 even without a device context, so no
    // paint reaches DefWindowProcA or the receivers.
    HDC dc = BeginPaint(appWindow, &ps);
    if (dc) {
        FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        EndPaint(appWindow, &ps);
    }
    return 1;
}

long CWinAppl::HandleEraseBkgnd(const CReceiverData* rd) {
    // For this message wParam carries the device context; a result of 1 tells the system the
    // background is already erased.
    HDC dc = reinterpret_cast<HDC>(PDDwParam(rd));
    RECT r;
    if (dc && GetClientRect(appWindow, &r)) FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SetPDDResult(rd, 1);
    return 1;
}

// Answers 1, so the application window's WM_DESTROY is not sent to the receivers.
long CWinAppl::HandleDestroy(const CReceiverData*) { return 1; }

// Closing the application window ends the run loop. No quit message is posted: the thread is the
// host's, and a quit there would end the host's own message loop.
long CWinAppl::HandleClose(const CReceiverData*) {
    Stop();
    return 1;
}

// Reached only when WM_QUIT is sent to the window directly, because Dispatch takes posted quits
// before DispatchMessageA.
long CWinAppl::HandleQuit(const CReceiverData*) {
    Stop();
    return 1;
}

// The handlers from here on answer 0, so their messages go on to the dispatchers or to default
// handling.
long CWinAppl::HandleMouseDown(const CReceiverData*) { return 0; }
long CWinAppl::HandleKeyDown(const CReceiverData*) { return 0; }
long CWinAppl::HandleSuspend(const CReceiverData*) { return 0; }
long CWinAppl::HandleResume(const CReceiverData*) { return 0; }
long CWinAppl::HandleNCPaint(const CReceiverData*) { return 0; }
long CWinAppl::HandleCreate(const CReceiverData*) { return 0; }
long CWinAppl::HandleMove(const CReceiverData*) { return 0; }
long CWinAppl::HandleSize(const CReceiverData*) { return 0; }
long CWinAppl::HandleActivate(const CReceiverData*) { return 0; }
long CWinAppl::HandleGetMinMaxInfo(const CReceiverData*) { return 0; }
long CWinAppl::HandleCommand(const CReceiverData*) { return 0; }
long CWinAppl::HandleSysCommand(const CReceiverData*) { return 0; }
long CWinAppl::HandleMenuSelect(const CReceiverData*) { return 0; }
long CWinAppl::HandleMouseMove(const CReceiverData*) { return 0; }

// --- pointer, keys and queue ------------------------------------------------------------------

unsigned char CWinAppl::IsKeyPressed(short virtualKey) const { return (KeyState(virtualKey) & 0x8000) ? 1 : 0; }

unsigned char CWinAppl::ShiftDown() const { return IsKeyPressed(VK_SHIFT); }
unsigned char CWinAppl::ControlDown() const { return IsKeyPressed(VK_CONTROL); }
unsigned char CWinAppl::OptionDown() const { return IsKeyPressed(VK_MENU); }
// Same key as ControlDown.
unsigned char CWinAppl::CommandDown() const { return IsKeyPressed(VK_CONTROL); }

unsigned char CWinAppl::ButtonDown() const {
    // An inactive application reports no button, whatever the mouse is doing.
    if (!active) return 0;
    // The asynchronous state describes physical buttons, so with swapped buttons the primary
    // button is the right one.
    return IsKeyPressed(ButtonsSwapped() ? VK_RBUTTON : VK_LBUTTON);
}

// Gives the same result as ButtonDown, since ButtonDown already returns 0 when inactive.
unsigned char CWinAppl::ButtonStillDown() const { return active && ButtonDown() ? 1 : 0; }

void CWinAppl::PointerLoc(C2iVector& location) const {
    POINT p = {0, 0};
    // Screen coordinates, unlike the client coordinates DispatchMouseDown stores; if the call
    // fails the point stays (0, 0).
    GetCursorPos(&p);
    location.Set(p.x, p.y);
}

unsigned char CWinAppl::PointerHidden() const { return pointerHidden; }

void CWinAppl::HidePointer() {
    // ShowCursor keeps a system counter; the flag makes this application move it by at most one in
    // either direction.
    if (pointerHidden) return;
    ShowCursor(FALSE);
    pointerHidden = 1;
}

void CWinAppl::ShowPointer() {
    if (!pointerHidden) return;
    ShowCursor(TRUE);
    pointerHidden = 0;
}

unsigned char CWinAppl::PointerBusy() const { return pointerBusy; }

void CWinAppl::SetPointerBusy() {
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
    // The flag records the request; it does not follow later changes the system makes to the
    // cursor.
    pointerBusy = 1;
}

void CWinAppl::SetPointerReady() {
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    pointerBusy = 0;
}

void CWinAppl::WaitClick(unsigned char heartbeat, unsigned char dispatch, unsigned char flush) {
    // Only this combination waits on messages; every other combination polls the live button
    // state.
    if (heartbeat == 1 && dispatch == 1) {
        // Cleared by a left-button press in any of the application's windows, by the
        // application's deactivation and by a quit message.
        waitingForClick = 1;
        while (waitingForClick) Heartbeat(1);
    } else {
        // Waits for a press and then for its release. With heartbeat not 1 both loops poll without
        // processing any messages.
        while (!ButtonDown())
            if (heartbeat == 1) Heartbeat(dispatch);
        while (ButtonDown())
            if (heartbeat == 1) Heartbeat(dispatch);
    }
    if (flush == 1) {
        MSG msg;
        // Removes at most one mouse message, and only one addressed to the application window.
        PeekMessageA(&msg, appWindow, kMouseFirst, kMouseLast, PM_REMOVE);
    }
}

unsigned char CWinAppl::ProcessingPending() { return KeysWaiting() || ButtonsWaiting() || PaintWaiting() ? 1 : 0; }
// The input queries report nothing while inactive; UpdatesInQueue and ProcessingPending ignore
// activation.
unsigned char CWinAppl::MouseDownsInQueue() { return active && ButtonsWaiting() ? 1 : 0; }
unsigned char CWinAppl::KeyDownsInQueue() { return active && KeysWaiting() ? 1 : 0; }
unsigned char CWinAppl::InterruptionInQueue() { return active && (KeysWaiting() || ButtonsWaiting()) ? 1 : 0; }
unsigned char CWinAppl::UpdatesInQueue() { return PaintWaiting() ? 1 : 0; }

void CWinAppl::FlushQueue() {
    MSG msg;
    // Empties mouse and then key messages for every window of the thread; paints are left alone.
    while (PeekMessageA(&msg, nullptr, kMouseFirst, kMouseLast, PM_REMOVE)) {}
    while (PeekMessageA(&msg, nullptr, kKeyFirst, kKeyLast, PM_REMOVE)) {}
}

CiRect CWinAppl::VexilDesktop() {
    RECT r = {0, 0, 0, 0};
    // Makes the window if needed; with no window the result is the empty rectangle.
    if (OpenAppWindow()) GetClientRect(appWindow, &r);
    return CiRect(r);
}
