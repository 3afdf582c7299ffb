// What the host reads from the first bytes of an image file, on byte buffers and without any
// Windows header: the kind of file, and Netpbm headers.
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
    bool alpha = false;       // PAM's ..._ALPHA tuple types: an alpha sample after each pixel's
    int maxval = 255;         // 1..65535: a byte a sample up to 255, else two (the most significant first)
    uint64_t dataOffset = 0;  // where the pixels start
};

enum class HeaderResult { NotThisKind, Ok, Damaged };

// PAM (P7: GRAYSCALE, BLACKANDWHITE, RGB or CMYK tuples, each also with alpha), PGM (P5) and PPM (P6), any MAXVAL
// (the raw kinds, whose pixels the host can use as they stand when MAXVAL is 255; plain and bitmap
// Netpbm files are read by NetpbmDecode). `data` holds at least the header (the first bytes of the
// file). Damaged: `error` says why.
HeaderResult ParseNetpbmHeader(const uint8_t* data, size_t size, NetpbmHeader& header, std::string& error);

// The header the host writes: "pam" (any mode, with alpha or not), "pgm" (grey) or "ppm" (RGB).
std::string NetpbmHeaderText(const std::string& kind, int width, int height, Mode mode, bool alpha = false);

}  // namespace fhost

#endif
