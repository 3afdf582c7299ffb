/*
 * Builds and runs the texture dialog: the constructor finds the preview, thumbnails, gradient
 * picture, rotation dial, popups, status text and title among the dialog's items, wires up the
 * presets menu and the level buttons, and sets `ready` only when all of them exist; most handlers
 * do nothing until then. Thumbnails sit in consecutive item slots starting at
 * `firstThumbnailIndex`, so `Thumbnail` finds them by offset. Popup, button and toggle events go
 * through `FromOurLayer` to the mutation, adopt and preset routines, which copy parameters between
 * the preview's process and the unlocked thumbnails and restart their rendering. Gradient presets
 * come from a second preset file that is opened only while it is being read.
 */
#include "CTextureDialog.h"

#include "app/dialogs/CPickerItems.h"
#include "foundation/CPDUtils.h"
#include "foundation/CWinAppl.h"
#include "foundation/VxIntOps.h"
#include "presets_gradients.h"

#include <cstring>
#include <string>

namespace {

const unsigned long kButn = vx::FourCC("butn");
const unsigned long kPopu = vx::FourCC("popu");
const unsigned long kTgbn = vx::FourCC("tgbn");
const unsigned long kTxtr = vx::FourCC("txtr");
const unsigned long kGwdg = vx::FourCC("gwdg");
// Bit in a thumbnail's `mutateFlags` that asks for new colours from the gradient presets as well
// as new shapes.
const unsigned long kColourMutation = 16;
const unsigned long kRecord = CTextureProcess::kRecordType;
const char* const kLevelIds[CTextureDialog::kLevels] = {"mtb1", "mtb2", "mtb3", "mtb4", "mtb5", "mtb6", "mtb7"};
// Identities of the seven gradient widgets, each padded to four characters for `FC`.
const char* const kWidgetIds[7] = {"Hue ", "Satu", "Brgt", "Cont", "Blur", "Sqze", "Rota"};

// Turns a null text into an empty string, so the store's constructor always receives a string.
const char* Text4(const unsigned char* text) { return text ? reinterpret_cast<const char*>(text) : ""; }

char gPresetFolder[260] = "";
bool gHavePresetFolder = false;

long Cmd(unsigned long fourcc) { return static_cast<long>(fourcc); }

// Packs the first four characters big-endian into one code, the first character in the top byte;
// `s` must have at least four characters, which is why ids such as "  ok" and " add" are padded
// with spaces.
unsigned long FC(const char* s) {
    return static_cast<unsigned long>(static_cast<unsigned char>(s[0])) << 24 |
           static_cast<unsigned long>(static_cast<unsigned char>(s[1])) << 16 |
           static_cast<unsigned long>(static_cast<unsigned char>(s[2])) << 8 | static_cast<unsigned char>(s[3]);
}

}  // namespace

// A null folder, or one too long to fit with its terminator, clears the flag, so a bad call also
// drops a folder set earlier and `PresetSpec` goes back to the modules' folder.
void CTextureDialog::SetPresetFolder(const char* folder) {
    gHavePresetFolder = folder && std::strlen(folder) < sizeof gPresetFolder;
    if (gHavePresetFolder) std::strcpy(gPresetFolder, folder);
}

// The file name is the application's name for `id` when it gives one, else the built-in default;
// `name` starts zeroed and at most 63 bytes are copied, so it stays terminated.
FSSpec CTextureDialog::PresetSpec(CPluginAppl* app, long id) {
    char name[64] = "";
    const unsigned char* found = app ? app->GetPresetFileName(id) : nullptr;
    const char* fallback = id == kGradientFile ? "NUX3QX_RX.PRS" : "NUX3QX_PX.PRS";
    std::strncpy(name, found ? reinterpret_cast<const char*>(found) : fallback, sizeof name - 1);
    FSSpec spec;
    if (gHavePresetFolder) {
        char path[sizeof spec.name + 64];
        std::strcpy(path, gPresetFolder);
        // The folder and the file name are joined with nothing between them.
        std::strcat(path, name);
        vx::MakeSpec(spec, path);
    } else {
        CResourceFile::SpecBesideModules(reinterpret_cast<const unsigned char*>(name), spec);
    }
    return spec;
}

