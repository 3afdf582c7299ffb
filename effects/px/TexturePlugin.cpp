// The plug-in object of NUX3QX_PX and the module's answer to the create message.
#include "TexturePlugin.h"

#include "CTextureDialog.h"
#include "Dispatch.h"
#include "Notice.h"
#include "app/VxHostRecords.h"
#include "foundation/CMath.h"
#include "foundation/CPDUtils.h"
#include "foundation/CSpoolEnv.h"
#include "foundation/CTimer.h"
#include "foundation/CWorkPool.h"
#include "foundation/CmFormat.h"
#include "imaging/CConversionNavigator.h"
#include "imaging/CImage.h"
#include "imaging/texture/VxTextureRecord.h"

#include <cstring>

namespace {

const long kWorkPriority = 0x3FFFFFEF;
const long kRememberTexture = 29;  // global preference: keep the last texture
const short kCannotRun = -108;
const short kCancelled = 1;
const long kPreviewTile = 256;
const long kUndoLimit = 30;
const unsigned long kPreviewItemType = vx::FourCC("txrP"), kPreviewItemId = vx::FourCC("txrM");

}  // namespace

CTexturePlugin::CTexturePlugin(CPluginAppl* app, unsigned long fam, CPluginAppl::SPluginRegItem* item)
    : CPlugin(app, fam, CMemPool::Data()),
      dialog(nullptr),
      spoolEnv(nullptr),
      process(CNavProcess::kTextureProcess),
      collectingPreview(0),
      previewImage(nullptr),
      walk(nullptr),
      previewNav(nullptr),
      settingsMissing(0),
      textureUnused(0),
      settingsFile(app && app->GetPrefsFileName() ? app->GetPrefsFileName()
                                                  : reinterpret_cast<const unsigned char*>(CPluginAppl::gPrefsfilename),
                   CMemPool::Data()),
      gradientFile(CTextureDialog::PresetSpec(app, CTextureDialog::kGradientFile), CMemPool::Data()),
      workImage(nullptr),
      sourceImage(nullptr) {
    if (!valid) return;
    if (!CTexture::InitTables() || !settingsFile.IsValid() || !settingsFile.CResourceFile::IsValid() ||
        !process.IsValid()) {
        valid = 0;
        return;
    }
    // Read only, for the plug-in's life; without the file colour mutation only copies.
    if (gradientFile.IsValid()) gradientFile.Open(CFile::kRead);
    spoolEnv = new CSpoolEnv(CMemPool::Data(), 32, 4, CSpoolEnv::kAccessTime, nullptr, 1);
    if (!spoolEnv->IsValid()) {
        valid = 0;
        return;
    }
    const CPluginAppl::SGlobalPrefs* prefs = application->GetGlobalPrefs();
    const bool remember = prefs && prefs->value[kRememberTexture] != 0;
    if (remember || !application->UseUI()) {
        const unsigned long opened = settingsFile.Open(CFile::kRead);
        if (opened == 0) {
            unsigned long size = 0;
            if (settingsFile.Info(CTextureProcess::kRecordType, 0, nullptr, size) == 0) {
                // A record that is refused leaves the process as it was, and the user is told.
                if (process.ReadDiskParams(&settingsFile, 0))
                    process.SetParameter(-1, 0, 0, 0, 0);
                else
                    textureUnused = 1;
            } else {
                settingsMissing = 1;
            }
            settingsFile.Close();
            if (textureUnused)
                nxnotice::TellUnusedSettings(HostWindow(), settingsFile.FileSpec().name,
                                             {nxnotice::Text(nxnotice::kTextureName)});
        } else {
            // The default texture serves; the file is left as it is and the user is told.
            nxnotice::TellSettingsFile(HostWindow(), false, settingsFile.FileSpec().name, opened);
        }
    }
    if (application->UseUI()) {
        if (!OpenDialog(settingsMissing, item)) {
            valid = 0;
            return;
        }
        collectingPreview = 1;
        const CiRect first = walk->Tile();
        RequestImage(&first, nullptr, nullptr);
        return;
    }
    const CiRect origin(0, 0, 8, 8);
    RequestImage(&origin, nullptr, nullptr);
}

