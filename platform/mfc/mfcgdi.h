// Drawing objects of the window-object layer: a pen that owns its GDI object.
#ifndef PLATFORM_MFC_MFCGDI_H
#define PLATFORM_MFC_MFCGDI_H

#include <windows.h>

#include "platform/mfc/mfcobj.h"

class CPen : public CObject {
public:
    CPen() = default;
    ~CPen() override { DeleteObject(); }

    HPEN m_hObject = nullptr;

    // Replaces the pen held (deleting it) with a new one; FALSE when it cannot be made.
    BOOL CreatePen(int style, int width, COLORREF colour);
    BOOL DeleteObject();
    operator HPEN() const { return m_hObject; }
};

#endif