CTextureDialog::CTextureDialog(const CDialogInit& init)
    : CDialog(init),
      store(PresetSpec(static_cast<CPluginAppl*>(init.application), kPresetFile),
            init.application ? Text4(static_cast<CPluginAppl*>(init.application)->GetNUX3FileCreator()) : "NUX3",
            init.application ? Text4(static_cast<CPluginAppl*>(init.application)->GetPresetFileType(kPresetFile)) : "NX01"),
      ready(0), preview(nullptr), firstThumbnail(nullptr), firstThumbnailIndex(0), gradientList(nullptr),
      rotationDial(nullptr), thumbnailImage(nullptr), optionsPopup(nullptr), presetsPopup(nullptr),
      gradientPopup(nullptr), statusText(nullptr), title(nullptr), lastMouseItem(nullptr), firstLevelButton(nullptr),
      currentLevelButton(nullptr), level(1), presetIndex(1), statusShown(0), ended(kNotEnded), colourNotice(kNoNotice) {
    // Returning here leaves `ready` at 0, so later handlers and `MakeThumbnailImage` do nothing.
    if (!dialogValid || !PrepareDialog()) return;
    preview = static_cast<CTexturePreviewItem*>(GetDialogItem(vx::FourCC("txrP"), vx::FourCC("txrM")));
    firstThumbnail = static_cast<CTextureThumbItem*>(GetDialogItem(kTxtr, vx::FourCC("tx00")));
    gradientList = static_cast<CGradientListItem*>(GetDialogItem(vx::FourCC("grad"), vx::FourCC("grad")));
    rotationDial = static_cast<CTextureRotationItem*>(GetDialogItem(vx::FourCC("null"), vx::FourCC("rota")));
    optionsPopup = static_cast<CPopupMenuItem*>(GetDialogItem(kPopu, vx::FourCC("optn")));
    presetsPopup = static_cast<CPopupMenuItem*>(GetDialogItem(kPopu, vx::FourCC("prst")));
    gradientPopup = static_cast<CPopupMenuItem*>(GetDialogItem(kPopu, vx::FourCC("grad")));
    statusText = static_cast<CStaticTextItem*>(GetDialogItem(vx::FourCC("stxt"), vx::FourCC("stat")));
    title = GetDialogItem(vx::FourCC("decr"), vx::FourCC("titl"));
    // Records the slot of the first thumbnail; `Thumbnail` counts on the remaining thumbnails
    // following it in consecutive slots.
    for (unsigned long i = 0; i < ItemCount(); ++i)
        if (ItemAt(i) && ItemAt(i) == firstThumbnail) firstThumbnailIndex = i;
    bool complete = preview && firstThumbnail && gradientList && rotationDial && optionsPopup && presetsPopup &&
                    gradientPopup && statusText && title;
    // Each thumbnail slot must hold a 'txtr' item, otherwise the dialog stays not ready.
    for (long i = 0; complete && i < kThumbnails; ++i) complete = Thumbnail(i) != nullptr;
    if (!complete) return;
    preview->BindPopups();
    presetMenu.reset(new nxpresets::CMenuPresetMenu(presetsPopup->Menu()));
    // `presets` keeps a reference to `*presetMenu`, which is why the destructor releases `presets`
    // first.
    presets.reset(new nxpresets::CTexturePresets(store, *presetMenu, preview->Process()));
    presets->SetRenderProc(RenderPresetPreview, preview);
    // The presets menu mirrors the preset file, sorted by name; a damaged file is reported and
    // left as it is, and the dialog works on without presets.
    presets->FillMenu(window);
    ready = 1;
    CToggleButtonItem* previous = nullptr;
    // Chains the level buttons that exist, in order from 1 to `kLevels`, through their previous
    // and next links; a missing button is skipped and its neighbours are linked to each other.
    for (long l = 1; l <= kLevels; ++l) {
        CToggleButtonItem* b = LevelButton(l);
        if (!b) continue;
        if (previous) {
            previous->SetNextToggle(b);
            b->SetPrevToggle(previous);
        }
        previous = b;
    }
    firstLevelButton = currentLevelButton = LevelButton(1);
    // Each control and its button answer to the same area.
    auto join = [&](unsigned long typeA, const char* a, unsigned long typeB) {
        CDialogItem* x = GetDialogItem(typeA, FC(a));
        CDialogItem* y = GetDialogItem(typeB, FC(a));
        if (!x || !y) return;
        const CiRect both = CiRect::Union(x->Location(), y->Location());
        x->SetHiliteArea(both);
        y->SetHiliteArea(both);
    };
    join(kPopu, "glue", kButn);
    join(vx::FourCC("null"), "rota", kButn);
    join(kPopu, "opac", kButn);
    for (const char* w : kWidgetIds) {
        join(kGwdg, w, kButn);
        CGradientWidgetItem* widget = static_cast<CGradientWidgetItem*>(GetDialogItem(kGwdg, FC(w)));
        if (widget) widget->Bind(preview, gradientList);
    }
    // The gradient picture is told which file holds its presets before the gradient menu is filled
    // from that same file.
    gradientList->SetGradientFile(PresetSpec(PluginAppl(), kGradientFile));
    FillGradientMenu();
}

