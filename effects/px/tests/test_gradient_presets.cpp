// Gradient presets: the starter file made at build time from its description, gradients read by
// id and at random, and pairs that are incomplete, short or damaged refused with the gradient
// left as it was.
#include "presets_fixture.h"
#include "presets_gradients.h"

#include "foundation/CMath.h"
#include "imaging/CGradient.h"
#include "imaging/texture/CTextureProcess.h"

#include <cstring>
#include <set>

using namespace pxtest;

namespace {

// The starter file is looked for in the folder of the running test executable.
std::string BesideTheTests(const char* name) {
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, sizeof(exe));
    std::string path(exe);
    return path.substr(0, path.find_last_of("\\/") + 1) + name;
}

struct Rgb {
    unsigned short r, g, b;
};
// The colour of one entry as three 16-bit channels.
Rgb ColourOf(const CGradient& g, unsigned long entry) {
    unsigned long r = 0, gr = 0, b = 0;
    g.GetRGB(static_cast<long>(entry), r, gr, b);
    return Rgb{static_cast<unsigned short>(r), static_cast<unsigned short>(gr), static_cast<unsigned short>(b)};
}
// Each 8-bit channel of the 0xRRGGBB value times 257 fills 16 bits; e.g. 0xff gives 65535 and 0x10
// gives 4112.
#define EXPECT_RGB(hex, gradient, entry)                                                   \
    do {                                                                                   \
        const Rgb c_ = ColourOf(gradient, entry);                                          \
        EXPECT_EQ(((hex) >> 16 & 0xFF) * 257, c_.r) << "entry " << (entry);                \
        EXPECT_EQ(((hex) >> 8 & 0xFF) * 257, c_.g) << "entry " << (entry);                 \
        EXPECT_EQ(((hex)&0xFF) * 257, c_.b) << "entry " << (entry);                        \
    } while (0)

std::string GradientBytes(CResourceFile& f, long id) {
    // Info with a null buffer gives the item's size, then Read fills a buffer of that size, and
    // the file is closed again.
    EXPECT_EQ(0u, f.Open(CFile::kRead));
    unsigned long size = 0;
    EXPECT_EQ(0u, f.Info(kGradientDataType, id, nullptr, size));
    std::string bytes(size, '\0');
    EXPECT_EQ(0u, f.Read(&bytes[0], size, kGradientDataType, id));
    f.Close();
    return bytes;
}

bool SameGradient(const CGradient& a, const CGradient& b) {
    // Two gradients are the same when all kEntries entries agree in their four GetColor values.
    for (long k = 0; k < CGradient::kEntries; ++k) {
        unsigned long x[4], y[4];
        a.GetColor(k, x[0], x[1], x[2], x[3]);
        b.GetColor(k, y[0], y[1], y[2], y[3]);
        if (std::memcmp(x, y, sizeof(x)) != 0) return false;
    }
    return true;
}

CGradient Marked() {
    CGradient g;
    // Every entry holds the same four values, so any change made by a read that should have been
    // refused shows in SameGradient.
    for (long k = 0; k < CGradient::kEntries; ++k) g.SetColor(k, 1234, 2345, 3456, 4567);
    return g;
}

