// Previews of the Preferences and Fine Tune dialogs: a reduced copy of the filter area (the
// original picture), a second buffer the engine enhances (the processed picture), and the
// preview windows that show them through the host's displayPixels.
#pragma once

#include <cstdint>
#include <string>

#include "enhance_params.h"
#include "filter_api.h"
#include "pixel_access.h"
#include "window_objects.h"

constexpr int16_t kResultNoDisplay = -30900;
// Notification code (high word of WM_COMMAND's wParam) of a pointer move over a preview.
constexpr int kPreviewPointerMoved = 0x0300;

struct PreviewImage {
    explicit PreviewImage(EnhanceParams* params);
    virtual ~PreviewImage();
    PreviewImage(const PreviewImage&) = delete;
    PreviewImage& operator=(const PreviewImage&) = delete;

    MemoryImage original{};
    int16_t originalRow = 0;
    int16_t originalCol = 0;
    PSPixelMap originalMap{};
    MemoryImage processed{};
    int16_t processedRow = 0;
    int16_t processedCol = 0;
    PSPixelMap processedMap{};
    int16_t displayAvailable = 0;
    EnhanceParams* params;
    // Why the last run of the processed picture failed ("" when it did not): its window then shows
    // these words instead of the picture, until a run succeeds.
    std::string failure;
};

// Builds both pictures for a screen rectangle and runs the full enhancement on the processed one.
// 0, -30900 without displayPixels, -108 when a buffer cannot be had.
int PreviewImageCreate(PreviewImage* preview, int left, int top, int right, int bottom);
// Run the enhancement (the fine-tune steps) on the processed picture again. A run that fails (want of
// memory, a part of the work on the worker pool that failed) ends there and leaves its words in
// `failure`: no exception leaves these functions, which the dialogs call from their window
// procedures.
void PreviewRunAuto(PreviewImage* preview);
void PreviewRunFineTune(PreviewImage* preview);
// Address of pixel (x, y) of the processed (which 0) or original (which 1) picture; null for the
// processed one after a failed run.
uint8_t* PreviewPixel(PreviewImage* preview, POINT point, int which);
// The readouts beside the previews: the values of the pixel under the pointer before and after,
// one row a channel (the grey build shows its level as a percentage and as the level), in the
// dialog's controls firstOld.. and firstNew...
struct PixelReadouts {
    HWND dialog = nullptr;
    int firstOld = 0;
    int firstNew = 0;
    bool shown = false;
};
void PixelReadoutsShow(PixelReadouts* readouts, PreviewImage* preview, POINT point);
void PixelReadoutsClear(PixelReadouts* readouts);
// Nearest-neighbour sample of the host's filter area into a memory image.
void SamplePreview(MemoryImage* image, EnhanceParams* params);
// Draws one picture (white box with a note in restricted hosts). Answers displayPixels' result.
int DrawPicture(PreviewImage* preview, const PSPixelMap* map, const VRect* source, int32_t row, int32_t col, HDC dc);

class TPreviewWindow : public T3DWindow {
public:
    TPreviewWindow(PreviewImage* preview, int which, TDialog* parent, int32_t id, HINSTANCE instance);
    ~TPreviewWindow() override;
    bool WndProc(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnMouseMove(WPARAM keys, int x, int y) override;
    bool OnSetCursor(HWND window, int hitTest, int mouseMessage) override;
    const char* GetClassName() const override;
    virtual void PaintAll(HDC dc);

    POINT GetPointerPoint() const { return POINT{pointX_, pointY_}; }
    uint8_t* PixelAt(POINT point) { return preview_ ? PreviewPixel(preview_, point, which_) : nullptr; }
    // The picture's rectangle in the window's client coordinates.
    RECT PictureRect() const;

    HCURSOR cross_ = nullptr;
    int16_t which_;
    PreviewImage* preview_;  // null once its dialog is gone
    int32_t pointX_ = -1;
    int32_t pointY_ = -1;
};
