#include "CArmDialItem.h"

#include "app/dialogs/CDialog.h"
#include "foundation/CPDUtils.h"

#include <cmath>
#include <cstring>

namespace mxdlg {

namespace {

// Runs `work` with the dialog image's active area cut to `area`, and puts the area back.
template <typename F>
unsigned char WithArea(CImage* image, const CiRect& area, F work) {
    const CiRect old = image->ActiveArea();
    unsigned char ok = 0;
    if (image->SetActiveArea(area)) ok = work();
    image->SetActiveArea(old);
    return ok;
}

}  // namespace

unsigned char CopyFromArea(CImage* itemImage, CImage* dialogImage, const CiRect& area) {
    if (!itemImage || !dialogImage) return 0;
    itemImage->SetLogicalOrigin(area.TopLeft());
    const unsigned char ok = WithArea(dialogImage, area, [&] { return itemImage->CopyIVs(dialogImage); });
    itemImage->ResetLogicalOrigin();
    return ok;
}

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
        if (!composite->CopyIVs(screen) || !composite->BlendIVs(background)) return static_cast<unsigned char>(0);
        if (dc) composite->Blit(dc, area);
        return static_cast<unsigned char>(1);
    });
}

CPreviewImage* MakePicture(CSpoolEnv* env, const CiRect& area, long id, unsigned long tint) {
    CPreviewImage* p = new CPreviewImage(env, static_cast<unsigned long>(area.Width()),
                                         static_cast<unsigned long>(area.Height()), id, 0, CArmDialItem::kImagePriority);
    if (p && !p->IsValid()) {
        delete p;
        return nullptr;
    }
    if (p && tint) p->TintIVs(CImVector(tint));
    return p;
}

}  // namespace mxdlg

// --- construction --------------------------------------------------------------------------------

CArmDialItem::CArmDialItem(const CDialogItemInit& init, SItemProperty* prop)
    : CDialogItem(init, prop), background(nullptr), screen(nullptr), composite(nullptr), savedBackground(nullptr),
      restBackground(nullptr), currentPicture(nullptr), pictures(), linked(), pressTimer(), value(0), state(0),
      highestState(0) {
    CSpoolEnv* env = dialog ? dialog->GetSpoolEnv() : nullptr;
    const unsigned long w = static_cast<unsigned long>(location.Width());
    const unsigned long h = static_cast<unsigned long>(location.Height());
    savedBackground = new CPreviewImage(env, w, h, 0, 0, kImagePriority);
    if (!savedBackground || !savedBackground->IsValid()) valid = 0;
    if (valid && Dialled()) {
        restBackground = new CPreviewImage(env, w, h, 0, 0, kImagePriority);
        if (!restBackground || !restBackground->IsValid()) valid = 0;
    }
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
    PlaceHandle();
}

CArmDialItem::~CArmDialItem() {
    delete savedBackground;
    delete restBackground;
    for (CPreviewImage* p : pictures) delete p;
}

bool CArmDialItem::Dialled() const { return Mode() == vx::FourCC("arcs") || Mode() == vx::FourCC("rdil"); }

bool CArmDialItem::DialogShown() const {
    return dialog && dialog->DestWindow() && IsWindowVisible(static_cast<HWND>(dialog->DestWindow()));
}

void* CArmDialItem::Dest() const { return dialog ? dialog->DrawingDest() : nullptr; }

// --- placing and drawing -------------------------------------------------------------------------

CiRect CArmDialItem::HandleRect() const {
    const long R = property.value[6];
    const long cx = static_cast<long>(static_cast<unsigned long>(property.value[7]) >> 16);
    const long cy = static_cast<short>(property.value[7] & 0xFFFF);
    long x = 0, y = 0;
    if (Mode() == vx::FourCC("arcs")) {
        const double a = property.value[8] * 0.017453292 * value;
        x = static_cast<long>(-R * std::sin(a)) + cx;
        y = static_cast<long>(R * std::cos(a)) + cy;
    } else {
        const double a = value * 3.14159265358979323846;
        x = static_cast<long>(R * std::sin(a)) + cx;
        y = static_cast<long>(-R * std::cos(a)) + cy;
    }
    const long w = location.Width(), h = location.Height();
    return CiRect(y - (h >> 1), x - (w >> 1), y - (h >> 1) + h, x - (w >> 1) + w);
}

void CArmDialItem::PlaceHandle() {
    if (!Dialled()) return;
    location = HandleRect();
    hiliteArea = location;
}

void CArmDialItem::SaveBackground() { mxdlg::CopyFromArea(savedBackground, background, location); }
void CArmDialItem::RestoreBackground() { mxdlg::CopyToArea(background, savedBackground, location); }

