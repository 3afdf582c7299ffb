/*
 * Three popup-menu dialog items that show a framed picture swatch: one for opacity, one for apply
 * modes and one for effects. Each builds its preview images in the constructor, leaves the item
 * invalid if any image failed, rebuilds its swatch when the selection or blend changes, and
 * redraws it only while the dialog is visible by blitting at the item's top-left corner. A mouse
 * down either opens the menu, steps the selection forward (or backward with Shift) and sends the
 * new values, or hands off to the base item so that later Tracking calls change the value by
 * horizontal drag. Begin-track messages from the dialog's own layer replay a mouse down just
 * inside the item.
 */
#include "CPickerItems.h"

#include "app/dialogs/CDialog.h"
#include "app/dialogs/VxItemSupport.h"
#include "app/dialogs/VxValueItems.h"
#include "foundation/CPDUtils.h"
#include "foundation/CTimer.h"

#include <cstdlib>
#include <vector>

namespace {

const unsigned long kButn = vx::FourCC("butn");
const unsigned long kPopu = vx::FourCC("popu");
const long kImagePriority = 0x3FFFFFEF;
const unsigned long kAllEntries = 32000;

// Null when there is no dialog, so images can be built for an item not yet in one.
CSpoolEnv* EnvOf(const CDialogItemInit& init) { return init.dialog ? init.dialog->GetSpoolEnv() : nullptr; }
unsigned long W(const CDialogItemInit& init) { return static_cast<unsigned long>(init.rect.Width()); }
unsigned long H(const CDialogItemInit& init) { return static_cast<unsigned long>(init.rect.Height()); }

// False for a null dialog, layer or message, so callers can test the message's other fields after
// this check without risk.
bool FromLayer(const CDialog* dialog, const CUIData* ui) {
    return ui && dialog && dialog->Layer() && static_cast<unsigned long>(ui->layerId) == dialog->Layer()->LayerID();
}

bool DialogVisible(const CDialog* dialog) { return dialog && dialog->Visible(); }

// A picture negated and multiplied by the frame into `image`.
void FramedPicture(CPreviewImage& image, CPreviewImage& frame, long id) {
    // The picture is negated before the frame multiplies it, so the frame is applied to the
    // negated picture.
    image.FromPicture(id, 0);
    image.NegateIVsRGB();
    image.MultiplyIVs(&frame);
}

}  // namespace

// --- opacity ---------------------------------------------------------------------------------------

COpacityItem::COpacityItem(const CDialogItemInit& init, SItemProperty* prop)
    : CPopupMenuItem(init, prop), popupEnabled(1), selection(static_cast<long>(vx::FourCC("csel"))), blend(0),
      background(EnvOf(init), W(init), H(init), 0, 0, kImagePriority),
      sample(EnvOf(init), W(init), H(init), kSamplePicture, 0, kImagePriority),
      frame(EnvOf(init), W(init), H(init), kFramePicture, 0, kImagePriority),
      composite(EnvOf(init), W(init), H(init), 0, 0, kImagePriority), selectionSource(nullptr) {
    // Base validity is kept if it already failed; otherwise any one image that failed to build
    // makes the item invalid.
    if (valid)
        valid = background.IsValid() && sample.IsValid() && frame.IsValid() && composite.IsValid() ? 1 : 0;
    if (valid) {
        // The sample is negated once here, since UpdateOpacityImage copies it afresh each time and
        // must not negate it again.
        sample.NegateIVsRGB();
        UpdateOpacityImage();
    }
}

COpacityItem::~COpacityItem() {}

void COpacityItem::UpdateOpacityImage() {
    // The composite is rebuilt from scratch: copying the sample first drops the previous blend,
    // then the background is blended in by blend and the frame multiplied over it.
    composite.CopyIVs(&sample);
    composite.BlendIVs(static_cast<unsigned long>(blend), &background);
    composite.MultiplyIVs(&frame);
}

long COpacityItem::HandleUpdate(void*) {
    // Nothing is drawn without a destination, but the result is 1 either way.
    if (dialog && dialog->DrawingDest()) composite.Blit(dialog->DrawingDest(), C2iVector(location.left, location.top));
    return 1;
}

void COpacityItem::SetBlendValue(long value) {
    blend = vx::ClampBlend(value);
    UpdateOpacityImage();
    if (DialogVisible(dialog)) HandleUpdate(dialog->DrawingDest());
}

