// The texture process: its commands, whole areas rendered in bands of 64 rows and host areas tile
// by tile (the same pixels, every write inside the area), undo entries with the gradient, copies
// with trees of their own, recolouring index images, and the 'Txtr' record (golden default,
// without a gradient part, short or damaged records refused, bad transforms rendered safely).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "foundation/CMath.h"
#include "foundation/CMemPool.h"
#include "foundation/CSpoolEnv.h"
#include "imaging/CImage.h"
#include "imaging/texture/CTextureProcess.h"
#include "imaging/texture/VxTextureRecord.h"
#include "texture_reference.h"

namespace {

typedef CTexture::CSimpleTexture Simple;

const unsigned long kSentinel = 0x01FE02FDUL;  // no texture colour: its alpha is not its grey

// The record of the default texture.
const std::size_t kGoldenRecordBytes = 184;
const std::uint64_t kGoldenRecordHash = 0x567b1dc147fb9a13ULL;

long F(const char* s) {
    return static_cast<long>(static_cast<unsigned long>(static_cast<unsigned char>(s[0])) << 24 |
                             static_cast<unsigned long>(static_cast<unsigned char>(s[1])) << 16 |
                             static_cast<unsigned long>(static_cast<unsigned char>(s[2])) << 8 |
                             static_cast<unsigned char>(s[3]));
}

bool SameTrans(const C23Affine& a, const C23Affine& b) {
    return a.m0 == b.m0 && a.m1 == b.m1 && a.m2 == b.m2 && a.m3 == b.m3 && a.m4 == b.m4 && a.m5 == b.m5;
}

bool SameSimple(const Simple& a, const Simple& b) {
    return SameTrans(a.glueTrans, b.glueTrans) && SameTrans(a.layer1Trans, b.layer1Trans) &&
           SameTrans(a.layer2Trans, b.layer2Trans) && a.cTableID == b.cTableID && a.glueID == b.glueID &&
           a.layer1ID == b.layer1ID && a.layer2ID == b.layer2ID;
}

bool SameGradient(const CGradient& a, const CGradient& b) {
    return std::memcmp(a.Get(), b.Get(), sizeof(CImVector64) * CGradient::kEntries) == 0;
}

std::uint64_t Fnv(const std::uint8_t* p, std::size_t n) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ULL;
    return h;
}

