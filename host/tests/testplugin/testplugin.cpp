// A small filter used only by the host's tests: inverts the filter area band by band, through the
// host's continue loop or its advanceState callback, blending by a selection mask itself (and then
// clearing autoMask), keeping a run count in its parameters and answering any result code on request.
//
// The environment variable FHOST_TESTPLUGIN steers it: "result=CODE@SELECTOR" answers CODE at that
// selector, "band=N" sets the band height (default 16), "buffer=N" takes N bytes from the host's
// buffer suite at start (and "space=N" asks for N bytes of buffer space at prepare), "hostproc" calls
// the host's hostProc at start with selector 7, "display" draws an RGB and a CMYK pixel map through
// displayPixels into a memory bitmap at the parameters selector and checks the pixels that arrive.
// "window=none" and "window=real" check at start that platformData names no window, or a window.
// In place of inverting: "halve" writes every byte of inData halved, "fill=fore" writes the
// foreground colour (foreColor) into every pixel, "shift" writes each row's pixels one row further
// down (the top row stays), reading the row above from inData across band boundaries.
// "automask" inverts the whole area, ignoring the mask, and leaves autoMask set for the host to mask.
// "inplace" does the same by inverting inData in place and copying it to outData, and writes over
// maskData (every byte 255), as a filter may that takes its buffers for its own.
// "tiles=N" works in tiles of N x N pixels and one plane at a time, last tile first, inverting what
// outData holds: every plane once, then plane 0 a second time (so plane 0 ends as it began); the
// host must show each tile as the earlier ones left it.
// "linger=N" leaves a thread of its own running in the module after the finish selector, for N
// milliseconds ("linger": for good), as a careless filter leaves a worker behind.
// "fault=N" reads address 8 (a field of a null pointer) at selector N; "fault=dialog" shows a dialog
// at the parameters selector whose procedure does so once the dialog's loop runs, as a dialog that
// uses what it has already freed; "fault=timer" does so in a timer's callback of that dialog, which
// the system catches and goes on from (Windows and Wine do so for timer callbacks), after it asked
// the dialog to cancel: the selector then answers a cancel; "fault=thread" does so on a thread of
// its own at the parameters selector, which waits for it.
// "hold=PATH" (a path without a comma, as the filter sees it: Z:\... under Wine) holds the run at
// its first continue call, before it works a pixel (the host has made its temporary output and
// mapped its input by then): the filter makes the file PATH.held and waits until the file PATH.go
// exists, asking the host's abortProc every 5 ms as it does between bands, so that an abort (a
// Ctrl-C) cancels the run there. A test thus acts while the filter surely runs, however slowly a
// loaded machine starts it; a hold never released fails the run after ten minutes.
#include "filter_api.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Params {
    uint32 magic;  // 'TINV'
    int32 runs;
};

struct State {
    FilterRecord* rec;
    int band;
    int forcedResult;
    int forcedSelector;
    int bufferBytes;
    int spaceBytes;
    bool callHostProc;
    bool display;
    bool leaveAutoMask;
    int window;  // 0: not checked, 1: none expected, 2: a window expected
    enum Op { Invert, Halve, FillFore, Shift, Tiles, InPlace } op;
    int tile;  // Tiles: the tile's side
    DWORD linger;  // milliseconds a thread stays after the finish selector (0: none; INFINITE)
    int faultSelector;  // the selector that faults (-1 none)
    int faultInDialog;  // the parameters selector faults: 1 in its dialog's procedure, 2 in a timer's
                        // callback of the dialog, 3 on a thread of its own
    std::string hold;   // the path of the hold's files (empty: no hold)
};

int g_tileStep;  // Tiles: the step under way (from call to call)
bool g_held;     // the run under way has been held (from call to call; cleared at start)

