/*
 * Runs a skinned dialog that picks one of eight effect processes and edits its parameters while
 * showing a live preview. The window is built from four dialog-sized pictures: screenImage holds
 * the screen under the window, background is the face with its alpha, composite is what is shown,
 * and saveBuffer serves window moves. ComposeHole fills the preview hole with the rendered effect,
 * the effect on the screen under it or the plain screen, then blends the face over it.
 * SetProcesses must run before BindItems, which looks up the items and calls SelectEffect;
 * SelectEffect loads the effect's menus, and SyncItems reads its parameters into the controls.
 * Tracking messages become SetParameter commands on the current process, and while another program
 * is in front the window is parked and later brought back.
 */
#include "CMultiEffectDialog.h"

#include "CMenuButtonItem.h"
#include "EdgeProcess.h"
#include "GaussianProcess.h"
#include "GlassLensProcess.h"
#include "IntensityProcess.h"
#include "NoiseProcess.h"
#include "PixelProcess.h"
#include "SmudgeProcess.h"
#include "TwirlProcess.h"
#include "foundation/CPDUtils.h"
#include "foundation/CTimer.h"

#include <cmath>
#include <cstring>

namespace {

struct SEffectRow {
    const char* code;
    long help;
};
// The order fixes each effect's index, which also picks its menus as kFilterMenus + index and
// kOptionMenus + index; the second column is the help topic.
const SEffectRow kEffects[CMultiEffectDialog::kEffectCount] = {
    {"edge", 19105}, {"gaus", 19106}, {"glas", 19107}, {"nois", 19109},
    {"pxfx", 19111}, {"sctr", 19108}, {"drip", 19114}, {"kscp", 19115},
};
const long kFilterMenus = 2150, kOptionMenus = 2180, kEffectMenu = 2101, kLensEffectMenu = 2105;

// The desktop window itself in front means that no window is active: no program is in front.
unsigned long SystemForegroundProcess() {
    // Returns 0 when no window or the desktop is in front; OtherProgramInFront reads 0 as no other
    // program.
    DWORD pid = 0;
    HWND w = GetForegroundWindow();
    if (w && w != GetDesktopWindow()) GetWindowThreadProcessId(w, &pid);
    return pid;
}
// Can be replaced through SetForegroundProcessProc.
CMultiEffectDialog::ForegroundProcessProc gForeground = SystemForegroundProcess;

long Cmd(const char* s);

unsigned long FC(const char* s) {
    // Packs four characters big-endian with the first in the top byte, so "edge" gives 'e' << 24 |
    // 'd' << 16 | 'g' << 8 | 'e'; the string must hold at least four characters.
    return static_cast<unsigned long>(static_cast<unsigned char>(s[0])) << 24 |
           static_cast<unsigned long>(static_cast<unsigned char>(s[1])) << 16 |
           static_cast<unsigned long>(static_cast<unsigned char>(s[2])) << 8 | static_cast<unsigned char>(s[3]);
}

// A parameter command (a FourCC) as SetParameter takes it.
long Cmd(const char* s) { return static_cast<long>(FC(s)); }

// Runs `work` with the image's active area cut to `area`, then resets it.
template <typename F>
void Within(CImage* image, const CiRect& area, F work) {
    // The active area is reset even when cutting it failed.
    if (image->SetActiveArea(area)) work();
    image->ResetActiveArea();
}

}  // namespace

void CMultiEffectDialog::SetForegroundProcessProc(ForegroundProcessProc proc) {
    // Passing null restores the system lookup.
    gForeground = proc ? proc : SystemForegroundProcess;
}

long CMultiEffectDialog::EffectIndex(unsigned long effect) {
    for (long i = 0; i < kEffectCount; ++i)
        if (FC(kEffects[i].code) == effect) return i;
    // Returns kEffectCount when the code is not in the table; callers compare against it.
    return kEffectCount;
}
unsigned long CMultiEffectDialog::EffectCode(long index) {
    return index >= 0 && index < kEffectCount ? FC(kEffects[index].code) : 0;
}
long CMultiEffectDialog::HelpTopic(long index) { return index >= 0 && index < kEffectCount ? kEffects[index].help : 0; }

CMultiEffectDialog::CMultiEffectDialog(const CDialogInit& init)
    : CDialog(init), background(nullptr), screenImage(nullptr), composite(nullptr), saveBuffer(nullptr),
      screenPort(nullptr), offscreen(nullptr), processes(),
      current(nullptr), currentIndex(kEdge), applyMode(FC("norm")), mix(0), helpTopic(0), previewMode(0),
      suspendCount(0), frontTick(0), home(0), cancelled(0), statusItem(nullptr), inty(nullptr), comp(nullptr), drct(nullptr), rset(nullptr),
      prvm(nullptr), fmodDial(nullptr), chopDial(nullptr), fmodPopup(nullptr), chopPopup(nullptr),
      wcrdPopup(nullptr), pselPopup(nullptr), pselButton(nullptr), wildcard(nullptr), preview(nullptr),
      statusLine(nullptr) {
    wildcardStatus[0] = 0;
    if (dialogValid) dialogValid = PrepareDialog();
    if (!dialogValid) return;
    // All four pictures share the dialog's local size, so one rectangle addresses the same place
    // in each.
    const unsigned long w = static_cast<unsigned long>(local.Width()), h = static_cast<unsigned long>(local.Height());
    background = new CPreviewImage(spoolEnv, w, h, kDialogId, 0, CPaintedItem::kImagePriority);
    screenImage = new CPreviewImage(spoolEnv, w, h, 0, 0, CPaintedItem::kImagePriority);
    composite = new CPreviewImage(spoolEnv, w, h, 0, 0, CPaintedItem::kImagePriority);
    saveBuffer = new CPreviewImage(spoolEnv, w, h, 0, 0, CPaintedItem::kImagePriority);
    // Any picture that failed to allocate marks the dialog invalid; the destructor still deletes
    // whatever was made.
    for (CPreviewImage* im : {background, screenImage, composite, saveBuffer})
        if (!im || !im->IsValid()) dialogValid = 0;
    screenPort = new CScreenPort();
    if (!screenPort || !screenPort->IsValid()) dialogValid = 0;
    if (!dialogValid) return;
    offscreen = new COffscreen(CiRect(0, 0, 8, 8), 32, screenPort->GetCGrafPtr(), 0, nullptr);
    if (!offscreen || !offscreen->IsValid()) dialogValid = 0;
    if (!dialogValid) return;
    // home records the window rectangle after the initial move, and later moves and parking work
    // from it.
    MoveTo(C2iVector(200, 50));
    home = destination;
}

