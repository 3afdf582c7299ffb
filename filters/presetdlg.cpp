// The style list of the Glass and Vardane dialogs, and the small Save and Delete dialogs.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "controls/help.h"
#include "controls/loadstr.h"
#include "controls/msgbox.h"
#include "filters/bvldlg.h"
#include "filters/driver.h"
#include "filters/presets.h"

namespace {

// Loads the string resource into a 256-byte buffer and returns it as a std::string, so callers can
// pass .c_str() of the temporary within a single call expression.
std::string Text(uint32_t id) {
    char text[256] = "";
    LoadTextInto(id, text, sizeof text);
    return text;
}

// ---- Save Settings... ----

struct SaveRequest {
    // Filled with the list's current selection before the Save dialog opens; SaveProc overwrites
    // it only when OK passes validation, so a cancelled dialog leaves it as it was.
    char name[kSaveNameChars];
};

INT_PTR CALLBACK SaveProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        // WM_INITDIALOG is the only message that carries the DialogBoxParamA parameter, so the
        // request pointer is stored here for the IDOK handler to read back.
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        auto* request = reinterpret_cast<SaveRequest*>(lParam);
        // What is typed is what is kept: the box takes no more than the name can hold.
        SendDlgItemMessageA(dialog, kIdSaveName, EM_LIMITTEXT, kSaveNameChars - 1, 0);
        SetDlgItemTextA(dialog, kIdSaveName, request->name);
        // Selecting the whole suggested name means typing replaces it rather than appending.
        SendDlgItemMessageA(dialog, kIdSaveName, EM_SETSEL, 0, -1);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: {
            auto* request = reinterpret_cast<SaveRequest*>(GetWindowLongPtrA(dialog, DWLP_USER));
            char name[kSaveNameChars] = "";
            GetDlgItemTextA(dialog, kIdSaveName, name, sizeof name);
            // An empty name makes OK do nothing, and the dialog stays open.
            if (!name[0]) return TRUE;
            if (!PresetNameAllowed(name)) {
                // The style file could not give such a name back: say so and let the user mend it.
                ControlsMessageBox(dialog, Text(kIdsBadStyleName).c_str(), Text(kIdsError).c_str(),
                                   MB_OK | MB_ICONEXCLAMATION);
                HWND edit = GetDlgItem(dialog, kIdSaveName);
                SetFocus(edit);
                SendMessageA(edit, EM_SETSEL, 0, -1);
                return TRUE;
            }
            // Both buffers are kSaveNameChars long, so copying sizeof name fills request->name
            // exactly, terminator included.
            memcpy(request->name, name, sizeof name);
            // SavePreset acts only on 1; the 2 from Cancel matches what ShowDialog returns when
            // there is no procedure.
            EndDialog(dialog, 1);
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(dialog, 2);
            return TRUE;
        default:
            return FALSE;
        }
    case WM_HELP:
        HelpWhatsThis(g_filterModule.instance, g_filterModule.helpPath, 0, reinterpret_cast<HELPINFO*>(lParam),
                      kIdSaveDialog);
        return TRUE;
    case WM_CONTEXTMENU:
        HelpContextMenu(g_filterModule.instance, g_filterModule.helpPath, reinterpret_cast<HWND>(wParam), lParam,
                        kIdSaveDialog);
        return TRUE;
    default:
        return FALSE;
    }
}

// ---- Delete... ----

INT_PTR CALLBACK DeleteProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        // The template's text with the name in place of its "%s".
        char pattern[256] = "";
        GetDlgItemTextA(dialog, kIdDeleteText, pattern, sizeof pattern);
        std::string text = pattern;
        size_t at = text.find("%s");
        // Only the first "%s" is replaced, and a template without one is shown unchanged; lParam
        // is the name passed by DeletePreset.
        if (at != std::string::npos) text.replace(at, 2, reinterpret_cast<const char*>(lParam));
        SetDlgItemTextA(dialog, kIdDeleteText, text.c_str());
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDYES:
        case IDOK:
            // Yes and OK both end with IDYES, the only result on which DeletePreset goes on to
            // delete.
            EndDialog(dialog, IDYES);
            return TRUE;
        case IDNO:
        case IDCANCEL:
            EndDialog(dialog, IDNO);
            return TRUE;
        default:
            return FALSE;
        }
    // Closing from the title bar counts as No.
    case WM_CLOSE:
        EndDialog(dialog, IDNO);
        return TRUE;
    case WM_HELP:
        HelpWhatsThis(g_filterModule.instance, g_filterModule.helpPath, 0, reinterpret_cast<HELPINFO*>(lParam),
                      kIdDeleteDialog);
        return TRUE;
    case WM_CONTEXTMENU:
        HelpContextMenu(g_filterModule.instance, g_filterModule.helpPath, reinterpret_cast<HWND>(wParam), lParam,
                        kIdDeleteDialog);
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

