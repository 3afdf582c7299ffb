// The colour-model views in the window: the cube overlay, the value bars shown through the
// display, the XOR markers, and presses, drags and releases turned into colours.
#include "clrviews.h"
#include "clrblend.h"
#include "clrcms_settings.h"

#include "gfx/core/context.h"
#include "gfx/core/flip.h"
#include "gfx/core/image.h"
#include "gfx/display/view.h"

#include <initializer_list>

namespace {

bool CubeView(int view)
{
    return view == COLORCTRL_VIEW_RGB || view == COLORCTRL_VIEW_CMY || view == COLORCTRL_VIEW_CMYK;
}

bool GreyView(int view)
{
    return view == COLORCTRL_VIEW_GREY || view == COLORCTRL_VIEW_TINT || view == COLORCTRL_VIEW_TABLE_BAR;
}

// Views whose bar may be drawn with the gamut alarm; the HSB, strip and CMYK bars never are.
bool BarAlarmView(int view)
{
    return view != COLORCTRL_VIEW_HSB && view != COLORCTRL_VIEW_STRIP && view != COLORCTRL_VIEW_CMYK;
}

// XOR drawing with a white pen and no fill; restores the device context when it goes.
struct XorPen {
    HDC dc;
    HPEN pen;
    HGDIOBJ oldPen, oldBrush;
    int oldRop;
    // Selects a 1-pixel white pen, a hollow brush and XOR mode. Drawing a shape twice this way
    // restores the pixels, so each marker is erased by drawing it again at the colour the screen
    // still shows.
    explicit XorPen(HDC d) : dc(d)
    {
        pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
        oldPen = SelectObject(dc, pen);
        oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        oldRop = SetROP2(dc, R2_XORPEN);
    }
    ~XorPen()
    {
        SetROP2(dc, oldRop);
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        DeleteObject(pen);
    }
    // Rectangle leaves out its right and bottom edges, so the +1 centres the square on p: half 4
    // gives 9 pixels a side.
    void Square(POINT p, int half) const { Rectangle(dc, p.x - half, p.y - half, p.x + half + 1, p.y + half + 1); }
    void Segment(POINT a, POINT b) const
    {
        MoveToEx(dc, a.x, a.y, nullptr);
        LineTo(dc, b.x, b.y);
    }
};

// The fourth corner of the parallelogram on minus, a and b: minus (10,50), a (10,30) and b (0,55)
// give (0,35).
POINT Sum(POINT a, POINT b, POINT minus)
{
    POINT p = {a.x + b.x - minus.x, a.y + b.y - minus.y};
    return p;
}

bool Same(POINT a, POINT b) { return a.x == b.x && a.y == b.y; }

POINT Pt(const ColorCtrlState* s, int i)
{
    POINT p = {s->cubePoints[i][0], s->cubePoints[i][1]};
    return p;
}

// A square marks the colour's point on each axis, skipping a point that coincides with one already
// drawn, since a second XOR square would erase the first. When each point is off the origin along
// its axis, the box they span is added: the six-sided outline through the points and face corners,
// and edges from the far corner d = P0 + P1 + P2 - 2O to the face corners.
void CubeMarker(ColorCtrlState* s, HDC dc, const ColorSpec* c)
{
    POINT p[3];
    if (!ColorViewCubePoints(s, c, p)) return;
    const POINT o = Pt(s, CUBE_O);
    const XorPen x(dc);
    x.Square(p[0], 4);
    if (!Same(p[1], p[0])) x.Square(p[1], 4);
    if (!Same(p[2], p[0]) && !Same(p[2], p[1])) x.Square(p[2], 4);
    if (p[0].y != o.y && p[1].x != o.x && p[2].x != o.x) {
        const POINT ring[7] = {p[1], Sum(p[0], p[1], o), p[0], Sum(p[0], p[2], o), p[2], Sum(p[1], p[2], o), p[1]};
        Polyline(dc, ring, 7);
        const POINT d = {p[0].x + p[1].x + p[2].x - 2 * o.x, p[0].y + p[1].y + p[2].y - 2 * o.y};
        if (!(p[0].y == o.y && p[1].x == o.x)) x.Segment(d, Sum(p[0], p[1], o));
        if (!(p[1].x == o.x && p[2].x == o.x)) x.Segment(d, Sum(p[1], p[2], o));
        if (!(p[2].x == o.x && p[0].y == o.y)) x.Segment(d, Sum(p[0], p[2], o));
    }
}

// Two nested XOR rectangles cross the bar at the colour's row: the outer one 2 pixels wider than
// the bar on each side over rows row-4 to row+2, the inner one 1 pixel wider. ColorViewHitTest
// uses the outer box as the bar handle.
void BarMarker(ColorCtrlState* s, HDC dc, const ColorSpec* c)
{
    RECT bar;
    int row;
    if (s->view == COLORCTRL_VIEW_XYZ || s->view == COLORCTRL_VIEW_HSB_FIELD) return;
    if (!ColorViewBarRect(s, &bar) || !ColorViewBarMarkerRow(s, c, &row)) return;
    const XorPen x(dc);
    Rectangle(dc, bar.left - 2, row - 4, bar.right + 2, row + 3);
    Rectangle(dc, bar.left - 1, row - 3, bar.right + 1, row + 2);
}

// Wheels also get a line from the centre to the point. The inner block ends the XOR pen, restoring
// the device context, before the L*a*b* view tells the parent.
void FieldMarker(ColorCtrlState* s, HDC dc, const ColorSpec* c)
{
    POINT p;
    if (!ColorViewFieldPoint(s, c, &p)) return;
    {
        const XorPen x(dc);
        if (s->view == COLORCTRL_VIEW_HLS || s->view == COLORCTRL_VIEW_HSB_WHEEL) {
            const POINT centre = {s->fieldCentre[0], s->fieldCentre[1]};
            x.Segment(centre, p);
        }
        x.Square(p, 4);
    }
    if (s->view == COLORCTRL_VIEW_LAB) SendMessageA(GetParent(s->window), COLORCTRL_LAB_MARKER, 0, 0);
}

// The RGB bar image is copied into a new image of the pixel type the dialog view needs, then shown
// through the display; if that allocation fails the RGB image is shown. Whichever is shown is
// freed.
void ValueBar(ColorCtrlState* s, HDC dc)
{
    if (!s->display || s->view == COLORCTRL_VIEW_XYZ || s->view == COLORCTRL_VIEW_HSB_FIELD) return;
    RECT bar;
    if (!ColorViewBarRect(s, &bar)) return;
    GfxImage* image = ColorViewBarImage(s);
    if (!image) return;
    const int type = ColorViewBarPixelType(s);
    if (type != image->type) {
        GfxImage* converted = ImageAlloc(type, image->width, image->height, image->xResolution, image->yResolution,
                                         STORAGE_WANT_STRIP, nullptr, nullptr);
        if (converted) {
            ImageCopyArea(s->viewGc, converted, 0, 0, image->width, image->height, image, 0, 0, image->width,
                          image->height, 0);
            ImageFree(image);
            image = converted;
        }
    }
    const GfxRect dest = {bar.left, bar.top, bar.right - 1, bar.bottom - 1};
    const bool alarm = s->gamutFlags == COLORCTRL_GAMUT_ALARM && BarAlarmView(s->view) && s->context;
    uint32_t saved = 0;
    // Only while drawing, the context's correction becomes exact, printer-simulated and
    // gamut-alarmed; the saved correction returns afterwards with the quiet flag added.
    if (alarm) {
        saved = ColourContextGetCorrection(s->context);
        ColourContextSetCorrection(s->context, (COLOUR_CORRECT_EXACT | COLOUR_CORRECT_PRINTER_SIM |
                                                COLOUR_CORRECT_GAMUT_ALARM) | COLOUR_CORRECT_QUIET);
        CmsGamutAlarmBegin(s->context->settings);
    }
    DisplayDrawImage(s->display, dc, image, &dest, nullptr);
    if (alarm) {
        CmsGamutAlarmEnd();
        ColourContextSetCorrection(s->context, saved | COLOUR_CORRECT_QUIET);
    }
    ImageFree(image);
}

// The cube views' bar redraw after a colour change: the control calls it without erasing the old
// bar marker first, whose flanks reach 2 pixels beyond the bar, so it is erased here (prevColor is
// still what the screen shows).
void CubeValueBarUpdate(ColorCtrlState* s, HDC dc)
{
    BarMarker(s, dc, &s->prevColor);
    ValueBar(s, dc);
}

// end 0 draws a triangle on a 10-pixel base with its apex 7 pixels above the point, 1 one reaching
// 7 pixels left, 2 its mirror. The fill is a brush of the colour or, failing that, stock white;
// only a created brush is deleted.
void Triangle(const ColorCtrlState* s, HDC dc, POINT at, int end, const ColorSpec& colour)
{
    static const int kShapes[3][6] = {{-5, 0, 5, 0, 0, -7}, {-3, -5, -7, 4, 1, 4}, {3, -5, 7, 4, -1, 4}};
    const int* k = kShapes[end];
    const POINT pts[3] = {{at.x + k[0], at.y + k[1]}, {at.x + k[2], at.y + k[3]}, {at.x + k[4], at.y + k[5]}};
    HBRUSH brush = ColorBrushCreate(s->context, dc, &colour, BRUSH_MODE_DEFAULT);
    HGDIOBJ oldBrush = SelectObject(dc, brush ? static_cast<HGDIOBJ>(brush) : GetStockObject(WHITE_BRUSH));
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    Polygon(dc, pts, 3);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    if (brush) DeleteObject(brush);
}

void CubeAxes(ColorCtrlState* s, HDC dc)
{
    const POINT o = Pt(s, CUBE_O), a1 = Pt(s, CUBE_A1), a2 = Pt(s, CUBE_A2), a3 = Pt(s, CUBE_A3);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(s->view == COLORCTRL_VIEW_RGB ? WHITE_PEN : BLACK_PEN));
    const POINT path[3] = {a1, o, a2};
    Polyline(dc, path, 3);
    MoveToEx(dc, o.x, o.y, nullptr);
    LineTo(dc, a3.x, a3.y);
    SelectObject(dc, oldPen);
    const bool rgb = s->view == COLORCTRL_VIEW_RGB;
    const ColorSpec colours[3] = {rgb ? ColorMakeRGB(255, 0, 0) : ColorMakeRGB(0, 255, 255),
                                  rgb ? ColorMakeRGB(0, 255, 0) : ColorMakeRGB(255, 0, 255),
                                  rgb ? ColorMakeRGB(0, 0, 255) : ColorMakeRGB(255, 255, 0)};
    const POINT ends[3] = {a1, a2, a3};
    for (int i = 0; i < 3; ++i) Triangle(s, dc, ends[i], i, colours[i]);
}

