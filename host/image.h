// Images as the host program holds them: interleaved planes in the host's image modes, read from and
// written to PNG, BMP and PAM files.
#ifndef FHOST_IMAGE_H
#define FHOST_IMAGE_H

#include <cstdint>
#include <string>
#include <vector>

namespace fhost {

enum class Mode { Grey = 1, RGB = 3, CMYK = 4 };

int PlanesOf(Mode mode);
const char* ModeName(Mode mode);
bool ParseMode(const std::string& text, Mode& mode);

struct Image {
    int width = 0;
    int height = 0;
    Mode mode = Mode::RGB;
    double hres = 72.0;  // pixels per inch
    double vres = 72.0;
    std::vector<uint8_t> pixels;  // rows top to bottom, width * planes bytes a row

    int planes() const { return PlanesOf(mode); }
    size_t rowBytes() const { return size_t(width) * planes(); }
    uint8_t* row(int y) { return pixels.data() + size_t(y) * rowBytes(); }
    const uint8_t* row(int y) const { return pixels.data() + size_t(y) * rowBytes(); }
    bool empty() const { return width <= 0 || height <= 0; }
};

// Allocates a zeroed image; false when the size is out of the host's range (1..30000 a side).
bool MakeImage(int width, int height, Mode mode, Image& out, std::string* error = nullptr);

// Converts between modes. RGB to CMYK: C = 255 - R, M = 255 - G, Y = 255 - B, K = min(C, M, Y),
// then K is taken out of C, M and Y; back: R = 255 - min(255, C + K) and so on. Grey is
// (299 R + 587 G + 114 B + 500) / 1000 and goes to RGB as three equal values.
Image ConvertImage(const Image& in, Mode to);

// Reads PNG, BMP (and anything else stb_image reads) or PAM/PGM/PPM by content; `want` chooses the
// mode of the result (converted as above). PAM with TUPLTYPE CMYK holds CMYK directly.
bool LoadImageFile(const std::string& path, Mode want, Image& out, std::string& error);
// Loads a selection mask: one byte a pixel (grey, 255 selected).
bool LoadMaskFile(const std::string& path, Image& out, std::string& error);
// Writes by extension: .png, .bmp, .pam (any mode), .pgm/.ppm. CMYK goes to PNG/BMP through the
// conversion above. The file is written to a temporary name and renamed over the target.
bool SaveImageFile(const std::string& path, const Image& image, std::string& error);

// The built-in sample picture: gradients, colour patches, shapes and fine noise (deterministic).
Image GenerateSample(int width, int height, Mode mode);

}  // namespace fhost

#endif
