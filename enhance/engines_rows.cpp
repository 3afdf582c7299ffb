// Row-level forms of the routines every build carries and no step calls.
// They touch no host and no access layer.
#include <cstddef>

#include "engines.h"

// Only width times bytesPerPixel bytes change, so padding after the pixels stays as it is; a width
// of 0 changes nothing.
void InvertRow(uint8_t* row, uint32_t width, int bytesPerPixel) {
    const size_t bytes = static_cast<size_t>(width) * bytesPerPixel;
    for (size_t i = 0; i < bytes; ++i) row[i] = static_cast<uint8_t>(255 - row[i]);
}

#if defined(ENHANCE_HAS_CMYK_TABLE_ROUTINES)
void CmykToRgbViaTable(const uint8_t* cmyk, const CmykRgbTable* table, uint8_t* rgb) {
    // With cmyk 16, 8 and 255, the index is 2 * 1089 + 1 * 33 + 31, which is 2242.
    const uint8_t* triple = table->grid[(cmyk[0] >> 3) * 33 * 33 + (cmyk[1] >> 3) * 33 + (cmyk[2] >> 3)];
    const uint32_t factor = table->factor[cmyk[3]];
    for (int k = 0; k < 3; ++k) {
        // A factor of 256 keeps the component as it is; a larger factor can pass 255 and is
        // clamped, so 200 with factor 384 gives 300 and then 255.
        const uint32_t v = (triple[k] * factor) >> 8;
        rgb[k] = static_cast<uint8_t>(v > 255 ? 255 : v);
    }
}

uint16_t CmykLuminanceViaTable(const uint8_t* cmyk, const CmykRgbTable* table) {
    uint8_t rgb[3];
    CmykToRgbViaTable(cmyk, table, rgb);
    // Multiplying by 257 maps the 8-bit range onto the full 16-bit range, so 255 becomes 65535.
    return static_cast<uint16_t>(RgbLayout::Luma(rgb) * 257);
}

// The bytes are put together lowest first, whatever the machine's byte order.
uint32_t LookupFourBytes(const uint8_t* table, uint32_t index) {
    const uint8_t* e = table + static_cast<size_t>(index) * 4;
    return static_cast<uint32_t>(e[0]) | static_cast<uint32_t>(e[1]) << 8 |
           static_cast<uint32_t>(e[2]) << 16 | static_cast<uint32_t>(e[3]) << 24;
}
#endif
