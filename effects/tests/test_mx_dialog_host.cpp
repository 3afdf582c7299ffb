// NUX3QX_MX's dialog as a host shows it: run by the host library with its dialog, through each of
// the entry points 1 to 7, on a photo larger than the preview. Inside the dialog's message loop a
// timer of this thread takes screenshots and plays the user's part. The preview hole shows the
// entry's effect applied to the centre of the host's image; the face hides the screen only where
// its picture is opaque; dragging in the hole pans over the host image, the host delivering the
// new area while the press is suspended; Alt hides and shows the dialog; in Preview Mode the hole
// shows the effect on the screen under it, also after the window is dragged. The screenshots are
// kept beside the test program (nx-screens\mx-<effect>.bmp) for review; the desktop under Xvfb is
// flat, so they repeat.
#include "foundation/CMath.h"
#include "mx_settings.h"
#include "nx_host_support.h"
#include "test_support.h"
#include "testsupport/screenshot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace nxtest;
using namespace mxtest;

namespace mxtest {
// The framework's key-state seam (mx_key_seam.cpp); null puts the system's back.
void SetFrameworkKeyState(SHORT (*proc)(int virtualKey));
}  // namespace mxtest

namespace {

std::uint32_t Fcc(const char* s) {
    return std::uint32_t(std::uint8_t(s[0])) << 24 | std::uint32_t(std::uint8_t(s[1])) << 16 |
           std::uint32_t(std::uint8_t(s[2])) << 8 | std::uint8_t(s[3]);
}

// The dialog's window rectangle and its preview hole (dialog coordinates).
const int kDialogLeft = 200, kDialogTop = 50, kDialogWidth = 264, kDialogHeight = 225;
const int kHoleLeft = 78, kHoleTop = 42, kHoleSize = 128;

// ---- Pixels on the screen ----------------------------------------------------------------------

std::uint64_t Fnv(const Shot& shot) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (std::uint32_t p : shot.pixels)
        for (int k = 0; k < 3; ++k) h = (h ^ ((p >> (8 * k)) & 0xFF)) * 0x100000001b3ULL;
    return h;
}

// The alpha of the dialog's face picture (bitmap 2100 of the module: 32 bits, bottom-up, one
// word between the header and the first row), top row first.
std::vector<std::uint8_t> FaceAlpha(const std::string& module) {
    std::vector<std::uint8_t> alpha;
    HMODULE m = LoadLibraryExA(module.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!m) return alpha;
    HRSRC found = FindResourceA(m, MAKEINTRESOURCEA(2100), MAKEINTRESOURCEA(2));
    const BITMAPINFOHEADER* h = found ? static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(m, found)))
                                      : nullptr;
    if (h && h->biBitCount == 32 && h->biWidth == kDialogWidth && h->biHeight == kDialogHeight) {
        const std::uint8_t* rows = reinterpret_cast<const std::uint8_t*>(h) + h->biSize + 4;
        for (int y = 0; y < kDialogHeight; ++y)
            for (int x = 0; x < kDialogWidth; ++x)
                alpha.push_back(rows[(std::size_t(kDialogHeight - 1 - y) * kDialogWidth + x) * 4 + 3]);
    }
    FreeLibrary(m);
    return alpha;
}

// ---- Playing the user's part from inside the dialog's loop ---------------------------------------

HWND DialogWindow() {
    HWND w = nullptr;
    while ((w = FindWindowExA(nullptr, w, "NUX 3", nullptr)) != nullptr) {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        RECT r;
        if (pid == GetCurrentProcessId() && IsWindowVisible(w) && GetWindowRect(w, &r) &&
            r.right - r.left == kDialogWidth)
            return w;
    }
    return nullptr;
}

// A step runs once per tick until it answers true.
using Step = std::function<bool(HWND dialog)>;
std::vector<Step> gSteps;
std::size_t gNext = 0;
int gTicks = 0;
bool gBusy = false;

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (gBusy) return;
    HWND dialog = DialogWindow();
    if (!dialog) return;
    gBusy = true;
    if (++gTicks > 400) {  // a step never ended: close the dialog so that the test ends
        RECT r;
        GetWindowRect(dialog, &r);
        ADD_FAILURE() << "step " << gNext << " did not end; the dialog stands at (" << r.left << ", " << r.top << ")" << " fg " << GetForegroundWindow() << " dlg " << dialog;
        gNext = gSteps.size();
        PostMessageA(dialog, WM_KEYDOWN, VK_ESCAPE, 0);
    } else if (gNext < gSteps.size() && gSteps[gNext](dialog)) {
        ++gNext;
    }
    gBusy = false;
}

