// The family's Win32 dialogs in NUX3QXHUB: the preference pages (one procedure for every page, the
// page told by its hidden control 9999), the about box with its two bitmaps, and WinHelp on the
// family's help file.
#include "CPluginAppl.h"

#include "app/VxResourceText.h"
#include "foundation/CPDUtils.h"
#include "foundation/CWindowsEnv.h"

namespace {

// The page is identified by this control's text, not by the template's id, so every page template
// must carry it with a text of 1 to 5; any other text makes SetDefaultState and SaveNewState do
// nothing.
const int kPageControl = 9999;
const long kFirstPage = 10000;
const long kRightBitmap = 32000;
const long kLeftBitmap = 32010;
const long kAlternateBitmap = 32020;
const char kHelpType[] = "WHLP";
const long kHelpFileId = 1;
const std::size_t kHelpTextSize = 256;  // 255 characters and the NUL

struct Box {
    int control;
    // Indexes SGlobalPrefs::value, which has 37 longs, so every index in the tables must stay
    // below 37; they now run from 0 to 36. Box 200 maps to long 0 on every page, so each page
    // reads and writes that same long.
    int index;  // the long of the record
};
// The check boxes of each page and their longs; box 200 is on every page.
const Box kPage1[] = {{200, 0}, {300, 1}, {400, 3}, {100, 4}};
const Box kPage2[] = {{200, 0}, {301, 29}, {501, 30}, {401, 31}};
const Box kPage3[] = {{200, 0}, {305, 12}, {405, 14}};
const Box kPage4[] = {{200, 0}, {604, 5}, {304, 7}, {504, 8}, {404, 9}, {104, 10}};
const Box kPage5[] = {{200, 0}, {303, 34}, {503, 35}, {403, 36}};

struct Page {
    const Box* boxes;
    std::size_t count;
};
// The count comes from the array's type, so a box added to a page table needs no count kept by
// hand.
template <std::size_t N>
constexpr Page PageOf(const Box (&boxes)[N]) {
    return Page{boxes, N};
}
// Indexed by page minus 1 after WhatPrefsDialogAmI limits the page to 1 to 5. A sixth page needs
// an entry here and a wider bound there.
const Page kPages[] = {PageOf(kPage1), PageOf(kPage2), PageOf(kPage3), PageOf(kPage4), PageOf(kPage5)};

BOOL SystemWinHelp(HWND owner, const char* helpFile, UINT command, ULONG_PTR data) {
    return WinHelpA(owner, helpFile, command, data);
}
// Null means SystemWinHelp; WinHelpDialog reads this on each call, so SetWinHelpProc takes effect
// on the next help request.
CPluginAppl::WinHelpProcPtr gWinHelp = nullptr;

// The size of a bitmap resource; zero when there is none.
SIZE BitmapSize(long id) {
    SIZE size = {0, 0};
    const BITMAPINFOHEADER* header = CWindowsEnv::GetDIBResource(id);
    // Width and height are read only from a header at least as large as BITMAPINFOHEADER; a
    // smaller header gives the zero size.
    if (header && header->biSize >= sizeof(BITMAPINFOHEADER)) {
        size.cx = header->biWidth;
        // A negative height marks a top-down bitmap, so -120 gives 120.
        size.cy = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    }
    return size;
}

// Copies a bitmap resource to (x, y) of the device context; the width drawn, zero when there is none.
int DrawBitmap(HDC dc, long id, int x, int y) {
    HBITMAP bitmap = static_cast<HBITMAP>(CWindowsEnv::GetDDBResource(id));
    if (!bitmap) return 0;
    BITMAP info;
    int width = 0;
    if (GetObjectA(bitmap, sizeof(info), &info)) {
        HDC memory = CreateCompatibleDC(dc);
        if (memory) {
            // The old object is selected back before DeleteDC, so the bitmap is no longer in a
            // device context when DeleteObject frees it below.
            HGDIOBJ old = SelectObject(memory, bitmap);
            BitBlt(dc, x, y, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
            SelectObject(memory, old);
            DeleteDC(memory);
            // The width is reported only when the blit was attempted. If the memory context fails,
            // PaintDlg draws the right bitmap at x 0.
            width = info.bmWidth;
        }
    }
    DeleteObject(bitmap);
    return width;
}

}  // namespace

void CPluginAppl::SetWinHelpProc(WinHelpProcPtr proc) { gWinHelp = proc; }

// --- preference pages ---------------------------------------------------------------------------

unsigned char CPluginAppl::DoPrefsDialog() { return WinPrefsDialog(kFirstPage); }

unsigned char CPluginAppl::WinPrefsDialog(long id) {
    HINSTANCE module = AppInstance();
    // Only the low 16 bits of `id` name the integer resource, so 0x12710 opens template 0x2710,
    // that is 10000.
    const LPCSTR name = MAKEINTRESOURCEA(static_cast<WORD>(id & 0xFFFF));
    // Resource type 5 is the dialog type. Checking first lets a missing template answer false
    // without trying DialogBoxParamA.
    if (!module || !FindResourceA(module, name, MAKEINTRESOURCEA(5))) return 0;
    // Modal; this gives the value passed to EndDialog (1 for OK, 0 for Cancel), or -1 when the box
    // could not be made.
    const INT_PTR ended = DialogBoxParamA(module, name, GetForegroundWindow(), WinPrefsDlgProc, 0);
    if (ended == -1) return 0;
    // SaveNewState has already filled gGlobalprefs on OK; Cancel leaves the record untouched and
    // nothing is written.
    if (ended == 1) WriteGlobalPrefs();
    return 1;
}

INT_PTR CALLBACK CPluginAppl::WinPrefsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            CenterDlg(dialog);
            SetDefaultState(dialog);
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                SaveNewState(dialog);
                EndDialog(dialog, 1);
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, 0);
                return TRUE;
            }
            return FALSE;
        default: return FALSE;
    }
}

