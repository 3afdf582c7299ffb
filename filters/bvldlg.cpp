/*
 * Runs the settings dialog shared by two filter types, picking each control id from a table chosen
 * by the parameter block's filter type, where a zero id marks a control that type's dialog lacks.
 * Controls are read into and set from the BevelParams block, and named styles live in a preset
 * file listed in a combo box. The preview makes scaled copies of the host image and mask once per
 * dialog, keeps them in the dialog state, and runs the filter engine on them with the filter
 * record pointed at temporary buffers and restored afterwards. WM_INITDIALOG must store the
 * context pointer before any other message can find it, and WM_DESTROY frees the preview images.
 */
#include "filters/bvldlg.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "controls/circle.h"
#include "controls/ctlinit.h"
#include "controls/gdicache.h"
#include "controls/help.h"
#include "controls/loadstr.h"
#include "controls/msgbox.h"
#include "controls/numbox.h"
#include "controls/slider.h"
#include "controls/units.h"
#include "filters/bevel.h"
#include "filters/driver.h"
#include "filters/hostchan.h"
#include "filters/presets.h"
#include "gfx/core/image.h"
#include "gfx/core/merge.h"
#include "gfx/display/view.h"

// The first group holds the filter type, dialog, preset section, first built-in preset and
// built-in count, then control ids; the zeros mark controls this dialog has no window for, and
// code tests the optional height, refraction, opacity and colour ids for zero before using them.
const BevelDialogIds kGlassDialog = {
    kFilterGlass, 26465, kIdsGlassSection, kIdsGlassDefaults, kGlassBuiltinCount,
    105, 112, 111, 101, 106, 119, 114, 116,
    126, 124, 0, 127, 128, 133, 134, 120, 121,
    122, 132, 123, 131,
    104,
};

const BevelDialogIds kVardaneDialog = {
    kFilterVardane, 26466, kIdsVardaneSection, kIdsVardaneDefaults, kVardaneBuiltinCount,
    205, 212, 211, 201, 206, 219, 214, 216,
    228, 226, 227, 0, 0, 230, 0, 222, 223,
    224, 231, 225, 232,
    204,
};

// Any other filter type gives null, and every caller here checks for that before dereferencing the
// table.
const BevelDialogIds* BevelDialogIdsOf(int32_t filterType) {
    if (filterType == kFilterGlass) return &kGlassDialog;
    if (filterType == kFilterVardane) return &kVardaneDialog;
    return nullptr;
}

// The cast does no check: the context's dialogState must already point at a BevelDialogState.
BevelDialogState* BevelDialogStateOf(FilterDialogContext* context) {
    return reinterpret_cast<BevelDialogState*>(context->dialogState);
}

namespace {

constexpr UnitType kPlainUnit = kUnitNumber;

// The text is taken from a 256-byte buffer that starts empty.
std::string Text(uint32_t id) {
    char text[256] = "";
    LoadTextInto(id, text, sizeof text);
    return text;
}

BevelParams* Block(FilterDialogContext* context) { return reinterpret_cast<BevelParams*>(context->params); }

// Null when the dialog has no context, no parameters, or an unknown filter type; each caller then
// returns without touching a control.
const BevelDialogIds* IdsOf(HWND dialog) {
    FilterDialogContext* context = DialogContext(dialog);
    return context && context->params ? BevelDialogIdsOf(context->params->filterType) : nullptr;
}

// -1 when the combo has no selection, which callers clamp to 0 or compare against a stored index.
int ListSelection(HWND dialog, int id) {
    LRESULT index = SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0);
    return index == CB_ERR ? -1 : int(index);
}

// Drop-off and colour: a value outside the list's entries shows (and reads back as) the first.
void SelectEntry(HWND dialog, int id, int value, int count) {
    SendDlgItemMessageA(dialog, id, CB_SETCURSEL, WPARAM(value >= 0 && value < count ? value : 0), 0);
}

// A changed setting moves the style list onto its last-used entry; if that entry is not in the
// list, the selection stays where it was.
void SelectLastUsed(HWND dialog, const BevelDialogIds& ids) {
    const std::string lastUsed = Text(kIdsPresetLastUsed);
    LRESULT index = SendDlgItemMessageA(dialog, ids.styleList, CB_FINDSTRINGEXACT, WPARAM(-1),
                                        reinterpret_cast<LPARAM>(lastUsed.c_str()));
    if (index != CB_ERR) SendDlgItemMessageA(dialog, ids.styleList, CB_SETCURSEL, WPARAM(index), 0);
}

// A zero id in the table never matches, so controls this filter lacks are skipped; the drop-off
// and colour lists are not here because they count only on CBN_SELCHANGE.
bool IsSettingControl(const BevelDialogIds& ids, int id) {
    const int settings[] = {ids.brightness, ids.sharpness, ids.directionDial, ids.angleDial, ids.smoothness,
                            ids.width,      ids.refraction, ids.opacity,      ids.height};
    for (int s : settings)
        if (s && s == id) return true;
    return false;
}

