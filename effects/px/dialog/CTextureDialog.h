// CTextureDialog: the one dialog of NUX3QX_PX (resources 100). The current texture is shown in a
// preview with sixteen mutated variants around it; seven level buttons and "Mutate Colors Only"
// breed new variants (with random gradients from "NUX3QX_RX.PRS"), a click on a variant adopts it,
// Alt-click locks it; gradient widgets, the gradient list and popup, the direction dial, the
// opacity and apply-mode pickers and the options, mutate-options and presets menus change the
// texture; Add Preset... and the Preset Manager keep named textures in "NUX3QX_PX.PRS" through
// the preset module. OK, Return or Enter stops the application (the plug-in then renders);
// Cancel, Escape or Ctrl+. stop it with the host result 1.
#pragma once

#include "CGradientItems.h"
#include "CTextureItems.h"
#include "app/dialogs/CButtonItems.h"
#include "app/dialogs/CDialog.h"
#include "app/dialogs/CPopupMenuItem.h"
#include "app/dialogs/CTextItems.h"
#include "foundation/CResourceFile.h"
#include "presets.h"

#include <memory>

class CTextureDialog : public CDialog {
public:
    static constexpr long kDialogId = 100;
    static constexpr long kThumbnails = 16;
    static constexpr long kLevels = 7;
    static constexpr long kPresetFile = 100;
    static constexpr long kGradientFile = 200;
    static constexpr long kHelpTopic = 19103;
    static constexpr long kAboutDialog = 10001;
    static constexpr long kPrefsDialog = 102;

    // The folder of the two preset files (with its trailing separator); null puts them beside the
    // modules again. Tests use their own folder.
    static void SetPresetFolder(const char* folder);
    // The specification of preset file 100 or 200 ("NUX3QX_PX.PRS", "NUX3QX_RX.PRS").
    static FSSpec PresetSpec(CPluginAppl* application, long id);

    explicit CTextureDialog(const CDialogInit& init);
    ~CTextureDialog() override;

    CDialogItem* AddDItem(const CDialogItemInit& init, CDialogItem::SItemProperty* property) override;
    long HandleKeyDown(const CReceiverData* data) override;
    long HandleMouseMove(const CReceiverData* data) override;
    unsigned char Hide() override;
    long HandleUICFSelection(const CReceiverData* data, const CUIData* ui) override;
    long HandleUICFTracking(const CReceiverData* data, const CUIData* ui) override;
    // A level button flips itself after its selection: the level display is put right again.
    long HandleUICFEndTrack(const CReceiverData* data, const CUIData* ui) override;
    void UpdateStatusItem(char* text) override;
    void Drag(const CReceiverData* data) override;

    void SyncMutationLevel();
    // Mutation: shapes always; colours only with the gradient presets, whose absence the user is
    // told once (when the dialog is shown, if it is not yet).
    void MutateThumbnails();
    void MutateThumbnailColors();
    // The notice that waited for the dialog to be shown, if any.
    void ShowPendingNotice();
    unsigned char ColourMutationOffTold() const { return colourNotice == kNoticeGiven ? 1 : 0; }
    void AdoptThumbnail(unsigned long identity);
    unsigned char MakeThumbnailImage(CSpoolEnv* env);
    unsigned char LoadThumbnails(CResourceFile* file);
    unsigned char SaveThumbnails(CResourceFile* file);
    // Every item's heartbeat once (what the application's heartbeat does, without its pacing).
    void RunHeartbeat();
    // Level buttons 1..level shown pressed, the others released.
    void ShowLevel(long level);
    // Whether a dialog point may drag the window (strictly inside the title).
    unsigned char MayDragAt(const C2iVector& point) const;
    // The presets menu's entry for an arrow key: -1 up, +1 down (wrapping); 0 with no presets.
    long StepPreset(long by);

