// CTexturePlugin: the plug-in object of NUX3QX_PX. It owns the texture process, keeps the last
// texture in the settings file "NUX3QXPref.nux" ('Txtr' id 0) and renders the texture into each
// host output area, blended with the host pixels by the process's apply mode and mix.
//
// Without a user interface the start asks the host for an 8 x 8 area at the origin; the first
// continue switches the process to four points a pixel and asks for the first tile, and every
// continue after it renders the delivered tile (asking for no input when there is no apply mode to
// honour), reports progress and asks for the next one.
//
// With a user interface the start makes the texture dialog (not shown yet) and asks for the first
// 256-pixel tile of the selection; each continue sub-samples the delivered tile into the preview
// and asks for the next, and the continue that completes the preview (or finds Shift held) shows
// the dialog and runs the application's message loop until OK or Cancel. The next continue closes
// the dialog (storing the texture and the thumbnails when the user accepted, or always when the
// last texture is to be remembered) and rendering begins.
#pragma once

#include "app/CPlugin.h"
#include "app/CPluginAppl.h"
#include "foundation/CPrefsFile.h"
#include "imaging/CConversionNavigator.h"
#include "imaging/texture/CTextureProcess.h"

class CImage;
class CPreviewImage;
class CSpoolEnv;
class CTextureDialog;

class CTexturePlugin : public CPlugin {
public:
    CTexturePlugin(CPluginAppl* application, unsigned long family, CPluginAppl::SPluginRegItem* item);
    CTexturePlugin(const CTexturePlugin&) = delete;
    CTexturePlugin& operator=(const CTexturePlugin&) = delete;
    ~CTexturePlugin() override;

    // One continue of the host: renders the delivered output area, reports progress and asks for
    // the next areas. Always 1; a rendering that fails ends the run with -108.
    long ProcessHostEvent() override;

    // The texture dialog on a preview of the selection; 0 when it cannot be made.
    unsigned char OpenDialog(unsigned char settingsMissing, CPluginAppl::SPluginRegItem* item);
    void CloseDialog();

    CTextureProcess& Process() { return process; }
    CTextureDialog* Dialog() const { return dialog; }
    // The gradient presets, open for reading while the plug-in lives when the file is there.
    CResourceFile& GradientFile() { return gradientFile; }
    unsigned char CollectingPreview() const { return collectingPreview; }

private:
    // The host's window of the event, which owns the module's boxes; null without one.
    HWND HostWindow() const;
    // One tile of the host's selection into the preview; at 100 (or with Shift held) the dialog is
    // shown. Always 1.
    long CollectPreview();
    // Renders the texture into the host's output area, blended with its input by the apply mode
    // and mix when there is one to honour; 0 when it cannot.
    unsigned char RenderArea();
    // The image kept in `kept` for a call's work, w x h pixels, cleared to zero as a new image is;
    // null when there is no memory for it. Each call of a run asks for one of the tile's size: a
    // new image each time would cost fresh memory and a look at the spool volume's free space.
    CImage* WorkImage(CImage*& kept, unsigned long w, unsigned long h);

    CTextureDialog* dialog;  // owned while open
    CSpoolEnv* spoolEnv;     // owned
    CTextureProcess process;
    unsigned char collectingPreview;
    CPreviewImage* previewImage;                          // owned while the dialog is open
    CConversionNavigator::CSubSampleParams* walk;         // the selection fitted into the preview
    CConversionNavigator* previewNav;                     // 'argb' over the preview image's own pixels
    unsigned char settingsMissing;
    unsigned char textureUnused;  // the stored texture record could not be used (it is damaged)
    CPrefsFile settingsFile;
    CResourceFile gradientFile;  // the gradient presets "NUX3QX_RX.PRS"
    CImage* workImage;           // owned: the rendering of the last call (WorkImage)
    CImage* sourceImage;         // owned: the host's pixels of the last call with an apply mode
};
