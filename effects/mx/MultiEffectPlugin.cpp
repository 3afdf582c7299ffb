// The plug-in object of NUX3QX_MX and the module's answer to the create message.
#include "MultiEffectPlugin.h"

#include "Dispatch.h"
#include "Notice.h"
#include "app/VxHostRecords.h"
#include "foundation/CPDUtils.h"
#include "foundation/CSpoolEnv.h"

namespace {

// The host's procedures of the call being processed, for the processes' callbacks (which carry no
// context; everything runs on the host's thread, one call at a time).
FilterRecord* gHostRecord = nullptr;
bool gHostAborted = false;  // the host's abort procedure asked to stop during this run

void HostProgress(long done, long total) {
    if (gHostRecord && gHostRecord->progressProc) gHostRecord->progressProc(done, total);
}

unsigned char HostAbort() {
    if (!gHostRecord || !gHostRecord->abortProc || !gHostRecord->abortProc()) return 0;
    gHostAborted = true;
    return 1;
}

const short kCancelled = 1;
const long kPreviewPriority = 0x3FFFFFEF;

HHOOK gHook = nullptr;
CMultiEffectDialog* gHookDialog = nullptr;

// The hook must not outlive the module's code: it goes at the latest when the module is unloaded.
struct SHookGuard {
    ~SHookGuard() { CMultiEffectPlugin::RemoveHook(); }
} gHookGuard;

}  // namespace

void CMultiEffectPlugin::RemoveHook() {
    if (gHook) UnhookWindowsHookEx(gHook);
    gHook = nullptr;
    gHookDialog = nullptr;
}

LRESULT CALLBACK CMultiEffectPlugin::AltKeyHookProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code >= 0 && gHookDialog)
        gHookDialog->HandleAltKey(static_cast<unsigned long>(wParam), static_cast<unsigned long>(lParam));
    return CallNextHookEx(gHook, code, wParam, lParam);
}

CMultiEffectPlugin::CMultiEffectPlugin(CPluginAppl* app, unsigned long fam, CPluginAppl::SPluginRegItem* item)
    : CPlugin(app, fam, CMemPool::Data()), dialog(nullptr), spoolEnv(nullptr), showDialog(0), copyPreview(1),
      previewImage(nullptr),
      settingsFile(app && app->GetPrefsFileName() ? app->GetPrefsFileName()
                                                  : reinterpret_cast<const unsigned char*>(CPluginAppl::gPrefsfilename),
                   CMemPool::Data()) {
    gHostAborted = false;
    if (!valid) return;
    if (!settingsFile.IsValid() || !settingsFile.CResourceFile::IsValid()) {
        valid = 0;
        return;
    }
    const CPluginAppl::SGlobalPrefs* prefs = application->GetGlobalPrefs();
    const bool remember = prefs && prefs->value[18] != 0;
    if (remember || !application->UseUI()) {
        // A settings file that cannot be read leaves the defaults, and the user is told; so do
        // records in it that cannot be used, each named.
        const unsigned long read = ReadPrefs();
        if (read != 0) nxnotice::TellSettingsFile(HostWindow(), false, settingsFile.FileSpec().name, read);
        else if (unused.Any()) TellUnused();
    }
    if (application->UseUI()) {
        if (OpenDialog(item))
            showDialog = 1;
        else
            valid = 0;
        return;
    }
    const CiRect origin(0, 0, 8, 8);
    RequestImage(&origin, nullptr, nullptr);
}

CMultiEffectPlugin::~CMultiEffectPlugin() { CloseDialog(); }

unsigned char CMultiEffectPlugin::OpenDialog(CPluginAppl::SPluginRegItem*) {
    if (!application || !layer) return 0;
    DisableHostWindow();
    effects.Current()->SetPreview(1);
    spoolEnv = new CSpoolEnv(CMemPool::Data(), 32, 4, CSpoolEnv::kAccessTime, nullptr, 1);
    if (!spoolEnv) return 0;
    CDialogInit init;
    init.application = application;
    init.layer = layer;
    init.pool = CMemPool::Data();
    init.spoolEnv = spoolEnv;
    init.resourceId = CMultiEffectDialog::kDialogId;
    dialog = new CMultiEffectDialog(init);
    if (!dialog || !dialog->IsValid()) return 0;
    // The dialog opens on the entry point's effect.
    const CHostEvent* e = application->HostEvent();
    if (e) SelectProcess(e->effect);
    if (!gHook) gHook = SetWindowsHookExA(WH_KEYBOARD, AltKeyHookProc, nullptr, GetCurrentThreadId());
    gHookDialog = dialog;
    CNavProcess* const list[CMultiEffectDialog::kEffectCount] = {
        &effects.edge, &effects.gaussian, &effects.glassLens, &effects.noise,
        &effects.pixel, &effects.intensity, &effects.smudge, &effects.twirl};
    dialog->SetProcesses(list, effects.Current(), effects.state.previewMode ? 1 : 0);
    if (!dialog->BindItems()) return 0;
    CEffectPreviewItem* preview = dialog->PreviewItem();
    const CiRect hole = preview->Location();
    previewImage = new CPreviewImage(spoolEnv, static_cast<unsigned long>(hole.Width()),
                                     static_cast<unsigned long>(hole.Height()), 0, 0, kPreviewPriority);
    if (!previewImage || !previewImage->IsValid()) return 0;
    preview->SetSourceImage(previewImage);
    // The centre of the selection, the preview's size at most.
    const CiRect p = application->ProcessArea();
    const long h = p.Height() < hole.Height() ? p.Height() : hole.Height();
    const long w = p.Width() < hole.Width() ? p.Width() : hole.Width();
    const long top = p.top + p.Height() / 2 - h / 2, left = p.left + p.Width() / 2 - w / 2;
    const CiRect centre(top, left, top + h, left + w);
    RequestImage(&centre, nullptr, nullptr);
    application->DenyMenuMouseDowns(1);
    dialogOpen = 1;
    return 1;
}