void COpacityItem::SetOpacityValue(long value) {
    // With no selection source nothing changes, not even the menu title or selection.
    if (!selectionSource) return;
    // Values 7000 to 7005 and the csel, lgck and smck codes resample the background from the
    // selection source; blck clears it and whit fills it with all bits set. Any other value leaves
    // the background as it was but still updates the menu, the composite and the selection.
    if ((value >= 7000 && value <= 7005) || value == static_cast<long>(vx::FourCC("csel")) ||
        value == static_cast<long>(vx::FourCC("lgck")) || value == static_cast<long>(vx::FourCC("smck"))) {
        background.Resample(selectionSource, CImage::EFilter(0), 1);
    } else if (value == static_cast<long>(vx::FourCC("blck"))) {
        background.SetIVs(0L);
    } else if (value == static_cast<long>(vx::FourCC("whit"))) {
        background.SetIVs(static_cast<long>(0xFFFFFFFFUL));
    }
    menu.SetTitleToItem(value);
    menu.SetCheckedIdentityItem(value, 1, kAllEntries);
    UpdateOpacityImage();
    selection = value;
    if (DialogVisible(dialog)) HandleUpdate(dialog->DrawingDest());
}

void COpacityItem::SetOpacitySelection(long direction) {
    // Only the selection and check mark move; the caller sets the title and sends the values.
    selection = vx::OpacityRingStep(selection, direction);
    menu.SetCheckedIdentityItem(selection, 1, kAllEntries);
}

unsigned char COpacityItem::Checkerboard(CImage* image, unsigned long size, const CImVector& first,
                                         const CImVector& second) {
    // Returns 0 for a null image, a zero square size, an empty active area or a navigator that
    // does not open.
    if (!image || size == 0) return 0;
    const CiRect area = image->ActiveArea();
    const long w = area.Width(), h = area.Height();
    if (w <= 0 || h <= 0) return 0;
    CImage::CImNavigator nav(image, 1);
    if (!nav.B_()) return 0;
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x)
            *nav.AtAbs(static_cast<unsigned long>(x), static_cast<unsigned long>(y)) =
                vx::CheckerSecond(x, y, size) ? second : first;
    return 1;
}

unsigned char COpacityItem::ModifyStatusString(char* buffer) {
    if (!buffer) return 1;
    // With Shift held and the popup enabled the status shows the menu title; otherwise it shows
    // the blend as a percentage.
    if (CPDUtils::ShiftDown() && popupEnabled) {
        const vx::StatusArg title = vx::TextArg(menu.Title());
        vx::FormatStatus(buffer, vx::kStatusLineBytes, "%s", &title, 1);
    } else {
        const vx::StatusArg arg = vx::NumberArg(vx::OpacityPercent(blend));
        vx::FormatStatus(buffer, vx::kStatusLineBytes, statusText, &arg, 1);
    }
    return 1;
}

long COpacityItem::HandleMouseDown(const CAppl::CReceiverData* data, const C2iVector& point) {
    if (!Inside(location, point)) return 0;
    if (!popupEnabled) return CDialogItem::HandleMouseDown(data, point);
    const long h = CPDUtils::MouseHysteresis(4, CPDUtils::GetDblClickTicks(), nullptr);
    C2iVector p;
    CPDUtils::GetLocalMouse(dialog ? dialog->DestWindow() : nullptr, p);
    // A hysteresis result of 2, or a pointer that moved further vertically than horizontally,
    // opens the menu: from (10,10) to (12,20) gives 2 < 10, so the menu opens.
    if (h == 2 || std::labs(point.x - p.x) < std::labs(point.y - p.y)) {
        const long result = CPopupMenuItem::HandleMouseDown(data, point);
        // The status text and the 25-tick pause happen only when an entry with a different
        // identity was chosen.
        if (result && menu.LastItemIdentitySelected() != selection) {
            vx::ShowStatusText(dialog, menu.Title());
            CTimer().DelayTicks(25);
        }
        return result;
    }
    // Results other than 1 go to the base item's mouse down.
    if (h != 1) return CDialogItem::HandleMouseDown(data, point);
    // A result of 1 steps through the opacity ring, direction 1 with Shift and 0 without.
    SetOpacitySelection(CPDUtils::ShiftDown() ? 1 : 0);
    const unsigned long i = menu.GetItemIndex(selection);
    menu.SetLastItemIndexSelected(i);
    menu.SetTitleToItem(selection);
    vx::ShowStatusText(dialog, menu.Title());
    BeginTrack();
    // The pressed flag is set only while the values are sent, between BeginTrack and EndTrack.
    status |= kStatusPressed;
    vx::SendTrackValues(this, selection, static_cast<long>(i), menu.LastMenuSelected(), menu.IsChecked(i) ? 1 : 0);
    status &= ~kStatusPressed;
    EndTrack();
    return 1;
}

