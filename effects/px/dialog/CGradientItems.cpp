/*
 * Dialog items for editing and showing a texture gradient. A widget item turns horizontal drags
 * into a value and rebuilds a target gradient from a snapshot taken when the drag begins. It then
 * hands that target to a preview item and a list item bound to it. The list item draws its
 * gradient into an image and loads preset gradients from a resource file by id. Two free helpers
 * map drag distance to a value and a value to a blend weight.
 */
#include "CGradientItems.h"

#include "CTextureItems.h"
#include "app/dialogs/CDialog.h"
#include "app/dialogs/VxItemSupport.h"
#include "foundation/CPDUtils.h"
#include "foundation/CResourceFile.h"
#include "foundation/VxIntOps.h"
#include "imaging/texture/CTextureProcess.h"
#include "presets_gradients.h"

#include <cmath>

namespace {

// Type codes of the UI events the two items accept: a button for the widget, a popup for the list.
const unsigned long kButn = vx::FourCC("butn");
const unsigned long kPopu = vx::FourCC("popu");
const unsigned long kColours = 14;  // red, green and blue
const long kGradientPresets = 200;

// Null when the init names no dialog.
CSpoolEnv* EnvOf(const CDialogItemInit& init) { return init.dialog ? init.dialog->GetSpoolEnv() : nullptr; }
unsigned long W(const CDialogItemInit& init) { return static_cast<unsigned long>(init.rect.Width()); }
unsigned long H(const CDialogItemInit& init) { return static_cast<unsigned long>(init.rect.Height()); }

// True only when the event carries a layer id equal to the dialog's layer; false when any of them
// is null.
bool FromLayer(const CDialog* dialog, const CUIData* ui) {
    return ui && dialog && dialog->Layer() && static_cast<unsigned long>(ui->layerId) == dialog->Layer()->LayerID();
}

}  // namespace

namespace pxdlg {

float WidgetValue(float value, long dx, bool shift, long minimum, long maximum, bool wrap, bool& changed) {
    const float s = shift ? 20.0f : 1024.0f;
    const float range = static_cast<float>(maximum - minimum);
    if (wrap) {
        float next = value + static_cast<float>(dx) * range / s;
        // Going past one end jumps to the other end rather than carrying the excess over; changed
        // is set even when dx is 0.
        if (next < static_cast<float>(minimum)) next = static_cast<float>(maximum);
        else if (next > static_cast<float>(maximum)) next = static_cast<float>(minimum);
        changed = true;
        return next;
    }
    float next = value + static_cast<float>(dx) * range / (2.0f * s);
    if (next < static_cast<float>(minimum)) next = static_cast<float>(minimum);
    if (next > static_cast<float>(maximum)) next = static_cast<float>(maximum);
    changed = next != value;
    return next;
}

// Maps |value| / maximum onto 0..255, truncated and clamped; a value of -50 with maximum 100 gives
// 127. With maximum 0, |value| itself is used.
unsigned long WidgetBlend(float value, long maximum) {
    const double magnitude = std::fabs(static_cast<double>(value));
    long b = maximum != 0 ? vx::TruncL(magnitude / static_cast<double>(maximum) * 255.0) : vx::TruncL(magnitude);
    if (b < 0) b = 0;
    if (b > 255) b = 255;
    return static_cast<unsigned long>(b);
}

}  // namespace pxdlg

// --- gradient widget -----------------------------------------------------------------------------------

// Values 0 and 1 name the picture at rest and the picture at full deflection (value 2, the pressed
// picture, is not drawn: the widget shows its deflection instead).
CGradientWidgetItem::CGradientWidgetItem(const CDialogItemInit& init, SItemProperty* prop)
    : CDialogItem(init, prop), basePicture(EnvOf(init), W(init), H(init), prop ? prop->value[0] : 0, 0, pxdlg::kImagePriority),
      fullPicture(EnvOf(init), W(init), H(init), prop ? prop->value[1] : 0, 0, pxdlg::kImagePriority),
      display(EnvOf(init), W(init), H(init), 0, 0, pxdlg::kImagePriority), value(0), preview(nullptr), list(nullptr) {
    // The item is valid only when all three images are, and the display starts as the rest
    // picture.
    valid = valid && basePicture.IsValid() && fullPicture.IsValid() && display.IsValid() ? 1 : 0;
    if (valid) display.CopyIVs(&basePicture);
}

CGradientWidgetItem::~CGradientWidgetItem() {}

void CGradientWidgetItem::Bind(CTexturePreviewItem* p, CGradientListItem* l) {
    preview = p;
    list = l;
}

long CGradientWidgetItem::HandleUpdate(void*) {
    if (dialog && dialog->DrawingDest()) display.Blit(dialog->DrawingDest(), C2iVector(location.left, location.top));
    return 1;
}

unsigned char CGradientWidgetItem::ModifyStatusString(char* buffer) {
    if (!buffer) return 1;
    const vx::StatusArg arg = vx::NumberArg(vx::TruncL(value));
    vx::FormatStatus(buffer, vx::kStatusLineBytes, statusText, &arg, 1);
    return 1;
}

// Every drag step works from this snapshot, so effects never stack between steps. Without a
// texture on the preview's process, the earlier source stays.
long CGradientWidgetItem::BeginTrack() {
    if (preview && preview->Process() && preview->Process()->GetCTexture())
        source = *preview->Process()->GetCTexture()->Gradient();
    value = 0;
    display.CopyIVs(&basePicture);
    return CDialogItem::BeginTrack();
}

