// The Uniform Fill dialog: the transaction on the colour context around it, the modal dialog
// with its state record, the views and number boxes, the swatches with the printability warning,
// the values panel, tooltips and help.
#include "ufill.h"
#include "ufill_menus.h"

#include "clrcms_bridge.h"
#include "clrcms_print.h"
#include "clrcms_settings.h"
#include "clrdrop.h"
#include "clrinks.h"
#include "clrstrip.h"
#include "instrument.h"
#include "instrument_colortron.h"
#include "instrument_dialogs.h"
#include "paintarea.h"
#include "palfile.h"
#include "palhex.h"
#include "palmain.h"
#include "palwnd.h"
#include "pscatalog.h"
#include "userinks.h"

#include "controls/config.h"
#include "controls/ctlinit.h"
#include "controls/dropgrid.h"
#include "controls/gdicache.h"
#include "controls/help.h"
#include "controls/loadstr.h"
#include "controls/morebtn.h"
#include "controls/msgbox.h"
#include "controls/numbox.h"
#include "controls/slider.h"
#include "controls/windata.h"
#include "gfx/core/context.h"
#include "gfx/core/engine.h"
#include "gfx/core/image.h"
#include "gfx/display/display.h"

#include <commctrl.h>

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

const char kModule[] = "clrdlgs";
// The section of the context's ini file that holds the last view code ("ColorModel") and the two
// wheel choices. kModule only labels the error boxes that Fail raises.
const char kSection[] = "ColorDialog";
const char kStateProp[] = "UniformFillState";   // set while the dialog has its state record
// Index order matters here. Slot 4 is the tint box, the only one that starts at 100. Each box's
// label is the item one id above the box, and SetupBoxes writes and shows it together with the
// box.
const int kBoxIds[5] = {UFILL_ID_BOX1, UFILL_ID_BOX2, UFILL_ID_BOX3, UFILL_ID_BOX4, UFILL_ID_TINT};
// Four groups of value rows. Row r of group g uses three consecutive items starting at
// kPanelFirst[g] + 3 * r, the label first and the value second. For example, group 1 row 2 is 198
// + 6 = 204 for the label and 205 for the value. With the row counts below, the groups fill 180 to
// 227 without overlap.
const int kPanelFirst[4] = {180, 198, 210, 219};
const int kPanelRows[4] = {6, 4, 3, 3};
// A button's index here is also its column in the mode bitmap in DrawButton, 16 pixels per button.
const int kModeButtons[4] = {UFILL_ID_MODELS, UFILL_ID_PALETTES, UFILL_ID_BLENDER, UFILL_ID_MIXER};

// The dialog's state record, in its window data.
struct CDGState {
    // The colour being edited. CDGRunUniformFill points it at its local copy of the caller's
    // colour, which is written back only when the dialog ends with 1.
    ColorSpec* colour;
    // The colour shown in the reference swatch. It starts as the incoming colour and takes the
    // current one when the update-reference button is pressed.
    ColorSpec reference;
    // Points at CDGRunUniformFill's local copy of the caller's record, which is copied back only
    // on OK. hasPostScript says whether a record was given, and both reach the menus through
    // MenuDialog.
    void* postScript;
    int32_t hasPostScript;
    // Set by InitDialog when CmsAvailable fails. It picks the model and palette lists, and it
    // makes a Lab colour start as RGB.
    int32_t noCms;
    // Thirty-two characters and a terminator. Outside style mode, ReadName copies name into
    // previousName before reading the edit box.
    char name[33];
    char previousName[33];
    char palettePath[260];
    // The values of the five boxes in kBoxIds order; index 4 is the tint, 100 at start. blend is
    // the slider value from 0 to 100 and starts at 50.
    double boxes[5];
    double blend;
    // The last two inks of a hexachrome separation, taken when the hexachrome view shows a strip.
    double hexExtras[2];
    // Set when the boxes, the slider or the tint box produced the colour. SetNumboxes then keeps
    // the typed text instead of writing back values derived from the colour, and it clears the
    // flag, so the flag lasts one round.
    int32_t boxesAreSource;
    HWND dialog;
    const char* title;
    uint32_t flags;
    // The selection index of the custom strip, -1 when nothing is selected. The menus write it
    // through MenuDialog.
    int32_t customIndex;
    HWND strip;
    HWND control;
    HMENU optionsMenu;
    HMENU paletteMenu;
    ColourContext* context;
    UfWheels wheels;
    // The colour control's view, worked out in LayoutView from the view code and the wheels. Most
    // branches below test this rather than the view code.
    int32_t controlView;
    int32_t paintMode;
    // One of kModeButtons, or 0 until ModeFromControlView finds one. lastModelView and
    // lastPaletteView are the view codes that pressing Models or Palettes returns to.
    int32_t modeButton;
    int32_t lastModelView;
    int32_t lastPaletteView;
    int32_t gamutAlarm;
    HWND helpWindow;
    int32_t helpPoint;
    StripDesc stripDesc;
    int32_t checkName;
    int32_t styleMode;
    // The colorimeter device read from the ini file, -1 for none. Only -1 to 3 get past
    // OpenInstrument.
    int32_t device;
    ColorInstrument* instrument;
    // The colour model shown in each group of the values panel, 0 for an empty group.
    int32_t panel[4];
    CDGState* result;   // receives every field above this one on OK
    // This field and those under the marker start at zero, since the caller's parameter record is
    // zeroed before InitDialog copies it whole.
    HWND tooltip;
    // Kept by this module.
    ColorSpec printable;       // the printable version shown in item 67
    int32_t writingBoxes;      // the dialog is writing the boxes: their reports are its own
    // Reached by the menus through MenuDialog. While it is nonzero, ColourChanged does not blank
    // the name before calling NameFromView.
    int32_t searchRunning;
    // The return of HexCatalogueLoad. Destroy calls HexCatalogueFree only when it is nonzero.
    int32_t hexLoaded;
    // The pressed state the update-reference button was last drawn in, so a second pressed draw is
    // skipped.
    int32_t referencePressed;
    int32_t nested;            // another Uniform Fill dialog is open on the context
    GfxImage* outerCanvas;     // the outer dialog's mixing-area image while this one has its own
    // Made on the first PaintSwatch, reused for every later swatch and freed in Destroy.
    GfxContext* swatchGc;
    char helpFile[MAX_PATH];
};

// Uniform Fill dialogs open per context.
struct Opening {
    // CDGEditColor counts up before each run and down after it, and drops the context's entry when
    // the count reaches zero.
    const ColourContext* context;
    int count;
};
// Growing this vector moves its elements, so a reference from OpenCount is used at once and never
// kept.
std::vector<Opening> g_open;
int g_blendKind = COLOR_MODEL_RGB255;   // the mixers' blend kind, for the life of the module
int g_showNames = 0;                    // "Show Color Names"

// A linear search by context pointer. It adds a zero entry when none matches, so callers can
// increment the result at once; CDGOpenCount is the read-only form that adds nothing.
int& OpenCount(const ColourContext* context)
{
    for (Opening& o : g_open)
        if (o.context == context) return o.count;
    g_open.push_back({context, 0});
    return g_open.back().count;
}

HINSTANCE Instance() { return ControlsResourceInstance(); }

// A missing string gives an empty one, so the concatenations and c_str calls below always have
// text.
std::string Text(uint32_t id)
{
    const char* t = LoadText(id);
    return t ? t : "";
}

void Fail(int code, int line) { ErrorBox(code, kModule, line, Text(UFILL_IDS_CAPTION).c_str(), 0); }

HWND Item(CDGState* s, int id) { return GetDlgItem(s->dialog, id); }

void Show(CDGState* s, int id, bool shown) { ShowWindow(Item(s, id), shown ? SW_SHOW : SW_HIDE); }

