// Fine Tune dialog.
#include "fine_tune_dialog.h"

#include <cstdio>
#include <initializer_list>
#include <new>

#include "dialog_chain.h"
#include "dialog_ids.h"
#include "enhance_host.h"

namespace {

// Four ticks of this period make the deferred-refresh delay. OnTimer fires the refresh on the
// fourth tick after the last slider move, so 0.75 to 1 second passes after the slider stops.
constexpr int kTimerId = 1;
constexpr UINT kTimerPeriod = 250;
constexpr int kCountdown = 4;

// Inverse percentage for the grey build's readouts. For example 0 shows 100, 128 gives 127 x 100 /
// 255 and shows 49, and 255 shows 0.
int Percent(int v) { return (255 - v) * 100 / 255; }

struct PageLayout {
    int labels[3];     // string ids (0: no label)
    // Per slider, the minimum and maximum position.
    int16_t ranges[3][2];
};

PageLayout LayoutFor(FineTunePage page) {
    constexpr int16_t kDespeckleUpperLow = enhance_build::kIsRGB ? 2 : 0;
    switch (page) {
        case FineTunePage::kTone:
            // The tone ranges are offset by one from each other, so black, mid and white can
            // always keep at least one step of room between them.
            return {{IDS_BLACK_POINT, IDS_BLACK_POINT + 1, IDS_BLACK_POINT + 2}, {{0, 253}, {1, 254}, {2, 255}}};
        case FineTunePage::kSaturation:
            return {{IDS_AMOUNT, 0, 0}, {{0, 200}, {0, 255}, {0, 255}}};
        case FineTunePage::kSharpness:
            return {{IDS_AMOUNT, IDS_RADIUS, IDS_THRESHOLD}, {{0, 200}, {1, 3}, {0, 255}}};
        default:
            // The despeckle upper limit starts at 2 in the RGB build and at 0 otherwise.
            return {{IDS_AMOUNT, IDS_LOWER_LIMIT, IDS_LOWER_LIMIT + 1}, {{0, 200}, {0, 254}, {kDespeckleUpperLow, 255}}};
    }
}

}  // namespace

// Tab ids run 1..4 with Saturation and 1..3 without it. Any other id, including 1, gives Tone.
FineTunePage FineTunePageFor(int tabId) {
    if constexpr (enhance_build::kHasSaturation) {
        switch (tabId) {
            case 2: return FineTunePage::kSaturation;
            case 3: return FineTunePage::kSharpness;
            case 4: return FineTunePage::kDespeckle;
            default: return FineTunePage::kTone;
        }
    } else {
        switch (tabId) {
            case 2: return FineTunePage::kSharpness;
            case 3: return FineTunePage::kDespeckle;
            default: return FineTunePage::kTone;
        }
    }
}

unsigned MidToGamma(int mid) {
    // Levels outside 45..210 return fixed ends without touching the table.
    if (mid > 210) return 10;
    if (mid < 45) return 250;
    HRSRC found = FindResourceA(g_dialogInstance, MAKEINTRESOURCEA(IDR_MID_TO_GAMMA), "M2GT");
    // The index mid - 45 must lie inside the resource. A missing or short table gives 0, and
    // BuildLevelsLut treats a gamma of 0 as the identity table.
    if (!found || SizeofResource(g_dialogInstance, found) < static_cast<DWORD>(mid - 45 + 1)) return 0;
    HGLOBAL loaded = LoadResource(g_dialogInstance, found);
    const auto* table = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
    return table ? table[mid - 45] : 0;
}

int SliderReadoutValue(FineTunePage page, int column, int value) {
    if constexpr (enhance_build::kIsRGB) {
        // The RGB build shows raw positions, except saturation, which is centred on zero (100
        // shows 0).
        return column == 0 && page == FineTunePage::kSaturation ? value - 100 : value;
    } else {
        switch (column) {
            case 0:
                if (page == FineTunePage::kSaturation) return value - 100;
                return page == FineTunePage::kTone ? Percent(value) : value;
            case 1:
                // Only the sharpness radius stays raw in column 1. Column 2 is always shown as
                // Percent on the grey build, the sharpness threshold included.
                return page == FineTunePage::kSharpness ? value : Percent(value);
            default:
                return Percent(value);
        }
    }
}

