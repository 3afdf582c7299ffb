// NUX3QX_PX's dialog as a host shows it, run by the host library on this thread while a timer of
// the thread plays the user's part: the preview collects the host's selection in its own colours,
// and Cancel keeps the texture while the last one is remembered and leaves nothing of the run
// behind (the host calls no finish after a cancelled continue). The screenshot is kept beside the
// test program (nx-screens\px-bars.bmp).
#include "foundation/CMemPool.h"
#include "imaging/texture/CTextureProcess.h"
#include "imaging/texture/VxTextureRecord.h"
#include "mx_settings.h"
#include "nx_host_support.h"
#include "test_support.h"
#include "testsupport/screenshot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace nxtest;
using namespace mxtest;

namespace {

std::uint32_t Fcc(const char* s) {
    return std::uint32_t(std::uint8_t(s[0])) << 24 | std::uint32_t(std::uint8_t(s[1])) << 16 |
           std::uint32_t(std::uint8_t(s[2])) << 8 | std::uint8_t(s[3]);
}

// The dialog (640 x 460) and its preview (dialog coordinates).
const int kDialogWidth = 640, kDialogHeight = 460;
const int kPreviewLeft = 380, kPreviewTop = 145;

// The shown dialog of this program, or null.
HWND DialogWindow() {
    HWND w = nullptr;
    while ((w = FindWindowExA(nullptr, w, "NUX 3", nullptr)) != nullptr) {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        RECT r;
        if (pid == GetCurrentProcessId() && IsWindowVisible(w) && GetWindowRect(w, &r) &&
            r.right - r.left == kDialogWidth && r.bottom - r.top == kDialogHeight)
            return w;
    }
    return nullptr;
}

// The framework's windows of this program that exist, shown or not: dialogs and the application
// window.
int FrameworkWindows() {
    int n = 0;
    for (const char* name : {"NUX 3", "CWinAppl"}) {
        HWND w = nullptr;
        while ((w = FindWindowExA(nullptr, w, name, nullptr)) != nullptr) {
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            if (pid == GetCurrentProcessId()) ++n;
        }
    }
    return n;
}

// A step runs once per tick until it answers true; a last step cancels with Escape.
using Step = std::function<bool(HWND dialog)>;
std::vector<Step> gSteps;
std::size_t gNext = 0;
int gTicks = 0;
bool gBusy = false;

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (gBusy) return;
    HWND dialog = DialogWindow();
    if (!dialog) return;
    gBusy = true;
    if (++gTicks > 400) {
        ADD_FAILURE() << "step " << gNext << " did not end";
        gNext = gSteps.size();
        PostMessageA(dialog, WM_KEYDOWN, VK_ESCAPE, 0);
    } else if (gNext < gSteps.size() && gSteps[gNext](dialog)) {
        ++gNext;
    }
    gBusy = false;
}

fhost::RunResult RunWithSteps(fhost::PluginModule& module, fhost::FilterInfo& filter, fhost::Image& image,
                              std::vector<Step> steps) {
    steps.push_back([](HWND dialog) {
        PostMessageA(dialog, WM_KEYDOWN, VK_ESCAPE, 0);
        return true;
    });
    gSteps = std::move(steps);
    gNext = 0;
    gTicks = 0;
    fhost::RunOptions options;
    options.showDialog = true;
    const UINT_PTR timer = SetTimer(nullptr, 0, 30, Tick);
    const fhost::RunResult r = fhost::RunFilter(module, filter, image, options);
    KillTimer(nullptr, timer);
    EXPECT_EQ(gNext, gSteps.size()) << "steps left when the dialog closed";
    return r;
}

// Waits `ticks` ticks (the preview renders in the heartbeat meanwhile).
Step Wait(int ticks) {
    auto left = std::make_shared<int>(ticks);
    return [left](HWND) { return --*left <= 0; };
}

Step Shoot(Shot& into) {
    return [&into](HWND dialog) {
        GdiFlush();
        into = Screenshot(dialog);
        return true;
    };
}

// A texture record of the process's defaults with the given mix.
std::vector<std::uint8_t> TextureWithMix(long mix) {
    Pools pools;
    CTexture::InitTables();
    std::vector<std::uint8_t> bytes;
    {
        CTextureProcess p;
        p.SetParameter(static_cast<long>(Fcc("comp")), 0, mix, 0, 0);
        p.PrepareTexture();
        CMemBlock block(vxtex::kRecordBlockBytes, CMemPool::Data());
        EXPECT_TRUE(p.ExchangeDiskParams(block, 0));
        bytes.assign(reinterpret_cast<const std::uint8_t*>(block.Get()),
                     reinterpret_cast<const std::uint8_t*>(block.Get()) + block.Size());
    }
    CTexture::DisposeTables();
    return bytes;
}

