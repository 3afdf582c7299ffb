#include "image.h"

#include "files.h"

#include "stb_image.h"
#include "stb_image_write.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace fhost {

int PlanesOf(Mode mode) {
    switch (mode) {
    case Mode::Grey: return 1;
    case Mode::RGB: return 3;
    case Mode::CMYK: return 4;
    }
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
    for (char c : text) t += char(std::tolower(static_cast<unsigned char>(c)));
    if (t == "grey" || t == "gray") mode = Mode::Grey;
    else if (t == "rgb") mode = Mode::RGB;
    else if (t == "cmyk") mode = Mode::CMYK;
    else return false;
    return true;
}

bool MakeImage(int width, int height, Mode mode, Image& out, std::string* error) {
    if (width < 1 || height < 1 || width > 30000 || height > 30000) {
        if (error) *error = "image size " + std::to_string(width) + " x " + std::to_string(height) +
                            " is outside 1..30000 pixels a side";
        return false;
    }
    out = Image();
    out.width = width;
    out.height = height;
    out.mode = mode;
    out.pixels.assign(size_t(width) * height * PlanesOf(mode), 0);
    return true;
}

namespace {

inline uint8_t GreyOf(int r, int g, int b) { return uint8_t((299 * r + 587 * g + 114 * b + 500) / 1000); }

void PixelToRGB(Mode m, const uint8_t* p, uint8_t rgb[3]) {
    switch (m) {
    case Mode::Grey: rgb[0] = rgb[1] = rgb[2] = p[0]; break;
    case Mode::RGB: rgb[0] = p[0]; rgb[1] = p[1]; rgb[2] = p[2]; break;
    case Mode::CMYK:
        for (int i = 0; i < 3; ++i) rgb[i] = uint8_t(255 - std::min(255, p[i] + p[3]));
        break;
    }
}

void RGBToPixel(Mode m, const uint8_t rgb[3], uint8_t* p) {
    switch (m) {
    case Mode::Grey: p[0] = GreyOf(rgb[0], rgb[1], rgb[2]); break;
    case Mode::RGB: p[0] = rgb[0]; p[1] = rgb[1]; p[2] = rgb[2]; break;
    case Mode::CMYK: {
        int c = 255 - rgb[0], mm = 255 - rgb[1], y = 255 - rgb[2];
        int k = std::min(c, std::min(mm, y));
        p[0] = uint8_t(c - k); p[1] = uint8_t(mm - k); p[2] = uint8_t(y - k); p[3] = uint8_t(k);
        break;
    }
    }
}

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

// ---- Netpbm (PAM P7, PGM P5, PPM P6), 8-bit only ----
bool ParseNetpbm(const std::vector<uint8_t>& buf, Image& out, std::string& error) {
    if (buf.size() < 3 || buf[0] != 'P') return false;
    char kind = char(buf[1]);
    size_t pos = 2;
    auto skipSpace = [&] {
        while (pos < buf.size()) {
            if (buf[pos] == '#') {
                while (pos < buf.size() && buf[pos] != '\n') ++pos;
            } else if (std::isspace(buf[pos])) {
                ++pos;
            } else {
                break;
            }
        }
    };
    auto readToken = [&] {
        skipSpace();
        std::string t;
        while (pos < buf.size() && !std::isspace(buf[pos])) t += char(buf[pos++]);
        return t;
    };
    auto readInt = [&](long& v) {
        std::string t = readToken();
        if (t.empty() || t.size() > 9 || !std::all_of(t.begin(), t.end(), ::isdigit)) return false;
        v = std::stol(t);
        return true;
    };
    long w = 0, h = 0, depth = 0, maxval = 0;
    std::string tupl;
    if (kind == '5' || kind == '6') {
        if (!readInt(w) || !readInt(h) || !readInt(maxval)) { error = "damaged PGM/PPM header"; return true; }
        depth = kind == '5' ? 1 : 3;
        ++pos;  // one whitespace byte ends the header
    } else if (kind == '7') {
        for (;;) {
            std::string key = readToken();
            if (key.empty()) { error = "PAM header has no ENDHDR"; return true; }
            if (key == "ENDHDR") { while (pos < buf.size() && buf[pos] != '\n') ++pos; ++pos; break; }
            if (key == "WIDTH") { if (!readInt(w)) { error = "damaged PAM WIDTH"; return true; } }
            else if (key == "HEIGHT") { if (!readInt(h)) { error = "damaged PAM HEIGHT"; return true; } }
            else if (key == "DEPTH") { if (!readInt(depth)) { error = "damaged PAM DEPTH"; return true; } }
            else if (key == "MAXVAL") { if (!readInt(maxval)) { error = "damaged PAM MAXVAL"; return true; } }
            else if (key == "TUPLTYPE") { tupl = readToken(); }
            else { error = "unknown PAM header field " + key; return true; }
        }
    } else {
        return false;
    }
    if (maxval != 255) { error = "only 8-bit Netpbm files are read (MAXVAL 255)"; return true; }
    Mode mode;
    if (depth == 1) mode = Mode::Grey;
    else if (depth == 3) mode = Mode::RGB;
    else if (depth == 4 && (tupl == "CMYK" || tupl.empty())) mode = Mode::CMYK;
    else { error = "unsupported PAM DEPTH/TUPLTYPE"; return true; }
    if (!MakeImage(int(w), int(h), mode, out, &error)) return true;
    if (pos > buf.size() || buf.size() - pos < out.pixels.size()) { error = "file is shorter than its pixels"; return true; }
    std::memcpy(out.pixels.data(), buf.data() + pos, out.pixels.size());
    return true;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& buf, std::string& error) {
    std::ifstream f(path, std::ios::binary);
    if (!f) { error = "cannot open " + path; return false; }
    f.seekg(0, std::ios::end);
    std::streamoff n = f.tellg();
    if (n < 0 || n > (std::streamoff(1) << 31)) { error = "cannot read " + path; return false; }
    f.seekg(0);
    buf.resize(size_t(n));
    if (n && !f.read(reinterpret_cast<char*>(buf.data()), n)) { error = "cannot read " + path; return false; }
    return true;
}

bool LoadAny(const std::string& path, Image& loaded, std::string& error) {
    std::vector<uint8_t> buf;
    if (!ReadWholeFile(path, buf, error)) return false;
    if (buf.empty()) { error = path + ": empty file"; return false; }
    std::string pnmError;
    if (ParseNetpbm(buf, loaded, pnmError)) {
        if (!pnmError.empty()) { error = path + ": " + pnmError; return false; }
        return true;
    }
    int w = 0, h = 0, n = 0;
    if (!stbi_info_from_memory(buf.data(), int(buf.size()), &w, &h, &n)) {
        error = path + ": not a readable image (" + (stbi_failure_reason() ? stbi_failure_reason() : "unknown format") + ")";
        return false;
    }
    if (w < 1 || h < 1 || w > 30000 || h > 30000) { error = path + ": image size out of range"; return false; }
    bool grey = n <= 2;
    unsigned char* px = stbi_load_from_memory(buf.data(), int(buf.size()), &w, &h, &n, grey ? 1 : 3);
    if (!px) { error = path + ": damaged image (" + (stbi_failure_reason() ? stbi_failure_reason() : "?") + ")"; return false; }
    if (!MakeImage(w, h, grey ? Mode::Grey : Mode::RGB, loaded, &error)) { stbi_image_free(px); return false; }
    std::memcpy(loaded.pixels.data(), px, loaded.pixels.size());
    stbi_image_free(px);
    // Resolution from a BMP header (pixels per metre) when present.
    if (buf.size() >= 54 && buf[0] == 'B' && buf[1] == 'M') {
        auto rd = [&](size_t o) { return int32_t(buf[o] | buf[o + 1] << 8 | buf[o + 2] << 16 | uint32_t(buf[o + 3]) << 24); };
        int32_t xppm = rd(38), yppm = rd(42);
        if (xppm > 0) loaded.hres = xppm * 0.0254;
        if (yppm > 0) loaded.vres = yppm * 0.0254;
    }
    // Resolution from a PNG pHYs chunk when present.
    if (buf.size() > 8 && buf[1] == 'P' && buf[2] == 'N' && buf[3] == 'G') {
        size_t pos = 8;
        while (pos + 12 <= buf.size()) {
            uint32_t len = uint32_t(buf[pos]) << 24 | buf[pos + 1] << 16 | buf[pos + 2] << 8 | buf[pos + 3];
            if (len > buf.size() - pos - 12) break;
            if (std::memcmp(&buf[pos + 4], "pHYs", 4) == 0 && len == 9 && buf[pos + 16] == 1) {
                const uint8_t* d = &buf[pos + 8];
                uint32_t x = uint32_t(d[0]) << 24 | d[1] << 16 | d[2] << 8 | d[3];
                uint32_t y = uint32_t(d[4]) << 24 | d[5] << 16 | d[6] << 8 | d[7];
                if (x) loaded.hres = x * 0.0254;
                if (y) loaded.vres = y * 0.0254;
            }
            if (std::memcmp(&buf[pos + 4], "IDAT", 4) == 0) break;
            pos += 12 + len;
        }
    }
    return true;
}

void AppendToVector(void* context, void* data, int size) {
    auto* v = static_cast<std::vector<uint8_t>*>(context);
    auto* p = static_cast<uint8_t*>(data);
    v->insert(v->end(), p, p + size);
}

}  // namespace