void ReadSteering(State& s) {
    s.band = 16;
    s.forcedResult = 0;
    s.forcedSelector = -1;
    s.faultSelector = -1;
    // (as long as the variable is: a hold's path may take most of the 32767 characters it can hold)
    const DWORD size = GetEnvironmentVariableA("FHOST_TESTPLUGIN", nullptr, 0);
    if (!size) return;
    std::vector<char> text(size);
    const DWORD n = GetEnvironmentVariableA("FHOST_TESTPLUGIN", text.data(), size);
    if (!n || n >= size) return;
    for (char* item = std::strtok(text.data(), ","); item; item = std::strtok(nullptr, ",")) {
        if (std::strncmp(item, "result=", 7) == 0) {
            char* at = nullptr;
            s.forcedResult = int(std::strtol(item + 7, &at, 10));
            s.forcedSelector = (at && *at == '@') ? int(std::strtol(at + 1, nullptr, 10)) : 4;
        } else if (std::strncmp(item, "buffer=", 7) == 0) {
            s.bufferBytes = int(std::strtol(item + 7, nullptr, 10));
        } else if (std::strncmp(item, "space=", 6) == 0) {
            s.spaceBytes = int(std::strtol(item + 6, nullptr, 10));
        } else if (std::strcmp(item, "hostproc") == 0) {
            s.callHostProc = true;
        } else if (std::strcmp(item, "display") == 0) {
            s.display = true;
        } else if (std::strcmp(item, "automask") == 0) {
            s.leaveAutoMask = true;
        } else if (std::strcmp(item, "window=none") == 0) {
            s.window = 1;
        } else if (std::strcmp(item, "window=real") == 0) {
            s.window = 2;
        } else if (std::strcmp(item, "halve") == 0) {
            s.op = State::Halve;
        } else if (std::strcmp(item, "fill=fore") == 0) {
            s.op = State::FillFore;
        } else if (std::strcmp(item, "shift") == 0) {
            s.op = State::Shift;
        } else if (std::strcmp(item, "inplace") == 0) {
            s.op = State::InPlace;
            s.leaveAutoMask = true;
        } else if (std::strncmp(item, "tiles=", 6) == 0) {
            s.op = State::Tiles;
            s.tile = int(std::strtol(item + 6, nullptr, 10));
            if (s.tile < 1) s.tile = 1;
        } else if (std::strcmp(item, "linger") == 0) {
            s.linger = INFINITE;
        } else if (std::strncmp(item, "linger=", 7) == 0) {
            s.linger = DWORD(std::strtoul(item + 7, nullptr, 10));
        } else if (std::strcmp(item, "fault=dialog") == 0) {
            s.faultInDialog = 1;
        } else if (std::strcmp(item, "fault=timer") == 0) {
            s.faultInDialog = 2;
        } else if (std::strcmp(item, "fault=thread") == 0) {
            s.faultInDialog = 3;
        } else if (std::strncmp(item, "fault=", 6) == 0) {
            s.faultSelector = int(std::strtol(item + 6, nullptr, 10));
        } else if (std::strncmp(item, "hold=", 5) == 0) {
            s.hold = item + 5;
        } else if (std::strncmp(item, "band=", 5) == 0) {
            int b = int(std::strtol(item + 5, nullptr, 10));
            if (b > 0) s.band = b;
        }
    }
}

bool EmptyRect(const Rect16& r) { return r.right <= r.left || r.bottom <= r.top; }

void SetBand(FilterRecord* r, int top, int band, bool rowAbove) {
    if (top >= r->filterRect.bottom) {
        r->inRect = r->outRect = r->maskRect = Rect16{0, 0, 0, 0};
        return;
    }
    int bottom = top + band < r->filterRect.bottom ? top + band : r->filterRect.bottom;
    Rect16 rect{int16(top), r->filterRect.left, int16(bottom), r->filterRect.right};
    r->inRect = r->outRect = rect;
    if (rowAbove && top > r->filterRect.top) r->inRect.top = int16(top - 1);
    r->maskRect = r->haveMask ? rect : Rect16{0, 0, 0, 0};
    r->inLoPlane = r->outLoPlane = 0;
    r->inHiPlane = r->outHiPlane = int16(r->planes - 1);
}

