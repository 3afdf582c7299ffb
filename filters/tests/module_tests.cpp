// QORVA62.8bf as the maker's paint program (fhost) sees it: its registration, loading and
// unloading, golden pictures of Glass and Vardane with what each must leave alone, and the
// command line.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "controls/config.h"
#include "filters/ornavel.h"
#include "filters/paramblk.h"
#include "gfx/core/image.h"
#include "host.h"
#include "maker_host.h"
#include "files.h"
#include "selection_runs.h"
#include "test_support.h"

using namespace fhost;
using fhost_test::BinPath;
using fhost_test::RunProcess;

namespace {

std::string Quote(const std::string& s) { return "\"" + s + "\""; }
std::string Fhost(const std::string& args) { return Quote(BinPath("fhost.exe")) + " " + args; }
std::string DataPath(const std::string& name) { return BinPath("qorva62-data\\" + name); }

// The suite configuration the module opens as it loads: the registry's, or one set up once for
// this test program in its temporary folder.
class ConfigurationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(EnsureMakerConfiguration(fhost_test::TempDir("q62config"), error)) << error;
    }
};
::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new ConfigurationEnvironment);

std::unique_ptr<PluginModule> LoadQorva(MakerHost&) {
    std::string error;
    auto m = PluginModule::Load(BinPath("QORVA62.8bf"), error);
    EXPECT_TRUE(m) << error;
    return m;
}

// The graphics engine's kernel-table choice for the module and every fhost started from here on,
// while it lives: the engine reads QORVA62_KERNEL_TABLES from the process environment at each
// start ("generic" or "p6"; the processor decides otherwise).  The golden pictures are checked
// under both choices, the module loaded afresh under each.
const char* const kTableChoices[] = {"generic", "p6"};

class TablesInEnvironment {
public:
    explicit TablesInEnvironment(const char* choice) {
        char old[32] = "";
        const DWORD n = GetEnvironmentVariableA("QORVA62_KERNEL_TABLES", old, sizeof old);
        hadOld_ = n > 0 && n < sizeof old;
        if (hadOld_) old_ = old;
        SetEnvironmentVariableA("QORVA62_KERNEL_TABLES", choice);
    }
    ~TablesInEnvironment() { SetEnvironmentVariableA("QORVA62_KERNEL_TABLES", hadOld_ ? old_.c_str() : nullptr); }
    TablesInEnvironment(const TablesInEnvironment&) = delete;
    TablesInEnvironment& operator=(const TablesInEnvironment&) = delete;

private:
    bool hadOld_ = false;
    std::string old_;
};

// The recorded picture of a table choice: golden\<file>, or golden\p6\<file> where the Pentium
// Pro tables paint a picture of their own.
std::string GoldenPath(const std::string& file, const std::string& choice) {
    const std::string own = DataPath("golden\\" + choice + "\\" + file);
    if (choice != "generic" && GetFileAttributesA(own.c_str()) != INVALID_FILE_ATTRIBUTES) return own;
    return DataPath("golden\\" + file);
}

// Compares a result with its recording (and keeps it beside the test as actual-<choice>-<file>
// when they differ), or with QORVA62_GOLDEN_OUT set records it there instead: the generic
// tables' picture as <folder>\<file>, the Pentium Pro tables' as <folder>\p6\<file> only where it
// differs from the generic one.  `generic` holds the generic pictures recorded so far.
void CheckGolden(const std::string& file, const std::string& choice, const Image& out,
                 std::map<std::string, std::vector<uint8_t>>& generic) {
    std::string error;
    if (choice == "generic") generic[file] = out.pixels;
    if (const char* update = std::getenv("QORVA62_GOLDEN_OUT")) {
        if (choice == "generic") {
            EXPECT_TRUE(SaveImageFile(std::string(update) + "\\" + file, out, error)) << error;
        } else if (generic.count(file) && generic[file] != out.pixels) {
            CreateDirectoryA((std::string(update) + "\\" + choice).c_str(), nullptr);
            EXPECT_TRUE(SaveImageFile(std::string(update) + "\\" + choice + "\\" + file, out, error)) << error;
        }
        return;
    }
    Image golden;
    ASSERT_TRUE(LoadImageFile(GoldenPath(file, choice), Mode::RGB, golden, error)) << error;
    ASSERT_EQ(golden.pixels.size(), out.pixels.size()) << file << " (" << choice << ")";
    size_t differ = 0;
    for (size_t i = 0; i < out.pixels.size(); ++i) differ += out.pixels[i] != golden.pixels[i];
    EXPECT_EQ(differ, 0u) << file << " (" << choice << "): " << differ << " bytes differ";
    if (differ) SaveImageFile(BinPath("actual-" + choice + "-" + file), out, error);
}

// The selection of the golden pictures: an ellipse inside the photo.
Image EllipseMask(int w, int h) {
    Image mask;
    MakeImage(w, h, Mode::Grey, mask);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double dx = (x - 62.0) / 34.0, dy = (y - 46.0) / 24.0;
            mask.row(y)[x] = dx * dx + dy * dy <= 1.0 ? 255 : 0;
        }
    return mask;
}

// Distance of each pixel to the nearest pixel on the other side of the selection's edge.
std::vector<double> EdgeDistance(const Image& mask) {
    std::vector<double> d(size_t(mask.width) * mask.height, 1e9);
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x) {
            bool in = mask.row(y)[x] != 0;
            double best = 1e9;
            for (int v = 0; v < mask.height; ++v)
                for (int u = 0; u < mask.width; ++u)
                    if ((mask.row(v)[u] != 0) != in) best = std::min(best, double((u - x) * (u - x) + (v - y) * (v - y)));
            d[size_t(y) * mask.width + x] = std::sqrt(best);
        }
    return d;
}

struct Golden {
    const char* file;
    const char* filter;
    const char* values;  // the built-in style's values, in the filter's order
    int reach;           // how far the blur carries the height field (pixels)
    bool gaussian;
};

const Golden kGoldens[] = {
    {"glass-defaults.png", "Glass", "20, 70, 2, 50, 3, 1, 65, 40, 135, 50", 3, false},
    {"glass-colored-lens.png", "Glass", "30, 70, 0, 80, 6, 0, 80, 40, 135, 45", 7, true},
    {"glass-wet.png", "Glass", "20, 80, 2, 100, 7, 2, 80, 60, 135, 45", 8, false},
    {"vardane-defaults.png", "Vardane", "20, 30, 3, 0, 60, 30, 135, 45", 3, true},
    {"vardane-mesa.png", "Vardane", "20, 30, 3, 2, 60, 30, 135, 45", 3, false},
    {"vardane-wet.png", "Vardane", "30, 45, 5, 0, 80, 100, 135, 45", 5, true},
};

// Runs one golden case: the built-in "Defaults" on a first run, then the style's values put into
// the block the host keeps.
bool RunGolden(PluginModule& m, MakerHost& maker, const Golden& g, const Image& photo, const Image& mask, Image& out,
               bool advanceState) {
    FilterInfo* f = m.Find(g.filter);
    if (!f) return false;
    const ImageView maskView(mask);
    RunOptions opt;
    opt.mask = &maskView;
    opt.advanceState = advanceState;
    opt.foreground[0] = 200, opt.foreground[1] = 40, opt.foreground[2] = 30;
    opt.bindHost = [&](FilterRecord& r, const ImageView& doc, const ImageView* msk) { maker.BeginRun(r, doc, msk); };
    f->parameters = nullptr;  // a first run
    out = photo;
    RunResult r = RunFilter(m, *f, out, opt);
    if (r.result != 0) return false;
    // The module's own record in the host's field (its liveness is the module's to know).
    auto* handle = reinterpret_cast<ParamHandle*>(f->parameters);
    if (!handle || handle->tag != kParamHandleTag || !handle->block) return false;
    auto* block = reinterpret_cast<BevelParams*>(handle->block);
    int v[10] = {};
    int n = 0;
    for (const char* p = g.values; *p && n < 10;) {
        char* end;
        v[n++] = int(std::strtol(p, &end, 10));
        p = *end == ',' ? end + 1 : end;
    }
    if (std::string(g.filter) == "Vardane") {
        block->width = int16_t(v[0]), block->height = int16_t(v[1]), block->smoothness = int16_t(v[2]);
        block->dropOff = int16_t(v[3]), block->brightness = int16_t(v[4]), block->sharpness = int16_t(v[5]);
        block->direction = int16_t(v[6]), block->angle = int16_t(v[7]);
    } else {
        block->width = int16_t(v[0]), block->refraction = int16_t(v[1]), block->colour = int16_t(v[2]);
        block->opacity = int16_t(v[3]), block->smoothness = int16_t(v[4]), block->dropOff = int16_t(v[5]);
        block->brightness = int16_t(v[6]), block->sharpness = int16_t(v[7]), block->direction = int16_t(v[8]);
        block->angle = int16_t(v[9]);
    }
    out = photo;
    r = RunFilter(m, *f, out, opt);
    return r.result == 0;
}

TEST(Qorva62Module, RegistersFourFiltersInFancy) {
    MakerHost maker(true);
    auto m = LoadQorva(maker);
    ASSERT_TRUE(m);
    struct Row {
        const char* name;
        uint32_t modes;
        const char* info;
        bool outside;
    };
    const Row rows[] = {
        {"Glass...", 0x0A, "Apply Glass effect", true},
        {"Vardane...", 0x0A, "Apply Vardane effect", true},
        {"Pigmora...", 0x08, "Paint Pigmora", false},
        {"Ornavel...", 0x1A, "Ornavel", false},
    };
    ASSERT_EQ(m->filters().size(), 4u);
    HMODULE h = static_cast<HMODULE>(m->handle());
    auto bytes = [&](const char* type, int id) {
        std::string out;
        HRSRC r = FindResourceA(h, MAKEINTRESOURCEA(id), type);
        if (!r) return std::string("(none)");
        const char* p = static_cast<const char*>(LockResource(LoadResource(h, r)));
        return std::string(p, SizeofResource(h, r));
    };
    for (int i = 0; i < 4; ++i) {
        const FilterInfo& f = m->filters()[size_t(i)];
        const Row& row = rows[i];
        EXPECT_EQ(f.name, row.name);
        EXPECT_EQ(f.category, "Fancy");
        EXPECT_EQ(f.imageModes, row.modes) << row.name;
        EXPECT_EQ(f.entryName, "ENTRYPOINT" + std::to_string(i + 1));
        EXPECT_NE(f.entry, nullptr);
        const std::string pimi = std::string("\x03\x00" "Fancy\x00" "\x04\x00" "\x00\x00\x00\x00" "\x10\x00" "\x00\x00", 18) +
                                 char(row.modes) + '\0' + "    ";
        EXPECT_EQ(bytes("PIMI", i + 1), pimi) << row.name;
        EXPECT_EQ(bytes("_8BFM", i + 1), std::string("\x03\x00", 2) + row.name + '\0') << row.name;
        EXPECT_EQ(bytes("INFOLINE", i + 1), std::string(row.info) + '\0') << row.name;
        EXPECT_EQ(bytes("FILTEROUTSIDE", i + 1), row.outside ? std::string("\x01\x00", 2) : "(none)") << row.name;
    }
}