std::uint32_t Get32(const std::vector<std::uint8_t>& r, std::size_t at) {
    return static_cast<std::uint32_t>(r[at]) | static_cast<std::uint32_t>(r[at + 1]) << 8 |
           static_cast<std::uint32_t>(r[at + 2]) << 16 | static_cast<std::uint32_t>(r[at + 3]) << 24;
}
void Put32(std::vector<std::uint8_t>& r, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) r[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

std::vector<std::uint8_t> Record(CTextureProcess& p) {
    CMemBlock block(16, CMemPool::Data());
    EXPECT_TRUE(p.ExchangeDiskParams(block, 0));
    const std::uint8_t* b = reinterpret_cast<const std::uint8_t*>(block.Get());
    return std::vector<std::uint8_t>(b, b + block.Size());
}

unsigned char Read(CTextureProcess& p, const std::vector<std::uint8_t>& bytes) {
    CMemBlock block(static_cast<unsigned long>(bytes.size()), CMemPool::Data());
    if (!bytes.empty()) std::memcpy(block.Get(), bytes.data(), bytes.size());
    return p.ExchangeDiskParams(block, 1);
}

// A texture with structure in both layers, placed off the identity.
void Textured(CTextureProcess& p) {
    CTextureProcess::STextureUser& u = p.GetUserParams();
    u.simple.layer1ID = 9;
    u.simple.layer2ID = 17;
    u.simple.glueID = 6;
    u.simple.layer1Trans.m0 = 3.0;
    u.simple.layer1Trans.m3 = 2.5;
    u.simple.layer2Trans.m1 = 0.5;
    u.simple.glueTrans.m4 = 0.25;
    p.SetParameter(F("rota"), 0, 20, 0, 0);
}

class TextureProcess : public ::testing::Test {
protected:
    TextureProcess() : env(CMemPool::Data(), 32, 4, CSpoolEnv::kAccessTime, nullptr, 1) {}
    // An image of w x h sentinel pixels whose active area is area.
    std::unique_ptr<CImage> Image(unsigned long w, unsigned long h) {
        std::unique_ptr<CImage> im(new CImage(&env, w, h));
        EXPECT_TRUE(im->IsValid());
        const CiRect all = im->TotalArea();
        CImage::CImNavigator n(im.get(), 1, &all);
        for (unsigned long y = 0; y < h; ++y)
            for (unsigned long x = 0; x < w; ++x) n.AtAbs(x, y)->Set(kSentinel);
        return im;
    }
    static std::vector<unsigned long> Pixels(CImage* im) {
        const CiRect all = im->TotalArea();
        CImage::CImNavigator n(im, 0, &all);
        std::vector<unsigned long> out;
        for (unsigned long y = 0; y < n.TotalY(); ++y)
            for (unsigned long x = 0; x < n.TotalX(); ++x) out.push_back(n.AtAbs(x, y)->Get());
        return out;
    }
    // The whole w x h area rendered at once (tile = area) inside an image with a 2-pixel margin.
    std::vector<unsigned long> Whole(CTextureProcess& p, long w, long h) {
        auto im = Image(static_cast<unsigned long>(w + 4), static_cast<unsigned long>(h + 4));
        const CiRect inner(2, 2, h + 2, w + 2);
        const CiRect area(0, 0, h, w);
        {
            CImage::CImNavigator nav(im.get(), 1, &inner);
            p.MarkDirty(1);
            const CNavProcess::CImageProcessData run(nullptr, &nav, nullptr, C2iVector(w, h), area, area, area);
            p.ProcessNavs(run);
            EXPECT_FALSE(p.RenderFailed());
            EXPECT_EQ(h, p.GetCurRenderRow());
        }
        return Margin(im.get(), w, h);
    }
    // The same area rendered as the host delivers it: tiles of `rows` rows, each into a buffer of
    // its own with a 2-pixel margin, the area at (5, 9) of the host image.
    std::vector<unsigned long> Tiled(CTextureProcess& p, long w, long h, long rows) {
        auto im = Image(static_cast<unsigned long>(w + 4), static_cast<unsigned long>(h + 4));
        const CiRect area(9, 5, 9 + h, 5 + w);
        p.MarkDirty(1);
        for (long top = 0; top < h; top += rows) {
            const long n = std::min(rows, h - top);
            auto tile = Image(static_cast<unsigned long>(w + 4), static_cast<unsigned long>(n + 4));
            const CiRect inner(2, 2, n + 2, w + 2);
            {
                CImage::CImNavigator nav(tile.get(), 1, &inner);
                const CiRect t(0, 0, n, w);
                const CNavProcess::CImageProcessData run(nullptr, &nav, nullptr, C2iVector(w, h), area, t, t);
                p.ProcessNavs(run);
                EXPECT_FALSE(p.RenderFailed());
            }
            const std::vector<unsigned long> px = Pixels(tile.get());
            CImage::CImNavigator out(im.get(), 1);
            for (long y = 0; y < n + 4; ++y)
                for (long x = 0; x < w + 4; ++x) {
                    const unsigned long v = px[static_cast<std::size_t>(y * (w + 4) + x)];
                    const bool margin = y < 2 || y >= n + 2 || x < 2 || x >= w + 2;
                    if (margin) {
                        EXPECT_EQ(kSentinel, v) << "a write outside the tile at " << x << ", " << y;
                    } else {
                        out.AtAbs(static_cast<unsigned long>(x), static_cast<unsigned long>(top + y))->Set(v);
                    }
                }
        }
        EXPECT_EQ(h, p.GetCurRenderRow());
        return Margin(im.get(), w, h);
    }
    // The inner pixels, the margin checked for writes.
    static std::vector<unsigned long> Margin(CImage* im, long w, long h) {
        const std::vector<unsigned long> px = Pixels(im);
        std::vector<unsigned long> inner;
        for (long y = 0; y < h + 4; ++y)
            for (long x = 0; x < w + 4; ++x) {
                const unsigned long v = px[static_cast<std::size_t>(y * (w + 4) + x)];
                if (y < 2 || y >= h + 2 || x < 2 || x >= w + 2)
                    EXPECT_EQ(kSentinel, v) << "a write outside the area at " << x << ", " << y;
                else
                    inner.push_back(v);
            }
        return inner;
    }

    CSpoolEnv env;
};

}  // namespace

