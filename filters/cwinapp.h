// QORVA62's module object: starts the configuration reader, the module's colour context and the
// graphics engine when the module loads, and the rest of its start, the parts that use the window
// system (the controls library, the colour window classes, the colour user interface and the image
// view), before its first dialog; stops them in reverse order when it unloads.
#ifndef FILTERS_CWINAPP_H
#define FILTERS_CWINAPP_H

#include "platform/mfc/mfcapp.h"

class CQorvaApp : public CWinApp {
public:
    CQorvaApp() : CWinApp("QORVA62") {}
    BOOL InitInstance() override;
    int ExitInstance() override;
};

// The window system's part of the module's start, in its order: the controls library with its
// classes, the recent-colour and grid picker classes, the colour user interface for the module's
// colour context, the image view class. Made when the module is about to show its first dialog,
// not at load: under Wine a process's first window class, dialog or question to the screen starts
// the window system's desktop process, which a run without a dialog has no use for (and a Ctrl-C
// that comes while Wine starts it can leave the run hanging). Message boxes need none of it.
// Once per load, on any thread; true when it is started (or the module object is not, as in
// tests that drive the filters without it). A step that fails shows its error box, takes back the
// steps before it and answers false; the next dialog tries again.
bool QorvaStartWindows();
// True while the window system's part of the start is made.
bool QorvaWindowsStarted();

// Where the start failed, as the error box reports it (source line of each step).
enum : int {
    kStartLineMruControl = 187,
    kStartLineGridPicker = 193,
    kStartLineColourUi = 199,
};

#endif
