/*
 * Gives dialog items their pooled allocation, plain drawing, mouse tracking and user-interaction
 * traffic. A mouse-down reaches HandleMouseDown, which may hide and recentre the pointer for
 * virtual-mouse tracking and then brackets TrackItem between BeginTrack and EndTrack. TrackItem
 * polls pointer and button until release, keeps the status word in step and redraws through the
 * virtual HandleUpdate whenever that word changes. Pointer movement over a hot item runs
 * TrackItem's rollover branch instead, which moves the dialog's focus item. Reports leave through
 * Send to the plug-in application, and messages come back through the static UICFProc, which hands
 * them to the HandleUICF hooks.
 */
#include "CDialogItem.h"

#include "app/dialogs/CDialog.h"
#include "foundation/CMemPool.h"
#include "foundation/CPDPort.h"
#include "foundation/CPDUtils.h"
#include "foundation/CTimer.h"

#include <cstring>

// --- track info and payload ---------------------------------------------------------------------

CUITrackInfo::CUITrackInfo(const CUITrackInfo& o)
    : CBaseObject(o), value1(o.value1), value2(o.value2), value3(o.value3), value4(o.value4), value5(o.value5),
      text(o.text) {}

// Only the five values and the text pointer are assigned, so afterwards both records point to the
// same text; the CBaseObject part of the target is left as it was.
CUITrackInfo& CUITrackInfo::operator=(const CUITrackInfo& o) {
    value1 = o.value1;
    value2 = o.value2;
    value3 = o.value3;
    value4 = o.value4;
    value5 = o.value5;
    text = o.text;
    return *this;
}

CUITrackInfo::~CUITrackInfo() {}

// trackInfo stays at its defaults, five zeros and a null text, which is what Send passes when it
// has no track info.
CUIData::CUIData(long layer, unsigned long identity_, unsigned long type_)
    : layerId(layer), type(type_), identity(identity_), trackInfo() {}

CUIData::CUIData(long layer, unsigned long identity_, unsigned long type_, const CUITrackInfo& info)
    : layerId(layer), type(type_), identity(identity_), trackInfo(info) {}

CUIData::CUIData(const CUIData& o)
    : CBaseObject(o), layerId(o.layerId), type(o.type), identity(o.identity), trackInfo(o.trackInfo) {}

CUIData& CUIData::operator=(const CUIData& o) {
    layerId = o.layerId;
    type = o.type;
    identity = o.identity;
    trackInfo = o.trackInfo;
    return *this;
}

CUIData::~CUIData() {}

CDialogItemInit::CDialogItemInit(const CDialogItemInit& o)
    : CBaseObject(o), dialog(o.dialog), rect(o.rect), size(o.size), index(o.index) {}

CDialogItemInit& CDialogItemInit::operator=(const CDialogItemInit& o) {
    dialog = o.dialog;
    rect = o.rect;
    size = o.size;
    index = o.index;
    return *this;
}

CDialogItemInit::~CDialogItemInit() {}

CDialogItem::CStatusTextTable::CStatusTextTable(CMemPool* pool)
    : CDynTable(sizeof(SStatusTextItem), 1, 0, pool) {}

CDialogItem::CStatusTextTable::~CStatusTextTable() {}

// --- the item -----------------------------------------------------------------------------------

namespace {

// Items carry the pool they came from in front of them, so that delete finds it again.
const std::size_t kPoolSlot = 16;
static_assert(kPoolSlot >= sizeof(CMemPool*), "room for the pool");

}  // namespace

// A null pool falls back to the objects pool, and a null result from either yields nullptr;
// because the operator is noexcept, a new-expression that gets null skips the constructor and
// yields null. Example: size 200 asks the pool for 216 bytes, writes the pool pointer into the
// first bytes and returns the block start plus 16.
void* CDialogItem::operator new(std::size_t size, CMemPool* pool) noexcept {
    if (!pool) pool = CMemPool::Objects();
    if (!pool) return nullptr;
    char* p = pool->Allocate(static_cast<unsigned long>(size + kPoolSlot));
    if (!p) return nullptr;
    std::memcpy(p, &pool, sizeof pool);
    return p + kPoolSlot;
}

