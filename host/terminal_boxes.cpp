#include "terminal_boxes.h"

#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace fhost {
namespace {

std::vector<std::string> g_said;
std::string g_followText, g_followLine;

// fhost's line after the filter's words, when they hold the text it was set for.
void FollowUp(const std::string& text) {
    if (!g_followLine.empty() && !g_followText.empty() && text.find(g_followText) != std::string::npos)
        std::fprintf(stderr, "fhost: %s\n", g_followLine.c_str());
}

// The answer a box gives when its default button is pressed.
int DefaultAnswer(UINT type) {
    const UINT second = (type & MB_DEFMASK) == MB_DEFBUTTON2, third = (type & MB_DEFMASK) == MB_DEFBUTTON3;
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return second ? IDCANCEL : IDOK;
    case MB_YESNO: return second ? IDNO : IDYES;
    case MB_YESNOCANCEL: return third ? IDCANCEL : second ? IDNO : IDYES;
    case MB_RETRYCANCEL: return second ? IDRETRY : IDCANCEL;  // a retry would only come back here
    case MB_ABORTRETRYIGNORE: return third ? IDIGNORE : second ? IDRETRY : IDABORT;
    case MB_CANCELTRYCONTINUE: return third ? IDCONTINUE : second ? IDTRYAGAIN : IDCANCEL;
    default: return IDOK;
    }
}

// The system's box where there is a display; its text on the terminal where there is none, or
// where the system could not show it (an answer of 0: no window could be made).
template <class Show>
int ShowOrSay(Show show, const std::string& text, UINT type) {
    if (DisplayAvailable()) {
        const size_t said = g_said.size();
        const int answer = show();
        if (answer > 0) {
            // A box the user saw: fhost's line for it follows on the terminal all the same (unless
            // its words were printed meanwhile, by the maker's host that answered it).
            if (g_said.size() == said) {
                FollowUp(text);
                std::fflush(stderr);
            }
            return answer;
        }
    }
    SayFilterMessage(text);
    return DefaultAnswer(type);
}

std::string Narrow(LPCWSTR text) {
    if (!text) return {};
    const int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? size_t(n) : 0, '\0');
    if (n > 0) WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), n, nullptr, nullptr);
    if (!out.empty()) out.pop_back();
    return out;
}

int WINAPI BoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    return ShowOrSay([&] { return MessageBoxA(owner, text, caption, type); }, text ? text : "", type);
}
int WINAPI BoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    return ShowOrSay([&] { return MessageBoxW(owner, text, caption, type); }, Narrow(text), type);
}
int WINAPI BoxExA(HWND owner, LPCSTR text, LPCSTR caption, UINT type, WORD language) {
    return ShowOrSay([&] { return MessageBoxExA(owner, text, caption, type, language); }, text ? text : "", type);
}
int WINAPI BoxExW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type, WORD language) {
    return ShowOrSay([&] { return MessageBoxExW(owner, text, caption, type, language); }, Narrow(text), type);
}
int WINAPI BoxIndirectA(const MSGBOXPARAMSA* p) {
    // A text that is a resource id is looked up in the box's module.
    char text[1024] = "";
    if (p && IS_INTRESOURCE(p->lpszText)) LoadStringA(p->hInstance, UINT(uintptr_t(p->lpszText)), text, sizeof text);
    return ShowOrSay([&] { return p ? MessageBoxIndirectA(p) : 0; },
                     !p ? "" : IS_INTRESOURCE(p->lpszText) ? text : p->lpszText, p ? p->dwStyle : MB_OK);
}
int WINAPI BoxIndirectW(const MSGBOXPARAMSW* p) {
    wchar_t text[1024] = L"";
    if (p && IS_INTRESOURCE(p->lpszText)) LoadStringW(p->hInstance, UINT(uintptr_t(p->lpszText)), text, 1024);
    return ShowOrSay([&] { return p ? MessageBoxIndirectW(p) : 0; },
                     Narrow(!p ? L"" : IS_INTRESOURCE(p->lpszText) ? text : p->lpszText), p ? p->dwStyle : MB_OK);
}

struct Replacement {
    const char* name;
    void* with;
};
const Replacement kBoxes[] = {
    {"MessageBoxA", reinterpret_cast<void*>(BoxA)},
    {"MessageBoxW", reinterpret_cast<void*>(BoxW)},
    {"MessageBoxExA", reinterpret_cast<void*>(BoxExA)},
    {"MessageBoxExW", reinterpret_cast<void*>(BoxExW)},
    {"MessageBoxIndirectA", reinterpret_cast<void*>(BoxIndirectA)},
    {"MessageBoxIndirectW", reinterpret_cast<void*>(BoxIndirectW)},
};

std::string FolderOf(HMODULE module) {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(module, path, MAX_PATH);
    std::string p(path, n < MAX_PATH ? n : 0);
    const size_t slash = p.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : p.substr(0, slash);
}

