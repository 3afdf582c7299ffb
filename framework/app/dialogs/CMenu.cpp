/*
 * Pops up menus in a window class of their own and tracks them while the mouse button is held.
 * Initialize registers that class and must run before any menu is built; each menu then owns a
 * popup window, its device context, a font, four arrow bitmaps and an offscreen copy of the
 * current submenu arrow, and keeps its rows in a CMenuItemTable loaded from a CMNU resource.
 * Select places the window so the checked or first row lies under the pointer, and TrackMenu polls
 * the pointer until release, lighting rows, scrolling an overlong list and opening submenus
 * through TrackSubmenu, which calls the child's Select. The chosen row's resource, index,
 * identity, name and check state land in the last fields and are copied up through the parents. A
 * row's submenu is an owned child menu unless kLoadSubMenu marks it as a resource id loaded on
 * demand.
 */
#include "CMenu.h"

#include "foundation/CPDUtils.h"
#include "foundation/CTimer.h"
#include "foundation/CWindowsEnv.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Used as the class name and as each window's title.
const char kMenuClass[] = "CMenu";
// Recorded by Initialize; MakeObjects creates windows with it and Terminate needs it to unregister
// the class.
HINSTANCE gMenuInstance = nullptr;

// Resource ids handed to CBitmapInit for the scroll and submenu arrows.
const long kUpArrow = 20, kDownArrow = 21, kRightArrow = 22, kLeftArrow = 23;
// Upper bound on the rows scanned when looking for or clearing check marks in Select and Choose.
const unsigned long kCheckLimit = 32000;
const long kMargin = 5;     // pixels kept free at the screen's edges
const long kTextLeft = 15;  // the check column's width

// Only the low byte of each channel reaches GDI: {0x1234, 0x0056, 0x00FF} gives RGB(0x34, 0x56,
// 0xFF).
COLORREF Colour(const unsigned short (&c)[3]) {
    return RGB(c[0] & 0xFF, c[1] & 0xFF, c[2] & 0xFF);
}

COLORREF Hilite(const unsigned short (&c)[3]) {
    return RGB(vx::MenuHiliteChannel(c[0]), vx::MenuHiliteChannel(c[1]), vx::MenuHiliteChannel(c[2]));
}

// ExtTextOutA with ETO_OPAQUE and no characters just paints the rectangle in the background
// colour; the DC's previous background colour is put back afterwards.
void Fill(HDC dc, const RECT& r, COLORREF c) {
    const COLORREF old = SetBkColor(dc, c);
    ExtTextOutA(dc, r.left, r.top, ETO_OPAQUE, &r, "", 0, nullptr);
    SetBkColor(dc, old);
}

// The check mark: the first character of the framework's 'XTRA' 1 text, "-" without it.
char CheckMark() {
    // Falls back to "-" when the resource is missing, has size 0 or starts with a NUL.
    const char* text = CWindowsEnv::GetResource("XTRA", 1);
    return text && CWindowsEnv::GetResourceSize("XTRA", 1) > 0 && text[0] ? text[0] : '-';
}

CMenu* Owned(const CMenu::SMenuItem& item) {
    // Null for an on-demand row, whose submenu field is a resource id, and for a row with no
    // submenu.
    return (item.flags & CMenu::kLoadSubMenu) ? nullptr : reinterpret_cast<CMenu*>(item.submenu);
}

}  // namespace

// --- item table ---------------------------------------------------------------------------------

CMenu::CMenuItemTable::CMenuItemTable(CMemPool* pool) : CDynTable(sizeof(SMenuItem), 4, 0, pool) {}

CMenu::CMenuItemTable::~CMenuItemTable() {}

long CMenu::CMenuItemTable::NameSortProc(const char* a, const char* b) {
    const SMenuItem* x = reinterpret_cast<const SMenuItem*>(a);
    const SMenuItem* y = reinterpret_cast<const SMenuItem*>(b);
    // CompareStringA answers CSTR_LESS_THAN, CSTR_EQUAL or CSTR_GREATER_THAN, which are
    // consecutive, so subtracting CSTR_EQUAL gives -1, 0 or 1.
    return CompareStringA(LOCALE_USER_DEFAULT, 0, x->name, -1, y->name, -1) - CSTR_EQUAL;
}

long CMenu::CMenuItemTable::IDSortProc(const char* a, const char* b) {
    const SMenuItem* x = reinterpret_cast<const SMenuItem*>(a);
    const SMenuItem* y = reinterpret_cast<const SMenuItem*>(b);
    // A fixed row as the first argument compares equal to anything, so this order never places it
    // before another row.
    if (x->flags & kFixed) return 0;
    return x->identity < y->identity ? -1 : (x->identity > y->identity ? 1 : 0);
}

