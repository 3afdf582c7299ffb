// CArmDialItem ('armb'): the controls of the multi-effect dialog that are painted into the dialog's
// own picture: sliders whose handle runs along an arc of the round face ('arcs', 1 to 1000), the
// direction dial whose handle circles the centre ('rdil', 0 to 359 degrees clockwise from up) and
// picture buttons that step through up to four state pictures ('norm'). The item never draws
// straight into its destination: it paints into the dialog's background picture (whose alpha
// shapes the window) and re-composes that part over the copy of the screen under the window.
#pragma once

#include "app/dialogs/CDialogItem.h"
#include "app/dialogs/CPreviewImage.h"
#include "foundation/CTimer.h"

class CArmDialItem : public CDialogItem {
public:
    // Item-specific property bits.
    enum : unsigned long { kClickAtOnce = 0x1, kAlphaOver = 0x2, kQuickClickOnly = 0x4 };
    static const long kImagePriority = 0x3FFFFFEF;
    // A press held longer than this is no click.
    static const unsigned long kClickTicks = 20;

    CArmDialItem(const CDialogItemInit& init, SItemProperty* property);
    ~CArmDialItem() override;

    long Heartbeat() override { return 0; }
    long HandleUpdate(void* destination) override;
    unsigned char TrackMask(const C2iVector& point) override;
    unsigned char ModifyStatusString(char* buffer) override;
    long HandleMouseDown(const CAppl::CReceiverData* data, const C2iVector& point) override;

    void PlaceHandle();
    void SaveBackground();
    void RestoreBackground();
    void DrawState();
    void Present(void* destination, const CiRect& area);
    void SetState(long index);
    void SetStateRange(long highest, unsigned char redraw);
    void SetEnabled(unsigned char on);
    static unsigned char CompositeOver(CImage* target, CImage* picture);
    // How the dialog sets a value: place the handle, save what lies under it as its resting
    // background and draw it (and show it when the window is up).
    void SetValue(float v);

    // The dialog's pictures (not owned): the background that shapes the window, the copy of the
    // screen under it, and the buffer the two are composed in.
    void SetImages(CPreviewImage* background_, CPreviewImage* screen_, CPreviewImage* composite_) {
        background = background_;
        screen = screen_;
        composite = composite_;
    }
    void SetLinkedDials(CArmDialItem* a, CArmDialItem* b) {
        linked[0] = a;
        linked[1] = b;
    }
    unsigned long Mode() const { return static_cast<unsigned long>(property.value[5]); }
    float Value() const { return value; }
    void SetRawValue(float v) { value = v; }
    long State() const { return state; }
    long HighestState() const { return highestState; }
    CPreviewImage* Picture(long k) const { return k >= 0 && k < 4 ? pictures[k] : nullptr; }

protected:
    bool Dialled() const;
    bool DialogShown() const;
    void* Dest() const;
    long TrackHandle();
    // The rectangle whose centre lies at the handle position of the current value.
    CiRect HandleRect() const;
    // Copies an item-sized image from / to the background at the item rectangle.
    void FromBackground(CPreviewImage* image);
    void ToBackground(CPreviewImage* image);
    // Shows the status text of the current value in the dialog's status line.
    void ShowStatus();
    void SendValue(long a, long b);

    CPreviewImage* background;
    CPreviewImage* screen;
    CPreviewImage* composite;
    CPreviewImage* savedBackground;
    CPreviewImage* restBackground;
    CPreviewImage* currentPicture;
    CPreviewImage* pictures[4];
    CArmDialItem* linked[2];
    CTimer pressTimer;
    float value;
    long state;
    long highestState;
};

namespace mxdlg {

// Helpers shared by the painted items of the dialog.
// Copies the part of `dialogImage` (dialog coordinates, origin 0) under `area` into `itemImage`
// (the area's size), or back.
unsigned char CopyFromArea(CImage* itemImage, CImage* dialogImage, const CiRect& area);
unsigned char CopyToArea(CImage* dialogImage, CImage* itemImage, const CiRect& area);
// composite := screen, blended with the background by its alpha, over the area; then the area
// of the composite goes to the device context at the same place.
void Present(CImage* composite, CImage* screen, CImage* background, void* dc, const CiRect& area);
// A picture of the given size from a bitmap resource, tinted by a one-colour gradient of `tint`
// when it is not 0. Null when it cannot be made.
CPreviewImage* MakePicture(CSpoolEnv* env, const CiRect& area, long id, unsigned long tint);

}  // namespace mxdlg
