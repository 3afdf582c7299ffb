/*
 * Implements the drawing port: each drawing call goes straight to GDI on the caller's device
 * context, while colour and font changes are tracked in flags so they can be undone. The first
 * SetForeColor or SetBackColor saves the device's colour. The font setters only record settings
 * and mark them dirty; BuildFont must run before drawing for them to take effect, selecting a
 * created or stock font and holding the font it replaced. Restore, called by the destructor and by
 * assignment, puts back the held font (deleting one the port created) and then the saved colours.
 */
#include "CPDPort.h"

namespace {

RECT ToRect(const CiRect& r) {
    RECT w;
    w.left = r.left;
    w.top = r.top;
    w.right = r.right;
    w.bottom = r.bottom;
    return w;
}

// Faces by the port's font number (1 is the stock system font and never reaches here).
const char* FaceOf(short number) {
    // Any number not listed, including 7 produced by MapFontSpace, falls to the default face.
    switch (number) {
    case 2:
    case 3: return "Arial";
    case 4:
    case 6:
    case 8: return "Courier New";
    case 5: return "Times New Roman";
    default: return "MS Sans Serif";
    }
}

// Only the numbers that map to Courier New ask GDI for a fixed-pitch font; all others ask for
// variable pitch.
bool FixedPitch(short number) { return number == 4 || number == 6 || number == 8; }

}  // namespace

CPDPort::CPDPort(void* deviceContext)
    : bound(0), dc(static_cast<HDC>(deviceContext)), flags(0), savedBack{0, 0, 0}, savedFore{0, 0, 0}, fontSize(0),
      fontStyle(0), fontNumber(0), heldFont(nullptr) {
    bound = 1;
}

// A copy keeps only "font needs building" from the original's font flags, and starts with no held
// font or saved colours. So its first BuildFont selects a font of its own, and destroying it never
// reselects or deletes what the original holds.
CPDPort::CPDPort(const CPDPort& o)
    : CBaseObject(o), bound(o.bound), dc(o.dc), flags((o.flags & (kFontDirty | kFontIn)) ? static_cast<unsigned long>(kFontDirty) : 0UL),
      savedBack{0, 0, 0}, savedFore{0, 0, 0}, fontSize(o.fontSize), fontStyle(o.fontStyle),
      fontNumber(o.fontNumber), heldFont(nullptr) {}

CPDPort& CPDPort::operator=(const CPDPort& o) {
    if (this != &o) {
        Release();  // what this port changed goes back before it takes the other's settings
        bound = o.bound;
        dc = o.dc;
        flags = (o.flags & (kFontDirty | kFontIn)) ? static_cast<unsigned long>(kFontDirty) : 0UL;
        fontSize = o.fontSize;
        fontStyle = o.fontStyle;
        fontNumber = o.fontNumber;
    }
    return *this;
}

// Destroying the port puts the device context's font and colours back, so a port must not outlive
// the device context it was given.
CPDPort::~CPDPort() { Release(); }

void CPDPort::Release() { Restore(0); }

// The font goes back first, then the background (bit 1) and the text colour (bit 2), one
// RestoreColor call each.
void CPDPort::Restore(unsigned char) {
    RestoreFont();
    RestoreColor(1);
    RestoreColor(2);
}

HDC CPDPort::DC() const { return dc; }
unsigned long CPDPort::Flags() const { return flags; }
short CPDPort::FontNumber() const { return fontNumber; }
short CPDPort::FontSize() const { return fontSize; }
short CPDPort::FontStyle() const { return fontStyle; }

// --- colours ----------------------------------------------------------------------------------

void CPDPort::SetForeColor(const RGBColor& c) {
    // SetTextColor returns the colour it replaced. Only the first successful change is saved, so
    // later changes still restore to the colour the device had before the port touched it.
    const COLORREF previous = SetTextColor(dc, CPDUtils::GammaColor(c));
    if (!(flags & kForeSaved) && previous != CLR_INVALID) {
        CPDUtils::ToRGBColor(previous, savedFore);
        flags |= kForeSaved;
    }
}

void CPDPort::SetBackColor(const RGBColor& c) {
    const COLORREF previous = SetBkColor(dc, CPDUtils::GammaColor(c));
    if (!(flags & kBackSaved) && previous != CLR_INVALID) {
        CPDUtils::ToRGBColor(previous, savedBack);
        flags |= kBackSaved;
    }
}

