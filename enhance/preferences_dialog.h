// The Preferences dialog: the five hint choices, the first dialog of the chain, settings files,
// and the original and enhanced previews with their pixel readouts.
#pragma once

#include "enhance_params.h"
#include "preview.h"
#include "slider_tabs.h"
#include "window_objects.h"

class PreferencesDialog : public TDialog {
public:
    PreferencesDialog(EnhanceParams* params, HWND owner, HINSTANCE instance);
    ~PreferencesDialog() override;
    void OnInitDialog() override;
    int OnOK() override;
    void OnTimer(WPARAM timerId) override;
    void OnCommand(WPARAM wParam, LPARAM lParam) override;

    void StoreChoices();
    void StoreFirstDialog();
    void RefreshPreview();
    void ShowReadouts(POINT point);
    void ClearReadouts();
    void ShowPage(int page);
    // Selects every choice box from the record.
    void SelectChoices();

    UINT_PTR timer_ = 0;
    bool readoutsShown_ = false;
    TTabs* tabs_;
    int page_ = 1;
    EnhanceParams* params_;
    PreviewImage preview_;
    TPreviewWindow* enhancedWindow_;
    TPreviewWindow* originalWindow_;
};

// Runs the Preferences dialog modally for the chain; 2 when it cannot be created.
int RunPreferencesDialog(EnhanceParams* params);
