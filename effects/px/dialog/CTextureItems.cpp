/*
 * Draws and drives the texture dialog's own items: a preview that renders the main texture process
 * a pass at a time over a chosen background, thumbnails that each own a texture process and render
 * it the same way, and a direction dial that draws a grey beam and reports its angle. Preview and
 * thumbnails both start from pxdlg::kRestartState and step the render state down toward their
 * final states, one pass per heartbeat, only while the dialog is in front. The preview's process
 * pointer and popup pointers come from outside or from BindPopups, and every method returns early
 * or skips a control while the pointer it needs is null. Drags are followed in local loops that
 * poll the mouse until release, with LimitedStep and AlignedStep shaping each pan step.
 */
#include "CTextureItems.h"

#include "CGradientItems.h"
#include "app/dialogs/CDialog.h"
#include "app/dialogs/CPickerItems.h"
#include "app/dialogs/CPopupMenuItem.h"
#include "app/dialogs/VxItemSupport.h"
#include "app/dialogs/VxValueItems.h"
#include "foundation/CPDUtils.h"
#include "foundation/CResourceFile.h"
#include "foundation/CTimer.h"
#include "foundation/VxIntOps.h"
#include "imaging/texture/VxTextureRecord.h"
#include "presets.h"

#include <cmath>

namespace {

// Item types and identities matched against UI events and dialog lookups.
const unsigned long kPopu = vx::FourCC("popu");
const unsigned long kButn = vx::FourCC("butn");
const unsigned long kNull = vx::FourCC("null");
const unsigned long kGrad = vx::FourCC("grad");
const unsigned long kTxrP = vx::FourCC("txrP");
const unsigned long kRota = vx::FourCC("rota");
// A previousAngle above 360 means the dial's drag has no earlier angle yet; Tracking tests for
// that.
const long kNoPrevious = 1000;
const float kPi = 3.14159265358979323846f;
// Rows per band when RenderInto draws into an outside device context.
const long kStripRows = 16;

CSpoolEnv* EnvOf(const CDialogItemInit& init) { return init.dialog ? init.dialog->GetSpoolEnv() : nullptr; }
unsigned long W(const CDialogItemInit& init) { return static_cast<unsigned long>(init.rect.Width()); }
unsigned long H(const CDialogItemInit& init) { return static_cast<unsigned long>(init.rect.Height()); }

// SetParameter takes commands as long, so FourCC codes and command constants pass through this
// cast.
long Cmd(unsigned long fourcc) { return static_cast<long>(fourcc); }

bool DialogInFront(CDialog* d) { return d && d->IsFront(); }
bool DialogVisible(const CDialog* d) { return d && d->Visible(); }

// The whole image as a process area (top 0, left 0).
CiRect WholeArea(CImage& image) {
    const CiRect t = image.TotalArea();
    return CiRect(0, 0, t.bottom - t.top, t.right - t.left);
}

// Renders the process over the image's whole area in one call of the process (a whole-area
// rendering within its render period); `source` names the pixels under it.
void RenderOnce(CTextureProcess* process, CImage& image, CImage* source) {
    const CiRect area = WholeArea(image);
    CImage::CImNavigator to(&image, 1, &area);
    if (!to.IsValid()) return;
    const C2iVector size(area.Width(), area.Height());
    if (source) {
        CImage::CImNavigator from(source, 0, &area);
        const CNavProcess::CImageProcessData run(from.IsValid() ? &from : nullptr, &to, nullptr, size, area, area, area,
                                                 CiRect(0));
        process->ProcessNavs(run);
    } else {
        const CNavProcess::CImageProcessData run(nullptr, &to, nullptr, size, area, area, area, CiRect(0));
        process->ProcessNavs(run);
    }
}

// Only items carrying kLiveStatus refresh the status line while they change.
void ShowStatusOf(CDialogItem* item) {
    if (item && item->HasProperty(CDialogItem::kLiveStatus)) vx::ShowItemStatus(item);
}

}  // namespace

namespace pxdlg {

// Clamps want plus the carried remainder to ±limit and keeps the excess in carry, so fast moves
// are spread over later calls rather than lost. Example: want 30, carry 5, limit 20 gives step 20
// and carry 15; a following call with want 0 then gives 15 and carry 0.
long LimitedStep(long want, long limit, long& carry) {
    const long total = want + carry;
    long step = total;
    if (step > limit) step = limit;
    if (step < -limit) step = -limit;
    carry = total - step;
    return step;
}

// States 0 and 1 return the step unchanged. From state 2 on, the low state/2 bits are cleared.
// Example: state 5 gives shift 2, so a step of 7 becomes 4, a multiple of 4 as the coarser render
// needs.
long AlignedStep(long step, long state) {
    if (state < 2) return step;
    const long shift = state / 2;
    return (step >> shift) << shift;
}

}  // namespace pxdlg

// --- preview -------------------------------------------------------------------------------------------

