// CPaintedItem: the common ground of the multi-effect dialog's items that paint themselves into
// the dialog's background picture (whose alpha shapes the window) rather than into their update
// destination: the dialog's three pictures, up to four state pictures stepped by clicks, the
// background saved under the item, and the re-composition of a rectangle of the window over the
// copy of the screen under it.
#pragma once

#include "app/dialogs/CDialogItem.h"
#include "app/dialogs/CPreviewImage.h"
#include "foundation/CTimer.h"

class CPaintedItem : public CDialogItem {
public:
    // Item-specific property bits.
    enum : unsigned long { kClickAtOnce = 0x1, kAlphaOver = 0x2, kQuickClickOnly = 0x4 };
    static constexpr long kImagePriority = 0x3FFFFFEF;
    // A press held longer than this is no click.
    static constexpr unsigned long kClickTicks = 20;

    // Makes the saved background and the state pictures from values 1 to 4 (the first tinted by
    // value 5); the item is invalid when one cannot be made.
    CPaintedItem(const CDialogItemInit& init, SItemProperty* property);
    ~CPaintedItem() override;

    long Heartbeat() override { return 0; }

    // The dialog's pictures (not owned): the background that shapes the window, the copy of the
    // screen under it, and the buffer the two are composed in.
    void SetImages(CPreviewImage* background_, CPreviewImage* screen_, CPreviewImage* composite_) {
        background = background_;
        screen = screen_;
        composite = composite_;
    }
    void SaveBackground();
    void RestoreBackground();
    // Paints the current picture into the background at the item rectangle: laid over by its
    // alpha with property bit 0x2, otherwise its colours copied.
    virtual void DrawState();
    // composite := screen blended with the background over the area, shown on the destination.
    void Present(void* destination, const CiRect& area);
    // Wraps the index into [0, highest state], shows that state's picture.
    void SetState(long index);
    // The highest state is lowered to the last state that has a picture.
    void SetStateRange(long highest, unsigned char redraw);
    void SetEnabled(unsigned char on);
    // Lays the picture over the target where their logical areas meet: alpha 0 leaves the
    // target, 255 copies, otherwise t + ((a x (p - t)) >> 8); the target turns opaque wherever the
    // picture's alpha exceeds its own. 0 when a block cannot be held.
    static unsigned char CompositeOver(CImage* target, CImage* picture);

    long State() const { return state; }
    long HighestState() const { return highestState; }
    CPreviewImage* Picture(long k) const { return k >= 0 && k < 4 ? pictures[k] : nullptr; }

protected:
    bool DialogShown() const;
    void* Dest() const;
    // The press of a picture button: a click steps the state (back with Shift) and reports it.
    long StepPress(const CAppl::CReceiverData* data, const C2iVector& point);
    // What HandleUpdate draws while the button is down.
    void UpdatePressed(void* destination);
    // Whether the current picture is opaque (alpha above 250) under the point.
    unsigned char PictureMask(const C2iVector& point) const;
    void ShowStatus();
    void SendValues(long a, long b, long c, long d);

    CPreviewImage* background;
    CPreviewImage* screen;
    CPreviewImage* composite;
    CPreviewImage* savedBackground;
    CPreviewImage* currentPicture;
    CPreviewImage* pictures[4];
    CTimer pressTimer;
    long state;
    long highestState;
};

namespace mxdlg {

// Copies the part of `dialogImage` (dialog coordinates, origin 0) under `area` into `itemImage`
// (the area's size), or back.
unsigned char CopyFromArea(CImage* itemImage, CImage* dialogImage, const CiRect& area);
unsigned char CopyToArea(CImage* dialogImage, CImage* itemImage, const CiRect& area);
// composite := screen, blended with the background by its alpha, over the area; then the area
// of the composite goes to the device context (when there is one) at the same place.
void Present(CImage* composite, CImage* screen, CImage* background, void* dc, const CiRect& area);
// An image of the area's size from the spool environment, filled from a bitmap resource when
// the id is not 0 and tinted by a one-colour gradient of `tint` when that is not 0. Null when it
// cannot be made.
CPreviewImage* MakePicture(CSpoolEnv* env, const CiRect& area, long id, unsigned long tint);

}  // namespace mxdlg
