// CCanvas: a framework window bound to the application: a popup window of the class "NUX 3"
// owned by the application window. It subscribes its receiver RCFProc to the application's
// Receivers with itself as identity and hands each message of its own window to the handler of
// that message. It keeps its screen and local rectangles and the device context it draws into.
// The application must be a CWinAppl (the class's window procedure is CWinAppl's), and canvases
// are deleted before their application.
#pragma once

#include "CWinAppl.h"

class VX_API CCanvas : public CBaseObject {
public:
    static unsigned char Register(void* instance, void* parentWindow);
    static void Unregister();
    // The window that owns canvases made from now on (the application window once it is made).
    static void SetParentWindow(void* parentWindow);

    CCanvas(CAppl* application, const CiRect& destination, unsigned char visible, long unused, long priority);
    // A copy is an empty canvas without a window; assignment does nothing.
    CCanvas(const CCanvas& other);
    CCanvas& operator=(const CCanvas& other);
    ~CCanvas() override;

    unsigned char IsValid() const;

protected:
    typedef CAppl::CReceiverData CReceiverData;
    virtual long HandleMouseDown(const CReceiverData* data);
    virtual long HandleKeyDown(const CReceiverData* data);
    virtual long HandleUpdate(const CReceiverData* data);
    virtual long HandleSuspend(const CReceiverData* data);
    virtual long HandleResume(const CReceiverData* data);
    virtual long HandleNCPaint(const CReceiverData* data);
    virtual long HandleNCActivate(const CReceiverData* data);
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
    virtual void* DestWindow() const;
    virtual void* DrawingDest() const;
    virtual CAppl* Appl() const;
    virtual const CiRect& Destination() const;
    virtual const CiRect& Local() const;
    virtual unsigned char Visible() const;
    virtual unsigned char Repaint(const CiRect* area);
    virtual unsigned char Erase(const CiRect* area);
    virtual void Invalidate(const CiRect* area);
    virtual void Validate(const CiRect* area);
    virtual unsigned char ToFront();
    virtual unsigned char MoveTo(const C2iVector& topLeft);
    virtual unsigned char Resize(const C2iVector& size, unsigned char repaint);
    virtual unsigned char Show();
    virtual unsigned char Hide();
    virtual C2iVector VexilDesktopToLocal(const C2iVector& point);
    virtual C2iVector LocalToVexilDesktop(const C2iVector& point);

protected:
    static long RCFProc(std::intptr_t canvas, const CCFEntryParms* parms, CCFEntryData* data);

    static VX_API HINSTANCE classinstance;
    static VX_API HWND classparent;
    static const char* const kCanvasWindowClass;

    CAppl* application;
    CiRect destination;
    CiRect local;
    HWND window;
    HDC drawingDest;
    unsigned char valid;
};
VX_LAYOUT32(CCanvas, 52);
