// Ornavel inside the host's selector calls. Host rows come top row first, planes in the host's
// order (red first, CMYK with 255 for no ink): the cell is taken where the block puts it, the
// tile is built in that order and laid with tile pixel (0, 0) on the cell's corner moved by the
// offsets. A source file arrives as an engine image (bottom row first, blue-green-red, CMYK in
// ink amounts) and its tile is turned into the host's form before rendering.
#include "filters/ornavelrun.h"

#include <windows.h>
#include <string.h>

#include <algorithm>

#include "controls/loadstr.h"
#include "controls/msgbox.h"
#include "filters/bmpfile.h"
#include "filters/current.h"
#include "filters/driver.h"
#include "filters/symmetry.h"
#include "filters/tileengine.h"
#include "filters/tilefile.h"
#include "gfx/core/flip.h"
#include "gfx/core/image.h"
#include "gfx/core/merge.h"

double g_ornavelPreviewZoom = 1.0;

namespace {

constexpr uint32_t kMaxFeatherPercent = 100;

int BytesOfMode(int mode) { return mode == 1 ? 1 : mode == 3 ? 3 : mode == 4 || mode == 10 ? 4 : 0; }

int ModeOfImage(const GfxImage* image) {
    switch (image->type) {
    case IMAGE_RGB: return 3;
    case IMAGE_CMYK: return 4;
    case IMAGE_GREY: return 1;
    default: return 0;
    }
}

// The wait cursor while the object lives (when asked for).
class WaitCursor {
public:
    explicit WaitCursor(bool on) : on_(on), old_(on ? SetCursor(LoadCursor(nullptr, IDC_WAIT)) : nullptr) {}
    ~WaitCursor() {
        if (on_) SetCursor(old_);
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool on_;
    HCURSOR old_;
};

// Reads a source file into *out: 0, or the tile code of why it cannot serve (kTileTooSmall for a
// picture too small to hold a cell) and no image.
int ReadSourceFile(const char* path, int imageMode, GfxImage** out) {
    *out = nullptr;
    if (!path || !path[0]) return bmp::kTileOpenError;
    GfxImage* image = nullptr;
    const int code = BmpReadImage(path, &image, imageMode);
    if (code != bmp::kTileOk || !image) return code != bmp::kTileOk ? code : int(bmp::kTileNoMemory);
    int refused = bmp::kTileOk;
    if (!ModeOfImage(image)) refused = bmp::kTileInvalid;
    else if (image->width < kOrnavelLeastFileSide || image->height < kOrnavelLeastFileSide) refused = kTileTooSmall;
    if (refused != bmp::kTileOk) {
        ImageFree(image);
        return refused;
    }
    *out = image;
    return bmp::kTileOk;
}

// The block's source path as a string that ends inside its buffer.
struct SourcePath {
    explicit SourcePath(const OrnavelParams* block) {
        memcpy(text, block->sourcePath, sizeof block->sourcePath);
        text[sizeof block->sourcePath] = '\0';
    }
    char text[sizeof(OrnavelParams::sourcePath) + 1];
};

// The part of a file the block names, when it lies inside the file and holds a cell; otherwise
// the filter area's size centred on the file (the whole file where it is smaller), as choosing
// the file in the dialog places it.
OrnavelRect SourceAreaOf(const OrnavelRect& area, int32_t fileWidth, int32_t fileHeight, int32_t filterWidth,
                         int32_t filterHeight) {
    const bool inside = area.left >= 0 && area.top >= 0 && area.right <= fileWidth && area.bottom <= fileHeight &&
                        area.right - area.left >= kOrnavelLeastFileSide &&
                        area.bottom - area.top >= kOrnavelLeastFileSide;
    if (inside) return area;
    OrnavelRect r;
    auto centre = [](int32_t size, int32_t want, int32_t* low, int32_t* high) {
        if (size > want) {
            *low = (size - want) / 2;
            *high = *low + want;
        } else {
            *low = 0;
            *high = size;
        }
    };
    centre(fileWidth, filterWidth, &r.left, &r.right);
    centre(fileHeight, filterHeight, &r.top, &r.bottom);
    return r;
}

// The run's setup sequence on the pattern with the cell from a selection.
void SetUpCell(SymmetryPattern* p, CellSelection sel, int32_t featherPercent) {
    p->ClampSelection(&sel);
    p->SetCellFromSelection(&sel);
    p->BeginSetup();
    p->ComputeTileSize();
    p->ComputeCellExtent();
    p->ComputeRowShift();
    p->SetFeatherPercent(featherPercent);
    p->ClearMargins();
    p->ComputeCellBounds();
    p->ComputeFeatherMargins();
    p->ComputeFeatherBounds();
}

bool SourceRectInside(const SymmetryPattern* p, int32_t width, int32_t height) {
    ShortRect r;
    p->GetSourceRect(&r);
    return r.top >= 0 && r.left >= 0 && r.bottom <= height && r.right <= width && r.bottom > r.top &&
           r.right > r.left;
}

// Some cells reach beyond the box they were drawn in (a triangle is as high as its side allows,
// whatever the box's height): such a cell is moved, and made smaller where it must be, until the
// area the tile is built from lies inside the source. False when no usable cell fits.
bool FitCell(SymmetryPattern* p, CellSelection sel, int32_t featherPercent, int32_t width, int32_t height) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        SetUpCell(p, sel, featherPercent);
        // A shear wider than the box leaves no parallelogram: the box unsheared.
        if (!p->CellUsable() && sel.shear != 0) {
            sel.shear = 0;
            continue;
        }
        if (SourceRectInside(p, width, height)) return p->CellUsable();
        ShortRect r;
        p->GetSourceRect(&r);
        const double w = r.right - r.left, h = r.bottom - r.top;
        if (w > width - 2 || h > height - 2) {
            double k = std::min((width - 2) / std::max(w, 1.0), (height - 2) / std::max(h, 1.0));
            k = std::min(k, 1.0) * 0.97;
            sel.right = sel.left + (sel.right - sel.left) * k;
            sel.bottom = sel.top + (sel.bottom - sel.top) * k;
        } else {
            const double dx = r.right > width ? width - r.right : r.left < 0 ? -r.left : 0;
            const double dy = r.bottom > height ? height - r.bottom : r.top < 0 ? -r.top : 0;
            sel.left += dx;
            sel.right += dx;
            sel.top += dy;
            sel.bottom += dy;
        }
    }
    return false;
}