// Returns the selected index, or -1 with text left empty. An item must be shorter than size to fit
// with its terminator: with size 256, a 255-character item is read and a 256-character one is
// refused.
int ComboGetSelText(HWND list, char* text, int size) {
    if (size > 0) text[0] = '\0';
    const LRESULT index = SendMessageA(list, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR) return -1;
    const LRESULT length = SendMessageA(list, CB_GETLBTEXTLEN, WPARAM(index), 0);
    if (length == CB_ERR || length >= size) return -1;
    SendMessageA(list, CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text));
    return int(index);
}

int ComboSelectString(HWND list, const char* text) {
    // CB_FINDSTRING matches a case-insensitive prefix from the top of the list; when nothing
    // matches, item 0 is selected. The value read back is CB_ERR when the list is empty.
    LRESULT index = SendMessageA(list, CB_FINDSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(text));
    if (index == CB_ERR) index = 0;
    SendMessageA(list, CB_SETCURSEL, WPARAM(index), 0);
    return int(SendMessageA(list, CB_GETCURSEL, 0, 0));
}

// Adds each string id from firstId through lastId, skipping those that load empty. The selection
// is set only when selectedId's text matches an added item exactly.
void ComboFillStrings(HWND dialog, int listId, uint32_t firstId, uint32_t lastId, uint32_t selectedId) {
    HWND list = GetDlgItem(dialog, listId);
    for (uint32_t id = firstId; id <= lastId; ++id) {
        char text[80];
        if (LoadTextInto(id, text, sizeof text) > 0) SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    char selected[80] = "";
    if (LoadTextInto(selectedId, selected, sizeof selected) > 0) {
        LRESULT index = SendMessageA(list, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(selected));
        if (index != CB_ERR) SendMessageA(list, CB_SETCURSEL, WPARAM(index), 0);
    }
}

INT_PTR ShowDialog(int templateId, DLGPROC procedure, HWND owner, LPARAM parameter) {
    if (!procedure) return 2;
    return DialogBoxParamA(g_filterModule.instance, MAKEINTRESOURCEA(templateId), owner, procedure, parameter);
}

// Returns 0 and leaves the list untouched when the names cannot be read. Otherwise it refills the
// list and selects the last-used entry, or the defaults entry, or item 0.
int PresetListLoad(HWND dialog, int listId, BevelParams*, const char* section) {
    std::vector<std::string> names;
    if (!PresetListNames(PresetFile(), section, &names)) return 0;
    HWND list = GetDlgItem(dialog, listId);
    SendMessageA(list, CB_RESETCONTENT, 0, 0);
    for (const std::string& name : names) SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    const std::string lastUsed = Text(kIdsPresetLastUsed);
    const bool listed = SendMessageA(list, CB_FINDSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(lastUsed.c_str())) != CB_ERR;
    ComboSelectString(list, listed ? lastUsed.c_str() : Text(kIdsPresetDefaults).c_str());
    return 1;
}

int SavePreset(HWND dialog, BevelParams* block, int listId, uint32_t sectionId) {
    HWND list = GetDlgItem(dialog, listId);
    SaveRequest request;
    // Prefills the name with the current selection; with no selection or an over-long item, the
    // name starts empty.
    ComboGetSelText(list, request.name, sizeof request.name);
    // Any result but OK stores nothing, yet still returns 1.
    if (ShowDialog(kIdSaveDialog, SaveProc, dialog, reinterpret_cast<LPARAM>(&request)) != 1) return 1;
    char text[256];
    BevelFormatPreset(dialog, block, text, sizeof text);
    PresetStoreStyle(PresetFile(), Text(sectionId).c_str(), request.name, text);
    // The exact-match search means that saving under an existing name reselects that entry instead
    // of adding a duplicate.
    LRESULT index = SendMessageA(list, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(request.name));
    if (index == CB_ERR) index = SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(request.name));
    SendMessageA(list, CB_SETCURSEL, WPARAM(index), 0);
    // The index is read back from the list instead of using index.
    block->presetIndex = int32_t(SendMessageA(list, CB_GETCURSEL, 0, 0));
    return 1;
}

int DeletePreset(HWND dialog, int listId, uint32_t sectionId, uint32_t builtinFirst) {
    HWND list = GetDlgItem(dialog, listId);
    char name[256];
    const int index = ComboGetSelText(list, name, sizeof name);
    // With no selection, or a name too long for the buffer, nothing is asked and 0 is returned.
    if (index < 0) return 0;
    if (ShowDialog(kIdDeleteDialog, DeleteProc, dialog, reinterpret_cast<LPARAM>(name)) != IDYES) return 0;
    // If PresetDeleteStyle refuses, the list is left unchanged.
    if (!PresetDeleteStyle(PresetFile(), Text(sectionId).c_str(), builtinFirst, name)) return 0;
    SendMessageA(list, CB_DELETESTRING, WPARAM(index), 0);
    // The selection moves to the previous entry: deleting item 3 selects 2, and deleting item 0 or
    // 1 selects 0.
    SendMessageA(list, CB_SETCURSEL, WPARAM(index <= 1 ? 0 : index - 1), 0);
    return 1;
}