// The module carries the texts of the libraries it links: a missing one turns their messages into
// bare file names or empty boxes.
TEST(Qorva62Module, CarriesTheLibrariesTexts) {
    HMODULE m = LoadLibraryExA(BinPath("QORVA62.8bf").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(m);
    struct Case {
        unsigned id;
        const char* text;
    } cases[] = {{15200, "Error %s %s file."}, {20648, "Quendal"}, {1075, "Error"}};
    for (const Case& c : cases) {
        char text[256] = "";
        LoadStringA(m, c.id, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.id;
    }
    FreeLibrary(m);
}

TEST(Qorva62Module, LoadsUnloadsAndLoadsAgain) {
    MakerHost maker(true);
    Image photo, mask = EllipseMask(128, 96);
    std::string error;
    ASSERT_TRUE(LoadImageFile(DataPath("photo.png"), Mode::RGB, photo, error)) << error;
    for (int round = 0; round < 3; ++round) {
        auto m = LoadQorva(maker);
        ASSERT_TRUE(m) << round;
        Image out;
        ASSERT_TRUE(RunGolden(*m, maker, kGoldens[3], photo, mask, out, true)) << round;
        EXPECT_GT(maker.fetches(), 0);
    }
    EXPECT_TRUE(maker.messages().empty());
}

namespace {

// The dialogs of this process are cancelled as they show (a message box would be one of them too,
// and its run would not end as a cancel); how many, in g_dialogsCancelled.
volatile LONG g_dialogsCancelled = 0;
volatile LONG g_stopCancelling = 0;
DWORD WINAPI CancelDialogs(void*) {
    HWND last = nullptr;
    while (!g_stopCancelling) {
        for (HWND w = FindWindowExA(nullptr, nullptr, "#32770", nullptr); w;
             w = FindWindowExA(nullptr, w, "#32770", nullptr)) {
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            if (pid != GetCurrentProcessId() || !IsWindowVisible(w) || w == last) continue;
            PostMessageA(w, WM_COMMAND, IDCANCEL, 0);
            InterlockedIncrement(&g_dialogsCancelled);
            last = w;
        }
        Sleep(20);
    }
    return 0;
}

// The lowest free handle value and the bytes in use in the process's heaps: a leak of a cycle
// grows them.
std::pair<uintptr_t, size_t> HandleAndHeap() {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const uintptr_t handle = reinterpret_cast<uintptr_t>(event);
    CloseHandle(event);
    std::vector<HANDLE> heaps(64);
    for (DWORD n; (n = GetProcessHeaps(DWORD(heaps.size()), heaps.data())) != heaps.size();) heaps.resize(n);
    size_t bytes = 0;
    for (HANDLE heap : heaps) {
        PROCESS_HEAP_ENTRY entry{};
        if (!HeapLock(heap)) continue;
        while (HeapWalk(heap, &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) bytes += entry.cbData;
        HeapUnlock(heap);
    }
    return {handle, bytes};
}

}  // namespace

// A paint program that opens a filter's dialog at each use: loaded, the dialog opened (and
// cancelled), unloaded, again and again. What the module starts of the window system for its first
// dialog goes with each unload: no class of it stays registered for the unloaded module (the next
// load's start would fail on it, with its error box), every dialog opens, and nothing grows.
// MODULE_CYCLES sets the cycles (default 24), as for the load cycles of every module.
TEST(Qorva62Module, ADialogAtEachLoadLeavesNothingBehind) {
    const char* cyclesText = std::getenv("MODULE_CYCLES");
    const int cycles = std::max(cyclesText ? std::atoi(cyclesText) : 0, 24);
    MakerHost maker(false);  // as for --dialog: the boxes are not answered for the user
    Image photo, mask = EllipseMask(128, 96);
    std::string error;
    ASSERT_TRUE(LoadImageFile(DataPath("photo.png"), Mode::RGB, photo, error)) << error;
    const ImageView maskView(mask);
    const char* const filters[] = {"Glass", "Vardane", "Pigmora", "Ornavel"};
    const char* const classes[] = {"VLR60_MruControl", "VLR60_GridPicker", "VLR60_RipImageView", "VLR60_ColorCtrl",
                                   "VLR60_PALCLASS", "VLR60_Slider", "VLR60_Numbox"};
    g_dialogsCancelled = g_stopCancelling = 0;
    HANDLE canceller = CreateThread(nullptr, 0, CancelDialogs, nullptr, 0, nullptr);
    ASSERT_TRUE(canceller);
    auto cycle = [&](int n) {
        auto m = LoadQorva(maker);
        ASSERT_TRUE(m) << "cycle " << n;
        const auto instance = static_cast<HINSTANCE>(m->handle());
        FilterInfo* f = m->Find(filters[n % 4]);
        ASSERT_TRUE(f) << filters[n % 4];
        RunOptions opt;
        opt.mask = &maskView;
        opt.showDialog = true;
        opt.bindHost = [&](FilterRecord& r, const ImageView& doc, const ImageView* msk) { maker.BeginRun(r, doc, msk); };
        f->parameters = nullptr;
        Image work = photo;
        const LONG before = g_dialogsCancelled;
        EXPECT_EQ(RunFilter(*m, *f, work, opt).result, 1) << "cycle " << n << ", " << filters[n % 4];
        EXPECT_EQ(g_dialogsCancelled, before + 1) << "cycle " << n << ", " << filters[n % 4];
        ASSERT_TRUE(m->Unload()) << "cycle " << n;
        WNDCLASSA wc;
        for (const char* name : classes) EXPECT_FALSE(GetClassInfoA(instance, name, &wc)) << name << ", cycle " << n;
    };
    for (int n = 0; n < 4 && !HasFatalFailure(); ++n) cycle(n);
    const auto before = HandleAndHeap();
    for (int n = 4; n < cycles && !HasFatalFailure(); ++n) cycle(n);
    const auto after = HandleAndHeap();
    g_stopCancelling = 1;
    WaitForSingleObject(canceller, INFINITE);
    CloseHandle(canceller);
    EXPECT_LE(after.first, before.first + 8 * 4) << "handles kept over " << cycles - 4 << " cycles";
    EXPECT_LE(after.second, before.second + 16384) << "heap memory kept over " << cycles - 4 << " cycles";
}

TEST(Qorva62Module, GoldenPicturesAndWhatEachFilterLeavesAlone) {
    Image photo;
    std::string error;
    ASSERT_TRUE(LoadImageFile(DataPath("photo.png"), Mode::RGB, photo, error)) << error;
    const Image mask = EllipseMask(photo.width, photo.height);
    const std::vector<double> edge = EdgeDistance(mask);
    std::map<std::string, std::vector<uint8_t>> generic;

    for (const char* choice : kTableChoices) {
        TablesInEnvironment tables(choice);
        MakerHost maker(true);
        auto m = LoadQorva(maker);
        ASSERT_TRUE(m);
        for (const Golden& g : kGoldens) {
            SCOPED_TRACE(choice);
            Image out;
            ASSERT_TRUE(RunGolden(*m, maker, g, photo, mask, out, true)) << g.file;
            CheckGolden(g.file, choice, out, generic);

            // Without advanceState the host's continue loop delivers the bands: the same picture.
            Image looped;
            ASSERT_TRUE(RunGolden(*m, maker, g, photo, mask, looped, false)) << g.file;
            EXPECT_TRUE(looped.pixels == out.pixels) << g.file;

            // Invariants: Vardane keeps the plateau (inside the selection, beyond the blur's reach);
            // Glass keeps the pixels beyond the bevel (outside, farther than the bevel and the blur).
            bool vardane = std::string(g.filter) == "Vardane";
            int width = std::atoi(g.values);
            size_t checked = 0, changed = 0;
            for (int y = 0; y < photo.height; ++y)
                for (int x = 0; x < photo.width; ++x) {
                    double d = edge[size_t(y) * photo.width + x];
                    bool inside = mask.row(y)[x] != 0;
                    bool kept = vardane ? inside && d > g.reach + 2 : !inside && d > width + g.reach + 2;
                    if (!kept) continue;
                    for (int k = 0; k < 3; ++k) {
                        int a = out.row(y)[3 * x + k], b = photo.row(y)[3 * x + k];
                        ++checked;
                        // A Gaussian never quite reaches 0: its last entry tints by at most one level.
                        if (std::abs(a - b) > (g.gaussian && !vardane ? 1 : 0)) ++changed;
                    }
                }
            EXPECT_GT(checked, 300u) << g.file;
            EXPECT_EQ(changed, 0u) << g.file;
            // And the filter did change the picture.
            EXPECT_FALSE(out.pixels == photo.pixels) << g.file;
        }
    }
}

TEST(Qorva62Module, MakerHostHandsTheDocumentBottomRowFirst) {
    struct Case {
        Mode mode;
        int type;
    };
    for (const Case& c : {Case{Mode::RGB, IMAGE_RGB}, Case{Mode::Grey, IMAGE_GREY}, Case{Mode::CMYK, IMAGE_CMYK}}) {
        Image doc;
        MakeImage(3, 2, c.mode, doc);
        for (size_t i = 0; i < doc.pixels.size(); ++i) doc.pixels[i] = uint8_t(10 + i);
        GfxImage* engine = EngineImageOf(doc);
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(engine->type, c.type);
        EXPECT_EQ(engine->width, 3);
        EXPECT_EQ(engine->height, 2);
        const int planes = doc.planes();
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                for (int k = 0; k < planes; ++k) {
                    // Engine row 0 is the document's bottom row; colour is stored blue, green, red.
                    int source = c.mode == Mode::RGB ? 2 - k : k;
                    EXPECT_EQ(ImagePixelAddress(engine, x, y)[k], doc.row(1 - y)[x * planes + source]);
                }
        ImageFree(engine);
    }
}

TEST(Qorva62Module, MakerHostAnswersItsChannel) {
    MakerHost maker(true);
    Image doc;
    MakeImage(8, 6, Mode::Grey, doc);
    Image mask = doc;
    const ImageView maskView(mask);
    FilterRecord rec;
    std::memset(&rec, 0, sizeof rec);
    maker.BeginRun(rec, doc, &maskView);
    EXPECT_EQ(rec.hostSig, kMakerHostSig);
    ASSERT_NE(rec.hostProc, nullptr);

    HostInfoRecord info;
    std::memset(&info, 0, sizeof info);
    info.hostSig = rec.hostSig;
    info.version = kHostInfoVersion;
    info.filterRecord = &rec;
    rec.hostProc(hostInfoFetch, reinterpret_cast<intptr_t*>(&info));
    EXPECT_EQ(maker.fetches(), 1);
    ASSERT_NE(info.hostImage, nullptr);
    EXPECT_EQ(info.hostImage->type, IMAGE_GREY);
    ASSERT_NE(info.maskImage, nullptr);
    EXPECT_EQ(info.maskImage->type, IMAGE_GREY);
    EXPECT_NE(info.display, nullptr);
    EXPECT_EQ(info.colourContext, nullptr);
    EXPECT_EQ(info.firstCommandId, 40000);
    EXPECT_EQ(info.commandSpan, 1);
    HMENU menu = static_cast<HMENU>(info.commandMenu);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(GetMenuItemCount(menu), 2);
    EXPECT_EQ(GetMenuItemID(menu, 0), 40000u);
    EXPECT_EQ(GetMenuItemID(menu, 1), 40001u);
    std::string help = info.helpPath;
    EXPECT_EQ(help.substr(help.size() - 12), "\\VISTREL.HLP");

    // A host command chosen in a dialog is recorded for fhost to report.
    info.commandId = 40001;
    rec.hostProc(hostInfoRunCommand, reinterpret_cast<intptr_t*>(&info));
    EXPECT_EQ(maker.command(), 40001);
    // A record of another version is not answered.
    info.version = 3;
    info.commandId = 40000;
    rec.hostProc(hostInfoRunCommand, reinterpret_cast<intptr_t*>(&info));
    EXPECT_EQ(maker.command(), 40001);
}

// The maker's program sets up the suite configuration when the registry names none.
TEST(Qorva62Module, InstallsAConfigurationWhenThereIsNone) {
    const char* key = "SOFTWARE\\Quendal\\Velloran\\7.0";
    for (REGSAM view : {REGSAM(KEY_WOW64_64KEY), REGSAM(KEY_WOW64_32KEY)}) {
        HKEY h;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_SET_VALUE | view, &h) == ERROR_SUCCESS) {
            RegDeleteValueA(h, "ConfigDir");
            RegCloseKey(h);
        }
    }
    std::string error, folder = fhost_test::TempDir("q62install");
    bool installed = false;
    ASSERT_TRUE(EnsureMakerConfiguration(folder, error, &installed)) << error;
    EXPECT_TRUE(installed);
    EXPECT_NE(GetFileAttributesA((folder + "\\quendalapp.ini").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(GetFileAttributesA((folder + "\\vistrel.ini").c_str()), INVALID_FILE_ATTRIBUTES);
    // The filters' files: Pigmora's style file and six brushes, Ornavel's tile folder.
    const char* brushes[] = {"round.bmp", "hard.bmp", "flat.bmp", "chalk.bmp", "dab.bmp", "large.bmp"};
    EXPECT_NE(GetFileAttributesA((folder + "\\pigmora.ini").c_str()), INVALID_FILE_ATTRIBUTES);
    for (const char* b : brushes)
        EXPECT_NE(GetFileAttributesA((folder + "\\Brushes\\" + b).c_str()), INVALID_FILE_ATTRIBUTES) << b;
    EXPECT_TRUE(GetFileAttributesA((folder + "\\Tiles").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_NE(GetFileAttributesA((folder + "\\Tiles").c_str()), INVALID_FILE_ATTRIBUTES);
    // The user's custom palette starts empty: the colour library opens it with every context.
    EXPECT_NE(GetFileAttributesA((folder + "\\custom\\velloran.cpl").c_str()), INVALID_FILE_ATTRIBUTES);
    // The catalogue the colour library reads at start, shipped beside fhost.exe.
    EXPECT_NE(GetFileAttributesA((folder + "\\data\\pantone.hex").c_str()), INVALID_FILE_ATTRIBUTES);

    // Found again: nothing more to do but put back what went missing; the user's styles stay.
    WritePrivateProfileStringA("PresetList", "Current", "Mine", (folder + "\\pigmora.ini").c_str());
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, (folder + "\\pigmora.ini").c_str());
    DeleteFileA((folder + "\\Brushes\\dab.bmp").c_str());
    ASSERT_TRUE(EnsureMakerConfiguration(fhost_test::TempDir("q62unused"), error, &installed)) << error;
    EXPECT_FALSE(installed);
    EXPECT_NE(GetFileAttributesA((folder + "\\Brushes\\dab.bmp").c_str()), INVALID_FILE_ATTRIBUTES);
    char current[64];
    GetPrivateProfileStringA("PresetList", "Current", "", current, sizeof current, (folder + "\\pigmora.ini").c_str());
    EXPECT_STREQ(current, "Mine");
    WritePrivateProfileStringA("PresetList", "Current", "Default", (folder + "\\pigmora.ini").c_str());
    MakerHost maker(true);
    EXPECT_TRUE(LoadQorva(maker));
}

TEST(Qorva62Cli, ListsRunsAndRefuses) {
    std::string dir = fhost_test::TempDir("q62cli"), error;
    Image mask = EllipseMask(128, 96);
    ASSERT_TRUE(SaveImageFile(dir + "\\sel.png", mask, error)) << error;
    const std::string photo = Quote(DataPath("photo.png")), module = Quote(BinPath("QORVA62.8bf"));
    Image small;
    MakeImage(49, 80, Mode::RGB, small);
    ASSERT_TRUE(SaveImageFile(dir + "\\small.png", small, error)) << error;
    Image tinyMask;  // a 2 x 2 picture, all selected
    MakeImage(2, 2, Mode::Grey, tinyMask);
    std::fill(tinyMask.pixels.begin(), tinyMask.pixels.end(), uint8_t(255));
    ASSERT_TRUE(SaveImageFile(dir + "\\tiny-sel.png", tinyMask, error)) << error;

    auto r = RunProcess(Fhost("list " + module));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    for (const char* line : {"0\tFancy\tGlass...\tENTRYPOINT1", "1\tFancy\tVardane...\tENTRYPOINT2",
                             "2\tFancy\tPigmora...\tENTRYPOINT3", "3\tFancy\tOrnavel...\tENTRYPOINT4"})
        EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;

    // Glass and Vardane from their built-in "Defaults": the golden pictures, under each kernel-table
    // choice. Both are registered as changing pixels outside the selection: the host keeps what they
    // write there (the rim beyond the mask's edge), unmasked.
    Image original;
    ASSERT_TRUE(LoadImageFile(DataPath("photo.png"), Mode::RGB, original, error)) << error;
    auto changedOutside = [&](const Image& img) {
        size_t n = 0;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x)
                n += mask.row(y)[x] == 0 && std::memcmp(img.row(y) + 3 * x, original.row(y) + 3 * x, 3) != 0;
        return n;
    };
    for (const char* choice : kTableChoices) {
        TablesInEnvironment tables(choice);
        const std::pair<const char*, const char*> filters[] = {{"Glass", "glass-defaults.png"},
                                                                {"Vardane", "vardane-defaults.png"}};
        for (const auto& [filter, golden] : filters) {
            r = RunProcess(Fhost("run " + module + " --filter " + filter + " --in " + photo + " --mask " +
                                 Quote(dir + "\\sel.png") + " --out " + Quote(dir + "\\bevel.png") + " --fresh"));
            ASSERT_EQ(r.exitCode, 0) << filter << " " << choice << "\n" << r.output;
            Image out, expected;
            ASSERT_TRUE(LoadImageFile(dir + "\\bevel.png", Mode::RGB, out, error)) << error;
            ASSERT_TRUE(LoadImageFile(GoldenPath(golden, choice), Mode::RGB, expected, error)) << error;
            EXPECT_TRUE(out.pixels == expected.pixels) << filter << " " << choice;
            EXPECT_GT(changedOutside(out), 100u) << filter << " " << choice;
        }
    }

    struct Case {
        const char* what;
        std::string args;
        const char* says;
        int exitCode;  // 1 the filter refused, 2 the host did
    };
    const Case cases[] = {
        {"no selection", "--filter Vardane --in " + photo,
         "This filter requires a mask.\nfhost: give the selection with --mask FILE", 1},
        // Pigmora registers RGB only, so the host does not offer it on a grey image.
        {"Pigmora on a grey image", "--filter Pigmora --mode grey --in " + photo, "does not work in grey mode", 2},
        {"Ornavel on an image too small for it", "--filter Ornavel --in " + Quote(dir + "\\small.png"),
         "The filter area is 49 x 80 pixels: Ornavel needs an area of at least 50 x 50 pixels to tile. Select a "
         "larger area.\nfhost: the filter stopped: stopped (9993): the filter's message above says why",
         1},
        // Areas on which Vardane and Pigmora would change nothing.
        {"Vardane on a 2 x 2 picture", "--filter Vardane --size 2x2 --fresh --mask " + Quote(dir + "\\tiny-sel.png"),
         "The picture is 2 x 2 pixels: Vardane needs a picture at least 3 pixels wide or high to light its relief.\n"
         "fhost: the filter stopped: stopped (9993): the filter's message above says why",
         1},
        {"Pigmora on a 1 x 1 picture", "--filter Pigmora --size 1x1 --fresh",
         "The filter area is 1 x 1 pixels: Pigmora needs an area of at least 2 x 2 pixels to paint its strokes. "
         "Select a larger area.\nfhost: the filter stopped: stopped (9993): the filter's message above says why",
         1},
    };
    for (const Case& c : cases) {
        r = RunProcess(Fhost("run " + module + " " + c.args + " --out " + Quote(dir + "\\no.png")));
        std::string said = r.output;
        said.erase(std::remove(said.begin(), said.end(), '\r'), said.end());
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what << "\n" << r.output;
        EXPECT_NE(said.find(c.says), std::string::npos) << c.what << "\n" << r.output;
        EXPECT_EQ(GetFileAttributesA((dir + "\\no.png").c_str()), INVALID_FILE_ATTRIBUTES) << c.what;
    }
}

// The host folder of the configuration the module reads (with its trailing backslash).
std::string HostFolder() {
    char folder[MAX_PATH] = "";
    ConfigLocate(0);
    ConfigGetHostDir(folder, sizeof folder);
    ConfigClose();
    return folder;
}

// Makes a style of the host's style file the current one for as long as it lives.
class CurrentStyle {
public:
    explicit CurrentStyle(const char* name) : ini_(HostFolder() + "pigmora.ini") { Set(name); }
    ~CurrentStyle() { Set("Default"); }

private:
    void Set(const char* name) {
        WritePrivateProfileStringA("PresetList", "Current", name, ini_.c_str());
        WritePrivateProfileStringA(nullptr, nullptr, nullptr, ini_.c_str());
    }
    std::string ini_;
};

bool RunPigmora(PluginModule& m, MakerHost& maker, const Image& photo, Image& out) {
    FilterInfo* f = m.Find("Pigmora");
    if (!f) return false;
    RunOptions opt;
    opt.bindHost = [&](FilterRecord& r, const ImageView& doc, const ImageView* msk) { maker.BeginRun(r, doc, msk); };
    f->parameters = nullptr;  // a new block: the current style
    out = photo;
    return RunFilter(m, *f, out, opt).result == 0;
}

TEST(Qorva62Module, PigmoraGoldenPicturesOfTwoStyles) {
    Image photo;
    std::string error;
    ASSERT_TRUE(LoadImageFile(DataPath("photo.png"), Mode::RGB, photo, error)) << error;
    std::map<std::string, std::vector<uint8_t>> generic;
    struct Style {
        const char* name;
        const char* file;
    };
    for (const char* choice : kTableChoices) {
        TablesInEnvironment tables(choice);
        MakerHost maker(true);
        auto m = LoadQorva(maker);
        ASSERT_TRUE(m);
        for (const Style& s : {Style{"Default", "pigmora-default.png"}, Style{"Impasto", "pigmora-impasto.png"}}) {
            SCOPED_TRACE(choice);
            CurrentStyle current(s.name);
            Image out, again;
            ASSERT_TRUE(RunPigmora(*m, maker, photo, out)) << s.name;
            EXPECT_FALSE(out.pixels == photo.pixels) << s.name;
            // A fixed seed paints the same picture every run.
            ASSERT_TRUE(RunPigmora(*m, maker, photo, again)) << s.name;
            EXPECT_TRUE(again.pixels == out.pixels) << s.name;
            CheckGolden(s.file, choice, out, generic);
        }
    }
}

TEST(Qorva62Cli, PigmoraPaintsWithTheCurrentStyle) {
    std::string dir = fhost_test::TempDir("q62pigmora"), error;
    const std::string photo = Quote(DataPath("photo.png")), module = Quote(BinPath("QORVA62.8bf"));
    for (const char* choice : kTableChoices) {
        TablesInEnvironment tables(choice);
        auto r = RunProcess(Fhost("run " + module + " --filter Pigmora --in " + photo + " --out " + Quote(dir + "\\p.png")));
        ASSERT_EQ(r.exitCode, 0) << choice << "\n" << r.output;
        Image out, golden;
        ASSERT_TRUE(LoadImageFile(dir + "\\p.png", Mode::RGB, out, error)) << error;
        ASSERT_TRUE(LoadImageFile(GoldenPath("pigmora-default.png", choice), Mode::RGB, golden, error)) << error;
        EXPECT_TRUE(out.pixels == golden.pixels) << choice;
    }
}

// Ornavel through the maker's program: a first run makes the block with the defaults, then the
// settings go into the block the host keeps and the image is run again.
bool RunOrnavel(PluginModule& m, MakerHost& maker, Image& image, const std::function<void(OrnavelParams&)>& settings) {
    FilterInfo* f = m.Find("Ornavel");
    if (!f) return false;
    RunOptions opt;
    opt.bindHost = [&](FilterRecord& r, const ImageView& doc, const ImageView* msk) { maker.BeginRun(r, doc, msk); };
    f->parameters = nullptr;
    Image first = image;
    if (RunFilter(m, *f, first, opt).result != 0) return false;
    auto* handle = reinterpret_cast<ParamHandle*>(f->parameters);
    if (!handle || handle->tag != kParamHandleTag || !handle->block) return false;
    settings(*reinterpret_cast<OrnavelParams*>(handle->block));
    return RunFilter(m, *f, image, opt).result == 0;
}

struct OrnavelGolden {
    int type, feather;
};

std::string GoldenName(const OrnavelGolden& g) {
    char name[64];
    std::snprintf(name, sizeof name, "ornavel-type%02d%s.png", g.type, g.feather ? "-feather50" : "");
    return name;
}

TEST(Qorva62Module, OrnavelGoldenPicturesOfEveryType) {
    Image photo;
    std::string error;
    ASSERT_TRUE(LoadImageFile(DataPath("photo.png"), Mode::RGB, photo, error)) << error;
    std::vector<OrnavelGolden> goldens;
    for (int type = 1; type <= 17; ++type) goldens.push_back({type, 0});
    for (int type : {1, 2, 3, 4, 5, 6, 8, 9, 11, 12, 13, 15, 16}) goldens.push_back({type, 50});
    std::map<std::string, std::vector<uint8_t>> generic;
    for (const char* choice : kTableChoices) {
        TablesInEnvironment tables(choice);
        MakerHost maker(true);
        auto m = LoadQorva(maker);
        ASSERT_TRUE(m);
        for (const OrnavelGolden& g : goldens) {
            SCOPED_TRACE(choice);
            const std::string file = GoldenName(g);
            Image out = photo;
            ASSERT_TRUE(RunOrnavel(*m, maker, out, [&](OrnavelParams& b) {
                b.symmetryType = uint32_t(g.type);
                b.featherPercent = uint32_t(g.feather);
            })) << file;
            EXPECT_FALSE(out.pixels == photo.pixels) << file;
            CheckGolden(file, choice, out, generic);
        }
        EXPECT_TRUE(maker.messages().empty());
    }
}

// A 24-bit BMP of an image's part (x, y, w, h).
bool WriteBmp(const std::string& path, const Image& rgb, int x0, int y0, int w, int h) {
    const int rowBytes = (w * 3 + 3) & ~3;
    std::vector<uint8_t> bytes(54 + size_t(rowBytes) * h, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(v >> (8 * i));
    };
    bytes[0] = 'B', bytes[1] = 'M';
    put32(2, uint32_t(bytes.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(w));
    put32(22, uint32_t(h));
    bytes[26] = 1, bytes[28] = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k)
                bytes[54 + size_t(h - 1 - y) * rowBytes + size_t(x) * 3 + k] = rgb.row(y0 + y)[(x0 + x) * 3 + 2 - k];
    std::string error;
    return WriteFileAtomically(path, bytes.data(), bytes.size(), error);
}

TEST(Qorva62Module, OrnavelSourceFilesInCmykAsInRgb) {
    MakerHost maker(true);
    auto m = LoadQorva(maker);
    ASSERT_TRUE(m);
    Image photo;
    std::string error;
    ASSERT_TRUE(LoadImageFile(DataPath("photo.png"), Mode::RGB, photo, error)) << error;
    const std::string path = fhost_test::TempDir("q62ornavel") + "\\tree.bmp";
    ASSERT_TRUE(WriteBmp(path, photo, 10, 20, 40, 50));
    // Types whose tiles are copies of file pixels (the sampled types blend neighbours, and blends of
    // inks are not blends of the colours they come from).
    for (int type : {8, 3, 12, 1}) {
        auto useFile = [&](OrnavelParams& b) {
            b.symmetryType = uint32_t(type);
            b.sourceKind = kOrnavelSourceFile;
            std::snprintf(b.sourcePath, sizeof b.sourcePath, "%s", path.c_str());
            b.sourceArea = OrnavelRect{0, 0, 40, 50};
        };
        Image rgb = photo, cmyk = ConvertImage(photo, Mode::CMYK);
        ASSERT_TRUE(RunOrnavel(*m, maker, rgb, useFile)) << type;
        ASSERT_TRUE(RunOrnavel(*m, maker, cmyk, useFile)) << type;
        // Every pixel is a pixel of the file: in CMYK the same inks as the RGB result converted.
        const Image converted = ConvertImage(rgb, Mode::CMYK);
        ASSERT_EQ(cmyk.pixels.size(), converted.pixels.size());
        size_t differ = 0;
        for (size_t i = 0; i < cmyk.pixels.size(); ++i) differ += cmyk.pixels[i] != converted.pixels[i];
        EXPECT_EQ(differ, 0u) << type;
        EXPECT_FALSE(rgb.pixels == photo.pixels) << type;
    }
}

TEST(Qorva62Cli, OrnavelTilesThePhoto) {
    std::string dir = fhost_test::TempDir("q62ornavelcli"), error;
    const std::string photo = Quote(DataPath("photo.png")), module = Quote(BinPath("QORVA62.8bf"));
    for (const char* choice : kTableChoices) {
        TablesInEnvironment tables(choice);
        auto r = RunProcess(Fhost("run " + module + " --filter Ornavel --in " + photo + " --out " + Quote(dir + "\\o.png")));
        ASSERT_EQ(r.exitCode, 0) << choice << "\n" << r.output;
        Image out, golden;
        ASSERT_TRUE(LoadImageFile(dir + "\\o.png", Mode::RGB, out, error)) << error;
        ASSERT_TRUE(LoadImageFile(GoldenPath("ornavel-type08.png", choice), Mode::RGB, golden, error)) << error;
        EXPECT_TRUE(out.pixels == golden.pixels) << choice;
    }
    // Grey and CMYK images too.
    for (const char* mode : {"grey", "cmyk"}) {
        auto r = RunProcess(Fhost("run " + module + " --filter Ornavel --mode " + mode + " --in " + photo + " --out " +
                                  Quote(dir + "\\" + mode + ".pam")));
        EXPECT_EQ(r.exitCode, 0) << mode << "\n" << r.output;
    }
}

// Pigmora and Ornavel are not registered as changing pixels outside the selection: a soft
// selection made from the photo keeps each to it, through every kind of output and with one thread
// and eight (0 keeps the photo's pixel, 255 takes the filter's, the values between blend them), and
// so does --rect beside the mask (nothing changes outside the rectangle). Pigmora paints each row of
// its input buffer in place before it copies it out; the blend takes the photo as it was, also on a
// picture large enough that the host keeps the result to the selection in bands of rows on its
// threads (Pigmora's rows, one a call, go into a Netpbm output as it writes them).
TEST(Qorva62Cli, PigmoraAndOrnavelKeepToASoftSelection) {
    Image photo;
    std::string error;
    ASSERT_TRUE(LoadImageFile(DataPath("photo.png"), Mode::RGB, photo, error)) << error;
    const fhost_test::SelectionCase asItIs = fhost_test::AsItIs(photo), withARect = fhost_test::WithARect(photo);
    struct Case {
        const char* filter;
        std::vector<const fhost_test::SelectionCase*> selections;
    };
    const fhost_test::SelectionCase inBands = fhost_test::InBands(photo);
    const Case cases[] = {{"Pigmora", {&asItIs, &withARect, &inBands}}, {"Ornavel", {&asItIs, &withARect}}};
    for (const Case& c : cases)
        for (const fhost_test::SelectionCase* selection : c.selections)
            EXPECT_TRUE(fhost_test::KeepsToASoftSelection(fhost_test::TempDir("q62soft"),
                                                          "run " + Quote(BinPath("QORVA62.8bf")) + " --filter " +
                                                              c.filter + " --fresh",
                                                          *selection))
                << c.filter << ", " << selection->what;
}

}  // namespace

namespace {

// Starts fhost, waits for its dialog of that caption, lets `act` work on it and returns fhost's
// exit code (-1 when the dialog never showed).
int RunWithDialog(const std::string& args, const char* caption, const std::function<void(HWND)>& act) {
    std::string line = Fhost(args);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -2;
    HWND dialog = nullptr;
    for (int i = 0; i < 600 && !dialog; ++i) {
        HWND w = FindWindowA("#32770", caption);
        DWORD pid = 0;
        if (w) GetWindowThreadProcessId(w, &pid);
        if (w && pid == pi.dwProcessId && IsWindowVisible(w)) dialog = w;
        else if (WaitForSingleObject(pi.hProcess, 50) == WAIT_OBJECT_0) break;
    }
    DWORD code = DWORD(-1);
    if (dialog) {
        act(dialog);
        if (WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0) {
            GetExitCodeProcess(pi.hProcess, &code);
        } else {
            TerminateProcess(pi.hProcess, 3);  // the dialog did not close
            WaitForSingleObject(pi.hProcess, 10000);
        }
    } else {
        TerminateProcess(pi.hProcess, 3);
        WaitForSingleObject(pi.hProcess, 10000);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return int(code);
}

}  // namespace

// fhost's --dialog: the Vardane dialog opens over the host's style file; OK runs the filter with
// the dialog's values (the built-in "Defaults" on a first opening), Cancel leaves no picture.
TEST(Qorva62Cli, TheDialogsOkRunsAndCancelExitsWithNothing) {
    // Compared with the generic tables' recordings: fhost and the module pinned to them.
    TablesInEnvironment tables("generic");
    std::string dir = fhost_test::TempDir("q62dlg"), error;
    Image mask = EllipseMask(128, 96);
    ASSERT_TRUE(SaveImageFile(dir + "\\sel.png", mask, error)) << error;
    const std::string args = "run " + Quote(BinPath("QORVA62.8bf")) + " --filter Vardane --dialog --in " +
                             Quote(DataPath("photo.png")) + " --mask " + Quote(dir + "\\sel.png") + " --out ";
    const std::string styles = HostFolder() + "PLGPARAM.INI";
    DeleteFileA(styles.c_str());

    EXPECT_EQ(RunWithDialog(args + Quote(dir + "\\cancel.png"), "Vardane",
                            [](HWND d) { PostMessageA(d, WM_COMMAND, IDCANCEL, 0); }),
              1);
    EXPECT_EQ(GetFileAttributesA((dir + "\\cancel.png").c_str()), INVALID_FILE_ATTRIBUTES);
    char value[64] = "";
    GetPrivateProfileStringA("Vardane", "Defaults", "", value, sizeof value, styles.c_str());
    EXPECT_STREQ(value, "20, 30, 3, 0, 60, 30, 135, 45") << "the built-in styles are written at the first opening";

    EXPECT_EQ(RunWithDialog(args + Quote(dir + "\\ok.png"), "Vardane",
                            [](HWND d) {
                                PostMessageA(d, WM_COMMAND, 212, 0);  // a preview first
                                PostMessageA(d, WM_COMMAND, IDOK, 0);
                            }),
              0);
    Image out, golden;
    ASSERT_TRUE(LoadImageFile(dir + "\\ok.png", Mode::RGB, out, error)) << error;
    ASSERT_TRUE(LoadImageFile(GoldenPath("vardane-defaults.png", "generic"), Mode::RGB, golden, error)) << error;
    EXPECT_TRUE(out.pixels == golden.pixels);
    GetPrivateProfileStringA("Vardane", "Last Used", "", value, sizeof value, styles.c_str());
    EXPECT_STREQ(value, "20, 30, 3, 0, 60, 30, 135, 45");
    DeleteFileA(styles.c_str());
}

// fhost's --dialog with Pigmora: "Paint Pigmora" opens with its five pages over the starter styles;
// a preview and OK run the filter and write the picture, Cancel exits 1 and writes nothing.
TEST(Qorva62Cli, PigmorasDialogPreviewsAndOkRunsOrCancels) {
    std::string dir = fhost_test::TempDir("q62pig");
    const std::string args = "run " + Quote(BinPath("QORVA62.8bf")) + " --filter Pigmora --dialog --in " +
                             Quote(DataPath("photo.png")) + " --out ";
    int tabs = 0;
    EXPECT_EQ(RunWithDialog(args + Quote(dir + "\\cancel.png"), "Paint Pigmora",
                            [&](HWND d) {
                                tabs = int(SendDlgItemMessageA(d, 330, 0x1304 /* TCM_GETITEMCOUNT */, 0, 0));
                                PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
                            }),
              1);
    EXPECT_EQ(tabs, 5);
    EXPECT_EQ(GetFileAttributesA((dir + "\\cancel.png").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(RunWithDialog(args + Quote(dir + "\\ok.png"), "Paint Pigmora",
                            [](HWND d) {
                                PostMessageA(d, WM_COMMAND, 195, 0);  // a preview first
                                PostMessageA(d, WM_COMMAND, IDOK, 0);
                            }),
              0);
    EXPECT_NE(GetFileAttributesA((dir + "\\ok.png").c_str()), INVALID_FILE_ATTRIBUTES);
}

namespace {

// Types a value into a slider's field on Pigmora's page that holds it, as the user does.
void TypeIntoSlider(HWND dialog, int id, const char* value) {
    for (HWND page = FindWindowExA(dialog, nullptr, "#32770", nullptr); page;
         page = FindWindowExA(dialog, page, "#32770", nullptr)) {
        HWND field = FindWindowExA(GetDlgItem(page, id), nullptr, "Edit", nullptr);
        if (!field) continue;
        SendMessageA(field, WM_SETTEXT, 0, LPARAM(value));
        SendMessageA(field, WM_KEYUP, WPARAM('0'), 0);
        return;
    }
    ADD_FAILURE() << "no slider " << id;
}

}  // namespace

// fhost's --dialog with Pigmora, end to end: a density typed in and OK paints with that density,
// and the next run without the dialog repeats it (fhost keeps the block in the ".params" file
// beside the output); a density typed in and cancelled exits 1 without a picture and keeps nothing,
// so the run after it still repeats the confirmed one; with --fresh the dialog starts from the
// current style again, and OK after a preview, nothing edited, paints exactly the style's picture.
TEST(Qorva62Cli, PigmorasDialogOkPaintsTheEditAndCancelLeavesNothing) {
    // Compared with the generic tables' recordings: fhost and the module pinned to them.
    TablesInEnvironment tables("generic");
    std::string dir = fhost_test::TempDir("q62pigedit"), error;
    const std::string module = Quote(BinPath("QORVA62.8bf")), photo = Quote(DataPath("photo.png"));
    const std::string args = "run " + module + " --filter Pigmora --dialog --in " + photo + " --out ";
    const std::string plainArgs = "run " + module + " --filter Pigmora --in " + photo + " --out ";
    const int kDensity = 341;
    Image golden, edited, previewed, plain;
    ASSERT_TRUE(LoadImageFile(GoldenPath("pigmora-default.png", "generic"), Mode::RGB, golden, error)) << error;

    EXPECT_EQ(RunWithDialog(args + Quote(dir + "\\edited.png"), "Paint Pigmora",
                            [&](HWND d) {
                                TypeIntoSlider(d, kDensity, "12");
                                PostMessageA(d, WM_COMMAND, IDOK, 0);
                            }),
              0);
    ASSERT_TRUE(LoadImageFile(dir + "\\edited.png", Mode::RGB, edited, error)) << error;
    EXPECT_FALSE(edited.pixels == golden.pixels) << "the style's density of 50 painted";
    auto r = RunProcess(Fhost(plainArgs + Quote(dir + "\\plain.png")));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    ASSERT_TRUE(LoadImageFile(dir + "\\plain.png", Mode::RGB, plain, error)) << error;
    EXPECT_TRUE(plain.pixels == edited.pixels) << "the confirmed density was not repeated";

    EXPECT_EQ(RunWithDialog(args + Quote(dir + "\\cancel.png"), "Paint Pigmora",
                            [&](HWND d) {
                                TypeIntoSlider(d, kDensity, "90");
                                PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
                            }),
              1);
    EXPECT_EQ(GetFileAttributesA((dir + "\\cancel.png").c_str()), INVALID_FILE_ATTRIBUTES);
    r = RunProcess(Fhost(plainArgs + Quote(dir + "\\plain2.png")));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    ASSERT_TRUE(LoadImageFile(dir + "\\plain2.png", Mode::RGB, plain, error)) << error;
    EXPECT_TRUE(plain.pixels == edited.pixels) << "the cancelled density was kept";

    EXPECT_EQ(RunWithDialog(args + Quote(dir + "\\previewed.png") + " --fresh", "Paint Pigmora",
                            [&](HWND d) {
                                SendMessageA(d, WM_COMMAND, 195, 0);  // the preview runs the engine first
                                PostMessageA(d, WM_COMMAND, IDOK, 0);
                            }),
              0);
    ASSERT_TRUE(LoadImageFile(dir + "\\previewed.png", Mode::RGB, previewed, error)) << error;
    EXPECT_TRUE(previewed.pixels == golden.pixels) << "the preview changed the run after it";
}

namespace {

std::vector<unsigned char> FileBytes(const std::string& path) {
    std::vector<unsigned char> bytes;
    std::string error;
    ReadFileBytes(path, bytes, 64u << 20, error);
    return bytes;
}

bool WriteText(const std::string& path, const std::string& text) {
    std::string error;
    return WriteFileAtomically(path, text.data(), text.size(), error);
}

const char kConfigKey[] = "SOFTWARE\\Quendal\\Velloran\\7.0";

// The registry's configuration folder in both views, put back as it was when the object goes.
class SavedConfiguration {
public:
    SavedConfiguration() {
        for (int i = 0; i < 2; ++i) {
            char value[MAX_PATH] = "";
            DWORD size = sizeof value - 1, type = 0;
            HKEY h;
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kConfigKey, 0, KEY_QUERY_VALUE | Access(i), &h) != ERROR_SUCCESS)
                continue;
            saved_[i] = RegQueryValueExA(h, "ConfigDir", nullptr, &type, reinterpret_cast<BYTE*>(value), &size) ==
                            ERROR_SUCCESS &&
                        type == REG_SZ;
            RegCloseKey(h);
            if (saved_[i]) value_[i] = value;
        }
    }
    ~SavedConfiguration() {
        for (int i = 0; i < 2; ++i) {
            HKEY h;
            if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kConfigKey, 0, nullptr, 0, KEY_SET_VALUE | Access(i), nullptr, &h,
                                nullptr) != ERROR_SUCCESS)
                continue;
            if (saved_[i]) RegSetValueExA(h, "ConfigDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(value_[i].c_str()),
                                          DWORD(value_[i].size() + 1));
            else RegDeleteValueA(h, "ConfigDir");
            RegCloseKey(h);
        }
        ConfigClose();
    }
    // As on a machine where nothing is set up yet.
    static void Forget() {
        for (int i = 0; i < 2; ++i) {
            HKEY h;
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kConfigKey, 0, KEY_SET_VALUE | Access(i), &h) == ERROR_SUCCESS) {
                RegDeleteValueA(h, "ConfigDir");
                RegCloseKey(h);
            }
        }
        ConfigClose();
    }

private:
    static REGSAM Access(int i) { return i ? KEY_WOW64_32KEY : KEY_WOW64_64KEY; }
    bool saved_[2] = {false, false};
    std::string value_[2];
};

