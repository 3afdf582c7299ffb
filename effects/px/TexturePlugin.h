// CTexturePlugin: the plug-in object of NUX3QX_PX. It owns the texture process, keeps the last
// texture in the settings file "NUX3QXPref.nux" ('Txtr' id 0) and renders the texture into each
// host output area, blended with the host pixels by the process's apply mode and mix.
//
// Without a user interface the start asks the host for an 8 x 8 area at the origin; the first
// continue switches the process to four points a pixel and asks for the first tile, and every
// continue after it renders the delivered tile (asking for no input when there is no apply mode to
// honour), reports progress and asks for the next one. The texture dialog, its preview and its
// thumbnails are not part of the module yet: a run with a user interface cannot start (the plug-in
// stays invalid and the host is told -108).
#pragma once

#include "app/CPlugin.h"
#include "app/CPluginAppl.h"
#include "foundation/CPrefsFile.h"
#include "imaging/texture/CTextureProcess.h"

class CSpoolEnv;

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

private:
    // Renders the texture into the host's output area, blended with its input by the apply mode
    // and mix when there is one to honour; 0 when it cannot.
    unsigned char RenderArea();

    CSpoolEnv* spoolEnv;  // owned
    CTextureProcess process;
    unsigned char settingsMissing;
    CPrefsFile settingsFile;
    CPlatformResFile gradientFile;
};