long CPluginAppl::WhatPrefsDialogAmI(HWND dialog) {
    // Five bytes hold four characters, so "12345" is read as "1234" and then fails the range
    // check. "03" gives 3, while "3a" and "7" give 0.
    char text[5] = "";
    if (!dialog || !GetDlgItemTextA(dialog, kPageControl, text, sizeof(text))) return 0;
    long page = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') return 0;
        page = page * 10 + (*c - '0');
    }
    return page >= 1 && page <= 5 ? page : 0;
}

void CPluginAppl::SetDefaultState(HWND dialog) {
    const long page = WhatPrefsDialogAmI(dialog);
    if (page == 0) return;
    const Page& p = kPages[page - 1];
    for (std::size_t i = 0; i < p.count; ++i)
        CheckDlgButton(dialog, p.boxes[i].control, gGlobalprefs.value[p.boxes[i].index] ? BST_CHECKED : BST_UNCHECKED);
}

void CPluginAppl::SaveNewState(HWND dialog) {
    const long page = WhatPrefsDialogAmI(dialog);
    if (page == 0) return;
    const Page& p = kPages[page - 1];
    for (std::size_t i = 0; i < p.count; ++i)
        gGlobalprefs.value[p.boxes[i].index] = IsDlgButtonChecked(dialog, p.boxes[i].control) == BST_CHECKED ? 1 : 0;
}

// --- about box ----------------------------------------------------------------------------------

unsigned char CPluginAppl::DoAboutBogDialog(long id) { return WinAboutBogDialog(id); }

unsigned char CPluginAppl::WinAboutBogDialog(long id) {
    HINSTANCE module = AppInstance();
    const LPCSTR name = MAKEINTRESOURCEA(static_cast<WORD>(id & 0xFFFF));
    if (!module || !FindResourceA(module, name, MAKEINTRESOURCEA(5))) return 0;
    // Both OK and Cancel count as shown; only a failure to make the box answers 0.
    return DialogBoxParamA(module, name, GetForegroundWindow(), WinAboutDlgProc, 0) == -1 ? 0 : 1;
}

