// The five tab pages of Pigmora's dialog and its Center dialog. Each page writes every change into
// the block at once, marks it modified, tells the main dialog (which restarts the auto-preview
// timer) and updates the Save and Delete buttons; message kMsgPigReload reloads a page's controls.
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <string>

#include "colour/clrcontext.h"
#include "colour/clrdrop.h"
#include "controls/ctlinit.h"
#include "controls/help.h"
#include "controls/loadstr.h"
#include "controls/slider.h"
#include "filters/driver.h"
#include "filters/pigdlg.h"
#include "filters/pigengine.h"
#include "filters/pigmora.h"
#include "filters/tilefile.h"
#include "gfx/core/image.h"
#include "gfx/display/display.h"
#include "gfx/display/view.h"

namespace {

// The dialog context's params field seen as Pigmora's block; null when no dialog is open.
PigmoraParams* Block() {
    FilterDialogContext* c = PigmoraDialogContext();
    return c ? reinterpret_cast<PigmoraParams*>(c->params) : nullptr;
}

// Pigmora's part of the open dialog's context, through PigmoraDialogStateOf; null without a
// dialog.
PigmoraDialogState* State() {
    FilterDialogContext* c = PigmoraDialogContext();
    return c ? PigmoraDialogStateOf(c) : nullptr;
}

// A string resource as a std::string, cut to 255 characters; empty if loading writes nothing.
std::string Text(uint32_t id) {
    char text[256] = "";
    LoadTextInto(id, text, sizeof text);
    return text;
}

// After a change: the block is modified, the main dialog hears of it.
void Changed(PigmoraParams* block) {
    // The preview is posted rather than run, so the main dialog can restart its timer, and Save
    // and Delete follow the modified flag at once.
    block->modified = 1;
    if (HWND main = PigmoraDialogWindow()) {
        PostMessageA(main, kMsgPreviewLater, 0, 0);
        StyleButtonsUpdate(main, block);
    }
}

// Posts the preview request without marking the block, for handlers that mark it themselves.
void PostLater() {
    if (HWND main = PigmoraDialogWindow()) PostMessageA(main, kMsgPreviewLater, 0, 0);
}

// What every page answers alike: help on its controls and its own topic.
bool PageCommon(HWND page, UINT message, WPARAM wParam, LPARAM lParam, uint32_t templateId, INT_PTR* result) {
    // Returns true only when it handled the message, with the dialog result in *result; page procs
    // return that result directly.
    switch (message) {
    case WM_HELP:
        HelpWhatsThis(g_filterModule.instance, g_filterModule.helpPath, 0, reinterpret_cast<HELPINFO*>(lParam),
                      templateId);
        *result = TRUE;
        return true;
    case WM_CONTEXTMENU:
        HelpContextMenu(g_filterModule.instance, g_filterModule.helpPath, reinterpret_cast<HWND>(wParam), lParam,
                        templateId);
        *result = TRUE;
        return true;
    case WM_COMMAND:
        // Other commands are left to the page's own switch.
        if (LOWORD(wParam) != kIdDialogHelp) return false;
        HelpShowTopic(g_filterModule.helpPath, page, templateId);
        *result = TRUE;
        return true;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
        *result = INT_PTR(DialogCtlColor(message, wParam, lParam, 0));
        return *result != 0;
    }
    return false;
}

// ---- Brush page ----------------------------------------------------------------------------------

constexpr int kBrushButtons = 7;

// The bitmap slot of a brush button: the index is id minus kBrushButtonFirst, so id must be a
// brush button and a state must exist.
HBITMAP& ButtonBitmap(int id) { return State()->brushes[id - kBrushButtonFirst]; }

// Client size of a button, or an empty rectangle when the control is absent.
RECT ButtonRect(HWND page, int id) {
    RECT r = {0, 0, 0, 0};
    if (HWND b = GetDlgItem(page, id)) GetClientRect(b, &r);
    return r;
}

void RepaintButton(HWND page, int id) {
    if (HWND b = GetDlgItem(page, id)) InvalidateRect(b, nullptr, FALSE);
}

// Label text plus the path's last component after either slash kind, lowercased; example:
// "C:\Brushes\Dab.BMP" adds "dab.bmp", and a path without slashes is used whole.
void BrushLabel(HWND page, const char* path) {
    const char* name = strrchr(path, '\\');
    const char* slash = strrchr(path, '/');
    if (slash && (!name || slash > name)) name = slash;
    name = name ? name + 1 : path;
    std::string text = Text(kIdsPigBrushLabel);
    for (const char* p = name; *p; ++p) text += char(tolower(static_cast<unsigned char>(*p)));
    SetDlgItemTextA(page, kIdPigBrushLabel, text.c_str());
}

void StrokeCountLabel(HWND page, int32_t density) {
    char text[128];
    // Shows the count the grid gives the current filter area at this density, followed by the
    // string resource's word.
    snprintf(text, sizeof text, "%ld %s", long(StrokeCount(density)), Text(kIdsPigStrokes).c_str());
    SetDlgItemTextA(page, kIdPigStrokes, text);
}

void ReloadBrushPage(HWND page, PigmoraParams* block) {
    // A layering outside the three choices shows as the first.
    const int layering = block->layering >= kLayerRandom && block->layering <= kLayerPaint ? block->layering : kLayerRandom;
    CheckRadioButton(page, kIdPigLayerRandom, kIdPigLayerPaint, layering);
    SliderSetup(page, kIdPigDensity, 1, 100, 1, block->density);
    SliderSetup(page, kIdPigHorizontal, 0, 100, 1, block->horizontalVariation);
    SliderSetup(page, kIdPigVertical, 0, 100, 1, block->verticalVariation);
    // The seed is written back in its shown form, so a reload can change the block (an
    // out-of-range seed becomes 1).
    block->seed = PigmoraSeedShown(block->seed);
    SetDlgItemInt(page, kIdPigSeed, UINT(block->seed), FALSE);
    // BrushButtonsInit picks the selected button from the brush path, so every button is repainted
    // to move the red frame.
    BrushButtonsInit(page, block);
    for (int id = kBrushButtonFirst; id <= kBrushButtonUser; ++id) RepaintButton(page, id);
    StrokeCountLabel(page, block->density);
}

void DrawBrushButton(const DRAWITEMSTRUCT* item, PigmoraParams* block) {
    // Only full draws are done; focus and selection changes leave the button as it was.
    if (!(item->itemAction & ODA_DRAWENTIRE)) return;
    PigmoraDialogState* s = State();
    const int id = int(item->CtlID);
    const RECT& r = item->rcItem;
    HDC memory = CreateCompatibleDC(item->hDC);
    HPALETTE oldPalette = nullptr;
    // The grey palette is selected and realised so that the brush bitmaps keep their greys on
    // palette displays.
    if (s->greys) {
        oldPalette = SelectPalette(item->hDC, s->greys, FALSE);
        RealizePalette(item->hDC);
    }
    HBITMAP picture = ButtonBitmap(id);
    if (picture) {
        HGDIOBJ old = SelectObject(memory, picture);
        // A button bitmap is copied unscaled from its top-left corner; it was made at the button's
        // size.
        BitBlt(item->hDC, r.left, r.top, r.right - r.left, r.bottom - r.top, memory, 0, 0, SRCCOPY);
        SelectObject(memory, old);
    } else if (id == kBrushButtonUser && s->emptyUser) {
        BITMAP info = {};
        GetObjectA(s->emptyUser, sizeof info, &info);
        HGDIOBJ old = SelectObject(memory, s->emptyUser);
        SetStretchBltMode(item->hDC, COLORONCOLOR);
        StretchBlt(item->hDC, r.left, r.top, r.right - r.left, r.bottom - r.top, memory, 0, 0, info.bmWidth,
                   info.bmHeight, SRCCOPY);
        SelectObject(memory, old);
    } else {
        FillRect(item->hDC, &r, GetSysColorBrush(COLOR_BTNFACE));
    }
    if (oldPalette) SelectPalette(item->hDC, oldPalette, FALSE);
    DeleteDC(memory);
    // The selected button gets a red frame 2 pixels wide inside its rectangle, drawn with a hollow
    // brush so the picture stays visible.
    if (block->brushButton == id) {
        HPEN red = CreatePen(PS_INSIDEFRAME, 2, RGB(255, 0, 0));
        HGDIOBJ oldPen = SelectObject(item->hDC, red);
        HGDIOBJ oldBrush = SelectObject(item->hDC, GetStockObject(NULL_BRUSH));
        Rectangle(item->hDC, r.left, r.top, r.right, r.bottom);
        SelectObject(item->hDC, oldBrush);
        SelectObject(item->hDC, oldPen);
        DeleteObject(red);
    }
}

void PressBrushButton(HWND page, PigmoraParams* block, int id) {
    // The user button without a loaded brush first opens the file dialog; a cancel or a file that
    // is no brush leaves the selection alone.
    if (id == kBrushButtonUser && !ButtonBitmap(kBrushButtonUser)) {
        if (!BrushPick(page, block)) return;
    }
    const int old = block->brushButton;
    block->brushButton = id;
    RepaintButton(page, old);
    RepaintButton(page, id);
    // The user button takes the last user brush's path; the others take their fixed paths.
    if (id == kBrushButtonUser) memcpy(block->brushPath, block->userBrushPath, sizeof block->brushPath);
    else PigmoraBrushButtonPath(id, block->brushPath);
    BrushLabel(page, block->brushPath);
    // Pressing the selected button again changes nothing and triggers no preview.
    if (old != id) Changed(block);
}

void CloseBrushPage() {
    PigmoraDialogState* s = State();
    if (!s) return;
    // Handles are freed and slots nulled, so a later BrushButtonsInit loads them again rather than
    // using freed handles.
    for (HBITMAP& b : s->brushes)
        if (b) {
            DeleteObject(b);
            b = nullptr;
        }
    if (s->greys) DeleteObject(s->greys);
    if (s->emptyUser) DeleteObject(s->emptyUser);
    s->greys = nullptr;
    s->emptyUser = nullptr;
}

}  // namespace