Image ConvertImage(const Image& in, Mode to) {
    if (in.mode == to) return in;
    Image out;
    MakeImage(in.width, in.height, to, out);
    out.hres = in.hres;
    out.vres = in.vres;
    const int pin = in.planes(), pout = out.planes();
    const size_t n = size_t(in.width) * in.height;
    for (size_t i = 0; i < n; ++i) {
        uint8_t rgb[3] = {0, 0, 0};
        PixelToRGB(in.mode, &in.pixels[i * pin], rgb);
        RGBToPixel(to, rgb, &out.pixels[i * pout]);
    }
    return out;
}

bool LoadImageFile(const std::string& path, Mode want, Image& out, std::string& error) {
    Image loaded;
    if (!LoadAny(path, loaded, error)) return false;
    out = ConvertImage(loaded, want);
    return true;
}

bool LoadMaskFile(const std::string& path, Image& out, std::string& error) {
    return LoadImageFile(path, Mode::Grey, out, error);
}

bool SaveImageFile(const std::string& path, const Image& image, std::string& error) {
    if (image.empty() || image.pixels.size() != image.rowBytes() * image.height) {
        error = "nothing to write";
        return false;
    }
    std::string ext = Extension(path);
    std::vector<uint8_t> bytes;
    if (ext == "pam" || ext == "pgm" || ext == "ppm") {
        Image img = image;
        std::ostringstream hdr;
        if (ext == "pgm") {
            img = ConvertImage(image, Mode::Grey);
            hdr << "P5\n" << img.width << " " << img.height << "\n255\n";
        } else if (ext == "ppm") {
            img = ConvertImage(image, Mode::RGB);
            hdr << "P6\n" << img.width << " " << img.height << "\n255\n";
        } else {
            const char* tupl = image.mode == Mode::Grey ? "GRAYSCALE" : image.mode == Mode::RGB ? "RGB" : "CMYK";
            hdr << "P7\nWIDTH " << img.width << "\nHEIGHT " << img.height << "\nDEPTH " << img.planes()
                << "\nMAXVAL 255\nTUPLTYPE " << tupl << "\nENDHDR\n";
        }
        std::string h = hdr.str();
        bytes.assign(h.begin(), h.end());
        bytes.insert(bytes.end(), img.pixels.begin(), img.pixels.end());
    } else if (ext == "png" || ext == "bmp") {
        Image img = image.mode == Mode::CMYK ? ConvertImage(image, Mode::RGB) : image;
        int ok = ext == "png"
                     ? stbi_write_png_to_func(AppendToVector, &bytes, img.width, img.height, img.planes(),
                                              img.pixels.data(), int(img.rowBytes()))
                     : stbi_write_bmp_to_func(AppendToVector, &bytes, img.width, img.height, img.planes(),
                                              img.pixels.data());
        if (!ok) { error = "cannot encode " + path; return false; }
    } else {
        error = "cannot write '" + path + "': use .png, .bmp, .pam, .pgm or .ppm";
        return false;
    }
    return WriteFileAtomically(path, bytes.data(), bytes.size(), error);
}

Image GenerateSample(int width, int height, Mode mode) {
    Image rgb;
    MakeImage(width, height, Mode::RGB, rgb);
    uint32_t seed = 12345;
    auto rnd = [&] { seed = seed * 1664525u + 1013904223u; return int(seed >> 24); };
    for (int y = 0; y < height; ++y) {
        uint8_t* row = rgb.row(y);
        for (int x = 0; x < width; ++x) {
            double fx = double(x) / width, fy = double(y) / height;
            int r, g, b;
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
    return ConvertImage(rgb, mode);
}

}  // namespace fhost
