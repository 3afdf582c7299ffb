// Readers of the registration resources: good records, and damaged ones refused without reading
// past the buffer.
#include "filter_api.h"
#include "registration.h"

#include <gtest/gtest.h>

#include <vector>

using namespace pluginapi;

namespace {

struct Builder {
    std::vector<uint8_t> b;
    Builder& u16(uint16_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); return *this; }
    Builder& u32(uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i))); return *this; }
    Builder& code(const char* c) { for (int i = 3; i >= 0; --i) b.push_back(uint8_t(c[i])); return *this; }
    Builder& raw(std::initializer_list<uint8_t> v) { b.insert(b.end(), v); return *this; }
    Builder& str(const char* s, bool nul) { while (*s) b.push_back(uint8_t(*s++)); if (nul) b.push_back(0); return *this; }
};

std::vector<uint8_t> SamplePipl() {
    Builder p;
    p.u16(1).u32(0).u32(4);
    p.code("8BIM").code("kind").u32(0).u32(4).code("8BFM");
    p.code("8BIM").code("name").u32(0).u32(8).raw({6}).str("Sharp.", false).raw({0});
    p.code("8BIM").code("wx86").u32(0).u32(8).str("Entry", false).raw({0, 0, 0});
    p.code("8BIM").code("mode").u32(0).u32(4).raw({0x10, 0, 0, 0});
    return p.b;
}

}  // namespace

TEST(Pipl, ReadsPropertiesInOrder) {
    auto bytes = SamplePipl();
    PiplInfo info;
    std::string why;
    ASSERT_TRUE(ParsePipl(bytes.data(), bytes.size(), info, &why)) << why;
    EXPECT_EQ(info.version, 1);
    ASSERT_EQ(info.properties.size(), 4u);
    EXPECT_EQ(info.properties[0].vendor, FourCC("8BIM"));
    EXPECT_EQ(info.Kind(), "8BFM");
    EXPECT_EQ(info.Name(), "Sharp.");
    EXPECT_EQ(info.EntryPoint(false), "Entry");
    EXPECT_EQ(info.EntryPoint(true), "Entry");  // no '8664': falls back to 'wx86'
    EXPECT_EQ(info.ModeFlags(), 0x1000);
    EXPECT_EQ(info.Category(), "");
}

TEST(Pipl, EveryTruncationIsRefused) {
    auto bytes = SamplePipl();
    PiplInfo info;
    for (size_t n = 0; n < bytes.size(); ++n) {
        // Cut at every length: either refused, or (at a property boundary) fewer properties read.
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + n);
        bool ok = ParsePipl(cut.data(), cut.size(), info, nullptr);
        EXPECT_FALSE(ok) << "length " << n;
    }
    // A count far larger than the data.
    Builder huge;
    huge.u16(1).u32(0).u32(0x7FFFFFFF);
    EXPECT_FALSE(ParsePipl(huge.b.data(), huge.b.size(), info, nullptr));
    // A property length that points past the end.
    Builder longProp;
    longProp.u16(1).u32(0).u32(1).code("8BIM").code("name").u32(0).u32(0xFFFFFFF0u).raw({1, 2, 3});
    EXPECT_FALSE(ParsePipl(longProp.b.data(), longProp.b.size(), info, nullptr));
}

TEST(Pimi, ReadsCategoryAndModesOfBothRecordSizes) {
    Builder a;  // 24-byte record with a short category
    a.u16(3).str("Fancy", true).u16(4).u32(0).u16(16).u16(0).u16(0x000A).str("    ", false);
    ASSERT_EQ(a.b.size(), 24u);
    PimiInfo info;
    ASSERT_TRUE(ParsePimi(a.b.data(), a.b.size(), info));
    EXPECT_EQ(info.category, "Fancy");
    EXPECT_EQ(info.imageModes, 0x000A);
    Builder b;  // 30-byte record with a longer category
    b.u16(3).str("NUX 3.0 QX ", true).u16(4).u32(0).u16(0x10).u16(0).u16(0xFFFF).str("    ", false);
    ASSERT_EQ(b.b.size(), 30u);
    ASSERT_TRUE(ParsePimi(b.b.data(), b.b.size(), info));
    EXPECT_EQ(info.category, "NUX 3.0 QX ");
    EXPECT_EQ(info.imageModes, 0xFFFF);
    // Unterminated category, or too short for the mask.
    EXPECT_FALSE(ParsePimi(b.b.data(), 10, info));
    EXPECT_FALSE(ParsePimi(b.b.data(), 20, info));

    Builder menu;
    menu.u16(3).str("Glass...", true);
    std::string name;
    ASSERT_TRUE(ParseMenuName(menu.b.data(), menu.b.size(), name));
    EXPECT_EQ(name, "Glass...");
    // Unterminated: stops at the end of the resource.
    ASSERT_TRUE(ParseMenuName(menu.b.data(), menu.b.size() - 1, name));
    EXPECT_EQ(name, "Glass...");
    EXPECT_FALSE(ParseMenuName(menu.b.data(), 2, name));
}
