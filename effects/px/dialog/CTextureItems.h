// The items of NUX3QX_PX's texture dialog that the framework does not have:
// CTexturePreviewItem ('txrP'), the current texture over its background, which refines in the
// heartbeat (render states 2, 1, 0), pans with the pointer and turns the dialog's popups and keys
// into texture commands; CTextureThumbItem ('txtr'), one of the sixteen mutation thumbnails, with
// its own texture process, a lock (Alt-click, red frame), click-to-choose and panning;
// CTextureRotationItem ('null' 'rota'), the direction dial, a bright wedge toward the pointer that
// sends the turn since the last step (+ 360).
#pragma once

#include "app/dialogs/CDialogItem.h"
#include "app/dialogs/CPreviewImage.h"
#include "app/dialogs/CRotationItem.h"
#include "imaging/texture/CTextureProcess.h"

class CGlueItem;
class COpacityItem;
class CPopupMenuItem;
class CGradientListItem;
class CResourceFile;

namespace pxdlg {

// Render states a texture item passes through: coarse blocks first.
enum : long { kRestartState = 2, kThumbFinalState = 1, kPreviewFinalState = 0 };
// The system's move cursor while the pointer is over the preview.
const long kMoveCursor = 32646;
const long kArrowCursor = 32512;
const long kImagePriority = 0x3FFFFFEF;
// The longest preview step with virtual tracking, and a thumbnail's longest pan step.
const long kPreviewMaxStep = 15;
const long kThumbMaxStep = 99;

// A step toward `want`, cut to at most `limit` pixels along each axis; what is cut off is kept in
// `carry` for the next step (added to it first).
long LimitedStep(long want, long limit, long& carry);
// A pan step at a render state: at 2 and above, rounded down (arithmetic shift) to a multiple of
// 2^(state / 2).
long AlignedStep(long step, long state);

}  // namespace pxdlg

class CTexturePreviewItem : public CDialogItem {
public:
    CTexturePreviewItem(const CDialogItemInit& init, SItemProperty* property);
    ~CTexturePreviewItem() override;

    long Heartbeat() override;
    long HandleUpdate(void* destination) override;
    long Tracking(const C2iVector& point, const C2iVector& delta) override;
    using CDialogItem::Tracking;
    unsigned char ModifyStatusString(char* buffer) override;
    long HandleMouseDown(const CAppl::CReceiverData* data, const C2iVector& point) override;
    long HandleKeyDown(const CAppl::CReceiverData* data) override;
    long HandleUICFBeginTrack(const CAppl::CReceiverData* data, const CUIData* ui) override;
    long HandleUICFTracking(const CAppl::CReceiverData* data, const CUIData* ui) override;
    long HandleUICFEndTrack(const CAppl::CReceiverData* data, const CUIData* ui) override;

    // The texture over the background (blended by the apply mode and mix when there are any) at
    // the item's place.
    void Compose();
    void SetBackground(long choice);
    void RefreshControls(unsigned char reinit);
    void BindPopups();
    unsigned char LoadPreset(CResourceFile* file, long id);
    unsigned char SavePreset(CResourceFile* file, unsigned long type, long& id, const char* name);
    void ApplyGradient(CGradient* gradient);
    long RenderInto(void* dc, const CiRect& rect, unsigned char animate, unsigned char flush, long lastState,
                    long firstState, unsigned char stopWhenDone);
    // Render state 2, 'scal' 2 to the process and (with dirty) the process marked dirty.
    void RestartRendering(unsigned char dirty = 1);
    // One rendering step of the heartbeat (without the cursor): true while still pending.
    unsigned char RenderStep();
    void Pan();

