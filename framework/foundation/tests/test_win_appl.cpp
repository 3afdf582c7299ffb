// CWinAppl and CCanvas in real windows: the application window and its classes, the window
// procedure's routing to handlers and Receivers, the run loop over the thread's queue, key and
// button state through seams, and canvas geometry, painting and coordinate conversion.
#include "foundation/CCanvas.h"
#include "foundation/CMemPool.h"
#include "foundation/CWinAppl.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

SHORT gKeys[256] = {0};
// Stands in for the platform key-state query: the high bit 0x8000, set by Press, means down now,
// and codes outside 0..255 answer 0.
SHORT FakeKeyState(int vk) { return (vk >= 0 && vk < 256) ? gKeys[vk] : 0; }
int gSwapped = 0;
// Stands in for the swapped-buttons query.
int FakeSwapped() { return gSwapped; }
void Press(int vk, bool down) { gKeys[vk] = down ? static_cast<SHORT>(0x8000) : 0; }

// Exposes Dispatch and the waiting, active and running flags, so tests can read and set them.
class TestWinAppl : public CWinAppl {
public:
    TestWinAppl()
        : CWinAppl(GetModuleHandleA(nullptr), nullptr, 0, 1UL << 20, 1UL << 20, 0, 16, 0, 16, 32, 32) {}
    using CWinAppl::Dispatch;
    unsigned char IsWaiting() const { return waitingForClick; }
    unsigned char IsActive() const { return active; }
    void SetRunning() { running = 1; }
};

// What RecordReceiver saw: the broadcast message code, the platform window and message, and the
// location and key fields.
struct Seen {
    long message;
    HWND hwnd;
    UINT wm;
    C2iVector location;
    long keyCode, keyChar;
};
std::vector<Seen> gSeen;
// When gAnswer is nonzero the recorder claims the message and stores gResult as the platform
// result.
long gAnswer = 0;       // what the recorder answers
LRESULT gResult = 0;    // the result it sets when it answers

long RecordReceiver(std::intptr_t, const CCFEntryParms* p, CCFEntryData*) {
    // The broadcast payload carries the CReceiverData; its platform fields are read through the
    // CWinAppl accessors.
    const CAppl::CReceiverData* rd = reinterpret_cast<const CAppl::CReceiverData*>(p->payload);
    gSeen.push_back({p->message, CWinAppl::PDDhwnd(rd), CWinAppl::PDDmessage(rd), rd->location, rd->keyCode,
                     rd->keyChar});
    if (gAnswer) CWinAppl::SetPDDResult(rd, gResult);
    return gAnswer;
}

bool SawMessage(long m) {
    for (const Seen& s : gSeen)
        if (s.message == m) return true;
    return false;
}

// Stops a run loop that its test failed to stop, so a fault shows as a failure, not a hang.
TestWinAppl* gApp = nullptr;
unsigned long gSafetyPulse = 0;
// Subscribed to the heartbeat, whose payload is the pulse number; from pulse 200 on it stops the
// loop and records the pulse, so gSafetyPulse still 0 after Run means the test's own event ended
// the loop.
long SafetyNet(std::intptr_t, const CCFEntryParms* p, CCFEntryData*) {
    if (static_cast<unsigned long>(p->payload) >= 200) {
        gSafetyPulse = static_cast<unsigned long>(p->payload);
        gApp->Stop();
    }
    return 0;
}

// Dispatches whatever earlier tests left queued; a WM_QUIT is removed and dropped so it cannot end
// the next test's loop.
void DrainQueue() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) continue;
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

class WinAppl : public ::testing::Test {
protected:
    // The seams are installed before the application is built, so it never reads the real key
    // state; the queue is drained first so no stale message reaches the new application.
    void SetUp() override {
        gFrameworkInitMarker = kFrameworkInitMarker;
        for (SHORT& k : gKeys) k = 0;
        gSwapped = 0;
        CWinAppl::SetKeyStateProc(FakeKeyState);
        CWinAppl::SetButtonsSwappedProc(FakeSwapped);
        gSeen.clear();
        gAnswer = 0;
        gResult = 0;
        gSafetyPulse = 0;
        DrainQueue();
        app = new TestWinAppl;
        gApp = app;
        ASSERT_EQ(app->IsValid(), 1) << (VexilLastFatality_() ? VexilLastFatality_() : "no fatality") << " error " << GetLastError();
        // The recorder's priority 0x3FFFFFEF places it before the canvases' default 0x7FFFFFEE, so
        // it sees each message first.
        ASSERT_EQ(app->SubscribeToRCF(1, RecordReceiver, 0x3FFFFFEF), 1);
        ASSERT_EQ(app->SubscribeToHCF(2, SafetyNet), 1);
    }
    void TearDown() override {
        // The application is deleted before the seams are cleared, and the queue is drained last
        // for anything left behind.
        delete app;
        gApp = nullptr;
        CWinAppl::SetKeyStateProc(nullptr);
        CWinAppl::SetButtonsSwappedProc(nullptr);
        DrainQueue();
    }
    TestWinAppl* app = nullptr;
};

