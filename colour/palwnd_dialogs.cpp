// The open and save dialogs of palettes and mixing-area files, and the palette file commands of
// the colour dialogs: open, new, save (as), the name of a new palette and the discard question.
#include "palwnd.h"

#include "palfile.h"
#include "palpriv.h"

#include "controls/ctlinit.h"
#include "controls/msgbox.h"

#include <string.h>

namespace {

// Caption of the discard question box.
const char kCaption[] = "Quendal Color Manager";

// Default runner for FileDialog: a non-zero open shows the Open dialog, zero shows the Save
// dialog, and the result is the common-dialog call's own.
BOOL SystemRun(OPENFILENAMEA* info, int open)
{
    return open ? GetOpenFileNameA(info) : GetSaveFileNameA(info);
}

// Runner that FileDialog calls; FileDialogSetRunner swaps it, so FileDialog can be driven without
// showing a real dialog.
FileDialogRunFn g_run = SystemRun;

// Centres the dialog on its owner: the Explorer style hands the hook a child of the dialog.
UINT_PTR CALLBACK CentreHook(HWND dialog, UINT message, WPARAM, LPARAM lParam)
{
    // Without the Explorer style the hook window is the dialog itself, which has no WS_CHILD
    // style, so it is centred here; with the style the hook window is a child, this test fails,
    // and centring waits for CDN_INITDONE below.
    if (message == WM_INITDIALOG && !(GetWindowLongA(dialog, GWL_STYLE) & WS_CHILD)) {
        WindowCenterOnParent(dialog);
        return TRUE;
    }
    // For WM_NOTIFY, lParam points at an NMHDR; the dialog to centre is the hook window's parent.
    if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == CDN_INITDONE)
        WindowCenterOnParent(GetParent(dialog));
    // Returning 0 lets the dialog's default processing go on.
    return 0;
}

// Where the folder part of a path ends (0 when it has none).
size_t FolderLength(const char* path)
{
    // Ends just after the last backslash, slash or colon: "c:\pal\x.cpl" gives 7 ("c:\pal\"),
    // "c:x.cpl" gives 2 and "x.cpl" gives 0.
    size_t end = 0;
    for (size_t i = 0; path[i]; ++i)
        if (path[i] == '\\' || path[i] == '/' || path[i] == ':') end = i + 1;
    return end;
}

// The extension of the path's file name, without the dot ("" for none).
const char* Extension(const char* path)
{
    const char* name = path + FolderLength(path);
    // Searching only the file name keeps a dot in a folder from counting, so "a.b\pal" has no
    // extension.
    const char* dot = strrchr(name, '.');
    return dot ? dot + 1 : "";
}

bool IsCpl(const char* path)
{
    // Case-insensitive, so "X.CPL" counts as a custom palette.
    return lstrcmpiA(Extension(path), "cpl") == 0;
}

}  // namespace

extern "C" void PaletteNotifyChanged(const ColourContext* context)
{
    pal::Announce(context);
}

extern "C" void FileDialogSetRunner(FileDialogRunFn fn)
{
    // A null runner restores the system dialogs.
    g_run = fn ? fn : SystemRun;
}

extern "C" int FileDialogSetup(int kind, const char** title, const char** filter, const char** extension)
{
    // Each filter is pairs of NUL-terminated strings; the literal's own terminator supplies the
    // extra NUL that ends the list.
    static const char kCpl[] = "Custom palette  (*.cpl)\0*.cpl\0";
    static const char kOpen[] =
        "Custom palette  (*.cpl)\0*.cpl\0Spot palette  (*.ipl)\0*.ipl\0Process palette  (*.pal)\0*.pal\0";
    static const char kBmp[] = "BMP File (*.bmp)\0*.bmp\0";
    const char *t, *f, *e;
    switch (kind) {
    // The order in kOpen (cpl, ipl, pal) is what PaletteOpenDialog relies on when it turns filter
    // index n into kind n - 1.
    case FILE_DIALOG_OPEN_PALETTE: t = "Open Palette", f = kOpen, e = "cpl"; break;
    case FILE_DIALOG_SAVE_PALETTE: t = "Save Palette As", f = kCpl, e = "cpl"; break;
    case FILE_DIALOG_LOAD_MIXING: t = "Load Mixing Area File", f = kBmp, e = "bmp"; break;
    case FILE_DIALOG_SAVE_MIXING: t = "Save Mixing Area File As", f = kBmp, e = "bmp"; break;
    case FILE_DIALOG_NEW_PALETTE: t = "New Palette", f = kCpl, e = "cpl"; break;
    // An unknown kind returns 0 and leaves every output untouched.
    default: return 0;
    }
    if (title) *title = t;
    if (filter) *filter = f;
    if (extension) *extension = e;
    return 1;
}