TEST(GradientPresets, StarterFileHoldsTheDescribedGradients) {
    CResourceFile file(SpecOf(BesideTheTests("NUX3QX_RX.PRS")));
    std::vector<SPresetEntry> list;
    // The starter file lists 12 presets in file order, starting at id 1001.
    ASSERT_EQ(0u, ListGradientPresets(file, list));
    ASSERT_EQ(12u, list.size());
    EXPECT_EQ(1001, list[0].id);
    EXPECT_STREQ("Ember", list[0].name);
    EXPECT_EQ(1007, list[6].id);
    EXPECT_STREQ("Rainbow", list[6].name);
    ASSERT_EQ(0u, file.Open(CFile::kRead));
    // Each of the 12 names has its data item.
    EXPECT_EQ(12u, file.Count(kGradientDataType));
    file.Close();

    struct Stop {
        long id;
        unsigned long entry;
        unsigned long rgb;
    };
    const Stop stops[] = {
        {1001, 0, 0x100400}, {1001, 140, 0x6a1400}, {1001, 300, 0xe04a10}, {1001, 512, 0xfff4d0},
        {1007, 0, 0xff0000}, {1007, 256, 0x00c000}, {1007, 512, 0xa000a0},
        {1011, 0, 0x101418}, {1011, 256, 0x58626c}, {1011, 512, 0xd0d8e0},
    };
    // Each stop's colour matches exactly, and every preset's alpha runs from 0 at entry 0 to 65535
    // at entry 512.
    for (const Stop& s : stops) {
        CGradient g;
        ASSERT_TRUE(ReadGradientPreset(file, s.id, g)) << s.id;
        EXPECT_RGB(s.rgb, g, s.entry);
        EXPECT_EQ(0u, g.GetAlpha(0));
        EXPECT_EQ(65535u, g.GetAlpha(512));
    }
    // Between stops the colours blend: Slate's entry 128 lies half way from its first to its second.
    CGradient slate;
    ASSERT_TRUE(ReadGradientPreset(file, 1011, slate));
    const Rgb mid = ColourOf(slate, 128);
    // Slate's red is 0x10 at entry 0 and 0x58 at entry 256, so entry 128 should be near (16 + 88)
    // / 2 = 52, i.e. 52 * 257 = 13364, within one 8-bit step.
    EXPECT_NEAR((0x10 + 0x58) / 2 * 257, mid.r, 257);
    // Reading by id leaves the file closed.
    EXPECT_FALSE(file.IsOpen());
}

TEST(GradientPresets, RandomChoiceReadsOneOfThemWithALinearAlpha) {
    // Colour mutation draws through the texture process from the starter file: each draw is one
    // of its presets (as read by id) with the linear alpha ramp, and draws differ.
    ASSERT_TRUE(CMath::Initialize());
    CResourceFile file(SpecOf(BesideTheTests("NUX3QX_RX.PRS")));
    std::vector<SPresetEntry> entries;
    ASSERT_EQ(0u, ListGradientPresets(file, entries));
    std::vector<std::pair<long, CGradient>> ramps;
    for (const SPresetEntry& e : entries) {
        CGradient g;
        ASSERT_TRUE(ReadGradientPreset(file, e.id, g)) << e.id;
        // Each preset is read by id and its alpha made linear, which is what a random draw must
        // equal.
        g.LinearizeAlpha();
        ramps.emplace_back(e.id, g);
    }
    CTextureProcess process;
    // LoadRandomGradient works on a file that is already open, unlike the by-id reader, which
    // opens its own.
    ASSERT_EQ(0u, file.Open(CFile::kRead));
    std::set<long> seen;
    // Each draw starts from Marked, so a draw that changed nothing matches no preset and fails the
    // check below.
    for (int k = 0; k < 40; ++k) {
        *process.GetCTexture()->Gradient() = Marked();
        ASSERT_TRUE(process.LoadRandomGradient(file, kGradientPresetType));
        long id = 0;
        // The id of the preset equal to the drawn gradient, or 0 when none matches.
        for (const auto& r : ramps)
            if (SameGradient(r.second, *process.GetCTexture()->Gradient())) id = r.first;
        EXPECT_NE(0, id) << "draw " << k << " is none of the presets";
        seen.insert(id);
    }
    file.Close();
    // With 40 draws over 12 presets, more than three distinct ones shows that the draws vary.
    EXPECT_GT(seen.size(), 3u);
    for (long id : seen) EXPECT_TRUE(id >= 1001 && id <= 1012) << id;
    *process.GetCTexture()->Gradient() = Marked();
    // With the file closed the draw fails, and the gradient keeps its marks.
    EXPECT_FALSE(process.LoadRandomGradient(file, kGradientPresetType)) << "the file is closed";
    EXPECT_TRUE(SameGradient(Marked(), *process.GetCTexture()->Gradient()));
}