// The saved* copies taken here are what ResetAll restores, whatever the user changes later.
FineTuneDialog::FineTuneDialog(EnhanceParams* params, HWND owner, HINSTANCE instance)
    : TDialog(owner, IDD_FINE_TUNE, instance),
      params_(params),
      tabs_(new TTabs(this, IDC_FT_TABS, instance)),
      preview_(params),
      enhancedWindow_(new TPreviewWindow(&preview_, 0, this, IDC_FT_ENHANCED, instance)),
      originalWindow_(new TPreviewWindow(&preview_, 1, this, IDC_FT_ORIGINAL, instance)),
      savedLevels(params->levels),
      savedGamma(params->gamma),
      savedSaturationGamma(params->saturationGamma),
      savedSharpenAmount(params->sharpenAmount),
      savedSharpenRadius(params->sharpenRadius),
      savedSharpenThreshold(params->sharpenThreshold),
      savedDespeckleAmount(params->despeckleAmount),
      savedDespeckleLower(params->despeckleLower),
      savedDespeckleUpper(params->despeckleUpper) {
    originalWindow_->inset_ = 0;
}

FineTuneDialog::~FineTuneDialog() {
    // No timer is killed when OnInitDialog failed before SetTimer, because timer_ is then still 0.
    if (timer_ && window_) KillTimer(window_, timer_);
    // The preview windows are destroyed after the dialog: they must not reach its picture then.
    for (TControl* c = controls_; c; c = c->next_) {
        if (c == enhancedWindow_) enhancedWindow_->preview_ = nullptr;
        if (c == originalWindow_) originalWindow_->preview_ = nullptr;
    }
}

void FineTuneDialog::OnInitDialog() {
    TDialog::OnInitDialog();
    struct Tab { int text; int id; };
    // The tabs are added from last to first.
    const Tab rgbTabs[] = {{IDS_TAB_DESPECKLE, 4}, {IDS_TAB_SHARPNESS, 3}, {IDS_TAB_SATURATION, 2}, {IDS_TAB_TONE, 1}};
    const Tab greyTabs[] = {{IDS_TAB_DESPECKLE, 3}, {IDS_TAB_SHARPNESS, 2}, {IDS_TAB_TONE, 1}};
    const Tab* tabs = enhance_build::kHasSaturation ? rgbTabs : greyTabs;
    const int count = enhance_build::kHasSaturation ? 4 : 3;
    for (int i = 0; i < count; ++i) {
        char text[64] = {};
        LoadStringA(instance_, static_cast<UINT>(tabs[i].text), text, sizeof(text));
        tabs_->AddTab(text, tabs[i].id);
    }
    tabs_->SelectTab(1);

    RECT r = {};
    GetWindowRect(GetDlgItem(window_, IDC_FT_ENHANCED), &r);
    // The preview picture fills the enhanced control minus a 2-pixel border on each side.
    InflateRect(&r, -2, -2);
    if (PreviewImageCreate(&preview_, r.left, r.top, r.right, r.bottom) != 0) {
        // If the preview cannot be built, the dialog cancels before the timer starts.
        g_beep(MB_ICONHAND);
        EndDialog(window_, kCmdCancel);
        return;
    }
    // The Ctrl state picks which preview window shows from the start.
    CtrlCheck();
    timer_ = SetTimer(window_, kTimerId, kTimerPeriod, nullptr);
}

int FineTuneDialog::SliderValue(int index) const {
    return static_cast<int>(SendDlgItemMessageA(window_, IDC_FT_SLIDER_1 + index, kSliderGetValue, 0, 0));
}

void FineTuneDialog::ShowTabPage(int page) {
    page_ = page;
    const FineTunePage kind = FineTunePageFor(page);
    const PageLayout layout = LayoutFor(kind);
    for (int i = 0; i < 3; ++i) {
        char text[64] = {};
        if (layout.labels[i]) LoadStringA(instance_, static_cast<UINT>(layout.labels[i]), text, sizeof(text));
        SetDlgItemTextA(window_, IDC_FT_LABEL_1 + i, text);
        // The saturation page uses only the first slider. Its second and third rows are hidden,
        // not relabelled.
        const int show = kind == FineTunePage::kSaturation && i > 0 ? SW_HIDE : SW_SHOW;
        for (int base : {IDC_FT_SLIDER_1, IDC_FT_LABEL_1, IDC_FT_VALUE_1}) ShowWindow(GetDlgItem(window_, base + i), show);
        // The range is set before UpdateSliders places the positions, so a position is not clamped
        // to the previous page's range.
        SendDlgItemMessageA(window_, IDC_FT_SLIDER_1 + i, kSliderSetRange, 1,
                            MAKELPARAM(static_cast<WORD>(layout.ranges[i][0]), static_cast<WORD>(layout.ranges[i][1])));
    }
    // Forces all three sliders and readouts to be rewritten, even where a position happens to
    // match the new page's value.
    forceUpdate_ = true;
    const EnhanceParams* p = params_;
    switch (kind) {
        // levels packs black in its low byte and white in its high byte.
        case FineTunePage::kTone: UpdateSliders(p->levels & 0xFF, p->gamma, p->levels >> 8, 0); break;
        case FineTunePage::kSaturation: UpdateSliders(p->saturationGamma, 0, 0, 0); break;
        case FineTunePage::kSharpness:
            UpdateSliders(p->sharpenAmount, p->sharpenRadius, p->sharpenThreshold, 0);
            break;
        default: UpdateSliders(p->despeckleAmount, p->despeckleLower, p->despeckleUpper, 0); break;
    }
}