// Grey views get no marker of their own. The bar is drawn before its marker because the marker is
// XORed onto the bar's pixels; the other way round the bar would cover it.
void DrawOverlays(ColorCtrlState* s, HDC dc)
{
    if (CubeView(s->view)) {
        CubeAxes(s, dc);
        CubeMarker(s, dc, &s->color);
    } else if (!GreyView(s->view)) {
        FieldMarker(s, dc, &s->color);
    }
    ValueBar(s, dc);
    BarMarker(s, dc, &s->color);
}

void Apply(ColorCtrlState* s, const ColorSpec& colour, WPARAM keys)
{
    ColorCtrlApplyColor(s, &colour, 1, keys, 1, 0);
}

// The drag mode is set even when the row gives no colour, so later moves still read the bar: 4 for
// the cube handlers, 2 for the field ones.
void InBar(ColorCtrlState* s, int x, int y, WPARAM keys, int mode)
{
    ColorSpec c;
    if (ColorViewBarColor(s, y, &c)) Apply(s, c, keys);
    (void)x;
    s->dragMode = mode;
}

bool InBarRect(const ColorCtrlState* s, int x, int y)
{
    RECT bar;
    const POINT p = {x, y};
    return ColorViewBarRect(s, &bar) && PtInRect(&bar, p);
}

