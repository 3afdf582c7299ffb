#include "Notice.h"

#include "foundation/CmFormat.h"

namespace nxnotice {

std::string Text(long id, const char* first, const char* second) {
    HMODULE framework = GetModuleHandleA("NUX3QXHUB.dll");
    char format[1024];
    if (!framework || LoadStringA(framework, static_cast<UINT>(id), format, sizeof(format)) <= 0) return "";
    const char* fill[2] = {first ? first : "", second ? second : ""};
    std::string out;
    int used = 0;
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

std::string WhyFileFailed(unsigned long code) {
    if (vx::cmf::IsDamage(code)) return Text(kFileDamagedText);
    return Text(kFileNotOpenedText, std::to_string(code).c_str());
}

int Tell(HWND owner, long captionId, const std::string& text) {
    const std::string caption = Text(captionId);
    if (owner && !IsWindow(owner)) owner = nullptr;
    return MessageBoxA(owner, text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING | MB_TASKMODAL);
}

void TellSettingsFile(HWND owner, bool storing, const char* path, unsigned long code) {
    const std::string what = Text(storing ? kSettingsNotStoredText : kSettingsNotReadText, path);
    Tell(owner, storing ? kSettingsNotStoredCaption : kSettingsNotReadCaption, what + "\r\n\r\n" + WhyFileFailed(code));
}

void TellWorkStopped(HWND owner, const char* why) {
    Tell(owner, kWorkStoppedCaption, Text(kWorkStoppedText, why && *why ? why : "an error of no known kind"));
}

}  // namespace nxnotice
