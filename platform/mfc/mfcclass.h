// Window classes of the window-object layer: the module instance the layer registers its
// classes for, the standard class "AfxWnd42s" that plain window objects are made of, private
// classes named after their attributes, and the registration of any class a control needs.
//
// Every class this layer registers itself is unregistered again when the module unloads (or
// when MfcUnregisterClasses is called); a class that was already registered is left alone and
// never counted as ours. The classes' own procedure is DefWindowProc: the objects are attached
// to their windows by CWnd::CreateEx before the first message arrives.
#ifndef PLATFORM_MFC_MFCCLASS_H
#define PLATFORM_MFC_MFCCLASS_H

#include <windows.h>

#define MFC_STANDARD_CLASS "AfxWnd42s"

// The module (DLL or program) this layer is linked into.
HINSTANCE MfcInstance();

// Registers the class unless a class of that name is already registered for its instance (then
// TRUE, and the class is not ours to unregister). FALSE when the registration fails.
BOOL MfcRegisterClass(const WNDCLASSA* wc);

// The standard class: CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, the arrow cursor, no background,
// registered for MfcInstance() when it is not yet.
BOOL MfcRegisterStandardClass();

// A private class of MfcInstance() with these attributes, registered when needed; its name, or
// null when it cannot be registered. The name lives in a buffer the next call overwrites.
const char* MfcRegisterWndClass(UINT style, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                                HICON icon = nullptr);

// Unregisters every class this layer registered (windows of a class still alive keep theirs).
void MfcUnregisterClasses();

#endif