// Runs the filter with its dialog while the steps play; a last step cancels the dialog.
fhost::RunResult RunWithSteps(fhost::PluginModule& module, fhost::FilterInfo& filter, fhost::Image& image,
                              std::vector<Step> steps) {
    steps.push_back([](HWND dialog) {
        PostMessageA(dialog, WM_KEYDOWN, VK_ESCAPE, 0);
        return true;
    });
    gSteps = std::move(steps);
    gNext = 0;
    gTicks = 0;
    fhost::RunOptions options;
    options.showDialog = true;
    const UINT_PTR timer = SetTimer(nullptr, 0, 30, Tick);
    const fhost::RunResult r = fhost::RunFilter(module, filter, image, options);
    KillTimer(nullptr, timer);
    EXPECT_EQ(gNext, gSteps.size()) << "steps left when the dialog closed";
    return r;
}

// Waits until the dialog stands at its place with its own size, then a few ticks more for it to
// be drawn.
Step Shown(int left = kDialogLeft, int top = kDialogTop) {
    auto waited = std::make_shared<int>(0);
    return [waited, left, top](HWND dialog) {
        RECT r;
        GetWindowRect(dialog, &r);
        if (r.left != left || r.top != top) return false;
        return ++*waited > 3;
    };
}

// Waits until the dialog is parked above the screen.
Step Parked() {
    return [](HWND dialog) {
        RECT r;
        GetWindowRect(dialog, &r);
        return r.top == -16000;
    };
}

Step Shoot(Shot& into) {
    return [&into](HWND dialog) {
        GdiFlush();
        into = Screenshot(dialog);
        return true;
    };
}

// The mouse button as a pan needs it: down from the press until a while after the pointer has
// moved (long enough for the host to deliver the new area and the press to be replayed), up
// after that. The pointer moves by (dx, dy) at the fifth query.
// With a menu row (0 or more) instead, the pointer goes to that row of the popup menu once the
// menu is open.
struct SPan {
    bool active = false;
    long queries = 0;
    long releasedAt = 0;
    long dx = 0, dy = 0;
    long menuRow = -1;
    long menuRows = 0;
    bool released = false;
} gPan;

// The popup menu window of this program that is open.
HWND OpenMenu() {
    HWND w = nullptr;
    while ((w = FindWindowExA(nullptr, w, "CMenu", nullptr)) != nullptr) {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (pid == GetCurrentProcessId() && IsWindowVisible(w)) return w;
    }
    return nullptr;
}

SHORT PanKeys(int vk) {
    if (vk != VK_LBUTTON && vk != VK_RBUTTON) return 0;
    if (!gPan.active) return 0;
    ++gPan.queries;
    if (gPan.menuRow < 0 && gPan.queries == 5) {
        POINT p;
        GetCursorPos(&p);
        SetCursorPos(p.x + gPan.dx, p.y + gPan.dy);
        gPan.releasedAt = gPan.queries + 3000;
    }
    if (gPan.menuRow >= 0 && !gPan.releasedAt) {
        // Rows of equal height inside a one-pixel frame.
        HWND menu = OpenMenu();
        RECT r;
        if (menu && GetWindowRect(menu, &r)) {
            const long h = (r.bottom - r.top - 2) / gPan.menuRows;
            SetCursorPos(r.left + 20, r.top + 1 + gPan.menuRow * h + h / 2);
            gPan.releasedAt = gPan.queries + 3000;
        } else if (gPan.queries > 200000) {
            gPan.releasedAt = gPan.queries;  // no menu came: let go
        }
    }
    if (gPan.releasedAt && gPan.queries > gPan.releasedAt) {
        gPan.released = true;
        return 0;
    }
    return static_cast<SHORT>(0x8000);
}

