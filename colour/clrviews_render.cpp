// The colour-model views' pictures: cube faces, colour fields and wheels written straight into the
// rows of the view image (row 0 at the bottom), and the value bars as images of their own.
#include "clrviews.h"
#include "clrcms.h"
#include "clrpriv.h"

#include "gfx/core/context.h"
#include "gfx/core/flip.h"
#include "gfx/core/image.h"
#include "gfx/core/shapes.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Direct access to the pixel rows of a strip image in window coordinates (y downwards).
struct Rows {
    GfxImage* image = nullptr;
    uint8_t* base = nullptr;
    // Byte distance from image row 0 to row 1; zero for a one-row image.
    intptr_t stride = 0;
    int bytes = 0;

    // When there is no image or pixel (0, 0) has no address, base stays null and stride and bytes
    // stay zero; callers test base before drawing.
    explicit Rows(GfxImage* img) : image(img)
    {
        base = img ? ImagePixelAddress(img, 0, 0) : nullptr;
        if (!base) return;
        stride = img->height > 1 ? ImagePixelAddress(img, 0, 1) - base : 0;
        bytes = img->bitsPerPixel / 8;
    }
    // The pixel at window (x, y); null outside the image.
    uint8_t* At(int x, int y) const
    {
        if (!base || x < 0 || y < 0 || x >= image->width || y >= image->height) return nullptr;
        // Window y counts down from the top while image rows count up from the bottom, so y = 0
        // maps to row height - 1; with height 50, y = 10 lands on row 39.
        return base + intptr_t(image->height - 1 - y) * stride + intptr_t(x) * bytes;
    }
    // Unlike At, Row takes an image row number (0 at the bottom) and does no range check.
    uint8_t* Row(int row) const { return base + intptr_t(row) * stride; }
};

// Bytes go blue, green, red; callers pass a ColorSpec's c[2], c[1], c[0] as r, g, b, so the pixel
// bytes follow the ColorSpec's own component order.
void PutRgb(uint8_t* p, int r, int g, int b)
{
    p[0] = uint8_t(b);
    p[1] = uint8_t(g);
    p[2] = uint8_t(r);
}

ColorSpec ToRgb(const ColorCtrlState* s, const ColorSpec& in)
{
    ColorSpec out = in;
    ColorConvertForContext(s->context, &out, COLOR_MODEL_RGB255, &in);
    return out;
}

// The hue goes in through SetInt16 at index 0, saturation in c[2] and brightness in c[3]; the
// memset zeroes every other byte before conversion.
ColorSpec Hsb(int hue, int sat, int bri)
{
    ColorSpec c;
    std::memset(&c, 0, sizeof c);
    c.model = COLOR_MODEL_HSB;
    colour::SetInt16(&c, 0, hue);
    c.c[2] = uint8_t(sat);
    c.c[3] = uint8_t(bri);
    return c;
}

ColorSpec Hls(int hue, int light, int sat)
{
    // Reuses the HSB byte layout, so lightness lands in c[2] and saturation in c[3].
    ColorSpec c = Hsb(hue, light, sat);
    c.model = COLOR_MODEL_HLS;
    return c;
}

// Each component is cut to its low byte, so callers pass values in 0..255.
ColorSpec Model(int model, int c0, int c1, int c2)
{
    ColorSpec c;
    std::memset(&c, 0, sizeof c);
    c.model = int16_t(model);
    c.c[0] = uint8_t(c0);
    c.c[1] = uint8_t(c1);
    c.c[2] = uint8_t(c2);
    return c;
}

// A line from a to b by Bresenham steps; `plot` gets each point and its value interpolated from
// va to vb along the dominant axis.
template <class Plot>
void Line(POINT a, POINT b, int va, int vb, Plot plot)
{
    const int dx = std::abs(b.x - a.x), dy = std::abs(b.y - a.y);
    const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    // Ties go to y, so on a 45-degree line the value follows y; when a equals b, dy is zero as
    // well and va is plotted once.
    const bool vertical = dy >= dx;
    int err = dx - dy, x = a.x, y = a.y;
    for (;;) {
        int v = va;
        // For a = (0, 0), b = (4, 2), va = 0 and vb = 255 the x axis dominates and the five points
        // get 0, 63, 127, 191 and 255.
        if (vertical && dy) v = va + (vb - va) * (y - a.y) / (b.y - a.y);
        else if (!vertical && dx) v = va + (vb - va) * (x - a.x) / (b.x - a.x);
        plot(x, y, v);
        // Bresenham's steps always land on b exactly, so this equality ends the loop.
        if (x == b.x && y == b.y) break;
        const int e2 = 2 * err;
        if (e2 > -dy) {
            err -= dy;
            x += sx;
        }
        if (e2 < dx) {
            err += dx;
            y += sy;
        }
    }
}