void BrushButtonsInit(HWND page, PigmoraParams* block) {
    PigmoraDialogState* s = State();
    // The grey palette is built once, as a LOGPALETTE with 256 entries where entry i is grey level
    // i.
    if (!s->greys) {
        struct {
            WORD version, count;
            PALETTEENTRY entries[256];
        } palette = {0x300, 256, {}};
        for (int i = 0; i < 256; ++i) palette.entries[i] = {BYTE(i), BYTE(i), BYTE(i), 0};
        s->greys = CreatePalette(reinterpret_cast<LOGPALETTE*>(&palette));
    }
    // Every button bitmap is made at the first button's size.
    const RECT size = ButtonRect(page, kBrushButtonFirst);
    // 0 marks that no fixed button matched the brush path.
    block->brushButton = 0;
    for (int id = kBrushButtonFirst; id < kBrushButtonUser; ++id) {
        char path[kBrushPathSize] = "";
        PigmoraBrushButtonPath(id, path);
        if (strcmp(path, block->brushPath) == 0) block->brushButton = id;
        // Fixed buttons without a path get no bitmap; loaded ones are kept until the page closes.
        if (path[0] && !ButtonBitmap(id)) ButtonBitmap(id) = BrushBitmap(&size, path, s->greys);
    }
    // A path matching no fixed button is a user brush: the user slot is reloaded from it, and a
    // path that gives no bitmap falls back to the first button's brush.
    if (!block->brushButton) {
        HBITMAP& user = ButtonBitmap(kBrushButtonUser);
        if (user) DeleteObject(user);
        user = BrushBitmap(&size, block->brushPath, s->greys);
        block->brushButton = kBrushButtonUser;
        if (!user) {
            block->brushButton = kBrushButtonFirst;
            PigmoraBrushButtonPath(kBrushButtonFirst, block->brushPath);
        }
    }
    // The user path mirrors the block's brush path after every init, fixed brushes included.
    memcpy(block->userBrushPath, block->brushPath, sizeof block->userBrushPath);
    BrushLabel(page, block->brushPath);
}

