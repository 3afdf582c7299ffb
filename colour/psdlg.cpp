// The PostScript Options and UserInks dialogs (see psdlg.h).
#include "psdlg.h"

#include "clrctrl.h"
#include "clrstrip.h"
#include "palmain.h"
#include "pscatalog.h"
#include "userinks.h"

#include "controls/config.h"
#include "controls/ctlinit.h"
#include "controls/loadstr.h"
#include "controls/numbox.h"
#include "controls/units.h"
#include "controls/windata.h"
#include "gfx/core/image.h"

#include <cmath>
#include <cstring>

// The fields take 2 + 2 + 4 + 4 + 2 + 2 = 16 bytes with no padding, and the record is copied whole
// into the dialog's run and back, so its layout must stay at this size.
static_assert(sizeof(PsHalftone) == 16, "the halftone record is 16 bytes");

namespace {

enum {
    kIdsInch = 14405,
    kIdsDefault = 14406,
    kIdsDot = 14407,
    kIdsLine = 14408,
    kNumboxStyle = 0x30,
    kInkBoxStyle = 0x31,
    // Rows 0 to 2 of the type list are Default, Dot and Line, whose row numbers equal screenType 0
    // to 2. Catalogue screens start at row 3, so row 5 is the third screen the catalogue
    // enumerates.
    kFirstCatalogueRow = 3,
    // Names hold at most 31 characters plus the terminator, which matches the 32-byte buffers
    // callers pass.
    kNameChars = 31,
};

// The list of units offered by the angle box, ended by -1.
const int32_t kDegreeUnits[] = {kUnitDegree, -1};

// ---- PostScript Options ----

struct PsOptionsRun {
    // A copy of the caller's record that the dialog edits. It is written back only when ok is set.
    PsHalftone working;
    int look3d;
    // Set only by AcceptPsOptions, so Cancel and closing the window leave it 0.
    int ok;
};

// Reads the pointer that InitPsOptions stores; it is 0 for messages that arrive before
// WM_INITDIALOG.
PsOptionsRun* RunOf(HWND dialog)
{
    return reinterpret_cast<PsOptionsRun*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

struct ListFill {
    HWND list;
    const PsHalftone* record;
};

// Rows are added in enumeration order, which AcceptPsOptions relies on when it turns row 3 + n
// back into a screen through PsCatalogueFindNth(n). The row is selected only when the record is
// type 3 and its screenId equals this screen's atom.
int AddScreen(ATOM atom, const char* name, LPARAM user)
{
    const ListFill* fill = reinterpret_cast<const ListFill*>(user);
    const LRESULT row = SendMessageA(fill->list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    if (row >= 0 && fill->record->screenType == 3 && atom == fill->record->screenId)
        SendMessageA(fill->list, LB_SETCURSEL, WPARAM(row), 0);
    return 1;
}

int Selection(HWND dialog)
{
    return int(SendDlgItemMessageA(dialog, PSOPTIONS_TYPE_LIST, LB_GETCURSEL, 0, 0));
}

// The screen type chosen: Default fills in the default values; the boxes are enabled for every
// choice but Default.
void ApplyType(HWND dialog, PsOptionsRun* run)
{
    const int selection = Selection(dialog);
    // The Default row overwrites the working values. The angle 45000000 millionths shows as 45
    // degrees, and the frequency shows as 60.
    if (selection == 0) {
        run->working.screenType = 0;
        run->working.third = 0;
        run->working.angle = PSOPTIONS_DEFAULT_ANGLE;
        run->working.frequency = PSOPTIONS_DEFAULT_FREQUENCY;
        run->working.screenId = 0;
        NumboxSetValue(dialog, PSOPTIONS_ANGLE, PSOPTIONS_DEFAULT_ANGLE / 1e6, kUnitDegree);
        NumboxSetValue(dialog, PSOPTIONS_FREQUENCY, PSOPTIONS_DEFAULT_FREQUENCY, -1);
    }
    // Ids 12 to 18 cover both boxes, their labels and their unit texts. They are enabled for every
    // choice except Default, which includes no selection (-1).
    for (int id = PSOPTIONS_FREQUENCY; id <= PSOPTIONS_ANGLE_LABEL; ++id)
        if (HWND item = GetDlgItem(dialog, id)) EnableWindow(item, selection != 0);
}

void InitPsOptions(HWND dialog, PsOptionsRun* run)
{
    // Stored first, so RunOf finds the run for any message sent while the dialog is set up.
    SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(run));
    SetDialogFont(dialog);
    NumboxInit(dialog, PSOPTIONS_FREQUENCY, kNumboxStyle, 0, 0, 0, nullptr);
    NumboxInit(dialog, PSOPTIONS_ANGLE, kNumboxStyle, 0, 0, 0, nullptr);
    const PsHalftone& r = run->working;
    NumboxSetup(dialog, PSOPTIONS_FREQUENCY, 0, PSOPTIONS_MAX_FREQUENCY, r.frequency, nullptr, kUnitNumber, 0, 1,
                -1);
    // The angle is kept in millionths and shown in degrees, so 30500000 appears as 30.5, with one
    // decimal, from -360 to 360.
    NumboxSetup(dialog, PSOPTIONS_ANGLE, -360, 360, r.angle / 1e6, kDegreeUnits, kUnitDegree, 0, 1, -1);
    NumboxSetPrecision(dialog, PSOPTIONS_ANGLE, 1);
    SetDlgItemTextA(dialog, PSOPTIONS_INCH, LoadText(kIdsInch));

    HWND list = GetDlgItem(dialog, PSOPTIONS_TYPE_LIST);
    for (int id : {kIdsDefault, kIdsDot, kIdsLine})
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(LoadText(id)));
    ListFill fill = {list, &run->working};
    PsCatalogueEnum(PSCATALOGUE_KIND_S, AddScreen, reinterpret_cast<LPARAM>(&fill));
    // Types 0 to 2 select their own row. Type 3 was selected by AddScreen if its screen is still
    // in the catalogue; otherwise no row is selected.
    if (r.screenType != 3) SendMessageA(list, LB_SETCURSEL, WPARAM(int(r.screenType)), 0);
    // Run once at open so Default starts with the boxes disabled. It also resets the working
    // values when the record is already Default.
    ApplyType(dialog, run);

    DlgPositionRestore(CLRDLG_POSITION_CLIENT, dialog, PSOPTIONS_DIALOG);
    // Tells the parent the dialog opened; WM_DESTROY sends the closing notice with lParam 0.
    SendMessageA(GetParent(dialog), CLRDLG_PARENT_NOTICE, reinterpret_cast<WPARAM>(dialog), PSOPTIONS_OPEN_FLAGS);
}

void AcceptPsOptions(HWND dialog, PsOptionsRun* run)
{
    PsHalftone& r = run->working;
    // The frequency is truncated to 16 bits. The angle is rounded back to millionths, so 30.5
    // degrees becomes 30500000.
    r.frequency = uint16_t(NumboxGetValue(dialog, PSOPTIONS_FREQUENCY, -1));
    r.angle = int32_t(std::lround(NumboxGetValue(dialog, PSOPTIONS_ANGLE, kUnitDegree) * 1e6));
    const int selection = Selection(dialog);
    if (selection >= 0 && selection < kFirstCatalogueRow) {
        r.screenType = int16_t(selection);
    } else if (selection >= kFirstCatalogueRow) {
        r.screenType = 3;
        // For example, row 4 gives catalogue index 1, the second S screen enumerated.
        r.screenId = PsCatalogueFindNth(PSCATALOGUE_KIND_S, selection - kFirstCatalogueRow);
    }
    // With nothing selected (a catalogue screen that is gone) the type and screen stay.
    run->ok = 1;
}

INT_PTR CALLBACK PsOptionsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // At WM_INITDIALOG the run has not been stored yet; it comes in lParam.
    PsOptionsRun* run = message == WM_INITDIALOG ? nullptr : RunOf(dialog);
    switch (message) {
    case WM_INITDIALOG:
        InitPsOptions(dialog, reinterpret_cast<PsOptionsRun*>(lParam));
        return TRUE;
    case WM_COMMAND:
        if (!run) return FALSE;
        switch (LOWORD(wParam)) {
        case IDOK:
            AcceptPsOptions(dialog, run);
            // Both buttons end with 0, so the caller tells OK from Cancel by run.ok, not by the
            // dialog's result.
            EndDialog(dialog, 0);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        case PSOPTIONS_TYPE_LIST:
            if (HIWORD(wParam) == LBN_SELCHANGE) ApplyType(dialog, run);
            return TRUE;
        default:
            return FALSE;
        }
    case WM_DESTROY:
        DlgPositionSave(CLRDLG_POSITION_CLIENT, dialog, PSOPTIONS_DIALOG);
        SendMessageA(GetParent(dialog), CLRDLG_PARENT_NOTICE, reinterpret_cast<WPARAM>(dialog), 0);
        return FALSE;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        // Before the run is stored, the look defaults to 0.
        return INT_PTR(DialogCtlColor(message, wParam, lParam, run ? run->look3d : 0));
    default:
        return FALSE;
    }
}

