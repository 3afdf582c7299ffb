// Preferences dialog.
#include "preferences_dialog.h"

#include <cstdio>
#include <initializer_list>
#include <new>

#include "dialog_chain.h"
#include "dialog_ids.h"
#include "enhance_host.h"
#include "settings.h"
#include "settings_file_dialog.h"

namespace {

// The choice boxes in their string-table order: box k lists strings 3000 + 50 k onwards.
struct ChoiceBox {
    // Dialog id of the combo box that offers this choice.
    int control;
    // Dialog id of the static label beside the box; ShowPage shows and hides it together with the
    // box.
    int label;
    // The record field that this box edits. The field holds the selected item's index plus one,
    // and 0 when no item is selected.
    int16_t EnhanceParams::*field;
};
// The position of an entry decides which block of strings its box lists in OnInitDialog. Moving or
// inserting an entry shifts the strings of every entry after it.
constexpr ChoiceBox kChoiceBoxes[] = {
    {IDC_PREF_CONTRAST, IDC_PREF_CONTRAST_LABEL, &EnhanceParams::contrast},
    {IDC_PREF_BRIGHTNESS, IDC_PREF_BRIGHTNESS_LABEL, &EnhanceParams::brightness},
    {IDC_PREF_SATURATION, IDC_PREF_SATURATION_LABEL, &EnhanceParams::saturation},
    {IDC_PREF_SHARPNESS, IDC_PREF_SHARPNESS_LABEL, &EnhanceParams::sharpness},
    {IDC_PREF_DESPECKLE, IDC_PREF_DESPECKLE_LABEL, &EnhanceParams::despeckle},
};

// Only the saturation box can be left out, in builds without a saturation step. Every loop over
// the boxes checks this first, so that control is never touched.
bool BoxInBuild(const ChoiceBox& box) { return enhance_build::kHasSaturation || box.control != IDC_PREF_SATURATION; }

// The timer is polled every kTimerPeriod milliseconds so that OnTimer can clear the pixel readouts
// once the pointer has left both previews.
constexpr int kTimerId = 1;
constexpr UINT kTimerPeriod = 250;

}  // namespace

// Members are built in declaration order, so preview_ exists before the two windows take its
// address. Window 0 shows the processed picture and window 1 the original.
PreferencesDialog::PreferencesDialog(EnhanceParams* params, HWND owner, HINSTANCE instance)
    : TDialog(owner, IDD_PREFERENCES, instance),
      tabs_(new TTabs(this, IDC_PREF_TABS, instance)),
      params_(params),
      preview_(params),
      enhancedWindow_(new TPreviewWindow(&preview_, 0, this, IDC_PREF_ENHANCED, instance)),
      originalWindow_(new TPreviewWindow(&preview_, 1, this, IDC_PREF_ORIGINAL, instance)) {}

PreferencesDialog::~PreferencesDialog() {
    // A timer is set only when OnInitDialog got far enough to create the preview, so one may not
    // exist.
    if (timer_ && window_) KillTimer(window_, timer_);
    // The preview windows are destroyed after the dialog: they must not reach its picture then.
    for (TControl* c = controls_; c; c = c->next_) {
        // With preview_ null, the windows take their null paths: WndProc leaves erasing to its
        // base, and PictureRect, PixelAt and OnMouseMove do nothing.
        if (c == enhancedWindow_) enhancedWindow_->preview_ = nullptr;
        if (c == originalWindow_) originalWindow_->preview_ = nullptr;
    }
}

// A stored value v selects item v - 1: contrast 3 selects the third item. A stored 0 sends an
// index of -1, which CB_SETCURSEL treats as clearing the selection. So the 0 that StoreChoices
// writes for no selection comes back as no selection.
void PreferencesDialog::SelectChoices() {
    for (const ChoiceBox& box : kChoiceBoxes)
        if (BoxInBuild(box))
            SendDlgItemMessageA(window_, box.control, CB_SETCURSEL, static_cast<WPARAM>(params_->*box.field - 1), 0);
}