int BrushPick(HWND page, PigmoraParams* block) {
    char folder[256] = "", path[MAX_PATH] = "";
    PigmoraBrushFolder(folder);
    std::string title = Text(kIdsPigLoadBrush);
    std::string filter = Text(kIdsPigBrushFilter);
    // "|" (the text's last character) separates the filter's parts.
    const char separator = filter.empty() ? '|' : filter.back();
    for (char& c : filter)
        if (c == separator) c = '\0';
    filter.push_back('\0');
    // A cancelled dialog returns 0 and leaves the block unchanged.
    if (!TileFileDialog(block->brushPath, page, title.c_str(), filter.c_str(), 1, folder, path)) return 0;
    // snprintf cuts a long chosen path to the block's field and keeps it terminated.
    snprintf(block->brushPath, sizeof block->brushPath, "%s", path);
    const RECT size = ButtonRect(page, kBrushButtonUser);
    HBITMAP loaded = BrushBitmap(&size, block->brushPath, State()->greys);
    const int old = block->brushButton;
    // A brush that loads replaces the user slot's bitmap and becomes the selected brush, with the
    // user path following it.
    if (loaded) {
        HBITMAP& user = ButtonBitmap(kBrushButtonUser);
        if (user) DeleteObject(user);
        user = loaded;
        memcpy(block->userBrushPath, block->brushPath, sizeof block->userBrushPath);
        block->brushButton = kBrushButtonUser;
        RepaintButton(page, old);
        RepaintButton(page, kBrushButtonUser);
        BrushLabel(page, block->brushPath);
        block->modified = 1;
        return 1;
    }
    // Not a brush this filter can paint with: the first button's brush, without a message.
    block->brushButton = kBrushButtonFirst;
    PigmoraBrushButtonPath(kBrushButtonFirst, block->brushPath);
    memcpy(block->userBrushPath, block->brushPath, sizeof block->userBrushPath);
    RepaintButton(page, old);
    RepaintButton(page, kBrushButtonFirst);
    BrushLabel(page, block->brushPath);
    return 0;
}

