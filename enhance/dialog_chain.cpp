// Dialog chain, Quick Enhance, the Report dialog and the about box.
#include "dialog_chain.h"

#include <cstring>
#include <new>
#include <string>

#include "dialog_ids.h"
#include "enhance_host.h"
#include "enhance_pass.h"
#include "filter_api.h"
#include "fine_tune_dialog.h"
#include "finetune.h"
#include "preferences_dialog.h"
#include "settings.h"

// The chain calls these hooks and takes the returned end code as the next step; a null hook counts
// as kCmdCancel, so the chain ends there as cancelled.
ChainDialogFn g_preferencesDialog = RunPreferencesDialog;
ChainDialogFn g_fineTuneDialog = RunFineTuneDialog;

// A null params, filterRecord or platformData each give a null owner, so the chain's dialogs then
// open without an owner window.
HWND HostOwnerWindow(const EnhanceParams* params) {
    const FilterRecord* fr = params ? params->filterRecord : nullptr;
    if (!fr || !fr->platformData) return nullptr;
    return reinterpret_cast<HWND>(fr->platformData->hwnd);
}

// ---- Quick Enhance ----

QuickEnhanceDialog::QuickEnhanceDialog(EnhanceParams* params, HWND owner, HINSTANCE instance)
    : TDialog(owner, IDD_QUICK_ENHANCE, instance), params_(params) {}

// The Preferences button ends the dialog with kCmdPreferences as its code, and RunDialogSequence
// opens Preferences next; every other command keeps TDialog's handling.
void QuickEnhanceDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == kCmdPreferences) {
        EndDialog(window_, kCmdPreferences);
        return;
    }
    TDialog::OnCommand(wParam, lParam);
}

// ---- the chain ----

int RunFineTune(EnhanceParams* params) { return g_fineTuneDialog ? g_fineTuneDialog(params) : kCmdCancel; }

// defaultDialog picks the first dialog: 1 opens Preferences, 2 Fine Tune, and any other value
// Quick Enhance.
int RunDialogSequence(EnhanceParams* params) {
    int code;
    switch (params->defaultDialog) {
        case 1: code = kCmdPreferences; break;
        case 2: code = kCmdFineTune; break;
        default: code = kCmdQuickEnhance; break;
    }
    // Records whether a Fine Tune run ended with OK; on OK this decides between applying the
    // fine-tune values and running the automatic pass.
    bool fineTuneOk = false;
    HWND owner = HostOwnerWindow(params);

    // Each dialog's end code names the next dialog, so the user can move back and forth; any code
    // outside these three ends the chain.
    while (code == kCmdQuickEnhance || code == kCmdPreferences || code == kCmdFineTune) {
        if (code == kCmdQuickEnhance) {
            // The registry settings are loaded again each time the chain comes to Quick Enhance,
            // before its dialog is built.
            SettingsLoadRegistry(params);
            // If the allocation fails, nothrow new gives null and the chain ends as cancelled
            // instead of throwing.
            QuickEnhanceDialog* dialog = new (std::nothrow) QuickEnhanceDialog(params, owner, g_dialogInstance);
            code = dialog ? static_cast<int>(dialog->DoModal()) : kCmdCancel;
        } else if (code == kCmdPreferences) {
            code = g_preferencesDialog ? g_preferencesDialog(params) : kCmdCancel;
        } else {
            code = RunFineTune(params);
            if (code == kCmdOK) fineTuneOk = true;
        }
    }

    // processing is set to 1 before the image is changed.
    if (code == kCmdOK) {
        params->processing = 1;
        if (fineTuneOk)
            ApplyFineTune(nullptr, params);
        else
            RunAutoEnhance(nullptr, params);
    } else {
        // A dialog the system could not make (-1) is no cancel of the user's: a host says so.
        params->result = code == -1 ? kResultNoDisplay : 1;
    }
    return code;
}

// ---- Report ----

ReportDialog::ReportDialog(EnhanceParams* params, HWND owner, HINSTANCE instance)
    : TDialog(owner, IDD_REPORT, instance), params_(params) {}

