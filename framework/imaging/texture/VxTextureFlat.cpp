#include "imaging/texture/VxTextureFlat.h"

#include <cstring>

namespace vxtex {

namespace {

struct Walk {
    const unsigned char* records;
    std::size_t count;       // whole records in the buffer
    std::size_t streamLeft;  // gradient bytes not yet taken
    std::size_t streamUsed;
    unsigned maxDepth;
    unsigned deepest;

    std::uint32_t Field(std::size_t index, std::size_t offset) const {
        std::uint32_t v;
        std::memcpy(&v, records + index * kFlatRecordBytes + offset, sizeof v);
        return v;
    }

    // The subtree whose root record is at index, which must hold exactly `expected` records
    // (0: any number that fits).
    bool Node(std::size_t index, std::size_t expected, unsigned depth) {
        if (index >= count || depth > maxDepth) return false;
        const std::size_t c = Field(index, kFlatComplexity);
        if (c == 0 || c > count - index) return false;
        if (expected && c != expected) return false;
        const std::size_t g = Field(index, kFlatGradientBytes);
        if (g > streamLeft) return false;
        streamLeft -= g;
        streamUsed += g;
        if (depth > deepest) deepest = depth;
        if (c == 1) return true;
        if (index + 1 >= count) return false;
        const std::size_t c1 = Field(index + 1, kFlatComplexity);
        if (c1 == 0 || c1 > c - 2) return false;  // both children need at least one record
        return Node(index + 1, c1, depth + 1) && Node(index + 1 + c1, c - 1 - c1, depth + 1);
    }
};

}  // namespace

bool CheckFlatTree(const unsigned char* records, std::size_t recordBytes, std::size_t streamBytes,
                   unsigned startDepth, unsigned maxDepth, FlatTreeInfo* info) {
    if (!records) return false;
    Walk w{records, recordBytes / kFlatRecordBytes, streamBytes, 0, maxDepth, startDepth};
    if (!w.Node(0, 0, startDepth)) return false;
    if (info) {
        info->nodes = w.Field(0, kFlatComplexity);
        info->streamBytes = w.streamUsed;
        info->height = w.deepest - startDepth;
    }
    return true;
}

}  // namespace vxtex