void SetupDial(HWND dialog, int dial, int box, int32_t maximum, int32_t value) {
    CircleSetup(dialog, dial, 0, maximum, 1, value);
    // The box takes the dial's value as read back after setup, not the raw argument, so the two
    // start out agreeing.
    NumboxSetup(dialog, box, 0, maximum, CircleGetValue(dialog, dial), nullptr, kPlainUnit, 0, 1.0, -1);
}

// The rectangle of a box's client area in the dialog's coordinates.
RECT BoxRect(HWND dialog, int boxId) {
    RECT r = {0, 0, 0, 0};
    HWND box = GetDlgItem(dialog, boxId);
    if (!box) return r;
    GetClientRect(box, &r);
    // Converts both corners of the rectangle, seen as two POINTs, from the box's client
    // coordinates into the dialog's.
    MapWindowPoints(box, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

GfxRect DeviceRect(const PreviewRect& at) {
    // Right and bottom are inclusive: x 10 and w 100 give a right edge of 109.
    GfxRect r = {at.x, at.y, at.x + at.w - 1, at.y + at.h - 1};
    return r;
}

void DrawInto(HWND window, GfxDisplay* display, GfxImage* image, const PreviewRect& at) {
    if (!window || !display || !image) return;
    HDC dc = GetDC(window);
    GfxRect dest = DeviceRect(at);
    DisplayDrawImage(display, dc, image, &dest, nullptr);
    ReleaseDC(window, dc);
}

// A fit of the host image into a box window.
bool FitBox(HWND box, const GfxImage* image, PreviewRect* at) {
    // PreviewFitRect adds 1 back to the right and bottom it is given, so a client area 200 wide
    // passes 199 and fits into 200 columns.
    if (!box || !image) return false;
    RECT r;
    GetClientRect(box, &r);
    *at = PreviewFitRect(image->width, image->height, r.right - 1, r.bottom - 1);
    return at->w > 0 && at->h > 0;
}

// The host's plane k is byte HostByte(k) of an engine pixel: RGB images keep blue first.
int EngineByte(int planes, int k) { return planes == 3 ? 2 - k : k; }

}  // namespace

// ---- Controls and block ----------------------------------------------------------------------

void BevelReadControls(HWND dialog, BevelParams* block) {
    // Fields this filter has no control for keep their block values.
    const BevelDialogIds* ids = IdsOf(dialog);
    if (!ids) return;
    block->width = int16_t(SliderGetValue(dialog, ids->width));
    // The smoothness slider runs ten times the stored value: 70 on the slider stores 7, so units
    // below ten are lost.
    block->smoothness = int16_t(SliderGetValue(dialog, ids->smoothness) / 10);
    if (ids->height) block->height = int16_t(SliderGetValue(dialog, ids->height));
    if (ids->refraction) block->refraction = int16_t(SliderGetValue(dialog, ids->refraction));
    if (ids->opacity) block->opacity = int16_t(SliderGetValue(dialog, ids->opacity));
    // A list with no selection stores 0 rather than -1.
    block->dropOff = int16_t(std::max(0, ListSelection(dialog, ids->dropOff)));
    if (ids->colour) block->colour = int16_t(std::max(0, ListSelection(dialog, ids->colour)));
    block->brightness = int16_t(SliderGetValue(dialog, ids->brightness));
    block->sharpness = int16_t(SliderGetValue(dialog, ids->sharpness));
    block->direction = int16_t(CircleGetValue(dialog, ids->directionDial));
    block->angle = int16_t(CircleGetValue(dialog, ids->angleDial));
}

void BevelSetControls(HWND dialog, const BevelParams* block) {
    const BevelDialogIds* ids = IdsOf(dialog);
    if (!ids) return;
    // The ranges here are the ranges the dialog lets a user pick: width 3 to 100, height 3 to 200,
    // direction 0 to 360, angle 0 to 90.
    SliderSetup(dialog, ids->width, 3, 100, 1, block->width);
    SliderSetup(dialog, ids->smoothness, 0, 100, 1, block->smoothness * 10);
    if (ids->height) SliderSetup(dialog, ids->height, 3, 200, 1, block->height);
    if (ids->refraction) SliderSetup(dialog, ids->refraction, 0, 100, 1, block->refraction);
    if (ids->opacity) SliderSetup(dialog, ids->opacity, 0, 100, 1, block->opacity);
    // Both lists have three entries, so a stored drop-off or colour of 3 or more shows, and later
    // reads back, as the first entry.
    SelectEntry(dialog, ids->dropOff, block->dropOff, 3);
    if (ids->colour) SelectEntry(dialog, ids->colour, block->colour, 3);
    SliderSetup(dialog, ids->brightness, 0, 100, 1, block->brightness);
    SliderSetup(dialog, ids->sharpness, 0, 100, 1, block->sharpness);
    SetupDial(dialog, ids->directionDial, ids->directionBox, 360, block->direction);
    SetupDial(dialog, ids->angleDial, ids->angleBox, 90, block->angle);
}

// Reads the controls first, so the text is what the dialog shows; the field order is the preset
// text format, eight numbers for one filter type and ten for the other.
void BevelFormatPreset(HWND dialog, BevelParams* b, char* text, size_t size) {
    BevelReadControls(dialog, b);
    if (b->head.filterType == kFilterVardane)
        snprintf(text, size, "%d, %d, %d, %d, %d, %d, %d, %d", b->width, b->height, b->smoothness, b->dropOff,
                 b->brightness, b->sharpness, b->direction, b->angle);
    else
        snprintf(text, size, "%d, %d, %d, %d, %d, %d, %d, %d, %d, %d", b->width, b->refraction, b->colour,
                 b->opacity, b->smoothness, b->dropOff, b->brightness, b->sharpness, b->direction, b->angle);
}

// The text fills the block, and the controls are then set from the block so they show what was
// parsed.
void BevelParsePreset(HWND dialog, BevelParams* block, const char* text) {
    BevelParamsFromText(block, block->head.filterType, text);
    BevelSetControls(dialog, block);
}

// Nothing happens when no style is selected or the preset file holds no value under the selected
// name.
void BevelLoadSelectedPreset(HWND dialog, BevelParams* block) {
    const BevelDialogIds* ids = IdsOf(dialog);
    if (!ids) return;
    char name[256];
    if (ComboGetSelText(GetDlgItem(dialog, ids->styleList), name, sizeof name) < 0) return;
    const std::string value = PresetReadValue(PresetFile(), Text(ids->sectionId).c_str(), name);
    if (!value.empty()) BevelParsePreset(dialog, block, value.c_str());
}

// The controls are read into the block first, so the preview runs on what the dialog shows rather
// than on the last stored values.
int BevelDoPreview(HWND dialog, FilterDialogContext* context) {
    const BevelDialogIds* ids = IdsOf(dialog);
    if (!ids) return 0;
    BevelReadControls(dialog, Block(context));
    return FilterPreview(dialog, ids->result, context);
}

// ---- Previews --------------------------------------------------------------------------------

PreviewRect PreviewFitRect(int imageWidth, int imageHeight, int boxRight, int boxBottom) {
    // Fits the image into the box keeping its aspect ratio and centres it on the other axis; the
    // cross products in 64 bits compare the ratios without division, and a tie fits to the width.
    PreviewRect r = {0, 0, 0, 0};
    const int64_t W = int64_t(boxRight) + 1, H = int64_t(boxBottom) + 1;
    if (imageWidth <= 0 || imageHeight <= 0 || W <= 0 || H <= 0) return r;
    // Example: a 400 by 200 image in a box with right 199 and bottom 149 gives W 200 and H 150;
    // 400 times 150 is 60000, at least 200 times 200, so w is 200, h is 100 and y is 25.
    if (int64_t(imageWidth) * H >= int64_t(imageHeight) * W) {
        r.w = int(W);
        r.h = int(int64_t(imageHeight) * W / imageWidth);
        r.y = int((H - r.h) / 2);
    } else {
        r.w = int(int64_t(imageWidth) * H / imageHeight);
        r.h = int(H);
        r.x = int((W - r.w) / 2);
    }
    return r;
}

// The pointers are nulled afterwards, so a second call, or PreviewImagesMakeSized after a failure,
// finds no images and does not free twice.
void PreviewImagesFree(FilterDialogContext* context) {
    BevelDialogState* s = BevelDialogStateOf(context);
    if (s->plain) ImageFree(s->plain);
    if (s->marked) ImageFree(s->marked);
    if (s->mask) ImageFree(s->mask);
    s->plain = s->marked = s->mask = nullptr;
}

bool PreviewImagesMakeSized(FilterDialogContext* context, int w, int h) {
    BevelDialogState* s = BevelDialogStateOf(context);
    // Once made, the images are kept and the requested size is ignored until PreviewImagesFree
    // runs.
    if (s->plain) return true;
    CallRecord* call = context->call;
    GfxImage* host = call ? call->hostImage : nullptr;
    GfxImage* hostMask = call ? call->hostMask : nullptr;
    // Without a host image or with an empty size nothing is allocated.
    if (!host || w <= 0 || h <= 0) return false;
    s->plain = ImageCreateLike(host, w, h);
    s->marked = ImageCreateLike(host, w, h);
    s->mask = ImageAlloc(IMAGE_GREY, w, h, host->xResolution, host->yResolution, STORAGE_ALLOW_TILES, nullptr, nullptr);
    bool ok = s->plain && s->marked && s->mask;
    // The whole host is merged into the w by h copy, and the host mask, when there is one,
    // likewise into the grey mask.
    ok = ok && MergeImage(nullptr, s->plain, 0, 0, w, h, nullptr, host, 0, 0, host->width, host->height, nullptr, 0);
    if (ok && hostMask)
        ok = MergeImage(nullptr, s->mask, 0, 0, w, h, nullptr, hostMask, 0, 0, hostMask->width, hostMask->height,
                        nullptr, 0);
    else if (ok)
        ok = ImageFillGrey(s->mask, 255);
    if (ok) ok = ImageCopyPixels(s->marked, s->plain);
    if (!ok) {
        PreviewImagesFree(context);
        return false;
    }
    // The marked copy shows the pixels outside the selection inverted.
    const int bytes = std::max(1, (s->marked->bitsPerPixel * s->marked->planes + 7) / 8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* pixel = ImagePixelAddress(s->marked, x, y);
            const uint8_t* m = ImagePixelAddress(s->mask, x, y);
            if (!pixel || !m) continue;
            // The XOR value is 255 minus coverage: a fully selected pixel (255) is left alone, an
            // unselected one (0) has every byte inverted, and partial coverage flips only some
            // bits.
            for (int k = 0; k < bytes; ++k) pixel[k] ^= uint8_t(255 - *m);
        }
    return true;
}

bool PreviewImagesMake(FilterDialogContext* context, const RECT& box) {
    CallRecord* call = context->call;
    if (!call || !call->hostImage) return false;
    // The box passed here is a client rectangle, so its right and bottom are widths and go in less
    // 1, as in FitBox.
    PreviewRect at = PreviewFitRect(call->hostImage->width, call->hostImage->height, box.right - 1, box.bottom - 1);
    return PreviewImagesMakeSized(context, at.w, at.h);
}

// The result box paints the unfiltered plain copy and the other box the marked one; a preview's
// output is drawn straight onto the window and not kept, so a repaint shows the plain copy again.
void PreviewDrawBox(const DRAWITEMSTRUCT* item, FilterDialogContext* context, HWND, bool resultBox) {
    CallRecord* call = context->call;
    PreviewRect at;
    if (!call || !FitBox(item->hwndItem, call->hostImage, &at)) return;
    if (!PreviewImagesMakeSized(context, at.w, at.h)) return;
    BevelDialogState* s = BevelDialogStateOf(context);
    GfxRect dest = DeviceRect(at);
    DisplayDrawImage(call->hostDisplay, item->hDC, resultBox ? s->plain : s->marked, &dest, nullptr);
}

// Draws two one-pixel rings around the box, starting 2 pixels outside its client area: the outer
// ring grey at top and left and white at bottom and right, the inner one black and light grey.
void PreviewFrame(HWND dialog, int boxId) {
    RECT r = BoxRect(dialog, boxId);
    InflateRect(&r, 2, 2);
    HDC dc = GetDC(dialog);
    const COLORREF colours[2][2] = {{RGB(128, 128, 128), RGB(255, 255, 255)}, {RGB(0, 0, 0), RGB(192, 192, 192)}};
    for (int pass = 0; pass < 2; ++pass) {
        HPEN first = CreatePen(PS_SOLID, 1, colours[pass][0]);
        HPEN second = CreatePen(PS_SOLID, 1, colours[pass][1]);
        HGDIOBJ old = SelectObject(dc, first);
        MoveToEx(dc, r.left, r.bottom - 1, nullptr);
        LineTo(dc, r.left, r.top);
        LineTo(dc, r.right - 1, r.top);
        SelectObject(dc, second);
        LineTo(dc, r.right - 1, r.bottom - 1);
        LineTo(dc, r.left, r.bottom - 1);
        // The original pen goes back into the device context before the two pens are deleted.
        SelectObject(dc, old);
        DeleteObject(first);
        DeleteObject(second);
        InflateRect(&r, -1, -1);
    }
    ReleaseDC(dialog, dc);
}

// Scales the width by the ratio of preview width to image width and the height by the ratio of
// heights: width 20 on a 1000-pixel image previewed at 200 becomes 4, while width 10 would give 2
// and is raised to the minimum of 3.
void BevelPreviewScale(BevelParams* block, int imageWidth, int imageHeight, int previewWidth, int previewHeight) {
    if (imageWidth > 0) block->width = int16_t(std::max<int64_t>(3, int64_t(block->width) * previewWidth / imageWidth));
    if (imageHeight > 0)
        block->height = int16_t(std::max<int64_t>(1, int64_t(block->height) * previewHeight / imageHeight));
}

namespace {

// BevelPreviewRun's work, which may throw (want of memory, a part of the work on the worker pool
// that failed); the record, the run's record and the block are as they were afterwards when it
// returns.
int RunPreviewEngine(FilterRecord* record, CallRecord* call, BevelParams* block, GfxImage* plain, GfxImage* mask,
                     GfxImage* out) {
    const int w = plain->width, h = plain->height;
    const int planes = record->planes;
    const int pixelBytes = (plain->bitsPerPixel * plain->planes + 7) / 8;
    // The limit of 32767 lets the preview size go into the record's 16-bit image size fields
    // below; more planes than the image has bytes a pixel would read past each pixel.
    if (w <= 0 || h <= 0 || planes <= 0 || planes > pixelBytes || w > 32767 || h > 32767) return kResultFailed;

    // The preview image as the host hands its rows: top row first, planes in the host's order.
    const size_t rowBytes = size_t(w) * planes;
    // In and result hold planes bytes a pixel with no row padding; the mask holds one byte a
    // pixel.
    std::vector<uint8_t> in(rowBytes * h), result, maskRows(size_t(w) * h);
    // (Pixel by pixel: the images may be kept in tiles.)
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Buffer row y is image row h - 1 - y, so the buffer's rows are the image's in reverse
            // order.
            const uint8_t* src = ImagePixelAddress(plain, x, h - 1 - y);
            const uint8_t* m = ImagePixelAddress(mask, x, h - 1 - y);
            if (!src || !m) return kResultFailed;
            uint8_t* dst = &in[rowBytes * y + size_t(x) * planes];
            // For three planes the byte order is reversed, turning the image's blue-first pixels
            // into the host's order; other plane counts are copied as they are.
            for (int k = 0; k < planes; ++k) dst[k] = src[EngineByte(planes, k)];
            maskRows[size_t(w) * y + x] = *m;
        }
    // The output starts as a copy of the input, so any pixel the engine does not write shows
    // unfiltered.
    result = in;

    // Everything changed below is saved here and restored after the run, whatever its result, so
    // the real filter call sees its own record.
    const FilterRecord saved = *record;
    const BevelParams savedBlock = *block;
    const int32_t savedRows = call->rowsPerBand;
    // The scaling has to use the record's full image size, so it comes before imageSize is
    // overwritten with the preview size.
    BevelPreviewScale(block, record->imageSize.h, record->imageSize.v, w, h);
    SRectSet(&record->filterRect, 0, 0, w, h);
    record->imageSize.h = int16_t(w);
    record->imageSize.v = int16_t(h);
    record->inRowBytes = record->outRowBytes = int32_t(rowBytes);
    record->maskRowBytes = w;
    call->previewRun = 1;

    // BevelStart sets the in, out and mask rectangles; each data pointer is then placed at its
    // rectangle's top row, with rows of rowBytes or w bytes.
    int run = BevelStart(record, call);
    if (run == 0) {
        record->inData = in.data() + int64_t(record->inRect.top) * record->inRowBytes;
        record->outData = result.data() + int64_t(record->outRect.top) * record->outRowBytes;
        record->maskData = maskRows.data() + int64_t(record->maskRect.top) * record->maskRowBytes;
        run = FilterContinue(record, call);
    }
    // The engine's state is reset whether or not the run succeeded.
    BevelReset();

    *record = saved;
    *block = savedBlock;
    call->rowsPerBand = savedRows;
    call->previewRun = 0;
    // A failed run leaves the output image untouched.
    if (run != 0) return run;

    // The result goes back with the same row flip and byte order as the input was read with.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* dst = ImagePixelAddress(out, x, h - 1 - y);
            if (!dst) return kResultFailed;
            const uint8_t* src = &result[rowBytes * y + size_t(x) * planes];
            for (int k = 0; k < planes; ++k) dst[EngineByte(planes, k)] = src[k];
        }
    return 0;
}

