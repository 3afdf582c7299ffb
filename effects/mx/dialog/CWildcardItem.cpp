/*
 * Implements the options item, which is either a picture stepper ('arcb') or a colour picker
 * ('pckr'). In 'pckr' mode a sphere-lighting process renders into sphereImage, lit in the stored
 * 16-bit colour. HandleUpdate grabs what the destination shows under the item into sphereImage
 * whenever the destination's bit depth changes, re-renders when refresh is set, then swaps the
 * saved background, draws and presents. A press opens the colour popup and tracks: Tracking reads
 * the screen pixel under the pointer, relights the sphere and sends the channels as blue, green,
 * red. Host tracking messages addressed to this item set its enabled flag and colour, and may
 * invalidate or repaint it.
 */
#include "CWildcardItem.h"

#include "app/dialogs/CDialog.h"
#include "app/dialogs/COffscreen.h"
#include "app/dialogs/CPopupObject.h"
#include "foundation/CPDPort.h"
#include "foundation/CPDUtils.h"

namespace {

// The colour the screen shows at a point. It is read from the window there (whose device context
// shows what the screen shows over it): a device context of the whole screen does not show the
// windows' contents on every system.
void ScreenColour(const C2iVector& at, RGBColor& c) {
    // When no window is found, the point stays in screen coordinates and GetDC(nullptr) returns
    // the whole screen's device context.
    HWND window = static_cast<HWND>(CPDUtils::GlobalFindWindow(at.x, at.y));
    POINT p = {at.x, at.y};
    if (window) ScreenToClient(window, &p);
    HDC dc = GetDC(window);
    // Without a device context `c` keeps what the caller put in it.
    if (!dc) return;
    CPDPort port(dc);
    port.GetColorAtPosition(p.x, p.y, c);
    ReleaseDC(window, dc);
}

}  // namespace

// sphereImage has the item's size and gets no spool environment when there is no dialog.
CWildcardItem::CWildcardItem(const CDialogItemInit& init, SItemProperty* prop)
    : CPaintedItem(init, prop), refresh(1), sphere(), sphereImage(dialog ? dialog->GetSpoolEnv() : nullptr,
                                                                  static_cast<unsigned long>(location.Width()),
                                                                  static_cast<unsigned long>(location.Height()), 0,
                                                                  0, kImagePriority),
      lastDepth(0), colour(), mode(vx::FourCC("arcb")) {
    sphere.SetPreview(1);
    // The item is valid only if the base item, sphereImage and the sphere's setup all succeed; the
    // light is configured only in that case.
    if (valid) valid = sphereImage.IsValid() && sphere.Setup(location.Width(), location.Height()) ? 1 : 0;
    if (valid) {
        sphere.SetParameter(CSphereLightProcess::kDiffuse, 0, 0, 0, 0);
        sphere.SetParameter(CSphereLightProcess::kLightIntensity, 0, 100, 0, 0);
        sphere.SetParameter(CSphereLightProcess::kLightPosition, 0, 0, 0, 1024);
        // The light starts white, all three channels 0xFFFF, until a colour arrives.
        sphere.SetParameter(CSphereLightProcess::kLightColour, 0, 0xFFFF, 0xFFFF, 0xFFFF);
    }
}

CWildcardItem::~CWildcardItem() {}

void CWildcardItem::SetMode(unsigned long m) {
    mode = m;
    // Coordinate reporting is switched on only in 'pckr' mode.
    SetProperty(kReportX | kReportY, Picking() ? 1 : 0);
}

void CWildcardItem::SendLightColour() {
    // The channels are handed over in blue, green, red order, the reverse of how colour stores
    // them.
    sphere.SetParameter(CSphereLightProcess::kLightColour, 0, colour[2], colour[1], colour[0]);
}

void CWildcardItem::SetColour(long redGreen, long blue) {
    if (!Picking()) return;
    // Example: redGreen 0x12345678 gives red 0x5678 and green 0x1234; blue takes its low 16 bits.
    colour[0] = static_cast<unsigned short>(redGreen & 0xFFFF);
    colour[1] = static_cast<unsigned short>((static_cast<unsigned long>(redGreen) >> 16) & 0xFFFF);
    colour[2] = static_cast<unsigned short>(blue & 0xFFFF);
    RenderSphere();
}

bool CWildcardItem::RenderSphere() {
    // Returns false when not picking, when disabled, or when the image cannot be walked.
    if (!Picking() || !enabled) return false;
    SendLightColour();
    CImage::CImNavigator n(&sphereImage, 1);
    if (!n.IsValid()) return false;
    const CiRect area = sphereImage.ActiveArea();
    // The same navigator is both source and destination, so the process relights the grabbed
    // pixels in place over the active area.
    const CNavProcess::CImageProcessData run(&n, &n, nullptr, C2iVector(area.Width(), area.Height()), area);
    sphere.ProcessNavs(run);
    return true;
}

void CWildcardItem::DrawState() {
    if (!Picking()) {
        CPaintedItem::DrawState();
        return;
    }
    // The sphere is swapped in only for this draw, so the state picture stays current for the
    // stepper path.
    CPreviewImage* shown = currentPicture;
    currentPicture = &sphereImage;
    CPaintedItem::DrawState();
    currentPicture = shown;
}

unsigned char CWildcardItem::TrackMask(const C2iVector& p) { return mode == vx::FourCC("arcb") ? PictureMask(p) : 0; }

