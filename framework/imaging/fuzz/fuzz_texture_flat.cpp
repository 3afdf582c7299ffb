// Fuzz target for the structure check of a flattened texture tree (built natively with libFuzzer,
// see CMakeLists.txt). The first byte chooses the depth of the tree's root (0-15), the next two
// the length of the gradient stream; the rest are the records. Checks, beyond the sanitizers:
// an accepted tree's records, gradient bytes and depth lie within what was given, every node's
// complexity is 1 or 1 + its two subtrees', and the same tree with one byte fewer of records or of
// gradient stream is refused.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/texture/VxTextureFlat.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

const unsigned kMaxDepth = 14;

std::uint32_t Field(const std::uint8_t* r, std::size_t index, std::size_t offset) {
    std::uint32_t v;
    std::memcpy(&v, r + index * vxtex::kFlatRecordBytes + offset, sizeof v);
    return v;
}

// The size of the subtree at index by walking it; also sums its gradient bytes.
std::size_t Walk(const std::uint8_t* r, std::size_t index, std::size_t& gradient) {
    const std::size_t c = Field(r, index, vxtex::kFlatComplexity);
    gradient += Field(r, index, vxtex::kFlatGradientBytes);
    if (c == 1) return 1;
    const std::size_t a = Walk(r, index + 1, gradient);
    const std::size_t b = Walk(r, index + 1 + a, gradient);
    Check(a + b + 1 == c);
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const unsigned start = data[0] & 15;
    const std::size_t stream = data[1] | static_cast<std::size_t>(data[2]) << 8;
    const std::vector<std::uint8_t> records(data + 3, data + size);  // exactly sized: overreads show
    vxtex::FlatTreeInfo info{};
    const std::uint8_t* r = records.empty() ? nullptr : records.data();
    if (!vxtex::CheckFlatTree(r, records.size(), stream, start, kMaxDepth, &info)) return 0;
    Check(info.nodes >= 1 && info.nodes * vxtex::kFlatRecordBytes <= records.size());
    Check(info.streamBytes <= stream);
    Check(start + info.height <= kMaxDepth);
    std::size_t gradient = 0;
    Check(Walk(r, 0, gradient) == info.nodes);
    Check(gradient == info.streamBytes);
    const std::size_t used = info.nodes * vxtex::kFlatRecordBytes;
    Check(!vxtex::CheckFlatTree(r, used - 1, stream, start, kMaxDepth, nullptr));
    if (info.streamBytes) Check(!vxtex::CheckFlatTree(r, used, info.streamBytes - 1, start, kMaxDepth, nullptr));
    Check(vxtex::CheckFlatTree(r, used, info.streamBytes, start, kMaxDepth, nullptr));
    return 0;
}