void CArmDialItem::DrawState() {
    if (!background || !currentPicture) return;
    const CiRect old = background->ActiveArea();
    if (background->SetActiveArea(location)) {
        currentPicture->SetLogicalOrigin(location.TopLeft());
        if (HasProperty(kAlphaOver))
            CompositeOver(background, currentPicture);
        else
            background->CopyIVsRGB(currentPicture);
        currentPicture->ResetLogicalOrigin();
    }
    background->SetActiveArea(old);
}

void CArmDialItem::Present(void* destination, const CiRect& area) {
    mxdlg::Present(composite, screen, background, destination, area);
}

unsigned char CArmDialItem::CompositeOver(CImage* target, CImage* picture) {
    if (!target || !picture) return 0;
    CiRect rt, rp;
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
            if (a == 0) continue;
            unsigned long out;
            if (a == 255) {
                out = sv;
            } else {
                const long tr = CImVector::R_(dv), tg = CImVector::G_(dv), tb = CImVector::B_(dv);
                const long r = tr + ((a * (CImVector::R_(sv) - tr)) >> 8);
                const long g = tg + ((a * (CImVector::G_(sv) - tg)) >> 8);
                const long b = tb + ((a * (CImVector::B_(sv) - tb)) >> 8);
                out = CImVector::MakeARGB(CImVector::A_(dv), static_cast<unsigned long>(r),
                                          static_cast<unsigned long>(g), static_cast<unsigned long>(b));
            }
            if (static_cast<unsigned long>(a) > CImVector::A_(dv)) out = (out & 0x00FFFFFFUL) | 0xFF000000UL;
            d[x] = out;
        }
    }
    return 1;
}

void CArmDialItem::SetState(long index) {
    if (index > highestState) index = 0;
    if (index < 0) index = highestState;
    state = index;
    if (pictures[state]) currentPicture = pictures[state];
    RestoreBackground();
    SaveBackground();
    if (enabled) DrawState();
    if (DialogShown()) Present(Dest(), location);
}

void CArmDialItem::SetStateRange(long highest, unsigned char redraw) {
    if (highest > 2 && !pictures[3]) highest = 2;
    if (highest > 1 && !pictures[2]) highest = 1;
    highestState = highest;
    if (enabled && redraw) SetState(state);
}

