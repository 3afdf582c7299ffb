// Loading and saving settings files from the Preferences dialog.
#include "settings_file_dialog.h"

#include <cstring>
#include <string>
#include <vector>

#include "enhance_host.h"

namespace {

// Default callbacks, installed in the g_settings pointers below so that others can be set in their
// place.
int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    return MessageBoxA(owner, text, caption, type);
}

BOOL ShowSaveDialog(OPENFILENAMEA* info) { return GetSaveFileNameA(info); }
BOOL ShowOpenDialog(OPENFILENAMEA* info) { return GetOpenFileNameA(info); }

// Fallback text for one string id, used only when LoadStringA finds nothing.
struct BuiltInText {
    UINT id;
    const char* text;
};

// The texts a module without a string table shows.
const BuiltInText kTexts[] = {
    {kStrCaption, enhance_build::kCaption},
    {kStrSettingsFilter, "Settings File (*.QTS)|*.QTS||"},
    {kStrSaveTitle, "Save Brantel Settings"},
    {kStrLoadTitle, "Load Brantel Settings"},
    {kStrCannotCreate, "Could not create file."},
    {kStrNoMemory, "Could no allocate memory"},
    {kStrCannotOpen, "Could not open file."},
    {kStrNotSettingsFile, "File is not an brantel settings file."},
};

// The module's string `id`, or the built-in text when the module has none.
void LoadText(HINSTANCE instance, UINT id, char* buffer, int capacity) {
    // Zeroing first leaves an empty string when neither the module nor kTexts has the id; strncpy
    // copies at most capacity - 1 bytes, so the last byte stays zero and a long text is cut short.
    std::memset(buffer, 0, static_cast<size_t>(capacity));
    // LoadStringA returns 0 when the module has no such string.
    if (LoadStringA(instance, id, buffer, capacity) > 0) return;
    for (const BuiltInText& t : kTexts) {
        if (t.id != id) continue;
        std::strncpy(buffer, t.text, static_cast<size_t>(capacity) - 1);
        return;
    }
}

// The caption always comes from kStrCaption; both texts are cut to fit their buffers.
void ShowMessage(HWND owner, HINSTANCE instance, UINT id) {
    char text[256], caption[100];
    LoadText(instance, id, text, sizeof(text));
    LoadText(instance, kStrCaption, caption, sizeof(caption));
    g_settingsMessageBox(owner, text, caption, MB_OK | MB_ICONINFORMATION);
}

// File-dialog filter: pairs of NUL-terminated strings ending in an empty one.
char g_filterBuffer[100];

// Writes `bytes` to a new file in the folder of `path` and renames it over `path`. On any
// failure the temporary file is removed and whatever was at `path` stays as it was.
bool WriteFileReplacing(const char* path, const std::vector<uint8_t>& bytes) {
    // A read-only file is not replaced (some file systems would let the rename do it).
    const DWORD attributes = GetFileAttributesA(path);
    // A path that does not exist yet passes; an existing directory or read-only file fails the
    // save before anything is created.
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0)
        return false;

    std::string folder(path);
    // Keeps everything up to the last backslash, slash or colon: "C:\a\b.QTS" gives "C:\a\",
    // "C:b.QTS" gives "C:", and a bare name gives ".".
    const size_t cut = folder.find_last_of("\\/:");
    folder = cut == std::string::npos ? std::string(".") : folder.substr(0, cut + 1);
    char temp[MAX_PATH];
    // GetTempFileNameA appends up to 14 characters within MAX_PATH; with 0 as its unique number it
    // also creates the empty file, which is why every later failure deletes it.
    if (folder.size() >= MAX_PATH - 14 || GetTempFileNameA(folder.c_str(), "qts", 0, temp) == 0) return false;

    // CREATE_ALWAYS reuses that empty file; share mode 0 keeps others out while it is written.
    HANDLE file = CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DeleteFileA(temp);
        return false;
    }
    DWORD written = 0;
    // A short write counts as failure; the flush puts the bytes on disk before the rename shows
    // them under the chosen name.
    bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
              written == bytes.size() && FlushFileBuffers(file);
    CloseHandle(file);
    // The rename runs only after a full write and flush, and replaces an existing file in one
    // step.
    ok = ok && MoveFileExA(temp, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) DeleteFileA(temp);
    return ok;
}

// Reads the whole of a settings file (at most the largest size a settings file may have).
enum class ReadResult { kOk, kCannotOpen, kUnreadable };

// kCannotOpen when opening fails; kUnreadable when the size cannot be had, is over the settings
// limit, or the read comes up short.
ReadResult ReadWholeFile(const char* path, std::vector<uint8_t>* bytes) {
    // Reading needs no write access: a settings file on a read-only medium loads too.
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return ReadResult::kCannotOpen;
    LARGE_INTEGER size{};
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart >= 0 &&
              static_cast<unsigned long long>(size.QuadPart) <= settings_file::kMaxFileSize;
    if (ok) {
        bytes->resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        // An empty file skips ReadFile and counts as read; the decoder then rejects it.
        ok = bytes->empty() ||
             (ReadFile(file, bytes->data(), static_cast<DWORD>(bytes->size()), &read, nullptr) &&
              read == bytes->size());
    }
    CloseHandle(file);
    return ok ? ReadResult::kOk : ReadResult::kUnreadable;
}

}  // namespace

