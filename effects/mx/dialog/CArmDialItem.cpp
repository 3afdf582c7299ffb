/*
 * Draws and tracks a painted control in one of three modes read from the property record: an arc
 * slider ('arcs'), a direction dial ('rdil') and, for any other mode, a stepped picture press. In
 * the two dial modes the item rectangle travels with the handle. HandleRect turns the value,
 * radius and centre into a rectangle, and PlaceHandle applies it. restBackground keeps what lies
 * under the handle at rest, so a drag can lift the handle off and lay it back. A press runs
 * TrackHandle, which polls the mouse until release, redraws the handle on each move and sends the
 * value only when its integer form changes. Linked dials are redrawn afterwards.
 */
#include "CArmDialItem.h"

#include "app/dialogs/CDialog.h"
#include "foundation/CPDUtils.h"

#include <cmath>

CArmDialItem::CArmDialItem(const CDialogItemInit& init, SItemProperty* prop)
    : CPaintedItem(init, prop), restBackground(nullptr), linked(), value(0) {
    // Only the dial modes need a resting background; failing to make one marks the whole item
    // invalid.
    if (valid && Dialled()) {
        restBackground = mxdlg::MakePicture(dialog ? dialog->GetSpoolEnv() : nullptr, location, 0, 0);
        if (!restBackground) valid = 0;
    }
    // Runs for every item; in non-dial modes PlaceHandle returns at once and the location stays as
    // loaded.
    PlaceHandle();
}

CArmDialItem::~CArmDialItem() { delete restBackground; }

bool CArmDialItem::Dialled() const { return Mode() == vx::FourCC("arcs") || Mode() == vx::FourCC("rdil"); }

CiRect CArmDialItem::HandleRect() const {
    // The radius comes from value[6]; value[7] packs the centre, with x in the high 16 bits and y
    // as a signed low half.
    const long R = property.value[6];
    const long cx = static_cast<long>(static_cast<unsigned long>(property.value[7]) >> 16);
    const long cy = static_cast<short>(property.value[7] & 0xFFFF);
    long x = 0, y = 0;
    // 'arcs' sweeps value[8] degrees as value runs 0 to 1, starting R below the centre: value 0
    // gives (cx, cy + R), and with a span of 90 value 1 gives (cx - R, cy).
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
    // Keeps the item's width and height and centres it on (x, y); the arguments are top, left,
    // bottom, right.
    return CiRect(y - (h >> 1), x - (w >> 1), y - (h >> 1) + h, x - (w >> 1) + w);
}

void CArmDialItem::PlaceHandle() {
    if (!Dialled()) return;
    location = HandleRect();
    // The hit area follows the handle, so presses land only on the handle.
    hiliteArea = location;
}

void CArmDialItem::SetValue(float v) {
    value = v;
    PlaceHandle();
    // Saves what now lies under the handle and copies it into restBackground, so the resting
    // background matches the new place before the handle is drawn.
    SaveBackground();
    if (restBackground && savedBackground) restBackground->CopyIVs(savedBackground);
    DrawState();
    if (DialogShown()) Present(Dest(), location);
}

long CArmDialItem::HandleUpdate(void* destination) {
    // Repaints, with the pressed picture, only while the button is down; 1 is returned either way.
    if (CPDUtils::IsButtonDown()) UpdatePressed(destination);
    return 1;
}

unsigned char CArmDialItem::TrackMask(const C2iVector& p) { return PictureMask(p); }

unsigned char CArmDialItem::ModifyStatusString(char* buffer) {
    if (!buffer) return 1;
    if (!enabled) {
        buffer[0] = 0;
        return 1;
    }
    if (Mode() == vx::FourCC("arcs")) {
        // The status shows a percentage: value 0.5 gives 50 and value 1 gives 100.
        const vx::StatusArg a = vx::NumberArg(static_cast<long>(value * 100.1f));
        vx::FormatStatus(buffer, vx::kStatusLineBytes, statusText, &a, 1);
    } else if (Mode() == vx::FourCC("rdil")) {
        // Degrees clockwise from up; a negative value wraps, so -0.5 gives -90, shown as 270.
        long d = static_cast<long>(value * 180);
        if (d < 0) d += 360;
        const vx::StatusArg a = vx::NumberArg(d);
        vx::FormatStatus(buffer, vx::kStatusLineBytes, statusText, &a, 1);
    } else {
        vx::FormatStatus(buffer, vx::kStatusLineBytes, statusText, nullptr, 0);
    }
    return 1;
}

