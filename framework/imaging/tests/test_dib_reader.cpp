// The checks of packed bitmaps before their rows are read: accepted layouts with their row
// addresses, and every refusal as a table over byte buffers, truncated at every length.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "imaging/VxDibReader.h"

namespace {

typedef std::vector<unsigned char> Bytes;

void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<unsigned char>(v >> (8 * k));
}

// A header {40, w, h, 1 plane, bits, compression, zeros} followed by pad bytes.
Bytes Dib(std::int32_t w, std::int32_t h, unsigned bits, std::uint32_t compression, std::size_t pad,
          std::uint32_t headerSize = 40) {
    Bytes b(40 + pad, 0);
    Put32(b, 0, headerSize);
    Put32(b, 4, static_cast<std::uint32_t>(w));
    Put32(b, 8, static_cast<std::uint32_t>(h));
    b[12] = 1;
    b[14] = static_cast<unsigned char>(bits);
    b[15] = static_cast<unsigned char>(bits >> 8);
    Put32(b, 16, compression);
    for (std::size_t k = 40; k < b.size(); ++k) b[k] = static_cast<unsigned char>(k);
    return b;
}

TEST(DibReader, AcceptedLayouts) {
    struct Case {
        const char* name;
        std::int32_t w, h;
        unsigned bits;
        vx::DibForm form;
        unsigned long stride, first;
    } const cases[] = {
        {"24 bits, rows padded to 4", 5, 3, 24, vx::kDibResource, 16, 40},
        {"24 bits, width 4 needs no pad", 4, 2, 24, vx::kDibResource, 12, 40},
        {"32-bit resource: one word after the header", 7, 4, 32, vx::kDibResource, 28, 44},
        {"32-bit packed bitmap: rows right after the header", 7, 4, 32, vx::kDibPacked, 28, 40},
        {"24-bit packed bitmap", 1, 1, 24, vx::kDibPacked, 4, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t need = c.first + static_cast<std::size_t>(c.stride) * static_cast<std::size_t>(c.h);
        const Bytes b = Dib(c.w, c.h, c.bits, 0, need - 40);
        vx::DibLayout l = {};
        ASSERT_EQ(1, vx::CheckDib(b.data(), b.size(), c.form, l));
        EXPECT_EQ(static_cast<unsigned long>(c.w), l.width);
        EXPECT_EQ(static_cast<unsigned long>(c.h), l.height);
        EXPECT_EQ(c.bits, l.bitCount);
        EXPECT_EQ(c.stride, l.stride);
        EXPECT_EQ(c.first, l.firstRow);
        // Row 0 is the top row: the last stored; the bottom row comes first.
        EXPECT_EQ(b.data() + c.first + (c.h - 1) * c.stride, vx::DibRow(b.data(), l, 0));
        EXPECT_EQ(b.data() + c.first, vx::DibRow(b.data(), l, static_cast<unsigned long>(c.h - 1)));
        // One byte fewer is refused, and so is every shorter length.
        for (std::size_t n = 0; n < need; ++n) {
            vx::DibLayout m = {};
            ASSERT_EQ(0, vx::CheckDib(b.data(), n, c.form, m)) << n;
            EXPECT_EQ(0UL, m.width);
        }
        // Without a length only the header is judged.
        vx::DibLayout u = {};
        EXPECT_EQ(1, vx::CheckDib(b.data(), vx::kDibLengthUnknown, c.form, u));
        EXPECT_EQ(c.stride, u.stride);
    }
}

TEST(DibReader, Refusals) {
    struct Case {
        const char* name;
        Bytes bytes;
    } const cases[] = {
        {"8 bits per pixel", Dib(2, 2, 8, 0, 64)},
        {"16 bits per pixel", Dib(2, 2, 16, 0, 64)},
        {"1 bit per pixel", Dib(8, 2, 1, 0, 64)},
        {"48 bits per pixel", Dib(2, 2, 48, 0, 64)},
        {"25 bits per pixel: rows narrower than their pixels", Dib(2, 2, 25, 0, 64)},
        {"run-length compression", Dib(2, 2, 24, 1, 64)},
        {"bit fields", Dib(2, 2, 32, 3, 64)},
        {"a larger header", Dib(2, 2, 24, 0, 124, 124)},
        {"a core header", Dib(2, 2, 24, 0, 64, 12)},
        {"top-down rows", Dib(2, -2, 24, 0, 64)},
        {"no rows", Dib(2, 0, 24, 0, 64)},
        {"no columns", Dib(0, 2, 24, 0, 64)},
        {"negative width", Dib(-2, 2, 24, 0, 64)},
        {"the most negative height", Dib(2, INT32_MIN, 24, 0, 64)},
        {"more than 2^32 bytes of pixels", Dib(65536, 16384, 24, 0, 64)},
        {"a stride that wraps 32 bits", Dib(0x7FFFFFFF, 1, 32, 0, 64)},
        {"a header only", Dib(1, 1, 24, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vx::DibLayout l = {};
        EXPECT_EQ(0, vx::CheckDib(c.bytes.data(), c.bytes.size(), vx::kDibResource, l));
        EXPECT_EQ(0, vx::CheckDib(c.bytes.data(), c.bytes.size(), vx::kDibPacked, l));
        EXPECT_EQ(0UL, l.width) << "the layout is left alone";
    }
    vx::DibLayout l = {};
    EXPECT_EQ(0, vx::CheckDib(nullptr, 100, vx::kDibResource, l));
    // A 32-bit resource that lacks the word: one pixel short of its last row.
    const Bytes noWord = Dib(2, 2, 32, 0, 16);
    EXPECT_EQ(0, vx::CheckDib(noWord.data(), noWord.size(), vx::kDibResource, l));
    EXPECT_EQ(1, vx::CheckDib(noWord.data(), noWord.size(), vx::kDibPacked, l));
}

}  // namespace