// The filter area too small for the filter: the message with its size and the least Ornavel
// needs, and a code of its own (the user was told; not a cancel, which a host would say instead).
int AreaTooSmall(const FilterRecord* record) {
    const Rect16& f = record->filterRect;
    char size[32], format[256], text[320];
    wsprintfA(size, "%d x %d", f.right - f.left, f.bottom - f.top);
    LoadTextInto(kIdsAreaTooSmall, format, sizeof format);
    FormatText(text, sizeof text, format, size);
    OrnavelError(text);
    return kResultAreaReported;
}

// No cell fits the source: the filter area's size when the image is the source and the area is
// under the least (a host that skipped prepare), else message 1257 (a source file can be replaced).
int SourceTooSmall(const FilterRecord* record) {
    const bool file = g_ornavel.sourceKind == int16_t(kOrnavelSourceFile);
    const Rect16& f = record->filterRect;
    if (!file && (f.right - f.left < kOrnavelLeastArea || f.bottom - f.top < kOrnavelLeastArea))
        return AreaTooSmall(record);
    char text[256];
    LoadTextInto(kIdsImageTooSmall, text, sizeof text);
    OrnavelError(text);
    return file ? kResultSourceReported : kResultAreaReported;
}

// The source pixels a tile is built from, and the work image that holds them when they are not
// the host's own.
struct SourcePixels {
    uint8_t* pixels = nullptr;
    int32_t rowBytes = 0;
    int16_t mode = 0;
    GfxImage* work = nullptr;
    ~SourcePixels() {
        if (work) ImageFree(work);
    }
};

// Copies the area (x, y from the image's bottom row, width x height) of an engine image into a
// work image two pixels larger at (1, 1); the pixels start at the work image's pixel (1, 1).
bool CopyIntoWork(GfxImage* image, int32_t x, int32_t y, int32_t width, int32_t height, SourcePixels* out) {
    out->work = ImageAlloc(image->type, width + 2, height + 2, image->xResolution, image->yResolution,
                           STORAGE_WANT_STRIP, nullptr, nullptr);
    if (!out->work) return false;
    if (!MergeImage(nullptr, out->work, 1, 1, width, height, nullptr, image, x, y, width, height, nullptr, 0))
        return false;
    out->pixels = ImagePixelAddress(out->work, 1, 1);
    out->rowBytes = out->work->rowBytes;
    out->mode = int16_t(ModeOfImage(image));
    return out->pixels != nullptr;
}

