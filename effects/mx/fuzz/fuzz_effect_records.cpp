// Fuzz target for the settings records of NUX3QX_MX (built natively with libFuzzer, see
// CMakeLists.txt). The first byte chooses the record (0 to 7 the effects in the plug-in's order,
// anything else the effect state); the rest is the item as the settings file holds it. Checks,
// beyond the sanitizers: an item of any other size than the record's is refused and changes
// nothing (the state falls back to its defaults, as it does for an apply mode or a mix out of its
// range); an accepted one gives values inside their rules (the state's as stored); what is read
// writes back to bytes that read the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "EffectRecords.h"
#include "RecordFields.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

bool WithinRule(const nxrec::SField& f, std::int32_t v) {
    switch (f.rule) {
    case nxrec::kMixField: return v >= 0 && v <= 255;
    case nxrec::kApplyField: return nxrec::KnownApplyMode(static_cast<std::uint32_t>(v));
    case nxrec::kClampedField: return v >= f.lo && v <= f.hi;
    case nxrec::kSlicesField: return v >= 1 && v <= 20;
    case nxrec::kByteField: return v >= 0 && v <= 255;
    default: return true;
    }
}

void Record(const nxrec::SRecordLayout& layout, const std::uint8_t* data, std::size_t size) {
    const std::int32_t marker = 0x5EED5EED;
    std::int32_t values[nxrec::kMaxFields];
    for (std::int32_t& v : values) v = marker;
    // An exact-size copy, so that the sanitizers see any read past the item.
    std::vector<std::uint8_t> item(data, data + size);
    if (!nxrec::ReadRecord(layout, item.data(), item.size(), values)) {
        Check(size != layout.bytes);
        for (std::int32_t v : values) Check(v == marker);
        return;
    }
    Check(size == layout.bytes);
    for (unsigned i = 0; i < layout.count; ++i) Check(WithinRule(layout.fields[i], values[i]));
    std::vector<std::uint8_t> written(layout.bytes, 0);
    Check(!nxrec::WriteRecord(layout, values, written.data(), layout.bytes - 1));
    Check(nxrec::WriteRecord(layout, values, written.data(), written.size()));
    std::int32_t again[nxrec::kMaxFields];
    Check(nxrec::ReadRecord(layout, written.data(), written.size(), again));
    for (unsigned i = 0; i < layout.count; ++i) Check(again[i] == values[i]);
}

void State(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> item(data, data + size);
    nxrec::SEffectState s{0x12345678u, 0, -5, 9};
    const bool whole = size == nxrec::kStateBytes;
    const std::uint32_t mode = whole ? static_cast<std::uint32_t>(nxrec::GetLong(item.data() + 4)) : 0;
    const std::int32_t mix = whole ? nxrec::GetLong(item.data() + 8) : 0;
    if (!nxrec::ReadEffectState(item.data(), item.size(), s)) {
        Check(!whole || !nxrec::KnownApplyMode(mode) || mix < 0 || mix > 255);
        Check(s.effect == 0x12345678u && s.applyMode == nxrec::kNormalMode && s.mix == 0 && s.previewMode == 1);
        return;
    }
    Check(whole && s.applyMode == mode && s.mix == mix);
    Check(nxrec::KnownApplyMode(s.applyMode) && s.mix >= 0 && s.mix <= 255);
    std::uint8_t written[nxrec::kStateBytes];
    nxrec::WriteEffectState(s, written);
    nxrec::SEffectState again{};
    Check(nxrec::ReadEffectState(written, sizeof written, again));
    Check(std::memcmp(&again, &s, sizeof s) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const unsigned which = data[0];
    if (which < nxrec::kEffectCount)
        Record(nxrec::kEffectRecords[which], data + 1, size - 1);
    else
        State(data + 1, size - 1);
    return 0;
}
