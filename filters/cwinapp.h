// QORVA62's module object: starts the configuration reader, the controls library, the colour
// window classes, the colour user interface and the image view when the module loads, and stops
// them in reverse order when it unloads.
#ifndef FILTERS_CWINAPP_H
#define FILTERS_CWINAPP_H

#include "platform/mfc/mfcapp.h"

class CQorvaApp : public CWinApp {
public:
    CQorvaApp() : CWinApp("QORVA62") {}
    BOOL InitInstance() override;
    int ExitInstance() override;
};

// Where the start failed, as the error box reports it (source line of each step).
enum : int {
    kStartLineMruControl = 187,
    kStartLineGridPicker = 193,
    kStartLineColourUi = 199,
};

#endif