// Replaces the gradient popup's items with the presets listed in the gradient file. An invalid
// file, a listing error or an empty list leaves the menu as it was; filling stops at the first
// item the menu refuses.
void CTextureDialog::FillGradientMenu() {
    CResourceFile file(PresetSpec(PluginAppl(), kGradientFile), CMemPool::Data());
    std::vector<nxpresets::SPresetEntry> entries;
    if (!file.IsValid() || nxpresets::ListGradientPresets(file, entries) != 0 || entries.empty()) return;
    CMenu& m = gradientPopup->Menu();
    m.RemoveAll();
    for (const nxpresets::SPresetEntry& e : entries)
        if (!m.AddItem(e.id, e.name, 1)) break;
}

CTextureDialog::~CTextureDialog() {
    // The items go first, then the presets before the menu they refer to; the shared thumbnail
    // image is deleted only when the dialog was ready, since only then can it have been made.
    RemoveDialogItems();
    presets.reset();
    presetMenu.reset();
    if (ready) delete thumbnailImage;
}

CTextureThumbItem* CTextureDialog::Thumbnail(long i) const {
    if (!firstThumbnail || i < 0 || i >= kThumbnails) return nullptr;
    // Returns null when the slot at that offset is empty or is not a thumbnail item.
    CDialogItem* item = ItemAt(firstThumbnailIndex + static_cast<unsigned long>(i));
    return item && item->Type() == kTxtr ? static_cast<CTextureThumbItem*>(item) : nullptr;
}

// Level buttons are numbered 1 to `kLevels`; `kLevelIds[l - 1]` names button `l`.
CToggleButtonItem* CTextureDialog::LevelButton(long l) const {
    if (l < 1 || l > kLevels) return nullptr;
    return static_cast<CToggleButtonItem*>(GetDialogItem(kTgbn, FC(kLevelIds[l - 1])));
}

const char* CTextureDialog::StatusLine() const { return statusText ? statusText->Text() : ""; }

// Creates each dialog item from its resource type in the dialog's pool. A 'null' item is made only
// for 'rota', the popups 'glue' and 'opac' get their own classes, and any other type yields null.
CDialogItem* CTextureDialog::AddDItem(const CDialogItemInit& init, CDialogItem::SItemProperty* p) {
    switch (p->type) {
    case vx::FourCC("butn"): return new (pool) CButtonItem(init, p);
    case vx::FourCC("decr"): return new (pool) CDecorationItem(init, p);
    case vx::FourCC("grad"): return new (pool) CGradientListItem(init, p);
    case vx::FourCC("gwdg"): return new (pool) CGradientWidgetItem(init, p);
    case vx::FourCC("null"):
        return p->identity == vx::FourCC("rota") ? new (pool) CTextureRotationItem(init, p) : nullptr;
    case vx::FourCC("popu"):
        if (p->identity == vx::FourCC("glue")) return new (pool) CGlueItem(init, p);
        if (p->identity == vx::FourCC("opac")) return new (pool) COpacityItem(init, p);
        return new (pool) CPopupMenuItem(init, p);
    case vx::FourCC("stxt"): return new (pool) CStaticTextItem(init, p);
    case vx::FourCC("tgbn"): return new (pool) CToggleButtonItem(init, p);
    case vx::FourCC("txrP"): return new (pool) CTexturePreviewItem(init, p);
    case vx::FourCC("txtr"): return new (pool) CTextureThumbItem(init, p);
    default: return nullptr;
    }
}

// --- thumbnails and mutation ---------------------------------------------------------------------