// Reverses operator new: it steps back over the 16-byte slot to the block start, reads the stored
// pool and gives the whole block back; a null stored pool leaves the block unreleased. It must
// only see pointers from this class's operator new.
void CDialogItem::operator delete(void* p) noexcept {
    if (!p) return;
    char* block = static_cast<char*>(p) - kPoolSlot;
    CMemPool* pool = nullptr;
    std::memcpy(&pool, block, sizeof pool);
    if (pool) pool->Dispose(block);
}

// Used by the language when a constructor throws after the pool form of new; the pool argument is
// ignored since the block already records its pool.
void CDialogItem::operator delete(void* p, CMemPool*) noexcept { operator delete(p); }

// hiliteArea starts as the whole item rectangle, and property stays value-initialised unless a
// record is given; the status-text pointers stay null until SetStatusStrings.
CDialogItem::CDialogItem(const CDialogItemInit& init, SItemProperty* prop)
    : valid(1), dialog(init.dialog), index(init.index), status(0), property(), location(init.rect),
      hiliteArea(init.rect), enabled(1), lastClick(0), clickPoint(0), statusText(nullptr), extraText1(nullptr),
      extraText2(nullptr) {
    if (prop) property = *prop;
}

CDialogItem::CDialogItem(const CDialogItem& o)
    : CBaseObject(o), valid(o.valid), dialog(o.dialog), index(o.index), status(o.status), property(o.property),
      location(o.location), hiliteArea(o.hiliteArea), enabled(o.enabled), lastClick(o.lastClick),
      clickPoint(o.clickPoint), statusText(o.statusText), extraText1(o.extraText1), extraText2(o.extraText2) {}

CDialogItem& CDialogItem::operator=(const CDialogItem& o) {
    valid = o.valid;
    dialog = o.dialog;
    index = o.index;
    status = o.status;
    property = o.property;
    location = o.location;
    hiliteArea = o.hiliteArea;
    enabled = o.enabled;
    lastClick = o.lastClick;
    clickPoint = o.clickPoint;
    statusText = o.statusText;
    extraText1 = o.extraText1;
    extraText2 = o.extraText2;
    return *this;
}

CDialogItem::~CDialogItem() {}

// Null when the item has no dialog; Send relies on this, so a non-null result also means dialog is
// set.
CPluginAppl* CDialogItem::PluginAppl() const { return dialog ? dialog->PluginAppl() : nullptr; }

// The base returns 0 and does nothing; TrackItem calls it on each loop pass while the button is
// held.
long CDialogItem::Heartbeat() { return 0; }

// The plain item: the low half of value 0 switches a fill with the colour red = high half of
// value 0, green = low half of value 1, blue = high half of value 1; otherwise the port's own
// background colour.
long CDialogItem::HandleUpdate(void* destination) {
    if (!destination) return 1;
    CPDPort port(destination);
    // The casts to unsigned long before shifting keep the shift from depending on the sign.
    // Example: value[0] = 0x12340001 and value[1] = 0x56789ABC switch the fill on with red 0x1234,
    // green 0x9ABC and blue 0x5678.
    if (property.value[0] & 0xFFFF) {
        RGBColor c;
        c.red = static_cast<unsigned short>(static_cast<unsigned long>(property.value[0]) >> 16);
        c.green = static_cast<unsigned short>(property.value[1] & 0xFFFF);
        c.blue = static_cast<unsigned short>(static_cast<unsigned long>(property.value[1]) >> 16);
        port.EraseRectToColor(location, &c);
    } else {
        port.EraseRectToColor(location, nullptr);
    }
    return 1;
}

// The rectangle is marked in the dialog's window with no background erase requested, so the
// drawing waits for that window's next paint.
void CDialogItem::Invalidate() {
    if (!dialog) return;
    RECT r = {location.left, location.top, location.right, location.bottom};
    InvalidateRect(static_cast<HWND>(dialog->DestWindow()), &r, FALSE);
}

// The base counts every point as a hit, so a kShaped item without an override behaves like a plain
// rectangle.
unsigned char CDialogItem::TrackMask(const C2iVector&) { return 1; }