// Presses the face at (x, y) of the dialog's client area and plays `gesture` with the button
// held (a drag, or a choice in the popup menu the press opens); done once the button is up again.
std::vector<Step> PressAndHold(int x, int y, SPan gesture) {
    return {[x, y, gesture](HWND dialog) {
                gPan = gesture;
                gPan.active = true;
                SetFrameworkKeyState(PanKeys);
                POINT p = {x, y};
                ClientToScreen(dialog, &p);
                SetCursorPos(p.x, p.y);
                PostMessageA(dialog, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
                return true;
            },
            [](HWND) {
                if (!gPan.released) return false;
                gPan.active = false;
                SetFrameworkKeyState(nullptr);
                return true;
            }};
}

SPan Drag(long dx, long dy) {
    SPan g;
    g.dx = dx;
    g.dy = dy;
    return g;
}

// Presses the middle of the hole and drags by (dx, dy); done once the button is up again.
std::vector<Step> Pan(long dx, long dy) {
    return PressAndHold(kHoleLeft + kHoleSize / 2, kHoleTop + kHoleSize / 2, Drag(dx, dy));
}

// Presses the Options popup and lets go over a row of its menu (of `rows` rows); done once the
// button is up again.
std::vector<Step> ChooseOption(long row, long rows) {
    SPan g;
    g.menuRow = row;
    g.menuRows = rows;
    return PressAndHold(70, 37, g);  // the 'psel' popup
}

// Presses the face at a point of the drag area 'drg0' and drags by (dx, dy); done once the button
// is up again.
std::vector<Step> DragWindow(long dx, long dy) {
    return PressAndHold(141, 20, Drag(dx, dy));
}

// A window of this program showing a picture, behind the dialog.
struct Backdrop {
    Backdrop(const Shot& picture, int left, int top) : shot(picture) {
        WNDCLASSA c = {};
        c.lpfnWndProc = Proc;
        c.hInstance = GetModuleHandleA(nullptr);
        c.lpszClassName = "MxTestBackdrop";
        RegisterClassA(&c);
        gShown = &shot;
        window = CreateWindowExA(WS_EX_TOOLWINDOW, "MxTestBackdrop", "", WS_POPUP, left, top, shot.width, shot.height,
                                 nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ShowWindow(window, SW_SHOWNOACTIVATE);
        UpdateWindow(window);
        GdiFlush();
    }
    ~Backdrop() {
        DestroyWindow(window);
        gShown = nullptr;
    }
    static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
        if (m == WM_ERASEBKGND) return 1;
        if (m != WM_PAINT || !gShown) return DefWindowProcA(w, m, wp, lp);
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = gShown->width;
        info.bmiHeader.biHeight = -gShown->height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        SetDIBitsToDevice(dc, 0, 0, DWORD(gShown->width), DWORD(gShown->height), 0, 0, 0, UINT(gShown->height),
                          gShown->pixels.data(), &info, DIB_RGB_COLORS);
        EndPaint(w, &ps);
        return 0;
    }
    static const Shot* gShown;
    Shot shot;
    HWND window = nullptr;
};
const Shot* Backdrop::gShown = nullptr;

// ---- The host image and what the hole must show ---------------------------------------------------

// The effects' photo doubled (256 x 192): larger than the preview on both sides.
fhost::Image Doubled() {
    fhost::Image photo, out;
    std::string error;
    EXPECT_TRUE(fhost::LoadImageFile(fhost_test::BinPath("nx-mx-data\\photo.png"), fhost::Mode::RGB, photo, error))
        << error;
    fhost::MakeImage(photo.width * 2, photo.height * 2, fhost::Mode::RGB, out);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            std::memcpy(out.row(y) + x * 3, photo.row(y / 2) + (x / 2) * 3, 3);
    return out;
}

// The n-th entry point as the filter.
fhost::FilterInfo EntryFilter(LoadedModule& mx, int n) {
    fhost::FilterInfo f = mx.Filter();
    f.entryName = "ENTRYPOINT" + std::to_string(n);
    f.entry = reinterpret_cast<FilterEntryProc>(reinterpret_cast<void*>(mx.Export(f.entryName.c_str())));
    f.data = 0;
    f.parameters = nullptr;
    return f;
}

// What the hole must show of the area: the effect, with its settings as a new plug-in has them,
// run as a preview.
std::vector<std::uint32_t> Expected(const char* effect, const fhost::Image& image, const int area[4]) {
    Pools pools;
    CMath::setseed_(0);
    CMultiEffectSet set;
    CNavProcess* p = set.ProcessOf(Fcc(effect));
    fhost::Image form = image;
    fhost::ToInterfaceForm(form);
    return RunPreview(*p, form, area);
}

// Compares the hole of a shot with the expected pixels where the face is see-through, within 60
// pixels of the hole's middle (the dial handles keep outside that); the count of pixels compared
// and the first difference.
struct HoleCheck {
    int compared = 0;
    int differing = 0;
    std::string first;
};
HoleCheck CompareHole(const Shot& shot, const std::vector<std::uint8_t>& face, const std::vector<std::uint32_t>& want) {
    HoleCheck c;
    for (int y = 0; y < kHoleSize; ++y)
        for (int x = 0; x < kHoleSize; ++x) {
            const int dx = x - kHoleSize / 2, dy = y - kHoleSize / 2;
            const int wx = kHoleLeft + x, wy = kHoleTop + y;
            if (dx * dx + dy * dy > 60 * 60 || face[std::size_t(wy) * kDialogWidth + wx] != 0) continue;
            ++c.compared;
            const std::uint32_t got = shot.At(wx, wy), w = want[std::size_t(y) * kHoleSize + x];
            if (got == w) continue;
            if (!c.differing++) {
                char text[96];
                std::snprintf(text, sizeof text, "(%d, %d) of the hole: %06X, expected %06X", x, y, got, w);
                c.first = text;
            }
        }
    return c;
}

}  // namespace

