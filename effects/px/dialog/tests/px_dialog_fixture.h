// Shared ground of the texture dialog's tests: NUX3QX_PX's resources registered, a folder of its
// own for the two preset files (a few gradient presets in "NUX3QX_RX.PRS", texture presets in
// "NUX3QX_PX.PRS", written through the framework's resource file), the dialog made from resource
// 100 on a texture process of the test's, shown in front, and helpers to reach its items, send it
// user-interaction messages and keys, and script the pointer.
#pragma once

#include "CTextureDialog.h"
#include "dialog_app.h"
#include "mx_item_script.h"

#include <memory>
#include <string>
#include <vector>

namespace pxtest {

using dlgtest::Code;

// The temporary folder of this test program (with its trailing separator).
const std::string& Folder();
FSSpec SpecIn(const char* name);
// The spool environment of the tests' images.
CSpoolEnv* Env();

// A compressed gradient whose entries run from `from` to `to` (0xRRGGBB).
std::vector<unsigned char> GradientData(unsigned long from, unsigned long to);
// Writes the gradient presets (ids 501.., 'Grad' and 'GDat' each) into "NUX3QX_RX.PRS" and the
// texture presets (their 'Txtr' records, named) into "NUX3QX_PX.PRS", replacing both files.
struct TexturePreset {
    long id;
    const char* name;
    long layer1;  // the preset's first layer procedure
};
void WritePresetFiles(const std::vector<std::pair<unsigned long, unsigned long>>& gradients,
                      const std::vector<TexturePreset>& textures);
void RemovePresetFiles();

class PxDialogTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Makes the dialog (the preset files as they are now), binds the process and shows it.
    void Open();

    CTextureThumbItem* Thumb(long i) const { return dialog->Thumbnail(i); }
    CDialogItem* Item(const char* type, const char* identity) const {
        return dialog->GetDialogItem(Code(type), Code(identity));
    }
    POINT ScreenOf(long x, long y) const;
    POINT CentreOf(CDialogItem* item) const;
    // A user-interaction message of the dialog's layer through the application (every listener).
    void Send(unsigned long message, const char* type, const char* identity, long value = 0, long v2 = 0);
    long Key(long key, bool control = false);
    // Every item's heartbeat, n times.
    void Beat(int n = 1);
    // Whether two processes hold the same texture (parameters and gradient).
    static bool SameTexture(CTextureProcess& a, CTextureProcess& b);
    // The values of the tracking messages heard from an item (the first value after the flag).
    static std::vector<long> Tracked(const char* type, const char* identity);

    std::unique_ptr<CDialogLayer> layer;
    std::unique_ptr<CTextureProcess> process;
    std::unique_ptr<CTextureDialog> dialog;
};

}  // namespace pxtest
