// Slider and notebook-tab controls of the enhancement filter's dialogs.
#pragma once

#include "window_objects.h"

// Slider messages (sent with the control id).
enum : UINT {
    kSliderGetValue = WM_USER,
    kSliderSetPos = WM_USER + 5,    // wParam redraw, lParam value
    kSliderSetRange = WM_USER + 6,  // wParam redraw, lParam two signed 16-bit ends
};

// Scroll codes of the slider's WM_HSCROLL notifications.
enum : int {
    kScrollLineUp = 0,
    kScrollLineDown = 1,
    kScrollPageUp = 2,
    kScrollPageDown = 3,
    kScrollThumbTrack = 5,
    kScrollTop = 6,
    kScrollBottom = 7,
    kScrollEnd = 8,
};

// The three pens of the 3-D drawing: light, highlight and shadow.
struct BevelPens {
    HPEN light = nullptr;
    HPEN highlight = nullptr;
    HPEN shadow = nullptr;
};
// Colours of the pens from the face and highlight colours (see BevelPens).
void BevelPenColours(COLORREF face, COLORREF highlight, COLORREF shadow, COLORREF* lightOut,
                     COLORREF* highlightOut, COLORREF* shadowOut);
BevelPens MakeBevelPens();
void DeleteBevelPens(BevelPens& pens);

class TSlider : public TControl {
public:
    TSlider(TDialog* parent, HWND window, int32_t id, HINSTANCE instance);
    ~TSlider() override;
    bool WndProc(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void Draw(HDC dc) override;
    void OnLButtonDown(WPARAM keys, POINT point) override;
    void OnLButtonUp(WPARAM keys, POINT point) override;
    void OnMouseMove(WPARAM keys, int x, int y) override;
    const char* GetClassName() const override;

    void SetPos(bool redraw, int32_t value);
    void SetRange(bool redraw, int16_t a, int16_t b);
    int32_t Value() const { return index_ + minimum_; }
    int32_t TrackLength() const;

    struct Hit {
        int32_t thumbX;
        int32_t index;
        bool onThumb;
    };
    Hit HitTest(int x) const;

    BevelPens pens_;
    int32_t count_ = 0;
    int32_t minimum_ = 0;
    int32_t maximum_ = 0;
    int32_t thumbX_ = 0;
    int32_t index_ = 0;
    int32_t pageStep_ = 10;

private:
    void Notify(int code);
    void Redraw();
    // Move while captured and button up: the drag-zone rule. The button up sends its own end code.
    void Track(int x, int y, bool released);
    void OnKeyDown(WPARAM key);
};

struct TTabItem {
    TTabItem(const char* text, int32_t id);
    ~TTabItem();
    TTabItem(const TTabItem&) = delete;
    TTabItem& operator=(const TTabItem&) = delete;

    char* text;
    int32_t id;
    int32_t width = -1;
    int32_t height = -1;
    TTabItem* next = nullptr;
    bool selected = false;
};

class TTabs : public TControl {
public:
    TTabs(TDialog* parent, int32_t id, HINSTANCE instance);
    ~TTabs() override;
    void Draw(HDC dc) override;
    void OnLButtonDown(WPARAM keys, POINT point) override;
    const char* GetClassName() const override;

    void AddTab(const char* text, int32_t tabId);
    void SelectTab(int32_t tabId);
    // The entry whose span (widths laid end to end from 0) holds x, or null.
    TTabItem* TabAt(int x) const;

    BevelPens pens_;
    TTabItem* first_ = nullptr;

private:
    void Measure(HDC dc, TTabItem* item) const;
    void RedrawRect(const RECT& r);
};