CMultiEffectDialog::~CMultiEffectDialog() {
    // Items go before the pictures they draw into are deleted.
    RemoveDialogItems();
    delete background;
    delete screenImage;
    delete composite;
    delete saveBuffer;
    delete offscreen;
    delete screenPort;
}

CDialogItem* CMultiEffectDialog::AddDItem(const CDialogItemInit& init, CDialogItem::SItemProperty* p) {
    switch (p->type) {
    // Items are built in the dialog's pool by type code; an unknown type gives null.
    case vx::FourCC("armb"): return new (pool) CArmDialItem(init, p);
    case vx::FourCC("butn"): return new (pool) CButtonItem(init, p);
    case vx::FourCC("drgn"): return new (pool) CEffectPreviewItem(init, p);
    case vx::FourCC("mbtn"): return new (pool) CMenuButtonItem(init, p);
    case vx::FourCC("popu"): return new (pool) CPopupMenuItem(init, p);
    case vx::FourCC("stxt"): return new (pool) CStaticTextItem(init, p);
    case vx::FourCC("wild"): return new (pool) CWildcardItem(init, p);
    default: return nullptr;
    }
}

CArmDialItem* CMultiEffectDialog::Dial(const char (&identity)[5]) const {
    // Finds an item by type and four-character identity; the char[5] reference takes a four-letter
    // literal.
    return static_cast<CArmDialItem*>(GetDialogItem(vx::FourCC("armb"), FC(identity)));
}

CPopupMenuItem* CMultiEffectDialog::Popup(const char (&identity)[5]) const {
    return static_cast<CPopupMenuItem*>(GetDialogItem(vx::FourCC("popu"), FC(identity)));
}

const char* CMultiEffectDialog::StatusLine() const { return statusLine ? statusLine->Text() : ""; }

void CMultiEffectDialog::SetProcesses(CNavProcess* const (&list)[kEffectCount], CNavProcess* current_,
                                      unsigned char previewMode_) {
    // currentIndex ends at the last index whose process is current, or at kEdge when none is.
    for (long i = 0; i < kEffectCount; ++i) processes[i] = list[i];
    current = current_;
    currentIndex = kEdge;
    for (long i = 0; i < kEffectCount; ++i)
        if (processes[i] == current) currentIndex = i;
    previewMode = previewMode_;
}

// --- binding and switching effects ---------------------------------------------------------------

unsigned char CMultiEffectDialog::BindItems() {
    inty = Dial("inty");
    comp = Dial("comp");
    drct = Dial("drct");
    rset = Dial("rset");
    prvm = Dial("prvm");
    fmodDial = Dial("fmod");
    chopDial = Dial("chop");
    fmodPopup = Popup("fmod");
    chopPopup = Popup("chop");
    wcrdPopup = Popup("wcrd");
    pselPopup = Popup("psel");
    pselButton = GetDialogItem(vx::FourCC("butn"), FC("psel"));
    wildcard = static_cast<CWildcardItem*>(GetDialogItem(vx::FourCC("wild"), FC("wcrd")));
    preview = static_cast<CEffectPreviewItem*>(GetDialogItem(vx::FourCC("drgn"), FC("drgM")));
    statusLine = static_cast<CStaticTextItem*>(GetDialogItem(vx::FourCC("stxt"), FC("stat")));
    // A missing required item or process fails the binding before anything is drawn; only the psel
    // button is optional.
    if (!inty || !comp || !drct || !rset || !prvm || !fmodDial || !chopDial || !fmodPopup || !chopPopup ||
        !wcrdPopup || !pselPopup || !wildcard || !preview || !statusLine || !current)
        return 0;
    preview->SetProcess(current);
    preview->SetImages(background, composite);
    for (CPaintedItem* d : {static_cast<CPaintedItem*>(inty), static_cast<CPaintedItem*>(comp),
                            static_cast<CPaintedItem*>(drct), static_cast<CPaintedItem*>(rset),
                            static_cast<CPaintedItem*>(prvm), static_cast<CPaintedItem*>(fmodDial),
                            static_cast<CPaintedItem*>(chopDial), static_cast<CPaintedItem*>(wildcard)}) {
        // Each painted item shares the dialog's pictures, saves what lies under it and draws its
        // state once.
        d->SetImages(background, screenImage, composite);
        d->SaveBackground();
        d->DrawState();
    }
    // Starting values only: SelectEffect below sets inty, drct and comp again from the process
    // through SyncItems.
    inty->SetValue(0.5f);
    comp->SetValue(1.0f);
    const CNavProcess::SNavUser* head = current->GetNavUser();
    // mix and applyMode start from the current process's record, or 0 and 'norm' when it has none.
    mix = head ? head->comp : 0;
    applyMode = head ? head->aply : FC("norm");
    CheckEntry(chopPopup, static_cast<long>(applyMode));
    if (currentIndex == kGlassLens || currentIndex == kTwirl) pselPopup->Menu().LoadMenuA(kLensEffectMenu);
    // The three arc dials are linked to one another, so a drag of one redraws the other two
    // afterwards.
    inty->SetLinkedDials(comp, drct);
    comp->SetLinkedDials(inty, drct);
    drct->SetLinkedDials(inty, comp);
    // The button and its popup highlight together over the union of their rectangles.
    if (pselButton) {
        const CiRect both = CiRect::Union(pselButton->Location(), pselPopup->Location());
        pselButton->SetHiliteArea(both);
        pselPopup->SetHiliteArea(both);
    }
    prvm->SetState(previewMode ? 1 : 0);
    preview->SetPreviewMode(previewMode);
    // Selecting the current effect again loads its menus and syncs every control.
    SelectEffect(EffectCode(currentIndex));
    return 1;
}

