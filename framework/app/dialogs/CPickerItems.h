// Picture popups that pick a value: COpacityItem (a sample seen through the effect at the current
// opacity over a chosen background; a horizontal drag changes the opacity, a click steps the
// background, a hold or a vertical move opens the menu of backgrounds), CGlueItem (the apply mode:
// clicks step, a horizontal drag scrolls, a hold opens the menu of modes) and CEffectItem (one of
// a numbered list of effects: clicks step, a hold opens the menu). Their pictures are stored as
// negatives and shown negated, multiplied by the frame picture 18000.
// Values read beyond those of CPopupMenuItem: 7 and 8 the picture ids of the first and the last
// mode or effect (CGlueItem, CEffectItem).
#pragma once

#include "app/dialogs/CPopupMenuItem.h"
#include "app/dialogs/CPreviewImage.h"

class VX_API COpacityItem : public CPopupMenuItem {
public:
    enum : long { kSamplePicture = 15020, kFramePicture = 18000 };

    COpacityItem(const CDialogItemInit& init, SItemProperty* property);
    ~COpacityItem() override;

    long HandleUpdate(void* destination) override;
    long Tracking(const C2iVector& point, const C2iVector& delta) override;
    using CDialogItem::Tracking;
    unsigned char ModifyStatusString(char* buffer) override;
    long HandleMouseDown(const CAppl::CReceiverData* data, const C2iVector& point) override;
    long HandleUICFBeginTrack(const CAppl::CReceiverData* data, const CUIData* ui) override;

    // Composes without redrawing.
    void UpdateOpacityImage();
    // Kept within 0..255; composes and redraws.
    void SetBlendValue(long blend);
    long GetBlendValue() const { return blend; }
    // Makes the background of a selection, checks its menu entry, composes and redraws; nothing
    // while no selection source is set.
    void SetOpacityValue(long selection);
    // Steps along the ring of backgrounds (forward for 0) and checks the entry; no drawing.
    void SetOpacitySelection(long direction);
    long GetOpacitySelection() const { return selection; }
    void SetSelImage(CPreviewImage* source) { selectionSource = source; }
    CPreviewImage* GetCImage() { return &background; }
    CPreviewImage* CompositeImage() { return &composite; }
    void SetPopupEnabled(unsigned char on) { popupEnabled = on ? 1 : 0; }
    // Squares of size pixels over the active area, the top-left one of the first colour. False
    // when the pixels cannot be reached or the size is 0.
    static unsigned char Checkerboard(CImage* image, unsigned long size, const CImVector& first,
                                      const CImVector& second);

protected:
    unsigned char popupEnabled;
    long selection;
    long blend;
    CPreviewImage background;
    CPreviewImage sample;
    CPreviewImage frame;
    CPreviewImage composite;
    CPreviewImage* selectionSource;

private:
    COpacityItem(const COpacityItem&) = delete;
    COpacityItem& operator=(const COpacityItem&) = delete;
};

class VX_API CGlueItem : public CPopupMenuItem {
public:
    CGlueItem(const CDialogItemInit& init, SItemProperty* property);
    ~CGlueItem() override;

    long HandleUpdate(void* destination) override;
    long Tracking(const C2iVector& point, const C2iVector& delta) override;
    using CDialogItem::Tracking;
    unsigned char ModifyStatusString(char* buffer) override;
    long HandleMouseDown(const CAppl::CReceiverData* data, const C2iVector& point) override;
    long HandleUICFBeginTrack(const CAppl::CReceiverData* data, const CUIData* ui) override;

    // -1 back, 0 forward (both wrapping), otherwise a 1-based menu index.
    void SetGlueSelection(long value, unsigned char redraw);
    void SetGlueValue(long mode);
    long GetGlueIdentity() const;
    long GetGlueSelection() const { return selection; }
    long ModeCount() const;
    void UpdateGlueImage();
    CPreviewImage* PictureImage() { return &picture; }

protected:
    long firstPicture, lastPicture;
    long selection;
    long anchorX;
    CPreviewImage picture;
    CPreviewImage frame;

private:
    CGlueItem(const CGlueItem&) = delete;
    CGlueItem& operator=(const CGlueItem&) = delete;
};

class VX_API CEffectItem : public CPopupMenuItem {
public:
    CEffectItem(const CDialogItemInit& init, SItemProperty* property);
    ~CEffectItem() override;

    long HandleUpdate(void* destination) override;
    unsigned char ModifyStatusString(char* buffer) override;
    long HandleMouseDown(const CAppl::CReceiverData* data, const C2iVector& point) override;
    long HandleUICFBeginTrack(const CAppl::CReceiverData* data, const CUIData* ui) override;

    // -1 back, 0 forward (both wrapping), otherwise the index (wrapped into the count).
    void SetEffectSelection(long value);
    void SetEffectValue(long value);
    long GetEffectIdentity() const { return effectIndex; }
    long EffectCount() const;
    void UpdateEffectImage();
    CPreviewImage* PictureImage() { return &picture; }

protected:
    long firstPicture, lastPicture;
    long effectIndex;
    CPreviewImage picture;
    CPreviewImage frame;

private:
    CEffectItem(const CEffectItem&) = delete;
    CEffectItem& operator=(const CEffectItem&) = delete;
};