unsigned char CTextureDialog::MakeThumbnailImage(CSpoolEnv* env) {
    if (!ready || !firstThumbnail) return 0;
    const unsigned long side = static_cast<unsigned long>(firstThumbnail->Location().Width());
    // One square image, as wide as the first thumbnail, is shared by every thumbnail as its render
    // target.
    thumbnailImage = new CPreviewImage(env ? env : spoolEnv, side, side, 0, 0, pxdlg::kImagePriority);
    if (!thumbnailImage || !thumbnailImage->IsValid()) return 0;
    // `ready` is set only after each of the thumbnail slots was found, so `Thumbnail(i)` is not
    // null here.
    for (long i = 0; i < kThumbnails; ++i) Thumbnail(i)->SetRenderImage(thumbnailImage);
    return 1;
}

void CTextureDialog::SyncMutationLevel() {
    if (!ready || !preview || !preview->Process()) return;
    // The factor is 1/14, the reverse of `mutateAmount = l * 14` in the selection handler: 42
    // gives 3 and 98 gives 7. Any amount below 14 gives 0, which is stored in `level` but lights
    // no button.
    const long l = vx::TruncL(static_cast<float>(preview->Process()->GetUserParams().mutateAmount) * 0.071428575f);
    level = l;
    if (l >= 1 && l <= kLevels) {
        currentLevelButton = LevelButton(l);
        ShowLevel(l);
    }
    preview->BeginTrack();
    preview->EndTrack();
}

void CTextureDialog::ShowLevel(long shown) {
    // Lights buttons 1 through `shown` and dims the rest: 3 lights 1 to 3 and dims 4 to 7, and 0
    // dims all of them.
    for (long l = 1; l <= kLevels; ++l) {
        CToggleButtonItem* b = LevelButton(l);
        if (b) b->ActivateItem(l <= shown ? 1 : 0);
    }
}

// Gives every unlocked thumbnail except `except` the user parameters of `source` and restarts its
// rendering.
void CTextureDialog::CopyIntoThumbnails(CTextureProcess* source, CTextureThumbItem* except) {
    for (long i = 0; i < kThumbnails; ++i) {
        CTextureThumbItem* t = Thumbnail(i);
        if (!t || t == except || t->IsLocked()) continue;
        t->Process().CopyUserParams(source);
        t->RestartRendering(1);
    }
}

// Returns 1 only when the file is valid and opened for reading, and then the caller must close it;
// on failure the user is told that colour mutation is off.
unsigned char CTextureDialog::OpenGradients(CResourceFile& file) {
    if (file.IsValid() && file.Open(CFile::kRead) == 0) return 1;
    TellColourMutationOff();
    return 0;
}

// `colourNotice` makes sure the notice appears only once. While the dialog is hidden it is only
// marked pending, and `ShowPendingNotice` later resets it to none and tries again.
void CTextureDialog::TellColourMutationOff() {
    if (colourNotice == kNoticeGiven) return;
    if (!Visible()) {
        colourNotice = kNoticePending;
        return;
    }
    colourNotice = kNoticeGiven;
    char caption[128], text[256];
    if (!nxpresets::LoadFrameworkText(nxpresets::kColourMutationOffCaption, caption, sizeof caption))
        std::strcpy(caption, "NUX3QX_RX.PRS");
    if (!nxpresets::LoadFrameworkText(nxpresets::kColourMutationOffText, text, sizeof text)) text[0] = 0;
    const FSSpec spec = PresetSpec(PluginAppl(), kGradientFile);
    // The message is the loaded text, a blank line, then the name of the gradient file that was
    // looked for.
    const std::string message = std::string(text) + "\n\n" + spec.name;
    nxpresets::PresetUISeams().messageBox(static_cast<HWND>(DestWindow()), message.c_str(), caption,
                                          MB_OK | MB_ICONINFORMATION);
}

void CTextureDialog::ShowPendingNotice() {
    if (colourNotice == kNoticePending) {
        colourNotice = kNoNotice;
        TellColourMutationOff();
    }
}

