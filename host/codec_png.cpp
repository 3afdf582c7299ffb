// PNG written with libpng's header chunks (libpng is built into the host from Debian's source; see
// CMakeLists.txt) and the image data compressed on every thread of the host's pool: the rows are cut
// into blocks of a fixed size, each block deflated on its own with the 32 KB of rows before it as
// its dictionary and ended on a byte boundary (as pigz does), and the blocks joined into the one
// zlib stream of the IDAT chunks, with the checksum combined from theirs. The blocks do not depend
// on the number of threads, so neither do the file's bytes. Nothing is registered or loaded. (PNG
// files are read in decode_png.cpp.)
#include "codecs.h"
#include "png_guard.h"
#include "workpool.h"

#include <windows.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>

namespace fhost {
namespace {

using namespace pngguard;

void WriteHeaderBytes(png_structp png, png_bytep data, size_t n) {
    auto* out = static_cast<AtomicFileWriter*>(png_get_io_ptr(png));
    if (!out->Write(data, n)) png_error(png, "the file could not be written");
}

void FlushNothing(png_structp) {}

struct WriteStruct {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~WriteStruct() {
        if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    }
};

// The image data as zlib compresses it: rows of a filter byte (none) and the pixels, cut into
// blocks of about kBlockBytes. Each block is deflated at level 6 (zlib's default, as vips and most
// programs write photographs) after the kWindow bytes before it, given as its dictionary, so that
// the file is as small as one stream would make it, within a few tenths of a percent.
constexpr size_t kBlockBytes = size_t(1) << 20;
constexpr size_t kWindow = 32 * 1024;

std::atomic<uint64_t> g_deflated{0};

class DataBlocks {
public:
    DataBlocks(const Image& image, Mode mode, bool alpha)
        : image_(&image), mode_(mode), alpha_(alpha), height_(image.height),
          rowBytes_(size_t(image.width) * (PlanesOf(mode) + (alpha ? 1 : 0))),
          rowsPerBlock_(RowsPerBlock(rowBytes_)), count_((height_ + rowsPerBlock_ - 1) / rowsPerBlock_) {}
    // Rows of `rowBytes` bytes kept elsewhere, in the file's own mode (no alpha).
    DataBlocks(const uint8_t* rows, size_t rowBytes, int height)
        : rows_(rows), height_(height), rowBytes_(rowBytes), rowsPerBlock_(RowsPerBlock(rowBytes)),
          count_((height_ + rowsPerBlock_ - 1) / rowsPerBlock_) {}

    static int RowsPerBlock(size_t rowBytes) { return int(std::max<size_t>(1, kBlockBytes / (rowBytes + 1))); }
    int count() const { return count_; }
    int rowsPerBlock() const { return rowsPerBlock_; }
    // The stream's bytes before block `b`, where the rows they come from are no longer there.
    void DictionaryBefore(int b, const std::vector<uint8_t>* bytes) {
        dictionaryBlock_ = b;
        dictionary_ = bytes;
    }

    // What a thread deflates a block with, kept from block to block: fresh memory costs more to
    // touch than the work done in it.
    struct Slot {
        z_stream z{};
        bool started = false;
        std::vector<uint8_t> raw, out;
        uLong adler = 0;
        size_t length = 0;
        ~Slot() {
            if (started) deflateEnd(&z);
        }
    };

    // Block `b` deflated into slot.out, with its checksum and its length before compression; false
    // when there was no memory. The last block ends the stream.
    bool Deflate(int b, Slot& slot) const {
        const int first = b * rowsPerBlock_, end = std::min(height_, first + rowsPerBlock_);
        const size_t own = size_t(end - first) * (rowBytes_ + 1);
        size_t lead;  // the bytes of the stream before the block's own, for its dictionary
        if (b == dictionaryBlock_ && dictionary_) {
            lead = dictionary_->size();
            if (slot.raw.size() < lead + own) slot.raw.resize(lead + own);
            std::copy(dictionary_->begin(), dictionary_->end(), slot.raw.begin());
            Rows(first, end, slot.raw.data() + lead);
        } else {  // the rows the dictionary comes from, then the block's own
            const int before = b == 0 ? 0 : std::min<int>(first, int((kWindow + rowBytes_) / (rowBytes_ + 1)));
            lead = size_t(before) * (rowBytes_ + 1);
            if (slot.raw.size() < lead + own) slot.raw.resize(lead + own);
            Rows(first - before, end, slot.raw.data());
        }
        return DeflateRaw(slot.raw.data() + lead, own, std::min(kWindow, lead), b == count_ - 1, slot);
    }