extern "C" int FileDialog(const char* current, HWND owner, const char* title, const char* filter,
                          const char* extension, int open, int keepName, const char* defaultFolder, char* pathOut,
                          int* filterOut)
{
    if (!pathOut) return 0;
    if (!current) current = "";
    char folder[MAX_PATH] = "";
    char file[MAX_PATH] = "";
    const size_t split = FolderLength(current);
    // The count passed to lstrcpynA includes the NUL, so split + 1 copies exactly the folder: for
    // "c:\pal\x.cpl", split 7 gives "c:\pal\".
    if (split) lstrcpynA(folder, current, int(split < sizeof folder ? split + 1 : sizeof folder));
    // The default folder is used only when current names no folder of its own.
    if (!folder[0] && defaultFolder) lstrcpynA(folder, defaultFolder, sizeof folder);
    // keepName fills the name box with current's file part; otherwise the box starts empty.
    if (keepName) lstrcpynA(file, current + split, sizeof file);

    OPENFILENAMEA info;
    memset(&info, 0, sizeof info);
    info.lStructSize = sizeof info;
    info.hwndOwner = owner;
    info.lpstrFilter = filter;
    // filterOut carries the starting filter in (1-based, 1 when absent or not positive) and the
    // chosen one out.
    info.nFilterIndex = filterOut && *filterOut > 0 ? DWORD(*filterOut) : 1;
    info.lpstrFile = file;
    info.nMaxFile = sizeof file;
    // An empty folder passes null, which leaves the start folder to the dialog.
    info.lpstrInitialDir = folder[0] ? folder : nullptr;
    info.lpstrTitle = title;
    info.lpstrDefExt = extension;
    info.lpfnHook = CentreHook;
    // OFN_ENABLEHOOK is needed for CentreHook; OFN_OVERWRITEPROMPT only acts in save dialogs.
    info.Flags = OFN_NONETWORKBUTTON | OFN_PATHMUSTEXIST | OFN_ENABLEHOOK | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    if (IsNewShell()) info.Flags |= OFN_EXPLORER;
    if (open) info.Flags |= OFN_FILEMUSTEXIST;
    // Cancelling and an empty name both return 0 and leave pathOut and filterOut unchanged.
    if (!g_run(&info, open) || !file[0]) return 0;
    // pathOut must hold MAX_PATH characters.
    lstrcpynA(pathOut, file, MAX_PATH);
    if (filterOut) *filterOut = int(info.nFilterIndex);
    return 1;
}

extern "C" int FileDialogOfKind(int kind, const char* current, HWND owner, int open, int keepName,
                                const char* defaultFolder, char* pathOut, int* filterOut)
{
    const char *title, *filter, *extension;
    // An unknown kind fails here, before any dialog is shown.
    if (!FileDialogSetup(kind, &title, &filter, &extension)) return 0;
    return FileDialog(current, owner, title, filter, extension, open, keepName, defaultFolder, pathOut, filterOut);
}

extern "C" int PaletteDiscardQuestion(HWND owner, const char* path, int opening)
{
    const char* format =
        opening ? "You have not saved the changes to %s.  Opening a new palette will discard these changes.\r\n\r\n"
                  "Do you wish to continue opening a new palette?"
                : "You have not saved the changes to %s.  Creating a new palette will discard these changes.\r\n\r\n"
                  "Do you wish to continue creating a new palette?";
    char text[MAX_PATH + 300];
    wsprintfA(text, format, path ? path : "");
    // MB_DEFBUTTON2 makes No the default, so Enter keeps the unsaved palette; only Yes returns 1.
    return ControlsMessageBox(owner, text, kCaption, MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) == IDYES;
}