// The whole rows of a work image from the row of its pixel (1, 1), turned upside down.
bool FlipWorkRows(const SourcePixels& s, int32_t rows) {
    uint8_t* first = s.work ? ImagePixelAddress(s.work, 0, 1) : s.pixels;
    return FlipRows(first, s.rowBytes, rows) != 0;
}

// The dialog's preview build: the tile comes from this image (the whole image is the source) and
// is laid over an area of this size.
struct PreviewSource {
    GfxImage* image = nullptr;
    int32_t width = 0, height = 0;
};
PreviewSource g_previewSource;

int BuildTileSteps(int forSaving, FilterRecord* record, CallRecord* call, SourcePixels& source, bool* feathered) {
    SymmetryPattern* p = SymmetryCurrent();
    TileEngine* e = OrnavelEngine();
    TileBuffer* a = OrnavelWorkBuffer();
    OrnavelParams* block = OrnavelParamsOf(record);
    if (!p || !e || !a || !block) return -108;
    const int16_t imageMode = int16_t(record->imageMode);
    const bool preview = g_previewSource.image != nullptr;
    const int32_t filterWidth = preview ? g_previewSource.width : record->filterRect.right - record->filterRect.left;
    const int32_t filterHeight = preview ? g_previewSource.height : record->filterRect.bottom - record->filterRect.top;
    const bool file = !preview && g_ornavel.sourceKind == int16_t(kOrnavelSourceFile);

    // 1. Rows handed to the pattern: a file's rows come bottom first, the host's and the copy of
    // them made for saving top first.
    TileBufferFree(e);
    p->bottomUp = file ? 1 : 0;
    e->channelOrder = 0;

    // 2. Seams are blended where the type has a feather.
    const int type = p->Type();
    if (type == kMirrorQuad || type == kDiagonalMirrorQuad || type == kTriangleKaleidoscope ||
        type == kHalfTriangleKaleidoscope)
        p->feather = 0;
    const bool feather = p->feather != 0;
    *feathered = feather;

    // 3. The feather buffer, the size of the cell's bounding box.
    if (feather) {
        ShortRect cb;
        p->GetCellBounds(&cb);
        a->width = cb.right - cb.left;
        a->height = cb.top - cb.bottom;
        // The host's planes; the dialog's preview runs before the host has been told any.
        a->planes = int16_t(preview ? BytesOfMode(imageMode) : record->inHiPlane - record->inLoPlane + 1);
        a->rowBytes = a->planes * a->width;
        a->pixelCount = a->width * a->height;
        a->mode = imageMode;
        if (TileBufferAlloc(a) != 0 || !TileBufferLock(a)) return -108;
    }

    // 4. The source pixels.
    ShortRect r;
    p->GetSourceRect(&r);
    const int32_t areaWidth = r.right - r.left, areaHeight = r.bottom - r.top;
    if (file) {
        GfxImage* image = call ? call->ornavelImages[0] : nullptr;
        if (!image) return -108;
        const int32_t left = r.left + g_ornavel.sourceRect.left, top = r.top + g_ornavel.sourceRect.top;
        if (!CopyIntoWork(image, left, image->height - (top + areaHeight), areaWidth, areaHeight, &source))
            return -108;
        // For the host's rows the file's pixels take the host's form before anything is blended:
        // red first, CMYK with 255 for no ink.
        if (!forSaving && imageMode == 4) InvertBytes(ImagePixelAddress(source.work, 0, 0), source.work->rowBytes,
                                                      source.work->height);
        if (!forSaving && imageMode == 3)
            SwapRedBlue(ImagePixelAddress(source.work, 0, 0), source.work->rowBytes, source.work->width,
                        source.work->height);
    } else if (forSaving) {
        // The host's image, or the preview's picture (all of it the source).
        GfxImage* image = preview ? g_previewSource.image : call ? call->hostImage : nullptr;
        if (!image) return -108;
        const int32_t left = (preview ? 0 : record->filterRect.left) + r.left;
        const int32_t top = (preview ? 0 : record->filterRect.top) + r.top;
        if (!CopyIntoWork(image, left, image->height - (top + areaHeight), areaWidth, areaHeight, &source))
            return -108;
        // Top row first, as the host's own rows.
        if (!FlipVertical(nullptr, source.work, nullptr)) return -108;
        source.pixels = ImagePixelAddress(source.work, 1, 1);
    } else {
        source.pixels = static_cast<uint8_t*>(record->inData);
        source.rowBytes = record->inRowBytes;
        source.mode = imageMode;
        if (!source.pixels) return -108;
    }
    const int bytes = BytesOfMode(source.mode);
    if (bytes == 0 || BytesOfMode(imageMode) != bytes) return -108;

    // 5. The cell with its seams blended, in the feather buffer.
    if (feather) {
        const int32_t rows = 2 * p->featherMargins.top + a->height;
        if (p->bottomUp && !FlipWorkRows(source, rows)) return -108;
        const uint8_t* from = source.pixels + ptrdiff_t(p->featherMargins.top) * source.rowBytes +
                              ptrdiff_t(p->featherMargins.left) * bytes;
        for (int32_t y = 0; y < a->height; ++y)
            memcpy(a->pixels + ptrdiff_t(y) * a->rowBytes, from + ptrdiff_t(y) * source.rowBytes, size_t(a->rowBytes));
        p->BlendCellEdges(source.pixels, source.rowBytes, source.mode, int16_t(p->bottomUp), a->pixels, a->rowBytes,
                          a->mode);
        if (g_ornavel.lastResult != 0) return g_ornavel.lastResult;
        if (p->bottomUp && (!FlipWorkRows(source, rows) || !FlipRows(a->pixels, a->rowBytes, a->height))) return -108;
        TileBufferUnlock(a);
    }

    // 6. The engine's tile memory.
    e->rowShift = p->rowShift;
    e->width = p->tileWidth;
    e->height = p->tileHeight;
    e->filterWidth = filterWidth;
    e->filterHeight = filterHeight;
    e->pixelCount = e->width * e->height;
    e->mode = imageMode;
    const int bits = imageMode == 1 ? 8 : imageMode == 3 ? 24 : 32;
    e->planes = int16_t(bits / 8);
    const int64_t rowBytes = (int64_t(e->width) * bits + 31) / 32 * 4;
    if (rowBytes > INT32_MAX) return -108;
    e->rowBytes = int32_t(rowBytes);
    if (TileEngineAlloc(e) != 0 || !TileBufferLock(e)) return -108;

    // 7. The tile.
    const uint8_t* cell = source.pixels;
    int32_t cellRowBytes = source.rowBytes;
    if (feather) {
        cell = TileBufferLock(a);
        cellRowBytes = a->rowBytes;
        if (!cell) return -108;
    }
    p->outWidth = filterWidth;
    p->outHeight = filterHeight;
    p->BuildTile(cell, cellRowBytes, source.mode, forSaving ? kProgressNone : kProgressReport, e->pixels, e->rowBytes,
                 e->mode);
    TileBufferUnlock(e);
    if (feather) TileBufferUnlock(a);

    // 8. Tile pixel (0, 0) lies on the cell's corner, moved by the offsets.
    TileEngineSetOffsetFractions(e, block->offsetFractions[0], block->offsetFractions[1]);
    block->applied = 0;
    TileEngineWrapOffsets(e);
    TileEngineSetOrigin(e, p->cellX, p->cellY);

    // 9. The tile comes in the order of its source's rows: one to be saved is kept in the engine's
    // order, bottom row first, one for the host's rows goes top row first.
    if (g_ornavel.lastResult == 0 && bool(forSaving) == !p->bottomUp) {
        uint8_t* tile = TileBufferLock(e);
        if (!tile || !FlipRows(tile, e->rowBytes, e->height)) return -108;
        TileBufferUnlock(e);
    }
    return g_ornavel.lastResult;
}

}  // namespace

