// Fuzz target of the mixing-area bitmap reader: headers, colour table and every row decoded into
// a buffer of the size the layout asks for (refused when it would be large).
#include "bmpbytes.h"

#include <stddef.h>
#include <stdint.h>

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    BmpLayout layout;
    if (BmpParse(data, size, &layout) != BMP_OK) return 0;
    const uint64_t rowBytes = BmpRgbRowBytes(layout.width);
    if (rowBytes * uint64_t(layout.height) > (64u << 20)) return 0;
    if (!BmpRowsPresent(size, &layout)) return 0;
    std::vector<uint8_t> rows(size_t(rowBytes) * size_t(layout.height));
    BmpDecodeRows(data, size, &layout, 0, layout.height, rows.data(), size_t(rowBytes));
    return 0;
}