// The defaults after construction: mix 0, 'norm', colour table 100, glue 15 over value noise and
// nothing, mutation flags all and amount 100, one point a pixel; tiles 32000 x 4 without overlap.
TEST_F(TextureProcess, Defaults) {
    CTextureProcess p;
    ASSERT_TRUE(p.IsValid());
    const CTextureProcess::STextureUser& u = p.GetUserParams();
    EXPECT_EQ(0, u.comp);
    EXPECT_EQ(vx::FourCC("norm"), u.aply);
    EXPECT_EQ(100u, u.simple.cTableID);
    EXPECT_EQ(15u, u.simple.glueID);
    EXPECT_EQ(8u, u.simple.layer1ID);
    EXPECT_EQ(0u, u.simple.layer2ID);
    EXPECT_EQ(0xFFFFFFFFUL, u.mutateFlags);
    EXPECT_EQ(100, u.mutateAmount);
    EXPECT_EQ(0, u.textureScaling);
    EXPECT_EQ(1, p.GetBlockSize());
    EXPECT_EQ(CTexture::ePixel, p.GetOutputKind());
    C2iVector tile, overlap;
    unsigned char flag = 1;
    p.GetTileSize(tile, overlap, flag);
    EXPECT_EQ(32000, tile.x);
    EXPECT_EQ(4, tile.y);
    EXPECT_EQ(0, overlap.x);
    EXPECT_EQ(0, overlap.y);
    EXPECT_EQ(0, flag);
}

// The render scale: 0 is four points a pixel, 1-4 block sizes; anything else is ignored (a block
// size of 7 or -1 would divide the area wrongly and stride the tap past its destination).
TEST_F(TextureProcess, RenderScaleCommand) {
    struct Case {
        long value;
        long block;
        CTexture::EOutputType kind;
    } cases[] = {{0, 0, CTexture::ePixel4x},   {1, 1, CTexture::ePixel},    {2, 2, CTexture::eBlock2x2},
                 {3, 3, CTexture::eBlock3x3},  {4, 4, CTexture::eBlock4x4}, {7, 1, CTexture::ePixel},
                 {-1, 1, CTexture::ePixel},    {5, 1, CTexture::ePixel}};
    for (const Case& c : cases) {
        CTextureProcess p;
        p.MarkDirty(0);
        p.SetParameter(F("scal"), 0, c.value, 0, 0);
        EXPECT_EQ(c.block, p.GetBlockSize()) << c.value;
        EXPECT_EQ(c.kind, p.GetOutputKind()) << c.value;
        EXPECT_TRUE(p.IsParamsDirty()) << "every command marks the process";
    }
}

