// CPDPort over a 32-bit memory bitmap: the gamma table, colours saved and put back, fonts built
// once and taken out again, text placement, rectangles, lines and pixel reads.
#include "foundation/CPDPort.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A white 64 x 32 bitmap in a memory device context.
class Surface {
public:
    Surface() {
        dc = CreateCompatibleDC(nullptr);
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = 64;
        bi.bmiHeader.biHeight = -32;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        old = SelectObject(dc, bmp);
        RECT all = {0, 0, 64, 32};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    ~Surface() {
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
    COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
    HDC dc;

private:
    HBITMAP bmp;
    HGDIOBJ old;
};

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);

LOGFONTA SelectedFont(HDC dc) {
    LOGFONTA lf = {};
    GetObjectA(GetCurrentObject(dc, OBJ_FONT), sizeof lf, &lf);
    return lf;
}

}  // namespace

// Runs first in this binary: nothing has built the table yet.
TEST(PDColour, GammaTableIsBuiltOnFirstUseAndStaysAsInitialised) {
    EXPECT_EQ(CPDUtils::GammaLookup(128), 0);  // not built: the lookup does not build it
    EXPECT_EQ(CPDUtils::GammaAdjust(0xFF808080UL), 0x00929292UL);
    struct Case { unsigned char in, out; } cases[] = {{0, 0}, {1, 3}, {2, 5}, {15, 26}, {128, 146}, {254, 254}, {255, 255}};
    for (const Case& c : cases) EXPECT_EQ(CPDUtils::GammaLookup(c.in), c.out) << int(c.in);
    CPDUtils::InitGammaTable(1.0f);
    EXPECT_EQ(CPDUtils::GammaLookup(128), 128);
    EXPECT_EQ(CPDUtils::GammaAdjust(0x00102030UL), 0x00102030UL);  // a table made by Init stays in use
    CPDUtils::InitGammaTable(0.8f);
    EXPECT_EQ(CPDUtils::GammaLookup(128), 146);
}

TEST(PDColour, ChannelsWidenByAShiftOfEight) {
    RGBColor c;
    CPDUtils::SetColor(c, 255, 128, 0);
    EXPECT_EQ(c.red, 0xFF00);
    EXPECT_EQ(c.green, 0x8000);
    EXPECT_EQ(c.blue, 0x0000);
    CPDUtils::SetColor(c, 7);
    EXPECT_EQ(c.red, 0x0700);
    EXPECT_EQ(c.blue, 0x0700);
    CPDUtils::SetColorDirect(c, 0x1234, 0x5678, 0x9ABC);
    EXPECT_EQ(CPDUtils::ToWinColor(c), 0x009A5612UL);
    CPDUtils::ToRGBColor(0xFF030201UL, c);
    EXPECT_EQ(c.red, 0x0100);
    EXPECT_EQ(c.green, 0x0200);
    EXPECT_EQ(c.blue, 0x0300);
}

TEST(PDPort, ColoursGoThroughGammaAndComeBackExactly) {
    Surface s;
    SetTextColor(s.dc, RGB(10, 20, 30));
    SetBkColor(s.dc, RGB(40, 50, 60));
    RGBColor orange, blue;
    CPDUtils::SetColor(orange, 255, 128, 0);
    CPDUtils::SetColor(blue, 0, 0, 128);
    {
        CPDPort port(s.dc);
        port.SetForeColor(orange);
        EXPECT_EQ(GetTextColor(s.dc), RGB(255, 146, 0));
        port.SetForeColor(blue);
        EXPECT_EQ(GetTextColor(s.dc), RGB(0, 0, 146));
        port.RestoreColor(2);
        EXPECT_EQ(GetTextColor(s.dc), RGB(10, 20, 30));  // the colour from before the first change
        EXPECT_EQ(port.Flags() & CPDPort::kForeSaved, 0u);
        port.RestoreColor(2);  // nothing saved: nothing happens
        EXPECT_EQ(GetTextColor(s.dc), RGB(10, 20, 30));

        port.SetForeColor(blue);
        port.SetBackColor(orange);
        EXPECT_EQ(GetBkColor(s.dc), RGB(255, 146, 0));
        port.RestoreColor(3);  // bit 0 wins: only the background
        EXPECT_EQ(GetBkColor(s.dc), RGB(40, 50, 60));
        EXPECT_EQ(GetTextColor(s.dc), RGB(0, 0, 146));
        port.SetBackColor(blue);
    }
    EXPECT_EQ(GetTextColor(s.dc), RGB(10, 20, 30));
    EXPECT_EQ(GetBkColor(s.dc), RGB(40, 50, 60));
}

