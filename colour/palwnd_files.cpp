// The mixing area's bitmap files: reading a BMP into an RGB image, writing an RGB image as a
// 24-bit BMP, loading the context's paint-area images from their files and saving the paint-area
// image, and the warning boxes of their errors.
#include "palwnd.h"

#include "controls/msgbox.h"
#include "gfx/core/context.h"
#include "gfx/core/convert.h"
#include "gfx/core/flip.h"
#include "gfx/core/image.h"
#include "gfx/core/tiles.h"

#include <stdio.h>
#include <string.h>

#include <new>
#include <vector>

namespace {

// Caption of the warning boxes.
const char kCaption[] = "Quendal Color Manager";
// Target size in bytes of one band of rows for reading and writing; a band is at least one row.
const size_t kWriteChunk = 65000;

BOOL WINAPI SystemWrite(HANDLE file, const void* bytes, DWORD count, DWORD* written)
{
    return WriteFile(file, bytes, count, written, nullptr);
}

// Writer used by WriteAll; BmpSetFileWriter swaps it, and null restores WriteFile.
BmpWriteFn g_write = SystemWrite;

bool WriteAll(HANDLE file, const void* bytes, size_t count)
{
    DWORD written = 0;
    // A short write counts as a failure, as does a failed call.
    return g_write(file, bytes, DWORD(count), &written) && written == count;
}

int ResolutionPerKm(int32_t perMetre)
{
    // Multiplies by 1000 in 64 bits and caps at INT32_MAX: 2835 per metre gives 2835000.
    const int64_t v = int64_t(perMetre) * 1000;
    return v > 0x7FFFFFFF ? 0x7FFFFFFF : int(v);
}

// Reads the whole file (no more than the largest bitmap can need).
int ReadFileBytes(const char* path, std::vector<uint8_t>* out)
{
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return BMP_OPEN_ERROR;
    LARGE_INTEGER size;
    int code = BMP_OK;
    if (!GetFileSizeEx(file, &size)) {
        code = BMP_READ_ERROR;
    } else {
        // The buffer is capped at BMP_MAX_IMAGE_BYTES plus 1 MiB; a longer file is read only up to
        // that length.
        const uint64_t limit = uint64_t(BMP_MAX_IMAGE_BYTES) + (1u << 20);
        const uint64_t want = uint64_t(size.QuadPart) < limit ? uint64_t(size.QuadPart) : limit;
        try {
            out->resize(size_t(want));
        } catch (const std::bad_alloc&) {
            code = BMP_NO_MEMORY;
        }
        size_t done = 0;
        while (code == BMP_OK && done < out->size()) {
            DWORD got = 0;
            // Reads in pieces of at most 16 MiB, each small enough for a DWORD count.
            const DWORD ask = DWORD(out->size() - done < (1u << 24) ? out->size() - done : (1u << 24));
            if (!ReadFile(file, out->data() + done, ask, &got, nullptr)) code = BMP_READ_ERROR;
            // A read of zero bytes ends the loop, both at the end of the file and after a failed
            // read.
            if (got == 0) break;
            done += got;
        }
        // Trims to what was actually read, so a file that came up short yields fewer bytes rather
        // than trailing zeros.
        out->resize(done);
    }
    CloseHandle(file);
    return code;
}

GfxImage*& TargetOf(ColourContext* context, bool rollup)
{
    return rollup ? context->rollupPaintAreaImage : context->paintAreaImage;
}

void ClearWhite(GfxImage* image)
{
    // White is no ink (0) for CMYK and full value (255) for other image types.
    ImageFillValue(image, image->type == IMAGE_CMYK ? 0 : 255);
}

bool HasFolder(const char* path)
{
    // Any separator or drive colon counts as a folder.
    return strchr(path, '\\') || strchr(path, '/') || strchr(path, ':');
}

int Load(ColourContext* context, HWND owner, int ask, bool rollup)
{
    if (!context) return 0;
    char path[MAX_PATH] = "";
    if (rollup)
        ColourContextRollupPaintAreaPath(context, path, sizeof path);
    else
        ColourContextPaintAreaPath(context, path, sizeof path);
    if (ask) {
        char chosen[MAX_PATH];
        // A bare file name starts the dialog in the fixed images folder; a path with a folder
        // passes "", so FileDialog starts from the path's own folder.
        const char* folder = HasFolder(path) ? "" : "c:\\images";
        if (!FileDialogOfKind(FILE_DIALOG_LOAD_MIXING, path, owner, 1, 1, folder, chosen, nullptr)) return 0;
        lstrcpynA(path, chosen, sizeof path);
    }
    GfxImage* target = TargetOf(context, rollup);
    GfxImage* bitmap = nullptr;
    const int code = BmpRead(path, &bitmap);
    if (code != BMP_OK) {
        // A load the user asked for reports the error; a silent load instead clears the existing
        // image to white.
        if (ask)
            FileMessage(owner, path, code);
        else if (target)
            ClearWhite(target);
        return 0;
    }
    // With no image to fill, the bitmap is freed and the load fails.
    if (!target) {
        ImageFree(bitmap);
        return 0;
    }
    // Cleared first so any part the copy does not cover stays white.
    ClearWhite(target);
    int w = 0, h = 0;
    // Largest area of the bitmap with the target's aspect ratio; see MixingAreaSourceRect.
    MixingAreaSourceRect(bitmap->width, bitmap->height, target->width, target->height, &w, &h);
    // The part taken starts at the bitmap's top-left corner; rows are stored bottom first.
    GfxContext* gc = GcCreate();
    // With a 100-row bitmap and h of 60, the copy starts at source row 40.
    ImageCopyArea(gc, target, 0, 0, target->width, target->height, bitmap, 0, bitmap->height - h, w, h, 0);
    // GcCreate can give null; only a context that was made is freed.
    if (gc) GcFree(gc);
    ImageFree(bitmap);
    return 1;
}

}  // namespace