INT_PTR CALLBACK BrushPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    PigmoraParams* block = Block();
    // Without a block or a state no message is handled, WM_INITDIALOG included.
    if (!block || !State()) return FALSE;
    INT_PTR common = 0;
    if (PageCommon(page, message, wParam, lParam, kIdPigBrushPage, &common)) return common;
    switch (message) {
    case WM_INITDIALOG:
        // Loaded before the first reload so the empty user button can be drawn.
        State()->emptyUser = LoadBitmapA(g_filterModule.resourceInstance, MAKEINTRESOURCEA(kBmpPigUserBrush));
        // Seeds the generator from the clock so Randomize gives different seeds each time the
        // dialog opens.
        PigmoraSeed(uint32_t(time(nullptr)));
        ReloadBrushPage(page, block);
        return TRUE;
    case kMsgPigReload: ReloadBrushPage(page, block); return TRUE;
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // Only the brush buttons are owner-drawn by this page.
        if (!item || int(item->CtlID) < kBrushButtonFirst || int(item->CtlID) > kBrushButtonUser) return FALSE;
        DrawBrushButton(item, block);
        return TRUE;
    }
    // FALSE lets the dialog go on destroying the page after the bitmaps and palette are freed.
    case WM_DESTROY: CloseBrushPage(); return FALSE;
    case WM_COMMAND: {
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        switch (id) {
        case kIdPigDensity:
            block->density = SliderGetValue(page, id);
            StrokeCountLabel(page, block->density);
            Changed(block);
            return TRUE;
        case kIdPigHorizontal: block->horizontalVariation = SliderGetValue(page, id); Changed(block); return TRUE;
        case kIdPigVertical: block->verticalVariation = SliderGetValue(page, id); Changed(block); return TRUE;
        case kIdPigLayerRandom:
        case kIdPigLayerOrdered:
        case kIdPigLayerPaint:
            block->layering = id;
            CheckRadioButton(page, kIdPigLayerRandom, kIdPigLayerPaint, id);
            Changed(block);
            return TRUE;
        case kIdPigRandomize:
            // A draw of the shared generator (0-32767) becomes a seed of 1-999.
            block->seed = PigmoraRandomSeed(PigmoraDraw());
            SetDlgItemInt(page, kIdPigSeed, UINT(block->seed), FALSE);
            Changed(block);
            return TRUE;
        case kIdPigSeed: {
            // Every notification of the seed field is handled. When the field must be rewritten,
            // SetDlgItemInt notifies again, but the new text reads as the seed, so changed is 0
            // and the rewrite does not repeat.
            char text[32] = "";
            GetDlgItemTextA(page, kIdPigSeed, text, sizeof text);
            const SeedEdit edit = PigmoraSeedEdit(text, block->seed);
            if (edit.changed) {
                block->seed = edit.seed;
                if (edit.rewrite) SetDlgItemInt(page, kIdPigSeed, UINT(edit.seed), FALSE);
                block->modified = 1;
                if (HWND main = PigmoraDialogWindow()) StyleButtonsUpdate(main, block);
            }
            // The preview is posted even when the seed did not change.
            PostLater();
            return TRUE;
        }
        case kIdPigLoadBrush:
            // BrushPick marks the block itself on success; Save and Delete are updated either way.
            BrushPick(page, block);
            if (HWND main = PigmoraDialogWindow()) StyleButtonsUpdate(main, block);
            PostLater();
            return TRUE;
        default:
            // Brush buttons are recognised by their id range, and only clicks count.
            if (id >= kBrushButtonFirst && id <= kBrushButtonUser && code == BN_CLICKED) {
                PressBrushButton(page, block, id);
                return TRUE;
            }
            return FALSE;
        }
    }
    }
    return FALSE;
}

// ---- Color page ----------------------------------------------------------------------------------

