/*
 * Packs and parses the record head as little-endian bytes at fixed offsets, independent of host
 * byte order, with floats carried as raw bit patterns. WriteRecordHead zeroes the head before
 * filling it. ReadRecord expands any gradient tail into a local array before touching its outputs,
 * so a failed read leaves them unchanged.
 */
#include "imaging/texture/VxTextureRecord.h"

#include <cstring>

namespace vxtex {

namespace {

// Byte 0 is least significant: bytes 01 02 03 04 read as 0x04030201 on any host.
std::uint32_t Get32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void Put32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

// Copying the bits rather than converting keeps the exact stored pattern, NaN and infinities
// included.
float GetFloat(const std::uint8_t* p) {
    const std::uint32_t bits = Get32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

void PutFloat(std::uint8_t* p, float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    Put32(p, bits);
}

}  // namespace

bool WriteRecordHead(const RecordHead& h, std::uint8_t* out, std::size_t capacity) {
    if (!out || capacity < kRecordHeadBytes) return false;
    // Zeroing first leaves every offset no field covers (8..39, 140..143, 148..167) as 0.
    std::memset(out, 0, kRecordHeadBytes);
    Put32(out + kRecMix, static_cast<std::uint32_t>(h.mix));
    Put32(out + kRecApply, h.applyMode);
    for (int k = 0; k < 6; ++k) {
        PutFloat(out + kRecGlueTrans + 4 * k, h.glueTrans[k]);
        PutFloat(out + kRecLayer1Trans + 4 * k, h.layer1Trans[k]);
        PutFloat(out + kRecLayer2Trans + 4 * k, h.layer2Trans[k]);
    }
    // The constant is written whatever h.colourTable holds.
    Put32(out + kRecColourTable, kRecordColourTable);
    Put32(out + kRecGlueId, h.glueId);
    Put32(out + kRecLayer1Id, h.layer1Id);
    Put32(out + kRecLayer2Id, h.layer2Id);
    Put32(out + kRecMutateFlags, h.mutateFlags);
    Put32(out + kRecMutateAmount, static_cast<std::uint32_t>(h.mutateAmount));
    Put32(out + kRecOpacity, h.opacity);
    Put32(out + kRecScaling, static_cast<std::uint32_t>(h.textureScaling));
    return true;
}

bool ReadRecord(const std::uint8_t* record, std::size_t size, RecordHead& head, vxgrad::Entry* gradient,
                bool& hasGradient) {
    if (!record || size < kRecordHeadBytes) return false;
    // Any byte past the head counts as a gradient, so a 169-byte record must expand from its
    // single extra byte or the read fails.
    const bool withGradient = size > kRecordHeadBytes;
    if (withGradient) {
        // Expanded aside first: a gradient part that does not read leaves everything as it was.
        vxgrad::Entry e[vxgrad::kEntries];
        if (!gradient || !vxgrad::Expand(record + kRecordHeadBytes, size - kRecordHeadBytes, e)) return false;
        std::memcpy(gradient, e, sizeof e);
    }
    // Set only once the gradient has expanded; mutation settings and opacity are never read, so
    // the caller's values stay.
    hasGradient = withGradient;
    head.mix = static_cast<std::int32_t>(Get32(record + kRecMix));
    head.applyMode = Get32(record + kRecApply);
    for (int k = 0; k < 6; ++k) {
        head.glueTrans[k] = GetFloat(record + kRecGlueTrans + 4 * k);
        head.layer1Trans[k] = GetFloat(record + kRecLayer1Trans + 4 * k);
        head.layer2Trans[k] = GetFloat(record + kRecLayer2Trans + 4 * k);
    }
    head.colourTable = kRecordColourTable;
    head.glueId = Get32(record + kRecGlueId);
    head.layer1Id = Get32(record + kRecLayer1Id);
    head.layer2Id = Get32(record + kRecLayer2Id);
    head.textureScaling = static_cast<std::int32_t>(Get32(record + kRecScaling));
    return true;
}

}  // namespace vxtex