void CTextureDialog::MutateThumbnails() {
    if (!ready) return;
    if (rotationDial) rotationDial->DrawAtRest();
    // Only the new colours come from the gradient presets: the shapes mutate without them.
    CResourceFile gradients(PresetSpec(PluginAppl(), kGradientFile), CMemPool::Data());
    bool wantsColours = false;
    // The gradient file is opened, and its failure reported, only when at least one unlocked
    // thumbnail asks for colour mutation.
    for (long i = 0; i < kThumbnails; ++i) {
        CTextureThumbItem* t = Thumbnail(i);
        if (t && !t->IsLocked() && (t->Process().GetUserParams().mutateFlags & kColourMutation)) wantsColours = true;
    }
    const bool haveGradients = wantsColours && OpenGradients(gradients);
    for (long i = 0; i < kThumbnails; ++i) {
        CTextureThumbItem* t = Thumbnail(i);
        if (!t || t->IsLocked()) continue;
        CTextureProcess& p = t->Process();
        // A new random gradient is loaded before the mutation so that the mutate step works on the
        // new colours.
        if (haveGradients && (p.GetUserParams().mutateFlags & kColourMutation))
            p.LoadRandomGradient(gradients, static_cast<long>(CTextureProcess::kGradientPresetType));
        // The mutation strength is the current level, from 1 to `kLevels`.
        p.SetParameter(Cmd(CTextureProcess::kMutate), 0, level, 0, 0);
        t->RestartRendering(1);
    }
    // The file is closed only when `OpenGradients` opened it.
    if (haveGradients) gradients.Close();
}

// Gives every unlocked thumbnail a random gradient and a colour-only mutation; nothing changes
// when the gradient file cannot be opened.
void CTextureDialog::MutateThumbnailColors() {
    if (!ready) return;
    CResourceFile gradients(PresetSpec(PluginAppl(), kGradientFile), CMemPool::Data());
    if (!OpenGradients(gradients)) return;
    for (long i = 0; i < kThumbnails; ++i) {
        CTextureThumbItem* t = Thumbnail(i);
        if (!t || t->IsLocked()) continue;
        t->Process().LoadRandomGradient(gradients, static_cast<long>(CTextureProcess::kGradientPresetType));
        t->Process().SetParameter(Cmd(CTextureProcess::kMutateColours), 0, 0, 0, 0);
        t->RestartRendering(1);
    }
    gradients.Close();
}

void CTextureDialog::AdoptThumbnail(unsigned long identity) {
    if (!ready || !preview || !preview->Process()) return;
    CTextureThumbItem* chosen = static_cast<CTextureThumbItem*>(GetDialogItem(kTxtr, identity));
    if (!chosen) return;
    CTextureProcess* texture = preview->Process();
    CTextureProcess::STextureUser& user = texture->GetUserParams();
    // The preview keeps its own `comp`, `aply` and `textureScaling` values; every other user
    // parameter comes from the chosen thumbnail.
    const long comp = user.comp;
    const unsigned long aply = user.aply;
    const long scaling = user.textureScaling;
    texture->CopyUserParams(&chosen->Process());
    user.comp = comp;
    user.aply = aply;
    user.textureScaling = scaling;
    preview->RestartRendering(1);
    if (gradientList && chosen->Process().GetCTexture()) gradientList->ShowGradient(chosen->Process().GetCTexture()->Gradient());
    // The other unlocked thumbnails take the chosen texture as well, so the next mutation starts
    // from it.
    CopyIntoThumbnails(&chosen->Process(), chosen);
}

unsigned char CTextureDialog::LoadThumbnails(CResourceFile* file) {
    if (!ready || !file || file->Open(CFile::kReadWrite) != 0) return 0;
    // Thumbnails are loaded only when the file holds more than one texture record; the result is 1
    // whenever the file opened, whether or not anything was loaded.
    if (file->Count(kRecord) > 1) {
        for (long i = 0; i < kThumbnails; ++i) {
            CTextureThumbItem* t = Thumbnail(i);
            // A damaged item leaves the thumbnail's copy of the texture.
            if (t && t->Load(file, static_cast<long>(t->Identity()))) t->Process().GetUserParams().textureScaling = 0;
        }
    }
    file->Close();
    return 1;
}

unsigned char CTextureDialog::SaveThumbnails(CResourceFile* file) {
    if (!ready || !file || file->Open(CFile::kReadWrite) != 0) return 0;
    for (long i = 0; i < kThumbnails; ++i) {
        CTextureThumbItem* t = Thumbnail(i);
        // Each thumbnail is saved under its own item identity, the same id `LoadThumbnails` reads
        // back.
        long id = t ? static_cast<long>(t->Identity()) : 0;
        if (t) t->Save(file, id, nullptr);
    }
    file->Close();
    return 1;
}