namespace {

// The open dialog's colour context; may be null, in which case colours are converted without it.
ColourContext* Colours() {
    FilterDialogContext* c = PigmoraDialogContext();
    return c ? c->colourContext : nullptr;
}

// A colour in model RGB255 through the colour context (or the plain conversion without one).
bool ToRgb255(const ColorSpec& in, ColorSpec* out) {
    // Colours already in RGB255 are copied as they are.
    if (in.model == COLOR_MODEL_RGB255) {
        *out = in;
        return true;
    }
    ColorSpec converted = in;
    const int ok = Colours() ? ColorConvertInContext(Colours(), &converted, COLOR_MODEL_RGB255, &in)
                             : ColorConvert(&converted, COLOR_MODEL_RGB255, &in);
    // On a failed conversion *out is untouched, so an in-place call leaves the colour as it was.
    if (!ok) return false;
    *out = converted;
    return true;
}

void ReloadColorPage(HWND page, PigmoraParams* block) {
    // Variation sliders run 0-100.
    SliderSetup(page, kIdPigHue, 0, 100, 1, block->hueVariation);
    SliderSetup(page, kIdPigSaturation, 0, 100, 1, block->saturationVariation);
    SliderSetup(page, kIdPigBrightness, 0, 100, 1, block->brightnessVariation);
    // Only a value of exactly 1 shows as Solid; any other value shows From Image.
    CheckRadioButton(page, kIdPigBrushFromImage, kIdPigBrushSolid,
                     block->solidBrushColour == 1 ? kIdPigBrushSolid : kIdPigBrushFromImage);
    CheckRadioButton(page, kIdPigBackFromImage, kIdPigBackSolid,
                     block->solidBackground == 1 ? kIdPigBackSolid : kIdPigBackFromImage);
    // Both colours are converted in place to RGB255 before they are shown, so the block only holds
    // RGB255 after a reload that succeeds.
    ToRgb255(block->brushColour, &block->brushColour);
    ToRgb255(block->backgroundColour, &block->backgroundColour);
    ColorDropDownSetColor(page, kIdPigBrushColour, &block->brushColour);
    ColorDropDownSetColor(page, kIdPigBackColour, &block->backgroundColour);
}

void PairChecked(HWND page, int first, int second, int checked) {
    // Checks one button of the pair and clears the other, whichever was clicked.
    CheckDlgButton(page, first, checked == first ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(page, second, checked == second ? BST_CHECKED : BST_UNCHECKED);
}

// The flags the filters' colour drop-downs hand the Uniform Fill dialog.
const uint32_t kUniformFillFlags = 0x218A;

void ColourChosen(HWND page, PigmoraParams* block, WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    ColorSpec chosen = {};
    // ColorDropDownNotify returns false when the notification chose no colour.
    if (!ColorDropDownNotify(Colours(), page, uint32_t(wParam), lParam, nullptr, &chosen, nullptr, kUniformFillFlags))
        return;
    ColorSpec rgb;
    if (!ToRgb255(chosen, &rgb)) return;
    ColorSpec& kept = id == kIdPigBrushColour ? block->brushColour : block->backgroundColour;
    // A colour whose first three channels are unchanged is ignored, with no change signalled.
    if (memcmp(kept.c, rgb.c, 3) == 0) return;
    // Only model, source, index and channels are copied; the block's other colour fields stay as
    // they were.
    kept.model = rgb.model;
    kept.source = rgb.source;
    kept.index = rgb.index;
    memcpy(kept.c, rgb.c, sizeof kept.c);
    ColorDropDownSetColor(page, id, &kept);
    Changed(block);
}

}  // namespace

INT_PTR CALLBACK ColorPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    PigmoraParams* block = Block();
    if (!block) return FALSE;
    INT_PTR common = 0;
    if (PageCommon(page, message, wParam, lParam, kIdPigColorPage, &common)) return common;
    switch (message) {
    case WM_INITDIALOG:
        // Drop-downs are created from the block's colours before the reload converts those
        // colours.
        ColorDropDownCreate(Colours(), page, kIdPigBackColour, &block->backgroundColour, 1, 1);
        ColorDropDownCreate(Colours(), page, kIdPigBrushColour, &block->brushColour, 1, 1);
        ReloadColorPage(page, block);
        return TRUE;
    case kMsgPigReload: ReloadColorPage(page, block); return TRUE;
    case WM_DESTROY:
        ColorDropDownDestroy(page, kIdPigBackColour);
        ColorDropDownDestroy(page, kIdPigBrushColour);
        return FALSE;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        switch (id) {
        case kIdPigBrushFromImage:
        case kIdPigBrushSolid:
            // Only the Solid button sets the flag to 1.
            block->solidBrushColour = id == kIdPigBrushSolid;
            PairChecked(page, kIdPigBrushFromImage, kIdPigBrushSolid, id);
            Changed(block);
            return TRUE;
        case kIdPigBackFromImage:
        case kIdPigBackSolid:
            block->solidBackground = id == kIdPigBackSolid;
            PairChecked(page, kIdPigBackFromImage, kIdPigBackSolid, id);
            Changed(block);
            return TRUE;
        case kIdPigBrushColour:
        case kIdPigBackColour: ColourChosen(page, block, wParam, lParam); return TRUE;
        case kIdPigHue: block->hueVariation = SliderGetValue(page, id); Changed(block); return TRUE;
        case kIdPigSaturation: block->saturationVariation = SliderGetValue(page, id); Changed(block); return TRUE;
        case kIdPigBrightness: block->brightnessVariation = SliderGetValue(page, id); Changed(block); return TRUE;
        }
        return FALSE;
    }
    }
    return FALSE;
}

