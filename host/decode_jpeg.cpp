// JPEG read through libjpeg-turbo (built with the suite from Debian's source; see CMakeLists.txt),
// from the file's bytes: grey stays grey, YCbCr and RGB come as RGB, CMYK and YCCK as CMYK ink
// amounts; the rows go straight into the image's rows (or the builder's strip). What the reading
// of a file may cost, in memory and in the work of its scans, is bounded by its picture and the
// host's limits (see kCoefficientBytes).
#include "image_decode.h"

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first

#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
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

// What a file's data can code, and what its reading may cost.
//
// A scan codes every block of its components (8 x 8 samples of one component; an interleaved scan
// also the blocks that pad its MCUs at the right and bottom edges). With Huffman codes a block of
// a sequential scan takes at least two bits (its DC code and an AC code, the end of the block if
// nothing else, each of at least a bit), and a block of a progressive file's first scan, which
// holds DC coefficients, at least one: the data after the first scan's header must hold that many
// bits, or the file is damaged (libjpeg refuses data that ends before its scan does, and a
// progressive file whose first scan holds no DC coefficients). Arithmetic coding has no least cost:
// the decoder reads zeros past the end of a scan's data and encoders leave them out, so that a
// one-colour picture of any size takes a few bytes (cjpeg writes an 8000 x 8000 one in 213).
// Such a file is read whatever its size within the host's limits, and its cost is bounded by what
// the picture and its scans take:
// - a file of one scan is read a row at a time, into the picture's rows; when the picture would
//   take far more memory than the file (ChecksAhead), its data is first decoded without keeping a
//   sample (libjpeg's skipping), so that data that turns bad is refused before the rows take memory;
// - a file of several scans (progressive, or a scan for each component) is decoded whole into
//   libjpeg's arrays of coefficients, 128 bytes a block, before the first row comes out: the
//   arrays may take the larger of kCoefficientBytes and kCoefficientsPerByte times the file's
//   size, the host's limit, which FHOST_JPEG_MEMORY (megabytes) sets in its place;
// - each scan goes over the blocks of its components whatever its data holds (a band of AC
//   coefficients that are all zero takes a few bits for thousands of blocks, and a file may repeat
//   such scans), so the scans may go over the picture's blocks kScanPasses times in all (every
//   coefficient of every component in two scans of its own), counted as libjpeg starts each scan.
constexpr uint64_t kCoefficientBytes = uint64_t(256) << 20;
constexpr uint64_t kCoefficientsPerByte = 256;
constexpr uint64_t kScanPasses = 128;
// libjpeg's own memory beside the coefficients: its tables and the buffers of a few rows.
constexpr uint64_t kLibjpegOwnBytes = uint64_t(32) << 20;

uint64_t BlocksOf(const jpeg_component_info& c) { return uint64_t(c.width_in_blocks) * c.height_in_blocks; }

// The blocks of every component.
uint64_t PictureBlocks(const jpeg_decompress_struct& cinfo) {
    uint64_t blocks = 0;
    for (int i = 0; i < cinfo.num_components; ++i) blocks += BlocksOf(cinfo.comp_info[i]);
    return blocks;
}

// The MCUs of an interleaved scan.
uint64_t Mcus(const jpeg_decompress_struct& cinfo) {
    const uint64_t across = 8 * uint64_t(cinfo.max_h_samp_factor), down = 8 * uint64_t(cinfo.max_v_samp_factor);
    return (cinfo.image_width + across - 1) / across * ((cinfo.image_height + down - 1) / down);
}

// The blocks the current scan codes.
uint64_t ScanBlocks(const jpeg_decompress_struct& cinfo) {
    if (cinfo.comps_in_scan == 1) return BlocksOf(*cinfo.cur_comp_info[0]);
    uint64_t perMcu = 0;
    for (int i = 0; i < cinfo.comps_in_scan; ++i)
        perMcu += uint64_t(cinfo.cur_comp_info[i]->h_samp_factor) * cinfo.cur_comp_info[i]->v_samp_factor;
    return Mcus(cinfo) * perMcu;
}

// Whether the file has several scans (libjpeg knows from the first scan's header).
bool SeveralScans(const jpeg_decompress_struct& cinfo) {
    return cinfo.progressive_mode || cinfo.comps_in_scan < cinfo.num_components;
}

