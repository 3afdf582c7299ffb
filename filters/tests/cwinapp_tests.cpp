// The module object's start and stop: what the load starts, what starts before the first dialog,
// what each step leaves registered, and how a failed start takes back what it had started.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "colour/clrcontext.h"
#include "colour/clrui.h"
#include "controls/config.h"
#include "controls/ctlinit.h"
#include "controls/dropgrid.h"
#include "controls/gridpick.h"
#include "controls/imageview.h"
#include "filters/cwinapp.h"
#include "filters/driver.h"
#include "gfx/core/gfxglobals.h"
#include "test_env.h"

namespace {

HINSTANCE Self() { return GetModuleHandleA(nullptr); }

bool Registered(const char* name) {
    WNDCLASSA wc;
    return GetClassInfoA(Self(), name, &wc) != 0;
}

LRESULT CALLBACK Squatter(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

void Squat(const char* name) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = Squatter;
    wc.hInstance = Self();
    wc.lpszClassName = name;
    ASSERT_NE(RegisterClassA(&wc), 0);
}

struct App : ::testing::Test {
    void SetUp() override {
        AfxGetModuleState()->m_hCurrentInstanceHandle = Self();
        ShownBoxes().clear();
        base = ControlsUseCount();
    }
    int base = 0;
};

const char* const kWindowClasses[] = {"VLR60_ColorCtrl", "VLR60_PALCLASS", "VLR60_OnscreenPalette",
                                       MRUCONTROL_CLASS_NAME, GRIDPICKER_CLASS_NAME, kImageViewClass};

int EngineUsers() { return GfxGlobalsGet()->engineRefCount; }

DWORD WINAPI StartFromThread(void*) { return QorvaStartWindows() ? 1 : 0; }

// The module object loaded, and unloaded at the end of the scope unless the test did it.
struct Loaded {
    Loaded() { started = app.InitInstance() != FALSE; }
    ~Loaded() { Unload(); }
    void Unload() {
        if (started) app.ExitInstance();
        started = false;
    }
    CQorvaApp app;
    bool started = false;
};

// The load starts what a run without a dialog uses, none of it a window; the window system's part
// starts once, before the first dialog, from whichever thread asks first; the unload stops both.
TEST_F(App, StartsAtLoadWhatNeedsNoWindowAndTheRestOnceBeforeTheFirstDialog) {
    const int engine = EngineUsers();
    for (int round = 0; round < 2; ++round) {
        Loaded loaded;
        ASSERT_TRUE(loaded.started) << round;
        EXPECT_TRUE(ShownBoxes().empty());
        EXPECT_EQ(g_filterModule.instance, Self());
        EXPECT_STREQ(loaded.app.HelpFilePath(), "");
        EXPECT_STREQ(g_filterModule.helpPath, "");
        // The colour context and the engine, no display object, no class, no controls library.
        ColourContext* context = g_filterModule.colourContext;
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(context->display, nullptr);
        EXPECT_EQ(EngineUsers(), engine + 1);
        EXPECT_EQ(ControlsUseCount(), base);
        EXPECT_EQ(ColorUiUseCount(), 0);
        EXPECT_FALSE(QorvaWindowsStarted());
        for (const char* name : kWindowClasses) EXPECT_FALSE(Registered(name)) << name;

        // Dialogs on several threads at once: one start.
        std::vector<HANDLE> threads;
        for (int i = 0; i < 4; ++i)
            threads.push_back(CreateThread(nullptr, 0, StartFromThread, nullptr, 0, nullptr));
        for (HANDLE t : threads) {
            ASSERT_EQ(WaitForSingleObject(t, 30000), WAIT_OBJECT_0);
            DWORD started = 0;
            GetExitCodeThread(t, &started);
            EXPECT_EQ(started, 1u);
            CloseHandle(t);
        }
        ASSERT_TRUE(QorvaStartWindows()) << round;
        EXPECT_TRUE(QorvaWindowsStarted());
        EXPECT_TRUE(ShownBoxes().empty());
        // The module's own start of the controls library and the colour UI's.
        EXPECT_EQ(ControlsUseCount(), base + 2);
        EXPECT_EQ(ColorUiUseCount(), 1);
        EXPECT_EQ(EngineUsers(), engine + 2);
        EXPECT_EQ(g_filterModule.colourContext, context);
        EXPECT_NE(context->display, nullptr);
        EXPECT_NE(context->paintAreaImage, nullptr);
        for (const char* name : kWindowClasses) EXPECT_TRUE(Registered(name)) << name;

        loaded.Unload();
        EXPECT_FALSE(QorvaWindowsStarted());
        EXPECT_EQ(g_filterModule.colourContext, nullptr);
        EXPECT_EQ(ControlsUseCount(), base);
        EXPECT_EQ(ColorUiUseCount(), 0);
        EXPECT_EQ(EngineUsers(), engine);
        // Nothing stays registered that a second load would trip over.
        for (const char* name : kWindowClasses) EXPECT_FALSE(Registered(name)) << name << ", round " << round;
    }
    // A load without a dialog stops what it started.
    {
        Loaded loaded;
        EXPECT_TRUE(loaded.started);
    }
    EXPECT_EQ(EngineUsers(), engine);
    EXPECT_EQ(ControlsUseCount(), base);
    EXPECT_EQ(g_filterModule.colourContext, nullptr);
    // Without the module object (the driver's tests) there is nothing of its own to start.
    EXPECT_TRUE(QorvaStartWindows());
    EXPECT_EQ(ControlsUseCount(), base);
    EXPECT_FALSE(Registered(MRUCONTROL_CLASS_NAME));
}

TEST_F(App, AFailedStartTakesBackWhatItStartedAndTheNextDialogTriesAgain) {
    struct Case {
        const char* squatted;
        const char* caption;
    };
    const Case cases[] = {
        {MRUCONTROL_CLASS_NAME, "Quendal  Condition #5000-CWINAPP-0187"},
        {GRIDPICKER_CLASS_NAME, "Quendal  Condition #5000-CWINAPP-0193"},
        {"VLR60_ColorCtrl", "Quendal  Condition #5000-CWINAPP-0199"},
    };
    for (const Case& c : cases) {
        ShownBoxes().clear();
        Loaded loaded;
        ASSERT_TRUE(loaded.started) << c.squatted;
        Squat(c.squatted);
        EXPECT_FALSE(QorvaStartWindows()) << c.squatted;
        ASSERT_EQ(ShownBoxes().size(), 1u) << c.squatted;
        EXPECT_EQ(ShownBoxes()[0].caption, c.caption);
        EXPECT_FALSE(QorvaWindowsStarted());
        EXPECT_EQ(ControlsUseCount(), base) << c.squatted;
        EXPECT_EQ(ColorUiUseCount(), 0) << c.squatted;
        UnregisterClassA(c.squatted, Self());
        for (const char* name : kWindowClasses) EXPECT_FALSE(Registered(name)) << name << " after " << c.squatted;
        ASSERT_TRUE(QorvaStartWindows()) << c.squatted;
        EXPECT_EQ(ShownBoxes().size(), 1u) << c.squatted;
        EXPECT_EQ(ControlsUseCount(), base + 2) << c.squatted;
        loaded.Unload();
        for (const char* name : kWindowClasses) EXPECT_FALSE(Registered(name)) << name << " after " << c.squatted;
    }
}

// Without the suite configuration the module does not start, and says nothing of its own.
TEST_F(App, NoConfigurationNoStart) {
    ConfigClose();
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    static std::string folder;
    folder = std::string(temp) + "q62-noconfig\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    HANDLE marker = CreateFileA((folder + "box.id").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written;
    WriteFile(marker, "Q62Test\\none", 12, &written, nullptr);
    CloseHandle(marker);
    ConfigSetProgramFolderSource([](char* buffer, size_t capacity) -> size_t {
        if (folder.size() + 1 > capacity) return 0;
        memcpy(buffer, folder.c_str(), folder.size() + 1);
        return folder.size();
    });
    CQorvaApp app;
    EXPECT_FALSE(app.InitInstance());
    ASSERT_EQ(ShownBoxes().size(), 1u);  // the configuration reader's warning
    EXPECT_EQ(ShownBoxes()[0].caption, "Quendal");
    EXPECT_EQ(ControlsUseCount(), base);
    EXPECT_EQ(g_filterModule.colourContext, nullptr);
    EXPECT_FALSE(Registered(MRUCONTROL_CLASS_NAME));
    DeleteFileA((folder + "box.id").c_str());
    RemoveDirectoryA(folder.c_str());
    // Back to the test program's own configuration.
    UseTestConfiguration();
    ShownBoxes().clear();
    ASSERT_TRUE(app.InitInstance());
    EXPECT_TRUE(ShownBoxes().empty());
    app.ExitInstance();
}

}  // namespace
