// What the effect modules tell the user in words: texts of NUX3QXHUB's string table shown in a
// message box of the module itself (a host without a display prints what a module's box says).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace nxnotice {

// NUX3QXHUB's texts of the notices.
enum : long {
    kSettingsNotStoredCaption = 20,
    kSettingsNotStoredText = 21,   // "%s": the settings file
    kSettingsNotReadCaption = 22,
    kSettingsNotReadText = 23,     // "%s": the settings file
    kFileDamagedText = 24,         // why: the file does not read as one of the family's files
    kFileNotOpenedText = 25,       // why: "%s" the system's error number
    kAreaTooSmallCaption = 26,
    kAreaTooSmallText = 27,        // "%s": the area's width, "%s" its height
    kFileNotOpenedWhyText = 28,    // why: "%s" the error in words, "%s" the system's error number
    kWorkStoppedCaption = 29,
    kWorkStoppedText = 30,         // "%s": what stopped the work
    // The words of the system's common errors.
    kAccessDeniedWords = 40,
    kReadOnlyFileWords = 41,
    kFileNotFoundWords = 42,
    kFolderNotFoundWords = 43,
    kWriteProtectedWords = 44,
    kFileInUseWords = 45,
    kFileLockedWords = 46,
    kDiskFullWords = 47,
    kNoMemoryWords = 48,
    // Records of a sound settings file that could not be used.
    kUnusedSettingsText = 50,      // "%s": the settings file, "%s" the settings by name
    kUnusedSettingsWhyText = 51,   // why, and what becomes of the file
    kEffectChoiceName = 52,        // NUX3QX_MX's stored choice of effect
    kTextureName = 53,             // NUX3QX_PX's stored texture
    kEffectSettingsName = 54,      // "%s": an effect's name
    kEffectNames = 55,             // 55 to 62: NUX3QX_MX's effects in the order of their records
};

// Text `id` of NUX3QXHUB's string table with its "%s" marks replaced by the fills in order (a mark
// beyond them stays empty); "" when the text cannot be loaded.
std::string Text(long id, const char* first = nullptr, const char* second = nullptr);

// The words of a system error number the file layer passed on: "permission denied" for 5 ("the
// file is read-only" when `path` names a file marked read-only), "the disk is full" for 112, and
// likewise for a file or folder not found (2, 3), a write-protected disk (19), a file another
// program holds (32, 33) and the file layer's own lack of memory (11); "" for any other number.
std::string ErrorWords(unsigned long code, const char* path = nullptr);

// Why a file of the framework's could not be read or written, from the code the file layer gave:
// a damaged file, or one the system would not open (the error in words where it has some, and its
// number). `path` is the file, when known.
std::string WhyFileFailed(unsigned long code, const char* path = nullptr);

// Shows the text under caption `captionId` in a task-modal box with a warning icon, owned by
// `owner` when it is a window; the box's answer.
int Tell(HWND owner, long captionId, const std::string& text);

// The settings file could not be read (storing false: the defaults are used) or written (storing
// true: the next run will not find the settings): the box that says so, names the file and says
// why from the file layer's code. The file is left as it is.
void TellSettingsFile(HWND owner, bool storing, const char* path, unsigned long code);

// The settings file was read, but some of the settings in it could not be used (damaged records):
// the box that names the file and the settings (`unused`, each already in words), and says that
// the defaults were used for them and that the file was left as it is.
void TellUnusedSettings(HWND owner, const char* path, const std::vector<std::string>& unused);
// The work on the picture stopped on an error other than want of memory (a part of the work pool
// that failed, say; `why` its words, or null): the box that says so.
void TellWorkStopped(HWND owner, const char* why);

}  // namespace nxnotice