void CTextureDialog::RunHeartbeat() {
    for (unsigned long i = 0; i < ItemCount(); ++i)
        if (ItemAt(i)) ItemAt(i)->Heartbeat();
}

// --- presets -------------------------------------------------------------------------------------

void CTextureDialog::LoadPresetAt(unsigned long index) {
    // Maps a 1-based menu position to its preset id, loads that preset into the preview and checks
    // its item in the menu.
    if (!presetsPopup || !preview) return;
    CMenu& m = presetsPopup->Menu();
    const long id = m.GetIndexItemIdentity(index);
    preview->LoadPreset(&store.File(), id);
    m.SetCheckedIdentityItem(id, 1, m.TotalItems());
}

// Moves `presetIndex` by `by` and wraps around: with 5 presets, stepping forward from 5 gives 6,
// which wraps to 1, and stepping back from 1 gives 0, which wraps to 5. Returns the new position,
// or 0 when there is no menu or it is empty.
long CTextureDialog::StepPreset(long by) {
    if (!presetsPopup) return 0;
    const long n = static_cast<long>(presetsPopup->Menu().TotalItems());
    if (n <= 0) return 0;
    long next = presetIndex + by;
    if (next < 1) next = n;
    if (next > n) next = 1;
    presetIndex = next;
    LoadPresetAt(static_cast<unsigned long>(next));
    if (preview && preview->Process()) preview->Process()->AddParams();
    return next;
}

// Points the presets at the preview's current process before each preset action, and returns null
// when there are no presets.
nxpresets::CTexturePresets* CTextureDialog::BoundPresets() {
    if (presets && preview) presets->SetTexture(preview->Process());
    return presets.get();
}

// Static render callback for preset previews; `context` is the preview item given to
// `SetRenderProc` in the constructor. `CiRect` takes top, left, bottom, right, hence the field
// order.
void CTextureDialog::RenderPresetPreview(void* context, HDC dc, const RECT& frame) {
    CTexturePreviewItem* item = static_cast<CTexturePreviewItem*>(context);
    if (!item) return;
    const CiRect r(frame.top, frame.left, frame.bottom, frame.right);
    item->RenderInto(dc, r, 0, 0, pxdlg::kThumbFinalState, pxdlg::kRestartState, 1);
}

void CTextureDialog::AddPreset() {
    if (BoundPresets()) presets->AddPreset(GetForegroundWindow());
}

void CTextureDialog::PresetManager() {
    if (BoundPresets()) presets->RunPresetManager(GetForegroundWindow());
}

bool CTextureDialog::RemoveSelectedPresets(HWND owner, nxpresets::IPresetList& list) {
    return BoundPresets() && presets->RemoveSelectedPresets(owner, list);
}

bool CTextureDialog::ImportPresets(HWND owner, nxpresets::IPresetList& list, const char* path) {
    return BoundPresets() && presets->ImportPresets(owner, list, path);
}

bool CTextureDialog::ExportPresets(HWND owner, nxpresets::IPresetList& list, const char* path) {
    return BoundPresets() && presets->ExportPresets(owner, list, path);
}

int CTextureDialog::TransferPresets(HWND owner, nxpresets::IPresetList& list, int mode) {
    return BoundPresets() ? presets->TransferPresets(owner, list, mode) : 0;
}

void CTextureDialog::DrawPresetPreview(HWND dialog, nxpresets::IPresetList& list) {
    if (BoundPresets()) presets->DrawPresetPreview(dialog, list);
}

// --- commands ------------------------------------------------------------------------------------

bool CTextureDialog::FromOurLayer(const CUIData* ui) const {
    // Only events whose layer id matches this dialog's layer are handled.
    return ui && layer && static_cast<unsigned long>(ui->layerId) == layer->LayerID();
}

void CTextureDialog::Stop(unsigned char cancel) {
    CPluginAppl* app = PluginAppl();
    // Cancel also sets the host result to 1 before the application is stopped.
    ended = cancel ? kEndedCancel : kEndedOk;
    if (cancel && app) app->SetHostResult(1);
    Hide();
    if (app) app->Stop(1);
}

