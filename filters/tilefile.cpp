/*
 * Reads and writes the BMP files behind tiles and brushes, and runs the file dialogs and warning
 * boxes around them. Every read goes through ReadWholeFile, which loads a file of at most 1 GiB
 * into memory before the bmp helpers parse the bytes; BrushLoad, BrushBitmap and BmpReadImage then
 * copy, draw or decode what was parsed. BmpWriteImage writes a header and rows to a temporary file
 * beside the target, and renames it over the target only when every step has worked. SaveTile and
 * LoadSource chain TileFileDialog, the write or read, and TileFileError, and TileFileSetDialogs
 * can put other dialog functions in place of the system ones.
 */
#include "filters/tilefile.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <vector>

#include "controls/config.h"
#include "controls/loadstr.h"
#include "controls/msgbox.h"
#include "filters/bmpfile.h"
#include "gfx/core/context.h"
#include "gfx/core/convert.h"
#include "gfx/core/image.h"

namespace {

// Null means the system open and save dialogs are used.
FileDialogFn g_openDialog = nullptr, g_saveDialog = nullptr;

// 1 << 30 bytes, 1 GiB.
constexpr uint64_t kMaxFileBytes = uint64_t(1) << 30;  // larger files are not read

// Reads a whole file: a tile code (0, 4 cannot open, 6 larger than is read, 5 no memory for it, 3
// read failed).
int ReadWholeFile(const char* path, std::vector<uint8_t>& bytes) {
    // Cleared first, so a failure before reading leaves it empty; a failed or short read keeps
    // only the bytes that came in.
    bytes.clear();
    if (!path || !path[0]) return bmp::kTileOpenError;
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bmp::kTileOpenError;
    int code = bmp::kTileOk;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size)) {
        code = bmp::kTileReadError;
    } else if (uint64_t(size.QuadPart) > kMaxFileBytes) {
        code = bmp::kTileTooLarge;
    } else {
        try {
            bytes.resize(size_t(size.QuadPart));
        } catch (const std::bad_alloc&) {
            // The code is now nonzero, so the loop below never runs and bytes is emptied.
            code = bmp::kTileNoMemory;
        }
        size_t done = 0;
        while (code == bmp::kTileOk && done < bytes.size()) {
            // ReadFile takes a DWORD count, so reads go in chunks of at most 1 GiB; with the size
            // limit above, one chunk covers any accepted file.
            DWORD want = DWORD(bytes.size() - done > (1u << 30) ? (1u << 30) : bytes.size() - done), got = 0;
            if (!ReadFile(file, bytes.data() + done, want, &got, nullptr)) code = bmp::kTileReadError;
            // A read of zero bytes ends the loop, whether it comes at an early end of file or
            // after a failed read.
            if (got == 0) break;
            done += got;
        }
        // Cut to what was read: a file that shrank after its size was taken gives fewer bytes and
        // still code 0.
        bytes.resize(done);
    }
    CloseHandle(file);
    return code;
}

