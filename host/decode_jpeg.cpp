// JPEG read through libjpeg-turbo (built with the suite from Debian's source; see CMakeLists.txt),
// from the file's bytes: grey stays grey, YCbCr and RGB come as RGB, CMYK and YCCK as CMYK ink
// amounts; the rows go straight into the image's rows (or the builder's strip).
#include "image_decode.h"

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first

#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <cstring>

namespace fhost {
namespace {

// libjpeg reports an error through error_exit, which must not return: it jumps back to the setjmp
// in Guarded (never with exit(), which the library's own manager would call). As with libpng, the
// code between holds no object that needs destroying: the caller owns everything.
struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool endsEarly;  // the data ended before the picture did
};

[[noreturn]] void OnError(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    longjmp(err->jump, 1);
}

// Warnings about damaged data end the reading as errors: libjpeg would go on with grey blocks in
// place of what it could not read (a file cut short reads as a picture whose bottom is grey).
// Harmless ones (extra bytes between markers, an unknown JFIF revision or Adobe transform, a bad
// ICC profile chunk) are let through.
void OnMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;  // trace messages
    const int code = cinfo->err->msg_code;
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    switch (code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
        err->endsEarly = true;
        [[fallthrough]];
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_NOT_SEQUENTIAL:
        OnError(cinfo);
    default:
        cinfo->err->num_warnings++;
    }
}

void OutputNothing(j_common_ptr) {}

template <class Body>
__attribute__((noinline)) bool Guarded(ErrorManager& err, Body&& body) {
    if (setjmp(err.jump)) return false;
    body();
    return true;
}

struct Decompress {
    jpeg_decompress_struct cinfo{};
    bool created = false;
    ~Decompress() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
};

}  // namespace

bool JpegDecode(const uint8_t* data, size_t size, ImageBuilder& builder, std::string& error) {
    ErrorManager err{};
    Decompress d;
    jpeg_decompress_struct& cinfo = d.cinfo;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = OnError;
    err.pub.emit_message = OnMessage;
    err.pub.output_message = OutputNothing;
    if (size > 0x7FFFFFFFu) {  // (the memory source takes an unsigned long)
        error = "not a readable image (the file is too large)";
        return false;
    }

    int width = 0, height = 0;
    Mode mode = Mode::RGB;
    bool invert = false, headerOk = true;
    std::string why;
    if (!Guarded(err, [&] {
            jpeg_create_decompress(&cinfo);
            d.created = true;
            jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
            jpeg_read_header(&cinfo, TRUE);
            width = int(cinfo.image_width);
            height = int(cinfo.image_height);
            if (!CheckFileImageSize(width, height, why)) {
                headerOk = false;
                return;
            }
            // Every component's first scan codes at least one bit for each block: a file shorter
            // than that cannot hold the picture (and a progressive one would have libjpeg take the
            // whole picture's coefficients first).
            const uint64_t mcus = (uint64_t(width) + 8 * cinfo.max_h_samp_factor - 1) / (8 * cinfo.max_h_samp_factor) *
                                  ((uint64_t(height) + 8 * cinfo.max_v_samp_factor - 1) / (8 * cinfo.max_v_samp_factor));
            if (mcus / 8 > size) {
                why = "damaged image (the file is too short to hold a " + std::to_string(width) + " x " +
                      std::to_string(height) + " picture)";
                headerOk = false;
                return;
            }
            switch (cinfo.jpeg_color_space) {
            case JCS_GRAYSCALE: mode = Mode::Grey; cinfo.out_color_space = JCS_GRAYSCALE; break;
            case JCS_CMYK:
            case JCS_YCCK:
                mode = Mode::CMYK;
                cinfo.out_color_space = JCS_CMYK;
                invert = cinfo.saw_Adobe_marker;  // Adobe's files hold 255 for no ink
                break;
            default: mode = Mode::RGB; cinfo.out_color_space = JCS_RGB; break;
            }
        })) {
        error = err.endsEarly ? kEndsTooEarly : std::string("damaged image (") + err.message + ")";
        return false;
    }
    if (!headerOk) {
        error = why;
        return false;
    }
    if (!builder.Begin(width, height, mode, error)) return false;
    const size_t rowBytes = size_t(width) * PlanesOf(mode);
    const int strip = ImageBuilder::kStripRows;
    bool layoutOk = true;
    if (!Guarded(err, [&] {
            jpeg_start_decompress(&cinfo);
            if (int(cinfo.output_width) != width || int(cinfo.output_height) != height ||
                cinfo.output_components != PlanesOf(mode)) {
                layoutOk = false;
                return;
            }
            for (int y = 0; y < height; y += strip) {
                const int n = std::min(strip, height - y);
                uint8_t* rows = builder.Rows(y, n);
                for (int i = 0; i < n;) {
                    JSAMPROW row = rows + size_t(i) * rowBytes;
                    const JDIMENSION got = jpeg_read_scanlines(&cinfo, &row, 1);
                    if (got != 1) {  // (a memory source never suspends; a slip of libjpeg's)
                        std::strcpy(err.message, "no rows");
                        longjmp(err.jump, 1);
                    }
                    ++i;
                }
                if (invert) for (size_t k = 0; k < rowBytes * n; ++k) rows[k] = uint8_t(~rows[k]);
                builder.Done(y, n);
            }
            // The rest of the file up to its end marker: data cut short there is found too.
            jpeg_finish_decompress(&cinfo);
        })) {
        error = err.endsEarly ? kEndsTooEarly : std::string("damaged image (") + err.message + ")";
        return false;
    }
    if (!layoutOk) {
        error = "damaged image (unsupported pixel format)";
        return false;
    }
    if (cinfo.saw_JFIF_marker && cinfo.X_density && cinfo.Y_density) {
        if (cinfo.density_unit == 1) builder.SetResolution(cinfo.X_density, cinfo.Y_density);
        if (cinfo.density_unit == 2) builder.SetResolution(cinfo.X_density * 2.54, cinfo.Y_density * 2.54);
    }
    return true;
}

}  // namespace fhost
