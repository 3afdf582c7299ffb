// Preview pictures and preview windows.
#include "preview.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <new>

#include "dialog_ids.h"
#include "enhance_host.h"
#include "enhance_pass.h"
#include "finetune.h"

namespace {

// Returned when either buffer cannot be allocated, and also for an empty filter area.
constexpr int16_t kResultOutOfMemory = -108;

// Describes a memory image to the host's displayPixels. The bounds are in pixels, bytes are
// interleaved (colBytes is bytes per pixel, planeBytes is 1), and rowBytes is the row stride.
// Every other field is zeroed by the memset.
void FillPixelMap(PSPixelMap* map, const MemoryImage& image) {
    std::memset(map, 0, sizeof(*map));
    map->version = 0;
    map->bounds.top = 0;
    map->bounds.left = 0;
    map->bounds.bottom = image.height;
    map->bounds.right = static_cast<int32>(image.width);
    map->imageMode = enhance_build::kImageMode;
    map->rowBytes = image.rowBytes;
    map->colBytes = enhance_build::kBytesPerPixel;
    map->planeBytes = 1;
    map->baseAddr = image.pixels;
}

// Nulling the pointer is what CopyOriginal, PreviewPixel and PaintAll test to see that no picture
// exists.
void FreeImage(MemoryImage& image) {
    FreeWorkMemory(image.pixels);
    image.pixels = nullptr;
}

}  // namespace

PreviewImage::PreviewImage(EnhanceParams* p) : params(p) {}

PreviewImage::~PreviewImage() {
    FreeImage(original);
    FreeImage(processed);
}

// Steps are 16.16 fixed point. With a 1000-pixel-wide area and a 250-pixel preview, stepX is
// 262144 (4.0) and startX is 2.0, so columns 2, 6, 10 and so on are taken, each near the middle of
// its 4-pixel cell.
void SamplePreview(MemoryImage* image, EnhanceParams* params) {
    const FilterRecord* fr = params->filterRecord;
    const uint32_t srcW = static_cast<uint32_t>(fr->filterRect.right - fr->filterRect.left);
    const uint32_t srcH = static_cast<uint32_t>(fr->filterRect.bottom - fr->filterRect.top);
    const uint32_t w = image->width;
    const uint32_t h = static_cast<uint32_t>(image->height);
    // This returns before the step divisions when the image is empty.
    if (w == 0 || h == 0) return;
    // The 64-bit product keeps srcW x 65536 from overflowing for areas 65536 pixels wide or wider.
    const uint32_t stepX = static_cast<uint32_t>(static_cast<uint64_t>(srcW) * 65536u / w);
    const uint32_t stepY = static_cast<uint32_t>(static_cast<uint64_t>(srcH) * 65536u / h);
    const uint32_t startX = (stepX >> 17) << 16;
    uint32_t y = (stepY >> 17) << 16;
    constexpr int bpp = enhance_build::kBytesPerPixel;
    // The result code is saved so that a refused band can be undone.
    const int16_t resultBefore = params->result;
    for (uint32_t row = 0; row < h; ++row, y += stepY) {
        uint8_t* src = nullptr;
        int32_t gap = 0, rowBytes = 0;
        // Fetches source row y >> 16. The gap and stride it returns are not used here, because one
        // pixel is taken per column.
        if (RowPointer(&src, &gap, &rowBytes, static_cast<int32_t>(y >> 16), 0, 0, params) != 0) {
            // A refused band only ends the sampling: the rest of the picture stays black. The
            // host's code is not kept for the run; the pass after OK asks for its bands afresh.
            params->result = resultBefore;
            return;
        }
        uint8_t* dst = image->pixels + static_cast<size_t>(row) * static_cast<size_t>(image->rowBytes);
        uint32_t x = startX;
        // Copies the whole pixel, all bpp bytes, from source column x >> 16.
        for (uint32_t col = 0; col < w; ++col, x += stepX, dst += bpp)
            std::memcpy(dst, src + static_cast<size_t>(x >> 16) * bpp, bpp);
    }
}