// Corner i of the cube outline as an (x, y) point in window coordinates, the form rows.At takes.
POINT Pt(const ColorCtrlState* s, int i)
{
    POINT p = {s->cubePoints[i][0], s->cubePoints[i][1]};
    return p;
}

POINT Shift(POINT p, int dx, int dy)
{
    POINT q = {p.x + dx, p.y + dy};
    return q;
}

// Points outside the image are dropped by At, so the faces may run past the image's edges.
void CubePixel(const ColorCtrlState* s, const Rows& rows, int x, int y, int a1, int a2, int a3)
{
    uint8_t* p = rows.At(x, y);
    if (!p) return;
    switch (s->view) {
    case COLORCTRL_VIEW_RGB: PutRgb(p, a1, a2, a3); break;
    case COLORCTRL_VIEW_CMY: PutRgb(p, 255 - a1, 255 - a2, 255 - a3); break;
    default:   // CMYK
        // The CMYK image takes the three axes as C, M and Y bytes directly, with K held at zero.
        p[0] = uint8_t(a1);
        p[1] = uint8_t(a2);
        p[2] = uint8_t(a3);
        p[3] = 0;
        break;
    }
}

void RenderCube(ColorCtrlState* s, const Rows& rows)
{
    const POINT o = Pt(s, CUBE_O), a2 = Pt(s, CUBE_A2), a3 = Pt(s, CUBE_A3), c23 = Pt(s, CUBE_C23);
    // The side faces reach from o up to window y = 12, giving height; n and nr are the horizontal
    // widths of the left and right faces.
    const int height = o.y - 12, n = o.x - a2.x, nr = a3.x - o.x;
    if (height > 0 && n > 0) {
        // Left face: the first axis rises with height (i = 50 of height 100 gives 127) and the
        // second falls from 255 at a2 to 0 at o; the third stays zero.
        for (int i = 0; i <= height; ++i) {
            const int a1 = i * 255 / height;
            Line(Shift(a2, 0, -i), Shift(o, 0, -i), 255, 0,
                 [&](int x, int y, int v) { CubePixel(s, rows, x, y, a1, v, 0); });
        }
    }
    if (height > 0 && nr > 0) {
        // Right face: the same rising first axis, the second at zero and the third running from 0
        // at o to 255 at a3.
        for (int j = 0; j <= height; ++j) {
            const int a1 = j * 255 / height;
            Line(Shift(o, 0, -j), Shift(a3, 0, -j), 0, 255,
                 [&](int x, int y, int v) { CubePixel(s, rows, x, y, a1, 0, v); });
        }
    }
    if (n > 0 && nr > 0) {
        // The stacked lines of the bottom face leave pinholes between them: the face is first
        // filled point by point with the colour a press there gives, then drawn line by line.
        const int top = o.y < a2.y ? o.y : a2.y, lowest = c23.y;
        // Scans the face's bounding box, from the higher of o and a2 down to c23 and from a2
        // across to a3.
        for (int y = top; y <= lowest; ++y) {
            for (int x = a2.x; x <= a3.x; ++x) {
                int axis2, axis3;
                // ColorViewCubeBottomAxes decides which points belong to the face and gives their
                // two axes; rejected points keep the background.
                if (ColorViewCubeBottomAxes(s, x, y, &axis2, &axis3)) CubePixel(s, rows, x, y, 0, axis2, axis3);
            }
        }
        const int lx = c23.x - a2.x, ly = c23.y - a2.y;
        for (int k = 0; k <= n; ++k) {
            const POINT start = {a2.x + (o.x - a2.x) * k / n, a2.y + (o.y - a2.y) * k / n};
            // axis2 runs from 255 at a2 (k = 0) to 0 at o (k = n); with n = 40 and k = 10 it is
            // 191, and each line, parallel to a2 to c23, takes the third axis from 0 to 255.
            const int axis2 = (n - k) * 255 / n;
            Line(start, Shift(start, lx, ly), 0, 255,
                 [&](int x, int y, int v) { CubePixel(s, rows, x, y, 0, axis2, v); });
        }
    }
}