void FineTuneDialog::UpdateSliders(int first, int second, int third, int movedId) {
    const int values[3] = {first, second, third};
    const FineTunePage kind = FineTunePageFor(page_);
    for (int i = 0; i < 3; ++i) {
        const int id = IDC_FT_SLIDER_1 + i;
        // A slider is rewritten when its value differs, when it is the one being dragged (so its
        // readout follows it), or when forced.
        if (values[i] != SliderValue(i) || id == movedId || forceUpdate_) {
            SendDlgItemMessageA(window_, id, kSliderSetPos, 1, values[i]);
            SetDlgItemInt(window_, IDC_FT_VALUE_1 + i, static_cast<UINT>(SliderReadoutValue(kind, i, values[i])), TRUE);
        }
    }
    forceUpdate_ = false;
}

void FineTuneDialog::SliderChanged(HWND slider) {
    const int moved = GetDlgCtrlID(slider);
    // Positions are read back from the controls, then corrected and written through UpdateSliders
    // at the end.
    int a = SliderValue(0), m = SliderValue(1), b = SliderValue(2);
    EnhanceParams* p = params_;
    switch (FineTunePageFor(page_)) {
        case FineTunePage::kTone: {
            // The checks use the positions as read, so one move can push both other sliders. For
            // example, dragging black to 100 with mid 80 and white 90 sets mid and white to 101.
            const int a0 = a, m0 = m, b0 = b;
            if (moved == IDC_FT_SLIDER_1) {
                if (m0 < a0) m = a0 + 1;
                if (b0 < a0) b = a0 + 1;
            } else if (moved == IDC_FT_SLIDER_2) {
                if (m0 < a0) a = m0 - 1;
                if (b0 < m0) b = m0 + 1;
            } else if (moved == IDC_FT_SLIDER_3) {
                if (b0 < m0) m = b0 - 1;
                if (b0 < a0) a = b0 - 1;
            }
            p->gamma = static_cast<int16_t>(MidToGamma(m));
            // The levels are repacked, for example black 10 and white 240 give 0xF00A.
            p->levels = static_cast<uint16_t>((b << 8) + (a & 0xFF));
            break;
        }
        case FineTunePage::kSaturation:
            p->saturationGamma = static_cast<int16_t>(a);
            break;
        case FineTunePage::kSharpness:
            p->sharpenAmount = static_cast<int16_t>(a);
            p->sharpenRadius = static_cast<int16_t>(m);
            p->sharpenThreshold = static_cast<int16_t>(b);
            break;
        default:
            // Keeps the despeckle upper limit above the lower one, moving whichever slider was not
            // dragged.
            if (moved == IDC_FT_SLIDER_2 && b < m) b = m + 1;
            if (moved == IDC_FT_SLIDER_3 && b < m) m = b - 1;
            p->despeckleAmount = static_cast<uint16_t>(a);
            p->despeckleLower = static_cast<uint16_t>(m);
            p->despeckleUpper = static_cast<uint16_t>(b);
            break;
    }
    UpdateSliders(a, m, b, moved);
}

void FineTuneDialog::Refresh() {
    // The preview is recomputed from params_ as they stand, then only the enhanced window is
    // repainted.
    PreviewRunFineTune(&preview_);
    InvalidateRect(GetDlgItem(window_, IDC_FT_ENHANCED), nullptr, TRUE);
}

void FineTuneDialog::SliderChangedAndRefresh(HWND slider) {
    SliderChanged(slider);
    Refresh();
}

void FineTuneDialog::OnHScroll(WPARAM wParam, LPARAM lParam) {
    HWND slider = reinterpret_cast<HWND>(lParam);
    const int id = slider ? GetDlgCtrlID(slider) : 0;
    // Only the three fine-tune sliders are handled here.
    if (id < IDC_FT_SLIDER_1 || id > IDC_FT_SLIDER_3) return;
    const int code = LOWORD(wParam);
    // Code 8 applies and previews at once and cancels any deferred refresh. Codes 0..3 and 5..7
    // update params immediately but leave the costly preview to OnTimer. Code 4 is ignored.
    if (code == 8) {
        refreshPending_ = false;
        pendingSlider_ = nullptr;
        countdown_ = kCountdown;
        SliderChangedAndRefresh(slider);
    } else if (code <= 3 || (code >= 5 && code <= 7)) {
        pendingSlider_ = slider;
        refreshPending_ = true;
        countdown_ = kCountdown;
        SliderChanged(slider);
    }
}