// The wait cursor for the life of the object.
class WaitCursor {
public:
    // Remembers the cursor that SetCursor replaced and puts it back in the destructor, including
    // on every early return of the caller.
    WaitCursor() : old_(SetCursor(LoadCursor(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { SetCursor(old_); }
    // Not copyable, so only one object restores the cursor.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    HCURSOR old_;
};

// The folder part of a path (up to its last backslash) with the backslash, or "".
void FolderOf(const char* path, char* folder, size_t size) {
    folder[0] = '\0';
    const char* slash = strrchr(path, '\\');
    if (!slash) return;
    size_t n = size_t(slash - path) + 1;
    // A folder that does not fit with its terminator leaves the result empty.
    if (n >= size) return;
    memcpy(folder, path, n);
    folder[n] = '\0';
}

// A file filter of the string table with every occurrence of its last character made a string end.
void LoadFilter(char* out, int size) {
    // One byte is held back so that out[n] below stays inside the buffer.
    int n = LoadTextInto(kIdsTileFilter, out, size - 1);
    if (n <= 0) {
        // Two terminators make an empty filter list.
        out[0] = out[1] = '\0';
        return;
    }
    // The last character is taken as the separator: "Bitmaps|*.bmp|" becomes "Bitmaps", "*.bmp"
    // and a final empty string, the double-terminated list a file dialog reads.
    const char last = out[n - 1];
    for (int i = 0; i < n; ++i)
        if (out[i] == last) out[i] = '\0';
    out[n] = '\0';
}

// Bits per pixel of the BMP written for an image type; 0 for any other type.
int BitsOf(const GfxImage* image) {
    switch (image->type) {
    case IMAGE_RGB: return 24;
    case IMAGE_CMYK: return 32;
    case IMAGE_GREY:
    case IMAGE_MASK: return 8;
    default: return 0;
    }
}

bool WriteAll(HANDLE file, const void* data, size_t count) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (count) {
        // WriteFile takes a DWORD count, so data goes out in chunks of at most 1 GiB, and a short
        // write counts as failure.
        DWORD n = DWORD(count > (1u << 30) ? (1u << 30) : count), written = 0;
        if (!WriteFile(file, p, n, &written, nullptr) || written != n) return false;
        p += n;
        count -= n;
    }
    return true;
}

}  // namespace

void TileFileSetDialogs(FileDialogFn open, FileDialogFn save) {
    g_openDialog = open;
    g_saveDialog = save;
}

// Returns -1 when the file cannot be read or decoded, or the copy cannot be allocated.
int BrushLoad(const char* path, uint8_t** pixels, int16_t* width, int16_t* height) {
    std::vector<uint8_t> bytes;
    if (ReadWholeFile(path, bytes) != bmp::kTileOk) return -1;
    bmp::Brush brush;
    const int result = bmp::ReadBrush(bytes.data(), bytes.size(), &brush);
    // A zero width means the brush was refused before its size was set, so width and height are
    // left alone.
    if (brush.width == 0) return -1;  // refused before the palette was accepted
    // The size is handed back even when the pixel rows then turn out to be missing.
    if (width) *width = brush.width;
    if (height) *height = brush.height;
    if (result != 0 || brush.pixels.empty()) return -1;  // rows missing: no pixels
    // The caller owns the copy and releases it with free; with no pixels pointer it is freed at
    // once.
    auto* block = static_cast<uint8_t*>(malloc(brush.pixels.size()));
    if (!block) return -1;
    memcpy(block, brush.pixels.data(), brush.pixels.size());
    if (pixels) *pixels = block;
    else free(block);
    // result is 0 here, since every nonzero result has already returned -1.
    return result;
}

HBITMAP BrushBitmap(const RECT* rect, const char* path, HPALETTE palette) {
    if (!rect) return nullptr;
    std::vector<uint8_t> bytes;
    if (ReadWholeFile(path, bytes) != bmp::kTileOk) return nullptr;
    bmp::Brush brush;
    if (bmp::ReadBrush(bytes.data(), bytes.size(), &brush) != 0) return nullptr;
    bmp::Header h;
    // The header is read again only for the palette: its count and offset fill the colour table of
    // an 8-bit DIB header.
    bmp::ReadHeader(bytes.data(), bytes.size(), &h);
    const int64_t count = bmp::PaletteCount(h);

    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[256];
    } info = {};
    info.header.biSize = sizeof info.header;
    info.header.biWidth = brush.width;
    info.header.biHeight = brush.height;
    info.header.biPlanes = 1;
    info.header.biBitCount = 8;
    info.header.biClrUsed = DWORD(count);
    memcpy(info.colours, bytes.data() + h.paletteOffset(), size_t(count) * 4);