void RenderField(ColorCtrlState* s, const Rows& rows)
{
    const int h = s->imageHeight, r = s->fieldRadius, left = s->fieldCentre[0] - r;
    // The field keeps a five-pixel margin at the bottom and top, so it needs more than ten rows
    // and a positive radius.
    if (h - 10 <= 0 || r <= 0) return;
    const ColorSpec& cur = s->color;
    const int hue = colour::GetInt16(cur, 0);
    const int span = 2 * r;
    GfxImage* work = nullptr;
    // XYZ and YIQ build each row in a cached one-row RGB strip, which is then copied into the view
    // image.
    if (s->view == COLORCTRL_VIEW_XYZ || s->view == COLORCTRL_VIEW_YIQ) {
        GfxImage** slot = s->view == COLORCTRL_VIEW_XYZ ? &s->xyzRow : &s->yiqRow;
        // A cached strip of another width is freed so the strip always holds exactly span pixels.
        if (*slot && (*slot)->width != span) {
            ImageFree(*slot);
            *slot = nullptr;
        }
        if (!*slot) *slot = ImageAlloc(IMAGE_RGB, span, 1, 72, 72, STORAGE_WANT_STRIP, nullptr, nullptr);
        work = *slot;
        if (!work) return;
    }
    uint8_t* lab = nullptr;
    if (s->view == COLORCTRL_VIEW_XYZ) lab = static_cast<uint8_t*>(std::malloc(size_t(span) * 3));
    for (int row = 5; row <= h - 6; ++row) {
        // Rows past the image's top end the loop, since Row does no bounds check.
        if (row >= rows.image->height) break;
        // Brightness rises upward from 0 at row 5; with h = 110 the last row, 104, gets 99 * 255 /
        // 100 = 252.
        const int v = (row - 5) * 255 / (h - 10);
        uint8_t* line = rows.Row(row) + intptr_t(left) * rows.bytes;
        // Views without a strip write straight into the image row at column left.
        uint8_t* target = work ? ImagePixelAddress(work, 0, 0) : line;
        for (int n = 0; n < span; ++n) {
            // Across the span u runs from 0 and hu from 0 to just under 255 and 359; with span =
            // 100, n = 50 gives u = 127 and hu = 179.
            const int u = n * 255 / span, hu = n * 359 / span;
            uint8_t* p = target + intptr_t(n) * (work ? 3 : rows.bytes);
            ColorSpec rgb;
            switch (s->view) {
            case COLORCTRL_VIEW_HSB:
            // Hue from the current colour, saturation across, brightness up.
            case COLORCTRL_VIEW_HSB_FIELD: rgb = ToRgb(s, Hsb(hue, u, v)); break;
            case COLORCTRL_VIEW_HSB_BRIGHTNESS: rgb = ToRgb(s, Hsb(hu, v, 255)); break;
            case COLORCTRL_VIEW_HSB_SATURATION: rgb = ToRgb(s, Hsb(hu, 255, v)); break;
            case COLORCTRL_VIEW_LAB:
                // The LAB view's image holds L*a*b* bytes, so L comes from the current colour, a
                // runs across and b up, with no conversion.
                p[0] = cur.c[0];
                p[1] = uint8_t(u);
                p[2] = uint8_t(v);
                continue;
            case COLORCTRL_VIEW_YIQ: rgb = ToRgb(s, Model(COLOR_MODEL_YIQ255, cur.c[0], u, v)); break;
            default:   // XYZ: a row of L*a*b* values for the row transform
                if (lab) {
                    lab[n * 3] = 255;
                    lab[n * 3 + 1] = uint8_t(u - 128);
                    lab[n * 3 + 2] = uint8_t(v + 128);
                }
                continue;
            }
            PutRgb(p, rgb.c[2], rgb.c[1], rgb.c[0]);
        }
        // The whole row of Lab values becomes span RGB pixels in the strip, using the context's
        // settings when there is a context.
        if (s->view == COLORCTRL_VIEW_XYZ && lab)
            CmsLab255ToRgb(s->context ? s->context->settings : nullptr, ImagePixelAddress(work, 0, 0), lab, span, 1);
        // The strip is copied only when it fits within the image width; otherwise that row keeps
        // the background.
        if (work && left >= 0 && left + span <= rows.image->width)
            std::memcpy(line, ImagePixelAddress(work, 0, 0), size_t(span) * 3);
    }
    std::free(lab);
}

