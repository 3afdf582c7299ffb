/*
 * Paints dialog items from up to four state pictures onto a shared dialog background image, and
 * shows them through a composite of the screen image blended with that background. The mxdlg
 * helpers copy an item-sized rectangle between item and dialog images by shifting the item's
 * logical origin and cutting the dialog image's active area, then put both back. Every redraw of
 * an item restores the saved background under it, saves it again, draws the current state's
 * picture when enabled, and presents the area. State changes wrap within the loaded pictures, and
 * each click sends the new state through Tracking.
 */
#include "CPaintedItem.h"

#include "app/dialogs/CDialog.h"
#include "foundation/CPDUtils.h"

namespace mxdlg {

namespace {

// Runs `work` with the dialog image's active area cut to `area`, and puts the area back.
template <typename F>
unsigned char WithArea(CImage* image, const CiRect& area, F work) {
    const CiRect old = image->ActiveArea();
    unsigned char ok = 0;
    // The work runs only when the area could be set, but the old area is put back either way, so a
    // failed cut never leaves the image narrowed.
    if (image->SetActiveArea(area)) ok = work();
    image->SetActiveArea(old);
    return ok;
}

}  // namespace

unsigned char CopyFromArea(CImage* itemImage, CImage* dialogImage, const CiRect& area) {
    if (!itemImage || !dialogImage) return 0;
    // Shifting the item's origin to the area's top-left makes the dialog's pixels in the area land
    // at the item's (0,0); the origin is reset afterwards for later users of the item image.
    itemImage->SetLogicalOrigin(area.TopLeft());
    const unsigned char ok = WithArea(dialogImage, area, [&] { return itemImage->CopyIVs(dialogImage); });
    itemImage->ResetLogicalOrigin();
    return ok;
}

// The reverse of CopyFromArea: writes the item image into the dialog image's area; 0 when either
// image is missing or the area cannot be set.
unsigned char CopyToArea(CImage* dialogImage, CImage* itemImage, const CiRect& area) {
    if (!itemImage || !dialogImage) return 0;
    itemImage->SetLogicalOrigin(area.TopLeft());
    const unsigned char ok = WithArea(dialogImage, area, [&] { return dialogImage->CopyIVs(itemImage); });
    itemImage->ResetLogicalOrigin();
    return ok;
}

void Present(CImage* composite, CImage* screen, CImage* background, void* dc, const CiRect& area) {
    if (!composite || !screen || !background) return;
    WithArea(composite, area, [&] {
        // The composite is rebuilt from the screen image and then blended with the background; a
        // failed copy or blend skips the blit, and with no device context the composite is
        // refreshed but nothing is drawn.
        if (!composite->CopyIVs(screen) || !composite->BlendIVs(background)) return static_cast<unsigned char>(0);
        if (dc) composite->Blit(dc, area);
        return static_cast<unsigned char>(1);
    });
}

CPreviewImage* MakePicture(CSpoolEnv* env, const CiRect& area, long id, unsigned long tint) {
    CPreviewImage* p = new CPreviewImage(env, static_cast<unsigned long>(area.Width()),
                                         static_cast<unsigned long>(area.Height()), id, 0, CPaintedItem::kImagePriority);
    // A picture that fails to build is deleted and returned as null, which the constructor turns
    // into an invalid item.
    if (p && !p->IsValid()) {
        delete p;
        return nullptr;
    }
    if (p && tint) p->TintIVs(CImVector(tint));
    return p;
}

}  // namespace mxdlg

// --- the painted item ----------------------------------------------------------------------------

CPaintedItem::CPaintedItem(const CDialogItemInit& init, SItemProperty* prop)
    : CDialogItem(init, prop), background(nullptr), screen(nullptr), composite(nullptr), savedBackground(nullptr),
      currentPicture(nullptr), pictures(), pressTimer(), state(0), highestState(0) {
    CSpoolEnv* env = dialog ? dialog->GetSpoolEnv() : nullptr;
    savedBackground = mxdlg::MakePicture(env, location, 0, 0);
    if (!savedBackground) valid = 0;
    // The loop stops at the first failed picture, and highestState ends at the last slot that
    // loaded, so a zero id leaves a gap inside the range: ids in slots 0 and 2 give highestState 2
    // with pictures[1] null.
    for (long k = 0; valid && k < 4; ++k) {
        if (property.value[k] == 0) continue;
        pictures[k] = mxdlg::MakePicture(env, location, property.value[k],
                                         k == 0 ? static_cast<unsigned long>(property.value[4]) : 0);
        if (!pictures[k])
            valid = 0;
        else
            highestState = k;
    }
    currentPicture = pictures[0];
}

