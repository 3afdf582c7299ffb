/*
 * Builds a dialog window and its items from the DLGS, PrIL and sTx# resources and routes framework
 * events to them. The constructor adds the dialog to its layer and subscribes its address to the
 * RCF, UICF and HCF chains. RCFProc, UICFProc and HBProc cast that address back and call the
 * dialog's virtual handlers, which pass events on to items according to their property flags.
 * PrepareDialog creates the items: it fills the item list and appends rows to the status table.
 * CDialogLayer lists dialog pointers and tracks the front dialog and the modal state.
 */
#include "CDialog.h"

#include "foundation/CMemPool.h"
#include "foundation/CPDPort.h"
#include "foundation/CPDUtils.h"
#include "foundation/CTimer.h"
#include "foundation/CWindowsEnv.h"

#include <cstring>

namespace {

const unsigned long kButn = vx::FourCC("butn");
const unsigned long kOk = vx::FourCC("  ok");
const unsigned long kCncl = vx::FourCC("cncl");
// Type of PrIL records that get a plain CDialogItem when AddDItem makes none.
const unsigned long kNull = vx::FourCC("null");
const long kItemUICFPriority = 16;

// A resource's bytes and size, or null.
const unsigned char* Resource(const char* type, long id, std::size_t& size) {
    const char* p = CWindowsEnv::GetResource(type, id);
    size = p ? CWindowsEnv::GetResourceSize(type, id) : 0;
    return reinterpret_cast<const unsigned char*>(p);
}

}  // namespace

// --- records ------------------------------------------------------------------------------------

CDialogInit::CDialogInit(const CDialogInit& o)
    : CBaseObject(o), application(o.application), layer(o.layer), pool(o.pool), spoolEnv(o.spoolEnv),
      resourceId(o.resourceId), canvasValue(o.canvasValue), priority(o.priority) {}

CDialogInit& CDialogInit::operator=(const CDialogInit& o) {
    application = o.application;
    layer = o.layer;
    pool = o.pool;
    spoolEnv = o.spoolEnv;
    resourceId = o.resourceId;
    canvasValue = o.canvasValue;
    priority = o.priority;
    return *this;
}

CDialogInit::~CDialogInit() {}

CDialogItemList::CDialogItemList(unsigned long initial, CMemPool* pool)
    : CDynTable(sizeof(CDialogItem*), 1, initial, pool) {}

CDialogItemList::~CDialogItemList() {}

// --- construction -------------------------------------------------------------------------------

CDialog::CDialog(const CDialogInit& init)
    : CCanvas(init.application, CiRect(0, 0, 100, 100), 0, init.canvasValue, init.priority), dialogValid(0),
      resourceId(init.resourceId), layer(nullptr), items(nullptr), focusItem(nullptr), spoolEnv(init.spoolEnv),
      pool(init.pool), statusTable(init.pool), heartbeatStamp(0), priority(init.priority), uicfSubscribed(0) {
    // A dialog that stops here keeps dialogValid 0 and holds no layer entry or subscription.
    if (!CCanvas::IsValid() || !init.layer) return;
    CPluginAppl* app = PluginAppl();
    if (!init.layer->Add(this)) return;
    layer = init.layer;
    // The dialog's address is its identity in all three chains; the entry procedures cast it back
    // to CDialog.
    const std::intptr_t self = reinterpret_cast<std::intptr_t>(this);
    // Clears any RCF entry already held under this address before subscribing it with RCFProc.
    app->RemoveFromRCF(self);
    bool ok = app->SubscribeToRCF(self, RCFProc, init.priority) != 0;
    ok = ok && app->SubscribeToUICF(self, UICFProc, init.priority) != 0;
    // Recorded so that the failure path and the destructor remove the UICF entry only when it was
    // made.
    uicfSubscribed = ok ? 1 : 0;
    ok = ok && app->SubscribeToHCF(self, HBProc) != 0;
    if (ok) {
        // A nonzero stamp both marks the heartbeat subscription for RemoveFromHCF and serves as
        // the tick of the last item heartbeat.
        heartbeatStamp = 1;
        dialogValid = 1;
        return;
    }
    // On any failed subscription, the UICF entry and the layer entry are taken back and
    // dialogValid stays 0.
    if (uicfSubscribed) app->RemoveFromUICF(self);
    uicfSubscribed = 0;
    layer->RemoveDialog(this);
    layer = nullptr;
}