// A canvas that records what reaches its handlers.
class TestCanvas : public CCanvas {
public:
    TestCanvas(CAppl* a, const CiRect& r, unsigned char visible, long priority = 0x7FFFFFEE)
        : CCanvas(a, r, visible, 131, priority) {}
    using CCanvas::drawingDest;
    std::vector<long> handled;  // 'M'ouse, 'K'ey, 'U'pdate, 'C'reate, 'c'ommand
    C2iVector mouseAt;
    std::vector<HDC> repaintDests;
    long claimCommands = 0;

protected:
    // Claims mouse downs by answering 1 and keeps the client location; the key and create handlers
    // answer 0.
    long HandleMouseDown(const CReceiverData* rd) override {
        handled.push_back('M');
        mouseAt = rd->location;
        return 1;
    }
    long HandleKeyDown(const CReceiverData*) override { handled.push_back('K'); return 0; }
    long HandleCreate(const CReceiverData*) override { handled.push_back('C'); return 0; }
    // When claimCommands is set it stores 99 as the platform result and claims the command, so 99
    // becomes SendMessage's answer.
    long HandleCommand(const CReceiverData* rd) override {
        handled.push_back('c');
        if (claimCommands) CWinAppl::SetPDDResult(rd, 99);
        return claimCommands;
    }
    long HandleUpdate(const CReceiverData* rd) override {
        handled.push_back('U');
        return CCanvas::HandleUpdate(rd);
    }

public:
    // Records the drawing destination in use while repainting, which the paint test compares with
    // the canvas's own context.
    unsigned char Repaint(const CiRect* area) override {
        repaintDests.push_back(static_cast<HDC>(DrawingDest()));
        return CCanvas::Repaint(area);
    }
};

}  // namespace

TEST_F(WinAppl, StartsAPopupApplicationWindowAndRemovesItsClassesAtTheEnd) {
    HWND w = app->AppWindow();
    ASSERT_NE(w, nullptr);
    char text[64] = {0};
    GetClassNameA(w, text, sizeof text);
    // The application window's class and title.
    EXPECT_STREQ(text, "CWinAppl");
    GetWindowTextA(w, text, sizeof text);
    EXPECT_STREQ(text, "CWindowsApplication");
    const LONG style = GetWindowLongA(w, GWL_STYLE);
    // A hidden popup covering the whole primary screen, which VexilDesktop also reports.
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_FALSE(IsWindowVisible(w));
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(r.bottom, GetSystemMetrics(SM_CYSCREEN));
    const CiRect desk = app->VexilDesktop();
    EXPECT_EQ(desk.top, 0);
    EXPECT_EQ(desk.left, 0);
    EXPECT_EQ(desk.bottom, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_EQ(desk.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(app->AppInstance(), GetModuleHandleA(nullptr));
    // The window runs the application's own window procedure.
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrA(w, GWLP_WNDPROC)), CWinAppl::AppWindowProc());

    WNDCLASSA wc;
    // The canvas class "NUX 3" has its own device context, and the application class does not.
    ASSERT_TRUE(GetClassInfoA(GetModuleHandleA(nullptr), "NUX 3", &wc));
    EXPECT_EQ(wc.style, static_cast<UINT>(CS_BYTEALIGNCLIENT | CS_OWNDC));
    ASSERT_TRUE(GetClassInfoA(GetModuleHandleA(nullptr), "CWinAppl", &wc));
    EXPECT_EQ(wc.style, static_cast<UINT>(CS_BYTEALIGNCLIENT));

    // Deleting the application destroys its window and unregisters both classes, which lets the
    // next application register them again.
    delete app;
    app = nullptr;
    EXPECT_FALSE(IsWindow(w));
    EXPECT_FALSE(GetClassInfoA(GetModuleHandleA(nullptr), "NUX 3", &wc));
    EXPECT_FALSE(GetClassInfoA(GetModuleHandleA(nullptr), "CWinAppl", &wc));

    app = new TestWinAppl;  // and a new application starts cleanly after it
    gApp = app;
    EXPECT_EQ(app->IsValid(), 1);
    EXPECT_NE(app->AppWindow(), nullptr);
}

