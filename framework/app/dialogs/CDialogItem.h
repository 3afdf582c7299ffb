// CDialogItem: the base of every element of a resource-built dialog. It carries the item's type,
// identity and rectangle, the property flags of its PrIL record, a status word that drawing code
// reads, and the mouse tracking: strict hit tests, press highlighting, rollover (the dialog's
// focus item), double clicks, movement reports and the virtual-mouse mode that hides the pointer
// and recentres it after every step. What the user does with an item leaves it as a
// user-interaction message (selection, begin track, tracking, end track) with a CUIData payload,
// sent through the plug-in application. The pointer, the button and the clock are read only
// through CPDUtils and CTimer.
#pragma once

#include "app/CPluginAppl.h"
#include "app/dialogs/VxDialogResource.h"
#include "foundation/CBaseObject.h"
#include "foundation/CDynTable.h"
#include "foundation/CiRect.h"
#include "foundation/CiVector.h"

#include <cstddef>

class CDialog;
class CMemPool;

// Values of a track report; their meaning is agreed between an item class and its listeners.
class VX_API CUITrackInfo : public CBaseObject {
public:
    CUITrackInfo() : value1(0), value2(0), value3(0), value4(0), value5(0), text(nullptr) {}
    CUITrackInfo(long v1, long v2, long v3, long v4, long v5, char* t)
        : value1(v1), value2(v2), value3(v3), value4(v4), value5(v5), text(t) {}
    CUITrackInfo(const CUITrackInfo& o);
    CUITrackInfo& operator=(const CUITrackInfo& o);
    ~CUITrackInfo() override;

    long value1, value2, value3, value4, value5;
    char* text;
};

// The payload of every user-interaction message. The constructors take the identity before the
// type; the record stores the type first.
class VX_API CUIData : public CBaseObject {
public:
    CUIData(long layer, unsigned long identity, unsigned long type);
    CUIData(long layer, unsigned long identity, unsigned long type, const CUITrackInfo& info);
    CUIData(const CUIData& o);
    CUIData& operator=(const CUIData& o);
    ~CUIData() override;

    long layerId;
    unsigned long type;
    unsigned long identity;
    CUITrackInfo trackInfo;
};

class VX_API CDialogItemInit : public CBaseObject {
public:
    CDialogItemInit() : dialog(nullptr), rect(0), size(0), index(0) {}
    CDialogItemInit(const CDialogItemInit& o);
    CDialogItemInit& operator=(const CDialogItemInit& o);
    ~CDialogItemInit() override;

    CDialog* dialog;
    CiRect rect;     // dialog-local
    C2iVector size;  // width, height
    unsigned long index;
};

class VX_API CDialogItem : public CBaseObject {
public:
    // The PrIL record (48 bytes; long is 32 bits on both Windows targets).
    struct SItemProperty {
        unsigned long type;
        unsigned long identity;
        unsigned long flags;
        long value[9];
    };
    // A row of sTx#: the status text and two short texts.
    struct SStatusTextItem {
        char text[vx::kStatusTextBytes];
        char extra1[vx::kExtraTextBytes];
        char extra2[vx::kExtraTextBytes];
    };

    // The dialog's status rows, one per item (growth 1).
    class VX_API CStatusTextTable : public CDynTable {
    public:
        explicit CStatusTextTable(CMemPool* pool = nullptr);
        CStatusTextTable(const CStatusTextTable& o) : CDynTable(o) {}
        CStatusTextTable& operator=(const CStatusTextTable& o) {
            CDynTable::operator=(o);
            return *this;
        }
        ~CStatusTextTable() override;
        SStatusTextItem* GetEntry(unsigned long row) const {
            return reinterpret_cast<SStatusTextItem*>(CDynTable::GetEntry(row));
        }
        SStatusTextItem* Current(const CIterator& it) const { return GetEntry(it.index); }
    };

    enum EProperty : unsigned long {
        kHot = 0x80000000UL,
        kClickable = 0x40000000UL,
        kHiliteAtOnce = 0x20000000UL,
        kReportX = 0x10000000UL,
        kReportY = 0x08000000UL,
        kUISubscriber = 0x04000000UL,
        kVirtualMouse = 0x02000000UL,
        kShaped = 0x01000000UL,
        kKeysFirst = 0x00800000UL,
        kVisible = 0x00400000UL,
        kHover = 0x00200000UL,
        kLiveStatus = 0x00100000UL
    };
    enum EStatus : unsigned long {
        kStatusHot = 0x80000000UL,
        kStatusPressed = 0x40000000UL,
        kStatusMovedX = 0x10000000UL,
        kStatusMovedY = 0x08000000UL
    };

    CDialogItem(const CDialogItemInit& init, SItemProperty* property);
    // Copies every field; the copy points to the same status row.
    CDialogItem(const CDialogItem& o);
    CDialogItem& operator=(const CDialogItem& o);
    ~CDialogItem() override;