// levels holds two points: black in the low byte, white above it; 0xF005 shows black 5 and white
// 240. Each value is shown as a signed number.
void ReportDialog::OnInitDialog() {
    CentreOnOwner(window_);
    const EnhanceParams* p = params_;
    const struct {
        int id;
        int value;
    } readouts[] = {
        {IDC_REPORT_BLACK, p->levels & 0xFF},
        {IDC_REPORT_WHITE, p->levels >> 8},
        // The despeckle step stores the percentage of replaced pixels; it is shown as it is.
        {IDC_REPORT_NOISE, p->noise},
        {IDC_REPORT_GAMMA, p->gamma},
        {IDC_REPORT_SAT_GAMMA, p->saturationGamma},
        {IDC_REPORT_ALPHA, p->sharpenAmount},
        {IDC_REPORT_ACUTANCE, static_cast<int>(p->acutance)},
        {IDC_REPORT_RADIUS, p->sharpenRadius},
        {IDC_REPORT_THRESHOLD, p->sharpenThreshold},
    };
    for (const auto& r : readouts) SetDlgItemInt(window_, r.id, static_cast<UINT>(r.value), TRUE);
}

void ShowReportDialog(EnhanceParams* params) {
    ReportDialog* dialog = new (std::nothrow) ReportDialog(params, HostOwnerWindow(params), g_dialogInstance);
    if (dialog) dialog->DoModal();
}

// ---- about box ----

namespace {

// Shared by AboutProc, PaintAbout and NextCreditsPage; g_creditsPage is 0 for the picture and 1 or
// 2 for the credits pages.
HINSTANCE g_aboutInstance = nullptr;
int g_creditsPage = 0;
RECT g_pictureRect = {};
char g_creditsText[16 * 256] = {};

// Rectangle of a child control in its dialog's client coordinates.
bool ChildRect(HWND dialog, int id, RECT* rect) {
    HWND child = GetDlgItem(dialog, id);
    if (!child) return false;
    GetWindowRect(child, rect);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(rect), 2);
    return true;
}

// The bitmap is loaded, stretched into the rectangle and freed again each time it is drawn.
void DrawLoadedBitmap(HDC dc, int id, const RECT& rect) {
    HBITMAP bitmap = LoadBitmapA(g_aboutInstance, MAKEINTRESOURCEA(id));
    if (!bitmap) return;
    DrawBitmapInto(dc, rect, bitmap, true);
    DeleteObject(bitmap);
}

// Draws through its own DC: the picture only on page 0, the black frame and the stretched logo on
// every page.
void PaintAbout(HWND window) {
    HDC dc = GetDC(window);
    if (!dc) return;
    if (g_creditsPage == 0) DrawLoadedBitmap(dc, IDB_ABOUT_PICTURE, g_pictureRect);
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    FrameRect(dc, &g_pictureRect, black);
    RECT logo;
    if (ChildRect(window, IDC_ABOUT_LOGO, &logo)) DrawLoadedBitmap(dc, IDB_ABOUT_LOGO, logo);
    ReleaseDC(window, dc);
}

// Steps the page through 0, 1, 2 and back to 0; page 0 hides the credits control so the picture
// shows again.
void NextCreditsPage(HWND window) {
    g_creditsPage = g_creditsPage >= 2 ? 0 : g_creditsPage + 1;
    HWND credits = GetDlgItem(window, IDC_ABOUT_CREDITS);
    if (g_creditsPage == 0) {
        if (credits) ShowWindow(credits, SW_HIDE);
        return;
    }
    // Invalidates the picture area with erase before the credits text is shown over it.
    InvalidateRect(window, &g_pictureRect, TRUE);
    // Page 1 takes string IDs from IDS_CREDITS_FIRST to the one before IDS_CREDITS_PAGE2; page 2
    // takes IDS_CREDITS_PAGE2 to IDS_CREDITS_LAST.
    const int first = g_creditsPage == 1 ? IDS_CREDITS_FIRST : IDS_CREDITS_PAGE2;
    const int last = g_creditsPage == 1 ? IDS_CREDITS_PAGE2 - 1 : IDS_CREDITS_LAST;
    size_t used = 0;
    g_creditsText[0] = '\0';
    for (int id = first; id <= last; ++id) {
        char entry[256] = {};
        const int n = LoadStringA(g_aboutInstance, static_cast<UINT>(id), entry, sizeof(entry));
        // A missing or empty string resource is skipped.
        if (n <= 0) continue;
        const size_t len = static_cast<size_t>(n);
        // Keeps a byte for the terminator: with 4090 bytes used, a 6-byte entry makes 4096 and
        // stops the text.
        if (used + len >= sizeof(g_creditsText)) break;
        std::memcpy(g_creditsText + used, entry, len);
        used += len;
        g_creditsText[used] = '\0';
    }
    if (credits) {
        SetWindowTextA(credits, g_creditsText);
        ShowWindow(credits, SW_SHOW);
    }
}

}  // namespace