SettingsMessageBoxFn g_settingsMessageBox = ShowMessageBox;
SettingsFileDialogFn g_settingsSaveDialog = ShowSaveDialog;
SettingsFileDialogFn g_settingsOpenDialog = ShowOpenDialog;

OPENFILENAMEA* MakeFileDialogInfo(HWND owner, HINSTANCE instance) {
    // Both blocks come from the work-memory allocator and go back through FreeFileDialogInfo; when
    // only one is had, it is released here.
    auto* info = static_cast<OPENFILENAMEA*>(AllocWorkMemory(sizeof(OPENFILENAMEA)));
    auto* fileName = static_cast<char*>(AllocWorkMemory(kFileNameBufferSize));
    if (!info || !fileName) {
        if (info) FreeWorkMemory(info);
        if (fileName) FreeWorkMemory(fileName);
        return nullptr;
    }
    // Refilled on each call into the shared buffer; each '|' becomes NUL, making "Settings File
    // (*.QTS)|*.QTS||" the string pairs and closing empty string the dialog needs, with LoadText's
    // zero fill keeping the tail NUL.
    LoadText(instance, kStrSettingsFilter, g_filterBuffer, sizeof(g_filterBuffer));
    for (char& c : g_filterBuffer)
        if (c == '|') c = '\0';

    info->lStructSize = sizeof(OPENFILENAMEA);
    info->hwndOwner = owner;
    info->hInstance = instance;
    info->lpstrFilter = g_filterBuffer;
    info->nFilterIndex = 1;
    info->lpstrFile = fileName;
    info->nMaxFile = kFileNameBufferSize;
    // OFN_OVERWRITEPROMPT only acts in the save dialog; the open dialog shares the same flags.
    info->Flags = OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    info->lpstrDefExt = "QTS";
    return info;
}

void FreeFileDialogInfo(OPENFILENAMEA* info) {
    if (!info) return;
    // lpstrFile is the block from MakeFileDialogInfo, so it is freed with the description.
    if (info->lpstrFile) FreeWorkMemory(info->lpstrFile);
    FreeWorkMemory(info);
}

SettingsFileOutcome SettingsFileSave(HWND dialog, HINSTANCE instance, const EnhanceParams* params) {
    OPENFILENAMEA* info = MakeFileDialogInfo(dialog, instance);
    if (!info) {
        ShowMessage(dialog, instance, kStrNoMemory);
        return SettingsFileOutcome::kFailed;
    }
    char title[100];
    LoadText(instance, kStrSaveTitle, title, sizeof(title));
    // A stack buffer: it outlives the dialog call and the free below, but not this function.
    info->lpstrTitle = title;

    SettingsFileOutcome outcome = SettingsFileOutcome::kCancelled;
    if (g_settingsSaveDialog(info)) {
        // Terminates the name even when the dialog filled the whole buffer.
        info->lpstrFile[kFileNameBufferSize - 1] = '\0';
        // The file is encoded only after a name is chosen; every kind of write failure shows the
        // same message.
        if (WriteFileReplacing(info->lpstrFile, SettingsFileEncode(*params))) {
            outcome = SettingsFileOutcome::kDone;
        } else {
            ShowMessage(dialog, instance, kStrCannotCreate);
            outcome = SettingsFileOutcome::kFailed;
        }
    }
    // Freed on every path once the description exists, including a cancelled dialog.
    FreeFileDialogInfo(info);
    return outcome;
}

SettingsFileOutcome SettingsFileLoad(HWND dialog, HINSTANCE instance, EnhanceParams* params) {
    OPENFILENAMEA* info = MakeFileDialogInfo(dialog, instance);
    if (!info) {
        ShowMessage(dialog, instance, kStrNoMemory);
        return SettingsFileOutcome::kFailed;
    }
    char title[100];
    LoadText(instance, kStrLoadTitle, title, sizeof(title));
    info->lpstrTitle = title;

    SettingsFileOutcome outcome = SettingsFileOutcome::kCancelled;
    if (g_settingsOpenDialog(info)) {
        info->lpstrFile[kFileNameBufferSize - 1] = '\0';
        std::vector<uint8_t> bytes;
        // The decoder runs only after a successful read, and changes params only when it returns
        // kOk.
        const ReadResult read = ReadWholeFile(info->lpstrFile, &bytes);
        // 0 means no message; each string id used is non-zero.
        UINT message = 0;
        if (read == ReadResult::kCannotOpen)
            message = kStrCannotOpen;
        else if (read == ReadResult::kUnreadable ||
                 SettingsFileDecode(bytes.data(), bytes.size(), params) != SettingsFileStatus::kOk)
            message = kStrNotSettingsFile;
        if (message != 0) {
            ShowMessage(dialog, instance, message);
            outcome = SettingsFileOutcome::kFailed;
        } else {
            outcome = SettingsFileOutcome::kDone;
        }
    }
    FreeFileDialogInfo(info);
    return outcome;
}
