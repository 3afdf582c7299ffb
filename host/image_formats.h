// What the host reads from the first bytes of an image file, on byte buffers and without any
// Windows header: the kind of file, Netpbm headers, and the resolution PNG and BMP files carry.
#ifndef FHOST_IMAGE_FORMATS_H
#define FHOST_IMAGE_FORMATS_H

#include "image.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace fhost {

enum class FileKind { Other, Netpbm, Png, Bmp, Gif, Jpeg };

// By the file's signature.
FileKind DetectFileKind(const uint8_t* data, size_t size);

struct NetpbmHeader {
    int width = 0;
    int height = 0;
    Mode mode = Mode::RGB;
    uint64_t dataOffset = 0;  // where the pixels start
};

enum class HeaderResult { NotThisKind, Ok, Damaged };

// PAM (P7: GRAYSCALE, RGB or CMYK tuples), PGM (P5) and PPM (P6), 8 bits a sample. `data` holds at
// least the header (the first bytes of the file). Damaged: `error` says why.
HeaderResult ParseNetpbmHeader(const uint8_t* data, size_t size, NetpbmHeader& header, std::string& error);

// The header the host writes: "pam" (any mode), "pgm" (grey) or "ppm" (RGB).
std::string NetpbmHeaderText(const std::string& kind, int width, int height, Mode mode);

// False when a BMP file's header promises more pixel bytes than the file's `size` (uncompressed
// rows only; `data` holds the first bytes, at least the headers).
bool BmpPixelsFit(const uint8_t* data, size_t size);

// Pixels per inch from a BMP header; false when the file names none (PNG's decoder reads its own).
bool ReadFileResolution(const uint8_t* data, size_t size, double& hres, double& vres);

}  // namespace fhost

#endif
