// What NUX3QX_T1 records of the framework's messages, for the tests that drive it as a host
// would (plain data, read through the module's exported NxT1ProbeData).
#pragma once

#include <cstdint>

struct NxT1Probe {
    long createAttempts;          // create messages received
    long creates;                 // objects made
    long destroys;                // objects deleted
    long runs;                    // run messages handled
    unsigned char interfaceFlag;  // the event's interface flag at the last create message
    unsigned long family;         // the event's family and effect at the last create message
    unsigned long effect;
    std::intptr_t hostWindow;     // the event's host window at the last create message
    long inputArea[4];            // at the last run: areas as top, left, bottom, right
    long outputArea[4];
    long maskArea[4];
    unsigned char maskExists;
    void* maskData;
    unsigned long inputType;      // image types of the navigators at the last run, 0 for none
    unsigned long outputType;
    unsigned long maskType;
    long tile;                    // edge of the square tiles the module asks for (64 at load)
    long dialogsShown;            // dialogs shown (a run with the interface flag shows one)
    long dialogAnswer;            // 1 OK, 2 Cancel, 0 none yet, at the last dialog
    unsigned char inverted;       // whether the last run inverted (the dialog's toggle) or copied
};

typedef NxT1Probe* (*NxT1ProbeDataProc)();
typedef int (*NxT1HasManagerProc)();
