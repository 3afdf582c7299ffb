/*
 * Draws the three picture items from the bitmap ids in their property values and, for the toggle,
 * turns clicks into an on/off state. Each bitmap is set up without loading and is read on its
 * first Draw. Pictures drawn with disposeAfter set are freed again at once, so they are read again
 * on every update.
 */
#include "CButtonItems.h"

#include "app/dialogs/CDialog.h"

// --- push button --------------------------------------------------------------------------------

CButtonItem::CButtonItem(const CDialogItemInit& init, SItemProperty* prop) : CDialogItem(init, prop) {
    // Only the normal picture is always set up; the pressed one needs kHot and the tracking one
    // kHiliteAtOnce, so the others keep no resource.
    valid = normal.Setup(CBitmapInit(property.value[0], 0));
    if (valid && HasProperty(kHot)) valid = pressed.Setup(CBitmapInit(property.value[1], 0));
    if (valid && HasProperty(kHiliteAtOnce)) valid = tracking.Setup(CBitmapInit(property.value[2], 0));
}

CButtonItem::CButtonItem(const CButtonItem& o)
    : CDialogItem(o), normal(o.normal), pressed(o.pressed), tracking(o.tracking) {}

CButtonItem& CButtonItem::operator=(const CButtonItem& o) {
    CDialogItem::operator=(o);
    normal = o.normal;
    pressed = o.pressed;
    tracking = o.tracking;
    return *this;
}

CButtonItem::~CButtonItem() {}

long CButtonItem::HandleUpdate(void* destination) {
    if (status == 0) {
        normal.Draw(destination, location, 0);
        return 1;
    }
    if (status & kStatusHot) pressed.Draw(destination, location, 1);
    if (status & kStatusPressed) {
        // Drawn over the hot picture: the tracking picture with kHiliteAtOnce, else the pressed
        // one with kHot, else the normal one.
        CBitmap& top = HasProperty(kHiliteAtOnce) ? tracking : HasProperty(kHot) ? pressed : normal;
        top.Draw(destination, location, 1);
    }
    return 1;
}

// --- toggle button ------------------------------------------------------------------------------

CToggleButtonItem::CToggleButtonItem(const CDialogItemInit& init, SItemProperty* prop)
    : CDialogItem(init, prop), on(0), active(0), ownProperty(&property), next(nullptr), previous(nullptr) {
    valid = activePicture.Setup(CBitmapInit(property.value[0], 0));
    if (valid) valid = inactivePicture.Setup(CBitmapInit(property.value[1], 0));
}

// The copy points to its own property record.
CToggleButtonItem::CToggleButtonItem(const CToggleButtonItem& o)
    : CDialogItem(o), on(o.on), active(o.active), activePicture(o.activePicture),
      inactivePicture(o.inactivePicture), ownProperty(&property), next(o.next), previous(o.previous) {}

CToggleButtonItem& CToggleButtonItem::operator=(const CToggleButtonItem& o) {
    CDialogItem::operator=(o);
    on = o.on;
    active = o.active;
    activePicture = o.activePicture;
    inactivePicture = o.inactivePicture;
    ownProperty = &property;
    next = o.next;
    previous = o.previous;
    return *this;
}

CToggleButtonItem::~CToggleButtonItem() {}

long CToggleButtonItem::HandleUpdate(void* destination) {
    if (active || (status & kStatusHot))
        activePicture.Draw(destination, location, 0);
    else
        inactivePicture.Draw(destination, location, 0);
    return 1;
}

long CToggleButtonItem::HandleMouseDown(const CAppl::CReceiverData* data, const C2iVector& point) {
    // Returning 0 lets the dialog offer the click to the next clickable item.
    if (!Inside(location, point)) return 0;
    BeginTrack();
    if (TrackItem(data, point, property.flags, nullptr)) {
        // With kFlips in value 3, each completed click toggles on (0, 1, 0, ...); without it,
        // every click leaves on at 1. A click that TrackItem rejects changes nothing but still
        // returns 1.
        on = (static_cast<unsigned long>(ownProperty->value[2]) & kFlips) ? !on : 1;
        active = on;
        if (dialog) HandleUpdate(dialog->DrawingDest());
    }
    EndTrack();
    return 1;
}

void CToggleButtonItem::ActivateItem(unsigned char state) {
    // Normalised so that any nonzero state compares equal to 1. Unlike SetActive, this leaves on
    // unchanged and redraws only on a real change.
    state = state ? 1 : 0;
    if (state == active) return;
    active = state;
    if (dialog) HandleUpdate(dialog->DrawingDest());
}

// --- decoration ---------------------------------------------------------------------------------

CDecorationItem::CDecorationItem(const CDialogItemInit& init, SItemProperty* prop) : CDialogItem(init, prop) {
    valid = picture.Setup(CBitmapInit(property.value[0], 0));
}

CDecorationItem::CDecorationItem(const CDecorationItem& o) : CDialogItem(o), picture(o.picture) {}

CDecorationItem& CDecorationItem::operator=(const CDecorationItem& o) {
    CDialogItem::operator=(o);
    picture = o.picture;
    return *this;
}

CDecorationItem::~CDecorationItem() {}

long CDecorationItem::HandleUpdate(void* destination) {
    // The picture is freed after each draw, so every update reads the resource again.
    picture.Draw(destination, location, 1);
    return 1;
}