CPaintedItem::~CPaintedItem() {
    delete savedBackground;
    for (CPreviewImage* p : pictures) delete p;
}

bool CPaintedItem::DialogShown() const {
    return dialog && dialog->DestWindow() && IsWindowVisible(static_cast<HWND>(dialog->DestWindow()));
}

void* CPaintedItem::Dest() const { return dialog ? dialog->DrawingDest() : nullptr; }

void CPaintedItem::SaveBackground() { mxdlg::CopyFromArea(savedBackground, background, location); }
void CPaintedItem::RestoreBackground() { mxdlg::CopyToArea(background, savedBackground, location); }

void CPaintedItem::DrawState() {
    if (!background || !currentPicture) return;
    const CiRect old = background->ActiveArea();
    if (background->SetActiveArea(location)) {
        // The picture's origin moves to the item's top-left so its (0,0) lines up with the drawing
        // area.
        currentPicture->SetLogicalOrigin(location.TopLeft());
        if (HasProperty(kAlphaOver))
            CompositeOver(background, currentPicture);
        else
            background->CopyIVsRGB(currentPicture);
        currentPicture->ResetLogicalOrigin();
    }
    background->SetActiveArea(old);
}

void CPaintedItem::Present(void* destination, const CiRect& area) {
    mxdlg::Present(composite, screen, background, destination, area);
}

unsigned char CPaintedItem::CompositeOver(CImage* target, CImage* picture) {
    if (!target || !picture) return 0;
    CiRect rt, rp;
    // No overlap between the two images counts as success with nothing drawn.
    if (!CImage::SetupAreas(rt, target, rp, picture)) return 1;
    CImage::CImNavigator t(target, 1, &rt);
    CImage::CImNavigator p(picture, 0, &rp);
    if (!t.IsValid() || !p.IsValid()) return 0;
    const unsigned long w = static_cast<unsigned long>(rt.Width()), h = static_cast<unsigned long>(rt.Height());
    for (unsigned long y = 0; y < h; ++y) {
        CImVector* d = t.AtAbs(0, y);
        const CImVector* s = p.AtAbs(0, y);
        for (unsigned long x = 0; x < w; ++x) {
            const unsigned long sv = s[x].Get(), dv = d[x].Get();
            const long a = CImVector::A_(sv);
            // Fully transparent source pixels leave the target as it is; fully opaque ones replace
            // it outright.
            if (a == 0) continue;
            unsigned long out;
            if (a == 255) {
                out = sv;
            } else {
                const long tr = CImVector::R_(dv), tg = CImVector::G_(dv), tb = CImVector::B_(dv);
                // Each channel moves from target toward source by alpha/256, e.g. a = 128, target
                // 0, source 200 gives 0 + (128 * 200 >> 8) = 100, while the target's alpha is
                // kept.
                const long r = tr + ((a * (CImVector::R_(sv) - tr)) >> 8);
                const long g = tg + ((a * (CImVector::G_(sv) - tg)) >> 8);
                const long b = tb + ((a * (CImVector::B_(sv) - tb)) >> 8);
                out = CImVector::MakeARGB(CImVector::A_(dv), static_cast<unsigned long>(r),
                                          static_cast<unsigned long>(g), static_cast<unsigned long>(b));
            }
            // Where the source is more opaque than the target, the result becomes fully opaque.
            if (static_cast<unsigned long>(a) > CImVector::A_(dv)) out = (out & 0x00FFFFFFUL) | 0xFF000000UL;
            d[x] = out;
        }
    }
    return 1;
}