// The other commands, each on a fresh process.
TEST_F(TextureProcess, Commands) {
    {  // zoom 0 zooms in by 1.25, 1 out by 0.8; the glue transform holds the zoom
        for (long v : {0L, 1L}) {
            CTextureProcess p;
            p.SetParameter(F("zoom"), 0, v, 0, 0);
            const C23Affine& g = p.GetUserParams().simple.glueTrans;
            const double k = v < 1 ? 1.25f : 0.8f;
            EXPECT_DOUBLE_EQ(k, g.m0) << v;
            EXPECT_DOUBLE_EQ(k, g.m3) << v;
            EXPECT_EQ(0.0, g.m1);
            EXPECT_TRUE(SameTrans(C23Affine(), p.GetUserParams().simple.layer1Trans));
        }
    }
    {  // a turn or zoom after the parameters changed keeps the change (the tree is brought up to
       // date before its placement is copied back)
        for (const char* command : {"rota", "zoom"}) {
            CTextureProcess p;
            p.GetUserParams().simple.layer2Trans.m4 = 0.5;
            p.GetUserParams().simple.layer1ID = 26;
            p.SetParameter(F(command), 0, 0, 0, 0);
            EXPECT_NEAR(0.5, p.GetUserParams().simple.layer2Trans.m4, 1e-6) << command;
            EXPECT_EQ(26u, p.GetCTexture()->Child1()->LayerProcID()) << command;
        }
    }
    {  // mutation flags
        struct Case {
            const char* sub;
            unsigned long before, value, after;
        } cases[] = {{"togf", 0xFFFFFFFFUL, 0x80, 0xFFFFFF7FUL}, {"togf", 0xFFFFFF7FUL, 0x80, 0xFFFFFFFFUL},
                     {"notf", 0xFFUL, 0x11, 0xEEUL},              {"setf", 0xFFUL, 0x21, 0x21UL},
                     {"orfl", 0x01UL, 0x30, 0x31UL},              {"what", 0x42UL, 0xFF, 0x42UL}};
        CTextureProcess p;
        for (const Case& c : cases) {
            p.GetUserParams().mutateFlags = c.before;
            p.SetParameter(F("mutF"), F(c.sub), static_cast<long>(c.value), 0, 0);
            EXPECT_EQ(c.after, p.GetUserParams().mutateFlags) << c.sub << " " << c.before;
        }
    }
    {  // 'muta' 7 stores 98 and mutates with probability 0.98 and the process's flags
        CTextureProcess p;
        p.GetUserParams().mutateFlags = 0xBF;
        Simple expected = p.GetUserParams().simple;
        CMath::setseed_(42);
        expected.Mutate(0.98f, 0xBF);
        CMath::setseed_(42);
        p.SetParameter(F("muta"), 0, 7, 0, 0);
        EXPECT_EQ(98, p.GetUserParams().mutateAmount);
        EXPECT_TRUE(SameSimple(expected, p.GetUserParams().simple));
        EXPECT_FALSE(SameSimple(Simple(), p.GetUserParams().simple));
    }
    {  // 'comp', 'aply', 'txsc', 'rota' and 'rset' (which keeps the transforms)
        CTextureProcess p;
        p.SetParameter(F("comp"), 0, 77, 0, 0);
        p.SetParameter(F("aply"), 0, F("mult"), 0, 0);
        p.SetParameter(F("txsc"), 0, 1, 0, 0);
        p.SetParameter(F("rota"), 0, 90, 0, 0);
        const CTextureProcess::STextureUser& u = p.GetUserParams();
        EXPECT_EQ(77, u.comp);
        EXPECT_EQ(vx::FourCC("mult"), u.aply);
        EXPECT_EQ(1, u.textureScaling);
        // The turn is made on the glue, then moved into the layers with the glue's placement.
        EXPECT_TRUE(SameTrans(C23Affine(), u.simple.glueTrans));
        EXPECT_NEAR(0.0, u.simple.layer1Trans.m0, 1e-6);
        EXPECT_NEAR(1.0, std::fabs(u.simple.layer1Trans.m1), 1e-6);
        const C23Affine turned = u.simple.layer1Trans;
        p.GetUserParams().simple.layer1ID = 27;
        p.SetParameter(F("scal"), 0, 3, 0, 0);
        p.SetParameter(F("rset"), 0, 0, 0, 0);
        EXPECT_EQ(0, u.comp);
        EXPECT_EQ(vx::FourCC("norm"), u.aply);
        EXPECT_EQ(8u, u.simple.layer1ID);
        EXPECT_EQ(1, p.GetBlockSize());
        EXPECT_TRUE(SameTrans(turned, u.simple.layer1Trans));
        EXPECT_EQ(1, u.textureScaling);
    }
}

