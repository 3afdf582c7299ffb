#include "terminal_boxes.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace fhost {
namespace {

std::vector<std::string> g_said;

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

int Say(const std::string& text, UINT type) {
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

int WINAPI BoxA(HWND, LPCSTR text, LPCSTR, UINT type) { return Say(text ? text : "", type); }
int WINAPI BoxW(HWND, LPCWSTR text, LPCWSTR, UINT type) { return Say(Narrow(text), type); }
int WINAPI BoxExA(HWND, LPCSTR text, LPCSTR, UINT type, WORD) { return Say(text ? text : "", type); }
int WINAPI BoxExW(HWND, LPCWSTR text, LPCWSTR, UINT type, WORD) { return Say(Narrow(text), type); }
int WINAPI BoxIndirectA(const MSGBOXPARAMSA* p) {
    // A text that is a resource id is looked up in the box's module.
    char text[1024] = "";
    if (p && IS_INTRESOURCE(p->lpszText)) LoadStringA(p->hInstance, UINT(uintptr_t(p->lpszText)), text, sizeof text);
    return Say(!p ? "" : IS_INTRESOURCE(p->lpszText) ? text : p->lpszText, p ? p->dwStyle : MB_OK);
}
int WINAPI BoxIndirectW(const MSGBOXPARAMSW* p) {
    wchar_t text[1024] = L"";
    if (p && IS_INTRESOURCE(p->lpszText)) LoadStringW(p->hInstance, UINT(uintptr_t(p->lpszText)), text, 1024);
    return Say(Narrow(!p ? L"" : IS_INTRESOURCE(p->lpszText) ? text : p->lpszText), p ? p->dwStyle : MB_OK);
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

bool DisplayAvailable() {
    // Under Wine the window system needs an X display, named by DISPLAY; Windows has its desktop.
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    if (!ntdll || !GetProcAddress(ntdll, "wine_get_version")) return true;
    char name[256];
    const DWORD n = GetEnvironmentVariableA("DISPLAY", name, sizeof name);
    return n > 0 && n < sizeof name;
}

void AnswerBoxesOnTheTerminal(void* module) {
    std::vector<HMODULE> done;
    HMODULE m = static_cast<HMODULE>(module);
    Patch(m, FolderOf(m), done);
}

void SayFilterMessage(const std::string& text) {
    std::fprintf(stderr, "fhost: the filter says: %s\n", text.c_str());
    std::fflush(stderr);
    g_said.push_back(text);
}

const std::vector<std::string>& FilterMessages() { return g_said; }

}  // namespace fhost