void CMultiEffectDialog::Send(long command, long a, long b, long c) {
    // Commands go only to the current process; without one they are dropped.
    if (current) current->SetParameter(command, 0, a, b, c);
}

void CMultiEffectDialog::CheckEntry(CPopupMenuItem* popup, long identity) {
    if (!popup) return;
    CMenu& m = popup->Menu();
    // Checks the entry with that identity; an index of 0 leaves the title unchanged.
    m.SetCheckedIdentityItem(identity, 1, m.TotalItems());
    const unsigned long index = m.GetItemIndex(identity);
    // The title is kept without drawing: the popups lie under the face's own pictures, and a
    // title drawn straight into the window would stand on the face until the next repaint.
    if (index) m.SetTitle(m.GetIndexItemText(index));
}

long CMultiEffectDialog::StepEntry(CPopupMenuItem* popup, long by, unsigned long* chosen) {
    if (!popup) return 0;
    CMenu& m = popup->Menu();
    const long n = static_cast<long>(m.TotalItems());
    if (n <= 0) return 0;
    // Starts at 1, so the first entry counts as checked unless GetCheckedItem reports another.
    unsigned long index = 1;
    m.GetCheckedItem(index, 1, m.TotalItems());
    long next = static_cast<long>(index) - 1 + by;
    // Wraps both ways: with 5 entries and entry 1 checked, a step of -1 gives ((-1 % 5) + 5) % 5 =
    // 4, which is entry 5.
    next = ((next % n) + n) % n;
    const long identity = m.GetIndexItemIdentity(static_cast<unsigned long>(next + 1));
    CheckEntry(popup, identity);
    // chosen receives the 1-based index, and the return value is the entry's identity.
    if (chosen) *chosen = static_cast<unsigned long>(next + 1);
    return identity;
}

void CMultiEffectDialog::ShowPopupStatus(CPopupMenuItem* popup) {
    // Only popups whose value[0] carries kTitleIsStatus put their entry on the status line.
    if (!popup || !(static_cast<unsigned long>(popup->Property().value[0]) & CPopupMenuItem::kTitleIsStatus)) return;
    char line[vx::kStatusLineBytes];
    line[0] = 0;
    popup->ModifyStatusString(line);
    UpdateStatusItem(line);
}

void CMultiEffectDialog::SetDial(CArmDialItem* dial, float value, unsigned char on) {
    if (!dial) return;
    dial->SetValue(value);
    dial->SetEnabled(on);
}

void CMultiEffectDialog::SelectEffect(unsigned long effect) {
    const long i = EffectIndex(effect);
    // Unknown codes and effects without a process change nothing.
    if (i >= kEffectCount || !processes[i]) return;
    // The process left behind keeps the dialog's apply mode and mix.
    Send(Cmd("aply"), static_cast<long>(applyMode));
    Send(Cmd("comp"), mix);
    current = processes[i];
    currentIndex = i;
    helpTopic = kEffects[i].help;
    CheckEntry(pselPopup, static_cast<long>(effect));
    // Each effect has its own filter menu and option menu.
    fmodPopup->Menu().LoadMenuA(kFilterMenus + i);
    wcrdPopup->Menu().LoadMenuA(kOptionMenus + i);
    drct->SetEnabled(1);
    // inty is off for the glass lens and fmodDial for the intensity effect; the other effects
    // enable them here, and SyncItems may switch inty again.
    inty->SetEnabled(i != kGlassLens);
    fmodDial->SetEnabled(i != kIntensity);
    // Effects not named here keep the wildcard's previous mode.
    if (i == kSmudge || i == kNoise) wildcard->SetMode(FC("pckr"));
    if (i == kGlassLens || i == kPixel) wildcard->SetMode(FC("arcb"));
    // Step ranges end one below the menu's entry count, so a dial state maps to a 0-based entry.
    fmodDial->SetStateRange(static_cast<long>(fmodPopup->Menu().TotalItems()) - 1, 1);
    wildcard->SetStateRange(static_cast<long>(wcrdPopup->Menu().TotalItems()) - 1, 1);
    SyncItems();
    preview->SetProcess(current);
    // The preview is re-rendered only while the dialog is visible.
    if (Visible()) RenderPreview(1);
}

