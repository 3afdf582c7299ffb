// The four filter effects driven as the plug-in drives them: a result is the same, byte for byte,
// whether the area is done in one call, tile by tile as a host hands over its buffers, or tile by
// tile in time slices, in the 1-, 3- and 4-byte layouts and for a selection inside the image; a
// preview on an image shows what the host run gives; golden pictures of a small photo per effect
// and mode.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "EdgeProcess.h"
#include "GaussianProcess.h"
#include "IntensityProcess.h"
#include "NoiseProcess.h"
#include "foundation/CSpoolEnv.h"
#include "imaging/CConversionNavigator.h"
#include "image.h"
#include "image_files.h"
#include "test_support.h"
#include "tile_runs.h"

using namespace nxfxtest;

namespace {

// A case for both run tests: the name goes into every trace, and make gives a fresh process with
// the case's settings on each call, so the whole, tiled and sliced runs never share one process's
// state.
struct Effect {
    const char* name;
    std::function<std::unique_ptr<CNavProcess>()> make;
    bool wholeIsPreview;  // the two passes of the Gaussian run in one call only in a preview
    long minBytes = 1;    // fewer bytes a pixel: the effect leaves the picture as it is
};

// Turns a setup on the concrete process into a factory for the base type; the setup is copied into
// the closure, so every call builds a new P and applies the same settings to it.
template <class P>
std::function<std::unique_ptr<CNavProcess>()> Make(std::function<void(P&)> setup) {
    return [setup] {
        std::unique_ptr<P> p(new P);
        setup(*p);
        return std::unique_ptr<CNavProcess>(std::move(p));
    };
}

// The effects in their modes, at default and strong settings, some with an apply mode and a mix.
std::vector<Effect> Effects() {
    // Built anew on each call. Strong settings sit beside defaults so that large radii and
    // intensities cross tile borders, and some cases add an apply mode and a mix so blending is
    // covered by the same byte-for-byte checks.
    return {
        {"gaussian blur 3", Make<CGaussianProcess>([](CGaussianProcess&) {}), true},
        {"gaussian blur 20 screen", Make<CGaussianProcess>([](CGaussianProcess& p) {
             Set(p, "inty", 1000);
             Set(p, "aply", long(F("scrn")));
             Set(p, "comp", 90);
         }), true},
        {"gaussian blur 100", Make<CGaussianProcess>([](CGaussianProcess& p) { Set(p, "inty", 5000); }), true},
        {"gaussian weave 7", Make<CGaussianProcess>([](CGaussianProcess& p) {
             Set(p, "inty", 350);
             Set(p, "efct", 1);
         }), true},
        {"gaussian block 5", Make<CGaussianProcess>([](CGaussianProcess& p) {
             Set(p, "inty", 250);
             Set(p, "efct", 2);
         }), true},
        {"gaussian diamond 12", Make<CGaussianProcess>([](CGaussianProcess& p) {
             Set(p, "inty", 600);
             Set(p, "efct", 3);
         }), true},
        {"edge normal 3", Make<CEdgeProcess>([](CEdgeProcess&) {}), false},
        {"edge soft -40 difference", Make<CEdgeProcess>([](CEdgeProcess& p) {
             Set(p, "inty", -400);
             Set(p, "efct", 1);
             Set(p, "aply", long(F("diff")));
             Set(p, "comp", 60);
         }), false},
        {"edge directional 100 at 130", Make<CEdgeProcess>([](CEdgeProcess& p) {
             Set(p, "inty", 1000);
             Set(p, "efct", 2);
             Set(p, "drct", 130);
         }), false},
        {"edge normal unscaled 4", Make<CEdgeProcess>([](CEdgeProcess& p) {
             Set(p, "inty", 100);
             Set(p, "efct", 4);
         }), false},
        {"noise hue 3", Make<CNoiseProcess>([](CNoiseProcess&) {}), false},
        {"noise hue 100 multiply", Make<CNoiseProcess>([](CNoiseProcess& p) {
             Set(p, "inty", 1000);
             Set(p, "aply", long(F("mult")));
             Set(p, "comp", 30);
         }), false},
        {"noise grime 35", Make<CNoiseProcess>([](CNoiseProcess& p) {
             Set(p, "inty", 350);
             Set(p, "type", 1);
         }), false},
        {"noise special 80", Make<CNoiseProcess>([](CNoiseProcess& p) {
             Set(p, "inty", 800);
             Set(p, "type", 2);
             // The colour for this type goes straight through SetParameter with three values; with
             // minBytes 3, the 1-byte layout must come out unchanged for this case.
             p.SetParameter(long(F("clr0")), 0, 0x2000, 0x9000, 0xF000);
         }), false, 3},
        {"intensity 3", Make<CIntensityProcess>([](CIntensityProcess&) {}), false},
        {"intensity 100 procedural", Make<CIntensityProcess>([](CIntensityProcess& p) {
             Set(p, "inty", 1000);
             Set(p, "aply", long(F("prcd")));
             Set(p, "comp", 20);
         }), false},
        {"intensity -60", Make<CIntensityProcess>([](CIntensityProcess& p) { Set(p, "inty", 200); }), false},
    };
}

// Every case runs in each of these pixel layouts.
const long kBytes[] = {1, 3, 4};

// For each effect, layout and area, one source is processed three ways, and the results are
// compared with each other, not with stored pictures.
TEST(FilterRuns, WholeTiledAndSlicedAgreeByteForByte) {
    const long W = 75, H = 70;
    // The first area is the whole picture, with height given before width; the second is a
    // selection inside it.
    const CiRect areas[] = {CiRect(0, 0, H, W), CiRect(9, 6, 61, 70)};
    for (const Effect& e : Effects()) {
        for (long bpp : kBytes) {
            for (const CiRect& area : areas) {
                SCOPED_TRACE(testing::Message() << e.name << ", " << bpp << " bytes, area " << area.left << ","
                                                << area.top << "-" << area.right << "," << area.bottom);
                const Picture source = MakePicture(W, H, bpp, unsigned(bpp));
                // Three copies of one source, so any difference comes from the way each run was
                // driven.
                Picture whole = source, tiled = source, sliced = source;
                {
                    auto p = e.make();
                    RunWhole(*p, whole, area, e.wholeIsPreview);
                    // A whole run must end with nothing left for the process to do.
                    EXPECT_FALSE(p->IsProcessDirty());
                }
                RunStats tiles;
                {
                    auto p = e.make();
                    // A period this long lets no slice end early, so each tile should take exactly
                    // one call, which is what the check of tiles against calls relies on.
                    p->SetRenderPeriod(0xFFFFFFFFUL);
                    tiles = RunTiled(*p, tiled, area, false);
                }
                RunStats slices;
                {
                    ScriptedClock clock(20);  // 1.2 ticks a reading: a slice of 1 tick ends after two steps
                    auto p = e.make();
                    // A period of one tick, with the scripted clock, makes tiles run over several
                    // calls; that is checked further down for the layouts the effect works on.
                    p->SetRenderPeriod(1);
                    slices = RunTiled(*p, sliced, area, true);
                    // The readings count is kept by the clock type itself; only an effect that
                    // does work is expected to read the clock.
                    if (bpp >= e.minBytes) {
                        EXPECT_GT(ScriptedClock::readings, 0UL);
                    }
                }
                if (bpp >= e.minBytes) {
                    EXPECT_NE(source.bytes, whole.bytes) << "the effect changes the picture";
                } else {
                    EXPECT_EQ(source.bytes, whole.bytes) << "the effect leaves the picture";
                }
                // FirstDifference gives an empty string when the two match; whole is compared with
                // tiled and tiled with sliced, so all three must be equal.
                EXPECT_EQ("", FirstDifference(whole, tiled)) << "whole vs tiled";
                EXPECT_EQ("", FirstDifference(tiled, sliced)) << "tiled vs sliced";
                // At least two tiles, so that tile borders are really crossed.
                EXPECT_GE(tiles.tiles, 2) << "more than one tile";
                EXPECT_EQ(tiles.tiles, tiles.calls);
                EXPECT_EQ(tiles.tiles, slices.tiles);
                // Checked only for the 3- and 4-byte layouts where the effect changes pixels.
                if (bpp > 1 && bpp >= e.minBytes) {
                    EXPECT_GT(slices.calls, slices.tiles) << "tiles done in more than one slice";
                }
                // Outside the area nothing changes.
                for (long y = 0; y < H; ++y)
                    for (long x = 0; x < W; ++x) {
                        // The area is half-open: top and left are inside it, bottom and right are
                        // not.
                        if (y >= area.top && y < area.bottom && x >= area.left && x < area.right) continue;
                        // Only the tiled result is checked here; the whole and sliced ones must
                        // already equal it.
                        for (long b = 0; b < bpp; ++b) ASSERT_EQ(source.At(x, y, b), tiled.At(x, y, b)) << x << "," << y;
                    }
            }
        }
    }
}

// A preview renders on an image of the host pixels (4 bytes, blue, green, red, alpha): its colours
// are those of the host run on the same pixels.
TEST(FilterRuns, PreviewOnAnImageShowsTheHostResult) {
    const long W = 70, H = 66;
    // Declared before the images so it outlives them.
    CSpoolEnv env(CMemPool::Data(), 32, 4, CSpoolEnv::kAccessTime, nullptr, 1);
    for (const Effect& e : Effects()) {
        SCOPED_TRACE(e.name);
        // The reference is a 3-byte picture, taken as red, green, blue by the checks below.
        const Picture source = MakePicture(W, H, 3, 11);
        Picture host = source;
        {
            auto p = e.make();
            // The host result: tiled, with no time slicing.
            RunTiled(*p, host, CiRect(0, 0, H, W), false);
        }
        CImage in(&env, W, H, 0), out(&env, W, H, 0);
        ASSERT_TRUE(in.IsValid() && out.IsValid());
        {
            // The source bytes are copied into a block so that the conversion navigator can export
            // them, as kRGB3 rows of W*3 bytes, into the input image.
            CMemBlock block(static_cast<unsigned long>(W * H * 3), CMemPool::Data());
            std::memcpy(block.Get(), source.bytes.data(), source.bytes.size());
            CConversionNavigator nav(CConversionNavigator::kRGB3, &block, W, nullptr, W * 3);
            ASSERT_EQ(1, nav.ExportToCImage(&in));
        }
        auto p = e.make();
        {
            CImage::CImNavigator ns(&in, 0), nd(&out, 1);
            // Both navigators, the picture's size, and the image's whole area for each of the
            // three areas.
            const CNavProcess::CImageProcessData run(&ns, &nd, nullptr, C2iVector(W, H), in.TotalArea(), in.TotalArea(),
                                                     in.TotalArea());
            // The process is put into preview and marked dirty before its single ProcessNavs call;
            // the dirty check afterwards confirms that the call finished the work.
            p->ClearStatus();
            p->SetPreview(1);
            p->MarkDirty(1);
            p->ProcessNavs(run);
        }
        EXPECT_FALSE(p->IsProcessDirty());
        CImage::CImNavigator check(&out, 0);
        for (long y = 0; y < H; ++y)
            for (long x = 0; x < W; ++x) {
                const CImVector* v = check.AtAbs(static_cast<unsigned long>(x), static_cast<unsigned long>(y));
                // Each pixel is read as four bytes in blue, green, red, alpha order, so host
                // channel 0 is matched against byte 2 and channel 2 against byte 0.
                const u8* bgra = reinterpret_cast<const u8*>(v);
                ASSERT_EQ(host.At(x, y, 0), bgra[2]) << x << "," << y << " red";
                ASSERT_EQ(host.At(x, y, 1), bgra[1]) << x << "," << y << " green";
                ASSERT_EQ(host.At(x, y, 2), bgra[0]) << x << "," << y << " blue";
            }
    }
}

// --- golden pictures ----------------------------------------------------------------------------

std::string DataPath(const std::string& name) { return fhost_test::BinPath("nx-mx-data\\" + name); }

// A golden picture's file name and the process that should reproduce it from the photo.
struct Golden {
    const char* file;
    std::function<std::unique_ptr<CNavProcess>()> make;
};

// One golden picture for each effect and mode, with settings chosen so that each one visibly
// changes the photo.
std::vector<Golden> Goldens() {
    return {
        {"gaussian-blur.png", Make<CGaussianProcess>([](CGaussianProcess& p) { Set(p, "inty", 250); })},
        {"gaussian-weave.png", Make<CGaussianProcess>([](CGaussianProcess& p) {
             Set(p, "inty", 300);
             Set(p, "efct", 1);
         })},
        {"gaussian-block.png", Make<CGaussianProcess>([](CGaussianProcess& p) {
             Set(p, "inty", 300);
             Set(p, "efct", 2);
         })},
        {"gaussian-diamond.png", Make<CGaussianProcess>([](CGaussianProcess& p) {
             Set(p, "inty", 700);
             Set(p, "efct", 3);
         })},
        {"edge-normal.png", Make<CEdgeProcess>([](CEdgeProcess& p) { Set(p, "inty", 60); })},
        {"edge-soft.png", Make<CEdgeProcess>([](CEdgeProcess& p) {
             Set(p, "inty", 400);
             Set(p, "efct", 1);
         })},
        {"edge-directional.png", Make<CEdgeProcess>([](CEdgeProcess& p) {
             Set(p, "inty", 300);
             Set(p, "efct", 2);
             Set(p, "drct", 30);
         })},
        {"edge-inverted.png", Make<CEdgeProcess>([](CEdgeProcess& p) { Set(p, "inty", -60); })},
        {"noise-hue-protected.png", Make<CNoiseProcess>([](CNoiseProcess& p) { Set(p, "inty", 500); })},
        {"noise-grime-layer.png", Make<CNoiseProcess>([](CNoiseProcess& p) {
             Set(p, "inty", 300);
             Set(p, "type", 1);
         })},
        {"noise-special-color.png", Make<CNoiseProcess>([](CNoiseProcess& p) {
             Set(p, "inty", 700);
             Set(p, "type", 2);
             p.SetParameter(long(F("clr0")), 0, 0x3000, 0xA000, 0xFF00);
         })},
        {"intensity-up.png", Make<CIntensityProcess>([](CIntensityProcess& p) { Set(p, "inty", 850); })},
        {"intensity-down.png", Make<CIntensityProcess>([](CIntensityProcess& p) { Set(p, "inty", 300); })},
    };
}

TEST(FilterRuns, GoldenPicturesOfAPhoto) {
    fhost::Image photo;
    std::string error;
    // Loaded as RGB, so its pixels can be used directly as a 3-byte picture.
    ASSERT_TRUE(fhost::LoadImageFile(DataPath("photo.png"), fhost::Mode::RGB, photo, error)) << error;
    // When this is set, results are written there and nothing is compared.
    const char* update = std::getenv("NX_MX_GOLDEN_OUT");  // a folder to write new goldens into
    for (const Golden& g : Goldens()) {
        SCOPED_TRACE(g.file);
        Picture pic(photo.width, photo.height, 3);
        pic.bytes = photo.pixels;
        auto p = g.make();
        // The whole photo is run tile by tile, as a host would run it, without slicing.
        RunTiled(*p, pic, CiRect(0, 0, photo.height, photo.width), false);
        fhost::Image out = photo;
        out.pixels = pic.bytes;
        if (update) {
            ASSERT_TRUE(fhost::SaveImageFile(std::string(update) + "\\" + g.file, out, error)) << error;
            continue;
        }
        fhost::Image golden;
        ASSERT_TRUE(fhost::LoadImageFile(DataPath(std::string("golden\\") + g.file), fhost::Mode::RGB, golden, error)) << error;
        ASSERT_EQ(golden.pixels.size(), out.pixels.size());
        size_t differ = 0;
        // Counts differing bytes, not pixels.
        for (size_t i = 0; i < out.pixels.size(); ++i) differ += out.pixels[i] != golden.pixels[i];
        EXPECT_EQ(0u, differ) << differ << " bytes differ";
        // On a mismatch, the result is saved beside the binary with an 'actual-' prefix so it can
        // be inspected; the outcome of that save is not checked.
        if (differ) fhost::SaveImageFile(fhost_test::BinPath(std::string("actual-") + g.file), out, error);
        // Stops a golden that equals the photo from passing an effect that does nothing.
        EXPECT_NE(photo.pixels, out.pixels) << "the effect changes the photo";
    }
}

}  // namespace