// The visible top-level windows of a process, and the text of a message box's static 0xFFFF.
struct Shown {
    HWND window;
    std::string caption, text;
};
std::vector<Shown> VisibleWindowsOf(DWORD pid) {
    struct Search {
        DWORD pid;
        std::vector<Shown> found;
    } search{pid, {}};
    EnumWindows(
        [](HWND w, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            if (owner != s->pid || !IsWindowVisible(w)) return TRUE;
            char caption[256] = "", text[1024] = "";
            GetWindowTextA(w, caption, sizeof caption);
            if (HWND t = GetDlgItem(w, 0xFFFF)) GetWindowTextA(t, text, sizeof text);
            s->found.push_back({w, caption, text});
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Starts fhost with the arguments and notes the first window it shows. Message boxes shown before
// the dialog are answered (and listed); the dialog is cancelled. The first window's caption, or
// "" when none showed within the time.
std::string FirstWindowOfRun(const std::string& args, const std::string& dialogCaption, std::vector<std::string>* boxes) {
    std::string line = Fhost(args);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return "";
    std::string first;
    for (int i = 0; i < 1200; ++i) {
        if (WaitForSingleObject(pi.hProcess, 50) == WAIT_OBJECT_0) break;
        bool dialog = false;
        for (const Shown& s : VisibleWindowsOf(pi.dwProcessId)) {
            if (first.empty()) first = s.caption;
            if (s.caption == dialogCaption) {
                dialog = true;
                PostMessageA(s.window, WM_COMMAND, IDCANCEL, 0);
            } else {
                boxes->push_back(s.caption + ": " + s.text);
                PostMessageA(s.window, WM_COMMAND, IDOK, 0);
            }
        }
        if (dialog) break;
    }
    if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 3);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return first;
}

}  // namespace

// A fresh install (no configuration anywhere): the maker's program sets one up with the suite's
// catalogues, and each filter's dialog is the first window a user sees, with no box before it.
TEST(Qorva62Cli, AFreshInstallOpensEachDialogFirst) {
    SavedConfiguration saved;
    SavedConfiguration::Forget();
    std::string error, folder = fhost_test::TempDir("q62fresh");
    bool installed = false;
    ASSERT_TRUE(EnsureMakerConfiguration(folder, error, &installed)) << error;
    ASSERT_TRUE(installed);
    // The six-ink catalogue the colour library reads at start, as shipped beside fhost.exe.
    const std::vector<unsigned char> shipped = FileBytes(BinPath("quendal-data\\pantone.hex"));
    ASSERT_GT(shipped.size(), 4u + 2023u * 41u);
    EXPECT_EQ(shipped[0] | shipped[1] << 8, 0xDDCC);
    EXPECT_EQ(shipped[2] | shipped[3] << 8, 2023);
    EXPECT_TRUE(FileBytes(folder + "\\data\\pantone.hex") == shipped);

    const std::string dir = fhost_test::TempDir("q62freshrun");
    Image mask = EllipseMask(128, 96);
    ASSERT_TRUE(SaveImageFile(dir + "\\sel.png", mask, error)) << error;
    const std::string common = "run " + Quote(BinPath("QORVA62.8bf")) + " --dialog --in " + Quote(DataPath("photo.png"));
    struct Case {
        const char* filter;
        const char* caption;
        bool mask;
    };
    for (const Case& c : {Case{"Glass", "Glass", true}, Case{"Vardane", "Vardane", true},
                          Case{"Pigmora", "Paint Pigmora", false}, Case{"Ornavel", "Ornavel", false}}) {
        std::vector<std::string> boxes;
        const std::string first = FirstWindowOfRun(common + " --filter " + c.filter +
                                                       (c.mask ? " --mask " + Quote(dir + "\\sel.png") : "") +
                                                       " --out " + Quote(dir + "\\" + c.filter + ".png"),
                                                   c.caption, &boxes);
        EXPECT_EQ(first, c.caption) << c.filter;
        for (const std::string& b : boxes) ADD_FAILURE() << c.filter << " showed first: " << b;
    }
    // A damaged catalogue is still reported, as the colour library reports it (a missing one is
    // put back by the installer before the module loads), and left as it is.
    ASSERT_TRUE(WriteText(folder + "\\data\\pantone.hex", "not a catalogue"));
    std::vector<std::string> boxes;
    FirstWindowOfRun(common + " --filter Pigmora --out " + Quote(dir + "\\again.png"), "Paint Pigmora", &boxes);
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes[0].find("pantone.hex"), std::string::npos) << boxes[0];
    const std::vector<unsigned char> left = FileBytes(folder + "\\data\\pantone.hex");
    EXPECT_EQ(std::string(left.begin(), left.end()), "not a catalogue");
}

