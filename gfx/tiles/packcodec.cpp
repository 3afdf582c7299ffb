// The packed tile codec: runs of up to 32 bytes in one field width, driven by four tables.
#include "packcodec.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "bitstream.h"

namespace {

constexpr int kMaxRun = 32;

// Field width of each class: none for 0, k + 1 bits for 1 to 6, the byte itself for 7.
constexpr int kFieldWidth[8] = {0, 2, 3, 4, 5, 6, 7, 8};

constexpr int SignedOf(int b) { return b < 128 ? b : b - 256; }

constexpr std::array<uint8_t, 256> MakeClassTable()
{
    std::array<uint8_t, 256> t{};
    for (int b = 1; b < 256; ++b) {
        const int s = SignedOf(b);
        int k = 1;
        while (k <= 6 && !(s >= -(1 << k) && s <= (1 << k) - 1)) ++k;
        t[size_t(b)] = uint8_t(k);   // 7 when no field of 2 to 7 bits holds it
    }
    return t;
}

// Widening a run of n bytes by d classes costs about n * d bits; a new run costs an 8-bit
// header.  End the run when widening would cost more than the header.
constexpr std::array<std::array<uint8_t, 32>, 8> MakeBreakTable()
{
    std::array<std::array<uint8_t, 32>, 8> t{};
    for (int d = 1; d < 8; ++d)
        for (int n = 1; n < 32; ++n) t[size_t(d)][size_t(n)] = n * d > 8 ? 1 : 0;
    return t;
}

// The byte a field value of class k stands for: the field read as a signed number of k + 1 bits.
constexpr uint8_t FieldByte(int k, unsigned field)
{
    const int w = k + 1;
    const int v = field >= (1u << (w - 1)) ? int(field) - (1 << w) : int(field);
    return uint8_t(v & 0xFF);
}

constexpr std::array<uint8_t, 252> MakeFieldBlock()
{
    std::array<uint8_t, 252> t{};
    size_t at = 0;
    for (int k = 1; k <= 6; ++k)
        for (unsigned f = 0; f < (1u << (k + 1)); ++f) t[at++] = FieldByte(k, f);
    return t;
}

// Expansions: several fields decoded at once, the lowest field first (into the lowest byte).
constexpr std::array<uint32_t, 256> MakeExpand2x4()   // four 2-bit fields
{
    std::array<uint32_t, 256> t{};
    for (unsigned v = 0; v < 256; ++v)
        for (int i = 0; i < 4; ++i) t[v] |= uint32_t(FieldByte(1, (v >> (2 * i)) & 3)) << (8 * i);
    return t;
}

template <int K>
constexpr std::array<uint16_t, (1u << (2 * (K + 1)))> MakeExpandPairs()   // two fields of class K
{
    constexpr int w = K + 1;
    std::array<uint16_t, (1u << (2 * w))> t{};
    for (unsigned v = 0; v < (1u << (2 * w)); ++v)
        t[v] = uint16_t(FieldByte(K, v & ((1u << w) - 1)) | (FieldByte(K, v >> w) << 8));
    return t;
}

constexpr auto kClassTable = MakeClassTable();
constexpr auto kBreakTable = MakeBreakTable();
constexpr auto kFieldBlock = MakeFieldBlock();
constexpr auto kExpand1 = MakeExpand2x4();          // 256 x 4 bytes
constexpr auto kExpand2 = MakeExpandPairs<2>();     //  64 x 2 bytes
constexpr auto kExpand3 = MakeExpandPairs<3>();     // 256 x 2 bytes

static_assert(kClassTable[0] == 0 && kClassTable[1] == 1 && kClassTable[0xFE] == 1 && kClassTable[2] == 2,
              "class of the small values");
static_assert(kClassTable[63] == 6 && kClassTable[64] == 7 && kClassTable[0xC0] == 6 && kClassTable[0xBF] == 7,
              "class 6 ends at -64 .. 63");

inline void Store16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

inline void Store32Bytes(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// Fields of one run, `width` bits each, as the low bits of their bytes.
void PutFields(tilebits::BitWriter& out, const uint8_t* bytes, int count, int width)
{
    const uint32_t mask = (1u << width) - 1;
    int i = 0;
    // Four fields at a time while they fit one 32-bit put.
    for (; i + 4 <= count; i += 4) {
        uint32_t v = (bytes[i] & mask) | ((bytes[i + 1] & mask) << width) |
                     ((bytes[i + 2] & mask) << (2 * width)) | ((bytes[i + 3] & mask) << (3 * width));
        out.Put(v, 4 * width);
    }
    for (; i < count; ++i) out.Put(bytes[i] & mask, width);
}

// Decodes `count` fields of class k (1 to 6) into dst; false when the stream runs out.
bool GetFields(tilebits::BitReader& in, uint8_t* dst, int count, int k)
{
    const int w = kFieldWidth[k];
    int i = 0;
    switch (k) {
    case 1:
        for (; i + 4 <= count; i += 4) {
            if (!in.Ensure(8)) return false;
            Store32Bytes(dst + i, kExpand1[in.Peek(8)]);
            in.Skip(8);
        }
        break;
    case 2:
        for (; i + 2 <= count; i += 2) {
            if (!in.Ensure(6)) return false;
            Store16(dst + i, kExpand2[in.Peek(6)]);
            in.Skip(6);
        }
        break;
    case 3:
        for (; i + 2 <= count; i += 2) {
            if (!in.Ensure(8)) return false;
            Store16(dst + i, kExpand3[in.Peek(8)]);
            in.Skip(8);
        }
        break;
    default:
        break;
    }
    const uint8_t* table = packFieldTables[k];
    for (; i < count; ++i) {
        uint32_t f;
        if (!in.Get(w, &f)) return false;
        dst[i] = table[f];
    }
    return true;
}

}  // namespace

extern "C" {

const uint8_t packClassTable[256] = {
#define PACK_ROW(r) kClassTable[r + 0], kClassTable[r + 1], kClassTable[r + 2], kClassTable[r + 3], \
                    kClassTable[r + 4], kClassTable[r + 5], kClassTable[r + 6], kClassTable[r + 7]
    PACK_ROW(0),   PACK_ROW(8),   PACK_ROW(16),  PACK_ROW(24),  PACK_ROW(32),  PACK_ROW(40),
    PACK_ROW(48),  PACK_ROW(56),  PACK_ROW(64),  PACK_ROW(72),  PACK_ROW(80),  PACK_ROW(88),
    PACK_ROW(96),  PACK_ROW(104), PACK_ROW(112), PACK_ROW(120), PACK_ROW(128), PACK_ROW(136),
    PACK_ROW(144), PACK_ROW(152), PACK_ROW(160), PACK_ROW(168), PACK_ROW(176), PACK_ROW(184),
    PACK_ROW(192), PACK_ROW(200), PACK_ROW(208), PACK_ROW(216), PACK_ROW(224), PACK_ROW(232),
    PACK_ROW(240), PACK_ROW(248),
#undef PACK_ROW
};

const uint8_t packBreakTable[8][32] = {
#define BREAK_ROW(d) \
    {kBreakTable[d][0],  kBreakTable[d][1],  kBreakTable[d][2],  kBreakTable[d][3],  kBreakTable[d][4], \
     kBreakTable[d][5],  kBreakTable[d][6],  kBreakTable[d][7],  kBreakTable[d][8],  kBreakTable[d][9], \
     kBreakTable[d][10], kBreakTable[d][11], kBreakTable[d][12], kBreakTable[d][13], kBreakTable[d][14], \
     kBreakTable[d][15], kBreakTable[d][16], kBreakTable[d][17], kBreakTable[d][18], kBreakTable[d][19], \
     kBreakTable[d][20], kBreakTable[d][21], kBreakTable[d][22], kBreakTable[d][23], kBreakTable[d][24], \
     kBreakTable[d][25], kBreakTable[d][26], kBreakTable[d][27], kBreakTable[d][28], kBreakTable[d][29], \
     kBreakTable[d][30], kBreakTable[d][31]}
    BREAK_ROW(0), BREAK_ROW(1), BREAK_ROW(2), BREAK_ROW(3), BREAK_ROW(4), BREAK_ROW(5), BREAK_ROW(6),
    BREAK_ROW(7),
#undef BREAK_ROW
};

const uint8_t* const packFieldTables[7] = {
    nullptr,
    kFieldBlock.data(),
    kFieldBlock.data() + 4,
    kFieldBlock.data() + 4 + 8,
    kFieldBlock.data() + 4 + 8 + 16,
    kFieldBlock.data() + 4 + 8 + 16 + 32,
    kFieldBlock.data() + 4 + 8 + 16 + 32 + 64,
};

int32_t PackEncodeBound(int32_t length)
{
    // Every run but the last holds at least two bytes (a run of one byte is never ended by the
    // break table or by waste), so a byte costs at most 8 bits and half a header.
    if (length <= 0) return 1;
    return length + (length + 1) / 2 + 1;
}

int32_t PackEncode(uint8_t* dst, const uint8_t* src, int32_t length)
{
    dst[0] = 0;
    tilebits::BitWriter out(dst);
    int32_t at = 0;
    while (at < length) {
        const int32_t start = at;
        int cls = kClassTable[src[at++]];
        int count = 1, waste = 0;
        while (count < kMaxRun && at < length) {
            const int c = kClassTable[src[at]];
            if (c == cls) {
                ++count;
            } else if (c > cls) {
                if (kBreakTable[size_t(c - cls)][size_t(count)]) break;
                cls = c;
                waste = 0;
                ++count;
            } else {
                waste += cls - c;
                if (waste > 10 && cls - c >= 3) break;
                ++count;
            }
            ++at;
        }
        out.Put(uint32_t(cls << 5 | (count - 1)), 8);
        if (cls) PutFields(out, src + start, count, kFieldWidth[cls]);
    }
    // The stream's length counts the byte that holds the next free bit, even an empty one.
    const size_t bits = out.Position();
    const size_t written = out.Flush();
    if (bits % 8 == 0) dst[written] = 0;
    return int32_t(bits / 8 + 1);
}

int PackDecode(uint8_t* dst, const uint8_t* src, int32_t srcLength, int32_t length)
{
    if (length < 0 || srcLength < 0) return 0;
    tilebits::BitReader in(src, size_t(srcLength));
    int32_t done = 0;
    while (done < length) {
        uint32_t header;
        if (!in.Get(8, &header)) return 0;
        const int cls = int(header >> 5), count = int(header & 31) + 1;
        if (count > length - done) return 0;   // the run would pass the end of the block
        uint8_t* out = dst + done;
        if (cls == 0) {
            std::memset(out, 0, size_t(count));
        } else if (cls == 7) {
            for (int i = 0; i < count; ++i) {
                uint32_t b;
                if (!in.Get(8, &b)) return 0;
                out[i] = uint8_t(b);
            }
        } else if (!GetFields(in, out, count, cls)) {
            return 0;
        }
        done += count;
    }
    return 1;
}

}  // extern "C"
