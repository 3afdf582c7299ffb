// Printable colours (through the printer and back) and the Hexachrome separation.
#include "clrcms_print.h"
#include "clrcms_bridge.h"
#include "clrcms_kinds.h"
#include "clrcms_settings.h"
#include "clrcms_state.h"

#include <mmsystem.h>

#include <cstring>

#include "controls/ioutils.h"
#include "controls/loadstr.h"
#include "qheap.h"

namespace {

using clrcms::Globals;

// Kinds of the round trip through the printer, by render mode 0 / 1.
int PrintableKind(int srcIsLab, int printerIsCmyk, int mode)
{
    static const int8_t kKinds[2][2][2] = {
        {{17, 19}, {18, 20}},   // RGB: RGB printer, CMYK printer
        {{39, 40}, {41, 42}},   // L*a*b*
    };
    return kKinds[srcIsLab ? 1 : 0][printerIsCmyk ? 1 : 0][mode ? 1 : 0];
}

// A transform file read whole is handed to the library; anything larger is not read.
const LONG kMaxTransformFileBytes = 64L << 20;

// The whole file, or false when it cannot be opened or fully read.
bool ReadWholeFile(const char* path, uint8_t** bytes, LONG* size)
{
    *bytes = nullptr;
    *size = 0;
    char name[MAX_PATH];
    if (!path || std::strlen(path) >= sizeof name) return false;
    std::strcpy(name, path);   // mmioOpen may write into the name it is given
    HMMIO file = mmioOpenA(name, nullptr, MMIO_READ | MMIO_ALLOCBUF | MMIO_DENYWRITE);
    if (!file) return false;
    bool ok = false;
    const LONG end = mmioSeek(file, 0, SEEK_END);
    if (end >= 0 && end <= kMaxTransformFileBytes && mmioSeek(file, 0, SEEK_SET) == 0) {
        uint8_t* data = static_cast<uint8_t*>(QHeapAlloc(size_t(end ? end : 1), 0));
        if (data) {
            if (mmioRead(file, reinterpret_cast<HPSTR>(data), end) == end) {
                *bytes = data;
                *size = end;
                ok = true;
            } else {
                QHeapFree(data);
            }
        }
    }
    mmioClose(file, 0);
    return ok;
}

// Six-byte Hexachrome pixels: the byte each transform channel goes to.
const int kHexByte[6] = {3, 2, 0, 5, 1, 4};

bool EvaluateHexachrome(SpXform xform, uint8_t* dst, const uint8_t* src, int width, int height)
{
    CmsPixelLayout in;
    std::memset(&in, 0, sizeof in);
    in.kind = CMS_LAYOUT_KIND;
    in.width = width;
    in.rows = height;
    in.channels = 3;
    in.rowBytes = CmsRowBytesRgb(width);
    in.pixelBytes = 3;
    for (int c = 0; c < 3; ++c) in.channel[c] = const_cast<uint8_t*>(src) + (2 - c);
    CmsPixelLayout out = in;
    out.channels = 6;
    out.rowBytes = width * 6;
    out.pixelBytes = 6;
    for (int c = 0; c < 6; ++c) out.channel[c] = dst + kHexByte[c];
    return CmsEntries()->SpEvaluate(xform, &in, &out, nullptr, nullptr) == SP_STATUS_OK;
}

// The built-in separation: complement with full black replacement, the further inks 0.
bool BasicHexachrome(uint8_t* dst, const uint8_t* src, int width, int height)
{
    const size_t pixels = size_t(width) * size_t(height);
    uint8_t* cmyk = static_cast<uint8_t*>(QHeapAlloc(pixels * 4, 0));
    if (!cmyk) return false;
    CmsBasicRgbToCmyk(src, CmsRowBytesRgb(width), cmyk, width * 4, width, height);
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* k = cmyk + 4 * i;
        uint8_t* d = dst + 6 * i;
        d[3] = k[0];
        d[2] = k[1];
        d[0] = k[2];
        d[5] = k[3];
        d[1] = 0;
        d[4] = 0;
    }
    QHeapFree(cmyk);
    return true;
}

// Widths whose six-byte rows still fit an int.
const int kMaxHexWidth = 0x7FFFFFFF / 6;

}  // namespace

