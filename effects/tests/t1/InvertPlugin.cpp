// The plug-in object of NUX3QX_T1: it walks the host's selection in square tiles and writes each
// tile inverted (every byte of every plane). It records what it receives for the tests. When the
// host asks for parameters it first shows its dialog (resources 100): OK and Cancel, a toggle that
// chooses between inverting and copying, a popup of tile sizes, a name field and a status line
// that shows the status text of the item under the pointer.
#include "Dispatch.h"
#include "T1Probe.h"

#include "app/dialogs/CButtonItems.h"
#include "app/dialogs/CDialog.h"
#include "app/dialogs/CPopupMenuItem.h"
#include "app/dialogs/CTextItems.h"

#include <windows.h>

namespace {

// Resource id of the dialog layout handed to CDialogInit.
const long kDialogId = 100;
const long kReceiverPriority = 0x7FFFFFF0;  // after the dialog's own receivers

// The test dialog makes only the five item kinds it knows, turns the invert toggle on and labels
// it "Invert", and keeps the status line in step with the item under the pointer.
class CT1Dialog : public CDialog {
public:
    // dialogValid comes from the base constructor, and PrepareDialog runs only when that
    // succeeded; on failure status stays null, so status texts are dropped.
    explicit CT1Dialog(const CDialogInit& init) : CDialog(init), status(nullptr), shown(nullptr) {
        if (dialogValid) dialogValid = PrepareDialog();
        if (!dialogValid) return;
        // Every 'stxt' item is made as a CStaticTextItem by AddDItem, which makes this cast hold;
        // status is null when the layout has no such item.
        status = static_cast<CStaticTextItem*>(GetDialogItem(vx::FourCC("stxt"), vx::FourCC("stat")));
        if (CDialogItem* toggle = GetDialogItem(vx::FourCC("tgbn"), vx::FourCC("invt")))
            static_cast<CToggleButtonItem*>(toggle)->SetActive(1);
        if (CDialogItem* label = GetDialogItem(vx::FourCC("stxt"), vx::FourCC("labl")))
            static_cast<CStaticTextItem*>(label)->SetString(reinterpret_cast<const unsigned char*>("Invert"), 0);
    }

    // Items come from the dialog's pool; any type not listed gets null.
    CDialogItem* AddDItem(const CDialogItemInit& init, CDialogItem::SItemProperty* p) override {
        switch (p->type) {
        case vx::FourCC("butn"): return new (pool) CButtonItem(init, p);
        case vx::FourCC("tgbn"): return new (pool) CToggleButtonItem(init, p);
        case vx::FourCC("stxt"): return new (pool) CStaticTextItem(init, p);
        case vx::FourCC("etxt"): return new (pool) CEditTextItem(init, p);
        case vx::FourCC("popu"): return new (pool) CPopupMenuItem(init, p);
        default: return nullptr;
        }
    }

    void UpdateStatusItem(char* text) override {
        if (status) status->SetString(reinterpret_cast<const unsigned char*>(text), 1);
    }