// An undo entry holds the parameters and the tree's gradient; undo and redo bring both back, and a
// refused step changes nothing.
TEST_F(TextureProcess, UndoKeepsTheGradient) {
    CTextureProcess p;
    p.LockUndo(0);
    p.SetUndoLimit(30);
    const CGradient first = *p.GetCTexture()->Gradient();
    ASSERT_TRUE(p.AddParams());
    p.SetParameter(F("comp"), 0, 50, 0, 0);
    CGradient* g = p.GetCTexture()->Gradient();
    for (long i = 0; i < CGradient::kEntries; ++i) g->SetColor(i, 0xFFFF, 1000 + i, 2000, 60000 - i);
    const CGradient second = *g;
    ASSERT_TRUE(p.AddParams());
    p.SetParameter(F("undo"), 0, 0, 0, 0);
    EXPECT_EQ(0, p.GetUserParams().comp);
    EXPECT_TRUE(SameGradient(first, *p.GetCTexture()->Gradient()));
    EXPECT_FALSE(p.DoUndoRedo(F("undo"))) << "nothing before the first entry";
    EXPECT_EQ(0, p.GetUserParams().comp);
    p.SetParameter(F("redo"), 0, 0, 0, 0);
    EXPECT_EQ(50, p.GetUserParams().comp);
    EXPECT_TRUE(SameGradient(second, *p.GetCTexture()->Gradient()));
}

// Copies and assignment give a process its own tree: changing one leaves the other alone.
TEST_F(TextureProcess, CopiesHaveTreesOfTheirOwn) {
    CTextureProcess a;
    Textured(a);
    ASSERT_TRUE(a.PrepareTexture());
    CTextureProcess b(a);
    CTextureProcess c;
    c = a;
    for (CTextureProcess* copy : {&b, &c}) {
        ASSERT_TRUE(copy->GetCTexture());
        EXPECT_NE(a.GetCTexture(), copy->GetCTexture());
        EXPECT_EQ(static_cast<void*>(&copy->GetUserParams()), static_cast<void*>(copy->GetNavUser()))
            << "the block is the copy's own";
        EXPECT_TRUE(SameSimple(a.GetUserParams().simple, copy->GetUserParams().simple));
    }
    const std::vector<unsigned long> before = Whole(b, 20, 10);
    a.GetCTexture()->Gradient()->SetColor(300, 0, 1, 2, 3);
    a.SetParameter(F("zoom"), 0, 0, 0, 0);
    EXPECT_EQ(before, Whole(b, 20, 10));
    EXPECT_EQ(before, Whole(c, 20, 10));
    CTextureProcess d;
    d.CopyUserParams(&b);
    EXPECT_TRUE(SameGradient(*b.GetCTexture()->Gradient(), *d.GetCTexture()->Gradient()));
    EXPECT_EQ(before, Whole(d, 20, 10));
}

// Whole areas go in bands of at most 64 rows: 64 rows in one band, 65 in two (64 and 1).
TEST_F(TextureProcess, BandsOf64Rows) {
    for (long h : {64L, 65L}) {
        CTextureProcess p;
        ASSERT_TRUE(p.PrepareTexture());
        auto im = Image(8, static_cast<unsigned long>(h));
        {
            const CiRect all = im->TotalArea();
            CImage::CImNavigator nav(im.get(), 1, &all);
            EXPECT_TRUE(p.CreateTextureRect(p.GetCTexture(), &nav, 8, static_cast<unsigned long>(h)));
            EXPECT_EQ(64, p.GetCurRenderRow()) << h;
            if (h == 65) {
                EXPECT_TRUE(p.CreateTextureRect(p.GetCTexture(), &nav, 8, 65));
                EXPECT_EQ(65, p.GetCurRenderRow());
            }
        }
        const std::vector<unsigned long> px = Pixels(im.get());
        for (std::size_t i = 0; i < px.size(); ++i) ASSERT_NE(kSentinel, px[i]) << h << " pixel " << i;
    }
}