// Step `step` of the tiles: the tiles, last first, for each of planes 0 .. planes - 1 and then plane 0
// again; false (and empty rectangles) once every step is done.
bool SetTileStep(FilterRecord* r, int side, int step) {
    const Rect16 f = r->filterRect;
    const int across = (f.right - f.left + side - 1) / side, down = (f.bottom - f.top + side - 1) / side;
    const int tiles = across * down;
    if (step >= tiles * (r->planes + 1)) {
        r->inRect = r->outRect = r->maskRect = Rect16{0, 0, 0, 0};
        return false;
    }
    const int pass = step / tiles, tile = tiles - 1 - step % tiles;
    const int plane = pass == r->planes ? 0 : pass;
    const int left = f.left + tile % across * side, top = f.top + tile / across * side;
    Rect16 rect{int16(top), int16(left), int16(top + side < f.bottom ? top + side : f.bottom),
                int16(left + side < f.right ? left + side : f.right)};
    r->inRect = r->outRect = rect;
    r->maskRect = Rect16{0, 0, 0, 0};
    r->inLoPlane = r->inHiPlane = r->outLoPlane = r->outHiPlane = int16(plane);
    return true;
}

void InvertTile(FilterRecord* r) {
    int w = r->outRect.right - r->outRect.left, h = r->outRect.bottom - r->outRect.top;
    for (int y = 0; y < h; ++y) {
        uint8* out = static_cast<uint8*>(r->outData) + intptr_t(y) * r->outRowBytes;
        for (int x = 0; x < w; ++x) out[x] = uint8(255 - out[x]);
    }
}

// The current band by the steered operation (the mask applies to inverting only).
void HalveBand(FilterRecord* r) {
    int w = r->outRect.right - r->outRect.left, h = r->outRect.bottom - r->outRect.top;
    for (int y = 0; y < h; ++y) {
        const uint8* in = static_cast<const uint8*>(r->inData) + intptr_t(y) * r->inRowBytes;
        uint8* out = static_cast<uint8*>(r->outData) + intptr_t(y) * r->outRowBytes;
        for (int i = 0; i < w * r->planes; ++i) out[i] = uint8(in[i] >> 1);
    }
}

void FillBand(FilterRecord* r) {
    int w = r->outRect.right - r->outRect.left, h = r->outRect.bottom - r->outRect.top;
    for (int y = 0; y < h; ++y) {
        uint8* out = static_cast<uint8*>(r->outData) + intptr_t(y) * r->outRowBytes;
        for (int x = 0; x < w; ++x)
            for (int p = 0; p < r->planes; ++p) out[x * r->planes + p] = r->foreColor[p];
    }
}

// Row y of the output takes row y - 1 of the input; inRect starts one row above outRect except at
// the top of the filter area, whose row is kept.
void ShiftBand(FilterRecord* r) {
    int w = r->outRect.right - r->outRect.left, h = r->outRect.bottom - r->outRect.top;
    const int above = r->outRect.top - r->inRect.top;  // 1, or 0 at the top
    for (int y = 0; y < h; ++y) {
        const int from = y + above - 1 < 0 ? 0 : y + above - 1;
        const uint8* in = static_cast<const uint8*>(r->inData) + intptr_t(from) * r->inRowBytes;
        uint8* out = static_cast<uint8*>(r->outData) + intptr_t(y) * r->outRowBytes;
        for (int i = 0; i < w * r->planes; ++i) out[i] = in[i];
    }
}

// Inverts the current band in inData and copies it to outData; every byte of maskData becomes 255.
void InvertBandInPlace(FilterRecord* r) {
    int w = r->outRect.right - r->outRect.left, h = r->outRect.bottom - r->outRect.top;
    for (int y = 0; y < h; ++y) {
        uint8* in = static_cast<uint8*>(r->inData) + intptr_t(y) * r->inRowBytes;
        for (int i = 0; i < w * r->planes; ++i) in[i] = uint8(255 - in[i]);
        std::memcpy(static_cast<uint8*>(r->outData) + intptr_t(y) * r->outRowBytes, in, size_t(w) * r->planes);
        if (r->maskData) std::memset(static_cast<uint8*>(r->maskData) + intptr_t(y) * r->maskRowBytes, 255, size_t(w));
    }
}