// The memory of libjpeg's coefficient arrays for a file of several scans: each component's blocks,
// padded to whole MCUs.
uint64_t CoefficientBytes(const jpeg_decompress_struct& cinfo) {
    uint64_t bytes = 0;
    for (int i = 0; i < cinfo.num_components; ++i) {
        const jpeg_component_info& c = cinfo.comp_info[i];
        const uint64_t h = uint64_t(c.h_samp_factor), v = uint64_t(c.v_samp_factor);
        bytes += (c.width_in_blocks + h - 1) / h * h * ((c.height_in_blocks + v - 1) / v * v) * sizeof(JBLOCK);
    }
    return bytes;
}

std::string Megabytes(uint64_t bytes) { return std::to_string((bytes + (uint64_t(1) << 20) - 1) >> 20) + " MB"; }

std::string Kilobytes(uint64_t bytes) {
    return bytes < 1024 ? std::to_string(bytes) + " bytes" : std::to_string((bytes + 512) / 1024) + " KB";
}

// The most megabytes FHOST_JPEG_MEMORY may name (their bytes must fit in 64 bits).
constexpr uint64_t kMostMegabytes = (uint64_t(1) << 40) - 1;

// What the host says once in the process about a FHOST_JPEG_MEMORY it cannot use (TakeSettingNote).
std::string g_settingNote;
bool g_settingNoted = false;

// The host's limit on the coefficient arrays of a file of `size` bytes; set: FHOST_JPEG_MEMORY was.
// A value that names no number of megabytes the host can use is said (once), and the host's own
// limit is used in its place. (An empty one counts as unset.)
uint64_t CoefficientLimit(size_t size, bool& set) {
    set = false;
    const uint64_t own = std::max(kCoefficientBytes, kCoefficientsPerByte * uint64_t(size));
    const char* text = std::getenv("FHOST_JPEG_MEMORY");
    if (!text || !*text) return own;
    uint64_t megabytes = 0;
    bool digits = true, tooMany = false;
    for (const char* p = text; *p && digits; ++p) {
        digits = *p >= '0' && *p <= '9';
        if (digits && !tooMany) {
            megabytes = megabytes * 10 + uint64_t(*p - '0');
            tooMany = megabytes > kMostMegabytes;
        }
    }
    if (digits && !tooMany && megabytes > 0) {
        set = true;
        return megabytes << 20;
    }
    if (!g_settingNoted) {
        g_settingNoted = true;
        std::string shown(text);
        if (shown.size() > 40) shown = shown.substr(0, 40) + "...";
        g_settingNote = "FHOST_JPEG_MEMORY=" + shown +
                        (digits && tooMany ? " is more megabytes than the host can count (at most " +
                                                 std::to_string(kMostMegabytes) + ")"
                                           : std::string(" is not a number of megabytes (a whole number, 1 or more)")) +
                        "; the host's own limit is used instead: " + Megabytes(own) + " for a file of " +
                        Kilobytes(size);
    }
    return own;
}

// Whether the data after the first scan's header (`bits` of it) can hold a Huffman-coded picture.
bool HoldsThePicture(const jpeg_decompress_struct& cinfo, uint64_t bits) {
    if (cinfo.arith_code) return true;
    if (!cinfo.progressive_mode) return 2 * ScanBlocks(cinfo) <= bits;
    return cinfo.Ss != 0 || cinfo.Ah != 0 || ScanBlocks(cinfo) <= bits;  // (libjpeg refuses the others)
}

// The blocks the scans of the file go over, from the headers of the scans after the current one
// (their components; the data between them is passed over up to the next marker) to the end of the
// file or its end marker, stopping once past `most`: what libjpeg will do, known before it does it.
uint64_t FileScanBlocks(const jpeg_decompress_struct& cinfo, uint64_t most) {
    uint64_t blocks = ScanBlocks(cinfo);
    const uint8_t* p = cinfo.src->next_input_byte;
    const uint8_t* const end = p + cinfo.src->bytes_in_buffer;
    while (blocks <= most) {
        const auto* mark = static_cast<const uint8_t*>(std::memchr(p, 0xFF, size_t(end - p)));
        if (!mark) break;
        p = mark + 1;
        while (p < end && *p == 0xFF) ++p;  // (fill bytes)
        if (p == end) break;
        const uint8_t marker = *p++;
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no segment
        if (marker == 0xD9 || end - p < 2) break;
        const size_t length = size_t(p[0]) << 8 | p[1];
        if (length < 2 || size_t(end - p) < length) break;
        if (marker == 0xDA) {
            const int count = length > 2 ? p[2] : 0;
            if (count < 1 || length < 3 + 2 * size_t(count)) break;
            uint64_t perMcu = 0, alone = 0;
            for (int i = 0; i < count; ++i)
                for (int c = 0; c < cinfo.num_components; ++c)
                    if (cinfo.comp_info[c].component_id == p[3 + 2 * i]) {
                        perMcu += uint64_t(cinfo.comp_info[c].h_samp_factor) * cinfo.comp_info[c].v_samp_factor;
                        alone = BlocksOf(cinfo.comp_info[c]);
                    }
            blocks += count == 1 ? alone : Mcus(cinfo) * perMcu;
        }
        p += length;
    }
    return blocks;
}