long CGradientWidgetItem::HandleUICFBeginTrack(const CAppl::CReceiverData* data, const CUIData* ui) {
    // Only a button event from this dialog's layer with this item's identity is taken; otherwise
    // 0. It is then turned into a mouse-down one pixel inside the item.
    if (!FromLayer(dialog, ui) || ui->type != kButn || ui->identity != property.identity) return 0;
    return CDialogItem::HandleMouseDown(data, C2iVector(location.left + 1, location.top + 1));
}

void CGradientWidgetItem::MakeTarget() {
    // Starts from a copy of the source, so an identity not listed leaves the target equal to the
    // source.
    target = source;
    // A Maximum of 0 is treated as 1 so the division stays finite; hue alone is scaled by 360
    // instead.
    const float max = static_cast<float>(Maximum() ? Maximum() : 1);
    switch (property.identity) {
    case vx::FourCC("Hue "): target.HueRotate(value / 360.0f, &source); break;
    case vx::FourCC("Satu"): target.Saturate(value / max, &source, kColours); break;
    case vx::FourCC("Brgt"): target.Brighten(value / max, &source, kColours); break;
    case vx::FourCC("Cont"): target.Contrast(value / max, &source, kColours); break;
    case vx::FourCC("Sqze"): target.Squeeze(value / max, &source, kColours); break;
    case vx::FourCC("Rota"): target.Rotate(value / max, &source, kColours); break;
    case vx::FourCC("Blur"): target.Blur(value / max, &source, kColours, 0); break;
    default: break;
    }
}

void CGradientWidgetItem::ShowValue() {
    // Rebuilt from the rest picture each time, so blends do not pile up across steps.
    display.CopyIVs(&basePicture);
    display.BlendIVs(pxdlg::WidgetBlend(value, Maximum()), &fullPicture);
    if (dialog && dialog->DrawingDest() && dialog->Visible())
        display.Blit(dialog->DrawingDest(), C2iVector(location.left, location.top));
}

long CGradientWidgetItem::Tracking(const C2iVector&, const C2iVector& delta) {
    bool changed = false;
    // Only the horizontal delta moves the value.
    value = pxdlg::WidgetValue(value, delta.x, CPDUtils::ShiftDown() != 0, Minimum(), Maximum(), Wraps(), changed);
    // Nothing is redrawn or passed on when the value did not move.
    if (!changed) return 0;
    ShowValue();
    MakeTarget();
    if (preview) preview->ApplyGradient(&target);
    if (list) list->ShowGradient(&target);
    if (HasProperty(kLiveStatus)) vx::ShowItemStatus(this);
    CUITrackInfo info(6, vx::TruncL(value), 0, 0, 0, nullptr);
    return CDialogItem::Tracking(info);
}

// --- gradient list -------------------------------------------------------------------------------------

CGradientListItem::CGradientListItem(const CDialogItemInit& init, SItemProperty* prop)
    : CDialogItem(init, prop), image(EnvOf(init), W(init), H(init), 0, 0, pxdlg::kImagePriority), haveSpec(0) {
    fileSpec.name[0] = 0;
    // The list starts with the default gradient made linear, drawn into its image.
    valid = valid && image.IsValid() && gradient.IsValid() ? 1 : 0;
    if (valid) {
        gradient.Linearize();
        gradient.ComputeImage(&image);
    }
}

CGradientListItem::~CGradientListItem() {}

long CGradientListItem::HandleUpdate(void*) {
    if (dialog && dialog->DrawingDest()) image.Blit(dialog->DrawingDest(), C2iVector(location.left, location.top));
    return 1;
}

void CGradientListItem::Paint(unsigned char redraw) {
    // Recomputes the whole image from the gradient; it redraws only when asked and while the
    // dialog is visible.
    gradient.LinearizeAlpha();
    gradient.ComputeImage(&image);
    if (redraw && dialog && dialog->Visible()) Redraw();
}

void CGradientListItem::ShowGradient(const CGradient* g) {
    if (!g) return;
    gradient = *g;
    Paint(1);
}

void CGradientListItem::LoadGradient(long id, unsigned char redraw) {
    // Id 0 resets to a linear gradient without touching any file.
    if (id == 0) {
        gradient.Linearize();
    } else {
        FSSpec spec = fileSpec;
        // Without a stored spec, the preset file beside the modules is used.
        if (!haveSpec) {
            CPluginAppl* app = PluginAppl();
            CResourceFile::SpecBesideModules(app ? app->GetPresetFileName(kGradientPresets) : nullptr, spec);
        }
        CResourceFile file(spec, CMemPool::Data());
        // An unreadable file leaves the gradient as it was, but it is still repainted.
        if (file.IsValid()) ReadGradient(&file, id);
    }
    Paint(redraw);
}

unsigned char CGradientListItem::ReadGradient(CResourceFile* file, long id) {
    if (!file) return 0;
    // Opens only a closed file and closes only what it opened, so a file opened by the caller
    // stays open.
    const bool opened = !file->IsOpen();
    if (opened && file->Open(CFile::kRead) != 0) return 0;
    unsigned long size = 0;
    // Returns 1 when the item is listed in the file, whatever the read that follows does.
    const unsigned char found = file->Info(nxpresets::kGradientPresetType, id, nullptr, size) == 0 ? 1 : 0;
    // The gradient changes only when the whole 'GDat' item reads and expands.
    if (found) nxpresets::ReadGradientPreset(*file, id, gradient);
    if (opened) file->Close();
    return found;
}

long CGradientListItem::HandleUICFTracking(const CAppl::CReceiverData*, const CUIData* ui) {
    // Accepts only popup events of this layer and identity; value2 is taken as the preset id, and
    // the result is always 0.
    if (!FromLayer(dialog, ui) || ui->type != kPopu || ui->identity != property.identity) return 0;
    LoadGradient(ui->trackInfo.value2, 1);
    return 0;
}