OrnavelParams* OrnavelParamsOf(const FilterRecord* record) {
    FilterParams* p = record ? GetFilterParams(record) : nullptr;
    return p && p->kind == kParamOrnavel ? reinterpret_cast<OrnavelParams*>(p) : nullptr;
}

uint64_t OrnavelSystemCompact(uint64_t bytes) {
    return uint64_t(GlobalCompact(DWORD(std::min<uint64_t>(bytes, UINT32_MAX))));
}

int OrnavelError(const char* text) {
    char caption[256];
    LoadTextInto(kIdsOrnavelError, caption, sizeof caption);
    ControlsMessageBeep(0);
    return ControlsMessageBox(GetActiveWindow(), text, caption, MB_OK | MB_ICONSTOP | MB_TASKMODAL);
}

int OrnavelParamsCreate(FilterRecord* record, CallRecord*, int32_t type) {
    ParamHandle* handle = ParamHandleAlloc(int32_t(sizeof(OrnavelParams)));
    record->parameters = reinterpret_cast<Handle>(handle);
    if (!handle) return 0;
    auto* block = reinterpret_cast<OrnavelParams*>(handle->block);
    block->head.filterType = type;
    block->head.kind = kParamOrnavel;
    g_filterModule.currentRecord = record;
    OrnavelDefaults(record, block);
    OrnavelResetEngineState(record);
    return 1;
}