    // The bitmap has the rectangle's size, and the brush is stretched to fill it.
    const int w = rect->right - rect->left, ht = rect->bottom - rect->top;
    if (w <= 0 || ht <= 0) return nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, ht);
    HDC dc = CreateCompatibleDC(screen);
    // The screen DC is needed only to make compatible objects, so it is released at once.
    ReleaseDC(nullptr, screen);
    if (!bitmap || !dc) {
        if (bitmap) DeleteObject(bitmap);
        if (dc) DeleteDC(dc);
        return nullptr;
    }
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HPALETTE oldPalette = nullptr;
    // A palette that is passed in is selected and realized so colours map through it, and it is
    // put back before the DC is deleted.
    if (palette) {
        oldPalette = SelectPalette(dc, palette, FALSE);
        RealizePalette(dc);
    }
    // COLORONCOLOR drops rows and columns when shrinking instead of mixing them, so only palette
    // colours reach the bitmap.
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, 0, 0, w, ht, 0, 0, brush.width, brush.height, brush.pixels.data(),
                  reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY);
    if (palette) SelectPalette(dc, oldPalette, FALSE);
    // The bitmap is deselected before DeleteDC so it survives; the caller owns it and must delete
    // it.
    SelectObject(dc, oldBitmap);
    DeleteDC(dc);
    return bitmap;
}

int BmpReadImage(const char* path, GfxImage** out, int imageMode) {
    // *out stays null on every failure.
    if (out) *out = nullptr;
    WaitCursor wait;
    std::vector<uint8_t> bytes;
    int code = ReadWholeFile(path, bytes);
    if (code != bmp::kTileOk) return code;
    bmp::SourceLayout layout;
    code = bmp::ReadSourceLayout(bytes.data(), bytes.size(), &layout);
    if (code != bmp::kTileOk) return code;

    // Decoded first as RGB, one row at a time, whatever the host mode.
    GfxImage* image = ImageAlloc(IMAGE_RGB, layout.width, layout.height, layout.xResolution, layout.yResolution, 1,
                                 nullptr, nullptr);
    if (!image) return bmp::kTileNoMemory;
    for (int32_t y = 0; y < layout.height; ++y) {
        uint8_t* row = ImagePixelAddress(image, 0, y);
        // A null row address is reported as no memory, after the image is freed.
        if (!row) {
            ImageFree(image);
            return bmp::kTileNoMemory;
        }
        bmp::DecodeSourceRow(layout, y, row);
    }
    // Host mode 1 becomes grey and 4 becomes CMYK; anything else stays RGB.
    const int wanted = imageMode == 1 ? IMAGE_GREY : imageMode == 4 ? IMAGE_CMYK : IMAGE_RGB;
    if (wanted != IMAGE_RGB) {
        GfxImage* converted = ImageAlloc(wanted, layout.width, layout.height, layout.xResolution, layout.yResolution, 1,
                                         nullptr, nullptr);
        GfxContext* gc = converted ? GcCreate() : nullptr;
        // A graphics context is made only when the converted image exists, and ok needs both of
        // them and a successful ConvertArea.
        const int ok = gc && ConvertArea(gc, converted, 0, 0, image, 0, 0, layout.width, layout.height);
        if (gc) GcFree(gc);
        // The RGB image is freed either way; on failure the converted one is freed too, and the
        // result is no memory.
        ImageFree(image);
        if (!ok) {
            if (converted) ImageFree(converted);
            return bmp::kTileNoMemory;
        }
        image = converted;
    }
    if (out) *out = image;
    else ImageFree(image);
    return bmp::kTileOk;
}

