// The Fine Tune dialog: the analysed correction values on sliders, page by page, with a preview
// that applies them as they stand.
#pragma once

#include <cstdint>

#include "enhance_params.h"
#include "preview.h"
#include "slider_tabs.h"
#include "window_objects.h"

// What a Fine Tune page edits.
enum class FineTunePage { kTone, kSaturation, kSharpness, kDespeckle };
// The page a tab id stands for in this build (the grey build has no Saturation page).
FineTunePage FineTunePageFor(int tabId);

// Gamma x 100 for a mid level through the module's mid-point table ("M2GT" 128): 250 below 45,
// 10 above 210, 0 when the table is missing.
unsigned MidToGamma(int mid);

// Text of a slider readout (column 0..2) on a page of this build.
int SliderReadoutValue(FineTunePage page, int column, int value);

class FineTuneDialog : public TDialog {
public:
    FineTuneDialog(EnhanceParams* params, HWND owner, HINSTANCE instance);
    ~FineTuneDialog() override;
    void OnInitDialog() override;
    void OnTimer(WPARAM timerId) override;
    void OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnHScroll(WPARAM wParam, LPARAM lParam) override;

    void ShowTabPage(int page);
    void UpdateSliders(int first, int second, int third, int movedId);
    void SliderChanged(HWND slider);
    void SliderChangedAndRefresh(HWND slider);
    void ClearAll();
    void ResetAll();
    void CtrlCheck();
    void ShowReadouts(POINT point);
    void ClearReadouts();

    bool forceUpdate_ = true;
    int page_ = 1;
    EnhanceParams* params_;
    TTabs* tabs_;
    PreviewImage preview_;
    TPreviewWindow* enhancedWindow_;
    TPreviewWindow* originalWindow_;
    HWND pendingSlider_ = nullptr;
    UINT_PTR timer_ = 0;
    bool readoutsShown_ = false;
    int countdown_ = 4;
    bool refreshPending_ = false;
    int32_t savedLevels, savedGamma, savedSaturationGamma, savedSharpenAmount, savedSharpenRadius,
        savedSharpenThreshold, savedDespeckleAmount, savedDespeckleLower, savedDespeckleUpper;
    bool ctrlDown_ = false;

private:
    void Refresh();
    int SliderValue(int index) const;
};

// Runs the Fine Tune dialog modally for the chain; 2 when it cannot be created.
int RunFineTuneDialog(EnhanceParams* params);
