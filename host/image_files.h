// Image files: PNG, BMP, GIF, JPEG, TGA and Netpbm read; PNG, BMP and Netpbm written.
#ifndef FHOST_IMAGE_FILES_H
#define FHOST_IMAGE_FILES_H

#include "image.h"

#include <cstdint>
#include <memory>
#include <string>

namespace fhost {

class FileMapping;

// The pixels of a raw file (PAM, PGM, PPM) whose rows the image keeps as they stand, mapped from
// the file: what the image held when it was read, with no second copy in memory.
struct FilePixels {
    FilePixels();
    ~FilePixels();
    FilePixels(FilePixels&&) noexcept;
    FilePixels& operator=(FilePixels&&) noexcept;
    const uint8_t* data = nullptr;  // null: none (another kind of file, or converted while read)
    std::unique_ptr<FileMapping> mapping;
    void Release();
};

// Reads an image by its content in the file's own mode: grey or RGB, CMYK from a PAM file with
// TUPLTYPE CMYK (ink amounts).
// `pixels`, when given, receives the file's own pixels where the image keeps them as they stand.
bool LoadImageFileAsIs(const std::string& path, Image& out, std::string& error, FilePixels* pixels = nullptr);
// Reads an image and converts it to `want` (see ConvertPixels) while it is read.
bool LoadImageFile(const std::string& path, Mode want, Image& out, std::string& error, FilePixels* pixels = nullptr);
// Loads a selection mask: one byte a pixel (grey, 255 selected).
bool LoadMaskFile(const std::string& path, Image& out, std::string& error);

// Writes by extension: .png, .bmp, .pam (any mode), .pgm/.ppm. CMYK goes to PNG/BMP through the
// conversion to RGB. The file is written to a temporary name and renamed over the target.
bool SaveImageFile(const std::string& path, const Image& image, std::string& error);

}  // namespace fhost

#endif