// --about shows the filter's about box on the display, as a paint program does (not its words on
// the terminal); with no help file installed the box says so, where a help viewer looking for the
// file would wait for the user. The box closed, the run answers 0.
TEST(Qorva62Cli, AboutShowsItsBoxWithoutAHelpFile) {
    for (const char* filter : {"Glass", "Vardane", "Pigmora", "Ornavel"}) {
        std::string text;
        const DWORD start = GetTickCount();
        auto r = RunProcess(Fhost("run " + Quote(BinPath("QORVA62.8bf")) + " --filter " + filter + " --about"),
                            [&text, filter, start](unsigned long pid) {
                                for (const Shown& s : VisibleWindowsOf(pid))
                                    if (s.caption == std::string("About ") + filter) {
                                        text = s.text;
                                        PostMessageA(s.window, WM_COMMAND, IDOK, 0);
                                    }
                                return GetTickCount() - start < 60000;
                            });
        EXPECT_EQ(r.exitCode, 0) << filter << "\n" << r.output;
        EXPECT_EQ(text.find(std::string(filter) + " is one of the four QORVA62 filters"), 0u) << filter << ": " << text;
        EXPECT_NE(text.find("there is no help to show"), std::string::npos) << text;
        EXPECT_EQ(r.output, "") << filter << ": the box's words went to the terminal";
    }
}

