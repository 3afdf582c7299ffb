// The compressed form of a gradient's 513 entries, as gradient presets and texture records store
// it: the colour of entry 0 and runs {count, red, green, blue}, then the alpha of entry 0 and runs
// {count, alpha}, each section's counts adding up to exactly 512 (a count byte of 0 is 256).
// Colours are stored as high bytes, alphas as 255 minus the high byte; a run is filled by linear
// interpolation from the previous run's end. There is no header and no length field.
//
// Portable C++ over byte buffers with explicit lengths (no Windows header), so that the reader
// can be built natively and fuzzed; CGradient's Compress and Expand are built on it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vxgrad {

const std::size_t kEntries = 513;
// Two runs of 256 in each section; one run per entry in each.
const std::size_t kMinBytes = 3 + 2 * 4 + 1 + 2 * 2;
const std::size_t kMaxBytes = 3 + 4 * 512 + 1 + 2 * 512;

struct Entry {
    std::uint16_t a, r, g, b;
};

// Writes the compressed form of entries[0..512] into out and returns its length in bytes
// (kMinBytes to kMaxBytes); 0, with nothing written, when it does not fit in capacity bytes.
std::size_t Compress(const Entry* entries, std::uint8_t* out, std::size_t capacity);

// Reads one compressed gradient from the first length bytes of data into out[0..512] and returns
// the number of bytes it took. 0 when a run takes a section past entry 512 or the stream ends
// before both sections are complete; out is then left as it was.
std::size_t Expand(const std::uint8_t* data, std::size_t length, Entry* out);

}  // namespace vxgrad
