/*
 * CSliderItem keeps a value between property values 4 and 5 and draws its normal or pressed
 * bitmap. It moves the value by vx::SliderStep along the axis the status marks as moved, and it
 * copies the value from tracking messages of an idle slider with the same identity.
 * CSliderWidgetItem creates three preview images only for the length of a press. While tracking it
 * copies the rest image into the composite and blends it toward the end image by the value's share
 * of the maximum, then frees all three when the press ends. The time between presses decides
 * whether a press is a double click, which resets the value to its default. Each change goes out
 * through vx::SendTrackValues.
 */
#include "CSliderItems.h"

#include "app/dialogs/CDialog.h"
#include "app/dialogs/CPreviewImage.h"
#include "app/dialogs/VxItemSupport.h"
#include "app/dialogs/VxValueItems.h"
#include "foundation/CPDUtils.h"
#include "foundation/CTimer.h"

namespace {

const unsigned long kSldr = vx::FourCC("sldr");
const unsigned long kButn = vx::FourCC("butn");
const long kImagePriority = 0x3FFFFFEF;
const long kDragCursor = 507;

}  // namespace

// --- the slider ----------------------------------------------------------------------------------

CSliderItem::CSliderItem(const CDialogItemInit& init, SItemProperty* prop)
    : CDialogItem(init, prop), ownProperty(&property), value(0), hasPicture(0) {
    // A picture id that fails to load makes the item invalid. The pressed picture (value 2) is
    // loaded only while the item is still valid, and its result decides validity.
    if (property.value[1]) {
        hasPicture = picture.Setup(CBitmapInit(property.value[1], 0));
        if (!hasPicture) valid = 0;
    }
    if (valid && property.value[2]) valid = pressedPicture.Setup(CBitmapInit(property.value[2], 0));
}

// ownProperty points at this object's own property, not at the source's.
CSliderItem::CSliderItem(const CSliderItem& o)
    : CDialogItem(o), ownProperty(&property), value(o.value), hasPicture(o.hasPicture), picture(o.picture),
      pressedPicture(o.pressedPicture) {}

CSliderItem& CSliderItem::operator=(const CSliderItem& o) {
    CDialogItem::operator=(o);
    ownProperty = &property;
    value = o.value;
    hasPicture = o.hasPicture;
    picture = o.picture;
    pressedPicture = o.pressedPicture;
    return *this;
}

CSliderItem::~CSliderItem() {}

long CSliderItem::HandleUpdate(void* destination) {
    if (!hasPicture || !destination) return 1;
    // The pressed picture is shown only while the item is hot and a pressed picture is configured.
    if ((status & kStatusHot) && property.value[2])
        pressedPicture.Draw(destination, location, 1);
    else
        picture.Draw(destination, location, 0);
    return 1;
}

long CSliderItem::Tracking(const C2iVector&, const C2iVector& delta) {
    // The horizontal delta counts when the status marks x as moved, and the vertical delta
    // otherwise.
    const long step = (status & kStatusMovedX) ? delta.x : delta.y;
    if (step == 0) return 0;
    const long next = vx::SliderStep(value, step, Minimum(), Maximum());
    // No message is sent when the step leaves the value where it was, for example at an end of the
    // range.
    if (next == value) return 0;
    value = next;
    if (HasProperty(kLiveStatus)) vx::ShowItemStatus(this);
    vx::SendTrackValues(this, value);
    return 0;
}

unsigned char CSliderItem::ModifyStatusString(char* buffer) {
    if (!buffer) return 1;
    // The real scale is used only when both the numerator and the denominator are nonzero.
    if (property.value[6] && property.value[7]) {
        vx::FormatStatusReal(buffer, vx::kStatusLineBytes, statusText, GetValueR());
    } else {
        const vx::StatusArg arg = vx::NumberArg(value);
        vx::FormatStatus(buffer, vx::kStatusLineBytes, statusText, &arg, 1);
    }
    return 1;
}

