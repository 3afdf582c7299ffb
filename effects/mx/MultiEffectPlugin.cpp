// The plug-in object of NUX3QX_MX and the module's answer to the create message.
#include "MultiEffectPlugin.h"

#include "Dispatch.h"
#include "app/VxHostRecords.h"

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

}  // namespace

CMultiEffectPlugin::CMultiEffectPlugin(CPluginAppl* app, unsigned long fam, CPluginAppl::SPluginRegItem* item)
    : CPlugin(app, fam, CMemPool::Data()),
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
    if (remember || !application->UseUI()) ReadPrefs();
    if (application->UseUI()) {
        if (!OpenDialog(item)) valid = 0;
        return;
    }
    const CiRect origin(0, 0, 8, 8);
    RequestImage(&origin, nullptr, nullptr);
}

CMultiEffectPlugin::~CMultiEffectPlugin() { CloseDialog(); }

unsigned char CMultiEffectPlugin::OpenDialog(CPluginAppl::SPluginRegItem*) {
    // The multi-effect dialog and its items are not part of the module yet.
    return 0;
}

void CMultiEffectPlugin::CloseDialog() {
    if (application) application->DenyMenuMouseDowns(0);
    // Storing the closed dialog's settings and selecting its process come with the dialog.
    dialogOpen = 0;
}

unsigned char CMultiEffectPlugin::ReadPrefs() {
    if (settingsFile.Open(CFile::kRead) != 0) return 1;  // no file: nothing is read
    effects.ReadSettings(settingsFile);
    settingsFile.Close();
    return 1;
}

unsigned char CMultiEffectPlugin::WritePrefs() {
    if (settingsFile.Open(CFile::kReadWrite) != 0) return 1;
    effects.WriteSettings(settingsFile);
    settingsFile.Close();
    return 1;
}

long CMultiEffectPlugin::ProcessHostEvent() {
    CHostEvent& e = Event();
    CNavProcess* process = effects.Current();
    CNavProcess::CProcessData data(e.inputImage, e.outputImage, e.maskImage, e.totalImageSize, e.processArea,
                                   e.inputArea, e.outputArea, e.maskArea);
    if (dialogOpen) CloseDialog();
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
