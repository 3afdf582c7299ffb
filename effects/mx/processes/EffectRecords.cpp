/*
 * Describes each effect's settings record as a table of fields, each with an offset, a rule and a
 * range, and reads or writes records by walking that table. Layout builds an SRecordLayout from
 * two four-character codes, a size and a field array, and kEffectRecords holds the eight layouts
 * that the named references point into. ReadRecord takes only a buffer of exactly the layout's
 * size and passes every stored value through ReadField, while WriteRecord stores values unchanged.
 * ReadEffectState and WriteEffectState move the 16-byte state item, and a damaged item gives
 * defaults instead.
 */
#include "EffectRecords.h"

#include "RecordFields.h"

namespace nxrec {

namespace {

// Fifteen codes; KnownApplyMode scans them in order, so any code outside this list is unknown to
// every reader.
const std::uint32_t kApplyModes[] = {Code("norm"), Code("prcd"), Code("rvse"), Code("drkn"), Code("lght"),
                                     Code("mult"), Code("scrn"), Code("diff"), Code("add "), Code("subt"),
                                     Code("addc"), Code("subc"), Code("land"), Code("lor "), Code("lxor")};

// Every record's head: the mix and the apply mode.
#define NX_HEAD {0, kMixField, 0, 0}, {4, kApplyField, 0, 0}

// The head takes bytes 0..7 and each long after it takes four, so the last field at 16 ends at 20,
// the size the edge layout is given below.
const SField kEdgeFields[] = {NX_HEAD,
                              {8, kClampedField, -100, 100},  // intensity
                              {12, kClampedField, 0, 4},      // mode
                              {16, kClampedField, 0, 360}};   // direction in degrees
const SField kGaussianFields[] = {NX_HEAD,
                                  {8, kClampedField, 0, 100},  // intensity (radius)
                                  {12, kStoredField, 0, 0}};   // mode (the process keeps its own for a damaged one)
const SField kGlassLensFields[] = {NX_HEAD,
                                   {8, kClampedField, 0, 2},         // mode
                                   {12, kClampedField, -1000, 1000},  // light x in thousandths
                                   {16, kClampedField, -1000, 1000},  // light y in thousandths
                                   {20, kClampedField, 0, 1},         // black
                                   {24, kClampedField, 0, 1}};        // backlight
const SField kNoiseFields[] = {NX_HEAD,
                               {8, kClampedField, 0, 100},  // intensity
                               {12, kClampedField, 0, 5},   // type
                               {16, kBytes4Field, 0, 0}};   // key colour
// The two byte fields at 24 and 25 make this record 26 bytes rather than a multiple of four.
const SField kPixelFields[] = {NX_HEAD,
                               {8, kClampedField, 0, 100},  // intensity
                               {12, kStoredField, 0, 0},    // direction in degrees
                               {16, kClampedField, 0, 3},   // mode
                               {20, kClampedField, 0, 2},   // directionality
                               {24, kByteField, 0, 0},      // pure
                               {25, kByteField, 0, 0}};     // streak
const SField kIntensityFields[] = {NX_HEAD, {8, kClampedField, -100, 100}};  // intensity
const SField kSmudgeFields[] = {NX_HEAD,
                                {8, kClampedField, 0, 100},  // intensity
                                {12, kClampedField, 1, 8},   // direction
                                {16, kBytes4Field, 0, 0},    // key colour
                                {20, kBytes4Field, 0, 0},    // threshold
                                {24, kClampedField, 0, 1}};  // mode
const SField kTwirlFields[] = {NX_HEAD,
                               {8, kClampedField, -180, 180},  // angle
                               {12, kClampedField, 0, 1},      // mode
                               {16, kSlicesField, 0, 0}};      // slices

#undef NX_HEAD

template <unsigned N>
constexpr SRecordLayout Layout(const char (&effect)[5], const char (&type)[5], std::uint32_t bytes,
                               const SField (&fields)[N]) {
    // A layout with more than kMaxFields fields would overrun the values arrays of ReadRecord and
    // WriteRecord, so it fails to compile instead.
    static_assert(N <= kMaxFields, "too many fields");
    return SRecordLayout{Code(effect), Code(type), bytes, fields, N};
}

}  // namespace

// The order must match the references below and the plug-in's order of processes; the sizes given
// here are what ReadRecord demands exactly.
const SRecordLayout kEffectRecords[kEffectCount] = {
    Layout("edge", "FnEd", 20, kEdgeFields),     Layout("gaus", "Gssn", 16, kGaussianFields),
    Layout("glas", "glas", 28, kGlassLensFields), Layout("nois", "nois", 20, kNoiseFields),
    Layout("pxfx", "pxfx", 26, kPixelFields),    Layout("sctr", "Shrp", 12, kIntensityFields),
    Layout("drip", "Drip", 28, kSmudgeFields),   Layout("kscp", "Kscp", 20, kTwirlFields)};

// References by index: moving an entry in kEffectRecords means changing these too.
const SRecordLayout& kEdgeRecord = kEffectRecords[0];
const SRecordLayout& kGaussianRecord = kEffectRecords[1];
const SRecordLayout& kGlassLensRecord = kEffectRecords[2];
const SRecordLayout& kNoiseRecord = kEffectRecords[3];
const SRecordLayout& kPixelRecord = kEffectRecords[4];
const SRecordLayout& kIntensityRecord = kEffectRecords[5];
const SRecordLayout& kSmudgeRecord = kEffectRecords[6];
const SRecordLayout& kTwirlRecord = kEffectRecords[7];

bool KnownApplyMode(std::uint32_t mode) {
    for (std::uint32_t m : kApplyModes)
        if (m == mode) return true;
    return false;
}

const SRecordLayout* RecordOfEffect(std::uint32_t effect) {
    for (const SRecordLayout& r : kEffectRecords)
        if (r.effect == effect) return &r;
    return nullptr;
}

std::int32_t ReadField(const SField& f, std::int32_t v) {
    switch (f.rule) {
    case kMixField: return ReadMix(v);
    case kApplyField: return static_cast<std::int32_t>(ReadApplyMode(static_cast<std::uint32_t>(v)));
    case kClampedField: return Clamp(v, f.lo, f.hi);
    case kSlicesField:
        // 0 reads as 1; the unsigned compare turns negatives huge, so both -3 and 25 read as 20.
        if (v == 0) return 1;
        return static_cast<std::uint32_t>(v) > 20 ? 20 : v;
    case kByteField: return v & 0xFF;
    case kStoredField:
    case kBytes4Field:
    default: return v;
    }
}

bool ReadRecord(const SRecordLayout& layout, const unsigned char* bytes, std::size_t size,
                std::int32_t values[kMaxFields]) {
    // The size check comes before any value is written, so a rejected record leaves values
    // unchanged.
    if (!bytes || size != layout.bytes) return false;
    for (unsigned i = 0; i < layout.count; ++i) {
        const SField& f = layout.fields[i];
        // Byte fields take the single byte at their offset; every other rule reads four bytes with
        // GetLong.
        const std::int32_t stored = f.rule == kByteField ? bytes[f.offset] : GetLong(bytes + f.offset);
        values[i] = ReadField(f, stored);
    }
    return true;
}

bool WriteRecord(const SRecordLayout& layout, const std::int32_t values[kMaxFields], unsigned char* bytes,
                 std::size_t size) {
    // A larger buffer is accepted and its bytes past layout.bytes are left as they were; values
    // are stored without their rules applied.
    if (!bytes || size < layout.bytes) return false;
    for (unsigned i = 0; i < layout.count; ++i) {
        const SField& f = layout.fields[i];
        if (f.rule == kByteField)
            bytes[f.offset] = static_cast<unsigned char>(values[i]);
        else
            PutLong(bytes + f.offset, values[i]);
    }
    return true;
}

bool ReadEffectState(const unsigned char* bytes, std::size_t size, SEffectState& state) {
    // The dialog stores one of its apply modes and a mix of 0..255: anything else is a damaged
    // record, not a choice to be kept to its range.
    const bool whole = bytes && size == kStateBytes;
    // The fields are read only from a whole item; the zeros just fill the check below.
    const std::uint32_t applyMode = whole ? static_cast<std::uint32_t>(GetLong(bytes + 4)) : 0;
    const std::int32_t mix = whole ? GetLong(bytes + 8) : 0;
    // The effect is not assigned on this path, so the caller's current effect survives a damaged
    // item.
    if (!whole || !KnownApplyMode(applyMode) || mix < 0 || mix > 255) {
        state.applyMode = kNormalMode;
        state.mix = 0;
        state.previewMode = 1;
        return false;
    }
    state.effect = static_cast<std::uint32_t>(GetLong(bytes));
    state.applyMode = applyMode;
    state.mix = mix;
    // The preview flag is taken as stored, with no range check.
    state.previewMode = GetLong(bytes + 12);
    return true;
}

// No size is passed: the buffer must hold kStateBytes, and every field is written as stored.
void WriteEffectState(const SEffectState& state, unsigned char bytes[kStateBytes]) {
    PutLong(bytes, static_cast<std::int32_t>(state.effect));
    PutLong(bytes + 4, static_cast<std::int32_t>(state.applyMode));
    PutLong(bytes + 8, state.mix);
    PutLong(bytes + 12, state.previewMode);
}

}  // namespace nxrec
