// The colour-model views' geometry and the mappings between colours and points: cube points and
// faces, field and wheel points, bar values and rows, and the hit tests of the markers.
#include "clrviews.h"
#include "clrpriv.h"

#include <cmath>
#include <cstring>

namespace {

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Truncation towards zero that does not lose a whole unit to rounding (sin 90 degrees x 70 is
// 69.99999...).
int Trunc(double v) { return int(v + (v < 0 ? -1e-9 : 1e-9)); }

bool CubeView(int view)
{
    return view == COLORCTRL_VIEW_RGB || view == COLORCTRL_VIEW_CMY || view == COLORCTRL_VIEW_CMYK;
}

bool GreyView(int view)
{
    return view == COLORCTRL_VIEW_GREY || view == COLORCTRL_VIEW_TINT || view == COLORCTRL_VIEW_TABLE_BAR;
}

bool WheelView(int view) { return view == COLORCTRL_VIEW_HLS || view == COLORCTRL_VIEW_HSB_WHEEL; }

// Field views: HSB, L*a*b*, YIQ, the two wheels and each view code from XYZ to HSB saturation.
bool FieldView(int view)
{
    return view == COLORCTRL_VIEW_HSB || view == COLORCTRL_VIEW_LAB || view == COLORCTRL_VIEW_YIQ ||
           WheelView(view) || (view >= COLORCTRL_VIEW_XYZ && view <= COLORCTRL_VIEW_HSB_SATURATION);
}

POINT Pt(const ColorCtrlState* s, int i)
{
    POINT p = {s->cubePoints[i][0], s->cubePoints[i][1]};
    return p;
}

// The point at value v of the segment a-b over a range (integer, per coordinate).
POINT Along(POINT a, POINT b, int v, int range)
{
    // Division truncates each coordinate: from (74,75) towards (74,12) at 128 of 255, y = 75 +
    // (-63 × 128) / 255 = 44.
    POINT p = {a.x + (b.x - a.x) * v / range, a.y + (b.y - a.y) * v / range};
    return p;
}

int Hue(const ColorSpec& c) { return colour::GetInt16(c, 0); }

ColorSpec Convert(const ColorCtrlState* s, const ColorSpec& in, int model)
{
    ColorSpec out = in;
    ColorConvertForContext(s->context, &out, model, &in);
    return out;
}

// A colour not in 8-bit RGB goes through RGB first; brightness is the HSB result's fourth
// component.
int HsbBrightness(const ColorCtrlState* s, const ColorSpec& c)
{
    const ColorSpec rgb = c.model == COLOR_MODEL_RGB255 ? c : Convert(s, c, COLOR_MODEL_RGB255);
    return Convert(s, rgb, COLOR_MODEL_HSB).c[3];
}

// Distance from the centre to the edge of the wheel's square at `hue` degrees.
double WheelEdge(int radius, int hue)
{
    const double pi = 3.14159265358979323846;
    // m folds any hue, negatives too, into 0-89. Up to 45 degrees the ray meets a vertical side,
    // beyond that a horizontal one: radius 70 gives 70 at hue 0, 98.99 at 45 and 80.8 at 60.
    const int m = ((hue % 90) + 90) % 90;
    return m <= 45 ? radius / std::cos(m * pi / 180) : radius / std::sin(m * pi / 180);
}

int WheelSaturation(const ColorSpec& c, int view) { return view == COLORCTRL_VIEW_HLS ? c.c[3] : c.c[2]; }

bool PointInPolygon(const POINT* poly, int n, int x, int y)
{
    // Non-zero winding.
    int winding = 0;
    for (int i = 0; i < n; ++i) {
        const POINT a = poly[i], b = poly[(i + 1) % n];
        // The cross product's sign gives the point's side of edge a-b, computed in 64 bits against
        // overflow. The half-open test on y counts a vertex shared by two edges once; a point
        // exactly on an edge has cross 0 and is not counted.
        const long long cross = (long long)(b.x - a.x) * (y - a.y) - (long long)(x - a.x) * (b.y - a.y);
        if (a.y <= y) {
            if (b.y > y && cross > 0) ++winding;
        } else if (b.y <= y && cross < 0) {
            --winding;
        }
    }
    return winding != 0;
}

bool InRect(int l, int t, int r, int b, int x, int y) { return x >= l && x < r && y >= t && y < b; }

// Starts from the current colour, so components not set here, such as CMYK's fourth, stay; each
// axis is clamped to 0-255. In RGB axis 1 fills component 2 and axis 3 component 0, the reverse of
// CMY and CMYK, as ColorViewCubeAxes reads them.
void SetAxes(const ColorCtrlState* s, ColorSpec* out, int a1, int a2, int a3)
{
    a1 = Clamp(a1, 0, 255);
    a2 = Clamp(a2, 0, 255);
    a3 = Clamp(a3, 0, 255);
    *out = s->color;
    if (s->view == COLORCTRL_VIEW_RGB) {
        out->c[2] = uint8_t(a1);
        out->c[1] = uint8_t(a2);
        out->c[0] = uint8_t(a3);
    } else {
        out->c[0] = uint8_t(a1);
        out->c[1] = uint8_t(a2);
        out->c[2] = uint8_t(a3);
    }
}

}  // namespace

// The field radius is the smaller of (h - 9) / 2 and (w - 29) / 2, and the cube's x positions
// follow it. With w 200 and h 150: radius 70, centre (74, 75), value bar x 152-172 (2r / 7 wide,
// as that fits) over rows 6-145, grey bar x 60-140. Cube: O (74, 75), A1 (74, 12), A2 (9, 106), A3
// (139, 106), and C23 (74, 137), C12 (9, 43), C13 (139, 43), each two axis ends less O.
void ColorViewLayout(ColorCtrlState* s)
{
    const int w = s->layoutRect[2] - s->layoutRect[0], h = s->layoutRect[3] - s->layoutRect[1];
    s->imageWidth = w + 1;
    s->imageHeight = h + 1;
    const int a = (h - 9) / 2, b = (w - 29) / 2;
    const int r = a < b ? a : b;
    s->fieldRadius = r;
    s->fieldCentre[0] = r + 4;
    s->fieldCentre[1] = (h + 1) / 2;
    s->valueBar[0] = 2 * r + 12;
    s->valueBar[1] = 6;
    s->valueBar[2] = w - 4;
    s->valueBar[3] = h - 5;
    if (2 * r / 7 < w - 2 * r - 16) s->valueBar[2] = 2 * r + 12 + 2 * r / 7;
    s->greyBar[0] = w / 2 - 40;
    s->greyBar[1] = 5;
    s->greyBar[2] = w / 2 + 40;
    s->greyBar[3] = h - 5;
    const int oy = (h - 23) / 2 + 12, q = (h - 23) / 4;
    const int pts[7][2] = {{r + 4, oy}, {r + 4, 12}, {9, oy + q}, {2 * r - 1, oy + q},
                           {r + 4, oy + 2 * q}, {9, q + 12}, {2 * r - 1, q + 12}};
    std::memcpy(s->cubePoints, pts, sizeof pts);
}

int ColorViewCubeAxes(const ColorCtrlState* s, const ColorSpec* c, int axes[3])
{
    if (!CubeView(s->view) || !c) return 0;
    if (s->view == COLORCTRL_VIEW_RGB) {
        axes[0] = c->c[2];
        axes[1] = c->c[1];
        axes[2] = c->c[0];
    } else {
        axes[0] = c->c[0];
        axes[1] = c->c[1];
        axes[2] = c->c[2];
    }
    return 1;
}

// Each axis value places its point on the segment from O to its axis end, 255 on the end itself.
int ColorViewCubePoints(const ColorCtrlState* s, const ColorSpec* c, POINT p[3])
{
    int axes[3];
    if (!ColorViewCubeAxes(s, c, axes)) return 0;
    const POINT o = Pt(s, CUBE_O);
    for (int i = 0; i < 3; ++i) p[i] = Along(o, Pt(s, CUBE_A1 + i), axes[i], 255);
    return 1;
}

// The left face spans axes 1 and 2, the right 1 and 3, the bottom is left to
// ColorViewCubeBottomAxes; a face's absent axis becomes 0. A side point slid back along the
// slanting axis to O's column reads axis 1 as height above O (row 12 is A1's). In the layout
// above, (41, 60) on the left: onAxis = 60 - 33 × 31 / 65 = 45, axis 1 = 30 × 255 / 63 = 121, axis
// 2 = 33 × 255 / 65 = 129.
int ColorViewCubeFaceColor(const ColorCtrlState* s, int x, int y, ColorSpec* out)
{
    if (!CubeView(s->view)) return 0;
    const POINT o = Pt(s, CUBE_O), a1 = Pt(s, CUBE_A1), a2 = Pt(s, CUBE_A2), a3 = Pt(s, CUBE_A3);
    const POINT left[4] = {a1, o, a2, Pt(s, CUBE_C12)};
    const POINT right[4] = {a1, o, a3, Pt(s, CUBE_C13)};
    const int height = o.y - 12, nl = o.x - a2.x, nr = a3.x - o.x;
    const int q = a2.y - o.y;
    if (PointInPolygon(left, 4, x, y)) {
        if (height <= 0 || nl <= 0) return 0;
        const int onAxis = y - (o.x - x) * q / nl;
        SetAxes(s, out, (o.y - onAxis) * 255 / height, (o.x - x) * 255 / nl, 0);
        return 1;
    }
    if (PointInPolygon(right, 4, x, y)) {
        if (height <= 0 || nr <= 0) return 0;
        const int onAxis = y - (x - o.x) * q / nr;
        SetAxes(s, out, (o.y - onAxis) * 255 / height, 0, (x - o.x) * 255 / nr);
        return 1;
    }
    int u, v;
    if (ColorViewCubeBottomAxes(s, x, y, &u, &v)) {
        SetAxes(s, out, 0, u, v);
        return 1;
    }
    return 0;
}

// Solves by Cramer's rule, scales each share to 0-255 and clamps; parallel axes (determinant 0)
// give 0. In the layout above C23 (74, 137) gives det -4030 and 255 on both axes.
int ColorViewCubeBottomAxes(const ColorCtrlState* s, int x, int y, int* axis2, int* axis3)
{
    if (!CubeView(s->view)) return 0;
    const POINT o = Pt(s, CUBE_O), a2 = Pt(s, CUBE_A2), a3 = Pt(s, CUBE_A3);
    const POINT bottom[4] = {o, a3, Pt(s, CUBE_C23), a2};
    if (!PointInPolygon(bottom, 4, x, y)) return 0;
    // (x, y) - O = u (A2 - O) + v (A3 - O)
    const long long ux = a2.x - o.x, uy = a2.y - o.y, vx = a3.x - o.x, vy = a3.y - o.y;
    const long long det = ux * vy - uy * vx;
    if (det == 0) return 0;
    const long long dx = x - o.x, dy = y - o.y;
    *axis2 = Clamp(int((dx * vy - dy * vx) * 255 / det), 0, 255);
    *axis3 = Clamp(int((ux * dy - uy * dx) * 255 / det), 0, 255);
    return 1;
}

// Only the dragged axis changes: axis 1 reads y, axes 2 and 3 read x, clamped to the axis segment
// so a drag past its end gives 0 or 255.
int ColorViewCubeHandleColor(const ColorCtrlState* s, int kind, int x, int y, ColorSpec* out)
{
    int axes[3];
    if (!ColorViewCubeAxes(s, &s->color, axes)) return 0;
    const POINT o = Pt(s, CUBE_O), a1 = Pt(s, CUBE_A1), a2 = Pt(s, CUBE_A2), a3 = Pt(s, CUBE_A3);
    switch (kind) {
    case 1:
        if (o.y - a1.y <= 0) return 0;
        axes[0] = (o.y - Clamp(y, a1.y, o.y)) * 255 / (o.y - a1.y);
        break;
    case 2:
        if (o.x - a2.x <= 0) return 0;
        axes[1] = (o.x - Clamp(x, a2.x, o.x)) * 255 / (o.x - a2.x);
        break;
    case 3:
        if (a3.x - o.x <= 0) return 0;
        axes[2] = (Clamp(x, o.x, a3.x) - o.x) * 255 / (a3.x - o.x);
        break;
    default:
        return 0;
    }
    SetAxes(s, out, axes[0], axes[1], axes[2]);
    return 1;
}

// Positions run 2r pixels from the field's left edge and up from row h - 5 over h - 10 rows. Hue
// divides by 359, its top value; L*a*b*'s signed a and b are shifted by 128. XYZ plots X and Y as
// shares of X + Y + Z, 0.9 spanning the width and 0.8 the height; black has no point. A wheel
// point lies saturation / 255 of the way to the square's edge: radius 70, hue 45, saturation 255
// land 70 right of and above the centre.
int ColorViewFieldPoint(const ColorCtrlState* s, const ColorSpec* c, POINT* p)
{
    if (!c || !FieldView(s->view)) return 0;
    const int r = s->fieldRadius, cx = s->fieldCentre[0], cy = s->fieldCentre[1], h = s->imageHeight;
    const int left = cx - r, span = 2 * r, rows = h - 10;
    const int bottom = h - 5;
    switch (s->view) {
    case COLORCTRL_VIEW_HSB:
    case COLORCTRL_VIEW_HSB_FIELD:
        p->x = left + span * c->c[2] / 255;
        p->y = bottom - c->c[3] * rows / 255;
        return 1;
    case COLORCTRL_VIEW_HSB_BRIGHTNESS:
    case COLORCTRL_VIEW_HSB_SATURATION:
        p->x = left + span * Hue(*c) / 359;
        p->y = bottom - (s->view == COLORCTRL_VIEW_HSB_BRIGHTNESS ? c->c[2] : c->c[3]) * rows / 255;
        return 1;
    case COLORCTRL_VIEW_LAB:
        p->x = left + span * (int8_t(c->c[1]) + 128) / 255;
        p->y = bottom - (int8_t(c->c[2]) + 128) * rows / 255;
        return 1;
    case COLORCTRL_VIEW_YIQ:
        p->x = left + span * c->c[1] / 255;
        p->y = bottom - c->c[2] * rows / 255;
        return 1;
    case COLORCTRL_VIEW_XYZ: {
        const double sum = double(c->c[0]) + c->c[1] + c->c[2];
        if (sum <= 0) return 0;
        p->x = left + Trunc(span * (c->c[0] / sum) / 0.9);
        p->y = bottom - Trunc(rows * (c->c[1] / sum) / 0.8);
        return 1;
    }
    default: {   // wheels
        if (r <= 0) return 0;
        const double pi = 3.14159265358979323846;
        const int hue = Hue(*c);
        const double e = WheelEdge(r, hue), sat = WheelSaturation(*c, s->view);
        p->x = cx + Trunc(std::cos(hue * pi / 180) * sat * e / 255);
        p->y = cy - Trunc(std::sin(hue * pi / 180) * sat * e / 255);
        return 1;
    }
    }
}

int ColorViewFieldColor(const ColorCtrlState* s, int x, int y, int press, ColorSpec* out)
{
    if (!FieldView(s->view)) return 0;
    const int r = s->fieldRadius, cx = s->fieldCentre[0], cy = s->fieldCentre[1], h = s->imageHeight;
    ColorSpec c = s->color;
    if (WheelView(s->view)) {
        if (r <= 0) return 0;
        const int dx = x - cx, dy = cy - y;
        if (press && (std::abs(dx) >= r || std::abs(dy) >= r)) return 0;
        const double pi = 3.14159265358979323846;
        // atan2 answers -180 to 180 degrees, so negative hues gain 360; the cap keeps the hue
        // under 360.
        int hue = Trunc(std::atan2(double(dy), double(dx)) * 180 / pi);
        if (hue < 0) hue += 360;
        if (hue > 359) hue = 359;
        const double e = WheelEdge(r, hue);
        // Saturation is the distance as a share of the edge distance at that hue, capped for a
        // drag outside the square.
        int sat = Trunc(std::sqrt(double(dx) * dx + double(dy) * dy) * 255 / e);
        if (sat > 255) sat = 255;
        colour::SetInt16(&c, 0, hue);
        if (s->view == COLORCTRL_VIEW_HLS) c.c[3] = uint8_t(sat);
        else c.c[2] = uint8_t(sat);
        *out = c;
        return 1;
    }
    if (r <= 0 || h - 10 <= 0) return 0;
    if (press && (x < cx - r || x > cx + r || y < 5 || y > h - 5)) return 0;
    x = Clamp(x, cx - r, cx + r);
    y = Clamp(y, 5, h - 5);
    // f runs 0 to 2r across the field; v runs from 0 at row h - 5 to 255 at row 5.
    const int f = x - (cx - r), v = (h - 5 - y) * 255 / (h - 10);
    switch (s->view) {
    case COLORCTRL_VIEW_HSB:
    case COLORCTRL_VIEW_HSB_FIELD:
        c.c[2] = uint8_t(f * 255 / (2 * r));
        c.c[3] = uint8_t(v);
        break;
    case COLORCTRL_VIEW_HSB_BRIGHTNESS:
        colour::SetInt16(&c, 0, f * 359 / (2 * r));
        c.c[2] = uint8_t(v);
        break;
    case COLORCTRL_VIEW_HSB_SATURATION:
        colour::SetInt16(&c, 0, f * 359 / (2 * r));
        c.c[3] = uint8_t(v);
        break;
    case COLORCTRL_VIEW_LAB: {
        const int dx = x - cx, dy = cy - y;
        // Each side scales separately so the edges give -128 and 127: with r 70, dx -70 gives -128
        // and dx 70 gives 127.
        const int a = dx < 0 ? dx * 128 / r : dx * 127 / r;
        const int b = dy < 0 ? dy * 128 / r : dy * 127 / r;
        c.c[1] = uint8_t(int8_t(Clamp(a, -128, 127)));
        c.c[2] = uint8_t(int8_t(Clamp(b, -128, 127)));
        break;
    }
    case COLORCTRL_VIEW_YIQ:
        c.c[1] = uint8_t(f * 255 / (2 * r));
        c.c[2] = uint8_t(v);
        break;
    case COLORCTRL_VIEW_XYZ: {
        // Inverts the chromaticity plot keeping Y: X = x · Y / y and Z = (1 - x - y) · Y / y,
        // clamped; the bottom row, y 0, gives nothing.
        const double cxr = double(f) / (2 * r) * 0.9, cyr = double(h - 5 - y) / (h - 10) * 0.8;
        if (cyr <= 0) return 0;
        const double big = c.c[1];
        c.c[0] = uint8_t(Clamp(Trunc(cxr * big / cyr), 0, 255));
        c.c[2] = uint8_t(Clamp(Trunc((1 - cxr - cyr) * big / cyr), 0, 255));
        break;
    }
    default:
        return 0;
    }
    *out = c;
    return 1;
}

int ColorViewBarRect(const ColorCtrlState* s, RECT* r)
{
    const int view = s->view;
    const int32_t* bar = nullptr;
    if (GreyView(view)) bar = s->greyBar;
    else if (CubeView(view) || (FieldView(view) && view != COLORCTRL_VIEW_XYZ && view != COLORCTRL_VIEW_HSB_FIELD))
        bar = s->valueBar;
    if (!bar) return 0;
    SetRect(r, bar[0], bar[1], bar[2], bar[3]);
    return 1;
}

int ColorViewBarRange(int view) { return view == COLORCTRL_VIEW_HSB ? 359 : 255; }

// Chooses by the colour's model, not the view: CMYK models give their fourth component, CMY and
// RGB the HSB brightness, HSB whichever component the view's bar shows.
int ColorViewBarValue(const ColorCtrlState* s, const ColorSpec* c)
{
    switch (c->model) {
    case COLOR_MODEL_CMYK:
    case COLOR_MODEL_CMYK255:
    case COLOR_MODEL_CMYK100:
        return c->c[3];
    case COLOR_MODEL_CMY255:
    case COLOR_MODEL_RGB255:
        return HsbBrightness(s, *c);
    case COLOR_MODEL_HSB:
        if (s->view == COLORCTRL_VIEW_HSB) return Hue(*c);
        if (s->view == COLORCTRL_VIEW_HSB_SATURATION) return c->c[2];
        return c->c[3];
    case COLOR_MODEL_HLS:
        return c->c[2];
    case COLOR_MODEL_XYZ:
        return c->c[1] * 100;
    default:
        return c->c[0];
    }
}

int ColorViewBarMarkerRow(const ColorCtrlState* s, const ColorSpec* c, int* row)
{
    RECT bar;
    if (!c || !ColorViewBarRect(s, &bar)) return 0;
    const int m = ColorViewBarValue(s, c);
    *row = bar.bottom + m * (bar.top - bar.bottom - 1) / ColorViewBarRange(s->view);
    return 1;
}

int ColorViewBarColor(const ColorCtrlState* s, int y, ColorSpec* out)
{
    const int view = s->view;
    RECT bar;
    // XYZ passes though it has no bar rectangle, since its press handler tests a strip of valueBar
    // itself.
    if (!ColorViewBarRect(s, &bar) && view != COLORCTRL_VIEW_XYZ) return 0;
    if (view == COLORCTRL_VIEW_HSB_FIELD) return 0;
    // The cubes and the grey bars map y over the value bar's extent, like the fields.
    const int top = s->valueBar[1], bottom = s->valueBar[3];
    if (bottom - top <= 0) return 0;
    const int range = ColorViewBarRange(view);
    // The top row gives the full range, the bottom 0: rows 6-145 and y 75 give 70 × 255 / 139 =
    // 128.
    const int v = (bottom - Clamp(y, top, bottom)) * range / (bottom - top);
    ColorSpec c = s->color;
    switch (view) {
    case COLORCTRL_VIEW_HSB: colour::SetInt16(&c, 0, v); break;
    case COLORCTRL_VIEW_HSB_BRIGHTNESS:
    case COLORCTRL_VIEW_HSB_WHEEL: c.c[3] = uint8_t(v); break;
    case COLORCTRL_VIEW_HSB_SATURATION: c.c[2] = uint8_t(v); break;
    case COLORCTRL_VIEW_LAB:
    case COLORCTRL_VIEW_YIQ:
    case COLORCTRL_VIEW_GREY:
    case COLORCTRL_VIEW_TINT:
    case COLORCTRL_VIEW_TABLE_BAR: c.c[0] = uint8_t(v); break;
    case COLORCTRL_VIEW_HLS: c.c[2] = uint8_t(v); break;
    case COLORCTRL_VIEW_CMYK: c.c[3] = uint8_t(v); break;
    case COLORCTRL_VIEW_XYZ: c.c[1] = uint8_t(v / 100); break;
    case COLORCTRL_VIEW_RGB:
    case COLORCTRL_VIEW_CMY: {
        // The cube views set brightness through HSB: CMY goes to RGB first, the HSB fourth
        // component takes the value, and the result returns to the view's model.
        const ColorSpec rgb = view == COLORCTRL_VIEW_RGB ? c : Convert(s, c, COLOR_MODEL_RGB255);
        ColorSpec hsb = Convert(s, rgb, COLOR_MODEL_HSB);
        hsb.c[3] = uint8_t(v);
        c = Convert(s, hsb, view == COLORCTRL_VIEW_RGB ? COLOR_MODEL_RGB255 : COLOR_MODEL_CMY255);
        break;
    }
    default:
        return 0;
    }
    *out = c;
    return 1;
}

// The bar handle's box is BarMarker's outer rectangle; a cube axis handle is a 6-pixel box round
// its point, a field marker an 8-pixel one. Cubes and grey bars call the bar handle kind 4, the
// fields kind 2.
int ColorViewHitTest(const ColorCtrlState* s, int kind, int x, int y)
{
    const int view = s->view;
    auto barHit = [&] {
        RECT bar;
        int row;
        if (!ColorViewBarRect(s, &bar) || !ColorViewBarMarkerRow(s, &s->color, &row)) return false;
        return InRect(bar.left - 2, row - 4, bar.right + 2, row + 3, x, y);
    };
    if (CubeView(view)) {
        if (kind == 4) return barHit();
        POINT p[3];
        if (kind < 1 || kind > 3 || !ColorViewCubePoints(s, &s->color, p)) return 0;
        const POINT c = p[kind - 1];
        return InRect(c.x - 3, c.y - 3, c.x + 3, c.y + 3, x, y);
    }
    if (GreyView(view)) return kind == 4 && barHit();
    if (FieldView(view)) {
        if (kind == 1) {
            POINT p;
            return ColorViewFieldPoint(s, &s->color, &p) && InRect(p.x - 4, p.y - 4, p.x + 4, p.y + 4, x, y);
        }
        if (kind == 2 && view != COLORCTRL_VIEW_XYZ && view != COLORCTRL_VIEW_HSB_FIELD) return barHit();
    }
    return 0;
}
