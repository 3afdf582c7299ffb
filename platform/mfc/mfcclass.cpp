/*
 * Registers window classes for the module that contains this code and remembers each class it
 * registers. They can then all be unregistered together, either on request or when the module
 * unloads and the static list is destroyed. A class already registered under the same name and
 * instance is accepted but not remembered. Private classes get names built from their attributes,
 * so calls with equal arguments reuse one class.
 */
#include "platform/mfc/mfcclass.h"

#include <stdio.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// The classes this layer registered, by name and instance.
struct Registered {
    std::vector<std::pair<std::string, HINSTANCE>> classes;
    void UnregisterAll() {
        for (const auto& c : classes) UnregisterClassA(c.first.c_str(), c.second);
        classes.clear();
    }
    ~Registered() { UnregisterAll(); }  // the module is unloading
};

Registered& Classes() {
    static Registered registered;
    return registered;
}

char g_privateName[96];

}  // namespace

HINSTANCE MfcInstance() {
    HMODULE module = nullptr;
    // Asks which module holds this function's address, without taking a reference; the process's
    // own image is the fallback.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&MfcInstance), &module);
    return module ? module : GetModuleHandleA(nullptr);
}

BOOL MfcRegisterClass(const WNDCLASSA* wc) {
    if (!wc || !wc->lpszClassName) return FALSE;
    WNDCLASSA existing;
    // An existing class is accepted without a second record, so the list never holds the same
    // class twice.
    if (GetClassInfoA(wc->hInstance, wc->lpszClassName, &existing)) return TRUE;
    if (!RegisterClassA(wc)) return FALSE;
    try {
        Classes().classes.emplace_back(wc->lpszClassName, wc->hInstance);
    } catch (...) {
        // Not remembered: the class stays registered until the process ends.
    }
    return TRUE;
}

BOOL MfcRegisterStandardClass() {
    WNDCLASSA wc = {};
    wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = MfcInstance();
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
    wc.lpszClassName = MFC_STANDARD_CLASS;
    return MfcRegisterClass(&wc);
}

const char* MfcRegisterWndClass(UINT style, HCURSOR cursor, HBRUSH background, HICON icon) {
    HINSTANCE instance = MfcInstance();
    snprintf(g_privateName, sizeof g_privateName, "Afx:%p:%x:%p:%p:%p", static_cast<void*>(instance), style,
             static_cast<void*>(cursor), static_cast<void*>(background), static_cast<void*>(icon));
    WNDCLASSA wc = {};
    wc.style = style;
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = instance;
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.hIcon = icon;
    // The name lives in one shared buffer: the returned pointer stays valid only until the next
    // call rewrites it.
    wc.lpszClassName = g_privateName;
    return MfcRegisterClass(&wc) ? g_privateName : nullptr;
}

void MfcUnregisterClasses() {
    Classes().UnregisterAll();
}
