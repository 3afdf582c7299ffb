// Texture presets of NUX3QX_PX: the preset file "NUX3QX_PX.PRS" (a framework resource file of
// 'Txtr' items, each a texture record under its own id and name), the presets menu that mirrors
// it, and what the texture dialog does with them: add the current texture, fill the menu, remove,
// import and export presets, run the file dialogs and draw a preset's preview in the Preset
// Manager. The texture dialog owns one CTexturePresets and its members call these.
//
// Everything works over small interfaces: the presets menu (IPresetMenu, over the dialog's CMenu
// with CMenuPresetMenu), the manager's list (IPresetList, over a multiple-selection list box with
// CListBoxPresetList) and the texture that is packed and unpacked (IPresetTexture, over a
// CTextureProcess with CProcessPresetTexture). Message boxes, file dialogs and the framework's
// dialog boxes go through PresetUISeams, so that tests can answer them.
#pragma once

#include "foundation/CResourceFile.h"
#include "foundation/VxDefs.h"

#include <windows.h>
#include <commdlg.h>

#include <cstddef>
#include <string>
#include <vector>

class CMenu;
class CTextureProcess;

namespace nxpresets {

const unsigned long kPresetType = vx::FourCC("Txtr");
const unsigned long kRecordBlockBytes = 3254;  // every preset is read and written through this
const unsigned long kPathBytes = 260;
const unsigned long kNameBytes = 64;            // the Add Preset name buffer
const unsigned long kMaxNameChars = 31;         // characters kept of a typed name

// NUX3QXHUB's templates and texts used here.
enum : long {
    kManagerDialog = 10002,
    kAddPresetDialog = 10003,
    kConfirmDialog = 10004,
    kFilterText = 1,
    kDefaultExtensionText = 5,
    kExportTitleText = 10,
    kImportTitleText = 11,
    kErrorCaptionText = 12,
    kOverwriteCaptionText = 13,
    kOverwriteQuestionText = 14,
    kColourMutationOffCaption = 15,
    kColourMutationOffText = 16,
    kDamagedFileText = 17,       // "%s": the file
    kFileNotOpenedText = 18,     // "%s": the file, "%s": the system's error number
    kFileNotWrittenText = 19,    // "%s": the file
    kSameFileText = 30,          // "%s": the preset file, named as the file to transfer
    kReadCaptionText = 31,
    kChangeCaptionText = 32,
    kNoMemoryText = 33,          // "%s": the file whose presets are imported
    kPresetGoneText = 34         // "%s": the preset file, which lacks a preset chosen for export
};
// Controls of the Preset Manager (10002) and the Add Preset dialog (10003).
enum : int {
    kCloseCommand = 1,
    kPresetList = 2,
    kImportCommand = 3,
    kExportCommand = 4,
    kRemoveCommand = 5,
    kPreviewFrame = 6,
    kDragArea = 8,
    kNameEdit = 3
};

// ---- seams -----------------------------------------------------------------------------------------

struct SPresetUISeams {
    INT_PTR (*dialogBox)(HINSTANCE module, LPCSTR name, HWND owner, DLGPROC proc, LPARAM parameter);
    int (*messageBox)(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
    BOOL (*openFileName)(OPENFILENAMEA* record);
    BOOL (*saveFileName)(OPENFILENAMEA* record);
};
// The seams in use; the system's own unless a test set others.
SPresetUISeams& PresetUISeams();
void ResetPresetUISeams();

// NUX3QXHUB's module (its templates and texts); null when it is not loaded.
HINSTANCE FrameworkModule();
// Text `id` of NUX3QXHUB's string table into out; false (out emptied) when it does not load.
bool LoadFrameworkText(long id, char* out, int capacity);
// The same with its "%s" marks replaced by the fills in order ("" when it does not load).
std::string FrameworkText(long id, const char* first = nullptr, const char* second = nullptr);
// What went wrong with the file at path, from the file layer's code: damaged (or some other kind
// of file), or refused by the system with its error number.
std::string WhyFileFailed(const char* path, unsigned long code);

// ---- the menu, the list and the texture ----------------------------------------------------------

// Entry positions are 1-based as in the presets menu.
class IPresetMenu {
public:
    virtual ~IPresetMenu() {}
    virtual unsigned long Count() const = 0;
    virtual long Identity(unsigned long index) const = 0;       // 0 outside 1..Count
    virtual const char* Text(unsigned long index) const = 0;    // null outside 1..Count
    virtual bool Add(long identity, const char* name) = 0;      // appended at the end
    virtual bool Remove(unsigned long index) = 0;
    virtual void Clear() = 0;
    virtual void SortByName() = 0;
};

class CMenuPresetMenu : public IPresetMenu {
public:
    explicit CMenuPresetMenu(CMenu& menu) : menu(menu) {}
    unsigned long Count() const override;
    long Identity(unsigned long index) const override;
    const char* Text(unsigned long index) const override;
    bool Add(long identity, const char* name) override;
    bool Remove(unsigned long index) override;
    void Clear() override;
    void SortByName() override;

private:
    CMenu& menu;
};

// Entry positions are 0-based as in a list box.
class IPresetList {
public:
    virtual ~IPresetList() {}
    virtual unsigned long Count() const = 0;
    virtual void Clear() = 0;
    virtual void Append(const char* text) = 0;
    virtual void Remove(unsigned long index) = 0;
    virtual bool IsSelected(unsigned long index) const = 0;
    virtual long Caret() const = 0;  // -1 when the list has none
};

class CListBoxPresetList : public IPresetList {
public:
    explicit CListBoxPresetList(HWND list) : list(list) {}
    unsigned long Count() const override;
    void Clear() override;
    void Append(const char* text) override;
    void Remove(unsigned long index) override;
    bool IsSelected(unsigned long index) const override;
    long Caret() const override;

private:
    HWND list;
};

// The texture a preset is made from or read into.
class IPresetTexture {
public:
    virtual ~IPresetTexture() {}
    // The texture as a record into block (which may be resized to it); false when it cannot be packed.
    virtual bool Pack(CMemBlock& block) = 0;
    // The record of size bytes at the start of block into the texture; false, nothing changed,
    // when it is refused.
    virtual bool Unpack(CMemBlock& block) = 0;
};

class CProcessPresetTexture : public IPresetTexture {
public:
    explicit CProcessPresetTexture(CTextureProcess& process) : process(process) {}
    bool Pack(CMemBlock& block) override;
    bool Unpack(CMemBlock& block) override;

private:
    CTextureProcess& process;
};

// ---- the preset file ------------------------------------------------------------------------------

// One 'Txtr' item of an open resource file into the texture, through a block of kRecordBlockBytes
// (the record taken at the item's own length); false, texture unchanged, when the item is missing,
// larger than the block or refused. Also serves the thumbnails' items of the settings file.
bool ReadTextureItem(CResourceFile& file, long id, IPresetTexture& texture);
// The texture as 'Txtr' item `id` (-1: a new id from UniqueID) named `name` of an open resource
// file; written tells the id used. False when the file is closed, the block cannot be made, the
// texture cannot be packed or the write fails.
bool WriteTextureItem(CResourceFile& file, long id, const char* name, IPresetTexture& texture, long& written);

struct SPresetEntry {
    long id;
    char name[kNameBytes];
};

// Appends every item of `type` in the open `file` to `out` (id and name, in file order): 0, or
// the out-of-memory error with `out` cleared.
unsigned long ScanItems(CResourceFile& file, unsigned long type, std::vector<SPresetEntry>& out);

// A resource file object on the preset file with the creator and file type new preset files get.
// Nothing is opened by construction.
class CPresetStore {
public:
    // The file `name` in the folder of the registered modules.
    CPresetStore(const unsigned char* name, const char* creator, const char* fileType);
    CPresetStore(const FSSpec& spec, const char* creator, const char* fileType);
    CPresetStore(const CPresetStore&) = delete;
    CPresetStore& operator=(const CPresetStore&) = delete;