TEST_F(WinAppl, ApplicationWindowPaintsBlackAndKeepsPaintingToItself) {
    HWND w = app->AppWindow();
    ShowWindow(w, SW_SHOWNA);
    // Erasing fills the given device context black and reports it done.
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, 8, 8);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(mem, bmp);
    RECT all = {0, 0, 8, 8};
    FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // The handler paints black and answers 1; masking with 0xFFFFFF drops the top byte of the
    // COLORREF before comparing with black.
    EXPECT_EQ(SendMessageA(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(mem), 0), 1);
    EXPECT_EQ(GetPixel(mem, 3, 3) & 0xFFFFFF, 0u);
    EXPECT_EQ(GetPixel(mem, 7, 7) & 0xFFFFFF, 0u);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);

    // A paint of the application window is handled there and validates it; no receiver sees it.
    InvalidateRect(w, nullptr, FALSE);
    // The application window validates its own paint: neither message 2 nor 0x02000014, which is
    // 0x02000000 plus WM_ERASEBKGND, reaches a receiver.
    SendMessageA(w, WM_PAINT, 0, 0);
    EXPECT_FALSE(GetUpdateRect(w, nullptr, FALSE));
    EXPECT_FALSE(SawMessage(2));
    EXPECT_FALSE(SawMessage(0x02000014));
    ShowWindow(w, SW_HIDE);
}

TEST_F(WinAppl, OtherMessagesReachReceiversWithTheirPlatformData) {
    HWND w = app->AppWindow();
    // An unrecognised message is broadcast as 0x02000000 + its code; nobody claims it, so
    // SendMessage answers the default procedure's 0.
    EXPECT_EQ(SendMessageA(w, WM_USER + 5, 1, 2), 0);  // unclaimed: the default procedure's 0
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].message, 0x02000000 + WM_USER + 5);
    EXPECT_EQ(gSeen[0].hwnd, w);
    EXPECT_EQ(gSeen[0].wm, static_cast<UINT>(WM_USER + 5));

    gAnswer = 1;
    gResult = 0x1234;
    // Claiming with gResult 0x1234 makes that value the answer to SendMessage.
    EXPECT_EQ(SendMessageA(w, WM_USER + 6, 0, 0), 0x1234);  // a claimed message answers its result

    // Application-window handlers that answer 0 leave the message to the Receivers.
    gSeen.clear();
    // WM_COMMAND is 0x111, so the receivers see 0x02000111.
    SendMessageA(w, WM_COMMAND, 7, 0);
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].message, 0x02000111);
}

TEST_F(WinAppl, PlatformDataAccessorsReadAndWriteThroughTheReceiverData) {
    CWinAppl::CPlatformData pd;
    EXPECT_EQ(pd.hwnd, nullptr);
    pd.hwnd = app->AppWindow();
    pd.message = 0x1234;
    pd.wParam = 5;
    pd.lParam = -6;
    // CReceiverData wraps a pointer to the platform data, so the accessors read and write pd
    // itself.
    CAppl::CReceiverData rd(app, reinterpret_cast<char*>(&pd));
    EXPECT_EQ(CWinAppl::PDDhwnd(&rd), app->AppWindow());
    EXPECT_EQ(CWinAppl::PDDmessage(&rd), 0x1234u);
    EXPECT_EQ(CWinAppl::PDDwParam(&rd), 5u);
    EXPECT_EQ(CWinAppl::PDDlParam(&rd), -6);
    CWinAppl::SetPDDwParam(&rd, 9);
    CWinAppl::SetPDDResult(&rd, 77);
    EXPECT_EQ(pd.wParam, 9u);
    EXPECT_EQ(CWinAppl::PDDResult(&rd), 77);
    CWinAppl::CPlatformData copy(pd);
    EXPECT_EQ(copy.result, 77);
    EXPECT_EQ(copy.message, 0x1234u);
    // Without platform data the accessors answer 0 and the setters do nothing.
    CAppl::CReceiverData bare(app, nullptr);
    EXPECT_EQ(CWinAppl::PDDhwnd(&bare), nullptr);
    EXPECT_EQ(CWinAppl::PDDmessage(nullptr), 0u);
    CWinAppl::SetPDDResult(&bare, 1);
}

