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

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>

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

class DataBlocks {
public:
    DataBlocks(const Image& image, Mode mode, bool alpha)
        : image_(image), mode_(mode), alpha_(alpha),
          rowBytes_(size_t(image.width) * (PlanesOf(mode) + (alpha ? 1 : 0))),
          rowsPerBlock_(int(std::max<size_t>(1, kBlockBytes / (rowBytes_ + 1)))),
          count_((image.height + rowsPerBlock_ - 1) / rowsPerBlock_) {}

    int count() const { return count_; }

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
    // when there was no memory.
    bool Deflate(int b, Slot& slot) const {
        const int first = b * rowsPerBlock_, end = std::min(image_.height, first + rowsPerBlock_);
        // The rows the dictionary comes from, then the block's own.
        const int before = b == 0 ? 0 : std::min<int>(first, int((kWindow + rowBytes_) / (rowBytes_ + 1)));
        const size_t rawBytes = size_t(end - first + before) * (rowBytes_ + 1);
        if (slot.raw.size() < rawBytes) slot.raw.resize(rawBytes);
        Rows(first - before, end, slot.raw.data());
        const size_t own = size_t(end - first) * (rowBytes_ + 1);
        return DeflateRaw(slot.raw.data() + rawBytes - own, own, std::min(kWindow, rawBytes - own), b == count_ - 1,
                          slot);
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
        return true;
    }

private:
    // Rows [first, end) with their filter bytes into `out`.
    void Rows(int first, int end, uint8_t* out) const {
        ImageStrips strips(image_, mode_);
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

    const Image& image_;
    Mode mode_;
    bool alpha_;
    size_t rowBytes_;
    int rowsPerBlock_;
    int count_;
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

// The image data as IDAT chunks (one a block) and the IEND chunk: false with `error` set.
bool WriteData(const Image& image, Mode mode, bool alpha, AtomicFileWriter& out, std::string& error) {
    const DataBlocks blocks(image, mode, alpha);
    // A few blocks a thread at a time, written in their order as each group is done.
    const int group = std::min(GroupOfBlocks(), blocks.count());
    std::unique_ptr<DataBlocks::Slot[]> slots(new DataBlocks::Slot[size_t(group)]);
    std::unique_ptr<bool[]> good(new bool[size_t(group)]);
    DataChunks chunks(out);
    for (int first = 0; first < blocks.count(); first += group) {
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
    return chunks.End(error);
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
    return WriteHeader(image, mode, alpha, out, error) && WriteData(image, mode, alpha, out, error);
}

// ---- Rows written as they come -------------------------------------------------------------------

PngRowWriter::PngRowWriter(const Image& shape, AtomicFileWriter& out, const std::string& path)
    : out_(out), path_(path), rowBytes_(shape.rowBytes()),
      rowsPerBlock_(int(std::max<size_t>(1, kBlockBytes / (rowBytes_ + 1)))),
      count_((shape.height + rowsPerBlock_ - 1) / rowsPerBlock_), group_(std::min(GroupOfBlocks(), count_)) {
    shape_.width = shape.width;
    shape_.height = shape.height;
    shape_.mode = shape.mode;
    shape_.hres = shape.hres;
    shape_.vres = shape.vres;
}

PngRowWriter::~PngRowWriter() = default;

std::unique_ptr<PngRowWriter> PngRowWriter::Begin(const Image& shape, AtomicFileWriter& out, const std::string& path) {
    if (shape.empty() || shape.mode == Mode::CMYK || !shape.alpha.empty()) return nullptr;
    return std::unique_ptr<PngRowWriter>(new PngRowWriter(shape, out, path));
}

struct PngRowWriter::Job {
    DataBlocks::Slot slot;  // its raw bytes: the dictionary, then the block's own rows
    size_t dictionary = 0;
};

bool PngRowWriter::Write(int y, int count, const uint8_t* src) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failed_) return false;
    if (!whole_.empty() || y != next_) {
        if (whole_.empty() && !TakeRowsIntoMemory()) return false;
        std::memcpy(whole_.data() + size_t(y) * rowBytes_, src, size_t(count) * rowBytes_);
        return true;
    }
    for (int i = 0; i < count; ++i, ++next_) {
        if (next_ % rowsPerBlock_ == 0 && !StartBlock()) return false;
        std::vector<uint8_t>& raw = jobs_[size_t(jobCount_ - 1)]->slot.raw;
        raw.push_back(0);  // the row's filter: none
        raw.insert(raw.end(), src + size_t(i) * rowBytes_, src + size_t(i + 1) * rowBytes_);
        if ((next_ + 1) % rowsPerBlock_ == 0 || next_ + 1 == shape_.height) {
            if (!EndBlock()) return false;
        }
    }
    return true;
}

bool PngRowWriter::Read(int y, int count, uint8_t* dst) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failed_ || (whole_.empty() && !TakeRowsIntoMemory())) return false;
    std::memcpy(dst, whole_.data() + size_t(y) * rowBytes_, size_t(count) * rowBytes_);
    return true;
}

uint8_t* PngRowWriter::HoldRows() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failed_ || (whole_.empty() && !TakeRowsIntoMemory())) return nullptr;
    return whole_.data();
}