void Say(char* why, size_t whySize, const char* words) {
    // A null or empty message is replaced with a general one; the text is cut to whySize bytes.
    if (why && whySize) snprintf(why, whySize, "%s", words && *words ? words : "an error of no known kind");
}

// Draws the words of a preview that failed into the result box, in place of the picture.
void DrawFailure(HWND box, const char* why) {
    // Draws with the parent dialog's font when it has one and restores the old font and background
    // mode before releasing the DC.
    if (!box) return;
    const std::string text = std::string("The preview could not be made (") + why + ").";
    RECT r;
    GetClientRect(box, &r);
    HDC dc = GetDC(box);
    FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
    InflateRect(&r, -4, -4);
    const HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageA(GetParent(box), WM_GETFONT, 0, 0));
    const HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    const int mode = SetBkMode(dc, TRANSPARENT);
    DrawTextA(dc, text.c_str(), -1, &r, DT_CENTER | DT_WORDBREAK);
    SetBkMode(dc, mode);
    if (oldFont) SelectObject(dc, oldFont);
    ReleaseDC(box, dc);
}

}  // namespace

int BevelPreviewRun(FilterRecord* record, CallRecord* call, BevelParams* block, GfxImage* plain, GfxImage* mask,
                    GfxImage* out, char* why, size_t whySize) {
    // Cleared first, so a caller can tell a failure that gave words (an exception) from one that
    // returned only a code.
    if (why && whySize) why[0] = 0;
    if (!record || !call || !block || !plain || !mask || !out) return kResultFailed;
    // Own copies, because an exception thrown inside RunPreviewEngine skips the restoring it does
    // on its normal path.
    const FilterRecord saved = *record;
    const BevelParams savedBlock = *block;
    const int32_t savedRows = call->rowsPerBand;
    int failed = 0;
    try {
        // A normal return, success or a failure code, leaves the records already restored by
        // RunPreviewEngine.
        return RunPreviewEngine(record, call, block, plain, mask, out);
    } catch (const std::bad_alloc&) {
        // Want of memory returns kResultNoMemory; every other exception returns kResultFailed with
        // its message or the general one.
        failed = kResultNoMemory;
        Say(why, whySize, "there is not enough memory");
    } catch (const std::exception& e) {
        failed = kResultFailed;
        Say(why, whySize, e.what());
    } catch (...) {
        failed = kResultFailed;
        Say(why, whySize, nullptr);
    }
    // The run ended midway: its state goes, and the records are as they were.
    BevelReset();
    *record = saved;
    *block = savedBlock;
    call->rowsPerBand = savedRows;
    call->previewRun = 0;
    return failed;
}