TEST_F(WinAppl, ClickOnACanvasReachesReceiversAsMouseDownInClientCoordinates) {
    // Rectangle (top 40, left 30, bottom 140, right 230), created hidden.
    TestCanvas canvas(app, CiRect(40, 30, 140, 230), 0);
    ASSERT_TRUE(canvas.IsValid());
    gSeen.clear();
    // The canvas's receiver (priority 0x7FFFFFEE) comes after the recorder (0x3FFFFFEF).
    SendMessageA(static_cast<HWND>(canvas.DestWindow()), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(12, 34));
    // The recorder answers 0 so the broadcast goes on to the canvas, which claims it; only the
    // recorder logs, hence one entry, with message 0 for a mouse down at client location (12, 34).
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].message, 0);
    EXPECT_EQ(gSeen[0].location.x, 12);
    EXPECT_EQ(gSeen[0].location.y, 34);
    ASSERT_EQ(canvas.handled.size(), 1u);
    EXPECT_EQ(canvas.handled[0], 'M');
    EXPECT_EQ(canvas.mouseAt.x, 12);
    EXPECT_EQ(canvas.mouseAt.y, 34);
    // Coordinates are unsigned 16-bit halves: (65535, 1) stays 65535.
    SendMessageA(static_cast<HWND>(canvas.DestWindow()), WM_LBUTTONDOWN, 0, MAKELPARAM(0xFFFF, 1));
    EXPECT_EQ(canvas.mouseAt.x, 65535);
}

TEST_F(WinAppl, KeyDownCarriesTheKeyAndControlQStopsTheLoopWhenUnclaimed) {
    Press(VK_CONTROL, true);
    Press('Q', true);
    // Control and Q are held before the key-down is posted; Run dispatches it, the receivers see
    // message 1 with key code and character 'Q', nobody claims it, and Control-Q ends the loop
    // before the safety net fires.
    PostMessageA(app->AppWindow(), WM_KEYDOWN, 'Q', 0);
    app->Run();
    EXPECT_EQ(gSafetyPulse, 0u) << "the loop should have ended on Control-Q";
    ASSERT_FALSE(gSeen.empty());
    EXPECT_EQ(gSeen[0].message, 1);
    EXPECT_EQ(gSeen[0].keyCode, 'Q');
    EXPECT_EQ(gSeen[0].keyChar, 'Q');

    // Claimed by a receiver, or unclaimed without Control, the same key leaves the loop running.
    struct Case { long answer; bool control; unsigned char running; } cases[] = {
        {1, true, 1}, {0, false, 1}, {0, true, 0}};
    for (const Case& c : cases) {
        gAnswer = c.answer;
        Press(VK_CONTROL, c.control);
        // SendMessage does not run the loop, so the running flag is set by hand and read straight
        // after the dispatch.
        app->SetRunning();
        SendMessageA(app->AppWindow(), WM_KEYDOWN, 'Q', 0);
        EXPECT_EQ(app->IsRunning(), c.running) << c.answer << c.control;
    }
    // Leaves the running flag cleared after the last case.
    app->Stop();
}

TEST_F(WinAppl, DeactivationSuspendsAndSilencesButtonAndQueueTests) {
    HWND w = app->AppWindow();
    Press(VK_LBUTTON, true);
    // With VK_LBUTTON down and no swapping, both button queries answer 1.
    EXPECT_EQ(app->ButtonDown(), 1);
    EXPECT_EQ(app->ButtonStillDown(), 1);

    // Deactivation is broadcast as message 3 and clears the active flag; reactivation below is
    // broadcast as message 4.
    SendMessageA(w, WM_ACTIVATEAPP, FALSE, 0);
    EXPECT_TRUE(SawMessage(3));
    EXPECT_EQ(app->IsActive(), 0);
    PostMessageA(w, WM_LBUTTONDOWN, 0, 0);
    PostMessageA(w, WM_KEYDOWN, 'A', 0);
    // While inactive, the button and queue queries answer 0 even with the button held and a click
    // and a key posted, but ProcessingPending still sees the posted input.
    EXPECT_EQ(app->ButtonDown(), 0);
    EXPECT_EQ(app->ButtonStillDown(), 0);
    EXPECT_EQ(app->MouseDownsInQueue(), 0);
    EXPECT_EQ(app->KeyDownsInQueue(), 0);
    EXPECT_EQ(app->InterruptionInQueue(), 0);
    EXPECT_EQ(app->ProcessingPending(), 1);  // pending input still holds the pulse back

    SendMessageA(w, WM_ACTIVATEAPP, TRUE, 0);
    EXPECT_TRUE(SawMessage(4));
    EXPECT_EQ(app->ButtonDown(), 1);
    EXPECT_EQ(app->MouseDownsInQueue(), 1);
    EXPECT_EQ(app->KeyDownsInQueue(), 1);
    EXPECT_EQ(app->InterruptionInQueue(), 1);

    // FlushQueue drops the mouse and key input and nothing else.
    PostMessageA(w, WM_USER + 9, 0, 0);
    // FlushQueue removes the posted mouse and key messages, and the WM_USER + 9 message is still
    // queued afterwards.
    app->FlushQueue();
    EXPECT_EQ(app->MouseDownsInQueue(), 0);
    EXPECT_EQ(app->KeyDownsInQueue(), 0);
    MSG m;
    EXPECT_TRUE(PeekMessageA(&m, w, WM_USER + 9, WM_USER + 9, PM_NOREMOVE));
}