// Each entry point opens the dialog on its effect (1 Pixel, 2 Edge, 3 Noise, 4 Gaussian,
// 5 Intensity, 6 Smudge, 7 Twirl): the hole shows that effect on the centre of the host image and
// the seven differ there; where the face is clear the desktop shows. On Pixel, Alt held hides the
// dialog and its release shows it (the module's keyboard hook). On Twirl a drag of (20, 10) in
// the hole pans the preview to the area moved by as much, the host delivering it; then Glass Lens
// chosen in the Options menu previews that area.
TEST(MxDialogHost, TheHoleShowsTheEntrysEffectOnTheHostImageAndPans) {
    ModuleFolder folder("mxdlghost");
    const std::vector<std::uint8_t> face = FaceAlpha(folder.Path("NUX3QX_MX.8bf"));
    ASSERT_EQ(std::size_t(kDialogWidth) * kDialogHeight, face.size());
    const fhost::Image input = Doubled();
    // The centre of the selection, the preview's size.
    const int left = (input.width - kHoleSize) / 2, top = (input.height - kHoleSize) / 2;
    const int centre[4] = {left, top, left + kHoleSize, top + kHoleSize};
    const int panned[4] = {left + 20, top + 10, left + 20 + kHoleSize, top + 10 + kHoleSize};
    const char* effects[7] = {"pxfx", "edge", "nois", "gaus", "sctr", "drip", "kscp"};
    const std::uint64_t golden[7] = {0x298ed974517c447cull, 0x161cd88638480a71ull, 0x83fa6d20858f2a01ull,
                                     0x89624d58227eb517ull, 0x2813e62487116437ull, 0xe890ee0a405fd895ull,
                                     0x6331388cc2be8649ull};

    // Preview Mode off: the hole shows the host image.
    std::string error;
    ASSERT_TRUE(WriteItems(folder.dir, {State(Fcc("kscp"), Fcc("norm"), 0, 0)}, error)) << error;

    Shot shots[7], afterPan, lens;
    int continues[7] = {};
    {
        LoadedModule mx(folder, "NUX3QX_MX.8bf");
        ASSERT_TRUE(mx.module);
        for (int n = 1; n <= 7; ++n) {
            fhost::FilterInfo filter = EntryFilter(mx, n);
            ASSERT_TRUE(filter.entry) << n;
            fhost::Image image = input;
            std::vector<Step> steps = {Shown(), Shoot(shots[n - 1])};
            if (n == 1) {
                // Alt held hides the dialog (the module's keyboard hook hears the key), released
                // shows it again.
                steps.push_back([](HWND) {
                    keybd_event(VK_MENU, 0x38, 0, 0);
                    return true;
                });
                steps.push_back(Parked());
                steps.push_back([](HWND dialog) {
                    // (Wine hands the keyboard away from a window moved off the screen; the
                    // release must reach the dialog's thread, as it does on Windows, where the
                    // parked window keeps it.)
                    SetForegroundWindow(dialog);
                    keybd_event(VK_MENU, 0x38, KEYEVENTF_KEYUP, 0);
                    return true;
                });
                // At once, not by the foreground watch's 2 seconds.
                auto ticks = std::make_shared<int>(0);
                steps.push_back([ticks](HWND dialog) {
                    RECT r;
                    GetWindowRect(dialog, &r);
                    if (r.left == kDialogLeft && r.top == kDialogTop) {
                        EXPECT_LT(*ticks, 20) << "the dialog came back late";
                        return true;
                    }
                    ++*ticks;
                    return false;
                });
            }
            if (n == 7) {
                for (Step& s : Pan(20, 10)) steps.push_back(s);
                steps.push_back(Shown());
                steps.push_back(Shoot(afterPan));
                // Glass Lens, the fourth row of the Options menu (About, Help, a line, Glass
                // Lens, Twirl).
                for (Step& s : ChooseOption(3, 5)) steps.push_back(s);
                steps.push_back(Shown());
                steps.push_back(Shoot(lens));
            }
            const fhost::RunResult r = RunWithSteps(*mx.module, filter, image, steps);
            EXPECT_NE(0, r.result) << "cancelled: ENTRYPOINT" << n;
            EXPECT_TRUE(image.pixels == input.pixels) << "a cancelled run leaves the image: ENTRYPOINT" << n;
            continues[n - 1] = r.continueCalls;
        }
    }
    // A pan is one more continue (the host delivering the moved area).
    EXPECT_EQ(continues[0] + 1, continues[6]) << "the pan came back through the host";

    // What lies on the screen where the dialog stood (the desktop, now that the dialog is gone).
    HDC screen = GetDC(nullptr);
    Shot desktop;
    desktop.width = kDialogWidth;
    desktop.height = kDialogHeight;
    for (int y = 0; y < kDialogHeight; ++y)
        for (int x = 0; x < kDialogWidth; ++x) {
            const COLORREF c = GetPixel(screen, kDialogLeft + x, kDialogTop + y);
            desktop.pixels.push_back(std::uint32_t(GetRValue(c)) << 16 | std::uint32_t(GetGValue(c)) << 8 | GetBValue(c));
        }
    ReleaseDC(nullptr, screen);

    std::vector<std::uint32_t> holes[7];
    for (int n = 0; n < 7; ++n) {
        SCOPED_TRACE(effects[n]);
        const Shot& shot = shots[n];
        ASSERT_EQ(kDialogWidth, shot.width);
        ASSERT_EQ(kDialogHeight, shot.height);
        Keep(shot, std::string("mx-") + effects[n], "nx-screens");
        // The whole window pinned: the face, the dials and steppers as the effect sets them, the
        // hole. (On a change, review nx-screens\mx-<effect>.bmp before pinning the new hash.)
        EXPECT_EQ(golden[n], Fnv(shot)) << std::hex << Fnv(shot);
        const HoleCheck hole = CompareHole(shot, face, Expected(effects[n], input, centre));
        EXPECT_GT(hole.compared, 8000);
        EXPECT_EQ(0, hole.differing) << hole.first;
        // Outside the hole: the desktop where the face is clear, the face where it is opaque.
        int clear = 0, clearDiffering = 0;
        for (int y = 0; y < kDialogHeight; ++y)
            for (int x = 0; x < kDialogWidth; ++x) {
                const bool inHole = x >= kHoleLeft && x < kHoleLeft + kHoleSize && y >= kHoleTop && y < kHoleTop + kHoleSize;
                if (inHole || face[std::size_t(y) * kDialogWidth + x] != 0) continue;
                ++clear;
                if (shot.At(x, y) != desktop.At(x, y)) ++clearDiffering;
            }
        EXPECT_GT(clear, 5000);
        // (A dial handle's soft edge may reach a pixel or two past the face.)
        EXPECT_LE(clearDiffering, 8) << "of " << clear << " clear pixels";
        for (int y = 0; y < kHoleSize; ++y)
            for (int x = 0; x < kHoleSize; ++x) holes[n].push_back(shot.At(kHoleLeft + x, kHoleTop + y));
    }
    for (int a = 0; a < 7; ++a)
        for (int b = a + 1; b < 7; ++b) EXPECT_FALSE(holes[a] == holes[b]) << effects[a] << " and " << effects[b];

    // The pan: the hole shows Twirl on the area moved by the drag.
    Keep(afterPan, "mx-kscp-panned", "nx-screens");
    const HoleCheck pan = CompareHole(afterPan, face, Expected("kscp", input, panned));
    EXPECT_GT(pan.compared, 8000);
    EXPECT_EQ(0, pan.differing) << pan.first;

    // Glass Lens chosen in the Options menu: its preview of the same (panned) area.
    Keep(lens, "mx-glas", "nx-screens");
    ASSERT_EQ(kDialogWidth, lens.width);
    const HoleCheck glass = CompareHole(lens, face, Expected("glas", input, panned));
    EXPECT_GT(glass.compared, 8000);
    EXPECT_EQ(0, glass.differing) << glass.first;
}