void OrnavelResetEngineState(FilterRecord* record) {
    if (record) g_filterModule.currentRecord = record;
    TileEngineDestroy();
    g_ornavel.phase = 0;
}

int OrnavelPrepare(FilterRecord* record) {
    g_filterModule.currentRecord = record;
    // An area too small is said first, whatever the block holds: the defaults of an area under 3
    // pixels a side give a box of no height, which is no damage of the user's settings.
    const Rect16& r = record->filterRect;
    if (r.right - r.left < kOrnavelLeastArea || r.bottom - r.top < kOrnavelLeastArea) return AreaTooSmall(record);
    // Values no run can use are refused as the block is read, with their own message: a cell
    // placed by NaN fractions would otherwise be taken for an image too small.
    const OrnavelParams* block = OrnavelParamsOf(record);
    if (block && !OrnavelParamsUsable(block)) {
        char text[256];
        LoadTextInto(kIdsOrnavelDamaged, text, sizeof text);
        OrnavelError(text);
        return kResultBlockReported;
    }
    OrnavelBudget();
    g_ornavel.lastResult = 0;
    return 0;
}

int OrnavelStart(FilterRecord* record, CallRecord* call) {
    g_filterModule.currentRecord = record;
    TileEngineCreate();
    OrnavelBudget();
    int16_t hi;
    switch (record->imageMode) {
    case plugInModeGrayScale: hi = 0; break;
    case plugInModeRGBColor: hi = 2; break;
    case plugInModeCMYKColor: hi = 3; break;
    default: g_ornavel.lastResult = filterBadMode; return -19;
    }
    record->inLoPlane = record->outLoPlane = 0;
    record->inHiPlane = record->outHiPlane = hi;
    const Rect16& f = record->filterRect;
    record->inRect = Rect16{f.top, f.left, int16_t(f.top + 1), f.right};
    record->outRect = Rect16{f.top, f.left, int16_t(f.top + 1), int16_t(f.left + 1)};
    const int result = OrnavelRunSetup(record, call);
    if (result != 0) {
        record->inRect = record->outRect = Rect16{0, 0, 0, 0};
        return result;
    }
    g_ornavel.phase = kOrnavelPhaseStarted;
    return 0;
}

void OrnavelPatternSetup(OrnavelParams* block, int32_t width, int32_t height) {
    g_ornavel.opacity = OrnavelOpacityOf(block);
    g_ornavel.showFeatherBoundary = int32_t(block->showFeatherBoundary);
    g_ornavel.featherPercent = int32_t(std::min(block->featherPercent, kMaxFeatherPercent));
    g_ornavel.showTile = int32_t(block->showTile);
    g_ornavel.continuousPreview = int32_t(block->continuousPreview);
    if (TileEngine* e = OrnavelEngine()) e->blendMode = int16_t(block->blendMode);
    FilterRecord* record = FilterCurrentRecord();
    g_ornavel.imageMode = int16_t(record ? record->imageMode : 0);
    g_ornavel.symmetryType = int16_t(block->symmetryType);
    g_ornavel.patternMode = g_ornavel.sourceKind == int16_t(kOrnavelSourceFile) ? int16_t(kPixelSkipFirst)
                                                                                 : g_ornavel.imageMode;
    SymmetryPattern* p = SymmetryCurrent();
    if (!p) return;
    double box[5];
    AreaFromFractions(block->areaFractions, box, width, height);
    CellSelection sel = {box[0], box[1], box[2], box[3], box[4]};
    p->SetSourceSize(width, height);
    p->ClampSelection(&sel);
    p->SetCellFromSelection(&sel);
}