CDialog::CDialog(const CDialog& o)
    : CCanvas(o), dialogValid(0), resourceId(o.resourceId), layer(nullptr), items(nullptr), focusItem(nullptr),
      spoolEnv(o.spoolEnv), pool(o.pool), statusTable(o.statusTable), heartbeatStamp(0), priority(o.priority),
      uicfSubscribed(0) {}

CDialog& CDialog::operator=(const CDialog&) { return *this; }

CDialog::~CDialog() {
    RemoveDialogItems();
    if (layer) layer->RemoveDialog(this);
    layer = nullptr;
    CPluginAppl* app = PluginAppl();
    if (app && uicfSubscribed) app->RemoveFromUICF(reinterpret_cast<std::intptr_t>(this));
    uicfSubscribed = 0;
    RemoveFromHCF();
    dialogValid = 0;
}

void CDialog::RemoveFromHCF() {
    // A zero stamp means not subscribed, so the call from HandleUICFSelection and the later one
    // from the destructor remove the entry only once.
    if (heartbeatStamp == 0) return;
    if (application) application->RemoveFromHCF(reinterpret_cast<std::intptr_t>(this));
    heartbeatStamp = 0;
}

// Appends one row per sTx# row after the rows already in the table: with 5 rows held and 3 in the
// resource, the new ones are rows 5 to 7. Fails on a negative count or when the table cannot grow.
unsigned char CDialog::LoadStatusTable(long id) {
    if (!statusTable.IsValid()) return 0;
    std::size_t size = 0;
    const unsigned char* stx = Resource("sTx#", id, size);
    const long count = vx::StatusRowCount(stx, size);
    if (count < 0) return 0;
    CDialogItem::SStatusTextItem blank;
    std::memset(&blank, 0, sizeof blank);
    const unsigned long first = statusTable.Used();
    if (count > 0 && !statusTable.Grow(reinterpret_cast<const char*>(&blank), static_cast<unsigned long>(count)))
        return 0;
    for (long i = 0; i < count; ++i) {
        const vx::StatusRow row = vx::DialogStatusRow(stx, static_cast<std::size_t>(i));
        std::memcpy(statusTable.GetEntry(first + static_cast<unsigned long>(i)), &row, sizeof row);
    }
    return 1;
}

// The base class makes no items; a derived dialog overrides this factory, and a null answer for
// any type but 'null' makes PrepareDialog fail.
CDialogItem* CDialog::AddDItem(const CDialogItemInit&, CDialogItem::SItemProperty*) { return nullptr; }

CDialogItem* CDialog::MakePlainItem(const CDialogItemInit& init, CDialogItem::SItemProperty* property) {
    return new (pool) CDialogItem(init, property);
}

