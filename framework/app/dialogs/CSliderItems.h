// Slider items of resource-built dialogs. CSliderItem ('sldr'): a picture whose value follows the
// pointer's horizontal or vertical movement, optionally read through a real scale; two sliders of
// one type and identity in a layer follow each other through their tracking messages.
// CSliderWidgetItem: a spring-loaded picture that shows its deflection while it is dragged, wraps
// or clamps at its ends and returns to its default value on a double click.
// Values: 1 picture (widget: at rest), 2 pressed picture (slider), 3 picture at full deflection and
// while hovered (widget), 4 minimum, 5 maximum, 6 scale numerator (widget: wrap flag), 7 scale
// denominator (widget: default value). Every change is sent as a tracking message (6, value).
#pragma once

#include "app/dialogs/CBitmap.h"
#include "app/dialogs/CDialogItem.h"

class CPreviewImage;

class VX_API CSliderItem : public CDialogItem {
public:
    CSliderItem(const CDialogItemInit& init, SItemProperty* property);
    CSliderItem(const CSliderItem& o);
    CSliderItem& operator=(const CSliderItem& o);
    ~CSliderItem() override;

    long HandleUpdate(void* destination) override;
    long Tracking(const C2iVector& point, const C2iVector& delta) override;
    using CDialogItem::Tracking;
    unsigned char ModifyStatusString(char* buffer) override;
    long HandleUICFTracking(const CAppl::CReceiverData* data, const CUIData* ui) override;

    // Clamped to the range; no redraw, no message.
    virtual long SetValue(long v);
    virtual long GetValue() const { return value; }
    virtual float GetValueR() const;
    // The value of a real number through the scale, truncated toward zero; not clamped.
    virtual void SetValueR(float r);

protected:
    long Minimum() const { return property.value[4]; }
    long Maximum() const { return property.value[5]; }

    SItemProperty* ownProperty;
    long value;
    unsigned char hasPicture;
    CBitmap picture;
    CBitmap pressedPicture;
};

class VX_API CSliderWidgetItem : public CDialogItem {
public:
    CSliderWidgetItem(const CDialogItemInit& init, SItemProperty* property);
    CSliderWidgetItem(const CSliderWidgetItem& o);
    CSliderWidgetItem& operator=(const CSliderWidgetItem& o);
    ~CSliderWidgetItem() override;

    long HandleUpdate(void* destination) override;
    long Tracking(const C2iVector& point, const C2iVector& delta) override;
    using CDialogItem::Tracking;
    long DoubleClick() override;
    unsigned char ModifyStatusString(char* buffer) override;
    long HandleMouseDown(const CAppl::CReceiverData* data, const C2iVector& point) override;
    long HandleMouseMove(const CAppl::CReceiverData* data, const C2iVector& point) override;
    long HandleUICFBeginTrack(const CAppl::CReceiverData* data, const CUIData* ui) override;

    // Stored as given: no clamp, no redraw.
    void SetValue(long v) { value = v; }
    long GetValue() const { return value; }
    long DefaultValue() const { return defaultValue; }

protected:
    long Minimum() const { return property.value[4]; }
    long Maximum() const { return property.value[5]; }
    bool Wraps() const { return property.value[6] != 0; }
    // Shows the deflection of the current value, the status line and the tracking message.
    long Report();
    void DeleteImages();

    SItemProperty* ownProperty;
    CPreviewImage* restImage;
    CPreviewImage* endImage;
    CPreviewImage* compositeImage;
    long value;
    long defaultValue;
    unsigned long previousPress;  // ticks of the previous press
};