void RenderWheel(ColorCtrlState* s, const Rows& rows)
{
    const int r = s->fieldRadius, cx = s->fieldCentre[0], cy = s->fieldCentre[1];
    if (r <= 0) return;
    const double pi = 3.14159265358979323846;
    // Saturation zero makes the centre a grey: lightness 128 for the HLS view, 255 for the others.
    const ColorSpec centre = ToRgb(s, Hls(0, s->view == COLORCTRL_VIEW_HLS ? 128 : 255, 0));
    const POINT c = {cx, cy};
    auto spoke = [&](int x, int y) {
        // Hue is the spoke's angle in whole degrees: (r, 0) gives 0, (0, r) gives 90, and (-r, -1)
        // gives -179 plus 360, so 181.
        int hue = int(std::atan2(double(y), double(x)) * 180 / pi);
        if (hue < 0) hue += 360;
        if (hue > 359) hue = 359;
        const ColorSpec rim = ToRgb(s, Hls(hue, 128, 255));
        // Subtracting y puts positive y above the centre on screen, so hue 90 points straight up.
        const POINT end = {cx + x, cy - y};
        // One pass per channel would triple the work; interpolate the three at once from the
        // dominant-axis fraction.
        Line(c, end, 0, 1 << 16, [&](int px, int py, int t) {
            uint8_t* p = rows.At(px, py);
            if (!p) return;
            // t is the fraction along the dominant axis in 1/65536 steps; halfway out, t = 32768
            // gives each channel the mean of centre and rim.
            const int rr = centre.c[2] + (rim.c[2] - centre.c[2]) * t / 65536;
            const int gg = centre.c[1] + (rim.c[1] - centre.c[1]) * t / 65536;
            const int bb = centre.c[0] + (rim.c[0] - centre.c[0]) * t / 65536;
            PutRgb(p, rr, gg, bb);
        });
    };
    // Spokes go to every point of the square of half-side r, each corner only in this loop, so the
    // coloured area is that square, not a disc.
    for (int x = -r; x <= r; ++x) {
        spoke(x, r);
        spoke(x, -r);
    }
    for (int y = -r + 1; y <= r - 1; ++y) {
        spoke(r, y);
        spoke(-r, y);
    }
}

// These pictures depend only on the view and background, so they are kept until the view, size or
// background changes.
bool CubeOrBar(int view)
{
    return view == COLORCTRL_VIEW_RGB || view == COLORCTRL_VIEW_CMY || view == COLORCTRL_VIEW_CMYK ||
           view == COLORCTRL_VIEW_GREY || view == COLORCTRL_VIEW_TINT || view == COLORCTRL_VIEW_TABLE_BAR;
}

// These pictures depend on the current colour and are redrawn on every call; the range relies on
// the order of the view constants.
bool EveryPaint(int view)
{
    return view == COLORCTRL_VIEW_HSB || view == COLORCTRL_VIEW_LAB || view == COLORCTRL_VIEW_YIQ ||
           view == COLORCTRL_VIEW_HLS || (view >= COLORCTRL_VIEW_XYZ && view <= COLORCTRL_VIEW_HSB_WHEEL);
}

