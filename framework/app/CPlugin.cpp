/*
 * Implements the plug-in base. The constructor gives the plug-in a dialog layer only when the
 * application uses a user interface, and sets valid only once CMath initialises; the plug-in
 * deletes its own layer when it is destroyed. RequestNextImage walks the host's process area in
 * square tiles. Each time it writes the next tile into the host event's input, output and optional
 * mask areas through RequestImage. The window helpers disable the host's and the application's
 * windows around a dialog and later re-enable them, bringing the host window forward.
 */
#include "CPlugin.h"

#include "app/dialogs/CDialog.h"
#include "foundation/CMath.h"

namespace {

long Smaller(long a, long b) { return a < b ? a : b; }

// The dialog layer of a plug-in that shows a user interface: room for three dialogs.
CDialogLayer* NewDialogLayer(unsigned long family, CMemPool* pool) {
    CDialogLayer* layer = new CDialogLayer(family, 0, 3, pool);
    // A layer that fails its validity check is deleted here, so callers only ever get a usable
    // layer or null.
    if (layer && !layer->IsValid()) {
        delete layer;
        layer = nullptr;
    }
    return layer;
}

}  // namespace

CPlugin::CPlugin(CPluginAppl* app, unsigned long fam, CMemPool* pool)
    : application(app), layer(nullptr), family(fam), dialogOpen(0), valid(0) {
    // With no application or host event, the plug-in keeps no layer and valid stays 0.
    if (!application || !application->HostEvent()) return;
    if (application->UseUI()) {
        layer = NewDialogLayer(family, pool);
        if (!layer) return;
    }
    valid = CMath::Initialize();
}

// The layer belongs to the plug-in that made it: a copy has none, so that it is deleted once.
CPlugin::CPlugin(const CPlugin& o)
    : CBaseObject(o), application(o.application), layer(nullptr), family(o.family), dialogOpen(o.dialogOpen),
      valid(o.valid) {}

// The layer is left alone so that each object deletes only the layer it created.
CPlugin& CPlugin::operator=(const CPlugin& o) {
    if (this != &o) {
        application = o.application;
        family = o.family;
        dialogOpen = o.dialogOpen;
        valid = o.valid;
    }
    return *this;
}

CPlugin::~CPlugin() {
    delete layer;
    layer = nullptr;
}

long CPlugin::HandleSuspend(const CAppl::CReceiverData*) { return 0; }
long CPlugin::HandleResume(const CAppl::CReceiverData*) { return 0; }

CPluginAppl* CPlugin::Appl() { return application; }
CDialogLayer* CPlugin::Layer() { return layer; }

// Without restart, the walk steps from the area the event holds now. Example: process area x
// 0..300, tile 128. Restart gives 0..128, then 128..256, then 256..384 clipped to 300. The next
// step gives 384..512; its left is not below 300, so the walk wraps to 0..128 and top moves down
// by 128.
unsigned char CPlugin::RequestNextImage(unsigned char restart, unsigned char withMask, unsigned long tileSize) {
    const long tile = static_cast<long>(tileSize);
    const CiRect p = ProcessArea();
    CiRect r = InputArea();
    if (restart) {
        r.left = p.left;
        r.right = Smaller(p.left + tile, p.right);
        r.top = p.top;
        r.bottom = Smaller(p.top + tile, p.bottom);
    } else {
        r.left += tile;
        r.right += tile;
    }
    if (r.right > p.right) {
        r.right = p.right;
        if (!(r.left < p.right)) {  // the row is used up: the next one
            r.left = p.left;
            r.right = Smaller(p.left + tile, p.right);
            r.top += tile;
            r.bottom = Smaller(r.bottom + tile, p.bottom);
        }
    }
    // When top has reached the bottom of the process area, all three areas are emptied and 1 tells
    // the caller the walk is over.
    if (!(r.top < p.bottom)) {
        RequestImage(nullptr, nullptr, nullptr);
        return 1;
    }
    RequestImage(&r, &r, withMask ? &r : nullptr);
    return 0;
}

void CPlugin::RequestImage(const CiRect* in, const CiRect* out, const CiRect* mask) {
    SetInputRect(in);
    SetOutputRect(out);
    SetMaskRect(mask);
}

// The focus item lives in the dialog layer of the target family's plug-in.
void CPlugin::ClearCurPluginFocusItem() {
    // The target can be another family's plug-in, so this may clear the focus in another plug-in's
    // layer.
    CPlugin* current = application ? application->GetPlugin(application->HostEventTarget()) : nullptr;
    if (current && current->Layer()) current->Layer()->ClearFocusItem();
}

void CPlugin::BringPluginToFront() {
    ClearCurPluginFocusItem();
    if (application) application->SetTarget(family);
    if (layer) layer->ToFront(nullptr);
}

void CPlugin::DisableHostWindow() {
    CHostEvent& e = Event();
    // The host window is touched only when the host asked for a dialog, and EnableHostWindow
    // applies the same test.
    if (e.interfaceFlag && e.hostWindow) EnableWindow(e.hostWindow, FALSE);
    if (application->AppWindow()) EnableWindow(application->AppWindow(), FALSE);
}

void CPlugin::EnableHostWindow() {
    CHostEvent& e = Event();
    if (e.interfaceFlag && e.hostWindow) {
        EnableWindow(e.hostWindow, TRUE);
        SetForegroundWindow(e.hostWindow);
    }
    if (application->AppWindow()) EnableWindow(application->AppWindow(), TRUE);
}
