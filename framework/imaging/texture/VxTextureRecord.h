// The 'Txtr' texture record, the form of the texture generator's settings item and of every
// texture preset: a 168-byte little-endian head (mix, apply mode, the three transforms as f32, the
// colour table, glue and layer ids, the mutation settings and the texture scaling flag) followed by
// the texture's gradient in its compressed form (VxGradientCodec.h). A record holds at most 3,244
// bytes; readers take it into a 3,254-byte block.
//
// Portable C++ over byte buffers with explicit lengths (no Windows header), so that the reader can
// be built natively and fuzzed; the texture process reads and writes its parameters through it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/VxGradientCodec.h"

namespace vxtex {

enum : std::size_t {
    kRecordHeadBytes = 168,
    kRecordMaxBytes = kRecordHeadBytes + vxgrad::kMaxBytes,  // 3,244
    kRecordBlockBytes = 3254,
};

// Offsets of the head's fields.
enum : std::size_t {
    kRecMix = 0,
    kRecApply = 4,
    kRecGlueTrans = 40,    // six f32: m0 .. m5
    kRecLayer1Trans = 64,
    kRecLayer2Trans = 88,
    kRecColourTable = 112,
    kRecGlueId = 116,
    kRecLayer1Id = 120,
    kRecLayer2Id = 124,
    kRecMutateFlags = 128,
    kRecMutateAmount = 132,
    kRecOpacity = 136,
    kRecScaling = 144,
};

// The colour table id a record is always written with, and that the reader gives.
const std::uint32_t kRecordColourTable = 100;

struct RecordHead {
    std::int32_t mix;
    std::uint32_t applyMode;
    float glueTrans[6];
    float layer1Trans[6];
    float layer2Trans[6];
    std::uint32_t colourTable;
    std::uint32_t glueId;
    std::uint32_t layer1Id;
    std::uint32_t layer2Id;
    std::uint32_t mutateFlags;    // written, not read
    std::int32_t mutateAmount;    // written, not read
    std::uint32_t opacity;        // written, not read
    std::int32_t textureScaling;
};

// Writes the head into out[0..167]: the fields at their offsets (the colour table always as 100),
// every other byte 0. False, nothing written, when capacity is below 168 bytes.
bool WriteRecordHead(const RecordHead& head, std::uint8_t* out, std::size_t capacity);

// What a record of size bytes reads as: false, head and gradient untouched, when it is shorter
// than its head or its gradient part does not expand within the record. Otherwise the head's read
// fields (mix, apply mode, transforms, glue and layer ids, texture scaling; the colour table as
// 100; the mutation settings and opacity are left as they were) and, when the record holds more
// than its head, the gradient's 513 entries with hasGradient set.
bool ReadRecord(const std::uint8_t* record, std::size_t size, RecordHead& head, vxgrad::Entry* gradient,
                bool& hasGradient);

}  // namespace vxtex