int BevelPreview(HWND dialog, int resultBox, FilterDialogContext* context) {
    BevelDialogState* s = BevelDialogStateOf(context);
    HWND box = GetDlgItem(dialog, resultBox);
    if (!s->plain) {
        RECT r = {0, 0, 0, 0};
        if (box) GetClientRect(box, &r);
        // Images that cannot be made, with or without a box window, give kResultNeedsMask and no
        // preview.
        if (!PreviewImagesMake(context, r)) return kResultNeedsMask;
    }
    HCURSOR cursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    // The engine writes into a fresh copy of the plain image, so the kept copy stays unfiltered
    // for later previews and repaints.
    GfxImage* out = ImageCreateLike(s->plain, s->plain->width, s->plain->height);
    if (!out || !ImageCopyPixels(out, s->plain)) {
        if (out) ImageFree(out);
        SetCursor(cursor);
        return kResultNeedsMask;
    }
    FilterRecord* record = context->record;
    // The progress procedure is called with -1 before the run and -3 after it, on every path that
    // reaches the run.
    if (record->progressProc) record->progressProc(-1, 100);
    char why[256];
    const int run = BevelPreviewRun(record, context->call, Block(context), s->plain, s->mask, out, why, sizeof why);
    PreviewRect at;
    // The output is drawn only on success and only when the box has room for a fitted picture.
    if (run == 0 && FitBox(box, context->call->hostImage, &at)) DrawInto(box, context->call->hostDisplay, out, at);
    // A run that failed on an error says so where its picture would be; the dialog goes on.
    if (run != 0 && why[0]) DrawFailure(box, why);
    if (record->progressProc) record->progressProc(-3, 100);
    ImageFree(out);
    SetCursor(cursor);
    return run;
}

