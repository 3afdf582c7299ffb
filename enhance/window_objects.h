// Window-object framework of the enhancement filter's dialogs: every dialog is a TDialog and every
// custom control a TControl, bound to its window through the property "prtObject". Two shared
// window procedures (myDialogProc, myControlProc) turn messages into calls of virtual operations.
#pragma once

#include <windows.h>

#include <cstdint>

class TDialog;

// Dialog codes shared by the chain and the command routing.
enum : int {
    kCmdOK = 1,
    kCmdCancel = 2,
    kCmdHelp = 9,
    kCmdPreferences = 1033,
    kCmdAbout = 1034,
    kCmdQuickEnhance = 1040,
    kCmdFineTune = 2002,
};

// Base of every custom control.
class TControl {
public:
    enum : uint32_t { kBound = 2 };

    // Pre-built: unbound until the template's window of the same id and class is created.
    TControl(TDialog* parent, int32_t id, HINSTANCE instance);
    // From a window: bound at once.
    TControl(TDialog* parent, HWND window, int32_t id, HINSTANCE instance);
    virtual ~TControl();
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;

    virtual bool WndProc(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual void OnNcCreate();
    virtual void SetFont(HFONT font);
    virtual void OnPaint();
    virtual void Draw(HDC dc);
    virtual void OnLButtonDown(WPARAM keys, POINT point);
    virtual void OnLButtonUp(WPARAM keys, POINT point);
    virtual void OnMouseMove(WPARAM keys, int x, int y);
    virtual bool OnSetCursor(HWND window, int hitTest, int mouseMessage);
    virtual const char* GetClassName() const;

    // Binds the object to a window created for it.
    void Bind(HWND window);
    bool IsBound() const { return (flags_ & kBound) != 0; }

    HWND window_ = nullptr;
    HFONT font_ = nullptr;
    uint32_t flags_ = 0;
    int32_t id_ = 0;
    TDialog* parent_ = nullptr;
    HINSTANCE instance_ = nullptr;
    TControl* next_ = nullptr;
};

// Base of every dialog.
class TDialog {
public:
    TDialog(HWND owner, int templateId, HINSTANCE instance);
    virtual ~TDialog();
    TDialog(const TDialog&) = delete;
    TDialog& operator=(const TDialog&) = delete;

    virtual INT_PTR DoModal();
    virtual void OnPaint();
    virtual void OnInitDialog();
    virtual void Draw(HDC dc);
    virtual int OnOK();
    virtual void OnCancel();
    virtual void OnTimer(WPARAM timerId);
    virtual void OnCommand(WPARAM wParam, LPARAM lParam);
    virtual void OnHScroll(WPARAM wParam, LPARAM lParam);

    // Removes a control from the list (its window is being destroyed).
    void Unlink(TControl* control);

    HWND window_ = nullptr;
    int templateId_ = 0;
    HWND owner_ = nullptr;
    HINSTANCE instance_ = nullptr;
    TControl* controls_ = nullptr;
};

// Etched lines and frames.
class T3DWindow : public TControl {
public:
    enum Kind : int16_t { kDoubleLine = 0, kFrame = 1, kDoubleFrame = 2, kNothing = 3 };
    T3DWindow(TDialog* parent, HWND window, int32_t id, HINSTANCE instance);
    T3DWindow(TDialog* parent, int16_t kind, int16_t bevel, int32_t id, HINSTANCE instance);
    ~T3DWindow() override;
    void Draw(HDC dc) override;
    const char* GetClassName() const override;

    HPEN highlightPen_ = nullptr;
    HPEN shadowPen_ = nullptr;
    int16_t kind_ = 0;
    int16_t bevel_ = 0;  // 0 sunken, 1 raised
    int16_t inset_ = 1;

private:
    void MakePens();
};

// The banner: a bitmap (resource id = control id) drawn through its mask (id + 1000).
class TBitmap : public TControl {
public:
    TBitmap(TDialog* parent, HWND window, int32_t id, HINSTANCE instance);
    ~TBitmap() override;
    void Draw(HDC dc) override;
    const char* GetClassName() const override;

    HBITMAP image_ = nullptr;
    HBITMAP mask_ = nullptr;
};

// One registration object per custom window class.
typedef TControl* (*ControlFactory)(TDialog* parent, HWND window, int32_t id, HINSTANCE instance);
typedef void (*ClassInitFn)(WNDCLASSA* description, HINSTANCE instance);

struct ControlClassEntry {
    ControlClassEntry(const char* className, ControlFactory factory);
    ~ControlClassEntry();
    ControlClassEntry(const ControlClassEntry&) = delete;
    ControlClassEntry& operator=(const ControlClassEntry&) = delete;

    ControlFactory factory;
    ClassInitFn initClass;
    ControlClassEntry* next;
    char* name;
};

extern "C" LRESULT CALLBACK myControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
extern "C" INT_PTR CALLBACK myDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Registers every listed class not yet registered for the instance.
void RegisterControlClasses(HINSTANCE instance);
ControlClassEntry* FindControlClass(const char* className);

void SetWindowObject(HWND window, void* object);
void* GetWindowObject(HWND window);

// Centres a window over its owner (over the screen without one), keeping size and z-order.
void CentreOnOwner(HWND window);

// The module instance the dialogs load their templates and art from. The module sets it at
// process attach; tests point it at their own executable.
extern HINSTANCE g_dialogInstance;

// The about box (command 1034 of every dialog and the host's about selector).
void ShowAboutBox();

// Seam for message beeps (tests count them).
typedef void (*BeepFn)(UINT type);
extern BeepFn g_beep;
