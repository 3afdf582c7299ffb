// Texture presets: the preset file, the presets menu and the dialog's preset operations.
#include "presets.h"

#include "app/dialogs/CMenu.h"
#include "foundation/CFile.h"
#include "foundation/CMemPool.h"
#include "imaging/texture/CTextureProcess.h"

#include "Notice.h"

#include <commdlg.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace nxpresets {

// ---- seams -----------------------------------------------------------------------------------------

namespace {

// Each system seam forwards its arguments unchanged to the ANSI Win32 call of the same purpose, so
// the dialog code below reaches the system's dialogs, message boxes and file pickers only through
// gSeams.
INT_PTR SystemDialogBox(HINSTANCE module, LPCSTR name, HWND owner, DLGPROC proc, LPARAM parameter) {
    return DialogBoxParamA(module, name, owner, proc, parameter);
}

int SystemMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    return MessageBoxA(owner, text, caption, type);
}
BOOL SystemOpenFileName(OPENFILENAMEA* record) { return GetOpenFileNameA(record); }
BOOL SystemSaveFileName(OPENFILENAMEA* record) { return GetSaveFileNameA(record); }

// kSystemSeams holds the real calls. gSeams starts as a copy of it and is the table that every
// dialog, message box and file dialog call in this file goes through. Replacing its members
// through PresetUISeams redirects those calls, and ResetPresetUISeams puts the system set back.
const SPresetUISeams kSystemSeams = {SystemDialogBox, SystemMessageBox, SystemOpenFileName, SystemSaveFileName};
SPresetUISeams gSeams = kSystemSeams;

}  // namespace

// Returns the live table by reference, so an assignment to one of its members takes effect for the
// next call made through gSeams.
SPresetUISeams& PresetUISeams() { return gSeams; }
void ResetPresetUISeams() { gSeams = kSystemSeams; }

// GetModuleHandleA only finds a module already loaded in the process and never loads one. When
// that module is absent the handle is null, and every text and dialog resource lookup below fails.
HINSTANCE FrameworkModule() { return GetModuleHandleA("NUX3QXHUB.dll"); }

// Leaves out as an empty string on every failure after the argument check, so a caller such as
// ReportError can use the buffer even when false comes back. LoadStringA truncates the text to
// capacity - 1 characters.
bool LoadFrameworkText(long id, char* out, int capacity) {
    if (!out || capacity <= 0) return false;
    out[0] = 0;
    HINSTANCE module = FrameworkModule();
    if (!module) return false;
    const int n = LoadStringA(module, static_cast<UINT>(id), out, capacity);
    if (n <= 0) out[0] = 0;
    return n > 0;
}

std::string FrameworkText(long id, const char* first, const char* second) { return nxnotice::Text(id, first, second); }

// A damage code gets the damaged-file text. Any other code gets the not-opened text with a reason:
// for code 5, "words, system error 5" when ErrorWords gives words, or just "system error 5" when
// it gives an empty string.
std::string WhyFileFailed(const char* path, unsigned long code) {
    if (vx::cmf::IsDamage(code)) return FrameworkText(kDamagedFileText, path);
    const std::string words = nxnotice::ErrorWords(code, path);
    const std::string why = (words.empty() ? "" : words + ", ") + "system error " + std::to_string(code);
    return FrameworkText(kFileNotOpenedText, path, why.c_str());
}

// ---- menu, list, texture ---------------------------------------------------------------------------

unsigned long CMenuPresetMenu::Count() const { return menu.TotalItems(); }
// Menu indices here are the ones CMenu uses; every caller in this file passes 1-based item
// numbers, one more than the matching list row.
long CMenuPresetMenu::Identity(unsigned long index) const { return menu.GetIndexItemIdentity(index); }
const char* CMenuPresetMenu::Text(unsigned long index) const { return menu.GetIndexItemText(index); }
// The menu's size is recalculated only after a successful change, so a failed add or remove leaves
// the menu exactly as it was.
bool CMenuPresetMenu::Add(long identity, const char* name) {
    if (!menu.AddItem(identity, name, 1)) return false;
    menu.CalcMenuSize();
    return true;
}
bool CMenuPresetMenu::Remove(unsigned long index) {
    if (!menu.RemoveIndexItem(index)) return false;
    menu.CalcMenuSize();
    return true;
}
void CMenuPresetMenu::Clear() {
    menu.RemoveAll();
    menu.CalcMenuSize();
}
void CMenuPresetMenu::SortByName() { menu.SortItemsByName(0); }

