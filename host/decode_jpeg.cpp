// JPEG read through libjpeg-turbo (built with the suite from Debian's source; see CMakeLists.txt),
// from the file's bytes: grey stays grey, YCbCr and RGB come as RGB, CMYK and YCCK as CMYK ink
// amounts; the rows go straight into the image's rows (or the builder's strip). The picture, the
// memory libjpeg takes for it and the work of its scans are bounded by what the file's data can
// code (see HoldsThePicture).
#include "image_decode.h"

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first

#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <climits>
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

// What the data of a file can code.
//
// A scan codes every block of its components (8 x 8 samples of one component; an interleaved scan
// also the blocks that pad its MCUs at the right and bottom edges). With Huffman codes a block of
// a sequential scan takes at least two bits (its DC code and an AC code, the end of the block if
// nothing else, each of at least a bit), and a block of a progressive file's first scan, which
// holds DC coefficients, at least one: the data after the first scan's header must hold that many
// bits. (ImageMagick's one-colour pictures take exactly two bits a block; libjpeg refuses data that
// ends before its scan does, and a progressive file whose first scan holds no DC coefficients.)
// Every other component of a Huffman-coded picture has a first scan of its own too, at a bit a
// block or more, or none (libjpeg gives it mid-grey). Arithmetic coding has no least cost: the
// decoder reads zeros past the end of a scan's data and encoders leave them out, so that a
// one-colour picture of any size takes a few bytes (cjpeg writes a 4096 x 4096 grey one in 126
// bytes, headers and all). So a picture of up to kFreeBlocks blocks is read whatever its data
// holds; beyond them, its data must hold a bit for each further block.
constexpr uint64_t kFreeBlocks = uint64_t(1) << 18;  // 16 megasamples: a 4096 x 4096 grey picture
// libjpeg keeps the coefficients of a file of several scans (progressive, or sequential with a
// scan for each component) in whole-picture arrays, 128 bytes a block, which it takes before it
// reads the first scan. It may take them for the blocks the data can code, with room for its own
// buffers and the arrays' padding; past that its memory manager, which has no backing store,
// refuses before taking the memory.
constexpr uint64_t kLibjpegOwnBytes = uint64_t(32) << 20;
// Each scan of a progressive file goes over the blocks of its components, whatever its data holds
// (a band of AC coefficients that are all zero takes a few bits for thousands of blocks, and a file
// may hold thousands of such scans). cjpeg's and jpegtran's progressions go over the picture's
// blocks six times at most; a file that sends each coefficient in a scan of its own goes over them
// about 64 times, but holds many bits a block. So the scans may go over the blocks of the picture,
// and over a block for each bit of the data after the first scan's header, this many times; past
// that, the file is refused.
constexpr uint64_t kScanPasses = 16;

uint64_t BlocksOf(const jpeg_component_info& c) { return uint64_t(c.width_in_blocks) * c.height_in_blocks; }

// The blocks of every component.
uint64_t PictureBlocks(const jpeg_decompress_struct& cinfo) {
    uint64_t blocks = 0;
    for (int i = 0; i < cinfo.num_components; ++i) blocks += BlocksOf(cinfo.comp_info[i]);
    return blocks;
}

// The blocks the current scan codes.
uint64_t ScanBlocks(const jpeg_decompress_struct& cinfo) {
    if (cinfo.comps_in_scan == 1) return BlocksOf(*cinfo.cur_comp_info[0]);
    const uint64_t across = (uint64_t(cinfo.image_width) + 8 * cinfo.max_h_samp_factor - 1) / (8 * cinfo.max_h_samp_factor);
    const uint64_t down = (uint64_t(cinfo.image_height) + 8 * cinfo.max_v_samp_factor - 1) / (8 * cinfo.max_v_samp_factor);
    uint64_t perMcu = 0;
    for (int i = 0; i < cinfo.comps_in_scan; ++i)
        perMcu += uint64_t(cinfo.cur_comp_info[i]->h_samp_factor) * cinfo.cur_comp_info[i]->v_samp_factor;
    return across * down * perMcu;
}

// Whether the data after the first scan's header (`bits` of it) can hold the picture.
bool HoldsThePicture(const jpeg_decompress_struct& cinfo, uint64_t bits) {
    if (PictureBlocks(cinfo) > kFreeBlocks + bits) return false;
    if (cinfo.arith_code) return true;
    if (!cinfo.progressive_mode) return 2 * ScanBlocks(cinfo) <= bits;
    return cinfo.Ss != 0 || cinfo.Ah != 0 || ScanBlocks(cinfo) <= bits;  // (libjpeg refuses the others)
}

// Counts the blocks each scan goes over as libjpeg starts it, and refuses the scan that would go
// past the budget.
struct ScanWork {
    jpeg_progress_mgr pub;
    ErrorManager* err;
    int scan;
    uint64_t blocks, budget;
    bool tooMuch;
};

void OnProgress(j_common_ptr common) {
    auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
    auto* work = reinterpret_cast<ScanWork*>(cinfo->progress);
    if (cinfo->input_scan_number == work->scan) return;
    work->scan = cinfo->input_scan_number;
    work->blocks += ScanBlocks(*cinfo);
    if (work->blocks > work->budget) {
        work->tooMuch = true;
        longjmp(work->err->jump, 1);
    }
}

struct Decompress {
    jpeg_decompress_struct cinfo{};
    bool created = false;
    ~Decompress() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
};

std::string TooShort(int width, int height) {
    return "damaged image (the file is too short to hold a " + std::to_string(width) + " x " + std::to_string(height) +
           " picture)";
}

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

    ScanWork work{};
    work.pub.progress_monitor = OnProgress;
    work.err = &err;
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
            const uint64_t bits = 8 * uint64_t(cinfo.src->bytes_in_buffer);
            if (!HoldsThePicture(cinfo, bits)) {
                why = TooShort(width, height);
                headerOk = false;
                return;
            }
            // (Past what a long holds, from about 2 MB of data on Windows, libjpeg is given no limit:
            // the picture's blocks were checked against the data just above.)
            const uint64_t memory = kLibjpegOwnBytes + (kFreeBlocks + bits) * sizeof(JBLOCK);
            if (memory <= uint64_t(LONG_MAX)) cinfo.mem->max_memory_to_use = long(memory);
            work.budget = kScanPasses * (PictureBlocks(cinfo) + bits);
            cinfo.progress = &work.pub;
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
        if (work.tooMuch)
            error = "damaged image (its scans go over the picture more times than its data can account for)";
        else if (err.pub.msg_code == JERR_NO_BACKING_STORE)  // (see kLibjpegOwnBytes)
            error = TooShort(width, height);
        else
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