std::string TooManyScans() {
    return "its scans go over the picture more than " + std::to_string(kScanPasses) +
           " times, the host's limit (every coefficient of every component in two scans of its own)";
}

// Counts the blocks each scan goes over as libjpeg starts it, and refuses the scan that would go
// past the budget (FileScanBlocks found the scans' headers within it before the reading began).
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

// What the reader chose for the file once its header was read.
struct Plan {
    int width = 0, height = 0;
    Mode mode = Mode::RGB;
    bool invert = false;
    uint64_t memory = 0;  // what libjpeg may take
    std::string refusal;  // not empty: the file is not read, for this reason
};

// Starts libjpeg on the file, reads its header up to the first scan's and sets how it is decoded;
// runs under Guarded (libjpeg's errors jump out of it).
void Open(Decompress& d, ErrorManager& err, ScanWork& work, const uint8_t* data, size_t size, Plan& plan) {
    jpeg_decompress_struct& cinfo = d.cinfo;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = OnError;
    err.pub.emit_message = OnMessage;
    err.pub.output_message = OutputNothing;
    work.pub.progress_monitor = OnProgress;
    work.err = &err;
    jpeg_create_decompress(&cinfo);
    d.created = true;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    plan.width = int(cinfo.image_width);
    plan.height = int(cinfo.image_height);
    const uint64_t bits = 8 * uint64_t(cinfo.src->bytes_in_buffer);
    if (!HoldsThePicture(cinfo, bits)) {
        plan.refusal = TooShort(plan.width, plan.height);
        return;
    }
    uint64_t memory = kLibjpegOwnBytes;
    if (SeveralScans(cinfo)) {
        bool set = false;
        const uint64_t need = CoefficientBytes(cinfo), most = CoefficientLimit(size, set);
        if (need > most) {
            const std::string picture = std::to_string(plan.width) + " x " + std::to_string(plan.height);
            plan.refusal = std::string(cinfo.progressive_mode ? "a progressive JPEG" : "a JPEG of several scans") +
                           " of " + picture + " pixels needs " + Megabytes(need) +
                           " of memory for its coefficients, more than the host's limit of " + Megabytes(most) +
                           (set ? " that FHOST_JPEG_MEMORY sets" : " for a file of " + Kilobytes(size)) +
                           "; set FHOST_JPEG_MEMORY=" + std::to_string((need + (uint64_t(1) << 20) - 1) >> 20) +
                           " (megabytes) to lift it";
            return;
        }
        memory += need;
    }
    // (Past what a long holds, 2 GB on Windows, libjpeg is given no limit: the coefficients were
    // weighed just above.)
    if (memory <= uint64_t(LONG_MAX)) cinfo.mem->max_memory_to_use = long(memory);
    plan.memory = memory;
    work.budget = kScanPasses * PictureBlocks(cinfo);
    if (FileScanBlocks(cinfo, work.budget) > work.budget) {
        plan.refusal = TooManyScans();
        return;
    }
    cinfo.progress = &work.pub;
    switch (cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE: plan.mode = Mode::Grey; cinfo.out_color_space = JCS_GRAYSCALE; break;
    case JCS_CMYK:
    case JCS_YCCK:
        plan.mode = Mode::CMYK;
        cinfo.out_color_space = JCS_CMYK;
        plan.invert = cinfo.saw_Adobe_marker;  // Adobe's files hold 255 for no ink
        break;
    default: plan.mode = Mode::RGB; cinfo.out_color_space = JCS_RGB; break;
    }
}