CTexturePreviewItem::CTexturePreviewItem(const CDialogItemInit& init, SItemProperty* prop)
    : CDialogItem(init, prop), renderState(pxdlg::kRestartState), process(nullptr),
      textureImage(EnvOf(init), W(init), H(init), 0, 0, pxdlg::kImagePriority),
      compositeImage(EnvOf(init), W(init), H(init), 0, 0, pxdlg::kImagePriority),
      backgroundImage(EnvOf(init), W(init), H(init), 0, 0, pxdlg::kImagePriority), hostImage(nullptr),
      optionsPopup(nullptr), mutatePopup(nullptr), gradientList(nullptr), gluePopup(nullptr), opacityPopup(nullptr),
      firstUndo(1), cursorId(0) {
    // All three images must be valid as well as the base item. Only then is the texture cleared to
    // 0 and the background set to opaque black, the same value SetBackground uses for "blck".
    valid = valid && textureImage.IsValid() && compositeImage.IsValid() && backgroundImage.IsValid() ? 1 : 0;
    if (valid) {
        textureImage.SetIVs(0L);
        backgroundImage.SetIVs(static_cast<long>(0xFF000000UL));
    }
}

CTexturePreviewItem::~CTexturePreviewItem() {}

// Events from another layer are ignored, as is any call with a null event, dialog or layer.
bool CTexturePreviewItem::FromOurLayer(const CUIData* ui) const {
    return ui && dialog && dialog->Layer() && static_cast<unsigned long>(ui->layerId) == dialog->Layer()->LayerID();
}

// Items that are not found leave their pointer null, and every use below checks for that. The
// opacity popup is given the background image for its own drawing.
void CTexturePreviewItem::BindPopups() {
    if (!dialog) return;
    optionsPopup = static_cast<CPopupMenuItem*>(dialog->GetDialogItem(kPopu, vx::FourCC("optn")));
    mutatePopup = static_cast<CPopupMenuItem*>(dialog->GetDialogItem(kPopu, vx::FourCC("mutF")));
    gradientList = static_cast<CGradientListItem*>(dialog->GetDialogItem(kGrad, kGrad));
    gluePopup = static_cast<CGlueItem*>(dialog->GetDialogItem(kPopu, vx::FourCC("glue")));
    opacityPopup = static_cast<COpacityItem*>(dialog->GetDialogItem(kPopu, vx::FourCC("opac")));
    if (opacityPopup) opacityPopup->SetSelImage(&backgroundImage);
}

// A non-normal apply mode or a blend value of 1 or more copies the texture into the composite and
// mixes the background into it with the process's apply mode. Otherwise the texture image is shown
// as it is. Compositing happens even while the dialog is hidden; only the blit needs a visible
// dialog and a drawing destination.
void CTexturePreviewItem::Compose() {
    if (!dialog) return;
    void* dc = dialog->DrawingDest();
    const C2iVector at(location.left, location.top);
    const CTextureProcess::STextureUser* user = process ? &process->GetUserParams() : nullptr;
    if (user && (user->aply != CNavProcess::kNormal || user->comp >= 1)) {
        compositeImage.CopyIVs(&textureImage);
        CImage::CImNavigator from(&backgroundImage, 0), to(&compositeImage, 1);
        if (from.IsValid() && to.IsValid()) process->DoApplyMode(&from, &to);
        if (dc && DialogVisible(dialog)) compositeImage.Blit(dc, at);
    } else if (dc && DialogVisible(dialog)) {
        textureImage.Blit(dc, at);
    }
}

// Returns to the coarsest render state and tells the process so, letting the next heartbeats
// refine the picture again from the start.
void CTexturePreviewItem::RestartRendering(unsigned char dirty) {
    renderState = pxdlg::kRestartState;
    if (!process) return;
    process->SetParameter(Cmd(CTextureProcess::kRenderScale), 0, renderState, 0, 0);
    // SetParameter marks the process; "without marking dirty" keeps whatever it said before.
    if (dirty) process->MarkDirty(1);
}

// Returns 1 while more passes are due. After a pass that leaves the process clean, the picture is
// composed and the render state drops by one toward kPreviewFinalState. Setting the new scale
// marks the process again, so the next heartbeat renders finer. A failed render clears the dirty
// flag so it is not retried on every heartbeat.
unsigned char CTexturePreviewItem::RenderStep() {
    if (!process || !process->IsProcessDirty()) return 0;
    RenderOnce(process, textureImage, &backgroundImage);
    if (process->RenderFailed()) {
        process->MarkDirty(0);
        return 0;
    }
    if (process->IsProcessDirty()) return 1;
    Compose();
    if (renderState > pxdlg::kPreviewFinalState) {
        --renderState;
        process->SetParameter(Cmd(CTextureProcess::kRenderScale), 0, renderState, 0, 0);
    }
    return process->IsProcessDirty();
}

// The cursor is only checked while the button is up, and cursorId caches the shown cursor (0 for
// the arrow) so SetCursor runs only when the mouse crosses the preview's edge.
long CTexturePreviewItem::Heartbeat() {
    if (!DialogInFront(dialog)) return 0;
    if (!CPDUtils::IsButtonDown() && dialog->DestWindow()) {
        C2iVector p;
        CPDUtils::GetLocalMouse(dialog->DestWindow(), p);
        const long want = Inside(location, p) ? pxdlg::kMoveCursor : 0;
        if (want != cursorId) {
            CPDUtils::SetCursor(want ? want : pxdlg::kArrowCursor);
            cursorId = want;
        }
    }
    RenderStep();
    return 0;
}