    // Without a toggle in the layout the answer is invert, like the plug-in's starting choice.
    bool InvertChosen() const {
        CDialogItem* toggle = GetDialogItem(vx::FourCC("tgbn"), vx::FourCC("invt"));
        return !toggle || static_cast<CToggleButtonItem*>(toggle)->IsOn();
    }

protected:
    // The status line follows the focus item that rollover makes.
    long HandleMouseMove(const CReceiverData* data) override {
        // The base handler runs first, so rollover has already moved the focus when it is
        // compared.
        const long answer = CDialog::HandleMouseMove(data);
        CDialogItem* focus = FocusItem();
        // shown holds the last item whose text went up, so the line is rewritten only when the
        // focus changes; no focus writes the empty line.
        if (focus != shown) {
            shown = focus;
            char line[vx::kStatusLineBytes] = "";
            if (focus) focus->ModifyStatusString(line);
            UpdateStatusItem(line);
        }
        return answer;
    }

private:
    CStaticTextItem* status;
    CDialogItem* shown;
};

// Read by the tests through NxT1ProbeData. It starts zeroed, and the static object below sets tile
// to 64 at load, before any plug-in is made.
NxT1Probe gProbe = {};
struct ProbeStart {
    ProbeStart() { gProbe.tile = 64; }
} gProbeStart;

// Stores in the probe's order: top, left, bottom, right.
void Store(long* out, const CiRect& r) {
    out[0] = r.top;
    out[1] = r.left;
    out[2] = r.bottom;
    out[3] = r.right;
}

unsigned long TypeOf(const CConversionNavigator* n) { return n ? static_cast<unsigned long>(n->Imagetype()) : 0; }

class CInvertPlugin : public CPlugin {
public:
    // tile is copied from the probe here, so changing gProbe.tile affects only plug-ins made
    // afterwards.
    CInvertPlugin(CPluginAppl* app, unsigned long family)
        : CPlugin(app, family, CMemPool::Objects()), dialog(nullptr), subscribed(0), answer(0), invert(1),
          tile(gProbe.tile) {
        if (!valid) return;
        RequestNextImage(1, 0, static_cast<unsigned long>(tile));
        // Without a layer no dialog is made, so ProcessHostEvent processes tiles at once with
        // invert on.
        if (!layer) return;
        CDialogInit init;
        init.application = app;
        init.layer = layer;
        init.pool = CMemPool::Objects();
        init.resourceId = kDialogId;
        dialog = new CT1Dialog(init);
        // This object's address is the identity that UICFProc casts back and that the destructor
        // unsubscribes with.
        subscribed = app->SubscribeToUICF(reinterpret_cast<std::intptr_t>(this), UICFProc, kReceiverPriority);
        // Any failed step marks the whole plug-in invalid; the destructor unsubscribes only when
        // subscribing worked.
        if (!dialog || !dialog->IsValid() || !subscribed) valid = 0;
    }
    ~CInvertPlugin() override {
        if (subscribed) application->RemoveFromUICF(reinterpret_cast<std::intptr_t>(this));
        delete dialog;
        ++gProbe.destroys;
    }

    long ProcessHostEvent() override {
        // Until the dialog has an answer, each host event only keeps the dialog going, and no tile
        // is processed.
        if (dialog && answer == 0) return OpenDialog();
        if (dialog) {  // closed at the last call: it goes now, outside its own messages
            delete dialog;
            dialog = nullptr;
        }
        // Each run overwrites the probe, so a test reads the last tile's areas, mask and navigator
        // types.
        ++gProbe.runs;
        const CHostEvent& e = Event();
        Store(gProbe.inputArea, e.inputArea);
        Store(gProbe.outputArea, e.outputArea);
        Store(gProbe.maskArea, e.maskArea);
        gProbe.maskExists = e.maskExists;
        gProbe.maskData = e.maskData;
        gProbe.inputType = TypeOf(e.inputImage);
        gProbe.outputType = TypeOf(e.outputImage);
        gProbe.maskType = TypeOf(e.maskImage);
        gProbe.inverted = invert;
        Invert(InputImage(), OutputImage(), invert);
        // Asks for the next tile in the current size; the first argument 0 continues the walk,
        // where 1 starts it over.
        RequestNextImage(0, 0, static_cast<unsigned long>(tile));
        return 1;
    }

private:
    // Shows the dialog and runs the framework's message loop in this host call until OK or Cancel.
    long OpenDialog() {
        // dialogOpen keeps repeated host calls from showing the dialog again; every call turns OS
        // processing back on so its messages keep flowing.
        if (!dialogOpen) {
            dialogOpen = 1;
            ++gProbe.dialogsShown;
            gProbe.dialogAnswer = 0;
            DisableHostWindow();
            dialog->Show();
            dialog->ToFront();
            layer->SetFrontModal(1);
        }
        application->EnableOSProcessing(1);
        return 1;
    }

    // Runs from UICFProc inside the dialog's own messages, so it only records the outcome. The
    // dialog is deleted at the next ProcessHostEvent.
    void CloseDialog(long how) {
        answer = how;
        gProbe.dialogAnswer = how;
        dialogOpen = 0;
        // The toggle is read now, while the dialog still exists.
        invert = dialog->InvertChosen() ? 1 : 0;
        EnableHostWindow();
        if (how == 2) application->SetHostResult(1);  // cancelled
        else RequestNextImage(1, 0, static_cast<unsigned long>(tile));  // from the first tile, in the chosen size
        // Stop(1) is called for both answers.
        application->Stop(1);
    }

