// CWildcardItem ('wild', identity 'wcrd'): the options control of the multi-effect dialog. In
// 'arcb' mode it is a picture stepper like the dial item's 'norm' buttons (a held press falls
// through to the options popup beneath it); in 'pckr' mode it is a colour picker: a press opens
// a picture of colours by the item, dragging picks the colour under the pointer from the screen,
// and the item shows a sphere lit in the picked colour over the screen pixels under it. Value 6
// of the property record is the colour picture's id, value 8 its offset from the item's corner
// (x high, y low 16 bits).
#pragma once

#include "CPaintedItem.h"
#include "SphereLightProcess.h"

class CWildcardItem : public CPaintedItem {
public:
    CWildcardItem(const CDialogItemInit& init, SItemProperty* property);
    ~CWildcardItem() override;

    long HandleUpdate(void* destination) override;
    unsigned char TrackMask(const C2iVector& point) override;
    using CDialogItem::Tracking;
    long Tracking(const C2iVector& point, const C2iVector& delta) override;
    unsigned char ModifyStatusString(char* buffer) override;
    long HandleMouseDown(const CAppl::CReceiverData* data, const C2iVector& point) override;
    long HandleUICFTracking(const CAppl::CReceiverData* data, const CUIData* ui) override;

    void SetMode(unsigned long mode);
    // Red in the low and green in the high 16 bits of the first argument; 'pckr' mode only.
    void SetColour(long redGreen, long blue);
    bool RenderSphere();
    // In 'pckr' mode the sphere is drawn instead of the state picture.
    void DrawState() override;

    unsigned long Mode() const { return mode; }
    unsigned short Red() const { return colour[0]; }
    unsigned short Green() const { return colour[1]; }
    unsigned short Blue() const { return colour[2]; }
    CPreviewImage& SphereImage() { return sphereImage; }

protected:
    bool Picking() const { return mode == vx::FourCC("pckr"); }
    void SendLightColour();

    unsigned char refresh;
    CSphereLightProcess sphere;
    CPreviewImage sphereImage;
    long lastDepth;
    unsigned short colour[3];  // red, green, blue; a picked 8-bit channel v is v x 256
    unsigned long mode;
};
