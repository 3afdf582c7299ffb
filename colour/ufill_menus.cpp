// The Uniform Fill dialog's menus: the Color Options menu built from the view, the Palette
// Options and context menus, the commands of both (custom palette, names, wheel kinds, gamut
// alarm, colour names), and the search of the Search edit.
#include "ufill_menus.h"

#include "clrinks.h"
#include "clrstrip.h"
#include "paintarea.h"
#include "palfile.h"
#include "palmain.h"
#include "palwnd.h"
#include "psdlg.h"

#include "controls/config.h"
#include "controls/ctlinit.h"
#include "controls/help.h"
#include "controls/loadstr.h"
#include "controls/msgbox.h"

#include <windowsx.h>

#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <string>

namespace {

enum {
    IDS_CAPTION = 14336,
    IDS_UNTITLED = 14415,
    IDS_DELETE_QUESTION = 14424,
    IDS_PALETTE_FULL = 14492,
    IDS_COLOR_MODEL = 14638,
    IDS_MEASURE_FROM = 14615,
    IDS_BRUSH_SIZE = 14634,
    IDS_BRUSH_TYPE = 14401,
    IDS_GRID_SIZE = 14647
};

// When set through CDGSetMenuTracker, Track hands every menu to this function instead of
// PopupMenuTrack and returns its result.
UfTrackMenuFn g_tracker = nullptr;

// Gives an empty string when LoadText finds nothing, so callers can always use c_str() and format
// with the result.
std::string Text(uint32_t id)
{
    const char* t = LoadText(id);
    return t ? t : "";
}

HINSTANCE Instance() { return ControlsResourceInstance(); }

// ---- the item list ----

struct ItemList {
    UfMenuItem* items;
    int capacity;
    int count;
    // Every call counts, even with no array or no room, so count ends as the number of entries the
    // menu needs; entries are written only while count is below capacity. A label longer than the
    // field is cut by lstrcpynA.
    void Add(int kind, uint32_t id, uint32_t text, const char* label = nullptr)
    {
        if (count < capacity && items) {
            UfMenuItem& it = items[count];
            memset(&it, 0, sizeof it);
            it.kind = kind;
            it.id = id;
            it.text = text;
            if (label) lstrcpynA(it.label, label, sizeof it.label);
        }
        // Counting past capacity lets a caller compare the returned count with its array size and
        // clamp, as CDGBuildOptionsMenu does.
        ++count;
    }
    void Item(uint32_t id, uint32_t text) { Add(UF_MENU_ITEM, id, text); }
    void Separator() { Add(UF_MENU_SEPARATOR, 0, 0); }
    void Popup(uint32_t text) { Add(UF_MENU_POPUP, 0, text); }
    void End() { Add(UF_MENU_END_POPUP, 0, 0); }
};

// Each wheel command with the wheel kind it selects; read in both directions by UfWheelOfCommand
// and UfCommandOfWheel, and for the check marks.
const struct {
    int command;
    int wheel;
} kWheels[] = {{UFCMD_WHEEL_CMYK, 5},  {UFCMD_WHEEL_RGB, 1},         {UFCMD_WHEEL_HSB, 3},
               {UFCMD_WHEEL_CMY, 2},   {UFCMD_WHEEL_HSB_WHEEL, 20},  {UFCMD_WHEEL_YIQ, 9},
               {UFCMD_WHEEL_LAB, 7},   {UFCMD_WHEEL_HSB_BRIGHTNESS, 18}, {UFCMD_WHEEL_HSB_SATURATION, 19}};

// Values sent to the paint area: sizes 10, 25 and 40, brush types 100, 50 and 0; a value matching
// no row gives command 0.
const struct {
    int command;
    int value;
} kBrushSizes[] = {{UFCMD_BRUSH_SMALL, 10}, {UFCMD_BRUSH_MEDIUM, 25}, {UFCMD_BRUSH_LARGE, 40}},
  kBrushTypes[] = {{UFCMD_BRUSH_HARD, 100}, {UFCMD_BRUSH_HALF, 50}, {UFCMD_BRUSH_SOFT, 0}};

// ---- building a menu from the list ----

HMENU MenuFromItems(const UfMenuItem* items, int n)
{
    // stack[0] is the top menu and stack[depth] the popup being filled; texts[depth] keeps that
    // popup's caption until its end marker attaches it to the level above. If the top menu cannot
    // be created, the loop does not run and null is returned.
    HMENU stack[4] = {CreatePopupMenu()};
    std::string texts[4];
    int depth = 0;
    for (int i = 0; i < n && stack[0]; ++i) {
        const UfMenuItem& it = items[i];
        // A nonzero string id wins; the grid sizes use id 0 and carry their own label.
        const std::string text = it.text ? Text(it.text) : std::string(it.label);
        switch (it.kind) {
        case UF_MENU_ITEM:
            AppendMenuA(stack[depth], MF_STRING, it.id, text.c_str());
            break;
        case UF_MENU_SEPARATOR:
            AppendMenuA(stack[depth], MF_SEPARATOR, 0, nullptr);
            break;
        case UF_MENU_POPUP:
            // At most three popups can be open at once, inside the top menu.
            if (depth + 1 < 4) {
                stack[++depth] = CreatePopupMenu();
                texts[depth] = text;
            }
            break;
        case UF_MENU_END_POPUP:
            if (depth > 0) {
                AppendMenuA(stack[depth - 1], MF_POPUP, reinterpret_cast<UINT_PTR>(stack[depth]), texts[depth].c_str());
                --depth;
            }
            break;
        default:
            break;
        }
    }
    return stack[0];
}

void Check(HMENU menu, UINT id, bool on) { CheckMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED)); }
void Enable(HMENU menu, UINT id, bool on) { EnableMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); }