int BmpWriteImage(HWND, GfxImage* image, const char* path) {
    // Every failure of this function reports kTileReadError.
    if (!image || !path || !path[0]) return bmp::kTileReadError;
    const int bits = BitsOf(image);
    const std::vector<uint8_t> header = bmp::TileHeader(image->width, image->height, bits);
    if (header.empty()) return bmp::kTileReadError;
    // Length of each row in the file for this width and depth; each image row is written at that
    // length.
    const size_t rowBytes = size_t(bmp::RowBytes(image->width, bits));

    // Written beside the file under a temporary name, then renamed over it.
    char folder[MAX_PATH], temp[MAX_PATH];
    FolderOf(path, folder, sizeof folder);
    // The temporary file goes in the target's folder, or in the current folder when the path has
    // none, so the final move is a rename on the same volume. With 0 as its number,
    // GetTempFileNameA creates the file.
    if (!GetTempFileNameA(folder[0] ? folder : ".", "til", 0, temp)) return bmp::kTileReadError;
    HANDLE file = CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    bool ok = file != INVALID_HANDLE_VALUE && WriteAll(file, header.data(), header.size());
    for (int y = 0; ok && y < image->height; ++y) {
        const uint8_t* row = ImagePixelAddress(image, 0, y);
        ok = row && WriteAll(file, row, rowBytes);
    }
    if (file != INVALID_HANDLE_VALUE) {
        // Flushed before closing so the data is on disk before the rename; a failed flush fails
        // the write.
        ok = FlushFileBuffers(file) && ok;
        CloseHandle(file);
    }
    // Replaces an existing file in one step; until then the old file is untouched.
    ok = ok && MoveFileExA(temp, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) {
        // On any failure the temporary file is removed, even when it could not be opened, and the
        // target is left as it was.
        DeleteFileA(temp);
        return bmp::kTileReadError;
    }
    return bmp::kTileOk;
}

void TileFileError(HWND owner, const char* path, int code) {
    uint32_t id;
    switch (code) {
    case bmp::kTileInvalid: id = kIdsTileInvalid; break;
    case bmp::kTileReadError: id = kIdsTileReadError; break;
    case bmp::kTileOpenError: id = kIdsTileOpenError; break;
    case bmp::kTileNoMemory: id = kIdsTileNoMemory; break;
    case bmp::kTileTooLarge: id = kIdsTileTooLarge; break;
    case kTileTooSmall: id = kIdsTileTooSmall; break;
    // Codes not listed, kTileOk among them, show nothing.
    default: return;
    }
    char format[256], text[256 + MAX_PATH], caption[256];
    LoadTextInto(id, format, sizeof format);
    LoadTextInto(kIdsTileCaption, caption, sizeof caption);
    // The texts' one "%s" is the path (the low-memory text has none).
    const char* mark = strstr(format, "%s");
    if (mark) snprintf(text, sizeof text, "%.*s%s%s", int(mark - format), format, path ? path : "", mark + 2);
    else snprintf(text, sizeof text, "%s", format);
    ControlsMessageBox(owner, text, caption, MB_OK | MB_ICONWARNING);
}