// ---- UserInks ----

struct UserInkRun {
    ColourContext* context;
    // preview is what the swatch shows while typing; made is filled only on OK.
    ColorSpec preview;
    ColorSpec made;
    char name[kNameChars + 1];
};

UserInkRun* InkRunOf(HWND dialog)
{
    return reinterpret_cast<UserInkRun*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

// Clamps a box to a byte: -3 gives 0, 300 gives 255, and 12.7 truncates to 12.
int BoxByte(HWND dialog, int id)
{
    const double v = NumboxGetValue(dialog, id, -1);
    return v <= 0 ? 0 : v >= 255 ? 255 : int(v);
}

void InitUserInk(HWND dialog, UserInkRun* run)
{
    SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(run));
    SetDialogFont(dialog);
    for (int id : {USERINKS_RED, USERINKS_GREEN, USERINKS_BLUE}) {
        NumboxInit(dialog, id, kInkBoxStyle, 0, 0, 0, nullptr);
        NumboxSetup(dialog, id, 0, 255, 0, nullptr, kUnitNumber, 0, 1, -1);
    }
    // Black, to match the three boxes, which start at 0.
    run->preview = ColorMakeRGB(0, 0, 0);
    SetDlgItemTextA(dialog, USERINKS_NAME, "");
    // Limits the edit to 31 characters, so the name and its terminator fit the 32-byte run.name.
    SendDlgItemMessageA(dialog, USERINKS_NAME, EM_LIMITTEXT, kNameChars, 0);
    ColorCtrlFitSlot2(dialog, USERINKS_SWATCH);
    WindowCenterOnParent(dialog);
}

