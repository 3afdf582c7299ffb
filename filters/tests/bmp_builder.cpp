/*
 * Assembles a BMP file byte by byte from a BmpSpec: the 14-byte file header, either the 12-byte
 * core header or the longer header padded to headerSize, the palette, the gap bytes, filler up to
 * the pixel offset, then the stored rows. Every multi-byte field is written little-endian through
 * Put16 and Put32. The helpers make grey palettes and 8-bit brush specs whose rows are flipped to
 * bottom-up, and read or write whole files.
 */
#include "bmp_builder.h"

#include <stdio.h>

namespace {

// Low byte first, so the type 0x4D42 is written as 0x42 then 0x4D; Put32 writes the low half, then
// the high half.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v);
    Put16(out, v >> 16);
}

}  // namespace

std::vector<uint8_t> BuildBmp(const BmpSpec& s) {
    // A headerSize of 12 selects the core layout, with 16-bit width and height and 3-byte palette
    // entries; any other size writes the ten longer fields and then pads or cuts to headerSize.
    const bool core = s.headerSize == 12;
    const size_t entry = core ? 3 : 4;
    const size_t headerEnd = 14 + (core ? 12 : s.headerSize);
    const size_t paletteEnd = headerEnd + s.palette.size() * entry;
    // With a negative pixelOffset the pixels follow the palette and gap: a 40-byte header and 256
    // entries give 54 + 1024 = 1078. A given offset is written as it stands.
    const uint32_t offset = s.pixelOffset >= 0 ? uint32_t(s.pixelOffset) : uint32_t(paletteEnd + s.gap.size());
    std::vector<uint8_t> out;
    Put16(out, s.type);
    Put32(out, uint32_t(offset + s.rows.size()));
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, s.headerSize);
    if (core) {
        Put16(out, uint32_t(s.width));
        Put16(out, uint32_t(s.height));
        Put16(out, s.planes);
        Put16(out, s.bits);
    } else {
        Put32(out, uint32_t(s.width));
        Put32(out, uint32_t(s.height));
        Put16(out, s.planes);
        Put16(out, s.bits);
        Put32(out, s.compression);
        Put32(out, uint32_t(s.rows.size()));
        Put32(out, uint32_t(s.xPelsPerMeter));
        Put32(out, uint32_t(s.yPelsPerMeter));
        Put32(out, s.coloursUsed);
        Put32(out, s.coloursUsed);
        // Zero-fills up to 14 + headerSize; a headerSize under 40 cuts the fields just written
        // back to that length.
        out.resize(headerEnd, 0);  // a longer header's further fields
    }
    for (uint32_t c : s.palette) {
        out.push_back(uint8_t(c));
        out.push_back(uint8_t(c >> 8));
        out.push_back(uint8_t(c >> 16));
        if (!core) out.push_back(0);
    }
    out.insert(out.end(), s.gap.begin(), s.gap.end());
    // An offset past the palette and gap is filled with 0xEE bytes; an offset before their end
    // adds nothing, so the rows still follow the gap.
    if (out.size() < offset) out.resize(offset, 0xEE);
    out.insert(out.end(), s.rows.begin(), s.rows.end());
    return out;
}

std::vector<uint32_t> GreyPalette(int n) {
    std::vector<uint32_t> p;
    // i times 0x010101 puts i in each colour byte: 5 gives 0x050505.
    for (int i = 0; i < n; ++i) p.push_back(uint32_t(i) * 0x010101u);
    return p;
}

BmpSpec BrushSpec(int width, int height, const std::vector<uint8_t>& topDown) {
    BmpSpec s;
    s.width = width;
    s.height = height;
    s.bits = 8;
    s.palette = GreyPalette();
    // Rows are padded to 4 bytes: width 5 gives 8 bytes, and the padding stays 0.
    const int rowBytes = StoredRowBytes(width, 8);
    s.rows.assign(size_t(rowBytes) * height, 0);
    // Source row y goes to stored row height - 1 - y, so the top row is stored last.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            s.rows[size_t(height - 1 - y) * rowBytes + x] = topDown[size_t(y) * width + x];
    return s;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // True only if every byte was written and the close succeeded.
    return fclose(f) == 0 && ok;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::vector<uint8_t> out;
    FILE* f = fopen(path.c_str(), "rb");
    // A file that cannot be opened gives an empty vector, the same as an empty file.
    if (!f) return out;
    uint8_t buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
    fclose(f);
    return out;
}
