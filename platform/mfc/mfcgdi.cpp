/*
 * Holds at most one pen, deleting the old one before CreatePen makes another.
 */
#include "platform/mfc/mfcgdi.h"

BOOL CPen::CreatePen(int style, int width, COLORREF colour) {
    DeleteObject();
    m_hObject = ::CreatePen(style, width, colour);
    return m_hObject != nullptr;
}

BOOL CPen::DeleteObject() {
    if (!m_hObject) return FALSE;
    ::DeleteObject(m_hObject);
    m_hObject = nullptr;
    return TRUE;
}
