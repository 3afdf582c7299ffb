// The Uniform Fill dialog's tables: what each view code shows (colour control view, models,
// combo list), the number boxes and the values panel of each view, the view chosen for a colour,
// the wheel kinds, and the arithmetic between colours and box values.
#include "ufill.h"

#include <math.h>
#include <string.h>

namespace {

// Short names for the combo list each view belongs to, used in kViews: models, palettes or mixers.
enum { M = UFILL_LIST_MODELS, P = UFILL_LIST_PALETTES, X = UFILL_LIST_MIXERS };

// One row per view code; UfViewInfoOf scans these in order, and codes with no row (9 and 18) get
// the default info.
struct ViewRow {
    int code;
    UfViewInfo info;
};

// control, model after a view change, model of the boxes, list, kind, palette type, combo text.
const ViewRow kViews[] = {
    {0, {-1, COLOR_MODEL_CMYK100, COLOR_MODEL_CMYK, M, 2, 0, 14353}},
    {1, {-1, COLOR_MODEL_RGB255, COLOR_MODEL_RGB255, M, 5, 0, 14355}},
    {2, {-1, COLOR_MODEL_HSB, COLOR_MODEL_HSB, M, 6, 0, 14356}},
    {3, {-1, COLOR_MODEL_LAB255, COLOR_MODEL_LAB, M, 12, 0, 14364}},
    {4, {COLORCTRL_VIEW_GREY, COLOR_MODEL_GRAY255, COLOR_MODEL_GRAY255, M, 0, 0, 14357}},
    {5, {-1, COLOR_MODEL_CMYK255, COLOR_MODEL_CMYK255, M, 3, 0, 14354}},
    {6, {-1, COLOR_MODEL_YIQ255, COLOR_MODEL_YIQ255, M, 11, 0, 14366}},
    {7, {-1, COLOR_MODEL_HLS, COLOR_MODEL_HLS, M, 7, 0, 14367}},
    {8, {-1, COLOR_MODEL_CMY255, COLOR_MODEL_CMY255, M, 4, 0, 14348}},
    {10, {COLORCTRL_VIEW_STRIP, 0, COLOR_MODEL_RGB255, P, 0, COLOR_SOURCE_RGB_STANDARD, 14358}},
    {11, {COLORCTRL_VIEW_STRIP, 0, COLOR_MODEL_CMYK, P, 0, COLOR_SOURCE_PANTONE_SPOT, 14359}},
    {12, {COLORCTRL_VIEW_STRIP, 0, COLOR_MODEL_CMYK, P, 0, COLOR_SOURCE_PANTONE_PROCESS, 14360}},
    {13, {COLORCTRL_VIEW_STRIP, 0, COLOR_MODEL_CMYK, P, 0, COLOR_SOURCE_TRUMATCH, 14361}},
    {14, {COLORCTRL_VIEW_STRIP, 0, COLOR_MODEL_CMYK, P, 0, COLOR_SOURCE_SPECTRAMASTER, 14372}},
    {15, {COLORCTRL_VIEW_STRIP, 0, COLOR_MODEL_CMYK, P, 0, COLOR_SOURCE_TOYO, 14373}},
    {16, {COLORCTRL_VIEW_STRIP, 0, COLOR_MODEL_CMYK, P, 0, COLOR_SOURCE_DIC, 14374}},
    {17, {COLORCTRL_VIEW_STRIP, 0, COLOR_MODEL_CMYK, P, 0, COLOR_SOURCE_FOCOLTONE, 14362}},
    {19, {COLORCTRL_VIEW_MIXER_SLOTS, 0, -1, X, 0, 0, 0}},
    {20, {COLORCTRL_VIEW_BLEND_GRID, 0, -1, X, 0, 0, 0}},
    {21, {COLORCTRL_VIEW_REGISTRATION, COLOR_MODEL_REGISTRATION, 0, M, 0, 0, 14371}},
    {22, {-1, COLOR_MODEL_XYZ, COLOR_MODEL_XYZ, M, 0, 0, 0}},
    {23, {COLORCTRL_VIEW_STRIP, 0, COLOR_MODEL_CMYK, P, 0, COLOR_SOURCE_HEXACHROME, 14434}},
    {24, {COLORCTRL_VIEW_STRIP, 0, COLOR_MODEL_LAB, P, 0, COLOR_SOURCE_LAB, 14670}},
    {25, {COLORCTRL_VIEW_STRIP, 0, COLOR_MODEL_CMYK, P, 0, COLOR_SOURCE_NETSCAPE, 14496}},
    {26, {COLORCTRL_VIEW_STRIP, 0, COLOR_MODEL_CMYK, P, 0, COLOR_SOURCE_EXPLORER, 14497}},
    {27, {COLORCTRL_VIEW_STRIP, 0, COLOR_MODEL_CMYK, P, 0, COLOR_SOURCE_USERINKS, 14739}},
};

// Order of the model combo; without CMS the list is the same except that view 3 (L*a*b*) is left
// out.
const int kModelsCms[] = {8, 0, 5, 1, 2, 7, 3, 6, 4, 21};
const int kModelsPlain[] = {8, 0, 5, 1, 2, 7, 6, 4, 21};
// Order of the palette combo; without CMS the views 23, 14, 15 and 24 are left out and the rest
// keep their order.
const int kPalettesCms[] = {10, 17, 11, 23, 12, 13, 25, 26, 14, 15, 16, 24, 27};
const int kPalettesPlain[] = {10, 17, 11, 12, 13, 25, 26, 16, 27};
// The blender's kinds in combo order; UfBlendKindText gives them the same combo strings as views
// 1, 0 and 2.
const int kBlendKinds[] = {COLOR_MODEL_RGB255, COLOR_MODEL_CMYK, COLOR_MODEL_HSB};

// Box labels.
enum : uint32_t {
    // String ids of the box labels; one id serves each letter wherever it appears, so kY labels
    // the Y of CMYK, YIQ and XYZ, and kB the blue of RGB and the brightness of HSB.
    kC = 14376, kM = 14377, kY = 14378, kK = 14379, kR = 14380, kG = 14381, kB = 14382, kH = 14383,
    kS = 14384, kLStar = 14385, kAStar = 14386, kBStar = 14387, kLevel = 14388, kI = 14389, kQ = 14390,
    kL = 14391, kTint = 14392, kX = 14393, kZ = 14394
};

// Five boxes for each view; a zeroed box is not shown, so view 4 uses only the fourth box and the
// tint rows only the fifth.
struct BoxRow {
    int code;        // view code; 19 and 20 by blend kind below
    UfBox boxes[5];
};

const BoxRow kBoxes[] = {
    {0, {{kC, 0, 100, 0}, {kM, 0, 100, 0}, {kY, 0, 100, 0}, {kK, 0, 100, 0}, {}}},
    {1, {{kR, 0, 255, 0}, {kG, 0, 255, 0}, {kB, 0, 255, 0}, {}, {}}},
    {2, {{kH, 0, 360, 0}, {kS, 0, 100, 0}, {kB, 0, 100, 0}, {}, {}}},
    {3, {{kLStar, 0, 100, 0}, {kAStar, -60, 60, 0}, {kBStar, -60, 60, 0}, {}, {}}},
    {4, {{}, {}, {}, {kLevel, 0, 255, 0}, {}}},
    {5, {{kC, 0, 255, 0}, {kM, 0, 255, 0}, {kY, 0, 255, 0}, {kK, 0, 255, 0}, {}}},
    {6, {{kY, 0, 255, 0}, {kI, 0, 255, 0}, {kQ, 0, 255, 0}, {}, {}}},
    {7, {{kH, 0, 360, 0}, {kL, 0, 100, 0}, {kS, 0, 100, 0}, {}, {}}},
    {8, {{kC, 0, 255, 0}, {kM, 0, 255, 0}, {kY, 0, 255, 0}, {}, {}}},
    {11, {{}, {}, {}, {}, {kTint, 0, 100, 0}}},
    {23, {{}, {}, {}, {}, {kTint, 0, 100, 0}}},
    {27, {{}, {}, {}, {}, {kTint, 0, 100, 0}}},
    {21, {{kC, 0, 100, 1}, {kM, 0, 100, 1}, {kY, 0, 100, 1}, {kK, 0, 100, 1}, {}}},
    {22, {{kX, 0, 100, 0}, {kY, 0, 100, 0}, {kZ, 0, 100, 0}, {}, {}}},
};

// Row labels of the values panel, in the order UfPanelValues fills its values.
const char* const kRowsCmyk[] = {"C", "M", "Y", "K"};
const char* const kRowsRgb[] = {"R", "G", "B"};
const char* const kRowsHsb[] = {"H", "S", "B"};
const char* const kRowsLab[] = {"L", "a", "b"};
const char* const kRowsHex[] = {"Y", "O", "M", "C", "G", "K"};

// The low byte of source is the colour's palette type and the high byte a second type. With
// reported set, the high byte is always returned; otherwise the high byte stands in only for a
// colour whose low byte is COLOR_SOURCE_USER.
int Palette(const ColorSpec* c, int reported)
{
    const int s = c->source & 0xFF, t = (c->source >> 8) & 0xFF;
    if (reported) return t;
    return s == COLOR_SOURCE_USER ? t : s;
}

// Palette types whose CMYK colours open in a palette view of their own; -1 sends the colour to the
// plain model views instead.
int NamedCmykView(int palette)
{
    switch (palette) {
    case 1: return 13;
    case 2: return 12;
    case 8: return 17;
    case 10: return 15;
    case 11: return 16;
    case 14: return 25;
    case 15: return 26;
    default: return -1;
    }
}

// Picks the view a colour opens in. No colour, or a colour with no model, gives the fallback, as
// does any model not listed. CMYK-family colours try the palette first, so a CMYK colour taken
// from a named palette opens that palette's strip. Only when no palette matches does the model
// choose among views 5, 8 and 0.
int ViewOf(const ColorSpec* colour, int cms, int fallback, int reported)
{
    if (!colour || colour->model == COLOR_MODEL_NONE) return fallback;
    const int p = Palette(colour, reported);
    switch (colour->model) {
    case COLOR_MODEL_PANTONE: return 11;
    case COLOR_MODEL_HSB: return 2;
    case COLOR_MODEL_HLS: return 7;
    case COLOR_MODEL_BW:
    case COLOR_MODEL_GRAY255: return 4;
    case COLOR_MODEL_YIQ255: return 6;
    case COLOR_MODEL_HEXACHROME: return 23;
    case COLOR_MODEL_REGISTRATION: return 21;
    case COLOR_MODEL_USERINK_INDEX: return 27;
    case COLOR_MODEL_CMYK:
    case COLOR_MODEL_CMYK255:
    case COLOR_MODEL_CMY255:
    case COLOR_MODEL_CMYK100: {
        const int named = NamedCmykView(p);
        if (named >= 0) return named;
        if (colour->model == COLOR_MODEL_CMYK255) return 5;
        if (colour->model == COLOR_MODEL_CMY255) return 8;
        return 0;
    }
    case COLOR_MODEL_RGB255: return p == COLOR_SOURCE_RGB_STANDARD ? 10 : 1;
    case COLOR_MODEL_LAB:
    case COLOR_MODEL_LAB255:
        // Without CMS there is no L*a*b* view, so the colour takes the RGB views; CMS picks a Lab
        // palette's own view, or view 3.
        if (!cms) return p == COLOR_SOURCE_RGB_STANDARD ? 10 : 1;   // shown as its RGB equivalent
        if (p == COLOR_SOURCE_SPECTRAMASTER) return 14;
        if (p == COLOR_SOURCE_LAB) return 24;
        return 3;
    default: return fallback;
    }
}

// Truncates toward zero, then clamps to 0..255: 12.9 gives 12, -3.7 gives -3 and then 0, 300 gives
// 255. Callers that want rounding call UfRound first.
uint8_t Byte(double v)
{
    const double t = v < 0 ? ceil(v) : floor(v);
    return uint8_t(t < 0 ? 0 : t > 255 ? 255 : t);
}

// The signed twin of Byte: truncates toward zero and clamps to -128..127, so -200.4 gives -128.
int8_t Signed(double v)
{
    const double t = v < 0 ? ceil(v) : floor(v);
    return int8_t(t < -128 ? -128 : t > 127 ? 127 : t);
}

// The hue is clamped to 0..360, truncated, and kept as two little-endian bytes; for example 300
// gives c[0] = 44 and c[1] = 1.
void SetHue(ColorSpec* c, double hue)
{
    const int h = int(hue < 0 ? 0 : hue > 360 ? 360 : hue);
    c->c[0] = uint8_t(h & 0xFF);
    c->c[1] = uint8_t(h >> 8);
}

// Reads the hue written by SetHue back as a signed 16-bit number.
int Hue(const ColorSpec* c) { return int(int16_t(uint16_t(c->c[0] | c->c[1] << 8))); }

// Clears every field, index included, so the result is a plain user colour of the given model.
void Plain(ColorSpec* out, int model)
{
    memset(out, 0, sizeof *out);
    out->model = int16_t(model);
    out->source = COLOR_SOURCE_USER;
}

// Model 12 from L* 0-100 and a*, b* -60..60 as the L*a*b* boxes show them.
void LabFromBoxes(const double v[5], ColorSpec* out)
{
    Plain(out, COLOR_MODEL_LAB);
    // (x 2.55 is taken as x 255 / 100, which binary fractions hold exactly at the half-way points)
    out->c[0] = Byte(UfRound(v[0] * 25.5) / 10);
    // a* and b* map -60..60 to -127..127. The product is rounded in tenths and then truncated, so
    // 30 gives 635, then 63.5, then 63, and -30 gives -63.
    out->c[1] = uint8_t(Signed(UfRound(v[1] * 1270 / 60) / 10));
    out->c[2] = uint8_t(Signed(UfRound(v[2] * 1270 / 60) / 10));
}

}  // namespace