    // Items live in their dialog's pool (the objects pool when there is none).
    static void* operator new(std::size_t size, CMemPool* pool) noexcept;
    static void operator delete(void* p) noexcept;
    static void operator delete(void* p, CMemPool* pool) noexcept;

    virtual long Heartbeat();
    virtual long HandleUpdate(void* destination);
    virtual void Invalidate();
    virtual unsigned char TrackMask(const C2iVector& point);
    virtual long Tracking(CUITrackInfo& info);
    virtual long Tracking(const C2iVector& point, const C2iVector& delta);
    virtual long DoubleClick();
    virtual long Selected();
    virtual long BeginTrack();
    virtual long EndTrack();
    // Writes the item's status line (at most vx::kStatusLineBytes with its NUL); true when the item
    // filled in a value of its own.
    virtual unsigned char ModifyStatusString(char* buffer);
    virtual long HandleMouseDown(const CAppl::CReceiverData* data, const C2iVector& point);
    virtual long HandleMouseMove(const CAppl::CReceiverData* data, const C2iVector& point);
    virtual long HandleKeyDown(const CAppl::CReceiverData* data);
    virtual long HandleUICFSelection(const CAppl::CReceiverData* data, const CUIData* ui);
    virtual long HandleUICFBeginTrack(const CAppl::CReceiverData* data, const CUIData* ui);
    virtual long HandleUICFTracking(const CAppl::CReceiverData* data, const CUIData* ui);
    virtual long HandleUICFEndTrack(const CAppl::CReceiverData* data, const CUIData* ui);

    unsigned char TrackItem(const CAppl::CReceiverData* data, const C2iVector& point, unsigned long flags, CiRect* rect);
    static long UICFProc(std::intptr_t item, const CCFEntryParms* parms, CCFEntryData* data);
    void BeginMouseVirtualTrack();
    void EndMouseVirtualTrack(const C2iVector& screenPoint);
    unsigned char IsDoubleClick(unsigned long ticks) const;

    unsigned char IsValid() const { return valid; }
    CDialog* Dialog() const { return dialog; }
    unsigned long Index() const { return index; }
    unsigned long Status() const { return status; }
    void SetStatus(unsigned long s) { status = s; }
    unsigned long Type() const { return property.type; }
    unsigned long Identity() const { return property.identity; }
    unsigned long PropertyFlags() const { return property.flags; }
    unsigned long HasProperty(unsigned long mask) const { return property.flags & mask; }
    void SetProperty(unsigned long mask, unsigned char on) {
        property.flags = on ? (property.flags | mask) : (property.flags & ~mask);
    }
    const SItemProperty& Property() const { return property; }
    const CiRect& Location() const { return location; }
    const CiRect& HiliteArea() const { return hiliteArea; }
    void SetHiliteArea(const CiRect& r) { hiliteArea = r; }
    unsigned char IsEnabled() const { return enabled; }
    void EnableItem(unsigned char on) { enabled = on; }
    unsigned char IsVisible() const { return HasProperty(kVisible) ? 1 : 0; }
    void MakeVisible(unsigned char on) { SetProperty(kVisible, on); }
    const C2iVector& ClickPoint() const { return clickPoint; }
    char* GetStatusString() const { return statusText; }
    char* GetXStatusString1() const { return extraText1; }
    char* GetXStatusString2() const { return extraText2; }
    void SetStatusStrings(char* text, char* extra1, char* extra2) {
        statusText = text;
        extraText1 = extra1;
        extraText2 = extra2;
    }
    CPluginAppl* PluginAppl() const;
    static unsigned char IsCurrentPort(void* port) { return port ? 1 : 0; }

protected:
    // Whether the point lies strictly inside the rectangle (all four edges excluded).
    static bool Inside(const CiRect& r, const C2iVector& p) {
        return r.left < p.x && p.x < r.right && r.top < p.y && p.y < r.bottom;
    }
    // Draws the item into the dialog's drawing destination when it is visible.
    void Redraw();
    long Send(CPluginAppl::EUserInterfaceMsg message, const CUITrackInfo* info, const C2iVector* local,
              const C2iVector* delta);
    unsigned char GlobalPrefsNoWarp() const;

    unsigned char valid;
    CDialog* dialog;
    unsigned long index;
    unsigned long status;
    SItemProperty property;
    CiRect location;
    CiRect hiliteArea;
    unsigned char enabled;
    unsigned long lastClick;
    C2iVector clickPoint;
    char* statusText;
    char* extraText1;
    char* extraText2;
};
VX_LAYOUT32(CDialogItem::SItemProperty, 48);
VX_LAYOUT32(CDialogItem::SStatusTextItem, 80);