// Why libjpeg refused the file, in the host's words.
std::string ReadError(const ErrorManager& err, const ScanWork& work, const Plan& plan) {
    if (work.tooMuch) return TooManyScans();
    if (err.pub.msg_code == JERR_NO_BACKING_STORE)  // (libjpeg's memory past kLibjpegOwnBytes)
        return "libjpeg needs more memory for this " + std::to_string(plan.width) + " x " +
               std::to_string(plan.height) + " JPEG than the host's limit of " + Megabytes(plan.memory) +
               "; set FHOST_JPEG_MEMORY to a larger number of megabytes to lift it";
    switch (err.pub.msg_code) {  // a file libjpeg does not read (12-bit samples, a lossless frame, ...)
    case JERR_BAD_PRECISION:
    case JERR_SOF_UNSUPPORTED:
    case JERR_NOT_COMPILED:
    case JERR_NOTIMPL:
    case JERR_CONVERSION_NOTIMPL: return std::string("not a readable image (libjpeg: ") + err.message + ")";
    default: return err.endsEarly ? kEndsTooEarly : std::string("damaged image (") + err.message + ")";
    }
}

// Decodes the data of a file of one scan without keeping its samples (libjpeg skips every row but
// the last: their blocks are decoded, not turned into samples), then reads the rest of the file to
// its end: false, with the reason, when libjpeg finds it damaged.
bool DataHolds(const uint8_t* data, size_t size, std::string& error) {
    ErrorManager err{};
    ScanWork work{};
    Decompress d;
    Plan plan;
    if (!Guarded(err, [&] {
            Open(d, err, work, data, size, plan);
            if (!plan.refusal.empty()) return;
            d.cinfo.do_fancy_upsampling = FALSE;  // (no context rows to keep: the samples are not used)
            jpeg_start_decompress(&d.cinfo);
            if (d.cinfo.output_height > 1) jpeg_skip_scanlines(&d.cinfo, d.cinfo.output_height - 1);
            const size_t rowBytes = size_t(d.cinfo.output_width) * size_t(d.cinfo.output_components);
            JSAMPLE* row = static_cast<JSAMPLE*>(
                (*d.cinfo.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&d.cinfo), JPOOL_IMAGE, rowBytes));
            while (d.cinfo.output_scanline < d.cinfo.output_height)
                if (jpeg_read_scanlines(&d.cinfo, &row, 1) != 1) break;  // (then libjpeg says rows are missing)
            jpeg_finish_decompress(&d.cinfo);
        })) {
        error = ReadError(err, work, plan);
        return false;
    }
    if (!plan.refusal.empty()) {
        error = plan.refusal;
        return false;
    }
    return true;
}

}  // namespace

std::string TakeSettingNote() {
    std::string note;
    note.swap(g_settingNote);
    return note;
}

bool JpegDecode(const uint8_t* data, size_t size, ImageBuilder& builder, std::string& error) {
    if (size > 0x7FFFFFFFu) {  // (the memory source takes an unsigned long)
        error = "not a readable image (the file is too large)";
        return false;
    }
    ErrorManager err{};
    ScanWork work{};
    Decompress d;
    jpeg_decompress_struct& cinfo = d.cinfo;
    Plan plan;
    bool oneScan = false;
    uint64_t dataBytes = 0;
    if (!Guarded(err, [&] {
            Open(d, err, work, data, size, plan);
            oneScan = !SeveralScans(cinfo);
            dataBytes = cinfo.src->bytes_in_buffer;
        })) {
        error = ReadError(err, work, plan);
        return false;
    }
    if (!builder.CheckSize(plan.width, plan.height, error)) return false;
    if (!plan.refusal.empty()) {
        error = plan.refusal;
        return false;
    }
    const int width = plan.width, height = plan.height;
    if (oneScan && ChecksAhead(builder.BytesFor(width, height, plan.mode, false), dataBytes) &&
        !DataHolds(data, size, error))
        return false;
    if (!builder.Begin(width, height, plan.mode, error)) return false;
    const size_t rowBytes = size_t(width) * PlanesOf(plan.mode);
    const int strip = ImageBuilder::kStripRows;
    bool layoutOk = true;
    if (!Guarded(err, [&] {
            jpeg_start_decompress(&cinfo);
            if (int(cinfo.output_width) != width || int(cinfo.output_height) != height ||
                cinfo.output_components != PlanesOf(plan.mode)) {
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
                if (plan.invert) for (size_t k = 0; k < rowBytes * n; ++k) rows[k] = uint8_t(~rows[k]);
                builder.Done(y, n);
            }
            // The rest of the file up to its end marker: data cut short there is found too.
            jpeg_finish_decompress(&cinfo);
        })) {
        error = ReadError(err, work, plan);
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