    // The last kWindow bytes of the stream before row `y` (the dictionary of a block that begins there).
    std::vector<uint8_t> StreamBefore(int y) const {
        const int before = std::min<int>(y, int((kWindow + rowBytes_) / (rowBytes_ + 1)));
        std::vector<uint8_t> bytes(size_t(before) * (rowBytes_ + 1));
        Rows(y - before, y, bytes.data());
        if (bytes.size() > kWindow) bytes.erase(bytes.begin(), bytes.end() - ptrdiff_t(kWindow));
        return bytes;
    }

    // `own` bytes of the stream at `data` deflated into slot.out after the `dictionary` bytes before
    // them; the last block ends the stream.
    static bool DeflateRaw(const uint8_t* data, size_t own, size_t dictionary, bool last, Slot& slot) {
        slot.adler = adler32(adler32(0, nullptr, 0), data, uInt(own));
        slot.length = own;

        z_stream& z = slot.z;
        if (!slot.started) {
            if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
            slot.started = true;
        } else if (deflateReset(&z) != Z_OK) {
            return false;
        }
        if (dictionary && deflateSetDictionary(&z, data - dictionary, uInt(dictionary)) != Z_OK) return false;
        const size_t bound = deflateBound(&z, uLong(own)) + 16;
        if (slot.out.size() < bound) slot.out.resize(bound);
        z.next_in = const_cast<Bytef*>(data);
        z.avail_in = uInt(own);
        z.next_out = slot.out.data();
        z.avail_out = uInt(slot.out.size());
        // The last block ends the stream; the others end on a byte boundary, ready to be joined.
        if (deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH) != (last ? Z_STREAM_END : Z_OK) || z.avail_in != 0)
            return false;
        slot.length = own;
        slot.out.resize(slot.out.size() - z.avail_out);  // (kept capacity: resized up again next time)
        g_deflated += own;
        return true;
    }

private:
    // Rows [first, end) with their filter bytes into `out`.
    void Rows(int first, int end, uint8_t* out) const {
        if (rows_) {
            for (int y = first; y < end; ++y, out += rowBytes_ + 1) {
                out[0] = 0;
                std::memcpy(out + 1, rows_ + size_t(y) * rowBytes_, rowBytes_);
            }
            CountPixelBytes(size_t(end - first) * (rowBytes_ + 1));
            return;
        }
        ImageStrips strips(*image_, mode_);
        for (int y = first; y < end; y += ImageStrips::kRows) {
            const int n = std::min(ImageStrips::kRows, end - y);
            const uint8_t* rows = alpha_ ? strips.RowsWithAlpha(y, n) : strips.Rows(y, n);
            for (int i = 0; i < n; ++i, out += rowBytes_ + 1) {
                out[0] = 0;
                std::memcpy(out + 1, rows + size_t(i) * rowBytes_, rowBytes_);
            }
        }
        CountPixelBytes(size_t(end - first) * (rowBytes_ + 1));
    }