void CMultiEffectDialog::SyncItems() {
    // Resets the option popup's status to its plain string; keyed effects set the colour text
    // below.
    wcrdPopup->SetStatusStrings(wcrdPopup->GetStatusString(), nullptr, nullptr);
    wildcardStatus[0] = 0;
    long w = 0, k = 0;
    float intyValue = 0, drctValue = 0;
    // E enables inty, F enables drct and G enables the wildcard; each case sets its own, and the
    // rest keep these defaults.
    unsigned char E = 1, F = 0, G = 0;
    bool keyed = false;
    unsigned char key[3] = {0, 0, 0};  // red, green, blue
    switch (currentIndex) {
    case kPixel: {
        const CPixelProcess::SPixelParams& p = static_cast<CPixelProcess*>(current)->Params();
        w = p.mode;
        k = p.directionality;
        intyValue = p.intensity / 100.0f;
        // Degrees become the dial's half turns, so 90 gives 0.5.
        drctValue = p.direction / 180.0f;
        F = p.directionality != 2;
        G = 1;
        break;
    }
    case kIntensity: {
        const CIntensityProcess::SParams& p = static_cast<CIntensityProcess*>(current)->Params();
        // The intensity is shifted by 100 and divided by 200, so -100 gives 0, 0 gives 0.5 and 100
        // gives 1.
        intyValue = (p.intensity + 100) / 200.0f;
        break;
    }
    case kNoise: {
        const CNoiseProcess::SParams& p = static_cast<CNoiseProcess*>(current)->Params();
        w = p.type;
        intyValue = p.intensity / 100.0f;
        G = p.type == 2;
        keyed = true;
        // The key's channels are stored in reverse order and are put back as red, green, blue.
        key[0] = p.key[2];
        key[1] = p.key[1];
        key[2] = p.key[0];
        break;
    }
    case kTwirl: {
        const CTwirlProcess::STwirlParams& p = static_cast<CTwirlProcess*>(current)->Params();
        w = p.mode;
        intyValue = p.slices / 20.0f;
        // A negative angle wraps first: -90 gives 270, a dial value of 1.5.
        drctValue = (p.angle < 0 ? p.angle + 360 : p.angle) / 180.0f;
        E = p.mode == 1;
        F = 1;
        break;
    }
    case kGlassLens: {
        const CGlassLensProcess::SGlassParams& p = static_cast<CGlassLensProcess*>(current)->Params();
        w = p.mode;
        k = p.backlight;
        // Light position to dial angle: a lightX of 0.25 doubles to 0.5 (clamped to -1..1 for
        // acos), acos gives 60 degrees and a = 30; a positive lightY mirrors it to 150, a dial
        // value of 150 / 180.
        double x = 2.0 * p.lightX;
        if (x > 1) x = 1;
        if (x < -1) x = -1;
        double a = 90.0 - std::acos(x) * 180.0 / 3.14159265358979323846;
        if (p.lightY > 0) a = 180.0 - a;
        if (a < 0) a += 360.0;
        drctValue = static_cast<float>(a / 180.0);
        E = 0;
        F = 1;
        G = 1;
        break;
    }
    case kGaussian: {
        const CGaussianProcess::SParams& p = static_cast<CGaussianProcess*>(current)->Params();
        w = p.mode;
        intyValue = p.intensity / 20.0f;
        break;
    }
    case kSmudge: {
        const CSmudgeProcess::SSmudgeParams& p = static_cast<CSmudgeProcess*>(current)->Params();
        w = p.mode;
        intyValue = p.intensity / 100.0f;
        // Directions 1 to 5 map to 0 to 1 half turns, so 3 gives 0.5, pointing right.
        drctValue = (p.direction - 1) / 4.0f;
        F = 1;
        G = p.mode == 1;
        keyed = true;
        key[0] = p.key[2];
        key[1] = p.key[1];
        key[2] = p.key[0];
        break;
    }
    // Any other index is read as the edge process.
    default: {
        const CEdgeProcess::SParams& p = static_cast<CEdgeProcess*>(current)->Params();
        w = p.mode;
        intyValue = p.intensity / 100.0f;
        drctValue = p.direction / 180.0f;
        F = p.mode == 2;
        break;
    }
    }
    const long filterIdentity = fmodPopup->Menu().GetItemIdentity(0) == w ? w : w;
    CheckEntry(fmodPopup, filterIdentity);
    // The dial state is the entry's 0-based index; an index of 0 clamps to state 0.
    fmodDial->SetState(static_cast<long>(fmodPopup->Menu().GetItemIndex(w)) - 1 < 0
                           ? 0
                           : static_cast<long>(fmodPopup->Menu().GetItemIndex(w)) - 1);
    CheckEntry(wcrdPopup, k);
    wildcard->SetState(k);
    if (keyed) {
        // Packed as SetColour takes it: green shifted by 24 and red by 8 in the first word, blue
        // shifted by 8 in the second.
        wildcard->SetColour(static_cast<long>(key[1]) << 24 | static_cast<long>(key[0]) << 8,
                            static_cast<long>(key[2]) << 8);
        // The option popup shows the key as red, green, blue only when the wildcard is enabled.
        if (G) {
            const vx::StatusArg a[3] = {vx::NumberArg(key[0]), vx::NumberArg(key[1]), vx::NumberArg(key[2])};
            vx::FormatStatus(wildcardStatus, sizeof wildcardStatus, "%ld, %ld, %ld", a, 3);
            wcrdPopup->SetStatusStrings(wildcardStatus, nullptr, nullptr);
        }
    }
    wildcard->SetEnabled(G);
    SetDial(inty, intyValue, E);
    SetDial(drct, drctValue, F);
    // comp shows the inverse of mix: mix 0 gives 1, and mix 255 gives 0.
    comp->SetValue(1.0f - mix / 255.0f);
}