long COpacityItem::Tracking(const C2iVector&, const C2iVector& delta) {
    if (delta.x == 0) return 0;
    // Dragging right lowers the blend: blend 50 with delta.x 5 gives 45 before clamping.
    const long next = vx::ClampBlend(blend - delta.x);
    // No change after clamping means no redraw and no report.
    if (next == blend) return 0;
    blend = next;
    UpdateOpacityImage();
    if (dialog && dialog->DrawingDest()) composite.Blit(dialog->DrawingDest(), C2iVector(location.left, location.top));
    if (HasProperty(kLiveStatus) && dialog) {
        char buffer[vx::kStatusLineBytes];
        const vx::StatusArg arg = vx::NumberArg(vx::OpacityPercent(blend));
        vx::FormatStatus(buffer, sizeof buffer, statusText, &arg, 1);
        dialog->UpdateStatusItem(buffer);
    }
    // The opacity reaches the plug-in as the composite's report, not under the item's identity.
    CPluginAppl* app = PluginAppl();
    if (app) {
        // Layer 0 is sent when there is no dialog or layer.
        const long layerId = dialog && dialog->Layer() ? static_cast<long>(dialog->Layer()->LayerID()) : 0;
        CUIData ui(layerId, vx::FourCC("comp"), kPopu, CUITrackInfo(6, blend, 0, 0, 0, nullptr));
        CAppl::CReceiverData rd(app, reinterpret_cast<char*>(&ui));
        app->SendUserInteraction(CPluginAppl::kTracking, rd);
    }
    return 0;
}

long COpacityItem::HandleUICFBeginTrack(const CAppl::CReceiverData* data, const CUIData* ui) {
    // Only a button message from this dialog's layer whose identity matches this item starts
    // tracking.
    if (!FromLayer(dialog, ui) || ui->type != kButn || ui->identity != property.identity) return 0;
    // The replayed point is one pixel in from the top-left corner so it falls inside the item.
    return HandleMouseDown(data, C2iVector(location.left + 1, location.top + 1));
}

// --- apply modes -------------------------------------------------------------------------------------

CGlueItem::CGlueItem(const CDialogItemInit& init, SItemProperty* prop)
    : CPopupMenuItem(init, prop), firstPicture(property.value[7]), lastPicture(property.value[8]), selection(1),
      anchorX(0), picture(EnvOf(init), W(init), H(init), 0, 0, kImagePriority),
      frame(EnvOf(init), W(init), H(init), COpacityItem::kFramePicture, 0, kImagePriority) {
    // lastPicture already holds value 8 when the body runs, so clearing it here loses nothing.
    property.value[8] = 0;
    if (valid) {
        valid = picture.IsValid() && frame.IsValid() ? 1 : 0;
        if (valid) UpdateGlueImage();
    }
}

CGlueItem::~CGlueItem() {}

// Values 7 and 8 name the pictures here, not the popup's hot picture and click inset: the whole
// picture takes the clicks.

long CGlueItem::ModeCount() const { return vx::PickerCount(firstPicture, lastPicture); }

void CGlueItem::UpdateGlueImage() {
    // selection counts from 1: with firstPicture 500 and selection 3 the picture is 502.
    FramedPicture(picture, frame, firstPicture + selection - 1);
    if (DialogVisible(dialog)) HandleUpdate(dialog->DrawingDest());
}

long CGlueItem::HandleUpdate(void*) {
    if (dialog && dialog->DrawingDest()) picture.Blit(dialog->DrawingDest(), C2iVector(location.left, location.top));
    return 1;
}

// redraw lets Tracking step many times and draw only once.
void CGlueItem::SetGlueSelection(long value, unsigned char redraw) {
    selection = vx::GlueSelection(selection, value, ModeCount());
    menu.SetCheckedItem(static_cast<unsigned long>(vx::GlueMenuIndex(selection)), 1, kAllEntries);
    if (redraw) UpdateGlueImage();
}

