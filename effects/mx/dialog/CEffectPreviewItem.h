// CEffectPreviewItem ('drgn', identity 'drgM'): the live preview hole of the multi-effect dialog.
// It renders the current effect on the host's input area into its own picture, and lets the user
// pan the input area over the host image by dragging inside the hole (with Shift the image is
// shown unprocessed while panning). A pan step moves the input area and suspends the host event
// so that the framework fetches the new pixels; the replayed press continues the pan.
#pragma once

#include "app/dialogs/CDialogItem.h"
#include "app/dialogs/CPreviewImage.h"
#include "imaging/CNavProcess.h"

class CEffectPreviewItem : public CDialogItem {
public:
    enum : unsigned long { kAnchorTaken = 0x1, kRedrawPending = 0x10 };

    CEffectPreviewItem(const CDialogItemInit& init, SItemProperty* property);
    ~CEffectPreviewItem() override;

    long Heartbeat() override { return 0; }
    // The dialog composes the preview: nothing is drawn here.
    long HandleUpdate(void*) override { return 1; }
    // Where the dialog is see-through: the background's alpha below 11 at (x - 1, y - 1).
    unsigned char TrackMask(const C2iVector& point) override;
    long HandleMouseDown(const CAppl::CReceiverData* data, const C2iVector& point) override;

    // Renders the current effect on the host's input into the preview picture.
    void RenderEffect();

    void SetProcess(CNavProcess* p) { process = p; }
    CNavProcess* Process() const { return process; }
    void SetSourceImage(CImage* image) { sourceImage = image; }
    void SetImages(CPreviewImage* background_, CPreviewImage* composite_) {
        background = background_;
        composite = composite_;
    }
    void SetPreviewMode(unsigned char on) { previewMode = on; }
    unsigned char PreviewMode() const { return previewMode; }
    unsigned long PanFlags() const { return panFlags; }
    const C2iVector& Anchor() const { return anchor; }
    CPreviewImage& PreviewImage() { return previewImage; }

protected:
    // Shows the preview picture, the dialog's background laid over it, at the item's place.
    void ShowPreview(unsigned char unprocessed);

    CNavProcess* process;
    CPreviewImage previewImage;
    CImage* sourceImage;
    CPreviewImage* background;
    CPreviewImage* composite;
    C2iVector anchor;
    unsigned long panFlags;
    unsigned char previewMode;
};