TEST_F(WinAppl, ButtonDownFollowsTheSwappedButtonsAndModifierKeys) {
    // When swapped, the right button is the primary one: (swapped, left, right) = (1, 1, 0) reads
    // up and (1, 0, 1) reads down.
    struct Case { int swapped, left, right; unsigned char expected; } cases[] = {
        {0, 1, 0, 1}, {0, 0, 1, 0}, {1, 1, 0, 0}, {1, 0, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        gSwapped = c.swapped;
        Press(VK_LBUTTON, c.left);
        Press(VK_RBUTTON, c.right);
        EXPECT_EQ(app->ButtonDown(), c.expected) << c.swapped << c.left << c.right;
    }
    // CommandDown reads the same key as ControlDown, and OptionDown reads VK_MENU.
    struct Key { int vk; unsigned char (CWinAppl::*query)() const; } keys[] = {
        {VK_SHIFT, &CWinAppl::ShiftDown}, {VK_CONTROL, &CWinAppl::ControlDown},
        {VK_MENU, &CWinAppl::OptionDown}, {VK_CONTROL, &CWinAppl::CommandDown}};
    for (const Key& k : keys) {
        // All keys are released before each query, so only the one pressed key can make it answer
        // 1.
        for (SHORT& s : gKeys) s = 0;
        EXPECT_EQ((app->*k.query)(), 0);
        Press(k.vk, true);
        EXPECT_EQ((app->*k.query)(), 1) << k.vk;
    }
    gKeys['Z'] = 1;  // only the low "pressed since" bit: not down now
    EXPECT_EQ(app->IsKeyPressed('Z'), 0);
}

TEST_F(WinAppl, CloseStopsTheLoopWithoutPostingAQuit) {
    HWND w = app->AppWindow();
    // WM_CLOSE ends the loop, but the window survives and no WM_QUIT is posted.
    PostMessageA(w, WM_CLOSE, 0, 0);
    app->Run();
    EXPECT_EQ(gSafetyPulse, 0u);
    EXPECT_TRUE(IsWindow(w));
    MSG m;
    EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
}

TEST_F(WinAppl, AQuitOfTheHostEndsTheLoopAndStaysForTheHost) {
    // The loop ends on the host's quit and leaves the WM_QUIT, with its exit code 7, in the queue
    // for the host to read.
    PostQuitMessage(7);
    app->Run();
    EXPECT_EQ(gSafetyPulse, 0u);
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(m.wParam, 7u);
}

TEST_F(WinAppl, WaitClickEndsOnAClickAndFlushesOneMouseMessage) {
    HWND w = app->AppWindow();
    PostMessageA(w, WM_USER + 1, 0, 0);
    PostMessageA(w, WM_LBUTTONDOWN, 0, 0);
    PostMessageA(w, WM_MOUSEMOVE, 0, 0);
    PostMessageA(w, WM_MOUSEMOVE, 0, 0);
    // The queued user message and the click reach the receivers (the click as message 0), the wait
    // ends on the click, and of the two later moves one is flushed and one stays.
    app->WaitClick(1, 1, 1);
    EXPECT_EQ(app->IsWaiting(), 0);
    EXPECT_TRUE(SawMessage(0));
    EXPECT_TRUE(SawMessage(0x02000000 + WM_USER + 1));
    MSG m;
    int moves = 0;
    while (PeekMessageA(&m, w, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE)) ++moves;
    EXPECT_EQ(moves, 1);

    // Without the dispatching heartbeat the wait follows the button: down, then up.
    struct Toggle { static long Proc(std::intptr_t, const CCFEntryParms* p, CCFEntryData*) {
        Press(VK_LBUTTON, p->payload % 3 == 1);  // down on beats 1, 4, ...; up otherwise
        return 0;
    } };
    // Toggle runs on every heartbeat pulse; the wait needs a pulse with the button down and a
    // later one with it up, so at least two pulses pass and it ends with the button released.
    ASSERT_EQ(app->SubscribeToHCF(3, Toggle::Proc), 1);
    const unsigned long before = app->HBCurrentPulse();
    app->WaitClick(1, 0, 0);
    EXPECT_GE(app->HBCurrentPulse() - before, 2u);
    EXPECT_EQ(app->ButtonDown(), 0);
}

TEST_F(WinAppl, PointerFlagsFollowHideShowBusyReady) {
    EXPECT_EQ(app->PointerHidden(), 0);
    // Hiding twice and then showing once leaves the pointer shown, so the flag is not a count.
    app->HidePointer();
    app->HidePointer();
    EXPECT_EQ(app->PointerHidden(), 1);
    app->ShowPointer();
    EXPECT_EQ(app->PointerHidden(), 0);
    {
        // The busy state lasts only as long as the CPointerBusy object.
        CAppl::CPointerBusy busy(app);
        EXPECT_EQ(app->PointerBusy(), 1);
    }
    EXPECT_EQ(app->PointerBusy(), 0);
    C2iVector at(-1, -1);
    // PointerLoc reports the cursor in screen coordinates.
    app->PointerLoc(at);
    POINT p;
    GetCursorPos(&p);
    EXPECT_EQ(at.x, p.x);
    EXPECT_EQ(at.y, p.y);
}

TEST_F(WinAppl, WindowsWithoutAnApplicationGoToTheDefaultProcedure) {
    // A window of the canvas class created without the application as its parameter.
    HWND stray = CreateWindowExA(0, "NUX 3", "stray", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(stray, nullptr);
    // No application is attached to this window, so both messages go to the default procedure and
    // no receiver sees them.
    SendMessageA(stray, WM_USER + 3, 0, 0);
    SendMessageA(stray, WM_LBUTTONDOWN, 0, 0);
    EXPECT_TRUE(gSeen.empty());
    DestroyWindow(stray);
}

TEST_F(WinAppl, CanvasCreatesItsWindowHiddenOrShownAndRoutesOnlyItsOwnMessages) {
    // Rectangle (top 10, left 20, bottom 110, right 220), created hidden.
    TestCanvas hidden(app, CiRect(10, 20, 110, 220), 0);
    ASSERT_TRUE(hidden.IsValid());
    HWND hw = static_cast<HWND>(hidden.DestWindow());
    EXPECT_EQ(hidden.Visible(), 0);
    // The canvas window is owned by the application window and uses the canvas class.
    EXPECT_EQ(GetWindow(hw, GW_OWNER), app->AppWindow());
    char text[16] = {0};
    GetClassNameA(hw, text, sizeof text);
    EXPECT_STREQ(text, "NUX 3");
    EXPECT_EQ(hidden.Appl(), app);
    EXPECT_NE(hidden.DrawingDest(), nullptr);
    // Messages sent while the window was being made did not reach the canvas.
    EXPECT_TRUE(hidden.handled.empty());
    hidden.Show();
    // Show and Hide switch the Visible flag.
    EXPECT_EQ(hidden.Visible(), 1);
    hidden.Hide();
    EXPECT_EQ(hidden.Visible(), 0);

    TestCanvas shown(app, CiRect(200, 200, 260, 300), 1);
    EXPECT_EQ(shown.Visible(), 1);
    // A canvas created visible has an area waiting to be painted.
    EXPECT_TRUE(GetUpdateRect(static_cast<HWND>(shown.DestWindow()), nullptr, FALSE));

    // A command of the shown canvas: the hidden canvas's receiver, called first, answers 0 and
    // the broadcast goes on to the shown one, which claims it.
    shown.claimCommands = 1;
    // SendMessage answers the 99 the shown canvas stored, and the hidden canvas records no
    // command.
    EXPECT_EQ(SendMessageA(static_cast<HWND>(shown.DestWindow()), WM_COMMAND, 1, 0), 99);
    EXPECT_EQ(shown.handled.back(), 'c');
    for (long h : hidden.handled) EXPECT_NE(h, 'c');

    // Both canvases leave the Receivers with their destruction.
    EXPECT_EQ(app->IsRCFSubscriber(reinterpret_cast<std::intptr_t>(&hidden)), 1);
    // Three receivers: the recorder and the two canvases.
    EXPECT_EQ(app->ReceiversCF().Used(), 3u);
}

TEST_F(WinAppl, CanvasMovesAndResizesItsRectanglesAndWindow) {
    TestCanvas c(app, CiRect(10, 20, 110, 220), 0);
    ASSERT_TRUE(c.IsValid());
    HWND w = static_cast<HWND>(c.DestWindow());
    // Local is measured from (0, 0), so its bottom and right are the height 100 and width 200.
    EXPECT_EQ(c.Local().bottom, 100);
    EXPECT_EQ(c.Local().right, 200);

    // MoveTo takes (x, y) = (left, top) and keeps the size: 50 + 100 = 150 and 100 + 200 = 300,
    // while Local does not change.
    c.MoveTo(C2iVector(100, 50));
    EXPECT_EQ(c.Destination().top, 50);
    EXPECT_EQ(c.Destination().left, 100);
    EXPECT_EQ(c.Destination().bottom, 150);
    EXPECT_EQ(c.Destination().right, 300);
    EXPECT_EQ(c.Local().top, 0);
    EXPECT_EQ(c.Local().left, 0);
    EXPECT_EQ(c.Local().bottom, 100);
    EXPECT_EQ(c.Local().right, 200);
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.top, 50);
    EXPECT_EQ(r.right, 300);
    EXPECT_EQ(r.bottom, 150);

    // Resize takes (width, height) = (300, 200) and keeps the top-left corner, so the destination
    // becomes bottom 250, right 400.
    c.Resize(C2iVector(300, 200), 1);
    EXPECT_EQ(c.Destination().bottom, 250);
    EXPECT_EQ(c.Destination().right, 400);
    EXPECT_EQ(c.Local().bottom, 200);
    EXPECT_EQ(c.Local().right, 300);
    GetWindowRect(w, &r);
    EXPECT_EQ(r.right - r.left, 300);
    EXPECT_EQ(r.bottom - r.top, 200);
    EXPECT_EQ(r.left, 100);

    POINT origin = {0, 0};
    ClientToScreen(w, &origin);
    // LocalToVexilDesktop and VexilDesktopToLocal agree with the platform's client-to-screen
    // mapping, and (7, 9) survives the round trip.
    const C2iVector screen = c.LocalToVexilDesktop(C2iVector(0, 0));
    EXPECT_EQ(screen.x, origin.x);
    EXPECT_EQ(screen.y, origin.y);
    const C2iVector back = c.VexilDesktopToLocal(C2iVector(origin.x + 7, origin.y + 9));
    EXPECT_EQ(back.x, 7);
    EXPECT_EQ(back.y, 9);
}

TEST_F(WinAppl, CanvasPaintsThroughThePaintingContextAndErasesWithItsBackground) {
    TestCanvas c(app, CiRect(10, 10, 50, 60), 1);
    ASSERT_TRUE(c.IsValid());
    HWND w = static_cast<HWND>(c.DestWindow());
    HDC own = static_cast<HDC>(c.DrawingDest());
    InvalidateRect(w, nullptr, FALSE);
    // During WM_PAINT, Repaint draws to a non-null context; afterwards DrawingDest is the canvas's
    // own context again, the window is validated, and the receivers saw message 2.
    SendMessageA(w, WM_PAINT, 0, 0);
    ASSERT_EQ(c.repaintDests.size(), 1u);
    EXPECT_NE(c.repaintDests[0], nullptr);
    EXPECT_EQ(c.DrawingDest(), own);
    EXPECT_FALSE(GetUpdateRect(w, nullptr, FALSE));
    EXPECT_TRUE(SawMessage(2));

    // Erase fills exactly the (top, left, bottom, right) area with the background colour.
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, 16, 16);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(mem, bmp);
    RECT all = {0, 0, 16, 16};
    FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetBkColor(mem, RGB(10, 20, 30));
    // Erase draws to drawingDest, so it is pointed at the memory bitmap whose background colour is
    // set, then restored to own.
    c.drawingDest = mem;
    const CiRect area(2, 3, 5, 7);
    // Area (top 2, left 3, bottom 5, right 7) covers x 3..6 and y 2..4: (3, 2) and (6, 4) are
    // filled, while x 7, y 5 and x 2 stay white.
    EXPECT_EQ(c.Erase(&area), 1);
    EXPECT_EQ(GetPixel(mem, 3, 2), RGB(10, 20, 30));
    EXPECT_EQ(GetPixel(mem, 6, 4), RGB(10, 20, 30));
    EXPECT_EQ(GetPixel(mem, 7, 4), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(mem, 3, 5), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(mem, 2, 2), RGB(255, 255, 255));
    c.drawingDest = own;
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);

    // Erasing the background of a canvas paints black and reports it done.
    HDC m2 = CreateCompatibleDC(nullptr);
    HBITMAP b2 = CreateBitmap(4, 4, 1, 32, nullptr);
    HGDIOBJ o2 = SelectObject(m2, b2);
    RECT r4 = {0, 0, 4, 4};
    FillRect(m2, &r4, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // As with the application window, the canvas paints the given context black and answers 1.
    EXPECT_EQ(SendMessageA(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(m2), 0), 1);
    EXPECT_EQ(GetPixel(m2, 1, 1) & 0xFFFFFF, 0u);
    SelectObject(m2, o2);
    DeleteObject(b2);
    DeleteDC(m2);

    // Invalidate and Validate mark and clear the area to paint.
    const CiRect part(1, 1, 4, 4);
    // The reported update area starts at left 1 and ends at bottom 4; Validate(nullptr) then
    // clears all of it.
    c.Invalidate(&part);
    RECT upd;
    EXPECT_TRUE(GetUpdateRect(w, &upd, FALSE));
    EXPECT_EQ(upd.left, 1);
    EXPECT_EQ(upd.bottom, 4);
    c.Validate(nullptr);
    EXPECT_FALSE(GetUpdateRect(w, nullptr, FALSE));
    // Non-client activation is allowed.
    EXPECT_EQ(SendMessageA(w, WM_NCACTIVATE, TRUE, 0), 1);
}