    CResourceFile& File() { return file; }
    const char* Path() const { return file.FileSpec().name; }
    const char* Creator() const { return creator; }
    const char* FileType() const { return fileType; }
    bool IsValid() const { return file.IsValid() != 0 && file.FileSpec().name[0] != 0; }
    bool IsOpen() const { return file.IsOpen() != 0; }

    // Read-write, making an empty preset file when there is none; a file that is there but does
    // not read as a resource file is refused with its error and left as it is.
    unsigned long OpenReadWrite();
    // Read-only; 2 when there is no file.
    unsigned long OpenRead();
    // The code of the last open (0 when it opened), which tells why a Read or Write that had to
    // open the file failed.
    unsigned long LastOpenError() const { return lastOpenError; }
    // Closes the file when it is open (0 otherwise).
    unsigned long Close();

    // The presets (id, name) in the file's order. 0 with an empty list when there is no file;
    // the open error of a damaged file. The file is opened for the scan and closed again when it
    // was closed.
    unsigned long List(std::vector<SPresetEntry>& out);

    // The preset `id` into the texture through a block of kRecordBlockBytes; false, texture
    // unchanged, when the file does not open, the item is missing, larger than the block, or
    // refused by the texture.
    bool Read(long id, IPresetTexture& texture);
    // The texture as preset `id` (-1: a new id from UniqueID) named `name` (at most 63
    // characters are kept); written tells the id used. The file is opened read-write for it when
    // it is closed. False when the file does not open, the block cannot be made, the texture
    // cannot be packed or the write fails.
    bool Write(long id, const char* name, IPresetTexture& texture, long& written);

private:
    void SetTexts(const char* creator, const char* fileType);