bool Stored(const std::string& folder, const char* type, std::int32_t id) {
    std::vector<std::uint8_t> bytes;
    return ReadItem(folder, Fcc(type), id, bytes);
}

}  // namespace

// A host image of three upright bars, red, green and blue: with a texture mixed all the way back
// to the image (mix 255), the preview shows the selection as it was collected, fitted into its
// 144 pixels (144 x 96, rows 24 to 120), each bar in its own colour.
TEST(PxDialogHost, ThePreviewShowsTheSelectionInItsOwnColours) {
    ModuleFolder folder("pxdlgcolours");
    std::string error;
    ASSERT_TRUE(WriteItems(folder.dir, {Item{Fcc("Txtr"), 0, TextureWithMix(255)}}, error)) << error;
    fhost::Image bars;
    ASSERT_TRUE(fhost::MakeImage(300, 200, fhost::Mode::RGB, bars));
    for (int y = 0; y < bars.height; ++y)
        for (int x = 0; x < bars.width; ++x) bars.row(y)[x * 3 + x / 100] = 255;

    Shot shot;
    {
        LoadedModule px(folder, "NUX3QX_PX.8bf");
        ASSERT_TRUE(px.module);
        fhost::Image image = bars;
        const fhost::RunResult r = RunWithSteps(*px.module, px.Filter(), image, {Wait(40), Shoot(shot)});
        EXPECT_EQ(1, r.result) << "cancelled";
    }
    Keep(shot, "px-bars", "nx-screens");
    ASSERT_EQ(kDialogWidth, shot.width);
    ASSERT_EQ(kDialogHeight, shot.height);
    const std::uint32_t want[3] = {0xFF0000, 0x00FF00, 0x0000FF};
    for (int bar = 0; bar < 3; ++bar)
        for (int y : {kPreviewTop + 30, kPreviewTop + 72, kPreviewTop + 114})
            for (int x = kPreviewLeft + bar * 48 + 8; x < kPreviewLeft + bar * 48 + 40; x += 8) {
                const std::uint32_t got = shot.At(x, y);
                for (int shift : {16, 8, 0})
                    EXPECT_LE(std::abs(int((got >> shift) & 0xFF) - int((want[bar] >> shift) & 0xFF)), 2)
                        << "bar " << bar << " at (" << x - kPreviewLeft << ", " << y - kPreviewTop << "): " << std::hex
                        << got;
            }
}

// Cancel with the last texture remembered (preference long 29, set by default) stores the texture
// and the thumbnails; with the preference cleared it stores nothing. Either way the dialog and
// the framework's application are gone when the cancelled continue returns, though the host
// calls no finish after it, and the next run starts afresh.
TEST(PxDialogHost, CancelKeepsTheTextureWhileRememberedAndLeavesNothingBehind) {
    for (bool remember : {true, false}) {
        SCOPED_TRACE(remember ? "remembered" : "not remembered");
        ModuleFolder folder(remember ? "pxdlgkeep" : "pxdlgforget");
        LoadedModule px(folder, "NUX3QX_PX.8bf");
        ASSERT_TRUE(px.module);
        const fhost::Image input = fhost::GenerateSample(120, 80, fhost::Mode::RGB);
        {
            // A run without the dialog makes the framework's preferences.
            fhost::Image image = input;
            ASSERT_EQ(0, fhost::RunFilter(*px.module, px.Filter(), image, fhost::RunOptions()).result);
        }
        std::string error;
        ASSERT_TRUE(SetPreference(folder.dir, 29, remember, error)) << error;
        ASSERT_FALSE(Stored(folder.dir, "Txtr", 0));
        for (int run = 0; run < 2; ++run) {
            fhost::Image image = input;
            const fhost::RunResult r = RunWithSteps(*px.module, px.Filter(), image, {Wait(5)});
            EXPECT_EQ(1, r.result) << run;
            EXPECT_EQ(0, FrameworkWindows()) << run;
            EXPECT_TRUE(image.pixels == input.pixels) << run;
        }
        EXPECT_EQ(remember, Stored(folder.dir, "Txtr", 0));
        EXPECT_EQ(remember, Stored(folder.dir, "Txtr", static_cast<std::int32_t>(Fcc("tx07"))));
    }
}