std::string PngRowWriter::Error() const {
    return failed_ ? "cannot write " + path_ + ": " + (why_.empty() ? "out of memory" : why_) : "";
}

bool PngRowWriter::StartBlock() {
    try {
        if (jobCount_ == int(jobs_.size())) jobs_.push_back(std::make_unique<Job>());
        Job& job = *jobs_[size_t(jobCount_++)];
        job.slot.raw.assign(tail_.begin(), tail_.end());
        job.dictionary = tail_.size();
        job.slot.raw.reserve(tail_.size() + size_t(rowsPerBlock_) * (rowBytes_ + 1));
    } catch (const std::bad_alloc&) {
        return !(failed_ = true);
    }
    return true;
}

bool PngRowWriter::EndBlock() {
    const std::vector<uint8_t>& raw = jobs_[size_t(jobCount_ - 1)]->slot.raw;
    const size_t keep = std::min(kWindow, raw.size());
    tail_.assign(raw.end() - ptrdiff_t(keep), raw.end());
    const bool last = next_ + 1 == shape_.height;
    return (jobCount_ < group_ && !last) || DeflateJobs(last);
}

bool PngRowWriter::DeflateJobs(bool endsTheStream) {
    std::unique_ptr<bool[]> good(new (std::nothrow) bool[size_t(jobCount_)]);
    const int n = jobCount_;
    if (!good || !DeflateAll(n, good.get(), [&](int i) {
            Job& job = *jobs_[size_t(i)];
            return DataBlocks::DeflateRaw(job.slot.raw.data() + job.dictionary, job.slot.raw.size() - job.dictionary,
                                          job.dictionary, endsTheStream && i == n - 1, job.slot);
        }))
        return !(failed_ = true);
    try {
        for (int i = 0; i < n; ++i) {
            const DataBlocks::Slot& slot = jobs_[size_t(i)]->slot;
            deflated_.push_back({slot.out, slot.adler, slot.length});
        }
    } catch (const std::bad_alloc&) {
        return !(failed_ = true);
    }
    jobCount_ = 0;
    return true;
}

bool PngRowWriter::TakeRowsIntoMemory() {
    // The rows so far come back from the blocks deflated (one raw stream, each block ended on a byte
    // boundary) and from those not yet deflated.
    std::vector<uint8_t> stream;
    try {
        whole_.assign(rowBytes_ * size_t(shape_.height), 0);
        z_stream z{};
        if (inflateInit2(&z, -15) != Z_OK) throw std::bad_alloc();
        std::vector<uint8_t> raw(size_t(rowsPerBlock_) * (rowBytes_ + 1) + 1);
        for (const Deflated& d : deflated_) {
            z.next_in = const_cast<Bytef*>(d.bytes.data());
            z.avail_in = uInt(d.bytes.size());
            z.next_out = raw.data();
            z.avail_out = uInt(raw.size());
            const int r = inflate(&z, Z_SYNC_FLUSH);
            if ((r != Z_OK && r != Z_STREAM_END) || z.avail_in != 0 || raw.size() - z.avail_out != d.length) {
                inflateEnd(&z);
                throw std::bad_alloc();
            }
            stream.insert(stream.end(), raw.begin(), raw.begin() + ptrdiff_t(d.length));
        }
        inflateEnd(&z);
        for (int i = 0; i < jobCount_; ++i) {
            const Job& job = *jobs_[size_t(i)];
            stream.insert(stream.end(), job.slot.raw.begin() + ptrdiff_t(job.dictionary), job.slot.raw.end());
        }
    } catch (const std::bad_alloc&) {
        whole_.clear();
        return !(failed_ = true);
    }
    for (int y = 0; y < next_; ++y)
        std::memcpy(whole_.data() + size_t(y) * rowBytes_, stream.data() + size_t(y) * (rowBytes_ + 1) + 1, rowBytes_);
    CountPixelBytes(stream.size() + size_t(next_) * rowBytes_);  // (inflated or taken from the blocks, then placed)
    deflated_.clear();
    jobs_.clear();
    jobCount_ = 0;
    return true;
}

bool PngRowWriter::Finish(std::string& error) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failed_ && whole_.empty() && next_ != shape_.height) why_ = "not every row was written";
    if (failed_ || !why_.empty()) {
        failed_ = true;
        error = Error();
        return false;
    }
    bool written;
    if (!whole_.empty()) {  // the rows are in memory: written as any image is
        shape_.pixels.swap(whole_);
        written = PngEncode(shape_, out_, error);
        shape_.pixels.swap(whole_);
    } else {
        written = WriteHeader(shape_, shape_.mode, false, out_, error);
        DataChunks chunks(out_);
        for (size_t i = 0; written && i < deflated_.size(); ++i)
            written = chunks.Put(deflated_[i].bytes, deflated_[i].adler, deflated_[i].length,
                                 i + 1 == deflated_.size(), error);
        written = written && chunks.End(error);
    }
    // A write that failed says why (a full disk, ...), with the file's name.
    if (!written && out_.failed()) error = out_.FailureText();
    return written;
}

}  // namespace fhost