TEST_F(WinAppl, CanvasLeavesTheReceiversAndTakesItsWindowWithIt) {
    HWND w = nullptr;
    {
        TestCanvas c(app, CiRect(0, 0, 20, 20), 1);
        w = static_cast<HWND>(c.DestWindow());
        // The canvas subscribes with its own address as its identity.
        EXPECT_EQ(app->IsRCFSubscriber(reinterpret_cast<std::intptr_t>(&c)), 1);
    }
    // Leaving the scope unsubscribes the canvas and destroys its window.
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(app->ReceiversCF().Used(), 1u);  // only the recorder is left
    // A canvas without an application is invalid, and its window goes with it all the same.
    {
        TestCanvas orphan(nullptr, CiRect(0, 0, 20, 20), 0);
        // Without an application the canvas is invalid but its window exists anyway; a copy gets
        // no window of its own, and leaving the scope destroys the orphan's window.
        EXPECT_FALSE(orphan.IsValid());
        w = static_cast<HWND>(orphan.DestWindow());
        EXPECT_TRUE(IsWindow(w));
        TestCanvas copy(orphan);
        EXPECT_EQ(copy.DestWindow(), nullptr);
    }
    EXPECT_FALSE(IsWindow(w));
}

namespace {
int gBeeps = 0;
// Counts the beeps made while the application fails to start.
void CountBeep() { ++gBeeps; }
}  // namespace

