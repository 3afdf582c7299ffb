/*
 * Sets up the global environment for the dialog tests. It initialises the memory pool, loads and
 * registers the resource module, initialises the menu, bitmap and popup classes against the hub
 * module, creates a visible 200 x 200 parent popup window and a spool environment, and installs
 * the input seams. TearDown releases all of this in reverse order, ending with the pool. The
 * accessors expose the parent window and spool environment, and read the screen size from system
 * metrics.
 */
#include "dialog_fixture.h"

#include <gtest/gtest.h>

#include "app/dialogs/CBitmap.h"
#include "app/dialogs/CMenu.h"
#include "app/dialogs/CPopupObject.h"
#include "foundation/CMemPool.h"
#include "foundation/CPDUtils.h"
#include "foundation/CSpoolEnv.h"
#include "foundation/CTimer.h"
#include "foundation/CWindowsEnv.h"

#include <cstdint>

namespace dlgtest {
namespace {

HWND gParent = nullptr;
CSpoolEnv* gEnv = nullptr;
HMODULE gModule = nullptr;

class DialogEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_EQ(1, CMemPool::Initialize(3276800, 3276800));
        gModule = LoadLibraryA("nxdlg.dll");
        ASSERT_NE(nullptr, gModule);
        ASSERT_EQ(1, CWindowsEnv::AddResReference(reinterpret_cast<std::intptr_t>(gModule)));
        const std::intptr_t hub = reinterpret_cast<std::intptr_t>(GetModuleHandleA("NUX3QXHUB.dll"));
        ASSERT_EQ(1, CMenu::Initialize(hub));
        ASSERT_EQ(1, CBitmap::Initialize());
        ASSERT_EQ(1, CPopupObject::Initialize(hub));
        ASSERT_EQ(1, CMaskPopupObject::Initialize(hub));
        // The parent window class uses the default window procedure and paints a white background.
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        wc.lpszClassName = "NxDialogTestParent";
        ASSERT_TRUE(RegisterClassA(&wc));
        gParent = CreateWindowExA(0, wc.lpszClassName, "dialog tests", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr,
                                  nullptr, wc.hInstance, nullptr);
        ASSERT_NE(nullptr, gParent);
        gEnv = new CSpoolEnv();
        InstallInputSeams();
    }
    // The pool is terminated last because everything before it may still hold memory from it.
    void TearDown() override {
        RemoveInputSeams();
        delete gEnv;
        DestroyWindow(gParent);
        CMaskPopupObject::Terminate();
        CPopupObject::Terminate();
        CBitmap::Terminate();
        CMenu::Terminate();
        CWindowsEnv::RemoveResReference(reinterpret_cast<std::intptr_t>(gModule));
        FreeLibrary(gModule);
        CMemPool::Terminate();
    }
};
::testing::Environment* const gDialogs = ::testing::AddGlobalTestEnvironment(new DialogEnvironment);

}  // namespace

HWND Parent() { return gParent; }
CSpoolEnv* Env() { return gEnv; }
long ScreenWidth() { return GetSystemMetrics(SM_CXSCREEN); }
long ScreenHeight() { return GetSystemMetrics(SM_CYSCREEN); }

}  // namespace dlgtest