int AboutCreditsPage() { return g_creditsPage; }

// If GetObjectA fails nothing is drawn. The old bitmap is selected back before DeleteDC, so the
// caller can still delete its bitmap.
void DrawBitmapInto(HDC dc, const RECT& rect, HBITMAP bitmap, bool stretch) {
    BITMAP info;
    if (!GetObjectA(bitmap, sizeof(info), &info)) return;
    HDC mem = CreateCompatibleDC(dc);
    if (!mem) return;
    HGDIOBJ old = SelectObject(mem, bitmap);
    if (stretch) {
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchBlt(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, mem, 0, 0, info.bmWidth,
                   info.bmHeight, SRCCOPY);
    } else {
        BitBlt(dc, rect.left, rect.top, info.bmWidth, info.bmHeight, mem, 0, 0, SRCCOPY);
    }
    SelectObject(mem, old);
    DeleteDC(mem);
}

INT_PTR CALLBACK AboutProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        // Starts on the picture page. With no picture control the rectangle is empty, so clicks
        // never change the page. The box is then centred on the screen.
        case WM_INITDIALOG: {
            g_creditsPage = 0;
            if (!ChildRect(window, IDC_ABOUT_PICTURE, &g_pictureRect)) SetRectEmpty(&g_pictureRect);
            if (HWND credits = GetDlgItem(window, IDC_ABOUT_CREDITS)) ShowWindow(credits, SW_HIDE);
            RECT r;
            GetWindowRect(window, &r);
            const int w = r.right - r.left, h = r.bottom - r.top;
            SetWindowPos(window, nullptr, (GetSystemMetrics(SM_CXSCREEN) - w) / 2,
                         (GetSystemMetrics(SM_CYSCREEN) - h) / 2, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW);
            return 1;
        }
        // BeginPaint and EndPaint validate the update region so WM_PAINT does not repeat;
        // PaintAbout then draws through its own DC.
        case WM_PAINT: {
            PAINTSTRUCT ps;
            BeginPaint(window, &ps);
            EndPaint(window, &ps);
            PaintAbout(window);
            return 1;
        }
        case WM_COMMAND:
            // The whole wParam is compared, so only IDs 1 and 2 with a zero notification code
            // close the box.
            if (wParam == 1 || wParam == 2) EndDialog(window, 1);
            return 0;
        case WM_LBUTTONDOWN: {
            // The int16_t casts keep negative client coordinates negative.
            const POINT pt = {static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
            if (PtInRect(&g_pictureRect, pt)) NextCreditsPage(window);
            return 0;
        }
        default:
            return 0;
    }
}

// Stores the instance for the painting and credits helpers and registers the control classes
// before the box is created.
void ShowAboutBox() {
    g_aboutInstance = g_dialogInstance;
    RegisterControlClasses(g_aboutInstance);
    DialogBoxParamA(g_aboutInstance, MAKEINTRESOURCEA(IDD_ABOUT), GetActiveWindow(), AboutProc, 0);
}

void ShowAboutBoxFor(EnhanceParams*) { ShowAboutBox(); }

// The control classes are registered when the first dialog opens (TDialog::DoModal, the about
// box), not here at load: under Wine a process's first window class starts the window system's
// desktop process, a quarter of a second that a run without a dialog has no use for.
void InstallDialogs(HINSTANCE instance) {
    // Sets the instance that the dialogs load from and points the host's hooks at this file's
    // chain, about box and Report dialog.
    g_dialogInstance = instance;
    g_dialogChain = RunDialogSequence;
    g_aboutBox = ShowAboutBoxFor;
    g_reportDialog = ShowReportDialog;
}