CTexturePlugin::~CTexturePlugin() {
    CloseDialog();
    // The kept images are subscribers of the spool environment: they go before it.
    delete workImage;
    delete sourceImage;
    CTexture::DisposeTables();
    delete spoolEnv;
}

unsigned char CTexturePlugin::OpenDialog(unsigned char missing, CPluginAppl::SPluginRegItem*) {
    if (!application || !layer || !spoolEnv) return 0;
    DisableHostWindow();
    dialogOpen = 1;
    process.LockUndo(0);
    process.SetPreview(1);
    process.SetUndoLimit(kUndoLimit);
    CDialogInit init;
    init.application = application;
    init.layer = layer;
    init.pool = CMemPool::Data();
    init.spoolEnv = spoolEnv;
    init.resourceId = CTextureDialog::kDialogId;
    dialog = new CTextureDialog(init);
    if (!dialog || !dialog->IsValid() || !dialog->IsReady()) return 0;
    CTexturePreviewItem* preview = dialog->Preview();
    preview->SetProcess(&process);
    preview->RestartRendering(1);
    CTextureThumbItem* first = dialog->Thumbnail(0);
    if (!first->IsLocked()) {
        first->Process().CopyUserParams(&process);
        first->RestartRendering(1);
    }
    if (!dialog->MakeThumbnailImage(spoolEnv)) return 0;
    dialog->LoadThumbnails(&settingsFile);
    const CiRect where = preview->Location();
    const long w = where.Width(), h = where.Height();
    previewImage = new CPreviewImage(spoolEnv, static_cast<unsigned long>(w), static_cast<unsigned long>(h), 0, 0,
                                     kWorkPriority);
    if (!previewImage || !previewImage->IsValid()) return 0;
    previewImage->SetIVs(static_cast<long>(0xFF000000UL));
    preview->SetHostImage(previewImage);
    CiRect fitted(0, 0, h, w);
    walk = new CConversionNavigator::CSubSampleParams(application->ProcessArea(), fitted,
                                                      C2iVector(kPreviewTile, kPreviewTile));
    if (!walk) return 0;
    // The walk writes straight into the image, whose pixels are 'argb' longs (held in memory by
    // its own preview navigator while it lives); their alpha stays opaque.
    previewNav = new CConversionNavigator(CConversionNavigator::kARGB, previewImage, previewImage->UnitsPerRow(),
                                          nullptr, previewImage->BytesPerRow());
    if (!previewNav || !previewNav->IsValid() || !previewNav->B_()) return 0;
    dialog->SyncMutationLevel();
    if (missing) dialog->MutateThumbnails();
    return 1;
}

void CTexturePlugin::CloseDialog() {
    const CPluginAppl::SGlobalPrefs* prefs = application ? application->GetGlobalPrefs() : nullptr;
    const bool remember = prefs && prefs->value[kRememberTexture] != 0;
    // The dialog's own answer: when the object is destroyed the host event is another one. A
    // damaged texture record stays as it is until the user confirms a texture to replace it.
    const bool accepted = dialog && dialog->Accepted();
    unsigned long stored = 0;
    if (dialog && dialog->IsValid() && dialog->IsReady() && (accepted || (remember && !textureUnused))) {
        stored = settingsFile.Open(CFile::kReadWrite);
        if (stored == 0) {
            CMemBlock block(vxtex::kRecordBlockBytes, CMemPool::Data());
            if (!block.IsValid() || !process.ExchangeDiskParams(block, 0))
                stored = vx::cmf::kNoMemory;
            else
                stored = settingsFile.Write(block, CTextureProcess::kRecordType, 0, nullptr, 1);
            const unsigned long closed = settingsFile.Close();
            if (stored == 0) stored = closed;
        }
        dialog->SaveThumbnails(&settingsFile);
    }
    delete walk;
    walk = nullptr;
    delete previewNav;
    previewNav = nullptr;
    if (dialog) {
        EnableHostWindow();
        delete dialog;
        dialog = nullptr;
    } else if (dialogOpen) {
        EnableHostWindow();
    }
    delete previewImage;
    previewImage = nullptr;
    collectingPreview = 0;
    process.SetPreview(0);
    dialogOpen = 0;
    // The run goes on with the texture chosen; the user learns that it was not kept, and where.
    if (stored != 0) nxnotice::TellSettingsFile(HostWindow(), true, settingsFile.FileSpec().name, stored);
}