long CDialogItem::Send(CPluginAppl::EUserInterfaceMsg message, const CUITrackInfo* info, const C2iVector* local,
                       const C2iVector* delta) {
    CPluginAppl* app = PluginAppl();
    if (!app) return 0;
    // dialog is non-null here because PluginAppl returned an application; an item in a dialog
    // without a layer reports layer 0.
    const long layerId = dialog->Layer() ? static_cast<long>(dialog->Layer()->LayerID()) : 0;
    // ui lives on this stack frame and only its address travels in rd, so receivers may use the
    // payload only during SendUserInteraction.
    CUIData ui = info ? CUIData(layerId, property.identity, property.type, *info)
                      : CUIData(layerId, property.identity, property.type);
    CAppl::CReceiverData rd(app, reinterpret_cast<char*>(&ui));
    if (local) rd.location = *local;
    // The movement goes into further[0] and further[1] as x and y.
    if (delta) {
        rd.further[0] = delta->x;
        rd.further[1] = delta->y;
    }
    return app->SendUserInteraction(message, rd);
}

long CDialogItem::Tracking(CUITrackInfo& info) { return Send(CPluginAppl::kTracking, &info, nullptr, nullptr); }

long CDialogItem::Tracking(const C2iVector& point, const C2iVector& delta) {
    return Send(CPluginAppl::kTracking, nullptr, &point, &delta);
}

// Returning 0 tells TrackItem the click was not taken as a double click, so tracking goes on.
long CDialogItem::DoubleClick() { return 0; }
long CDialogItem::Selected() { return Send(CPluginAppl::kSelection, nullptr, nullptr, nullptr); }
long CDialogItem::BeginTrack() { return Send(CPluginAppl::kBeginTrack, nullptr, nullptr, nullptr); }
long CDialogItem::EndTrack() { return Send(CPluginAppl::kEndTrack, nullptr, nullptr, nullptr); }

// The status text is a format from a resource: the base supplies no value, so conversions are
// printed as they stand.
unsigned char CDialogItem::ModifyStatusString(char* buffer) {
    if (buffer) vx::FormatStatus(buffer, vx::kStatusLineBytes, statusText, nullptr, 0);
    return 0;
}

// 1 only when the application exists, has global prefs and their first value is nonzero; otherwise
// the pointer is warped as usual.
unsigned char CDialogItem::GlobalPrefsNoWarp() const {
    const CPluginAppl* app = PluginAppl();
    const CPluginAppl::SGlobalPrefs* prefs = app ? app->GetGlobalPrefs() : nullptr;
    return prefs && prefs->value[0] != 0 ? 1 : 0;
}

// The cursor is hidden in every case; unless the prefs forbid warping, the pointer jumps to the
// screen centre, e.g. 960, 540 on a 1920 by 1080 screen, which TrackItem then uses as the base of
// each movement.
void CDialogItem::BeginMouseVirtualTrack() {
    CPDUtils::SetCursorState(CPDUtils::kCursorHide);
    if (GlobalPrefsNoWarp()) return;
    C2iVector screen;
    CPDUtils::GetScreenSize(screen);
    CPDUtils::SetGlobalMouse(screen.x / 2, screen.y / 2, 0);
}

// The pointer is put back before the cursor is shown, so it reappears where the button went down;
// each call pairs with one BeginMouseVirtualTrack to balance hide and show.
void CDialogItem::EndMouseVirtualTrack(const C2iVector& screenPoint) {
    if (!GlobalPrefsNoWarp()) CPDUtils::SetGlobalMouse(screenPoint.x, screenPoint.y, 0);
    CPDUtils::SetCursorState(CPDUtils::kCursorShow);
}

unsigned char CDialogItem::IsDoubleClick(unsigned long ticks) const {
    // The unsigned difference copes with tick wraparound: lastClick 100 and ticks 120 give 20, a
    // double click when the system interval exceeds 20 ticks.
    return ticks - lastClick < CPDUtils::GetDblClickTicks() ? 1 : 0;
}

void CDialogItem::Redraw() {
    // HandleUpdate is virtual, so subclasses draw themselves here into the dialog's drawing
    // destination.
    if (IsVisible() && dialog) HandleUpdate(dialog->DrawingDest());
}