// A failure leaves any items made so far in the list, where the next PrepareDialog or the
// destructor deletes them.
unsigned char CDialog::PrepareDialog() {
    CDialogItemInit init;
    init.dialog = this;
    CPDPort port(drawingDest);

    std::size_t dlgsSize = 0, prilSize = 0, stxSize = 0;
    const unsigned char* dlgs = Resource("DLGS", resourceId, dlgsSize);
    const long count = vx::DialogRectCount(dlgs, dlgsSize);
    // A damaged DLGS is refused before anything is sized from it: a window size that does not fit
    // (its width or height would wrap), or an item rectangle that is empty, inverted or lies
    // beyond any screen, whose sizes would overflow the items' own pixel and row arithmetic.
    if (count < 0 || !vx::DialogRectsAreSound(dlgs, count)) return 0;
    const vx::DialogRect frame = vx::DialogFrame(dlgs);
    // Centred on the desktop: on a 1024 by 768 desktop, a 300 by 200 frame gets left 512 - 150 =
    // 362 and top 384 - 100 = 284. Without an application the desktop is empty, and the window
    // starts at minus half its size.
    const long width = frame.right - frame.left;
    const long height = frame.bottom - frame.top;
    const CiRect desk = application ? application->VexilDesktop() : CiRect(0);
    const long left = ((desk.right - desk.left) >> 1) - (width >> 1);
    const long top = ((desk.bottom - desk.top) >> 1) - (height >> 1);
    // CiRect takes top, left, bottom, right; local is the frame moved to the origin.
    destination = CiRect(frame.top, frame.left, frame.bottom, frame.right);
    local = CiRect(0, 0, height, width);
    MoveTo(C2iVector(left, top));

    const unsigned char* pril = Resource("PrIL", resourceId, prilSize);
    // PrIL must have exactly one record per DLGS item rectangle.
    if (vx::ItemRecordCount(pril, prilSize) != count) return 0;
    // Every item points into its status row: a sTx# with fewer rows (or a damaged one) is refused
    // before any item is made.
    const unsigned char* stx = Resource("sTx#", resourceId, stxSize);
    if (vx::StatusRowCount(stx, stxSize) < count) return 0;

    RemoveDialogItems();
    items = new CDialogItemList(static_cast<unsigned long>(count), pool);
    CDialogItem* none = nullptr;
    // The list is grown to count null entries at once, so SetItem can fill it by index and unmade
    // slots read as null.
    if (!items || !items->IsValid() ||
        (count > 0 && !items->Grow(reinterpret_cast<const char*>(&none), static_cast<unsigned long>(count)))) {
        delete items;
        items = nullptr;
        return 0;
    }
    // Taken before LoadStatusTable appends, so item i's row is firstRow + i even when the table
    // already holds rows.
    const unsigned long firstRow = statusTable.Used();
    if (!LoadStatusTable(resourceId)) return 0;

    for (long i = 0; i < count; ++i) {
        const vx::DialogRect r = vx::DialogItemRect(dlgs, static_cast<std::size_t>(i));
        init.rect = CiRect(r.top, r.left, r.bottom, r.right);
        // Size is width then height: a rect from left 10 to right 60 and top 20 to bottom 40 gives
        // 50 by 20.
        init.size = C2iVector(r.right - r.left, r.bottom - r.top);
        init.index = static_cast<unsigned long>(i);
        const vx::ItemRecord rec = vx::DialogItemRecord(pril, static_cast<std::size_t>(i));
        CDialogItem::SItemProperty property;
        property.type = rec.type;
        property.identity = rec.identity;
        property.flags = rec.flags;
        for (int v = 0; v < 9; ++v) property.value[v] = rec.value[v];

        CDialogItem* item = AddDItem(init, &property);
        if (!item) {
            // Only 'null' records may fall back to a plain item; any other type the factory does
            // not make fails the whole dialog.
            if (property.type != kNull) return 0;
            item = MakePlainItem(init, &property);
            if (!item) return 0;
        }
        if (!item->IsValid()) {
            delete item;
            return 0;
        }
        // Stored before the status strings and subscription, so a later failure still leaves it
        // for RemoveDialogItems to delete.
        items->SetItem(static_cast<unsigned long>(i), item);
        CDialogItem::SStatusTextItem* row = statusTable.GetEntry(firstRow + static_cast<unsigned long>(i));
        item->SetStatusStrings(row->text, row->extra1, row->extra2);
        // Each subscriber joins the UICF chain under its own address with CDialogItem::UICFProc;
        // RemoveDialogItems removes it again.
        if (item->HasProperty(CDialogItem::kUISubscriber) &&
            !PluginAppl()->SubscribeToUICF(reinterpret_cast<std::intptr_t>(item), CDialogItem::UICFProc,
                                           kItemUICFPriority))
            return 0;
    }
    return 1;
}

void CDialog::RemoveDialogItems() {
    if (!items) return;
    CPluginAppl* app = PluginAppl();
    // Each slot is unsubscribed, cleared from the focus, deleted and nulled, and then the list
    // itself is deleted.
    for (unsigned long i = 0; i < items->Used(); ++i) {
        CDialogItem* item = items->GetEntry(i);
        if (!item) continue;
        if (item->HasProperty(CDialogItem::kUISubscriber) && app)
            app->RemoveFromUICF(reinterpret_cast<std::intptr_t>(item));
        if (focusItem == item) focusItem = nullptr;
        delete item;
        items->SetItem(i, nullptr);
    }
    delete items;
    items = nullptr;
}

CDialogItem* CDialog::GetDialogItem(unsigned long type, unsigned long identity) const {
    for (unsigned long i = 0; i < ItemCount(); ++i) {
        CDialogItem* item = items->GetEntry(i);
        if (item && item->Type() == type && item->Identity() == identity) return item;
    }
    return nullptr;
}

CDialogItem* CDialog::GetDialogItemByIndex(unsigned long type, unsigned long index) const {
    CDialogItem* item = index < ItemCount() ? items->GetEntry(index) : nullptr;
    return item && item->Type() == type ? item : nullptr;
}

// --- focus, front and layers --------------------------------------------------------------------

CDialogItem* CDialog::FocusItem() { return focusItem; }
void CDialog::SetFocusItem(CDialogItem* item) { focusItem = item; }

