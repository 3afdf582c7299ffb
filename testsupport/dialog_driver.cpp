// Playing a modal dialog from inside its own message loop (see dialog_driver.h).
#include "dialog_driver.h"

#include <gtest/gtest.h>

#include <string.h>

#include <memory>

namespace {

// Top-level dialogs in creation order, as the hook saw them. Destroyed ones stay in the list and
// are skipped by TopDialog.
std::vector<HWND> g_dialogs;
HHOOK g_hook = nullptr;
std::vector<Step> g_steps;
// Index of the next step; a step that must run again on the next tick decrements it.
size_t g_next = 0;
// Set while a step runs. A step that sends a message or lets a nested loop run can have ticks
// dispatched inside it, and those ticks return at once instead of playing the following step
// early.
bool g_busy = false;
int g_idleTicks = 0;
// The dialog Tick has already sent IDCANCEL to; if it is still on top after another wait, it is
// ended with EndDialog.
HWND g_cancelled = nullptr;

LRESULT CALLBACK CbtHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND) {
        char name[16] = "";
        // "#32770" is the system dialog class, and a 16-byte buffer is enough to compare against
        // it.
        GetClassNameA(reinterpret_cast<HWND>(wParam), name, sizeof name);
        const auto* create = reinterpret_cast<CBT_CREATEWNDA*>(lParam);
        // Top-level dialogs only: tab pages are dialogs too, but children.
        if (strcmp(name, "#32770") == 0 && !(create->lpcs->style & WS_CHILD))
            g_dialogs.push_back(reinterpret_cast<HWND>(wParam));
    }
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

// The newest dialog still there, once it shows (a dialog just made waits for its first tick).
HWND TopDialog() {
    // Only the newest living dialog counts. While it is not yet visible nothing is returned, so no
    // step falls to the older dialog behind it.
    for (auto it = g_dialogs.rbegin(); it != g_dialogs.rend(); ++it)
        if (IsWindow(*it)) return IsWindowVisible(*it) ? *it : nullptr;
    return nullptr;
}

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (g_busy) return;
    HWND top = TopDialog();
    if (!top) return;
    if (g_next >= g_steps.size()) {
        // A step that failed before it closed its dialog: close what stays open, so the test ends
        // (a dialog that takes no Cancel command is ended outright).
        if (++g_idleTicks > 200) {
            ADD_FAILURE() << "a dialog stayed open after the last step";
            if (top == g_cancelled) EndDialog(top, IDCANCEL);
            else PostMessageA(top, WM_COMMAND, IDCANCEL, 0);
            g_cancelled = top;
            g_idleTicks = 0;
        }
        return;
    }
    g_busy = true;
    // g_next advances before the step runs, so a waiting step stays put by undoing it. The step is
    // copied, and its timing state lives behind a shared_ptr so the copy shares it.
    Step step = g_steps[g_next++];
    step(top);
    g_busy = false;
}

// When a timed step first came up. A separate flag marks it started: no clock value can stand for
// "not yet" (a start mark nudged to tell it apart would lie ahead of the clock, and the unsigned
// difference to it would wrap and end the wait at once).
struct StepClock {
    bool started = false;
    int64_t at = 0;
    // The first call starts the clock and returns true only for ms 0. With ms 500 started at 1000,
    // a call at 1510 returns true.
    bool Passed(DWORD ms) {
        const int64_t now = ClockMs();
        if (!started) {
            started = true;
            at = now;
        }
        return now - at >= int64_t(ms);
    }
};

}  // namespace

INT_PTR RunWithSteps(std::vector<Step> steps, const std::function<INT_PTR()>& open, size_t* made) {
    g_dialogs.clear();
    g_steps = std::move(steps);
    g_next = 0;
    g_idleTicks = 0;
    g_cancelled = nullptr;
    // Hook and timer are bound to this thread and set up before open, because open blocks in the
    // dialog's modal loop, which dispatches the timer's messages to Tick.
    g_hook = SetWindowsHookExA(WH_CBT, CbtHook, nullptr, GetCurrentThreadId());
    const UINT_PTR timer = SetTimer(nullptr, 0, 15, Tick);
    const INT_PTR result = open();
    KillTimer(nullptr, timer);
    UnhookWindowsHookEx(g_hook);
    g_hook = nullptr;
    // Checked only after the hook and timer are gone.
    EXPECT_EQ(g_next, g_steps.size()) << "steps left when the dialog closed";
    g_steps.clear();
    if (made) *made = g_dialogs.size();
    return result;
}