    void SetProcess(CTextureProcess* p) { process = p; }
    CTextureProcess* Process() const { return process; }
    void SetHostImage(CPreviewImage* image) { hostImage = image; }
    CPreviewImage* HostImage() const { return hostImage; }
    CPreviewImage& TextureImage() { return textureImage; }
    CPreviewImage& CompositeImage() { return compositeImage; }
    CPreviewImage& BackgroundImage() { return backgroundImage; }
    long RenderState() const { return renderState; }
    void SetRenderState(long s) { renderState = s; }
    CGradientListItem* GradientList() const { return gradientList; }
    CGlueItem* GluePopup() const { return gluePopup; }
    COpacityItem* OpacityPopup() const { return opacityPopup; }
    CPopupMenuItem* OptionsPopup() const { return optionsPopup; }
    CPopupMenuItem* MutatePopup() const { return mutatePopup; }

private:
    CTexturePreviewItem(const CTexturePreviewItem&) = delete;
    CTexturePreviewItem& operator=(const CTexturePreviewItem&) = delete;
    bool FromOurLayer(const CUIData* ui) const;
    void PanBy(const C2iVector& step);

    long renderState;
    CTextureProcess* process;
    CPreviewImage textureImage;
    CPreviewImage compositeImage;
    CPreviewImage backgroundImage;
    CPreviewImage* hostImage;
    CPopupMenuItem* optionsPopup;
    CPopupMenuItem* mutatePopup;
    CGradientListItem* gradientList;
    CGlueItem* gluePopup;
    COpacityItem* opacityPopup;
    unsigned char firstUndo;
    long cursorId;
};

class CTextureThumbItem : public CDialogItem {
public:
    CTextureThumbItem(const CDialogItemInit& init, SItemProperty* property);
    ~CTextureThumbItem() override;

    long Heartbeat() override;
    long HandleUpdate(void* destination) override;
    unsigned char ModifyStatusString(char* buffer) override;
    long HandleMouseDown(const CAppl::CReceiverData* data, const C2iVector& point) override;
    long HandleUICFTracking(const CAppl::CReceiverData* data, const CUIData* ui) override;

    unsigned char Load(CResourceFile* file, long id);
    unsigned char Save(CResourceFile* file, long& id, const char* name);
    // Renders a pending process completely into the shared image (and blits it with blit set).
    void RenderNow(unsigned char blit);
    void Pan();
    void RestartRendering(unsigned char dirty = 1);
    // The frame rings just outside the item: red when locked, black otherwise.
    void DrawFrame();
    // One rendering step of the heartbeat: true while still pending.
    unsigned char RenderStep();

    CTextureProcess& Process() { return process; }
    void SetRenderImage(CPreviewImage* image) { renderImage = image; }
    CPreviewImage* RenderImage() const { return renderImage; }
    unsigned char IsLocked() const { return locked; }
    void SetLocked(unsigned char on) { locked = on ? 1 : 0; }
    unsigned char IsLockable() const { return lockable; }
    unsigned char IsDragging() const { return dragging; }
    long RenderState() const { return renderState; }
    void SetRenderState(long s) { renderState = s; }

private:
    CTextureThumbItem(const CTextureThumbItem&) = delete;
    CTextureThumbItem& operator=(const CTextureThumbItem&) = delete;

    long renderState;
    CTextureProcess process;
    CPreviewImage* renderImage;
    unsigned char lockable;
    unsigned char locked;
    unsigned char dragging;
    long frameWidth;
};

class CTextureRotationItem : public CRotationItem {
public:
    CTextureRotationItem(const CDialogItemInit& init, SItemProperty* property);
    ~CTextureRotationItem() override;

    long HandleUpdate(void* destination) override;
    long Tracking(const C2iVector& point, const C2iVector& delta) override;
    using CDialogItem::Tracking;
    unsigned char ModifyStatusString(char* buffer) override;
    long HandleMouseDown(const CAppl::CReceiverData* data, const C2iVector& point) override;
    long HandleUICFBeginTrack(const CAppl::CReceiverData* data, const CUIData* ui) override;

    // The wedge toward a point (relative to the image's top-left); its angle (radians, counter-
    // clockwise from the right, 0 to 2 pi) goes out.
    static unsigned char DrawDial(CImage* image, const C2iVector& point, float& angle);
    static unsigned char DrawDialAt(CImage* image, float angle);
    // The dial at rest (angle 0), redrawn.
    void DrawAtRest();

    long Angle() const { return angle; }
    long PreviousAngle() const { return previousAngle; }
    CPreviewImage& DialImage() { return dial; }

private:
    long angle;
    long previousAngle;
    CPreviewImage dial;
};