void CDialog::ClearFocusItem() {
    // The item is reset to status 0 and redrawn before the pointer is dropped, so it is drawn in
    // its plain state again.
    if (!focusItem) return;
    focusItem->SetStatus(0);
    UpdateItem(focusItem);
    focusItem = nullptr;
}

unsigned char CDialog::IsFront() { return layer && layer->IsFront() == this ? 1 : 0; }

unsigned char CDialog::IsFrontLayer() {
    const CPluginAppl* app = PluginAppl();
    return app && layer && app->HostEventTarget() == layer->LayerID() ? 1 : 0;
}

unsigned char CDialog::ToFront() {
    // In a modal layer the dialog only beeps and stays where it is, yet it still reports 1.
    if (layer && layer->IsModal()) {
        VexilBeep_();
        return 1;
    }
    CCanvas::ToFront();
    if (layer) layer->SetFront(this);
    return 1;
}

// A nonzero answer from an override makes HBProc skip the items' heartbeats for that beat.
long CDialog::Heartbeat() { return 0; }
long CDialog::HandleMouseDown(const CReceiverData*, const C2iVector&) { return 0; }
long CDialog::HandleUICFBeginTrack(const CReceiverData*, const CUIData*) { return 0; }
long CDialog::HandleUICFTracking(const CReceiverData*, const CUIData*) { return 0; }
long CDialog::HandleUICFEndTrack(const CReceiverData*, const CUIData*) { return 0; }
void CDialog::ForceUpdate() { HandleUpdate(nullptr); }
void CDialog::UpdateStatusItem(char*) {}

void CDialog::UpdateItem(CDialogItem* item) {
    if (!item || !drawingDest) return;
    CPDPort port(drawingDest);
    item->HandleUpdate(drawingDest);
}

// --- events -------------------------------------------------------------------------------------

long CDialog::HandleMouseDown(const CReceiverData* data) {
    // A click first brings the layer forward and is used up by that. A later click raises the
    // dialog within its layer unless the layer is modal, and then goes to the dialog and its
    // clickable items in list order. A click that no one takes starts a window drag.
    if (!layer || !data) return 0;
    CPDPort port(drawingDest);
    CPluginAppl* app = PluginAppl();
    if (!IsFrontLayer()) {
        app->SetTarget(layer->LayerID());
        layer->ToFront(this);  // beeps when the layer is modal
        return 1;
    }
    if (!IsFront()) {
        if (layer->IsModal()) return 0;
        ToFront();
        HandleUpdate(data);
    }
    // The application gives a mouse-down in the window's own (client) coordinates.
    const C2iVector point = data->location;
    long taken = HandleMouseDown(data, point);
    for (unsigned long i = 0; !taken && i < ItemCount(); ++i) {
        CDialogItem* item = items->GetEntry(i);
        if (item && item->HasProperty(CDialogItem::kClickable)) taken = item->HandleMouseDown(data, point);
    }
    if (!taken) Drag(data);
    return 1;
}

long CDialog::HandleMouseMove(const CReceiverData* data) {
    // The focus is cleared whenever the pointer leaves the front dialog of the front layer.
    if (!data || !IsFrontLayer()) {
        ClearFocusItem();
        return 0;
    }
    if (CPDUtils::GlobalFindWindow(data->location.x, data->location.y) != window || !IsFront()) {
        ClearFocusItem();
        return 0;
    }
    C2iVector point = data->location;
    // This location is tested as a global point above, so it is made local to the window before
    // the items see it.
    CPDUtils::ToLocal(point, window);
    for (unsigned long i = 0; i < ItemCount(); ++i) {
        CDialogItem* item = items->GetEntry(i);
        // Only kHover items are asked, in list order, and the first nonzero answer is returned.
        if (!item || !item->HasProperty(CDialogItem::kHover)) continue;
        const long answer = item->HandleMouseMove(data, point);
        if (answer) return answer;
    }
    return 0;
}