// Converts the item's screen rectangle into the dialog's client coordinates. MapWindowPoints with
// a count of 2 treats the RECT as its two corner points.
RECT ClientRectOf(HWND dialog, HWND item)
{
    RECT r = {};
    GetWindowRect(item, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// The view code lives on the context, not the state record, so it outlives the dialog and
// CDGEditColor can restore it on Cancel. SetViewCode keeps only the low byte.
int ViewCode(const CDGState* s) { return s->context->dialogView; }
void SetViewCode(CDGState* s, int code) { s->context->dialogView = uint8_t(code); }

// The buffer holds three characters and a terminator, so only the first three characters of a
// value are read. "-1" and "5" come through whole, while "1234" reads as 123. A missing key gives
// the fallback, and text that is not a number gives 0.
int IniInt(const ColourContext* context, const char* section, const char* key, const char* fallback)
{
    char text[4] = "";
    GetPrivateProfileStringA(section, key, fallback, text, sizeof text, context->iniPath);
    return atoi(text);
}

void IniWriteInt(const ColourContext* context, const char* section, const char* key, int value)
{
    char text[16];
    snprintf(text, sizeof text, "%d", value);
    WritePrivateProfileStringA(section, key, text, context->iniPath);
}

// A missing key gives 0, and negative values also become 0.
int StoredColorModel(const ColourContext* context)
{
    const int v = IniInt(context, kSection, "ColorModel", "0");
    return v < 0 ? 0 : v;
}

// Reads the little-endian 16-bit value in bytes at and at+1; for example, bytes 0x2C and 0x01 give
// 300. Ink colours keep their ink index in bytes 0–1 and their tint in bytes 2–3.
int16_t Int16At(const ColorSpec* c, int at) { return int16_t(uint16_t(c->c[at] | c->c[at + 1] << 8)); }
// The inverse of Int16At. For example, -1 is stored as 0xFF, 0xFF and reads back as -1.
void SetInt16At(ColorSpec* c, int at, int v)
{
    c->c[at] = uint8_t(v & 0xFF);
    c->c[at + 1] = uint8_t((v >> 8) & 0xFF);
}

// ---- names ----

void SetName(CDGState* s, const char* text)
{
    // In style mode the name is shown after a prefix string in the style-name item, and ReadName
    // strips that prefix again. Otherwise the name goes into the plain name edit box.
    if (s->styleMode) {
        std::string shown = Text(14713) + (text ? text : "");
        SetDlgItemTextA(s->dialog, UFILL_ID_STYLE_NAME, shown.c_str());
    } else {
        SetDlgItemTextA(s->dialog, UFILL_ID_NAME, text ? text : "");
    }
}

// Returns the name's length, or 0 for a null buffer or an empty name, and copies at most 32
// characters plus a terminator. In style mode the prefix is removed only when the text starts with
// it. Otherwise the current name is first kept in previousName.
int ReadName(CDGState* s, char* buffer)
{
    if (!buffer) return 0;
    if (s->styleMode) {
        char text[52] = "";
        GetDlgItemTextA(s->dialog, UFILL_ID_STYLE_NAME, text, sizeof text);
        const std::string prefix = Text(14713);
        const char* name = strncmp(text, prefix.c_str(), prefix.size()) == 0 ? text + prefix.size() : text;
        lstrcpynA(buffer, name, 33);
        return lstrlenA(buffer);
    }
    lstrcpynA(s->previousName, s->name, sizeof s->previousName);
    return GetDlgItemTextA(s->dialog, UFILL_ID_NAME, buffer, 33);
}

// Shows the custom palette's file name in the group box after a prefix string. The name is the
// text after the last backslash, cut to 24 characters and lower-cased, so "C:\Pal\MyInks.CPL"
// shows as "myinks.cpl".
void ShowPaletteName(CDGState* s)
{
    const char* path = s->context->custom.path;
    const char* slash = strrchr(path, '\\');
    char file[25] = "";
    lstrcpynA(file, slash ? slash + 1 : path, sizeof file);
    CharLowerA(file);
    SetDlgItemTextA(s->dialog, UFILL_ID_GROUP, (Text(14722) + file).c_str());
}

// A view with no palette type of its own names colours from the custom user palette.
int PaletteOfView(int code)
{
    const UfViewInfo info = UfViewInfoOf(code);
    return info.paletteType ? info.paletteType : COLOR_SOURCE_USER;
}

// The name comes from the view's palette, and the spot and hexachrome catalogues are asked only
// when the colour is in that ink model. Whatever is found, an empty name included, replaces
// s->name and is shown.
void NameFromView(CDGState* s, int code)
{
    const int t = PaletteOfView(code);
    const ColorSpec* c = s->colour;
    char name[PALETTE_NAME_MAX] = "";
    if (t == COLOR_SOURCE_PANTONE_SPOT && c->model == COLOR_MODEL_PANTONE) {
        SpotInkName(Int16At(c, 0), name, sizeof name);
    } else if (t == COLOR_SOURCE_HEXACHROME && c->model == COLOR_MODEL_HEXACHROME) {
        HexachromeInkName(Int16At(c, 0), name, sizeof name);
    } else if (t == COLOR_SOURCE_USERINKS) {
        if (!UserInkName(c, name, 33)) name[0] = 0;
    } else if (PaletteFindColor(s->context, t, c, name) < 0) {
        name[0] = 0;
        // A CMYK colour in 0–255 that is not found is converted to percent CMYK and searched once
        // more. A hit fills the name; a miss blanks it.
        if (c->model == COLOR_MODEL_CMYK255) {
            ColorSpec percent;
            if (ColorConvert(&percent, COLOR_MODEL_CMYK, c) && PaletteFindColor(s->context, t, &percent, name) < 0)
                name[0] = 0;
        }
    }
    lstrcpynA(s->name, name, sizeof s->name);
    SetName(s, s->name);
}

// ---- swatches ----

// Paints a colour into swatch 35, 37 or 67 through the engine's image of the item's size.
void PaintSwatch(CDGState* s, int id, const ColorSpec* colour)
{
    // Hidden swatches and empty client areas are skipped, so a hidden printable swatch costs
    // nothing. The height is one more than the client bottom. Three images are made for each paint
    // and freed afterwards, while the graphics context is made once and kept.
    HWND item = Item(s, id);
    if (!item || !IsWindowVisible(item)) return;
    RECT r;
    GetClientRect(item, &r);
    const int w = r.right, h = r.bottom + 1;
    if (w <= 0 || h <= 1) return;
    GfxImage* rgb = ImageAlloc(IMAGE_RGB, w, h, 0, 0, STORAGE_ALLOW_TILES, nullptr, nullptr);
    GfxImage* cmyk = ImageAlloc(IMAGE_CMYK, w, h, 0, 0, STORAGE_ALLOW_TILES, nullptr, nullptr);
    GfxImage* lab = ImageAlloc(IMAGE_LAB, w, h, 0, 0, STORAGE_ALLOW_TILES, nullptr, nullptr);
    if (!s->swatchGc) s->swatchGc = GcCreate();
    HDC dc = GetDC(item);
    FillSwatch(rgb, cmyk, lab, s->swatchGc, s->context->display, dc, &r, colour);
    ReleaseDC(item, dc);
    for (GfxImage* image : {rgb, cmyk, lab})
        if (image) ImageFree(image);
}

// The printable version of the new colour in its own model; 0 when it prints as it is (or
// cannot be tested).
int PrintableVersion(CDGState* s, ColorSpec* out)
{
    // CMYK and hexachrome colours are not tested and never get a printable version.
    const ColorSpec* c = s->colour;
    switch (c->model) {
    case COLOR_MODEL_CMYK:
    case COLOR_MODEL_CMYK255:
    case COLOR_MODEL_CMYK100:
    case COLOR_MODEL_HEXACHROME:
        return 0;
    default:
        break;
    }
    const bool lab = c->model == COLOR_MODEL_LAB || c->model == COLOR_MODEL_LAB255;
    ColorSpec pixel;
    // The colour-matching mode is overridden only for the printability test and is restored before
    // any return. Lab colours are tested as Lab 0–255 and all others as RGB 0–255. When that
    // conversion fails, the colour counts as printable.
    CmsMatchModeOverride(s->context->colourControlState == 0 ? 2 : 1);
    int printable = 1;
    if (ColorConvert(&pixel, lab ? COLOR_MODEL_LAB255 : COLOR_MODEL_RGB255, c))
        printable = CmsPrintableColor(pixel.c, lab ? 1 : 0);
    CmsMatchModeRestore();
    if (printable) return 0;
    // The printable pixel goes back to the colour's own model. A user-ink index or a colour
    // without a model becomes RGB 0–255, and if that conversion fails the tested pixel itself is
    // kept.
    int model = c->model == COLOR_MODEL_USERINK_INDEX ? int(COLOR_MODEL_RGB255) : int(c->model);
    if (model == COLOR_MODEL_NONE) model = COLOR_MODEL_RGB255;
    if (!ColorConvertForContext(s->context, out, model, &pixel)) *out = pixel;
    out->source = COLOR_SOURCE_USER;
    out->index = 0;
    return 1;
}

// For the reference and printable ids the swatch only repaints. Any other id redraws the new
// colour and runs the printability test again, then shows the printable swatch with the result or
// hides it when the colour prints as it is.
void DrawSwatch(CDGState* s, int id)
{
    if (id == UFILL_ID_REFERENCE) {
        ColorCtrlSetSlot1(s->dialog, UFILL_ID_REFERENCE, &s->reference);
        PaintSwatch(s, id, &s->reference);
        return;
    }
    if (id == UFILL_ID_PRINTABLE) {
        PaintSwatch(s, id, &s->printable);
        return;
    }
    ColorCtrlSetSlot2(s->dialog, UFILL_ID_NEW, s->colour);
    PaintSwatch(s, UFILL_ID_NEW, s->colour);
    ColorSpec printable;
    if (PrintableVersion(s, &printable)) {
        s->printable = printable;
        ColorCtrlSetSlot3(s->dialog, UFILL_ID_PRINTABLE, &printable);
        Show(s, UFILL_ID_PRINTABLE, true);
        PaintSwatch(s, UFILL_ID_PRINTABLE, &printable);
    } else {
        Show(s, UFILL_ID_PRINTABLE, false);
    }
}

// ---- values panel ----

void SetupPanel(CDGState* s)
{
    // Every row of all four groups is hidden first. The rows the new models need are then labelled
    // and shown, never more than the group's row count. If UfPanelOf fails, nothing changes and
    // s->panel keeps the old models.
    int32_t models[4];
    if (!UfPanelOf(ViewCode(s), g_blendKind, models)) return;
    for (int g = 0; g < 4; ++g) {
        for (int r = 0; r < kPanelRows[g]; ++r)
            for (int k = 0; k < 3; ++k) Show(s, kPanelFirst[g] + 3 * r + k, false);
        s->panel[g] = models[g];
        const char* const* labels = nullptr;
        const int rows = UfPanelRows(models[g], &labels);
        for (int r = 0; r < rows && r < kPanelRows[g]; ++r) {
            SetDlgItemTextA(s->dialog, kPanelFirst[g] + 3 * r, labels[r]);
            for (int k = 0; k < 3; ++k) Show(s, kPanelFirst[g] + 3 * r + k, true);
        }
    }
}

// Only the value item of each row is rewritten. A hexachrome group shows six numbers, the four
// separated inks and the two extras, and only for a hexachrome colour. A group whose model is 0,
// or whose conversion fails, keeps its old text.
void UpdatePanel(CDGState* s)
{
    for (int g = 0; g < 4; ++g) {
        const int model = s->panel[g];
        int32_t values[6] = {};
        int rows = 0;
        if (model == COLOR_MODEL_HEXACHROME) {
            if (s->colour->model != COLOR_MODEL_HEXACHROME) continue;
            SixInkColor six;
            if (!HexachromeSeparate(&six, s->colour)) continue;
            for (int i = 0; i < 4; ++i) values[i] = six.color.c[i];
            values[4] = six.more[0];
            values[5] = six.more[1];
            rows = 6;
        } else if (model) {
            ColorSpec converted;
            if (!ColorConvertForContext(s->context, &converted, model, s->colour)) continue;
            rows = UfPanelValues(model, &converted, values);
        }
        for (int r = 0; r < rows && r < kPanelRows[g]; ++r) {
            char text[16];
            snprintf(text, sizeof text, "%d", int(values[r]));
            SetDlgItemTextA(s->dialog, kPanelFirst[g] + 3 * r + 1, text);
        }
    }
}

// ---- boxes ----

void SetupBoxes(CDGState* s)
{
    // Everything any view may show is hidden first; the boxes, their labels and this view's extra
    // items are then shown. writingBoxes stays set while the boxes are set up, so Command ignores
    // the change reports they send.
    const int code = ViewCode(s);
    for (int id : {30, 33, 73, 74, 75, 32, 65, 45, 46, 47, 48, 69, 28, 20, 22, 24, 26, 31}) Show(s, id, false);
    for (int i = 0; i < 5; ++i) Show(s, kBoxIds[i] + 1, false);
    UfBox boxes[5];
    int precision = 0, chars = 3;
    UfBoxesOf(code, g_blendKind, boxes, &precision, &chars);
    s->writingBoxes = 1;
    for (int i = 0; i < 5; ++i) {
        if (!boxes[i].label) continue;
        const int id = kBoxIds[i];
        SetDlgItemTextA(s->dialog, id + 1, Text(boxes[i].label).c_str());
        // The tint box (index 4) starts at 100 and the others at 0. A disabled box and its label
        // stay visible but greyed.
        NumboxSetup(s->dialog, id, boxes[i].minimum, boxes[i].maximum, i == 4 ? 100 : 0, nullptr, kUnitNumber, 0,
                    1.0, kUnitNumber);
        NumboxSetPrecision(s->dialog, id, precision);
        NumboxLimitText(s->dialog, id, chars);
        EnableWindow(Item(s, id), !boxes[i].disabled);
        EnableWindow(Item(s, id + 1), !boxes[i].disabled);
        Show(s, id, true);
        Show(s, id + 1, true);
    }
    s->writingBoxes = 0;
    // The mixing-area view hides the tint percent sign again even when its layout labels the fifth
    // box.
    if (boxes[4].label) Show(s, UFILL_ID_TINT_PERCENT, true);
    if (code == UFILL_VIEW_BLEND)
        for (int id : {65, 45, 46, 47, 48}) Show(s, id, true);
    if (code == UFILL_VIEW_MIXING_AREA) {
        for (int id : {31, 33, 32, 73, 74, 75}) Show(s, id, true);
        Show(s, UFILL_ID_TINT_PERCENT, false);
    }
    if (code == UFILL_VIEW_REGISTRATION) Show(s, UFILL_ID_REGISTRATION, true);
    SetupPanel(s);
}

// Returns 100 when the colour is not in the given model. Otherwise the tint is in bytes 2–3 for
// spot and hexachrome inks, byte 3 for a user ink and byte 2 for a user-ink index.
int TintOf(const ColorSpec* c, int model)
{
    if (c->model != model) return 100;
    if (model == COLOR_MODEL_USERINK) return c->c[3];
    if (model == COLOR_MODEL_USERINK_INDEX) return c->c[2];
    return Int16At(c, 2);
}

// A negative box model in the view info means the mixers' blend kind. The values start as the
// current boxes, so any box UfBoxValues does not fill keeps its number. The registration view is
// filled from a zeroed colour.
void SetNumboxes(CDGState* s)
{
    const int code = ViewCode(s);
    const UfViewInfo info = UfViewInfoOf(code);
    int model = info.boxModel < 0 ? g_blendKind : info.boxModel;
    double values[5];
    memcpy(values, s->boxes, sizeof values);
    ColorSpec converted = {};
    bool shown = false;
    if (model > 0 && ColorConvertForContext(s->context, &converted, model, s->colour))
        shown = UfBoxValues(code, g_blendKind, &converted, values) != 0;
    else if (code == UFILL_VIEW_REGISTRATION)
        shown = UfBoxValues(code, g_blendKind, &converted, values) != 0;
    // When the blend kind has no box layout of its own, the mixing and blend views fall back to
    // RGB boxes.
    if (!shown && model > 0 && (code == UFILL_VIEW_MIXING_AREA || code == UFILL_VIEW_BLEND)) {
        // A blend kind of no box layout: the colour is shown as RGB.
        if (ColorConvertForContext(s->context, &converted, COLOR_MODEL_RGB255, s->colour))
            shown = UfBoxValues(UFILL_VIEW_RGB, g_blendKind, &converted, values) != 0;
    }
    const ColorSpec* c = s->colour;
    // Ink views put the ink's tint in the fifth box. In their strip view the first boxes show
    // either the hexachrome separation or the user ink's three bytes in reverse order, so box 0
    // takes byte 2.
    if (code == UFILL_VIEW_PANTONE) {
        values[4] = TintOf(c, COLOR_MODEL_PANTONE);
    } else if (code == UFILL_VIEW_HEXACHROME) {
        values[4] = TintOf(c, COLOR_MODEL_HEXACHROME);
        SixInkColor six;
        if (s->controlView == COLORCTRL_VIEW_STRIP && HexachromeSeparate(&six, c)) {
            for (int i = 0; i < 4; ++i) values[i] = six.color.c[i];
            s->hexExtras[0] = six.more[0];
            s->hexExtras[1] = six.more[1];
        }
    } else if (code == UFILL_VIEW_USERINKS) {
        values[4] = c->model == COLOR_MODEL_USERINK ? TintOf(c, COLOR_MODEL_USERINK)
                                                    : TintOf(c, COLOR_MODEL_USERINK_INDEX);
        ColorSpec ink;
        if (s->controlView == COLORCTRL_VIEW_STRIP && UserInkLookup(c, &ink)) {
            values[0] = ink.c[2];
            values[1] = ink.c[1];
            values[2] = ink.c[0];
        }
    }
    // The boxes are written only when they did not produce the colour. Either way, s->boxes takes
    // the derived values and the flag is cleared for the next change.
    if (!s->boxesAreSource) {
        s->writingBoxes = 1;
        for (int i = 0; i < 5; ++i) NumboxSetValue(s->dialog, kBoxIds[i], values[i], kUnitNumber);
        s->writingBoxes = 0;
    }
    memcpy(s->boxes, values, sizeof values);
    s->boxesAreSource = 0;
    UpdatePanel(s);
}

// The tint of an ink colour from the tint box.
void ApplyTint(CDGState* s)
{
    ColorSpec* c = s->colour;
    // The tint is clamped to 0–100 and truncated: 120.5 gives 100, -3 gives 0 and 37.9 gives 37.
    // Views other than the three ink views return without touching the colour or the boxes.
    const int tint = int(s->boxes[4] < 0 ? 0 : s->boxes[4] > 100 ? 100 : s->boxes[4]);
    switch (ViewCode(s)) {
    case UFILL_VIEW_PANTONE:
        if (c->model == COLOR_MODEL_PANTONE) SetInt16At(c, 2, tint);
        break;
    case UFILL_VIEW_HEXACHROME:
        if (c->model == COLOR_MODEL_HEXACHROME) SetInt16At(c, 2, tint);
        break;
    case UFILL_VIEW_USERINKS:
        if (c->model == COLOR_MODEL_USERINK) c->c[3] = uint8_t(tint);
        if (c->model == COLOR_MODEL_USERINK_INDEX) c->c[2] = uint8_t(tint);
        break;
    default:
        return;
    }
    // The boxes behind the tint follow the tinted ink.
    ColorSpec percent;
    // The four boxes behind the tint take the tinted ink as percent CMYK; they are not written to
    // the screen here.
    if (ColorConvertForContext(s->context, &percent, COLOR_MODEL_CMYK, c))
        for (int i = 0; i < 4; ++i) s->boxes[i] = percent.c[i];
}

// Brings the colour in line with what changed, named by id. It then pushes the colour to the new
// swatch, the values panel, the colour control and the mixing area, skipping whichever of the last
// two reported it so that control is not handed back its own colour.
void ApplyBoxes(CDGState* s, int id)
{
    const int code = ViewCode(s);
    const bool box = id == 20 || id == 22 || id == 24 || id == 26 || id == 28;
    if (box) {
        // Every visible box is read and kept to tenths: the value is scaled by ten, passed through
        // UfRound and divided back. Because the colour then comes from the boxes, SetNumboxes must
        // not overwrite them.
        for (int i = 0; i < 5; ++i)
            if (IsWindowVisible(Item(s, kBoxIds[i])))
                s->boxes[i] = UfRound(NumboxGetValue(s->dialog, kBoxIds[i], kUnitNumber) * 10) / 10;
        s->boxesAreSource = 1;
    } else if (id == UFILL_ID_SLIDER) {
        s->blend = SliderGetValue(s->dialog, UFILL_ID_SLIDER);
        s->boxesAreSource = 1;
    } else {
        s->boxesAreSource = 0;
        // In the spot and user-ink views the tint box is read for every source except the strip,
        // so a newly chosen ink keeps the tint typed in.
        if ((code == UFILL_VIEW_PANTONE || code == UFILL_VIEW_USERINKS) && id != UFILL_ID_STRIP) {
            s->boxes[4] = UfRound(NumboxGetValue(s->dialog, UFILL_ID_TINT, kUnitNumber) * 10) / 10;
            s->boxesAreSource = 1;
        }
    }
    // A strip selection has already set the colour. Otherwise the colour is rebuilt from the
    // boxes, except in the registration view, where the built colour is dropped. When an ink
    // view's boxes build no colour, only the tint is applied, and not for a colour picked from the
    // mixing area.
    if (id != UFILL_ID_STRIP) {
        ColorSpec built;
        if (UfColourFromBoxes(code, g_blendKind, s->boxes, &built)) {
            if (code != UFILL_VIEW_REGISTRATION) *s->colour = built;
        } else if ((code == UFILL_VIEW_PANTONE || code == UFILL_VIEW_HEXACHROME || code == UFILL_VIEW_USERINKS) &&
                   id != PAINTAREA_PICKED) {
            ApplyTint(s);
        }
        // The mixing area takes the complement of the slider, so a slider at 30 sends 70.
        if (code == UFILL_VIEW_MIXING_AREA || code == UFILL_VIEW_BLEND)
            SendDlgItemMessageA(s->dialog, UFILL_ID_PAINT_AREA, PAINTAREA_SET_BLEND, WPARAM(100 - int(s->blend)), 0);
    }
    DrawSwatch(s, UFILL_ID_NEW);
    UpdatePanel(s);
    if (id != UFILL_ID_CONTROL) ColorCtrlSetColor(s->dialog, UFILL_ID_CONTROL, s->colour, 1, s->boxesAreSource);
    if (id != UFILL_ID_PAINT_AREA) PaintAreaSetColor(s->dialog, UFILL_ID_PAINT_AREA, s->colour);
}

// ---- views ----

void LayoutBlend(CDGState* s, int sizeIndex)
{
    // Sizes the blend grid as a square inside the control frame less a 20-pixel margin and the
    // auto-blend button's height, with the corner drop-downs just outside its corners. With a
    // 300-pixel side, 20-pixel corners and 8 rows, b = ((300 - 40) / 8) * 8 / 2 = 128, so the span
    // of 256 is a whole number of 32-pixel rows. A size with no rows leaves everything in place.
    const int rows = int(SendMessageA(s->control, COLORCTRL_GRID_ROWS, WPARAM(sizeIndex), 0));
    if (rows <= 0) return;
    RECT area = ClientRectOf(s->dialog, Item(s, UFILL_ID_CONTROL_FRAME));
    InflateRect(&area, -20, -20);
    const RECT autoBlend = ClientRectOf(s->dialog, Item(s, UFILL_ID_AUTO_BLEND));
    const RECT corner = ClientRectOf(s->dialog, Item(s, 47));
    const int w = corner.right - corner.left, h = corner.bottom - corner.top;
    int side = (area.bottom - area.top) - (autoBlend.bottom - autoBlend.top);
    if (side > area.right - area.left) side = area.right - area.left;
    const int b = ((side - 2 * h) / rows) * rows / 2;
    const int cx = area.left + (area.right - area.left) / 2, cy = area.top + side / 2;
    RECT square = {cx - b, cy - b, cx + b + 1, cy + b + 1};
    MoveWindow(s->control, square.left, square.top - 6, square.right - square.left + 1,
               square.bottom - square.top + 1, TRUE);
    // Items 47 and 48 sit below the left and right corners, and 45 and 46 above them. This matches
    // the corner numbers id - 44 used in DropOnCorner.
    MoveWindow(Item(s, 47), square.left - w, square.bottom + 1, w, h, TRUE);
    MoveWindow(Item(s, 48), square.right + 1, square.bottom + 1, w, h, TRUE);
    MoveWindow(Item(s, 45), square.left - w, square.top - h, w, h, TRUE);
    MoveWindow(Item(s, 46), square.right + 1, square.top - h, w, h, TRUE);
    // The home rectangle keeps the same 6-pixel upward offset the window was moved by.
    if (ColorCtrlState* cs = ColorCtrlStateOf(s->control)) {
        cs->homeRect[0] = square.left;
        cs->homeRect[1] = square.top - 6;
        cs->homeRect[2] = square.right + 1;
        cs->homeRect[3] = square.bottom - 5;
    }
    ColorCtrlSetBounds(s->control, &square);
}

void LayoutView(CDGState* s, int applyColour)
{
    // The control's view follows from the view code and the wheels. A strip view gets a copy of
    // the custom strip's description, retargeted to the view's palette type, with sizes left to
    // the control, names shown per g_showNames and nothing selected.
    const int code = ViewCode(s);
    const UfViewInfo info = UfViewInfoOf(code);
    s->controlView = UfControlView(code, &s->wheels);
    StripDesc desc = s->stripDesc;
    const void* description = nullptr;
    if (s->controlView == COLORCTRL_VIEW_STRIP) {
        desc.palette = s->context;
        desc.type = info.paletteType;
        desc.columns = desc.rows = 0;
        desc.names = g_showNames;
        desc.selection = -1;
        desc.firstEntry = -1;
        description = &desc;
    }
    if (s->controlView == COLORCTRL_VIEW_BLEND_GRID) {
        LayoutBlend(s, int(SendMessageA(s->control, COLORCTRL_GET_GRID_SIZE, 0, 0)));
    } else {
        // Other views fill the space from just right of the combo box to the group box's right
        // edge (2 pixels short unless a strip) and from the options button's top to the name box's
        // bottom, inset by 2. The bounds are in the control's own coordinates.
        const RECT combo = ClientRectOf(s->dialog, Item(s, UFILL_ID_COMBO));
        const RECT more = ClientRectOf(s->dialog, Item(s, UFILL_ID_COLOR_OPTIONS));
        const RECT group = ClientRectOf(s->dialog, Item(s, UFILL_ID_GROUP));
        const RECT name = ClientRectOf(s->dialog, Item(s, UFILL_ID_NAME));
        RECT r = {combo.right + 5, more.top, group.right - (s->controlView == COLORCTRL_VIEW_STRIP ? 0 : 2),
                  name.bottom};
        InflateRect(&r, -2, -2);
        MoveWindow(s->control, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
        if (ColorCtrlState* cs = ColorCtrlStateOf(s->control)) {
            cs->homeRect[0] = r.left;
            cs->homeRect[1] = r.top;
            cs->homeRect[2] = r.right;
            cs->homeRect[3] = r.bottom;
        }
        RECT bounds = {0, 0, r.right - r.left, r.bottom - r.top};
        ColorCtrlSetBounds(s->control, &bounds);
    }
    ColorCtrlSetView(s->dialog, UFILL_ID_CONTROL, s->controlView, description, info.kind);
    // With applyColour, the control is handed the colour first. Only then is s->colour converted
    // to the view's kept model, when the view has one. The Pantone view also loads the spot
    // catalogue.
    if (applyColour) {
        ColorCtrlSetColor(s->dialog, UFILL_ID_CONTROL, s->colour, 1, 1);
        if (info.keepModel > 0) {
            ColorSpec converted;
            if (ColorConvertForContext(s->context, &converted, info.keepModel, s->colour)) *s->colour = converted;
        }
    }
    if (code == UFILL_VIEW_PANTONE) PaletteLoad(s->context, COLOR_SOURCE_PANTONE_SPOT, nullptr);
}

void ShowView(CDGState* s)
{
    // Lays out the control with the colour, then sets up the boxes, values and name. Codes 9, 18
    // and 28 and up stop after the layout, and the registration view hides the search and the
    // options button.
    LayoutView(s, 1);
    Show(s, UFILL_ID_COLOR_OPTIONS, true);
    const int code = ViewCode(s);
    if (code == UFILL_VIEW_REGISTRATION) {
        for (int id : {UFILL_ID_SEARCH_LABEL, UFILL_ID_SEARCH, UFILL_ID_COLOR_OPTIONS}) Show(s, id, false);
    } else if (code == 9 || code == 18 || code >= 28) {
        return;
    } else {
        Show(s, UFILL_ID_SEARCH_LABEL, true);
        Show(s, UFILL_ID_SEARCH, true);
    }
    SetupBoxes(s);
    SetNumboxes(s);
    NameFromView(s, code);
}

void FillCombo(CDGState* s, int list)
{
    // Fills the combo box from one of three lists and selects the current entry: the view code for
    // models and palettes, the blend kind for mixers. A view code of 0 is first replaced by the
    // stored model when the palette list is filled. When nothing matches, the first entry is
    // selected, and for the models list the view code also becomes that first code.
    HWND combo = Item(s, UFILL_ID_COMBO);
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    const int* codes = nullptr;
    int n = 0;
    const int cms = !s->noCms;
    if (list == UFILL_LIST_MODELS) n = UfModelList(cms, &codes);
    else if (list == UFILL_LIST_PALETTES) n = UfPaletteList(cms, &codes);
    else n = UfBlendKinds(&codes);
    int code = ViewCode(s);
    if (list == UFILL_LIST_PALETTES && code == 0) {
        code = StoredColorModel(s->context);
        SetViewCode(s, code);
    }
    int selected = -1;
    for (int i = 0; i < n; ++i) {
        const uint32_t text = list == UFILL_LIST_MIXERS ? UfBlendKindText(codes[i]) : UfViewInfoOf(codes[i]).comboText;
        char buffer[80] = "";
        // Each entry's text is cut to 79 characters.
        lstrcpynA(buffer, Text(text).c_str(), sizeof buffer);
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(buffer));
        if ((list == UFILL_LIST_MIXERS ? g_blendKind : code) == codes[i]) selected = i;
    }
    if (selected < 0) {
        selected = 0;
        if (list == UFILL_LIST_MODELS && n > 0) SetViewCode(s, codes[0]);
    }
    SendMessageA(combo, CB_SETCURSEL, WPARAM(selected), 0);
}

// The combo list a view code belongs to: codes 0–8, 21 and 22 are models, 19 and 20 are mixers,
// and every other code is a palette.
int ListOf(int code)
{
    if ((code >= 0 && code <= 8) || code == 21 || code == 22) return UFILL_LIST_MODELS;
    if (code == 19 || code == 20) return UFILL_LIST_MIXERS;
    return UFILL_LIST_PALETTES;
}

void SetComboLabel(CDGState* s, uint32_t text) { SetDlgItemTextA(s->dialog, UFILL_ID_COMBO_LABEL, Text(text).c_str()); }

void RepaintMode(CDGState* s, int id) { InvalidateRect(Item(s, id), nullptr, FALSE); }

void InvalidateArea(CDGState* s, bool erase)
{
    // Invalidates only the frame around the colour control; erase says whether its background is
    // erased as well.
    const RECT r = ClientRectOf(s->dialog, Item(s, UFILL_ID_CONTROL_FRAME));
    InvalidateRect(s->dialog, &r, erase ? TRUE : FALSE);
}

// The view codes whose selection erases the control frame as it is invalidated.
bool ErasingCode(int code) { return (code >= 10 && code <= 17) || code == 20 || (code >= 24 && code <= 27); }

// Selects the colour in the strip view when its palette holds it (inks looked up at tint 100).
void SelectInStrip(CDGState* s)
{
    // The palette is the high byte of the source unless the low byte names a palette other than
    // the user one. For example, a source of 0x0305 searches palette 5 when 5 is not the user
    // source, and palette 3 when it is. Inks are looked up at full tint, so a 40% spot ink selects
    // its own entry. Nothing is selected when no entry matches.
    ColorSpec look = *s->colour;
    int t = (look.source >> 8) & 0xFF;
    if (look.model == COLOR_MODEL_PANTONE) {
        SetInt16At(&look, 2, 100);
        t = COLOR_SOURCE_PANTONE_SPOT;
    } else if (look.model == COLOR_MODEL_HEXACHROME) {
        SetInt16At(&look, 2, 100);
        t = COLOR_SOURCE_HEXACHROME;
    } else if ((look.source & 0xFF) != COLOR_SOURCE_USER) {
        t = look.source & 0xFF;
    }
    const int at = PaletteFindColor(s->context, t, &look, nullptr);
    if (at >= 0) SendMessageA(s->control, COLORCTRL_SELECT_ENTRY, WPARAM(at), 0);
}

void SelectInCustom(CDGState* s, bool announce)
{
    // Selects the colour's entry in the custom strip. With announce, the dialog is told at once
    // that the strip changed, so ColourChanged takes the strip entry's colour, name and index as
    // the current ones.
    const int at = PaletteFindColor(s->context, COLOR_SOURCE_USER, s->colour, nullptr);
    if (at < 0) return;
    SendMessageA(s->strip, COLORCTRL_SELECT_ENTRY, WPARAM(at), 0);
    if (announce) SendMessageA(s->dialog, COLORCTRL_NOTIFY, UFILL_ID_STRIP, 0);
}

void SelectGridCell(CDGState* s)
{
    const LRESULT cell = SendMessageA(s->control, COLORCTRL_FIND_CELL, 0, reinterpret_cast<LPARAM>(s->colour));
    if (cell >= 0) SendMessageA(s->control, COLORCTRL_SELECT_CELL, WPARAM(cell), 0);
}

void SetBlendKind(CDGState* s, int kind)
{
    // The control learns the new kind before g_blendKind changes, and ShowView then lays out with
    // it. The mixing area gets a separate pixel type for CMYK blends.
    SendMessageA(s->control, COLORCTRL_SET_BLEND_KIND, WPARAM(kind), 0);
    g_blendKind = kind;
    ShowView(s);
    PaintAreaSetPixelType(s->dialog, UFILL_ID_PAINT_AREA, kind == COLOR_MODEL_CMYK ? 3 : 1);
}

void ComboChanged(CDGState* s)
{
    // The combo index is mapped back through the same list function FillCombo used, so both see
    // the same order. An index past the list's end is ignored.
    const LRESULT at = SendDlgItemMessageA(s->dialog, UFILL_ID_COMBO, CB_GETCURSEL, 0, 0);
    if (at == CB_ERR) return;
    const int* codes = nullptr;
    const int cms = !s->noCms;
    if (s->modeButton == UFILL_ID_MODELS) {
        const int n = UfModelList(cms, &codes);
        if (at >= n) return;
        SetViewCode(s, codes[at]);
        s->lastModelView = codes[at];
    } else if (s->modeButton == UFILL_ID_PALETTES) {
        const int n = UfPaletteList(cms, &codes);
        if (at >= n) return;
        SetViewCode(s, codes[at]);
        s->lastPaletteView = codes[at];
    } else {
        const int n = UfBlendKinds(&codes);
        if (at >= n) return;
        SetBlendKind(s, codes[at]);
        EnableWindow(Item(s, UFILL_ID_SLIDER), s->paintMode == PAINTAREA_MODE_PAINT);
    }
    // After the switch the boxes are rewritten from the colour. In strip and blend-grid views the
    // current colour is selected and reported as if the control had changed. The custom strip is
    // then searched and, on a hit, takes over through the same report.
    s->boxesAreSource = 0;
    const int code = ViewCode(s);
    UfBalanceWheels(&s->wheels, code);
    InvalidateArea(s, ErasingCode(code));
    ShowView(s);
    if (s->controlView == COLORCTRL_VIEW_STRIP) {
        SelectInStrip(s);
        SendMessageA(s->dialog, COLORCTRL_NOTIFY, UFILL_ID_CONTROL, 0);
    } else if (s->controlView == COLORCTRL_VIEW_BLEND_GRID) {
        SelectGridCell(s);
        SendMessageA(s->dialog, COLORCTRL_NOTIFY, UFILL_ID_CONTROL, 0);
    }
    SelectInCustom(s, true);
}

void PressMode(CDGState* s, int id)
{
    // Pressing the current button does nothing. The old and new buttons are repainted so only the
    // new one looks pressed. Each branch restores that mode's last view, fills the combo box and
    // lays out the view before selecting the colour.
    if (id == s->modeButton) return;
    const int old = s->modeButton;
    s->modeButton = id;
    RepaintMode(s, old);
    RepaintMode(s, id);
    switch (id) {
    case UFILL_ID_MODELS:
        SetViewCode(s, s->lastModelView);
        UfBalanceWheels(&s->wheels, ViewCode(s));
        FillCombo(s, UFILL_LIST_MODELS);
        s->lastModelView = ViewCode(s);
        SetComboLabel(s, UFILL_IDS_MODEL_LABEL);
        s->boxesAreSource = 0;
        InvalidateArea(s, ViewCode(s) == UFILL_VIEW_UNIFORM);
        ShowView(s);
        SelectInCustom(s, true);
        break;
    case UFILL_ID_PALETTES: {
        SetViewCode(s, s->lastPaletteView);
        UfBalanceWheels(&s->wheels, ViewCode(s));
        FillCombo(s, UFILL_LIST_PALETTES);
        s->lastPaletteView = ViewCode(s);
        SetComboLabel(s, UFILL_IDS_TYPE_LABEL);
        InvalidateArea(s, true);
        ShowView(s);
        const ColorSpec* c = s->colour;
        // The palette a colour came from is the low byte of its source, or the high byte when the
        // low byte is the user source. Only colours from another palette are selected in the
        // strip.
        const int type = (c->source & 0xFF) == COLOR_SOURCE_USER ? (c->source >> 8) & 0xFF : c->source & 0xFF;
        if (type != COLOR_SOURCE_USER) SelectInStrip(s);
        SendMessageA(s->dialog, COLORCTRL_NOTIFY, UFILL_ID_CONTROL, 0);
        SelectInCustom(s, true);
        break;
    }
    case UFILL_ID_BLENDER:
    case UFILL_ID_MIXER:
        // The blender and the mixer share the blend kind. Both views get it, and only the mixer's
        // paint area changes pixel type.
        SetViewCode(s, id == UFILL_ID_BLENDER ? int(UFILL_VIEW_BLEND) : int(UFILL_VIEW_MIXING_AREA));
        UfBalanceWheels(&s->wheels, ViewCode(s));
        SendMessageA(s->control, COLORCTRL_SET_BLEND_KIND, WPARAM(g_blendKind), 0);
        if (id == UFILL_ID_MIXER)
            PaintAreaSetPixelType(s->dialog, UFILL_ID_PAINT_AREA, g_blendKind == COLOR_MODEL_CMYK ? 3 : 1);
        FillCombo(s, UFILL_LIST_MIXERS);
        SetComboLabel(s, UFILL_IDS_MIXER_LABEL);
        InvalidateArea(s, true);
        ShowView(s);
        if (id == UFILL_ID_BLENDER) {
            SelectGridCell(s);
            SendMessageA(s->dialog, COLORCTRL_NOTIFY, UFILL_ID_CONTROL, 0);
        } else {
            SelectInCustom(s, true);
            RedrawWindow(Item(s, UFILL_ID_SLIDER), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        }
        break;
    default:
        break;
    }
}

// A colour reported by the colour control from a view other than the one shown (2065).
void ColourFromOtherView(CDGState* s, const ColorSpec* colour)
{
    // Only the Models and Palettes modes follow such a colour. The colour is adopted in every
    // case, but the view changes only when the reported view code differs from the mode's last
    // one. The mode button also switches when a palette code comes in Models mode or a model code
    // in Palettes mode.
    if (s->modeButton != UFILL_ID_MODELS && s->modeButton != UFILL_ID_PALETTES) return;
    const int code = UfViewFromReported(colour, !s->noCms, StoredColorModel(s->context));
    // Lays out without handing the colour to the control, which reported it. The boxes are then
    // rebuilt, with the options and search items shown except in the registration view.
    auto relayout = [s]() {
        s->boxesAreSource = 0;
        InvalidateArea(s, ErasingCode(ViewCode(s)));
        LayoutView(s, 0);
        Show(s, UFILL_ID_COLOR_OPTIONS, ViewCode(s) != UFILL_VIEW_REGISTRATION);
        Show(s, UFILL_ID_SEARCH_LABEL, ViewCode(s) != UFILL_VIEW_REGISTRATION);
        Show(s, UFILL_ID_SEARCH, ViewCode(s) != UFILL_VIEW_REGISTRATION);
        SetupBoxes(s);
    };
    *s->colour = *colour;
    if (s->modeButton == UFILL_ID_MODELS) {
        if (code == s->lastModelView) return;
        SetViewCode(s, code);
        UfBalanceWheels(&s->wheels, code);
        if (UfIsModelCode(code)) {
            s->lastModelView = code;
            FillCombo(s, UFILL_LIST_MODELS);
            relayout();
        } else if (UfIsPaletteCode(code)) {
            s->modeButton = UFILL_ID_PALETTES;
            RepaintMode(s, UFILL_ID_MODELS);
            RepaintMode(s, UFILL_ID_PALETTES);
            s->lastPaletteView = code;
            FillCombo(s, UFILL_LIST_PALETTES);
            SetComboLabel(s, UFILL_IDS_TYPE_LABEL);
            relayout();
            SelectInStrip(s);
        }
        return;
    }
    if (code == s->lastPaletteView) {
        SelectInStrip(s);
        return;
    }
    SetViewCode(s, code);
    UfBalanceWheels(&s->wheels, code);
    if (UfIsModelCode(code)) {
        s->modeButton = UFILL_ID_MODELS;
        RepaintMode(s, UFILL_ID_PALETTES);
        RepaintMode(s, UFILL_ID_MODELS);
        s->lastModelView = code;
        FillCombo(s, UFILL_LIST_MODELS);
        SetComboLabel(s, UFILL_IDS_MODEL_LABEL);
        relayout();
    } else if (UfIsPaletteCode(code)) {
        FillCombo(s, UFILL_LIST_PALETTES);
        s->lastPaletteView = code;
        relayout();
        SelectInStrip(s);
    }
}

bool SameInk(const ColorSpec* a, const ColorSpec* b)
{
    // Compares the model and the ink index only; the tint in bytes 2–3 is ignored.
    return a->model == b->model && Int16At(a, 0) == Int16At(b, 0);
}

// Runs when the custom strip, the printable swatch or the colour control reports a colour. Each
// path sets s->colour, then calls SetNumboxes and ApplyBoxes with the source's id. At the end the
// tint items are enabled whenever the view and the colour are the same kind of ink.
void ColourChanged(CDGState* s, int id)
{
    const int code = ViewCode(s);
    if (id == UFILL_ID_STRIP) {
        PaletteEntry e = {};
        SendMessageA(s->strip, COLORCTRL_GET_SELECTED, 0, reinterpret_cast<LPARAM>(&e));
        // A selection without a model keeps the current colour, but its name is taken either way.
        if (e.color.model) *s->colour = e.color;
        lstrcpynA(s->name, e.name, sizeof s->name);
        s->customIndex = int32_t(SendMessageA(s->strip, COLORCTRL_GET_SELECTION, 0, 0));
        SetName(s, s->name);
        SetNumboxes(s);
        ApplyBoxes(s, UFILL_ID_STRIP);
    } else if (id == UFILL_ID_PRINTABLE) {
        *s->colour = s->printable;
        SetNumboxes(s);
        ApplyBoxes(s, UFILL_ID_PRINTABLE);
        Show(s, UFILL_ID_PRINTABLE, false);
    } else if (id == UFILL_ID_CONTROL) {
        POINT p;
        RECT strip;
        GetCursorPos(&p);
        GetWindowRect(s->strip, &strip);
        // A report that arrives while the left button is held over the strip is ignored.
        if (PtInRect(&strip, p) && GetAsyncKeyState(VK_LBUTTON) < 0) return;   // dragged onto the strip
        if (s->controlView == COLORCTRL_VIEW_STRIP) {
            PaletteEntry e = {};
            SendMessageA(s->control, COLORCTRL_GET_SELECTED, 0, reinterpret_cast<LPARAM>(&e));
            if (e.color.model) {
                const ColorSpec* c = s->colour;
                // Choosing the same ink again keeps the current colour and therefore its tint; a
                // different ink replaces the colour.
                const bool keepTint = (c->model == COLOR_MODEL_PANTONE || c->model == COLOR_MODEL_HEXACHROME ||
                                       c->model == COLOR_MODEL_USERINK_INDEX) && SameInk(c, &e.color);
                if (!keepTint) *s->colour = e.color;
                lstrcpynA(s->name, e.name, sizeof s->name);
                SetName(s, s->name);
            }
        } else if (s->controlView != COLORCTRL_VIEW_SLOTS) {
            const ColorSpec before = *s->colour;
            SendMessageA(s->control, COLORCTRL_GET_COLOR, 0, reinterpret_cast<LPARAM>(s->colour));
            // A model view drawn on another model's wheel (RGB on the HSB wheel) gets the wheel's
            // model back. When that is only the colour the control was given, the colour stays as
            // it was (so its name is found again); a new colour is kept in the view's own model.
            const int keep = UfViewInfoOf(code).keepModel;
            if (UfIsModelCode(code) && keep > 0 && s->colour->model != keep) {
                ColorSpec echo, own;
                if (ColorConvertForContext(s->context, &echo, s->colour->model, &before) &&
                    ColorEqual(&echo, s->colour))
                    *s->colour = before;
                else if (ColorConvertForContext(s->context, &own, keep, s->colour))
                    *s->colour = own;
            }
            // The name is then looked up again for the changed colour.
            if (!s->searchRunning) s->name[0] = 0;
            NameFromView(s, code);
        }
        SetNumboxes(s);
        ApplyBoxes(s, UFILL_ID_CONTROL);
    }
    const ColorSpec* c = s->colour;
    const bool tint = (code == UFILL_VIEW_PANTONE && c->model == COLOR_MODEL_PANTONE) ||
                      (code == UFILL_VIEW_HEXACHROME && c->model == COLOR_MODEL_HEXACHROME) ||
                      (code == UFILL_VIEW_USERINKS &&
                       (c->model == COLOR_MODEL_USERINK || c->model == COLOR_MODEL_USERINK_INDEX));
    if (tint)
        for (int item : {int(UFILL_ID_TINT), int(UFILL_ID_TINT) + 1, int(UFILL_ID_TINT_PERCENT)}) EnableWindow(Item(s, item), TRUE);
}

// Drops arrive in screen coordinates and are matched against the window rectangles of the four
// corner drop-downs. The first hit sets that grid corner (id - 44, so 45 is corner 1) and its
// drop-down to the current colour.
void DropOnCorner(CDGState* s, int x, int y)
{
    const POINT p = {x, y};
    for (int id = 45; id <= 48; ++id) {
        RECT r;
        GetWindowRect(Item(s, id), &r);
        if (!PtInRect(&r, p)) continue;
        SendMessageA(s->control, COLORCTRL_SET_CORNER, WPARAM(id - 44), reinterpret_cast<LPARAM>(s->colour));
        ColorDropDownSetColor(s->dialog, id, s->colour);
        return;
    }
}

// ---- help ----

void Help(CDGState* s, HWND window, POINT point)
{
    // Copies the stored pairs of item id and help topic up to their 0, 0 end and ends the copy the
    // same way, so two entries can be changed without touching the stored table. The control's
    // topic follows the view, and the swatch frame's topic depends on whether the point lies on
    // the reference swatch.
    const uint32_t* stored = HelpTableLoad(Instance(), UFILL_DIALOG);
    if (!stored) return;
    std::vector<uint32_t> table;
    for (const uint32_t* p = stored; p[0] || p[1]; p += 2) {
        table.push_back(p[0]);
        table.push_back(p[1]);
    }
    table.push_back(0);
    table.push_back(0);
    RECT reference;
    GetWindowRect(Item(s, UFILL_ID_REFERENCE), &reference);
    for (size_t i = 0; i + 1 < table.size(); i += 2) {
        if (table[i] == UFILL_ID_CONTROL) table[i + 1] = UfControlHelp(ViewCode(s));
        if (table[i] == UFILL_ID_SWATCH_FRAME)
            table[i + 1] = 0x38000000u | (PtInRect(&reference, point) ? 0x03FC : 0x03FD);
    }
    // Help asked for on the dialog itself, on no window, or on a window that is not a direct child
    // opens the dialog's topic. A direct child gets its topic from the table.
    if (!window || window == s->dialog || GetParent(window) != s->dialog)
        HelpShowTopic(s->helpFile, s->dialog, UFILL_DIALOG);
    else
        HelpWithTable(s->helpFile, window, table.data());
}

// ---- drawing of the owner-drawn buttons ----

void DrawButton(CDGState* s, const DRAWITEMSTRUCT* d)
{
    // A GDI cache is made and destroyed on each draw. Buttons not listed below draw nothing.
    GdiCache* cache = GdiCacheCreate(Instance());
    const bool pressed = (d->itemState & ODS_SELECTED) != 0;
    uint32_t face = 0;
    switch (d->CtlID) {
    case UFILL_ID_MODELS:
    case UFILL_ID_PALETTES:
    case UFILL_ID_BLENDER:
    case UFILL_ID_MIXER: {
        // The mode buttons draw from one bitmap, 16 pixels per button in kModeButtons order, and
        // look pressed while held or while theirs is the current mode. A held button invalidates
        // itself. Drawing any other button repaints the current mode's button.
        int at = 0;
        for (int i = 0; i < 4; ++i)
            if (kModeButtons[i] == int(d->CtlID)) at = i;
        if (pressed || int(d->CtlID) == s->modeButton) face |= kFacePressed;
        DrawBitmapButton(cache, d->hDC, &d->rcItem, UFILL_BITMAP_MODES, 16 * at, 0, 16, 16, face);
        if (pressed) InvalidateRect(d->hwndItem, nullptr, FALSE);
        else if (int(d->CtlID) != s->modeButton && s->modeButton) RepaintMode(s, s->modeButton);
        break;
    }
    case UFILL_ID_UPDATE_REFERENCE:
        // A press that is already drawn is not drawn again. The button's image is at x 156 in the
        // buttons bitmap.
        if (pressed && s->referencePressed) break;
        s->referencePressed = pressed;
        DrawBitmapButton(cache, d->hDC, &d->rcItem, UFILL_BITMAP_BUTTONS, 156, 0, 12, 12, pressed ? uint32_t(kFacePressed) : 0u);
        break;
    case UFILL_ID_PAINT:
    case UFILL_ID_PICK: {
        // Drawing the press of Paint or Pick is what switches the mixing area's mode. The other
        // button is invalidated so it pops up, and the slider is usable only while painting.
        const int mode = d->CtlID == UFILL_ID_PAINT ? PAINTAREA_MODE_PAINT : PAINTAREA_MODE_PICK;
        if (pressed && d->itemAction == ODA_SELECT && s->paintMode != mode) {
            s->paintMode = mode;
            PaintAreaSetMode(s->dialog, UFILL_ID_PAINT_AREA, mode);
            InvalidateRect(Item(s, d->CtlID == UFILL_ID_PAINT ? int(UFILL_ID_PICK) : int(UFILL_ID_PAINT)), nullptr, FALSE);
            EnableWindow(Item(s, UFILL_ID_SLIDER), mode == PAINTAREA_MODE_PAINT);
        }
        if (pressed || s->paintMode == mode) face |= kFacePressed;
        DrawBitmapButton(cache, d->hDC, &d->rcItem, UFILL_BITMAP_PAINT_PICK, d->CtlID == UFILL_ID_PAINT ? 23 : 0, 0,
                         23, 23, face);
        break;
    }
    default:
        break;
    }
    GdiCacheDestroy(cache);
}

// ---- tooltips ----

const struct {
    // Pairs of an item id and the string shown as that item's tip.
    int id;
    uint32_t text;
} kTips[] = {{53, 14714}, {54, 14715}, {55, 14716}, {60, 14717}, {74, 14718},
             {75, 14719}, {78, 14648}, {79, 14649}, {66, 14720}, {67, 14721}};

// One tooltip window serves the dialog. Each listed item that exists is added as a subclassed tool
// keyed by its window handle, and its text is asked for when the tip is shown.
void MakeTooltips(CDGState* s)
{
    s->tooltip = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                                 10, 10, s->dialog, nullptr, Instance(), nullptr);
    if (!s->tooltip) return;
    for (const auto& tip : kTips) {
        HWND item = Item(s, tip.id);
        if (!item) continue;
        TOOLINFOA info = {};
        info.cbSize = sizeof info;
        info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        info.hwnd = s->dialog;
        info.uId = reinterpret_cast<UINT_PTR>(item);
        GetClientRect(item, &info.rect);
        info.hinst = Instance();
        info.lpszText = LPSTR_TEXTCALLBACKA;
        SendMessageA(s->tooltip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info));
    }
}

BOOL TooltipText(NMHDR* header)
{
    // Any TTN_NEEDTEXTA is answered TRUE. When the tool is keyed by window handle, the id is the
    // item's control id. Ids not in kTips leave szText untouched, and copied tips are cut to the
    // size of szText.
    if (header->code != TTN_NEEDTEXTA) return FALSE;
    auto* need = reinterpret_cast<NMTTDISPINFOA*>(header);
    const int id = (need->uFlags & TTF_IDISHWND) ? GetDlgCtrlID(reinterpret_cast<HWND>(header->idFrom))
                                                 : int(header->idFrom);
    for (const auto& tip : kTips)
        if (tip.id == id) lstrcpynA(need->szText, Text(tip.text).c_str(), sizeof need->szText);
    return TRUE;
}

// ---- start and end ----

void ModeFromControlView(CDGState* s)
{
    // Picks the mode button from the control's view. A strip means Palettes, mixer slots mean
    // Mixer, the blend grid means Blender, and views 1–20 other than 8, 11, 15 and 17 mean Models.
    // Any other view leaves the mode button at 0 and the last views unset.
    int button = 0;
    uint32_t label = 0;
    switch (s->controlView) {
    case COLORCTRL_VIEW_STRIP: button = UFILL_ID_PALETTES; label = UFILL_IDS_TYPE_LABEL; break;
    case COLORCTRL_VIEW_MIXER_SLOTS: button = UFILL_ID_MIXER; label = UFILL_IDS_MIXER_LABEL; break;
    case COLORCTRL_VIEW_BLEND_GRID: button = UFILL_ID_BLENDER; label = UFILL_IDS_MIXER_LABEL; break;
    case 8: case 11: case 15: case 17: break;
    default:
        if (s->controlView >= 1 && s->controlView <= 20) {
            button = UFILL_ID_MODELS;
            label = UFILL_IDS_MODEL_LABEL;
        }
        break;
    }
    if (!button) return;
    s->modeButton = button;
    SetComboLabel(s, label);
    s->lastModelView = ViewCode(s);
    // Outside a strip view, the last palette view is the first code of the palette list. A last
    // model view that is neither a model nor the registration view becomes CMY.
    if (s->controlView == COLORCTRL_VIEW_STRIP) {
        s->lastPaletteView = ViewCode(s);
    } else {
        const int* codes = nullptr;
        UfPaletteList(!s->noCms, &codes);
        s->lastPaletteView = codes[0];
    }
    if (!UfIsModelCode(s->lastModelView) && s->lastModelView != UFILL_VIEW_REGISTRATION)
        s->lastModelView = UFILL_VIEW_CMY;
}

// The mixing area's canvas is "pntarea.bmp" in the custom folder; a folder too long for the name
// leaves the stored path as it was rather than naming a cut-off file.
void StorePaintAreaPath(ColourContext* ctx)
{
    char path[MAX_PATH];
    // A separator is added only after a non-empty folder that lacks one. For example, "C:\Custom"
    // gives "C:\Custom\pntarea.bmp", and an empty folder gives "pntarea.bmp".
    const size_t n = strlen(ctx->customDir);
    const int written = snprintf(path, sizeof path, "%s%spntarea.bmp", ctx->customDir,
                                 n && ctx->customDir[n - 1] != '\\' ? "\\" : "");
    if (written > 0 && size_t(written) < sizeof path) ColourContextStorePaintArea(ctx, path);
}

void SetUpMixingArea(CDGState* s)
{
    // The mixing area starts in Pick mode with the slider disabled, and both the Paint and Pick
    // buttons are redrawn to show that.
    ColourContext* ctx = s->context;
    StorePaintAreaPath(ctx);
    if (s->nested) {
        // The outer dialog's mixing area keeps drawing on its canvas: this one loads its own.
        s->outerCanvas = ctx->paintAreaImage;
        ctx->paintAreaImage = nullptr;
    }
    PaintAreaSetup(s->dialog, UFILL_ID_PAINT_AREA, Instance(), ctx, 0);
    PaintAreaSetMode(s->dialog, UFILL_ID_PAINT_AREA, PAINTAREA_MODE_PICK);
    s->paintMode = PAINTAREA_MODE_PICK;
    InvalidateRect(Item(s, UFILL_ID_PAINT), nullptr, FALSE);
    InvalidateRect(Item(s, UFILL_ID_PICK), nullptr, FALSE);
    EnableWindow(Item(s, UFILL_ID_SLIDER), FALSE);
    PaintAreaSetColor(s->dialog, UFILL_ID_PAINT_AREA, s->colour);
}

// Called on both OK and Cancel, so the canvas is saved either way.
void SaveMixingArea(CDGState* s)
{
    ColourContext* ctx = s->context;
    StorePaintAreaPath(ctx);
    MixingAreaSave(ctx, s->dialog, 0);
}

void OpenInstrument(CDGState* s)
{
    // Instrument notices reach the dialog once the Colortron II's driver knows the context's window.
    if (s->context->owner) ColortronStart(s->dialog, s->context->owner, 0);
    // Only -1 to 3 are taken as a device; anything else, a missing key included, means none. A
    // failed open clears both the device and the instrument, so Destroy has nothing to close and
    // stores -1.
    s->device = IniInt(s->context, "ColorimeterData", "DeviceId", "-1");
    if (s->device < -1 || s->device > 3) s->device = -1;
    if (s->device == -1) return;
    const int port = IniInt(s->context, "ColorimeterData", "Port", "-1");
    if (!InstrumentOpen(s->dialog, s->device, port, &s->instrument, 0) || !s->instrument) {
        s->instrument = nullptr;
        s->device = -1;
        return;
    }
    InstrumentStart(s->instrument);
}

// Sets up the dialog from the caller's record. The record is copied whole into the window data,
// the mixing area and instrument come last, and the parent is told the dialog is open, with its
// flags.
BOOL InitDialog(HWND dialog, const CDGState* param)
{
    CDGState* s = static_cast<CDGState*>(WindowDataAlloc(dialog, sizeof(CDGState)));
    if (!s || !param) {
        Fail(1000, 1177);
        // Without its state the dialog could not even be cancelled: it ends at once.
        EndDialog(dialog, 0);
        return TRUE;
    }
    // Marks that the state record exists. DialogProc reports a missing record as an error only
    // while this is set, and Destroy removes it before freeing the data.
    SetPropA(dialog, kStateProp, reinterpret_cast<HANDLE>(1));
    *s = *param;
    s->dialog = dialog;
    // The result record holds the starting fields from the start; Ok copies them again with the
    // final values.
    if (s->result) memcpy(s->result, s, offsetof(CDGState, result));
    ColourContext* ctx = s->context;

    MakeTooltips(s);
    // In style mode the incoming name goes into the plain name box and s->name is cleared, so the
    // style-name item shows only its prefix.
    if (s->styleMode) {
        SetDlgItemTextA(dialog, UFILL_ID_NAME, s->name);
        s->name[0] = 0;
    }
    SetName(s, s->name);
    AppGetHelpFile(s->helpFile, sizeof s->helpFile);
    SetDialogFont(dialog);

    lstrcpynA(s->palettePath, ctx->custom.path, sizeof s->palettePath);
    s->boxesAreSource = 0;
    s->gamutAlarm = 0;
    s->noCms = CmsAvailable() ? 0 : 1;
    SetWindowTextA(dialog, s->title ? s->title : Text(UFILL_IDS_SELECT_COLOR).c_str());
    Show(s, UFILL_ID_STYLE, s->styleMode != 0);
    Show(s, UFILL_ID_STYLE_NAME, s->styleMode != 0);
    Show(s, UFILL_ID_NAME_LABEL, s->styleMode == 0);
    // Limits the typed name to 31 characters, within the 33-byte name fields.
    SendDlgItemMessageA(dialog, UFILL_ID_NAME, EM_LIMITTEXT, 31, 0);

    // The engine and display are made once per context and kept for later dialogs.
    if (!ctx->display) {
        EngineInit();
        ctx->display = DisplayCreate();
    }
    s->control = Item(s, UFILL_ID_CONTROL);
    s->strip = Item(s, UFILL_ID_STRIP);
    ColorCtrlBind(ctx, dialog, 0, UFILL_ID_CONTROL, Instance(), ctx->display);
    ColorCtrlBind(ctx, dialog, 0, UFILL_ID_STRIP, Instance(), ctx->display);
    ColorCtrlSetSlot1(dialog, UFILL_ID_REFERENCE, &s->reference);
    ColorCtrlSetSlot2(dialog, UFILL_ID_NEW, s->colour);
    ColorCtrlSetSlot3(dialog, UFILL_ID_PRINTABLE, s->colour);

    ShowPaletteName(s);
    const int stored = StoredColorModel(ctx);
    // Without colour management, a Lab colour is turned into RGB before its view is chosen.
    if (s->noCms && (s->colour->model == COLOR_MODEL_LAB || s->colour->model == COLOR_MODEL_LAB255)) {
        ColorSpec rgb;
        if (ColorConvertForContext(ctx, &rgb, COLOR_MODEL_RGB255, s->colour)) *s->colour = rgb;
    }
    SetViewCode(s, UfViewFromColor(s->colour, !s->noCms, stored));

    // The wheels come from the ini file. A stashed value of -1 means no wheel is stashed, which Ok
    // relies on.
    s->wheels.wheel = IniInt(ctx, kSection, "ColorWheel", "3");
    s->wheels.cmykWheel = IniInt(ctx, kSection, "CMYKColorWheel", "5");
    s->wheels.stashed = -1;
    UfBalanceWheels(&s->wheels, ViewCode(s));

    FillCombo(s, ListOf(ViewCode(s)));
    SendMessageA(s->control, COLORCTRL_SET_GRID_SIZE, COLORCTRL_DEFAULT_GRID_SIZE, 0);
    SendMessageA(s->control, COLORCTRL_SET_BLEND_KIND, COLOR_MODEL_RGB255, 0);

    // The boxes start at 0 with a full tint, and the blend and slider start at the middle of
    // 0–100.
    memset(s->boxes, 0, sizeof s->boxes);
    s->boxes[4] = 100;
    s->blend = 50;
    for (int id : kBoxIds) {
        NumboxInit(dialog, id, 0x30, 0, 0, 0, nullptr);
        NumboxSetup(dialog, id, 0, id == UFILL_ID_TINT ? 100 : 255, id == UFILL_ID_TINT ? 100 : 0, nullptr,
                    kUnitNumber, 0, 1.0, kUnitNumber);
    }
    SliderSetup(dialog, UFILL_ID_SLIDER, 0, 100, 1, 50);

    // The four corner drop-downs, ids 45 to 48, start with the grid's corners 1 to 4.
    for (int i = 1; i <= 4; ++i) {
        ColorSpec corner = {};
        SendMessageA(s->control, COLORCTRL_GET_CORNER, WPARAM(i), reinterpret_cast<LPARAM>(&corner));
        ColorDropDownCreate(ctx, dialog, 44 + i, &corner, 0, 0);
    }
    SetDlgItemTextA(dialog, UFILL_ID_SEARCH, "");

    // ShowView must run before ModeFromControlView, which reads the control view that ShowView
    // sets.
    ShowView(s);
    ModeFromControlView(s);

    MoreBtnSetState(dialog, UFILL_ID_COLOR_OPTIONS, 0x34);
    MoreBtnSetState(dialog, UFILL_ID_PALETTE_OPTIONS, 0x34);
    s->paletteMenu = LoadMenuA(Instance(), MAKEINTRESOURCEA(UFILL_PALETTE_MENU));

    // The custom strip shows the user palette 22 columns by 3 rows, with nothing selected.
    memset(&s->stripDesc, 0, sizeof s->stripDesc);
    s->stripDesc.palette = ctx;
    s->stripDesc.type = COLOR_SOURCE_USER;
    s->stripDesc.columns = 22;
    s->stripDesc.rows = 3;
    s->stripDesc.selection = -1;
    s->stripDesc.firstEntry = -1;
    s->hexLoaded = HexCatalogueLoad();
    ColorCtrlSetView(dialog, UFILL_ID_STRIP, COLORCTRL_VIEW_STRIP, &s->stripDesc, 0);

    // The colour is selected in the view's strip and in the custom strip. A user colour whose
    // source has a nonzero high byte is also taken over from the custom strip, through a posted
    // report that runs once the dialog is up.
    if (s->controlView == COLORCTRL_VIEW_STRIP) SelectInStrip(s);
    const int at = PaletteFindColor(ctx, COLOR_SOURCE_USER, s->colour, nullptr);
    if (at >= 0) {
        SendMessageA(s->strip, COLORCTRL_SELECT_ENTRY, WPARAM(at), 0);
        if ((s->colour->source & 0xFF) == COLOR_SOURCE_USER && (s->colour->source >> 8))
            PostMessageA(dialog, COLORCTRL_NOTIFY, UFILL_ID_STRIP, 0);
    }

    SetUpMixingArea(s);
    OpenInstrument(s);

    DlgPositionRestore(reinterpret_cast<intptr_t>(ctx), dialog, UFILL_DIALOG);
    SendMessageA(GetParent(dialog), UFILL_PARENT_NOTICE, reinterpret_cast<WPARAM>(dialog), LPARAM(s->flags));
    return TRUE;
}

// The custom palette was edited and its file is a .pal or .ipl palette: discard the edits?
bool ConfirmPaletteDiscard(CDGState* s)
{
    PaletteSlot& slot = s->context->custom;
    // Unchanged palettes and .cpl files pass without asking. The question names the file and the
    // extensions. No leaves the dialog open. Yes reloads the file as whichever of .pal or .ipl it
    // validates as, and clears the modified mark either way.
    if (!slot.modified) return true;
    const char* dot = strrchr(slot.path, '.');
    const char* ext = dot ? dot + 1 : "";
    if (lstrcmpiA(ext, "cpl") == 0) return true;
    const bool pal = lstrcmpiA(ext, "pal") == 0;
    char text[1024];
    snprintf(text, sizeof text, Text(pal ? uint32_t(UFILL_IDS_DISCARD_PAL) : uint32_t(UFILL_IDS_DISCARD_OTHER)).c_str(), slot.path,
             pal ? "pal" : "ipl", "cpl");
    if (ControlsMessageBox(s->dialog, text, Text(UFILL_IDS_CAPTION).c_str(), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) !=
        IDYES)
        return false;
    char path[sizeof slot.path];
    lstrcpynA(path, slot.path, sizeof path);
    int reloaded = 0;
    if (PaletteFileValid(path, PALETTE_KIND_PAL)) reloaded = PaletteOpenAs(s->context, path, PALETTE_KIND_PAL);
    else if (PaletteFileValid(path, PALETTE_KIND_IPL)) reloaded = PaletteOpenAs(s->context, path, PALETTE_KIND_IPL);
    if (reloaded) PaletteNotifyChanged(s->context);
    slot.modified = 0;
    return true;
}

void Ok(CDGState* s)
{
    // If discarding is refused, the dialog stays open.
    if (!ConfirmPaletteDiscard(s)) return;
    ColorSpec* c = s->colour;
    if (!ColorValidate(c) && ViewCode(s) == UFILL_VIEW_PANTONE && c->model == COLOR_MODEL_PANTONE) {
        // An ink the catalogue does not hold: the ink of the entry selected in the strip.
        PaletteEntry e = {};
        SendMessageA(s->control, COLORCTRL_GET_SELECTED, 0, reinterpret_cast<LPARAM>(&e));
        if (e.color.model == COLOR_MODEL_PANTONE) SetInt16At(c, 0, Int16At(&e.color, 0));
    }
    // An empty name box gives an empty name.
    char name[33] = "";
    if (!ReadName(s, name)) name[0] = 0;
    lstrcpynA(s->name, name, sizeof s->name);
    // Skipped in style mode and when the custom palette already holds the colour under this name.
    // The colour's own palette is the low byte of its source, or the high byte for user colours.
    // The strip is told to add the colour only when that palette's name for it differs, ignoring
    // case.
    if (s->checkName && !s->styleMode &&
        PaletteFindColorByName(s->context, COLOR_SOURCE_USER, c, s->name) < 0) {
        // A name the colour's own palette does not give it: the colour goes into the custom
        // palette under that name.
        char own[PALETTE_NAME_MAX] = "";
        int t = c->source & 0xFF;
        if (t == COLOR_SOURCE_USER) t = (c->source >> 8) & 0xFF;
        if (t && t != COLOR_SOURCE_USER && PaletteFindColor(s->context, t, c, own) < 0) own[0] = 0;
        if (lstrcmpiA(own, s->name) != 0) SendMessageA(s->strip, COLORCTRL_APPEND_PARENT, 0, 0);
    }
    // In style mode the returned name is the plain name box's text, at most 31 characters.
    if (s->styleMode) GetDlgItemTextA(s->dialog, UFILL_ID_NAME, s->name, 32);
    IniWriteInt(s->context, kSection, "ColorModel", ViewCode(s));
    // A stashed wheel is swapped in before saving: the stash becomes the wheel and the current
    // wheel becomes the CMYK wheel. For example, wheel 3 with stash 5 saves 5 and 3.
    if (s->wheels.stashed != -1) {
        const int old = s->wheels.wheel;
        s->wheels.wheel = s->wheels.stashed;
        s->wheels.cmykWheel = old;
        s->wheels.stashed = -1;
    }
    IniWriteInt(s->context, kSection, "ColorWheel", s->wheels.wheel);
    IniWriteInt(s->context, kSection, "CMYKColorWheel", s->wheels.cmykWheel);
    SaveMixingArea(s);
    // The result is copied last so the caller reads the final name.
    if (s->result) memcpy(s->result, s, offsetof(CDGState, result));
    EndDialog(s->dialog, 1);
}

void Destroy(CDGState* s)
{
    // The position, menus, drop-downs and device settings are dealt with before the instrument is
    // closed. The port is stored as 1 when a device is set but no instrument is open.
    ColourContext* ctx = s->context;
    DlgPositionSave(reinterpret_cast<intptr_t>(ctx), s->dialog, UFILL_DIALOG);
    if (s->hexLoaded) HexCatalogueFree();
    if (s->optionsMenu) DestroyMenu(s->optionsMenu);
    if (s->paletteMenu) DestroyMenu(s->paletteMenu);
    for (int id = 45; id <= 48; ++id) ColorDropDownDestroy(s->dialog, id);
    IniWriteInt(ctx, "ColorimeterData", "DeviceId", s->device);
    if (s->device != -1) IniWriteInt(ctx, "ColorimeterData", "Port", s->instrument ? s->instrument->portNumber : 1);
    if (s->instrument) InstrumentClose(s->dialog, s->instrument);
    s->instrument = nullptr;
    if (s->nested) {
        // The mixing area goes with its own canvas; the outer dialog's comes back.
        DestroyWindow(Item(s, UFILL_ID_PAINT_AREA));
        if (ctx->paintAreaImage) ImageFree(ctx->paintAreaImage);
        ctx->paintAreaImage = s->outerCanvas;
    }
    if (s->tooltip) DestroyWindow(s->tooltip);
    if (s->swatchGc) GcFree(s->swatchGc);
    HWND dialog = s->dialog;
    // The state property is removed before the window data is freed, so messages arriving
    // afterwards are not reported as errors. The parent is then told, with 0, that the dialog is
    // gone.
    RemovePropA(dialog, kStateProp);
    WindowDataFree(dialog);
    SendMessageA(GetParent(dialog), UFILL_PARENT_NOTICE, reinterpret_cast<WPARAM>(dialog), 0);
}

// ---- the menus' and the mixers' view of the dialog (ufill_menus.cpp, ufill_mixers.cpp) ----

CDGState* StateOf(void* p) { return static_cast<CDGState*>(p); }
// The dialog steps the menu and mixer code may call with the opaque state pointer, which StateOf
// casts back. Aggregate initialisation fills UfDialogOps in declaration order, so this list must
// follow its fields.
const UfDialogOps kMenuOps = {
    [](void* p) { ShowView(StateOf(p)); },
    [](void* p, int apply) { LayoutView(StateOf(p), apply); },
    [](void* p, int size) { LayoutBlend(StateOf(p), size); },
    [](void* p, int id) { DrawSwatch(StateOf(p), id); },
    [](void* p, HWND window, POINT point) { Help(StateOf(p), window, point); },
    [](void* p, const char* text) { SetName(StateOf(p), text); },
    [](void* p, char* buffer) { return ReadName(StateOf(p), buffer); },
    [](void* p) { ShowPaletteName(StateOf(p)); },
    [](void* p, int id) { ApplyBoxes(StateOf(p), id); },
    [](void* p, int device) {
        CDGState* s = StateOf(p);
        ConnectionChoose(&s->device, &s->instrument, s->dialog, device, 0);
    },
};

// Built afresh for each command. The pointer fields let the menu code change the state, while the
// view code, control view, device and post-script flag are copies as of this call.
UfDialog MenuDialog(CDGState* s)
{
    UfDialog d;
    memset(&d, 0, sizeof d);
    d.dialog = s->dialog;
    d.control = s->control;
    d.strip = s->strip;
    d.context = s->context;
    d.colour = s->colour;
    d.reference = &s->reference;
    d.name = s->name;
    d.customIndex = &s->customIndex;
    d.gamutAlarm = &s->gamutAlarm;
    d.searchRunning = &s->searchRunning;
    d.wheel = &s->wheels.wheel;
    d.showNames = &g_showNames;
    d.optionsMenu = &s->optionsMenu;
    d.paletteMenu = s->paletteMenu;
    d.helpWindow = &s->helpWindow;
    d.helpPoint = &s->helpPoint;
    d.helpFile = s->helpFile;
    d.viewCode = ViewCode(s);
    d.controlView = s->controlView;
    d.device = s->device;
    d.hasPostScript = s->hasPostScript;
    d.postScript = s->postScript;
    d.flags = s->flags;
    d.state = s;
    d.ops = &kMenuOps;
    return d;
}

void Command(CDGState* s, int id, int code)
{
    switch (id) {
    case IDOK:
        Ok(s);
        return;
    case IDCANCEL:
        // Cancel also saves the mixing area's canvas and blanks the name.
        SaveMixingArea(s);
        s->name[0] = 0;
        EndDialog(s->dialog, 0);
        return;
    case UFILL_ID_COMBO:
        if (code == CBN_SELCHANGE) ComboChanged(s);
        return;
    // Reports sent while the dialog itself writes the boxes are ignored. A change the user made
    // rebuilds the colour and looks its name up again.
    case 20: case 22: case 24: case 26: case 28: case UFILL_ID_SLIDER:
        if (s->writingBoxes) return;
        ApplyBoxes(s, id);
        NameFromView(s, ViewCode(s));
        return;
    case UFILL_ID_MODELS: case UFILL_ID_PALETTES: case UFILL_ID_BLENDER: case UFILL_ID_MIXER:
        PressMode(s, id);
        return;
    case UFILL_ID_UPDATE_REFERENCE:
        s->reference = *s->colour;
        DrawSwatch(s, UFILL_ID_REFERENCE);
        return;
    case 45: case 46: case 47: case 48: {
        // The drop-down starts from the current colour, and only a colour it returns is set on
        // grid corner id - 44.
        ColorSpec picked = *s->colour;
        if (ColorDropDownNotify(s->context, s->dialog, MAKEWPARAM(id, code), 0, "", &picked, nullptr, 0)) {
            SendMessageA(s->control, COLORCTRL_SET_CORNER, WPARAM(id - 44), reinterpret_cast<LPARAM>(&picked));
            ColorDropDownSetColor(s->dialog, id, &picked);
        }
        return;
    }
    case UFILL_ID_AUTO_BLEND: {
        // Toggles auto blend, reads the state back, moves focus to the grid, and shows the button
        // pressed while auto blend is on.
        SendMessageA(s->control, COLORCTRL_TOGGLE_AUTO_BLEND, 0, 0);
        int32_t on = 0;
        SendMessageA(s->control, COLORCTRL_GET_AUTO_BLEND, 0, reinterpret_cast<LPARAM>(&on));
        SetFocus(s->control);
        SendDlgItemMessageA(s->dialog, UFILL_ID_AUTO_BLEND, BM_SETSTATE, on ? TRUE : FALSE, 0);
        return;
    }
    default: {
        // The Color Options and Palette Options buttons and menus, the search, the mixers' menu
        // commands.
        UfDialog d = MenuDialog(s);
        CDGMenuCommand(&d, id, code, 0);
        return;
    }
    }
}

// The handler lines reported when a message reaches the dialog without its state record.
int MissingStateLine(UINT message)
{
    // Every message the state switch handles has a nonzero value here, so 0 tells DialogProc to
    // return FALSE without looking for the state. The value goes to Fail with the error code when
    // the state is missing.
    switch (message) {
    case WM_DESTROY: return 1687;
    case WM_ACTIVATE: return 1859;
    case WM_PAINT: return 1797;
    case WM_DRAWITEM: return 1756;
    case WM_COMMNOTIFY: return 1876;
    case WM_HELP: return 1140;
    case WM_CONTEXTMENU: return 1157;
    case WM_COMMAND: return 2413;
    case WM_VSCROLL: return 1845;
    case WM_CTLCOLORBTN: case WM_CTLCOLORDLG: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC: return 1737;
    case WM_MOUSEMOVE: return 1661;
    case COLORCTRL_NOTIFY: return 2138;
    case COLORCTRL_DROP: case PAINTAREA_DROPPED: return 2330;
    case COLORCTRL_GET_COLOR: return 2346;
    case COLORCTRL_GET_SELECTED: return 2360;
    case COLORCTRL_CUSTOM_CLICKED: return 1923;
    case PAINTAREA_PICKED: return 2381;
    default: return 0;
    }
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Creation, parent notices and tooltip text need no state. A parent notice is passed on to
    // this dialog's own parent.
    if (message == WM_INITDIALOG) return InitDialog(dialog, reinterpret_cast<const CDGState*>(lParam));
    if (message == UFILL_PARENT_NOTICE) {
        SendMessageA(GetParent(dialog), message, wParam, lParam);
        return TRUE;
    }
    if (message == WM_NOTIFY && lParam) return TooltipText(reinterpret_cast<NMHDR*>(lParam));
    const int line = MissingStateLine(message);
    if (!line) return FALSE;
    CDGState* s = static_cast<CDGState*>(WindowDataLock(dialog));
    if (!s) {
        // Before the state is made and after it is freed the children's reports are no error.
        if (GetPropA(dialog, kStateProp)) Fail(1001, line);
        return FALSE;
    }
    switch (message) {
    case WM_DESTROY:
        Destroy(s);
        return TRUE;
    case WM_PAINT: {
        // An empty update region means there is nothing to paint. With the 3D look, either the
        // mixing area or the colour control is shown, depending on whether the mixer view is on.
        if (!GetUpdateRect(dialog, nullptr, FALSE)) return FALSE;
        PAINTSTRUCT ps;
        BeginPaint(dialog, &ps);
        EndPaint(dialog, &ps);
        const bool mixing = s->controlView == COLORCTRL_VIEW_MIXER_SLOTS;
        if (Config3DLook()) {
            Show(s, UFILL_ID_PAINT_AREA, mixing);
            Show(s, UFILL_ID_CONTROL, !mixing);
        }
        DrawSwatch(s, UFILL_ID_REFERENCE);
        DrawSwatch(s, UFILL_ID_NEW);
        return TRUE;
    }
    case WM_DRAWITEM:
        DrawSwatch(s, UFILL_ID_REFERENCE);
        DrawSwatch(s, UFILL_ID_NEW);
        DrawButton(s, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_MOUSEMOVE:
        // Mouse moves over the dialog are relayed to the tooltip. Returning FALSE lets default
        // handling go on.
        if (s->tooltip) {
            MSG m = {dialog, message, wParam, lParam, DWORD(GetMessageTime()), {}};
            GetCursorPos(&m.pt);
            SendMessageA(s->tooltip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
        }
        return FALSE;
    case WM_VSCROLL:
        return FALSE;
    case WM_CTLCOLORBTN: case WM_CTLCOLORDLG: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC:
        // In Paint mode of the mixer view, the slider is shown whenever a control's colours are
        // asked for.
        if (s->paintMode == PAINTAREA_MODE_PAINT && s->controlView == COLORCTRL_VIEW_MIXER_SLOTS)
            Show(s, UFILL_ID_SLIDER, true);
        return INT_PTR(DialogCtlColor(message, wParam, lParam, Config3DLook()));
    case WM_ACTIVATE:
        if (s->instrument) ColortronActivate(s->instrument, LOWORD(wParam) != WA_INACTIVE);
        return FALSE;
    case WM_COMMNOTIFY: {
        // Readings are used only in views other than the strip, mixer and blend grid. The reading
        // becomes Lab and is converted to the colour's model; it is kept as Lab when the colour
        // has no model or the conversion fails. It then goes through the control and boxes like a
        // control change.
        if (!s->instrument) return TRUE;
        double values[3] = {};
        int reading = 0;
        InstrumentOnNotify(dialog, wParam, lParam, values, &reading, s->instrument);
        if (reading && s->controlView != COLORCTRL_VIEW_STRIP && s->controlView != COLORCTRL_VIEW_MIXER_SLOTS &&
            s->controlView != COLORCTRL_VIEW_BLEND_GRID) {
            const ColorSpec lab = UfMeasuredLab(values[0], values[1], values[2]);
            int model = s->colour->model ? int(s->colour->model) : int(COLOR_MODEL_LAB255);
            ColorSpec measured;
            if (!ColorConvertForContext(s->context, &measured, model, &lab)) measured = lab;
            *s->colour = measured;
            ColorCtrlSetColor(dialog, UFILL_ID_CONTROL, s->colour, 1, 1);
            SetNumboxes(s);
            ApplyBoxes(s, UFILL_ID_CONTROL);
        }
        return TRUE;
    }
    case WM_HELP: {
        const HELPINFO* info = reinterpret_cast<const HELPINFO*>(lParam);
        if (info) Help(s, static_cast<HWND>(info->hItemHandle), info->MousePos);
        return TRUE;
    }
    case WM_CONTEXTMENU: {
        UfDialog d = MenuDialog(s);
        return CDGContextMenu(&d, reinterpret_cast<HWND>(wParam), lParam);
    }
    case WM_COMMAND:
        Command(s, LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case COLORCTRL_NOTIFY:
        ColourChanged(s, int(wParam));
        return TRUE;
    case COLORCTRL_DROP:
    case PAINTAREA_DROPPED:
        // A drop on the blend grid also sets a corner, and the strip gets every drop.
        if (s->controlView == COLORCTRL_VIEW_BLEND_GRID) DropOnCorner(s, int(wParam), int(lParam));
        SendMessageA(s->strip, COLORCTRL_DROP, wParam, lParam);
        return TRUE;
    case COLORCTRL_GET_COLOR:
        // Lets the controls ask for the current colour. The selected entry also carries the name
        // from the name box, zero-padded.
        if (lParam) *reinterpret_cast<ColorSpec*>(lParam) = *s->colour;
        return TRUE;
    case COLORCTRL_GET_SELECTED:
        if (lParam) {
            auto* e = reinterpret_cast<PaletteEntry*>(lParam);
            e->color = *s->colour;
            char name[33] = "";
            ReadName(s, name);
            memset(e->name, 0, sizeof e->name);
            lstrcpynA(e->name, name, sizeof e->name);
        }
        return TRUE;
    case COLORCTRL_CUSTOM_CLICKED:
        // A colour reported from another view may switch the view, through ColourFromOtherView.
        if (lParam) ColourFromOtherView(s, reinterpret_cast<const ColorSpec*>(lParam));
        return TRUE;
    case PAINTAREA_PICKED: {
        ColorSpec picked;
        // A picked colour is held in the blend kind when it converts, and is named from view code
        // 18's palette.
        if (PaintAreaGetColor(dialog, UFILL_ID_PAINT_AREA, &picked)) {
            ColorSpec converted;
            *s->colour = ColorConvertForContext(s->context, &converted, g_blendKind, &picked) ? converted : picked;
            SetNumboxes(s);
            ApplyBoxes(s, PAINTAREA_PICKED);
            NameFromView(s, 18);
        }
        return TRUE;
    }
    default:
        return FALSE;
    }
}

// The context's palettes and the fields of its record the dialog changes, kept for Cancel.
struct SavedContext {
    // Copies of the two palette slots with their entries duplicated; namedSaved says whether named
    // holds a copy to restore.
    PaletteSlot custom;
    PaletteSlot named;
    bool namedSaved;
    uint8_t dialogView;
};

void Save(ColourContext* ctx, SavedContext* saved)
{
    // The slot records are copied whole and their entry blocks duplicated, so Cancel can put back
    // both the record and its entries.
    saved->custom = ctx->custom;
    saved->custom.entries = ctx->custom.entries ? HeapBlockDuplicate(ctx->custom.entries) : nullptr;
    // The shared user-ink palette is not the dialog's to put back.
    saved->namedSaved = !UserInksShared(&ctx->named);
    saved->named = ctx->named;
    saved->named.entries = saved->namedSaved && ctx->named.entries ? HeapBlockDuplicate(ctx->named.entries) : nullptr;
    saved->dialogView = ctx->dialogView;
    // loadResult is cleared so that, after the dialog, a nonzero value means a palette was loaded
    // while it ran.
    ctx->custom.loadResult = 0;
    ctx->named.loadResult = 0;
}

// After OK the duplicated entry blocks are released.
void Forget(SavedContext* saved)
{
    HeapBlockRelease(&saved->custom.entries);
    HeapBlockRelease(&saved->named.entries);
}

// A slot counts as changed when it was loaded, modified or touched while the dialog ran.
bool PaletteTouched(const PaletteSlot& slot) { return slot.loadResult || slot.modified || slot.touched; }

}  // namespace

extern "C" {

// Lets other modules get the menu view of an open dialog. Returns 0 when the window has no state
// record.
int CDGDialogOf(HWND dialog, UfDialog* out)
{
    if (!out || !GetPropA(dialog, kStateProp)) return 0;
    CDGState* s = static_cast<CDGState*>(WindowDataLock(dialog));
    if (!s) return 0;
    *out = MenuDialog(s);
    return 1;
}

// Read-only: a context with no entry counts as 0, and no entry is added.
int CDGOpenCount(const ColourContext* context)
{
    for (const Opening& o : g_open)
        if (o.context == context) return o.count;
    return 0;
}

// Runs one modal dialog on local copies of the colour, the post-script record and the name; the
// caller's copies change only on answer 1. Any other answer, including -1 from a failed
// DialogBoxParam, returns 0 and writes the saved custom palette path back to the ini file.
int CDGRunUniformFill(ColourContext* context, HWND owner, const char* title, ColorSpec* colour, void* postScript,
                      uint32_t flags, int checkName, int styleMode, char* name)
{
    if (!context || !colour) return 0;
    CDGState param;
    memset(&param, 0, sizeof param);
    ColorSpec local = *colour;
    param.colour = &local;
    param.reference = local;
    param.title = title;
    param.flags = flags ? flags : uint32_t(UFILL_DEFAULT_FLAGS);
    param.context = context;
    param.checkName = checkName;
    param.styleMode = styleMode;
    param.customIndex = -1;
    param.device = -1;
    // CDGEditColor counts this dialog before calling, so a count above 1 means another dialog is
    // open on the context. The first dialog sees 1, and one opened from it sees 2 and is nested.
    param.nested = CDGOpenCount(context) > 1;
    uint8_t record[UFILL_POSTSCRIPT_BYTES] = {};
    if (postScript) {
        memcpy(record, postScript, sizeof record);
        param.postScript = record;
        param.hasPostScript = 1;
        // The post-script catalogue is held for the dialog's life and released on every exit after
        // this point.
        PsCatalogueAddRef();
    }
    if (name && *name) lstrcpynA(param.name, name, sizeof param.name);
    char path[sizeof context->custom.path];
    lstrcpynA(path, context->custom.path, sizeof path);

    // A context with no view yet starts at the stored model.
    if (context->dialogView == 0) context->dialogView = uint8_t(StoredColorModel(context));
    // The result record is zeroed heap memory. Ok fills it, and the caller reads only its name.
    CDGState* result = static_cast<CDGState*>(calloc(1, sizeof(CDGState)));
    if (!result) {
        if (postScript) PsCatalogueRelease();
        return 0;
    }
    param.result = result;

    // The bar classes, tooltips included, and the MRU control are registered before the dialog is
    // created.
    INITCOMMONCONTROLSEX cc = {sizeof cc, ICC_BAR_CLASSES};
    InitCommonControlsEx(&cc);
    MruControlRegister();
    INT_PTR answer = DialogBoxParamA(Instance(), MAKEINTRESOURCEA(UFILL_DIALOG), owner, DialogProc,
                                     reinterpret_cast<LPARAM>(&param));
    if (answer == 1) {
        *colour = local;
        if (postScript) memcpy(postScript, record, sizeof record);
        if (name) lstrcpynA(name, result->name, 33);
    } else {
        answer = 0;
        WritePrivateProfileStringA("Configuration", "UserPalette", path, context->iniPath);
    }
    free(result);
    if (postScript) PsCatalogueRelease();
    return int(answer);
}

int CDGEditColor(ColourContext* context, HWND owner, const char* title, ColorSpec* colour, void* postScript,
                 uint32_t flags, int checkName, int styleMode, char* name)
{
    if (!context || !colour) return 0;
    // The first dialog on a context drops the cached swatch and mixing-area images and registers
    // the context for saved dialog positions.
    if (OpenCount(context) == 0) {
        // Made again at the sizes the dialog needs; while a dialog is open on the context its
        // mixing area and the drop-downs draw on them, so a nested dialog leaves them alone.
        for (GfxImage** image : {&context->swatchRgb, &context->swatchCmyk, &context->swatchLab,
                                 &context->paintAreaImage}) {
            if (*image) ImageFree(*image);
            *image = nullptr;
        }
        DlgPositionAddClient(reinterpret_cast<intptr_t>(context), context->iniPath, 1);
    }
    ++OpenCount(context);   // (looked up again each time: a dialog on another context may add an entry)
    // The palettes are saved after counting in and restored on Cancel. Both slots are released and
    // replaced, except the shared user-ink palette, and the view code returns.
    SavedContext saved;
    Save(context, &saved);

    const int ok = CDGRunUniformFill(context, owner, title, colour, postScript, flags, checkName, styleMode, name);

    // Listeners hear of palette changes after OK, and also after Cancel when a palette was
    // touched, since the restore changes it back.
    const bool changed = PaletteTouched(context->custom);
    if (ok) {
        if (changed) PaletteNotifyChanged(context);
        // A palette loaded during the dialog is stored as the context's user palette on OK.
        if (context->custom.loadResult) ColourContextStoreUserPalette(context);
        Forget(&saved);
    } else {
        PaletteRelease(&context->custom);
        context->custom = saved.custom;
        if (saved.namedSaved) {
            PaletteRelease(&context->named);
            context->named = saved.named;
        }
        context->custom.modified = 0;
        context->named.modified = 0;
        context->dialogView = saved.dialogView;
        if (changed) PaletteNotifyChanged(context);
    }
    ColorUiNotifyColorDialog(context);
    // The last dialog out removes the context's registration and its entry. OpenCount only ever
    // adds one entry per context.
    if (--OpenCount(context) == 0) {
        DlgPositionRemoveClient(reinterpret_cast<intptr_t>(context));
        for (size_t i = 0; i < g_open.size(); ++i)
            if (g_open[i].context == context) g_open.erase(g_open.begin() + long(i));
    }
    return ok ? 1 : 0;
}

// The plain Uniform Fill entry: names are checked against the custom palette, style mode is off,
// and no name is returned.
int CDGUniformFill(ColourContext* context, HWND owner, const char* title, ColorSpec* colour, void* block,
                   uint32_t flags)
{
    return CDGEditColor(context, owner, title, colour, block, flags, 1, 0, nullptr);
}

}  // extern "C"