// Disabled items show an empty line. 'arcb' prints the text with no arguments. The picker prints
// each channel's high byte (0xFF00 shows 255). Other modes leave the buffer as it is. The answer
// is always 1.
unsigned char CWildcardItem::ModifyStatusString(char* buffer) {
    if (!buffer) return 1;
    if (!enabled) {
        buffer[0] = 0;
    } else if (mode == vx::FourCC("arcb")) {
        vx::FormatStatus(buffer, vx::kStatusLineBytes, statusText, nullptr, 0);
    } else if (Picking()) {
        const vx::StatusArg a[3] = {vx::NumberArg(colour[0] >> 8), vx::NumberArg(colour[1] >> 8),
                                    vx::NumberArg(colour[2] >> 8)};
        vx::FormatStatus(buffer, vx::kStatusLineBytes, statusText, a, 3);
    }
    return 1;
}

long CWildcardItem::HandleUpdate(void* destination) {
    if (mode == vx::FourCC("arcb")) {
        // In 'arcb' mode something is drawn only while the button is down, yet the update is still
        // reported as handled.
        if (CPDUtils::IsButtonDown()) UpdatePressed(destination);
        return 1;
    }
    if (!Picking()) return 0;
    // lastDepth starts at 0, so the first update with a destination always grabs the screen. It is
    // updated only when the grab succeeds, so a failed grab is retried on the next update.
    const long depth = destination ? CPDUtils::BitDepth(destination) : 0;
    if (destination && depth != lastDepth) {
        // The sphere is drawn over what the screen shows under the item.
        COffscreen grab(CiRect(0, 0, location.Height(), location.Width()), 32, destination, 0, nullptr);
        if (grab.IsValid() && grab.CopyFrom(destination, location) && grab.CopyTo(sphereImage)) {
            refresh = 1;
            lastDepth = depth;
        }
    }
    if (refresh) {
        RenderSphere();
        refresh = 0;
    }
    // Restoring first erases the item's previous drawing, so the fresh save holds only what lies
    // under the item.
    RestoreBackground();
    SaveBackground();
    // While the item is pressed, the sphere is left undrawn.
    if (!(status & kStatusPressed)) DrawState();
    Present(destination, location);
    return 1;
}

long CWildcardItem::Tracking(const C2iVector&, const C2iVector&) {
    if (!Picking()) return 0;
    C2iVector at;
    CPDUtils::GetGlobalMouse(at);
    RGBColor c = {0, 0, 0};
    ScreenColour(at, c);
    // Picked channels are stored as they come; the same values go out with a trailing 0.
    colour[0] = c.red;
    colour[1] = c.green;
    colour[2] = c.blue;
    SendLightColour();
    ShowStatus();
    SendValues(colour[2], colour[1], colour[0], 0);
    return 0;
}

long CWildcardItem::HandleMouseDown(const CAppl::CReceiverData* data, const C2iVector& point) {
    // Presses outside the item or on a disabled item answer 0. Otherwise the answer is the
    // stepper's result or 1.
    if (!Inside(location, point) || !enabled) return 0;
    if (mode == vx::FourCC("arcb")) {
        BeginTrack();
        const long result = StepPress(data, point);
        EndTrack();
        return result;
    }
    if (Picking()) {
        // With Option held, no popup opens; the sphere is still refreshed and repainted below.
        if (!CPDUtils::OptionDown()) {
            const HWND window = dialog ? static_cast<HWND>(dialog->DestWindow()) : nullptr;
            CMaskPopupObject* popup =
                new CMaskPopupObject(dialog ? dialog->GetSpoolEnv() : nullptr, window, property.value[5]);
            if (popup && popup->IsValid()) {
                const unsigned long offset = static_cast<unsigned long>(property.value[7]);
                // Value 8 packs the offset: x is the unsigned high half and y the low half read as
                // signed. Example: 0x0010FFF8 places the popup 16 right of and 8 above the item's
                // corner.
                C2iVector at(location.left + static_cast<long>(offset >> 16),
                             location.top + static_cast<short>(offset & 0xFFFF));
                CPDUtils::ToGlobal(at, window);
                popup->Show(at);
                BeginTrack();
                TrackItem(data, point, property.flags, nullptr);
                EndTrack();
                popup->Hide(window);
            }
            // The popup is deleted whether or not it was valid.
            delete popup;
        }
        refresh = 1;
        RenderSphere();
        RestoreBackground();
        SaveBackground();
        DrawState();
        Present(Dest(), location);
    }
    return 1;
}

long CWildcardItem::HandleUICFTracking(const CAppl::CReceiverData*, const CUIData* ui) {
    // Messages are only taken in 'pckr' mode, for this dialog's layer, of type 'wild', for this
    // identity, and while the item is in no pressed state. The answer is 0 in every case.
    if (!Picking() || !ui || !dialog || !dialog->Layer()) return 0;
    if (static_cast<unsigned long>(ui->layerId) != dialog->Layer()->LayerID() || ui->type != vx::FourCC("wild") ||
        ui->identity != property.identity || status != 0)
        return 0;
    const unsigned long flags = static_cast<unsigned long>(ui->trackInfo.value1);
    // Flag bit 0x2 enables the item. Values 2 to 4 carry blue, green and red.
    enabled = (flags & 0x2) ? 1 : 0;
    colour[2] = static_cast<unsigned short>(ui->trackInfo.value2);
    colour[1] = static_cast<unsigned short>(ui->trackInfo.value3);
    colour[0] = static_cast<unsigned short>(ui->trackInfo.value4);
    SendLightColour();
    refresh = 1;
    if (DialogShown()) {
        // Bit 0x8 asks for an invalidation and bit 0x4 for an immediate repaint, and both act only
        // while the dialog is shown.
        if (flags & 0x8) Invalidate();
        if (flags & 0x4) HandleUpdate(Dest());
    }
    return 0;
}
