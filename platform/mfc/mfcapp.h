// The application object of a module in the manner of MFC 4.2, of our own: one CWinApp per
// module, started from the module's DllMain and stopped when it unloads.
//
//   - The module defines one object of a class derived from CWinApp; its constructor makes it the
//     module's application (AfxGetApp).
//   - AfxDllMain, called from the module's DllMain, records the module instance in the module
//     state, runs InitInstance at process attach (FALSE fails the load) and ExitInstance at detach
//     when InitInstance succeeded.
//   - The application keeps its own copy of its help-file path.
#ifndef PLATFORM_MFC_MFCAPP_H
#define PLATFORM_MFC_MFCAPP_H

#include <windows.h>

class CWinApp;

struct AFX_MODULE_STATE {
    HINSTANCE m_hCurrentInstanceHandle;
    HINSTANCE m_hCurrentResourceHandle;
    CWinApp* m_pCurrentWinApp;
};

AFX_MODULE_STATE* AfxGetModuleState();
CWinApp* AfxGetApp();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();

class CWinApp {
public:
    explicit CWinApp(const char* appName = nullptr);
    virtual ~CWinApp();

    virtual BOOL InitInstance();  // TRUE
    virtual int ExitInstance();   // 0

    // A copy of the path is kept; null empties it.
    void SetHelpFilePath(const char* path);
    const char* HelpFilePath() const { return m_pszHelpFilePath ? m_pszHelpFilePath : ""; }

    HINSTANCE m_hInstance;
    const char* m_pszAppName;

private:
    char* m_pszHelpFilePath;

    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;
};

// The module's DllMain hands its calls here. Returns FALSE when the application did not start.
BOOL AfxDllMain(HINSTANCE instance, DWORD reason);

#endif