extern "C" void BmpSetFileWriter(BmpWriteFn fn)
{
    g_write = fn ? fn : SystemWrite;
}

extern "C" int BmpRead(const char* path, GfxImage** image)
{
    // *image is null after every failure.
    if (!image) return BMP_INVALID;
    *image = nullptr;
    if (!path || !*path) return BMP_OPEN_ERROR;
    std::vector<uint8_t> bytes;
    int code = ReadFileBytes(path, &bytes);
    if (code != BMP_OK) return code;
    BmpLayout layout;
    code = BmpParse(bytes.data(), bytes.size(), &layout);
    if (code != BMP_OK) return code;
    GfxImage* out = ImageAlloc(IMAGE_RGB, layout.width, layout.height, ResolutionPerKm(layout.xPelsPerMeter),
                               ResolutionPerKm(layout.yPelsPerMeter), STORAGE_ALLOW_TILES, nullptr, nullptr);
    if (!out) return BMP_NO_MEMORY;
    const size_t rowBytes = size_t(BmpRgbRowBytes(layout.width));
    // Rows per band so a band stays near kWriteChunk bytes: with 3000-byte rows, band is 21.
    const int32_t band = int32_t(rowBytes >= kWriteChunk ? 1 : kWriteChunk / rowBytes);
    std::vector<uint8_t> rows;
    try {
        rows.resize(rowBytes * size_t(band));
    } catch (const std::bad_alloc&) {
        ImageFree(out);
        return BMP_NO_MEMORY;
    }
    for (int32_t y = 0; y < layout.height; y += band) {
        // The last band can be shorter: 50 rows in bands of 21 go 21, 21, 8.
        const int32_t n = layout.height - y < band ? layout.height - y : band;
        code = BmpDecodeRows(bytes.data(), bytes.size(), &layout, y, n, rows.data(), rowBytes);
        // A failed ImagePutRect is reported as low memory.
        if (code == BMP_OK && !ImagePutRect(out, 0, y, layout.width, n, int(rowBytes), rows.data(), 0))
            code = BMP_NO_MEMORY;
        // On any failure the partly filled image is freed and *image stays null.
        if (code != BMP_OK) {
            ImageFree(out);
            return code;
        }
    }
    *image = out;
    return BMP_OK;
}

extern "C" int BmpWrite(HWND, GfxImage* image, const char* path)
{
    // Only RGB images are written; MixingAreaSave converts other types first.
    if (!image || image->type != IMAGE_RGB) return BMP_INVALID;
    // Every output failure below returns BMP_READ_ERROR.
    if (!path || !*path) return BMP_READ_ERROR;
    uint8_t headers[BMP_HEADERS_24];
    if (!BmpHeaders24(image->width, image->height, headers)) return BMP_INVALID;
    const size_t rowBytes = size_t(BmpRgbRowBytes(image->width));
    const int32_t band = int32_t(rowBytes >= kWriteChunk ? 1 : kWriteChunk / rowBytes);
    std::vector<uint8_t> rows;
    char temporary[MAX_PATH + 8];
    // The check leaves room in temporary for the five characters of ".tmp~" and the NUL.
    if (lstrlenA(path) >= MAX_PATH) return BMP_READ_ERROR;
    // Writing goes to a side file that is renamed over path only after every row is written, so a
    // failed write leaves the old file as it was.
    wsprintfA(temporary, "%s.tmp~", path);
    HANDLE file = CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return BMP_READ_ERROR;
    int code = BMP_OK;
    try {
        rows.resize(rowBytes * size_t(band));
    } catch (const std::bad_alloc&) {
        code = BMP_NO_MEMORY;
    }
    if (code == BMP_OK && !WriteAll(file, headers, sizeof headers)) code = BMP_READ_ERROR;
    for (int32_t y = 0; code == BMP_OK && y < image->height; y += band) {
        const int32_t n = image->height - y < band ? image->height - y : band;
        // Zeroing each band first means any bytes ImageGetRect does not fill are written as zero.
        memset(rows.data(), 0, rows.size());
        if (!ImageGetRect(image, 0, y, image->width, n, rows.data()))
            code = BMP_READ_ERROR;
        else if (!WriteAll(file, rows.data(), rowBytes * size_t(n)))
            code = BMP_READ_ERROR;
    }
    // Closed before the rename because the file was opened without sharing.
    CloseHandle(file);
    if (code == BMP_OK && !MoveFileExA(temporary, path, MOVEFILE_REPLACE_EXISTING)) code = BMP_READ_ERROR;
    // After any failure the side file is deleted.
    if (code != BMP_OK) DeleteFileA(temporary);
    return code;
}