    const Image* image_ = nullptr;
    const uint8_t* rows_ = nullptr;
    Mode mode_ = Mode::RGB;
    bool alpha_ = false;
    int height_;
    size_t rowBytes_;
    int rowsPerBlock_;
    int count_;
    int dictionaryBlock_ = -1;
    const std::vector<uint8_t>* dictionary_ = nullptr;
};

void Put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

// A chunk of `type` holding `head` then `data`.
bool WriteChunk(AtomicFileWriter& out, const char* type, const uint8_t* head, size_t headBytes, const uint8_t* data,
                size_t bytes) {
    uint8_t start[8];
    Put32(start, uint32_t(headBytes + bytes));
    std::memcpy(start + 4, type, 4);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    if (headBytes) crc = crc32(crc, head, uInt(headBytes));
    if (bytes) crc = crc32_z(crc, data, bytes);
    uint8_t sum[4];
    Put32(sum, uint32_t(crc));
    return out.Write(start, 8) && (!headBytes || out.Write(head, headBytes)) && (!bytes || out.Write(data, bytes)) &&
           out.Write(sum, 4);
}

// The deflated blocks as IDAT chunks, one a block, in their order: the zlib header (deflate, 32 KB
// window, default level) before the first, the checksum of them all after the last.
class DataChunks {
public:
    explicit DataChunks(AtomicFileWriter& out) : out_(out) {}
    // False (with `error` set) when the file could not be written. `out` of the last block takes
    // its checksum.
    bool Put(std::vector<uint8_t>& out, uLong adler, size_t length, bool last, std::string& error) {
        adler_ = blocks_++ == 0 ? adler : adler32_combine(adler_, adler, z_off_t(length));
        static const uint8_t header[2] = {0x78, 0x9C};
        if (last) {
            uint8_t sum[4];
            Put32(sum, uint32_t(adler_));
            out.insert(out.end(), sum, sum + 4);
        }
        return Written(WriteChunk(out_, "IDAT", header, blocks_ == 1 ? 2 : 0, out.data(), out.size()), error);
    }
    bool End(std::string& error) { return Written(WriteChunk(out_, "IEND", nullptr, 0, nullptr, 0), error); }

private:
    static bool Written(bool ok, std::string& error) {
        if (!ok) error = "the file could not be written";
        return ok;
    }
    AtomicFileWriter& out_;
    uLong adler_ = 0;
    int blocks_ = 0;
};

// Runs deflate(i) for i in [0, n) on the host's pool; false when one of them failed or found no memory.
template <typename Fn>
bool DeflateAll(int n, bool* good, const Fn& deflate) {
    workpool::Run(n, [&](int i) {
        good[i] = false;
        try {
            good[i] = deflate(i);
        } catch (const std::bad_alloc&) {
        }
    });
    return std::all_of(good, good + n, [](bool g) { return g; });
}

// The most blocks deflated at once: a few a thread.
int GroupOfBlocks() { return std::max(1, workpool::Threads()) * 3; }

// Blocks [first, count) of the image data as IDAT chunks (one a block), a few blocks a thread at a
// time, written in their order as each group is done: false with `error` set.
bool DeflateBlocks(const DataBlocks& blocks, int first, DataChunks& chunks, std::string& error) {
    const int group = std::min(GroupOfBlocks(), std::max(1, blocks.count() - first));
    std::unique_ptr<DataBlocks::Slot[]> slots(new DataBlocks::Slot[size_t(group)]);
    std::unique_ptr<bool[]> good(new bool[size_t(group)]);
    for (; first < blocks.count(); first += group) {
        const int n = std::min(group, blocks.count() - first);
        if (!DeflateAll(n, good.get(), [&](int i) { return blocks.Deflate(first + i, slots[i]); })) {
            error = "out of memory";
            return false;
        }
        for (int i = 0; i < n; ++i) {
            DataBlocks::Slot& slot = slots[i];
            if (!chunks.Put(slot.out, slot.adler, slot.length, first + i == blocks.count() - 1, error)) return false;
        }
    }
    return true;
}

// The chunks before the image data: the header and the resolution.
bool WriteHeader(const Image& image, Mode mode, bool alpha, AtomicFileWriter& out, std::string& error) {
    Context ctx{};
    WriteStruct ws;
    ws.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &ctx, OnError, OnWarning);
    if (ws.png) ws.info = png_create_info_struct(ws.png);
    if (!ws.info) {
        error = "out of memory";
        return false;
    }
    png_structp png = ws.png;
    png_infop info = ws.info;
    png_set_write_fn(png, &out, WriteHeaderBytes, FlushNothing);
    // The resolution in pixels a metre.
    auto perMetre = [](double dpi) { return png_uint_32(std::clamp(dpi / 0.0254 + 0.5, 1.0, 2147483647.0)); };
    const png_uint_32 xPerMetre = perMetre(image.hres), yPerMetre = perMetre(image.vres);
    const bool ok = Guarded(png, [&] {
        png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8,
                     mode == Mode::Grey ? (alpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY)
                                        : (alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB),
                     PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_pHYs(png, info, xPerMetre, yPerMetre, PNG_RESOLUTION_METER);
        png_write_info(png, info);
    });
    if (!ok) {
        const char* m = ctx.message;
        error = Contains(m, "memory") ? "out of memory" : out.failed() ? "the file could not be written" : m;
        return false;
    }
    return true;
}

}  // namespace

