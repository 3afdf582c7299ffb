/*
 * Keeps a rotation in whole degrees and a picture the size of the item, and redraws that picture
 * whenever the rotation or the enabled state changes; HandleUpdate only blits it at the item's
 * top-left. A press picks one of three paths: continuous turning while the Command key is down, a
 * single step when the hysteresis check returns 1, or the base item's handling. Tracking turns a
 * pointer position back into degrees. previousRotation is shared by HandleMouseDown and Tracking,
 * so each press resets it before the first Tracking call reads it.
 */
#include "CRotationItem.h"

#include "app/dialogs/CDialog.h"
#include "app/dialogs/VxItemSupport.h"
#include "app/dialogs/VxValueItems.h"
#include "foundation/CPDUtils.h"

#include <vector>

namespace {

const unsigned long kButn = vx::FourCC("butn");
const long kImagePriority = 0x3FFFFFEF;
// Any value above 360 marks a fresh press. On the first Tracking call previousRotation becomes the
// new angle itself, so the change sent is 0 + 360 = 360.
const long kNoPrevious = 1000;

// Null when the init has no dialog; the image gets that null environment.
CSpoolEnv* EnvOf(const CDialogItemInit& init) { return init.dialog ? init.dialog->GetSpoolEnv() : nullptr; }

}  // namespace

CRotationItem::CRotationItem(const CDialogItemInit& init, SItemProperty* prop)
    : CDialogItem(init, prop), rotation(0), previousRotation(kNoPrevious),
      beam(EnvOf(init), static_cast<unsigned long>(init.rect.Width()), static_cast<unsigned long>(init.rect.Height()),
           0, 0, kImagePriority) {
    // The first beam is drawn at angle 0 only when both the item and the image are usable, and the
    // item then counts as valid only if the image is too.
    if (valid && beam.IsValid()) DrawArrowAtAngle(&beam, 0.0f);
    valid = valid && beam.IsValid() ? 1 : 0;
}

CRotationItem::~CRotationItem() {}

long CRotationItem::HandleUpdate(void*) {
    if (dialog && dialog->DrawingDest()) beam.Blit(dialog->DrawingDest(), C2iVector(location.left, location.top));
    return 1;
}

unsigned char CRotationItem::ModifyStatusString(char* buffer) {
    if (!buffer) return 1;
    if (!enabled) {
        buffer[0] = ' ';
        buffer[1] = 0;
        return 1;
    }
    const vx::StatusArg arg = vx::NumberArg(rotation);
    vx::FormatStatus(buffer, vx::kStatusLineBytes, statusText, &arg, 1);
    return 1;
}

void CRotationItem::SetRotation(long r) {
    // For example, -5 becomes 0 and 400 becomes 360.
    rotation = r < 0 ? 0 : (r > 360 ? 360 : r);
    DrawArrowAtAngle(&beam, vx::RotationToAngle(rotation));
    Redraw();
}

void CRotationItem::EnableItem(unsigned char on) {
    enabled = on ? 1 : 0;
    DrawArrowAtAngle(&beam, vx::RotationToAngle(rotation));
    Redraw();
}

unsigned char CRotationItem::DrawArrow(CImage* image, const C2iVector& point, float& angle, unsigned char snap) {
    if (!image) return 0;
    const CiRect area = image->ActiveArea();
    // The centre is the integer midpoint; an area from 0 to 33 gives 16.
    const long cx = (area.left + area.right) >> 1, cy = (area.top + area.bottom) >> 1;
    // Screen y grows downward, so it is flipped to make the angle counter-clockwise with up as
    // positive.
    angle = vx::PointAngle(point.x - cx, cy - point.y);
    if (snap) angle = vx::SnapAngle(angle);
    return DrawArrowAtAngle(image, angle);
}