void CGlueItem::SetGlueValue(long mode) {
    menu.SetCheckedIdentityItem(mode, 1, kAllEntries);
    menu.SetTitleToItem(mode);
    unsigned long index = 1;
    // Checked index 1 or 2 both give selection 1, higher ones drop by one (4 becomes 3), then the
    // result is clamped to 1..ModeCount. If no entry is checked the selection stays, but the image
    // is still redrawn.
    if (menu.GetCheckedItem(index, 1, kAllEntries)) {
        long s = static_cast<long>(index);
        if (s > 1) s -= 1;
        const long count = ModeCount();
        selection = s < 1 ? 1 : (s > count ? count : s);
    }
    UpdateGlueImage();
}

long CGlueItem::GetGlueIdentity() const {
    return menu.GetIndexItemIdentity(static_cast<unsigned long>(vx::GlueMenuIndex(selection)));
}

unsigned char CGlueItem::ModifyStatusString(char* buffer) {
    if (!buffer) return 1;
    // A missing entry text shows as an empty status line.
    const char* name = menu.GetIndexItemText(static_cast<unsigned long>(vx::GlueMenuIndex(selection)));
    const vx::StatusArg arg = vx::TextArg(name ? name : "");
    vx::FormatStatus(buffer, vx::kStatusLineBytes, "%s", &arg, 1);
    return 1;
}

long CGlueItem::HandleMouseDown(const CAppl::CReceiverData* data, const C2iVector& point) {
    if (!Inside(location, point)) return 0;
    const long h = CPDUtils::MouseHysteresis(4, CPDUtils::GetDblClickTicks(), nullptr);
    C2iVector p;
    CPDUtils::GetLocalMouse(dialog ? dialog->DestWindow() : nullptr, p);
    // Here a hysteresis result of 1 is tested first and steps the mode, backward with Shift.
    if (h == 1) {
        SetGlueSelection(CPDUtils::ShiftDown() ? -1 : 0, 1);
        const unsigned long i = static_cast<unsigned long>(vx::GlueMenuIndex(selection));
        menu.SetLastItemIndexSelected(i);
        menu.SetTitle(menu.GetIndexItemText(i));
        vx::ShowStatusText(dialog, menu.Title());
        BeginTrack();
        status |= kStatusPressed;
        vx::SendTrackValues(this, GetGlueIdentity(), static_cast<long>(i), menu.LastMenuSelected(),
                            menu.IsChecked(i) ? 1 : 0);
        status &= ~kStatusPressed;
        EndTrack();
        return 1;
    }
    if (h == 2 || std::labs(point.x - p.x) < std::labs(point.y - p.y)) {
        const long result = CPopupMenuItem::HandleMouseDown(data, point);
        // Menu indexes count from 1, so chosen is 0-based; selection 1 is compared as 0 to match.
        const long chosen = static_cast<long>(menu.LastItemIndexSelected()) - 1;
        if (result && chosen != (selection == 1 ? 0 : selection)) {
            SetGlueSelection(chosen + 1, 1);
            vx::ShowStatusText(dialog, menu.Title());
            CTimer().DelayTicks(15);
        }
        return result;
    }
    // The press x is kept as the origin that Tracking counts drag steps from.
    anchorX = point.x;
    return CDialogItem::HandleMouseDown(data, point);
}

long CGlueItem::Tracking(const C2iVector& point, const C2iVector& delta) {
    if (delta.x == 0) return 0;
    const long steps = vx::GlueDragSteps(point.x, anchorX);
    if (steps == 0) return 0;
    // Each step moves one mode, forward for positive steps and backward for negative, without
    // redrawing; one redraw follows.
    for (long n = steps < 0 ? -steps : steps; n > 0; --n) SetGlueSelection(steps > 0 ? 0 : -1, 0);
    UpdateGlueImage();
    // Resetting the anchor makes later steps count from this position, not from the press.
    anchorX = point.x;
    vx::ShowItemStatus(this);
    vx::SendTrackValues(this, GetGlueIdentity());
    return 0;
}

long CGlueItem::HandleUICFBeginTrack(const CAppl::CReceiverData* data, const CUIData* ui) {
    if (!FromLayer(dialog, ui) || ui->type != kButn || ui->identity != property.identity) return 0;
    // Unlike the other items, a replayed press is ignored once the button is up.
    if (!CPDUtils::IsButtonDown()) return 0;
    return HandleMouseDown(data, C2iVector(location.left + 1, location.top + 1));
}

// --- effects -----------------------------------------------------------------------------------------