// Points the module's imports of the box functions at ours, and does the same in the libraries it
// imports from its own folder (the suite's own, such as NUX3QXHUB.dll), once each.
void Patch(HMODULE module, const std::string& folder, std::vector<HMODULE>& done) {
    for (HMODULE m : done)
        if (m == module) return;
    done.push_back(module);
    auto* base = reinterpret_cast<uint8_t*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE) return;
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!dir.VirtualAddress || !dir.Size) return;
    for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
        const char* dll = reinterpret_cast<const char*>(base + d->Name);
        if (lstrcmpiA(dll, "user32.dll") != 0) {
            HMODULE imported = GetModuleHandleA(dll);
            if (imported && lstrcmpiA(FolderOf(imported).c_str(), folder.c_str()) == 0) Patch(imported, folder, done);
            continue;
        }
        if (!d->OriginalFirstThunk) continue;  // no names to go by
        auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            for (const Replacement& r : kBoxes) {
                if (std::strcmp(reinterpret_cast<const char*>(byName->Name), r.name) != 0) continue;
                DWORD old;
                if (VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old)) {
                    slots->u1.Function = reinterpret_cast<ULONG_PTR>(r.with);
                    VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
                }
            }
        }
    }
}

}  // namespace

namespace {

bool UnderWine() {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// Wine on macOS shows its windows without X, whatever DISPLAY says.
bool WineOnMac() {
    using HostVersion = void(CDECL*)(const char**, const char**);
    const auto version = reinterpret_cast<HostVersion>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_host_version")));
    const char *system = nullptr, *release = nullptr;
    if (version) version(&system, &release);
    return system && std::strcmp(system, "Darwin") == 0;
}

std::string DisplayName() {
    char name[256];
    const DWORD n = GetEnvironmentVariableA("DISPLAY", name, sizeof name);
    return n > 0 && n < sizeof name ? std::string(name, n) : std::string();
}

// Wine's desktop program (explorer.exe /desktop) is started by the first program of a session that
// needs a window, which waits ten seconds at most for it to be ready and then goes on without it.
// On a busy machine its start can take longer, and the desktop is then left with no display driver:
// no program can make a window on it ("no driver could be loaded") until it closes. So before its
// first window the host waits for a desktop program that is starting, or starts one itself when none
// runs, as long as that takes (two minutes at most).
void AwaitWineDesktop() {
    std::vector<HANDLE> shells;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot != INVALID_HANDLE_VALUE) {
        PROCESSENTRY32W entry;
        entry.dwSize = sizeof entry;
        for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
            if (_wcsicmp(entry.szExeFile, L"explorer.exe") != 0) continue;
            if (HANDLE p = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, entry.th32ProcessID))
                shells.push_back(p);
        }
        CloseHandle(snapshot);
    }
    if (shells.empty()) {
        wchar_t folder[MAX_PATH];
        const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
        if (n == 0 || n >= MAX_PATH - 16) return;
        const std::wstring program = std::wstring(folder, n) + L"\\explorer.exe";
        std::wstring command = L"\"" + program + L"\" /desktop";
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info = {};
        if (!CreateProcessW(program.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &info))
            return;
        CloseHandle(info.hThread);
        shells.push_back(info.hProcess);
    }
    // (a program that has ended, or was never of this desktop, answers at once)
    for (HANDLE shell : shells) {
        WaitForInputIdle(shell, 120000);
        CloseHandle(shell);
    }
}

bool ProbeDisplay() {
    if (!UnderWine()) return true;
    // With no display named there is nothing to try (and a try would start Wine's desktop only to
    // be told so).
    if (DisplayName().empty() && !WineOnMac()) return false;
    AwaitWineDesktop();
    // Wine's window system connects a process to the display with its first window, and makes no
    // window where it cannot: a display that does not answer, or a desktop started without one.
    HWND window = CreateWindowExA(WS_EX_TOOLWINDOW, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    if (!window) return false;
    DestroyWindow(window);
    return true;
}

}  // namespace

bool DisplayAvailable() {
    static const bool available = ProbeDisplay();
    return available;
}

std::string WhyNoDisplay() {
    if (!UnderWine()) return "the system cannot show windows here";
    const std::string name = DisplayName();
    if (name.empty() && !WineOnMac()) return "there is none (under Wine: DISPLAY names none)";
    if (name.empty()) return "the system cannot show windows here";
    return "DISPLAY names one that cannot be reached (" + name + ")";
}

void AnswerBoxesOnTheTerminal(void* module) {
    std::vector<HMODULE> done;
    HMODULE m = static_cast<HMODULE>(module);
    Patch(m, FolderOf(m), done);
}

void SayFilterMessage(const std::string& text) {
    std::fprintf(stderr, "fhost: the filter says: %s\n", text.c_str());
    FollowUp(text);
    std::fflush(stderr);
    g_said.push_back(text);
}

const std::vector<std::string>& FilterMessages() { return g_said; }

void SetBoxFollowUp(const std::string& text, const std::string& line) {
    g_followText = text;
    g_followLine = line;
}

}  // namespace fhost