long CTexturePreviewItem::HandleUpdate(void*) {
    Compose();
    return 1;
}

// No status arguments; 1 is returned even without a buffer.
unsigned char CTexturePreviewItem::ModifyStatusString(char* buffer) {
    if (buffer) vx::FormatStatus(buffer, vx::kStatusLineBytes, statusText, nullptr, 0);
    return 1;
}

// A zero step or a missing process does nothing, so no redraw happens.
void CTexturePreviewItem::PanBy(const C2iVector& step) {
    if (!process || (step.x == 0 && step.y == 0)) return;
    process->PanImage(&textureImage, step);
    Compose();
}

// With warping allowed, the mouse goes back to the anchor after every read, so p minus anchor is
// the move since the last read and LimitedStep caps it at kPreviewMaxStep. Without warping, each
// step is the move since the previous position. pressScreen is read before virtual tracking begins
// and goes to EndMouseVirtualTrack; the anchor is read after it begins.
void CTexturePreviewItem::Pan() {
    if (!dialog) return;
    void* window = dialog->DestWindow();
    const bool virtualMouse = HasProperty(kVirtualMouse) != 0;
    const bool warp = !GlobalPrefsNoWarp();
    C2iVector pressScreen;
    CPDUtils::GetGlobalMouse(pressScreen);
    if (virtualMouse) BeginMouseVirtualTrack();
    C2iVector anchor;
    CPDUtils::GetGlobalMouse(anchor);
    C2iVector last = anchor;
    long carryX = 0, carryY = 0;
    while (CPDUtils::IsButtonDown()) {
        C2iVector p;
        CPDUtils::GetGlobalMouse(p);
        C2iVector step(0, 0);
        if (warp) {
            step.x = pxdlg::LimitedStep(p.x - anchor.x, pxdlg::kPreviewMaxStep, carryX);
            step.y = pxdlg::LimitedStep(p.y - anchor.y, pxdlg::kPreviewMaxStep, carryY);
            if (p.x != anchor.x || p.y != anchor.y) CPDUtils::SetGlobalMouse(anchor.x, anchor.y, 0);
        } else {
            step = C2iVector(p.x - last.x, p.y - last.y);
            last = p;
        }
        // Steps are rounded to the current render state's grid.
        const long sx = pxdlg::AlignedStep(step.x, renderState), sy = pxdlg::AlignedStep(step.y, renderState);
        // The part lost to rounding goes back into the carry, so it reaches a later step.
        if (warp) {
            carryX += step.x - sx;
            carryY += step.y - sy;
        } else {
            // What rounding left over is still to come.
            last.x -= step.x - sx;
            last.y -= step.y - sy;
        }
        PanBy(C2iVector(sx, sy));
    }
    if (virtualMouse) EndMouseVirtualTrack(pressScreen);
    (void)window;
}

// Each tracked delta is panned directly, without rounding.
long CTexturePreviewItem::Tracking(const C2iVector&, const C2iVector& delta) {
    PanBy(delta);
    return 0;
}

// Clicks outside return 0 so other items can take them. Pan keeps its own loop until release, and
// events queued meanwhile are flushed.
long CTexturePreviewItem::HandleMouseDown(const CAppl::CReceiverData*, const C2iVector& point) {
    if (!Inside(location, point)) return 0;
    Pan();
    CPDUtils::FlushUserEvents();
    return 1;
}

// 0x25 to 0x28 are the Windows virtual key codes for left, up, right and down.
long CTexturePreviewItem::HandleKeyDown(const CAppl::CReceiverData* data) {
    if (!data || !process) return 0;
    const bool command = CPDUtils::CommandDown() != 0;
    switch (data->keyCode) {
    case 0x25:
    case 0x27:
        // Left passes -1 and right passes 0 to the glue selection; the resulting identity becomes
        // the apply mode. A Command modifier leaves the key to others.
        if (command || !gluePopup) return 0;
        gluePopup->SetGlueSelection(data->keyCode == 0x25 ? -1 : 0, 1);
        process->SetParameter(Cmd(CNavProcess::kSetApplyMode), 0, gluePopup->GetGlueIdentity(), 0, 0);
        RestartRendering();
        return 1;
    case 0x26:
    // Up and down only resync the controls and return 0, so the key still goes on to other
    // handlers.
    case 0x28: RefreshControls(0); return 0;
    case 'Z':
        if (!command) return 0;
        // Undo runs only when available, but the controls are refreshed and rendering restarts
        // either way.
        if (process->CanUndo()) process->SetParameter(Cmd(CNavProcess::kUndo), 0, 0, 0, 0);
        RefreshControls(0);
        RestartRendering();
        return 1;
    case 'R':
        if (!command) return 0;
        if (process->CanRedo()) process->SetParameter(Cmd(CNavProcess::kRedo), 0, 0, 0, 0);
        RefreshControls(0);
        RestartRendering();
        return 1;
    default: return 0;
    }
}