extern "C" {

int CmsPrintableRows(const CmsSettings* s, uint8_t* dst, const uint8_t* src, int srcIsLab, int width, int height,
                     int printerIsCmyk)
{
    if (!dst || !src || width <= 0 || height <= 0 || width > (0x7FFFFFFF - 3) / 3) return 1;
    const int stride = CmsRowBytesRgb(width);
    if (CmsPrinterStatusOk(printerIsCmyk)) {
        const int mode = (s ? CmsSettingsGetRenderMode(s) : Globals().defaultRenderMode) ? 1 : 0;
        const int kind = PrintableKind(srcIsLab, printerIsCmyk, mode);
        if (!s || s->state[kind] != CMS_STATE_OFF) {
            const int done = srcIsLab ? CmsEvalTo3(dst, stride, src, stride, 1, width, height, kind)
                                      : CmsEvalToRgb(dst, stride, src, stride, 0, width, height, kind, 0);
            if (done) return 1;
        }
    }
    CmsCopyRows(dst, stride, src, stride, stride, height);
    return 1;
}

int CmsPrintableRowsRgbPrinter(const CmsSettings* s, uint8_t* dst, const uint8_t* src, int srcIsLab, int width,
                               int height)
{
    return CmsPrintableRows(s, dst, src, srcIsLab, width, height, 0);
}

int CmsPrintableColor(uint8_t* pixel, int pixelIsLab)
{
    if (!pixel) return 1;
    const int cmyk = CmsPrinterIsCmyk();
    if (!CmsPrinterStatusOk(cmyk)) return 1;
    // One pixel as a packed row (padded to four bytes).
    uint8_t row[4] = {pixel[0], pixel[1], pixel[2], 0};
    uint8_t outside = 0;
    if (!CmsGamutCheck(&outside, row, pixelIsLab, 1, 1, CmsRowBytesRgb(1)) || !outside) return 1;
    uint8_t printable[4] = {0, 0, 0, 0};
    CmsPrintableRows(nullptr, printable, row, pixelIsLab, 1, 1, cmyk);
    std::memcpy(pixel, printable, 3);
    return 0;
}

void CmsSetHexMode(int32_t mode)
{
    if (mode == Globals().hexMode) return;
    CmsFreeHexTransform();
    Globals().hexMode = mode;
}

int32_t CmsGetHexMode(void)
{
    return Globals().hexMode;
}

void CmsFreeHexTransform(void)
{
    clrcms::State& g = Globals();
    if (!g.hexXform) return;
    CmsEntries()->SpXformFree(&g.hexXform);
    g.hexXform = 0;
}

SpXform CmsHexTransform(void)
{
    return Globals().hexXform;
}

int CmsChainAddFile(SpXform* chain, const char* path)
{
    if (!chain) return 0;
    uint8_t* data = nullptr;
    LONG size = 0;
    if (!ReadWholeFile(path, &data, &size)) return 0;
    SpXform xform = 0;
    const SpStatus made = CmsEntries()->SpXformCreateFromData(int32_t(size), data, &xform);
    QHeapFree(data);
    if (made != SP_STATUS_OK || !xform) return 0;
    return CmsChainCombine(chain, xform);
}

int CmsRgbToHexachrome(const CmsSettings*, uint8_t* dst, const uint8_t* src, int width, int height)
{
    if (!dst || !src || width <= 0 || height <= 0 || width > kMaxHexWidth) return 0;
    clrcms::State& g = Globals();
    CmsEnsureStarted();
    {
        CmsThreadScope bracket;
        if (!g.hexXform && CmsHandle()) {
            // Only from the colour folder: without one the bare name would be looked for in
            // whatever folder is current.
            char folder[kPathMax], name[kTextLoadMax];
            const uint32_t id = g.hexMode == 0 ? CMS_IDS_HEX_FILE_N : CMS_IDS_HEX_FILE_H;
            SpXform chain = 0;
            if (ConfigGetColorDir(folder, sizeof folder) && LoadTextInto(id, name, sizeof name) > 0 &&
                CmsChainAddFile(&chain, ColorDirPath(name)))
                g.hexXform = chain;
        }
        if (g.hexXform && EvaluateHexachrome(g.hexXform, dst, src, width, height)) return 1;
    }
    BasicHexachrome(dst, src, width, height);
    return 0;
}

}  // extern "C"