// The host's tiles of 4 rows (or 5) give the pixels of the whole area rendered at once, at every
// block size and at four points a pixel, also with texture scaling; blocks that do not divide the
// band, the tile or the area write nothing outside the area.
TEST_F(TextureProcess, TilesGiveTheWholeAreaAndStayInside) {
    for (long scale : {1L, 0L, 2L, 3L, 4L}) {
        for (long scaling : {0L, 1L}) {
            SCOPED_TRACE("scal " + std::to_string(scale) + " txsc " + std::to_string(scaling));
            CTextureProcess p;
            Textured(p);
            p.SetParameter(F("scal"), 0, scale, 0, 0);
            p.SetParameter(F("txsc"), 0, scaling, 0, 0);
            const long w = 37, h = 70;  // 70 rows: a band of 64 (63 at block 3) and the rest
            const std::vector<unsigned long> whole = Whole(p, w, h);
            EXPECT_EQ(whole, Tiled(p, w, h, 4));
            EXPECT_EQ(whole, Tiled(p, w, h, 5));
            if (scale == 2) {  // each point fills a 2 x 2 block
                for (long y = 0; y + 1 < h; y += 2)
                    for (long x = 0; x + 1 < w; x += 2) {
                        const unsigned long v = whole[static_cast<std::size_t>(y * w + x)];
                        ASSERT_EQ(v, whole[static_cast<std::size_t>(y * w + x + 1)]);
                        ASSERT_EQ(v, whole[static_cast<std::size_t>((y + 1) * w + x)]);
                        ASSERT_EQ(v, whole[static_cast<std::size_t>((y + 1) * w + x + 1)]);
                    }
            }
        }
    }
}

// A destination that is not 32-bit pixels cannot be rendered into: the process says so and stays
// dirty at the row where it was.
TEST_F(TextureProcess, ARenderingThatFailsIsReported) {
    CTextureProcess p;
    CMemBlock block(300, CMemPool::Data());
    CMemBlock::CNavigator bytes(&block, 3, 10, nullptr, 30);  // 3-byte units
    const CiRect area(0, 0, 10, 10);
    const CNavProcess::CProcessData run(nullptr, &bytes, nullptr, C2iVector(10, 10), area, area, area);
    p.ProcessNavs(run);
    EXPECT_TRUE(p.RenderFailed());
    EXPECT_TRUE(p.IsProcessDirty());
    EXPECT_EQ(0, p.GetCurRenderRow());
}

// UpdateColors on 100 x 10 recolours all 1,000 pixels: each takes the gradient's colour at its
// alpha byte, which stays.
TEST_F(TextureProcess, UpdateColorsRecoloursEveryPixel) {
    CTextureProcess p;
    CGradient* g = p.GetCTexture()->Gradient();
    for (long i = 0; i < CGradient::kEntries; ++i) g->SetColor(i, 0xFFFF, 128 * i, 65535 - 128 * i, (i * 977) & 0xFFFF);
    CImVector table[256];
    g->CvtTo256x32(table);
    auto im = Image(100, 10);
    {
        CImage::CImNavigator n(im.get(), 1);
        for (unsigned long y = 0; y < 10; ++y)
            for (unsigned long x = 0; x < 100; ++x)
                n.AtAbs(x, y)->Set(static_cast<unsigned long>((x * 3 + y * 71) & 0xFF) << 24 | 0x123456UL);
    }
    CImage::CImNavigator area(im.get(), 1);
    p.UpdateColors(g, area);
    long recoloured = 0;
    for (unsigned long y = 0; y < 10; ++y)
        for (unsigned long x = 0; x < 100; ++x) {
            const CImVector v = *area.AtAbs(x, y);
            const unsigned char index = static_cast<unsigned char>((x * 3 + y * 71) & 0xFF);
            EXPECT_EQ(index, v.A_());
            EXPECT_EQ(table[index].R_(), v.R_());
            EXPECT_EQ(table[index].G_(), v.G_());
            EXPECT_EQ(table[index].B_(), v.B_());
            recoloured += (v.Get() & 0xFFFFFF) != 0x123456UL ? 1 : 0;
        }
    EXPECT_EQ(1000, recoloured);
}

