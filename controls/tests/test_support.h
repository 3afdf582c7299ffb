// Shared helpers of the controls tests: message boxes and beeps recorded instead of shown.
#ifndef CONTROLS_TEST_SUPPORT_H
#define CONTROLS_TEST_SUPPORT_H

#include <windows.h>

#include <string>
#include <vector>

#include "controls/msgbox.h"

struct RecordedBox {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
};

inline std::vector<RecordedBox>& RecordedBoxes() {
    static std::vector<RecordedBox> boxes;
    return boxes;
}

inline std::vector<UINT>& RecordedBeeps() {
    static std::vector<UINT> beeps;
    return beeps;
}

inline int WINAPI RecordBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    RecordedBoxes().push_back({owner, text ? text : "", caption ? caption : "", type});
    return IDOK;
}

inline BOOL WINAPI RecordBeep(UINT type) {
    RecordedBeeps().push_back(type);
    return TRUE;
}

// Installs the recorders for the life of the object and starts with empty records.
struct BoxRecorder {
    BoxRecorder() {
        ControlsSetMessageBox(RecordBox);
        ControlsSetMessageBeep(RecordBeep);
        RecordedBoxes().clear();
        RecordedBeeps().clear();
    }
    ~BoxRecorder() {
        ControlsSetMessageBox(nullptr);
        ControlsSetMessageBeep(nullptr);
    }
    const std::vector<RecordedBox>& boxes() const { return RecordedBoxes(); }
    const std::vector<UINT>& beeps() const { return RecordedBeeps(); }
};

#endif
