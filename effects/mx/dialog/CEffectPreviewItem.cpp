/*
 * Renders the dialog's live effect preview into a picture the size of the item, and lets a drag
 * inside the see-through part of the face pan the host's input area. RenderEffect fetches the
 * host's input into sourceImage, runs the attached process from it into previewImage and blends
 * the composite over the result. ShowPreview then adds the face and blits it. HandleMouseDown is
 * entered again for each pan step. panFlags and anchor persist between calls, so the first call
 * records the anchor and later replayed presses continue from it until the button is released.
 */
#include "CEffectPreviewItem.h"

#include "CPaintedItem.h"
#include "app/dialogs/CDialog.h"
#include "foundation/CPDUtils.h"

CEffectPreviewItem::CEffectPreviewItem(const CDialogItemInit& init, SItemProperty* prop)
    : CDialogItem(init, prop), process(nullptr),
      previewImage(dialog ? dialog->GetSpoolEnv() : nullptr, static_cast<unsigned long>(location.Width()),
                   static_cast<unsigned long>(location.Height()), 0, 0, CPaintedItem::kImagePriority),
      sourceImage(nullptr), background(nullptr), composite(nullptr), anchor(0, 0), panFlags(0), previewMode(0) {
    // The item is usable only when its preview picture could be allocated.
    valid = previewImage.IsValid();
}

CEffectPreviewItem::~CEffectPreviewItem() {
    if (process) process->ClearStatus();
}

unsigned char CEffectPreviewItem::TrackMask(const C2iVector& p) {
    if (!background) return 0;
    // p is in dialog coordinates, since the background spans the dialog; it is read one pixel up
    // and left, clamped at 0, and a point past the picture counts as solid.
    const long x = p.x > 0 ? p.x - 1 : 0, y = p.y > 0 ? p.y - 1 : 0;
    const CiRect total = background->TotalArea();
    if (x >= total.right || y >= total.bottom) return 0;
    CImage::CImNavigator n(background, 0, &total);
    if (!n.IsValid()) return 0;
    // An alpha below 11 counts as see-through, so only presses where the face is nearly
    // transparent reach the preview.
    return n.AtAbs(static_cast<unsigned long>(x), static_cast<unsigned long>(y))->A_() < 11 ? 1 : 0;
}

void CEffectPreviewItem::RenderEffect() {
    CPluginAppl* app = PluginAppl();
    CConversionNavigator* input = app && app->HostEvent() ? app->InputImage() : nullptr;
    // Without a host event the input is not fetched, and the last sourceImage is processed again.
    if (input && sourceImage) input->ExportToCImage(sourceImage);
    if (process && sourceImage) {
        CImage::CImNavigator from(sourceImage, 0);
        CImage::CImNavigator to(&previewImage, 1);
        if (from.IsValid() && to.IsValid()) {
            const CiRect area = previewImage.ActiveArea();
            // The whole active area of the preview picture is processed in one run, flagged as a
            // preview and as dirty.
            const CNavProcess::CImageProcessData run(&from, &to, nullptr, C2iVector(area.Width(), area.Height()),
                                                     area);
            process->ClearStatus();
            process->SetPreview(1);
            process->MarkDirty(1);
            process->ProcessNavs(run);
        }
    }
    if (composite) {
        // The composite is dialog-sized; moving the logical origin to the item's top-left lines
        // its hole up with the preview picture.
        previewImage.SetLogicalOrigin(location.TopLeft());
        previewImage.BlendIVs(composite);
        previewImage.ResetLogicalOrigin();
    }
}

void CEffectPreviewItem::ShowPreview(unsigned char unprocessed) {
    CPluginAppl* app = PluginAppl();
    CConversionNavigator* input = app && app->HostEvent() ? app->InputImage() : nullptr;
    if (unprocessed) {
        // The unprocessed path shows the host input as it is; panning uses it while Shift is held.
        if (input) input->ExportToCImage(&previewImage);
    } else {
        RenderEffect();
    }
    previewImage.SetLogicalOrigin(location.TopLeft());
    if (background) previewImage.BlendIVs(background);
    previewImage.ResetLogicalOrigin();
    if (dialog && dialog->DrawingDest()) previewImage.Blit(dialog->DrawingDest(), location.TopLeft());
}

long CEffectPreviewItem::HandleMouseDown(const CAppl::CReceiverData*, const C2iVector& point) {
    if (!Inside(location, point) || !TrackMask(point)) return 0;
    CPluginAppl* app = PluginAppl();
    const HWND window = dialog ? static_cast<HWND>(dialog->DestWindow()) : nullptr;
    C2iVector pressed = point;
    CPDUtils::ToGlobal(pressed, window);
    // Set on every call, so each replayed press draws the preview once before it checks for
    // movement.
    panFlags |= kRedrawPending;
    CPDUtils::SetCursorState(CPDUtils::kCursorHide);
    while (CPDUtils::IsButtonDown() && !CPDUtils::OptionDown()) {
        if (previewMode) {
            // The dialog answers by dragging its window.
            CUITrackInfo info(6, 0, 0, 0, 0, nullptr);
            Tracking(info);
            CPDUtils::SetGlobalMouse(pressed.x, pressed.y, 0);
            CPDUtils::SetCursorState(CPDUtils::kCursorShow);
            return 1;
        }
        if (!(panFlags & kAnchorTaken)) {
            anchor = pressed;
            panFlags |= kAnchorTaken;
            // The first pass only records where the press began; the loop then checks the button
            // again.
            continue;
        }
        // Runs once, since the flag is cleared inside.
        while (panFlags & kRedrawPending) {
            ShowPreview(CPDUtils::ShiftDown());
            panFlags &= ~static_cast<unsigned long>(kRedrawPending);
        }
        C2iVector q;
        CPDUtils::GetGlobalMouse(q);
        // A move offsets the host input by the mouse delta, so a drag 12 right and 5 up gives (12,
        // -5), and then suspends the event so the host supplies the new pixels.
        if (q.x != anchor.x || q.y != anchor.y) {
            if (app && app->HostEvent()) {
                app->OffsetInputRect(C2iVector(q.x - anchor.x, q.y - anchor.y));
                app->SuspendCurrentEvent(1);
            }
            // Halved right and bottom coordinates, as the pan has always recentred.
            C2iVector centre(location.right >> 1, location.bottom >> 1);
            CPDUtils::ToGlobal(centre, window);
            CPDUtils::SetGlobalMouse(centre.x, centre.y, 0);
            // The recentred mouse becomes the anchor for the next step's delta; the flags stay
            // set, so the next call skips the anchor step.
            anchor = centre;
            return 1;
        }
    }
    // On release the mouse returns to where the press began, the host event is resumed and the pan
    // state is cleared.
    CPDUtils::SetGlobalMouse(pressed.x, pressed.y, 0);
    CPDUtils::SetCursorState(CPDUtils::kCursorForceArrow);
    CPDUtils::SetCursorState(CPDUtils::kCursorShow);
    if (app) app->SuspendCurrentEvent(0);
    panFlags = 0;
    return 1;
}