// Inverts the current band; a mask (when the filter applies it) blends the inverse in by its value.
void InvertBand(FilterRecord* r, bool applyMask) {
    int w = r->outRect.right - r->outRect.left, h = r->outRect.bottom - r->outRect.top, planes = r->planes;
    for (int y = 0; y < h; ++y) {
        const uint8* in = static_cast<const uint8*>(r->inData) + intptr_t(y) * r->inRowBytes;
        uint8* out = static_cast<uint8*>(r->outData) + intptr_t(y) * r->outRowBytes;
        const uint8* m = applyMask && r->haveMask && r->maskData ? static_cast<const uint8*>(r->maskData) + intptr_t(y) * r->maskRowBytes : nullptr;
        if (!m) {
            for (int i = 0; i < w * planes; ++i) out[i] = uint8(255 - in[i]);
            continue;
        }
        for (int x = 0; x < w; ++x) {
            int a = m ? m[x] : 255;
            for (int p = 0; p < planes; ++p) {
                int v = in[x * planes + p];
                out[x * planes + p] = uint8((v * (255 - a) + (255 - v) * a + 127) / 255);
            }
        }
    }
}

// The hold: PATH.held made, then waiting for PATH.go, for the host's abort, or ten minutes (a test
// that never lets the run go: the run fails rather than goes on by itself).
int16 Hold(FilterRecord* r, const std::string& path) {
    const std::string held = path + ".held", go = path + ".go";
    HANDLE f = CreateFileA(held.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return filterBadParameters;
    CloseHandle(f);
    const DWORD start = GetTickCount();
    for (;;) {
        if (r->abortProc && r->abortProc()) return userCanceled;
        if (GetFileAttributesA(go.c_str()) != INVALID_FILE_ATTRIBUTES) return noErr;
        if (GetTickCount() - start > 10 * 60 * 1000) return filterBadParameters;
        Sleep(5);
    }
}

int16 Continue(State& s) {
    FilterRecord* r = s.rec;
    int total = r->filterRect.bottom - r->filterRect.top;
    if (!s.hold.empty() && !g_held) {
        g_held = true;
        if (int16 e = Hold(r, s.hold)) return e;
    }
    for (;;) {
        if (r->abortProc && r->abortProc()) return userCanceled;
        switch (s.op) {
        case State::Invert: InvertBand(r, !s.leaveAutoMask); break;
        case State::Halve: HalveBand(r); break;
        case State::FillFore: FillBand(r); break;
        case State::Shift: ShiftBand(r); break;
        case State::InPlace: InvertBandInPlace(r); break;
        case State::Tiles:
            InvertTile(r);
            if (!SetTileStep(r, s.tile, ++g_tileStep) || !r->advanceState) return noErr;
            if (OSErr e = r->advanceState()) return e;
            continue;
        }
        int next = r->outRect.bottom;
        if (r->progressProc) r->progressProc(next - r->filterRect.top, total);
        SetBand(r, next, s.band, s.op == State::Shift);
        if (!r->advanceState || EmptyRect(r->outRect)) return noErr;
        OSErr e = r->advanceState();
        if (e != noErr) return e;
    }
}

// Takes and gives back a buffer of the host's buffer suite; the host's answer decides the result.
int16 UseBuffer(FilterRecord* r, int bytes) {
    if (!r->bufferProcs || !r->bufferProcs->allocateProc) return filterBadParameters;
    if (r->bufferProcs->spaceProc() < bytes) return memFullErr;
    void* id = nullptr;
    OSErr e = r->bufferProcs->allocateProc(bytes, &id);
    if (e != noErr) return e;
    Ptr p = r->bufferProcs->lockProc(id, 0);
    std::memset(p, 0x5A, size_t(bytes));
    r->bufferProcs->unlockProc(id);
    r->bufferProcs->freeProc(id);
    return noErr;
}

// Draws a 3 x 2 pixel map into a memory bitmap and reads back the colours that arrive: an RGB map,
// and a CMYK map in the interface's inverted form (255 = no ink).
int16 CheckDisplay(FilterRecord* r) {
    if (!r->displayPixels) return filterBadParameters;
    static const uint8 rgb[2][3][3] = {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, {{10, 20, 30}, {200, 100, 50}, {0, 0, 0}}};
    // Paper, full black, full cyan; full magenta, inks 55 + 100 black, yellow 155 over black 50.
    static const uint8 cmyk[2][3][4] = {{{255, 255, 255, 255}, {255, 255, 255, 0}, {0, 255, 255, 255}},
                                        {{255, 0, 255, 255}, {200, 200, 200, 155}, {255, 255, 100, 205}}};
    static const uint8 cmykShown[2][3][3] = {{{255, 255, 255}, {0, 0, 0}, {0, 255, 255}},
                                             {{255, 0, 255}, {100, 100, 100}, {205, 205, 50}}};
    struct Case { int32 mode; int32 colBytes; const uint8* pixels; const uint8 (*shown)[3][3]; } cases[] = {
        {plugInModeRGBColor, 3, &rgb[0][0][0], rgb},
        {plugInModeCMYKColor, 4, &cmyk[0][0][0], cmykShown},
    };
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = 8;
    bi.bmiHeader.biHeight = -8;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bmp);
    int16 result = noErr;
    for (const Case& c : cases) {
        std::memset(bits, 0, 8 * 8 * 4);
        PSPixelMap map{};
        map.version = 1;
        map.bounds = VRect{0, 0, 2, 3};
        map.imageMode = c.mode;
        map.rowBytes = 3 * c.colBytes;
        map.colBytes = c.colBytes;
        map.planeBytes = 1;
        map.baseAddr = const_cast<uint8*>(c.pixels);
        VRect all = map.bounds;
        if (r->displayPixels(&map, &all, 4, 2, dc) != noErr) result = filterBadParameters;
        GdiFlush();
        const uint32* px = static_cast<const uint32*>(bits);
        for (int y = 0; y < 2 && result == noErr; ++y)
            for (int x = 0; x < 3; ++x) {
                const uint8* want = c.shown[y][x];
                if ((px[(4 + y) * 8 + 2 + x] & 0xFFFFFF) != (uint32(want[0]) << 16 | uint32(want[1]) << 8 | want[2]))
                    result = filterBadParameters;
            }
        if (px[0] != 0) result = filterBadParameters;  // nothing outside the target area
    }
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return result;
}