int PreviewImageCreate(PreviewImage* preview, int left, int top, int right, int bottom) {
    EnhanceParams* params = preview->params;
    const FilterRecord* fr = params->filterRecord;
    // displayAvailable records whether the host can draw at all.
    if (!fr || !fr->displayPixels) {
        preview->displayAvailable = 0;
        return kResultNoDisplay;
    }
    preview->displayAvailable = 1;
    const int filterW = fr->filterRect.right - fr->filterRect.left;
    const int filterH = fr->filterRect.bottom - fr->filterRect.top;
    // This check also guards the scale divisions below against a zero width or height.
    if (filterW <= 0 || filterH <= 0) return kResultOutOfMemory;
    const double sx = static_cast<double>(right - left) / filterW;
    const double sy = static_cast<double>(bottom - top) / filterH;
    // The smaller ratio keeps the aspect ratio. For a 200 x 150 rectangle and a 1000 x 500 area,
    // sx is 0.2 and sy is 0.3, so the scale is 0.2 and the picture is 200 x 100.
    const double scale = sx < sy ? sx : sy;
    int width = static_cast<int>(filterW * scale);
    int height = static_cast<int>(filterH * scale);
    // Very thin areas still get at least a 1 x 1 picture.
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    const int32_t rowBytes = width * enhance_build::kBytesPerPixel;
    const size_t bytes = static_cast<size_t>(rowBytes) * static_cast<size_t>(height);

    // Buffers from an earlier call are released first, so every failure below leaves both pictures
    // null.
    FreeImage(preview->original);
    FreeImage(preview->processed);
    uint8_t* originalPixels = static_cast<uint8_t*>(AllocWorkMemory(bytes));
    if (!originalPixels) return kResultOutOfMemory;
    preview->original = MemoryImage{originalPixels, 0, height, static_cast<uint32_t>(width), rowBytes};
    FillPixelMap(&preview->originalMap, preview->original);
    // Both buffers have the same size, which CopyOriginal relies on.
    uint8_t* processedPixels = static_cast<uint8_t*>(AllocWorkMemory(bytes));
    if (!processedPixels) {
        // When the second allocation fails the first is released as well, so never only one buffer
        // is present.
        FreeImage(preview->original);
        return kResultOutOfMemory;
    }
    preview->processed = MemoryImage{processedPixels, 0, height, static_cast<uint32_t>(width), rowBytes};
    FillPixelMap(&preview->processedMap, preview->processed);

    SamplePreview(&preview->original, params);
    params->processing = 0;
    PreviewRunAuto(preview);

    // The picture is centred inside the rectangle. Continuing the example, the row offset is (150
    // - 100) >> 1 = 25 and the column offset is 0; both pictures use the same offsets.
    const int16_t row = static_cast<int16_t>((bottom - height - top) >> 1);
    const int16_t col = static_cast<int16_t>((right - width - left) >> 1);
    preview->originalRow = preview->processedRow = row;
    preview->originalCol = preview->processedCol = col;
    return 0;
}

// Each run starts from the unenhanced sample, so runs do not build on earlier results.
static void CopyOriginal(PreviewImage* preview) {
    if (!preview->original.pixels || !preview->processed.pixels) return;
    std::memcpy(preview->processed.pixels, preview->original.pixels,
                static_cast<size_t>(preview->original.rowBytes) * static_cast<size_t>(preview->original.height));
}

// Runs `work` on the processed picture, catching what it throws: an exception must not unwind
// through the window procedure of the dialog that asked for the preview.
template <class Work>
static void RunPreview(PreviewImage* preview, const Work& work) {
    // Clearing first means a successful run removes the message of an earlier failure. With no
    // processed buffer the function returns with no message.
    preview->failure.clear();
    if (!preview->processed.pixels) return;
    CopyOriginal(preview);
    try {
        work();
    } catch (const std::bad_alloc&) {
        preview->failure = "there is not enough memory";
    } catch (const std::exception& e) {
        // An exception with an empty what() gets the generic text instead of an empty message.
        preview->failure = *e.what() ? e.what() : "an error of no known kind";
    } catch (...) {
        preview->failure = "an error of no known kind";
    }
}

void PreviewRunAuto(PreviewImage* preview) {
    RunPreview(preview, [&] { RunAutoEnhance(&preview->processed, preview->params); });
}

void PreviewRunFineTune(PreviewImage* preview) {
    RunPreview(preview, [&] { ApplyFineTune(&preview->processed, preview->params); });
}

// The point is picture-relative, as OnMouseMove records it. The byte offset is y x rowBytes + x x
// bytes per pixel, and no bounds are checked here.
uint8_t* PreviewPixel(PreviewImage* preview, POINT point, int which) {
    const MemoryImage& image = which == 0 ? preview->processed : preview->original;
    if (!image.pixels || (which == 0 && !preview->failure.empty())) return nullptr;
    return image.pixels + static_cast<intptr_t>(point.y) * image.rowBytes +
           static_cast<intptr_t>(point.x) * enhance_build::kBytesPerPixel;
}

