// CMenu: the framework's owner-drawn popup menus. A borderless popup window with its own font,
// colours, check marks, submenu arrows and scroll arrows, filled from a CMNU resource or built at
// run time. Select opens it with the checked row under the click point, tracks the pointer while
// the mouse button is held (button, pointer and clock read only through CPDUtils and CTimer),
// scrolls a menu taller than the screen, opens submenus after a short rest, flashes the chosen row
// and leaves the choice in the last-selection fields. Item positions are 1-based in the public
// operations unless said otherwise.
#pragma once

#include "app/dialogs/CBitmap.h"
#include "app/dialogs/COffscreen.h"
#include "app/dialogs/VxMenuResource.h"
#include "foundation/CBaseObject.h"
#include "foundation/CDynTable.h"
#include "foundation/CiRect.h"

#include <cstdint>

#include <windows.h>

class CMemPool;
class CRegion;

class VX_API CMenuInit : public CBaseObject {
public:
    CMenuInit() : pool(nullptr), parentWindow(nullptr), resourceId(0), placement(0) {}
    CMenuInit(CMemPool* pool_, void* parent, long id, unsigned char placement_ = 0)
        : pool(pool_), parentWindow(parent), resourceId(id), placement(placement_) {}
    CMenuInit(const CMenuInit& o)
        : CBaseObject(o), pool(o.pool), parentWindow(o.parentWindow), resourceId(o.resourceId), placement(o.placement) {}
    CMenuInit& operator=(const CMenuInit& o) {
        pool = o.pool;
        parentWindow = o.parentWindow;
        resourceId = o.resourceId;
        placement = o.placement;
        return *this;
    }
    ~CMenuInit() override {}

    CMemPool* pool;
    void* parentWindow;
    long resourceId;
    unsigned char placement;  // set for submenus
};

class VX_API CMenu : public CBaseObject {
public:
    enum EItemFlags : unsigned long {
        kHilited = 0x00000001,
        kChecked = 0x00000002,
        kLoadSubMenu = 0x10000000,  // the submenu field is a CMNU id, loaded when it opens
        kNotCheckable = 0x20000000,
        kFixed = 0x40000000,        // kept in front when sorting by name
        kDisabled = 0x80000000      // neither highlighted nor chosen
    };
    static const unsigned long kToggleChecks = 0x80000000UL;  // menu flag: items toggle their own mark

    // One item row. The submenu is an owned CMenu*, or a CMNU id with kLoadSubMenu.
    struct SMenuItem {
        char name[vx::kMenuTextBytes];
        long identity;
        std::intptr_t submenu;
        unsigned long flags;
        unsigned long width;
    };

    class VX_API CMenuItemTable : public CDynTable {
    public:
        explicit CMenuItemTable(CMemPool* pool = nullptr);
        CMenuItemTable(const CMenuItemTable& o) : CDynTable(o) {}
        CMenuItemTable& operator=(const CMenuItemTable& o) {
            CDynTable::operator=(o);
            return *this;
        }
        ~CMenuItemTable() override;

        SMenuItem* GetEntry(unsigned long row) const { return reinterpret_cast<SMenuItem*>(CDynTable::GetEntry(row)); }
        SMenuItem* Current(const CIterator& it) const { return GetEntry(it.index); }
        // Sorts rows first..Used()-1 in place.
        void SortItemsByName(unsigned long first = 0);
        void SortItemsByID();

        static long NameSortProc(const char* a, const char* b);
        static long IDSortProc(const char* a, const char* b);
        static long NameSearchProc(const char* row, const char* name);
        static long IDSearchProc(const char* row, const char* identity);
    };

    explicit CMenu(const CMenuInit& init);
    CMenu(const CMenuInit& init, CMenu* parent);  // an empty submenu with the parent's look
    // A copy keeps the items (without their submenus), header and last selection, and owns no
    // window, context, font or submenu: it is invalid and cannot be shown.
    CMenu(const CMenu& o);
    CMenu& operator=(const CMenu& o);
    ~CMenu() override;

    static unsigned char Initialize(std::intptr_t instance);
    static void Terminate();
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    unsigned char IsValid() const { return valid; }
    unsigned char LoadMenuA(long id);
    void CalcMenuSize();
    unsigned char LoadTitle(long id);

    const char* Title() const { return header.title; }
    void SetTitle(const char* text);
    unsigned long TitleSize() const;
    void RestoreTitle();
    unsigned char SetTitleToItem(long identity);
    unsigned char TitleIsDefault() const { return titleIsDefault; }
    unsigned long MenuFlags() const { return header.flags; }
    unsigned long TotalItems() const { return items.Used(); }

    unsigned char AddItem(long identity, const char* name, unsigned char measure);
    unsigned char InsertSubMenu(void* parentWindow, long id, const char* name, unsigned char measure);
    void SetItem(unsigned long index, long identity, const char* name);
    unsigned char RemoveItem(long identity);
    unsigned char RemoveIndexItem(unsigned long index);
    void RemoveAll();
    unsigned char Grow(unsigned long n);

    long GetItemIdentity(unsigned long index0) const;
    long GetIndexItemIdentity(unsigned long index) const;
    const char* GetIndexItemText(unsigned long index) const;
    unsigned char GetItemText(long identity, char* out) const;
    unsigned long GetItemIndex(long identity) const;
    CMenu* GetSubMenu(unsigned long index) const;
    unsigned char SearchForName(const char* name, unsigned long& index);
    unsigned char SearchForID(long identity, unsigned long& index);
    unsigned char IsChecked(unsigned long index) const;

