/*
 * Builds one plug-in application for the dialog tests and the helpers that drive it. A global test
 * environment creates the application with the test layer as its target. It also creates a spool
 * environment for item pictures, loads and registers the resource module, installs the input seams
 * and a beep counter, and subscribes a listener that logs user-interaction messages. CTestDialog
 * fills its init from these globals, and its factory makes items by four-character type. The send
 * helpers attach platform data naming the dialog's window, and PressAt turns dialog-local steps
 * into screen steps before replaying them around a mouse-down.
 */
#include "dialog_app.h"

#include "app/dialogs/CRotationItem.h"
#include "foundation/CSpoolEnv.h"
#include "foundation/CWindowsEnv.h"

#include <cstdint>

namespace dlgtest {
namespace {

CHostEvent gEvent;
CPluginAppl* gApp = nullptr;
CSpoolEnv* gSpool = nullptr;  // where the items' pictures live
HMODULE gModule = nullptr;
unsigned long gBeeps = 0;
std::vector<Heard> gLog;

void CountBeep() { ++gBeeps; }

// Pointer moves are dropped before the payload is read. Any other message is taken to carry
// receiver data whose data is a CUIData, and its type, identity and track info are appended to the
// log.
long Listen(std::intptr_t, const CCFEntryParms* parms, CCFEntryData*) {
    const unsigned long m = static_cast<unsigned long>(parms->message);
    if (m == CPluginAppl::kPointerMoved) return 0;
    const CAppl::CReceiverData* rd = reinterpret_cast<const CAppl::CReceiverData*>(parms->payload);
    const CUIData* ui = reinterpret_cast<const CUIData*>(rd->data);
    gLog.push_back(Heard{m, ui->type, ui->identity, ui->trackInfo});
    return 0;
}

class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        gFrameworkInitMarker = kFrameworkInitMarker;
        // The application needs the framework-init marker set first. It gets pools of 1 << 22
        // bytes (4194304) each.
        gApp = new CPluginAppl(CAppContext(GetModuleHandleA("NUX3QXHUB.dll")), &gEvent, 1UL << 22, 1UL << 22);
        ASSERT_TRUE(gApp && gApp->IsValid()) << (VexilLastFatality_() ? VexilLastFatality_() : "");
        gApp->SetTarget(kLayerId);
        gSpool = new CSpoolEnv();
        gModule = LoadLibraryA("nxdlg.dll");
        ASSERT_NE(nullptr, gModule);
        ASSERT_EQ(1, CWindowsEnv::AddResReference(reinterpret_cast<std::intptr_t>(gModule)));
        InstallInputSeams();
        VexilSetBeepProc_(CountBeep);
        // The listener hears every message first (the items subscribe at 16, the dialogs later).
        ASSERT_EQ(1, gApp->SubscribeToUICF(0x7E57, Listen, 1));
    }
    // Undoes SetUp in reverse order: the listener goes before the application is deleted, and the
    // module is freed only after its resource reference is removed.
    void TearDown() override {
        gApp->RemoveFromUICF(0x7E57);
        VexilSetBeepProc_(nullptr);
        RemoveInputSeams();
        CWindowsEnv::RemoveResReference(reinterpret_cast<std::intptr_t>(gModule));
        delete gSpool;
        gSpool = nullptr;
        delete gApp;
        gApp = nullptr;
        FreeLibrary(gModule);
    }
};
::testing::Environment* const gAppEnvironment = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

}  // namespace

CPluginAppl* App() { return gApp; }
unsigned long Beeps() { return gBeeps; }
std::vector<Heard>& Log() { return gLog; }

// Unpacks a four-character code from the high byte down, e.g. Code("butn") gives back "butn". It
// is the inverse of Code.
std::string Name(unsigned long c) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((c >> shift) & 0xFF);
    return s;
}