// Only the first begin-track with firstUndo set stores the parameters. Later changes are recorded
// when tracking ends.
long CTexturePreviewItem::HandleUICFBeginTrack(const CAppl::CReceiverData*, const CUIData*) {
    if (firstUndo && process) {
        process->AddParams();
        firstUndo = 0;
    }
    return 0;
}

// The parameters are stored after a finished change of the dial, any button, a gradient or
// texture-parameter item, or the glue, gradient or preset popups, and only when status is 0.
// Blend, opacity, options and mutate-flag changes are not stored here.
long CTexturePreviewItem::HandleUICFEndTrack(const CAppl::CReceiverData*, const CUIData* ui) {
    if (!FromOurLayer(ui) || status != 0 || !process) return 0;
    const bool undoable = (ui->type == kNull && ui->identity == kRota) || ui->type == kButn || ui->type == kGrad ||
                          ui->type == kTxrP ||
                          (ui->type == kPopu && (ui->identity == vx::FourCC("glue") || ui->identity == kGrad ||
                                                 ui->identity == vx::FourCC("prst")));
    if (undoable) process->AddParams();
    return 0;
}

// value2 carries the new value. A dial move restarts without marking dirty and renders one pass at
// once, so the preview follows the drag.
long CTexturePreviewItem::HandleUICFTracking(const CAppl::CReceiverData*, const CUIData* ui) {
    if (!FromOurLayer(ui) || !process) return 0;
    const long v = ui->trackInfo.value2;
    if (ui->type == kNull && ui->identity == kRota) {
        process->SetParameter(Cmd(CTextureProcess::kRotate), 0, v, 0, 0);
        RestartRendering(0);
        RenderStep();
        return 0;
    }
    if (ui->type != kPopu) return 0;
    const unsigned long id = ui->identity;
    if (id == vx::FourCC("comp")) {
        // The blend affects only compositing, so the existing texture is recomposed without
        // re-rendering.
        process->GetUserParams().comp = v;
        Compose();
    } else if (id == vx::FourCC("glue")) {
        process->SetParameter(Cmd(CNavProcess::kSetApplyMode), 0, v, 0, 0);
        RestartRendering();
    } else if (id == vx::FourCC("mutF")) {
        const unsigned long bits = static_cast<unsigned long>(v);
        // 0 clears and -1 sets every flag and every check mark. A single-bit value toggles that
        // flag. Values with several bits set are ignored.
        if (v == 0 || v == -1) {
            if (mutatePopup) mutatePopup->Menu().CheckAll(v ? 1 : 0);
            process->SetParameter(Cmd(CTextureProcess::kMutateFlags), Cmd(CTextureProcess::kFlagsSet), v, 0, 0);
        } else if ((bits & (bits - 1)) == 0) {
            process->SetParameter(Cmd(CTextureProcess::kMutateFlags), Cmd(CTextureProcess::kFlagsToggle), v, 0, 0);
        }
    } else if (id == vx::FourCC("opac")) {
        process->GetUserParams().opacityBackground = static_cast<unsigned long>(v);
        SetBackground(v);
        RestartRendering();
    } else if (id == vx::FourCC("optn")) {
        // Only "one " and "scld" are handled. Their check marks exclude each other, and "one "
        // sets texture scaling to 1.
        const bool one = static_cast<unsigned long>(v) == vx::FourCC("one ");
        if (one || static_cast<unsigned long>(v) == vx::FourCC("scld")) {
            if (optionsPopup) {
                CMenu& m = optionsPopup->Menu();
                m.CheckItem(m.GetItemIndex(static_cast<long>(vx::FourCC("one "))), one ? 1 : 0, 0);
                m.CheckItem(m.GetItemIndex(static_cast<long>(vx::FourCC("scld"))), one ? 0 : 1, 0);
            }
            process->SetParameter(Cmd(CTextureProcess::kTextureScaling), 0, one ? 1 : 0, 0, 0);
            RestartRendering();
        }
    }
    return 0;
}

// "lgck" draws a checkerboard with 16 and "smck" with 8; "csel" copies the host image only when
// one is set; 7000 to 7005 load a picture. Any other value leaves the background as it was, yet
// still reaches the opacity popup.
void CTexturePreviewItem::SetBackground(long choice) {
    const unsigned long c = static_cast<unsigned long>(choice);
    const CImVector black(255, 0, 0, 0), white(255, 255, 255, 255);
    if (c == vx::FourCC("blck")) {
        backgroundImage.SetIVs(static_cast<long>(0xFF000000UL));
    } else if (c == vx::FourCC("whit")) {
        backgroundImage.SetIVs(static_cast<long>(0xFFFFFFFFUL));
    } else if (c == vx::FourCC("lgck") || c == vx::FourCC("smck")) {
        COpacityItem::Checkerboard(&backgroundImage, c == vx::FourCC("lgck") ? 16 : 8, black, white);
    } else if (c == vx::FourCC("csel")) {
        if (hostImage) backgroundImage.CopyIVs(hostImage);
    } else if (choice >= 7000 && choice <= 7005) {
        backgroundImage.FromPicture(choice, 0);
    }
    if (opacityPopup) opacityPopup->SetOpacityValue(choice);
}