CEffectItem::CEffectItem(const CDialogItemInit& init, SItemProperty* prop)
    : CPopupMenuItem(init, prop), firstPicture(property.value[7]), lastPicture(property.value[8]), effectIndex(0), picture(EnvOf(init), W(init), H(init), 0, 0, kImagePriority),
      frame(EnvOf(init), W(init), H(init), COpacityItem::kFramePicture, 0, kImagePriority) {
    // value 8 was already copied into lastPicture, so clearing it does not change the picture
    // range.
    property.value[8] = 0;  // the whole picture takes the clicks
    // Base validity is kept if it already failed; otherwise both images must have been built.
    if (valid) valid = picture.IsValid() && frame.IsValid() ? 1 : 0;
}

CEffectItem::~CEffectItem() {}

long CEffectItem::EffectCount() const { return vx::PickerCount(firstPicture, lastPicture); }

void CEffectItem::UpdateEffectImage() {
    // effectIndex counts from 0, so index 0 shows firstPicture.
    FramedPicture(picture, frame, firstPicture + effectIndex);
    if (DialogVisible(dialog)) HandleUpdate(dialog->DrawingDest());
}

long CEffectItem::HandleUpdate(void*) {
    if (dialog && dialog->DrawingDest()) picture.Blit(dialog->DrawingDest(), C2iVector(location.left, location.top));
    return 1;
}

void CEffectItem::SetEffectSelection(long value) {
    effectIndex = vx::EffectSelection(effectIndex, value, EffectCount());
    // Menu entries count from 1, one past effectIndex.
    menu.SetCheckedItem(static_cast<unsigned long>(effectIndex + 1), 1, kAllEntries);
    UpdateEffectImage();
}

void CEffectItem::SetEffectValue(long value) {
    menu.SetCheckedIdentityItem(value, 1, kAllEntries);
    menu.SetTitleToItem(value);
    effectIndex = vx::WrapIndex(value, EffectCount());
    UpdateEffectImage();
}

unsigned char CEffectItem::ModifyStatusString(char* buffer) {
    if (!buffer) return 1;
    const vx::StatusArg arg = vx::TextArg(menu.Title());
    vx::FormatStatus(buffer, vx::kStatusLineBytes, statusText, &arg, 1);
    return 1;
}

long CEffectItem::HandleMouseDown(const CAppl::CReceiverData* data, const C2iVector& point) {
    if (!Inside(location, point)) return 0;
    CTimer timer;
    timer.RememberTicks();
    // Waits up to 15 ticks while the button stays down; a button still held then opens the menu, a
    // release steps the effect.
    while (CPDUtils::IsButtonDown() && timer.DeltaTicks() <= 15) {}
    if (CPDUtils::IsButtonDown()) {
        // The current effect's entry is marked as last selected before the menu opens.
        menu.SetLastItemIndexSelected(static_cast<unsigned long>(effectIndex + 1));
        const long result = CPopupMenuItem::HandleMouseDown(data, point);
        const long chosen = static_cast<long>(menu.LastItemIndexSelected()) - 1;
        // A different entry updates the index, check mark, image and status, then pauses 15 ticks.
        if (chosen != effectIndex) {
            effectIndex = vx::WrapIndex(chosen, EffectCount());
            menu.SetCheckedItem(static_cast<unsigned long>(effectIndex + 1), 1, kAllEntries);
            UpdateEffectImage();
            vx::ShowStatusText(dialog, menu.Title());
            timer.DelayTicks(15);
        }
        return result;
    }
    // A step moves backward with Shift and forward without.
    effectIndex = vx::EffectSelection(effectIndex, CPDUtils::ShiftDown() ? -1 : 0, EffectCount());
    const unsigned long entry = static_cast<unsigned long>(effectIndex + 1);
    menu.SetCheckedItem(entry, 1, kAllEntries);
    UpdateEffectImage();
    menu.SetLastItemIndexSelected(entry);
    menu.SetTitleToItem(effectIndex);
    vx::ShowStatusText(dialog, menu.Title());
    // No BeginTrack and EndTrack here; the pressed flag alone brackets sending the values.
    status |= kStatusPressed;
    vx::SendTrackValues(this, effectIndex, static_cast<long>(entry), menu.LastMenuSelected(),
                        menu.IsChecked(entry) ? 1 : 0);
    status &= ~kStatusPressed;
    return 1;
}

long CEffectItem::HandleUICFBeginTrack(const CAppl::CReceiverData* data, const CUIData* ui) {
    if (!FromLayer(dialog, ui) || ui->type != kButn || ui->identity != property.identity) return 0;
    return HandleMouseDown(data, C2iVector(location.left + 1, location.top + 1));
}