void AcceptUserInk(HWND dialog, UserInkRun* run)
{
    ColorSpec& c = run->made;
    // Zeroed first, so every field not set below is 0.
    std::memset(&c, 0, sizeof c);
    c.model = COLOR_MODEL_USERINK;
    c.source = COLOR_SOURCE_USERINKS;
    // Channels are stored as blue, green, red, with tint 100 in the fourth place.
    c.c[0] = uint8_t(BoxByte(dialog, USERINKS_BLUE));
    c.c[1] = uint8_t(BoxByte(dialog, USERINKS_GREEN));
    c.c[2] = uint8_t(BoxByte(dialog, USERINKS_RED));
    c.c[3] = 100;
    GetDlgItemTextA(dialog, USERINKS_NAME, run->name, sizeof run->name);
}

INT_PTR CALLBACK UserInkProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    UserInkRun* run = message == WM_INITDIALOG ? nullptr : InkRunOf(dialog);
    switch (message) {
    case WM_INITDIALOG:
        InitUserInk(dialog, reinterpret_cast<UserInkRun*>(lParam));
        return TRUE;
    case WM_COMMAND:
        if (!run) return FALSE;
        switch (LOWORD(wParam)) {
        case IDOK:
            AcceptUserInk(dialog, run);
            // IDOK is the only result CDGUserInk treats as accepted.
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        case USERINKS_RED:
        case USERINKS_GREEN:
        case USERINKS_BLUE:
            if (HIWORD(wParam) == kNbxNotifyTaken) {
                // Each change rebuilds the preview from all three boxes, not only from the one
                // that notified.
                run->preview = ColorMakeRGB(BoxByte(dialog, USERINKS_RED), BoxByte(dialog, USERINKS_GREEN),
                                            BoxByte(dialog, USERINKS_BLUE));
                CDGPaintSwatchItem(dialog, run->context, &run->preview, USERINKS_SWATCH);
            }
            return TRUE;
        default:
            return FALSE;
        }
    case WM_PAINT: {
        if (!run) return FALSE;
        // The dialog paints first, the swatch over it.
        PAINTSTRUCT ps;
        // BeginPaint and EndPaint validate the update region, so the message does not repeat. The
        // swatch drawn afterwards is not covered by them.
        BeginPaint(dialog, &ps);
        EndPaint(dialog, &ps);
        CDGPaintSwatchItem(dialog, run->context, &run->preview, USERINKS_SWATCH);
        return TRUE;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        // This dialog takes the 3-D look from the configuration, not from a caller.
        return INT_PTR(DialogCtlColor(message, wParam, lParam, Config3DLook()));
    default:
        return FALSE;
    }
}

}  // namespace