// With reinit, a background of 0 becomes "csel", and the mutate menu's checks follow flag bits 1
// to 128. Bits without a menu item (index 0) are skipped. The other controls are resynced on every
// call, and textureScaling 0 checks "scld".
void CTexturePreviewItem::RefreshControls(unsigned char reinit) {
    if (!process) return;
    CTextureProcess::STextureUser& user = process->GetUserParams();
    if (reinit) {
        if (user.opacityBackground == 0) user.opacityBackground = vx::FourCC("csel");
        SetBackground(static_cast<long>(user.opacityBackground));
        if (mutatePopup) {
            CMenu& m = mutatePopup->Menu();
            for (unsigned long bit = 1; bit <= 128; bit <<= 1) {
                const unsigned long index = m.GetItemIndex(static_cast<long>(bit));
                if (index) m.CheckItem(index, (user.mutateFlags & bit) ? 1 : 0, 0);
            }
        }
    }
    if (gradientList && process->GetCTexture()) gradientList->ShowGradient(process->GetCTexture()->Gradient());
    if (gluePopup) gluePopup->SetGlueValue(static_cast<long>(user.aply));
    if (opacityPopup) {
        opacityPopup->SetBlendValue(user.comp);
        opacityPopup->UpdateOpacityImage();
        if (DialogVisible(dialog)) opacityPopup->HandleUpdate(dialog->DrawingDest());
    }
    if (optionsPopup) {
        CMenu& m = optionsPopup->Menu();
        const bool scaled = user.textureScaling == 0;
        m.CheckItem(m.GetItemIndex(static_cast<long>(vx::FourCC("scld"))), scaled ? 1 : 0, 0);
        m.CheckItem(m.GetItemIndex(static_cast<long>(vx::FourCC("one "))), scaled ? 0 : 1, 0);
    }
}

namespace {

// One 'Txtr' item of the file into a process, the file opened for reading for it when it is closed.
bool ReadTexture(CResourceFile* file, long id, CTextureProcess& process) {
    if (!file) return false;
    // Opens the file only when it is closed and closes only what it opened, so a caller's open
    // file stays open. A nonzero Open result counts as failure.
    const bool opened = !file->IsOpen();
    if (opened && file->Open(CFile::kRead) != 0) return false;
    nxpresets::CProcessPresetTexture texture(process);
    const bool ok = nxpresets::ReadTextureItem(*file, id, texture);
    if (opened) file->Close();
    return ok;
}

// The process as 'Txtr' item id (-1: a new one, id then tells which) of an open file.
bool WriteTexture(CResourceFile* file, unsigned long type, long& id, const char* name, CTextureProcess& process) {
    // Only the preset type is written; any other type returns false. id changes only after a
    // successful write.
    if (!file || type != nxpresets::kPresetType) return false;
    nxpresets::CProcessPresetTexture texture(process);
    long written = id;
    if (!nxpresets::WriteTextureItem(*file, id, name, texture, written)) return false;
    id = written;
    return true;
}

}  // namespace

// On a failed read nothing is reset and the controls keep their state.
unsigned char CTexturePreviewItem::LoadPreset(CResourceFile* file, long id) {
    if (!process || !ReadTexture(file, id, *process)) return 0;
    process->SetParameter(-1, 0, 0, 0, 0);
    RestartRendering(0);
    RefreshControls(0);
    return 1;
}

// Opens the file read-write itself and always closes it; a failed close turns a successful write
// into 0.
unsigned char CTexturePreviewItem::SavePreset(CResourceFile* file, unsigned long type, long& id, const char* name) {
    if (!file || !process) return 0;
    if (file->Open(CFile::kReadWrite) != 0) return 0;
    unsigned char ok = WriteTexture(file, type, id, name, *process) ? 1 : 0;
    if (file->Close() != 0) ok = 0;
    return ok;
}

// The gradient is copied into the texture, and the rendered image is recoloured in place instead
// of being rendered again.
void CTexturePreviewItem::ApplyGradient(CGradient* gradient) {
    if (!gradient || !process || !process->GetCTexture()) return;
    *process->GetCTexture()->Gradient() = *gradient;
    {
        CImage::CImNavigator area(&textureImage, 1);
        if (area.IsValid()) process->UpdateColors(gradient, area);
    }
    Compose();
}

