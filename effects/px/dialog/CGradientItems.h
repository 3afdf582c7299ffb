// The gradient items of NUX3QX_PX's texture dialog: CGradientWidgetItem ('gwdg'), one of the seven
// drag adjusters (hue, saturation, brightness, contrast, blur, squeeze, colour cycle) that turn a
// horizontal drag into a change of the texture's gradient, and CGradientListItem ('grad'), the
// picture of the current gradient, which also loads gradient presets from "NUX3QX_RX.PRS".
#pragma once

#include "app/dialogs/CDialogItem.h"
#include "app/dialogs/CPreviewImage.h"
#include "foundation/CFile.h"
#include "imaging/CGradient.h"

class CResourceFile;
class CTexturePreviewItem;
class CGradientListItem;

namespace pxdlg {

// A widget's value after a horizontal movement dx: wrapping widgets step by dx x range / s and
// jump to the other end past either end (always changed); the others step by half that, clamped
// (changed when it moved). s is 20 with Shift, else 1024.
float WidgetValue(float value, long dx, bool shift, long minimum, long maximum, bool wrap, bool& changed);
// The blend toward the full picture: trunc(|value| / maximum x 255) (|value| when the maximum is
// 0), clamped to 0..255.
unsigned long WidgetBlend(float value, long maximum);

}  // namespace pxdlg

class CGradientWidgetItem : public CDialogItem {
public:
    CGradientWidgetItem(const CDialogItemInit& init, SItemProperty* property);
    ~CGradientWidgetItem() override;

    long Tracking(const C2iVector& point, const C2iVector& delta) override;
    using CDialogItem::Tracking;
    unsigned char ModifyStatusString(char* buffer) override;
    long HandleUICFBeginTrack(const CAppl::CReceiverData* data, const CUIData* ui) override;
    long HandleUpdate(void* destination) override;
    // A drag starts from the texture's gradient as it is now, and from the rest position.
    long BeginTrack() override;

    void Bind(CTexturePreviewItem* preview, CGradientListItem* list);
    long Minimum() const { return property.value[3]; }
    long Maximum() const { return property.value[4]; }
    bool Wraps() const { return property.value[5] != 0; }
    float Value() const { return value; }
    void SetValue(float v) { value = v; }
    CGradient& Source() { return source; }
    CGradient& Target() { return target; }
    // The target made from the source by the widget's operation at the current value.
    void MakeTarget();

private:
    CGradientWidgetItem(const CGradientWidgetItem&) = delete;
    CGradientWidgetItem& operator=(const CGradientWidgetItem&) = delete;
    void ShowValue();

    CPreviewImage basePicture;
    CPreviewImage fullPicture;
    CPreviewImage display;
    float value;
    CTexturePreviewItem* preview;
    CGradientListItem* list;
    CGradient source;
    CGradient target;
};

class CGradientListItem : public CDialogItem {
public:
    CGradientListItem(const CDialogItemInit& init, SItemProperty* property);
    ~CGradientListItem() override;

    long HandleUpdate(void* destination) override;
    long HandleUICFTracking(const CAppl::CReceiverData* data, const CUIData* ui) override;

    void ShowGradient(const CGradient* gradient);
    // 0: the default ramp; otherwise the preset of that id from the gradient preset file.
    void LoadGradient(long id, unsigned char redraw);
    // 'Grad' and then 'GDat' of the id; the gradient changes only when 'GDat' was read and expands.
    // True when 'Grad' was read.
    unsigned char ReadGradient(CResourceFile* file, long id);
    // The gradient preset file ("NUX3QX_RX.PRS" beside the modules unless set).
    void SetGradientFile(const FSSpec& spec) {
        fileSpec = spec;
        haveSpec = 1;
    }
    CGradient& Gradient() { return gradient; }
    CPreviewImage& Image() { return image; }

private:
    CGradientListItem(const CGradientListItem&) = delete;
    CGradientListItem& operator=(const CGradientListItem&) = delete;
    void Paint(unsigned char redraw);

    CGradient gradient;
    CPreviewImage image;
    FSSpec fileSpec;
    unsigned char haveSpec;
};
