#include "maker_host.h"

#include "terminal_boxes.h"

#include "controls/config.h"
#include "controls/qconfig/install.h"
#include "colour/palfile_bytes.h"
#include "gfx/core/engine.h"
#include "gfx/core/image.h"
#include "gfx/display/display.h"
#include "files.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

namespace fhost {
namespace {

MakerHost* g_maker = nullptr;
HHOOK g_hook = nullptr;
std::vector<std::string>* g_hookMessages = nullptr;

constexpr int kMessageTextId = 0xFFFF;  // the text of a message box

constexpr UINT_PTR kAnswerTimer = 0x4D42;  // answers a box once its modal loop runs

// The box of a filter that works on a selection, run without one.
constexpr char kNeedsMaskText[] = "This filter requires a mask.";

// The box's text goes to the terminal and the box takes its default button.
void CALLBACK AnswerBox(HWND window, UINT, UINT_PTR id, DWORD) {
    KillTimer(window, id);
    // The text is the static control of that id that holds text (a box's icon may carry the same
    // id).
    char body[1024] = "";
    for (HWND child = FindWindowExA(window, nullptr, "Static", nullptr); child;
         child = FindWindowExA(window, child, "Static", nullptr)) {
        if (GetDlgCtrlID(child) == kMessageTextId && GetWindowTextA(child, body, sizeof body) > 0) break;
    }
    SayFilterMessage(body);
    if (g_hookMessages) g_hookMessages->push_back(body);
    LRESULT def = SendMessageA(window, DM_GETDEFID, 0, 0);
    WORD button = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
    PostMessageA(window, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
}

// Answers a message box as it opens. A box without an owner is activated before its text is set,
// so it is read once the box's own loop runs. Other dialogs are left alone.
LRESULT CALLBACK AnswerMessageBoxes(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) {
        HWND window = reinterpret_cast<HWND>(wParam);
        char cls[16] = "";
        GetClassNameA(window, cls, sizeof cls);
        if (std::strcmp(cls, "#32770") == 0 && GetDlgItem(window, kMessageTextId))
            SetTimer(window, kAnswerTimer, 0, AnswerBox);
    }
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

std::string ExeFolder() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (!n || n >= MAX_PATH) return ".";
    std::string p(path, n);
    size_t s = p.find_last_of("\\/");
    return s == std::string::npos ? "." : p.substr(0, s);
}

int FallbackScreen(DisplayCaps* caps) {
    *caps = DisplayCaps{};
    caps->horzRes = 1024;
    caps->vertRes = 768;
    caps->logPixelsX = caps->logPixelsY = 96;
    caps->bitsPixel = 24;
    caps->planes = 1;
    caps->buttonFace[0] = caps->buttonFace[1] = caps->buttonFace[2] = 192;
    return 1;
}

int32_t PixelsPerKm(double dpi) { return int32_t(dpi / 0.0254 + 0.5); }

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Copies a file unless the destination has one of that name already. The copy is made under a
// name of this process's and then given the file's name, so that runs started side by side on a
// fresh install never see, or make, half a file: whichever comes first leaves its copy.
bool CopyIfMissing(const std::string& from, const std::string& to, std::string& error) {
    if (Exists(to)) return true;
    const std::string temporary = to + ".copy" + std::to_string(GetCurrentProcessId());
    if (CopyFileA(from.c_str(), temporary.c_str(), FALSE)) {
        if (MoveFileExA(temporary.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
        DeleteFileA(temporary.c_str());
        if (Exists(to)) return true;
    }
    error = "cannot copy " + from + " to " + to;
    return false;
}

bool MakeFolder(const std::string& folder, std::string& error) {
    if (CreateDirectoryA(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return true;
    error = "cannot make the folder " + folder;
    return false;
}

// What the maker's program keeps for its filter module in its own folder: Pigmora's style file
// and brushes (shipped beside fhost.exe in "pigmora-starter") and the "Tiles" folder of Ornavel.
// Files already there stay as they are.
bool InstallFilterFiles(const std::string& hostDir, std::string& error) {
    if (!MakeFolder(hostDir + "Tiles", error)) return false;
    const std::string from = ExeFolder() + "\\pigmora-starter\\";
    if (!Exists(from + "pigmora.ini")) return true;  // nothing shipped
    if (!CopyIfMissing(from + "pigmora.ini", hostDir + "pigmora.ini", error)) return false;
    if (!MakeFolder(hostDir + "Brushes", error)) return false;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((from + "Brushes\\*.bmp").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return true;
    bool ok = true;
    do {
        ok = CopyIfMissing(from + "Brushes\\" + found.cFileName, hostDir + "Brushes\\" + found.cFileName, error);
    } while (ok && FindNextFileA(h, &found));
    FindClose(h);
    return ok;
}

// The colour library opens the custom folder's "velloran.cpl" with every colour context and says
// so when it is missing: a new configuration gets an empty one.
bool InstallCustomPalette(const std::string& customDir, std::string& error) {
    std::string folder = customDir;
    if (!folder.empty() && folder.back() != '\\') folder += '\\';
    const std::string path = folder + "velloran.cpl";
    if (Exists(path)) return true;
    if (!MakeFolder(folder.substr(0, folder.size() - 1), error)) return false;
    std::vector<uint8_t> bytes;
    palbytes::CplWrite(nullptr, 0, &bytes);
    // Made under a name of this process's and then given the file's name, as CopyIfMissing does:
    // a run beside this one never reads half a palette.
    const std::string temporary = path + ".new" + std::to_string(GetCurrentProcessId());
    HANDLE h = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    bool ok = h != INVALID_HANDLE_VALUE && WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr) &&
              written == bytes.size();
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    ok = ok && MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH);
    if (!ok) {
        DeleteFileA(temporary.c_str());
        if (Exists(path)) return true;  // another run's
        error = "cannot write " + path;
    }
    return ok;
}

}  // namespace

GfxImage* EngineImageOf(const ImageView& image) {
    int type = image.mode == Mode::Grey ? IMAGE_GREY : image.mode == Mode::CMYK ? IMAGE_CMYK : IMAGE_RGB;
    GfxImage* out = ImageAlloc(type, image.width, image.height, PixelsPerKm(image.hres), PixelsPerKm(image.vres), 1,
                               nullptr, nullptr);
    if (!out) return nullptr;
    if (!ImagePixelAddress(out, 0, 0)) {
        ImageFree(out);
        return nullptr;
    }
    // A document of tens of megabytes: the rows are turned over on a few threads.
    const int planes = image.planes();
    ForRowBands(image.height, image.rowBytes(), [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const uint8_t* src = image.row(image.height - 1 - y);
            uint8_t* dst = ImagePixelAddress(out, 0, y);
            if (image.mode == Mode::RGB) {
                for (int x = 0; x < image.width; ++x) {
                    dst[3 * x] = src[3 * x + 2];
                    dst[3 * x + 1] = src[3 * x + 1];
                    dst[3 * x + 2] = src[3 * x];
                }
            } else {
                std::memcpy(dst, src, size_t(image.width) * planes);
            }
        }
    });
    return out;
}

MakerHost::MakerHost(bool headless) : headless_(headless) {
    engineStarted_ = EngineInit() != 0;
    // A run that shows nothing draws nothing: its display object is of an ordinary 24-bit screen,
    // as is one's where there is no screen to describe (a run without a display device). The
    // screen is not asked (under Wine that starts the desktop, a wait of a few hundred ms).
    display_ = headless_ ? nullptr : DisplayCreate();
    if (!display_) {
        DisplayCapsReader system = DisplaySetCapsReader(FallbackScreen);
        display_ = DisplayCreate();
        DisplaySetCapsReader(system);
    }
    HMENU menu = CreatePopupMenu();
    if (menu) {
        AppendMenuA(menu, MF_STRING, kMakerFirstCommand, "Run the host command 40000");
        AppendMenuA(menu, MF_STRING, kMakerFirstCommand + 1, "Run the host command 40001");
    }
    menu_ = menu;
    helpPath_ = ExeFolder() + "\\VISTREL.HLP";
    if (headless_ && !g_hook) {
        g_hook = SetWindowsHookExA(WH_CBT, AnswerMessageBoxes, nullptr, GetCurrentThreadId());
        hook_ = g_hook;
        g_hookMessages = &messages_;
    }
    g_maker = this;
}

MakerHost::~MakerHost() {
    if (g_maker == this) g_maker = nullptr;
    if (hook_) {
        UnhookWindowsHookEx(static_cast<HHOOK>(hook_));
        g_hook = nullptr;
        g_hookMessages = nullptr;
    }
    if (menu_) DestroyMenu(static_cast<HMENU>(menu_));
    ReleaseImages();
    DisplayFree(display_);
    if (engineStarted_) EngineTerm();
}

void MakerHost::ReleaseImages() {
    if (document_) ImageFree(document_);
    if (mask_) ImageFree(mask_);
    document_ = mask_ = nullptr;
}

void MakerHost::BeginRun(FilterRecord& record, const ImageView& document, const ImageView* mask) {
    ReleaseImages();
    g_maker = this;
    command_ = 0;
    document_ = EngineImageOf(document);
    if (mask) {
        ImageView grey(*mask);
        grey.mode = Mode::Grey;
        mask_ = EngineImageOf(grey);
    }
    record.hostSig = kMakerHostSig;
    record.hostProc = HostProcEntry;
    // Glass and Vardane work on a selection, and say so in words that do not know fhost's options.
    SetBoxFollowUp(kNeedsMaskText, mask ? "" : "give the selection with --mask FILE (a grey picture of the image's "
                                               "size, white where selected)");
}

void MakerHost::Fetch(HostInfoRecord& info) {
    ++fetches_;
    info.hostImage = document_;
    info.display = display_;
    info.colourContext = nullptr;  // the host's colour context comes with the colour library
    info.commandMenu = menu_;
    info.commandSpan = kMakerCommandSpan;
    info.firstCommandId = kMakerFirstCommand;
    info.maskImage = mask_;
    std::snprintf(info.helpPath, sizeof info.helpPath, "%s", helpPath_.c_str());
}

void MakerHost::HostProcEntry(int16 selector, intptr_t* data) {
    MakerHost* host = g_maker;
    auto* info = reinterpret_cast<HostInfoRecord*>(data);
    if (!host || !info || info->version != kHostInfoVersion) return;
    if (selector == hostInfoFetch) host->Fetch(*info);
    else if (selector == hostInfoRunCommand) host->command_ = info->commandId;
}

namespace {

// The module's record in the host's parameters field (its layout in movable global memory).
struct KeptHandle {
    void* block;
    uint32_t tag;
};
constexpr uint32_t kKeptTag = 0x4B45504F;  // "KEPO"
constexpr size_t kMinKeptBlock = 8;        // the head of every block: filter type and kind
constexpr size_t kMaxKeptBlock = 64 * 1024;

// The size of the locked movable global block that starts at p, or 0.
size_t GlobalBlockSize(const void* p) {
    HGLOBAL h = p ? GlobalHandle(p) : nullptr;
    if (!h) return 0;
    void* locked = GlobalLock(h);
    if (locked) GlobalUnlock(h);
    return locked == p ? GlobalSize(h) : 0;
}

void* GlobalBlockWith(const void* bytes, size_t size) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    void* p = h ? GlobalLock(h) : nullptr;
    if (!p) {
        if (h) GlobalFree(h);
        return nullptr;
    }
    if (bytes) std::memcpy(p, bytes, size);
    return p;
}

void GlobalBlockRelease(void* p) {
    if (HGLOBAL h = p ? GlobalHandle(p) : nullptr) {
        GlobalUnlock(h);
        GlobalFree(h);
    }
}

}  // namespace

bool MakerHost::LoadParameters(FilterInfo& filter, const std::string& path, std::string& error) {
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return true;  // none yet
    std::vector<unsigned char> bytes;
    refusedPath_ = path;  // until it is read: a file that is not read is never written over
    if (!ReadFileBytes(path, bytes, kMaxKeptBlock, error)) return false;
    if (bytes.size() < kMinKeptBlock) {
        error = path + " holds no parameter block (" + std::to_string(bytes.size()) + " bytes); it is left as it is";
        return false;
    }
    refusedPath_.clear();
    void* block = GlobalBlockWith(bytes.data(), bytes.size());
    auto* handle = static_cast<KeptHandle*>(block ? GlobalBlockWith(nullptr, sizeof(KeptHandle)) : nullptr);
    if (!handle) {
        GlobalBlockRelease(block);
        refusedPath_ = path;
        error = "out of memory for the parameters kept in " + path;
        return false;
    }
    handle->block = block;
    handle->tag = kKeptTag;
    filter.parameters = reinterpret_cast<Handle>(handle);
    loaded_ = filter.parameters;
    loadedPath_ = path;
    return true;
}

bool MakerHost::SaveParameters(const FilterInfo& filter, const std::string& path, std::string& error) {
    const auto* handle = reinterpret_cast<const KeptHandle*>(filter.parameters);
    const bool held = GlobalBlockSize(handle) >= sizeof(KeptHandle) && handle->tag == kKeptTag;
    const size_t size = held ? GlobalBlockSize(handle->block) : 0;
    const bool keep = size >= kMinKeptBlock && size <= kMaxKeptBlock;  // else nothing to keep
    // A file that could not be read as a block is left as it is: the run's settings (those
    // confirmed in its dialog too) are not kept, and the user is told after the run as well.
    if (refusedPath_ == path) {
        if (!keep) return true;
        error = "the settings of this run are not kept: " + path + " could not be read as the filter's settings, " +
                "and is left as it is (--fresh starts anew)";
        return false;
    }
    if (loaded_ && loadedPath_ == path && filter.parameters != loaded_) {
        // After a dialog the run used the settings confirmed in it, which the filter holds in a
        // block of its own: they are not kept over the file either.
        error = "the settings kept in " + path + " could not be used (damaged, or another filter's): " +
                (headless_ ? "the run used the filter's own"
                           : "the run used the settings confirmed in the dialog, which are not kept") +
                ", and the file is left as it is (--fresh starts anew)";
        return false;
    }
    if (!keep) return true;
    return WriteFileUnlessSame(path, handle->block, size, error);
}

bool IsMakerModule(const std::string& path) {
    size_t s = path.find_last_of("\\/");
    std::string name = s == std::string::npos ? path : path.substr(s + 1);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return name == "QORVA62.8BF";
}

std::string DefaultMakerConfigFolder() { return ExeFolder() + "\\Quendal"; }

bool EnsureMakerConfiguration(const std::string& folder, std::string& error, bool* installed) {
    if (installed) *installed = false;
    int found = ConfigLocate(0);
    ConfigClose();
    if (!found) {
        QConfigOptions options = {};
        options.configDir = folder.c_str();
        char message[512];
        if (!QConfigInstall(options, message, sizeof message)) {
            error = std::string("cannot set up the suite configuration in ") + folder + ": " + message;
            return false;
        }
        if (installed) *installed = true;
    }
    // The filters' own files in the host folder, the catalogues the suite ships (from
    // "quendal-data" beside fhost.exe) in the data folder, and the user's custom palette (empty
    // until the user adds colours), where they are missing.
    char hostDir[MAX_PATH] = "", customDir[MAX_PATH] = "", dataDir[MAX_PATH] = "";
    const bool located = ConfigLocate(0) && ConfigGetHostDir(hostDir, sizeof hostDir) > 0;
    const bool custom = located && ConfigGetCustomDir(customDir, sizeof customDir) > 0;
    const bool data = located && ConfigGetDataDir(dataDir, sizeof dataDir) > 0;
    ConfigClose();
    if (!located) return true;
    if (data) {
        char message[512];
        const std::string shipped = ExeFolder() + "\\quendal-data";
        if (!QConfigShipData(shipped.c_str(), dataDir, message, sizeof message)) {
            error = std::string("cannot install the suite's catalogues: ") + message;
            return false;
        }
    }
    if (custom && !InstallCustomPalette(customDir, error)) return false;
    return InstallFilterFiles(hostDir, error);
}

}  // namespace fhost