long CTexturePreviewItem::RenderInto(void* dc, const CiRect& rect, unsigned char animate, unsigned char flush,
                                     long lastState, long firstState, unsigned char stopWhenDone) {
    // Draws into any rectangle of a device context, one band of kStripRows rows at a time through
    // a strip image. Each state runs from firstState down to lastState. Example: a height of 40
    // gives bands of 16, 16 and 8 rows at tops 0, 16 and 32.
    if (!process || !dc || rect.Width() <= 0 || rect.Height() <= 0 || !dialog) return 0;
    const long w = rect.Width(), h = rect.Height();
    CPreviewImage strip(dialog->GetSpoolEnv(), static_cast<unsigned long>(w), kStripRows, 0, 0, pxdlg::kImagePriority);
    if (!strip.IsValid()) return 0;
    unsigned char mutated = 0;
    bool clicked = false;
    while (!clicked) {
        for (long state = firstState; state >= lastState && !clicked; --state) {
            process->SetParameter(Cmd(CTextureProcess::kRenderScale), 0, state, 0, 0);
            process->MarkDirty(1);
            for (long top = 0; top < h; top += kStripRows) {
                // A waiting mouse click ends all rendering before the next band.
                if (CPDUtils::MouseClickEventAvail(nullptr)) {
                    clicked = true;
                    break;
                }
                const long rows = h - top < kStripRows ? h - top : kStripRows;
                const CiRect band(0, 0, rows, w);
                // A band that cannot be set up ends that state's pass, and the loop goes on to the
                // next state.
                if (!strip.SetActiveArea(band)) break;
                {
                    // The strip holds the rows [top, top + rows) of a picture of the whole rectangle.
                    CImage::CImNavigator to(&strip, 1, &band);
                    if (!to.IsValid()) break;
                    const CiRect rows_(top, 0, top + rows, w);
                    const CNavProcess::CImageProcessData run(nullptr, &to, nullptr, C2iVector(w, h), CiRect(0, 0, h, w),
                                                             rows_, rows_, CiRect(0));
                    process->ProcessNavs(run);
                }
                strip.Blit(dc, C2iVector(rect.left, rect.top + top));
                strip.ResetActiveArea();
            }
        }
        if (clicked) break;
        // Animation mutates the texture at level 7 and starts again from the restart state,
        // repeating until a click.
        if (animate) {
            process->SetParameter(Cmd(CTextureProcess::kMutate), 0, 7, 0, 0);
            mutated = 1;
            firstState = pxdlg::kRestartState;
            continue;
        }
        if (stopWhenDone) break;
        // The finished picture stays until a click.
        while (!CPDUtils::MouseClickEventAvail(nullptr)) Sleep(10);
        clicked = true;
    }
    // After a mutation the process is marked again so the preview renders the new texture.
    if (mutated) process->MarkDirty(1);
    if (flush) CPDUtils::FlushUserEvents();
    return 0;
}

// --- thumbnails -------------------------------------------------------------------------------------

CTextureThumbItem::CTextureThumbItem(const CDialogItemInit& init, SItemProperty* prop)
    : CDialogItem(init, prop), renderState(pxdlg::kRestartState), process(CNavProcess::kTextureProcess),
      renderImage(nullptr), lockable(1), locked(0), dragging(0), frameWidth(1) {
    // Each thumbnail owns its texture process and runs it in preview mode. renderImage stays null
    // until it is set elsewhere, and rendering and panning do nothing until then.
    valid = valid && process.IsValid() ? 1 : 0;
    process.SetPreview(1);
}

CTextureThumbItem::~CTextureThumbItem() {}

void CTextureThumbItem::RestartRendering(unsigned char dirty) {
    renderState = pxdlg::kRestartState;
    process.SetParameter(Cmd(CTextureProcess::kRenderScale), 0, renderState, 0, 0);
    if (dirty) process.MarkDirty(1);
}

// Works like the preview's RenderStep but with no background source, stopping at kThumbFinalState.
unsigned char CTextureThumbItem::RenderStep() {
    if (!renderImage || !process.IsProcessDirty()) return 0;
    RenderOnce(&process, *renderImage, nullptr);
    if (process.RenderFailed()) {
        process.MarkDirty(0);
        return 0;
    }
    if (process.IsProcessDirty()) return 1;
    if (dialog && dialog->DrawingDest() && dialog->Visible())
        renderImage->Blit(dialog->DrawingDest(), C2iVector(location.left, location.top));
    if (renderState > pxdlg::kThumbFinalState) {
        --renderState;
        process.SetParameter(Cmd(CTextureProcess::kRenderScale), 0, renderState, 0, 0);
    }
    return process.IsProcessDirty();
}

long CTextureThumbItem::Heartbeat() {
    if (DialogInFront(dialog)) RenderStep();
    return 0;
}

// Draws frameWidth rings just outside the item, red when locked and black otherwise. Example: a
// width of 2 frames rectangles grown by 1 and by 2 pixels. The brush is deleted after drawing.
void CTextureThumbItem::DrawFrame() {
    if (!dialog || !dialog->DrawingDest() || !dialog->Visible()) return;
    HDC dc = static_cast<HDC>(dialog->DrawingDest());
    HBRUSH brush = CreateSolidBrush(locked ? RGB(255, 0, 0) : RGB(0, 0, 0));
    if (!brush) return;
    for (long i = 1; i <= frameWidth; ++i) {
        RECT r = {location.left - i, location.top - i, location.right + i, location.bottom + i};
        FrameRect(dc, &r, brush);
    }
    DeleteObject(brush);
}

// Each update redraws the frame and restarts from the coarsest state, so the picture is refined
// again by heartbeats.
long CTextureThumbItem::HandleUpdate(void*) {
    DrawFrame();
    RestartRendering();
    return 1;
}