long CTextureDialog::HandleUICFSelection(const CReceiverData*, const CUIData* ui) {
    if (!FromOurLayer(ui) || !ready) return 0;
    const unsigned long id = ui->identity;
    if (ui->type == kButn) {
        // Button identities are four-character codes; the short names are padded with leading
        // spaces.
        if (id == FC("  ok")) {
            Stop(0);
        } else if (id == FC("cncl")) {
            Stop(1);
        } else if (id == FC(" add")) {
            AddPreset();
        } else if (id == FC("pman")) {
            PresetManager();
        } else if (id == FC("help")) {
            if (PluginAppl()) PluginAppl()->DoHelpDialog(kHelpTopic);
        } else if (id == FC("mutc")) {
            // The preview's settings are copied into the thumbnails first, so the colours mutate
            // away from what the preview shows.
            CopyIntoThumbnails(preview->Process(), nullptr);
            MutateThumbnailColors();
        } else {
            return 0;
        }
        return 1;
    }
    if (ui->type == kTgbn) {
        for (long l = 1; l <= kLevels; ++l) {
            if (id != FC(kLevelIds[l - 1])) continue;
            level = l;
            currentLevelButton = LevelButton(l);
            ShowLevel(l);
            CopyIntoThumbnails(preview->Process(), nullptr);
            MutateThumbnails();
            // The preview's `mutateAmount` is stored as `l * 14` only after the thumbnails were
            // copied and mutated; `SyncMutationLevel` turns it back into the level.
            preview->Process()->GetUserParams().mutateAmount = l * 14;
            return 1;
        }
        return 0;
    }
    if (ui->type == kTxtr) {
        // The clicked thumbnail becomes the preview, and the other unlocked thumbnails are then
        // mutated from it.
        AdoptThumbnail(id);
        MutateThumbnails();
        preview->Process()->AddParams();
        return 1;
    }
    return 0;
}

long CTextureDialog::HandleUICFTracking(const CReceiverData*, const CUIData* ui) {
    // Handles popup changes only while the dialog is in front; it always returns 0, even when it
    // acted. For every popup `value2` holds the chosen item's identity.
    if (!FromOurLayer(ui) || !ready || ui->type != kPopu || !IsFront()) return 0;
    const long v = ui->trackInfo.value2;
    const unsigned long id = ui->identity;
    if (id == FC("grad")) {
        preview->Process()->SetParameter(Cmd(CTextureProcess::kLoadGradient), 0, v, 0, 0);
        preview->RestartRendering(1);
        // After the preset id is loaded into the process, the gradient picture's gradient is
        // applied to the preview.
        preview->ApplyGradient(&gradientList->Gradient());
    } else if (id == FC("optn")) {
        if (static_cast<unsigned long>(v) == FC("abot")) {
            if (PluginAppl()) PluginAppl()->DoAboutBogDialog(kAboutDialog);
        } else if (static_cast<unsigned long>(v) == FC("pref")) {
            if (PluginAppl()) PluginAppl()->WinPrefsDialog(kPrefsDialog);
        }
    } else if (id == FC("prst")) {
        CMenu& m = presetsPopup->Menu();
        const unsigned long index = m.GetItemIndex(v);
        // `presetIndex` follows the menu choice only when the id was found in the menu, where 0
        // means not found.
        if (index) presetIndex = static_cast<long>(index);
        if (preview->LoadPreset(&store.File(), v)) {
            CopyIntoThumbnails(preview->Process(), nullptr);
            MutateThumbnails();
            if (preview->Process()->GetCTexture()) gradientList->ShowGradient(preview->Process()->GetCTexture()->Gradient());
            preview->RefreshControls(0);
        }
    }
    return 0;
}

long CTextureDialog::HandleUICFEndTrack(const CReceiverData*, const CUIData* ui) {
    // When a level button is released, the buttons again show the chosen level instead of the
    // hovered one.
    if (FromOurLayer(ui) && ready && ui->type == kTgbn) ShowLevel(level);
    return 0;
}

// --- keys, pointer and window --------------------------------------------------------------------