// Settings confirmed in a dialog are what the next run without the dialog repeats (kept in the
// ".params" file beside the output); --fresh starts from the defaults again.
TEST(Qorva62Cli, DialogSettingsRepeatWithoutTheDialog) {
    // Compared with the generic tables' recordings: fhost and the module pinned to them.
    TablesInEnvironment tables("generic");
    std::string dir = fhost_test::TempDir("q62repeat"), error;
    Image mask = EllipseMask(128, 96);
    ASSERT_TRUE(SaveImageFile(dir + "\\sel.png", mask, error)) << error;
    const std::string module = Quote(BinPath("QORVA62.8bf")), photo = Quote(DataPath("photo.png"));
    const std::string styles = HostFolder() + "PLGPARAM.INI";
    DeleteFileA(styles.c_str());
    struct Case {
        const char* filter;
        const char* caption;
        const char* extra;
        const char* golden;  // the defaults' picture
        int list;            // the list to choose from, and its entry
        int entry;
    };
    const std::string withMask = " --mask " + Quote(dir + "\\sel.png");
    for (const Case& c : {Case{"Vardane", "Vardane", withMask.c_str(), "vardane-defaults.png", 219, 5},
                          Case{"Ornavel", "Ornavel", "", "ornavel-type08.png", 340, 1}}) {
        const std::string args = "run " + module + " --filter " + c.filter + " --in " + photo + c.extra + " --out ";
        // The dialog: another style (Vardane's "Wet") or blend mode (Ornavel's Darken), then OK.
        const int list = c.list, entry = c.entry;
        int entries = 0;
        EXPECT_EQ(RunWithDialog(args + Quote(dir + "\\dialog.png") + " --dialog", c.caption,
                                [list, entry, &entries](HWND d) {
                                    HWND combo = GetDlgItem(d, list);
                                    entries = int(SendMessageA(combo, CB_GETCOUNT, 0, 0));
                                    SendMessageA(combo, CB_SETCURSEL, WPARAM(entry), 0);
                                    SendMessageA(d, WM_COMMAND, MAKEWPARAM(list, CBN_SELCHANGE), LPARAM(combo));
                                    PostMessageA(d, WM_COMMAND, IDOK, 0);
                                }),
                  0)
            << c.filter;
        EXPECT_GT(entries, entry) << c.filter << ": the list to choose from is not there";
        Image dialog, repeated, fresh, defaults;
        ASSERT_TRUE(LoadImageFile(dir + "\\dialog.png", Mode::RGB, dialog, error)) << error;
        ASSERT_TRUE(LoadImageFile(GoldenPath(c.golden, "generic"), Mode::RGB, defaults, error)) << error;
        EXPECT_FALSE(dialog.pixels == defaults.pixels) << c.filter << ": the choice made no difference";
        auto r = RunProcess(Fhost(args + Quote(dir + "\\repeated.png")));
        ASSERT_EQ(r.exitCode, 0) << r.output;
        ASSERT_TRUE(LoadImageFile(dir + "\\repeated.png", Mode::RGB, repeated, error)) << error;
        EXPECT_TRUE(repeated.pixels == dialog.pixels) << c.filter << ": the dialog's settings were not repeated";
        r = RunProcess(Fhost(args + Quote(dir + "\\fresh.png") + " --fresh"));
        ASSERT_EQ(r.exitCode, 0) << r.output;
        ASSERT_TRUE(LoadImageFile(dir + "\\fresh.png", Mode::RGB, fresh, error)) << error;
        EXPECT_TRUE(fresh.pixels == defaults.pixels) << c.filter;
    }
    DeleteFileA(styles.c_str());
}