long CDialog::HandleKeyDown(const CReceiverData* data) {
    if (!data || !IsFront()) return 0;
    CPDPort port(drawingDest);
    for (unsigned long i = 0; i < ItemCount(); ++i) {
        CDialogItem* item = items->GetEntry(i);
        // kKeysFirst items see the key before the dialog's own Return and cancel keys.
        if (!item || !item->HasProperty(CDialogItem::kKeysFirst)) continue;
        const long answer = item->HandleKeyDown(data);
        if (answer) return answer;
    }
    unsigned long target = 0;
    const long key = data->keyCode;
    if (key == kKeyReturn) {
        target = kOk;  // the keypad Enter key gives the same code
    } else if (key == kKeyEscape || (CPDUtils::CommandDown() && (key == 0xBE || key == 'Q'))) {
        target = kCncl;
    }
    if (!target) return 0;
    // The first item with that identity, of any type, is shown pressed for 8 ticks, and then its
    // Selected is called.
    for (unsigned long i = 0; i < ItemCount(); ++i) {
        CDialogItem* item = items->GetEntry(i);
        if (!item || item->Identity() != target) continue;
        item->SetStatus(CDialogItem::kStatusPressed);
        item->HandleUpdate(drawingDest);
        CTimer().DelayTicks(8);
        item->Selected();
        return 1;
    }
    return 0;
}

long CDialog::HandleUICFSelection(const CReceiverData*, const CUIData* ui) {
    // Only selections from this dialog's own layer count, and only while the dialog is front.
    if (!ui || !layer || static_cast<unsigned long>(ui->layerId) != layer->LayerID() || !IsFront()) return 0;
    if (ui->type != kButn || (ui->identity != kOk && ui->identity != kCncl)) return 0;
    // An '  ok' or 'cncl' button ends the modal state, stops heartbeats and hides the dialog; 0 is
    // returned even then.
    layer->SetFrontModal(0);
    RemoveFromHCF();
    Hide();
    return 0;
}

long CDialog::HandleResume(const CReceiverData*) {
    CPDUtils::SetCursorState(CPDUtils::kCursorForceArrow);
    return 0;
}

long CDialog::HandleEraseBkgnd(const CReceiverData* data) {
    CPDPort port(drawingDest);
    RGBColor grey = {0x0080, 0x0080, 0x0080};
    port.EraseRectToColor(local, &grey);
    CWinAppl::SetPDDResult(data, 1);
    return 1;
}

unsigned char CDialog::Repaint(const CiRect*) {
    for (unsigned long i = 0; i < ItemCount(); ++i) {
        CDialogItem* item = items->GetEntry(i);
        if (item && item->IsVisible()) item->HandleUpdate(drawingDest);
    }
    return 1;
}