unsigned char CRotationItem::DrawArrowAtAngle(CImage* image, float angle) {
    if (!image) return 0;
    if (!enabled) {
        // A disabled item is one flat grey, with no beam.
        image->SetIVsRGB(static_cast<long>(0xFF535353UL));
        return 1;
    }
    const CiRect area = image->ActiveArea();
    const long w = area.Width(), h = area.Height();
    if (w <= 0 || h <= 0) return 0;
    CImage::CImNavigator nav(image, 1);
    if (!nav.B_()) return 0;
    // One grey per pixel in row order, read back at y * w + x. The factor 0x010101 copies the grey
    // into all three channels: 0x80 gives 0xFF808080.
    std::vector<unsigned char> greys(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    vx::BeamGreys(angle, w, h, greys.data());
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x)
            *nav.AtAbs(static_cast<unsigned long>(x), static_cast<unsigned long>(y)) =
                CImVector(0xFF000000UL + greys[static_cast<std::size_t>(y * w + x)] * 0x010101UL);
    return 1;
}

void CRotationItem::Turn(long step) {
    rotation += step;
    // The value wraps to 0 only on reaching 360, so 358 + 2 gives 0.
    if (rotation >= 360) rotation = 0;
    DrawArrowAtAngle(&beam, vx::RotationToAngle(rotation));
    Redraw();
    if (HasProperty(kLiveStatus)) vx::ShowItemStatus(this);
}

long CRotationItem::HandleMouseDown(const CAppl::CReceiverData* data, const C2iVector& point) {
    if (!enabled || !Inside(location, point)) return 0;
    previousRotation = kNoPrevious;
    C2iVector pressScreen;
    CPDUtils::GetGlobalMouse(pressScreen);
    const long h = CPDUtils::MouseHysteresis(4, CPDUtils::GetDblClickTicks(), nullptr);
    if (CPDUtils::CommandDown()) {
        const long step = CPDUtils::ShiftDown() ? 10 : 2;
        BeginTrack();
        // Each pass turns by one step and sends a change of 1, for as long as the button stays
        // down.
        while (CPDUtils::IsButtonDown()) {
            Turn(step);
            vx::SendTrackValues(this, rotation, 1);
        }
        EndTrack();
        return 1;
    }
    if (h == 1) {
        Turn(CPDUtils::ShiftDown() ? 5 : 1);
        BeginTrack();
        vx::SendTrackValues(this, rotation, 1);
        EndTrack();
        return 1;
    }
    // Other presses go to the base item. Afterwards the item redraws, the pointer goes back to
    // where it was pressed unless the preference forbids warping, and the cursor is shown.
    const long result = CDialogItem::HandleMouseDown(data, point);
    Redraw();
    if (!GlobalPrefsNoWarp()) CPDUtils::SetGlobalMouse(pressScreen.x, pressScreen.y, 0);
    CPDUtils::SetCursorState(CPDUtils::kCursorShow);
    return result;
}

long CRotationItem::Tracking(const C2iVector& point, const C2iVector& delta) {
    if (delta.x == 0 && delta.y == 0) return 0;
    float angle = 0.0f;
    DrawArrow(&beam, C2iVector(point.x - location.left, point.y - location.top), angle, CPDUtils::ShiftDown());
    const long deg = vx::AngleToRotation(angle);
    // On a fresh press this takes the new angle, and otherwise the rotation from before this move.
    // From 90 to 100 the change sent is 90 - 100 + 360 = 350.
    previousRotation = previousRotation > 360 ? deg : rotation;
    rotation = deg;
    Redraw();
    if (HasProperty(kLiveStatus)) vx::ShowItemStatus(this);
    vx::SendTrackValues(this, rotation, previousRotation - rotation + 360);
    return 0;
}

long CRotationItem::HandleUICFBeginTrack(const CAppl::CReceiverData* data, const CUIData* ui) {
    if (!ui || !dialog || !dialog->Layer() || static_cast<unsigned long>(ui->layerId) != dialog->Layer()->LayerID())
        return 0;
    if (ui->type != kButn || ui->identity != property.identity) return 0;
    // The press point lies one pixel inside the item, so the Inside test in HandleMouseDown
    // passes.
    return HandleMouseDown(data, C2iVector(location.left + 1, location.top + 1));
}