// LB_GETCOUNT gives LB_ERR, which is negative, on failure; that case and an empty list both count
// as zero rows.
unsigned long CListBoxPresetList::Count() const {
    const LRESULT n = SendMessageA(list, LB_GETCOUNT, 0, 0);
    return n > 0 ? static_cast<unsigned long>(n) : 0;
}
void CListBoxPresetList::Clear() { SendMessageA(list, LB_RESETCONTENT, 0, 0); }
// A null text is appended as an empty row, so each list row still lines up with its menu item.
void CListBoxPresetList::Append(const char* text) {
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text ? text : ""));
}
void CListBoxPresetList::Remove(unsigned long index) { SendMessageA(list, LB_DELETESTRING, index, 0); }
// LB_GETSEL returns a positive value for a selected row, 0 for an unselected one and LB_ERR for a
// bad index, so only the positive case counts as selected.
bool CListBoxPresetList::IsSelected(unsigned long index) const {
    return SendMessageA(list, LB_GETSEL, index, 0) > 0;
}
// Returns -1 for an empty list or on error, otherwise the 0-based focus row, which in a
// multiple-selection list need not be selected.
long CListBoxPresetList::Caret() const {
    if (Count() == 0) return -1;
    const LRESULT n = SendMessageA(list, LB_GETCARETINDEX, 0, 0);
    return n == LB_ERR ? -1 : static_cast<long>(n);
}

// Both directions go through ExchangeDiskParams: flag 0 for Pack, flag 1 for Unpack, and any
// nonzero result counts as success.
bool CProcessPresetTexture::Pack(CMemBlock& block) { return process.ExchangeDiskParams(block, 0) != 0; }
bool CProcessPresetTexture::Unpack(CMemBlock& block) { return process.ExchangeDiskParams(block, 1) != 0; }

// ---- the preset file ------------------------------------------------------------------------------

CPresetStore::CPresetStore(const unsigned char* name, const char* c, const char* t)
    : file(name, 0, CMemPool::Data()) {
    SetTexts(c, t);
}

CPresetStore::CPresetStore(const FSSpec& spec, const char* c, const char* t) : file(spec, CMemPool::Data()) {
    SetTexts(c, t);
}

// Takes at most four characters from each code. For example "ab" becomes "ab  ", a null pointer
// becomes four spaces, and anything past the fourth character is dropped; the fifth byte is the
// terminator.
void CPresetStore::SetTexts(const char* c, const char* t) {
    // Four characters each, padded with spaces as the file layer expects.
    for (int k = 0; k < 4; ++k) {
        creator[k] = c && std::strlen(c) > static_cast<std::size_t>(k) ? c[k] : ' ';
        fileType[k] = t && std::strlen(t) > static_cast<std::size_t>(k) ? t[k] : ' ';
    }
    creator[4] = fileType[4] = 0;
}

unsigned long CPresetStore::OpenReadWrite() {
    // An invalid store records kNoMemory without touching the file. The code is kept in
    // lastOpenError, where ReportStoreError reads a nonzero value as an open failure; a successful
    // open resets it to 0.
    lastOpenError = IsValid() ? file.OpenCreate(creator, fileType, CFile::kReadWrite) : vx::cmf::kNoMemory;
    return lastOpenError;
}

// Same bookkeeping as OpenReadWrite, but the file is opened for reading only.
unsigned long CPresetStore::OpenRead() {
    lastOpenError = IsValid() ? file.Open(CFile::kRead) : vx::cmf::kNoMemory;
    return lastOpenError;
}

// Closing a file that is not open reports 0, so callers can close without checking first.
unsigned long CPresetStore::Close() { return file.IsOpen() ? file.Close() : 0; }

// Appends to out rather than clearing it. A failed BeginScan lists nothing and still returns 0.
// Each name is copied at the entry's own name size and terminated in its last byte, so a name that
// fills the buffer loses its final character. On bad_alloc the scan is ended and out is emptied.
unsigned long ScanItems(CResourceFile& file, unsigned long type, std::vector<SPresetEntry>& out) {
    try {
        if (file.BeginScan(type)) {
            SPresetEntry e;
            unsigned char name[CResourceFile::kNameSize];
            while (file.Next(e.id, name, nullptr)) {
                std::memcpy(e.name, name, sizeof(e.name));
                e.name[sizeof(e.name) - 1] = 0;
                out.push_back(e);
            }
            file.EndScan();
        }
    } catch (const std::bad_alloc&) {
        file.EndScan();
        out.clear();
        return vx::cmf::kNoMemory;
    }
    return 0;
}

// Opens the file only when it is not already open, and closes only what it opened. An open result
// of 2 yields an empty list with success; any other nonzero result is returned as the error.
unsigned long CPresetStore::List(std::vector<SPresetEntry>& out) {
    out.clear();
    const bool opened = !file.IsOpen();
    if (opened) {
        const unsigned long r = OpenRead();
        if (r == 2) return 0;
        if (r) return r;
    }
    const unsigned long result = ScanItems(file, kPresetType, out);
    if (opened) Close();
    return result;
}