extern "C" int PaletteNameDialog(ColourContext* context, HWND owner, int force, char* pathOut)
{
    if (!context || !pathOut) return 0;
    const char* current = context->custom.path;
    // Unless force is set, a palette already named *.cpl keeps its path and no dialog is shown.
    if (!force && IsCpl(current)) {
        lstrcpynA(pathOut, current, MAX_PATH);
        return 1;
    }
    // A non-empty name without an extension is reported before the dialog; an empty path goes
    // straight to the dialog.
    if (current[0] && !Extension(current)[0]) FileMessage(owner, current, FILE_MESSAGE_BAD_PALETTE_NAME);
    char chosen[MAX_PATH];
    // Save-style dialog (open 0) with an empty name in the custom folder, so the file need not
    // exist yet.
    if (!FileDialogOfKind(FILE_DIALOG_NEW_PALETTE, "", owner, 0, 0, context->customDir, chosen, nullptr)) return 0;
    // The default extension is added only when none is typed, so a typed "x.pal" reaches this
    // check and is refused.
    if (!IsCpl(chosen)) {
        FileMessage(owner, chosen, FILE_MESSAGE_BAD_PALETTE_NAME);
        return 0;
    }
    lstrcpynA(pathOut, chosen, MAX_PATH);
    return 1;
}

extern "C" int PaletteOpenDialog(ColourContext* context, HWND owner, int* kind, int ask, int isNew)
{
    if (!context) return 0;
    // Asks when told to or when the palette is modified; !isNew picks the "opening" wording.
    // Answering No leaves everything as it was.
    if ((ask || context->custom.modified) && !PaletteDiscardQuestion(owner, context->custom.path, !isNew)) return 0;
    int result;
    if (isNew) {
        char path[MAX_PATH];
        // force 1 asks for a name even when the current palette already has a .cpl name.
        if (!PaletteNameDialog(context, owner, 1, path) || !PaletteNew(context, path)) return 0;
        // The owner window hears of the new palette only after PaletteNew succeeded.
        if (context->owner) SendMessageA(context->owner, PALETTE_MSG_NEW, 0, 0);
        result = 1;
    } else {
        // A missing or out-of-range kind starts on the process palette filter; the filter index is
        // kind + 1 because indices are 1-based in kOpen's order.
        int k = kind && *kind >= PALETTE_KIND_CPL && *kind <= PALETTE_KIND_PAL ? *kind : PALETTE_KIND_PAL;
        int filter = k + 1;
        char path[MAX_PATH];
        if (!FileDialogOfKind(FILE_DIALOG_OPEN_PALETTE, "", owner, 1, 0, context->customDir, path, &filter))
            return 0;
        // The chosen filter decides the kind, not the file's extension: filter 2 gives kind 1, and
        // anything outside 1 to 3 gives the custom kind.
        k = filter >= 1 && filter <= 3 ? filter - 1 : PALETTE_KIND_CPL;
        if (!PaletteFileValid(path, k)) {
            FileMessage(owner, path, FILE_MESSAGE_BAD_PALETTE_NAME);
            return 0;
        }
        // The kind is reported once the file passed validation, even if PaletteOpenAs then fails.
        if (kind) *kind = k;
        result = PaletteOpenAs(context, path, k) ? 1 : 0;
    }
    // Reached after a new palette was made or an open was tried, so a failed PaletteOpenAs still
    // announces a change.
    PaletteNotifyChanged(context);
    return result;
}

extern "C" int PaletteSaveDialog(ColourContext* context, HWND owner, int saveAs)
{
    if (!context) return 0;
    char* path = context->custom.path;
    // A path that does not end in .cpl, including an empty one, always goes through the dialog, as
    // does saveAs.
    if (!IsCpl(path) || saveAs) {
        char chosen[MAX_PATH];
        // Starts in the custom folder with the palette's file name.
        if (!FileDialogOfKind(FILE_DIALOG_SAVE_PALETTE, path + FolderLength(path), owner, 0, 1, context->customDir,
                              chosen, nullptr))
            return 0;
        if (!IsCpl(chosen)) {
            FileMessage(owner, chosen, FILE_MESSAGE_BAD_PALETTE_NAME);
            return 0;
        }
        // The context takes the new name before saving, so it keeps that name even if PaletteSave
        // fails.
        lstrcpynA(path, chosen, int(sizeof context->custom.path));
    }
    if (!PaletteSave(context)) return 0;
    // The modified flag is cleared only after a successful save.
    context->custom.modified = 0;
    return 1;
}