// A ".params" file that holds no block, or a block the filter does not take, is reported and left
// as it is; the run goes on from the defaults.
TEST(Qorva62Cli, KeptSettingsThatCannotBeUsedAreLeftAlone) {
    std::string dir = fhost_test::TempDir("q62badparams"), error;
    const std::string module = Quote(BinPath("QORVA62.8bf")), photo = Quote(DataPath("photo.png"));
    // Glass's block (index 0) from a first run, put where Ornavel's (index 3) is kept.
    Image mask = EllipseMask(128, 96);
    ASSERT_TRUE(SaveImageFile(dir + "\\sel.png", mask, error)) << error;
    auto r = RunProcess(Fhost("run " + module + " --filter Glass --in " + photo + " --mask " + Quote(dir + "\\sel.png") +
                              " --out " + Quote(dir + "\\glass.png")));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::vector<unsigned char> glass = FileBytes(dir + "\\fhost-QORVA62-0.params");
    ASSERT_GE(glass.size(), 8u);
    const std::string ornavelParams = dir + "\\fhost-QORVA62-3.params";
    struct Case {
        const char* what;
        std::string bytes, says;
    };
    for (const Case& c :
         {Case{"three bytes", "abc", "the run uses the filter's own: " + ornavelParams + " holds no parameter block"},
          Case{"Glass's block", std::string(glass.begin(), glass.end()),
               "could not be used (damaged, or another filter's): the run used the filter's own"}}) {
        ASSERT_TRUE(WriteText(ornavelParams, c.bytes));
        r = RunProcess(Fhost("run " + module + " --filter Ornavel --in " + photo + " --out " + Quote(dir + "\\o.png")));
        EXPECT_EQ(r.exitCode, 0) << c.what << "\n" << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.what << "\n" << r.output;
        const std::vector<unsigned char> after = FileBytes(ornavelParams);
        EXPECT_EQ(std::string(after.begin(), after.end()), c.bytes) << c.what << ": the file was changed";
    }
}