void FineTuneDialog::ClearReadouts() {
    // readoutsShown_ is passed in and read back so that the helper knows whether there is anything
    // to clear.
    PixelReadouts r{window_, IDC_FT_READOUT_OLD, IDC_FT_READOUT_NEW, readoutsShown_};
    PixelReadoutsClear(&r);
    readoutsShown_ = r.shown;
}

void FineTuneDialog::ShowReadouts(POINT point) {
    PixelReadouts r{window_, IDC_FT_READOUT_OLD, IDC_FT_READOUT_NEW, readoutsShown_};
    PixelReadoutsShow(&r, &preview_, point);
    readoutsShown_ = r.shown;
}

void FineTuneDialog::CtrlCheck() {
    ctrlDown_ = g_keyDown(VK_CONTROL);
    ShowWindow(GetDlgItem(window_, IDC_FT_ORIGINAL), ctrlDown_ ? SW_SHOW : SW_HIDE);
    ShowWindow(GetDlgItem(window_, IDC_FT_ENHANCED), ctrlDown_ ? SW_HIDE : SW_SHOW);
}

void FineTuneDialog::OnTimer(WPARAM) {
    POINT pt;
    GetCursorPos(&pt);
    HWND under = WindowFromPoint(pt);
    // The pixel readouts are cleared once the cursor leaves both preview windows.
    if (under != GetDlgItem(window_, IDC_FT_ENHANCED) && under != GetDlgItem(window_, IDC_FT_ORIGINAL))
        ClearReadouts();
    if (refreshPending_) {
        // Each move resets the countdown to 4, so a refresh only happens once moves stop. It uses
        // the last slider moved.
        if (countdown_-- == 1) {
            countdown_ = kCountdown;
            refreshPending_ = false;
            if (pendingSlider_) SliderChangedAndRefresh(pendingSlider_);
        }
    }
    // Ctrl is polled on every tick, so holding it swaps in the original picture within one timer
    // period.
    CtrlCheck();
}

void FineTuneDialog::ClearAll() {
    EnhanceParams* p = params_;
    // Neutral values: black 0 and white 255 (0xFF00), gamma 100, and saturation 100. ApplyFineTune
    // skips saturation at 100, skips sharpening at an amount of 15 or less, and skips despeckle at
    // 0.
    p->levels = 0xFF00;
    p->gamma = 100;
    p->saturationGamma = 100;
    p->sharpenAmount = 0;
    p->sharpenRadius = 1;
    p->sharpenThreshold = 0;
    p->despeckleAmount = 0;
    p->despeckleLower = 0;
    p->despeckleUpper = 255;
}

void FineTuneDialog::ResetAll() {
    EnhanceParams* p = params_;
    p->levels = static_cast<uint16_t>(savedLevels);
    p->gamma = static_cast<int16_t>(savedGamma);
    p->saturationGamma = static_cast<int16_t>(savedSaturationGamma);
    p->sharpenAmount = static_cast<int16_t>(savedSharpenAmount);
    p->sharpenRadius = static_cast<int16_t>(savedSharpenRadius);
    p->sharpenThreshold = static_cast<int16_t>(savedSharpenThreshold);
    p->despeckleAmount = static_cast<uint16_t>(savedDespeckleAmount);
    p->despeckleLower = static_cast<uint16_t>(savedDespeckleLower);
    p->despeckleUpper = static_cast<uint16_t>(savedDespeckleUpper);
}

void FineTuneDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
        case kCmdPreferences:
            EndDialog(window_, kCmdPreferences);
            return;
        case IDC_FT_CLEAR:
        case IDC_FT_RESET:
            if (LOWORD(wParam) == IDC_FT_CLEAR)
                ClearAll();
            else
                ResetAll();
            // The current page is reloaded with forced updates so the sliders show the cleared or
            // restored values, then the preview is rebuilt.
            ShowTabPage(page_);
            Refresh();
            return;
        case IDC_FT_TABS:
            // For the tab control, lParam carries the selected tab's id.
            ShowTabPage(static_cast<int>(lParam));
            return;
        case IDC_FT_ENHANCED:
        case IDC_FT_ORIGINAL: {
            // A click on either preview reports the pixel under the pointer in the readouts.
            auto* w = static_cast<TPreviewWindow*>(GetWindowObject(reinterpret_cast<HWND>(lParam)));
            if (w) ShowReadouts(w->GetPointerPoint());
            return;
        }
        default:
            TDialog::OnCommand(wParam, lParam);
            return;
    }
}

int RunFineTuneDialog(EnhanceParams* params) {
    auto* dialog = new (std::nothrow) FineTuneDialog(params, HostOwnerWindow(params), g_dialogInstance);
    // If allocation fails, the chain sees a cancel.
    if (!dialog) return kCmdCancel;
    return static_cast<int>(dialog->DoModal());
}
