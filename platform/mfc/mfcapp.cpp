/*
 * Keeps one module state for the module this code is linked into, and ties the most recently
 * constructed CWinApp to it. At attach, AfxDllMain records the module's handles and runs the
 * application's InitInstance. At detach it runs ExitInstance only when that start succeeded, so an
 * application constructed after the attach is never started.
 */
#include "platform/mfc/mfcapp.h"

#include <stdlib.h>
#include <string.h>

namespace {

AFX_MODULE_STATE g_state = {nullptr, nullptr, nullptr};
bool g_started = false;

}  // namespace

AFX_MODULE_STATE* AfxGetModuleState() { return &g_state; }
CWinApp* AfxGetApp() { return g_state.m_pCurrentWinApp; }
HINSTANCE AfxGetInstanceHandle() { return g_state.m_hCurrentInstanceHandle; }
HINSTANCE AfxGetResourceHandle() { return g_state.m_hCurrentResourceHandle; }

CWinApp::CWinApp(const char* appName) : m_hInstance(nullptr), m_pszAppName(appName), m_pszHelpFilePath(nullptr) {
    g_state.m_pCurrentWinApp = this;
}

CWinApp::~CWinApp() {
    free(m_pszHelpFilePath);
    // Clears the link only when no later application has replaced this one.
    if (g_state.m_pCurrentWinApp == this) g_state.m_pCurrentWinApp = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return 0; }

void CWinApp::SetHelpFilePath(const char* path) {
    free(m_pszHelpFilePath);
    m_pszHelpFilePath = nullptr;
    if (path) {
        size_t n = strlen(path) + 1;
        m_pszHelpFilePath = static_cast<char*>(malloc(n));
        if (m_pszHelpFilePath) memcpy(m_pszHelpFilePath, path, n);
    }
}

BOOL AfxDllMain(HINSTANCE instance, DWORD reason) {
    CWinApp* app = g_state.m_pCurrentWinApp;
    if (reason == DLL_PROCESS_ATTACH) {
        g_state.m_hCurrentInstanceHandle = instance;
        g_state.m_hCurrentResourceHandle = instance;
        if (app) app->m_hInstance = instance;
        // With no application the attach still succeeds, and the detach then has nothing to stop.
        g_started = !app || app->InitInstance();
        return g_started ? TRUE : FALSE;
    }
    if (reason == DLL_PROCESS_DETACH) {
        // A load that failed already undid its start; the system still sends the detach.
        if (app && g_started) app->ExitInstance();
        g_started = false;
    }
    return TRUE;
}
