// Playing a modal colour dialog from inside its own message loop (see modal_steps.h).
#include "modal_steps.h"

#include "controls/numbox.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::vector<HWND> g_dialogs;
HHOOK g_hook = nullptr;
std::vector<DialogStep> g_steps;
size_t g_next = 0;
bool g_busy = false;
int g_idle = 0;

LRESULT CALLBACK CbtHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_CREATEWND) {
        char name[16] = "";
        GetClassNameA(reinterpret_cast<HWND>(wParam), name, sizeof name);
        const auto* create = reinterpret_cast<CBT_CREATEWNDA*>(lParam);
        if (std::strcmp(name, "#32770") == 0 && !(create->lpcs->style & WS_CHILD))
            g_dialogs.push_back(reinterpret_cast<HWND>(wParam));
    }
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

HWND TopDialog()
{
    for (auto it = g_dialogs.rbegin(); it != g_dialogs.rend(); ++it)
        if (IsWindow(*it)) return IsWindowVisible(*it) ? *it : nullptr;
    return nullptr;
}

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
{
    if (g_busy) return;
    HWND top = TopDialog();
    if (!top) return;
    if (g_next >= g_steps.size()) {
        if (++g_idle > 200) {
            ADD_FAILURE() << "a dialog stayed open after the last step";
            PostMessageA(top, WM_COMMAND, IDCANCEL, 0);
            g_idle = 0;
        }
        return;
    }
    g_busy = true;
    DialogStep step = g_steps[g_next++];
    step(top);
    g_busy = false;
}

HWND BoxEdit(HWND dialog, int box)
{
    return GetDlgItem(GetDlgItem(dialog, box), kNbxEditId);
}

}  // namespace

int PlayDialog(std::vector<DialogStep> steps, const std::function<int()>& open)
{
    g_dialogs.clear();
    g_steps = std::move(steps);
    g_next = 0;
    g_idle = 0;
    g_hook = SetWindowsHookExA(WH_CBT, CbtHook, nullptr, GetCurrentThreadId());
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, Tick);
    const int result = open();
    KillTimer(nullptr, timer);
    UnhookWindowsHookEx(g_hook);
    g_hook = nullptr;
    EXPECT_EQ(g_next, g_steps.size()) << "steps left when the dialog closed";
    return result;
}

DialogStep Press(int id)
{
    return [id](HWND dialog) { PostMessageA(dialog, WM_COMMAND, WPARAM(id), 0); };
}

DialogStep Type(int box, const char* text)
{
    const std::string copy = text;
    return [box, copy](HWND dialog) {
        HWND edit = BoxEdit(dialog, box);
        ASSERT_NE(edit, nullptr) << "box " << box;
        SetWindowTextA(edit, copy.c_str());
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(box, kNbxNotifyTaken), LPARAM(GetDlgItem(dialog, box)));
    };
}

DialogStep SelectRow(int list, int row)
{
    return [list, row](HWND dialog) {
        SendDlgItemMessageA(dialog, list, LB_SETCURSEL, WPARAM(row), 0);
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(list, LBN_SELCHANGE), LPARAM(GetDlgItem(dialog, list)));
    };
}

std::string Caption(HWND window)
{
    char text[256] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

std::string ItemText(HWND dialog, int id)
{
    char text[256] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

std::vector<std::string> ListRows(HWND dialog, int id)
{
    std::vector<std::string> rows;
    const int n = int(SendDlgItemMessageA(dialog, id, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        char text[256] = "";
        SendDlgItemMessageA(dialog, id, LB_GETTEXT, WPARAM(i), LPARAM(text));
        rows.push_back(text);
    }
    return rows;
}

std::string BoxText(HWND dialog, int id)
{
    char text[64] = "";
    GetWindowTextA(BoxEdit(dialog, id), text, sizeof text);
    return text;
}