// ---- The dialog ------------------------------------------------------------------------------

namespace {

// The built-in presets are written to the preset file on each opening, the lists filled and the
// controls set from the block; the preset stored as selected is then loaded, replacing the block's
// values with that preset's.
void OpenDialog(HWND dialog, FilterDialogContext* context) {
    const BevelDialogIds& ids = *BevelDialogIdsOf(context->params->filterType);
    BevelParams* block = Block(context);
    DialogCenter(dialog, context->owner);
    SetDialogFont(dialog);
    NumboxInit(dialog, ids.directionBox, 0, 0, 0, 0, nullptr);
    NumboxInit(dialog, ids.angleBox, 0, 0, 0, 0, nullptr);

    const std::string section = Text(ids.sectionId);
    PresetBuiltinsWrite(PresetFile(), section.c_str(), ids.builtinFirst, ids.builtinCount);
    ComboFillStrings(dialog, ids.dropOff, kIdsDropGaussian, kIdsDropMesa, kIdsDropGaussian + block->dropOff);
    if (ids.colour) ComboFillStrings(dialog, ids.colour, kIdsColourPaint, kIdsColourLeaded, kIdsColourPaint + block->colour);
    BevelSetControls(dialog, block);

    // Without a preset list the dialog tells the user and ends with 0, as a cancel does.
    if (!PresetListLoad(dialog, ids.styleList, block, section.c_str())) {
        ControlsMessageBox(nullptr, Text(kIdsNoPresets).c_str(), Text(kIdsError).c_str(), MB_OK);
        EndDialog(dialog, 0);
        return;
    }
    HWND list = GetDlgItem(dialog, ids.styleList);
    const LRESULT count = SendMessageA(list, CB_GETCOUNT, 0, 0);
    // A stored index outside the list leaves the list's own selection in place.
    if (block->presetIndex >= 0 && block->presetIndex < count)
        SendMessageA(list, CB_SETCURSEL, WPARAM(block->presetIndex), 0);
    BevelLoadSelectedPreset(dialog, block);
    NumboxLimitText(dialog, ids.directionBox, 3);
    NumboxLimitText(dialog, ids.angleBox, 2);
}

// Stores the current settings under the last-used name, adds that name to the list if it is
// missing, and keeps the list's selection index in the block for the next opening.
void CloseWithOk(HWND dialog, FilterDialogContext* context, const BevelDialogIds& ids) {
    BevelParams* block = Block(context);
    char text[256];
    BevelFormatPreset(dialog, block, text, sizeof text);
    const std::string lastUsed = Text(kIdsPresetLastUsed);
    PresetStoreStyle(PresetFile(), Text(ids.sectionId).c_str(), lastUsed.c_str(), text);
    HWND list = GetDlgItem(dialog, ids.styleList);
    if (SendMessageA(list, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(lastUsed.c_str())) == CB_ERR)
        SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lastUsed.c_str()));
    block->presetIndex = ListSelection(dialog, ids.styleList);
    EndDialog(dialog, IDOK);
}

