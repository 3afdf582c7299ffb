// CPDUtils: static platform utilities for interactive code: mouse buttons and modifier keys,
// queued user input, the cursor's position, visibility and shape, screen facts, window/screen
// coordinate mapping, placing and fitting rectangles, angles, the system colour picker, and the
// display gamma table with the conversions between RGBColor and Win32 colours.
#pragma once

#include "CiRect.h"
#include "CiVector.h"

#include <windows.h>
#include <commdlg.h>

// A colour with 16-bit channels; only the high byte of each reaches the device.
struct RGBColor {
    unsigned short red;
    unsigned short green;
    unsigned short blue;
};
static_assert(sizeof(RGBColor) == 6, "RGBColor is three 16-bit channels");

// Placement bits of AlignRectToRect: one horizontal and one vertical choice.
enum EAlignStyle : unsigned long {
    kAlignLeft = 0x0000,
    kAlignRight = 0x0002,
    kAlignHCenter = 0x0004,
    kAlignTop = 0x0000,
    kAlignVCenter = 0x0020,
    kAlignBottom = 0x0040,
    kAlignRightOf = 0x0100,
    kAlignLeftOnCenter = 0x0200,
    kAlignLeftOf = 0x0400,
    kAlignRightOnCenter = 0x0800,
    kAlignBelow = 0x1000,
    kAlignTopOnCenter = 0x2000,
    kAlignAbove = 0x4000,
    kAlignBottomOnCenter = 0x8000
};

class VX_API CPDUtils {
public:
    enum EKeyConstants { kShiftKey = 16, kControlKey = 17, kOptionKey = 18 };
    enum ECursorState { kCursorShow = 1, kCursorHide = 2, kCursorForceArrow = 3 };

    // Seams for what the system reports: asynchronous key state, whether the mouse buttons are
    // swapped, the cursor position, and the colour dialog. Null puts the system's back.
    typedef SHORT (*KeyStateProcPtr)(int virtualKey);
    typedef int (*ButtonsSwappedProcPtr)();
    typedef BOOL (*CursorPosProcPtr)(POINT* p);
    typedef BOOL (*ChooseColorProcPtr)(CHOOSECOLORA* cc);
    static void SetKeyStateProc(KeyStateProcPtr proc);
    static void SetButtonsSwappedProc(ButtonsSwappedProcPtr proc);
    static void SetCursorPosProc(CursorPosProcPtr proc);
    static void SetChooseColorProc(ChooseColorProcPtr proc);

    CPDUtils() {}
    CPDUtils(const CPDUtils&) {}
    CPDUtils& operator=(const CPDUtils&) { return *this; }
    ~CPDUtils() {}

    static unsigned char IsCurrentPort(void* port);
    static unsigned char CheckPort(void* port);
    static long GetMenuFlash();
    static unsigned char IsButtonDown();
    static unsigned long GetDblClickTicks();
    static unsigned char IsKeyPressed(EKeyConstants key);
    static unsigned char ShiftDown();
    static unsigned char ControlDown();
    static unsigned char OptionDown();
    static unsigned char CommandDown();
    static long HCenter(const CiRect& r);
    static long VCenter(const CiRect& r);
    static void ToLocal(C2iVector& p, void* window);
    static void ToLocal(CiRect& r, void* window);
    static void ToGlobal(C2iVector& p, void* window);
    static void ToGlobal(CiRect& r, void* window);
    static void AlignRectToRect(CiRect& r, const CiRect& ref, EAlignStyle style);
    static void MapRect(const C2iVector& size, CiRect& r);
    static unsigned char KeyPressEventAvail();
    static unsigned char MouseClickEventAvail(C2iVector* where);
    static unsigned char UserEventAvail();
    static void FlushUserEvents();
    static void GetGlobalMouse(C2iVector& p);
    static void GetLocalMouse(void* window, C2iVector& p);
    static void SetGlobalMouse(long x, long y, long unused);
    static void SetLocalMouse(void* window, long x, long y);
    static long MouseHysteresis(long distance, unsigned long ticks, const C2iVector* start);
    static float PtToAngle(const CiRect& r, const C2iVector& p);
    static void SetCursorState(ECursorState state);
    static void SetCursor(long id);
    static void GetScreenSize(C2iVector& p);
    static void* GlobalFindWindow(long x, long y);
    static long BitDepth(void* port);
    static unsigned char SysPickColor(RGBColor& colour, void* owner, const C2iVector* where);

    // Colours and the display gamma table (used by the drawing port).
    static unsigned long GammaAdjust(unsigned long winColour);
    static unsigned char GammaLookup(unsigned char v);
    static void InitGammaTable(float g);
    static void SetColor(RGBColor& c, unsigned short r, unsigned short g, unsigned short b);
    static void SetColor(RGBColor& c, unsigned short grey);
    static void SetColorDirect(RGBColor& c, unsigned short r, unsigned short g, unsigned short b);
    static unsigned long ToWinColor(const RGBColor& c);
    static void ToRGBColor(unsigned long winColour, RGBColor& c);
    // The Win32 colour of c's high bytes through the gamma table (built when needed).
    static unsigned long GammaColor(const RGBColor& c);
};

// A Win32 region, owned by the object: rectangles and ellipses combined by union, intersection,
// difference and exclusive-or, with point and rectangle tests. Copies own a copy of the region.
class VX_API CRegion {
public:
    CRegion();
    explicit CRegion(const CRegion* other);
    CRegion(const CRegion& other);
    CRegion& operator=(const CRegion& other);
    virtual ~CRegion();

    unsigned char IsValid() const;
    unsigned char RectRegion(const CiRect& r);
    unsigned char RoundRegion(const CiRect& r);
    unsigned char Copy(const CRegion* other);
    unsigned char Union(const CRegion* other, CRegion* result);
    unsigned char Intersection(const CRegion* other, CRegion* result);
    unsigned char Difference(const CRegion* other, CRegion* result);
    unsigned char XOR(const CRegion* other, CRegion* result);
    unsigned char Equal(const CRegion* other) const;
    unsigned char Intersects(const CiRect& r) const;
    unsigned char Encloses(const C2iVector& p) const;
    HRGN Handle() const;
    long LastResult() const;

protected:
    unsigned char CheckRgnError();

private:
    unsigned char Combine(const CRegion* other, CRegion* result, int mode);

    unsigned char valid;
    long lastResult;
    HRGN region;
};
VX_LAYOUT32(CRegion, 16);