// Whether the image's top-left corner, which every view leaves as background, no longer holds
// the background colour (the system's button face changed since the rendering).  RGB and CMYK
// pictures are checked; a picture already converted for the display is left alone.
bool BackgroundChanged(const ColorCtrlState* s)
{
    GfxImage* image = s->viewImage;
    if (!image || image->height <= 0 || image->width <= 0) return false;
    // Image row height - 1 is window y = 0, the top-left pixel; RGB compares three bytes, CMYK all
    // four against the background in CMYK255.
    const uint8_t* got = ImagePixelAddress(image, 0, image->height - 1);
    if (!got) return false;
    if (image->type == IMAGE_RGB) {
        const ColorSpec rgb = ToRgb(s, s->background);
        return got[0] != rgb.c[0] || got[1] != rgb.c[1] || got[2] != rgb.c[2];
    }
    if (image->type == IMAGE_CMYK) {
        ColorSpec cmyk = s->background;
        ColorConvertForContext(s->context, &cmyk, COLOR_MODEL_CMYK255, &s->background);
        return std::memcmp(got, cmyk.c, 4) != 0;
    }
    return false;
}

}  // namespace

// Rebuilds s->viewImage for the current view; a changed image size frees the old image and clears
// renderedView, so even a cached view is drawn again.
void ColorViewRender(ColorCtrlState* s)
{
    if (s->viewImage && (s->viewImage->width != s->imageWidth || s->viewImage->height != s->imageHeight)) {
        ImageFree(s->viewImage);
        s->viewImage = nullptr;
        s->renderedView = 0;
    }
    const int view = s->view;
    if (CubeOrBar(view)) {
        // Views in neither set return before the image is touched, leaving any earlier picture in
        // place.
        if (s->viewImage && s->renderedView == view && !BackgroundChanged(s)) return;
    } else if (!EveryPaint(view)) {
        return;
    }
    if (s->imageWidth <= 0 || s->imageHeight <= 0) return;
    // The pixel type follows the view: CMYK and LAB get their own types, every other view RGB; an
    // image of another type is replaced.
    const int type = view == COLORCTRL_VIEW_CMYK ? IMAGE_CMYK : view == COLORCTRL_VIEW_LAB ? IMAGE_LAB : IMAGE_RGB;
    if (s->viewImage && s->viewImage->type != type) {
        ImageFree(s->viewImage);
        s->viewImage = nullptr;
    }
    if (!s->viewImage)
        s->viewImage = ImageAlloc(type, s->imageWidth, s->imageHeight, 72, 72, STORAGE_WANT_STRIP, nullptr, nullptr);
    if (!s->viewImage) return;
    // The background fill needs viewGc; without it the picture is drawn over whatever the image
    // already holds.
    if (s->viewGc) {
        const GfxPoint origin = {0, s->imageHeight - 1};
        GcSetTargetOrigin(nullptr, s->viewGc, &origin);
        FillRectColor(s->viewGc, s->viewImage, 0, 0, s->imageWidth, s->imageHeight, &s->background);
    }
    const Rows rows(s->viewImage);
    if (rows.base) {
        switch (view) {
        case COLORCTRL_VIEW_RGB:
        case COLORCTRL_VIEW_CMY:
        case COLORCTRL_VIEW_CMYK: RenderCube(s, rows); break;
        case COLORCTRL_VIEW_HLS:
        case COLORCTRL_VIEW_HSB_WHEEL: RenderWheel(s, rows); break;
        case COLORCTRL_VIEW_GREY:
        case COLORCTRL_VIEW_TINT:
        case COLORCTRL_VIEW_TABLE_BAR: break;   // the bar is drawn over the background
        default: RenderField(s, rows); break;
        }
    }
    // Recorded even when no rows could be addressed, so a cached view is not retried until size,
    // view or background changes.
    s->renderedView = view;
}

