// CWinAppl: the Windows layer of the application core. It registers the window class "CWinAppl",
// creates the full-screen popup application window (at once, or when first needed), pumps one pending message per heartbeat and
// runs the window procedure shared by the application window and every canvas window: each
// message is wrapped in a CPlatformData and a CReceiverData, offered to the application's own
// handlers when it is for the application window, and otherwise sent through the Receivers.
// It also answers the pointer, modifier-key and event-queue questions of the core.
#pragma once

#include "CAppl.h"

#include <windows.h>

class VX_API CWinAppl : public CAppl {
public:
    // A window message as the window procedure received it.
    class VX_API CPlatformData : public CBaseObject {
    public:
        CPlatformData();
        CPlatformData(const CPlatformData& o);
        CPlatformData& operator=(const CPlatformData& o);
        ~CPlatformData() override;

        HWND hwnd;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT result;
    };

    // Seams for the state of keys and mouse buttons: the asynchronous key state of a virtual key
    // and whether the system's mouse buttons are swapped. Null puts the system's back.
    typedef SHORT (*KeyStateProcPtr)(int virtualKey);
    typedef int (*ButtonsSwappedProcPtr)();
    static void SetKeyStateProc(KeyStateProcPtr proc);
    static void SetButtonsSwappedProc(ButtonsSwappedProcPtr proc);

    // windowAtStart 0 registers the window classes only: the application window is made by
    // OpenAppWindow when it is first needed, so that an application that shows nothing needs no
    // display. kClassesWithWindow leaves the classes too until the window is first made: such an
    // application touches no windowing at all until then (under Wine the first class, cursor or
    // device context of a process starts the desktop, which costs a few hundred milliseconds).
    enum { kClassesWithWindow = 2 };
    CWinAppl(void* instance, void* parentWindow, unsigned char visible, unsigned long objectsBudget,
             unsigned long dataBudget, unsigned long mrcfExpansion, unsigned long mrcfInitial,
             unsigned long hcfExpansion, unsigned long hcfInitial, unsigned long rcfExpansion,
             unsigned long rcfInitial, unsigned char windowAtStart = 1);
    CWinAppl(const CWinAppl& other);
    CWinAppl& operator=(const CWinAppl& other);
    ~CWinAppl() override;

    HINSTANCE AppInstance() const;
    HWND AppWindow() const;
    void SetAppWindow(HWND window);
    // The application window, made now when it is not there yet; null when the system cannot make
    // a window (no display) or the application is not valid.
    HWND OpenAppWindow();
    static WNDPROC AppWindowProc();

protected:
    unsigned char Initialize() override;
    unsigned char Terminate() override;
    void Process() override;
    long Dispatch() override;

public:
    void WaitClick(unsigned char heartbeat, unsigned char dispatch, unsigned char flush) override;
    unsigned char ButtonDown() const override;
    unsigned char ButtonStillDown() const override;
    void PointerLoc(C2iVector& location) const override;
    unsigned char PointerHidden() const override;
    void HidePointer() override;
    void ShowPointer() override;
    unsigned char PointerBusy() const override;
    void SetPointerBusy() override;
    void SetPointerReady() override;
    unsigned char ShiftDown() const override;
    unsigned char ControlDown() const override;
    unsigned char OptionDown() const override;
    unsigned char CommandDown() const override;
    unsigned char ProcessingPending() override;
    unsigned char MouseDownsInQueue() override;
    unsigned char KeyDownsInQueue() override;
    unsigned char InterruptionInQueue() override;
    unsigned char UpdatesInQueue() override;
    void FlushQueue() override;
    CiRect VexilDesktop() override;

protected:
    virtual long DispatchMouseDown(CReceiverData& data);
    virtual long DispatchKeyDown(CReceiverData& data);
    virtual long DispatchUpdate(CReceiverData& data);
    virtual long DispatchSuspendResume(CReceiverData& data);
    virtual long DispatchWindowsMessage(CReceiverData& data);

    virtual long HandleMouseDown(const CReceiverData* data);
    virtual long HandleKeyDown(const CReceiverData* data);
    virtual long HandleUpdate(const CReceiverData* data);
    virtual long HandleSuspend(const CReceiverData* data);
    virtual long HandleResume(const CReceiverData* data);
    virtual long HandleNCPaint(const CReceiverData* data);
    virtual long HandleCreate(const CReceiverData* data);
    virtual long HandleDestroy(const CReceiverData* data);
    virtual long HandleMove(const CReceiverData* data);
    virtual long HandleSize(const CReceiverData* data);
    virtual long HandleActivate(const CReceiverData* data);
    virtual long HandleClose(const CReceiverData* data);
    virtual long HandleQuit(const CReceiverData* data);
    virtual long HandleEraseBkgnd(const CReceiverData* data);
    virtual long HandleGetMinMaxInfo(const CReceiverData* data);
    virtual long HandleCommand(const CReceiverData* data);
    virtual long HandleSysCommand(const CReceiverData* data);
    virtual long HandleMenuSelect(const CReceiverData* data);
    virtual long HandleMouseMove(const CReceiverData* data);

public:
    virtual unsigned char IsKeyPressed(short virtualKey) const;

    // The platform data a receiver data points to (0 when there is none).
    static HWND PDDhwnd(const CReceiverData* data);
    static UINT PDDmessage(const CReceiverData* data);
    static WPARAM PDDwParam(const CReceiverData* data);
    static LPARAM PDDlParam(const CReceiverData* data);
    static LRESULT PDDResult(const CReceiverData* data);
    static void SetPDDwParam(const CReceiverData* data, WPARAM value);
    static void SetPDDResult(const CReceiverData* data, LRESULT value);

protected:
    static LRESULT CALLBACK CWinApplWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    static const char* const kCWinApplWindowClass;
    static const char* const kCWinApplWindowName;

    HINSTANCE instance;
    HWND appWindow;
    HWND parentWindow;
    unsigned char visible;
    unsigned char pointerHidden;
    unsigned char pointerBusy;
    unsigned char waitingForClick;
    unsigned char active;
    unsigned char windowAtStart;

private:
    friend class CCanvas;
    long Offer(CReceiverData& data);
    void DestroyAppWindow();
    // The classes of the application window and of the canvases, registered once; 0 on failure.
    unsigned char RegisterClasses();
    void UnregisterClasses();
    HWND MakeAppWindow();
};
VX_LAYOUT32(CWinAppl, 64);
VX_LAYOUT32(CWinAppl::CPlatformData, 24);