void CMultiEffectDialog::SetFilterMode(long m) {
    // The noise effect takes its mode as 'type', and the others take it as 'efct'.
    Send(currentIndex == kNoise ? Cmd("type") : Cmd("efct"), m);
    // The wildcard applies only in smudge mode 1 and noise mode 2.
    if (currentIndex == kSmudge || currentIndex == kNoise) wildcard->SetEnabled(m == (currentIndex == kSmudge ? 1 : 2));
    if (currentIndex == kEdge) drct->SetEnabled(m == 2);
    if (currentIndex == kTwirl) inty->SetEnabled(m == 1);
    CheckEntry(fmodPopup, m);
    ShowPopupStatus(fmodPopup);
    RenderPreview(1);
}

void CMultiEffectDialog::SetWildcardOption(long k) {
    switch (currentIndex) {
    case kEdge: Send(Cmd("rota"), k); break;
    case kGaussian: Send(Cmd("efct"), k); break;
    case kGlassLens:
        Send(Cmd("lopt"), k);
        // The check follows the backlight value the lens reports after the command, rather than
        // the option as sent.
        k = static_cast<CGlassLensProcess*>(current)->Params().backlight;
        break;
    case kPixel:
        Send(Cmd("wrdc"), k);
        drct->SetEnabled(k != 2);
        break;
    default: break;
    }
    // Only these two effects keep the option menu's check in step here.
    if (currentIndex == kGlassLens || currentIndex == kPixel) {
        CheckEntry(wcrdPopup, k);
        ShowPopupStatus(wcrdPopup);
    }
    RenderPreview(1);
}

void CMultiEffectDialog::StepApplyMode(long by, unsigned char moveStepper) {
    unsigned long index = 0;
    const long mode = StepEntry(chopPopup, by, &index);
    // Nothing happens when the popup is missing or empty, or when the entry's identity is 0.
    if (!mode) return;
    applyMode = static_cast<unsigned long>(mode);
    // Key presses also step the chop dial; a dial drag has already stepped it.
    if (moveStepper) chopDial->SetState(chopDial->State() + by);
    Send(Cmd("aply"), mode);
    ShowPopupStatus(chopPopup);
}

void CMultiEffectDialog::Reset() {
    // After the process reset, the apply mode and mix go back to 'norm' and 0, and SelectEffect
    // resyncs every control from the process.
    Send(Cmd("rset"), 1);
    applyMode = FC("norm");
    CheckEntry(chopPopup, static_cast<long>(applyMode));
    Send(Cmd("aply"), static_cast<long>(applyMode));
    chopDial->SetState(0);
    mix = 0;
    SelectEffect(EffectCode(currentIndex));
}

// --- drawing ---------------------------------------------------------------------------------------

void CMultiEffectDialog::RenderPreview(unsigned char render) {
    if (!preview) return;
    ComposeHole(render ? kHoleRender : kHolePlain);
    // Only the hole's rectangle is drawn to the window.
    if (drawingDest && Visible()) composite->Blit(drawingDest, preview->Location());
}

void CMultiEffectDialog::ComposeHole(EHole how) {
    if (!preview) return;
    const CiRect hole = preview->Location();
    // All three pictures are cut to the hole, so the copy, the process run and the blend touch
    // only the hole.
    screenImage->SetActiveArea(hole);
    background->SetActiveArea(hole);
    composite->SetActiveArea(hole);
    composite->CopyIVs(screenImage);
    if (how != kHolePlain && current) {
        if (previewMode) {
            // The effect on what the screen shows under the hole.
            CImage::CImNavigator from(screenImage, 0, &hole), to(composite, 1, &hole);
            if (from.IsValid() && to.IsValid()) {
                const CNavProcess::CImageProcessData run(&from, &to, nullptr, C2iVector(hole.Width(), hole.Height()),
                                                         CiRect(0, 0, hole.Height(), hole.Width()));
                current->ClearStatus();
                current->MarkDirty(1);
                current->SetPreview(1);
                current->ProcessNavs(run);
            }
        } else {
            // kHoleKeep reuses the preview picture as last rendered.
            if (how == kHoleRender) preview->RenderEffect();
            CPreviewImage& picture = preview->PreviewImage();
            picture.SetLogicalOrigin(hole.TopLeft());
            composite->CopyIVs(&picture);
            picture.ResetLogicalOrigin();
        }
    }
    // The face goes over whatever the hole holds.
    composite->BlendIVs(background);
    screenImage->ResetActiveArea();
    background->ResetActiveArea();
    composite->ResetActiveArea();
}

void CMultiEffectDialog::RedrawBackdrop() {
    // Reads the screen under the window's place into screenImage; when the port is not valid the
    // previous image is kept.
    screenPort->Recreate();
    if (screenPort->IsValid())
        screenImage->BlitFrom(screenPort->GetCGrafPtr(), C2iVector(destination.left, destination.top));
    composite->CopyIVs(screenImage);
    composite->BlendIVs(background);
    RenderPreview(1);
}

unsigned char CMultiEffectDialog::Repaint(const CiRect*) {
    if (!drawingDest) return 0;
    // The whole composite is drawn, whatever rectangle is asked for.
    return composite->Blit(drawingDest, C2iVector(0, 0));
}

unsigned char CMultiEffectDialog::Show() {
    if (!window) return 0;
    // The window is placed and shown without activation first, then sized and brought to the
    // front.
    SetWindowPos(window, HWND_TOP, home.left, home.top, 0, 0, SWP_NOACTIVATE);
    ShowWindow(window, SW_SHOWNA);
    SetWindowPos(window, HWND_TOP, home.left, home.top, home.Width(), home.Height(), 0);
    SetForegroundWindow(window);
    // Showing clears any suspended state and reads the screen afresh.
    suspendCount = 0;
    RedrawBackdrop();
    Repaint(nullptr);
    return 1;
}

