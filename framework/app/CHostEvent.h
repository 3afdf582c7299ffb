// CHostEvent: the framework's copy of one host call. The plug-in manager fills it from the host's
// filter record before every framework call and writes the areas a plug-in asked for back into
// the record afterwards. A new event holds zeros and null pointers in every field.
#pragma once

#include "foundation/CPDUtils.h"
#include "foundation/CiRect.h"
#include "foundation/CiVector.h"
#include "imaging/CConversionNavigator.h"

#include <windows.h>

struct FilterRecord;

class VX_API CHostEvent {
public:
    enum EHostEventType : unsigned long { kStart = 0, kContinue = 1, kFinish = 2 };

    CHostEvent();
    CHostEvent(const CHostEvent& other);
    CHostEvent& operator=(const CHostEvent& other);
    ~CHostEvent();

    EHostEventType type;          // host selector 3, 4 or 5
    unsigned long family;         // plug-in family of the call ('NX21', 'NX01')
    unsigned long effect;         // effect code of the entry point
    unsigned char interfaceFlag;  // the host asked for parameters: the plug-in shows its dialog
    unsigned char runFlag;        // the application runs its message loop during this call
    CiRect processArea;           // the host's filter rectangle
    CiRect inputArea;             // what the host delivered; the plug-in's request for the next call
    CiRect outputArea;
    CiRect maskArea;
    unsigned char maskExists;
    unsigned long inRowBytes;
    unsigned long outRowBytes;
    unsigned long maskRowBytes;
    unsigned long totalPlanes;
    C2iVector inPlanes;           // x low plane, y high plane
    C2iVector outPlanes;
    unsigned char* inData;        // host memory, never owned
    unsigned char* outData;
    unsigned char* maskData;
    C2iVector totalImageSize;     // x width, y height
    CConversionNavigator::EImagetype imageMode;
    CConversionNavigator* inputImage;   // navigators over the host buffers during one call, else null
    CConversionNavigator* outputImage;
    CConversionNavigator* maskImage;
    RGBColor foreColor;
    RGBColor backColor;
    short result;                 // what goes back to the host; once non-zero it stays for the run
    HWND hostWindow;
    FilterRecord* hostRecord;     // the 32-bit record of the call (progress, abort, advance state), else null
};
