// Device contexts and drawing objects of the window-object layer: CGdiObject and CBitmap, which
// own their GDI object, and CDC with its memory, paint and client forms.
//
// A CDC that holds a device context deletes it when it dies (a memory context made with
// CreateCompatibleDC, or one given to Attach); CPaintDC and CClientDC end their painting or
// release their window's context instead. SelectObject(CGdiObject*) answers the object it
// replaced as a temporary wrapper that belongs to the CDC: it lives until the context is deleted
// or detached and never deletes the GDI object it wraps.
#ifndef PLATFORM_MFC_MFCDC_H
#define PLATFORM_MFC_MFCDC_H

#include <windows.h>

#include "platform/mfc/mfcobj.h"

class CDC;
class CWnd;

class CGdiObject : public CObject {
    MFC_DECLARE_DYNAMIC(CGdiObject)

public:
    CGdiObject() = default;
    ~CGdiObject() override;

    HGDIOBJ m_hObject = nullptr;

    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    // Takes an object to own; FALSE when one is held already or the handle is null.
    BOOL Attach(HGDIOBJ object);
    HGDIOBJ Detach();
    BOOL DeleteObject();
};

class CBitmap : public CGdiObject {
    MFC_DECLARE_DYNAMIC(CBitmap)

public:
    // A bitmap compatible with the context, of that size; FALSE when one is held already or
    // it cannot be made.
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    int GetBitmap(BITMAP* out) const;
    operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
};

class CDC : public CObject {
    MFC_DECLARE_DYNAMIC(CDC)

public:
    CDC() = default;
    ~CDC() override;

    HDC m_hDC = nullptr;        // output
    HDC m_hAttribDC = nullptr;  // attributes (the same context here)

    HDC GetSafeHdc() const { return m_hDC; }
    BOOL Attach(HDC dc);
    HDC Detach();
    // A memory context compatible with `dc` (or with the screen when null), attached.
    BOOL CreateCompatibleDC(CDC* dc);
    BOOL DeleteDC();

    // The object replaced (a temporary of this CDC), or null when the selection fails.
    CGdiObject* SelectObject(CGdiObject* object);
    CGdiObject* SelectStockObject(int index);
    HGDIOBJ SelectObject(HGDIOBJ object);

    BOOL BitBlt(int x, int y, int width, int height, CDC* source, int sourceX, int sourceY, DWORD rop);
    BOOL Polyline(const POINT* points, int count);
    BOOL Polygon(const POINT* points, int count);
    BOOL Ellipse(int left, int top, int right, int bottom);
    void FillRect(const RECT* rect, HBRUSH brush);
    COLORREF SetBkColor(COLORREF colour);

private:
    struct Temporary {
        CGdiObject object;
        Temporary* next;
    };
    Temporary* m_temps = nullptr;

    CGdiObject* TemporaryFor(HGDIOBJ object);
    void DropTemporaries();

    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;
};

// The painting context of a window between BeginPaint and EndPaint.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC() override;

    PAINTSTRUCT m_ps;

private:
    HWND m_hWnd;
};

// A window's client-area context, released when the object dies.
class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* wnd);
    ~CClientDC() override;

private:
    HWND m_hWnd;
};

#endif