int Track(HMENU menu, int x, int y, HWND owner)
{
    // A null menu tracks nothing and gives 0.
    if (!menu) return 0;
    if (g_tracker) return g_tracker(menu, x, y, owner);
    return PopupMenuTrack(menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, x, y, 0, owner, nullptr);
}

// The right edge and top of a window, on the screen.
POINT RightTop(HWND window)
{
    RECT r = {};
    GetWindowRect(window, &r);
    return POINT{r.right, r.top};
}

void Notify(UfDialog* d)
{
    // Tells the parent which dialog changed and passes the dialog's flags as lParam.
    SendMessageA(GetParent(d->dialog), UFILL_PARENT_NOTICE, reinterpret_cast<WPARAM>(d->dialog), LPARAM(d->flags));
}

int Ask(UfDialog* d, const std::string& text, UINT type)
{
    return ControlsMessageBox(d->dialog, text.c_str(), Text(IDS_CAPTION).c_str(), type);
}

// Whether the custom palette holds the new colour under the current name.
bool HeldUnderName(UfDialog* d)
{
    // The lookup gives an index, negative when the custom palette has no entry with this colour
    // and name.
    return PaletteFindColorByName(d->context, COLOR_SOURCE_USER, d->colour, d->name) >= 0;
}

void ReadName(UfDialog* d, char* buffer)
{
    // The buffer is emptied first and again on failure, so a failed read always leaves an empty
    // string.
    buffer[0] = 0;
    if (!d->ops->readName(d->state, buffer)) buffer[0] = 0;
}

// ---- Color Options ----

void OpenOptionsMenu(UfDialog* d)
{
    // The name edit is read into d->name before the menu is built, so the Add Color state reflects
    // the name as typed now.
    char name[33];
    ReadName(d, name);
    lstrcpynA(d->name, name, 33);
    HMENU menu = CDGBuildOptionsMenu(d, 0);
    const POINT at = RightTop(GetDlgItem(d->dialog, UFILL_ID_COLOR_OPTIONS));
    Track(menu, at.x, at.y, d->dialog);
}

void OpenPaletteMenu(UfDialog* d)
{
    // The Palette Options menu is the first popup of the loaded palette menu; without it the
    // button does nothing.
    HMENU popup = d->paletteMenu ? GetSubMenu(d->paletteMenu, 0) : nullptr;
    if (!popup) return;
    CDGEnableMenu(d, popup, 0);
    const POINT at = RightTop(GetDlgItem(d->dialog, UFILL_ID_PALETTE_OPTIONS));
    Track(popup, at.x, at.y, d->dialog);
}

