/*
 * Checks that AfxDllMain starts the module's application when the process attaches and stops it
 * when the process detaches, and that CWinApp keeps its own copy of the help path.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/mfc/mfcapp.h"

namespace {

// An application that logs its start and stop and starts as told.
class LoggingApp : public CWinApp {
public:
    LoggingApp(std::vector<std::string>* log, BOOL starts) : CWinApp("Logging"), log_(log), starts_(starts) {}
    BOOL InitInstance() override {
        log_->push_back("init");
        // The attach result follows this value, which is how each case picks between a successful
        // and a failed start.
        return starts_;
    }
    int ExitInstance() override {
        log_->push_back("exit");
        return CWinApp::ExitInstance();
    }

private:
    std::vector<std::string>* log_;
    BOOL starts_;
};

TEST(MfcApp, DllMainStartsAndStopsTheModulesApplication) {
    struct Case {
        const char* what;
        BOOL starts;
        BOOL attachResult;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"a start that succeeds is stopped at detach", TRUE, TRUE, {"init", "exit"}},
        {"a failed start fails the load and is not stopped again", FALSE, FALSE, {"init"}},
    };
    HINSTANCE instance = GetModuleHandleA(nullptr);
    for (const Case& c : cases) {
        std::vector<std::string> log;
        LoggingApp app(&log, c.starts);
        // Constructing the application registers it, and the check after the loop shows that
        // destroying it clears the registration.
        EXPECT_EQ(AfxGetApp(), &app) << c.what;
        EXPECT_EQ(AfxDllMain(instance, DLL_PROCESS_ATTACH), c.attachResult) << c.what;
        EXPECT_EQ(AfxGetInstanceHandle(), instance) << c.what;
        EXPECT_EQ(AfxGetResourceHandle(), instance) << c.what;
        EXPECT_EQ(app.m_hInstance, instance) << c.what;
        EXPECT_EQ(AfxDllMain(instance, DLL_THREAD_ATTACH), TRUE) << c.what;
        // After a failed start the detach still answers TRUE, but the log stays {"init"}, because
        // ExitInstance is not called.
        EXPECT_EQ(AfxDllMain(instance, DLL_PROCESS_DETACH), TRUE) << c.what;
        EXPECT_EQ(log, c.log) << c.what;
    }
    EXPECT_EQ(AfxGetApp(), nullptr);  // the applications are gone
}

TEST(MfcApp, KeepsItsOwnCopyOfTheHelpPath) {
    CWinApp app;
    EXPECT_STREQ(app.HelpFilePath(), "");
    char path[] = "C:\\Host\\HELP.HLP";
    app.SetHelpFilePath(path);
    // Changing the caller's buffer after the call leaves the stored path alone, which shows a copy
    // was taken.
    path[0] = 'X';
    EXPECT_STREQ(app.HelpFilePath(), "C:\\Host\\HELP.HLP");
    app.SetHelpFilePath(nullptr);
    EXPECT_STREQ(app.HelpFilePath(), "");
}

}  // namespace
