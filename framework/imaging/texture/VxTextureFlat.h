// The structure of a flattened texture tree, checked on its bytes alone (portable, no framework
// classes, so that it can be built natively and fuzzed): 192-byte node records in pre-order, each
// node's complexity (its subtree's record count) matching its children's, and the lengths of the
// compressed gradients the records name fitting the gradient stream.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vxtex {

enum : std::size_t {
    kFlatRecordBytes = 192,
    kFlatComplexity = 4,     // u32 at this offset of a record
    kFlatGradientBytes = 8,  // u32: length of the node's compressed gradient, 0 for none
};

struct FlatTreeInfo {
    std::size_t nodes;        // records of the tree (the root's complexity)
    std::size_t streamBytes;  // gradient bytes the tree's records take, in order
    unsigned height;          // depth of the deepest node below the root
};

// True when the records starting at the buffer's first byte form one whole tree: every
// complexity is 1 (a leaf) or 1 + the complexities of the two subtrees that follow it, no record
// lies past recordBytes, the gradient lengths add up within streamBytes and no node lies deeper
// than maxDepth when the root sits at startDepth. Bytes after the tree's last record are ignored.
bool CheckFlatTree(const unsigned char* records, std::size_t recordBytes, std::size_t streamBytes,
                   unsigned startDepth, unsigned maxDepth, FlatTreeInfo* info);

}  // namespace vxtex