TEST(PDPort, FontsAreBuiltOnceFromTheSettingsAndTakenOutAgain) {
    Surface s;
    HGDIOBJ original = GetCurrentObject(s.dc, OBJ_FONT);
    const int dpi = GetDeviceCaps(s.dc, LOGPIXELSY);
    {
        CPDPort port(s.dc);
        port.SetFontMac(21);
        port.SetFontSize(12);
        EXPECT_EQ(port.FontNumber(), 2);
        port.BuildFont();
        LOGFONTA lf = SelectedFont(s.dc);
        EXPECT_STREQ(lf.lfFaceName, "Arial");
        EXPECT_EQ(lf.lfHeight, -MulDiv(12, dpi, 72));
        EXPECT_EQ(lf.lfWeight, FW_NORMAL);
        EXPECT_EQ(lf.lfQuality, PROOF_QUALITY);
        EXPECT_EQ(lf.lfPitchAndFamily & 3, VARIABLE_PITCH);
        HGDIOBJ built = GetCurrentObject(s.dc, OBJ_FONT);
        port.BuildFont();  // nothing changed: the same font stays
        EXPECT_EQ(GetCurrentObject(s.dc, OBJ_FONT), built);

        // Mac 3 at 9 points is drawn as "MS Sans Serif" at 8; the settings stay 3 and 9.
        port.SetFontMac(3);
        port.SetFontSize(9);
        port.SetFontStyle(CPDPort::kBold, CPDPort::kStyleAdd);
        port.SetFontStyle(CPDPort::kItalic, CPDPort::kStyleAdd);
        port.BuildFont();
        lf = SelectedFont(s.dc);
        EXPECT_STREQ(lf.lfFaceName, "MS Sans Serif");
        EXPECT_EQ(lf.lfHeight, -MulDiv(8, dpi, 72));
        EXPECT_EQ(lf.lfWeight, FW_BOLD);
        EXPECT_EQ(lf.lfItalic, 1);
        EXPECT_EQ(port.FontNumber(), 3);
        EXPECT_EQ(port.FontSize(), 9);

        port.SetFontStyle(CPDPort::kBold, CPDPort::kStyleRemove);
        EXPECT_EQ(port.FontStyle(), CPDPort::kItalic);
        port.SetFontStyle(CPDPort::kUnderline, 0);  // no mode: nothing changes
        EXPECT_EQ(port.FontStyle(), CPDPort::kItalic);
        port.SetFontStyle(CPDPort::kUnderline, CPDPort::kStyleSet);
        EXPECT_EQ(port.FontStyle(), CPDPort::kUnderline);

        port.SetFontMac(4);  // Courier New, fixed pitch
        port.BuildFont();
        lf = SelectedFont(s.dc);
        EXPECT_STREQ(lf.lfFaceName, "Courier New");
        EXPECT_EQ(lf.lfPitchAndFamily & 3, FIXED_PITCH);
        EXPECT_EQ(lf.lfUnderline, 1);

        port.RestoreFont();
        EXPECT_EQ(GetCurrentObject(s.dc, OBJ_FONT), original);
        port.BuildFont();  // settings unchanged since: no build
        EXPECT_EQ(GetCurrentObject(s.dc, OBJ_FONT), original);

        port.SetFontMac(0);  // the stock system font
        port.BuildFont();
        EXPECT_EQ(GetCurrentObject(s.dc, OBJ_FONT), GetStockObject(SYSTEM_FONT));
        EXPECT_EQ(port.Flags() & CPDPort::kFontOwned, 0u);
        port.SetFontMac(20);
        port.BuildFont();
        EXPECT_STREQ(SelectedFont(s.dc).lfFaceName, "Times New Roman");
    }
    EXPECT_EQ(GetCurrentObject(s.dc, OBJ_FONT), original);
}

TEST(PDPort, RectanglesLinesAndPixels) {
    Surface s;
    CPDPort port(s.dc);
    // Frame: one pixel just inside, black without a colour.
    port.FrameRect(CiRect(2, 2, 10, 12), nullptr);
    EXPECT_EQ(s.At(2, 2), kBlack);
    EXPECT_EQ(s.At(11, 9), kBlack);
    EXPECT_EQ(s.At(12, 9), kWhite);
    EXPECT_EQ(s.At(5, 5), kWhite);

    // Paint with a colour through gamma; the background colour stays.
    SetBkColor(s.dc, RGB(1, 2, 3));
    RGBColor grey;
    CPDUtils::SetColor(grey, 128);
    port.PaintRect(CiRect(20, 20, 24, 30), &grey);
    EXPECT_EQ(s.At(20, 20), RGB(146, 146, 146));
    EXPECT_EQ(s.At(29, 23), RGB(146, 146, 146));
    EXPECT_EQ(s.At(30, 23), kWhite);
    EXPECT_EQ(GetBkColor(s.dc), RGB(1, 2, 3));
    port.EraseRectToColor(CiRect(20, 20, 22, 22), nullptr);  // the current background
    EXPECT_EQ(s.At(21, 21), RGB(1, 2, 3));

    RGBColor c;
    port.GetColorAtPosition(25, 21, c);
    EXPECT_EQ(c.red, 146 << 8);
    port.GetColorAtPosition(500, 500, c);  // outside: the widened invalid colour
    EXPECT_EQ(c.red, 0xFF00);
    EXPECT_EQ(c.blue, 0xFF00);

    port.InvertRect(CiRect(0, 40, 2, 42));
    EXPECT_EQ(s.At(40, 0), kBlack);

    // Lines with the device's pen: Line(5, 0) from (10, 10) ends at (15, 10).
    port.MoveTo(10, 28);
    port.Line(5, 0);
    C2iVector pen;
    port.GetPenLoc(pen);
    EXPECT_EQ(pen.x, 15);
    EXPECT_EQ(pen.y, 28);
    EXPECT_EQ(s.At(10, 28), kBlack);
    EXPECT_EQ(s.At(14, 28), kBlack);
    EXPECT_EQ(s.At(15, 28), kWhite);
}

