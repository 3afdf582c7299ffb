/*
 * Reads image files into Images and writes Images as PNG, BMP or Netpbm, with the format chosen by
 * the path's extension. Load maps the file, or reads it where mapping fails, and hands the bytes
 * to DecodeImage. It can also pass a raw Netpbm file's mapping on to a FilePixels, so that its
 * rows are used without another copy. Saving goes through an AtomicFileWriter that is committed
 * last. For Netpbm output, ImageStrips converts rows a strip at a time. BeginImageFileRows instead
 * sets up a RowStore, so a run's result goes straight into the output file.
 */
#include "image_files.h"

#include "codecs.h"
#include "files.h"
#include "image_decode.h"
#include "image_formats.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

namespace fhost {

// ---- ImageStrips -----------------------------------------------------------------------------------

const uint8_t* ImageStrips::Rows(int y, int count) {
    // Rows already in the wanted mode come straight from the image. Others are converted into a
    // strip sized for kRows rows, so count must not pass kRows, and the pointer holds only until
    // the next call.
    if (mode_ == image_.mode) return image_.row(y);
    strip_.resize(rowBytes() * kRows);
    ConvertPixels(image_.mode, image_.row(y), mode_, strip_.data(), size_t(image_.width) * count);
    CountPixelBytes(rowBytes() * size_t(count));
    return strip_.data();
}

const uint8_t* ImageStrips::RowsWithAlpha(int y, int count) {
    const uint8_t* rows = Rows(y, count);
    const int planes = PlanesOf(mode_);
    const size_t n = size_t(image_.width) * count;
    // Each pixel's planes are followed by its alpha byte, so an RGB pixel becomes R, G, B, A. The
    // image's alpha plane must cover these rows.
    interleaved_.resize(size_t(image_.width) * (planes + 1) * kRows);
    const uint8_t* alpha = image_.alpha.data() + size_t(image_.width) * y;
    uint8_t* out = interleaved_.data();
    for (size_t i = 0; i < n; ++i, out += planes + 1) {
        std::memcpy(out, rows + i * planes, size_t(planes));
        out[planes] = alpha[i];
    }
    CountPixelBytes(n * (planes + 1));
    return interleaved_.data();
}

namespace {

std::string Lower(std::string s) {
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Extension(const std::string& path) {
    size_t dot = path.find_last_of('.');
    size_t slash = path.find_last_of("/\\");
    // Returns the lower-cased text after the last dot, or empty when there is no dot or the dot
    // lies in a directory name. For example, "out/Pic.PNG" gives "png" and "my.dir/pic" gives "".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return Lower(path.substr(dot + 1));
}

// Reads an image: the file is mapped into memory (or, where it cannot be, read) and its bytes go to
// DecodeImage. A raw file whose rows the image keeps as they stand hands its mapping on (`keep`) as
// the image's pixels before any change: copied once into the image, or (mapOnly) not at all.
bool Load(const std::string& path, bool keepMode, Mode want, Image& out, std::string& error, FilePixels* keep,
          bool mapOnly = false, bool keepAlpha = true) {
    // Released first, so a failed load never leaves an earlier file's mapping in the caller's
    // hands.
    if (keep) keep->Release();
    auto reader = std::make_unique<FileReader>();
    FileReader& file = *reader;
    if (!file.Open(path, error)) return false;
    if (file.size() == 0) {
        error = path + ": empty file";
        return false;
    }
    auto mapping = std::make_unique<FileMapping>();
    std::vector<uint8_t> bytes;
    const uint8_t* data = nullptr;
    if (mapping->Map(file)) {
        data = mapping->data();
    } else {
        mapping.reset();
        try {
            // A file too large for one buffer is reported as lack of memory instead of being cut
            // short by the size_t cast.
            if (file.size() > uint64_t(SIZE_MAX / 2)) throw std::bad_alloc();
            bytes.resize(size_t(file.size()));
        } catch (const std::exception&) {
            error = path + ": not enough memory to read the file";
            return false;
        }
        if (!file.ReadAt(0, bytes.data(), bytes.size(), error)) return false;
        data = bytes.data();
    }
    ImageBuilder builder(keepMode, want, keepAlpha);
    RawRows raw;
    // Raw rows are asked for only when the caller keeps them and the bytes are a mapping, since
    // rows in the local vector are freed when Load returns. With mapOnly the builder takes just
    // the size, and the rows stay in the mapping.
    raw.leaveInPlace = keep && mapOnly;
    std::string why;
    if (!DecodeImage(data, size_t(file.size()), builder, why, keep && mapping ? &raw : nullptr)) {
        if (keep) keep->Release();
        error = path + ": " + why;
        return false;
    }
    // The mapping and the reader move into keep so that raw.rows stays valid after Load returns.
    // The offset is where the rows start in the file.
    if (keep && raw.rows) {
        keep->data = raw.rows;
        keep->offset = uint64_t(raw.rows - data);
        keep->mapping = std::move(mapping);
        keep->file = std::move(reader);
    }
    out = std::move(builder.image());
    return true;
}

// Whether the image has an alpha plane a file can be given.
bool HasAlphaPlane(const Image& image) {
    return !image.alpha.empty() && image.alpha.size() == size_t(image.width) * size_t(image.height);
}

bool NetpbmEncode(const std::string& ext, const Image& image, AtomicFileWriter& out) {
    // pgm forces Grey and ppm forces RGB. pam keeps the image's mode and is the only one given
    // alpha.
    const Mode mode = ext == "pgm" ? Mode::Grey : ext == "ppm" ? Mode::RGB : image.mode;
    const bool alpha = ext == "pam" && HasAlphaPlane(image);
    const std::string header = NetpbmHeaderText(ext, image.width, image.height, mode, alpha);
    out.Write(header.data(), header.size());
    // Pixels already in the file's layout go out in one write; otherwise the rows go a strip at a
    // time, converted or interleaved.
    if (mode == image.mode && !alpha) return out.Write(image.pixels.data(), image.pixels.size());
    ImageStrips strips(image, mode);
    const size_t rowBytes = size_t(image.width) * (PlanesOf(mode) + (alpha ? 1 : 0));
    for (int y = 0; y < image.height; y += ImageStrips::kRows) {
        const int n = std::min(ImageStrips::kRows, image.height - y);
        if (!out.Write(alpha ? strips.RowsWithAlpha(y, n) : strips.Rows(y, n), rowBytes * n)) return false;
    }
    return true;
}

}  // namespace

FilePixels::FilePixels() = default;
FilePixels::~FilePixels() = default;
FilePixels::FilePixels(FilePixels&&) noexcept = default;
FilePixels& FilePixels::operator=(FilePixels&&) noexcept = default;

void FilePixels::Release() {
    data = nullptr;
    offset = 0;
    mapping.reset();
    file.reset();
}

bool LoadImageFileAsIs(const std::string& path, Image& out, std::string& error, FilePixels* pixels, bool mapOnly) {
    return Load(path, true, Mode::RGB, out, error, pixels, mapOnly);
}

bool LoadImageFile(const std::string& path, Mode want, Image& out, std::string& error, FilePixels* pixels) {
    return Load(path, false, want, out, error, pixels);
}

bool LoadMaskFile(const std::string& path, Image& out, std::string& error, FilePixels* pixels) {
    // A mask is read as Grey without alpha. When the caller takes the pixels and the file's raw
    // rows are kept as they stand, the mask stays in the mapping with no copy.
    return Load(path, false, Mode::Grey, out, error, pixels, pixels != nullptr, false);
}

bool ReadImageFileSize(const std::string& path, int& width, int& height) {
    FileReader file;
    FileMapping mapping;
    std::string error;
    // Only a mapped file is tried. The decode always fails once the size is known (SizeOnly), so
    // its result is ignored and SizeFound tells whether a header within the limits was reached.
    if (!file.Open(path, error) || file.size() == 0 || !mapping.Map(file)) return false;
    ImageBuilder builder(true, Mode::RGB);
    builder.SizeOnly();
    DecodeImage(mapping.data(), size_t(file.size()), builder, error);
    return builder.SizeFound(width, height);
}

std::string ReadNote(const std::string& path, const Image& image) {
    if (image.fileSampleBits <= 8) return {};
    return path + " has " + std::to_string(image.fileSampleBits) + "-bit samples; they were reduced to 8 bits";
}

bool FileHoldsAlpha(const std::string& path) {
    const std::string ext = Extension(path);
    return ext == "png" || ext == "pam";
}

std::vector<std::string> WriteNotes(const std::string& path, const Image& image) {
    std::vector<std::string> notes;
    if (Extension(path) == "pgm" && image.mode != Mode::Grey)
        notes.push_back(path + " holds grey only; the " + (image.mode == Mode::RGB ? "RGB" : "CMYK") +
                        " result was made grey");
    if (!FileHoldsAlpha(path) && HasTransparency(image.alpha))
        notes.push_back(path + " cannot hold transparency; it was dropped");
    return notes;
}

// Gives the size the file will have for BMP and Netpbm, whose size follows from the picture alone,
// and 0 for any other extension. For example, a 10 x 10 RGB image saved as .ppm takes its header
// plus 300 bytes.
uint64_t ImageFileBytes(const std::string& path, const Image& image) {
    const std::string ext = Extension(path);
    if (ext == "bmp") return BmpFileBytes(image.width, image.height);
    if (ext != "pam" && ext != "pgm" && ext != "ppm") return 0;
    const Mode mode = ext == "pgm" ? Mode::Grey : ext == "ppm" ? Mode::RGB : image.mode;
    const bool alpha = ext == "pam" && HasAlphaPlane(image);
    return NetpbmHeaderText(ext, image.width, image.height, mode, alpha).size() +
           uint64_t(image.width) * uint64_t(image.height) * uint64_t(PlanesOf(mode) + (alpha ? 1 : 0));
}

bool WritableImageFile(const std::string& path, std::string& error) {
    const std::string ext = Extension(path);
    if (ext == "pam" || ext == "pgm" || ext == "ppm" || ext == "png" || ext == "bmp") return true;
    error = "cannot write '" + path + "': use .png, .bmp, .pam, .pgm or .ppm";
    return false;
}

bool SaveImageFile(const std::string& path, const Image& image, std::string& error) {
    if (!WritableImageFile(path, error)) return false;
    AtomicFileWriter out;
    return out.Open(path, error) && SaveImageFile(path, image, out, error);
}

bool SaveImageFile(const std::string& path, const Image& image, AtomicFileWriter& out, std::string& error) {
    // An image whose pixels do not fill height rows is refused before anything is written.
    if (image.empty() || image.pixels.size() != image.rowBytes() * image.height) {
        error = "nothing to write";
        return false;
    }
    if (!WritableImageFile(path, error)) return false;
    const std::string ext = Extension(path);
    if (ext == "pam" || ext == "pgm" || ext == "ppm") {
        NetpbmEncode(ext, image, out);
    } else if (!(ext == "png" ? PngEncode(image, out, error) : BmpEncode(image, out, error))) {
        // A write that failed says why (a full disk, ...), as Commit says it for the other kinds.
        error = out.failed() ? out.FailureText() : "cannot encode " + path + ": " + error;
        return false;
    }
    // NetpbmEncode's result is not checked above; a failed write of it is reported here.
    return out.Commit(error);
}

namespace {

// A raw file's rows at their place, written and read back through the file. Only a picture past
// `budget` bytes shows its rows in memory (Rows), as the file mapped into memory, so that the host
// does not hold it whole. A smaller one is held in the host's own memory where a run needs every
// row in memory, and written back through the file: the first write to each page of a file's
// mapping costs more than that (the file system readies each page to be written back, a call into
// it for every 4 KB; under load, with the filter's threads writing at once, twice the processor
// time of the whole run).
class RawFileRows : public RowStore {
public:
    RawFileRows(AtomicFileWriter& out, const std::string& path, uint64_t first, size_t rowBytes, int height,
                size_t budget)
        : out_(out), path_(path), first_(first), rowBytes_(rowBytes), height_(height), budget_(budget) {}
    // Read may run on several threads at once for different rows. A failed read-back is kept in an
    // atomic flag for Error, while write failures are recorded by the writer itself.
    bool Read(int y, int count, uint8_t* dst) override {
        if (out_.ReadAt(Offset(y), dst, rowBytes_ * size_t(count))) return true;
        readFailed_ = true;
        return false;
    }
    bool Write(int y, int count, const uint8_t* src) override {
        return out_.WriteAt(Offset(y), src, rowBytes_ * size_t(count));
    }
    std::string Error() const override {
        if (out_.failed()) return out_.FailureText();
        return readFailed_ ? "cannot write " + path_ + ": what was written could not be read back" : "";
    }