bool PngEncode(const Image& image, AtomicFileWriter& out, std::string& error) {
    const Mode mode = image.mode == Mode::Grey ? Mode::Grey : Mode::RGB;
    const bool alpha = image.alpha.size() == size_t(image.width) * size_t(image.height) && !image.alpha.empty();
    DataChunks chunks(out);
    return WriteHeader(image, mode, alpha, out, error) && DeflateBlocks(DataBlocks(image, mode, alpha), 0, chunks, error) &&
           chunks.End(error);
}

// ---- Rows written as they come -------------------------------------------------------------------

uint64_t PngBytesDeflated() { return g_deflated; }

PngRowWriter::PngRowWriter(const Image& shape, AtomicFileWriter& out, const std::string& path, size_t budget)
    : out_(out), path_(path), rowBytes_(shape.rowBytes()), height_(shape.height),
      rowsPerBlock_(DataBlocks::RowsPerBlock(rowBytes_)), budget_(budget) {
    shape_.width = shape.width;
    shape_.height = shape.height;
    shape_.mode = shape.mode;
    shape_.hres = shape.hres;
    shape_.vres = shape.vres;
}

PngRowWriter::~PngRowWriter() {
    if (rows_) VirtualFree(rows_, 0, MEM_RELEASE);
}

std::unique_ptr<PngRowWriter> PngRowWriter::Begin(const Image& shape, AtomicFileWriter& out, const std::string& path,
                                                  size_t budget) {
    if (shape.empty() || shape.mode == Mode::CMYK || !shape.alpha.empty()) return nullptr;
    std::unique_ptr<PngRowWriter> writer(new PngRowWriter(shape, out, path, budget));
    // The picture's size of memory, which the system gives pages as the rows fill it.
    const size_t bytes = writer->rowBytes_ * size_t(writer->height_);
    writer->rows_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (!writer->rows_) return nullptr;  // (the caller holds the picture in memory instead, or says it cannot)
    return writer;
}

bool PngRowWriter::Write(int y, int count, const uint8_t* src) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failed_) return false;
    if (!held_ && y != next_ && !HoldEveryRow()) return false;
    std::memcpy(rows_ + size_t(y) * rowBytes_, src, size_t(count) * rowBytes_);
    if (held_) return true;
    next_ += count;
    return size_t(next_ - spilled_) * rowBytes_ <= budget_ || Spill();
}

bool PngRowWriter::Read(int y, int count, uint8_t* dst) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failed_ || (y < spilled_ && !HoldEveryRow())) return false;
    std::memcpy(dst, rows_ + size_t(y) * rowBytes_, size_t(count) * rowBytes_);
    return true;
}

uint8_t* PngRowWriter::HoldRows() {
    std::lock_guard<std::mutex> lock(mutex_);
    return failed_ || !HoldEveryRow() ? nullptr : rows_;
}

std::string PngRowWriter::Error() const {
    return failed_ ? "cannot write " + path_ + ": " + (why_.empty() ? "out of memory" : why_) : "";
}

