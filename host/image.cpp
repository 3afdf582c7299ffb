/*
 * Helpers for the host's images: the three modes and their plane counts, size checks, allocating a
 * zeroed image, converting pixels between grey, RGB and CMYK, collapsing an RGB image whose pixels
 * are all grey to one plane, the inverted form of CMYK, and a fixed sample picture. Conversions go
 * through RGB where there is no direct formula: CMYK to grey computes RGB first, and grey to CMYK
 * treats the grey value as an RGB triple. A process-wide atomic counter adds up pixel bytes
 * reported by callers.
 */
#include "image.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <exception>
#include <limits>
#include <new>
#include <vector>

namespace fhost {

namespace {
// Atomic, so that counts reported from several threads add up without a lock.
std::atomic<uint64_t> g_pixelBytes{0};
}  // namespace

void CountPixelBytes(uint64_t bytes) { g_pixelBytes += bytes; }
uint64_t PixelBytesCounted() { return g_pixelBytes; }

int PlanesOf(Mode mode) {
    switch (mode) {
    case Mode::Grey: return 1;
    case Mode::RGB: return 3;
    case Mode::CMYK: return 4;
    }
    // Reached only for a value outside the three enumerators; such a value is treated as three
    // planes.
    return 3;
}

const char* ModeName(Mode mode) {
    switch (mode) {
    case Mode::Grey: return "grey";
    case Mode::RGB: return "rgb";
    case Mode::CMYK: return "cmyk";
    }
    return "?";
}

bool ParseMode(const std::string& text, Mode& mode) {
    std::string t;
    // Goes through unsigned char because std::tolower on a negative char is undefined; so "Grey",
    // "GRAY" and "gray" all match. On false, `mode` is left as it was.
    for (char c : text) t += char(std::tolower(static_cast<unsigned char>(c)));
    if (t == "grey" || t == "gray") mode = Mode::Grey;
    else if (t == "rgb") mode = Mode::RGB;
    else if (t == "cmyk") mode = Mode::CMYK;
    else return false;
    return true;
}

bool ImageSizeInRange(long width, long height) {
    return width >= 1 && height >= 1 && width <= kMaxImageSide && height <= kMaxImageSide;
}

bool CheckFileImageSize(int64_t width, int64_t height, std::string& error) {
    const std::string size = "image size out of range: " + std::to_string(width) + " x " + std::to_string(height);
    if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide) {
        error = size + " is outside 1..30000 pixels a side";
        return false;
    }
    // The product is taken in 64 bits, so a picture within the side limits can still be refused
    // here for its total pixel count.
    if (uint64_t(width) * uint64_t(height) > kMaxFilePixels) {
        error = size + " pixels is more than the host's limit of 268435456 pixels (268 megapixels)";
        return false;
    }
    return true;
}

bool HasTransparency(const std::vector<uint8_t>& alpha) {
    return std::any_of(alpha.begin(), alpha.end(), [](uint8_t a) { return a != 255; });
}

bool MakeImage(int width, int height, Mode mode, Image& out, std::string* error) {
    if (!ImageSizeInRange(width, height)) {
        if (error) *error = "image size " + std::to_string(width) + " x " + std::to_string(height) +
                            " is outside 1..30000 pixels a side";
        return false;
    }
    // Computed in 64 bits: 30000 x 30000 x 4 planes is 3,600,000,000 bytes, past a 32-bit size_t.
    // Sizes over half of size_t are turned into bad_alloc so that they get the same "not enough
    // memory" words. Because `out` is reset first, a failed allocation leaves it empty, while a
    // size refused above leaves it untouched.
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * uint64_t(PlanesOf(mode));
    out = Image();
    try {
        if (bytes > std::numeric_limits<size_t>::max() / 2) throw std::bad_alloc();
        out.pixels.assign(size_t(bytes), 0);
    } catch (const std::exception&) {
        if (error) *error = "not enough memory for a " + std::to_string(width) + " x " + std::to_string(height) + " " +
                            ModeName(mode) + " image";
        return false;
    }
    out.width = width;
    out.height = height;
    out.mode = mode;
    return true;
}

namespace {

// Weights add to 1000 and +500 rounds to nearest: (255, 0, 0) gives (76245 + 500) / 1000 = 76;
// three equal values v give back exactly v.
inline uint8_t GreyOf(int r, int g, int b) { return uint8_t((299 * r + 587 * g + 114 * b + 500) / 1000); }

// Black is the smallest of the three inks, taken out of each: rgb (255, 128, 0) gives (0, 127,
// 255, 0), and (100, 100, 100) gives (0, 0, 0, 155).
inline void RgbToCmyk(const uint8_t* rgb, uint8_t* p) {
    const int c = 255 - rgb[0], m = 255 - rgb[1], y = 255 - rgb[2];
    const int k = std::min(c, std::min(m, y));
    p[0] = uint8_t(c - k);
    p[1] = uint8_t(m - k);
    p[2] = uint8_t(y - k);
    p[3] = uint8_t(k);
}

// The sum can reach 510 in int, so it is capped at 255 before subtracting; for output of RgbToCmyk
// this gives back the original RGB exactly.
inline void CmykToRgb(const uint8_t* p, uint8_t* rgb) {
    for (int i = 0; i < 3; ++i) rgb[i] = uint8_t(255 - std::min(255, p[i] + p[3]));
}

}  // namespace

