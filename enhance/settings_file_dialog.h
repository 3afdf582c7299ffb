// Loading and saving settings files from the Preferences dialog: the common file dialogs, the
// file itself and the messages. The byte layout is in settings_file.h.
#pragma once

#include <windows.h>
#include <commdlg.h>

#include "enhance_params.h"
#include "settings_file.h"

// String ids of the texts used here (built-in texts stand in when the module has no such string).
enum SettingsFileStringId : UINT {
    kStrCaption = 2,                  // message-box caption: the build's name
    kStrSettingsFilter = 3314,        // "Settings File (*.QTS)|*.QTS||"
    kStrSaveTitle = 3315,             // "Save Brantel Settings"
    kStrLoadTitle = 3316,             // "Load Brantel Settings"
    kStrCannotCreate = 16310,         // "Could not create file."
    kStrNoMemory = 16311,             // "Could no allocate memory"
    kStrCannotOpen = 16312,           // "Could not open file."
    kStrNotSettingsFile = 16313,      // "File is not an brantel settings file."
};

// A file-dialog description for settings files, or null when memory cannot be had: owner, module
// instance, the filter "Settings File (*.QTS)" (a module-wide buffer), filter index 1, an empty
// file-name buffer of 1000 bytes, OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT and
// the default extension "QTS"; no initial folder, no title. The caller sets the title and frees
// it with FreeFileDialogInfo.
OPENFILENAMEA* MakeFileDialogInfo(HWND owner, HINSTANCE instance);
void FreeFileDialogInfo(OPENFILENAMEA* info);

// Size of the file-name buffer of the description.
constexpr DWORD kFileNameBufferSize = 1000;

enum class SettingsFileOutcome {
    kDone,       // the file was written or read
    kCancelled,  // the user closed the file dialog without a file
    kFailed,     // a message told the user why
};

// "&Save Settings...": asks for a file name and writes the record's hint choices there (the
// dialog stores its boxes into the record first). Without memory for the file dialog it says
// "Could no allocate memory", as loading does. The file
// is written under a temporary name in the same folder and then renamed over the chosen one, so
// an existing file is either replaced whole or left as it was. Messages are owned by `dialog`.
SettingsFileOutcome SettingsFileSave(HWND dialog, HINSTANCE instance, const EnhanceParams* params);

// "&Load Settings...": asks for a file and reads its choices into the record (see
// SettingsFileDecode). A file that cannot be opened or is damaged is reported and changes
// nothing. Whatever the outcome, the dialog then selects the boxes from the record and
// refreshes its preview.
SettingsFileOutcome SettingsFileLoad(HWND dialog, HINSTANCE instance, EnhanceParams* params);

// Seams: the product shows MessageBoxA and the system's GetSaveFileNameA / GetOpenFileNameA.
typedef int (*SettingsMessageBoxFn)(HWND owner, const char* text, const char* caption, UINT type);
typedef BOOL (*SettingsFileDialogFn)(OPENFILENAMEA* info);
extern SettingsMessageBoxFn g_settingsMessageBox;
extern SettingsFileDialogFn g_settingsSaveDialog;
extern SettingsFileDialogFn g_settingsOpenDialog;