    uint8_t* Rows() override {
        // Rows within the budget give null, so they are held in the caller's memory and go through
        // Write; only a larger picture is mapped. For example, a 1000 x 1000 RGB ppm has 3,000,000
        // bytes of rows, far under kRowsInMemory.
        if (rowBytes_ * size_t(height_) <= budget_) return nullptr;
        if (!mapTried_) {
            mapTried_ = true;
            // Maps the file once, up to the end of the last row, and skips the header. A failed
            // map is not retried, and Rows stays null.
            uint8_t* file = out_.Map(Offset(height_));
            rows_ = file ? file + first_ : nullptr;
        }
        return rows_;
    }

private:
    uint64_t Offset(int y) const { return first_ + uint64_t(y) * rowBytes_; }
    AtomicFileWriter& out_;
    std::string path_;
    uint64_t first_;
    size_t rowBytes_;
    int height_;
    size_t budget_;
    std::atomic<bool> readFailed_{false};
    bool mapTried_ = false;
    uint8_t* rows_ = nullptr;
};

}  // namespace

std::unique_ptr<RowStore> BeginImageFileRows(const std::string& path, const Image& shape, AtomicFileWriter& out,
                                             bool readBack, size_t budget) {
    const std::string ext = Extension(path);
    // PNG rows go to PngRowWriter unless they are to be read back or the image has alpha; in those
    // cases there is no store.
    if (ext == "png") return readBack || !shape.alpha.empty() ? nullptr : PngRowWriter::Begin(shape, out, path, budget);
    // Netpbm rows are written as they stand only when the extension takes the image's mode (any
    // mode for pam, Grey for pgm, RGB for ppm) and there is no alpha. The header goes first, and
    // row 0 starts at its size.
    const bool same = ext == "pam" || (ext == "pgm" && shape.mode == Mode::Grey) || (ext == "ppm" && shape.mode == Mode::RGB);
    if (!same || shape.empty() || !shape.alpha.empty()) return nullptr;
    const std::string header = NetpbmHeaderText(ext, shape.width, shape.height, shape.mode);
    if (!out.Write(header.data(), header.size())) return nullptr;
    return std::make_unique<RawFileRows>(out, path, header.size(), shape.rowBytes(), shape.height, budget);
}

}  // namespace fhost