long CDialogItem::HandleMouseDown(const CAppl::CReceiverData* data, const C2iVector& point) {
    // The test excludes edges, so a point on the rectangle's border returns 0 and the item ignores
    // the click.
    if (!Inside(location, point)) return 0;
    clickPoint = point;
    const bool virtualMouse = HasProperty(kVirtualMouse) != 0;
    // The pointer goes back where the button went down (a mouse-down carries window coordinates).
    C2iVector screen = point;
    if (dialog) CPDUtils::ToGlobal(screen, dialog->DestWindow());
    if (virtualMouse) {
        BeginMouseVirtualTrack();
        // When the button is already up after entering virtual mode, the click counts as a plain
        // selection: the pointer is restored, a selection goes out and no tracking or begin/end
        // messages are sent.
        if (!CPDUtils::IsButtonDown()) {
            EndMouseVirtualTrack(screen);
            Selected();
            return 1;
        }
    }
    // Tracking runs only when the application answers the begin-track message with 0, yet EndTrack
    // is sent in both cases so begin and end stay paired; TrackItem then uses the item's own flags
    // and rectangle.
    if (BeginTrack() == 0) TrackItem(data, point, property.flags, nullptr);
    EndTrack();
    if (virtualMouse) EndMouseVirtualTrack(screen);
    return 1;
}

long CDialogItem::HandleMouseMove(const CAppl::CReceiverData* data, const C2iVector& point) {
    // A hot item passes only kHot, so TrackItem takes its rollover branch over hiliteArea; other
    // items just report whether the point is strictly inside location.
    if (HasProperty(kHot)) return TrackItem(data, point, kHot, &hiliteArea);
    return Inside(location, point) ? 1 : 0;
}

long CDialogItem::HandleKeyDown(const CAppl::CReceiverData*) { return 0; }
long CDialogItem::HandleUICFSelection(const CAppl::CReceiverData*, const CUIData*) { return 0; }
long CDialogItem::HandleUICFBeginTrack(const CAppl::CReceiverData*, const CUIData*) { return 0; }
long CDialogItem::HandleUICFTracking(const CAppl::CReceiverData*, const CUIData*) { return 0; }
long CDialogItem::HandleUICFEndTrack(const CAppl::CReceiverData*, const CUIData*) { return 0; }

