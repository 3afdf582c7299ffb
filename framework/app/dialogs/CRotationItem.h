// CRotationItem: a circular direction control, a square picture with a soft beam of light from its
// centre in the chosen direction (degrees 0 to 360 clockwise, 0 and 360 to the right, 90 down).
// A drag around the centre sets the direction (Shift snaps to 45 degrees), a click turns it by 1
// (Shift: 5), and a press with Control turns it continuously (2, with Shift 10) while the button
// is held. Changes are sent as tracking messages (6, rotation, change + 360 or 1). A 'butn' item
// with the same identity starts its tracking.
#pragma once

#include "app/dialogs/CDialogItem.h"
#include "app/dialogs/CPreviewImage.h"

class VX_API CRotationItem : public CDialogItem {
public:
    CRotationItem(const CDialogItemInit& init, SItemProperty* property);
    ~CRotationItem() override;

    long HandleUpdate(void* destination) override;
    long Tracking(const C2iVector& point, const C2iVector& delta) override;
    using CDialogItem::Tracking;
    unsigned char ModifyStatusString(char* buffer) override;
    long HandleMouseDown(const CAppl::CReceiverData* data, const C2iVector& point) override;
    long HandleUICFBeginTrack(const CAppl::CReceiverData* data, const CUIData* ui) override;

    // Clamped to 0..360; draws and redraws, sends nothing.
    void SetRotation(long r);
    long GetRotation() const { return rotation; }
    void EnableItem(unsigned char on);
    // The beam toward a point given relative to the item's top-left corner; the angle goes out.
    unsigned char DrawArrow(CImage* image, const C2iVector& point, float& angle, unsigned char snap);
    // The beam at a beam angle (radians, counter-clockwise from the right), or the disabled grey.
    unsigned char DrawArrowAtAngle(CImage* image, float angle);
    CPreviewImage& BeamImage() { return beam; }

protected:
    void Turn(long step);

    long rotation;
    long previousRotation;
    CPreviewImage beam;

private:
    // The beam picture cannot be shared: an item is not copied.
    CRotationItem(const CRotationItem&) = delete;
    CRotationItem& operator=(const CRotationItem&) = delete;
};