INT_PTR CALLBACK CPluginAppl::WinAboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            // The box is shaped before it is centred, so CenterDlg works with the final size.
            ShapeDlg(dialog);
            CenterDlg(dialog);
            return TRUE;
        case WM_ERASEBKGND: {
            RECT r;
            GetClientRect(dialog, &r);
            FillRect(reinterpret_cast<HDC>(wParam), &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            // Reports the background as erased, so the system draws nothing over the white fill.
            SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 1);
            return TRUE;
        }
        case WM_PAINT: PaintDlg(dialog, 0); return TRUE;
        case WM_LBUTTONDOWN:
            // With all three modifiers held, the alternate left bitmap is drawn at once outside
            // WM_PAINT; the next ordinary WM_PAINT brings bitmap 32010 back.
            if (CPDUtils::ShiftDown() && CPDUtils::ControlDown() && CPDUtils::OptionDown())
                PaintDlg(dialog, 1);
            else
                EndDialog(dialog, 0);
            return TRUE;
        case WM_COMMAND:
            // The keyboard's way out: Enter and Escape close the box as a click does.
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, 0);
                return TRUE;
            }
            return FALSE;
        default: return FALSE;
    }
}

void CPluginAppl::ShapeDlg(HWND dialog) {
    const SIZE right = BitmapSize(kRightBitmap);
    const SIZE left = BitmapSize(kLeftBitmap);
    // Bitmaps of 200 by 150 and 100 by 180 give a window of 300 by 180.
    MoveWindow(dialog, 0, 0, right.cx + left.cx, right.cy > left.cy ? right.cy : left.cy, FALSE);
}

void CPluginAppl::PaintDlg(HWND dialog, unsigned char alternate) {
    PAINTSTRUCT paint;
    // BeginPaint is called only for WM_PAINT, where it validates the update region. A repaint from
    // a click uses GetDC instead.
    HDC dc = alternate ? GetDC(dialog) : BeginPaint(dialog, &paint);
    if (!dc) return;
    const int x = DrawBitmap(dc, alternate ? kAlternateBitmap : kLeftBitmap, 0, 0);
    DrawBitmap(dc, kRightBitmap, x, 0);
    if (alternate)
        ReleaseDC(dialog, dc);
    else
        EndPaint(dialog, &paint);
}

void CPluginAppl::CenterDlg(HWND dialog) {
    RECT r;
    if (!GetWindowRect(dialog, &r)) return;
    const int w = r.right - r.left, h = r.bottom - r.top;
    // Uses the whole primary screen. On a 1920 by 1080 screen, a window of 301 by 181 goes to
    // (810, 450), since the halves are rounded down.
    MoveWindow(dialog, GetSystemMetrics(SM_CXSCREEN) / 2 - w / 2, GetSystemMetrics(SM_CYSCREEN) / 2 - h / 2, w, h,
               TRUE);
}

// --- help ---------------------------------------------------------------------------------------

unsigned char CPluginAppl::DoHelpDialog(long topic) { return WinHelpDialog(topic); }

unsigned char CPluginAppl::WinHelpDialog(long topic) {
    // Texts without their NUL, or longer than 255 characters, count as missing.
    char file[kHelpTextSize];
    // Without help file text nothing is shown and the answer is false.
    if (!vx::ReadResourceText(kHelpType, kHelpFileId, file, sizeof(file))) return 0;
    WinHelpProcPtr help = gWinHelp ? gWinHelp : SystemWinHelp;
    HWND owner = AppWindow();
    // HELP_QUIT tells the viewer this owner is done with the file.
    if (topic == 0) return help(owner, file, HELP_QUIT, 0) ? 1 : 0;
    char key[kHelpTextSize];
    // The key text is stored under WHLP id `topic`; when that text is missing, the contents are
    // opened instead.
    if (vx::ReadResourceText(kHelpType, topic, key, sizeof(key)))
        return help(owner, file, HELP_KEY, reinterpret_cast<ULONG_PTR>(key)) ? 1 : 0;
    return help(owner, file, HELP_CONTENTS, 0) ? 1 : 0;
}