    CResourceFile file;
    char creator[5];
    char fileType[5];
    unsigned long lastOpenError = 0;
};

// ---- the dialog's preset operations ---------------------------------------------------------------

// The render callback of the Preset Manager's preview: draws the texture now held by the main
// texture process into frame of dc (no animation, states 2 then 1, back when done).
typedef void (*PresetRenderProc)(void* context, HDC dc, const RECT& frame);

class CTexturePresets {
public:
    // store: the preset file; menu: the presets menu; texture: the main texture process (the
    // Preset Manager's preview reads presets into it and puts it back); all outlive this object.
    CTexturePresets(CPresetStore& store, IPresetMenu& menu, CTextureProcess* texture);
    CTexturePresets(const CTexturePresets&) = delete;
    CTexturePresets& operator=(const CTexturePresets&) = delete;
    ~CTexturePresets();

    CPresetStore& Store() { return store; }
    IPresetMenu& Menu() { return menu; }
    void SetTexture(CTextureProcess* t) { texture = t; }
    void SetRenderProc(PresetRenderProc proc, void* context) {
        render = proc;
        renderContext = context;
    }
    bool PreviewOff() const { return previewOff; }
    void SetPreviewOff(bool off) { previewOff = off; }

    // The presets menu from the file, sorted by name (an empty menu when there is no file). The
    // error of a damaged file is reported with a box that names the file and says what happened,
    // and returned; the file is left as it is.
    unsigned long FillMenu(HWND owner);

    // Add Preset...: asks for a name (dialog 10003) and stores the current texture under it.
    bool AddPreset(HWND owner);
    // The preset `id` into the main texture (a menu choice or an arrow key).
    bool LoadPreset(long id);
    // The 'pman' command: the Preset Manager (dialog 10002); its result.
    INT_PTR RunPresetManager(HWND owner);

    bool RemoveSelectedPresets(HWND owner, IPresetList& list);
    bool ImportPresets(HWND owner, IPresetList& list, const char* path);
    bool ExportPresets(HWND owner, IPresetList& list, const char* path);
    int TransferPresets(HWND owner, IPresetList& list, int mode);
    static int RunFileDialog(HWND owner, char* path, const char* title, char* filter, unsigned long size, int mode);
    static bool ConfirmOverwrite(HWND owner);
    void DrawPresetPreview(HWND dialog, IPresetList& list);

    // The texture dialog that the framework's preset dialogs serve, while one of them runs.
    static CTexturePresets* Active() { return gActive; }

    static INT_PTR CALLBACK AddPresetProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    static INT_PTR CALLBACK ConfirmProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    static INT_PTR CALLBACK PresetManagerProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

private:
    class CActive;
    INT_PTR RunFrameworkDialog(long id, HWND owner, DLGPROC proc, LPARAM parameter);
    // The error box: the text under the caption of that framework text, with a stop sign.
    void ReportError(HWND owner, const std::string& text, long captionId = kErrorCaptionText);
    // The error box about the preset file after an open, read or write of it failed.
    void ReportStoreError(HWND owner, long captionId);
    void RefillList(IPresetList& list);
    bool WriteTexture(const char* name, long& id);

    static CTexturePresets* gActive;

    CPresetStore& store;
    IPresetMenu& menu;
    CTextureProcess* texture;
    PresetRenderProc render;
    void* renderContext;
    bool previewOff;
};

// Paths: true when the last component of path has no '.'; true when two paths name one file.
bool HasNoExtension(const char* path);
bool SameFile(const char* a, const char* b);

}  // namespace nxpresets
