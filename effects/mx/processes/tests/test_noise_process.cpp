// CNoiseProcess: the three styles against a reference written from the rules, what each must
// leave alone, one pattern wherever and however often the image is done (preview crop, tiles,
// selections, repeated runs, other users of the shared generator), commands and the record.
#include <gtest/gtest.h>

#include <algorithm>

#include "NoiseProcess.h"
#include "foundation/CMath.h"
#include "foundation/CSpoolEnv.h"
#include "foundation/CmFormat.h"
#include "imaging/CConversionNavigator.h"
#include "tile_runs.h"

using namespace nxfxtest;

namespace {

// --- reference ----------------------------------------------------------------------------------

// The noise of a host picture over an area: every row's walk and table from its row values, the
// pixel's entry from its column in the image (seed 0).
Picture RefNoise(const Picture& src, const CiRect& area, long intensity, long type, const u8 keyBGR[3]) {
    // Starts from a copy of the source, so everything outside the area stays as it was, and so
    // does the fourth byte under style 2.
    Picture dst = src;
    // Special Color needs three colour bytes, so one- and two-byte pictures come back untouched.
    if (type == 2 && src.bpp < 3) return dst;
    // Scales intensity 0..100 to 0..256 with truncation: 100 gives 256, 57 gives 145 (145.92), 3
    // gives 7.
    const long q = long(intensity * 0.01 * 256.0);
    for (long y = area.top; y < area.bottom; ++y) {
        unsigned long start = 0, step = 0;
        u8 drawn[256];
        // A row's start, step and table depend only on the seed and the row, so a tile, crop or
        // selection that holds row y sees the same values for it.
        CNoiseProcess::RowValues(0, y, start, step, drawn);
        // Grime Layer walks the table one entry per column. The other styles step by an odd stride
        // from 1 to 255, which visits each of the 256 entries once every 256 columns. For example,
        // step 300 gives 300 % 128 = 44 and a stride of 89.
        const unsigned long stride = type == 1 ? 1 : 2 * (step % 128) + 1;
        for (long x = area.left; x < area.right; ++x) {
            // Indexes by the absolute column x, not x - area.left, so the pattern is tied to the
            // place in the image; & 255 wraps the walk around the table.
            const u8 e = drawn[(start + stride * static_cast<unsigned long>(x)) & 255];
            // Style 2 touches only the three colour bytes; the others touch every byte, including
            // a fourth.
            for (long c = 0; c < (type == 2 ? 3 : src.bpp); ++c) {
                const long v = src.At(x, y, c);
                long out;
                if (type == 0) {
                    // k is the distance to the nearer extreme, so 0 and 255 never move. The offset
                    // is the signed entry times w over 256. For example, v = 100 at q = 256 gives
                    // w = 200, and entry 16 gives 3200 >> 8 = 12, so out is 112. The offset never
                    // exceeds 127 in size.
                    const long k = v < 128 ? v : 255 - v, w = q * k / 128;
                    out = v + ((long(static_cast<signed char>(e)) * w) >> 8);
                } else if (type == 1) {
                    // An entry of 255 gives w = 0, a black speck. Otherwise the darkening grows
                    // with e and q. For example, e = 100 and q = 89 (intensity 35) give 8900 >> 6
                    // = 139, so w = 116, and v = 200 becomes 23200 >> 8 = 90.
                    const long w = e == 255 ? 0 : 255 - std::min(255L, (e * q) >> 6);
                    out = (w * v) >> 8;
                } else {
                    // Host channel c is red at 0, while the key is stored blue first.
                    const long key = keyBGR[2 - c];  // host buffers are red first
                    // Only entries within the key's value of 255 give a nonzero ramp. For example,
                    // e = 200 and red key 240 give a ramp of 185, and q = 204 (intensity 80) gives
                    // opacity 204 * 200 >> 8 = 159.
                    const long ramp = std::max(0L, key - (255 - e)), o = (q * e) >> 8;
                    out = (ramp * o + v * (255 - o)) >> 8;
                }
                dst.At(x, y, c) = u8(out);
            }
        }
    }
    return dst;
}

const u8 kKey[3] = {0x20, 0x90, 0xF0};  // blue, green, red

// The key bytes go in as the high byte of 16-bit channel values; the Commands test shows that
// SetParameter keeps exactly that high byte.
void Key(CNoiseProcess& p, const u8 bgr[3]) { p.SetParameter(long(F("clr0")), 0, bgr[0] << 8, bgr[1] << 8, bgr[2] << 8); }

TEST(NoiseProcess, StylesMatchTheReference) {
    struct Case {
        long bpp, intensity, type;
    };
    // Covers each style at one, three and four bytes, at intensity 0 and 100. One-byte Special
    // Color must stay unchanged.
    const Case cases[] = {{3, 3, 0},  {3, 100, 0}, {4, 57, 0}, {1, 80, 0}, {3, 0, 1}, {3, 35, 1},
                          {1, 100, 1}, {4, 64, 1},  {3, 80, 2}, {4, 100, 2}, {3, 0, 2}, {1, 50, 2}};
    // CiRect takes top, left, bottom, right. The first area is the whole 64-wide, 70-tall picture;
    // the second starts at row 13, column 7, which checks the absolute-column indexing.
    const CiRect areas[] = {CiRect(0, 0, 70, 64), CiRect(13, 7, 61, 50)};
    for (const Case& c : cases)
        for (const CiRect& area : areas) {
            SCOPED_TRACE(testing::Message() << c.bpp << " bytes, intensity " << c.intensity << ", type " << c.type
                                            << ", area top " << area.top);
            const Picture src = MakePicture(64, 70, c.bpp, unsigned(c.type + 1));
            Picture got = src;
            CNoiseProcess p;
            // The command takes tenths of a percent: 1000 is 100, and 9 truncates to 0.
            Set(p, "inty", c.intensity * 10);
            Set(p, "type", c.type);
            Key(p, kKey);
            RunTiled(p, got, area, false);
            EXPECT_EQ("", FirstDifference(RefNoise(src, area, c.intensity, c.type, kKey), got));
            // LastType reports the style of the last render; a new or reset process reports -1.
            EXPECT_EQ(c.type, p.LastType());
        }
}

// Style 0, the default, on columns that are black (x % 4 == 0), white (x % 4 == 1) or mixed.
TEST(NoiseProcess, HueProtectedKeepsBlackAndWhiteAndMovesAPixelOneWay) {
    Picture pic(64, 64, 3);
    for (long y = 0; y < 64; ++y)
        for (long x = 0; x < 64; ++x)
            for (long c = 0; c < 3; ++c) pic.At(x, y, c) = u8((x % 4 == 0) ? 0 : (x % 4 == 1 ? 255 : (x * 4 + y + c * 50) % 256));
    const Picture src = pic;
    CNoiseProcess p;
    Set(p, "inty", 1000);
    RunTiled(p, pic, CiRect(0, 0, 64, 64), false);
    long moved = 0;
    for (long y = 0; y < 64; ++y)
        for (long x = 0; x < 64; ++x) {
            int sign = 0;
            for (long c = 0; c < 3; ++c) {
                const int d = int(pic.At(x, y, c)) - int(src.At(x, y, c));
                // k is 0 at both extremes, so pure black and pure white bytes must not move.
                if (src.At(x, y, c) == 0 || src.At(x, y, c) == 255) {
                    ASSERT_EQ(0, d) << x << "," << y;
                }
                ASSERT_LE(std::abs(d), 127);
                if (d != 0) {
                    // All channels of a pixel share one entry, and w is never negative, so every
                    // channel moves the same way.
                    ASSERT_TRUE(sign == 0 || (d > 0) == (sign > 0)) << "one direction for the pixel, " << x << "," << y;
                    sign = d;
                    ++moved;
                }
            }
        }
    // Counts changed channels rather than pixels, so this needs more than one channel moved per
    // pixel on average.
    EXPECT_GT(moved, 64 * 64);
}

// Grime Layer at intensity 0: every byte one level darker ((255 v) >> 8), and black specks where
// the drawn entry is 255, whole pixels at once.
TEST(NoiseProcess, GrimeAtZeroDarkensOneLevelAndLeavesBlackSpecks) {
    const Picture src = MakePicture(64, 64, 3, 4);
    Picture pic = src;
    CNoiseProcess p;
    Set(p, "type", 1);
    Set(p, "inty", 5);
    // Five tenths truncates to intensity 0.
    ASSERT_EQ(0, p.Params().intensity);
    RunTiled(p, pic, CiRect(0, 0, 64, 64), false);
    long specks = 0;
    for (long y = 0; y < 64; ++y)
        for (long x = 0; x < 64; ++x) {
            const bool black = pic.At(x, y, 0) == 0 && pic.At(x, y, 1) == 0 && pic.At(x, y, 2) == 0;
            bool darker = true;
            for (long c = 0; c < 3; ++c) darker = darker && pic.At(x, y, c) == u8((255 * src.At(x, y, c)) >> 8);
            ASSERT_TRUE(black || darker) << x << "," << y;
            // A source pixel that was already black passes both checks, so only pixels that are
            // black and not merely darkened count as specks.
            if (black && !darker) ++specks;
        }
    EXPECT_GT(specks, 0);
    EXPECT_LT(specks, 64 * 64 / 50);
}

TEST(NoiseProcess, SpecialColorLeavesGreyImagesAndPaintsItsRamp) {
    const Picture grey = MakePicture(40, 40, 1, 3);
    Picture pic = grey;
    CNoiseProcess p;
    Set(p, "type", 2);
    Set(p, "inty", 1000);
    const u8 white[3] = {255, 255, 255};
    Key(p, white);
    RunTiled(p, pic, CiRect(0, 0, 40, 40), false);
    EXPECT_EQ("", FirstDifference(grey, pic)) << "one byte a pixel: nothing changes";

    // A white key at 100 on black: grey levels (p p) >> 8, the shade p at opacity p.
    Picture black(40, 40, 3);
    CNoiseProcess q;
    Set(q, "type", 2);
    Set(q, "inty", 1000);
    Key(q, white);
    RunTiled(q, black, CiRect(0, 0, 40, 40), false);
    long lit = 0;
    for (long y = 0; y < 40; ++y)
        for (long x = 0; x < 40; ++x) {
            ASSERT_EQ(black.At(x, y, 0), black.At(x, y, 1));
            ASSERT_EQ(black.At(x, y, 0), black.At(x, y, 2));
            // Above 100 needs e of 161 or more.
            lit += black.At(x, y, 0) > 100;
        }
    EXPECT_GT(lit, 100);
}

// Style values outside 0..2 render nothing and leave the process not dirty.
TEST(NoiseProcess, TypesBeyondTwoRenderNothing) {
    for (long type : {3L, 4L, 5L, -1L}) {
        const Picture src = MakePicture(40, 40, 3, 3);
        Picture pic = src;
        CNoiseProcess p;
        Set(p, "type", type);
        Set(p, "inty", 1000);
        RunTiled(p, pic, CiRect(0, 0, 40, 40), false);
        EXPECT_EQ("", FirstDifference(src, pic)) << type;
        EXPECT_FALSE(p.IsProcessDirty());
    }
}

// --- one pattern ----------------------------------------------------------------------------------

// The preview is an image of a crop of the host picture, told where the crop lies: its colours are
// the final image's at the same place.
TEST(NoiseProcess, PreviewCropShowsTheFinalPattern) {
    const long W = 90, H = 80;
    const CiRect crop(23, 17, 63, 77);  // rows 23..62, columns 17..76
    CSpoolEnv env(CMemPool::Data(), 32, 4, CSpoolEnv::kAccessTime, nullptr, 1);
    for (long type = 0; type < 3; ++type) {
        SCOPED_TRACE(type);
        const Picture src = MakePicture(W, H, 3, 21);
        Picture final = src;
        CNoiseProcess host;
        Set(host, "type", type);
        Set(host, "inty", 700);
        Key(host, kKey);
        // The whole host picture is rendered in tiles; it is the reference for the crop.
        RunTiled(host, final, CiRect(0, 0, H, W), false);

        const Picture part = Crop(src, crop);
        CImage in(&env, crop.Width(), crop.Height(), 0), out(&env, crop.Width(), crop.Height(), 0);
        {
            CMemBlock block(static_cast<unsigned long>(part.bytes.size()), CMemPool::Data());
            std::memcpy(block.Get(), part.bytes.data(), part.bytes.size());
            // Converts the crop's three-byte red-first rows, width * 3 bytes apiece, into the
            // CImage; ExportToCImage returns 1 on success.
            CConversionNavigator nav(CConversionNavigator::kRGB3, &block, static_cast<unsigned long>(crop.Width()), nullptr,
                                     static_cast<unsigned long>(crop.Width() * 3));
            ASSERT_EQ(1, nav.ExportToCImage(&in));
        }
        CNoiseProcess preview;
        Set(preview, "type", type);
        Set(preview, "inty", 700);
        Key(preview, kKey);
        // Numbers drawn elsewhere from the shared generator change nothing.
        for (int i = 0; i < 17; ++i) CMath::randomu_(CMath::gs_);
        CImage::CImNavigator ns(&in, 0), nd(&out, 1);
        const CNavProcess::CImageProcessData run(&ns, &nd, nullptr, C2iVector(crop.Width(), crop.Height()), in.TotalArea(),
                                                 in.TotalArea(), in.TotalArea());
        preview.ClearStatus();
        preview.SetPreview(1);
        // Gives the preview the crop's top-left in host coordinates, so its rows and columns index
        // the same table entries as the final render.
        preview.SetPreviewOrigin(C2iVector(crop.left, crop.top));
        preview.MarkDirty(1);
        preview.ProcessNavs(run);
        for (long y = 0; y < crop.Height(); ++y)
            for (long x = 0; x < crop.Width(); ++x) {
                // Image pixels are blue, green, red, alpha, so host channel 0 (red) is checked
                // against byte 2.
                const u8* bgra = reinterpret_cast<const u8*>(nd.AtAbs(static_cast<unsigned long>(x), static_cast<unsigned long>(y)));
                const long hx = crop.left + x, hy = crop.top + y;
                ASSERT_EQ(final.At(hx, hy, 0), bgra[2]) << x << "," << y;
                ASSERT_EQ(final.At(hx, hy, 1), bgra[1]) << x << "," << y;
                ASSERT_EQ(final.At(hx, hy, 2), bgra[0]) << x << "," << y;
                ASSERT_EQ(0, bgra[3]) << "a preview leaves alpha alone";
            }
    }
}

// A selection below the top row gets the pixels the whole image gets there, run after run, and the
// shared generator is neither read nor moved.
TEST(NoiseProcess, SelectionsAndRepeatedRunsShowOnePattern) {
    const long W = 70, H = 90;
    const Picture src = MakePicture(W, H, 4, 8);
    Picture whole = src;
    {
        CNoiseProcess p;
        Set(p, "inty", 600);
        RunTiled(p, whole, CiRect(0, 0, H, W), false);
    }
    // Puts the shared generator in a known state, so afterwards it can be checked field by field
    // for any read or move.
    CMath::gs_.SetSeed(99);
    CMath::randomu_(CMath::gs_);
    const CRndSeed before = CMath::gs_;
    // Rows 37..80, columns 11..57.
    const CiRect selection(37, 11, 81, 58);
    Picture first, second;
    for (int run = 0; run < 2; ++run) {
        Picture pic = src;
        CNoiseProcess p;
        Set(p, "inty", 600);
        // The two runs differ in the last argument, and still must give the same bytes.
        RunTiled(p, pic, selection, run == 1);
        (run == 0 ? first : second) = pic;
    }
    EXPECT_EQ("", FirstDifference(first, second)) << "the same in two runs";
    EXPECT_EQ(Crop(whole, selection).bytes, Crop(first, selection).bytes) << "the whole image's pattern in the selection";
    EXPECT_EQ(before.s, CMath::gs_.s);
    EXPECT_EQ(before.i, CMath::gs_.i);
    EXPECT_EQ(before.j, CMath::gs_.j);
}

TEST(NoiseProcess, RowValuesFollowTheSeedAndTheRow) {
    unsigned long a1, b1, a2, b2, a3, b3;
    u8 t1[256], t2[256], t3[256];
    CNoiseProcess::RowValues(0, 5, a1, b1, t1);
    CNoiseProcess::RowValues(0, 5, a2, b2, t2);
    CNoiseProcess::RowValues(0, 6, a3, b3, t3);
    EXPECT_EQ(a1, a2);
    EXPECT_EQ(b1, b2);
    EXPECT_EQ(0, std::memcmp(t1, t2, 256));
    // Another row must change at least one of its walk values.
    EXPECT_TRUE(a1 != a3 || b1 != b3);
    EXPECT_NE(0, std::memcmp(t1, t3, 256));
    CNoiseProcess::RowValues(1, 5, a3, b3, t3);
    EXPECT_NE(0, std::memcmp(t1, t3, 256)) << "another seed, another pattern";
    // Over many rows the starts and the table bytes take every value (255 too: Grime Layer's
    // black specks).
    long starts[256] = {}, bytes[256] = {};
    // 4096 rows hold 1,048,576 table bytes, about 4096 per value; each value must appear over 1024
    // times, and each low byte of the start must appear at least once.
    for (long y = 0; y < 4096; ++y) {
        unsigned long a, b;
        u8 t[256];
        CNoiseProcess::RowValues(0, y, a, b, t);
        ++starts[a & 255];
        for (u8 v : t) ++bytes[v];
    }
    for (int v = 0; v < 256; ++v) {
        ASSERT_GT(starts[v], 0) << v;
        ASSERT_GT(bytes[v], 4096 / 4) << v;
    }
}

// --- commands and record --------------------------------------------------------------------------

TEST(NoiseProcess, Commands) {
    struct Case {
        long value, intensity;
    };
    // Values truncate to tenths and clamp to 0..100: 40000 gives 100, -500 gives 0.
    const Case cases[] = {{1000, 100}, {9, 0}, {33, 3}, {40000, 100}, {-500, 0}};
    for (const Case& c : cases) {
        CNoiseProcess p;
        Set(p, "inty", c.value);
        EXPECT_EQ(c.intensity, p.Params().intensity) << c.value;
    }
    CNoiseProcess p;
    EXPECT_EQ(F("nois"), p.Identity());
    EXPECT_EQ(3, p.Params().intensity);
    EXPECT_EQ(-1, p.LastType());
    // Each key byte keeps the high byte of its value: 0x1234 gives 0x12, 0x80FF gives 0x80. The
    // fourth byte stays 0.
    p.SetParameter(long(F("clr0")), 0, 0x1234, 0xFF00, 0x80FF);
    EXPECT_EQ(0x12, p.Params().key[0]);
    EXPECT_EQ(0xFF, p.Params().key[1]);
    EXPECT_EQ(0x80, p.Params().key[2]);
    EXPECT_EQ(0, p.Params().key[3]);
    // Values outside 0..0xFFFF clamp: -5 gives 0, 70000 gives 0xFF.
    p.SetParameter(long(F("clr0")), 0, -5, 70000, 0);
    EXPECT_EQ(0, p.Params().key[0]);
    EXPECT_EQ(0xFF, p.Params().key[1]);
    Set(p, "type", 2);
    Set(p, "inty", 900);
    Set(p, "comp", 5);
    // The dirty flag is cleared first, so a dirty state after rset shows that the reset marked it.
    p.MarkDirty(0);
    // Reset restores intensity 3, type 0, mix 0, seed 0 and LastType -1, and keeps the key.
    Set(p, "rset", 0);
    EXPECT_TRUE(p.IsParamsDirty());
    EXPECT_EQ(3, p.Params().intensity);
    EXPECT_EQ(0, p.Params().type);
    EXPECT_EQ(0, p.GetCompositeValue());
    EXPECT_EQ(0u, p.Seed());
    EXPECT_EQ(-1, p.LastType());
    EXPECT_EQ(0xFF, p.Params().key[1]) << "the key colour stays";
}

// The record holds four 32-bit fields (mix, apply mode, intensity, type), then four key bytes, 20
// bytes in all.
TEST(NoiseProcess, SettingsRecordClampsAndRoundTrips) {
    EXPECT_EQ(F("nois"), CNoiseProcess::kRecordType);
    EXPECT_EQ(20u, CNoiseProcess::kRecordBytes);
    struct Case {
        long mix, intensity, type, wantMix, wantIntensity, wantType;
    };
    // Mix clamps to 0..255, intensity to 0..100 and type to 0..5. A stored 9 reads as 5, which
    // renders nothing.
    const Case cases[] = {{300, 150, 9, 255, 100, 5}, {-3, -4, -2, 0, 0, 0}, {40, 50, 1, 40, 50, 1}};
    for (const Case& c : cases) {
        unsigned char r[20];
        vx::cmf::Put32(r, std::uint32_t(c.mix));
        vx::cmf::Put32(r + 4, F("lght"));
        vx::cmf::Put32(r + 8, std::uint32_t(c.intensity));
        vx::cmf::Put32(r + 12, std::uint32_t(c.type));
        // Distinct key bytes make a swapped byte order show.
        r[16] = 1;
        r[17] = 2;
        r[18] = 3;
        r[19] = 4;
        CNoiseProcess p;
        ASSERT_EQ(1, p.ExchangeRecord(r, 20, 0));
        EXPECT_EQ(c.wantMix, p.GetCompositeValue());
        EXPECT_EQ(F("lght"), p.GetApplyMode());
        EXPECT_EQ(c.wantIntensity, p.Params().intensity);
        EXPECT_EQ(c.wantType, p.Params().type);
        EXPECT_EQ(0, std::memcmp(r + 16, p.Params().key, 4)) << "the key colour as stored";
        unsigned char back[20];
        // A last argument of 1 writes the process into the buffer; 0 reads from it.
        ASSERT_EQ(1, p.ExchangeRecord(back, 20, 1));
        CNoiseProcess q;
        ASSERT_EQ(1, q.ExchangeRecord(back, 20, 0));
        EXPECT_EQ(0, std::memcmp(&p.Params(), &q.Params(), sizeof(CNoiseProcess::SParams)));
    }
}

// A global, so the callback, which captures nothing, can record into it.
std::vector<std::pair<long, long>> gProgress;

TEST(NoiseProcess, ProgressAndAbort) {
    gProgress.clear();
    const Picture src = MakePicture(30, 70, 3, 1);
    Picture pic = src;
    CNoiseProcess p;
    p.SetProgressProc([](long done, long total) { gProgress.push_back({done, total}); });
    RunTiled(p, pic, CiRect(0, 0, 70, 30), false);
    // One report after each 32-row band: 32, 64, then the picture's 70 rows.
    const std::pair<long, long> want[] = {{32, 70}, {64, 70}, {70, 70}};
    ASSERT_EQ(3u, gProgress.size());
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(want[i], gProgress[i]);

    pic = src;
    CNoiseProcess q;
    Set(q, "inty", 1000);
    // Abort is always requested, so even at intensity 100 the picture must come back unchanged.
    q.SetAbortProc([]() -> unsigned char { return 1; });
    RunTiled(q, pic, CiRect(0, 0, 70, 30), false);
    EXPECT_TRUE(q.Aborted());
    EXPECT_EQ("", FirstDifference(src, pic));
}

}  // namespace
