/*
 * Builds the user-facing notices from the framework module's string table. Text loads a text and
 * fills its "%s" marks, and ErrorWords and WhyFileFailed turn a file-layer code into a reason.
 * Every box goes through Tell.
 */
#include "Notice.h"

#include "foundation/CmFormat.h"

namespace nxnotice {

std::string Text(long id, const char* first, const char* second) {
    HMODULE framework = GetModuleHandleA("NUX3QXHUB.dll");
    char format[1024];
    // When the framework module is not loaded or the text is missing, the result is "", so every
    // notice built from it degrades to empty pieces rather than failing.
    if (!framework || LoadStringA(framework, static_cast<UINT>(id), format, sizeof(format)) <= 0) return "";
    const char* fill[2] = {first ? first : "", second ? second : ""};
    std::string out;
    int used = 0;
    // Each "%s" takes the next fill, a third mark and beyond add nothing, and any other "%" is
    // copied as it is; "%s of %s %s" with fills "a" and "b" gives "a of b ".
    for (const char* p = format; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            if (used < 2) out += fill[used];
            ++used;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

std::string ErrorWords(unsigned long code, const char* path) {
    switch (code) {
    case ERROR_ACCESS_DENIED: {
        // Writing a file marked read-only is refused as any other access is: the mark says why.
        const DWORD attributes = path && *path ? GetFileAttributesA(path) : INVALID_FILE_ATTRIBUTES;
        const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
                              !(attributes & FILE_ATTRIBUTE_DIRECTORY);
        return Text(readOnly ? kReadOnlyFileWords : kAccessDeniedWords);
    }
    case ERROR_FILE_NOT_FOUND: return Text(kFileNotFoundWords);
    case ERROR_PATH_NOT_FOUND: return Text(kFolderNotFoundWords);
    case ERROR_WRITE_PROTECT: return Text(kWriteProtectedWords);
    case ERROR_SHARING_VIOLATION: return Text(kFileInUseWords);
    case ERROR_LOCK_VIOLATION: return Text(kFileLockedWords);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return Text(kDiskFullWords);  // 39: also the file layer's own "disk full"
    case vx::cmf::kNoMemory: return Text(kNoMemoryWords);  // 11: the file layer's "no memory"
    default: return "";
    }
}

std::string WhyFileFailed(unsigned long code, const char* path) {
    // Damage is checked first, so a damaged file never shows an error number.
    if (vx::cmf::IsDamage(code)) return Text(kFileDamagedText);
    const std::string number = std::to_string(code), words = ErrorWords(code, path);
    // Code 1234, which has no words, fills only the number; code 5 fills the words and then "5".
    if (words.empty()) return Text(kFileNotOpenedText, number.c_str());
    return Text(kFileNotOpenedWhyText, words.c_str(), number.c_str());
}

int Tell(HWND owner, long captionId, const std::string& text) {
    const std::string caption = Text(captionId);
    // A window closed since the event is dropped as owner, so the box still shows, unowned.
    if (owner && !IsWindow(owner)) owner = nullptr;
    return MessageBoxA(owner, text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING | MB_TASKMODAL);
}

void TellSettingsFile(HWND owner, bool storing, const char* path, unsigned long code) {
    const std::string what = Text(storing ? kSettingsNotStoredText : kSettingsNotReadText, path);
    Tell(owner, storing ? kSettingsNotStoredCaption : kSettingsNotReadCaption,
         what + "\r\n\r\n" + WhyFileFailed(code, path));
}

void TellUnusedSettings(HWND owner, const char* path, const std::vector<std::string>& unused) {
    std::string names;
    for (size_t i = 0; i < unused.size(); ++i) {
        // Names join as "A", "A and B", "A, B and C"; an empty list gives an empty string.
        if (i) names += i + 1 == unused.size() ? " and " : ", ";
        names += unused[i];
    }
    Tell(owner, kSettingsNotReadCaption,
         Text(kUnusedSettingsText, path, names.c_str()) + "\r\n\r\n" + Text(kUnusedSettingsWhyText));
}

void TellWorkStopped(HWND owner, const char* why) {
    Tell(owner, kWorkStoppedCaption, Text(kWorkStoppedText, why && *why ? why : "an error of no known kind"));
}

}  // namespace nxnotice