unsigned char CMultiEffectDialog::Hide() { return CDialog::Hide(); }

// --- messages -------------------------------------------------------------------------------------

bool CMultiEffectDialog::InFront() { return IsFront() != 0; }

bool CMultiEffectDialog::FromOurLayer(const CUIData* ui) const {
    // A message counts only when its layer id matches the dialog's layer.
    return ui && layer && static_cast<unsigned long>(ui->layerId) == layer->LayerID();
}

void CMultiEffectDialog::Accept() {
    cancelled = 0;
    Hide();
    if (application) application->Stop();
}

void CMultiEffectDialog::Cancel() {
    cancelled = 1;
    // Cancel reports result 1 to the host before the application stops.
    if (PluginAppl()) PluginAppl()->SetHostResult(1);
    Hide();
    if (application) application->Stop();
}

long CMultiEffectDialog::HandleUICFSelection(const CReceiverData*, const CUIData* ui) {
    if (!FromOurLayer(ui) || !InFront()) return 0;
    // The identity has two leading spaces.
    if (ui->identity == FC("  ok")) {
        Accept();
        return 1;
    }
    if (ui->identity == FC("cncl")) {
        Cancel();
        return 1;
    }
    if (ui->identity == FC("drgM")) RenderPreview(1);
    return 0;
}

long CMultiEffectDialog::HandleUICFBeginTrack(const CReceiverData* data, const CUIData* ui) {
    if (!FromOurLayer(ui) || !InFront()) return 0;
    if (ui->type == vx::FourCC("butn") && ui->identity == FC("psel") && pselPopup) {
        const CiRect& r = pselPopup->Location();
        // A press on the psel button is passed to the popup at a point one pixel inside its
        // rectangle, so the button acts as a press on the popup.
        pselPopup->HandleMouseDown(data, C2iVector(r.left + 1, r.top + 1));
    }
    return 0;
}

long CMultiEffectDialog::HandleUICFEndTrack(const CReceiverData*, const CUIData* ui) {
    if (!FromOurLayer(ui) || !InFront()) return 0;
    if (ui->type == vx::FourCC("armb") && ui->identity == FC("fmod") && Visible()) {
        inty->Present(drawingDest, inty->Location());
        comp->Present(drawingDest, comp->Location());
    }
    return 0;
}

long CMultiEffectDialog::HandleUICFTracking(const CReceiverData*, const CUIData* ui) {
    if (!FromOurLayer(ui) || !InFront() || !current) return 0;
    // value2 carries the control's value, which runs 1 to 1000 for an arc dial.
    const long v = ui->trackInfo.value2;
    const unsigned long id = ui->identity;
    if (ui->type == vx::FourCC("armb")) {
        if (id == FC("chop")) {
            StepApplyMode(CPDUtils::ShiftDown() ? -1 : 1, 0);
        } else if (id == FC("comp")) {
            // The mix is the inverse of the dial: 1000 sends 0, 500 sends 255 - 127.5, truncated
            // to 127, and 1 sends 254; the mix kept is read back from the process.
            Send(Cmd("comp"), static_cast<long>(255 - v * 0.255));
            mix = current->GetNavUser() ? current->GetNavUser()->comp : mix;
        } else if (id == FC("inty") || id == FC("drct")) {
            // Here the identity itself is the parameter command, with the value in both places.
            Send(static_cast<long>(id), v, v);
        } else if (id == FC("fmod")) {
            unsigned long index = 0;
            // Shift steps back. SetFilterMode renders the preview itself, so this branch skips the
            // shared render at the end.
            const long m = StepEntry(fmodPopup, CPDUtils::ShiftDown() ? -1 : 1, &index);
            SetFilterMode(m);
            return 0;
        } else if (id == FC("prvm")) {
            previewMode = previewMode ? 0 : 1;
            preview->SetPreviewMode(previewMode);
        } else if (id == FC("rset")) {
            Reset();
        } else {
            return 0;
        }
    } else if (ui->type == vx::FourCC("drgn")) {
        // In Preview Mode the hole is a lens the user moves over the screen: a press in it drags
        // the window (the hole is see-through, so the face's own drag test would refuse it).
        if (previewMode && window && CPDUtils::IsButtonDown() && !CPDUtils::OptionDown()) {
            C2iVector grip;
            CPDUtils::GetLocalMouse(window, grip);
            TrackWindowDrag(grip);
        }
        return 0;
    } else if (ui->type == vx::FourCC("popu")) {
        if (id == FC("chop")) {
            Send(Cmd("aply"), v);
            applyMode = static_cast<unsigned long>(v);
        } else if (id == FC("fmod")) {
            SetFilterMode(v);
            // value3 is the chosen entry's 1-based index, while the dial state is 0-based.
            fmodDial->SetState(ui->trackInfo.value3 - 1);
            return 0;
        } else if (id == FC("psel")) {
            if (static_cast<unsigned long>(v) == FC("abot") || static_cast<unsigned long>(v) == FC("help")) {
                // The about box and help come through the application; the dialog steps aside
                // (parked, the screen under it restored) while they are up.
                HandleSuspend(nullptr);
                if (CPluginAppl* app = PluginAppl()) {
                    if (static_cast<unsigned long>(v) == FC("abot"))
                        app->DoAboutBogDialog(kAboutBoxId);
                    else
                        app->DoHelpDialog(helpTopic);
                }
                HandleResume(nullptr);
                return 0;
            }
            SelectEffect(static_cast<unsigned long>(v));
            return 0;
        } else if (id == FC("wcrd")) {
            // "None" stands for no option: it sends nothing.
            const char* name = wcrdPopup->Menu().GetIndexItemText(static_cast<unsigned long>(ui->trackInfo.value3));
            if (name && std::strcmp(name, "None") == 0) return 0;
            SetWildcardOption(v);
            return 0;
        } else {
            return 0;
        }
    } else if (ui->type == vx::FourCC("wild") && id == FC("wcrd")) {
        if (wildcard->Mode() == FC("arcb")) {
            SetWildcardOption(v);
            return 0;
        }
        if (wildcard->Mode() == FC("pckr")) {
            // The picker's channels arrive as 16-bit values in b, g, r order; the status shows
            // their high bytes, so 0xFF00 shows as 255.
            const long b = ui->trackInfo.value2, g = ui->trackInfo.value3, r = ui->trackInfo.value4;
            Send(Cmd("clr0"), b, g, r);
            const vx::StatusArg a[3] = {vx::NumberArg(r >> 8), vx::NumberArg(g >> 8), vx::NumberArg(b >> 8)};
            vx::FormatStatus(wildcardStatus, sizeof wildcardStatus, "%ld, %ld, %ld", a, 3);
            wcrdPopup->SetStatusStrings(wildcardStatus, nullptr, nullptr);
        }
    } else {
        return 0;
    }
    // The preview is rendered once for every change that falls through to here.
    RenderPreview(1);
    return 0;
}

