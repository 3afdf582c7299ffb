// The plug-in object of NUX3QX_PX and the module's answer to the create message.
#include "TexturePlugin.h"

#include "Dispatch.h"
#include "app/VxHostRecords.h"
#include "foundation/CMath.h"
#include "foundation/CSpoolEnv.h"
#include "foundation/CTimer.h"
#include "imaging/CConversionNavigator.h"
#include "imaging/CImage.h"

namespace {

const long kWorkPriority = 0x3FFFFFEF;
const long kRememberTexture = 29;  // global preference: keep the last texture
const short kCannotRun = -108;
const short kCancelled = 1;

}  // namespace

CTexturePlugin::CTexturePlugin(CPluginAppl* app, unsigned long fam, CPluginAppl::SPluginRegItem* item)
    : CPlugin(app, fam, CMemPool::Data()),
      spoolEnv(nullptr),
      process(CNavProcess::kTextureProcess),
      settingsMissing(0),
      settingsFile(app && app->GetPrefsFileName() ? app->GetPrefsFileName()
                                                  : reinterpret_cast<const unsigned char*>(CPluginAppl::gPrefsfilename),
                   CMemPool::Data()),
      gradientFile(app ? app->GetPresetFileName(200) : nullptr, 0) {
    if (!valid) return;
    if (!CTexture::InitTables() || !settingsFile.IsValid() || !settingsFile.CResourceFile::IsValid() ||
        !process.IsValid()) {
        valid = 0;
        return;
    }
    gradientFile.OpenReadOnly();
    spoolEnv = new CSpoolEnv(CMemPool::Data(), 32, 4, CSpoolEnv::kAccessTime, nullptr, 1);
    if (!spoolEnv->IsValid()) {
        valid = 0;
        return;
    }
    const CPluginAppl::SGlobalPrefs* prefs = application->GetGlobalPrefs();
    const bool remember = prefs && prefs->value[kRememberTexture] != 0;
    if (remember || !application->UseUI()) {
        if (settingsFile.Open(CFile::kRead) == 0) {
            unsigned long size = 0;
            if (settingsFile.Info(CTextureProcess::kRecordType, 0, nullptr, size) == 0) {
                // A record that is refused leaves the process as it was.
                if (process.ReadDiskParams(&settingsFile, 0)) process.SetParameter(-1, 0, 0, 0, 0);
            } else {
                settingsMissing = 1;
            }
            settingsFile.Close();
        }
    }
    if (application->UseUI()) {
        if (!OpenDialog(settingsMissing, item)) valid = 0;
        return;
    }
    const CiRect origin(0, 0, 8, 8);
    RequestImage(&origin, nullptr, nullptr);
}

CTexturePlugin::~CTexturePlugin() {
    CloseDialog();
    CTexture::DisposeTables();
    delete spoolEnv;
}

unsigned char CTexturePlugin::OpenDialog(unsigned char, CPluginAppl::SPluginRegItem*) {
    // The texture dialog, its preview and its thumbnails are not part of the module yet.
    return 0;
}

void CTexturePlugin::CloseDialog() {
    // Storing the closed dialog's texture and thumbnails comes with the dialog.
    dialogOpen = 0;
}

unsigned char CTexturePlugin::RenderArea() {
    CHostEvent& e = Event();
    const CiRect& out = e.outputArea;
    const unsigned long w = static_cast<unsigned long>(out.right - out.left);
    const unsigned long h = static_cast<unsigned long>(out.bottom - out.top);
    if (!spoolEnv || !e.outputImage) return 0;
    CImage work(spoolEnv, w, h, kWorkPriority);
    if (!work.IsValid()) return 0;
    const CiRect active = work.ActiveArea();
    const CiRect& area = e.processArea;
    const C2iVector size(area.right - area.left, area.bottom - area.top);
    {
        CImage::CImNavigator workNav(&work, 1, &active);
        if (!workNav.IsValid()) return 0;
        if (!process.HasApplyMode()) {
            const CNavProcess::CImageProcessData run(nullptr, &workNav, nullptr, size, area, active, active, CiRect(0));
            process.ProcessNavs(run);
            if (process.RenderFailed()) return 0;
        } else {
            if (!e.inputImage) return 0;
            CImage source(spoolEnv, w, h, kWorkPriority);
            if (!source.IsValid() || !e.inputImage->ExportToCImage(&source)) return 0;
            CImage::CImNavigator sourceNav(&source, 0, &active);
            if (!sourceNav.IsValid()) return 0;
            const CNavProcess::CImageProcessData run(&sourceNav, &workNav, nullptr, size, area, active, active,
                                                     CiRect(0));
            process.ProcessNavs(run);
            if (process.RenderFailed()) return 0;
            process.DoApplyMode(&sourceNav, &workNav);
        }
    }
    return e.outputImage->ImportFromCImage(&work);
}

long CTexturePlugin::ProcessHostEvent() {
    CHostEvent& e = Event();
    CNavProcess::CProcessData data(e.inputImage, e.outputImage, e.maskImage, e.totalImageSize, e.processArea,
                                   e.inputArea, e.outputArea, e.maskArea);
    application->RestoreBlackState();
    if (dialogOpen) CloseDialog();
    if (!e.outputArea.Empty()) {
        if (e.hostRecord && e.hostRecord->abortProc && e.hostRecord->abortProc()) {
            // The host asked to stop: the run ends as cancelled with this area left as it was.
            application->SetHostResult(kCancelled);
            RequestImage(nullptr, nullptr, nullptr);
            return 1;
        }
        if (!RenderArea()) {
            // The texture could not be rendered: the run ends rather than writing a tile that
            // was not rendered.
            application->SetHostResult(kCannotRun);
            RequestImage(nullptr, nullptr, nullptr);
            return 1;
        }
    } else {
        process.ClearStatus();
        process.SetParameter(CTextureProcess::kRenderScale, 0, 0, 0, 0);
    }
    // Rows done of the process area, whatever row it starts at (none before the first area).
    const long done = e.outputArea.Empty() ? 0 : e.outputArea.bottom - e.processArea.top;
    application->CallProgressProc(done, e.processArea.bottom - e.processArea.top);
    process.AdvanceProcessAreas(data, e.maskExists);
    if (!process.HasApplyMode()) data.readArea = CiRect(0);
    RequestImage(&data.readArea, &data.tile, &data.markedArea);
    return 1;
}

CPlugin* nxmodule::MakePlugin(CPluginAppl* app, unsigned long family, CPluginAppl::SPluginRegItem* item) {
    // Each run mutates differently: the framework's generator is seeded from the clock.
    CMath::gs_.SetSeed(CTimer::Clock() * 1000UL);
    return new CTexturePlugin(app, family, item);
}