// ---- Variation pages -----------------------------------------------------------------------------

namespace {

// One variation page's control ids and the block members it edits, so one procedure serves Size,
// Angle and Trans.
struct VariationPage {
    int page;
    uint32_t templateId;
    int typeBox, first, second, variation, firstLabel, secondLabel, details, setCenter;
    int32_t low, high, variationHigh;
    int32_t PigmoraParams::*type;
    int32_t PigmoraParams::*firstValue;
    int32_t PigmoraParams::*secondValue;
    int32_t PigmoraParams::*variationValue;
};

// Rows in the order of PigVariationPage; Size and Trans sliders run 0-100, Angle -180 to 180 with
// a variation of 0-180.
const VariationPage kVariationPages[3] = {
    {kPigPageSize, kIdPigSizePage, 379, 377, 376, 378, 382, 383, 385, 381, 0, 100, 100, &PigmoraParams::sizeType,
     &PigmoraParams::sizeFirst, &PigmoraParams::sizeSecond, &PigmoraParams::sizeVariation},
    {kPigPageAngle, kIdPigAnglePage, 389, 387, 386, 388, 392, 393, 395, 391, -180, 180, 180, &PigmoraParams::angleType,
     &PigmoraParams::angleFirst, &PigmoraParams::angleSecond, &PigmoraParams::angleVariation},
    {kPigPageTrans, kIdPigTransPage, 399, 397, 396, 398, 402, 403, 405, 401, 0, 100, 100,
     &PigmoraParams::transparencyType, &PigmoraParams::transparencyFirst, &PigmoraParams::transparencySecond,
     &PigmoraParams::transparencyVariation},
};

void VariationLabels(HWND page, const VariationPage& v, int32_t type) {
    const VariationText t = PigmoraVariationText(v.page, type);
    // The Set Center button is enabled only when the type's text says it has a centre.
    EnableWindow(GetDlgItem(page, v.setCenter), t.setCenter);
    // A type with no second label hides both the second label and its slider.
    const int show = t.second ? SW_SHOW : SW_HIDE;
    ShowWindow(GetDlgItem(page, v.secondLabel), show);
    ShowWindow(GetDlgItem(page, v.second), show);
    SetDlgItemTextA(page, v.firstLabel, t.first);
    SetDlgItemTextA(page, v.secondLabel, t.second ? t.second : "");
    SetDlgItemTextA(page, v.details, t.details);
    // The combo item is the type's offset from kVaryNone; example: kVaryNone + 2 selects item 2,
    // and a type outside the range selects item 0.
    const LRESULT at = type >= kVaryNone && type <= kVaryBrightness ? LRESULT(type - kVaryNone) : 0;
    SendDlgItemMessageA(page, v.typeBox, CB_SETCURSEL, WPARAM(at), 0);
}

void ReloadVariationPage(HWND page, const VariationPage& v, PigmoraParams* block) {
    SliderSetup(page, v.first, v.low, v.high, 1, block->*v.firstValue);
    SliderSetup(page, v.second, v.low, v.high, 1, block->*v.secondValue);
    SliderSetup(page, v.variation, 0, v.variationHigh, 1, block->*v.variationValue);
    VariationLabels(page, v, block->*v.type);
}

INT_PTR VariationPageProc(const VariationPage& v, HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    PigmoraParams* block = Block();
    if (!block) return FALSE;
    INT_PTR common = 0;
    if (PageCommon(page, message, wParam, lParam, v.templateId, &common)) return common;
    switch (message) {
    case WM_INITDIALOG:
        // The combo is filled with the string resources whose ids run from kVaryNone to
        // kVaryBrightness, in order, skipping empty ones.
        for (uint32_t id = kVaryNone; id <= kVaryBrightness; ++id) {
            const std::string text = Text(id);
            if (!text.empty()) SendDlgItemMessageA(page, v.typeBox, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        }
        ReloadVariationPage(page, v, block);
        return TRUE;
    case kMsgPigReload: ReloadVariationPage(page, v, block); return TRUE;
    case WM_COMMAND: {
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        if (id == v.first) block->*v.firstValue = SliderGetValue(page, id);
        else if (id == v.second) block->*v.secondValue = SliderGetValue(page, id);
        else if (id == v.variation) block->*v.variationValue = SliderGetValue(page, id);
        else if (id == v.typeBox && code == CBN_SELCHANGE) {
            const LRESULT at = SendDlgItemMessageA(page, id, CB_GETCURSEL, 0, 0);
            // With nothing selected the type is kept and no change is signalled.
            if (at == CB_ERR) return TRUE;
            // Item i is stored as type kVaryNone + i, the inverse of VariationLabels.
            block->*v.type = kVaryNone + int32_t(at);
            VariationLabels(page, v, block->*v.type);
        } else if (id == v.setCenter) {
            // Owned by the main dialog: a child page cannot own a window.
            HWND owner = PigmoraDialogWindow() ? PigmoraDialogWindow() : page;
            DialogBoxParamA(g_filterModule.resourceInstance, MAKEINTRESOURCEA(kIdPigCenter), owner, CenterDialogProc,
                            reinterpret_cast<LPARAM>(block));
        } else {
            // Commands of other controls are not handled and signal no change.
            return FALSE;
        }
        // Every handled command marks the block, Set Center included, whatever the Center dialog
        // returned.
        Changed(block);
        return TRUE;
    }
    }
    return FALSE;
}

}  // namespace

INT_PTR CALLBACK SizePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    return VariationPageProc(kVariationPages[0], page, message, wParam, lParam);
}
INT_PTR CALLBACK AnglePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    return VariationPageProc(kVariationPages[1], page, message, wParam, lParam);
}
INT_PTR CALLBACK TransPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    return VariationPageProc(kVariationPages[2], page, message, wParam, lParam);
}