int64_t ClockMs() {
    static const LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // Whole seconds and remainder are scaled separately so that now times 1000 cannot overflow:
    // frequency 10,000,000 and count 25,000,000 give 2000 + 500 = 2500.
    return now.QuadPart / frequency.QuadPart * 1000 + now.QuadPart % frequency.QuadPart * 1000 / frequency.QuadPart;
}

Step Wait(DWORD ms) {
    // Shared because Tick copies the step on each tick; a clock held by value would restart with
    // every copy.
    auto clock = std::make_shared<StepClock>();
    return [clock, ms](HWND) {
        if (!clock->Passed(ms)) --g_next;
    };
}

Step WaitFor(std::function<bool(HWND)> done, DWORD ms) {
    auto clock = std::make_shared<StepClock>();
    return [clock, done, ms](HWND dialog) {
        // Taken before done is checked, so the clock starts on the first tick. A met condition
        // ends the step whatever the time, and a late step is consumed with a failure.
        const bool late = clock->Passed(ms);
        if (done(dialog)) return;
        if (!late)
            --g_next;
        else
            ADD_FAILURE() << "waited " << ms << " ms in vain";
    };
}

Step WaitUntil(std::function<bool()> done, DWORD ms) {
    return WaitFor([done](HWND) { return done(); }, ms);
}

Step After(DWORD ms, Step action) {
    auto clock = std::make_shared<StepClock>();
    return [clock, ms, action](HWND dialog) {
        if (clock->Passed(ms)) action(dialog);
        else --g_next;
    };
}

Step Press(int id) {
    // Posted, so a button that opens another modal dialog runs after the step returns, and the
    // next ticks can play inside the new dialog.
    return [id](HWND dialog) { Post(dialog, id); };
}

Step SelectRow(int list, int row) {
    return [list, row](HWND dialog) {
        // Setting the selection does not make the list notify its parent, so the notification is
        // sent by hand.
        SendDlgItemMessageA(dialog, list, LB_SETCURSEL, WPARAM(row), 0);
        Send(dialog, list, LBN_SELCHANGE);
    };
}

void Post(HWND dialog, int id) { PostMessageA(dialog, WM_COMMAND, WPARAM(id), 0); }

void Send(HWND dialog, int id, int code) {
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, code), LPARAM(GetDlgItem(dialog, id)));
}

void Choose(HWND dialog, int list, const char* text) {
    const LRESULT at = SendDlgItemMessageA(dialog, list, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(text));
    // ASSERT leaves the function, so an item that is not found changes nothing.
    ASSERT_NE(at, CB_ERR) << text;
    SendDlgItemMessageA(dialog, list, CB_SETCURSEL, WPARAM(at), 0);
    Send(dialog, list, CBN_SELCHANGE);
}

std::string Caption(HWND window) {
    char text[256] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

std::string ItemText(HWND dialog, int id) {
    char text[256] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }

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

std::vector<std::string> ListItems(HWND dialog, int id) { return ComboItems(GetDlgItem(dialog, id)); }

std::string Selected(HWND dialog, int id) {
    HWND combo = GetDlgItem(dialog, id);
    const LRESULT at = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (at == CB_ERR) return "";
    char text[256] = "";
    const LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, WPARAM(at), 0);
    // An item too long for the buffer, or a failed length query, reads as empty rather than being
    // cut.
    if (length == CB_ERR || length >= LRESULT(sizeof text)) return "";
    SendMessageA(combo, CB_GETLBTEXT, WPARAM(at), LPARAM(text));
    return text;
}

std::vector<std::string> ListRows(HWND dialog, int id) {
    std::vector<std::string> rows;
    const int n = int(SendDlgItemMessageA(dialog, id, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        char text[256] = "";
        SendDlgItemMessageA(dialog, id, LB_GETTEXT, WPARAM(i), LPARAM(text));
        rows.push_back(text);
    }
    return rows;
}
