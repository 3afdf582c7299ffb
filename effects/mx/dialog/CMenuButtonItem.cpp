/*
 * Draws a picture button by tinting its base picture for the current state and blending it into
 * the shared background at the item's place; a state already drawn is not drawn again.
 */
#include "CMenuButtonItem.h"

// ownProperty is a copy of the property record; drawn starts at 'norm', so a first request for
// 'norm' draws nothing.
CMenuButtonItem::CMenuButtonItem(const CDialogItemInit& init, SItemProperty* prop)
    : CDialogItem(init, prop), ownProperty(property), drawn(vx::FourCC("norm")), background(nullptr), base(nullptr),
      working(nullptr) {}

CMenuButtonItem::~CMenuButtonItem() {}

long CMenuButtonItem::HandleUpdate(void* destination) {
    // Pressed takes precedence over hot; a status that is neither 0, pressed nor exactly hot draws
    // nothing.
    if (status == 0)
        DrawAs(destination, vx::FourCC("norm"));
    else if (status & kStatusPressed)
        DrawAs(destination, vx::FourCC("selc"));
    else if (status == kStatusHot)
        DrawAs(destination, vx::FourCC("hilt"));
    return 1;
}

unsigned char CMenuButtonItem::TrackMask(const C2iVector& p) {
    if (!base) return 0;
    // Coordinates are item-relative, one pixel up and left and clamped at 0; only an alpha above
    // 250 counts as part of the button.
    long x = p.x - location.left - 1, y = p.y - location.top - 1;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    const CiRect area = base->ActiveArea();
    if (x >= area.Width() || y >= area.Height()) return 0;
    CImage::CImNavigator n(base, 0);
    if (!n.IsValid()) return 0;
    return n.AtAbs(static_cast<unsigned long>(x), static_cast<unsigned long>(y))->A_() > 250 ? 1 : 0;
}

void CMenuButtonItem::DrawAs(void* destination, unsigned long state) {
    if (state == drawn || !background || !base || !working) return;
    working->CopyIVs(base);
    long tint = 0;
    if (state == vx::FourCC("hilt"))
        tint = ownProperty.value[1];
    else if (state == vx::FourCC("selc"))
        tint = ownProperty.value[2];
    else if (state == vx::FourCC("norm"))
        tint = ownProperty.value[0];
    // A 'norm' tint of 0 leaves the base untinted, while the other states are tinted even when
    // their value is 0.
    if (tint || state != vx::FourCC("norm")) working->TintIVs(CImVector(static_cast<unsigned long>(tint)));
    drawn = state;
    const CiRect old = background->ActiveArea();
    // The background is cut to the item while blending, and its previous area is restored whether
    // or not the cut succeeded.
    if (background->SetActiveArea(location)) {
        working->SetLogicalOrigin(location.TopLeft());
        background->BlendIVs(working);
        working->ResetLogicalOrigin();
        if (destination) background->Blit(destination, location);
    }
    background->SetActiveArea(old);
}