int OrnavelRunSetup(FilterRecord* record, CallRecord* call) {
    TileEngineCreate();
    TileEngine* e = OrnavelEngine();
    OrnavelParams* block = OrnavelParamsOf(record);
    if (!block) return kResultFailed;
    // 1. The pattern of the block's type.
    if (block->symmetryType < 1 || block->symmetryType > uint32_t(kSymmetryTypeCount)) return filterBadParameters;
    SymmetryCreate(int16_t(block->symmetryType));
    SymmetryPattern* p = SymmetryCurrent();
    if (!p) return -108;

    // 2. The filter area.
    const Rect16& f = record->filterRect;
    const int32_t w = f.right - f.left, h = f.bottom - f.top;
    const ShortRect area = {0, 0, int16_t(h), int16_t(w)};
    g_ornavel.sourceFrame = g_ornavel.sourceRect = area;
    e->filterWidth = w;
    e->filterHeight = h;

    // 3, 4. The source: the block's file, or the image itself. A file that cannot serve (missing,
    // damaged, too large or too small) ends the run with its message, and the block still names it:
    // the user chose that file, and the image is not what was asked for.
    g_ornavel.sourceKind = int16_t(kOrnavelSourceImage);
    if (block->sourceKind == kOrnavelSourceFile) {
        if (!call) return kResultFailed;
        if (!call->ornavelImages[0]) {
            const SourcePath path(block);
            const int code = ReadSourceFile(path.text, record->imageMode, &call->ornavelImages[0]);
            if (code != bmp::kTileOk) {
                TileFileError(GetActiveWindow(), path.text, code);
                return kResultSourceReported;
            }
        }
        GfxImage* image = call->ornavelImages[0];
        g_ornavel.sourceKind = int16_t(kOrnavelSourceFile);
        g_ornavel.sourceFrame = ShortRect{0, 0, int16_t(image->height), int16_t(image->width)};
        const OrnavelRect a = SourceAreaOf(block->sourceArea, image->width, image->height, w, h);
        g_ornavel.sourceRect = ShortRect{int16_t(a.top), int16_t(a.left), int16_t(a.bottom), int16_t(a.right)};
    }

    // 5. The size of the source the cell comes from.
    const ShortRect& rect = g_ornavel.sourceRect;
    const int32_t sw = int16_t(rect.right - rect.left), sh = int16_t(rect.bottom - rect.top);
    if (sw <= 2 || sh <= 2) return SourceTooSmall(record);

    // 6. The block's settings and the cell.
    OrnavelPatternSetup(block, sw, sh);
    TileEngineLoadParams(e, block);

    // 7. The geometry, with the cell kept inside the source.
    p->srcWidth = sw;
    p->srcHeight = sh;
    double box[5];
    AreaFromFractions(block->areaFractions, box, sw, sh);
    if (!FitCell(p, CellSelection{box[0], box[1], box[2], box[3], box[4]}, g_ornavel.featherPercent, sw, sh))
        return SourceTooSmall(record);

    // 8. The image itself: the area the tile is built from.
    if (g_ornavel.sourceKind == int16_t(kOrnavelSourceImage)) {
        ShortRect r;
        p->GetSourceRect(&r);
        record->inRect = Rect16{int16_t(f.top + r.top), int16_t(f.left + r.left),
                                int16_t(std::min<int32_t>(f.top + r.bottom + 1, f.bottom)),
                                int16_t(std::min<int32_t>(f.left + r.right + 1, f.right))};
        record->outRect = Rect16{f.top, f.left, int16_t(f.top + 1), int16_t(f.left + 1)};
    }
    return 0;
}