void CMultiEffectPlugin::CloseDialog() {
    if (application) application->DenyMenuMouseDowns(0);
    RemoveHook();
    const CPluginAppl::SGlobalPrefs* prefs = application ? application->GetGlobalPrefs() : nullptr;
    const bool remember = prefs && prefs->value[18] != 0;
    const bool valid = dialog && dialog->IsValid() && dialog->Current();
    unsigned long stored = 0;
    if (valid) {
        effects.state.previewMode = dialog->PreviewMode();
        effects.state.effect = dialog->CurrentEffect();
        effects.state.applyMode = dialog->Current()->GetNavUser()->aply;
        effects.state.mix = dialog->Current()->GetNavUser()->comp;
        // The dialog's own answer: by the time the object is destroyed the host event is another.
        // Damaged records stay as they are until the user confirms settings to replace them.
        if (!dialog->Cancelled() || (remember && !unused.Any())) stored = WritePrefs();
    }
    delete previewImage;
    previewImage = nullptr;
    if (valid) {
        SelectProcess(effects.state.effect);
        EnableHostWindow();
    }
    delete dialog;
    dialog = nullptr;
    delete spoolEnv;
    spoolEnv = nullptr;
    dialogOpen = 0;
    // The run goes on with the settings chosen; the user learns that they were not kept, and where.
    if (stored != 0) nxnotice::TellSettingsFile(HostWindow(), true, settingsFile.FileSpec().name, stored);
}

HWND CMultiEffectPlugin::HostWindow() const {
    const CHostEvent* e = application ? application->HostEvent() : nullptr;
    return e ? e->hostWindow : nullptr;
}

void CMultiEffectPlugin::TellUnused() const {
    std::vector<std::string> names;
    if (unused.state || unused.effect) names.push_back(nxnotice::Text(nxnotice::kEffectChoiceName));
    for (unsigned i = 0; i < nxrec::kEffectCount; ++i)
        if (unused.records & (1u << i))
            names.push_back(nxnotice::Text(nxnotice::kEffectSettingsName,
                                           nxnotice::Text(nxnotice::kEffectNames + static_cast<long>(i)).c_str()));
    nxnotice::TellUnusedSettings(HostWindow(), settingsFile.FileSpec().name, names);
}

unsigned long CMultiEffectPlugin::ReadPrefs() {
    // A missing file is made empty and read as such: nothing is read from it.
    unused = CMultiEffectSet::SUnused();
    const unsigned long opened = settingsFile.Open(CFile::kRead);
    if (opened != 0) return opened;
    unused = effects.ReadSettings(settingsFile);
    settingsFile.Close();
    return 0;
}

unsigned long CMultiEffectPlugin::WritePrefs() {
    unsigned long error = settingsFile.Open(CFile::kReadWrite);
    if (error != 0) return error;
    error = effects.WriteSettings(settingsFile);
    const unsigned long closed = settingsFile.Close();
    return error != 0 ? error : closed;
}

long CMultiEffectPlugin::ProcessHostEvent() {
    CHostEvent& e = Event();
    if (application->UseUI() && copyPreview && previewImage && e.inputImage) {
        e.inputImage->ExportToCImage(previewImage);
        copyPreview = 0;
    }
    if (showDialog && dialog) {
        // The dialog runs in the framework's message loop until OK or Cancel stops it.
        showDialog = 0;
        application->EnableOSProcessing(1);
        CPDUtils::SetCursorState(CPDUtils::kCursorForceArrow);
        dialog->Show();
        dialog->ToFront();
        if (layer) layer->SetFrontModal(1);
        dialog->ForceUpdate();
        dialog->RenderPreview(1);
        RequestImage(&e.inputArea, nullptr, nullptr);
        return 1;
    }
    if (dialogOpen) CloseDialog();
    CNavProcess* process = effects.Current();
    CNavProcess::CProcessData data(e.inputImage, e.outputImage, e.maskImage, e.totalImageSize, e.processArea,
                                   e.inputArea, e.outputArea, e.maskArea);
    if (!e.outputArea.Empty()) {
        gHostRecord = e.hostRecord;
        process->SetProgressProc(e.hostRecord ? HostProgress : nullptr);
        process->SetAbortProc(e.hostRecord ? HostAbort : nullptr);
        process->ClearStatus();
        process->ProcessNavs(data);
        gHostRecord = nullptr;
        if (gHostAborted) {
            // The host asked to stop: the run ends here as cancelled rather than going on to the
            // next area with this one unfinished.
            application->SetHostResult(kCancelled);
            RequestImage(nullptr, nullptr, nullptr);
            return 1;
        }
    }
    process->AdvanceProcessAreas(data, e.maskExists);
    RequestImage(&data.readArea, &data.tile, &data.markedArea);
    return 1;
}

CPlugin* nxmodule::MakePlugin(CPluginAppl* app, unsigned long family, CPluginAppl::SPluginRegItem* item) {
    return new CMultiEffectPlugin(app, family, item);
}
