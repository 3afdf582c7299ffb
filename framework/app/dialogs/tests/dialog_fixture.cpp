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

// The script being replayed.
unsigned long gNow = 0;
const std::vector<Step>* gSteps = nullptr;
unsigned long gStart = 0;
long gEntered = -1;
POINT gLast = {0, 0};

unsigned long Clock() { return ++gNow; }

// The step at the current virtual time, -1 once the script is over.
long CurrentStep() {
    if (!gSteps) return -1;
    unsigned long t = gNow - gStart;
    for (std::size_t i = 0; i < gSteps->size(); ++i) {
        if (t < (*gSteps)[i].ms) return static_cast<long>(i);
        t -= (*gSteps)[i].ms;
    }
    return -1;
}

POINT Resolve(const Target& t) {
    POINT p = {t.x, t.y};
    if (t.kind == Target::kPoint) return p;
    HWND w = t.kind == Target::kRow ? t.menu->Window() : OtherMenuWindow(t.menu->Window());
    if (!w) return gLast;
    RECT r;
    GetWindowRect(w, &r);
    const long h = t.menu->ItemHeight();
    const long offset = t.kind == Target::kRow ? t.menu->ListOffset() : 0;
    p.x = r.left + 1 + t.x;
    p.y = r.top + 1 + offset + t.row * h + h / 2 + t.y;
    return p;
}

// Advances the clock and runs a step's hook when it begins.
long Enter() {
    ++gNow;
    const long s = CurrentStep();
    if (s >= 0 && s != gEntered) {
        gEntered = s;
        if ((*gSteps)[static_cast<std::size_t>(s)].onEnter) (*gSteps)[static_cast<std::size_t>(s)].onEnter();
    }
    return s;
}

SHORT KeyState(int vk) {
    const long s = Enter();
    if (vk != VK_LBUTTON) return 0;
    return s >= 0 && (*gSteps)[static_cast<std::size_t>(s)].down ? static_cast<SHORT>(0x8000) : 0;
}

BOOL CursorPos(POINT* p) {
    const long s = Enter();
    if (s >= 0) gLast = Resolve((*gSteps)[static_cast<std::size_t>(s)].where);
    *p = gLast;
    return TRUE;
}

int NotSwapped() { return 0; }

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
        CTimer::SetClockProc(Clock);
        CPDUtils::SetKeyStateProc(KeyState);
        CPDUtils::SetCursorPosProc(CursorPos);
        CPDUtils::SetButtonsSwappedProc(NotSwapped);
    }
    void TearDown() override {
        CTimer::SetClockProc(nullptr);
        CPDUtils::SetKeyStateProc(nullptr);
        CPDUtils::SetCursorPosProc(nullptr);
        CPDUtils::SetButtonsSwappedProc(nullptr);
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

void Play(const std::vector<Step>& steps, const std::function<void()>& run) {
    gSteps = &steps;
    gStart = gNow;
    gEntered = -1;
    run();
    gSteps = nullptr;
}

HWND OtherMenuWindow(HWND except) {
    HWND w = nullptr;
    while ((w = FindWindowExA(nullptr, w, "CMenu", nullptr)) != nullptr)
        if (w != except && IsWindowVisible(w)) return w;
    return nullptr;
}

unsigned long Pixel(HDC dc, long x, long y) {
    const COLORREF c = GetPixel(dc, x, y);
    return static_cast<unsigned long>(GetRValue(c)) << 16 | static_cast<unsigned long>(GetGValue(c)) << 8 | GetBValue(c);
}

}  // namespace dlgtest