void CPaintedItem::SetState(long index) {
    // The index wraps: with highestState 2, stepping from 2 to 3 gives 0 and from 0 to -1 gives 2.
    if (index > highestState) index = 0;
    if (index < 0) index = highestState;
    state = index;
    // A state without a picture keeps the picture already current.
    if (pictures[state]) currentPicture = pictures[state];
    // Restoring first keeps the previous state's picture from showing under a partly transparent
    // new one.
    RestoreBackground();
    SaveBackground();
    if (enabled) DrawState();
    if (DialogShown()) Present(Dest(), location);
}

void CPaintedItem::SetStateRange(long highest, unsigned char redraw) {
    // The range is cut to the pictures that exist: 3 with no pictures[3] becomes 2, and with no
    // pictures[2] either, 1.
    if (highest > 2 && !pictures[3]) highest = 2;
    if (highest > 1 && !pictures[2]) highest = 1;
    highestState = highest;
    // Redrawing through SetState also wraps a state above the new highest back to 0.
    if (enabled && redraw) SetState(state);
}

void CPaintedItem::SetEnabled(unsigned char on) {
    on = on ? 1 : 0;
    if (on == enabled) return;
    enabled = on;
    RestoreBackground();
    SaveBackground();
    if (enabled) DrawState();
    if (DialogShown())
        Present(Dest(), location);
    else if (composite && screen && background)
        Present(nullptr, location);
}

void CPaintedItem::UpdatePressed(void*) {
    RestoreBackground();
    SaveBackground();
    // A pressed item shows the bare background instead of its state picture.
    if (!(status & kStatusPressed)) DrawState();
    Present(Dest(), location);
}

unsigned char CPaintedItem::PictureMask(const C2iVector& p) const {
    if (!currentPicture) return 0;
    // The point is read one pixel up and left of the press and clamped at the item's edge: with
    // location.left 10, x 10 gives -1, then 0.
    long x = p.x - location.left - 1, y = p.y - location.top - 1;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    const CiRect area = currentPicture->ActiveArea();
    if (x >= area.Width() || y >= area.Height()) return 0;
    CImage::CImNavigator n(currentPicture, 0);
    if (!n.IsValid()) return 0;
    // Only nearly opaque pixels, alpha above 250, count as inside the picture.
    return n.AtAbs(static_cast<unsigned long>(x), static_cast<unsigned long>(y))->A_() > 250 ? 1 : 0;
}

void CPaintedItem::ShowStatus() {
    // Only items with live status that are enabled update the status line; the text starts empty
    // for ModifyStatusString to fill.
    if (!HasProperty(kLiveStatus) || !enabled || !dialog) return;
    char line[vx::kStatusLineBytes];
    line[0] = 0;
    ModifyStatusString(line);
    dialog->UpdateStatusItem(line);
}

void CPaintedItem::SendValues(long a, long b, long c, long d) {
    CUITrackInfo info(6, a, b, c, d, nullptr);
    Tracking(info);
}

long CPaintedItem::StepPress(const CAppl::CReceiverData* data, const C2iVector& point) {
    long result = 1;
    bool click = false;
    if (HasProperty(kClickAtOnce)) {
        click = true;
        if (HasProperty(kQuickClickOnly)) {
            // A press held longer is no click: the stepper's popup beneath gets it.
            pressTimer.RememberTicks();
            // Busy-waits on the button; releasing within kClickTicks keeps the click.
            while (CPDUtils::IsButtonDown()) {
                if (pressTimer.DeltaTicks() > kClickTicks) {
                    click = false;
                    result = 0;
                    break;
                }
            }
        }
    } else {
        // The button shows the bare background while it is pressed.
        RestoreBackground();
        SaveBackground();
        Present(Dest(), location);
        // The click counts only when the button is released over the item.
        click = TrackItem(data, point, property.flags, nullptr) != 0;
    }
    if (click) {
        // Shift steps backward, so from state 0 with highestState 2 it goes to 2, otherwise to 1.
        SetState(CPDUtils::ShiftDown() ? state - 1 : state + 1);
        SendValues(state, 0, 0, 0);
    }
    // 0 only when a quick-click-only press was held too long, 1 otherwise.
    return result;
}
