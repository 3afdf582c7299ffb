// Conversion navigators: the ink model, CMYK both ways, buffer layouts to and from images,
// fitting and tile-by-tile subsampling, mirrored positions.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "foundation/CMemPool.h"
#include "foundation/CSpoolEnv.h"
#include "imaging/CConversionNavigator.h"
#include "imaging/CMirrorNav.h"

namespace {

typedef CConversionNavigator CN;

// A host buffer of w x h units of one layout, rows packed.
struct Buffer {
    Buffer(CN::EImagetype t, unsigned long w, unsigned long h)
        : block(CN::BytesPerUnit(t) * w * h, CMemPool::Data(), 0), nav(t, &block, w, nullptr, 0) {}
    unsigned char* At(unsigned long x, unsigned long y) { return reinterpret_cast<unsigned char*>(nav.AtAbs(x, y)); }
    CMemBlock block;
    CN nav;
};

TEST(Conversion, InkTableAndCmykToRgb) {
    unsigned char ink[12];
    CN::ComputeInkTable(ink);
    const unsigned char want[12] = {249, 82, 22, 33, 251, 143, 0, 21, 251, 247, 248, 251};
    EXPECT_EQ(0, std::memcmp(want, ink, 12));

    struct Case {
        unsigned char cmyk[4];
        unsigned long rgb;
    } const cases[] = {
        {{255, 255, 255, 255}, 0xFBFBFBUL},  // no ink: each step takes 1
        {{0, 255, 255, 255}, CImVector::MakeRGB(4, 170, 230)},
        {{255, 0, 255, 255}, CImVector::MakeRGB(219, 3, 110)},
        {{255, 255, 0, 255}, CImVector::MakeRGB(251, 231, 4)},
        {{255, 255, 255, 0}, CImVector::MakeRGB(9, 8, 5)},
        {{0, 0, 0, 0}, 0UL},
    };
    for (const Case& c : cases) EXPECT_EQ(c.rgb, CN::CMYKToRGB(c.cmyk, ink)) << int(c.cmyk[0]) << int(c.cmyk[3]);
}

TEST(Conversion, RowConversions) {
    const CImVector px[3] = {CImVector(0xFFFFFFFFUL), CImVector(0x00000000UL), CImVector(0x80FF0000UL)};
    unsigned char b[12];
    CN::CvtIVsToCMYK(px, b, 3);
    const unsigned char cmyk[12] = {255, 255, 255, 255, 0, 0, 0, 0, 255, 0, 0, 255};
    EXPECT_EQ(0, std::memcmp(cmyk, b, 12));
    CN::CvtIVsToMultichannel(px, b, 1, 3);
    EXPECT_EQ(255, b[0]);
    EXPECT_EQ(0, b[1]);
    EXPECT_EQ(63, b[2]);  // (2 x 255) >> 3
    CN::CvtIVsToMultichannel(px, b, 3, 1);
    EXPECT_EQ(255, b[2]);
    std::memset(b, 7, sizeof b);
    CN::CvtIVsToMultichannel(px, b, 2, 3);
    EXPECT_EQ(7, b[0]);  // other channel counts write nothing
}

class ConversionImage : public ::testing::Test {
protected:
    ConversionImage() : env(CMemPool::Data(), 32, 4, CSpoolEnv::kAccessTime, nullptr, 1) {}
    CSpoolEnv env;
};

TEST_F(ConversionImage, LayoutsThroughAnImage) {
    std::unique_ptr<CImage> im(new CImage(&env, 3, 2, 0));
    ASSERT_TRUE(im->IsValid());
    ASSERT_EQ(1, im->SetIVs(static_cast<long>(0x7F102030UL)));

    struct Case {
        CN::EImagetype type;
        unsigned char unit[4];  // the bytes written for 0x102030
    } const cases[] = {
        {CN::kARGB, {0x30, 0x20, 0x10, 0xEE}},
        {CN::kBGRA, {0xEE, 0x10, 0x20, 0x30}},
        {CN::kRGB3, {0x10, 0x20, 0x30}},
        {CN::kBGR3, {0x30, 0x20, 0x10}},
        {CN::kGRY1, {static_cast<unsigned char>((77 * 0x10 + 151 * 0x20 + 28 * 0x30) >> 8)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Buffer buf(c.type, 3, 2);
        std::memset(buf.block.Get(), 0xEE, buf.block.Size());
        EXPECT_EQ(1, buf.nav.ImportFromCImage(im.get()));
        EXPECT_EQ(0, std::memcmp(c.unit, buf.At(2, 1), CN::BytesPerUnit(c.type)));
        // And back: colour from the buffer, alpha kept.
        std::unique_ptr<CImage> back(new CImage(&env, 3, 2, 0));
        ASSERT_EQ(1, back->SetIVs(static_cast<long>(0x55000000UL)));
        EXPECT_EQ(1, buf.nav.ExportToCImage(back.get()));
        CImage::CImNavigator n(back.get());
        const unsigned long g = c.unit[0];
        EXPECT_EQ(c.type == CN::kGRY1 ? (0x55000000UL | g << 16 | g << 8 | g) : 0x55102030UL, n.AtAbs(1, 1)->Get());
    }
    // CMYK from a buffer through the ink model, alpha kept.
    Buffer k(CN::kCMYK, 3, 2);
    std::memset(k.block.Get(), 255, k.block.Size());
    EXPECT_EQ(1, k.nav.ExportToCImage(im.get()));
    CImage::CImNavigator n(im.get());
    EXPECT_EQ(0x7FFBFBFBUL, n.AtAbs(0, 0)->Get());
}

TEST_F(ConversionImage, WalksStayInsideBothSidesAndFailWithoutTheImage) {
    std::unique_ptr<CImage> im(new CImage(&env, 2, 2, 0));
    ASSERT_EQ(1, im->SetIVs(static_cast<long>(0xFF808080UL)));
    Buffer big(CN::kRGB3, 4, 4);
    EXPECT_EQ(1, big.nav.ImportFromCImage(im.get()));  // a buffer larger than the image
    EXPECT_EQ(0x80, big.At(1, 1)[0]);
    EXPECT_EQ(0, big.At(2, 2)[0]);

    im->SetDiscardable(1);
    ASSERT_EQ(1, im->Purge());
    EXPECT_EQ(0, big.nav.ImportFromCImage(im.get()));
    EXPECT_EQ(0, big.nav.ExportToCImage(im.get()));

    // Buffer to buffer: only RGB-layout sources copy.
    Buffer src(CN::kBGRA, 2, 3), dst(CN::kRGB3, 3, 2);
    src.At(1, 1)[1] = 9;  // red of a 'bgra' unit
    src.At(1, 1)[3] = 7;  // its blue
    EXPECT_EQ(1, dst.nav.ImportFrom(&src.nav));
    EXPECT_EQ(9, dst.At(1, 1)[0]);
    EXPECT_EQ(7, dst.At(1, 1)[2]);
    Buffer grey(CN::kGRY1, 3, 2), into(CN::kRGB3, 3, 2);
    std::memset(grey.block.Get(), 200, grey.block.Size());
    EXPECT_EQ(1, into.nav.ImportFrom(&grey.nav));
    EXPECT_EQ(0, into.At(0, 0)[0]);
}

TEST(Conversion, FitAndCentre) {
    struct Case {
        CiRect source, destination;
        CiRect fitted;
    } const cases[] = {
        {CiRect(0, 0, 500, 1000), CiRect(0, 0, 256, 256), CiRect(64, 0, 192, 256)},
        {CiRect(0, 0, 1000, 500), CiRect(0, 0, 256, 256), CiRect(0, 64, 256, 192)},
        {CiRect(10, 20, 110, 70), CiRect(0, 0, 256, 256), CiRect(78, 103, 178, 153)},  // smaller: centred
        {CiRect(0, 0, 1, 5000), CiRect(0, 0, 100, 100), CiRect(50, 50, 50, 50)},  // fits to nothing: sampled as 1 x 1
    };
    for (const Case& c : cases) {
        CiRect d = c.destination;
        CN::CSubSampleParams pp(c.source, d, C2iVector(64, 32));
        EXPECT_EQ(c.fitted.top, d.top);
        EXPECT_EQ(c.fitted.left, d.left);
        EXPECT_EQ(c.fitted.bottom, d.bottom);
        EXPECT_EQ(c.fitted.right, d.right);
        EXPECT_GE(pp.fittedHeight, 1);
    }
}

TEST(Conversion, SubSampleTileByTile) {
    // A 100 x 60 'rgb3' source (red = column, green = row) reduced into a 50 x 50 'bgra' preview.
    Buffer whole(CN::kRGB3, 100, 60);
    for (unsigned long y = 0; y < 60; ++y)
        for (unsigned long x = 0; x < 100; ++x) {
            whole.At(x, y)[0] = static_cast<unsigned char>(x);
            whole.At(x, y)[1] = static_cast<unsigned char>(y);
        }
    Buffer preview(CN::kBGRA, 50, 50);
    CiRect dst(0, 0, 50, 50);
    CN::CSubSampleParams pp(CiRect(0, 0, 60, 100), dst, C2iVector(40, 25));
    EXPECT_EQ(10, dst.top);  // fitted 50 x 30, centred vertically
    EXPECT_EQ(40, dst.bottom);
    long progress = 0;
    int tiles = 0;
    while (progress < 100 && tiles < 100) {
        const CiRect t = pp.Tile();
        CN tile(CN::kRGB3, &whole.block, 100, &t, 0);  // the host's delivery of this tile
        const long before = progress;
        progress = preview.nav.SubSampleFrom(&tile, pp);
        EXPECT_GT(progress, before);
        ++tiles;
    }
    EXPECT_EQ(100, progress);
    EXPECT_EQ(9, tiles);  // three bands of three tiles
    // Every covered row and column was written, nearest samples from the source.
    for (unsigned long y = 10; y < 40; ++y)
        for (unsigned long x = 0; x < 50; ++x) ASSERT_NE(0, preview.At(x, y)[2] | preview.At(x, y)[1] | (x == 0 && y == 10)) << x << "," << y;
    EXPECT_EQ(0, preview.At(0, 10)[1]);      // red of source (0, 0)
    EXPECT_EQ(98, preview.At(49, 39)[1]);    // red of the last sampled column
    EXPECT_EQ(0, preview.At(25, 9)[1] | preview.At(25, 40)[1]);  // outside the fitted rows
}

TEST(Conversion, MirroredPositions) {
    CMemBlock block(5 * 3, CMemPool::Data(), 0);
    for (unsigned long i = 0; i < 15; ++i) block.Get()[i] = static_cast<char>(i);
    CMirrorNav n(&block, 1, 5, nullptr, 0);
    struct Case {
        long x;
        unsigned long want;
    } const cases[] = {{-1, 0}, {-2, 1}, {0, 0}, {4, 4}, {5, 4}, {6, 3}, {10, 0}, {-10, 0}, {-11, 0}, {14, 4}, {15, 4}, {19, 0}};
    for (const Case& c : cases) EXPECT_EQ(c.want, n.MirrorOffsetX(c.x)) << c.x;
    EXPECT_EQ(2UL, n.MirrorOffsetY(3));
    n.GoAbsXY(0, 0);
    n.Left();
    n.Up();
    EXPECT_EQ(0, *n.At());              // (-1, -1) mirrors to (0, 0)
    EXPECT_EQ(5 + 1, *n.AtRel(2, 2));   // (1, 1)
    n.GoAbsXY_(99, 99);
    EXPECT_EQ(14, *n.At());
}

}  // namespace