// Any pending preview timer is stopped, the defaults entry (or the first entry when it is missing)
// is selected and loaded, and a preview runs at once.
void Reset(HWND dialog, FilterDialogContext* context, const BevelDialogIds& ids) {
    KillTimer(dialog, kPreviewTimer);
    HWND list = GetDlgItem(dialog, ids.styleList);
    const std::string defaults = Text(kIdsPresetDefaults);
    LRESULT index = SendMessageA(list, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(defaults.c_str()));
    SendMessageA(list, CB_SETCURSEL, WPARAM(index == CB_ERR ? 0 : index), 0);
    BevelLoadSelectedPreset(dialog, Block(context));
    BevelDoPreview(dialog, context);
}

// Returns false only for ids this dialog does not handle, so the procedure reports the message as
// unprocessed.
bool Command(HWND dialog, FilterDialogContext* context, WPARAM wParam, LPARAM lParam) {
    const BevelDialogIds& ids = *BevelDialogIdsOf(context->params->filterType);
    BevelParams* block = Block(context);
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (id == IDOK) {
        CloseWithOk(dialog, context, ids);
    } else if (id == IDCANCEL) {
        EndDialog(dialog, 0);
    } else if (id == kIdDialogHelp) {
        HelpShowTopic(g_filterModule.helpPath, dialog, uint32_t(context->dialogId));
    } else if (id == ids.reset) {
        Reset(dialog, context, ids);
    } else if (id == ids.preview) {
        KillTimer(dialog, kPreviewTimer);
        BevelDoPreview(dialog, context);
    } else if (id == ids.autoPreview) {
        context->autoPreview = !context->autoPreview;
        InvalidateRect(GetDlgItem(dialog, ids.autoPreview), nullptr, FALSE);
    } else if (id == ids.saveStyle) {
        SavePreset(dialog, block, ids.styleList, ids.sectionId);
    } else if (id == ids.deleteStyle) {
        if (DeletePreset(dialog, ids.styleList, ids.sectionId, ids.builtinFirst)) BevelLoadSelectedPreset(dialog, block);
    } else if (id == ids.styleList) {
        // The stored preset index changes only on OK, so reselecting the style stored then does
        // not reload it.
        if (code == CBN_SELCHANGE && ListSelection(dialog, ids.styleList) != block->presetIndex) {
            BevelLoadSelectedPreset(dialog, block);
            PostMessageA(dialog, kMsgPreviewLater, 0, 0);
        }
    } else if (IsSettingControl(ids, id) ||
               ((id == ids.dropOff || (ids.colour && id == ids.colour)) && code == CBN_SELCHANGE &&
                ListSelection(dialog, id) != (id == ids.dropOff ? block->dropOff : block->colour))) {
        // A changed setting marks the style as last used, and a preview follows only when
        // automatic preview is on.
        SelectLastUsed(dialog, ids);
        if (context->autoPreview) PostMessageA(dialog, kMsgPreviewLater, 0, 0);
    } else if ((id == ids.directionBox || id == ids.angleBox) && code == kNbxNotifyTaken) {
        // A typed value is given to the dial, and the box is set back from the dial, so the two
        // agree; a preview is posted whether or not automatic preview is on.
        const bool direction = id == ids.directionBox;
        const int value = int(NumboxGetValue(dialog, id, kPlainUnit));
        CircleSetup(dialog, direction ? ids.directionDial : ids.angleDial, 0, direction ? 360 : 90, 1, value);
        NumboxSetValue(dialog, id, CircleGetValue(dialog, direction ? ids.directionDial : ids.angleDial), kPlainUnit);
        PostMessageA(dialog, kMsgPreviewLater, 0, 0);
    } else if (id == ids.hostPopup) {
        DialogHostCommandPopup(dialog, context, id);
    } else if (DialogIsHostCommand(context, uint32_t(id))) {
        DialogRunHostCommand(dialog, context, uint32_t(id));
    } else {
        (void)lParam;
        return false;
    }
    return true;
}