long CMultiEffectDialog::HandleKeyDown(const CReceiverData* data) {
    if (!data || !InFront()) return 0;
    switch (data->keyCode) {
    case VK_RETURN: Accept(); return 1;
    case VK_ESCAPE: Cancel(); return 1;
    // Q and E act only with the command modifier held.
    case 'Q':
        if (!CPDUtils::CommandDown()) return 0;
        Cancel();
        return 1;
    case 'E':
        if (!CPDUtils::CommandDown()) return 0;
        Reset();
        // The reset dial steps its picture as if it had been pressed.
        rset->SetState(rset->State() + 1);
        RenderPreview(1);
        return 1;
    case VK_LEFT:
    case VK_RIGHT:
        StepApplyMode(data->keyCode == VK_LEFT ? -1 : 1, 1);
        RenderPreview(1);
        return 1;
    default: return 0;
    }
}

// The status line is cleared and drawn within its own rectangle: a text longer than the line
// (which the item draws word-wrapped and unclipped) would otherwise leave its ends on the face,
// where the next, shorter text does not reach.
void CMultiEffectDialog::UpdateStatusItem(char* text) {
    if (!statusLine) return;
    HDC dc = static_cast<HDC>(drawingDest);
    // When SaveDC returns 0, the text is drawn unclipped and nothing is restored.
    const int saved = dc ? SaveDC(dc) : 0;
    if (saved) {
        const CiRect& r = statusLine->Location();
        IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
    }
    statusLine->SetString(reinterpret_cast<const unsigned char*>(text ? text : ""), Visible());
    if (saved) RestoreDC(dc, saved);
}

long CMultiEffectDialog::HandleMouseMove(const CReceiverData* data) {
    // Nothing changes while a button is down; for other moves the base class runs first.
    if (!data || CPDUtils::IsButtonDown()) return 0;
    const long answer = CDialog::HandleMouseMove(data);
    // Only moves over this window, while it is in front, update the status line.
    if (CPDUtils::GlobalFindWindow(data->location.x, data->location.y) != window || !IsFront()) return answer;
    C2iVector p = data->location;
    CPDUtils::ToLocal(p, window);
    CDialogItem* found = nullptr;
    for (unsigned long i = 0; i < ItemCount() && !found; ++i) {
        CDialogItem* item = ItemAt(i);
        if (!item || !item->HasProperty(CDialogItem::kLiveStatus) || item == statusLine) continue;
        const CiRect& r = item->Location();
        // The comparisons are strict, so a point on an item's edge is outside it.
        if (r.left < p.x && p.x < r.right && r.top < p.y && p.y < r.bottom) found = item;
    }
    if (found) {
        char line[vx::kStatusLineBytes];
        line[0] = 0;
        found->ModifyStatusString(line);
        UpdateStatusItem(line);
    } else if (statusItem) {
        char empty[1] = {0};
        UpdateStatusItem(empty);
    }
    statusItem = found;
    return answer;
}

unsigned char CMultiEffectDialog::MayDragAt(const C2iVector& p) const {
    if (CPDUtils::OptionDown()) return 0;
    bool inArea = false;
    // A drag starts only inside one of the three drag areas.
    for (const char* id : {"drg0", "drg1", "drg2"}) {
        const CDialogItem* area = GetDialogItem(vx::FourCC("null"), FC(id));
        if (area) {
            const CiRect& r = area->Location();
            if (r.left < p.x && p.x < r.right && r.top < p.y && p.y < r.bottom) inArea = true;
        }
    }
    if (!inArea) return 0;
    const long x = p.x > 0 ? p.x - 1 : 0, y = p.y > 0 ? p.y - 1 : 0;
    const CiRect total = background->TotalArea();
    if (x >= total.right || y >= total.bottom) return 0;
    CImage::CImNavigator n(background, 0, &total);
    if (!n.IsValid()) return 0;
    // It also needs a face alpha of at least 10, read one pixel up and left of the point.
    return n.AtAbs(static_cast<unsigned long>(x), static_cast<unsigned long>(y))->A_() >= 10 ? 1 : 0;
}

