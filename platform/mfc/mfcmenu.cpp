/*
 * Owns one menu handle, destroying it with the object, and shows it as a pop-up either through the
 * system or through an installed tracker.
 */
#include "platform/mfc/mfcmenu.h"

namespace {

// One tracker for the whole process, shared by every CMenu on any thread.
MfcMenuTrackFn g_tracker = nullptr;

}  // namespace

void MfcSetMenuTracker(MfcMenuTrackFn fn) {
    g_tracker = fn;
}

CMenu::~CMenu() {
    DestroyMenu();
}

BOOL CMenu::Attach(HMENU menu) {
    if (!menu || m_hMenu) return FALSE;
    m_hMenu = menu;
    return TRUE;
}

HMENU CMenu::Detach() {
    HMENU menu = m_hMenu;
    m_hMenu = nullptr;
    return menu;
}

BOOL CMenu::DestroyMenu() {
    if (!m_hMenu) return FALSE;
    BOOL ok = ::DestroyMenu(m_hMenu);
    m_hMenu = nullptr;
    return ok;
}

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, HWND owner) {
    if (!m_hMenu) return FALSE;
    flags &= ~static_cast<UINT>(TPM_RETURNCMD);
    if (g_tracker) return g_tracker(m_hMenu, flags, x, y, owner);
    return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner, nullptr);
}