long CMenu::CMenuItemTable::NameSearchProc(const char* row, const char* name) {
    // Compares at most kMenuTextBytes characters, so the key must be filled the way row names are;
    // SearchForName prepares it with CopyMenuText.
    const int c = std::strncmp(reinterpret_cast<const SMenuItem*>(row)->name, name, vx::kMenuTextBytes);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

long CMenu::CMenuItemTable::IDSearchProc(const char* row, const char* identity) {
    long value;
    // The key is the raw bytes of a long, copied out with memcpy so its alignment does not matter.
    std::memcpy(&value, identity, sizeof value);
    const long d = reinterpret_cast<const SMenuItem*>(row)->identity;
    return d < value ? -1 : (d > value ? 1 : 0);
}

void CMenu::CMenuItemTable::SortItemsByName(unsigned long first) {
    // Rows before first keep their places, the stable sort keeps rows with equal names in their
    // present order, and a first at or past the end does nothing.
    if (first >= Used()) return;
    SMenuItem* rows = GetEntry(0);
    std::stable_sort(rows + first, rows + Used(), [](const SMenuItem& a, const SMenuItem& b) {
        return NameSortProc(reinterpret_cast<const char*>(&a), reinterpret_cast<const char*>(&b)) < 0;
    });
}

void CMenu::CMenuItemTable::SortItemsByID() {
    // The whole table is sorted, fixed rows included, subject to IDSortProc's special case for
    // them.
    if (Used() == 0) return;
    SMenuItem* rows = GetEntry(0);
    std::stable_sort(rows, rows + Used(), [](const SMenuItem& a, const SMenuItem& b) {
        return IDSortProc(reinterpret_cast<const char*>(&a), reinterpret_cast<const char*>(&b)) < 0;
    });
}

// --- class --------------------------------------------------------------------------------------

unsigned char CMenu::Initialize(std::intptr_t instance) {
    WNDCLASSA wc = {};
    // CS_OWNDC gives each window a private DC, so the font, colours, viewport origin and clip set
    // on it persist between calls; cbWndExtra holds the CMenu pointer stored at WM_NCCREATE.
    wc.style = CS_BYTEALIGNCLIENT | CS_SAVEBITS | CS_OWNDC;
    wc.lpfnWndProc = WindowProc;
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.hInstance = reinterpret_cast<HINSTANCE>(instance);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = kMenuClass;
    // If registration fails, 0 is returned and the instance stays unrecorded.
    if (!RegisterClassA(&wc)) return 0;
    gMenuInstance = wc.hInstance;
    return 1;
}

void CMenu::Terminate() {
    UnregisterClassA(kMenuClass, gMenuInstance);
    gMenuInstance = nullptr;
}

LRESULT CALLBACK CMenu::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // lpCreateParams is the menu that MakeObjects passed to CreateWindowExA; it goes into extra
    // window slot 0.
    case WM_NCCREATE:
        SetWindowLongPtrA(window, 0,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
        break;
    // Answering 1 tells Windows the background is already erased; DrawMenu paints the whole area
    // itself.
    case WM_ERASEBKGND:
        return 1;
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// --- construction -------------------------------------------------------------------------------

CMenu::CMenu(const CMenuInit& init)
    : valid(0), resourceId(init.resourceId), placement(init.placement), direction(1), lastMenu(0), lastIndex(0),
      lastIdentity(0), lastSubmenu(nullptr), lastName(), lastChecked(0), offscreen(nullptr), open(0),
      window(nullptr), dc(nullptr), font(nullptr), previousFont(nullptr), itemsRect(0), itemHeight(0), menuWidth(0),
      header(), items(init.pool), listOffset(0), listBottom(0), defaultTitle(), titleIsDefault(1),
      parentWindow(init.parentWindow) {
    // valid stays 0 if any step fails, and the destructor releases nothing for an invalid menu.
    if (!MakeObjects(init)) return;
    // A failed load leaves the window and DC made by MakeObjects, so they are destroyed here.
    if (!LoadMenuA(init.resourceId)) {
        DestroyObjects();
        return;
    }
    valid = 1;
}

CMenu::CMenu(const CMenuInit& init, CMenu* parent)
    : valid(0), resourceId(init.resourceId), placement(init.placement), direction(1), lastMenu(0), lastIndex(0),
      lastIdentity(0), lastSubmenu(nullptr), lastName(), lastChecked(0), offscreen(nullptr), open(0),
      window(nullptr), dc(nullptr), font(nullptr), previousFont(nullptr), itemsRect(0), itemHeight(0), menuWidth(0),
      header(), items(init.pool), listOffset(0), listBottom(0), defaultTitle(), titleIsDefault(1),
      parentWindow(init.parentWindow) {
    // This constructor, used by InsertSubMenu, loads no resource: it takes its parent's header
    // with zero rows, so the empty child gets the parent's font size, colours and title.
    if (!parent || !MakeObjects(init)) return;
    header = parent->header;
    header.count = 0;
    std::memcpy(defaultTitle, header.title, sizeof defaultTitle);
    if (!MakeFont()) {
        DestroyObjects();
        return;
    }
    SetColours();
    CalcMenuSize();
    valid = 1;
}

// A copy is never valid and gets no window, DC or font. Owned submenu pointers are zeroed in the
// copy so only the source deletes those children; on-demand resource ids are kept.
CMenu::CMenu(const CMenu& o)
    : CBaseObject(o), valid(0), resourceId(o.resourceId), placement(o.placement), direction(o.direction),
      lastMenu(o.lastMenu), lastIndex(o.lastIndex), lastIdentity(o.lastIdentity), lastSubmenu(nullptr), lastName(),
      lastChecked(o.lastChecked), offscreen(nullptr), open(0), window(nullptr), dc(nullptr), font(nullptr),
      previousFont(nullptr), itemsRect(o.itemsRect), itemHeight(o.itemHeight), menuWidth(o.menuWidth),
      header(o.header), items(o.items), listOffset(0), listBottom(0), upArrow(o.upArrow), downArrow(o.downArrow),
      leftArrow(o.leftArrow), rightArrow(o.rightArrow), defaultTitle(), titleIsDefault(o.titleIsDefault),
      parentWindow(o.parentWindow) {
    std::memcpy(lastName, o.lastName, sizeof lastName);
    std::memcpy(defaultTitle, o.defaultTitle, sizeof defaultTitle);
    for (unsigned long i = 0; i < items.Used(); ++i) {
        SMenuItem* item = items.GetEntry(i);
        if (Owned(*item)) item->submenu = 0;
    }
}

CMenu& CMenu::operator=(const CMenu& o) {
    if (this == &o || valid) return *this;  // a shown menu keeps its own objects
    resourceId = o.resourceId;
    direction = o.direction;
    lastMenu = o.lastMenu;
    lastIndex = o.lastIndex;
    lastIdentity = o.lastIdentity;
    std::memcpy(lastName, o.lastName, sizeof lastName);
    lastChecked = o.lastChecked;
    header = o.header;
    items = o.items;
    // Owned child pointers are zeroed as in the copy constructor, so the children stay with o;
    // placement, parentWindow and the drawing objects are not assigned.
    for (unsigned long i = 0; i < items.Used(); ++i) {
        SMenuItem* item = items.GetEntry(i);
        if (Owned(*item)) item->submenu = 0;
    }
    return *this;
}

CMenu::~CMenu() {
    // Only a valid menu releases anything: owned submenus are deleted by RemoveAll before the
    // drawing objects go.
    if (!valid) return;
    RemoveAll();
    DestroyObjects();
    valid = 0;
}

unsigned char CMenu::MakeObjects(const CMenuInit& init) {
    // The bitmaps come first, then the window with this as its create parameter, then its DC, then
    // an offscreen matching the left arrow's height and width. A failure before the window exists
    // returns 0 with nothing to undo; later failures destroy what was made.
    if (!items.IsValid()) return 0;
    upArrow.Setup(CBitmapInit(kUpArrow, 1));
    downArrow.Setup(CBitmapInit(kDownArrow, 1));
    leftArrow.Setup(CBitmapInit(kLeftArrow, 1));
    rightArrow.Setup(CBitmapInit(kRightArrow, 1));
    if (!upArrow.IsValid() || !downArrow.IsValid() || !leftArrow.IsValid() || !rightArrow.IsValid()) return 0;
    // The window starts at 100 by 100 at the origin; PlaceMenu gives it its real place and size
    // before it is shown.
    window = CreateWindowExA(WS_EX_TOOLWINDOW, kMenuClass, kMenuClass, WS_POPUP, 0, 0, 100, 100,
                             static_cast<HWND>(init.parentWindow), nullptr, gMenuInstance, this);
    if (!window) return 0;
    dc = GetDC(window);
    if (dc) {
        offscreen = new COffscreen(CiRect(0, 0, leftArrow.Height(), leftArrow.Width()), 32, dc, 0, nullptr);
        if (offscreen && offscreen->IsValid()) return 1;
    }
    DestroyObjects();
    return 0;
}

void CMenu::DestroyObjects() {
    // The DC's original font is selected back before this menu's font is deleted, since GDI should
    // not delete a font still selected into a DC; the DC is released before its window is
    // destroyed. Every field is nulled, so a second call does nothing.
    delete offscreen;
    offscreen = nullptr;
    if (dc && previousFont) SelectObject(dc, previousFont);
    previousFont = nullptr;
    if (font) DeleteObject(font);
    font = nullptr;
    if (window) {
        if (dc) ReleaseDC(window, dc);
        DestroyWindow(window);
    }
    window = nullptr;
    dc = nullptr;
}

unsigned char CMenu::MakeFont() {
    // A negative height asks for that character height in pixels; style bit 0x8000 gives weight
    // 700, bold, and bit 0x4000 italics.
    HFONT made = CreateFontA(-static_cast<int>(header.fontSize), 0, 0, 0, (header.style & 0x8000) ? 700 : 0,
                             (header.style & 0x4000) ? TRUE : FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                             "MS Sans Serif");
    if (!made) return 0;
    HGDIOBJ replaced = SelectObject(dc, made);
    // previousFont is taken only on the first call, so it keeps the DC's original font; the font
    // replaced here is deleted only after the new one is selected.
    if (!previousFont) previousFont = replaced;
    if (font) DeleteObject(font);
    font = made;
    return 1;
}

void CMenu::SetColours() {
    // These stay in the private DC; DrawItem changes them per row and restores them.
    SetTextColor(dc, Colour(header.text));
    SetBkColor(dc, Colour(header.back));
}

unsigned long CMenu::MeasureText(const char* name) const {
    SIZE s = {0, 0};
    // Names need not end in a NUL, so at most kMenuTextBytes characters are measured; no DC, a
    // null name or a GDI failure gives width 0.
    if (!dc || !name) return 0;
    const std::size_t n = strnlen(name, vx::kMenuTextBytes);
    if (!GetTextExtentPoint32A(dc, name, static_cast<int>(n), &s)) return 0;
    return static_cast<unsigned long>(s.cx);
}

// --- loading and sizing -------------------------------------------------------------------------

unsigned char CMenu::LoadMenuA(long id) {
    const unsigned char* data = reinterpret_cast<const unsigned char*>(CWindowsEnv::GetResource("CMNU", id));
    const unsigned long size = CWindowsEnv::GetResourceSize("CMNU", id);
    vx::MenuHeader read;
    // The header is read into a local first, so without data, a readable header or a DC nothing
    // changes.
    if (!data || !vx::ReadMenuHeader(data, size, read) || !dc) return 0;
    const vx::MenuHeader previous = header;
    header = read;
    // The font is built from the new header; on failure the old header comes back.
    if (!MakeFont()) {
        header = previous;
        return 0;
    }
    // Existing rows and their owned children go before the new records are read.
    RemoveAll();
    if (!ReplaceItems(data, read.count)) {
        header = previous;
        return 0;
    }
    // The shading runs once per load on the stored colours; children made with the parent
    // constructor copy the already shaded header.
    for (int c = 0; c < 3; ++c) {
        header.text[c] = vx::MenuShadeChannel(header.text[c]);
        header.back[c] = vx::MenuShadeChannel(header.back[c]);
    }
    SetColours();
    // The loaded title is kept so RestoreTitle can return to it after SetTitle or LoadTitle.
    std::memcpy(defaultTitle, header.title, sizeof defaultTitle);
    titleIsDefault = 1;
    CalcMenuSize();
    return 1;
}

unsigned char CMenu::ReplaceItems(const unsigned char* data, unsigned long count) {
    // count comes from the header just read, and each record is read by its index.
    for (unsigned long i = 0; i < count; ++i) {
        vx::MenuRecord r;
        vx::ReadMenuRecord(data, i, r);
        // Rows start fully zeroed, and the hilite bit is dropped so no row opens lit.
        SMenuItem item = {};
        std::memcpy(item.name, r.name, sizeof item.name);
        item.identity = r.identity;
        // A stored submenu is a resource id: only one loaded on demand means anything here.
        item.flags = r.flags & ~static_cast<unsigned long>(kHilited);
        item.submenu = (item.flags & kLoadSubMenu) ? static_cast<std::intptr_t>(r.submenu) : 0;
        item.width = 0;
        // A failed append empties the whole table and zeroes the count, so no half-loaded list
        // remains.
        if (!items.Grow(reinterpret_cast<const char*>(&item), 1)) {
            items.RemoveAll();
            header.count = 0;
            return 0;
        }
    }
    header.count = items.Used();
    return 1;
}

void CMenu::CalcMenuSize() {
    // Widths are remeasured with the current font, owned children are resized recursively, and the
    // row height is derived from the font size and padding.
    unsigned long widest = 0;
    for (unsigned long i = 0; i < items.Used(); ++i) {
        SMenuItem* item = items.GetEntry(i);
        item->width = MeasureText(item->name);
        widest = std::max(widest, item->width);
        if (CMenu* sub = Owned(*item)) sub->CalcMenuSize();
    }
    menuWidth = WidthForText(static_cast<long>(widest));
    itemHeight = vx::MenuRowHeight(header.fontSize, header.padding);
}

unsigned char CMenu::LoadTitle(long id) {
    const char* text = CWindowsEnv::GetResource("CMtx", id);
    if (!text) return 0;
    const unsigned long size = CWindowsEnv::GetResourceSize("CMtx", id);
    // The resource text is copied into a zeroed buffer, at most kMenuTextBytes - 1 bytes of it, so
    // it ends in a NUL even when the resource does not. A missing resource returns 0 and leaves
    // the title as it was.
    char bounded[vx::kMenuTextBytes] = {};
    std::memcpy(bounded, text, std::min<unsigned long>(size, vx::kMenuTextBytes - 1));
    vx::CopyMenuText(header.title, bounded);
    titleIsDefault = 0;
    return 1;
}

void CMenu::SetTitle(const char* text) {
    // titleIsDefault stays 0 until RestoreTitle.
    vx::CopyMenuText(header.title, text);
    titleIsDefault = 0;
}

unsigned long CMenu::TitleSize() const {
    return static_cast<unsigned long>(strnlen(header.title, vx::kMenuTextBytes));
}

void CMenu::RestoreTitle() {
    std::memcpy(header.title, defaultTitle, sizeof header.title);
    titleIsDefault = 1;
}

unsigned char CMenu::SetTitleToItem(long identity) {
    const unsigned long index = GetItemIndex(identity);
    // GetItemIndex answers 1-based and 0 for a miss.
    if (!index) return 0;
    SetTitle(items.GetEntry(index - 1)->name);
    return 1;
}

// --- items --------------------------------------------------------------------------------------

unsigned char CMenu::AddItem(long identity, const char* name, unsigned char measure) {
    // The width is measured only when asked; menuWidth can only grow here, and itemHeight is
    // filled in only while it is still 0. Other rows are not remeasured.
    SMenuItem item = {};
    vx::CopyMenuText(item.name, name);
    item.identity = identity;
    if (measure) item.width = MeasureText(item.name);
    if (!items.Grow(reinterpret_cast<const char*>(&item), 1)) return 0;
    header.count = items.Used();
    if (measure) menuWidth = std::max(menuWidth, WidthForText(static_cast<long>(item.width)));
    if (!itemHeight) itemHeight = vx::MenuRowHeight(header.fontSize, header.padding);
    return 1;
}

unsigned char CMenu::InsertSubMenu(void* parent, long id, const char* name, unsigned char measure) {
    // The child is built with this menu as parent in the same pool, and id serves both as its
    // resource id and as the row identity. On success its pointer lands in the row just appended,
    // without kLoadSubMenu, so the row owns it and SetItem, RemoveIndexItem and RemoveAll delete
    // it.
    CMenu* sub = new CMenu(CMenuInit(items.Pool(), parent, id, 1), this);
    if (!sub) return 0;
    if (!sub->IsValid() || !AddItem(id, name, measure)) {
        delete sub;
        return 0;
    }
    items.GetEntry(items.Used() - 1)->submenu = reinterpret_cast<std::intptr_t>(sub);
    return 1;
}

void CMenu::SetItem(unsigned long index, long identity, const char* name) {
    if (index < 1 || index > items.Used()) return;
    SMenuItem* item = items.GetEntry(index - 1);
    // Any owned child is deleted and the whole row cleared, flags, width and submenu included; the
    // width stays 0 until CalcMenuSize. Indices are 1-based and an out-of-range one does nothing.
    delete Owned(*item);
    std::memset(item, 0, sizeof *item);
    vx::CopyMenuText(item->name, name);
    item->identity = identity;
}

unsigned char CMenu::RemoveIndexItem(unsigned long index) {
    if (index < 1 || index > items.Used()) return 0;
    CMenu* sub = Owned(*items.GetEntry(index - 1));
    // lastSubmenu is dropped when it is the child deleted here, since TrackMenu may call CheckAll
    // on it later.
    if (sub == lastSubmenu) lastSubmenu = nullptr;
    delete sub;
    const unsigned char done = items.Remove(index - 1, 1);
    header.count = items.Used();
    return done;
}

unsigned char CMenu::RemoveItem(long identity) { return RemoveIndexItem(GetItemIndex(identity)); }

void CMenu::RemoveAll() {
    for (unsigned long i = 0; i < items.Used(); ++i) delete Owned(*items.GetEntry(i));
    lastSubmenu = nullptr;
    items.RemoveAll();
    header.count = 0;
}

unsigned char CMenu::Grow(unsigned long n) {
    // Appends n zeroed rows one at a time; on failure header.count still matches the rows that
    // were added.
    SMenuItem zero = {};
    for (unsigned long i = 0; i < n; ++i)
        if (!items.Grow(reinterpret_cast<const char*>(&zero), 1)) {
            header.count = items.Used();
            return 0;
        }
    header.count = items.Used();
    return 1;
}

long CMenu::GetItemIdentity(unsigned long index0) const {
    // Takes a 0-based index, unlike GetIndexItemIdentity; both answer 0 out of range, so identity
    // 0 cannot be told from a miss.
    return index0 < items.Used() ? items.GetEntry(index0)->identity : 0;
}

long CMenu::GetIndexItemIdentity(unsigned long index) const {
    return index >= 1 && index <= items.Used() ? items.GetEntry(index - 1)->identity : 0;
}

const char* CMenu::GetIndexItemText(unsigned long index) const {
    return index >= 1 && index <= items.Used() ? items.GetEntry(index - 1)->name : nullptr;
}

unsigned char CMenu::GetItemText(long identity, char* out) const {
    const unsigned long index = GetItemIndex(identity);
    if (!index || !out) return 0;
    // out must hold kMenuTextBytes bytes; the name is copied at full width, NUL or not.
    std::memcpy(out, items.GetEntry(index - 1)->name, vx::kMenuTextBytes);
    return 1;
}

unsigned long CMenu::GetItemIndex(long identity) const {
    // Linear search: with duplicate identities the first row wins, and the result is 1-based.
    for (unsigned long i = 0; i < items.Used(); ++i)
        if (items.GetEntry(i)->identity == identity) return i + 1;
    return 0;
}

CMenu* CMenu::GetSubMenu(unsigned long index) const {
    return index >= 1 && index <= items.Used() ? Owned(*items.GetEntry(index - 1)) : nullptr;
}

unsigned char CMenu::SearchForName(const char* name, unsigned long& index) {
    if (!name) return 0;
    char key[vx::kMenuTextBytes];
    // The key gets the same fixed-width fill as row names, since NameSearchProc compares the full
    // width.
    vx::CopyMenuText(key, name);
    unsigned long row = 0;
    if (!items.Search(key, row, CMenuItemTable::NameSearchProc)) return 0;
    index = row + 1;
    return 1;
}

unsigned char CMenu::SearchForID(long identity, unsigned long& index) {
    unsigned long row = 0;
    // The identity's own bytes are the search key, as IDSearchProc expects.
    if (!items.Search(reinterpret_cast<const char*>(&identity), row, CMenuItemTable::IDSearchProc)) return 0;
    index = row + 1;
    return 1;
}

unsigned char CMenu::IsChecked(unsigned long index) const {
    return index >= 1 && index <= items.Used() ? IsChecked(*items.GetEntry(index - 1)) : 0;
}

// --- check marks, highlight, sorting ------------------------------------------------------------

void CMenu::ChangeCheck(SMenuItem& item, unsigned char check) {
    if (check)
        item.flags |= kChecked;
    else
        item.flags &= ~static_cast<unsigned long>(kChecked);
}

unsigned char CMenu::CheckItem(unsigned long index, unsigned char check, unsigned char toggle) {
    if (index < 1 || index > items.Used()) return 0;
    SMenuItem& item = *items.GetEntry(index - 1);
    // The toggle path returns 1 and does not redraw; otherwise 0 comes back when the state already
    // matches, and an open menu redraws the changed row.
    if (toggle) {
        ChangeCheck(item, !IsChecked(item));
        return 1;
    }
    if ((check != 0) == (IsChecked(item) != 0)) return 0;
    ChangeCheck(item, check);
    if (open) DrawItem(index - 1);
    return 1;
}

void CMenu::SetCheckedItem(unsigned long index, unsigned long first, unsigned long last) {
    const unsigned long end = std::min<unsigned long>(items.Used(), last);
    // Rows first to min(used, last) are cleared, then the index row is checked, so it ends up
    // checked even inside that range; a first of 0 clears nothing because the loop needs i >= 1.
    for (unsigned long i = first; i >= 1 && i <= end; ++i) ChangeCheck(*items.GetEntry(i - 1), 0);
    if (index >= 1 && index <= items.Used()) ChangeCheck(*items.GetEntry(index - 1), 1);
}

unsigned char CMenu::GetCheckedItem(unsigned long& index, unsigned long first, unsigned long last) const {
    const unsigned long end = std::min<unsigned long>(items.Used(), last);
    // Scans from max(first, 1) to min(used, last) and reports the first checked row 1-based; index
    // is untouched on a miss.
    for (unsigned long i = std::max<unsigned long>(first, 1); i <= end; ++i)
        if (IsChecked(*items.GetEntry(i - 1))) {
            index = i;
            return 1;
        }
    return 0;
}

void CMenu::CheckAll(unsigned char check) {
    for (unsigned long i = 0; i < items.Used(); ++i) {
        SMenuItem& item = *items.GetEntry(i);
        // Clearing reaches every row, checking only checkable ones.
        if (!check)
            ChangeCheck(item, 0);
        else if (IsCheckable(item))
            ChangeCheck(item, 1);
    }
}

void CMenu::CheckIdentityItem(long identity, unsigned char check, unsigned char toggle) {
    for (unsigned long i = 0; i < items.Used(); ++i) {
        SMenuItem& item = *items.GetEntry(i);
        if (item.identity != identity) continue;
        // Every row with that identity changes, and a toggle ignores whether the row is checkable.
        if (toggle)
            ChangeCheck(item, !IsChecked(item));
        else
            ChangeCheck(item, check && IsCheckable(item));
    }
}

void CMenu::SetCheckedIdentityItem(long identity, unsigned long first, unsigned long last) {
    const unsigned long end = std::min<unsigned long>(items.Used(), last);
    for (unsigned long i = std::max<unsigned long>(first, 1); i <= end; ++i) {
        SMenuItem& item = *items.GetEntry(i - 1);
        // Within the range, exactly the rows carrying the identity end up checked.
        ChangeCheck(item, item.identity == identity);
    }
}

unsigned char CMenu::HiliteItem(unsigned long index0, unsigned char on) {
    if (index0 >= items.Used()) return 0;
    SMenuItem& item = *items.GetEntry(index0);
    const unsigned char was = IsSelected(item);
    // Separators and disabled rows are never lit. The return compares the request with the
    // previous state, not with the result: asking to light an unlit disabled row returns 1 though
    // nothing lights.
    const bool now = on && !IsSeparator(item) && IsEnabled(item);
    if (now != (was != 0)) {
        if (now)
            item.flags |= kHilited;
        else
            item.flags &= ~static_cast<unsigned long>(kHilited);
        if (open) DrawItem(index0);
    }
    return (on != 0) != (was != 0) ? 1 : 0;
}

unsigned char CMenu::EnableItem(unsigned long index0, unsigned char enable) {
    // Returns 1 when the row ends disabled and 0 when enabled, out of range included. Disabling
    // also unlights the row and redraws an open menu; enabling does not redraw.
    if (index0 >= items.Used()) return enable ? 0 : 1;
    SMenuItem& item = *items.GetEntry(index0);
    if (enable) {
        item.flags &= ~static_cast<unsigned long>(kDisabled);
        return 0;
    }
    item.flags |= kDisabled;
    item.flags &= ~static_cast<unsigned long>(kHilited);
    if (open) DrawItem(index0);
    return 1;
}

void CMenu::SortItemsByName(unsigned char recurse) {
    // Children are sorted first when recurse is set; leading fixed rows are skipped and keep their
    // places.
    if (recurse)
        for (unsigned long i = 0; i < items.Used(); ++i)
            if (CMenu* sub = Owned(*items.GetEntry(i))) sub->SortItemsByName(1);
    unsigned long first = 0;
    while (first < items.Used() && (items.GetEntry(first)->flags & kFixed)) ++first;
    items.SortItemsByName(first);
}

void CMenu::SortItemsByID(unsigned char recurse) {
    if (recurse)
        for (unsigned long i = 0; i < items.Used(); ++i)
            if (CMenu* sub = Owned(*items.GetEntry(i))) sub->SortItemsByID(1);
    items.SortItemsByID();
}

// --- drawing ------------------------------------------------------------------------------------

void CMenu::CalcItemRect(unsigned long index0, CiRect& out) const {
    // Ignores scrolling: this is the row's place in the unscrolled list, with Set taking top,
    // left, bottom, right. Example: itemsRect.top 0 and itemHeight 18 put row 3 from 54 to 72.
    const long top = itemsRect.top + static_cast<long>(index0) * itemHeight;
    out.Set(top, itemsRect.left, top + itemHeight, itemsRect.right);
}

void CMenu::SetWinClip() {
    // Clip regions are in device units while PlaceMenu moves the viewport origin to 1, 1, so the
    // rectangle is shifted one pixel to line up with the drawn rows.
    HRGN r = CreateRectRgn(itemsRect.left + 1, itemsRect.top + 1, itemsRect.right + 1, itemsRect.bottom + 1);
    SelectClipRgn(dc, r);
    DeleteObject(r);
}

void CMenu::ClipToMenu() {
    const long top = itemsRect.top + (UpArrowShown() ? itemHeight : 0);
    const long bottom = itemsRect.bottom - (DownArrowShown() ? itemHeight : 0);
    // Rows under a shown scroll arrow are clipped away; max keeps the region from inverting when
    // the arrows take all the room.
    HRGN r = CreateRectRgn(itemsRect.left + 1, top + 1, itemsRect.right + 1, std::max(top, bottom) + 1);
    SelectClipRgn(dc, r);
    DeleteObject(r);
}

void CMenu::DrawItem(unsigned long index0) {
    if (!dc || index0 >= items.Used()) return;
    const SMenuItem& item = *items.GetEntry(index0);
    // RowTop places the row in the scrolled list.
    const long top = RowTop(index0);
    RECT row = {itemsRect.left, top, itemsRect.right, top + itemHeight};
    const bool lit = IsSelected(item) != 0;
    const COLORREF back = Colour(header.back), text = Colour(header.text), hilite = Hilite(header.hilite);
    // A lit row swaps its colours: text in the background colour on the hilite colour.
    Fill(dc, row, lit ? hilite : back);
    SetTextColor(dc, lit ? back : text);
    SetBkColor(dc, lit ? hilite : back);
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    if (IsChecked(item)) {
        const char mark = CheckMark();
        SIZE s = {0, 0};
        GetTextExtentPoint32A(dc, &mark, 1, &s);
        // The mark is centred on x 7 inside the check column.
        TextOutA(dc, 7 - s.cx / 2, top, &mark, 1);
    }
    if (IsSeparator(item)) {
        const long middle = top + itemHeight / 2;
        MoveToEx(dc, itemsRect.left, middle, nullptr);
        LineTo(dc, itemsRect.right, middle);
    } else {
        RECT r = row;
        // Names start past the check column at kTextLeft.
        r.left = kTextLeft;
        DrawTextA(dc, item.name, static_cast<int>(strnlen(item.name, vx::kMenuTextBytes)), &r,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_NOCLIP | DT_LEFT);
    }
    SetBkMode(dc, oldMode);
    // Any nonzero submenu, owned or on demand, gets an arrow on the side submenus open to; a lit
    // row takes the inverted offscreen copy that PlaceMenu prepared for the same direction.
    if (item.submenu) {
        CBitmap& arrow = direction == -1 ? leftArrow : rightArrow;
        const long x = direction == -1 ? 2 : itemsRect.right - 2 - arrow.Width();
        const long y = top + (itemHeight - arrow.Height()) / 2;
        if (lit && offscreen)
            BitBlt(dc, x, y, arrow.Width(), arrow.Height(), offscreen->GetCGrafPtr(), 0, 0, NOTSRCCOPY);
        else
            arrow.Draw(dc, C2iVector(x, y), 0);
    }
    // Restores the menu's plain colours for the next row.
    SetTextColor(dc, text);
    SetBkColor(dc, back);
}

void CMenu::DrawArrow(CBitmap& arrow, long rowTop) {
    // The arrow row's inner part is cleared in the DC's current background colour and the arrow
    // centred in it.
    RECT r = {itemsRect.left + 1, rowTop + 1, itemsRect.right - 1, rowTop + itemHeight - 1};
    Fill(dc, r, GetBkColor(dc));
    arrow.Draw(dc, C2iVector((itemsRect.Width() - arrow.Width()) / 2, rowTop + (itemHeight - arrow.Height()) / 2), 0);
}

void CMenu::DrawUpScrollArrow() {
    if (UpArrowShown()) DrawArrow(upArrow, itemsRect.top);
}

void CMenu::DrawDownScrollArrow() {
    if (DownArrowShown()) DrawArrow(downArrow, itemsRect.bottom - itemHeight);
}

void CMenu::DrawMenu() {
    if (!dc) return;
    // The whole area is painted and the arrows drawn, then rows are clipped to the zone between
    // the arrows and only rows reaching into itemsRect are drawn.
    SetWinClip();
    RECT all = itemsRect;
    Fill(dc, all, Colour(header.back));
    DrawUpScrollArrow();
    DrawDownScrollArrow();
    ClipToMenu();
    for (unsigned long i = 0; i < items.Used(); ++i) {
        const long top = RowTop(i);
        if (top + itemHeight > itemsRect.top && top < itemsRect.bottom) DrawItem(i);
    }
}

// --- showing and tracking -----------------------------------------------------------------------

unsigned char CMenu::IsButtonDown() { return CPDUtils::IsButtonDown(); }

void CMenu::Wait(unsigned long ticks) {
    CTimer timer;
    timer.DelayTicks(ticks);
}

void CMenu::PlaceMenu(long x, long y, long index) {
    const long count = static_cast<long>(items.Used());
    if (index < 1 || index > count) index = 1;
    // Example: 10 rows of 20, y 300 and index 3 give top 300 - 40 - 10 = 250 and bottom 450,
    // putting the middle of row 3 at y. With y 700 on a 768-pixel screen, bottom 850 passes 763,
    // so the menu moves up 87 to 563..763.
    const long h = itemHeight, w = menuWidth;
    long left = (placement && direction == -1) ? x - w : x;
    long top = std::max(y - (index - 1) * h - h / 2, kMargin);
    long bottom = top + count * h;
    C2iVector screen;
    CPDUtils::GetScreenSize(screen);
    if (bottom > screen.y - kMargin) {
        top -= bottom - (screen.y - kMargin);
        bottom = screen.y - kMargin;
        // If the shift pushed the top past the margin, the height is cut to whole rows above the
        // bottom: bottom 763, h 20 and margin 5 keep 37 rows, so top becomes 23.
        if (top < kMargin && h > 0) top = bottom - ((bottom - kMargin) / h) * h;
    }
    const long limit = screen.x - kMargin;
    // A menu passing the right limit is pulled left and opens further submenus leftwards; one that
    // fits but leaves no room for a second level of the same width also turns submenus leftwards.
    if (left + w > limit) {
        left = limit - w;
        direction = -1;
    } else if (left + w + w > limit) {
        direction = -1;
    }
    // The left margin wins over both, turning submenus rightwards again.
    if (left < kMargin) {
        left = kMargin;
        direction = 1;
    }
    // The offscreen receives the arrow for the chosen direction, which DrawItem inverts for lit
    // rows.
    if (offscreen) offscreen->CopyFromCBitmap(direction == -1 ? &leftArrow : &rightArrow);
    itemsRect.Set(0, 0, bottom - top, w);
    // The window is two pixels larger each way for a one-pixel frame; the frame is drawn at origin
    // 0, 0, then the origin moves to 1, 1 so rows draw inside it.
    SetWindowPos(window, HWND_TOP, left, top, w + 2, bottom - top + 2, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    SelectClipRgn(dc, nullptr);
    RECT frame = {0, 0, w + 2, bottom - top + 2};
    FrameRect(dc, &frame, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SetViewportOrgEx(dc, 1, 1, nullptr);
    SetWinClip();
}

unsigned char CMenu::Select(void* owner, unsigned long x, unsigned long y, unsigned char firstItem, CRegion* region) {
    // Requires a valid menu and the button still down.
    if (!valid || !IsButtonDown()) return 0;
    bool placeholder = false;
    // An empty menu shows a disabled "None" row with identity -1, removed again afterwards, and
    // such a selection returns 0.
    if (items.Used() == 0) {
        if (!AddItem(-1, "None", 1)) return 0;
        items.GetEntry(0)->flags |= kDisabled;
        CalcMenuSize();
        placeholder = true;
    }
    open = 1;
    unsigned long row = 1;
    // The row put under the pointer is the first checked one unless firstItem is set, and row 1
    // when nothing is checked.
    if (!firstItem && !GetCheckedItem(row, 1, kCheckLimit)) row = 1;
    PlaceMenu(static_cast<long>(x), static_cast<long>(y), static_cast<long>(row));
    const unsigned char result = TrackMenu(owner, region);
    // The window is hidden after tracking whatever the outcome.
    ShowWindow(window, SW_HIDE);
    open = 0;
    if (placeholder) {
        RemoveIndexItem(1);
        CalcMenuSize();
        return 0;
    }
    return result;
}

void CMenu::ScrollRows(long rows) {
    // Callers pass 1 or -1. With 1 the zone's pixels move one row down and listOffset grows by h,
    // uncovering an earlier row at the top; -1 does the reverse.
    const long h = itemHeight, w = itemsRect.Width();
    const long zoneTop = itemsRect.top + (UpArrowShown() ? h : 0);
    const long zoneBottom = itemsRect.bottom - (DownArrowShown() ? h : 0);
    SetWinClip();
    // With one row or less between the arrows there is nothing to copy.
    if (zoneBottom - zoneTop > h) {
        if (rows > 0)
            BitBlt(dc, 0, zoneTop + h, w, zoneBottom - zoneTop - h, dc, 0, zoneTop, SRCCOPY);
        else
            BitBlt(dc, 0, zoneTop, w, zoneBottom - zoneTop - h, dc, 0, zoneTop + h, SRCCOPY);
    }
    listOffset += rows * h;
    listBottom += rows * h;
    DrawUpScrollArrow();
    DrawDownScrollArrow();
    ClipToMenu();
    // The row uncovered by the move, and the rows an arrow left or took.
    const long newTop = itemsRect.top + (UpArrowShown() ? h : 0);
    const long newBottom = itemsRect.bottom - (DownArrowShown() ? h : 0);
    for (unsigned long i = 0; i < items.Used(); ++i) {
        const long top = RowTop(i);
        // Only rows meeting the zone's top or bottom edge are redrawn; the rest came from the
        // copy.
        if (top == newTop || top + h == newBottom) DrawItem(i);
    }
}

void CMenu::Choose(unsigned long index0) {
    SMenuItem& item = *items.GetEntry(index0);
    // The row blinks GetMenuFlash times with waits of 5 ticks before the choice is recorded.
    HiliteItem(index0, 0);
    for (long k = 0; k < GetMenuFlash(); ++k) {
        Wait(5);
        HiliteItem(index0, 1);
        Wait(5);
        HiliteItem(index0, 0);
    }
    Wait(5);
    // The last fields record this menu's resource id and the 0-based row.
    lastMenu = resourceId;
    lastIndex = index0;
    lastIdentity = item.identity;
    std::memcpy(lastName, item.name, sizeof lastName);
    // A row that cannot be checked records lastChecked 0 and leaves every check as it was.
    if (!IsCheckable(item)) {
        lastChecked = 0;
        return;
    }
    // kToggleChecks flips the chosen row; otherwise checks act like radio buttons across the first
    // kCheckLimit rows.
    if (header.flags & kToggleChecks) {
        ChangeCheck(item, !IsChecked(item));
    } else {
        const unsigned long end = std::min<unsigned long>(items.Used(), kCheckLimit);
        for (unsigned long i = 0; i < end; ++i) ChangeCheck(*items.GetEntry(i), 0);
        ChangeCheck(item, 1);
    }
    lastChecked = IsChecked(item);
}

unsigned char CMenu::TrackMenu(void* owner, CRegion* region) {
    const long h = itemHeight, count = static_cast<long>(items.Used());
    // The list starts unscrolled, and listBottom holds its full height.
    listOffset = 0;
    listBottom = count * h;
    DrawMenu();
    CTimer moved;
    moved.RememberTicks();
    C2iVector last;
    bool first = true;
    while (IsButtonDown()) {
        C2iVector p;
        CPDUtils::GetLocalMouse(window, p);
        p.x -= 1;  // rows start inside the frame
        p.y -= 1;
        // position folds in the scroll offset, so each scroll step counts as movement even with a
        // still pointer, and resting on an arrow keeps scrolling.
        const C2iVector position(p.x, p.y - listOffset);
        if (first || position.x != last.x || position.y != last.y) {
            first = false;
            last = position;
            moved.RememberTicks();
            const long zoneTop = itemsRect.top + (UpArrowShown() ? h : 0);
            const long zoneBottom = itemsRect.bottom - (DownArrowShown() ? h : 0);
            const bool across = p.x >= itemsRect.left && p.x <= itemsRect.right;
            if (across && p.y >= zoneTop && p.y < zoneBottom && count > 0) {
                // Example: p.y 65, listOffset -40 and h 20 give row (65 + 40) / 20 = 5, clamped to
                // the last row.
                const unsigned long row = static_cast<unsigned long>(std::min((p.y - listOffset) / h, count - 1));
                SMenuItem& item = *items.GetEntry(row);
                if (!IsSelected(item)) {
                    // Only the last lit row found is unlit before the new row lights.
                    for (unsigned long i = items.Used(); i-- > 0;)
                        if (IsSelected(*items.GetEntry(i))) {
                            HiliteItem(i, 0);
                            break;
                        }
                    HiliteItem(row, 1);
                    // A lit row with a submenu opens it after a pause; a choice there ends
                    // tracking with 1 and clears the checks of a different owned submenu chosen
                    // before. Otherwise the frame and rows are repainted and tracking goes on.
                    if (item.submenu && IsSelected(item)) {
                        CMenu* owned = Owned(item);
                        if (TrackSubmenu(owner, row, item.submenu, region)) {
                            if (lastSubmenu && lastSubmenu != owned) lastSubmenu->CheckAll(0);
                            lastSubmenu = owned;
                            return 1;
                        }
                        PlaceFrameAndRedraw();
                    }
                }
            } else {
                // Outside the rows zone every lit row goes dark.
                for (unsigned long i = items.Used(); i-- > 0;)
                    if (IsSelected(*items.GetEntry(i))) HiliteItem(i, 0);
                if (across) {
                    if (p.y < zoneTop && UpArrowShown()) {
                        ScrollRows(1);
                        // Scrolling repeats with a 10-tick pause while the pointer rests on the up
                        // arrow and with none once it is above the menu; the down arrow pauses 4
                        // ticks.
                        if (p.y >= itemsRect.top) Wait(10);
                    } else if (p.y >= zoneBottom && DownArrowShown()) {
                        ScrollRows(-1);
                        if (p.y < itemsRect.bottom) Wait(4);
                    }
                }
            }
        }
        // Once the pointer has rested 2 ticks outside this menu inside the region TrackSubmenu
        // passed, tracking stops with 0 so the parent resumes; adding 1 back undoes the frame
        // offset.
        if (region && !itemsRect.Encloses(p) && moved.DeltaTicks() >= 2) {
            C2iVector screen(p.x + 1, p.y + 1);
            CPDUtils::ToGlobal(screen, window);
            if (region->Encloses(screen)) return 0;
        }
    }
    for (unsigned long i = 0; i < items.Used(); ++i) {
        const SMenuItem& item = *items.GetEntry(i);
        // On release the first lit plain row is chosen; rows with a submenu, owned or on demand,
        // are never chosen themselves.
        if (item.submenu || (item.flags & kLoadSubMenu) || !IsSelected(item)) continue;
        Choose(i);
        return 1;
    }
    return 0;
}

void CMenu::PlaceFrameAndRedraw() {
    // Draws the frame as PlaceMenu does, then redraws everything.
    SetViewportOrgEx(dc, 0, 0, nullptr);
    SelectClipRgn(dc, nullptr);
    RECT frame = {0, 0, itemsRect.right + 2, itemsRect.bottom + 2};
    FrameRect(dc, &frame, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SetViewportOrgEx(dc, 1, 1, nullptr);
    DrawMenu();
}

unsigned char CMenu::TrackSubmenu(void* owner, unsigned long index0, std::intptr_t submenu, CRegion* region) {
    if (index0 >= items.Used()) return 0;
    const SMenuItem& item = *items.GetEntry(index0);
    const bool onDemand = (item.flags & kLoadSubMenu) != 0;
    // The row in window coordinates, shifted one pixel for the frame, as GetLocalMouse reports.
    CiRect row(RowTop(index0) + 1, itemsRect.left + 1, RowTop(index0) + itemHeight + 1, itemsRect.right + 1);
    CTimer start;
    start.RememberTicks();
    CMenu* sub = nullptr;
    while (IsButtonDown()) {
        C2iVector p;
        CPDUtils::GetLocalMouse(window, p);
        if (!row.Encloses(p)) break;
        // The pointer has to stay on the row for 10 ticks; leaving the row or releasing the button
        // first cancels without opening anything.
        if (start.DeltaTicks() < 10) continue;
        if (onDemand) {
            // An on-demand child is loaded from its resource id for this opening only and deleted
            // afterwards; an owned child is reused.
            sub = new CMenu(CMenuInit(items.Pool(), owner, static_cast<long>(submenu), 1));
        } else {
            sub = reinterpret_cast<CMenu*>(submenu);
        }
        if (sub) break;
    }
    unsigned char chosen = 0;
    if (sub && sub->IsValid()) {
        CiRect visible(0, 0, itemsRect.bottom + 2, itemsRect.right + 2);
        CPDUtils::ToGlobal(visible, window);
        CiRect rowScreen = row;
        CPDUtils::ToGlobal(rowScreen, window);
        // back is this menu's screen area plus any region from further up, minus this row; the
        // child stops tracking when the pointer rests there.
        CRegion back, rowArea;
        back.RectRegion(visible);
        if (region) back.Union(region, &back);
        rowArea.RectRegion(rowScreen);
        back.Difference(&rowArea, &back);
        // The child opens in this menu's direction beside the row, its first row centred on the
        // row's top plus the padding.
        sub->SetSubmenuDir(direction);
        const long x = direction == -1 ? rowScreen.left : rowScreen.right;
        const long y = rowScreen.top + header.padding;
        if (sub->Select(owner, static_cast<unsigned long>(x), static_cast<unsigned long>(y), 1, &back)) {
            // A choice in the child is copied up so the outermost menu reports it.
            lastMenu = sub->lastMenu;
            lastIndex = sub->lastIndex;
            lastIdentity = sub->lastIdentity;
            std::memcpy(lastName, sub->lastName, sizeof lastName);
            lastChecked = sub->lastChecked;
            chosen = 1;
        } else {
            // Otherwise the row here is unlit.
            HiliteItem(index0, 0);
        }
    }
    if (onDemand) delete sub;
    return chosen;
}
