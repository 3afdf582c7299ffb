/*
 * Test helpers that run the enhancement dialogs and custom controls in real windows of the test
 * executable. HostPanel creates a popup window bound to a TDialog object, so child controls find a
 * parent object, and records the scroll and command messages those children send it. ModalDriver
 * plays test steps inside a modal dialog's loop through RunWithSteps, counting each step that
 * runs. Capture provides a white memory bitmap that a control draws into and whose pixels are then
 * read back.
 */
#include "dialog_test_support.h"

#include <gtest/gtest.h>

#include "dialog_chain.h"
#include "dialog_driver.h"
#include "window_objects.h"

// A null name gives the handle of the executable itself, which holds the linked-in dialog
// resources.
HINSTANCE TestInstance() { return GetModuleHandleA(nullptr); }

void SetUpDialogTests() {
    // Set-up runs only once per process, since the dialogs and control classes stay installed.
    static bool done = false;
    if (done) return;
    done = true;
    // As the module does when it is loaded and before its first dialog: the dialogs and their
    // control classes come from this executable's resources.
    InstallDialogs(TestInstance());
    RegisterControlClasses(TestInstance());
}

// ---- HostPanel ----

LRESULT CALLBACK HostPanel::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The pointer is stored only after CreateWindowEx returns, so messages sent during creation
    // find null and are not recorded.
    auto* self = reinterpret_cast<HostPanel*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (self && (message == WM_HSCROLL || message == WM_COMMAND)) self->received.push_back({message, wParam, lParam});
    return DefWindowProcA(window, message, wParam, lParam);
}

HostPanel::HostPanel(int width, int height) {
    SetUpDialogTests();
    // The window class is registered only once per process, whatever the number of panels.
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
    // A TDialog with no parent stands in as the object of this window, letting custom child
    // controls attach to it.
    dialog_ = new TDialog(nullptr, 0, TestInstance());
    dialog_->window_ = window_;
    SetWindowObject(window_, dialog_);
}

HostPanel::~HostPanel() {
    // Unbinds the dialog object before the window and then the object are destroyed.
    SetWindowObject(window_, nullptr);
    DestroyWindow(window_);
    delete dialog_;
}

HWND HostPanel::AddChild(const char* className, int id, DWORD style, int x, int y, int w, int h) {
    // For a child window, the id travels in the menu parameter.
    return CreateWindowExA(0, className, "", WS_CHILD | WS_VISIBLE | style, x, y, w, h, window_,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), TestInstance(), nullptr);
}

// ---- ModalDriver ----

INT_PTR ModalDriver::Run(const std::function<INT_PTR()>& open) {
    run_ = 0;
    std::vector<Step> counted;
    for (const Step& step : steps_)
        counted.push_back([this, step](HWND dialog) {
            ++run_;
            step(dialog);
        });
    return RunWithSteps(std::move(counted), open);
}

void PostCommand(HWND dialog, int id) {
    // Posted, so the dialog acts on the click only after the current step has returned. The
    // notification is BN_CLICKED with the button's handle in lParam.
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// ---- Capture ----

Capture::Capture(int width, int height) {
    HDC screen = GetDC(nullptr);
    dc_ = CreateCompatibleDC(screen);
    // The bitmap is made compatible with the screen, because one made from the new memory DC would
    // be monochrome.
    bitmap_ = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    old_ = SelectObject(dc_, bitmap_);
    RECT r = {0, 0, width, height};
    // Starts all white, so pixels the control does not paint read back as white.
    FillRect(dc_, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
}

Capture::~Capture() {
    // The original bitmap is reselected first so that the capture bitmap can be deleted.
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
}