extern "C" {

int CDGPostScriptOptions(HWND owner, PsHalftone* record, int /*reserved*/, int look3d)
{
    // A null record returns at once without showing the dialog.
    if (!record) return 0;
    PsOptionsRun run = {};
    run.working = *record;
    run.look3d = look3d;
    // The catalogue is held while the dialog runs, because AddScreen and PsCatalogueFindNth read
    // it. It is released whatever the outcome.
    PsCatalogueAddRef();
    DialogBoxParamA(ControlsResourceInstance(), MAKEINTRESOURCEA(PSOPTIONS_DIALOG), owner, PsOptionsProc,
                    reinterpret_cast<LPARAM>(&run));
    PsCatalogueRelease();
    // On Cancel the record keeps its original values.
    if (run.ok) *record = run.working;
    return 0;
}

int CDGUserInk(HWND owner, ColorSpec* out, char* name, ColourContext* context)
{
    UserInkRun run = {};
    run.context = context;
    const INT_PTR result = DialogBoxParamA(ControlsResourceInstance(), MAKEINTRESOURCEA(USERINKS_DIALOG), owner,
                                           UserInkProc, reinterpret_cast<LPARAM>(&run));
    // Any result other than IDOK, including -1 when the dialog cannot be created, returns 0 and
    // writes nothing.
    if (result != IDOK) return 0;
    if (out) *out = run.made;
    if (name) {
        // run.name was zero-filled, so the bytes after the typed text are 0, and the copy of 31
        // bytes plus a terminator always ends the string.
        std::memcpy(name, run.name, kNameChars);
        name[kNameChars] = '\0';
    }
    return 1;
}

int CDGMakeUserInkColor(HWND dialog, ColourContext* context, ColorSpec* colour, char* name)
{
    PaletteEntry ink = {};
    // On Cancel this returns 0 with colour and name untouched and nothing added.
    if (!CDGUserInk(dialog, &ink.color, ink.name, context)) return 0;
    HWND control = GetDlgItem(dialog, 76);
    ColorCtrlState* state = control ? ColorCtrlStateOf(control) : nullptr;
    // When control 76 shows its strip, the ink is added through the control's message; otherwise
    // it is added to the user inks directly.
    if (state && state->view == COLORCTRL_VIEW_STRIP)
        SendMessageA(control, COLORCTRL_ADD_USER_INK, 0, reinterpret_cast<LPARAM>(&ink));
    else
        UserInkAdd(&ink.color, ink.name);
    // Written after the add, from ink as it stands at that point.
    if (colour) *colour = ink.color;
    if (name) {
        std::memcpy(name, ink.name, kNameChars);
        name[kNameChars] = '\0';
    }
    return 1;
}

void CDGPaintSwatchItem(HWND dialog, ColourContext* context, const ColorSpec* colour, int id)
{
    HWND item = GetDlgItem(dialog, id);
    // Without an item or a colour, nothing is set or painted.
    if (!item || !colour) return;
    ColorCtrlSetSlot2(dialog, id, colour);
    RECT r;
    GetClientRect(item, &r);
    // An empty client area still receives the colour in slot 2 but is not drawn.
    if (r.right <= 0 || r.bottom <= 0) return;
    HDC dc = GetDC(item);
    if (!dc) return;
    // The context's palette is selected into the item's DC while drawing and restored at the end.
    HPALETTE previous = context ? PaletteSelect(context, dc) : nullptr;
    // Images of the item's size, one row taller, in each pixel type a colour may need.
    GfxImage* images[3] = {};
    static const int kTypes[3] = {IMAGE_RGB, IMAGE_CMYK, IMAGE_LAB};
    // The client rectangle starts at 0,0, so right and bottom are its width and height. An
    // allocation may fail, and FillSwatch then receives null in that place; only images that were
    // made are freed.
    for (int i = 0; i < 3; ++i)
        images[i] = ImageAlloc(kTypes[i], r.right, r.bottom + 1, 0, 0, STORAGE_ALLOW_TILES, nullptr, nullptr);
    FillSwatch(images[0], images[1], images[2], context ? context->swatchContext : nullptr,
               context ? context->display : nullptr, dc, &r, colour);
    for (GfxImage* image : images)
        if (image) ImageFree(image);
    if (previous) SelectPalette(dc, previous, FALSE);
    ReleaseDC(item, dc);
}

}  // extern "C"