// Two modes. With none of kClickable, kReportX and kReportY set it is a one-shot rollover test
// returning 1 while the point is over the area. Otherwise it is a modal loop that polls the
// pointer until the button is released, sends tracking reports and returns 1 when released inside.
unsigned char CDialogItem::TrackItem(const CAppl::CReceiverData* data, const C2iVector& start, unsigned long flags,
                                     CiRect* rect) {
    const CiRect area = rect ? *rect : location;
    if (!(flags & (kClickable | kReportX | kReportY))) {
        // Rollover.
        if (!(flags & kHot)) return 0;
        // Entering: the former focus item has its whole status cleared and is redrawn, then this
        // item becomes the focus and is redrawn hot; an item already hot changes nothing.
        if (Inside(area, start)) {
            if (!(status & kStatusHot)) {
                CDialogItem* former = dialog ? dialog->FocusItem() : nullptr;
                if (former && former != this) {
                    former->SetStatus(0);
                    former->Redraw();
                }
                if (dialog) dialog->SetFocusItem(this);
                status |= kStatusHot;
                Redraw();
            }
            return 1;
        }
        // Leaving: the focus is dropped only if this item still holds it.
        if (status & kStatusHot) {
            if (dialog && dialog->FocusItem() == this) dialog->SetFocusItem(nullptr);
            status &= ~kStatusHot;
            Redraw();
        }
        return 0;
    }

    CTimer timer;
    // The event's time is used when there is an event, else the current tick count.
    const unsigned long now = data ? data->time : timer.Ticks();
    // A click within the double-click interval is offered to DoubleClick; if that consumes it, no
    // tracking happens. lastClick is updated either way so the next interval counts from this
    // click.
    if (now - lastClick < CPDUtils::GetDblClickTicks() && DoubleClick() != 0) {
        lastClick = now;
        return 1;
    }
    lastClick = now;

    const HWND window = dialog ? static_cast<HWND>(dialog->DestWindow()) : nullptr;
    const bool virtualMouse = (flags & kVirtualMouse) != 0;
    const bool shaped = (flags & kShaped) != 0;
    C2iVector point = start;
    // With kHiliteAtOnce the pressed look appears before any movement, provided the start point
    // hits the item.
    if (IsVisible() && (flags & kClickable) && (flags & kHiliteAtOnce) && Inside(area, point) &&
        (!shaped || TrackMask(point))) {
        status |= kStatusPressed;
        Redraw();
    }
    // In virtual mode the start is the recentred pointer rather than the click point, so the jump
    // to the centre is not counted as movement.
    if (virtualMouse) CPDUtils::GetLocalMouse(window, point);
    C2iVector previous = point;
    unsigned long remembered = status;
    bool inside = false;
    CAppl* app = dialog ? dialog->Appl() : nullptr;
    do {
        CPDUtils::GetLocalMouse(window, point);
        // In virtual mode the pointer is kept at the screen centre, so it always counts as inside.
        inside = virtualMouse || (Inside(area, point) && (!shaped || TrackMask(point)));
        if (point.x == previous.x && point.y == previous.y) {
            // An unmoved pointer with the button down gives the application a heartbeat.
            if (CPDUtils::IsButtonDown() && app) app->Heartbeat(0);
        } else {
            if ((flags & kReportX) && point.x != previous.x) status |= kStatusMovedX;
            if ((flags & kReportY) && point.y != previous.y) status |= kStatusMovedY;
            if (flags & kClickable) status = inside ? (status | kStatusPressed) : (status & ~kStatusPressed);
            if (flags & kHot) status = inside ? (status | kStatusHot) : (status & ~kStatusHot);
            // Example: previous 50, 40 and point 53, 38 send a delta of 3, -2.
            if (status & (kStatusMovedX | kStatusMovedY))
                Tracking(point, C2iVector(point.x - previous.x, point.y - previous.y));
            // Redraws only when the status differs from the last drawn one.
            if (status != remembered && IsVisible()) {
                Redraw();
                remembered = status;
            }
            previous = point;
            status &= ~(kStatusMovedX | kStatusMovedY);
            // The pointer returns to the screen centre and previous is set to that centre in
            // window coordinates, so the next delta is measured from there.
            if (virtualMouse) {
                C2iVector screen;
                CPDUtils::GetScreenSize(screen);
                CPDUtils::SetGlobalMouse(screen.x / 2, screen.y / 2, 0);
                previous.Set(screen.x / 2, screen.y / 2);
                CPDUtils::ToLocal(previous, window);
            }
        }
        // enabled is read on every pass, so disabling the item during tracking ends the loop even
        // with the button held.
        if (CPDUtils::IsButtonDown()) Heartbeat();
    } while (enabled && CPDUtils::IsButtonDown());

    unsigned char result = 0;
    // inside keeps its value from the last pass, so the outcome depends on where the button came
    // up.
    if (inside) {
        Selected();
        result = 1;
        if (flags & kHot) status |= kStatusHot;
    } else if (dialog) {
        // Released outside: the focus goes, and whichever item had it is redrawn without it.
        dialog->ClearFocusItem();
    }
    // The pressed look ends with every tracking run.
    if (status & kStatusPressed) {
        status &= ~kStatusPressed;
        Redraw();
    }
    return result;
}

long CDialogItem::UICFProc(std::intptr_t identity, const CCFEntryParms* parms, CCFEntryData*) {
    // identity carries the item's address, and the payload is a CReceiverData whose data points to
    // a CUIData as built by Send; a null item or parms, and any other message, return 0.
    CDialogItem* item = reinterpret_cast<CDialogItem*>(identity);
    if (!item || !parms) return 0;
    const CAppl::CReceiverData* rd = reinterpret_cast<const CAppl::CReceiverData*>(parms->payload);
    const CUIData* ui = rd ? reinterpret_cast<const CUIData*>(rd->data) : nullptr;
    switch (static_cast<unsigned long>(parms->message)) {
    case CPluginAppl::kSelection: return item->HandleUICFSelection(rd, ui);
    case CPluginAppl::kBeginTrack: return item->HandleUICFBeginTrack(rd, ui);
    case CPluginAppl::kTracking: return item->HandleUICFTracking(rd, ui);
    case CPluginAppl::kEndTrack: return item->HandleUICFEndTrack(rd, ui);
    default: return 0;
    }
}