void DrawItem(HWND dialog, FilterDialogContext* context, const DRAWITEMSTRUCT* item) {
    const BevelDialogIds& ids = *BevelDialogIdsOf(context->params->filterType);
    const int id = int(item->CtlID);
    if (id == ids.original || id == ids.result) {
        // Focus given to a preview box goes back to the dialog.
        if (item->itemAction & ODA_DRAWENTIRE) {
            FillRect(item->hDC, &item->rcItem, GetSysColorBrush(COLOR_BTNFACE));
            PreviewDrawBox(item, context, dialog, id == ids.result);
            PreviewFrame(dialog, id);
        } else if (item->itemAction & ODA_FOCUS) {
            SetFocus(dialog);
        }
        return;
    }
    // Only the automatic preview, save and delete buttons have bitmaps; other owner-drawn controls
    // draw nothing.
    uint32_t bitmap = 0, flags = 0;
    if (id == ids.autoPreview) {
        bitmap = kBmpAutoPreview;
        // Automatic preview is drawn pressed while it is on; save and delete only while held down.
        if (context->autoPreview) flags |= kFacePressed;
    } else if (id == ids.saveStyle || id == ids.deleteStyle) {
        bitmap = id == ids.saveStyle ? kBmpSaveStyle : kBmpDeleteStyle;
        if (item->itemState & ODS_SELECTED) flags |= kFacePressed;
    }
    if (!bitmap) return;
    BITMAP info = {};
    HBITMAP picture = GdiCacheGetBitmap(context->gdiCache, bitmap);
    // A bitmap missing from the cache leaves its width and height 0.
    if (picture) GetObjectA(picture, sizeof info, &info);
    DrawBitmapButton(context->gdiCache, item->hDC, &item->rcItem, bitmap, 0, 0, info.bmWidth, info.bmHeight, flags);
}

}  // namespace