extern "C" void FileMessage(HWND owner, const char* path, int code)
{
    const char* format = nullptr;
    switch (code) {
    case BMP_INVALID:
        format = "%s is not a valid mixing area file.\r\nOnly 1, 4, 8, and 24 bit non-compressed .BMP files are "
                 "supported.";
        break;
    case BMP_READ_ERROR: format = "Error reading file %s."; break;
    case BMP_OPEN_ERROR: format = "Error opening file %s."; break;
    case BMP_NO_MEMORY: format = "Error - low memory."; break;
    case FILE_MESSAGE_BAD_PALETTE_NAME: format = "%s is not a valid palette filename."; break;
    // Unknown codes show no box.
    default: return;
    }
    char text[MAX_PATH + 200];
    // Formats without %s ignore the path argument; snprintf cuts text that would overflow.
    snprintf(text, sizeof text, format, path ? path : "");
    ControlsMessageBox(owner, text, kCaption, MB_OK | MB_ICONEXCLAMATION);
}

extern "C" int MixingAreaSourceRect(int width, int height, int targetWidth, int targetHeight, int* outWidth,
                                    int* outHeight)
{
    // Any non-positive size or null output returns 0.
    if (width < 1 || height < 1 || targetWidth < 1 || targetHeight < 1 || !outWidth || !outHeight) return 0;
    int64_t w, h;
    // Cross-multiplying compares the two aspect ratios without division. For a 400x300 bitmap and
    // a 200x100 target, 40000 <= 60000, so the full width is kept and the height is 400 * 100 /
    // 200 = 200.
    if (int64_t(width) * targetHeight <= int64_t(height) * targetWidth) {
        w = width;
        h = int64_t(width) * targetHeight / targetWidth;
    } else {
        h = height;
        w = int64_t(height) * targetWidth / targetHeight;
    }
    *outWidth = int(w < 1 ? 1 : w);
    *outHeight = int(h < 1 ? 1 : h);
    return 1;
}

extern "C" int MixingAreaLoad(ColourContext* context, HWND owner, int ask)
{
    return Load(context, owner, ask, false);
}

extern "C" int MixingAreaLoadRollup(ColourContext* context, HWND owner, int ask)
{
    return Load(context, owner, ask, true);
}

extern "C" int MixingAreaSave(ColourContext* context, HWND owner, int ask)
{
    // Needs an image to save.
    if (!context || !context->paintAreaImage) return 0;
    char path[MAX_PATH] = "";
    ColourContextPaintAreaPath(context, path, sizeof path);
    if (ask) {
        char chosen[MAX_PATH];
        // The dialog starts with the current path's name; the custom folder is used only when that
        // path has no folder.
        if (!FileDialogOfKind(FILE_DIALOG_SAVE_MIXING, path, owner, 0, 1, context->customDir, chosen, nullptr))
            return 0;
        lstrcpynA(path, chosen, sizeof path);
    }
    GfxImage* image = context->paintAreaImage;
    GfxImage* rgb = image;
    int code = BMP_OK;
    // A non-RGB image is converted into a temporary RGB copy for writing.
    if (image->type != IMAGE_RGB) {
        rgb = ImageAlloc(IMAGE_RGB, image->width, image->height, image->xResolution, image->yResolution,
                         STORAGE_ALLOW_TILES, nullptr, nullptr);
        GfxContext* gc = GcCreate();
        // Failing to allocate or convert is reported as low memory.
        if (!rgb || !ConvertArea(gc, rgb, 0, 0, image, 0, 0, image->width, image->height)) code = BMP_NO_MEMORY;
        if (gc) GcFree(gc);
    }
    if (code == BMP_OK) code = BmpWrite(owner, rgb, path);
    // Frees only the temporary copy, never the context's image.
    if (rgb && rgb != image) ImageFree(rgb);
    // A save the user asked for says when it failed; the silent save when the dialog closes does
    // not (the file it keeps is only the mixing area of the next session).
    if (ask && code != BMP_OK) FileMessage(owner, path, code);
    // Returns 0 after a successful write as after a failed one.
    return 0;
}
