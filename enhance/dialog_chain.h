// The dialog chain that runs when the host asked for parameters, and the Quick Enhance dialog.
#pragma once

#include "enhance_params.h"
#include "window_objects.h"

// Shows the first dialog (by defaultDialog), moves between the dialogs by their end codes and,
// on OK, processes the host's image: fine-tune values after Fine Tune's OK, the full pass otherwise.
// Any other end sets result 1. Returns the code that ended the chain.
int RunDialogSequence(EnhanceParams* params);

// Runs the Fine Tune dialog modally; 2 when it cannot be created.
int RunFineTune(EnhanceParams* params);

// The Preferences and Fine Tune dialogs as the chain runs them: each returns the dialog's end code.
// Null: the dialog cannot be created (the chain ends as cancelled).
typedef int (*ChainDialogFn)(EnhanceParams* params);
extern ChainDialogFn g_preferencesDialog;
extern ChainDialogFn g_fineTuneDialog;

// The window the chain's dialogs belong to: the host's window from platformData (null without one).
HWND HostOwnerWindow(const EnhanceParams* params);

class QuickEnhanceDialog : public TDialog {
public:
    QuickEnhanceDialog(EnhanceParams* params, HWND owner, HINSTANCE instance);
    void OnCommand(WPARAM wParam, LPARAM lParam) override;

    EnhanceParams* params_;
};

// The Report dialog (finish selector with Control held) and the about box.
class ReportDialog : public TDialog {
public:
    ReportDialog(EnhanceParams* params, HWND owner, HINSTANCE instance);
    void OnInitDialog() override;

    EnhanceParams* params_;
};

void ShowReportDialog(EnhanceParams* params);
// The about box for the host's about selector.
void ShowAboutBoxFor(EnhanceParams* params);
INT_PTR CALLBACK AboutProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Copies a bitmap into a rectangle: scaled to it, or unscaled at its top-left corner.
void DrawBitmapInto(HDC dc, const RECT& rect, HBITMAP bitmap, bool stretch);
// The about box's credits page: 0 the picture, 1 and 2 the credits.
int AboutCreditsPage();

// Installs the dialogs into the host's hooks (chain, about box, Report).
void InstallDialogs(HINSTANCE instance);
