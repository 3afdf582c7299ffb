/*
 * Wraps GDI handles and device contexts. CGdiObject and CDC own what they attach and delete it on
 * destruction. CPaintDC and CClientDC borrow a window's context and detach it before the CDC
 * destructor runs, so it is ended or released rather than deleted. Each SelectObject through a
 * CGdiObject returns the replaced handle in a wrapper kept on the CDC's temporary list, which
 * Detach empties.
 */
#include "platform/mfc/mfcdc.h"

#include <new>

#include "platform/mfc/mfcwnd.h"

MFC_IMPLEMENT_DYNAMIC(CGdiObject, CObject)
MFC_IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
MFC_IMPLEMENT_DYNAMIC(CDC, CObject)

// ---- Drawing objects

CGdiObject::~CGdiObject() {
    DeleteObject();
}

BOOL CGdiObject::Attach(HGDIOBJ object) {
    if (!object || m_hObject) return FALSE;
    m_hObject = object;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
    HGDIOBJ object = m_hObject;
    m_hObject = nullptr;
    return object;
}

BOOL CGdiObject::DeleteObject() {
    if (!m_hObject) return FALSE;
    BOOL ok = ::DeleteObject(m_hObject);
    // The handle is cleared even when deletion fails, so a second call returns FALSE instead of
    // deleting again.
    m_hObject = nullptr;
    return ok;
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
    if (m_hObject) return FALSE;
    return Attach(::CreateCompatibleBitmap(dc ? dc->m_hDC : nullptr, width, height));
}

int CBitmap::GetBitmap(BITMAP* out) const {
    if (!m_hObject || !out) return 0;
    return GetObjectA(m_hObject, sizeof *out, out);
}

// ---- Device contexts

CDC::~CDC() {
    DeleteDC();
}

BOOL CDC::Attach(HDC dc) {
    if (!dc || m_hDC) return FALSE;
    m_hDC = m_hAttribDC = dc;
    return TRUE;
}

HDC CDC::Detach() {
    HDC dc = m_hDC;
    // Temporaries wrap objects selected into this context only, so they go when the context is
    // handed away.
    DropTemporaries();
    m_hDC = m_hAttribDC = nullptr;
    return dc;
}

BOOL CDC::CreateCompatibleDC(CDC* dc) {
    if (m_hDC) return FALSE;
    return Attach(::CreateCompatibleDC(dc ? dc->m_hDC : nullptr));
}

BOOL CDC::DeleteDC() {
    if (!m_hDC) return FALSE;
    // Detach runs first so the temporaries are dropped and both handle fields are cleared before
    // the context is deleted.
    HDC dc = Detach();
    return ::DeleteDC(dc);
}

CGdiObject* CDC::TemporaryFor(HGDIOBJ object) {
    if (!object) return nullptr;
    // A handle that is already wrapped reuses its wrapper, so selecting two objects back and forth
    // does not grow the list.
    for (Temporary* t = m_temps; t; t = t->next)
        if (t->object.m_hObject == object) return &t->object;
    Temporary* t = new (std::nothrow) Temporary;
    // When the wrapper cannot be allocated the answer is null, although the selection itself has
    // already been made.
    if (!t) return nullptr;
    t->object.m_hObject = object;
    t->next = m_temps;
    m_temps = t;
    return &t->object;
}

void CDC::DropTemporaries() {
    while (Temporary* t = m_temps) {
        m_temps = t->next;
        t->object.Detach();  // not ours to delete
        delete t;
    }
}

CGdiObject* CDC::SelectObject(CGdiObject* object) {
    if (!m_hDC || !object || !object->m_hObject) return nullptr;
    return TemporaryFor(::SelectObject(m_hDC, object->m_hObject));
}

CGdiObject* CDC::SelectStockObject(int index) {
    if (!m_hDC) return nullptr;
    HGDIOBJ stock = GetStockObject(index);
    return stock ? TemporaryFor(::SelectObject(m_hDC, stock)) : nullptr;
}

HGDIOBJ CDC::SelectObject(HGDIOBJ object) {
    if (!m_hDC || !object) return nullptr;
    return ::SelectObject(m_hDC, object);
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* source, int sourceX, int sourceY, DWORD rop) {
    if (!m_hDC) return FALSE;
    return ::BitBlt(m_hDC, x, y, width, height, source ? source->m_hDC : nullptr, sourceX, sourceY, rop);
}

BOOL CDC::Polyline(const POINT* points, int count) {
    return m_hDC ? ::Polyline(m_hDC, points, count) : FALSE;
}

BOOL CDC::Polygon(const POINT* points, int count) {
    return m_hDC ? ::Polygon(m_hDC, points, count) : FALSE;
}

BOOL CDC::Ellipse(int left, int top, int right, int bottom) {
    return m_hDC ? ::Ellipse(m_hDC, left, top, right, bottom) : FALSE;
}

void CDC::FillRect(const RECT* rect, HBRUSH brush) {
    if (m_hDC && rect && brush) ::FillRect(m_hDC, rect, brush);
}

COLORREF CDC::SetBkColor(COLORREF colour) {
    return m_hDC ? ::SetBkColor(m_hDC, colour) : CLR_INVALID;
}

CPaintDC::CPaintDC(CWnd* wnd) : m_ps(), m_hWnd(wnd ? wnd->m_hWnd : nullptr) {
    if (m_hWnd) Attach(BeginPaint(m_hWnd, &m_ps));
}

CPaintDC::~CPaintDC() {
    if (m_hWnd) {
        // Detached before EndPaint so that the base destructor, which runs next, finds no context
        // to delete.
        Detach();
        EndPaint(m_hWnd, &m_ps);
    }
}

CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) {
    if (m_hWnd) Attach(GetDC(m_hWnd));
}

CClientDC::~CClientDC() {
    // Detach leaves the base destructor nothing to delete; the context is given back with
    // ReleaseDC instead.
    if (HDC dc = Detach()) ReleaseDC(m_hWnd, dc);
}