namespace {

// A picture of the image: pixel (x, y) is the image's pixel (x mod width, y mod height).
Shot Tiled(const fhost::Image& image, int width, int height) {
    Shot s;
    s.width = width;
    s.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = image.row(y % image.height) + (x % image.width) * 3;
            s.pixels.push_back(std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]);
        }
    return s;
}

// Counts the pixels of a shot (the dialog at `at`, screen coordinates) outside the hole where the
// face is clear, and those of them that differ from the backdrop under them.
std::pair<int, int> ClearAgainst(const Shot& shot, const std::vector<std::uint8_t>& face, const Shot& backdrop,
                                 POINT backdropAt, POINT at) {
    int clear = 0, differing = 0;
    for (int y = 0; y < kDialogHeight; ++y)
        for (int x = 0; x < kDialogWidth; ++x) {
            const bool inHole = x >= kHoleLeft && x < kHoleLeft + kHoleSize && y >= kHoleTop && y < kHoleTop + kHoleSize;
            if (inHole || face[std::size_t(y) * kDialogWidth + x] != 0) continue;
            ++clear;
            if (shot.At(x, y) != backdrop.At(at.x + x - backdropAt.x, at.y + y - backdropAt.y)) ++differing;
        }
    return {clear, differing};
}

}  // namespace