    unsigned char IsReady() const { return ready; }
    // Whether the dialog ended with OK (the button, Return or Enter), or with Cancel, Escape or
    // Ctrl+.; neither while it has not ended.
    unsigned char Accepted() const { return ended == kEndedOk ? 1 : 0; }
    unsigned char Cancelled() const { return ended == kEndedCancel ? 1 : 0; }
    CTexturePreviewItem* Preview() const { return preview; }
    CTextureThumbItem* Thumbnail(long i) const;
    CGradientListItem* GradientList() const { return gradientList; }
    CTextureRotationItem* RotationDial() const { return rotationDial; }
    CPopupMenuItem* OptionsPopup() const { return optionsPopup; }
    CPopupMenuItem* PresetsPopup() const { return presetsPopup; }
    CPopupMenuItem* GradientPopup() const { return gradientPopup; }
    CStaticTextItem* StatusText() const { return statusText; }
    CDialogItem* Title() const { return title; }
    CToggleButtonItem* LevelButton(long level) const;
    long Level() const { return level; }
    long PresetIndex() const { return presetIndex; }
    CPreviewImage* ThumbnailImage() const { return thumbnailImage; }
    CResourceFile& PresetFile() { return store.File(); }
    nxpresets::CPresetStore& PresetStore() { return store; }
    // The preset operations (null until the presets menu exists).
    nxpresets::CTexturePresets* Presets() const { return presets.get(); }
    unsigned char PresetPreviewOff() const { return presets && presets->PreviewOff() ? 1 : 0; }
    void SetPresetPreviewOff(unsigned char on) {
        if (presets) presets->SetPreviewOff(on != 0);
    }

    // Add Preset... (the current texture stored under a typed name) and the Preset Manager ('pman').
    void AddPreset();
    void PresetManager();
    // The preset operations of the Preset Manager, on its list.
    bool RemoveSelectedPresets(HWND owner, nxpresets::IPresetList& list);
    bool ImportPresets(HWND owner, nxpresets::IPresetList& list, const char* path);
    bool ExportPresets(HWND owner, nxpresets::IPresetList& list, const char* path);
    int TransferPresets(HWND owner, nxpresets::IPresetList& list, int mode);
    void DrawPresetPreview(HWND dialog, nxpresets::IPresetList& list);
    static int RunFileDialog(HWND owner, char* path, const char* title, char* filter, unsigned long size, int mode) {
        return nxpresets::CTexturePresets::RunFileDialog(owner, path, title, filter, size, mode);
    }
    static bool ConfirmOverwrite(HWND owner) { return nxpresets::CTexturePresets::ConfirmOverwrite(owner); }
    const char* StatusLine() const;

protected:
    bool FromOurLayer(const CUIData* ui) const;
    void Stop(unsigned char cancel);
    // Every unlocked thumbnail takes the source's texture, restarts and is marked dirty.
    void CopyIntoThumbnails(CTextureProcess* source, CTextureThumbItem* except);
    void LoadPresetAt(unsigned long index);
    // The gradient presets for reading; 0 (and the user told once) when they cannot be opened.
    unsigned char OpenGradients(CResourceFile& file);
    void TellColourMutationOff();
    // The gradient popup lists the gradient presets (id and name of each 'Grad' item) once the
    // file is read; without presets it keeps its stand-in entry.
    void FillGradientMenu();
    // The preset operations read presets into the main texture as it is now.
    nxpresets::CTexturePresets* BoundPresets();
    // The Preset Manager's preview: the main texture drawn into frame of dc.
    static void RenderPresetPreview(void* context, HDC dc, const RECT& frame);

    nxpresets::CPresetStore store;
    std::unique_ptr<nxpresets::CMenuPresetMenu> presetMenu;
    std::unique_ptr<nxpresets::CTexturePresets> presets;
    unsigned char ready;
    CTexturePreviewItem* preview;
    CTextureThumbItem* firstThumbnail;
    unsigned long firstThumbnailIndex;
    CGradientListItem* gradientList;
    CTextureRotationItem* rotationDial;
    CPreviewImage* thumbnailImage;
    CPopupMenuItem* optionsPopup;
    CPopupMenuItem* presetsPopup;
    CPopupMenuItem* gradientPopup;
    CStaticTextItem* statusText;
    CDialogItem* title;
    CDialogItem* lastMouseItem;
    CToggleButtonItem* firstLevelButton;
    CToggleButtonItem* currentLevelButton;
    long level;
    long presetIndex;
    unsigned char statusShown;
    enum { kNotEnded, kEndedOk, kEndedCancel };
    unsigned char ended;
    enum { kNoNotice, kNoticePending, kNoticeGiven };
    unsigned char colourNotice;
};