// The earliest blocks of rows that came in order deflated, a group at a time, and their memory
// given back, until the rows held are within the budget again (the last block stays: it ends the
// stream).
bool PngRowWriter::Spill() {
    DataBlocks blocks(rows_, rowBytes_, height_);
    blocks.DictionaryBefore(spilled_ / rowsPerBlock_, spilled_ ? &tail_ : nullptr);
    const int group = GroupOfBlocks();
    std::unique_ptr<DataBlocks::Slot[]> slots(new (std::nothrow) DataBlocks::Slot[size_t(group)]);
    std::unique_ptr<bool[]> good(new (std::nothrow) bool[size_t(group)]);
    if (!slots || !good) return !(failed_ = true);
    while (size_t(next_ - spilled_) * rowBytes_ > budget_) {
        const int first = spilled_ / rowsPerBlock_;
        const int n = std::min({group, next_ / rowsPerBlock_ - first, blocks.count() - 1 - first});
        if (n <= 0) break;
        if (!DeflateAll(n, good.get(), [&](int i) { return blocks.Deflate(first + i, slots[i]); }))
            return !(failed_ = true);
        try {
            for (int i = 0; i < n; ++i) deflated_.push_back({slots[i].out, slots[i].adler, slots[i].length});
            const int end = (first + n) * rowsPerBlock_;
            tail_ = blocks.StreamBefore(end);
            blocks.DictionaryBefore(first + n, &tail_);
            // The pages wholly within the rows deflated go back to the system.
            uint8_t* to = rows_ + (size_t(end) * rowBytes_ & ~size_t(4095));
            if (!givenBack_) givenBack_ = rows_;
            if (to > givenBack_) VirtualFree(givenBack_, size_t(to - givenBack_), MEM_DECOMMIT);
            givenBack_ = std::max(givenBack_, to);
            spilled_ = end;
        } catch (const std::bad_alloc&) {
            return !(failed_ = true);
        }
    }
    return true;
}

// Every row in memory from here on, in any order: the blocks deflated are inflated back.
bool PngRowWriter::HoldEveryRow() {
    if (held_) return true;
    held_ = true;
    if (!spilled_) return true;
    const size_t bytes = size_t(spilled_) * rowBytes_;
    if (!VirtualAlloc(rows_, bytes, MEM_COMMIT, PAGE_READWRITE)) return !(failed_ = true);
    givenBack_ = nullptr;
    // The blocks make one raw stream, each ended on a byte boundary: rows of a filter byte and the pixels.
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return !(failed_ = true);
    std::vector<uint8_t> raw;
    bool good = true;
    int y = 0;
    try {
        raw.resize(size_t(rowsPerBlock_) * (rowBytes_ + 1) + 1);
        for (const Deflated& d : deflated_) {
            z.next_in = const_cast<Bytef*>(d.bytes.data());
            z.avail_in = uInt(d.bytes.size());
            z.next_out = raw.data();
            z.avail_out = uInt(raw.size());
            const int r = inflate(&z, Z_SYNC_FLUSH);
            if ((r != Z_OK && r != Z_STREAM_END) || z.avail_in != 0 || raw.size() - z.avail_out != d.length ||
                d.length % (rowBytes_ + 1) != 0) {
                good = false;
                break;
            }
            for (size_t at = 0; at < d.length; at += rowBytes_ + 1, ++y)
                std::memcpy(rows_ + size_t(y) * rowBytes_, raw.data() + at + 1, rowBytes_);
            CountPixelBytes(2 * d.length);  // (inflated, then put in place)
        }
    } catch (const std::bad_alloc&) {
        good = false;
    }
    inflateEnd(&z);
    if (!good || y != spilled_) return !(failed_ = true);
    std::vector<Deflated>().swap(deflated_);
    std::vector<uint8_t>().swap(tail_);
    spilled_ = 0;
    return true;
}

bool PngRowWriter::Finish(std::string& error) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failed_ && !held_ && next_ != height_) why_ = "not every row was written";
    if (failed_ || !why_.empty()) {
        failed_ = true;
        error = Error();
        return false;
    }
    // The blocks deflated on the way (of a picture past the budget), then the rest from memory.
    DataBlocks blocks(rows_, rowBytes_, height_);
    blocks.DictionaryBefore(spilled_ / rowsPerBlock_, spilled_ ? &tail_ : nullptr);
    DataChunks chunks(out_);
    bool written = WriteHeader(shape_, shape_.mode, false, out_, error);
    for (size_t i = 0; written && i < deflated_.size(); ++i)
        written = chunks.Put(deflated_[i].bytes, deflated_[i].adler, deflated_[i].length, false, error);
    written = written && DeflateBlocks(blocks, spilled_ / rowsPerBlock_, chunks, error) && chunks.End(error);
    // A write that failed says why (a full disk, ...), with the file's name.
    if (!written && out_.failed()) error = out_.FailureText();
    return written;
}

}  // namespace fhost