extern "C" {

// An unknown code gives zeroed info with control -1, which makes UfControlView fall back to the
// wheel in use.
UfViewInfo UfViewInfoOf(int viewCode)
{
    for (const ViewRow& row : kViews)
        if (row.code == viewCode) return row.info;
    UfViewInfo none = {};
    none.control = -1;
    return none;
}

// Codes 9 and 18 are neither models nor palettes; 19 to 21 are the mixers and registration.
int UfIsModelCode(int v) { return (v >= 0 && v <= 8) || v == 22; }
int UfIsPaletteCode(int v) { return (v >= 10 && v <= 17) || (v >= 23 && v <= 27); }

// Returns the list's length; codes may be null when only the count is wanted.
int UfModelList(int cms, const int** codes)
{
    if (codes) *codes = cms ? kModelsCms : kModelsPlain;
    return cms ? int(sizeof kModelsCms / sizeof(int)) : int(sizeof kModelsPlain / sizeof(int));
}

int UfPaletteList(int cms, const int** codes)
{
    if (codes) *codes = cms ? kPalettesCms : kPalettesPlain;
    return cms ? int(sizeof kPalettesCms / sizeof(int)) : int(sizeof kPalettesPlain / sizeof(int));
}

int UfBlendKinds(const int** kinds)
{
    if (kinds) *kinds = kBlendKinds;
    return int(sizeof kBlendKinds / sizeof(int));
}

uint32_t UfBlendKindText(int kind)
{
    switch (kind) {
    case COLOR_MODEL_RGB255: return 14355;
    case COLOR_MODEL_CMYK: return 14353;
    case COLOR_MODEL_HSB: return 14356;
    default: return 0;
    }
}

// Reads the palette type from the low byte of source, or from the high byte for a user colour.
int UfViewFromColor(const ColorSpec* colour, int cms, int fallback) { return ViewOf(colour, cms, fallback, 0); }
// Always reads the palette type from the high byte of source.
int UfViewFromReported(const ColorSpec* colour, int cms, int fallback) { return ViewOf(colour, cms, fallback, 1); }

// The CMYK views keep a wheel of their own. stashed is -1 while another view's wheel is in use.
// Entering a CMYK view stashes the current wheel and takes cmykWheel. Leaving saves the CMYK wheel
// back into cmykWheel and restores the stashed one. A second call in the same kind of view changes
// nothing.
void UfBalanceWheels(UfWheels* w, int viewCode)
{
    if (!w) return;
    const bool cmyk = viewCode == UFILL_VIEW_CMYK || viewCode == UFILL_VIEW_CMYK255;
    if (!cmyk && w->stashed != -1) {
        w->cmykWheel = w->wheel;
        w->wheel = w->stashed;
        w->stashed = -1;
    } else if (cmyk && w->stashed == -1) {
        w->stashed = w->wheel;
        w->wheel = w->cmykWheel;
    }
}

// A fixed control view from the table wins; views without one (-1) show the wheel in use, or HSB
// when no wheels are given.
int UfControlView(int viewCode, const UfWheels* wheels)
{
    const UfViewInfo info = UfViewInfoOf(viewCode);
    if (info.control >= 0) return info.control;
    return wheels ? wheels->wheel : COLORCTRL_VIEW_HSB;
}

// The mixing area and the blender borrow the boxes of view 0, 1 or 2 by blend kind; any other kind
// gives code -1, which matches no row, so all five boxes stay zeroed. Only the L*a*b* view gets
// one decimal in a box five characters wide; the others get none in three.
void UfBoxesOf(int viewCode, int blendKind, UfBox boxes[5], int* precision, int* chars)
{
    memset(boxes, 0, 5 * sizeof(UfBox));
    int code = viewCode;
    if (viewCode == UFILL_VIEW_MIXING_AREA || viewCode == UFILL_VIEW_BLEND) {
        code = blendKind == COLOR_MODEL_CMYK ? 0 : blendKind == COLOR_MODEL_RGB255 ? 1
             : blendKind == COLOR_MODEL_HSB ? 2 : -1;
    }
    for (const BoxRow& row : kBoxes)
        if (row.code == code) memcpy(boxes, row.boxes, sizeof row.boxes);
    if (precision) *precision = viewCode == UFILL_VIEW_LAB ? 1 : 0;
    if (chars) *chars = viewCode == UFILL_VIEW_LAB ? 5 : 3;
}

// Fills four model numbers for the values panel, 0 for an unused row, and returns 1. Views 9, 17,
// 18 and 22 return 0 and leave models untouched. The blender follows its blend kind, and any other
// view takes the default row.
int UfPanelOf(int viewCode, int blendKind, int32_t models[4])
{
    auto set = [models](int a, int b, int c, int d) {
        models[0] = a;
        models[1] = b;
        models[2] = c;
        models[3] = d;
        return 1;
    };
    switch (viewCode) {
    case 9: case 17: case 18: case 22: return 0;
    case 0: case 5: case 8: return set(5, 6, 12, 0);
    case 1: return set(2, 6, 12, 0);
    case 3: return set(2, 5, 6, 0);
    case 4: case 21: return set(0, 0, 0, 0);
    case 23: return set(14, 2, 12, 6);
    case 19:
    case 20:
        if (blendKind == COLOR_MODEL_CMYK) return set(5, 6, 12, 0);
        if (blendKind == COLOR_MODEL_HSB) return set(2, 5, 12, 0);
        return set(2, 6, 12, 0);
    default: return set(2, 5, 12, 0);
    }
}

// Returns the row count for a panel model, 0 with null labels for any other model.
int UfPanelRows(int model, const char* const** labels)
{
    const char* const* rows = nullptr;
    int n = 0;
    switch (model) {
    case COLOR_MODEL_CMYK: rows = kRowsCmyk; n = 4; break;
    case COLOR_MODEL_RGB255: rows = kRowsRgb; n = 3; break;
    case COLOR_MODEL_HSB: rows = kRowsHsb; n = 3; break;
    case COLOR_MODEL_LAB: rows = kRowsLab; n = 3; break;
    case COLOR_MODEL_HEXACHROME: rows = kRowsHex; n = 6; break;
    default: break;
    }
    if (labels) *labels = rows;
    return n;
}

// Panel values in the units shown. RGB bytes are kept blue first, so red is c[2]. The HSB
// saturation and brightness bytes become percents (128 gives 50). The signed a and b bytes become
// -60..60 (-127 gives -60). Returns the row count, or 0 for another model.
int UfPanelValues(int model, const ColorSpec* c, int32_t v[6])
{
    switch (model) {
    case COLOR_MODEL_CMYK:
        for (int i = 0; i < 4; ++i) v[i] = c->c[i];
        return 4;
    case COLOR_MODEL_RGB255:
        v[0] = c->c[2];
        v[1] = c->c[1];
        v[2] = c->c[0];
        return 3;
    case COLOR_MODEL_HSB:
        v[0] = Hue(c);
        v[1] = int32_t(UfRound(c->c[2] * 100.0 / 255));
        v[2] = int32_t(UfRound(c->c[3] * 100.0 / 255));
        return 3;
    case COLOR_MODEL_LAB:
        v[0] = int32_t(UfRound(c->c[0] * 100.0 / 255));
        v[1] = int32_t(UfRound(int8_t(c->c[1]) * 60.0 / 127));
        v[2] = int32_t(UfRound(int8_t(c->c[2]) * 60.0 / 127));
        return 3;
    default: return 0;
    }
}

// Rounds half away from zero: 2.5 gives 3 and -2.5 gives -3, where floor(x + 0.5) alone would give
// -2.
double UfRound(double value) { return value < 0 ? -floor(-value + 0.5) : floor(value + 0.5); }

// Fills the boxes of a view from a colour and returns 1, or returns 0 when the view has none. A
// boxModel of -1 (the mixers) uses the blend kind. Registration shows 100 in all four boxes
// whatever the colour.
int UfBoxValues(int viewCode, int blendKind, const ColorSpec* c, double v[5])
{
    int model = UfViewInfoOf(viewCode).boxModel;
    if (model < 0) model = blendKind;
    if (viewCode == UFILL_VIEW_REGISTRATION) {
        v[0] = v[1] = v[2] = v[3] = 100;
        return 1;
    }
    if (viewCode == 9 || viewCode >= 28 || model == 0) return 0;
    switch (model) {
    case COLOR_MODEL_CMYK:
    case COLOR_MODEL_CMYK255:
        for (int i = 0; i < 4; ++i) v[i] = c->c[i];
        return 1;
    case COLOR_MODEL_RGB255:
        v[0] = c->c[2];
        v[1] = c->c[1];
        v[2] = c->c[0];
        return 1;
    case COLOR_MODEL_YIQ255:
    case COLOR_MODEL_CMY255:
        for (int i = 0; i < 3; ++i) v[i] = c->c[i];
        return 1;
    case COLOR_MODEL_HSB:
    case COLOR_MODEL_HLS:
        v[0] = Hue(c);
        v[1] = UfRound(c->c[2] * 100.0 / 255);
        v[2] = UfRound(c->c[3] * 100.0 / 255);
        return 1;
    case COLOR_MODEL_LAB:
        // The mixers show the Lab bytes as they are, with a and b read as signed.
        if (viewCode == UFILL_VIEW_MIXING_AREA || viewCode == UFILL_VIEW_BLEND) {
            v[0] = c->c[0];
            v[1] = int8_t(c->c[1]);
            v[2] = int8_t(c->c[2]);
            return 1;
        }
        // The L*a*b* view shows one decimal: an L byte of 255 gives 100.0, and an a byte of 64
        // gives 302.36, then 302, then 30.2.
        v[0] = UfRound(c->c[0] * 100.0 / 255 * 10) / 10;
        v[1] = UfRound(int8_t(c->c[1]) * 600.0 / 127) / 10;
        v[2] = UfRound(int8_t(c->c[2]) * 600.0 / 127) / 10;
        return 1;
    case COLOR_MODEL_GRAY255:
        v[3] = c->c[0];
        return 1;
    case COLOR_MODEL_XYZ:
        v[0] = UfRound(c->c[0] * 100.0 / 255);
        v[1] = UfRound(c->c[1] * 60.0 / 127);
        v[2] = UfRound(c->c[2] * 60.0 / 127);
        return 1;
    default: return 0;
    }
}

// The reverse of UfBoxValues: builds a plain user colour from the boxes and returns 1, or returns
// 0 for views without boxes. The mixers map their blend kind to a code. -2 and -12 stand for raw
// CMYK and raw Lab bytes with no scaling. An unknown blend kind gives a zeroed RGB colour and
// still returns 1.
int UfColourFromBoxes(int viewCode, int blendKind, const double v[5], ColorSpec* out)
{
    int code = viewCode;
    if (viewCode == UFILL_VIEW_MIXING_AREA || viewCode == UFILL_VIEW_BLEND) {
        switch (blendKind) {
        case COLOR_MODEL_CMYK: code = -2; break;
        case COLOR_MODEL_RGB255: code = 1; break;
        case COLOR_MODEL_HSB: code = 2; break;
        case COLOR_MODEL_LAB: code = -12; break;
        default:
            Plain(out, COLOR_MODEL_RGB255);
            return 1;
        }
    }
    switch (code) {
    case 0:
    case -2: {
        Plain(out, COLOR_MODEL_CMYK);
        for (int i = 0; i < 4; ++i) out->c[i] = Byte(v[i]);
        // The percent boxes of view 0 go through ColorConvert with COLOR_MODEL_CMYK100; source and
        // index are then reset so the result stays a plain user colour.
        if (code == 0) {
            ColorSpec percent = *out;
            ColorConvert(out, COLOR_MODEL_CMYK100, &percent);
            out->source = COLOR_SOURCE_USER;
            out->index = 0;
        }
        return 1;
    }
    case 1:
        Plain(out, COLOR_MODEL_RGB255);
        out->c[2] = Byte(v[0]);
        out->c[1] = Byte(v[1]);
        out->c[0] = Byte(v[2]);
        return 1;
    case 2:
    case 7:
        Plain(out, code == 2 ? COLOR_MODEL_HSB : COLOR_MODEL_HLS);
        SetHue(out, v[0]);
        // Percents back to bytes, rounded: 50 gives 127.5 and then 128.
        out->c[2] = Byte(UfRound(v[1] * 255 / 100));
        out->c[3] = Byte(UfRound(v[2] * 255 / 100));
        return 1;
    // The boxes become model-12 Lab bytes first, and then go through ColorConvert with
    // COLOR_MODEL_LAB255.
    case 3: {
        ColorSpec lab;
        LabFromBoxes(v, &lab);
        ColorConvert(out, COLOR_MODEL_LAB255, &lab);
        out->source = COLOR_SOURCE_USER;
        out->index = 0;
        return 1;
    }
    case 22:
        LabFromBoxes(v, out);
        return 1;
    case -12:
        Plain(out, COLOR_MODEL_LAB);
        out->c[0] = Byte(v[0]);
        out->c[1] = uint8_t(Signed(v[1]));
        out->c[2] = uint8_t(Signed(v[2]));
        return 1;
    case 4:
        Plain(out, COLOR_MODEL_GRAY255);
        // Grey takes the fourth box, the only box kBoxes gives view 4.
        out->c[0] = Byte(v[3]);
        return 1;
    case 5:
        Plain(out, COLOR_MODEL_CMYK255);
        for (int i = 0; i < 4; ++i) out->c[i] = Byte(v[i]);
        return 1;
    case 6:
    case 8:
        Plain(out, code == 6 ? COLOR_MODEL_YIQ255 : COLOR_MODEL_CMY255);
        for (int i = 0; i < 3; ++i) out->c[i] = Byte(v[i]);
        return 1;
    default: return 0;
    }
}

// A help id per view: the row's low word ORed into a fixed high part; views without a row get a
// default low word.
uint32_t UfControlHelp(int viewCode)
{
    static const struct {
        int code;
        uint16_t low;
    } kHelp[] = {{0, 0x0415}, {1, 0x0417}, {2, 0x0418}, {3, 0x041A}, {4, 0x041C}, {5, 0x0416},
                 {6, 0x041B}, {7, 0x0419}, {8, 0x0428}, {10, 0x041F}, {11, 0x0424}, {12, 0x0425},
                 {13, 0x0426}, {14, 0x0420}, {15, 0x0421}, {16, 0x0422}, {17, 0x0423}, {19, 0x0404},
                 {20, 0x041E}, {21, 0x041D}, {23, 0x04A0}, {24, 0x04A2}, {25, 0x04A4}, {26, 0x04A6},
                 {27, 0x0427}};
    for (const auto& row : kHelp)
        if (row.code == viewCode) return 0x38000000u | row.low;
    return 0x38000000u | 0x03F3;
}

// Turns a measured L of 0..100 and a, b of -60..60 into Lab bytes. L 50 gives 127.5, then 128. An
// a of 70 gives 148.2, then 148, and is held at 127.
ColorSpec UfMeasuredLab(double l, double a, double b)
{
    ColorSpec c;
    Plain(&c, COLOR_MODEL_LAB);
    // Readings past the ends of the components are held at the ends, not wrapped.
    const double L = UfRound(l * 255 / 100), A = UfRound(a * 127 / 60), B = UfRound(b * 127 / 60);
    c.c[0] = uint8_t(L < 0 ? 0 : L > 255 ? 255 : L);
    c.c[1] = uint8_t(int8_t(A < -128 ? -128 : A > 127 ? 127 : A));
    c.c[2] = uint8_t(int8_t(B < -128 ? -128 : B > 127 ? 127 : B));
    return c;
}

}  // extern "C"