// Bit 1 restores the background colour and bit 2 the text colour; each is put back only if it was
// saved, and its saved flag is then cleared.
void CPDPort::RestoreColor(long which) {
    if (which & 1) {
        if (flags & kBackSaved) {
            SetBkColor(dc, CPDUtils::ToWinColor(savedBack));
            flags &= ~static_cast<unsigned long>(kBackSaved);
        }
        return;
    }
    if ((which & 2) && (flags & kForeSaved)) {
        SetTextColor(dc, CPDUtils::ToWinColor(savedFore));
        flags &= ~static_cast<unsigned long>(kForeSaved);
    }
}

void CPDPort::GetColorAtPosition(long x, long y, RGBColor& c) {
    // Only the low 16 bits of each coordinate, read as signed, reach GetPixel: x = 65535 becomes
    // -1 and x = 70000 becomes 4464.
    const COLORREF w = GetPixel(dc, static_cast<short>(x & 0xFFFF), static_cast<short>(y & 0xFFFF));
    CPDUtils::ToRGBColor(w, c);
}

// --- text -------------------------------------------------------------------------------------

void CPDPort::GetTextSize(const char* text, long, C2iVector& size) {
    // The extent starts at zero so that a failed measurement reports 0 by 0; a null text is
    // measured as the empty string, which also gives zero.
    SIZE s = {0, 0};
    const int n = text ? static_cast<int>(lstrlenA(text)) : 0;
    GetTextExtentPoint32A(dc, text ? text : "", n, &s);
    size.Set(s.cx, s.cy);
}

void CPDPort::DrawTextInRect(const char* text, long count, const CiRect& r, long flags_) {
    RECT w = ToRect(r);
    UINT format = DT_WORDBREAK | DT_NOCLIP | DT_NOPREFIX;  // 0x910
    // Right alignment wins when both bit 2 and bit 4 are set; with neither, DrawTextA aligns left.
    if (flags_ & 2)
        format |= DT_RIGHT;
    else if (flags_ & 4)
        format |= DT_CENTER;
    DrawTextA(dc, text ? text : "", static_cast<int>(count), &w, format);
}

void CPDPort::DrawTextLineInRect(const char* text, long count, const CiRect& r, long flags_) {
    // A box the size of the text is placed by AlignRectToRect using the alignment bits of flags_.
    // Example: text 40 wide in r from left 0 to right 100 with kAlignHCenter gives box.left 30.
    C2iVector size;
    GetTextSize(text, count, size);
    CiRect box(0, 0, size.y, size.x);
    CPDUtils::AlignRectToRect(box, r, static_cast<EAlignStyle>(static_cast<unsigned long>(flags_)));
    // The high bit of flags_ first fills all of r with the current background colour.
    if (static_cast<unsigned long>(flags_) & 0x80000000UL) PaintRect(r, nullptr);
    // With baseline alignment the y passed to TextOutA is the baseline, so the text sits on
    // box.bottom; the device's previous alignment is put back afterwards.
    const UINT previous = SetTextAlign(dc, TA_BASELINE | TA_LEFT);
    TextOutA(dc, box.left, box.bottom, text ? text : "", static_cast<int>(count));
    if (previous != GDI_ERROR) SetTextAlign(dc, previous);
}

// --- rectangles and lines ---------------------------------------------------------------------

void CPDPort::FrameRect(const CiRect& r, const RGBColor* c) {
    RECT w = ToRect(r);
    // A brush made from c is deleted after use; the stock black brush used when c is null is never
    // deleted.
    HBRUSH brush = c ? CreateSolidBrush(CPDUtils::GammaColor(*c)) : static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    if (!brush) return;
    ::FrameRect(dc, &w, brush);
    if (c) DeleteObject(brush);
}

void CPDPort::PaintRect(const CiRect& r, const RGBColor* c) {
    RECT w = ToRect(r);
    if (c) {
        // An opaque ExtTextOutA with no characters fills the rectangle with the background colour.
        // With c given, that colour is swapped in only for the fill and the old one put back, so
        // the saved background colour is not touched.
        const COLORREF previous = SetBkColor(dc, CPDUtils::GammaColor(*c));
        ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &w, "", 0, nullptr);
        if (previous != CLR_INVALID) SetBkColor(dc, previous);
    } else {
        ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &w, "", 0, nullptr);
    }
}

void CPDPort::EraseRectToColor(const CiRect& r, const RGBColor* c) { PaintRect(r, c); }

void CPDPort::InvertRect(const CiRect& r) {
    RECT w = ToRect(r);
    ::InvertRect(dc, &w);
}

void CPDPort::GetPenLoc(C2iVector& p) {
    POINT q = {0, 0};
    // MoveToEx reports the current position only by moving, so the pen is moved to the origin and
    // straight back to where it was.
    MoveToEx(dc, 0, 0, &q);
    MoveToEx(dc, q.x, q.y, nullptr);
    p.Set(q.x, q.y);
}

