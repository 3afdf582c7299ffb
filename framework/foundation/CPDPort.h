// CPDPort: a short-lived drawing port over a caller's device context. It draws text, rectangles
// and lines with the framework's colours (through the display gamma table) and fonts (a font
// number, a point size and style bits), and puts the device context's font and colours back as it
// found them when it is restored or destroyed. The device context stays the caller's.
#pragma once

#include "CBaseObject.h"
#include "CPDUtils.h"

class VX_API CPDPort : public CBaseObject {
public:
    enum EFlags : unsigned long {
        kBackSaved = 1,   // the device's background colour is saved
        kForeSaved = 2,   // the device's text colour is saved
        kFontDirty = 4,   // font settings changed since the last build
        kFontIn = 8,      // a port font is selected and the replaced font held
        kFontOwned = 16   // the port created the selected font and deletes it
    };
    enum EStyle { kBold = 1, kItalic = 2, kUnderline = 4 };
    enum EStyleMode { kStyleAdd = 0x8000, kStyleRemove = 0x4000, kStyleSet = 0x2000 };

    explicit CPDPort(void* dc);
    // A copy draws into the same device context with the same font settings but restores
    // nothing of the original's: it saves what it changes itself and builds its own font.
    CPDPort(const CPDPort& other);
    CPDPort& operator=(const CPDPort& other);
    ~CPDPort() override;

    void Restore(unsigned char unused = 0);
    void SetForeColor(const RGBColor& c);
    void SetBackColor(const RGBColor& c);
    void RestoreColor(long which);
    void GetColorAtPosition(long x, long y, RGBColor& c);
    void GetTextSize(const char* text, long count, C2iVector& size);
    void DrawTextLineInRect(const char* text, long count, const CiRect& r, long flags);
    void DrawTextInRect(const char* text, long count, const CiRect& r, long flags);
    void FrameRect(const CiRect& r, const RGBColor* c);
    void PaintRect(const CiRect& r, const RGBColor* c);
    void EraseRectToColor(const CiRect& r, const RGBColor* c);
    void InvertRect(const CiRect& r);
    void GetPenLoc(C2iVector& p);
    void MoveTo(long x, long y);
    void LineTo(long x, long y);
    void Line(long dx, long dy);
    void SetFont(short number);
    void SetFontMac(short macNumber);
    void SetFontSize(short points);
    void SetFontStyle(short bits, long mode);
    void BuildFont();
    void RestoreFont();

    HDC DC() const;
    unsigned long Flags() const;
    short FontNumber() const;
    short FontSize() const;
    short FontStyle() const;

protected:
    static void MapFontSpace(short& number, short& size, short& style);

private:
    void Release();

    unsigned char bound;
    HDC dc;
    unsigned long flags;
    RGBColor savedBack;
    RGBColor savedFore;
    short fontSize;
    short fontStyle;
    short fontNumber;
    HFONT heldFont;
};
VX_LAYOUT32(CPDPort, 40);