int OrnavelContinue(FilterRecord* record, CallRecord* call) {
    g_filterModule.currentRecord = record;
    switch (g_ornavel.phase) {
    case kOrnavelPhaseStarted: {
        const int result = OrnavelBuildTile(0, record, call);
        g_ornavel.phase = kOrnavelPhaseRendering;
        return result;
    }
    case kOrnavelPhaseRendering: return OrnavelRenderRow(record);
    default: return 0;
    }
}

int OrnavelBuildTile(int forSaving, FilterRecord* record, CallRecord* call) {
    WaitCursor wait(forSaving != 0);
    g_ornavel.lastResult = 0;
    SourcePixels source;
    bool feathered = false;
    int result = BuildTileSteps(forSaving, record, call, source, &feathered);
    if (result == 0) result = g_ornavel.lastResult;
    if (feathered)
        if (TileBuffer* a = OrnavelWorkBuffer()) TileBufferFree(a);
    // 11. The first row next, or nothing more.
    const Rect16& f = record->filterRect;
    if (result == 0) {
        record->outRect = Rect16{f.top, f.left, int16_t(f.top + 1), f.right};
        record->inRect = record->outRect;
    } else {
        record->inRect = record->outRect = Rect16{0, 0, 0, 0};
        if (TileEngine* e = OrnavelEngine()) TileBufferFree(e);
    }
    // 12.
    g_ornavel.lastResult = int16_t(result);
    return result == 0 || result == 1 ? result : -108;
}

int OrnavelFinish(FilterRecord* record, CallRecord*) {
    OrnavelParams* block = OrnavelParamsOf(record);
    TileEngine* e = OrnavelEngine();
    if (block && e && !(g_ornavel.lastResult == 1 && !g_ornavel.buildStopped)) TileEngineStoreParams(e, block);
    TileEngineDestroy();
    g_ornavel.buildStopped = 0;
    g_ornavel.phase = 0;
    if (block) block->outlineValid = 0;
    return 0;
}

int OrnavelReloadSource(FilterRecord* record, CallRecord* call) {
    OrnavelParams* block = OrnavelParamsOf(record);
    if (!block || !call || block->sourceKind != kOrnavelSourceFile) return 0;
    // A file that cannot serve is told about by whoever uses it: the run's start, or the dialog.
    GfxImage* image = nullptr;
    if (ReadSourceFile(SourcePath(block).text, record->imageMode, &image) != bmp::kTileOk) return 0;
    if (call->ornavelImages[0]) ImageFree(call->ornavelImages[0]);
    call->ornavelImages[0] = image;
    block->sourceWidth = image->width;
    block->sourceHeight = image->height;
    block->sourceFileMode = uint32_t(ModeOfImage(image));
    return 0;
}

void OrnavelReleaseImages(CallRecord* call) {
    if (!call) return;
    for (GfxImage*& image : call->ornavelImages) {
        if (image) ImageFree(image);
        image = nullptr;
    }
}

void OrnavelRelease() {
    TileEngineDestroy();
    g_ornavel.phase = 0;
}

int OrnavelBuildPreviewTile(FilterRecord* record, CallRecord* call, GfxImage* source, int32_t width, int32_t height) {
    OrnavelParams* block = OrnavelParamsOf(record);
    TileEngine* e = OrnavelEngine();
    if (!block || !e || !source || width <= 0 || height <= 0) return -108;
    g_filterModule.currentRecord = record;
    SymmetryCreate(int16_t(block->symmetryType));
    SymmetryPattern* p = SymmetryCurrent();
    if (!p) return -108;
    const ShortRect whole = {0, 0, int16_t(source->height), int16_t(source->width)};
    const ShortRect frame = g_ornavel.sourceFrame, rect = g_ornavel.sourceRect;
    const int16_t kind = g_ornavel.sourceKind;
    g_ornavel.sourceFrame = g_ornavel.sourceRect = whole;
    g_ornavel.sourceKind = int16_t(kOrnavelSourceImage);
    e->filterWidth = width;
    e->filterHeight = height;
    OrnavelPatternSetup(block, source->width, source->height);
    TileEngineLoadParams(e, block);
    double box[5];
    AreaFromFractions(block->areaFractions, box, source->width, source->height);
    int result = -108;
    if (FitCell(p, CellSelection{box[0], box[1], box[2], box[3], box[4]}, g_ornavel.featherPercent, source->width,
                source->height)) {
        g_previewSource = PreviewSource{source, width, height};
        const uint32_t applied = block->applied;
        SourcePixels pixels;
        bool feathered = false;
        g_ornavel.lastResult = 0;
        result = BuildTileSteps(1, record, call, pixels, &feathered);
        // The preview lays the tile over its rows as the run does over the host's: top row first.
        if (result == 0) {
            uint8_t* tile = TileBufferLock(e);
            if (!tile || !FlipRows(tile, e->rowBytes, e->height)) result = -108;
            TileBufferUnlock(e);
        }
        if (feathered)
            if (TileBuffer* a = OrnavelWorkBuffer()) TileBufferFree(a);
        block->applied = applied;
        g_previewSource = PreviewSource{};
    }
    g_ornavel.sourceFrame = frame;
    g_ornavel.sourceRect = rect;
    g_ornavel.sourceKind = kind;
    if (result != 0) {
        TileBufferFree(e);
        return result == 1 ? 1 : -108;
    }
    return 0;
}