Params* LockParams(FilterRecord* r) {
    if (!r->parameters) {
        if (!r->handleProcs) return nullptr;
        r->parameters = r->handleProcs->newProc(sizeof(Params));
        if (!r->parameters) return nullptr;
        Params* p = reinterpret_cast<Params*>(r->handleProcs->lockProc(r->parameters, 0));
        p->magic = FourCC("TINV");
        p->runs = 0;
        return p;
    }
    Params* p = reinterpret_cast<Params*>(r->handleProcs ? r->handleProcs->lockProc(r->parameters, 0) : *r->parameters);
    if (r->handleProcs && r->handleProcs->getSizeProc(r->parameters) < int32(sizeof(Params))) return nullptr;
    return p && p->magic == FourCC("TINV") ? p : nullptr;
}

// The thread "linger" leaves: it waits in the module's code (a call that has not returned yet) and
// returns into it.
DWORD WINAPI Linger(void* milliseconds) {
    const DWORD wait = DWORD(reinterpret_cast<uintptr_t>(milliseconds));
    if (wait == INFINITE)
        for (;;) Sleep(20);
    Sleep(wait);
    return 0;
}

// A pointer that names nothing: a read of its third word reads address 8.
int* volatile g_nothing = nullptr;

int ReadThroughNothing() { return g_nothing[2]; }

DWORD WINAPI FaultOnAThread(void*) { return DWORD(ReadThroughNothing()); }

constexpr UINT kFaultLater = WM_APP + 1;
HWND g_faultingDialog;

void CALLBACK FaultInTimer(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    PostMessageA(g_faultingDialog, WM_COMMAND, IDCANCEL, 0);
    if (ReadThroughNothing()) PostMessageA(g_faultingDialog, WM_COMMAND, IDOK, 0);
}

INT_PTR CALLBACK FaultingDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        g_faultingDialog = dialog;
        if (lParam == 2)
            SetTimer(nullptr, 0, 10, FaultInTimer);
        else
            PostMessageA(dialog, kFaultLater, 0, 0);
        return TRUE;
    case kFaultLater: EndDialog(dialog, ReadThroughNothing() ? IDOK : IDCANCEL); return TRUE;
    case WM_COMMAND: EndDialog(dialog, LOWORD(wParam)); return TRUE;
    default: return FALSE;
    }
}