CDialogInit CTestDialog::Init(CDialogLayer* layer, long id) {
    CDialogInit init;
    init.application = gApp;
    init.layer = layer;
    init.resourceId = id;
    init.spoolEnv = gSpool;
    return init;
}

// The dialog is prepared only if base construction succeeded, so a refused resource leaves
// dialogValid false without calling PrepareDialog.
CTestDialog::CTestDialog(CDialogLayer* layer, long id) : CDialog(Init(layer, id)) {
    if (dialogValid) dialogValid = PrepareDialog();
}

// factoryCalls counts every call, including an unknown type for which null is returned. Items are
// placed in the dialog's pool.
CDialogItem* CTestDialog::AddDItem(const CDialogItemInit& init, CDialogItem::SItemProperty* p) {
    ++factoryCalls;
    switch (p->type) {
    case vx::FourCC("butn"): return new (pool) CButtonItem(init, p);
    case vx::FourCC("tgbn"): return new (pool) CToggleButtonItem(init, p);
    case vx::FourCC("decr"): return new (pool) CDecorationItem(init, p);
    case vx::FourCC("stxt"): return new (pool) CStaticTextItem(init, p);
    case vx::FourCC("etxt"): return new (pool) CEditTextItem(init, p);
    case vx::FourCC("popu"): return new (pool) CPopupMenuItem(init, p);
    case vx::FourCC("rota"): return new (pool) CRotationItem(init, p);
    case vx::FourCC("dblc"): return new (pool) CDoubleClickItem(init, p);
    case vx::FourCC("kfst"): return new (pool) CKeysItem(init, p);
    default: return nullptr;
    }
}

void CTestDialog::ShowAndPaint() {
    Show();
    // Raises and shows the window without moving or sizing it. GdiFlush then lets pixel reads see
    // the repaint.
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    Repaint(nullptr);
    GdiFlush();
}

POINT CTestDialog::Screen(long x, long y) const {
    POINT p = {x, y};
    ClientToScreen(window, &p);
    return p;
}

namespace {

// The platform data lives on this stack frame, so rd.data points to it only for the duration of
// Send.
long SendWith(CDialog* d, long code, CAppl::CReceiverData& rd, UINT message) {
    CWinAppl::CPlatformData pd;
    pd.hwnd = static_cast<HWND>(d->DestWindow());
    pd.message = message;
    rd.data = reinterpret_cast<char*>(&pd);
    return gApp->Send(code, rd);
}

}  // namespace

// Sent as receiver code 0 with a window-local location.
long SendMouseDown(CDialog* d, long x, long y) {
    CAppl::CReceiverData rd(gApp);
    rd.location.Set(x, y);
    return SendWith(d, 0, rd, WM_LBUTTONDOWN);
}

// Sent as receiver code 1; the key is both the key code and the character.
long SendKeyDown(CDialog* d, long key) {
    CAppl::CReceiverData rd(gApp);
    rd.keyCode = rd.keyChar = key;
    return SendWith(d, 1, rd, WM_KEYDOWN);
}

// Broadcast as a user interaction rather than sent to one window, so every dialog can update its
// rollover.
long SendPointerMoved(long x, long y) {
    CAppl::CReceiverData rd(gApp);
    rd.location.Set(x, y);
    return gApp->SendUserInteraction(CPluginAppl::kPointerMoved, rd);
}

// Each step's local point becomes a screen point for the script. The mouse-down itself is sent
// inside Play, so any tracking it starts reads the scripted pointer and button; its answer is
// returned.
long PressAt(CTestDialog* d, long x, long y, const std::vector<LocalStep>& steps) {
    std::vector<Step> script;
    for (const LocalStep& s : steps) {
        const POINT p = d->Screen(s.x, s.y);
        script.emplace_back(At(p.x, p.y), s.ms, s.down);
    }
    long answer = 0;
    Play(script, [&] { answer = SendMouseDown(d, x, y); });
    return answer;
}

}  // namespace dlgtest
