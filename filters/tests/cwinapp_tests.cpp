// The module object's start and stop: what each step leaves registered, and how a failed start
// takes back what it had started.
#include <gtest/gtest.h>

#include <string>

#include "colour/clrcontext.h"
#include "colour/clrui.h"
#include "controls/config.h"
#include "controls/ctlinit.h"
#include "controls/dropgrid.h"
#include "controls/gridpick.h"
#include "controls/imageview.h"
#include "filters/cwinapp.h"
#include "filters/driver.h"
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

TEST_F(App, StartsAndStopsEveryStepAndStartsAgain) {
    for (int round = 0; round < 2; ++round) {
        CQorvaApp app;
        ASSERT_TRUE(app.InitInstance()) << round;
        EXPECT_TRUE(ShownBoxes().empty());
        EXPECT_EQ(g_filterModule.instance, Self());
        // The module's own start of the controls library and the colour UI's.
        EXPECT_EQ(ControlsUseCount(), base + 2);
        EXPECT_EQ(ColorUiUseCount(), 1);
        EXPECT_NE(g_filterModule.colourContext, nullptr);
        EXPECT_TRUE(Registered("VLR60_ColorCtrl"));
        EXPECT_TRUE(Registered("VLR60_OnscreenPalette"));
        EXPECT_TRUE(Registered(MRUCONTROL_CLASS_NAME));
        EXPECT_TRUE(Registered(GRIDPICKER_CLASS_NAME));
        EXPECT_TRUE(Registered(kImageViewClass));
        EXPECT_STREQ(app.HelpFilePath(), "");
        EXPECT_STREQ(g_filterModule.helpPath, "");
        app.ExitInstance();
        EXPECT_EQ(ControlsUseCount(), base);
        EXPECT_EQ(ColorUiUseCount(), 0);
        // Nothing stays registered that a second load would trip over.
        EXPECT_FALSE(Registered("VLR60_ColorCtrl")) << round;
        EXPECT_FALSE(Registered("VLR60_PALCLASS")) << round;
        EXPECT_FALSE(Registered(MRUCONTROL_CLASS_NAME)) << round;
        EXPECT_FALSE(Registered(GRIDPICKER_CLASS_NAME)) << round;
        EXPECT_FALSE(Registered(kImageViewClass)) << round;
    }
}

TEST_F(App, AFailedStartTakesBackWhatItStarted) {
    struct Case {
        const char* squatted;
        const char* caption;
    };
    const Case cases[] = {
        {MRUCONTROL_CLASS_NAME, "Quendal  Condition #5000-CWINAPP-0187"},
        {GRIDPICKER_CLASS_NAME, "Quendal  Condition #5000-CWINAPP-0193"},
    };
    for (const Case& c : cases) {
        ShownBoxes().clear();
        Squat(c.squatted);
        CQorvaApp app;
        EXPECT_FALSE(app.InitInstance()) << c.squatted;
        ASSERT_EQ(ShownBoxes().size(), 1u) << c.squatted;
        EXPECT_EQ(ShownBoxes()[0].caption, c.caption);
        EXPECT_EQ(ControlsUseCount(), base) << c.squatted;
        UnregisterClassA(c.squatted, Self());
        EXPECT_FALSE(Registered(MRUCONTROL_CLASS_NAME)) << c.squatted;
        EXPECT_FALSE(Registered(GRIDPICKER_CLASS_NAME)) << c.squatted;
        EXPECT_FALSE(Registered(kImageViewClass)) << c.squatted;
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