// A small modal dialog made from a template in memory, owned by the host's window; `how`: where
// it faults (1 its procedure, 2 a timer's callback).
INT_PTR ShowFaultingDialog(FilterRecord* r, int how) {
    struct alignas(4) Template {
        DLGTEMPLATE head;
        WORD menu, windowClass, title[6];
    } t{};
    t.head.style = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_VISIBLE;
    t.head.cx = 120;
    t.head.cy = 40;
    const char title[] = "Fault";
    for (int i = 0; title[i]; ++i) t.title[i] = WORD(title[i]);
    HWND owner = r->platformData ? reinterpret_cast<HWND>(r->platformData->hwnd) : nullptr;
    return DialogBoxIndirectParamA(GetModuleHandleA(nullptr), &t.head, owner, FaultingDialog, how);
}

int16 Dispatch(int16 selector, void* record, intptr_t* data) {
    State s{};
    ReadSteering(s);
    if (selector == s.forcedSelector) return int16(s.forcedResult);
    if (selector == s.faultSelector) return int16(ReadThroughNothing());
    if (selector == filterSelectorParameters && s.faultInDialog == 3) {
        HANDLE thread = CreateThread(nullptr, 0, FaultOnAThread, nullptr, 0, nullptr);
        if (!thread) return memFullErr;
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        return noErr;
    }
    if (selector == filterSelectorParameters && s.faultInDialog)
        return ShowFaultingDialog(static_cast<FilterRecord*>(record), s.faultInDialog) == IDOK ? noErr : userCanceled;
    if (selector == filterSelectorAbout) return noErr;
    FilterRecord* r = static_cast<FilterRecord*>(record);
    s.rec = r;
    switch (selector) {
    case filterSelectorParameters:
        if (s.display) return CheckDisplay(r);
        return LockParams(r) ? noErr : filterBadParameters;
    case filterSelectorPrepare:
        r->bufferSpace = s.spaceBytes;
        return noErr;
    case filterSelectorStart:
        if (r->imageMode != plugInModeGrayScale && r->imageMode != plugInModeRGBColor && r->imageMode != plugInModeCMYKColor)
            return filterBadMode;
        if (s.window) {
            const intptr_t hwnd = r->platformData ? r->platformData->hwnd : -1;
            if (s.window == 1 ? hwnd != 0 : !IsWindow(reinterpret_cast<HWND>(hwnd))) return filterBadParameters;
        }
        if (s.callHostProc) {
            if (!r->hostProc) return filterBadParameters;
            intptr_t word = 0;
            r->hostProc(7, &word);
            if (word != 0x1234) return filterBadParameters;
        }
        if (s.bufferBytes) {
            int16 e = UseBuffer(r, s.bufferBytes);
            if (e != noErr) return e;
        }
        // It applies the mask itself: the host must not apply it again.
        if (s.op == State::Invert && r->haveMask && !s.leaveAutoMask) r->autoMask = 0;
        *data = 1;
        g_held = false;
        if (s.op == State::Tiles)
            SetTileStep(r, s.tile, g_tileStep = 0);
        else
            SetBand(r, r->filterRect.top, s.band, s.op == State::Shift);
        return noErr;
    case filterSelectorContinue:
        return Continue(s);
    case filterSelectorFinish: {
        Params* p = LockParams(r);
        if (p) p->runs++;
        *data = 0;
        if (s.linger) {
            HANDLE thread = CreateThread(nullptr, 0, Linger, reinterpret_cast<void*>(uintptr_t(s.linger)), 0, nullptr);
            if (!thread) return memFullErr;
            CloseHandle(thread);
        }
        return noErr;
    }
    default:
        return filterBadParameters;
    }
}

}  // namespace

extern "C" __declspec(dllexport) int16 TestPluginMain(int16 selector, void* record, intptr_t* data, int16* result) {
    int16 r = Dispatch(selector, record, data);
    if (result) *result = r;
    return r;
}

// The same filter under the numbered entry points of the older registration.
extern "C" __declspec(dllexport) int16 ENTRYPOINT1(int16 selector, void* record, intptr_t* data, int16* result) {
    return TestPluginMain(selector, record, data, result);
}
extern "C" __declspec(dllexport) int16 ENTRYPOINT2(int16 selector, void* record, intptr_t* data, int16* result) {
    return TestPluginMain(selector, record, data, result);
}
extern "C" __declspec(dllexport) int16 ENTRYPOINT3(int16 selector, void* record, intptr_t* data, int16* result) {
    return TestPluginMain(selector, record, data, result);
}
