// CMultiEffectPlugin: the plug-in object of NUX3QX_MX. It holds the module's eight effect
// processes, reads the user's last settings from the settings file "NUX3QXPref.nux" (beside the
// modules) and applies the chosen effect to the host image area by area.
//
// Without a user interface the start asks the host for an 8 x 8 area at the origin and the
// continues process the host's tiles with the stored effect, whatever the entry point. With one,
// the start makes the multi-effect dialog on the entry point's effect and asks for the centre of
// the selection; the first continue copies it into the preview and shows the dialog until OK or
// Cancel; the next continue closes the dialog (storing the settings on OK) and processing begins.
// While the dialog is open a keyboard hook hides it while Alt is held.
#pragma once

#include "MultiEffectSet.h"
#include "CMultiEffectDialog.h"
#include "app/CPlugin.h"
#include "app/CPluginAppl.h"
#include "foundation/CPrefsFile.h"

class CMultiEffectPlugin : public CPlugin {
public:
    typedef nxrec::SEffectState SEffectState;

    CMultiEffectPlugin(CPluginAppl* application, unsigned long family, CPluginAppl::SPluginRegItem* item);
    CMultiEffectPlugin(const CMultiEffectPlugin&) = delete;
    CMultiEffectPlugin& operator=(const CMultiEffectPlugin&) = delete;
    ~CMultiEffectPlugin() override;

    // One continue of the host: processes the delivered areas with the current process and asks
    // for the next ones (empty areas when the process is done or the host asked to stop). Always 1.
    long ProcessHostEvent() override;

    // The multi-effect dialog on a centred preview of the selection; 0 when it cannot be made.
    unsigned char OpenDialog(CPluginAppl::SPluginRegItem* item);
    void CloseDialog();
    // The effect state and the effect records from the settings file (created empty when missing):
    // 0, or the file layer's code when the file does not open (damaged, or refused by the system);
    // the file is then left as it is and the defaults stay. What the file holds but could not be
    // used is kept for the box that names it.
    unsigned long ReadPrefs();
    // The effect state and the eight records into the settings file (created when missing): 0, or
    // the file layer's code when the file does not open or a write fails (a damaged file is left
    // as it is).
    unsigned long WritePrefs();
    // The current process: that of the effect code, the edge process for 'edge' and unknown codes.
    void SelectProcess(unsigned long effect) { effects.SelectProcess(effect); }

    CNavProcess* CurrentProcess() const { return effects.Current(); }
    const SEffectState& EffectState() const { return effects.state; }

    CMultiEffectDialog* Dialog() const { return dialog; }

    // The thread's keyboard hook while a dialog is open: Alt held hides the dialog, released
    // shows it, while the dialog's process is in front.
    static LRESULT CALLBACK AltKeyHookProc(int code, WPARAM wParam, LPARAM lParam);
    static void RemoveHook();

private:
    // The host's window of the event, which owns the module's boxes; null without one.
    HWND HostWindow() const;
    // The box that names the settings the last read could not use.
    void TellUnused() const;

    CMultiEffectDialog* dialog;
    CSpoolEnv* spoolEnv;
    unsigned char showDialog;
    unsigned char copyPreview;
    CPreviewImage* previewImage;
    CMultiEffectSet effects;
    CPrefsFile settingsFile;
    // The settings the last read could not use: while there are some, only settings the user
    // confirms replace them (a cancelled dialog stores nothing).
    CMultiEffectSet::SUnused unused;
};
