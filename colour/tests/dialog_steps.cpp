/*
 * Drives modal dialogs from inside their own message loop. RunWithSteps installs a thread-local
 * CBT hook and a 15 ms thread timer, then calls open. The hook records each top-level #32770
 * window created, and each WM_TIMER the modal loop dispatches runs Tick, which hands the next step
 * the newest dialog. The globals carry this state between the hook, the timer and the steps, and
 * RunWithSteps resets them on entry.
 */
#include "dialog_steps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

std::vector<HWND> g_dialogs;
HHOOK g_hook = nullptr;
std::vector<Step> g_steps;
size_t g_next = 0;
bool g_busy = false;
int g_idleTicks = 0;

LRESULT CALLBACK CbtHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND) {
        char name[16] = "";
        GetClassNameA(reinterpret_cast<HWND>(wParam), name, sizeof name);
        const auto* create = reinterpret_cast<CBT_CREATEWNDA*>(lParam);
        if (std::strcmp(name, "#32770") == 0 && !(create->lpcs->style & WS_CHILD))
            g_dialogs.push_back(reinterpret_cast<HWND>(wParam));
    }
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

HWND TopDialog() {
    for (auto it = g_dialogs.rbegin(); it != g_dialogs.rend(); ++it)
        if (IsWindow(*it)) return IsWindowVisible(*it) ? *it : nullptr;
    return nullptr;
}

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    // A step that sends messages can run a nested loop that fires Tick again; g_busy keeps that
    // nested Tick from starting the next step.
    if (g_busy) return;
    HWND top = TopDialog();
    if (!top) return;
    if (g_next >= g_steps.size()) {
        // 100 idle ticks of 15 ms, at least 1.5 s, pass before the leftover dialog is cancelled.
        // The count then resets, so a dialog that stays open is cancelled again.
        if (++g_idleTicks > 100) {
            ADD_FAILURE() << "a dialog stayed open after the last step";
            PostMessageA(top, WM_COMMAND, IDCANCEL, 0);
            g_idleTicks = 0;
        }
        return;
    }
    g_busy = true;
    // g_next moves on before the step runs, so a waiting step can move it back by one to be run
    // again on the next tick.
    Step step = g_steps[g_next++];
    step(top);
    g_busy = false;
}

}  // namespace

INT_PTR RunWithSteps(std::vector<Step> steps, const std::function<INT_PTR()>& open) {
    g_dialogs.clear();
    g_steps = std::move(steps);
    g_next = 0;
    g_idleTicks = 0;
    g_hook = SetWindowsHookExA(WH_CBT, CbtHook, nullptr, GetCurrentThreadId());
    const UINT_PTR timer = SetTimer(nullptr, 0, 15, Tick);
    const INT_PTR result = open();
    KillTimer(nullptr, timer);
    UnhookWindowsHookEx(g_hook);
    g_hook = nullptr;
    EXPECT_EQ(g_next, g_steps.size()) << "steps left when the dialog closed";
    g_steps.clear();
    return result;
}

Step WaitUntil(std::function<bool()> done, DWORD ms) {
    // Tick copies the Step each time, so the start time is shared through a pointer. A value of 0
    // means the wait has not started, hence the | 1.
    auto start = std::make_shared<DWORD>(0);
    return [start, done, ms](HWND) {
        if (!*start) *start = GetTickCount() | 1;
        if (done()) return;
        // Unsigned subtraction keeps the elapsed time right across a GetTickCount wrap.
        if (GetTickCount() - *start < ms)
            --g_next;
        else
            ADD_FAILURE() << "waited " << ms << " ms in vain";
    };
}

Step WaitFor(std::function<bool(HWND)> done, DWORD ms) {
    auto start = std::make_shared<DWORD>(0);
    return [start, done, ms](HWND dialog) {
        if (!*start) *start = GetTickCount() | 1;
        if (done(dialog)) return;
        if (GetTickCount() - *start < ms)
            --g_next;
        else
            ADD_FAILURE() << "waited " << ms << " ms in vain";
    };
}

void Command(HWND dialog, int id, int code) {
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, code), LPARAM(GetDlgItem(dialog, id)));
}

std::string ItemText(HWND dialog, int id) {
    char text[256] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

std::vector<std::string> ComboItems(HWND combo) {
    std::vector<std::string> items;
    const int n = int(SendMessageA(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        char text[256] = "";
        SendMessageA(combo, CB_GETLBTEXT, WPARAM(i), LPARAM(text));
        items.push_back(text);
    }
    return items;
}

void Choose(HWND dialog, int id, const char* text) {
    const LRESULT at = SendDlgItemMessageA(dialog, id, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(text));
    // On failure this returns from Choose only, and the test goes on.
    ASSERT_NE(at, CB_ERR) << text;
    SendDlgItemMessageA(dialog, id, CB_SETCURSEL, WPARAM(at), 0);
    Command(dialog, id, CBN_SELCHANGE);
}

bool Enabled(HWND dialog, int id) {
    return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE;
}