int OrnavelTileSizeOf(OrnavelParams* block, int32_t width, int32_t height, int32_t* tileWidth, int32_t* tileHeight) {
    *tileWidth = *tileHeight = 0;
    if (!block || width <= 2 || height <= 2) return 0;
    SymmetryCreate(int16_t(block->symmetryType));
    SymmetryPattern* p = SymmetryCurrent();
    if (!p) return 0;
    OrnavelPatternSetup(block, width, height);
    double box[5];
    AreaFromFractions(block->areaFractions, box, width, height);
    if (!FitCell(p, CellSelection{box[0], box[1], box[2], box[3], box[4]}, int32_t(std::min(block->featherPercent, kMaxFeatherPercent)),
                 width, height))
        return 0;
    *tileWidth = p->tileWidth;
    *tileHeight = p->tileHeight;
    return 1;
}

void OrnavelRenderPreview(const OrnavelParams* block, GfxImage* previewSource, GfxImage* previewResult) {
    TileEngine* e = OrnavelEngine();
    GfxImage* const src = previewSource;
    GfxImage* const dst = previewResult;
    if (!e || !block || !src || !dst || e->opacity == 0) return;
    if (src->width != dst->width || src->height != dst->height || src->type != dst->type) return;
    TileEngineSetOrigin(e, block->tilePosition.x, block->tilePosition.y);
    const int bytes = BytesOfMode(e->mode);
    uint8_t* tile = TileBufferLock(e);
    uint8_t* srcPixels = ImagePixelAddress(src, 0, 0);
    uint8_t* dstPixels = ImagePixelAddress(dst, 0, 0);
    if (!tile || !srcPixels || !dstPixels || bytes == 0) {
        TileBufferUnlock(e);
        return;
    }
    // CMYK is blended in the form hosts keep it in.
    const bool cmyk = src->type == IMAGE_CMYK;
    if (cmyk) {
        InvertBytes(srcPixels, src->rowBytes, src->height);
        InvertBytes(tile, e->rowBytes, e->height);
    }
    double z = g_ornavelPreviewZoom;
    if (!(z > 0) || z > 1) z = 1;
    const double t = 1 / z;
    const int32_t stepFraction = int32_t((t - int32_t(t)) * 100000);
    const int32_t extraStep = int32_t(t - 1) * bytes;
    const int32_t count = std::min(e->filterWidth, src->width);
    for (int32_t i = 0; i < src->height; ++i) {
        const int32_t memoryRow = src->height - 1 - i;
        int32_t column, row;
        TileEngineMap(e, int32_t(i / z), &column, &row);
        TileRenderSpan(e, srcPixels + ptrdiff_t(memoryRow) * src->rowBytes, dstPixels + ptrdiff_t(memoryRow) * dst->rowBytes,
                       column, row, e->mode, count, stepFraction, extraStep, 1);
    }
    if (cmyk) {
        InvertBytes(srcPixels, src->rowBytes, src->height);
        InvertBytes(tile, e->rowBytes, e->height);
        InvertBytes(dstPixels, dst->rowBytes, dst->height);
    }
    TileBufferUnlock(e);
}