// ---- Center dialog -------------------------------------------------------------------------------

namespace {

// The Center dialog's state: a single global instance, reset in WM_INITDIALOG, so only one Center
// dialog can use it at a time.
struct CenterState {
    PigmoraParams* block;
    WNDPROC frameProc;
    RECT thumb;    // the thumbnail in the frame's client coordinates
    POINT mark;    // the mark, frame coordinates
    int marked;    // the mark is drawn
};
CenterState g_centre;

void DrawMark(HWND frame, POINT p) {
    HDC dc = GetDC(frame);
    ShowCursor(FALSE);
    // The mark is XOR-drawn in white, so drawing it twice at one point restores the pixels; that
    // is how it is erased.
    const int oldRop = SetROP2(dc, R2_XORPEN);
    HPEN white = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HGDIOBJ oldPen = SelectObject(dc, white);
    MoveToEx(dc, p.x - 10, p.y, nullptr);
    // Horizontal arm from x-10 to x+10 (LineTo leaves out its end point).
    LineTo(dc, p.x + 11, p.y);
    MoveToEx(dc, p.x, p.y - 10, nullptr);
    // The vertical arm skips the centre pixel, which the horizontal arm already inverted; drawing
    // it twice would cancel it.
    LineTo(dc, p.x, p.y);
    MoveToEx(dc, p.x, p.y + 1, nullptr);
    LineTo(dc, p.x, p.y + 11);
    SelectObject(dc, oldPen);
    DeleteObject(white);
    SetROP2(dc, oldRop);
    ShowCursor(TRUE);
    ReleaseDC(frame, dc);
}

void ShowPoint(HWND dialog, POINT p) {
    // Shown as signed numbers in frame coordinates.
    SetDlgItemInt(dialog, kIdPigCenterX, UINT(p.x), TRUE);
    SetDlgItemInt(dialog, kIdPigCenterY, UINT(p.y), TRUE);
}

GfxImage* HostImage() {
    FilterDialogContext* c = PigmoraDialogContext();
    return c ? c->hostImage : nullptr;
}

LRESULT CALLBACK CenterFrameProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        HWND dialog = GetParent(frame);
        // The XOR mark is erased first; painting over it while it counts as drawn would make the
        // next XOR draw a mark instead of erasing it.
        SendMessageA(dialog, kMsgPigMark, 0, 0);  // the mark goes before the picture is drawn over it
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(frame, &ps);
        RECT r;
        GetClientRect(frame, &r);
        FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        FilterDialogContext* c = PigmoraDialogContext();
        // The display comes from the colour context when it has one, else the dialog context, else
        // the host's display in the call record.
        GfxDisplay* display = c ? (c->colourContext && c->colourContext->display ? c->colourContext->display : c->display) : nullptr;
        if (!display && c && c->call) display = c->call->hostDisplay;
        if (GfxImage* image = HostImage()) {
            // The picture is drawn only with a display and a thumbnail that has width; the
            // destination rectangle is inclusive, hence right - 1 and bottom - 1.
            if (display && g_centre.thumb.right > g_centre.thumb.left) {
                GfxRect dest = {g_centre.thumb.left, g_centre.thumb.top, g_centre.thumb.right - 1, g_centre.thumb.bottom - 1};
                DisplayDrawImage(display, dc, image, &dest, nullptr);
            }
        }
        EndPaint(frame, &ps);
        // Redraws the mark over the new picture.
        SendMessageA(dialog, kMsgPigMark, 1, 0);
        return 0;
    }
    // Clicks on the frame do not activate it.
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    }
    // Everything else goes to the frame's own window procedure saved at subclassing.
    return CallWindowProcA(g_centre.frameProc, frame, message, wParam, lParam);
}

}  // namespace