// Each step runs only when the previous one succeeded. A record larger than the block is refused
// before any read, and the block is cut to the record's length before Unpack sees it.
bool ReadTextureItem(CResourceFile& file, long id, IPresetTexture& texture) {
    CMemBlock block(kRecordBlockBytes, CMemPool::Data());
    unsigned long size = 0;
    // The record is taken at its own length: the block's bytes past it are not part of it.
    return block.IsValid() && file.Info(kPresetType, id, nullptr, size) == 0 && size <= block.Size() &&
           file.Read(block, kPresetType, id) == 0 && block.Resize(size, 1) && texture.Unpack(block);
}

// The texture is packed first, and a packed block over kRecordBlockBytes is refused. An id of -1
// asks the file for a fresh unique id. written is set only when the write succeeds.
bool WriteTextureItem(CResourceFile& file, long id, const char* name, IPresetTexture& texture, long& written) {
    CMemBlock block(kRecordBlockBytes, CMemPool::Data());
    if (!file.IsOpen() || !block.IsValid() || !texture.Pack(block) || block.Size() > kRecordBlockBytes) return false;
    if (id == -1) id = file.UniqueID(kPresetType);
    if (file.Write(block, kPresetType, id, reinterpret_cast<const unsigned char*>(name ? name : ""), 1) != 0)
        return false;
    written = id;
    return true;
}

// Opens read-only when the file is closed, and closes it again afterward.
bool CPresetStore::Read(long id, IPresetTexture& texture) {
    const bool opened = !file.IsOpen();
    if (opened && OpenRead() != 0) return false;
    const bool ok = ReadTextureItem(file, id, texture);
    if (opened) Close();
    return ok;
}

// When this call opened the file itself, success also requires that closing it succeeds.
bool CPresetStore::Write(long id, const char* name, IPresetTexture& texture, long& written) {
    const bool opened = !file.IsOpen();
    if (opened && OpenReadWrite() != 0) return false;
    bool ok = WriteTextureItem(file, id, name, texture, written);
    if (opened && Close() != 0) ok = false;
    return ok;
}

// ---- paths ------------------------------------------------------------------------------------------

bool HasNoExtension(const char* path) {
    // last ends up just past the final separator, so only the last component is searched for a
    // dot. For example "C:\a.b\c" checks "c" and gives true, while "x." gives false.
    const char* last = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') last = p + 1;
    return std::strchr(last, '.') == nullptr;
}

// A case-insensitive match of the two full paths settles it at once, even for files that do not
// exist.
bool SameFile(const char* a, const char* b) {
    char fa[MAX_PATH * 2], fb[MAX_PATH * 2];
    const DWORD na = GetFullPathNameA(a, sizeof(fa), fa, nullptr);
    const DWORD nb = GetFullPathNameA(b, sizeof(fb), fb, nullptr);
    if (na && na < sizeof(fa) && nb && nb < sizeof(fb) && lstrcmpiA(fa, fb) == 0) return true;
    // Other names of one file (short names, other spellings of the folder).
    HANDLE ha = CreateFileA(a, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                            nullptr);
    // Without an openable first file, and with paths that differ, the answer is false. Otherwise
    // both files are opened with no access rights and full sharing, then compared by volume serial
    // number and file index.
    if (ha == INVALID_HANDLE_VALUE) return false;
    HANDLE hb = CreateFileA(b, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                            nullptr);
    bool same = false;
    if (hb != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION ia, ib;
        if (GetFileInformationByHandle(ha, &ia) && GetFileInformationByHandle(hb, &ib))
            same = ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
                   ia.nFileIndexLow == ib.nFileIndexLow;
        CloseHandle(hb);
    }
    CloseHandle(ha);
    return same;
}

// ---- the dialog's preset operations ---------------------------------------------------------------

CTexturePresets* CTexturePresets::gActive = nullptr;

// Makes the presets object the active one for the length of a framework dialog.
class CTexturePresets::CActive {
public:
    // Saves the current active object and installs p; the destructor restores the saved one, so
    // nested framework dialogs leave the outer one active again.
    explicit CActive(CTexturePresets* p) : previous(gActive) { gActive = p; }
    ~CActive() { gActive = previous; }
    CActive(const CActive&) = delete;
    CActive& operator=(const CActive&) = delete;

private:
    CTexturePresets* previous;
};

