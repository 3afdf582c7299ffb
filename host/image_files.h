// Image files: PNG, BMP, GIF, JPEG, TGA and Netpbm read; PNG, BMP and Netpbm written. The reading
// itself is done on the file's bytes by image_decode.h; here the file is opened and mapped.
#ifndef FHOST_IMAGE_FILES_H
#define FHOST_IMAGE_FILES_H

#include "image.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fhost {

class AtomicFileWriter;
class FileMapping;
class FileReader;

// The pixels of a raw file (PAM, PGM, PPM) whose rows the image keeps as they stand, mapped from
// the file: what the image held when it was read, with no second copy in memory. The file stays
// open (others may read it, not change it) until Release.
struct FilePixels {
    FilePixels();
    ~FilePixels();
    FilePixels(FilePixels&&) noexcept;
    FilePixels& operator=(FilePixels&&) noexcept;
    const uint8_t* data = nullptr;  // null: none (another kind of file, or converted while read)
    std::unique_ptr<FileReader> file;
    uint64_t offset = 0;  // where the pixels start in the file
    std::unique_ptr<FileMapping> mapping;
    void Release();
};

// Reads an image by its content in the file's own mode: grey or RGB, CMYK from a PAM file with
// TUPLTYPE CMYK or a CMYK JPEG (ink amounts). The file's alpha goes into the image's alpha plane.
// `pixels`, when given, receives the file's own pixels where the image keeps them as they stand.
// `mapOnly` (with `pixels`): such pixels are not copied into the image at all: `out` gets the size,
// mode and resolution and no pixels, which stay in `pixels` for the caller (see BeginImageFileRows);
// another kind of file is read as ever.
bool LoadImageFileAsIs(const std::string& path, Image& out, std::string& error, FilePixels* pixels = nullptr,
                       bool mapOnly = false);
// Reads an image and converts it to `want` (see ConvertPixels) while it is read.
bool LoadImageFile(const std::string& path, Mode want, Image& out, std::string& error, FilePixels* pixels = nullptr);
// Loads a selection mask: one byte a pixel (grey, 255 selected; a file's alpha is not read). With
// `pixels`, a file that holds such bytes as they stand (PGM, grey PAM) is only mapped: `out` gets no
// pixels, `pixels` has them.
bool LoadMaskFile(const std::string& path, Image& out, std::string& error, FilePixels* pixels = nullptr);

// The size of the picture in an image file, from its header alone (the reading stops there): false
// when the file cannot be opened or its header read (reading the file says why).
bool ReadImageFileSize(const std::string& path, int& width, int& height);

// Whether fhost writes files of this name's type (by extension); false with a message saying which.
bool WritableImageFile(const std::string& path, std::string& error);
// What a user is told about an image read from `path`: that its 16-bit samples were reduced to 8
// bits. Empty when there is nothing to tell.
std::string ReadNote(const std::string& path, const Image& image);
// Whether a file of this kind (by extension) keeps an image's alpha: PNG and PAM do.
bool FileHoldsAlpha(const std::string& path);
// What a user is told about writing `image` to `path`, a line each: that a PGM file holds grey
// only, so that a colour result was made grey; that the file cannot hold its transparency, which
// is dropped. None when nothing is lost.
std::vector<std::string> WriteNotes(const std::string& path, const Image& image);
// The bytes of the file that `image` makes at `path` (SaveImageFile, BeginImageFileRows), where they
// are known before it is written: a Netpbm file's header and samples, a BMP file's header and
// padded rows. 0 for PNG, whose size only its deflating tells.
uint64_t ImageFileBytes(const std::string& path, const Image& image);

// Writes by extension: .png, .bmp, .pam (any mode), .pgm/.ppm. CMYK goes to PNG/BMP through the
// conversion to RGB. The alpha plane goes into PNG (grey and alpha, RGBA) and PAM (GRAYSCALE_ALPHA,
// RGB_ALPHA, CMYK_ALPHA) files; the other kinds cannot hold it (see WriteNotes). The file is written to a temporary name and renamed over the target.
bool SaveImageFile(const std::string& path, const Image& image, std::string& error);
// The same into `out`, opened on `path` and not yet written to (say before a run, so that an output
// that cannot be written is found before the work), and committed.
bool SaveImageFile(const std::string& path, const Image& image, AtomicFileWriter& out, std::string& error);

// Begins `path` as the file SaveImageFile would write for an image of `shape`'s size and mode, to
// be written from rows as they come (see RowStore), where the file can take them so: a raw file that
// holds the pixels as the image does (.pam, .pgm for grey, .ppm for RGB), written row by row in any
// order; or PNG for a grey or RGB image (not when `readBack`: a run that reads its rows back keeps
// them in memory anyway). Nothing of the image's alpha. The store writes into `out` (opened on
// `path` and not yet written to); once every row is there, the caller Finishes the store and
// Commits `out`. Null when the file is written another way (the caller then saves the image with
// SaveImageFile). A picture of more than `budget` bytes is not held whole in memory by the store
// (a raw file shows its rows mapped from the file; a PNG deflates the earliest rows as they come).
std::unique_ptr<RowStore> BeginImageFileRows(const std::string& path, const Image& shape, AtomicFileWriter& out,
                                             bool readBack, size_t budget = kRowsInMemory);

}  // namespace fhost

#endif
