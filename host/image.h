// Images as the host program holds them: interleaved planes in the host's image modes, with the
// conversions between modes. Reading and writing files is in image_files.h.
#ifndef FHOST_IMAGE_H
#define FHOST_IMAGE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fhost {

enum class Mode { Grey = 1, RGB = 3, CMYK = 4 };

int PlanesOf(Mode mode);
const char* ModeName(Mode mode);
bool ParseMode(const std::string& text, Mode& mode);

// An image as files hold it: CMYK pixels are ink amounts (0 = no ink, 255 = full ink), in the order
// cyan, magenta, yellow, black. The filter interface hands CMYK inverted (see ToInterfaceForm).
struct Image {
    int width = 0;
    int height = 0;
    Mode mode = Mode::RGB;
    double hres = 72.0;  // pixels per inch
    double vres = 72.0;
    std::vector<uint8_t> pixels;  // rows top to bottom, width * planes bytes a row
    // The picture's transparency as its file held it, one byte a pixel (0 clear .. 255 opaque), rows
    // top to bottom; empty when the file had none. A paint program keeps it as a layer's: it goes
    // to the output file beside the pixels and is never handed to a filter.
    std::vector<uint8_t> alpha;
    // Bits a sample in the file the image was read from (16: reduced to 8 when read).
    int fileSampleBits = 8;

    int planes() const { return PlanesOf(mode); }
    size_t rowBytes() const { return size_t(width) * planes(); }
    uint8_t* row(int y) { return pixels.data() + size_t(y) * rowBytes(); }
    const uint8_t* row(int y) const { return pixels.data() + size_t(y) * rowBytes(); }
    bool empty() const { return width <= 0 || height <= 0; }
};

// An image's shape and the rows of its pixels, wherever they are kept (an Image's own vector, or a
// file mapped into memory): what a reader of the pixels needs, without a copy of them.
struct ImageView {
    int width = 0;
    int height = 0;
    Mode mode = Mode::RGB;
    double hres = 72.0;
    double vres = 72.0;
    const uint8_t* pixels = nullptr;  // rows top to bottom, width * planes bytes a row

    ImageView() = default;
    ImageView(const Image& image)  // NOLINT: an image is a view of itself
        : width(image.width), height(image.height), mode(image.mode), hres(image.hres), vres(image.vres),
          pixels(image.pixels.data()) {}
    ImageView(const Image& shape, const uint8_t* rows) : ImageView(shape) { pixels = rows; }

    int planes() const { return PlanesOf(mode); }
    size_t rowBytes() const { return size_t(width) * planes(); }
    const uint8_t* row(int y) const { return pixels + size_t(y) * rowBytes(); }
};

// Rows of an image kept outside memory (say a file being written): rows of the image's row size in
// its mode, by row number, written in any order. Read gives back rows Write wrote. Calls on different
// rows may come from several threads at once.
class RowStore {
public:
    virtual ~RowStore() = default;
    virtual bool Read(int y, int count, uint8_t* dst) = 0;
    virtual bool Write(int y, int count, const uint8_t* src) = 0;
    virtual std::string Error() const = 0;  // what went wrong, once Read or Write failed; else empty
    // All the rows in memory, to be read and changed in place, where the store can show them so
    // (a file mapped into memory); else null. What Read and Write see is the same.
    virtual uint8_t* Rows() { return nullptr; }
    // Every row in memory from here on, read and changed in place, for a result that does not come
    // in whole rows: Rows(), or where the store keeps its rows in memory once they come out of order
    // anyway (a PNG written from memory), those. Null where it cannot.
    virtual uint8_t* HoldRows() { return Rows(); }
    // Once every row was written: what the store still has to do (say write a file's last parts);
    // false with `error` set when that fails.
    virtual bool Finish(std::string& error) {
        error.clear();
        return true;
    }
};

// Bytes of pixels the host copied since the process began, wherever it copied them: a run's copies
// (RunResult::bytesMoved), the input's pixels taken out of the file's mapping, an output file's
// own copies of its rows (a PNG's rows taken back into memory, the encoders' rows). A figure a
// pixel that grows with the picture's size is a cost that grows faster than the picture (the tests
// count it; FHOST_TIMING tells it). Any thread may count.
void CountPixelBytes(uint64_t bytes);
uint64_t PixelBytesCounted();

// The most bytes of a run's result the output files hold in the host's memory (see
// BeginImageFileRows): past it they keep the rows elsewhere (mapped from the file, or deflated).
constexpr size_t kRowsInMemory = size_t(256) << 20;

// Runs fn(first, end) over bands of the rows [0, rows) on a few threads of the host's own (one when
// the work is small or the machine has one core); returns when every band is done, with the number
// of bands (1: the rows were done on the calling thread alone; 0: there were none).
int ForRowBands(int rows, size_t bytesPerRow, const std::function<void(int first, int end)>& fn);

// The host's range of image sizes: 1..30000 pixels a side.
constexpr int kMaxImageSide = 30000;
bool ImageSizeInRange(long width, long height);
// The most pixels an image file read by the host may hold: 2^28 (268 megapixels, 16384 x 16384),
// whatever its sides (a picture of that size takes 805 MB in RGB).
constexpr uint64_t kMaxFilePixels = uint64_t(1) << 28;
// Whether an image file of this size is read: sides in range and at most kMaxFilePixels pixels;
// `error` says which limit it passes, naming it and the size as the file claims it.
bool CheckFileImageSize(int64_t width, int64_t height, std::string& error);

// Allocates a zeroed image; false when the size is out of the host's range.
bool MakeImage(int width, int height, Mode mode, Image& out, std::string* error = nullptr);

// True when some pixel of the alpha plane is not opaque.
bool HasTransparency(const std::vector<uint8_t>& alpha);

// Converts `count` pixels of one mode into another. RGB to CMYK: C = 255 - R, M = 255 - G,
// Y = 255 - B, K = min(C, M, Y), then K is taken out of C, M and Y; back: R = 255 - min(255, C + K)
// and so on. Grey is (299 R + 587 G + 114 B + 500) / 1000 and goes to RGB as three equal values.
// `src` and `dst` must not overlap unless the modes are equal.
void ConvertPixels(Mode from, const uint8_t* src, Mode to, uint8_t* dst, size_t count);
Image ConvertImage(const Image& in, Mode to);  // the alpha plane goes along

// True when every pixel of an RGB image has three equal values (a grey picture stored as colour).
bool HoldsOnlyGrey(const Image& rgb);
bool HoldsOnlyGrey(const uint8_t* rgb, size_t count);  // `count` RGB pixels
// Turns such an image into a grey one in place.
void CollapseToGrey(Image& rgb);

// CMYK as the filter interface hands it: every byte inverted (255 = no ink). The same call turns the
// interface's form back into ink amounts. Other modes are left alone.
void ToInterfaceForm(Image& image);
inline void FromInterfaceForm(Image& image) { ToInterfaceForm(image); }
void InvertBytes(uint8_t* bytes, size_t count);

// The built-in sample picture: gradients, colour patches, shapes and fine noise (deterministic).
Image GenerateSample(int width, int height, Mode mode);

}  // namespace fhost

#endif