HWND CTexturePlugin::HostWindow() const {
    const CHostEvent* e = application ? application->HostEvent() : nullptr;
    return e ? e->hostWindow : nullptr;
}

long CTexturePlugin::CollectPreview() {
    CHostEvent& e = Event();
    if (!CPDUtils::ShiftDown()) {
        long done = 100;
        if (e.inputImage && previewNav && walk) done = previewNav->SubSampleFrom(e.inputImage, *walk);
        if (done < 100) {
            const CiRect next = walk->Tile();
            RequestImage(&next, nullptr, nullptr);
            return 1;
        }
    }
    collectingPreview = 0;
    application->EnableOSProcessing(1);
    CPDUtils::SetCursorState(CPDUtils::kCursorForceArrow);
    dialog->Preview()->RefreshControls(1);
    dialog->Show();
    dialog->ToFront();
    if (layer) layer->SetFrontModal(1);
    dialog->ForceUpdate();
    CPDUtils::SetCursorState(CPDUtils::kCursorForceArrow);
    dialog->ShowPendingNotice();
    const CiRect origin(0, 0, 8, 8);
    RequestImage(&origin, nullptr, nullptr);
    return 1;
}

CImage* CTexturePlugin::WorkImage(CImage*& kept, unsigned long w, unsigned long h) {
    if (kept && (kept->UnitsPerRow() != w || kept->TotalRows() != h)) {
        delete kept;
        kept = nullptr;
    }
    if (!kept) {
        kept = new CImage(spoolEnv, w, h, kWorkPriority);  // null without memory
        if (kept && kept->IsValid()) return kept;  // new memory is zero
        delete kept;
        kept = nullptr;
        return nullptr;
    }
    CImage::CImNavigator clear(kept, 1);
    if (!clear.IsValid()) return nullptr;
    // The last call's threads hold its pixels in their caches: each clears a share of them.
    const long parts = CWorkPool::PartsFor(h, 1);
    CWorkPool::Run(parts, [&](long part) {
        long first, last;
        CWorkPool::Share(0, static_cast<long>(h), parts, part, first, last);
        for (long y = first; y < last; ++y)
            std::memset(static_cast<void*>(clear.AtAbs(0, static_cast<unsigned long>(y))), 0,
                        static_cast<std::size_t>(w) * sizeof(CImVector));
    });
    return kept;
}

unsigned char CTexturePlugin::RenderArea() {
    CHostEvent& e = Event();
    const CiRect& out = e.outputArea;
    const unsigned long w = static_cast<unsigned long>(out.right - out.left);
    const unsigned long h = static_cast<unsigned long>(out.bottom - out.top);
    if (!spoolEnv || !e.outputImage) return 0;
    CImage* kept = WorkImage(workImage, w, h);
    if (!kept) return 0;
    CImage& work = *kept;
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
            CImage* from = WorkImage(sourceImage, w, h);
            if (!from || !e.inputImage->ExportToCImage(from)) return 0;
            CImage& source = *from;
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
    if (collectingPreview && dialog) return CollectPreview();
    CHostEvent& e = Event();
    CNavProcess::CProcessData data(e.inputImage, e.outputImage, e.maskImage, e.totalImageSize, e.processArea,
                                   e.inputArea, e.outputArea, e.maskArea);
    application->RestoreBlackState();
    if (dialogOpen) {
        CloseDialog();
        // The dialog previewed at coarser settings: the image gets four points a pixel.
        process.SetParameter(CTextureProcess::kRenderScale, 0, 0, 0, 0);
        if (e.result != 0) {
            RequestImage(nullptr, nullptr, nullptr);
            return 1;
        }
    }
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