long CArmDialItem::HandleMouseDown(const CAppl::CReceiverData* data, const C2iVector& point) {
    if (!Inside(location, point) || !enabled) return 0;
    long result = 1;
    BeginTrack();
    if (Dialled()) {
        // Lift the handle (and any dial whose handle overlaps it) off the background.
        mxdlg::CopyToArea(background, restBackground, location);
        for (CArmDialItem* d : linked)
            if (d && d->enabled) mxdlg::CopyToArea(d->background, d->restBackground, d->location);
        // The saved background takes the resting one, so the handle is drawn over the face without
        // itself while it is tracked.
        if (savedBackground && restBackground) savedBackground->CopyIVs(restBackground);
        DrawState();
        Present(Dest(), location);
        TrackHandle();
        RestoreBackground();
        Present(Dest(), location);
        // After the drag, the composite under the handle's new place becomes its resting
        // background, and the handle is drawn on it.
        mxdlg::CopyFromArea(restBackground, composite, location);
        if (savedBackground && restBackground) savedBackground->CopyIVs(restBackground);
        DrawState();
        Present(Dest(), location);
        // A linked dial may overlap the old or new handle place, so each one saves its background
        // again and redraws itself.
        for (CArmDialItem* d : linked) {
            if (!d || !d->enabled) continue;
            d->SaveBackground();
            d->DrawState();
            d->Present(d->Dest(), d->location);
        }
    } else {
        // Modes other than the two dials treat the press as a stepped picture press.
        result = StepPress(data, point);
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
    // Square of side 2R around the centre, in screen coordinates, which PtToAngle measures
    // against.
    CiRect square(cy - R, cx - R, cy + R, cx + R);
    CPDUtils::ToGlobal(square, window);
    C2iVector p = location.Center();
    CPDUtils::ToGlobal(p, window);
    // The arc slider works on relative motion: the cursor is hidden and the mouse is held at the
    // handle's centre, so each move is measured from the same point.
    if (arc) CPDUtils::SetCursorState(CPDUtils::kCursorHide);
    CPDUtils::SetGlobalMouse(p.x, p.y, 0);
    long result = 0;
    // Only a change from the value the drag started with is reported.
    long lastSent = arc ? static_cast<long>(value * 1000) : static_cast<long>(value * 180);
    // Reported arc values run 1 to 1000, and 0 is raised to 1 to match the values sent during the
    // drag.
    if (arc && lastSent == 0) lastSent = 1;
    if (!arc && lastSent < 0) lastSent += 360;
    C2iVector q;
    CPDUtils::GetGlobalMouse(q);
    while (CPDUtils::IsButtonDown()) {
        if (q.x != p.x || q.y != p.y) {
            result = 1;
            if (arc) {
                // Moving left or up raises the value: a 40-pixel move left adds 40 * 0.0025 = 0.1,
                // and the result is clamped to 0..1.
                value += static_cast<float>(((p.x - q.x) + (p.y - q.y)) * 0.0025);
                if (value < 0) value = 0;
                if (value > 1) value = 1;
            } else {
                // The pointer's angle is shifted by 90 degrees and divided by 180 into half turns;
                // the dial follows the pointer directly, so p takes the new position.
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
            // Overlapping old and new rectangles are shown in one present of their union; separate
            // ones are shown one at a time.
            if (meet.top < meet.bottom && meet.left < meet.right) {
                Present(Dest(), CiRect::Union(old, location));
            } else {
                Present(Dest(), old);
                Present(Dest(), location);
            }
            long c;
            if (arc) {
                // The mouse returns to the anchor, so the next move is again a fresh offset.
                CPDUtils::SetGlobalMouse(p.x, p.y, 0);
                c = static_cast<long>(value * 1000);
                if (c == 0) c = 1;
            } else {
                c = static_cast<long>(value * 180);
                if (c < 0) c += 360;
            }
            // SendValues and the status line run only when the integer value changes, for the dial
            // once per degree.
            if (c != lastSent) {
                lastSent = c;
                SendValues(c, c, 0, 0);
                ShowStatus();
            }
        }
        CPDUtils::GetGlobalMouse(q);
    }
    // On release the cursor reappears over the handle's final centre.
    if (arc) {
        C2iVector centre = location.Center();
        CPDUtils::ToGlobal(centre, window);
        CPDUtils::SetGlobalMouse(centre.x, centre.y, 0);
        CPDUtils::SetCursorState(CPDUtils::kCursorShow);
    }
    return result;
}