unsigned char CTextureThumbItem::ModifyStatusString(char* buffer) {
    if (buffer) vx::FormatStatus(buffer, vx::kStatusLineBytes, statusText, nullptr, 0);
    return 1;
}

// Repeats passes at the current render state until the process is clean, without lowering the
// state; a failed pass stops at once.
void CTextureThumbItem::RenderNow(unsigned char blit) {
    if (!renderImage) return;
    while (process.IsProcessDirty()) {
        RenderOnce(&process, *renderImage, nullptr);
        if (process.RenderFailed()) {
            process.MarkDirty(0);
            return;
        }
    }
    if (blit && dialog && dialog->DrawingDest() && dialog->Visible())
        renderImage->Blit(dialog->DrawingDest(), C2iVector(location.left, location.top));
}

// Sets render scale 1 and renders fully before the drag, so panning moves a finished picture. The
// mouse is never warped back. Each step is capped at kThumbMaxStep, and the excess carries on.
void CTextureThumbItem::Pan() {
    if (!renderImage || !dialog) return;
    const bool virtualMouse = HasProperty(kVirtualMouse) != 0;
    C2iVector pressScreen;
    CPDUtils::GetGlobalMouse(pressScreen);
    if (virtualMouse) BeginMouseVirtualTrack();
    process.SetParameter(Cmd(CTextureProcess::kRenderScale), 0, 1, 0, 0);
    renderState = 1;
    RenderNow(0);
    C2iVector last;
    CPDUtils::GetGlobalMouse(last);
    long carryX = 0, carryY = 0;
    while (CPDUtils::IsButtonDown()) {
        C2iVector p;
        CPDUtils::GetGlobalMouse(p);
        const long sx = pxdlg::LimitedStep(p.x - last.x, pxdlg::kThumbMaxStep, carryX);
        const long sy = pxdlg::LimitedStep(p.y - last.y, pxdlg::kThumbMaxStep, carryY);
        last = p;
        if (sx || sy) {
            process.PanImage(renderImage, C2iVector(sx, sy));
            if (dialog->DrawingDest() && dialog->Visible())
                renderImage->Blit(dialog->DrawingDest(), C2iVector(location.left, location.top));
        }
    }
    if (virtualMouse) EndMouseVirtualTrack(pressScreen);
}

// Option (Alt) on a lockable thumbnail toggles its lock and redraws the frame. A locked thumbnail
// waits for release and calls Selected only if the mouse is still inside.
long CTextureThumbItem::HandleMouseDown(const CAppl::CReceiverData* data, const C2iVector& point) {
    if (!Inside(location, point)) return 0;
    if (CPDUtils::OptionDown() && lockable) {
        locked = locked ? 0 : 1;
        DrawFrame();
        return 1;
    }
    void* window = dialog ? dialog->DestWindow() : nullptr;
    if (locked) {
        while (CPDUtils::IsButtonDown()) {
        }
        C2iVector p;
        CPDUtils::GetLocalMouse(window, p);
        if (Inside(location, p)) Selected();
        return 1;
    }
    CTimer timer;
    // A press time of 0 falls back to the timer's current ticks.
    const unsigned long pressed = data && data->time ? data->time : timer.Ticks();
    const unsigned long limit = CPDUtils::GetDblClickTicks();
    C2iVector start = point;
    while (CPDUtils::IsButtonDown()) {
        C2iVector p;
        CPDUtils::GetLocalMouse(window, p);
        // A move of 2 pixels or more on either axis while the button is held turns the press into
        // a pan, and no selection follows.
        if (std::labs(p.x - start.x) >= 2 || std::labs(p.y - start.y) >= 2) {
            dragging = 1;
            Pan();
            dragging = 0;
            CPDUtils::FlushUserEvents();
            return 1;
        }
    }
    // A release within the double-click time selects. Example: pressed at tick 100 with a limit of
    // 30, a release at tick 140 does not.
    if (timer.Ticks() - pressed < limit) Selected();
    return 1;
}

// Thumbnails take no action on tracking.
long CTextureThumbItem::HandleUICFTracking(const CAppl::CReceiverData*, const CUIData*) { return 0; }

unsigned char CTextureThumbItem::Load(CResourceFile* file, long id) {
    if (!ReadTexture(file, id, process)) return 0;
    process.SetParameter(-1, 0, 0, 0, 0);
    return 1;
}

// The file must already be open, since WriteTexture neither opens nor closes it.
unsigned char CTextureThumbItem::Save(CResourceFile* file, long& id, const char* name) {
    return WriteTexture(file, CTextureProcess::kRecordType, id, name, process) ? 1 : 0;
}

// --- direction dial ----------------------------------------------------------------------------------

CTextureRotationItem::CTextureRotationItem(const CDialogItemInit& init, SItemProperty* prop)
    : CRotationItem(init, prop), angle(0), previousAngle(kNoPrevious),
      dial(EnvOf(init), W(init), H(init), 0, 0, pxdlg::kImagePriority) {
    // The dial image starts drawn at angle 0 whenever it is valid.
    valid = valid && dial.IsValid() ? 1 : 0;
    if (valid) DrawDialAt(&dial, 0.0f);
}