long CTextureDialog::HandleKeyDown(const CReceiverData* data) {
    if (!data || !IsFront()) return 0;
    const long key = data->keyCode;
    const bool command = CPDUtils::CommandDown() != 0;
    // Return ends the dialog as accepted without hiding the window first, unlike `Stop`.
    if (key == kKeyReturn) {
        ended = kEndedOk;
        if (PluginAppl()) PluginAppl()->Stop(1);
    } else if (key == kKeyEscape || (command && key == 0xBE)) {
        ended = kEndedCancel;
        if (PluginAppl()) PluginAppl()->SetHostResult(1);
        if (PluginAppl()) PluginAppl()->Stop(1);
    } else if (command && key == 'P') {
        if (PluginAppl()) PluginAppl()->WinPrefsDialog(kPrefsDialog);
    } else if ((key == 0x26 || key == 0x28) && ready && presetsPopup && presetsPopup->Menu().TotalItems() > 0) {
        StepPreset(key == 0x26 ? -1 : 1);
        if (preview) preview->RefreshControls(0);
        return 1;
    } else if (command && key == 'E' && ready && preview && preview->Process()) {
        // Command-E puts every parameter back to its default and redraws the controls and the
        // preview.
        preview->Process()->SetDefaultParams();
        preview->Process()->SetParameter(-1, 0, 0, 0, 0);
        preview->RefreshControls(1);
        preview->RestartRendering(1);
        preview->Process()->AddParams();
    }
    return CDialog::HandleKeyDown(data);
}

long CTextureDialog::HandleMouseMove(const CReceiverData* data) {
    // Hover is ignored while a mouse button is down.
    if (!data || CPDUtils::IsButtonDown()) return 0;
    if (!IsFrontLayer()) {
        ClearFocusItem();
        return 0;
    }
    CDialogItem* under = nullptr;
    // Stays at (-1, -1) when the pointer is outside the window, so no hit test below can succeed
    // and the level buttons go back to the chosen level.
    C2iVector p(-1, -1);
    if (CPDUtils::GlobalFindWindow(data->location.x, data->location.y) != window) {
        ClearFocusItem();
    } else if (IsFront()) {
        p = data->location;
        CPDUtils::ToLocal(p, window);
        for (unsigned long i = 0; i < ItemCount() && !under; ++i) {
            CDialogItem* item = ItemAt(i);
            // Only items with both the hover and live-status properties can put text on the status
            // line.
            if (!item || !item->HasProperty(CDialogItem::kHover) || !item->HasProperty(CDialogItem::kLiveStatus))
                continue;
            if (item->HandleMouseMove(data, p) || [&] {
                    const CiRect& r = item->HiliteArea().Width() > 0 ? item->HiliteArea() : item->Location();
                    // Uses the shared highlight area when one was set, otherwise the item's own
                    // rectangle; points on an edge do not count as inside.
                    return r.left < p.x && p.x < r.right && r.top < p.y && p.y < r.bottom;
                }())
                under = item;
        }
    }
    if (ready) {
        long shown = level;
        // Hovering over a level button previews that level by lighting buttons 1 up to it;
        // elsewhere the chosen `level` is shown.
        for (long l = 1; l <= kLevels; ++l) {
            CToggleButtonItem* b = LevelButton(l);
            if (!b) continue;
            const CiRect& r = b->Location();
            if (r.left < p.x && p.x < r.right && r.top < p.y && p.y < r.bottom) {
                shown = l;
                break;
            }
        }
        if (shown >= 1 && shown <= kLevels) ShowLevel(shown);
    }
    // The status line changes only when the item under the pointer changes, and it is cleared only
    // when it last showed an item's text.
    if (under != lastMouseItem) {
        if (under) {
            char line[vx::kStatusLineBytes];
            line[0] = 0;
            under->ModifyStatusString(line);
            UpdateStatusItem(line);
            statusShown = 1;
        } else if (statusShown) {
            char empty[1] = {0};
            UpdateStatusItem(empty);
            statusShown = 0;
        }
        lastMouseItem = under;
    }
    return CDialog::HandleMouseMove(data);
}

unsigned char CTextureDialog::Hide() {
    if (!window) return 0;
    // Hides the window by shrinking it to zero size at the origin instead of destroying it.
    MoveWindow(window, 0, 0, 0, 0, FALSE);
    return 1;
}

void CTextureDialog::UpdateStatusItem(char* text) {
    if (statusText) statusText->SetString(reinterpret_cast<const unsigned char*>(text ? text : ""), Visible());
}

// The window can be dragged only from inside the title item, edges excluded, and never when there
// is no title item.
unsigned char CTextureDialog::MayDragAt(const C2iVector& p) const {
    if (!title) return 0;
    const CiRect& r = title->Location();
    return r.left < p.x && p.x < r.right && r.top < p.y && p.y < r.bottom ? 1 : 0;
}

void CTextureDialog::Drag(const CReceiverData* data) {
    if (!data || !MayDragAt(data->location)) return;
    CDialog::Drag(data);
}