// `count` is pixels, not bytes. Same modes with src equal to dst do nothing.
void ConvertPixels(Mode from, const uint8_t* src, Mode to, uint8_t* dst, size_t count) {
    if (from == to) {
        if (src != dst) std::copy(src, src + count * PlanesOf(from), dst);
        return;
    }
    // One loop per pair, so that the compiler sees a plain loop for each.
    switch (from) {
    case Mode::Grey:
        if (to == Mode::RGB) {
            for (size_t i = 0; i < count; ++i) dst[3 * i] = dst[3 * i + 1] = dst[3 * i + 2] = src[i];
        } else {
            for (size_t i = 0; i < count; ++i) {
                const uint8_t rgb[3] = {src[i], src[i], src[i]};
                RgbToCmyk(rgb, dst + 4 * i);
            }
        }
        break;
    case Mode::RGB:
        if (to == Mode::Grey) {
            for (size_t i = 0; i < count; ++i) dst[i] = GreyOf(src[3 * i], src[3 * i + 1], src[3 * i + 2]);
        } else {
            for (size_t i = 0; i < count; ++i) RgbToCmyk(src + 3 * i, dst + 4 * i);
        }
        break;
    case Mode::CMYK:
        if (to == Mode::RGB) {
            for (size_t i = 0; i < count; ++i) CmykToRgb(src + 4 * i, dst + 3 * i);
        } else {
            for (size_t i = 0; i < count; ++i) {
                uint8_t rgb[3];
                CmykToRgb(src + 4 * i, rgb);
                dst[i] = GreyOf(rgb[0], rgb[1], rgb[2]);
            }
        }
        break;
    }
}

Image ConvertImage(const Image& in, Mode to) {
    if (in.mode == to) return in;
    Image out;
    // Callers tell a failed conversion by its empty pixels; alpha and resolution do not depend on
    // the mode and are carried over as they are.
    if (!MakeImage(in.width, in.height, to, out)) return Image();  // empty: out of memory
    out.hres = in.hres;
    out.vres = in.vres;
    out.alpha = in.alpha;
    out.fileSampleBits = in.fileSampleBits;
    ConvertPixels(in.mode, in.pixels.data(), to, out.pixels.data(), size_t(in.width) * in.height);
    return out;
}

bool HoldsOnlyGrey(const Image& rgb) {
    // Only RGB qualifies; an image already grey or CMYK answers false.
    return rgb.mode == Mode::RGB && HoldsOnlyGrey(rgb.pixels.data(), size_t(rgb.width) * rgb.height);
}

bool HoldsOnlyGrey(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i, p += 3)
        if (p[0] != p[1] || p[1] != p[2]) return false;
    return true;
}

void CollapseToGrey(Image& rgb) {
    if (rgb.mode != Mode::RGB) return;
    const size_t n = size_t(rgb.width) * rgb.height;
    uint8_t* p = rgb.pixels.data();
    // Grey of three equal values is that value; the write position never passes the read position.
    for (size_t i = 0; i < n; ++i) p[i] = GreyOf(p[3 * i], p[3 * i + 1], p[3 * i + 2]);
    rgb.pixels.resize(n);
    // Asks the vector to give back the two-thirds of its memory no longer used.
    rgb.pixels.shrink_to_fit();
    rgb.mode = Mode::Grey;
}

void InvertBytes(uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) bytes[i] = uint8_t(~bytes[i]);
}

void ToInterfaceForm(Image& image) {
    // Only CMYK is changed; inverting twice restores the bytes, so the same call converts back.
    if (image.mode == Mode::CMYK) InvertBytes(image.pixels.data(), image.pixels.size());
}

Image GenerateSample(int width, int height, Mode mode) {
    Image rgb;
    MakeImage(width, height, Mode::RGB, rgb);
    // A fixed seed makes every call with the same size draw the same noise; seed >> 24 is 0..255,
    // so rnd() % 17 - 8 lies in -8..8.
    uint32_t seed = 12345;
    auto rnd = [&] { seed = seed * 1664525u + 1013904223u; return int(seed >> 24); };
    for (int y = 0; y < height; ++y) {
        uint8_t* row = rgb.row(y);
        for (int x = 0; x < width; ++x) {
            double fx = double(x) / width, fy = double(y) / height;
            int r, g, b;
            // Three bands by height: ramp in the top quarter (40 up to 209 across), hue sweep in
            // the second, shapes in the lower half. h stays below 6, so seg is 0..5.
            if (fy < 0.25) {  // a grey ramp, a little dull: room for levels to stretch
                r = g = b = 40 + int(170 * fx);
            } else if (fy < 0.5) {  // hue sweep at moderate saturation
                double h = fx * 6.0;
                int seg = int(h) % 6;
                double f = h - std::floor(h);
                double v = 200, lo = 80, up = lo + (v - lo) * f, down = v - (v - lo) * f;
                double rr[6] = {v, down, lo, lo, up, v}, gg[6] = {up, v, v, down, lo, lo}, bb[6] = {lo, lo, up, v, v, down};
                r = int(rr[seg]); g = int(gg[seg]); b = int(bb[seg]);
            } else {  // soft shapes on a tinted background, with noise
                double cx = fx - 0.3, cy = fy - 0.75, cx2 = fx - 0.72, cy2 = fy - 0.72;
                bool disc = cx * cx + cy * cy < 0.02;
                bool square = std::fabs(cx2) < 0.12 && std::fabs(cy2) < 0.12;
                r = disc ? 190 : square ? 60 : 90 + int(60 * fx);
                g = disc ? 120 : square ? 130 : 100 + int(40 * fy);
                b = disc ? 70 : square ? 170 : 110;
                int n = (rnd() % 17) - 8;
                r += n; g += n; b += n;
            }
            row[3 * x] = uint8_t(std::clamp(r, 0, 255));
            row[3 * x + 1] = uint8_t(std::clamp(g, 0, 255));
            row[3 * x + 2] = uint8_t(std::clamp(b, 0, 255));
        }
    }
    if (mode == Mode::RGB) return rgb;
    // A failed allocation in the conversion gives an empty image.
    return ConvertImage(rgb, mode);
}

}  // namespace fhost