    static unsigned char IsSelected(const SMenuItem& item) { return (item.flags & kHilited) ? 1 : 0; }
    static unsigned char IsChecked(const SMenuItem& item) { return (item.flags & kChecked) ? 1 : 0; }
    static unsigned char IsCheckable(const SMenuItem& item) { return (item.flags & kNotCheckable) ? 0 : 1; }
    static unsigned char LoadSubMenu(const SMenuItem& item) { return (item.flags & kLoadSubMenu) ? 1 : 0; }
    static unsigned char IsEnabled(const SMenuItem& item) { return (item.flags & kDisabled) ? 0 : 1; }
    static unsigned char IsSeparator(const SMenuItem& item) { return item.name[0] == '-' ? 1 : 0; }

    unsigned char CheckItem(unsigned long index, unsigned char check, unsigned char toggle);
    void SetCheckedItem(unsigned long index, unsigned long first, unsigned long last);
    unsigned char GetCheckedItem(unsigned long& index, unsigned long first, unsigned long last) const;
    void CheckAll(unsigned char check);
    void CheckIdentityItem(long identity, unsigned char check, unsigned char toggle);
    void SetCheckedIdentityItem(long identity, unsigned long first, unsigned long last);
    unsigned char HiliteItem(unsigned long index0, unsigned char on);
    unsigned char EnableItem(unsigned long index0, unsigned char enable);
    void SortItemsByName(unsigned char recurse);
    void SortItemsByID(unsigned char recurse);

    // Showing and tracking. x and y are screen coordinates.
    unsigned char Select(void* window, unsigned long x, unsigned long y, unsigned char firstItem, CRegion* region);
    void PlaceMenu(long x, long y, long index);
    unsigned char TrackMenu(void* window, CRegion* region);
    unsigned char TrackSubmenu(void* window, unsigned long index0, std::intptr_t submenu, CRegion* region);
    void DrawMenu();
    void DrawItem(unsigned long index0);
    void DrawUpScrollArrow();
    void DrawDownScrollArrow();
    void ClipToMenu();
    void SetWinClip();
    void CalcItemRect(unsigned long index0, CiRect& out) const;

    static long GetMenuFlash() { return 2; }
    static unsigned char IsButtonDown();
    static unsigned char IsCurrentPort() { return 1; }

    // The last choice.
    long LastMenuSelected() const { return lastMenu; }
    unsigned long LastItemIndexSelected() const { return lastIndex + 1; }
    void SetLastItemIndexSelected(unsigned long index) { lastIndex = index - 1; }
    long LastItemIdentitySelected() const { return lastIdentity; }
    const char* LastItemNameSelected() const { return lastName; }
    unsigned char LastItemChecked() const { return lastChecked; }
    CMenu* LastChosenSubmenu() const { return lastSubmenu; }

    long SubmenuDir() const { return direction; }
    void SetSubmenuDir(long d) { direction = d; }
    long ItemHeight() const { return itemHeight; }
    long MenuWidth() const { return menuWidth; }
    long ResourceId() const { return resourceId; }
    const CiRect& ItemsRect() const { return itemsRect; }
    long ListOffset() const { return listOffset; }
    long ListBottom() const { return listBottom; }
    unsigned char IsOpen() const { return open; }
    HWND Window() const { return window; }
    HDC Context() const { return dc; }
    const vx::MenuHeader& Header() const { return header; }
    CMenuItemTable& Items() { return items; }
    SMenuItem* Item(unsigned long index0) const { return index0 < items.Used() ? items.GetEntry(index0) : nullptr; }

    // The menu's geometry rules, kept apart so they can be checked alone.
    static long WidthForText(long textWidth) { return textWidth + 30; }

private:
    unsigned char MakeObjects(const CMenuInit& init);
    void DestroyObjects();
    unsigned char MakeFont();
    void SetColours();
    unsigned long MeasureText(const char* name) const;
    unsigned char ReplaceItems(const unsigned char* data, unsigned long count);
    void ChangeCheck(SMenuItem& item, unsigned char check);
    long RowTop(unsigned long index0) const { return listOffset + static_cast<long>(index0) * itemHeight; }
    bool UpArrowShown() const { return listOffset < itemsRect.top; }
    bool DownArrowShown() const { return listBottom > itemsRect.bottom; }
    void ScrollRows(long rows);
    void DrawArrow(CBitmap& arrow, long rowTop);
    void PlaceFrameAndRedraw();
    void Choose(unsigned long index0);
    static void Wait(unsigned long ticks);

    unsigned char valid;
    long resourceId;
    unsigned char placement;
    long direction;
    long lastMenu;
    unsigned long lastIndex;
    long lastIdentity;
    CMenu* lastSubmenu;
    char lastName[vx::kMenuTextBytes];
    unsigned char lastChecked;
    COffscreen* offscreen;
    unsigned char open;
    HWND window;
    HDC dc;
    HFONT font;
    HGDIOBJ previousFont;
    CiRect itemsRect;
    long itemHeight;
    long menuWidth;
    vx::MenuHeader header;
    CMenuItemTable items;
    long listOffset;
    long listBottom;
    CBitmap upArrow;
    CBitmap downArrow;
    CBitmap leftArrow;
    CBitmap rightArrow;
    char defaultTitle[vx::kMenuTextBytes];
    unsigned char titleIsDefault;
    void* parentWindow;
};
