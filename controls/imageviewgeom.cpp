/*
 * Integer geometry for an image view. ImageViewZoomStep walks a fixed ladder of zoom ratios, and
 * ImageViewPlaceAxis positions the image on one axis. ImageViewFitTerms builds fitted zoom terms,
 * and ImageViewZoomPercent turns a ratio into a caption percentage. Intermediate sums are done in
 * 64 bits and narrowed back through Clamp32.
 */
#include "controls/imageviewgeom.h"

namespace {

int64_t Magnitude(int32_t v) {
    return v < 0 ? -static_cast<int64_t>(v) : v;
}

int32_t Clamp32(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace

int ImageViewZoomStep(int32_t sourceTerm, int32_t targetTerm, int zoomIn, int32_t* a, int32_t* b) {
    int64_t s = Magnitude(sourceTerm), t = Magnitude(targetTerm);
    if (s == 0 || t == 0) s = t = 1;
    // e is the whole part of s/t. It is 0 exactly when the ratio is below 1:1, which sends both
    // directions to the t/s branches.
    const int64_t e = s / t;
    int64_t na = 1, nb = 1;
    if (zoomIn) {
        if (s == t) {
            na = 2;
        } else if (e >= 1 && e <= 3) {
            na = e + 1;
        } else if (e == 4 || e == 5) {
            na = 6;
        } else if (e >= 6) {
            na = 16;
        } else {
            // Below 1:1 the step comes from the whole part of t/s. 1:3 gives n 3, an exact
            // multiple, so 1:2; 2:5 gives n 2, not exact, so also 1:2; anything past 1:4 lands on
            // 1:4.
            const int64_t n = t / s;
            if (n > 4)
                nb = 4;
            else
                nb = t == n * s ? n - 1 : n;
        }
    } else {
        if (s == t) {
            nb = 2;
        } else if (e >= 1 && e <= 4) {
            // An exact multiple drops one step, and a ratio between steps falls to the step below
            // it: 3:1 gives 2:1, and 5:2 (e 2) also gives 2:1.
            na = s == e * t ? e - 1 : e;
        } else if (e == 5 || e == 6) {
            na = 4;
        } else if (e >= 7) {
            na = 6;
        } else {
            const int64_t n = t / s;
            // 1:2 gives 1:3 and 1:3 gives 1:4. From 1:4 or smaller the next step is 1:10, and
            // exactly 1:10 reports no change.
            if (n < 4)
                nb = n + 1;
            else if (t == 10 && s == 1)
                return 0;
            else
                nb = 10;
        }
    }
    if (a) *a = static_cast<int32_t>(na);
    if (b) *b = static_cast<int32_t>(nb);
    return 1;
}

int32_t ImageViewPlaceAxis(int32_t origin, int32_t extent, int32_t low, int32_t high) {
    const int64_t a = extent, d = static_cast<int64_t>(high) - low;
    // A fitting image is centred, with the odd pixel going to the high side: low 0, high 100,
    // extent 40 gives 30.
    if (a <= d) return Clamp32(low + (d - a) / 2);
    // The position is held between high - extent and low, so no gap shows at either end: low 0,
    // high 100, extent 300, origin -250 gives -200.
    int64_t placed = static_cast<int64_t>(high) - a;
    if (origin > placed) placed = origin;
    if (placed > low) placed = low;
    return Clamp32(placed);
}

void ImageViewFitTerms(int32_t width, int32_t height, int32_t imageWidth, int32_t imageHeight, int32_t terms[4]) {
    if (!terms) return;
    if (width > 0 && height > 0 && imageWidth > 0 && imageHeight > 0) {
        terms[0] = width;
        terms[1] = height;
        terms[2] = imageWidth;
        terms[3] = -imageHeight;
    } else {
        terms[0] = terms[1] = terms[2] = 1;
        terms[3] = -1;
    }
}

int32_t ImageViewZoomPercent(int32_t s, int32_t t) {
    if (t == 0) return 0;
    // 1:3 gives 33 and 16:1 gives 1600.
    return Clamp32(Magnitude(s) * 100 / Magnitude(t));
}