    // Receives the framework's UI messages and returns 0 for every one.
    static long UICFProc(std::intptr_t identity, const CCFEntryParms* parms, CCFEntryData*) {
        CInvertPlugin* self = reinterpret_cast<CInvertPlugin*>(identity);
        const unsigned long message = static_cast<unsigned long>(parms->message);
        // Messages are ignored without a dialog or once answered; pointer moves are left to the
        // dialog's HandleMouseMove.
        if (!self->dialog || self->answer || message == CPluginAppl::kPointerMoved) return 0;
        const CAppl::CReceiverData* rd = reinterpret_cast<const CAppl::CReceiverData*>(parms->payload);
        const CUIData* ui = rd ? reinterpret_cast<const CUIData*>(rd->data) : nullptr;
        // Only items of this plug-in's layer count, whose layer id equals its family.
        if (!ui || static_cast<unsigned long>(ui->layerId) != self->family) return 0;
        // Moving through the tile popup changes the size at once; value2 becomes the new tile
        // edge, which CloseDialog then uses to restart.
        if (message == CPluginAppl::kTracking && ui->type == vx::FourCC("popu") && ui->identity == vx::FourCC("tile"))
            self->tile = ui->trackInfo.value2;
        if (message == CPluginAppl::kSelection && ui->type == vx::FourCC("butn")) {
            if (ui->identity == vx::FourCC("  ok")) self->CloseDialog(1);
            if (ui->identity == vx::FourCC("cncl")) self->CloseDialog(2);
        }
        return 0;
    }

    CT1Dialog* dialog;
    unsigned char subscribed;
    long answer;
    unsigned char invert;
    long tile;

    // Works over the smaller height and the smaller row width in bytes of the two navigators: an
    // input 70 units wide of 3 bytes and an output 64 wide give 192 bytes per row. Rows start at
    // B_ and step by R_.
    static void Invert(const CConversionNavigator* in, const CConversionNavigator* out, unsigned char invert) {
        if (!in || !out) return;
        const unsigned long rows = in->TotalY() < out->TotalY() ? in->TotalY() : out->TotalY();
        const unsigned long inBytes = in->TotalX() * in->CMemBlock::CNavigator::BytesPerUnit();
        const unsigned long outBytes = out->TotalX() * out->CMemBlock::CNavigator::BytesPerUnit();
        const unsigned long bytes = inBytes < outBytes ? inBytes : outBytes;
        for (unsigned long y = 0; y < rows; ++y) {
            const unsigned char* s = reinterpret_cast<const unsigned char*>(in->B_()) + y * in->R_();
            unsigned char* d = reinterpret_cast<unsigned char*>(out->B_()) + y * out->R_();
            for (unsigned long x = 0; x < bytes; ++x) d[x] = invert ? static_cast<unsigned char>(255 - s[x]) : s[x];
        }
    }
};

}  // namespace

// Records the event's fields before making the object, even when no event is given. Only valid
// plug-ins are counted in creates, but invalid ones are returned too.
CPlugin* nxmodule::MakePlugin(CPluginAppl* app, unsigned long family, CPluginAppl::SPluginRegItem*) {
    ++gProbe.createAttempts;
    const CHostEvent* e = app->HostEvent();
    gProbe.interfaceFlag = e ? e->interfaceFlag : 0;
    gProbe.family = e ? e->family : 0;
    gProbe.effect = e ? e->effect : 0;
    gProbe.hostWindow = e ? reinterpret_cast<std::intptr_t>(e->hostWindow) : 0;
    CInvertPlugin* plugin = new CInvertPlugin(app, family);
    if (plugin && plugin->IsValid()) ++gProbe.creates;
    return plugin;
}

// The exports that the tests look up by name; NxT1HasManager tells whether gPluginManager is set.
extern "C" NxT1Probe* NxT1ProbeData() { return &gProbe; }
extern "C" int NxT1HasManager() { return gPluginManager ? 1 : 0; }
