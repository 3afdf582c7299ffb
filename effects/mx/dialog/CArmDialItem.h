// CArmDialItem ('armb'): the controls of the multi-effect dialog that are painted into the dialog's
// own picture: sliders whose handle runs along an arc of the round face ('arcs', 1 to 1000), the
// direction dial whose handle circles the centre ('rdil', 0 to 359 degrees clockwise from up) and
// picture buttons that step through up to four state pictures ('norm'). Value 6 of the property
// record is the mode, 7 the radius, 8 the centre (x high, y low 16 bits), 9 the arc's span.
#pragma once

#include "CPaintedItem.h"

class CArmDialItem : public CPaintedItem {
public:
    CArmDialItem(const CDialogItemInit& init, SItemProperty* property);
    ~CArmDialItem() override;

    long HandleUpdate(void* destination) override;
    unsigned char TrackMask(const C2iVector& point) override;
    unsigned char ModifyStatusString(char* buffer) override;
    long HandleMouseDown(const CAppl::CReceiverData* data, const C2iVector& point) override;

    // Moves the item rectangle of a dial so that its centre lies at the handle position.
    void PlaceHandle();
    // How the dialog sets a value: place the handle, save what lies under it as its resting
    // background and draw it (and show it when the window is up).
    void SetValue(float v);

    void SetLinkedDials(CArmDialItem* a, CArmDialItem* b) {
        linked[0] = a;
        linked[1] = b;
    }
    unsigned long Mode() const { return static_cast<unsigned long>(property.value[5]); }
    float Value() const { return value; }
    void SetRawValue(float v) { value = v; }

protected:
    bool Dialled() const;
    long TrackHandle();
    // The item rectangle whose centre lies at the handle position of the current value.
    CiRect HandleRect() const;

    CPreviewImage* restBackground;
    CArmDialItem* linked[2];
    float value;  // 'arcs': 0 to 1; 'rdil': units of 180 degrees clockwise from up
};