int DrawPicture(PreviewImage* preview, const PSPixelMap* map, const VRect* source, int32_t row, int32_t col, HDC dc) {
    // Restricted hosts get a white box the size of the source, 5 pixels wider, with a note drawn
    // at the DC's origin. displayPixels is never called for them, and the answer is 0.
    if (IsRestrictedHost()) {
        const int w = source->right - source->left, h = source->bottom - source->top;
        HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
        Rectangle(dc, 0, 0, w + 5, h);
        SelectObject(dc, oldBrush);
        char text[81] = {};
        LoadStringA(g_dialogInstance, IDS_PREVIEW_UNAVAILABLE, text, sizeof(text));
        RECT r = {0, 0, w + 5, h};
        const int oldMode = SetBkMode(dc, TRANSPARENT);
        DrawTextA(dc, text, -1, &r, DT_CENTER | DT_WORDBREAK);
        SetBkMode(dc, oldMode);
        return 0;
    }
    const FilterRecord* fr = preview->params->filterRecord;
    // Without a DC or displayPixels nothing is drawn, and the answer is still 0.
    if (!dc || !fr || !fr->displayPixels) return 0;
    return fr->displayPixels(map, source, row, col, dc);
}

// ---- TPreviewWindow ----

TPreviewWindow::TPreviewWindow(PreviewImage* preview, int which, TDialog* parent, int32_t id, HINSTANCE instance)
    : T3DWindow(parent, kFrame, 0, id, instance), cross_(LoadCursor(nullptr, IDC_CROSS)),
      which_(static_cast<int16_t>(which)), preview_(preview) {}

TPreviewWindow::~TPreviewWindow() = default;

const char* TPreviewWindow::GetClassName() const { return "TPreviewWindowClass"; }

// The offset of 2 leaves room for the frame. With offsets 25 and 0 and a 200 x 100 picture, the
// rectangle is {2, 27, 202, 127}. With no preview it is empty, so PtInRect fails.
RECT TPreviewWindow::PictureRect() const {
    if (!preview_) return RECT{0, 0, 0, 0};
    const MemoryImage& image = which_ == 0 ? preview_->processed : preview_->original;
    const int row = which_ == 0 ? preview_->processedRow : preview_->originalRow;
    const int col = which_ == 0 ? preview_->processedCol : preview_->originalCol;
    RECT r = {col + 2, row + 2, col + 2 + static_cast<int>(image.width), row + 2 + image.height};
    return r;
}

bool TPreviewWindow::WndProc(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // The whole window is painted during erase, and 1 is answered so that no default erase
    // follows. Without a preview the base class handles the message.
    if (message == WM_ERASEBKGND && preview_) {
        PaintAll(reinterpret_cast<HDC>(wParam));
        *result = 1;
        return true;
    }
    return T3DWindow::WndProc(message, wParam, lParam, result);
}

// Draw paints the frame. Then the four strips around the picture are filled with the button face
// colour; they overlap at the corners. Finally the picture, or the failure text, is drawn.
// preview_ is dereferenced without a check, so this relies on WndProc calling it only while
// preview_ is set.
void TPreviewWindow::PaintAll(HDC dc) {
    Draw(dc);
    RECT client;
    GetClientRect(window_, &client);
    InflateRect(&client, -1, -1);
    const RECT pic = PictureRect();
    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    const RECT above = {client.left, client.top, client.right, pic.top};
    const RECT leftOf = {client.left, client.top, pic.left, client.bottom};
    const RECT rightOf = {pic.right, client.top, client.right, client.bottom};
    const RECT below = {client.left, pic.bottom, client.right, client.bottom};
    for (const RECT& r : {above, leftOf, rightOf, below})
        if (r.right > r.left && r.bottom > r.top) FillRect(dc, &r, face);

    const MemoryImage& image = which_ == 0 ? preview_->processed : preview_->original;
    const PSPixelMap* map = which_ == 0 ? &preview_->processedMap : &preview_->originalMap;
    // Only the processed window shows a failure; the original window keeps its picture.
    if (which_ == 0 && !preview_->failure.empty()) {
        // The failed run's words in place of the picture.
        FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
        const std::string text = "The preview could not be made (" + preview_->failure + ").";
        RECT r = client;
        InflateRect(&r, -4, -4);
        HWND dialog = GetParent(window_);
        // The dialog's font is used for the message; without one, the DC's current font stays.
        const HGDIOBJ font = dialog ? reinterpret_cast<HGDIOBJ>(SendMessageA(dialog, WM_GETFONT, 0, 0)) : nullptr;
        const HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
        const int oldMode = SetBkMode(dc, TRANSPARENT);
        DrawTextA(dc, text.c_str(), -1, &r, DT_CENTER | DT_WORDBREAK);
        SetBkMode(dc, oldMode);
        if (oldFont) SelectObject(dc, oldFont);
    } else if (image.pixels) {
        // The source rectangle covers the whole picture, given as top, left, bottom, right.
        VRect source = {0, 0, image.height, static_cast<int32>(image.width)};
        // A displayPixels error is recorded as -30900 in the record's result and is not reported
        // any other way.
        if (DrawPicture(preview_, map, &source, pic.top, pic.left, dc) != 0)
            preview_->params->result = kResultNoDisplay;
    }
    // OnSetCursor sets the cross cursor over the picture; anywhere else the arrow is set and made
    // visible.
    if (!OnSetCursor(window_, HTCLIENT, WM_MOUSEMOVE)) {
        SetCursor(LoadCursor(nullptr, IDC_ARROW));
        while (ShowCursor(TRUE) < 0) {
        }
    }
}