void AddColour(UfDialog* d)
{
    // A full custom palette asks first; only Yes goes on to the append.
    if (PaletteCount(d->context, COLOR_SOURCE_USER) >= UFILL_CUSTOM_CAPACITY &&
        Ask(d, Text(IDS_PALETTE_FULL), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    SendMessageA(d->strip, COLORCTRL_APPEND_PARENT, 0, 0);
}

void InvalidateArea(UfDialog* d, bool erase)
{
    RECT r = {};
    // The frame's screen rectangle is mapped into dialog client coordinates (two points, from the
    // desktop) before it is invalidated.
    GetWindowRect(GetDlgItem(d->dialog, UFILL_ID_CONTROL_FRAME), &r);
    MapWindowPoints(nullptr, d->dialog, reinterpret_cast<POINT*>(&r), 2);
    InvalidateRect(d->dialog, &r, erase ? TRUE : FALSE);
}

// Measure From: the instrument Connection dialog for device -1 (none) to 3.
void MeasureFrom(UfDialog* d, int device) { d->ops->measureFrom(d->state, device); }

void MakeUserInkColour(UfDialog* d)
{
    // Works on a copy, so the colour, name and boxes change only when the user-ink dialog
    // succeeds.
    ColorSpec made = *d->colour;
    char name[33] = "";
    if (!CDGMakeUserInkColor(d->dialog, d->context, &made, name)) return;
    *d->colour = made;
    lstrcpynA(d->name, name, 33);
    d->ops->setName(d->state, d->name);
    d->ops->applyBoxes(d->state, UFCMD_USERINK);
}

void PostScriptOptions(UfDialog* d)
{
    // Needs both the PostScript option and a record to edit.
    if (!d->hasPostScript || !d->postScript) return;
    // The spot-ink flag is not read by the dialog; 0 for a PANTONE spot colour as the menu offers.
    CDGPostScriptOptions(d->dialog, static_cast<PsHalftone*>(d->postScript),
                         d->colour->model == COLOR_MODEL_PANTONE ? 0 : 1, Config3DLook());
}

// ---- the search ----

struct SearchSource {
    ColourContext* context;
    int type;
};

// Callback for UfSearchNames: fills one entry's name from the chosen palette; 0 when the index has
// no entry, and the search skips it.
int NameAt(void* user, int index, char* name, int size)
{
    const SearchSource* src = static_cast<const SearchSource*>(user);
    char full[PALETTE_NAME_MAX] = "";
    ColorSpec colour;
    if (!PaletteGetEntry(src->context, src->type, index, &colour, full)) return 0;
    lstrcpynA(name, full, size);
    return 1;
}

void Search(UfDialog* d)
{
    // The view is read before any selection changes, since it decides which control takes the
    // result.
    const bool stripView = d->controlView == COLORCTRL_VIEW_STRIP;
    // Outside the strip view the colour control has no selection (-1): whatever is found is taken.
    const int start = int(SendMessageA(d->control, COLORCTRL_GET_SELECTION, 0, 0));
    const int found = CDGSearchName(d, UFILL_ID_SEARCH, start);
    // A search that finds nothing, or lands on the entry already selected, leaves everything as it
    // is.
    if (found == start || found < 0) return;
    *d->searchRunning = 1;
    if (stripView) {
        // In the strip view the colour control itself is the palette: selecting there and posting
        // its notification lets the dialog's usual handler take the colour.
        SendMessageA(d->control, COLORCTRL_SELECT_ENTRY, WPARAM(found), 0);
        SendMessageA(d->dialog, COLORCTRL_NOTIFY, UFILL_ID_CONTROL, 0);
    } else {
        SendMessageA(d->strip, COLORCTRL_SELECT_ENTRY, WPARAM(found), 0);
        PaletteEntry e = {};
        SendMessageA(d->strip, COLORCTRL_GET_SELECTED, 0, reinterpret_cast<LPARAM>(&e));
        // An entry with model 0 leaves the colour alone, but its name is still copied.
        if (e.color.model) *d->colour = e.color;
        lstrcpynA(d->name, e.name, 33);
        *d->customIndex = found;
        d->ops->setName(d->state, d->name);
        // A copy is sent with the custom-clicked message, and the control is then set from
        // d->colour.
        ColorSpec told = *d->colour;
        SendMessageA(d->dialog, COLORCTRL_CUSTOM_CLICKED, 0, reinterpret_cast<LPARAM>(&told));
        ColorCtrlSetColor(d->dialog, UFILL_ID_CONTROL, d->colour, 1, 0);
    }
    *d->searchRunning = 0;
}

}  // namespace

extern "C" {

int UfOptionsMenuItems(int viewCode, int controlView, int wheel, int withHelp, UfMenuItem* items, int capacity)
{
    ItemList l{items, capacity, 0};
    // The wheel-kind submenu is offered only while the control shows the wheel kind in use.
    if (controlView == wheel) {
        l.Popup(IDS_COLOR_MODEL);
        l.Item(UFCMD_WHEEL_HSB, 14641);
        l.Separator();
        l.Item(UFCMD_WHEEL_HSB_BRIGHTNESS, 14705);
        l.Item(UFCMD_WHEEL_HSB_WHEEL, 14707);
        l.Item(UFCMD_WHEEL_RGB, 14640);
        l.Item(UFCMD_WHEEL_CMY, 14706);
        l.Item(UFCMD_WHEEL_CMYK, 14639);
        l.Item(UFCMD_WHEEL_LAB, 14708);
        l.Item(UFCMD_WHEEL_YIQ, 14709);
        l.End();
        l.Separator();
    }
    l.Item(UFCMD_ADD_COLOR, 14632);
    l.Item(UFCMD_SWAP, 14633);
    l.Separator();
    l.Item(UFCMD_GAMUT, 14612);
    l.Popup(IDS_MEASURE_FROM);
    // Measure From entries use command ids 156 to 160 directly; CDGCheckOptionsMenu maps device
    // d->device to id UFCMD_MEASURE_NONE + 1 + d->device.
    l.Item(156, 14616);
    l.Item(157, 14617);
    l.Item(158, 14665);
    l.Item(159, 14618);
    l.Item(160, 14666);
    l.End();
    if (controlView == COLORCTRL_VIEW_STRIP) {
        l.Item(UFCMD_SHOW_NAMES, 14645);
        if (viewCode == UFILL_VIEW_USERINKS) l.Item(UFCMD_USERINK, 14741);
    }
    if (controlView == COLORCTRL_VIEW_MIXER_SLOTS) {
        l.Separator();
        l.Popup(IDS_BRUSH_SIZE);
        l.Item(UFCMD_BRUSH_SMALL, 14635);
        l.Item(UFCMD_BRUSH_MEDIUM, 14636);
        l.Item(UFCMD_BRUSH_LARGE, 14637);
        l.End();
        l.Popup(IDS_BRUSH_TYPE);
        l.Item(UFCMD_BRUSH_HARD, 14402);
        l.Item(UFCMD_BRUSH_HALF, 14403);
        l.Item(UFCMD_BRUSH_SOFT, 14404);
        l.End();
    }
    if (controlView == COLORCTRL_VIEW_BLEND_GRID) {
        l.Separator();
        l.Item(UFCMD_ADD_GRID, 14653);
        l.Popup(IDS_GRID_SIZE);
        // Grid sizes carry literal labels: the first id gives 3x3, each next id one more, and the
        // last is always 25x25; for example UFCMD_GRID_FIRST + 2 is 5x5.
        for (int id = UFCMD_GRID_FIRST; id <= UFCMD_GRID_LAST; ++id) {
            const int side = id == UFCMD_GRID_LAST ? 25 : id - UFCMD_GRID_FIRST + 3;
            char label[12];
            snprintf(label, sizeof label, "%dx%d", side, side);
            l.Add(UF_MENU_ITEM, uint32_t(id), 0, label);
        }
        l.End();
    }
    if (controlView == COLORCTRL_VIEW_MIXER_SLOTS) {
        l.Separator();
        l.Item(UFCMD_LOAD_BITMAP, 14642);
        l.Item(UFCMD_SAVE_BITMAP, 14643);
        l.Item(UFCMD_CLEAR_BITMAP, 14644);
    }
    if (controlView == COLORCTRL_VIEW_STRIP) l.Item(UFCMD_POSTSCRIPT, 14646);
    if (withHelp) {
        l.Separator();
        l.Item(UFCMD_WHATS_THIS, 14655);
    }
    // May exceed capacity; see ItemList::Add.
    return l.count;
}

// -1 means the id is not a wheel command; CDGOptionsCommand tests this before its switch.
int UfWheelOfCommand(int id)
{
    for (const auto& w : kWheels)
        if (w.command == id) return w.wheel;
    return -1;
}

// 0 when no command selects the wheel kind.
int UfCommandOfWheel(int wheel)
{
    for (const auto& w : kWheels)
        if (w.wheel == wheel) return w.command;
    return 0;
}

int UfBrushSizeCommand(int size)
{
    for (const auto& b : kBrushSizes)
        if (b.value == size) return b.command;
    return 0;
}

int UfBrushTypeCommand(int level)
{
    for (const auto& b : kBrushTypes)
        if (b.value == level) return b.command;
    return 0;
}

// Sizes are searched before types; -1 marks an id that is no brush command.
int UfBrushOfCommand(int id)
{
    for (const auto& b : kBrushSizes)
        if (b.command == id) return b.value;
    for (const auto& b : kBrushTypes)
        if (b.command == id) return b.value;
    return -1;
}

int UfSearchTest(const char* name, const char* text)
{
    // Returns 0 for no match, 1 for a match, and 2 for a digit-led text that occurs only right
    // after another digit.
    if (!name || !text || !*text) return 0;
    // The ink name match upper-cases both and drops the name's hyphens unless the text has one;
    // a digit-led text is then looked at where it first occurs in that form of the name.
    char n[PALETTE_NAME_MAX + 1];
    char t[PALETTE_NAME_MAX + 1];
    // Works on bounded copies, so the caller's strings are neither changed nor read past
    // PALETTE_NAME_MAX.
    lstrcpynA(n, name, sizeof n);
    lstrcpynA(t, text, sizeof t);
    if (!SpotInkNameMatch(n, t)) return 0;
    if (!isdigit(static_cast<unsigned char>(text[0]))) return 1;
    const char* at = strstr(n, t);
    if (!at) return 0;
    // Example: text "12" in a name "112 C" is found after the digit 1 and gives 2; in "12 C" it
    // starts the name and gives 1.
    if (at == n || !isdigit(static_cast<unsigned char>(at[-1]))) return 1;
    return 2;
}

// The first entry giving 1 wins at once; otherwise the last entry giving 2; otherwise start, also
// returned for empty text or a missing callback.
int UfSearchNames(const char* text, int count, int start, UfNameAtFn nameAt, void* user)
{
    if (!text || !*text || !nameAt) return start;
    int inside = -1;
    for (int i = 0; i < count; ++i) {
        char name[PALETTE_NAME_MAX] = "";
        if (!nameAt(user, i, name, sizeof name)) continue;
        const int r = UfSearchTest(name, text);
        if (r == 1) return i;
        if (r == 2) inside = i;
    }
    return inside >= 0 ? inside : start;
}

// Positive when a grid would not fit beside the palette's current entries: for 4 x 4 with 10
// entries the result is 26 minus UFILL_CUSTOM_CAPACITY.
int UfGridExcess(int rows, int columns, int count) { return rows * columns + count - UFILL_CUSTOM_CAPACITY; }

void CDGSetMenuTracker(UfTrackMenuFn fn) { g_tracker = fn; }

HMENU CDGBuildOptionsMenu(UfDialog* d, int withHelp)
{
    // Only the most recent options menu is kept; the previous one is destroyed first.
    if (*d->optionsMenu) DestroyMenu(*d->optionsMenu);
    UfMenuItem items[UF_MENU_MAX_ITEMS];
    const int n = UfOptionsMenuItems(d->viewCode, d->controlView, *d->wheel, withHelp, items, UF_MENU_MAX_ITEMS);
    // The item count can exceed the array, so only the entries written are used.
    HMENU menu = MenuFromItems(items, n < UF_MENU_MAX_ITEMS ? n : UF_MENU_MAX_ITEMS);
    *d->optionsMenu = menu;
    if (!menu) return nullptr;
    CDGEnableMenu(d, menu, 1);
    CDGCheckOptionsMenu(d, menu);
    return menu;
}

void CDGCheckOptionsMenu(UfDialog* d, HMENU menu)
{
    for (const auto& w : kWheels) Check(menu, UINT(w.command), w.wheel == *d->wheel);
    const int grid = int(SendMessageA(d->control, COLORCTRL_GET_GRID_SIZE, 0, 0));
    // The control's grid size is an offset from UFCMD_GRID_FIRST: 0 checks the first grid size.
    for (int id = UFCMD_GRID_FIRST; id <= UFCMD_GRID_LAST; ++id) Check(menu, UINT(id), id == UFCMD_GRID_FIRST + grid);
    Check(menu, UFCMD_SHOW_NAMES, *d->showNames != 0);
    HWND area = GetDlgItem(d->dialog, UFILL_ID_PAINT_AREA);
    const int size = UfBrushSizeCommand(int(SendMessageA(area, PAINTAREA_GET_SIZE, 0, 0)));
    const int type = UfBrushTypeCommand(int(SendMessageA(area, PAINTAREA_GET_BRUSH_TYPE, 0, 0)));
    for (const auto& b : kBrushSizes) Check(menu, UINT(b.command), b.command == size);
    for (const auto& b : kBrushTypes) Check(menu, UINT(b.command), b.command == type);
    // Device -1 checks UFCMD_MEASURE_NONE and device 0 the id after it, the inverse of the mapping
    // in CDGOptionsCommand.
    for (int id = UFCMD_MEASURE_NONE; id <= UFCMD_MEASURE_LAST; ++id)
        Check(menu, UINT(id), id == UFCMD_MEASURE_NONE + 1 + d->device);
}

void CDGEnableMenu(UfDialog* d, HMENU menu, int optionsMenu)
{
    // A colour already stored under this name cannot be added again; only a stored one can be
    // deleted.
    const bool held = HeldUnderName(d);
    if (optionsMenu) {
        Enable(menu, UFCMD_ADD_COLOR, !held);
        // PostScript options apply only to the PANTONE view of a dialog opened with a record.
        Enable(menu, UFCMD_POSTSCRIPT, d->viewCode == UFILL_VIEW_PANTONE && d->hasPostScript);
        Enable(menu, UFCMD_GAMUT, true);
        Check(menu, UFCMD_GAMUT, *d->gamutAlarm != 0);
    } else {
        Enable(menu, UFCMD_DELETE, held);
    }
}

// The edit is read up to 32 characters; empty text keeps start.
int CDGSearchName(UfDialog* d, int item, int start)
{
    char text[33] = "";
    GetDlgItemTextA(d->dialog, item, text, sizeof text);
    if (!text[0]) return start;
    SearchSource src{d->context, COLOR_SOURCE_USER};
    // In the strip view the names come from the palette of the current view code, otherwise from
    // the custom palette.
    if (d->controlView == COLORCTRL_VIEW_STRIP) src.type = UfViewInfoOf(d->viewCode).paletteType;
    return UfSearchNames(text, PaletteCount(d->context, src.type), start, NameAt, &src);
}

int CDGOptionsCommand(UfDialog* d, int id, LPARAM)
{
    const int wheel = UfWheelOfCommand(id);
    if (wheel >= 0) {
        // The area is invalidated without erasing before the wheel kind changes, then the view is
        // laid out again.
        InvalidateArea(d, false);
        *d->wheel = wheel;
        d->ops->layoutView(d->state, 1);
        return 1;
    }
    switch (id) {
    case UFILL_ID_COLOR_OPTIONS:
        OpenOptionsMenu(d);
        return 1;
    case UFCMD_SWAP: {
        // The new colour is copied before the control takes the reference, so the reference
        // receives the colour shown before the swap.
        const ColorSpec old = *d->colour;
        ColorSpec reference = *d->reference;
        ColorCtrlSetColor(d->dialog, UFILL_ID_CONTROL, &reference, 1, 0);
        *d->reference = old;
        d->ops->drawSwatch(d->state, UFILL_ID_REFERENCE);
        return 1;
    }
    case UFCMD_USERINK:
        MakeUserInkColour(d);
        return 1;
    case UFCMD_WHATS_THIS: {
        // Point and window were stored by CDGContextMenu when this menu was opened.
        const POINT p = {GET_X_LPARAM(*d->helpPoint), GET_Y_LPARAM(*d->helpPoint)};
        d->ops->help(d->state, *d->helpWindow, p);
        return 1;
    }
    case UFCMD_GAMUT: {
        *d->gamutAlarm = *d->gamutAlarm ? 0 : MF_CHECKED;
        const LPARAM flags = *d->gamutAlarm ? COLORCTRL_GAMUT_ALARM : 0;
        for (HWND w : {d->strip, d->control}) {
            SendMessageA(w, COLORCTRL_SET_GAMUT_FLAGS, WPARAM(flags), flags);
            InvalidateRect(w, nullptr, FALSE);
        }
        return 1;
    }
    case UFCMD_POSTSCRIPT:
        PostScriptOptions(d);
        return 1;
    case UFCMD_SHOW_NAMES:
        *d->showNames = *d->showNames ? 0 : 1;
        d->ops->showView(d->state);
        return 1;
    case UFCMD_ADD_COLOR:
        AddColour(d);
        return 1;
    default:
        break;
    }
    if (id >= UFCMD_MEASURE_NONE && id <= UFCMD_MEASURE_LAST) {
        // Id UFCMD_MEASURE_NONE gives device -1.
        MeasureFrom(d, id - UFCMD_MEASURE_NONE - 1);
        return 1;
    }
    // 0 tells CDGMenuCommand the id was not handled, so no notice goes to the parent.
    return 0;
}

int CDGPaletteCommand(UfDialog* d, int id, LPARAM)
{
    ColourContext* ctx = d->context;
    char name[33];
    switch (id) {
    case UFILL_ID_PALETTE_OPTIONS:
        OpenPaletteMenu(d);
        return 1;
    case UFCMD_RENAME: {
        ReadName(d, name);
        char previous[33];
        lstrcpynA(previous, d->name, sizeof previous);
        // The entry is found by the name stored in d->name, then renamed to the edit's text;
        // d->name follows only when the write succeeds.
        const int at = PaletteFindColorByName(ctx, COLOR_SOURCE_USER, d->colour, previous);
        ReadName(d, name);
        if (at >= 0) {
            ColorSpec colour = *d->colour;
            if (PaletteSetEntry(ctx, at, &colour, name) >= 0) lstrcpynA(d->name, name, 33);
        }
        break;
    }
    case UFCMD_DELETE: {
        ReadName(d, name);
        lstrcpynA(d->name, name, 33);
        const int at = PaletteFindColorByName(ctx, COLOR_SOURCE_USER, d->colour, name);
        char question[160];
        snprintf(question, sizeof question, Text(IDS_DELETE_QUESTION).c_str(), name);
        // No is the default button; any answer other than Yes skips the deletion.
        if (Ask(d, question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) break;
        // Only the entry found goes: with none found the strip's selection stays.
        if (at >= 0) {
            SendMessageA(d->strip, COLORCTRL_SELECT_ENTRY, WPARAM(at), 0);
            SendMessageA(d->strip, COLORCTRL_DELETE_SELECTED, 0, 0);
        }
        // An emptied custom palette is handed to the context owner; otherwise the dialog is told
        // the strip changed.
        if (PaletteCount(ctx, COLOR_SOURCE_USER) == 0) {
            if (ctx->owner) SendMessageA(ctx->owner, PALETTE_MSG_NEW, 0, 0);
        } else {
            SendMessageA(d->dialog, COLORCTRL_NOTIFY, UFILL_ID_STRIP, 0);
        }
        break;
    }
    case UFCMD_NEW_PALETTE: {
        ReadName(d, name);
        int kind = -1;
        if (PaletteOpenDialog(ctx, d->dialog, &kind, 0, 1)) {
            // After a successful open the first entry is selected before the name and view are
            // redrawn.
            SendMessageA(d->strip, COLORCTRL_SELECT_ENTRY, 0, 0);
            d->ops->showPaletteName(d->state);
            d->ops->showView(d->state);
            PaletteSaveDialog(ctx, d->dialog, 0);
        }
        break;
    }
    case UFCMD_OPEN_PALETTE: {
        ReadName(d, name);
        int kind = -1;
        if (PaletteOpenDialog(ctx, d->dialog, &kind, 0, 0)) {
            SendMessageA(d->strip, COLORCTRL_SELECT_ENTRY, 0, 0);
            d->ops->showView(d->state);
            d->ops->showPaletteName(d->state);
        }
        break;
    }
    case UFCMD_SAVE_AS:
    case UFCMD_SAVE_PALETTE: {
        ReadName(d, name);
        const char* slash = strrchr(ctx->custom.path, '\\');
        const char* file = slash ? slash + 1 : ctx->custom.path;
        // The file part follows the last backslash; Save As, or a palette still named like the
        // Untitled string (any case), asks for a file name.
        const bool ask = id == UFCMD_SAVE_AS || lstrcmpiA(file, Text(IDS_UNTITLED).c_str()) == 0;
        PaletteSaveDialog(ctx, d->dialog, ask ? 1 : 0);
        d->ops->showPaletteName(d->state);
        break;
    }
    default:
        return 0;
    }
    // Each handled palette command ends with a strip repaint; unknown ids return 0 first.
    SendMessageA(d->strip, COLORCTRL_REPAINT_STRIP, 0, 0);
    return 1;
}

int CDGMenuCommand(UfDialog* d, int id, int code, LPARAM lParam)
{
    // Search edit: only EN_CHANGE searches, but every notice from it counts as handled.
    if (id == UFILL_ID_SEARCH) {
        if (code == EN_CHANGE) Search(d);
        return 1;
    }
    int handled = 0;
    bool notify = false;
    // Routing by id ranges: palette commands notify when handled, grid sizes never notify but Add
    // Grid does, bitmap and brush commands always do.
    if (id == UFILL_ID_PALETTE_OPTIONS || (id >= UFCMD_RENAME && id <= UFCMD_SAVE_PALETTE)) {
        handled = CDGPaletteCommand(d, id, lParam);
        notify = handled != 0;
    } else if (id == UFCMD_ADD_GRID || (id >= UFCMD_GRID_FIRST && id <= UFCMD_GRID_LAST)) {
        handled = CDGBlendCommand(d, id, lParam);
        notify = id == UFCMD_ADD_GRID;
    } else if (id >= UFCMD_LOAD_BITMAP && id <= UFCMD_CLEAR_BITMAP) {
        handled = CDGBitmapCommand(d, id);
        notify = true;
    } else if (UfBrushOfCommand(id) >= 0) {
        HWND area = GetDlgItem(d->dialog, UFILL_ID_PAINT_AREA);
        const int value = UfBrushOfCommand(id);
        // Ids up to UFCMD_BRUSH_LARGE are sizes, later ones brush types; the table value goes to
        // the paint area.
        if (id <= UFCMD_BRUSH_LARGE) SendMessageA(area, PAINTAREA_SET_SIZE, WPARAM(value), 0);
        else SendMessageA(area, PAINTAREA_SET_BRUSH_TYPE, WPARAM(value), 0);
        handled = 1;
        notify = true;
    } else {
        handled = CDGOptionsCommand(d, id, lParam);
        // Measure From changes nothing the parent is told about.
        notify = handled && !(id >= UFCMD_MEASURE_NONE && id <= UFCMD_MEASURE_LAST);
    }
    if (notify) Notify(d);
    return handled;
}

int CDGContextMenu(UfDialog* d, HWND window, LPARAM packedPoint)
{
    POINT p = {GET_X_LPARAM(packedPoint), GET_Y_LPARAM(packedPoint)};
    // (-1, -1) marks a menu asked for from the keyboard.
    const bool keyboard = p.x == -1 && p.y == -1;
    HWND frame = GetDlgItem(d->dialog, UFILL_ID_SWATCH_FRAME);
    RECT frameRect = {};
    GetWindowRect(frame, &frameRect);
    const int id = window && window != d->dialog ? GetDlgCtrlID(window) : 0;
    // The swatch frame, or a mouse click inside it on the dialog, shows help directly with no
    // menu.
    if (window == frame || (window == d->dialog && !keyboard && PtInRect(&frameRect, p))) {
        d->ops->help(d->state, frame, p);
        return 1;
    }
    HMENU menu = nullptr;
    HMENU loaded = nullptr;
    if (id == UFILL_ID_PAINT_AREA || id == UFILL_ID_CONTROL) {
        char name[33];
        ReadName(d, name);
        lstrcpynA(d->name, name, 33);
        menu = CDGBuildOptionsMenu(d, 1);
    } else if (id == UFILL_ID_STRIP) {
        loaded = LoadMenuA(Instance(), MAKEINTRESOURCEA(UFILL_CONTEXT_MENU));
        menu = loaded ? GetSubMenu(loaded, 0) : nullptr;
        if (menu) CDGEnableMenu(d, menu, 0);
    } else {
        // Any other control gets the shared What's This menu, keyed by the dialog's help table.
        HelpContextMenu(Instance(), d->helpFile, window ? window : d->dialog, packedPoint, UFILL_DIALOG);
        return 1;
    }
    // A menu that failed to load is released and the request still counts as handled.
    if (!menu) {
        if (loaded) DestroyMenu(loaded);
        return 1;
    }
    *d->helpWindow = window;
    *d->helpPoint = int32_t(packedPoint);
    // From the keyboard the menu opens at the window's top right corner.
    if (keyboard) p = RightTop(window);
    Track(menu, p.x, p.y, d->dialog);
    // Only the loaded strip menu is destroyed here; the options menu is kept until the next build
    // replaces it.
    if (loaded) DestroyMenu(loaded);
    return 1;
}

}  // extern "C"
