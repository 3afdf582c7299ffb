#include "dialog_test_support.h"

#include <cstring>

#include <gtest/gtest.h>

#include "dialog_chain.h"

HINSTANCE TestInstance() { return GetModuleHandleA(nullptr); }

void SetUpDialogTests() {
    static bool done = false;
    if (done) return;
    done = true;
    // As the module does when it is loaded: the dialogs come from this executable's resources.
    InstallDialogs(TestInstance());
}

// ---- HostPanel ----

LRESULT CALLBACK HostPanel::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<HostPanel*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (self && (message == WM_HSCROLL || message == WM_COMMAND)) self->received.push_back({message, wParam, lParam});
    return DefWindowProcA(window, message, wParam, lParam);
}

HostPanel::HostPanel(int width, int height) {
    SetUpDialogTests();
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = TestInstance();
        wc.lpszClassName = "EnhanceTestPanel";
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
        RegisterClassA(&wc);
        registered = true;
    }
    window_ = CreateWindowExA(0, "EnhanceTestPanel", "panel", WS_POPUP | WS_VISIBLE, 10, 10, width, height, nullptr,
                              nullptr, TestInstance(), nullptr);
    SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    dialog_ = new TDialog(nullptr, 0, TestInstance());
    dialog_->window_ = window_;
    SetWindowObject(window_, dialog_);
}

HostPanel::~HostPanel() {
    SetWindowObject(window_, nullptr);
    DestroyWindow(window_);
    delete dialog_;
}

HWND HostPanel::AddChild(const char* className, int id, DWORD style, int x, int y, int w, int h) {
    return CreateWindowExA(0, className, "", WS_CHILD | WS_VISIBLE | style, x, y, w, h, window_,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), TestInstance(), nullptr);
}

// ---- ModalDriver ----

ModalDriver* ModalDriver::current_ = nullptr;

ModalDriver::ModalDriver(std::vector<Step> steps) : steps_(std::move(steps)) {}

ModalDriver::~ModalDriver() {
    if (timer_) KillTimer(nullptr, timer_);
    if (hook_) UnhookWindowsHookEx(hook_);
    if (current_ == this) current_ = nullptr;
}

LRESULT CALLBACK ModalDriver::CbtHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND && current_) {
        HWND w = reinterpret_cast<HWND>(wParam);
        char name[16] = {};
        GetClassNameA(w, name, sizeof(name));
        if (std::strcmp(name, "#32770") == 0) current_->activated.push_back(w);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

HWND ModalDriver::TopDialog() const {
    // The newest dialog still alive, once it shows.
    for (auto it = activated.rbegin(); it != activated.rend(); ++it)
        if (IsWindow(*it)) return IsWindowVisible(*it) ? *it : nullptr;
    return nullptr;
}

void CALLBACK ModalDriver::Tick(HWND, UINT, UINT_PTR, DWORD) {
    ModalDriver* self = current_;
    if (!self || self->busy_ || self->next_ >= self->steps_.size()) return;
    HWND top = self->TopDialog();
    if (!top) return;
    self->busy_ = true;
    Step step = self->steps_[self->next_++];
    step(top);
    self->busy_ = false;
}

INT_PTR ModalDriver::Run(const std::function<INT_PTR()>& open) {
    current_ = this;
    hook_ = SetWindowsHookExA(WH_CBT, CbtHook, nullptr, GetCurrentThreadId());
    timer_ = SetTimer(nullptr, 0, 20, Tick);
    const INT_PTR code = open();
    KillTimer(nullptr, timer_);
    timer_ = 0;
    UnhookWindowsHookEx(hook_);
    hook_ = nullptr;
    current_ = nullptr;
    return code;
}

void PostCommand(HWND dialog, int id) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// ---- Capture ----

Capture::Capture(int width, int height) {
    HDC screen = GetDC(nullptr);
    dc_ = CreateCompatibleDC(screen);
    bitmap_ = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    old_ = SelectObject(dc_, bitmap_);
    RECT r = {0, 0, width, height};
    FillRect(dc_, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
}

Capture::~Capture() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
}