bool TPreviewWindow::OnSetCursor(HWND window, int, int) {
    // Only this window's own WM_SETCURSOR is handled; false lets the caller choose the cursor.
    if (window != window_) return false;
    POINT pt;
    GetCursorPos(&pt);
    ScreenToClient(window_, &pt);
    const RECT pic = PictureRect();
    if (!PtInRect(&pic, pt)) return false;
    SetCursor(cross_);
    return true;
}

void TPreviewWindow::OnMouseMove(WPARAM, int x, int y) {
    if (!preview_) return;
    const RECT pic = PictureRect();
    const POINT pt = {x, y};
    // The coordinates are stored relative to the picture, or as -1, -1 outside it, which
    // PixelReadoutsShow treats as a clear.
    if (PtInRect(&pic, pt)) {
        pointX_ = x - pic.left;
        pointY_ = y - pic.top;
    } else {
        pointX_ = -1;
        pointY_ = -1;
    }
    HWND parent = GetParent(window_);
    // The high word carries kPreviewPointerMoved and lParam carries this HWND. PreferencesDialog
    // matches on the low-word id and reads GetPointerPoint.
    if (parent)
        SendMessageA(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id_), kPreviewPointerMoved),
                     reinterpret_cast<LPARAM>(window_));
}

namespace {

// The grey build shows two rows from one byte (a percentage and the level); every other build
// shows one row per byte.
constexpr int kPixelReadouts = enhance_build::kIsGrey ? 2 : enhance_build::kBytesPerPixel;

// Text of one readout: `channel` is the row (0-based), v the byte.
void FormatPixelReadout(char* out, size_t size, int channel, unsigned v) {
    // The byte is turned into a coverage percentage: 0 gives 100, 255 gives 0, and 128 gives 49.
    const int percent = static_cast<int>((255 - v) * 100 / 255);
    if constexpr (enhance_build::kIsRGB) {
        (void)channel;
        // The RGB build shows the raw byte.
        std::snprintf(out, size, "%u", v);
    } else if constexpr (enhance_build::kIsGrey) {
        if (channel == 0)
            std::snprintf(out, size, "%d", percent);
        else
            std::snprintf(out, size, "%u", v);
    } else {
        (void)channel;
        // Other builds show the percentage with a sign.
        std::snprintf(out, size, "%d%%", percent);
    }
}

}  // namespace

void PixelReadoutsClear(PixelReadouts* readouts) {
    // A clear with nothing shown does nothing, so OnTimer can call it every period.
    if (!readouts->shown) return;
    readouts->shown = false;
    for (int i = 0; i < kPixelReadouts; ++i) {
        SetDlgItemTextA(readouts->dialog, readouts->firstOld + i, "");
        SetDlgItemTextA(readouts->dialog, readouts->firstNew + i, "");
    }
}

void PixelReadoutsShow(PixelReadouts* readouts, PreviewImage* preview, POINT point) {
    if (point.x == -1 || point.y == -1) {
        PixelReadoutsClear(readouts);
        return;
    }
    const uint8_t* before = PreviewPixel(preview, point, 1);
    const uint8_t* after = PreviewPixel(preview, point, 0);
    // With no picture, or after a failed processed run, it returns without changing anything, so
    // earlier text and the shown flag stay as they were.
    if (!before || !after) return;
    readouts->shown = true;
    for (int i = 0; i < kPixelReadouts; ++i) {
        // The grey build reads byte 0 for both of its rows.
        const int byte = enhance_build::kIsGrey ? 0 : i;
        char text[16];
        FormatPixelReadout(text, sizeof(text), i, before[byte]);
        SetDlgItemTextA(readouts->dialog, readouts->firstOld + i, text);
        FormatPixelReadout(text, sizeof(text), i, after[byte]);
        SetDlgItemTextA(readouts->dialog, readouts->firstNew + i, text);
    }
}