void CPDPort::MoveTo(long x, long y) { MoveToEx(dc, x, y, nullptr); }
void CPDPort::LineTo(long x, long y) { ::LineTo(dc, x, y); }

void CPDPort::Line(long dx, long dy) {
    C2iVector p;
    GetPenLoc(p);
    LineTo(p.x + dx, p.y + dy);
}

// --- fonts ------------------------------------------------------------------------------------

void CPDPort::SetFont(short number) {
    // Only a real change marks the font dirty, so repeating a setting never forces a rebuild.
    if (number != fontNumber) {
        fontNumber = number;
        flags |= kFontDirty;
    }
}

void CPDPort::SetFontMac(short mac) {
    short n = mac;
    // Numbers not listed pass through unchanged, for example 2 stays 2.
    switch (mac) {
    case 0: n = 1; break;
    case 3: n = 3; break;
    case 4: n = 8; break;
    case 20: n = 5; break;
    case 21: n = 2; break;
    case 22: n = 6; break;
    default: break;
    }
    SetFont(n);
}

void CPDPort::SetFontSize(short points) {
    if (points != fontSize) {
        fontSize = points;
        flags |= kFontDirty;
    }
}

void CPDPort::SetFontStyle(short bits, long mode) {
    short style = fontStyle;
    // Add takes precedence over remove, and remove over set. A mode with none of these bits keeps
    // the style, so nothing is marked dirty.
    if (mode & kStyleAdd)
        style = static_cast<short>(style | bits);
    else if (mode & kStyleRemove)
        style = static_cast<short>(style & ~bits);
    else if (mode & kStyleSet)
        style = bits;
    if (style != fontStyle) {
        fontStyle = style;
        flags |= kFontDirty;
    }
}

void CPDPort::MapFontSpace(short& number, short& size, short&) {
    // Example: font 3 at 9 points is built as font 7 at 8 points, which FaceOf gives as MS Sans
    // Serif with variable pitch.
    if (number == 3 && size == 9) {
        number = 7;
        size = 8;
    }
}

void CPDPort::BuildFont() {
    if (!(flags & kFontDirty)) return;
    short number = fontNumber, size = fontSize, style = fontStyle;
    MapFontSpace(number, size, style);
    // The port's previous font is put back first, so heldFont always holds the font the device had
    // before the port.
    if (flags & kFontIn) RestoreFont();
    if (number == 1) {
        // The stock system font is selected without kFontOwned, so RestoreFont reselects the held
        // font but never deletes a stock object.
        heldFont = static_cast<HFONT>(SelectObject(dc, GetStockObject(SYSTEM_FONT)));
        flags |= kFontIn;
        flags &= ~static_cast<unsigned long>(kFontDirty);
        return;
    }
    LOGFONTA lf = {};
    // A negative height asks GDI for a character height in pixels: 12 points at 96 pixels per inch
    // gives -MulDiv(12, 96, 72) = -16.
    lf.lfHeight = -MulDiv(size, GetDeviceCaps(dc, LOGPIXELSY), 72);
    lf.lfWeight = (style & kBold) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (style & kItalic) ? 1 : 0;
    lf.lfUnderline = (style & kUnderline) ? 1 : 0;
    lf.lfCharSet = ANSI_CHARSET;
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = PROOF_QUALITY;
    lf.lfPitchAndFamily = FixedPitch(number) ? FIXED_PITCH : VARIABLE_PITCH;
    lstrcpynA(lf.lfFaceName, FaceOf(number), LF_FACESIZE);
    HFONT font = CreateFontIndirectA(&lf);
    // If creation fails, kFontDirty stays set and no port font is selected, so the next BuildFont
    // tries again.
    if (!font) return;
    heldFont = static_cast<HFONT>(SelectObject(dc, font));
    flags &= ~static_cast<unsigned long>(kFontDirty);
    flags |= kFontIn | kFontOwned;
}

void CPDPort::RestoreFont() {
    if (!(flags & kFontIn)) return;
    if (heldFont) {
        HGDIOBJ out = SelectObject(dc, heldFont);
        // SelectObject returns the port's font as it swaps the held one back in; it is deleted
        // only if the port created it.
        if ((flags & kFontOwned) && out) DeleteObject(out);
        flags &= ~static_cast<unsigned long>(kFontOwned);
        heldFont = nullptr;
    }
    // Clearing kFontDirty as well means a later BuildFont changes nothing until a font setting
    // changes again.
    flags &= ~static_cast<unsigned long>(kFontIn | kFontDirty);
}
