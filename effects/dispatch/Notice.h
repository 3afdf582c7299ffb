// What the effect modules tell the user in words: texts of NUX3QXHUB's string table shown in a
// message box of the module itself (a host without a display prints what a module's box says).
#pragma once

#include <windows.h>

#include <string>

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
    kWorkStoppedCaption = 28,
    kWorkStoppedText = 29,         // "%s": what stopped the work
};

// Text `id` of NUX3QXHUB's string table with its "%s" marks replaced by the fills in order (a mark
// beyond them stays empty); "" when the text cannot be loaded.
std::string Text(long id, const char* first = nullptr, const char* second = nullptr);

// Why a file of the framework's could not be read or written, from the code the file layer gave:
// a damaged file, or one the system would not open (with its error number).
std::string WhyFileFailed(unsigned long code);

// Shows the text under caption `captionId` in a task-modal box with a warning icon, owned by
// `owner` when it is a window; the box's answer.
int Tell(HWND owner, long captionId, const std::string& text);

// The settings file could not be read (storing false: the defaults are used) or written (storing
// true: the next run will not find the settings): the box that says so, names the file and says
// why from the file layer's code. The file is left as it is.
void TellSettingsFile(HWND owner, bool storing, const char* path, unsigned long code);

// The work on the picture stopped on an error other than want of memory (a part of the work pool
// that failed, say; `why` its words, or null): the box that says so.
void TellWorkStopped(HWND owner, const char* why);

}  // namespace nxnotice