// The default texture's record: every head field at its offset (little-endian, f32 transforms,
// colour table 100, zeros where nothing is written) and the compressed gradient after it.
TEST_F(TextureProcess, GoldenDefaultRecord) {
    CTextureProcess p;
    const std::vector<std::uint8_t> r = Record(p);
    ASSERT_GT(r.size(), vxtex::kRecordHeadBytes);
    ASSERT_LE(r.size(), vxtex::kRecordMaxBytes);
    struct Field {
        std::size_t at;
        std::uint32_t value;
    } fields[] = {{0, 0},           {4, 0x6E6F726DU},  {40, 0x3F800000U}, {44, 0},     {48, 0},
                  {52, 0x3F800000U}, {56, 0},          {60, 0},           {64, 0x3F800000U}, {76, 0x3F800000U},
                  {88, 0x3F800000U}, {100, 0x3F800000U}, {112, 100},       {116, 15},    {120, 8},
                  {124, 0},          {128, 0xFFFFFFFFU}, {132, 100},       {136, 0},     {140, 0},
                  {144, 0}};
    for (const Field& f : fields) EXPECT_EQ(f.value, Get32(r, f.at)) << "offset " << f.at;
    for (std::size_t at = 8; at < 40; ++at) EXPECT_EQ(0, r[at]) << at;
    for (std::size_t at = 148; at < 168; ++at) EXPECT_EQ(0, r[at]) << at;
    EXPECT_EQ(kGoldenRecordBytes, r.size());
    EXPECT_EQ(kGoldenRecordHash, Fnv(r.data(), r.size())) << std::hex << "0x" << Fnv(r.data(), r.size());
}

// A record reads back: the parameters (transforms through f32), the gradient within the codec's
// rounding; the mutation settings and the opacity are not read, and the colour table is 100
// whatever was stored.
TEST_F(TextureProcess, RecordRoundTrip) {
    CTextureProcess a;
    Textured(a);
    a.SetParameter(F("comp"), 0, -12, 0, 0);
    a.SetParameter(F("aply"), 0, F("diff"), 0, 0);
    a.SetParameter(F("txsc"), 0, 1, 0, 0);
    a.GetUserParams().mutateAmount = 42;
    a.GetUserParams().opacityBackground = vx::FourCC("csel");
    CGradient* ga = a.GetCTexture()->Gradient();
    for (long i = 0; i < CGradient::kEntries; ++i) ga->SetColor(i, 127 * i, 100 * i, 65535 - 100 * i, 30000);
    std::vector<std::uint8_t> r = Record(a);
    EXPECT_EQ(42u, Get32(r, 132));
    Put32(r, 112, 7);
    CTextureProcess b;
    ASSERT_EQ(1, Read(b, r));
    const CTextureProcess::STextureUser& u = b.GetUserParams();
    EXPECT_EQ(-12, u.comp);
    EXPECT_EQ(vx::FourCC("diff"), u.aply);
    EXPECT_EQ(1, u.textureScaling);
    EXPECT_EQ(100u, u.simple.cTableID);
    EXPECT_EQ(100, u.mutateAmount);
    EXPECT_EQ(0u, u.opacityBackground);
    const Simple& s = a.GetUserParams().simple;
    EXPECT_EQ(s.layer1ID, u.simple.layer1ID);
    EXPECT_EQ(s.layer2ID, u.simple.layer2ID);
    EXPECT_EQ(s.glueID, u.simple.glueID);
    EXPECT_EQ(static_cast<double>(static_cast<float>(s.glueTrans.m1)), u.simple.glueTrans.m1);
    EXPECT_EQ(static_cast<double>(static_cast<float>(s.layer1Trans.m0)), u.simple.layer1Trans.m0);
    const CGradient* gb = b.GetCTexture()->Gradient();
    for (long i = 0; i < CGradient::kEntries; i += 16) {
        unsigned long a1, r1, g1, b1, a2, r2, g2, b2;
        ga->GetColor(i, a1, r1, g1, b1);
        gb->GetColor(i, a2, r2, g2, b2);
        EXPECT_NEAR(double(r1), double(r2), 1300.0) << i;
        EXPECT_NEAR(double(g1), double(g2), 1300.0) << i;
    }
}