// previewOff starts true; only a double-click in the manager's list turns the preview on.
CTexturePresets::CTexturePresets(CPresetStore& s, IPresetMenu& m, CTextureProcess* t)
    : store(s), menu(m), texture(t), render(nullptr), renderContext(nullptr), previewOff(true) {}

// Clears the global only when it still points here, so a different active object is left alone.
CTexturePresets::~CTexturePresets() {
    if (gActive == this) gActive = nullptr;
}

// The dialog procedures are static and find their object through gActive, which is set only for
// the length of this modal call. With gActive null, each procedure ends its dialog at once.
INT_PTR CTexturePresets::RunFrameworkDialog(long id, HWND owner, DLGPROC proc, LPARAM parameter) {
    CActive active(this);
    return gSeams.dialogBox(FrameworkModule(), MAKEINTRESOURCEA(id), owner, proc, parameter);
}

// When the caption text cannot be loaded, the box is shown with an empty caption.
void CTexturePresets::ReportError(HWND owner, const std::string& text, long captionId) {
    char caption[256];
    LoadFrameworkText(captionId, caption, sizeof(caption));
    gSeams.messageBox(owner, text.c_str(), caption, MB_OK | MB_ICONSTOP);
}

// Uses the last open result: a nonzero code gives the open-failure text, while 0 means the open
// worked and the write failed, which gives the not-written text.
void CTexturePresets::ReportStoreError(HWND owner, long captionId) {
    const unsigned long opened = store.LastOpenError();
    ReportError(owner,
                opened != 0 ? WhyFileFailed(store.Path(), opened) : FrameworkText(kFileNotWrittenText, store.Path()),
                captionId);
}

// Row k - 1 of the list mirrors menu item k. Removal, export and the preview all depend on this
// order.
void CTexturePresets::RefillList(IPresetList& list) {
    list.Clear();
    for (unsigned long k = 1; k <= menu.Count(); ++k) list.Append(menu.Text(k));
}

// The menu is cleared first, so a listing failure leaves it empty. Adding stops at the first item
// the menu refuses, and whatever was added is then sorted by name.
unsigned long CTexturePresets::FillMenu(HWND owner) {
    menu.Clear();
    std::vector<SPresetEntry> entries;
    const unsigned long r = store.List(entries);
    if (r) {
        ReportError(owner, WhyFileFailed(store.Path(), r), kReadCaptionText);
        return r;
    }
    for (const SPresetEntry& e : entries)
        if (!menu.Add(e.id, e.name)) break;
    menu.SortByName();
    return 0;
}

bool CTexturePresets::AddPreset(HWND owner) {
    // The zeroed buffer goes to the dialog as lParam, and AddPresetProc writes the chosen name
    // into it. A dialog result of 1 means OK with a non-empty name.
    char* name = new (std::nothrow) char[kNameBytes];
    if (!name) return false;
    std::memset(name, 0, kNameBytes);
    bool added = false;
    if (RunFrameworkDialog(kAddPresetDialog, owner, AddPresetProc, reinterpret_cast<LPARAM>(name)) == 1) {
        long id = 0;
        // A missing texture and a failed write both lead to the store error report. On success the
        // new menu item is sorted into place; the list is not refilled here.
        if (texture && WriteTexture(name, id)) {
            added = menu.Add(id, name);
            menu.SortByName();
        } else {
            ReportStoreError(owner, kChangeCaptionText);
        }
    }
    delete[] name;
    return added;
}

bool CTexturePresets::WriteTexture(const char* name, long& id) {
    CProcessPresetTexture t(*texture);
    // Passing -1 stores the preset under a fresh unique id, which comes back through id.
    return store.Write(-1, name, t, id);
}

bool CTexturePresets::LoadPreset(long id) {
    if (!texture) return false;
    // Reads the stored preset straight into the current texture's parameters.
    CProcessPresetTexture t(*texture);
    return store.Read(id, t);
}

INT_PTR CTexturePresets::RunPresetManager(HWND owner) {
    // Each session of the manager starts with the preview off.
    previewOff = true;
    return RunFrameworkDialog(kManagerDialog, owner, PresetManagerProc, 0);
}

// Relies on the caller having opened the store for read and write. Returns true whenever the user
// confirmed, even if nothing was removed.
bool CTexturePresets::RemoveSelectedPresets(HWND owner, IPresetList& list) {
    if (RunFrameworkDialog(kConfirmDialog, owner, ConfirmProc, 0) != 1) return false;
    // Selected rows are collected before any removal, because each removal shifts the later rows
    // up by one.
    std::vector<unsigned long> selected;
    for (unsigned long s = 0; s < list.Count(); ++s)
        if (list.IsSelected(s)) selected.push_back(s);
    unsigned long removed = 0;
    for (unsigned long s : selected) {
        // Adjusts for the rows already removed. For example, with rows 1 and 3 selected, row 1
        // (menu item 2) goes first; old row 3 is now row 2, so k = 3 - 1 = 2 and menu item 3 is
        // taken. A failed removal does not count.
        const unsigned long k = s - removed;
        const long id = menu.Identity(k + 1);
        if (store.File().Remove(kPresetType, id) != 0) continue;  // kept in the file, the menu and the list
        menu.Remove(k + 1);
        list.Remove(k);
        ++removed;
    }
    return true;
}