namespace {
// Leftmost and rightmost columns holding a dark pixel inside rows [top, bottom).
void InkSpan(const Surface& s, int top, int bottom, int& first, int& last) {
    first = 64;
    last = -1;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < 64; ++x)
            if ((s.At(x, y) & 0xFF) < 128) {
                if (x < first) first = x;
                if (x > last) last = x;
            }
}
}  // namespace

TEST(PDPort, TextIsPlacedByTheAlignmentBits) {
    struct Case { long flags; bool right; bool centred; } cases[] = {{0, false, false}, {2, true, false}, {6, true, false}, {4, false, true}};
    for (const Case& c : cases) {
        Surface s;
        SetTextColor(s.dc, kBlack);
        SetBkMode(s.dc, TRANSPARENT);
        CPDPort port(s.dc);
        port.SetFontMac(21);
        port.SetFontSize(9);
        port.BuildFont();
        port.DrawTextInRect("ii", 2, CiRect(0, 0, 32, 64), c.flags);
        int first, last;
        InkSpan(s, 0, 32, first, last);
        ASSERT_LE(first, last) << "no text drawn for flags " << c.flags;
        if (c.right) {
            EXPECT_GT(first, 40) << c.flags;
        } else if (c.centred) {
            EXPECT_TRUE(first > 16 && last < 48) << c.flags;
        } else {
            EXPECT_LT(last, 24) << c.flags;
        }
    }

    // One line: the text's box is aligned to the rectangle; bit 31 fills the rectangle first.
    Surface s;
    SetTextColor(s.dc, kBlack);
    SetBkColor(s.dc, RGB(0, 0, 255));
    SetBkMode(s.dc, TRANSPARENT);
    CPDPort port(s.dc);
    port.SetFontMac(21);
    port.SetFontSize(9);
    port.BuildFont();
    C2iVector size;
    port.GetTextSize("ii", 2, size);
    EXPECT_GT(size.x, 0);
    EXPECT_GT(size.y, 0);
    const UINT align = GetTextAlign(s.dc);
    port.DrawTextLineInRect("ii", 2, CiRect(0, 0, 32, 64), static_cast<long>(0x80000002UL));
    EXPECT_EQ(GetTextAlign(s.dc), align);
    EXPECT_EQ(s.At(0, 0), RGB(0, 0, 255));  // filled with the background colour
    int first = 64, last = -1;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            if (s.At(x, y) == kBlack) {
                if (x < first) first = x;
                if (x > last) last = x;
            }
    ASSERT_LE(first, last);
    EXPECT_GE(first, 64 - size.x);  // right-aligned box
}

TEST(PDPort, CopiesRestoreOnlyWhatTheyChanged) {
    Surface s;
    SetTextColor(s.dc, RGB(10, 20, 30));
    HGDIOBJ original = GetCurrentObject(s.dc, OBJ_FONT);
    RGBColor red;
    CPDUtils::SetColor(red, 255, 0, 0);
    {
        CPDPort port(s.dc);
        port.SetFontMac(21);
        port.SetFontSize(10);
        port.BuildFont();
        port.SetForeColor(red);
        {
            CPDPort copy(port);
            EXPECT_EQ(copy.FontNumber(), 2);
            EXPECT_EQ(copy.Flags() & CPDPort::kForeSaved, 0u);
            copy.BuildFont();  // its own font over the original's
            EXPECT_STREQ(SelectedFont(s.dc).lfFaceName, "Arial");
        }
        // The copy put back the original port's font, which is still alive and selected.
        LOGFONTA lf = SelectedFont(s.dc);
        EXPECT_STREQ(lf.lfFaceName, "Arial");
        EXPECT_EQ(GetTextColor(s.dc), RGB(255, 0, 0));
    }
    EXPECT_EQ(GetCurrentObject(s.dc, OBJ_FONT), original);
    EXPECT_EQ(GetTextColor(s.dc), RGB(10, 20, 30));
}
