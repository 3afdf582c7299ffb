// The settings records of NUX3QX_MX's effects and the plug-in's effect state, as the settings file
// "NUX3QXPref.nux" stores them: little-endian items of fixed sizes. Every effect record begins
// with the parameter head (mix, apply mode) and goes on with the effect's own fields; each field
// has a rule it is read with (a range it is clamped to, or taken as stored). A record is read only
// from an item of exactly its size: anything else leaves the values as they were.
//
// Portable code over byte buffers with explicit sizes (no Windows header): the processes and the
// plug-in read through it, and it is built natively for the fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nxrec {

// The 32-bit value of a four-character code, first character in the high byte.
constexpr std::uint32_t Code(const char (&s)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[2])) << 8 | static_cast<unsigned char>(s[3]);
}

constexpr std::uint32_t kNormalMode = Code("norm");
// Whether a stored apply mode is one of the fifteen the processes know.
bool KnownApplyMode(std::uint32_t mode);
// A stored apply mode as it is used: unknown ones become 'norm'.
inline std::uint32_t ReadApplyMode(std::uint32_t mode) { return KnownApplyMode(mode) ? mode : kNormalMode; }
// A stored mix as it is used: 0..255.
inline std::int32_t ReadMix(std::int32_t mix) { return mix < 0 ? 0 : (mix > 255 ? 255 : mix); }

// How a field of a record is read.
enum EFieldRule : unsigned char {
    kMixField,      // long, clamped to 0..255
    kApplyField,    // FourCC; an unknown apply mode reads as 'norm'
    kClampedField,  // long, clamped to lo..hi
    kStoredField,   // long, taken as stored
    kBytes4Field,   // four bytes as stored (a colour: blue, green, red, 0), as one little-endian value
    kByteField,     // one byte as stored
    kSlicesField    // long: 0 reads as 1, above 20 (compared unsigned, so negatives too) as 20
};

struct SField {
    std::uint16_t offset;
    EFieldRule rule;
    std::int32_t lo, hi;  // kClampedField only
};

constexpr unsigned kMaxFields = 8;

struct SRecordLayout {
    std::uint32_t effect;  // the effect's code ('edge', 'gaus', ...)
    std::uint32_t type;    // the item type in the settings file ('FnEd', 'Gssn', ...)
    std::uint32_t bytes;   // the record's exact size
    const SField* fields;
    unsigned count;        // at most kMaxFields; fields 0 and 1 are the mix and the apply mode
};

// The eight effect records, in the order the plug-in holds its processes: edge, gaussian, glass
// lens, noise, pixel, intensity, smudge, twirl.
constexpr unsigned kEffectCount = 8;
extern const SRecordLayout kEffectRecords[kEffectCount];
extern const SRecordLayout& kEdgeRecord;
extern const SRecordLayout& kGaussianRecord;
extern const SRecordLayout& kGlassLensRecord;
extern const SRecordLayout& kNoiseRecord;
extern const SRecordLayout& kPixelRecord;
extern const SRecordLayout& kIntensityRecord;
extern const SRecordLayout& kSmudgeRecord;
extern const SRecordLayout& kTwirlRecord;

// The record of an effect code, or null.
const SRecordLayout* RecordOfEffect(std::uint32_t effect);

// Every effect record has this id in the settings file: the family code 'NX21' as a number.
constexpr std::int32_t kEffectRecordId = static_cast<std::int32_t>(Code("NX21"));

// The value a field reads as, by its rule.
std::int32_t ReadField(const SField& field, std::int32_t stored);

// Reads a record from exactly layout.bytes bytes: values[i] is field i read by its rule. False,
// and values untouched, for a null buffer or any other size.
bool ReadRecord(const SRecordLayout& layout, const unsigned char* bytes, std::size_t size,
                std::int32_t values[kMaxFields]);
// Writes the fields as they are into the first layout.bytes bytes; false (nothing written) when
// the buffer is null or shorter.
bool WriteRecord(const SRecordLayout& layout, const std::int32_t values[kMaxFields], unsigned char* bytes,
                 std::size_t size);

// The plug-in's effect state, item 'NX21' id 0 (16 bytes): the current effect, an apply mode, a
// mix and the preview mode flag of the dialog.
struct SEffectState {
    std::uint32_t effect;
    std::uint32_t applyMode;
    std::int32_t mix;
    std::int32_t previewMode;
};
constexpr std::uint32_t kStateType = Code("NX21");
constexpr std::int32_t kStateId = 0;
constexpr std::size_t kStateBytes = 16;

// Reads the state from exactly 16 bytes whose apply mode is one of the fifteen and whose mix is
// 0..255: the four values as stored; true. A missing item (null), one of another size, and a
// damaged one (an apply mode the processes do not know, a mix outside 0..255) give the defaults,
// apply mode 'norm', mix 0 and preview flag 1, keep the effect, and answer false.
bool ReadEffectState(const unsigned char* bytes, std::size_t size, SEffectState& state);
void WriteEffectState(const SEffectState& state, unsigned char bytes[kStateBytes]);

}  // namespace nxrec
