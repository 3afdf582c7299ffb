// Fuzz target for the compressed gradient (built natively with libFuzzer, see CMakeLists.txt).
// Checks, beyond the sanitizers: the reader takes no byte past the length it is given and
// answers the same from exactly the bytes it took; a failed read leaves the table alone; what
// it reads compresses to a stream of 16 to 3,076 bytes that reads back within 1,300 per
// channel; the writer refuses a buffer one byte too short without writing into it. Inputs of
// 513 entries' size are also taken as a table to compress.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/VxGradientCodec.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

const long kMaxError = 1300;

void RoundTrip(const vxgrad::Entry* table) {
    std::vector<std::uint8_t> out(vxgrad::kMaxBytes + 8, 0xEE);
    const std::size_t n = vxgrad::Compress(table, out.data(), vxgrad::kMaxBytes);
    Check(n >= vxgrad::kMinBytes && n <= vxgrad::kMaxBytes);
    for (std::size_t k = vxgrad::kMaxBytes; k < out.size(); ++k) Check(out[k] == 0xEE);
    std::vector<std::uint8_t> tight(n, 0x5A);
    Check(vxgrad::Compress(table, tight.data(), n - 1) == 0);
    for (std::uint8_t b : tight) Check(b == 0x5A);

    vxgrad::Entry back[vxgrad::kEntries];
    Check(vxgrad::Expand(out.data(), n, back) == n);
    for (std::size_t i = 0; i < vxgrad::kEntries; ++i) {
        const long d[4] = {long(table[i].a) - long(back[i].a), long(table[i].r) - long(back[i].r),
                           long(table[i].g) - long(back[i].g), long(table[i].b) - long(back[i].b)};
        for (long v : d) Check(v <= kMaxError && v >= -kMaxError);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The reader works on a copy whose end is the end of the allocation, so that a read past the
    // length is caught.
    std::vector<std::uint8_t> bytes(data, data + size);
    vxgrad::Entry table[vxgrad::kEntries];
    std::memset(table, 0xA7, sizeof table);
    const std::size_t n = vxgrad::Expand(bytes.data(), bytes.size(), table);
    if (!n) {
        for (std::size_t i = 0; i < sizeof table; ++i) Check(reinterpret_cast<const std::uint8_t*>(table)[i] == 0xA7);
    } else {
        Check(n >= vxgrad::kMinBytes && n <= vxgrad::kMaxBytes && n <= size);
        vxgrad::Entry again[vxgrad::kEntries];
        std::vector<std::uint8_t> exact(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        Check(vxgrad::Expand(exact.data(), n, again) == n);
        Check(std::memcmp(table, again, sizeof table) == 0);
        Check(vxgrad::Expand(exact.data(), n - 1, again) == 0);
        RoundTrip(table);
    }
    if (size >= sizeof(vxgrad::Entry) * vxgrad::kEntries) {
        vxgrad::Entry raw[vxgrad::kEntries];
        std::memcpy(raw, data, sizeof raw);
        RoundTrip(raw);
    }
    return 0;
}