// Preview Mode (stored on): the hole shows the effect (Edge, entry 2) applied to what the screen
// shows under it, here a window of this program, and the clear parts of the face show that
// window. Dragged by (30, 20) on the face, the window follows and the hole shows the effect on
// the screen under its new place.
TEST(MxDialogHost, PreviewModeAppliesTheEffectToTheScreenUnderTheHoleWhereverTheWindowGoes) {
    ModuleFolder folder("mxdlgscreen");
    const std::vector<std::uint8_t> face = FaceAlpha(folder.Path("NUX3QX_MX.8bf"));
    ASSERT_EQ(std::size_t(kDialogWidth) * kDialogHeight, face.size());
    std::string error;
    ASSERT_TRUE(WriteItems(folder.dir, {State(Fcc("edge"), Fcc("norm"), 0, 1)}, error)) << error;
    const fhost::Image input = Doubled();
    const Shot picture = Tiled(input, kDialogWidth + 60, kDialogHeight + 40);
    const POINT backdropAt = {kDialogLeft, kDialogTop};
    const int under[4] = {kHoleLeft, kHoleTop, kHoleLeft + kHoleSize, kHoleTop + kHoleSize};
    const int underMoved[4] = {kHoleLeft + 30, kHoleTop + 20, kHoleLeft + 30 + kHoleSize, kHoleTop + 20 + kHoleSize};

    Shot shot, moved;
    {
        Backdrop backdrop(picture, backdropAt.x, backdropAt.y);
        LoadedModule mx(folder, "NUX3QX_MX.8bf");
        ASSERT_TRUE(mx.module);
        fhost::FilterInfo filter = EntryFilter(mx, 2);
        ASSERT_TRUE(filter.entry);
        fhost::Image image = input;
        std::vector<Step> steps = {Shown(), Shoot(shot)};
        for (Step& s : DragWindow(30, 20)) steps.push_back(s);
        steps.push_back(Shown(kDialogLeft + 30, kDialogTop + 20));
        steps.push_back(Shoot(moved));
        const fhost::RunResult r = RunWithSteps(*mx.module, filter, image, steps);
        EXPECT_NE(0, r.result) << "cancelled";
    }
    Keep(shot, "mx-edge-screen", "nx-screens");
    Keep(moved, "mx-edge-screen-moved", "nx-screens");
    ASSERT_EQ(kDialogWidth, shot.width);
    ASSERT_EQ(kDialogWidth, moved.width);

    const std::vector<std::uint32_t> want = Expected("edge", input, under);
    const HoleCheck hole = CompareHole(shot, face, want);
    EXPECT_GT(hole.compared, 8000);
    EXPECT_EQ(0, hole.differing) << hole.first;
    // The effect changed what lay there.
    Shot plain;
    plain.width = plain.height = kHoleSize;
    for (int y = 0; y < kHoleSize; ++y)
        for (int x = 0; x < kHoleSize; ++x) plain.pixels.push_back(picture.At(kHoleLeft + x, kHoleTop + y));
    EXPECT_GT(CompareHole(shot, face, plain.pixels).differing, 1000);
    const std::pair<int, int> clear = ClearAgainst(shot, face, picture, backdropAt, POINT{kDialogLeft, kDialogTop});
    EXPECT_GT(clear.first, 5000);
    EXPECT_LE(clear.second, 8) << "of " << clear.first << " clear pixels";

    const HoleCheck after = CompareHole(moved, face, Expected("edge", input, underMoved));
    EXPECT_GT(after.compared, 8000);
    EXPECT_EQ(0, after.differing) << after.first;
    const std::pair<int, int> clearMoved =
        ClearAgainst(moved, face, picture, backdropAt, POINT{kDialogLeft + 30, kDialogTop + 20});
    EXPECT_LE(clearMoved.second, 8) << "of " << clearMoved.first << " clear pixels after the drag";
}