int TileFileDialog(const char* initialPath, HWND owner, const char* title, const char* filter, int openFlag,
                   const char* defaultFolder, char* outPath) {
    const char* initial = initialPath ? initialPath : "";
    char folder[MAX_PATH] = "", file[MAX_PATH] = "";
    const char* slash = strrchr(initial, '\\');
    // Without a backslash, the whole initial path counts as the folder.
    const size_t folderLength = slash ? size_t(slash - initial) : strlen(initial);
    // The folder from the path is used only when it is at least two characters long and fits;
    // otherwise the default folder, if any. An empty initial path gives length 0 and so takes
    // defaultFolder.
    if (folderLength >= 2 && folderLength < sizeof folder) {
        memcpy(folder, initial, folderLength);
        folder[folderLength] = '\0';
    } else if (defaultFolder) {
        snprintf(folder, sizeof folder, "%s", defaultFolder);
    }
    // A save proposes the name of the initial path.
    if (!openFlag && slash) snprintf(file, sizeof file, "%s", slash + 1);

    OPENFILENAMEA request = {};
    request.lStructSize = sizeof request;
    request.hwndOwner = owner;
    request.lpstrFilter = filter;
    request.nFilterIndex = 1;
    request.lpstrFile = file;
    request.nMaxFile = sizeof file;
    request.lpstrInitialDir = folder[0] ? folder : nullptr;
    request.lpstrTitle = title;
    request.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR |
                    (openFlag ? OFN_FILEMUSTEXIST : OFN_OVERWRITEPROMPT);
    // Dialogs set through TileFileSetDialogs take the place of the system ones.
    FileDialogFn show = openFlag ? (g_openDialog ? g_openDialog : GetOpenFileNameA)
                                 : (g_saveDialog ? g_saveDialog : GetSaveFileNameA);
    // 0 when the dialog is cancelled or fails; outPath is not touched.
    if (!show(&request)) return 0;
    // Forces a terminator in case the dialog filled the buffer.
    file[sizeof file - 1] = '\0';
    const char* name = strrchr(file, '\\');
    name = name ? name + 1 : file;
    // Appends ".bmp" when the file name part has no dot and there is room: C:\t\tile becomes
    // C:\t\tile.bmp, and a dot in a folder name does not count.
    if (!strchr(name, '.') && strlen(file) + 4 < sizeof file) strcat(file, ".bmp");
    // outPath must hold MAX_PATH bytes.
    snprintf(outPath, MAX_PATH, "%s", file);
    return 1;
}

int SaveTile(uint8_t* pixels, int width, int height, int imageMode, HWND owner) {
    char host[MAX_PATH] = "", tiles[64], name[64], proposed[MAX_PATH], title[128], filter[128], path[MAX_PATH];
    ConfigGetHostDir(host, sizeof host);
    LoadTextInto(kIdsTilesFolder, tiles, sizeof tiles);
    LoadTextInto(kIdsTileName, name, sizeof name);
    // The host folder and the tiles folder are joined with no separator between them; a backslash
    // comes only before the tile name.
    snprintf(proposed, sizeof proposed, "%s%s\\%s", host, tiles, name);
    LoadTextInto(kIdsSaveTile, title, sizeof title);
    LoadFilter(filter, sizeof filter);
    if (!TileFileDialog(proposed, owner, title, filter, 0, nullptr, path)) return 0;

    WaitCursor wait;
    // The same mapping as reading: mode 1 grey, 4 CMYK, anything else RGB.
    const int type = imageMode == 1 ? IMAGE_GREY : imageMode == 4 ? IMAGE_CMYK : IMAGE_RGB;
    GfxImage* image = ImageCreate(type, width, height, 0, 0, pixels);
    // If the image cannot be made, the result is 0 with no message.
    if (!image) return 0;
    const int code = BmpWriteImage(owner, image, path);
    ImageFree(image);
    // A failed write is shown to the user and gives 0; 1 comes only once the file is in place.
    if (code != bmp::kTileOk) {
        TileFileError(owner, path, code);
        return 0;
    }
    return 1;
}

int LoadSource(GfxImage** image, char* outPath, int imageMode, HWND owner) {
    char host[MAX_PATH] = "", tiles[64], folder[MAX_PATH], title[128], filter[128], path[MAX_PATH];
    ConfigGetHostDir(host, sizeof host);
    LoadTextInto(kIdsTilesFolder, tiles, sizeof tiles);
    snprintf(folder, sizeof folder, "%s%s\\", host, tiles);
    LoadTextInto(kIdsLoadSource, title, sizeof title);
    LoadFilter(filter, sizeof filter);
    // Opens in the tiles folder under the host folder, with no file proposed.
    if (!TileFileDialog("", owner, title, filter, 1, folder, path)) return 0;
    // The chosen path is handed back even when reading it then fails.
    if (outPath) snprintf(outPath, MAX_PATH, "%s", path);
    const int code = BmpReadImage(path, image, imageMode);
    if (code != bmp::kTileOk) {
        TileFileError(owner, path, code);
        return 0;
    }
    return 1;
}