INT_PTR CALLBACK CenterDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // The frame is looked up again for every message.
    HWND frame = GetDlgItem(dialog, kIdPigCenterFrame);
    switch (message) {
    case WM_INITDIALOG: {
        g_centre = CenterState{};
        g_centre.block = reinterpret_cast<PigmoraParams*>(lParam);
        RECT client = {0, 0, 0, 0};
        if (frame) GetClientRect(frame, &client);
        GfxImage* image = HostImage();
        // The thumbnail fits the host image into the frame's client area; without an image the
        // whole client area stands for it.
        g_centre.thumb = image ? CenterThumbRect(client.right, client.bottom, image->width, image->height)
                               : RECT{0, 0, client.right, client.bottom};
        if (frame)
            g_centre.frameProc = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrA(frame, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CenterFrameProc)));
        // The mark starts at the block's centre fractions mapped onto the thumbnail; it is first
        // drawn when the frame paints.
        g_centre.mark = CenterToPoint(g_centre.block->centreX, g_centre.block->centreY, g_centre.thumb);
        ShowPoint(dialog, g_centre.mark);
        SetDialogFont(dialog);
        DialogCenter(dialog, GetParent(dialog));
        return TRUE;
    }
    case WM_LBUTTONDOWN: {
        POINT p = {short(LOWORD(lParam)), short(HIWORD(lParam))};
        // The click arrives in dialog client coordinates and is mapped into the frame's.
        MapWindowPoints(dialog, frame, &p, 1);
        RECT client;
        GetClientRect(frame, &client);
        if (PtInRect(&client, p)) {
            double x, y;
            // The click goes through fractions and back, so the mark sits exactly where the stored
            // centre will put it.
            CenterFromPoint(p, g_centre.thumb, &x, &y);
            const POINT mark = CenterToPoint(x, y, g_centre.thumb);
            // The old mark is erased by drawing it again before the new one is drawn.
            if (g_centre.marked) DrawMark(frame, g_centre.mark);
            g_centre.mark = mark;
            DrawMark(frame, g_centre.mark);
            g_centre.marked = 1;
        }
        // The fields show the raw click point in frame coordinates, even when it fell outside the
        // frame.
        ShowPoint(dialog, p);
        return TRUE;
    }
    case kMsgPigMark:
        // Before the frame paints (0) the mark is taken away; afterwards (1) it is drawn again.
        if ((wParam == 0) == (g_centre.marked != 0)) {
            DrawMark(frame, g_centre.mark);
            g_centre.marked = !g_centre.marked;
        }
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: {
            double x, y;
            // OK stores the mark as thumbnail fractions in the block; Cancel leaves the block
            // untouched.
            CenterFromPoint(g_centre.mark, g_centre.thumb, &x, &y);
            g_centre.block->centreX = x;
            g_centre.block->centreY = y;
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
        case kIdDialogHelp: HelpShowTopic(g_filterModule.helpPath, dialog, kIdPigCenter); return TRUE;
        }
        return FALSE;
    case WM_HELP:
        HelpWhatsThis(g_filterModule.instance, g_filterModule.helpPath, 0, reinterpret_cast<HELPINFO*>(lParam),
                      kIdPigCenter);
        return TRUE;
    case WM_DESTROY:
        // The frame's own window procedure is put back before the frame is destroyed.
        if (frame && g_centre.frameProc)
            SetWindowLongPtrA(frame, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_centre.frameProc));
        return FALSE;
    }
    return FALSE;
}