namespace {

// The framework's windows of this program that exist, shown or not: dialogs and the application
// window.
int FrameworkWindows() {
    int n = 0;
    for (const char* name : {"NUX 3", "CWinAppl"}) {
        HWND w = nullptr;
        while ((w = FindWindowExA(nullptr, w, name, nullptr)) != nullptr) {
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            if (pid == GetCurrentProcessId()) ++n;
        }
    }
    return n;
}

}  // namespace

// Cancel with the last settings remembered (preference long 18, set by default) stores them as
// the dialog left them: Noise (entry 3) with the apply mode the right arrow stepped to; with the
// preference cleared nothing is stored. Either way the dialog and the framework's application are
// gone when the cancelled continue returns, though the host calls no finish after it.
TEST(MxDialogHost, CancelKeepsTheSettingsWhileRememberedAndLeavesNothingBehind) {
    for (bool remember : {true, false}) {
        SCOPED_TRACE(remember ? "remembered" : "not remembered");
        ModuleFolder folder(remember ? "mxdlgkeep" : "mxdlgforget");
        LoadedModule mx(folder, "NUX3QX_MX.8bf");
        ASSERT_TRUE(mx.module);
        const fhost::Image input = Doubled();
        fhost::FilterInfo filter = EntryFilter(mx, 3);
        {
            // A run without the dialog makes the framework's preferences and stores nothing.
            fhost::Image image = input;
            ASSERT_EQ(0, fhost::RunFilter(*mx.module, filter, image, fhost::RunOptions()).result);
        }
        std::string error;
        ASSERT_TRUE(SetPreference(folder.dir, 18, remember, error)) << error;
        std::vector<std::uint8_t> state;
        ASSERT_FALSE(ReadItem(folder.dir, nxrec::kStateType, nxrec::kStateId, state));
        fhost::Image image = input;
        const fhost::RunResult r = RunWithSteps(*mx.module, filter, image,
                                                {Shown(), [](HWND dialog) {
                                                     PostMessageA(dialog, WM_KEYDOWN, VK_RIGHT, 0);
                                                     return true;
                                                 },
                                                 Shown()});
        EXPECT_EQ(1, r.result);
        EXPECT_EQ(0, FrameworkWindows());
        EXPECT_TRUE(image.pixels == input.pixels);
        ASSERT_EQ(remember, ReadItem(folder.dir, nxrec::kStateType, nxrec::kStateId, state));
        if (!remember) continue;
        nxrec::SEffectState s = {};
        ASSERT_TRUE(nxrec::ReadEffectState(state.data(), state.size(), s));
        EXPECT_EQ(Fcc("nois"), s.effect);
        EXPECT_EQ(Fcc("prcd"), s.applyMode);
        // A run without the dialog now applies what was kept: Noise with that apply mode.
        fhost::Image kept = input;
        EXPECT_EQ(0, fhost::RunFilter(*mx.module, filter, kept, fhost::RunOptions()).result);
        EXPECT_FALSE(kept.pixels == input.pixels);
    }
}