// The same under a dialog: the settings confirmed with OK are not kept over such a file, and the
// run says so when it ends, whether the file holds no block or a block the filter did not take:
// the run used the settings confirmed (it used to say "the filter's own").
TEST(Qorva62Cli, SettingsConfirmedOverKeptSettingsThatCannotBeUsedAreSaidNotKept) {
    std::string dir = fhost_test::TempDir("q62dlgbadparams"), error;
    const std::string module = Quote(BinPath("QORVA62.8bf")), photo = Quote(DataPath("photo.png"));
    Image mask = EllipseMask(128, 96);
    ASSERT_TRUE(SaveImageFile(dir + "\\sel.png", mask, error)) << error;
    const std::string withMask = " --mask " + Quote(dir + "\\sel.png");
    // Glass's block (index 0) from a first run, put where Vardane's (index 1) is kept.
    auto r = RunProcess(Fhost("run " + module + " --filter Glass --in " + photo + withMask + " --out " +
                              Quote(dir + "\\glass.png")));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::vector<unsigned char> glass = FileBytes(dir + "\\fhost-QORVA62-0.params");
    ASSERT_GE(glass.size(), 8u);
    const std::string vardaneParams = dir + "\\fhost-QORVA62-1.params";
    struct Case {
        const char* what;
        std::string bytes, says;
    };
    for (const Case& c :
         {Case{"three bytes", "abc", "the settings of this run are not kept: " + vardaneParams},
          Case{"Glass's block", std::string(glass.begin(), glass.end()),
               "fhost: the settings kept in " + vardaneParams + " could not be used (damaged, or another filter's): the "
               "run used the settings confirmed in the dialog, which are not kept, and the file is left as it is"}}) {
        ASSERT_TRUE(WriteText(vardaneParams, c.bytes));
        bool pressed = false;
        r = RunProcess(Fhost("run " + module + " --filter Vardane --in " + photo + withMask + " --out " +
                             Quote(dir + "\\v.png") + " --dialog"),
                       [&pressed](unsigned long pid) {
                           HWND dialog = FindWindowA("#32770", "Vardane");
                           DWORD owner = 0;
                           if (dialog) GetWindowThreadProcessId(dialog, &owner);
                           if (!pressed && dialog && owner == pid && IsWindowVisible(dialog)) {
                               PostMessageA(dialog, WM_COMMAND, IDOK, 0);
                               pressed = true;
                           }
                           return true;
                       });
        EXPECT_TRUE(pressed) << c.what << ": no dialog\n" << r.output;
        EXPECT_EQ(r.exitCode, 0) << c.what << "\n" << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.what << "\n" << r.output;
        EXPECT_EQ(r.output.find("the run used the filter's own"), std::string::npos) << c.what << "\n" << r.output;
        EXPECT_EQ(r.output.find("the run uses the filter's own"), std::string::npos) << c.what << "\n" << r.output;
        const std::vector<unsigned char> after = FileBytes(vardaneParams);
        EXPECT_EQ(std::string(after.begin(), after.end()), c.bytes) << c.what << ": the file was changed";
    }
}

// Pigmora says why it cannot paint and answers an error: its current style is unknown, or the
// style's brush file is missing.
TEST(Qorva62Cli, PigmoraSaysWhyItCannotPaint) {
    std::string dir = fhost_test::TempDir("q62pigfail"), error;
    const std::string module = Quote(BinPath("QORVA62.8bf")), photo = Quote(DataPath("photo.png"));
    const std::string ini = HostFolder() + "pigmora.ini";
    WritePrivateProfileStringA("Broken", "BrushName", "missing-brush.bmp", ini.c_str());
    WritePrivateProfileStringA("Broken", "BrushParms", "345,50,7,50,50", ini.c_str());
    WritePrivateProfileStringA("Broken", "SizeParms", "1142,60,60,10", ini.c_str());
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, ini.c_str());
    struct Case {
        const char* style;
        std::string says;
    };
    int n = 0;
    for (const Case& c : {Case{"NoSuchStyle", "fhost: the filter says: Pigmora cannot paint with the style \"NoSuchStyle\""},
                          Case{"Broken", "fhost: the filter says: Error opening the brush file "}}) {
        CurrentStyle current(c.style);
        const std::string out = dir + "\\p" + std::to_string(n++) + ".png";
        auto r = RunProcess(Fhost("run " + module + " --filter Pigmora --in " + photo + " --out " + Quote(out)));
        EXPECT_EQ(r.exitCode, 1) << c.style << "\n" << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.style << "\n" << r.output;
        EXPECT_NE(r.output.find("the filter's message above says why"), std::string::npos) << r.output;
        EXPECT_EQ(GetFileAttributesA(out.c_str()), INVALID_FILE_ATTRIBUTES) << c.style;
    }
    WritePrivateProfileStringA("Broken", nullptr, nullptr, ini.c_str());
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, ini.c_str());
}

// Ornavel's kept settings naming a source file that cannot serve (not there, no BMP, too large):
// the run says why about that file, answers that it told the user, writes no picture and leaves
// the kept settings as they were; once the file is there and good, the same settings tile from it.
TEST(Qorva62Cli, OrnavelRefusesASourceFileItCannotRead) {
    std::string dir = fhost_test::TempDir("q62ornsource"), error;
    const std::string module = Quote(BinPath("QORVA62.8bf")), photo = Quote(DataPath("photo.png"));
    auto r = RunProcess(Fhost("run " + module + " --filter Ornavel --in " + photo + " --out " + Quote(dir + "\\first.png")));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string params = dir + "\\fhost-QORVA62-3.params";
    const std::vector<unsigned char> first = FileBytes(params);
    ASSERT_GE(first.size(), sizeof(OrnavelParams));
    const std::string source = dir + "\\source.bmp", damaged = dir + "\\damaged.bmp", wide = dir + "\\wide.bmp";
    ASSERT_TRUE(WriteText(damaged, std::string(300, 'Z')));
    // A 40000 x 20 picture declared over a few rows.
    std::string header(54, '\0');
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) header[at + i] = char(v >> (8 * i));
    };
    header[0] = 'B', header[1] = 'M';
    put32(10, 54);
    put32(14, 40);
    put32(18, 40000);
    put32(22, 20);
    header[26] = 1, header[28] = 24;
    ASSERT_TRUE(WriteText(wide, header + std::string(4096, '\x10')));
    struct Case {
        std::string path, says;
    };
    const Case cases[] = {
        {source, "Error opening file " + source + "."},
        {damaged, damaged + " is not a valid source file."},
        {wide, wide + " is too large to be read as a source file."},
    };
    const std::string out = dir + "\\o.png";
    for (const Case& c : cases) {
        std::vector<unsigned char> kept = first;
        OrnavelParams b;
        std::memcpy(&b, kept.data(), sizeof b);
        b.sourceKind = kOrnavelSourceFile;
        std::memset(b.sourcePath, 0, sizeof b.sourcePath);
        std::snprintf(b.sourcePath, sizeof b.sourcePath, "%s", c.path.c_str());
        b.sourceArea = OrnavelRect{0, 0, 60, 60};
        std::memcpy(kept.data(), &b, sizeof b);
        ASSERT_TRUE(WriteText(params, std::string(kept.begin(), kept.end())));
        r = RunProcess(Fhost("run " + module + " --filter Ornavel --in " + photo + " --out " + Quote(out)));
        EXPECT_EQ(r.exitCode, 1) << c.path << "\n" << r.output;
        EXPECT_NE(r.output.find("fhost: the filter says: " + c.says), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("the filter's message above says why"), std::string::npos) << r.output;
        EXPECT_EQ(GetFileAttributesA(out.c_str()), INVALID_FILE_ATTRIBUTES) << c.path;
        EXPECT_TRUE(FileBytes(params) == kept) << c.path << ": the kept settings were changed";
        // The file named first, made good: the same settings tile from it.
        if (c.path == source) {
            Image picture;
            ASSERT_TRUE(LoadImageFile(DataPath("photo.png"), Mode::RGB, picture, error)) << error;
            ASSERT_TRUE(WriteBmp(source, picture, 10, 20, 60, 60));
            r = RunProcess(Fhost("run " + module + " --filter Ornavel --in " + photo + " --out " + Quote(out)));
            EXPECT_EQ(r.exitCode, 0) << r.output;
            EXPECT_EQ(r.output.find("the filter says"), std::string::npos) << r.output;
            Image tiled, before;
            ASSERT_TRUE(LoadImageFile(out, Mode::RGB, tiled, error)) << error;
            ASSERT_TRUE(LoadImageFile(dir + "\\first.png", Mode::RGB, before, error)) << error;
            EXPECT_FALSE(tiled.pixels == before.pixels) << "the file made no difference";
            OrnavelParams after;
            const std::vector<unsigned char> now = FileBytes(params);
            ASSERT_GE(now.size(), sizeof after);
            std::memcpy(&after, now.data(), sizeof after);
            EXPECT_EQ(after.sourceKind, uint32_t(kOrnavelSourceFile));
            DeleteFileA(out.c_str());
        }
    }
}

// Ornavel's kept settings with a value outside its range (a blend mode, an opacity, a feather
// percent, a source kind none of the dialog's choices gives, area, offset or shear fractions out
// of reach, an area of no height or width) are refused as damaged: the run says so, answers that
// it told the user, writes no picture and leaves the kept settings as they were, byte for byte. (An unknown blend mode used to
// leave the picture as it was with exit status 0, source kind 7 was taken for the image, opacity 0
// ran at 1 and was written back so, area fractions of 1e9 tiled from another place, an offset
// fraction of 1e300 was run and written back as 0, and an area of no height gave a striped tile.)
TEST(Qorva62Cli, OrnavelRefusesKeptValuesOutOfTheirRanges) {
    std::string dir = fhost_test::TempDir("q62ornranges"), error;
    const std::string module = Quote(BinPath("QORVA62.8bf")), photo = Quote(DataPath("photo.png"));
    auto r = RunProcess(Fhost("run " + module + " --filter Ornavel --in " + photo + " --out " + Quote(dir + "\\first.png")));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string params = dir + "\\fhost-QORVA62-3.params";
    const std::vector<unsigned char> first = FileBytes(params);
    ASSERT_GE(first.size(), sizeof(OrnavelParams));
    struct Case {
        const char* what;
        void (*damage)(OrnavelParams&);
    };
    const Case cases[] = {
        {"blend mode 10", [](OrnavelParams& b) { b.blendMode = 10; }},
        {"blend mode 0", [](OrnavelParams& b) { b.blendMode = 0; }},
        {"source kind 7", [](OrnavelParams& b) { b.sourceKind = 7; }},
        {"opacity 0", [](OrnavelParams& b) { b.opacity = 0; }},
        {"opacity 250", [](OrnavelParams& b) { b.opacity = 250; }},
        {"feather percent 150", [](OrnavelParams& b) { b.featherPercent = 150; }},
        {"area fractions of 1e9", [](OrnavelParams& b) { b.areaFractions[2] = b.areaFractions[3] = 1e9; }},
        {"an offset fraction of 1e300", [](OrnavelParams& b) { b.offsetFractions[0] = 1e300; }},
        {"a shear fraction of -1e9", [](OrnavelParams& b) { b.symmetryType = 1, b.areaFractions[4] = -1e9; }},
        {"a kept area of no height", [](OrnavelParams& b) { b.areaFractions[2] = b.areaFractions[0]; }},
        {"a kept area of no width", [](OrnavelParams& b) { b.areaFractions[1] = b.areaFractions[3]; }},
    };
    const std::string out = dir + "\\o.png";
    for (const Case& c : cases) {
        std::vector<unsigned char> kept = first;
        OrnavelParams b;
        std::memcpy(&b, kept.data(), sizeof b);
        c.damage(b);
        std::memcpy(kept.data(), &b, sizeof b);
        ASSERT_TRUE(WriteText(params, std::string(kept.begin(), kept.end())));
        r = RunProcess(Fhost("run " + module + " --filter Ornavel --in " + photo + " --out " + Quote(out)));
        EXPECT_EQ(r.exitCode, 1) << c.what << "\n" << r.output;
        EXPECT_NE(r.output.find("fhost: the filter says: The stored Ornavel settings are damaged and cannot be used."),
                  std::string::npos)
            << c.what << "\n" << r.output;
        EXPECT_NE(r.output.find("the filter's message above says why"), std::string::npos) << r.output;
        EXPECT_EQ(GetFileAttributesA(out.c_str()), INVALID_FILE_ATTRIBUTES) << c.what;
        EXPECT_TRUE(FileBytes(params) == kept) << c.what << ": the kept settings were changed";
        DeleteFileA(out.c_str());
    }
}

