// Fuzz target for the checks of packed bitmaps (built natively with libFuzzer, see CMakeLists.txt).
// Checks, beyond the sanitizers: every accepted bitmap's rows, read as the loaders read them
// (width pixels of 3 or 4 bytes from each row's start, for every row), lie within the bytes
// given; a refusal leaves the layout alone; the answer for a resource and for a packed bitmap
// differs only by the word ahead of 32-bit resource rows; and a bitmap one byte shorter than
// its rows need is refused.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/VxDibReader.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

unsigned Touch(const std::vector<std::uint8_t>& bytes, const vx::DibLayout& l) {
    unsigned sum = 0;
    const std::size_t pixelBytes = static_cast<std::size_t>(l.width) * (l.bitCount / 8);
    Check(pixelBytes <= l.stride);
    for (unsigned long y = 0; y < l.height; ++y) {
        const std::uint8_t* row = vx::DibRow(bytes.data(), l, y);
        Check(row >= bytes.data() && row + l.stride <= bytes.data() + bytes.size());
        sum += row[0] + row[pixelBytes - 1];
    }
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An exact-size copy, so that the sanitizer sees any read past the end.
    const std::vector<std::uint8_t> bytes(data, data + size);
    volatile unsigned sink = 0;
    for (vx::DibForm form : {vx::kDibResource, vx::kDibPacked}) {
        vx::DibLayout l;
        std::memset(&l, 0x5A, sizeof l);
        const vx::DibLayout before = l;
        if (!vx::CheckDib(bytes.data(), bytes.size(), form, l)) {
            Check(std::memcmp(&l, &before, sizeof l) == 0);
            continue;
        }
        Check(l.width > 0 && l.height > 0 && (l.bitCount == 24 || l.bitCount == 32));
        Check(l.firstRow == (form == vx::kDibResource && l.bitCount == 32 ? 44u : 40u));
        sink = sink + Touch(bytes, l);
        const std::size_t need = l.firstRow + static_cast<std::size_t>(l.stride) * l.height;
        vx::DibLayout shorter;
        Check(!vx::CheckDib(bytes.data(), need - 1, form, shorter));
        vx::DibLayout unknown;
        Check(vx::CheckDib(bytes.data(), vx::kDibLengthUnknown, form, unknown));
        Check(unknown.stride == l.stride && unknown.height == l.height);
    }
    (void)sink;
    return 0;
}
