// Menus of the window-object layer: a menu object that holds a menu handle and shows it as a
// pop-up. A menu attached to the object is destroyed with it; Detach hands it back.
#ifndef PLATFORM_MFC_MFCMENU_H
#define PLATFORM_MFC_MFCMENU_H

#include <windows.h>

#include "platform/mfc/mfcobj.h"

class CMenu : public CObject {
public:
    CMenu() = default;
    ~CMenu() override;

    HMENU m_hMenu = nullptr;

    BOOL Attach(HMENU menu);
    HMENU Detach();
    BOOL DestroyMenu();
    // Shows the menu as a pop-up at the screen point (TrackPopupMenu without TPM_RETURNCMD: the
    // chosen command goes to `owner` as WM_COMMAND).
    BOOL TrackPopupMenu(UINT flags, int x, int y, HWND owner);
};

// Seam for the modal menu tracking of every CMenu: called like TrackPopupMenu without
// TPM_RETURNCMD. Null restores the system's.
typedef BOOL (*MfcMenuTrackFn)(HMENU menu, UINT flags, int x, int y, HWND owner);
void MfcSetMenuTracker(MfcMenuTrackFn fn);

#endif