long CSliderItem::HandleUICFTracking(const CAppl::CReceiverData*, const CUIData* ui) {
    if (!ui || !dialog || !dialog->Layer() || static_cast<unsigned long>(ui->layerId) != dialog->Layer()->LayerID())
        return 0;
    if (ui->type != kSldr || property.type != kSldr || ui->identity != property.identity || status != 0) return 0;
    // Bit 2 sets the enabled state. Bit 8 takes the value and invalidates the item. Bit 4 takes
    // the value and draws the item at once.
    const long flags = ui->trackInfo.value1;
    enabled = (flags & 2) ? 1 : 0;
    if (flags & 8) {
        value = ui->trackInfo.value2;
        if (HasProperty(kVisible)) Invalidate();
    }
    if (flags & 4) {
        value = ui->trackInfo.value2;
        if (HasProperty(kVisible)) HandleUpdate(dialog->DrawingDest());
    }
    return 0;
}

long CSliderItem::SetValue(long v) {
    // With a range of 0 to 100, 150 gives 100 and -3 gives 0.
    value = v < Minimum() ? Minimum() : (v > Maximum() ? Maximum() : v);
    return value;
}

float CSliderItem::GetValueR() const { return vx::ScaledValue(value, property.value[6], property.value[7]); }

void CSliderItem::SetValueR(float r) { value = vx::UnscaledValue(r, property.value[6], property.value[7]); }

// --- the spring-loaded widget --------------------------------------------------------------------

CSliderWidgetItem::CSliderWidgetItem(const CDialogItemInit& init, SItemProperty* prop)
    : CDialogItem(init, prop), ownProperty(&property), restImage(nullptr), endImage(nullptr),
      compositeImage(nullptr), value(0), defaultValue(property.value[7]), previousPress(0) {
    // The first press may never count as a double click.
    previousPress = CTimer().Ticks() - CPDUtils::GetDblClickTicks() - 1;
}

// The images exist only during a press, so a copy starts without any.
CSliderWidgetItem::CSliderWidgetItem(const CSliderWidgetItem& o)
    : CDialogItem(o), ownProperty(&property), restImage(nullptr), endImage(nullptr), compositeImage(nullptr),
      value(o.value), defaultValue(o.defaultValue), previousPress(o.previousPress) {}

CSliderWidgetItem& CSliderWidgetItem::operator=(const CSliderWidgetItem& o) {
    CDialogItem::operator=(o);
    ownProperty = &property;
    value = o.value;
    defaultValue = o.defaultValue;
    previousPress = o.previousPress;
    return *this;
}

CSliderWidgetItem::~CSliderWidgetItem() { DeleteImages(); }

// Setting the pointers to null keeps the destructor and later presses from freeing them a second
// time.
void CSliderWidgetItem::DeleteImages() {
    delete restImage;
    delete endImage;
    delete compositeImage;
    restImage = endImage = compositeImage = nullptr;
}

long CSliderWidgetItem::HandleUpdate(void* destination) {
    if (!destination) return 1;
    long id = 0;
    // Status 0 draws the rest picture and a hot status draws value 3. Any other status draws
    // nothing.
    if (status == 0)
        id = property.value[1];
    else if (status & kStatusHot)
        id = property.value[3];
    if (!id) return 1;
    CBitmap bitmap(CBitmapInit(id, 0));
    if (bitmap.IsValid()) bitmap.Draw(destination, location, 1);
    return 1;
}

long CSliderWidgetItem::Report() {
    // The deflection is drawn only while all three images exist. The status line and the message
    // go out either way.
    if (restImage && endImage && compositeImage && dialog) {
        compositeImage->CopyIVs(restImage);
        compositeImage->BlendIVs(vx::WidgetBlend(value, Maximum()), endImage);
        compositeImage->Blit(dialog->DrawingDest(), C2iVector(location.left, location.top));
    }
    if (HasProperty(kLiveStatus)) vx::ShowItemStatus(this);
    return vx::SendTrackValues(this, value);
}

long CSliderWidgetItem::Tracking(const C2iVector&, const C2iVector& delta) {
    bool changed = false;
    // The value moves by the horizontal delta only, wrapping or clamping as Wraps() says, and the
    // step reports whether it changed.
    value = vx::WidgetStep(value, delta.x, Minimum(), Maximum(), Wraps(), changed);
    if (!changed) return 0;
    return Report();
}

long CSliderWidgetItem::DoubleClick() {
    // Nothing is sent when the value is already the default.
    if (value == defaultValue) return 0;
    value = defaultValue;
    Report();
    return 1;
}