void CArmDialItem::SetEnabled(unsigned char on) {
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

void CArmDialItem::SetValue(float v) {
    value = v;
    PlaceHandle();
    SaveBackground();
    if (restBackground && savedBackground) restBackground->CopyIVs(savedBackground);
    DrawState();
    if (DialogShown()) Present(Dest(), location);
}

long CArmDialItem::HandleUpdate(void*) {
    if (!CPDUtils::IsButtonDown()) return 1;
    RestoreBackground();
    SaveBackground();
    if (!(status & kStatusPressed)) DrawState();
    Present(Dest(), location);
    return 1;
}

unsigned char CArmDialItem::TrackMask(const C2iVector& p) {
    if (!currentPicture) return 0;
    long x = p.x - location.left - 1, y = p.y - location.top - 1;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    const CiRect area = currentPicture->ActiveArea();
    if (x >= area.Width() || y >= area.Height()) return 0;
    CImage::CImNavigator n(currentPicture, 0);
    if (!n.IsValid()) return 0;
    return n.AtAbs(static_cast<unsigned long>(x), static_cast<unsigned long>(y))->A_() > 250 ? 1 : 0;
}

unsigned char CArmDialItem::ModifyStatusString(char* buffer) {
    if (!buffer) return 1;
    if (!enabled) {
        buffer[0] = 0;
        return 1;
    }
    if (Mode() == vx::FourCC("arcs")) {
        const vx::StatusArg a = vx::NumberArg(static_cast<long>(value * 100.1f));
        vx::FormatStatus(buffer, vx::kStatusLineBytes, statusText, &a, 1);
    } else if (Mode() == vx::FourCC("rdil")) {
        long d = static_cast<long>(value * 180);
        if (d < 0) d += 360;
        const vx::StatusArg a = vx::NumberArg(d);
        vx::FormatStatus(buffer, vx::kStatusLineBytes, statusText, &a, 1);
    } else {
        vx::FormatStatus(buffer, vx::kStatusLineBytes, statusText, nullptr, 0);
    }
    return 1;
}

void CArmDialItem::ShowStatus() {
    if (!HasProperty(kLiveStatus) || !dialog) return;
    char line[vx::kStatusLineBytes];
    line[0] = 0;
    ModifyStatusString(line);
    dialog->UpdateStatusItem(line);
}

void CArmDialItem::SendValue(long a, long b) {
    CUITrackInfo info(6, a, b, 0, 0, nullptr);
    Tracking(info);
}

// --- the press -----------------------------------------------------------------------------------

long CArmDialItem::HandleMouseDown(const CAppl::CReceiverData* data, const C2iVector& point) {
    if (!Inside(location, point) || !enabled) return 0;
    long result = 1;
    BeginTrack();
    if (Dialled()) {
        // Lift the handle (and any dial whose handle overlaps it) off the background.
        mxdlg::CopyToArea(background, restBackground, location);
        for (CArmDialItem* d : linked)
            if (d && d->enabled) mxdlg::CopyToArea(d->background, d->restBackground, d->location);
        if (savedBackground && restBackground) savedBackground->CopyIVs(restBackground);
        DrawState();
        Present(Dest(), location);
        TrackHandle();
        RestoreBackground();
        Present(Dest(), location);
        mxdlg::CopyFromArea(restBackground, composite, location);
        if (savedBackground && restBackground) savedBackground->CopyIVs(restBackground);
        DrawState();
        Present(Dest(), location);
        for (CArmDialItem* d : linked) {
            if (!d || !d->enabled) continue;
            d->SaveBackground();
            d->DrawState();
            d->Present(d->Dest(), d->location);
        }
    } else {
        bool click = false;
        if (HasProperty(kClickAtOnce)) {
            click = true;
            if (HasProperty(kQuickClickOnly)) {
                pressTimer.RememberTicks();
                while (CPDUtils::IsButtonDown()) {
                    if (pressTimer.DeltaTicks() > kClickTicks) {
                        click = false;
                        result = 0;
                        break;
                    }
                }
            }
        } else {
            RestoreBackground();
            SaveBackground();
            Present(Dest(), location);
            click = TrackItem(data, point, property.flags, nullptr) != 0;
        }
        if (click) {
            SetState(CPDUtils::ShiftDown() ? state - 1 : state + 1);
            SendValue(state, 0);
        }
    }
    EndTrack();
    return result;
}

long CArmDialItem::TrackHandle() {
    const long R = property.value[6];
    const long cx = static_cast<long>(static_cast<unsigned long>(property.value[7]) >> 16);
    const long cy = static_cast<short>(property.value[7] & 0xFFFF);
    const HWND window = dialog ? static_cast<HWND>(dialog->DestWindow()) : nullptr;
    const bool arc = Mode() == vx::FourCC("arcs");
    CiRect square(cy - R, cx - R, cy + R, cx + R);
    CPDUtils::ToGlobal(square, window);
    C2iVector p = location.Center();
    CPDUtils::ToGlobal(p, window);
    if (arc) CPDUtils::SetCursorState(CPDUtils::kCursorHide);
    CPDUtils::SetGlobalMouse(p.x, p.y, 0);
    long result = 0;
    // Only a change from the value the drag started with is reported.
    long lastSent = arc ? static_cast<long>(value * 1000) : static_cast<long>(value * 180);
    if (arc && lastSent == 0) lastSent = 1;
    if (!arc && lastSent < 0) lastSent += 360;
    C2iVector q;
    CPDUtils::GetGlobalMouse(q);
    while (CPDUtils::IsButtonDown()) {
        if (q.x != p.x || q.y != p.y) {
            result = 1;
            if (arc) {
                value += static_cast<float>(((p.x - q.x) + (p.y - q.y)) * 0.0025);
                if (value < 0) value = 0;
                if (value > 1) value = 1;
            } else {
                value = (CPDUtils::PtToAngle(square, q) - 90) / 180;
                p = q;
            }
            const CiRect old = location;
            RestoreBackground();
            location = HandleRect();
            hiliteArea = location;
            SaveBackground();
            DrawState();
            const CiRect meet = CiRect::Intersection(old, location);
            if (meet.top < meet.bottom && meet.left < meet.right) {
                Present(Dest(), CiRect::Union(old, location));
            } else {
                Present(Dest(), old);
                Present(Dest(), location);
            }
            long c;
            if (arc) {
                CPDUtils::SetGlobalMouse(p.x, p.y, 0);
                c = static_cast<long>(value * 1000);
                if (c == 0) c = 1;
            } else {
                c = static_cast<long>(value * 180);
                if (c < 0) c += 360;
            }
            if (c != lastSent) {
                lastSent = c;
                SendValue(c, c);
                ShowStatus();
            }
        }
        CPDUtils::GetGlobalMouse(q);
    }
    if (arc) {
        C2iVector centre = location.Center();
        CPDUtils::ToGlobal(centre, window);
        CPDUtils::SetGlobalMouse(centre.x, centre.y, 0);
        CPDUtils::SetCursorState(CPDUtils::kCursorShow);
    }
    return result;
}
