// Helpers for tests of real windows: a parent window that carries a dialog object, a driver that
// runs steps inside a modal dialog's message loop, and pixel read-back.
#pragma once

#include <windows.h>

#include <functional>
#include <utility>
#include <vector>

#include "window_objects.h"

// The instance the tests' dialogs come from (this executable, with the dialog resources linked in).
HINSTANCE TestInstance();
// Installs the dialogs (chain, about box, Report, control classes) from the test executable once.
void SetUpDialogTests();

// A top-level window with a TDialog object bound to it, so that custom controls created as its
// children get their objects; it records the WM_HSCROLL and WM_COMMAND messages it receives.
class HostPanel {
public:
    HostPanel(int width = 300, int height = 200);
    ~HostPanel();
    HostPanel(const HostPanel&) = delete;
    HostPanel& operator=(const HostPanel&) = delete;

    HWND AddChild(const char* className, int id, DWORD style, int x, int y, int w, int h);
    HWND window() const { return window_; }
    TDialog& dialog() { return *dialog_; }

    struct Message {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Message> received;

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HWND window_ = nullptr;
    TDialog* dialog_ = nullptr;
};

// Runs `open` (which shows a modal dialog) with the steps played by the shared dialog driver: every
// few milliseconds inside its message loop, the next step gets the newest dialog then open. Steps
// must post, not send, the messages that end a dialog; steps left when `open` returns fail the test.
// Counts the steps it ran.
class ModalDriver {
public:
    using Step = std::function<void(HWND dialog)>;
    explicit ModalDriver(std::vector<Step> steps) : steps_(std::move(steps)) {}
    ModalDriver(const ModalDriver&) = delete;
    ModalDriver& operator=(const ModalDriver&) = delete;

    INT_PTR Run(const std::function<INT_PTR()>& open);
    size_t stepsRun() const { return run_; }

private:
    std::vector<Step> steps_;
    size_t run_ = 0;
};

// Posts a click on a dialog's button (BM_CLICK through WM_COMMAND).
void PostCommand(HWND dialog, int id);

// Draws a control's Draw into a bitmap of the window's client size and reads its pixels back.
class Capture {
public:
    Capture(int width, int height);
    ~Capture();
    HDC dc() const { return dc_; }
    COLORREF At(int x, int y) const { return GetPixel(dc_, x, y); }

private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
};