TEST_F(WinAppl, AFailedPlatformStartLeavesTheApplicationInvalidAndTheProcessRunning) {
    // The fixture's application is deleted first, so its classes are unregistered and the name is
    // free to take.
    delete app;
    app = nullptr;
    gBeeps = 0;
    // Beeps go through the counting seam, and earlier fatalities are cleared so the message
    // checked below comes from this start.
    VexilSetBeepProc_(CountBeep);
    VexilClearFatality_();
    // Someone else holds the class name for this module: the window class cannot be registered.
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "CWinAppl";
    // Holding the "CWinAppl" class name for this module makes the application's own registration
    // fail.
    ASSERT_TRUE(RegisterClassA(&wc));
    {
        TestWinAppl failed;
        // The failed start leaves no window, records the fatality message, beeps once and releases
        // the memory pools, and the process carries on.
        EXPECT_EQ(failed.IsValid(), 0);
        EXPECT_EQ(failed.AppWindow(), nullptr);
        EXPECT_STREQ(VexilLastFatality_(), "CWinAppl: platform specific initialization failed.");
        EXPECT_EQ(gBeeps, 1);
        EXPECT_EQ(CMemPool::Objects(), nullptr);  // the core let its pools go again
    }
    // Freeing the name lets the next application register the class again.
    UnregisterClassA("CWinAppl", GetModuleHandleA(nullptr));
    VexilSetBeepProc_(nullptr);
    app = new TestWinAppl;  // a later start succeeds
    gApp = app;
    EXPECT_EQ(app->IsValid(), 1);
}