// Copies every preset record of the source file into the store under new ids, keeping their names,
// and adds each one to the menu unsorted. Copying stops at the first failure, and the presets
// copied before it remain.
bool CTexturePresets::ImportPresets(HWND owner, IPresetList& list, const char* path) {
    if (!path || std::strlen(path) >= kPathBytes) return false;
    // Reading a file while appending to it through another object of the same file is refused.
    if (SameFile(path, store.Path())) {
        ReportError(owner, FrameworkText(kSameFileText, path));
        return false;
    }
    if (store.OpenReadWrite() != 0) {
        ReportStoreError(owner, kErrorCaptionText);
        return false;
    }
    FSSpec spec;
    vx::MakeSpec(spec, path);
    CResourceFile source(spec, CMemPool::Data());
    CMemBlock block(kRecordBlockBytes, CMemPool::Data());
    // What went wrong, when something did: the file read from, or the preset file written to.
    std::string why;
    // A source or block that could not be allocated counts as kNoMemory; otherwise the result is
    // that of opening the source for reading.
    unsigned long r = !source.IsValid() || !block.IsValid() ? vx::cmf::kNoMemory : source.Open(CFile::kRead);
    if (r) why = WhyFileFailed(path, r);
    if (why.empty()) {
        std::vector<SPresetEntry> items;
        r = ScanItems(source, kPresetType, items);
        if (r) why = WhyFileFailed(path, r);
        // The loop ends as soon as why holds a reason.
        for (std::size_t k = 0; why.empty() && k < items.size(); ++k) {
            unsigned long size = 0;
            // An item the file cannot give, or larger than a preset, is not a preset.
            if (source.Info(kPresetType, items[k].id, nullptr, size) != 0 || size > block.Size() ||
                source.Read(block, kPresetType, items[k].id) != 0) {
                why = FrameworkText(kDamagedFileText, path);
                break;
            }
            // Ids from the source are not kept: each copied record gets a fresh id in the store.
            const long id = store.File().UniqueID(kPresetType);
            // Writes only the record's own size bytes from the block.
            if (store.File().Write(block.Get(), size, kPresetType, id,
                                   reinterpret_cast<const unsigned char*>(items[k].name), 1) != 0)
                why = FrameworkText(kFileNotWrittenText, store.Path());
            else if (!menu.Add(id, items[k].name))
                why = FrameworkText(kNoMemoryText, path);
        }
    }
    if (source.IsOpen()) source.Close();
    // A failed close is reported only when nothing earlier went wrong.
    if (store.Close() != 0 && why.empty()) why = FrameworkText(kFileNotWrittenText, store.Path());
    if (!why.empty()) {
        ReportError(owner, why);
        return false;
    }
    // The list is rebuilt from the menu, so every imported name appears in the menu's current
    // order.
    RefillList(list);
    return true;
}

