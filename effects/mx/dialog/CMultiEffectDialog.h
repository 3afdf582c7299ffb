// CMultiEffectDialog: the one window of NUX3QX_MX, shaped by the alpha of its face picture. It
// shows a live preview of the current effect in the hole of the face, three dials (intensity,
// opacity, direction), popups for the effect, the filter mode, the apply mode and the effect's own
// option, a status line, and OK and Cancel. Every user action becomes a SetParameter call on the
// current effect's process followed by a new preview. The window composes itself: what the
// screen shows under it (its screen image), blended with the face by the face's alpha.
#pragma once

#include "CArmDialItem.h"
#include "CEffectPreviewItem.h"
#include "CWildcardItem.h"
#include "app/dialogs/CButtonItems.h"
#include "app/dialogs/CDialog.h"
#include "app/dialogs/COffscreen.h"
#include "app/dialogs/CPopupMenuItem.h"
#include "app/dialogs/CTextItems.h"

class CMultiEffectDialog : public CDialog {
public:
    // The effects in the order the plug-in hands their processes over.
    enum EEffect { kEdge, kGaussian, kGlassLens, kNoise, kPixel, kIntensity, kSmudge, kTwirl, kEffectCount };
    static constexpr long kDialogId = 2100;
    static constexpr long kParkedY = -16000;
    static constexpr long kAboutBoxId = 10001;  // the family's about box in NUX3QXHUB
    // Ticks the host must be in front again before a parked dialog comes back.
    static constexpr unsigned long kReturnTicks = 120;

    // The foreground window's process, 0 when no window is in front (a seam for the tests; null
    // puts the system's back).
    typedef unsigned long (*ForegroundProcessProc)();
    static void SetForegroundProcessProc(ForegroundProcessProc proc);

    explicit CMultiEffectDialog(const CDialogInit& init);
    ~CMultiEffectDialog() override;

    // The index of an effect code in the table, kEffectCount for an unknown one.
    static long EffectIndex(unsigned long effect);
    static unsigned long EffectCode(long index);
    static long HelpTopic(long index);

    // The plug-in's processes in EEffect order, the current one, and the preview mode flag.
    void SetProcesses(CNavProcess* const (&list)[kEffectCount], CNavProcess* current_, unsigned char previewMode_);
    unsigned char BindItems();
    void SelectEffect(unsigned long effect);
    void SyncItems();
    void SetFilterMode(long mode);
    void SetWildcardOption(long option);
    void RenderPreview(unsigned char render);
    void RedrawBackdrop();
    // Drags the window while the button is held (the pointer hidden, the window redrawn at every
    // new place); `grip` is the pressed point in the window, where the pointer ends up again.
    void TrackWindowDrag(const C2iVector& grip);
    // Redraws the window at a new top-left (screen coordinates): the screen under the new place
    // comes from the screen image, moved, and the strips the move uncovers; the preview is the
    // effect on that screen (the plain screen while Shift is held) in Preview Mode, else the
    // preview picture as it is.
    void DrawAtOffset(const C2iVector& topLeft);
    // Whether a press at a dialog point may drag the window: Option up, inside a drag area, over
    // the face (its alpha at least 10 one pixel up and left).
    unsigned char MayDragAt(const C2iVector& point) const;
    // Steps the apply mode by one entry of menu 2102 (wrapping) and sends it; moveStepper also
    // turns the 'chop' stepper's picture (a click on the stepper has turned it already).
    void StepApplyMode(long by, unsigned char moveStepper);
    void Reset();
    // The Alt key as the keyboard hook reports it (virtual key, key data), while no other
    // program is in front: a press with the context bit (29) hides a shown dialog, a release
    // (bit 31) shows a hidden one.
    void HandleAltKey(unsigned long virtualKey, unsigned long keyData);
    void Accept();
    void Cancel();