// A new image is allocated on every call and not kept in s, so it passes to the caller.
GfxImage* ColorViewBarImage(const ColorCtrlState* s)
{
    RECT bar;
    // XYZ and HSB_FIELD views have no bar, nor does a view whose bar rectangle is missing or
    // empty.
    if (!ColorViewBarRect(s, &bar) || s->view == COLORCTRL_VIEW_XYZ || s->view == COLORCTRL_VIEW_HSB_FIELD) return nullptr;
    const int w = bar.right - bar.left, h = bar.bottom - bar.top;
    if (w <= 0 || h <= 0) return nullptr;
    GfxImage* image = ImageAlloc(IMAGE_RGB, w, h, 72, 72, STORAGE_WANT_STRIP, nullptr, nullptr);
    if (!image) return nullptr;
    const Rows rows(image);
    if (!rows.base) {
        ImageFree(image);
        return nullptr;
    }
    const ColorSpec& cur = s->color;
    const int hue = colour::GetInt16(cur, 0);
    ColorSpec hsbForm = cur;
    // RGB and CMY bars vary brightness, so the current colour is first put in HSB form.
    if (s->view == COLORCTRL_VIEW_RGB || s->view == COLORCTRL_VIEW_CMY) {
        const ColorSpec rgb = ToRgb(s, cur);
        ColorConvertForContext(s->context, &hsbForm, COLOR_MODEL_HSB, &rgb);
    }
    for (int row = 0; row < h; ++row) {
        // Rows count up from the bottom; with h = 100, row 99 gives t = 252.
        const int t = row * 255 / h;
        ColorSpec rgb = ColorMakeRGB(0, 0, 0);
        switch (s->view) {
        case COLORCTRL_VIEW_RGB:
        case COLORCTRL_VIEW_HSB_WHEEL: {
            ColorSpec c = s->view == COLORCTRL_VIEW_RGB ? hsbForm : cur;
            c.c[3] = uint8_t(t);
            rgb = ToRgb(s, c);
            break;
        }
        case COLORCTRL_VIEW_CMY: {
            // The CMY bar goes HSB to RGB to CMY255 and back to RGB.
            ColorSpec c = hsbForm, cmy = hsbForm;
            c.c[3] = uint8_t(t);
            const ColorSpec viaRgb = ToRgb(s, c);
            ColorConvertForContext(s->context, &cmy, COLOR_MODEL_CMY255, &viaRgb);
            rgb = ToRgb(s, cmy);
            break;
        }
        case COLORCTRL_VIEW_HSB: rgb = ToRgb(s, Hsb(row * 359 / h, 255, 255)); break;
        // A grey ramp from white at the bottom row to nearly black at the top.
        case COLORCTRL_VIEW_CMYK: rgb = ColorMakeRGB(255 - t, 255 - t, 255 - t); break;
        case COLORCTRL_VIEW_GREY:
        case COLORCTRL_VIEW_TINT: {
            const ColorSpec& a = s->barFrom;
            const ColorSpec& b = s->barTo;
            const ColorSpec from = ToRgb(s, a), to = ToRgb(s, b);
            int ch[3];
            // Row blends barFrom toward barTo; with h = 4, row 1 takes three quarters of from and
            // one quarter of to, each term truncated.
            for (int i = 0; i < 3; ++i) ch[i] = from.c[i] * (h - row) / h + to.c[i] * row / h;
            rgb = ColorMakeRGB(ch[2], ch[1], ch[0]);
            break;
        }
        // row * 256 / h stays in 0..255 because row < h, so barTable is read at up to 256 entries.
        case COLORCTRL_VIEW_TABLE_BAR: rgb = ToRgb(s, s->barTable[row * 256 / h]); break;
        case COLORCTRL_VIEW_LAB: rgb = ToRgb(s, Model(COLOR_MODEL_LAB, t, cur.c[1], cur.c[2])); break;
        case COLORCTRL_VIEW_YIQ: rgb = ToRgb(s, Model(COLOR_MODEL_YIQ255, t, cur.c[1], cur.c[2])); break;
        case COLORCTRL_VIEW_HLS: rgb = ToRgb(s, Hls(hue, t, cur.c[3])); break;
        case COLORCTRL_VIEW_HSB_BRIGHTNESS: rgb = ToRgb(s, Hsb(hue, cur.c[2], t)); break;
        case COLORCTRL_VIEW_HSB_SATURATION: rgb = ToRgb(s, Hsb(hue, t, cur.c[3])); break;
        default: break;
        }
        uint8_t* line = rows.Row(row);
        // Each row is one colour across the whole width.
        for (int x = 0; x < w; ++x) PutRgb(line + x * rows.bytes, rgb.c[2], rgb.c[1], rgb.c[0]);
    }
    return image;
}

// The bar's pixel type follows the context's dialogView: 0 and 5 give CMYK, 3 gives LAB, any other
// value or no context gives RGB.
int ColorViewBarPixelType(const ColorCtrlState* s)
{
    if (!s->context) return IMAGE_RGB;
    switch (s->context->dialogView) {
    case 0:
    case 5: return IMAGE_CMYK;
    case 3: return IMAGE_LAB;
    default: return IMAGE_RGB;
    }
}