void PreferencesDialog::OnInitDialog() {
    TDialog::OnInitDialog();
    for (size_t k = 0; k < sizeof(kChoiceBoxes) / sizeof(kChoiceBoxes[0]); ++k) {
        const ChoiceBox& box = kChoiceBoxes[k];
        if (!BoxInBuild(box)) continue;
        // Box k loads string ids from IDS_CHOICES_FIRST + 50 k upward and stops at the first id
        // that loads nothing. For example, the saturation box (k = 2) starts at IDS_CHOICES_FIRST
        // + 100.
        for (int id = IDS_CHOICES_FIRST + 50 * static_cast<int>(k);; ++id) {
            // LoadStringA truncates a longer string to 30 characters plus the terminator.
            char text[31] = {};
            if (LoadStringA(instance_, static_cast<UINT>(id), text, sizeof(text)) <= 0) break;
            SendDlgItemMessageA(window_, box.control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        }
    }
    // This runs after the lists are filled, because CB_SETCURSEL can only select an item that
    // already exists.
    SelectChoices();
    CheckDlgButton(window_, IDC_PREF_HINT_FLAG, params_->hintFlag ? BST_CHECKED : BST_UNCHECKED);

    char tab[64] = {};
    LoadStringA(instance_, IDS_TAB_PREFERENCES, tab, sizeof(tab));
    // The tab numbers are the page values that OnCommand passes on to ShowPage. Page 1 is the
    // choices page, and any other page shows the original preview.
    tabs_->AddTab(tab, 1);
    LoadStringA(instance_, IDS_TAB_ORIGINAL, tab, sizeof(tab));
    tabs_->AddTab(tab, 2);
    tabs_->SelectTab(2);

    RECT r = {};
    // The preview is sized to the enhanced control's rectangle, inset by 2 pixels on each side.
    // These are screen coordinates, but PreviewImageCreate only uses differences between them, so
    // the screen origin does not matter.
    GetWindowRect(GetDlgItem(window_, IDC_PREF_ENHANCED), &r);
    InflateRect(&r, -2, -2);
    // A host without displayPixels (-30900) or a failed buffer allocation (-108) ends the dialog
    // with kCmdCancel before the timer is started.
    if (PreviewImageCreate(&preview_, r.left, r.top, r.right, r.bottom) != 0) {
        g_beep(MB_ICONHAND);
        EndDialog(window_, kCmdCancel);
        return;
    }
    if (IsRestrictedHost()) {
        EnableWindow(GetDlgItem(window_, IDC_FIRST_FINE_TUNE), FALSE);
        EnableWindow(GetDlgItem(window_, kCmdFineTune), FALSE);
    }
    // A stored value above 2 falls back to 0, the quick dialog. Adding first to IDC_FIRST_QUICK
    // relies on the three radio ids being consecutive, as StoreFirstDialog does too.
    const int first = params_->defaultDialog <= 2 ? params_->defaultDialog : 0;
    CheckRadioButton(window_, IDC_FIRST_QUICK, IDC_FIRST_FINE_TUNE, IDC_FIRST_QUICK + first);
    timer_ = SetTimer(window_, kTimerId, kTimerPeriod, nullptr);
}

void PreferencesDialog::StoreChoices() {
    for (const ChoiceBox& box : kChoiceBoxes) {
        if (!BoxInBuild(box)) continue;
        const LRESULT sel = SendDlgItemMessageA(window_, box.control, CB_GETCURSEL, 0, 0);
        // Selection index i is stored as i + 1, so the third item (index 2) stores 3. With no
        // selection (CB_ERR), 0 is stored.
        params_->*box.field = static_cast<int16_t>(sel == CB_ERR ? 0 : sel + 1);
    }
    params_->hintFlag = IsDlgButtonChecked(window_, IDC_PREF_HINT_FLAG) == BST_CHECKED ? 1 : 0;
}

void PreferencesDialog::StoreFirstDialog() {
    uint16_t first = 0;
    // This takes the first of the three radios that is checked; if none is checked, 0 is kept.
    for (int i = 0; i < 3; ++i)
        if (IsDlgButtonChecked(window_, IDC_FIRST_QUICK + i) == BST_CHECKED) {
            first = static_cast<uint16_t>(i);
            break;
        }
    params_->defaultDialog = first;
}

void PreferencesDialog::RefreshPreview() {
    // The choices are stored first because the preview reads its settings through the same params_
    // record.
    StoreChoices();
    // PreviewRunAuto starts again from a fresh copy of the original, so the effects of repeated
    // changes do not pile up.
    PreviewRunAuto(&preview_);
    // Erasing is requested, so the window repaints through its WM_ERASEBKGND handler, PaintAll.
    InvalidateRect(GetDlgItem(window_, IDC_PREF_ENHANCED), nullptr, TRUE);
}

void PreferencesDialog::ClearReadouts() {
    // The readout state is copied into a temporary and back, so readoutsShown_ always reflects
    // whether text is on screen. Clearing is skipped when nothing is shown.
    PixelReadouts r{window_, IDC_READOUT_OLD, IDC_READOUT_NEW, readoutsShown_};
    PixelReadoutsClear(&r);
    readoutsShown_ = r.shown;
}

void PreferencesDialog::ShowReadouts(POINT point) {
    PixelReadouts r{window_, IDC_READOUT_OLD, IDC_READOUT_NEW, readoutsShown_};
    PixelReadoutsShow(&r, &preview_, point);
    readoutsShown_ = r.shown;
}

void PreferencesDialog::ShowPage(int page) {
    page_ = page;
    // The enhanced preview is never hidden here, so it shows on both pages. The original preview
    // takes the place of the choices.
    const int show = page == 1 ? SW_SHOW : SW_HIDE;
    for (const ChoiceBox& box : kChoiceBoxes) {
        if (!BoxInBuild(box)) continue;
        ShowWindow(GetDlgItem(window_, box.control), show);
        ShowWindow(GetDlgItem(window_, box.label), show);
    }
    for (int id : {IDC_FIRST_LABEL, IDC_FIRST_QUICK, IDC_FIRST_PREFERENCES, IDC_FIRST_FINE_TUNE, IDC_PREF_HINT_FLAG})
        if (HWND w = GetDlgItem(window_, id)) ShowWindow(w, show);
    ShowWindow(GetDlgItem(window_, IDC_PREF_ORIGINAL), page == 1 ? SW_HIDE : SW_SHOW);
}

int PreferencesDialog::OnOK() {
    StoreChoices();
    StoreFirstDialog();
    SettingsSaveRegistry(params_);
    return 1;
}

void PreferencesDialog::OnTimer(WPARAM) {
    POINT pt;
    // A window only gets mouse moves while the pointer is inside it, so this poll is what notices
    // the pointer leaving both previews.
    GetCursorPos(&pt);
    HWND under = WindowFromPoint(pt);
    if (under != GetDlgItem(window_, IDC_PREF_ENHANCED) && under != GetDlgItem(window_, IDC_PREF_ORIGINAL))
        ClearReadouts();
}

void PreferencesDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    switch (id) {
        case kCmdFineTune:
            // Only the first-dialog choice is stored here. The choice boxes already reached
            // params_ at each selection change, and the registry is not written on this path.
            StoreFirstDialog();
            EndDialog(window_, kCmdFineTune);
            return;
        case IDC_PREF_CONTRAST:
        case IDC_PREF_BRIGHTNESS:
        case IDC_PREF_SATURATION:
        case IDC_PREF_SHARPNESS:
        case IDC_PREF_DESPECKLE:
            // Other combo box notifications are ignored, so only a completed selection change
            // reruns the preview.
            if (HIWORD(wParam) == CBN_SELCHANGE) {
                RefreshPreview();
                SetCursor(LoadCursor(nullptr, IDC_ARROW));
                // ShowCursor returns the display count; the loop raises it until the cursor is
                // visible again.
                while (ShowCursor(TRUE) < 0) {
                }
            }
            return;
        case IDC_PREF_LOAD:
            SettingsFileLoad(window_, instance_, params_);
            // Whatever the outcome, the boxes show the record and the preview follows them.
            SelectChoices();
            CheckDlgButton(window_, IDC_PREF_HINT_FLAG, params_->hintFlag ? BST_CHECKED : BST_UNCHECKED);
            RefreshPreview();
            return;
        case IDC_PREF_SAVE:
            // The file holds what the boxes show.
            StoreChoices();
            SettingsFileSave(window_, instance_, params_);
            return;
        case IDC_PREF_TABS:
            // The tab control passes the chosen tab number in lParam.
            ShowPage(static_cast<int>(lParam));
            return;
        case IDC_PREF_ENHANCED:
        case IDC_PREF_ORIGINAL: {
            // Preview windows send their own HWND in lParam (see TPreviewWindow::OnMouseMove). A
            // point of (-1, -1), meaning outside the picture, clears the readouts.
            auto* w = static_cast<TPreviewWindow*>(GetWindowObject(reinterpret_cast<HWND>(lParam)));
            if (w) ShowReadouts(w->GetPointerPoint());
            return;
        }
        case IDC_PREF_HINT_FLAG:
            // The hint flag reaches the record at once, without waiting for OK.
            params_->hintFlag = IsDlgButtonChecked(window_, IDC_PREF_HINT_FLAG) == BST_CHECKED ? 1 : 0;
            return;
        default:
            TDialog::OnCommand(wParam, lParam);
            return;
    }
}

int RunPreferencesDialog(EnhanceParams* params) {
    auto* dialog = new (std::nothrow) PreferencesDialog(params, HostOwnerWindow(params), g_dialogInstance);
    // A failed allocation gives kCmdCancel without showing the dialog.
    if (!dialog) return kCmdCancel;
    return static_cast<int>(dialog->DoModal());
}