    unsigned char Repaint(const CiRect* area) override;
    unsigned char Show() override;
    unsigned char Hide() override;
    CDialogItem* AddDItem(const CDialogItemInit& init, CDialogItem::SItemProperty* property) override;
    long Heartbeat() override;
    long HandleUICFSelection(const CReceiverData* data, const CUIData* ui) override;
    long HandleUICFBeginTrack(const CReceiverData* data, const CUIData* ui) override;
    long HandleUICFTracking(const CReceiverData* data, const CUIData* ui) override;
    long HandleUICFEndTrack(const CReceiverData* data, const CUIData* ui) override;
    void UpdateStatusItem(char* text) override;
    void Drag(const CReceiverData* data) override;
    long HandleKeyDown(const CReceiverData* data) override;
    long HandleSuspend(const CReceiverData* data) override;
    long HandleResume(const CReceiverData* data) override;
    long HandleEraseBkgnd(const CReceiverData*) override { return 1; }
    // Rollover, and the status line of the item under the pointer (empty over none).
    long HandleMouseMove(const CReceiverData* data) override;

    CNavProcess* Current() const { return current; }
    unsigned long CurrentEffect() const { return EffectCode(currentIndex); }
    unsigned long ApplyMode() const { return applyMode; }
    long Mix() const { return mix; }
    unsigned char PreviewMode() const { return previewMode; }
    long HelpTopicNow() const { return helpTopic; }
    long SuspendCount() const { return suspendCount; }
    // Whether the dialog ended with Cancel (button, Escape, Command-Q).
    unsigned char Cancelled() const { return cancelled; }
    CArmDialItem* Dial(const char (&identity)[5]) const;
    CPopupMenuItem* Popup(const char (&identity)[5]) const;
    CWildcardItem* Wildcard() const { return wildcard; }
    CEffectPreviewItem* PreviewItem() const { return preview; }
    CStaticTextItem* StatusText() const { return statusLine; }
    const char* StatusLine() const;
    CPreviewImage* Background() const { return background; }

protected:
    // How the hole is composed: the plain screen, the effect rendered anew, or the preview
    // picture as it stands.
    enum EHole { kHolePlain, kHoleRender, kHoleKeep };
    // Composes the hole into the composite (not shown).
    void ComposeHole(EHole how);
    bool InFront();
    // Whether the foreground window belongs to another process (the foreground seam).
    static bool OtherProgramInFront();
    bool FromOurLayer(const CUIData* ui) const;
    void Send(long command, long a, long b = 0, long c = 0);
    // Checks the entry of the identity in the popup and makes it the title.
    static void CheckEntry(CPopupMenuItem* popup, long identity);
    // Steps the popup's checked entry by one (wrapping); the new entry's identity, 0 for none.
    static long StepEntry(CPopupMenuItem* popup, long by, unsigned long* index);
    void ShowPopupStatus(CPopupMenuItem* popup);
    void SetDial(CArmDialItem* dial, float value, unsigned char enabled);

    CPreviewImage* background;
    CPreviewImage* screenImage;
    CPreviewImage* composite;
    CPreviewImage* saveBuffer;
    CScreenPort* screenPort;  // the screen the backdrop is read from
    COffscreen* offscreen;    // 8 x 8, 32 bits
    CNavProcess* processes[kEffectCount];
    CNavProcess* current;
    long currentIndex;
    unsigned long applyMode;
    long mix;
    long helpTopic;
    unsigned char previewMode;
    long suspendCount;
    unsigned long frontTick;
    CiRect home;  // the window's place while it is shown
    unsigned char cancelled;
    CDialogItem* statusItem;  // the item last shown in the status line

    CArmDialItem* inty;
    CArmDialItem* comp;
    CArmDialItem* drct;
    CArmDialItem* rset;
    CArmDialItem* prvm;
    CArmDialItem* fmodDial;
    CArmDialItem* chopDial;
    CPopupMenuItem* fmodPopup;
    CPopupMenuItem* chopPopup;
    CPopupMenuItem* wcrdPopup;
    CPopupMenuItem* pselPopup;
    CDialogItem* pselButton;
    CWildcardItem* wildcard;
    CEffectPreviewItem* preview;
    CStaticTextItem* statusLine;
    char wildcardStatus[vx::kStatusLineBytes];
};