bool CTexturePresets::ExportPresets(HWND owner, IPresetList& list, const char* path) {
    if (!path || std::strlen(path) >= kPathBytes) return false;
    // path is shorter than kPathBytes, so the double-size buffer holds it together with any
    // extension added below.
    char target[kPathBytes * 2];
    std::strcpy(target, path);
    // The framework's default extension is appended only when the last component has no dot and
    // the result still fits within kPathBytes.
    if (HasNoExtension(target)) {
        char extension[16];
        if (LoadFrameworkText(kDefaultExtensionText, extension, sizeof(extension)) &&
            std::strlen(target) + std::strlen(extension) < kPathBytes)
            std::strcat(target, extension);
    }
    if (std::strlen(target) >= kPathBytes) return false;
    FSSpec targetSpec;
    vx::MakeSpec(targetSpec, target);
    if (SameFile(target, store.Path())) {  // the preset file would be replaced while it is read
        ReportError(owner, FrameworkText(kSameFileText, target));
        return false;
    }
    {
        // A target that opens for reading already exists, so the user must confirm replacing it.
        CFile old(targetSpec);
        if (old.Open(CFile::kRead) == 0) {
            old.Close();
            if (!ConfirmOverwrite(owner)) return false;
        }
    }
    // The new file is written under a temporary name beside the target and takes the target's
    // name only when it is complete: a failure leaves an old file as it was.
    const std::string notWritten = FrameworkText(kFileNotWrittenText, target);
    FSSpec tempSpec;
    if (CFile::MakeTemporarySpecSimilarTo(targetSpec, tempSpec) != 0) {
        ReportError(owner, notWritten);
        return false;
    }
    // What went wrong, when something did: the preset file read from, or the file written.
    std::string why;
    {
        CResourceFile out(tempSpec, CMemPool::Data());
        CMemBlock block(kRecordBlockBytes, CMemPool::Data());
        // If the temporary file cannot be created, it is deleted and the export ends here.
        if (!out.IsValid() || !block.IsValid() ||
            out.OpenCreate(store.Creator(), store.FileType(), CFile::kReadWrite) != 0) {
            ReportError(owner, notWritten);
            CFile(tempSpec).Delete();
            return false;
        }
        const unsigned long opened = store.OpenRead();
        // A store that does not open leaves why set, so the loop is skipped; the temporary file is
        // still closed and then deleted below.
        if (opened != 0) why = WhyFileFailed(store.Path(), opened);
        for (unsigned long s = 0; why.empty() && s < list.Count(); ++s) {
            if (!list.IsSelected(s)) continue;
            // Row s maps to menu item s + 1. An id of 0, a record the store cannot give, or one
            // larger than the block means the preset is gone.
            const long id = menu.Identity(s + 1);
            unsigned long size = 0;
            if (id == 0 || store.File().Info(kPresetType, id, nullptr, size) != 0 || size > block.Size() ||
                store.File().Read(block, kPresetType, id) != 0) {
                why = FrameworkText(kPresetGoneText, store.Path());
                break;
            }
            char name[kNameBytes] = "";
            // The menu text is copied truncated to kNameBytes - 1 characters and always
            // terminated.
            if (const char* text = menu.Text(s + 1)) std::strncpy(name, text, sizeof(name) - 1);
            // Records get fresh ids in the new file, in the list's row order.
            if (out.Write(block.Get(), size, kPresetType, out.UniqueID(kPresetType),
                          reinterpret_cast<const unsigned char*>(name), 1) != 0)
                why = notWritten;
        }
        store.Close();
        if (out.Close() != 0 && why.empty()) why = notWritten;
    }
    // The complete file replaces the target in one move, and only when every earlier step
    // succeeded.
    if (why.empty() && !MoveFileExA(tempSpec.name, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        why = notWritten;
    // On any failure the temporary file is deleted and the target keeps its old contents.
    if (!why.empty()) {
        CFile(tempSpec).Delete();
        ReportError(owner, why);
    }
    return why.empty();
}

int CTexturePresets::RunFileDialog(HWND owner, char* path, const char* title, char* filter, unsigned long size,
                                   int mode) {
    if (!path || !title || !filter || !title[0] || !filter[0]) return 0;
    // The filter buffer is changed in place: each '|' becomes a NUL, the separator OPENFILENAMEA
    // expects between descriptions and patterns.
    for (char* p = filter; *p; ++p)
        if (*p == '|') *p = 0;
    OPENFILENAMEA record;
    std::memset(&record, 0, sizeof(record));
    record.lStructSize = sizeof(record);
    record.hwndOwner = owner;
    record.lpstrFilter = filter;
    record.nFilterIndex = 1;
    record.lpstrFile = path;
    record.nMaxFile = size;
    record.lpstrTitle = title;
    // Hide read-only, path must exist, long names; a file to import must exist too, while an
    // export may name a new file.
    record.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_LONGNAMES;
    // Mode 0 shows the open dialog, adding OFN_FILEMUSTEXIST before the call, and mode 1 the save
    // dialog. Each returns 1 when the user chose a file; any other mode returns 0.
    if (mode == 0) return gSeams.openFileName((record.Flags |= OFN_FILEMUSTEXIST, &record)) ? 1 : 0;
    if (mode == 1) return gSeams.saveFileName(&record) ? 1 : 0;
    return 0;
}

// Returns 1 whenever the user chose a file, whatever the import or export did afterward, and 0
// when a text fails to load or the dialog is cancelled.
int CTexturePresets::TransferPresets(HWND owner, IPresetList& list, int mode) {
    char path[kPathBytes] = "";
    char title[kPathBytes];
    char filter[kPathBytes];
    if (!LoadFrameworkText(mode == 0 ? kImportTitleText : kExportTitleText, title, sizeof(title)) ||
        !LoadFrameworkText(kFilterText, filter, sizeof(filter)))
        return 0;
    const int result = RunFileDialog(owner, path, title, filter, sizeof(path), mode);
    if (result == 1) {
        if (mode == 0)
            ImportPresets(owner, list, path);
        else
            ExportPresets(owner, list, path);
    }
    return result;
}

// True only for OK; texts that fail to load are shown empty.
bool CTexturePresets::ConfirmOverwrite(HWND owner) {
    char caption[256], text[512];
    LoadFrameworkText(kOverwriteCaptionText, caption, sizeof(caption));
    LoadFrameworkText(kOverwriteQuestionText, text, sizeof(text));
    return gSeams.messageBox(owner, text, caption, MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

// Loads the focus row's preset into the texture only long enough to render it, then restores the
// saved user parameters and gradient copy and marks the texture dirty. These restore steps run
// even when no preview was drawn.
void CTexturePresets::DrawPresetPreview(HWND dialog, IPresetList& list) {
    if (previewOff) return;
    if (list.Count() == 0) {
        previewOff = true;
        return;
    }
    if (!texture) return;
    HDC dc = GetDC(dialog);
    if (!dc) return;
    CTextureProcess::STextureUser saved = texture->GetUserParams();
    CGradient* gradient = texture->GetCTexture() ? texture->GetCTexture()->Gradient() : nullptr;
    CGradient* savedGradient = gradient ? new CGradient(*gradient) : nullptr;
    const long caret = list.Caret();
    bool anySelected = false;
    // The preview needs at least one selected row, but it shows the focus row, which need not be
    // one of the selected rows.
    for (unsigned long s = 0; s < list.Count() && !anySelected; ++s) anySelected = list.IsSelected(s);
    if (caret >= 0 && anySelected) {
        RECT frame = {0, 0, 0, 0};
        HWND frameWindow = GetDlgItem(dialog, kPreviewFrame);
        if (frameWindow && GetWindowRect(frameWindow, &frame)) {
            // Converts the frame from screen coordinates to the dialog's client coordinates.
            MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&frame), 2);
            InflateRect(&frame, -1, -1);  // inside the frame's line
        }
        CProcessPresetTexture preset(*texture);
        // Drawing needs all of these: a successful read, a render callback, and a frame of
        // positive width and height.
        if (store.Read(menu.Identity(static_cast<unsigned long>(caret) + 1), preset) && render &&
            frame.right > frame.left && frame.bottom > frame.top)
            render(renderContext, dc, frame);
    }
    ReleaseDC(dialog, dc);
    texture->GetUserParams() = saved;
    if (gradient && savedGradient) *gradient = *savedGradient;
    delete savedGradient;
    texture->MarkDirty(1);
}

// ---- dialog procedures ------------------------------------------------------------------------------

namespace {

// Centers on the primary screen. For example, a 400-pixel-wide dialog on a 1920-pixel screen is
// placed at x = 960 - 200 = 760.
void CenterDialog(HWND dialog) {
    RECT r;
    if (!GetWindowRect(dialog, &r)) return;
    const int w = r.right - r.left, h = r.bottom - r.top;
    MoveWindow(dialog, GetSystemMetrics(SM_CXSCREEN) / 2 - w / 2, GetSystemMetrics(SM_CYSCREEN) / 2 - h / 2, w, h,
               TRUE);
}

// Invalidates the whole dialog and paints it now rather than waiting for the next paint message.
void Redraw(HWND dialog) {
    InvalidateRect(dialog, nullptr, TRUE);
    UpdateWindow(dialog);
}

}  // namespace

INT_PTR CALLBACK CTexturePresets::AddPresetProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!gActive) {
        EndDialog(dialog, 0);
        return TRUE;
    }
    switch (message) {
    case WM_INITDIALOG:
        // Keeps the name buffer passed to DialogBoxParam so the OK handler can fill it.
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        CenterDialog(dialog);
        SetFocus(GetDlgItem(dialog, kNameEdit));
        // Returning FALSE from WM_INITDIALOG tells the system not to move the focus that was just
        // set.
        return FALSE;  // the focus is set
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            char* name = reinterpret_cast<char*>(GetWindowLongPtrA(dialog, DWLP_USER));
            if (!name) return TRUE;
            // Reads at most kMaxNameChars characters and terminates the buffer at that position.
            // An empty name keeps the dialog open, and hyphens become underscores, so "my-wood" is
            // stored as "my_wood".
            GetDlgItemTextA(dialog, kNameEdit, name, static_cast<int>(kMaxNameChars + 1));
            name[kMaxNameChars] = 0;
            if (!name[0]) return TRUE;  // a name is needed
            for (char* p = name; *p; ++p)
                if (*p == '-') *p = '_';
            EndDialog(dialog, 1);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

INT_PTR CALLBACK CTexturePresets::ConfirmProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (!gActive) {
        EndDialog(dialog, 0);
        return TRUE;
    }
    switch (message) {
    case WM_INITDIALOG:
        CenterDialog(dialog);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            // OK ends the dialog with 1 and Cancel with 0; RemoveSelectedPresets removes only on
            // 1.
            EndDialog(dialog, LOWORD(wParam) == IDOK ? 1 : 0);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

INT_PTR CALLBACK CTexturePresets::PresetManagerProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    CTexturePresets* self = gActive;
    if (!self) {
        EndDialog(dialog, 0);
        return TRUE;
    }
    HWND listWindow = GetDlgItem(dialog, kPresetList);
    CListBoxPresetList list(listWindow);
    if (listWindow) {
        // Export and Remove act on the selection: enabled exactly while there is one.
        const BOOL any = SendMessageA(listWindow, LB_GETSELCOUNT, 0, 0) > 0;
        for (int id : {kExportCommand, kRemoveCommand}) {
            HWND button = GetDlgItem(dialog, id);
            if (button && (IsWindowEnabled(button) != FALSE) != (any != FALSE)) EnableWindow(button, any);
        }
    }
    switch (message) {
    case WM_INITDIALOG:
        CenterDialog(dialog);
        if (!self->store.File().IsValid()) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        self->RefillList(list);
        return TRUE;
    case WM_PAINT: {
        RECT update = {0, 0, 0, 0}, frame = {0, 0, 0, 0}, meet;
        // BeginPaint and EndPaint validate the region, and the preview is drawn only when the
        // update area meets the preview frame.
        const BOOL dirty = GetUpdateRect(dialog, &update, FALSE);
        HWND frameWindow = GetDlgItem(dialog, kPreviewFrame);
        if (frameWindow) {
            GetWindowRect(frameWindow, &frame);
            MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&frame), 2);
        }
        PAINTSTRUCT ps;
        BeginPaint(dialog, &ps);
        EndPaint(dialog, &ps);
        if (dirty && IntersectRect(&meet, &update, &frame)) self->DrawPresetPreview(dialog, list);
        return TRUE;
    }
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        // The list's own notifications share its number with Cancel (2): they carry the list.
        const bool fromList = listWindow && reinterpret_cast<HWND>(lParam) == listWindow;
        // A double-click turns the preview on and draws the focus row at once.
        if (HIWORD(wParam) == LBN_DBLCLK && fromList) {
            self->previewOff = false;
            self->DrawPresetPreview(dialog, list);
        }
        // All other list notifications end here, so they never reach the IDCANCEL case.
        if (fromList) return TRUE;
        switch (id) {
        case kCloseCommand:
            self->store.Close();
            EndDialog(dialog, 1);
            return TRUE;
        case kImportCommand:
            if (self->TransferPresets(dialog, list, 0)) Redraw(dialog);
            return TRUE;
        case kExportCommand:
            self->TransferPresets(dialog, list, 1);
            return TRUE;
        case kRemoveCommand:
            // Removal needs the store open for reading and writing, and it is closed again
            // afterward. A store that does not open ends the dialog with 0.
            if (self->store.OpenReadWrite() != 0) {
                // A preset file that does not open is reported; there is nothing to remove from.
                self->ReportStoreError(dialog, kChangeCaptionText);
                EndDialog(dialog, 0);
                return TRUE;
            }
            if (self->RemoveSelectedPresets(dialog, list)) Redraw(dialog);
            self->store.Close();
            // Once every preset is removed, the preview stays off.
            if (list.Count() == 0) self->previewOff = true;
            return TRUE;
        case IDCANCEL:  // the close box and Escape close it as Close does
            self->store.Close();
            EndDialog(dialog, 1);
            return TRUE;
        default:
            return FALSE;
        }
    }
    case WM_LBUTTONDOWN: {
        HWND drag = GetDlgItem(dialog, kDragArea);
        RECT r;
        // The coordinates are sign-extended, so clicks left of or above the client area keep
        // negative values.
        POINT p = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (drag && GetWindowRect(drag, &r)) {
            MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
            // A press inside the drag area is passed on as a press on the caption, which lets the
            // system move the dialog. The right-button message is used when the mouse buttons are
            // swapped.
            if (PtInRect(&r, p)) {
                ClientToScreen(dialog, &p);
                ReleaseCapture();
                SendMessageA(dialog, GetSystemMetrics(SM_SWAPBUTTON) ? WM_NCRBUTTONDOWN : WM_NCLBUTTONDOWN, HTCAPTION,
                             MAKELPARAM(p.x, p.y));
                return TRUE;
            }
        }
        return FALSE;
    }
    default:
        return FALSE;
    }
}

}  // namespace nxpresets