// Records that must not be taken: shorter than the head (167 bytes, empty) and a gradient part
// that does not expand leave the parameters and the gradient as they were. A record of the head
// alone reads with 1 and leaves the gradient untouched.
TEST_F(TextureProcess, ShortAndDamagedRecords) {
    CTextureProcess source;
    Textured(source);
    source.SetParameter(F("comp"), 0, 33, 0, 0);
    const std::vector<std::uint8_t> full = Record(source);

    CTextureProcess p;
    CGradient* g = p.GetCTexture()->Gradient();
    for (long i = 0; i < CGradient::kEntries; ++i) g->SetColor(i, 0xFFFF, 5, 6, 7);
    const CGradient kept = *g;
    const Simple before = p.GetUserParams().simple;

    std::vector<std::uint8_t> damaged = full;
    for (std::size_t k = vxtex::kRecordHeadBytes; k < damaged.size(); ++k) damaged[k] = 0xFF;
    for (const std::vector<std::uint8_t>& bad :
         {std::vector<std::uint8_t>(full.begin(), full.begin() + 167), std::vector<std::uint8_t>(), damaged,
          std::vector<std::uint8_t>(full.begin(), full.begin() + 170)}) {
        EXPECT_EQ(0, Read(p, bad)) << bad.size();
        EXPECT_EQ(0, p.GetUserParams().comp);
        EXPECT_TRUE(SameSimple(before, p.GetUserParams().simple));
        EXPECT_TRUE(SameGradient(kept, *g));
    }
    const std::vector<std::uint8_t> head(full.begin(), full.begin() + vxtex::kRecordHeadBytes);
    EXPECT_EQ(1, Read(p, head));
    EXPECT_EQ(33, p.GetUserParams().comp);
    EXPECT_EQ(source.GetUserParams().simple.layer2ID, p.GetUserParams().simple.layer2ID);
    EXPECT_TRUE(SameGradient(kept, *g));
}

// Transforms from a record may be degenerate, huge or NaN: the record reads, and the texture
// renders to defined pixels without a fault.
TEST_F(TextureProcess, BadTransformsRenderSafely) {
    CTextureProcess source;
    std::vector<std::uint8_t> r = Record(source);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float values[][6] = {{0, 0, 0, 0, 0, 0}, {nan, 1, 0, 1, 0, 0}, {1e30f, 0, 0, 1e30f, inf, -inf}};
    for (const auto& v : values) {
        for (std::size_t t : {std::size_t(40), std::size_t(64), std::size_t(88)})
            for (int k = 0; k < 6; ++k) {
                std::uint32_t bits;
                std::memcpy(&bits, &v[k], 4);
                Put32(r, t + 4 * static_cast<std::size_t>(k), bits);
            }
        CTextureProcess p;
        ASSERT_EQ(1, Read(p, r));
        const std::vector<unsigned long> px = Whole(p, 12, 9);
        EXPECT_EQ(108u, px.size());
    }
}
