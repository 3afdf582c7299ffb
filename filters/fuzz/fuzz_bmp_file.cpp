// Fuzz target for the brush and tile bitmap reader (built natively with libFuzzer, see
// CMakeLists.txt). Checks, beyond the sanitizers: a brush comes back whole or refused, its size in
// range and its pixels the padded rows of that size; a tile source's layout lies inside the bytes
// and decodes to rows of its size; what is written as a tile reads back as the same rows.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "filters/bmpfile.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bmp::Header header;
    const bool headed = bmp::ReadHeader(data, size, &header);

    bmp::Brush brush;
    const int brushResult = bmp::ReadBrush(data, size, &brush);
    Check(brushResult == 0 || brushResult == -1);
    if (brush.width) {
        Check(headed && header.bitCount == 8 && header.compression == 0);
        Check(brush.width >= 1 && brush.width <= bmp::kMaxSide && brush.height >= 1 && brush.height <= bmp::kMaxSide);
        // Pixels only for a whole brush, and never more than the file holds.
        if (brushResult == 0) Check(brush.pixels.size() == bmp::RowBytes(brush.width, 8) * uint64_t(brush.height));
        else Check(brush.pixels.empty());
        Check(brush.pixels.size() <= size);
    } else {
        Check(brushResult == -1 && brush.pixels.empty());
    }

    bmp::SourceLayout layout;
    const int code = bmp::ReadSourceLayout(data, size, &layout);
    Check(code == bmp::kTileOk || code == bmp::kTileInvalid || code == bmp::kTileReadError ||
          code == bmp::kTileTooLarge);
    if (code == bmp::kTileOk) {
        Check(headed);
        Check(layout.width >= 1 && layout.width <= bmp::kMaxSide && layout.height >= 1 && layout.height <= bmp::kMaxSide);
        Check(layout.rows >= data && layout.rows + layout.fileRowBytes * uint64_t(layout.height) <= data + size);
        // Decode a few rows only: a large image would make every run slow.
        std::vector<uint8_t> row(size_t(layout.rowBytes));
        for (int32_t y : {0, layout.height / 2, layout.height - 1}) bmp::DecodeSourceRow(layout, y, row.data());

        // 24-bit sources written as tiles read back as the same rows.
        if (layout.bits == 24 && uint64_t(layout.width) * layout.height <= 4096) {
            std::vector<uint8_t> file = bmp::TileHeader(layout.width, layout.height, 24);
            Check(!file.empty());
            file.insert(file.end(), layout.rows, layout.rows + layout.fileRowBytes * uint64_t(layout.height));
            bmp::Source back;
            Check(bmp::ReadSource(file.data(), file.size(), &back) == bmp::kTileOk);
            Check(std::memcmp(back.pixels.data(), layout.rows, back.pixels.size()) == 0);
        }
    }
    return 0;
}