CTextureRotationItem::~CTextureRotationItem() {}

unsigned char CTextureRotationItem::DrawDialAt(CImage* image, float theta) {
    if (!image) return 0;
    const CiRect area = image->ActiveArea();
    const long w = area.Width(), h = area.Height();
    if (w <= 0 || h <= 0) return 0;
    // BeamTable fills a 1024-entry grey-level table for the beam angle theta.
    unsigned char table[1024];
    vx::BeamTable(theta, table);
    const long cx = (area.left + area.right) / 2, cy = (area.top + area.bottom) / 2;
    CImage::CImNavigator nav(image, 1);
    if (!nav.IsValid()) return 0;
    for (long y = 0; y < h; ++y) {
        for (long x = 0; x < w; ++x) {
            // y is flipped so the angle is measured with up as positive.
            const float phi = vx::PointAngle(area.left + x - cx, cy - (area.top + y));
            // Maps the angle to a table entry, clamping to 0 and 1023. Example: phi = π gives 511
            // and phi = π/2 gives 255.
            long entry = vx::TruncL(phi * 511.9f / kPi);
            if (entry < 0) entry = 0;
            if (entry > 1023) entry = 1023;
            const unsigned char level = table[entry];
            *nav.AtAbs(static_cast<unsigned long>(x), static_cast<unsigned long>(y)) = CImVector(255, level, level, level);
        }
    }
    return 1;
}

unsigned char CTextureRotationItem::DrawDial(CImage* image, const C2iVector& point, float& theta) {
    if (!image) return 0;
    const CiRect area = image->ActiveArea();
    const long cx = (area.left + area.right) / 2, cy = (area.top + area.bottom) / 2;
    // point is relative to the image. The angle from the centre goes back through theta and is
    // also drawn.
    theta = vx::PointAngle(point.x - cx, cy - point.y);
    return DrawDialAt(image, theta);
}

// Draws the dial back at angle 0 and repaints it.
void CTextureRotationItem::DrawAtRest() {
    DrawDialAt(&dial, 0.0f);
    Redraw();
}

long CTextureRotationItem::HandleUpdate(void*) {
    if (dialog && dialog->DrawingDest()) dial.Blit(dialog->DrawingDest(), C2iVector(location.left, location.top));
    return 1;
}

unsigned char CTextureRotationItem::ModifyStatusString(char* buffer) {
    if (!buffer) return 1;
    const vx::StatusArg arg = vx::NumberArg(angle);
    vx::FormatStatus(buffer, vx::kStatusLineBytes, statusText, &arg, 1);
    return 1;
}

long CTextureRotationItem::HandleMouseDown(const CAppl::CReceiverData* data, const C2iVector& point) {
    if (!Inside(location, point)) return 0;
    // Resetting to kNoPrevious makes the first Tracking of this press report no change.
    previousAngle = kNoPrevious;
    C2iVector screen = point;
    if (dialog) CPDUtils::ToGlobal(screen, dialog->DestWindow());
    // The cursor stays hidden while the base handling runs, and afterwards the mouse returns to
    // the press point unless the preferences forbid warping.
    CPDUtils::SetCursorState(CPDUtils::kCursorHide);
    CDialogItem::HandleMouseDown(data, point);
    Redraw();
    if (!GlobalPrefsNoWarp()) CPDUtils::SetGlobalMouse(screen.x, screen.y, 0);
    CPDUtils::SetCursorState(CPDUtils::kCursorShow);
    return 1;
}

// A button event from this dialog's layer with the dial's own identity starts a drag, as if
// pressed just inside the top-left corner.
long CTextureRotationItem::HandleUICFBeginTrack(const CAppl::CReceiverData* data, const CUIData* ui) {
    if (!ui || !dialog || !dialog->Layer() || static_cast<unsigned long>(ui->layerId) != dialog->Layer()->LayerID())
        return 0;
    if (ui->type != kButn || ui->identity != property.identity) return 0;
    return HandleMouseDown(data, C2iVector(location.left + 1, location.top + 1));
}

// Zero movement is ignored. Degrees are truncated from theta in radians.
long CTextureRotationItem::Tracking(const C2iVector& point, const C2iVector& delta) {
    if (delta.x == 0 && delta.y == 0) return 0;
    float theta = 0;
    DrawDial(&dial, C2iVector(point.x - location.left, point.y - location.top), theta);
    const long degrees = vx::TruncL(theta / kPi * 180.0f);
    // On the first move after a press, previousAngle and angle become equal, so the reported value
    // is 360.
    if (previousAngle > 360) {
        previousAngle = angle = degrees;
    } else {
        previousAngle = angle;
        angle = degrees;
    }
    Redraw();
    ShowStatusOf(this);
    // The reported value is previousAngle - angle + 360. Example: 30 then 45 gives 345.
    CUITrackInfo info(6, previousAngle - angle + 360, 0, 0, 0, nullptr);
    return CDialogItem::Tracking(info);
}