// Glass's and Vardane's kept settings with a value outside the range their dialogs offer are
// refused as damaged the same way (they used to be held to their ranges with no word, so that a
// smoothness of 32767 ran as 10); the ends of the ranges run and leave the file as it was; the
// settings confirmed in the dialog replace damaged ones.
TEST(Qorva62Cli, GlassAndVardaneRefuseKeptValuesOutOfTheirRanges) {
    std::string dir = fhost_test::TempDir("q62bevelranges"), error;
    const std::string module = Quote(BinPath("QORVA62.8bf")), photo = Quote(DataPath("photo.png"));
    Image mask = EllipseMask(128, 96);
    ASSERT_TRUE(SaveImageFile(dir + "\\sel.png", mask, error)) << error;
    const std::string out = dir + "\\o.png";
    struct Case {
        const char* filter;
        const char* what;
        int16_t BevelParams::*field;
        int16_t value;
        bool runs;
    };
    const Case cases[] = {
        {"Vardane", "smoothness 32767", &BevelParams::smoothness, 32767, false},
        {"Glass", "width -5", &BevelParams::width, -5, false},
        {"Glass", "angle 5000", &BevelParams::angle, 5000, false},
        {"Vardane", "height 201", &BevelParams::height, 201, false},
        {"Glass", "colour 3", &BevelParams::colour, 3, false},
        {"Vardane", "smoothness 10", &BevelParams::smoothness, 10, true},
        {"Glass", "angle 90", &BevelParams::angle, 90, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.filter) + ", " + c.what);
        const std::string args = "run " + module + " --filter " + c.filter + " --in " + photo + " --mask " +
                                 Quote(dir + "\\sel.png") + " --out " + Quote(out);
        const std::string params = dir + (std::string(c.filter) == "Glass" ? "\\fhost-QORVA62-0.params"
                                                                          : "\\fhost-QORVA62-1.params");
        auto r = RunProcess(Fhost(args + " --fresh"));
        ASSERT_EQ(r.exitCode, 0) << r.output;
        std::vector<unsigned char> kept = FileBytes(params);
        ASSERT_EQ(kept.size(), sizeof(BevelParams));
        BevelParams b;
        std::memcpy(&b, kept.data(), sizeof b);
        b.*c.field = c.value;
        std::memcpy(kept.data(), &b, sizeof b);
        ASSERT_TRUE(WriteText(params, std::string(kept.begin(), kept.end())));
        DeleteFileA(out.c_str());
        r = RunProcess(Fhost(args));
        if (c.runs) {
            EXPECT_EQ(r.exitCode, 0) << r.output;
            EXPECT_EQ(r.output.find("damaged"), std::string::npos) << r.output;
            EXPECT_NE(GetFileAttributesA(out.c_str()), INVALID_FILE_ATTRIBUTES);
        } else {
            EXPECT_EQ(r.exitCode, 1) << r.output;
            EXPECT_NE(r.output.find(std::string("fhost: the filter says: The stored ") + c.filter +
                                    " settings are damaged and cannot be used."),
                      std::string::npos)
                << r.output;
            EXPECT_NE(r.output.find("the filter's message above says why"), std::string::npos) << r.output;
            EXPECT_EQ(GetFileAttributesA(out.c_str()), INVALID_FILE_ATTRIBUTES);
        }
        EXPECT_TRUE(FileBytes(params) == kept) << "the kept settings were changed";
    }
    // The way out the words name: the dialog opens on the filter's styles, and the settings
    // confirmed there replace the damaged ones (here Glass's colour 3).
    const std::string params = dir + "\\fhost-QORVA62-0.params";
    std::vector<unsigned char> damaged = FileBytes(params);
    BevelParams b;
    ASSERT_EQ(damaged.size(), sizeof b);
    std::memcpy(&b, damaged.data(), sizeof b);
    b.colour = 3;
    std::memcpy(damaged.data(), &b, sizeof b);
    ASSERT_TRUE(WriteText(params, std::string(damaged.begin(), damaged.end())));
    const std::string args = "run " + module + " --filter Glass --in " + photo + " --mask " + Quote(dir + "\\sel.png") +
                             " --out " + Quote(out);
    EXPECT_EQ(RunWithDialog(args + " --dialog", "Glass", [](HWND d) { PostMessageA(d, WM_COMMAND, IDOK, 0); }), 0);
    const std::vector<unsigned char> confirmed = FileBytes(params);
    ASSERT_EQ(confirmed.size(), sizeof b);
    std::memcpy(&b, confirmed.data(), sizeof b);
    EXPECT_GE(b.colour, 0);
    EXPECT_LE(b.colour, 2);
    auto r = RunProcess(Fhost(args));
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

// QORVA62 under another file name is, to fhost, a module of another maker: it plays no maker's
// host for it. Each filter then says in a box that it runs only in the paint program it was made
// for (before anything else a run could find wrong), answers that it told the user, and writes
// nothing; fhost adds on the terminal that --maker-host runs it, and so it does.
TEST(Qorva62Cli, InAnotherHostEachFilterSaysWhyItCannotRun) {
    std::string dir = fhost_test::TempDir("q62renamed"), error;
    const std::string renamed = dir + "\\Renamed62.8bf";
    ASSERT_TRUE(CopyFileA(BinPath("QORVA62.8bf").c_str(), renamed.c_str(), FALSE));
    Image mask = EllipseMask(128, 96);
    ASSERT_TRUE(SaveImageFile(dir + "\\sel.png", mask, error)) << error;
    const std::string photo = Quote(DataPath("photo.png")), out = dir + "\\o.png";
    for (const char* filter : {"Glass", "Vardane", "Pigmora", "Ornavel"}) {
        for (const char* dialog : {"", " --dialog"}) {
            SCOPED_TRACE(std::string(filter) + dialog);
            std::string text;
            const DWORD start = GetTickCount();
            auto r = RunProcess(Fhost("run " + Quote(renamed) + " --filter " + filter + " --in " + photo + " --mask " +
                                      Quote(dir + "\\sel.png") + " --out " + Quote(out) + dialog),
                                [&text, start](unsigned long pid) {
                                    for (const Shown& s : VisibleWindowsOf(pid))
                                        if (s.caption == "Error") {
                                            text = s.text;
                                            PostMessageA(s.window, WM_COMMAND, IDOK, 0);
                                        }
                                    return GetTickCount() - start < 60000;
                                });
            EXPECT_EQ(r.exitCode, 1) << r.output;
            EXPECT_EQ(text, std::string(filter) +
                                " runs only in the paint program the QORVA62 filters were made for, which hands "
                                "them the picture and the display they work on. This program is another host, so " +
                                filter + " cannot run here.");
            EXPECT_NE(r.output.find("fhost: add --maker-host to run it"), std::string::npos) << r.output;
            EXPECT_EQ(GetFileAttributesA(out.c_str()), INVALID_FILE_ATTRIBUTES);
        }
    }
    // With --maker-host the renamed module runs as QORVA62.8bf does.
    auto r = RunProcess(Fhost("run " + Quote(renamed) + " --maker-host --filter Ornavel --in " + photo + " --out " +
                              Quote(out)));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(GetFileAttributesA(out.c_str()), INVALID_FILE_ATTRIBUTES);
}

// Ornavel on an area under 50 x 50 pixels, its dialog confirmed: the box says how large an area it
// needs, and fhost that the filter stopped (its own code, the message being the filter's), not
// that the dialog was cancelled; the dialog cancelled says so.
TEST(Qorva62Cli, OrnavelOnAnAreaTooSmallIsARefusalNotACancel) {
    std::string dir = fhost_test::TempDir("q62ornsmall");
    const std::string out = dir + "\\o.png";
    for (const int answer : {IDOK, IDCANCEL}) {
        SCOPED_TRACE(answer == IDOK ? "OK" : "Cancel");
        std::vector<std::string> boxes;
        bool answered = false;
        const DWORD start = GetTickCount();
        auto r = RunProcess(Fhost("run " + Quote(BinPath("QORVA62.8bf")) + " --filter Ornavel --dialog --size 120x40 "
                                  "--fresh --out " + Quote(out)),
                            [&](unsigned long pid) {
                                for (const Shown& s : VisibleWindowsOf(pid)) {
                                    if (s.caption == "Ornavel" && !answered) {
                                        PostMessageA(s.window, WM_COMMAND, WPARAM(answer), 0);
                                        answered = true;
                                    } else if (s.caption == "Ornavel - Error") {
                                        boxes.push_back(s.text);
                                        PostMessageA(s.window, WM_COMMAND, IDOK, 0);
                                    }
                                }
                                return GetTickCount() - start < 60000;
                            });
        EXPECT_TRUE(answered) << "no dialog\n" << r.output;
        EXPECT_EQ(r.exitCode, 1) << r.output;
        if (answer == IDOK) {
            ASSERT_FALSE(boxes.empty()) << r.output;
            EXPECT_EQ(boxes[0], "The filter area is 120 x 40 pixels: Ornavel needs an area of at least 50 x 50 pixels "
                                "to tile. Select a larger area.");
            EXPECT_NE(r.output.find("fhost: the filter stopped: stopped (9993)"), std::string::npos) << r.output;
            EXPECT_EQ(r.output.find("cancelled"), std::string::npos) << r.output;
        } else {
            EXPECT_TRUE(boxes.empty()) << boxes[0];
            EXPECT_NE(r.output.find("cancelled in the filter's dialog"), std::string::npos) << r.output;
        }
        EXPECT_EQ(GetFileAttributesA(out.c_str()), INVALID_FILE_ATTRIBUTES);
    }
}