// Each case is a file with one gradient preset (id 9) that must be refused: the gradient (of the
// list, or of the texture for a random choice) stays as it was.
TEST(GradientPresets, IncompleteShortOrDamagedPairsLeaveTheGradient) {
    TempFolder t;
    CResourceFile starter(SpecOf(BesideTheTests("NUX3QX_RX.PRS")));
    // Rainbow's data (id 1007) is the basis of every damaged case.
    const std::string good = GradientBytes(starter, 1007);
    ASSERT_GT(good.size(), 20u);
    std::string runPastEnd = good;
    runPastEnd[3] = static_cast<char>(0);  // a first run of 256 and then more than 512 entries
    struct Case {
        const char* what;
        bool grad;
        bool gdat;
        std::string data;
    };
    // Each case sets whether the 'Grad' and 'GDat' items exist and what the 'GDat' bytes are; the
    // last case is more than 4200 bytes, past kGradientBlockBytes (4104).
    const Case cases[] = {
        {"'Grad' without 'GDat'", true, false, ""},
        {"'GDat' without 'Grad'", false, true, good},
        {"empty 'GDat'", true, true, ""},
        {"three bytes", true, true, good.substr(0, 3)},
        {"cut in the colours", true, true, good.substr(0, 10)},
        {"one byte short", true, true, good.substr(0, good.size() - 1)},
        {"a run past entry 512", true, true, runPastEnd},
        {"larger than the block", true, true, good + std::string(4200, '\x01')},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new file per case, g1.PRS to g8.PRS, so cases share no items.
        const std::string path = t.Path("g" + std::to_string(++n) + ".PRS");
        CResourceFile f(SpecOf(path));
        ASSERT_EQ(0u, f.OpenCreate("NUX3", "NX01", CFile::kReadWrite));
        if (c.grad) {
            // A 'Grad' item named "x" under id 9.
            ASSERT_EQ(0u, f.Write("x", 1, kGradientPresetType, 9, reinterpret_cast<const unsigned char*>("G"), 1));
        }
        if (c.gdat) {
            ASSERT_EQ(0u, f.Write(c.data.data(), static_cast<unsigned long>(c.data.size()), kGradientDataType, 9,
                                  nullptr, 1));
        }
        // The file is closed so each reader can open it in its own way.
        ASSERT_EQ(0u, f.Close());

        // Both readers must refuse the same file: the by-id read, and the texture's random draw,
        // whose only possible choice is id 9 when its 'Grad' exists.
        CGradient g = Marked();
        EXPECT_FALSE(ReadGradientPreset(f, 9, g));
        EXPECT_TRUE(SameGradient(Marked(), g));

        CTextureProcess process;
        *process.GetCTexture()->Gradient() = Marked();
        ASSERT_EQ(0u, f.Open(CFile::kRead));
        EXPECT_FALSE(process.LoadRandomGradient(f, kGradientPresetType));
        f.Close();
        EXPECT_TRUE(SameGradient(Marked(), *process.GetCTexture()->Gradient()));
    }
    // The good data under the same id reads.
    CResourceFile f(SpecOf(t.Path("fine.PRS")));
    ASSERT_EQ(0u, f.OpenCreate("NUX3", "NX01", CFile::kReadWrite));
    // The same layout as the cases, now with Rainbow's data unchanged, which reads and gives
    // Rainbow's green at entry 256.
    ASSERT_EQ(0u, f.Write("x", 1, kGradientPresetType, 9, nullptr, 1));
    ASSERT_EQ(0u, f.Write(good.data(), static_cast<unsigned long>(good.size()), kGradientDataType, 9, nullptr, 1));
    ASSERT_EQ(0u, f.Close());
    CGradient g = Marked();
    EXPECT_TRUE(ReadGradientPreset(f, 9, g));
    EXPECT_RGB(0x00c000, g, 256);
    // No file at all.
    CResourceFile none(SpecOf(t.Path("none.PRS")));
    std::vector<SPresetEntry> list;
    // A file that does not exist lists nothing and still returns 0, while reading by id fails.
    EXPECT_EQ(0u, ListGradientPresets(none, list));
    EXPECT_FALSE(ReadGradientPreset(none, 9, g));
}

}  // namespace