void ShowDragCursor(ColorCtrlState* s)
{
    if (s->dragCursor) SetCursor(s->dragCursor);
}

// Handles 1-3 (axis points) and 4 (bar marker) are tested in order and the first hit starts its
// drag. Otherwise a face press sets the colour without a drag, and a bar press sets it and starts
// a bar drag. The single-bar views given these operations answer only to their bar and its marker.
void CubePress(ColorCtrlState* s, int x, int y, WPARAM keys)
{
    if (!(keys & MK_LBUTTON)) return;
    for (int kind = 1; kind <= 4; ++kind) {
        if (ColorViewHitTest(s, kind, x, y)) {
            s->dragMode = kind;
            ShowDragCursor(s);
            return;
        }
    }
    ColorSpec c;
    if (CubeView(s->view) && ColorViewCubeFaceColor(s, x, y, &c)) {
        Apply(s, c, keys);
        return;
    }
    if (InBarRect(s, x, y)) {
        InBar(s, x, y, keys, 4);
        ShowDragCursor(s);
    }
}

// ColorViewCubeHandleColor answers nothing for a mode outside 1-3, so such a drag changes nothing.
void CubeDrag(ColorCtrlState* s, int x, int y, WPARAM keys)
{
    ColorSpec c;
    if (s->dragMode == 4) {
        ShowDragCursor(s);
        if (ColorViewBarColor(s, y, &c)) Apply(s, c, keys);
    } else if (ColorViewCubeHandleColor(s, s->dragMode, x, y, &c)) {
        Apply(s, c, keys);
    }
}