unsigned char CSliderWidgetItem::ModifyStatusString(char* buffer) {
    if (!buffer) return 1;
    const vx::StatusArg arg = vx::NumberArg(value);
    vx::FormatStatus(buffer, vx::kStatusLineBytes, statusText, &arg, 1);
    return 1;
}

long CSliderWidgetItem::HandleMouseMove(const CAppl::CReceiverData*, const C2iVector& point) {
    const bool inside = Inside(hiliteArea, point);
    if (!HasProperty(kHot) || !dialog) return inside ? 1 : 0;
    // The companion button at the next list index shows the hover; without one nothing is shown.
    CDialogItem* button = dialog->GetDialogItemByIndex(kButn, index + 1);
    // On entering, the button is drawn hot once and its status is cleared straight away, so only
    // the drawn pixels show the hover. On leaving, it is drawn normal.
    if (inside && !(status & kStatusHot)) {
        status |= kStatusHot;
        if (button) {
            button->SetStatus(kStatusHot);
            button->HandleUpdate(dialog->DrawingDest());
            button->SetStatus(0);
        }
    } else if (!inside && (status & kStatusHot)) {
        status &= ~kStatusHot;
        if (button) {
            button->SetStatus(0);
            button->HandleUpdate(dialog->DrawingDest());
        }
    }
    return inside ? 1 : 0;
}

long CSliderWidgetItem::HandleMouseDown(const CAppl::CReceiverData* data, const C2iVector& point) {
    if (!Inside(location, point)) return 0;
    CTimer timer;
    const unsigned long pressTicks = timer.Ticks();
    const HWND window = dialog ? static_cast<HWND>(dialog->DestWindow()) : nullptr;
    C2iVector press;
    CPDUtils::GetLocalMouse(window, press);
    CSpoolEnv* env = dialog ? dialog->GetSpoolEnv() : nullptr;
    // All three images match the item's size. Value 1 loads the rest picture and value 3 the end
    // picture, while the composite is left blank.
    const unsigned long w = static_cast<unsigned long>(location.Width()), h = static_cast<unsigned long>(location.Height());
    restImage = new CPreviewImage(env, w, h, property.value[1], 0, kImagePriority);
    endImage = new CPreviewImage(env, w, h, property.value[3], 0, kImagePriority);
    compositeImage = new CPreviewImage(env, w, h, 0, 0, kImagePriority);
    long result = 1;
    // When any image is missing or invalid, the press does nothing but free the images and record
    // its time.
    if (restImage && endImage && compositeImage && restImage->IsValid() && endImage->IsValid() &&
        compositeImage->IsValid()) {
        CPDUtils::SetCursor(kDragCursor);
        C2iVector now = press;
        // Waits until the pointer leaves a one-pixel box around the press or the button is
        // released. A press at (10,10) that moves to (12,10) breaks out, because the difference of
        // 2 is more than 1.
        while (CPDUtils::IsButtonDown()) {
            CPDUtils::GetLocalMouse(window, now);
            if (now.x - press.x > 1 || press.x - now.x > 1 || now.y - press.y > 1 || press.y - now.y > 1) break;
        }
        // The unsigned difference from the previous press is compared with the double-click time.
        // The constructor sets previousPress so that the first difference is that time plus 1.
        if (pressTicks - previousPress < CPDUtils::GetDblClickTicks()) {
            DoubleClick();
        } else if (CPDUtils::IsButtonDown()) {
            if (HasProperty(kVirtualMouse)) CPDUtils::SetCursorState(CPDUtils::kCursorHide);
            result = CDialogItem::HandleMouseDown(data, point);
        }
        CPDUtils::SetCursor(0);
        status = 0;
        if (dialog) HandleUpdate(dialog->DrawingDest());
    }
    // The images are freed on every path, and the press time is recorded even when the images
    // failed.
    DeleteImages();
    previousPress = pressTicks;
    return result;
}

long CSliderWidgetItem::HandleUICFBeginTrack(const CAppl::CReceiverData* data, const CUIData* ui) {
    if (!ui || !dialog || !dialog->Layer() || static_cast<unsigned long>(ui->layerId) != dialog->Layer()->LayerID())
        return 0;
    if (ui->type != kButn || ui->identity != property.identity) return 0;
    // The press point lies one pixel inside the item, so the Inside test passes.
    return HandleMouseDown(data, C2iVector(location.left + 1, location.top + 1));
}
