// A host with a real engine picture for the filter dialog tests (see dialog_driver.h).
#include "dialog_driver.h"

// Host row y becomes engine row h-1-y. With three planes, bytes are reversed within each pixel:
// host plane k goes to byte 2-k. Returns null if allocation fails.
GfxImage* EngineImageOf(const std::vector<uint8_t>& pixels, int w, int h, int planes) {
    GfxImage* image = ImageAlloc(planes == 1 ? IMAGE_GREY : IMAGE_RGB, w, h, 2835, 2835, STORAGE_WANT_STRIP, nullptr, nullptr);
    if (!image) return nullptr;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = ImagePixelAddress(image, 0, h - 1 - y);
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < planes; ++k)
                row[x * planes + (planes == 3 ? 2 - k : k)] = pixels[(size_t(y) * w + x) * planes + k];
    }
    return image;
}

// Each byte is (x*7 + y*3 + k*60) & 255; for example, pixel (2,1), plane 1 gives 14+3+60 = 77.
std::vector<uint8_t> Picture(int w, int h, int planes) {
    std::vector<uint8_t> p(size_t(w) * h * planes);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < planes; ++k) p[(size_t(y) * w + x) * planes + k] = uint8_t((x * 7 + y * 3 + k * 60) & 255);
    return p;
}