INT_PTR CALLBACK BevelDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* context = reinterpret_cast<FilterDialogContext*>(lParam);
        // The context is stored before it is checked, so DialogContext finds it on later messages
        // even when the dialog then ends.
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        if (!context || !context->params || !BevelDialogIdsOf(context->params->filterType)) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        OpenDialog(dialog, context);
        return TRUE;
    }
    FilterDialogContext* context = DialogContext(dialog);
    // Messages for a dialog without a usable context are left to the default handling.
    if (!context || !context->params || !BevelDialogIdsOf(context->params->filterType)) return FALSE;
    const BevelDialogIds& ids = *BevelDialogIdsOf(context->params->filterType);
    switch (message) {
    case WM_COMMAND:
        return Command(dialog, context, wParam, lParam) ? TRUE : FALSE;
    case WM_NOTIFY: {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (!hdr) return FALSE;
        const int from = int(hdr->idFrom);
        // A dial notification carries the dial's value in its code field, which the matching
        // number box then shows.
        if (from == ids.directionDial) NumboxSetValue(dialog, ids.directionBox, double(hdr->code), kPlainUnit);
        else if (from == ids.angleDial) NumboxSetValue(dialog, ids.angleBox, double(hdr->code), kPlainUnit);
        else return FALSE;
        return TRUE;
    }
    case WM_DRAWITEM:
        DrawItem(dialog, context, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_TIMER:
        if (wParam != kPreviewTimer) return FALSE;
        // The timer's firing is turned into a press of the preview button, so it takes the same
        // path.
        PostMessageA(dialog, WM_COMMAND, WPARAM(ids.preview), 0);
        return TRUE;
    case kMsgPreviewLater:
        DialogPreviewLater(dialog, context, lParam);
        return TRUE;
    case WM_HELP:
        HelpWhatsThis(g_filterModule.instance, g_filterModule.helpPath, 0, reinterpret_cast<HELPINFO*>(lParam),
                      uint32_t(context->dialogId));
        return TRUE;
    case WM_CONTEXTMENU:
        HelpContextMenu(g_filterModule.instance, g_filterModule.helpPath, reinterpret_cast<HWND>(wParam), lParam,
                        uint32_t(context->dialogId));
        return TRUE;
    case WM_DESTROY:
        // Stops a pending preview and frees the preview images; FALSE leaves the rest of
        // destruction to the default handling.
        KillTimer(dialog, kPreviewTimer);
        PreviewImagesFree(context);
        return FALSE;
    default:
        return FALSE;
    }
}