void CMultiEffectDialog::Drag(const CReceiverData*) {
    if (!window || !CPDUtils::IsButtonDown()) return;
    C2iVector grip;
    CPDUtils::GetLocalMouse(window, grip);
    if (MayDragAt(grip)) TrackWindowDrag(grip);
}

void CMultiEffectDialog::TrackWindowDrag(const C2iVector& grip) {
    const C2iVector start(home.left, home.top);
    // The mouse is held from the window's centre, and the top-left moves by the mouse's offset
    // from it, so a move 30 right and 10 down puts it at (start.x + 30, start.y + 10).
    const C2iVector centre(home.left + home.Width() / 2, home.top + home.Height() / 2);
    CPDUtils::SetCursorState(CPDUtils::kCursorHide);
    CPDUtils::SetGlobalMouse(centre.x, centre.y, 0);
    C2iVector last = centre;
    while (CPDUtils::IsButtonDown() && !CPDUtils::OptionDown()) {
        C2iVector q;
        CPDUtils::GetGlobalMouse(q);
        // Unchanged positions are skipped; the loop polls until release or until Option is held.
        if (q.x == last.x && q.y == last.y) continue;
        last = q;
        DrawAtOffset(C2iVector(start.x + q.x - centre.x, start.y + q.y - centre.y));
    }
    if (home.left != start.x || home.top != start.y) {
        // Drawn in full at the new place from the screen image, which the drag has kept to what
        // lies under it. (The window is not parked off the screen for a fresh read: a window
        // system may take the activation from a window moved off the screen, and the
        // application's suspend message would then park the dialog.)
        ComposeHole(kHoleRender);
        Repaint(nullptr);
        GdiFlush();
    }
    // The mouse goes back to the grip point, relative to the window's new place.
    CPDUtils::SetGlobalMouse(home.left + grip.x, home.top + grip.y, 0);
    CPDUtils::SetCursorState(CPDUtils::kCursorShow);
}

void CMultiEffectDialog::DrawAtOffset(const C2iVector& topLeft) {
    const C2iVector by(topLeft.x - home.left, topLeft.y - home.top);
    // A zero offset does no work.
    if (!by.x && !by.y) return;
    screenPort->Recreate();
    if (!screenPort->IsValid()) return;
    // The screen image follows the window: what it held moves, the uncovered strips are read.
    screenImage->DBSaveAndOffset(screenPort->GetCGrafPtr(), C2iVector(home.left, home.top), by, *saveBuffer);
    home.Offset(by.x, by.y);
    // home and destination move before composing, so the hole and later reads use the new place.
    destination = home;
    composite->CopyIVs(screenImage);
    composite->BlendIVs(background);
    // In preview mode the lens shows what is now under it, plain while Shift is held; otherwise
    // the preview picture is reused as it is.
    if (previewMode)
        ComposeHole(CPDUtils::ShiftDown() ? kHolePlain : kHoleRender);
    else
        ComposeHole(kHoleKeep);
    // The window moves without a system redraw, and Repaint draws the composite right after.
    SetWindowPos(window, nullptr, home.left, home.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    Repaint(nullptr);
    GdiFlush();
}

// --- hiding while another program is in front ----------------------------------------------------

long CMultiEffectDialog::HandleSuspend(const CReceiverData*) {
    // Suspends only once; a second request while parked is ignored.
    if (suspendCount > 0 || !window) return 0;
    // The window first shows only the screen it covers, and is then parked at kParkedY.
    if (drawingDest) screenImage->Blit(drawingDest, C2iVector(0, 0));
    SetWindowPos(window, nullptr, 0, kParkedY, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    frontTick = 0;
    suspendCount = 1;
    return 0;
}

long CMultiEffectDialog::HandleResume(const CReceiverData* data) {
    // Messages that carry data are ignored.
    if (data && data->data) return 0;
    frontTick = 0;
    // When not suspended, only the counter is cleared.
    if (suspendCount <= 0 || !window) {
        suspendCount = 0;
        return 0;
    }
    suspendCount = 0;
    SetWindowPos(window, nullptr, home.left, home.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Back at home, the screen under the window is read afresh and the window is updated.
    RedrawBackdrop();
    ForceUpdate();
    return 0;
}

bool CMultiEffectDialog::OtherProgramInFront() {
    // No window in front (the system between activations) is no other program.
    const unsigned long process = gForeground();
    // Compares process ids, so windows of this process never count as another program.
    return process != 0 && process != GetCurrentProcessId();
}

void CMultiEffectDialog::HandleAltKey(unsigned long vk, unsigned long keyData) {
    if (vk != VK_MENU || OtherProgramInFront()) return;
    // The release of Alt comes without the context bit (Alt is no longer down): a release needs
    // no context bit, a press does.
    if (keyData & (1UL << 31)) {
        if (suspendCount > 0) HandleResume(nullptr);
    } else if ((keyData & (1UL << 29)) && suspendCount <= 0) {
        HandleSuspend(nullptr);
    }
}

long CMultiEffectDialog::Heartbeat() {
    // Holding Option restarts the return timer.
    if (CPDUtils::OptionDown()) {
        frontTick = 0;
        return 0;
    }
    if (OtherProgramInFront()) {
        if (suspendCount <= 0) HandleSuspend(nullptr);
        frontTick = 0;
        return 0;
    }
    if (suspendCount > 0) {
        CTimer clock;
        const unsigned long now = clock.Ticks();
        // The first tick in front records the time, storing 0 as 1 because 0 means no time has
        // been taken; the dialog resumes once kReturnTicks more have passed.
        if (!frontTick) {
            frontTick = now ? now : 1;
        } else if (now - frontTick >= kReturnTicks) {
            HandleResume(nullptr);
        }
    }
    return 0;
}