// Tested in order: field marker (mode 1), bar marker (2), the bar, then a field point, which sets
// the colour and starts mode 1. XYZ gets no rectangle from ColorViewBarRect, so its strip is
// tested against valueBar directly. A press on nothing leaves mode and cursor alone.
void FieldPress(ColorCtrlState* s, int x, int y, WPARAM keys)
{
    if (!(keys & MK_LBUTTON)) return;
    ColorSpec c;
    if (ColorViewHitTest(s, 1, x, y)) {
        s->dragMode = 1;
    } else if (ColorViewHitTest(s, 2, x, y)) {
        s->dragMode = 2;
    } else if (s->view != COLORCTRL_VIEW_XYZ && InBarRect(s, x, y)) {
        if (s->view == COLORCTRL_VIEW_HSB_FIELD) return;
        InBar(s, x, y, keys, 2);
    } else if (s->view == COLORCTRL_VIEW_XYZ && x >= s->valueBar[0] && x < s->valueBar[2] && y >= s->valueBar[1] &&
               y < s->valueBar[3]) {
        InBar(s, x, y, keys, 2);
    } else if (ColorViewFieldColor(s, x, y, 1, &c)) {
        s->dragMode = 1;
        Apply(s, c, keys);
    } else {
        return;
    }
    ShowDragCursor(s);
}

// Drags pass press 0, so a field point is clamped to the field (a wheel's is not).
void FieldDrag(ColorCtrlState* s, int x, int y, WPARAM keys)
{
    ColorSpec c;
    if (s->dragMode == 1) {
        if (ColorViewFieldColor(s, x, y, 0, &c)) Apply(s, c, keys);
    } else if (s->dragMode == 2) {
        if (ColorViewBarColor(s, y, &c)) Apply(s, c, keys);
    }
}

}  // namespace

// Views 1, 2, 5, 6, 8 and 15 get the cube operations, with axis markers and the bar update that
// erases the old marker; views 3, 7, 9, 10 and 16-20 get the field ones, with a field marker.
// Operations not set stay null.
void ColorViewsInstall(void)
{
    ColorCtrlViewOps cube = {};
    cube.layout = ColorViewLayout;
    cube.render = ColorViewRender;
    cube.drawOverlays = DrawOverlays;
    cube.axisMarkers = CubeMarker;
    cube.valueBar = CubeValueBarUpdate;
    cube.barMarker = BarMarker;
    cube.press = CubePress;
    cube.drag = CubeDrag;
    for (int view : {1, 2, 5, 6, 8, 15}) ColorCtrlSetViewOps(view, &cube);

    ColorCtrlViewOps field = {};
    field.layout = ColorViewLayout;
    field.render = ColorViewRender;
    field.drawOverlays = DrawOverlays;
    field.valueBar = ValueBar;
    field.barMarker = BarMarker;
    field.fieldMarker = FieldMarker;
    field.press = FieldPress;
    field.drag = FieldDrag;
    for (int view : {3, 7, 9, 10, 16, 17, 18, 19, 20}) ColorCtrlSetViewOps(view, &field);
}