void CDialog::Drag(const CReceiverData* data) {
    if (!data || !window) return;
    CTimer timer;
    for (;;) {
        // Waits while the button is held. A release before more than 3 ticks have passed since the
        // event counts as a plain click and moves nothing.
        if (!CPDUtils::IsButtonDown()) return;
        if (timer.Ticks() - data->time > 3) break;
    }
    POINT p = {data->location.x, data->location.y};
    ClientToScreen(window, &p);
    // Hands the system a button-down on the caption at the screen point, so that it moves the
    // window. With swapped mouse buttons, the right-button message stands for the primary one.
    const UINT message = GetSystemMetrics(SM_SWAPBUTTON) ? WM_NCRBUTTONDOWN : WM_NCLBUTTONDOWN;
    DefWindowProcA(window, message, HTCAPTION, MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
    RECT r;
    if (GetWindowRect(window, &r)) destination = CiRect(r);
}

// --- entries ------------------------------------------------------------------------------------

long CDialog::RCFProc(std::intptr_t identity, const CCFEntryParms* parms, CCFEntryData*) {
    CDialog* d = reinterpret_cast<CDialog*>(identity);
    const CReceiverData* rd = parms ? reinterpret_cast<const CReceiverData*>(parms->payload) : nullptr;
    if (!d || !rd) return 0;
    const unsigned long message = static_cast<unsigned long>(parms->message);
    // Apart from messages 3 and 4, only events that carry data for this dialog's own window are
    // handled.
    if (message != 3 && message != 4 && (!rd->data || CWinAppl::PDDhwnd(rd) != d->window)) return 0;
    switch (message) {
    case 0: return d->HandleMouseDown(rd);
    case 1: return d->HandleKeyDown(rd);
    case 2: return d->HandleUpdate(rd);
    case 3: return d->HandleSuspend(rd);
    case 4: return d->HandleResume(rd);
    case 0x02000001UL: return d->HandleCreate(rd);
    case 0x02000002UL: return d->HandleDestroy(rd);
    case 0x02000003UL: return d->HandleMove(rd);
    case 0x02000005UL: return d->HandleSize(rd);
    case 0x02000006UL: return d->HandleActivate(rd);
    case 0x02000010UL: return d->HandleClose(rd);
    case 0x02000012UL: return d->HandleQuit(rd);
    case 0x02000014UL: return d->HandleEraseBkgnd(rd);
    case 0x02000024UL: return d->HandleGetMinMaxInfo(rd);
    case 0x02000085UL: return d->HandleNCPaint(rd);
    case 0x02000086UL: return d->HandleNCActivate(rd);
    case 0x02000111UL: return d->HandleCommand(rd);
    case 0x02000112UL: return d->HandleSysCommand(rd);
    case 0x0200011FUL: return d->HandleMenuSelect(rd);
    default: return 0;
    }
}

long CDialog::UICFProc(std::intptr_t identity, const CCFEntryParms* parms, CCFEntryData*) {
    CDialog* d = reinterpret_cast<CDialog*>(identity);
    const CReceiverData* rd = parms ? reinterpret_cast<const CReceiverData*>(parms->payload) : nullptr;
    if (!d || !rd) return 0;
    const CUIData* ui = reinterpret_cast<const CUIData*>(rd->data);
    switch (static_cast<unsigned long>(parms->message)) {
    case CPluginAppl::kPointerMoved: return d->HandleMouseMove(rd);
    case CPluginAppl::kSelection: return d->HandleUICFSelection(rd, ui);
    case CPluginAppl::kBeginTrack: return d->HandleUICFBeginTrack(rd, ui);
    case CPluginAppl::kTracking: return d->HandleUICFTracking(rd, ui);
    case CPluginAppl::kEndTrack: return d->HandleUICFEndTrack(rd, ui);
    default: return 0;
    }
}

long CDialog::HBProc(std::intptr_t identity, const CCFEntryParms* parms, CCFEntryData*) {
    CDialog* d = reinterpret_cast<CDialog*>(identity);
    // Only message 0 is a heartbeat; hidden or windowless dialogs are skipped.
    if (!d || !parms || parms->message != 0) return 0;
    if (!d->window || !IsWindowVisible(d->window)) return 0;
    if (d->Heartbeat() != 0) return 0;
    CTimer timer;
    const unsigned long now = timer.Ticks();
    // At most one item round runs per 3 ticks: with stamp 100, tick 102 skips and tick 103 runs.
    // Unsigned subtraction keeps this right across a tick wrap.
    if (now - d->heartbeatStamp < 3) return 0;
    long answer = 0;
    {
        CPDPort port(d->drawingDest);
        // Items are polled in order until one answers nonzero; that answer is returned, and the
        // stamp still advances.
        for (unsigned long i = 0; !answer && i < d->ItemCount(); ++i) {
            CDialogItem* item = d->items->GetEntry(i);
            if (item) answer = item->Heartbeat();
        }
    }
    d->heartbeatStamp = now;
    return answer;
}

// --- the layer ----------------------------------------------------------------------------------

CDialogLayer::CDialogLayer(unsigned long id, unsigned long growth, unsigned long initial, CMemPool* pool)
    : CDynTable(sizeof(CDialog*), growth ? growth : 1, initial, pool), layerId(id), front(nullptr), modal(0) {}

CDialogLayer::CDialogLayer(const CDialogLayer& o)
    : CDynTable(o), layerId(o.layerId), front(o.front), modal(o.modal) {}

CDialogLayer& CDialogLayer::operator=(const CDialogLayer& o) {
    CDynTable::operator=(o);
    layerId = o.layerId;
    front = o.front;
    modal = o.modal;
    return *this;
}

CDialogLayer::~CDialogLayer() {}

unsigned char CDialogLayer::RemoveDialog(CDialog* dialog) {
    // The front mark is cleared even when the dialog is not in the list.
    if (front == dialog) front = nullptr;
    for (unsigned long i = 0; i < Used(); ++i)
        if (Dialog(i) == dialog) return Remove(i, 1);
    return 0;
}

void CDialogLayer::ToFront(CDialog* dialog) {
    if (modal) {
        VexilBeep_();
        return;
    }
    // Every other dialog is raised first and the given one last, so it ends on top.
    for (unsigned long i = 0; i < Used(); ++i) {
        CDialog* d = Dialog(i);
        if (d && d != dialog) d->ToFront();
    }
    if (dialog) dialog->ToFront();
}

void CDialogLayer::ClearFocusItem() {
    for (unsigned long i = 0; i < Used(); ++i)
        if (CDialog* d = Dialog(i)) d->ClearFocusItem();
}
