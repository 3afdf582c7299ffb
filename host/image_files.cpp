#include "image_files.h"

#include "codecs.h"
#include "image_formats.h"
#include "files.h"
#include "workpool.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>
#include <memory>

namespace fhost {

// ---- ImageBuilder / ImageStrips -------------------------------------------------------------------

bool ImageBuilder::Begin(int width, int height, Mode fileMode, std::string& error) {
    fileMode_ = fileMode;
    if (!MakeImage(width, height, keepMode_ ? fileMode : want_, image_, &error)) return false;
    if (image_.mode != fileMode_) strip_.resize(size_t(width) * PlanesOf(fileMode_) * MaxRows());
    return true;
}

bool ImageBuilder::BeginWith(int width, int height, Mode fileMode, const uint8_t* pixels, std::string& error) {
    fileMode_ = fileMode;
    if (!ImageSizeInRange(width, height)) return MakeImage(width, height, fileMode, image_, &error);  // says why
    image_ = Image();
    try {
        image_.pixels.assign(pixels, pixels + size_t(width) * height * PlanesOf(fileMode));
    } catch (const std::exception&) {
        error = "not enough memory for a " + std::to_string(width) + " x " + std::to_string(height) + " " +
                ModeName(fileMode) + " image";
        return false;
    }
    image_.width = width;
    image_.height = height;
    image_.mode = fileMode;
    return true;
}

bool ImageBuilder::BeginWithout(int width, int height, Mode fileMode, std::string& error) {
    fileMode_ = fileMode;
    image_ = Image();
    if (!ImageSizeInRange(width, height)) return MakeImage(width, height, fileMode, image_, &error);  // says why
    image_.width = width;
    image_.height = height;
    image_.mode = fileMode;
    return true;
}

int ImageBuilder::MaxRows() const { return image_.mode == fileMode_ ? std::max(1, image_.height) : ImageStrips::kRows; }

uint8_t* ImageBuilder::Rows(int y, int /*count*/) {
    return image_.mode == fileMode_ ? image_.row(y) : strip_.data();
}

void ImageBuilder::Done(int y, int count) {
    if (image_.mode == fileMode_) return;
    ConvertPixels(fileMode_, strip_.data(), image_.mode, image_.row(y), size_t(image_.width) * count);
}

const uint8_t* ImageStrips::Rows(int y, int count) {
    if (mode_ == image_.mode) return image_.row(y);
    strip_.resize(rowBytes() * kRows);
    ConvertPixels(image_.mode, image_.row(y), mode_, strip_.data(), size_t(image_.width) * count);
    return strip_.data();
}

namespace {

std::string Lower(std::string s) {
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Extension(const std::string& path) {
    size_t dot = path.find_last_of('.');
    size_t slash = path.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return Lower(path.substr(dot + 1));
}

// The first bytes of a file hold every header the host parses itself.
constexpr size_t kPrefixBytes = 64 * 1024;

bool NetpbmDecode(FileReader& file, const NetpbmHeader& h, ImageBuilder& builder, std::string& error, FilePixels* keep,
                  bool mapOnly) {
    const size_t rowBytes = size_t(h.width) * PlanesOf(h.mode);
    if (file.size() < h.dataOffset || file.size() - h.dataOffset < uint64_t(rowBytes) * h.height) {
        error = "file is shorter than its pixels";
        return false;
    }
    // Rows the image keeps as they stand are copied once from the file mapped into memory; the
    // mapping is handed on as the image's pixels before any change.
    if (builder.Keeps(h.mode)) {
        auto mapping = std::make_unique<FileMapping>();
        if (mapping->Map(file)) {
            const uint8_t* pixels = mapping->data() + h.dataOffset;
            if (keep && mapOnly ? !builder.BeginWithout(h.width, h.height, h.mode, error)
                                : !builder.BeginWith(h.width, h.height, h.mode, pixels, error))
                return false;
            if (keep) {
                keep->mapping = std::move(mapping);
                keep->data = pixels;
                keep->offset = h.dataOffset;
            }
            return true;
        }
    }
    if (!builder.Begin(h.width, h.height, h.mode, error)) return false;
    for (int y = 0; y < h.height; y += builder.MaxRows()) {
        const int n = std::min(builder.MaxRows(), h.height - y);
        if (!file.ReadAt(h.dataOffset + uint64_t(rowBytes) * y, builder.Rows(y, n), rowBytes * n, error)) return false;
        builder.Done(y, n);
    }
    return true;
}

bool Load(const std::string& path, bool keepMode, Mode want, Image& out, std::string& error, FilePixels* keep,
          bool mapOnly = false) {
    if (keep) keep->Release();
    auto reader = std::make_unique<FileReader>();
    FileReader& file = *reader;
    if (!file.Open(path, error)) return false;
    if (file.size() == 0) {
        error = path + ": empty file";
        return false;
    }
    std::vector<uint8_t> prefix;
    if (!file.ReadPrefix(kPrefixBytes, prefix, error)) return false;
    ImageBuilder builder(keepMode, want);
    std::string why;
    bool ok = false;
    NetpbmHeader header;
    const FileKind kind = DetectFileKind(prefix.data(), prefix.size());
    switch (ParseNetpbmHeader(prefix.data(), prefix.size(), header, why)) {
    case HeaderResult::Ok:
        ok = NetpbmDecode(file, header, builder, why, keep, mapOnly);
        break;
    case HeaderResult::Damaged:
        break;
    case HeaderResult::NotThisKind:
        ok = kind == FileKind::Png ? PngDecode(file, builder, why) : StbDecode(file, builder, why);
        break;
    }
    if (!ok) {
        if (keep) keep->Release();
        error = path + ": " + why;
        return false;
    }
    if (keep && keep->data) keep->file = std::move(reader);
    out = std::move(builder.image());
    double h = 0, v = 0;
    if (ReadFileResolution(prefix.data(), prefix.size(), h, v)) {
        if (h > 0) out.hres = h;
        if (v > 0) out.vres = v;
    }
    return true;
}

bool NetpbmEncode(const std::string& ext, const Image& image, AtomicFileWriter& out) {
    const Mode mode = ext == "pgm" ? Mode::Grey : ext == "ppm" ? Mode::RGB : image.mode;
    const std::string header = NetpbmHeaderText(ext, image.width, image.height, mode);
    out.Write(header.data(), header.size());
    if (mode == image.mode) return out.Write(image.pixels.data(), image.pixels.size());
    ImageStrips strips(image, mode);
    for (int y = 0; y < image.height; y += ImageStrips::kRows) {
        const int n = std::min(ImageStrips::kRows, image.height - y);
        if (!out.Write(strips.Rows(y, n), strips.rowBytes() * n)) return false;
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
    return Load(path, false, Mode::Grey, out, error, pixels, pixels != nullptr);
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
    if (image.empty() || image.pixels.size() != image.rowBytes() * image.height) {
        error = "nothing to write";
        return false;
    }
    if (!WritableImageFile(path, error)) return false;
    const std::string ext = Extension(path);
    if (ext == "pam" || ext == "pgm" || ext == "ppm") {
        NetpbmEncode(ext, image, out);
    } else if (!(ext == "png" ? PngEncode(image, out, error) : BmpEncode(image, out, error))) {
        error = "cannot encode " + path + ": " + error;
        return false;
    }
    return out.Commit(error);
}

uint8_t* MapImageFileForWriting(const std::string& path, const Image& shape, const FilePixels& pixels,
                                AtomicFileWriter& out) {
    const std::string ext = Extension(path);
    const bool same = ext == "pam" || (ext == "pgm" && shape.mode == Mode::Grey) || (ext == "ppm" && shape.mode == Mode::RGB);
    if (!same || shape.empty() || !pixels.file) return nullptr;
    std::string ignored;
    const std::string header = NetpbmHeaderText(ext, shape.width, shape.height, shape.mode);
    if (!out.Write(header.data(), header.size())) return nullptr;
    // File to file through a small buffer: the system copies the bytes (and finds room for them on
    // the disk) without making the host touch a page of either file.
    const uint64_t size = uint64_t(shape.rowBytes()) * uint64_t(shape.height);
    std::vector<uint8_t> buffer(size_t(std::min<uint64_t>(size, 1u << 20)));
    for (uint64_t done = 0; done < size;) {
        const size_t n = size_t(std::min<uint64_t>(buffer.size(), size - done));
        if (!pixels.file->ReadAt(pixels.offset + done, buffer.data(), n, ignored) || !out.Write(buffer.data(), n))
            return nullptr;
        done += n;
    }
    uint8_t* file = out.Map(header.size() + size);
    if (!file) return nullptr;
    uint8_t* rows = file + header.size();
    // The filter writes the pixels a band at a time on the host's thread, where the first write
    // to each page of the mapping stops for the system to map it: the pages are mapped for
    // writing here, on a few threads, each rewriting a byte of every page with its own value.
    workpool::TouchPages(rows, size_t(size));
    return rows;
}

}  // namespace fhost
