// The bevel run: work rectangle, mask and image bands, the preview run over memory images, abort,
// and hosts without advanceState or whose advanceState fails.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "filters/bevel.h"
#include "filters/driver.h"
#include "test_env.h"
#include "test_host.h"

namespace {

std::vector<int> Heights(const std::vector<Rect16>& bands) {
    std::vector<int> h;
    for (const Rect16& r : bands) h.push_back(r.bottom - r.top);
    return h;
}

// A grey picture with a ramp, so that shading shows.
void Ramp(TestHost& host) {
    for (int y = 0; y < host.height; ++y)
        for (int x = 0; x < host.width; ++x)
            for (int k = 0; k < host.planes; ++k) host.At(x, y, k) = uint8_t((x * 3 + y * 5 + k * 40) & 0xFF);
}

const char kVardaneDefaults[] = "20, 30, 3, 0, 60, 30, 135, 45";
const char kGlassDefaults[] = "20, 70, 2, 50, 3, 1, 65, 40, 135, 50";

TEST(BevelRun, WorkRectangleIsTheFilterRectangleGrownByTheWidthAndCutToTheImage) {
    TestHost host(100, 80, 3);
    host.FillMaskEllipse(50, 40, 20, 15);
    host.SetFilterRect(10, 30, 60, 50);
    host.UseBevel(kFilterVardane, BevelValues(kFilterVardane, kVardaneDefaults));
    ASSERT_EQ(host.Call(filterSelectorPrepare, kFilterVardane), 0);
    ASSERT_EQ(host.Call(filterSelectorStart, kFilterVardane), 0);
    EXPECT_EQ(g_bevel.work.left, 0);
    EXPECT_EQ(g_bevel.work.top, 10);
    EXPECT_EQ(g_bevel.work.right, 80);
    EXPECT_EQ(g_bevel.work.bottom, 70);
    EXPECT_EQ(g_bevel.filterOffset.left, 10);
    EXPECT_EQ(g_bevel.filterOffset.top, 20);
    EXPECT_EQ(g_bevel.workWidth, 80);
    EXPECT_EQ(g_bevel.workHeight, 60);
    // Smoothness 3: two passes over the rows, plus a column and a row pass of the blur.
    EXPECT_EQ(g_bevel.progressTotal, 2 * 60 + 80 + 60);
    // The first request: the first mask band and the pixel at the filter's top-left corner.
    EXPECT_EQ(host.rec.inRect.top, 30);
    EXPECT_EQ(host.rec.inRect.left, 10);
    EXPECT_EQ(host.rec.inRect.bottom, 31);
    EXPECT_EQ(host.rec.inRect.right, 11);
    EXPECT_EQ(host.Call(filterSelectorFinish, kFilterVardane), 0);
}

TEST(BevelRun, BandsOfTheMaskAndOfTheImage) {
    struct Case {
        const char* what;
        int32_t type;
        int height;
        bool advance;
        std::vector<int> maskBands, imageBands;
    };
    // 1000 grey pixels a row: 64 rows a band.
    const Case cases[] = {
        {"Vardane, 200 mask rows", kFilterVardane, 200, true, {64, 64, 64, 8}, {64, 64, 64, 8}},
        {"Vardane, work height 100", kFilterVardane, 100, true, {64, 36}, {64, 36}},
        {"Glass reads the image in one band", kFilterGlass, 100, true, {64, 36}, {100}},
        {"Vardane without advanceState", kFilterVardane, 100, false, {64, 36}, {64, 36}},
        {"Glass without advanceState", kFilterGlass, 100, false, {64, 36}, {100}},
    };
    for (const Case& c : cases) {
        TestHost host(1000, c.height, 1);
        host.FillMaskEllipse(500, c.height / 2.0, 300, c.height / 3.0);
        host.offerAdvance = c.advance;
        const char* values = c.type == kFilterGlass ? kGlassDefaults : kVardaneDefaults;
        host.UseBevel(c.type, BevelValues(c.type, values));
        ASSERT_EQ(host.Run(c.type), 0) << c.what;
        EXPECT_EQ(Heights(host.maskBands), c.maskBands) << c.what;
        // The image bands follow the one-pixel requests made while the mask is read.
        std::vector<Rect16> image;
        for (const Rect16& r : host.outBands)
            if (r.right - r.left > 1) image.push_back(r);
        EXPECT_EQ(Heights(image), c.imageBands) << c.what;
        EXPECT_EQ(host.advanceCalls > 0, c.advance) << c.what;
        // Start and finish are marked for the maker's host; the engine's count ends at its total.
        ASSERT_GE(host.progress.size(), 3u) << c.what;
        EXPECT_EQ(host.progress.front(), std::make_pair(-1, 1)) << c.what;
        EXPECT_EQ(host.progress.back(), std::make_pair(-3, 1)) << c.what;
        auto last = host.progress[host.progress.size() - 2];
        EXPECT_EQ(last.first, last.second) << c.what;
    }
}

TEST(BevelRun, WithoutAdvanceStateTheResultIsTheSame) {
    for (int32_t type : {kFilterVardane, kFilterGlass}) {
        std::vector<uint8_t> results[2];
        for (int advance = 0; advance < 2; ++advance) {
            TestHost host(300, 220, 3);
            Ramp(host);
            host.FillMaskEllipse(150, 110, 90, 70);
            host.offerAdvance = advance == 1;
            host.UseBevel(type, BevelValues(type, type == kFilterGlass ? kGlassDefaults : kVardaneDefaults));
            ASSERT_EQ(host.Run(type), 0);
            results[advance] = host.image;
            if (!host.offerAdvance) {
                EXPECT_GT(host.continueCalls, 2);
            }
        }
        EXPECT_EQ(results[0], results[1]) << type;
    }
}

TEST(BevelRun, AbortAfterTheSecondMaskBandWritesNoImageRow) {
    for (int32_t type : {kFilterVardane, kFilterGlass}) {
        TestHost host(1000, 200, 1);
        Ramp(host);
        const std::vector<uint8_t> before = host.image;
        host.FillMaskEllipse(500, 100, 300, 60);
        host.UseBevel(type, BevelValues(type, type == kFilterGlass ? kGlassDefaults : kVardaneDefaults));
        host.abort = [&] { return host.maskBands.size() >= 2; };
        EXPECT_EQ(host.Run(type), 1) << type;
        EXPECT_EQ(host.maskBands.size(), 2u) << type;
        EXPECT_EQ(host.image, before) << type;
        EXPECT_EQ(host.data, 0) << type;  // the run's record is gone
        EXPECT_EQ(g_bevel.mask, nullptr);
        EXPECT_EQ(g_bevel.height, nullptr);
    }
}

TEST(BevelRun, AFailingAdvanceStateStopsTheRunWithItsError) {
    TestHost host(1000, 200, 1);
    host.FillMaskEllipse(500, 100, 300, 60);
    host.UseBevel(kFilterVardane, BevelValues(kFilterVardane, kVardaneDefaults));
    host.advanceAnswer = [&] { return OSErr(host.advanceCalls >= 2 ? -30100 : 0); };
    EXPECT_EQ(host.Run(kFilterVardane), -30100);
    EXPECT_EQ(host.advanceCalls, 2);
    EXPECT_EQ(g_bevel.mask, nullptr);
    EXPECT_EQ(g_bevel.height, nullptr);
}

TEST(BevelRun, EmptyFilterAreaFinishesWithNothingDone) {
    for (int32_t type : {kFilterVardane, kFilterGlass}) {
        TestHost host(40, 30, 3);
        Ramp(host);
        const std::vector<uint8_t> before = host.image;
        host.FillMaskEllipse(20, 15, 10, 8);
        host.SetFilterRect(12, 5, 12, 25);  // no width
        host.UseBevel(type, BevelValues(type, type == kFilterGlass ? kGlassDefaults : kVardaneDefaults));
        EXPECT_EQ(host.Run(type), 0) << type;
        EXPECT_EQ(host.image, before) << type;
        EXPECT_EQ(host.data, 0) << type;
    }
}

// A one-pixel-wide or -high work area has no neighbour across that axis: no slope there.
TEST(BevelRun, OnePixelWideOrHighImages) {
    struct Case {
        int w, h;
    };
    for (const Case& c : {Case{1, 40}, Case{40, 1}, Case{1, 1}}) {
        for (int32_t type : {kFilterVardane, kFilterGlass}) {
            TestHost host(c.w, c.h, 3);
            Ramp(host);
            host.mask.assign(size_t(c.w) * c.h, 0);
            host.mask[0] = 255;
            host.UseBevel(type, BevelValues(type, type == kFilterGlass ? kGlassDefaults : kVardaneDefaults));
            // (A picture under 3 pixels both ways holds no relief for Vardane: refused, see below.)
            const int16_t expected = type == kFilterVardane && c.w < 3 && c.h < 3 ? kResultAreaReported : 0;
            EXPECT_EQ(host.Run(type), expected) << c.w << "x" << c.h << " " << type;
        }
    }
}

// Vardane lights the slopes of a relief that falls off from the selection and is cut to the
// picture: a picture under 3 pixels both ways holds none, and the start refuses it after a box that
// says how large a picture Vardane needs, with nothing changed. From 3 pixels one way on there is
// light to show.
TEST(BevelRun, VardaneRefusesAPictureTooSmallForARelief) {
    struct Case {
        int w, h;
        bool refused;
    };
    for (const Case& c : {Case{1, 1, true}, Case{2, 2, true}, Case{2, 1, true}, Case{1, 2, true}, Case{3, 1, false},
                          Case{1, 3, false}, Case{3, 3, false}}) {
        const std::string size = std::to_string(c.w) + " x " + std::to_string(c.h);
        TestHost host(c.w, c.h, 3);
        Ramp(host);
        host.mask.assign(size_t(c.w) * c.h, 255);
        const std::vector<uint8_t> before = host.image;
        host.UseBevel(kFilterVardane, BevelValues(kFilterVardane, kVardaneDefaults));
        ShownBoxes().clear();
        EXPECT_EQ(host.Run(kFilterVardane), c.refused ? kResultAreaReported : 0) << size;
        if (!c.refused) {
            EXPECT_TRUE(ShownBoxes().empty()) << size;
            EXPECT_NE(host.image, before) << size << ": nothing lit";
            continue;
        }
        ASSERT_EQ(ShownBoxes().size(), 1u) << size;
        EXPECT_EQ(ShownBoxes()[0].text, "The picture is " + size +
                                            " pixels: Vardane needs a picture at least 3 pixels wide or high to light "
                                            "its relief.");
        EXPECT_EQ(ShownBoxes()[0].caption, "Error");
        EXPECT_EQ(host.image, before) << size;
        EXPECT_EQ(host.data, 0) << size;
    }
    // Glass tints the glass of any picture: it takes them all.
    TestHost glass(1, 1, 3);
    glass.mask.assign(1, 255);
    glass.UseBevel(kFilterGlass, BevelValues(kFilterGlass, kGlassDefaults));
    ShownBoxes().clear();
    EXPECT_EQ(glass.Run(kFilterGlass), 0);
    EXPECT_TRUE(ShownBoxes().empty());
}

// A kept block with a value outside the range its dialog offers is damaged: the start says so in a
// box that names the filter, answers that it told the user, and leaves the picture and the block
// as they were (smoothness 32767, width -5 or angle 5000 used to be held to their ranges with no
// word). Each filter checks its own fields only (a Glass block holds no height), drop-off -1 and 3
// ("Rounded Dropoff") run as Gaussian, and the ends of every range run.
TEST(BevelRun, KeptValuesOutsideTheirRangesAreRefused) {
    struct Case {
        const char* what;
        int32_t type;
        int16_t BevelParams::*field;
        int16_t value;
        bool runs;
    };
    const int32_t glass = kFilterGlass, vardane = kFilterVardane;
    const Case cases[] = {
        {"smoothness 32767", vardane, &BevelParams::smoothness, 32767, false},
        {"smoothness 11", glass, &BevelParams::smoothness, 11, false},
        {"smoothness -1", vardane, &BevelParams::smoothness, -1, false},
        {"smoothness 0", glass, &BevelParams::smoothness, 0, true},
        {"smoothness 10", vardane, &BevelParams::smoothness, 10, true},
        {"width -5", glass, &BevelParams::width, -5, false},
        {"width 2", vardane, &BevelParams::width, 2, false},
        {"width 101", glass, &BevelParams::width, 101, false},
        {"width 3", glass, &BevelParams::width, 3, true},
        {"width 100", vardane, &BevelParams::width, 100, true},
        {"angle 5000", glass, &BevelParams::angle, 5000, false},
        {"angle 91", vardane, &BevelParams::angle, 91, false},
        {"angle 0", vardane, &BevelParams::angle, 0, true},
        {"angle 90", glass, &BevelParams::angle, 90, true},
        {"direction 361", vardane, &BevelParams::direction, 361, false},
        {"direction -1", glass, &BevelParams::direction, -1, false},
        {"direction 360", glass, &BevelParams::direction, 360, true},
        {"brightness 101", glass, &BevelParams::brightness, 101, false},
        {"sharpness -1", vardane, &BevelParams::sharpness, -1, false},
        {"sharpness 100", vardane, &BevelParams::sharpness, 100, true},
        {"height 2", vardane, &BevelParams::height, 2, false},
        {"height 201", vardane, &BevelParams::height, 201, false},
        {"height 200", vardane, &BevelParams::height, 200, true},
        {"Glass's height 0 (not Glass's)", glass, &BevelParams::height, 0, true},
        {"refraction 101", glass, &BevelParams::refraction, 101, false},
        {"refraction 100", glass, &BevelParams::refraction, 100, true},
        {"opacity -1", glass, &BevelParams::opacity, -1, false},
        {"colour 3", glass, &BevelParams::colour, 3, false},
        {"colour 2", glass, &BevelParams::colour, 2, true},
        {"Vardane's colour 9 (not Vardane's)", vardane, &BevelParams::colour, 9, true},
        {"Vardane's refraction 500 (not Vardane's)", vardane, &BevelParams::refraction, 500, true},
        {"drop-off 4", vardane, &BevelParams::dropOff, 4, false},
        {"drop-off -2", glass, &BevelParams::dropOff, -2, false},
        {"drop-off 3 (\"Rounded Dropoff\")", vardane, &BevelParams::dropOff, 3, true},
        {"drop-off -1", glass, &BevelParams::dropOff, -1, true},
    };
    for (const Case& c : cases) {
        const char* name = c.type == kFilterGlass ? "Glass" : "Vardane";
        TestHost host(60, 50, 3);
        Ramp(host);
        host.FillMaskEllipse(30, 25, 18, 14);
        // The block an earlier run left the host, then damaged.
        host.UseBevel(c.type, BevelValues(c.type, c.type == kFilterGlass ? kGlassDefaults : kVardaneDefaults));
        ASSERT_EQ(host.Run(c.type), 0) << c.what;
        Ramp(host);
        host.Bevel()->*c.field = c.value;
        const BevelParams kept = *host.Bevel();
        const std::vector<uint8_t> before = host.image;
        ShownBoxes().clear();
        if (c.runs) {
            EXPECT_EQ(host.Run(c.type), 0) << c.what;
            EXPECT_TRUE(ShownBoxes().empty()) << c.what;
            EXPECT_NE(host.image, before) << c.what;
        } else {
            EXPECT_EQ(host.Run(c.type), kResultBlockReported) << c.what;
            ASSERT_EQ(ShownBoxes().size(), 1u) << c.what;
            EXPECT_EQ(ShownBoxes()[0].text, std::string("The stored ") + name +
                                                " settings are damaged and cannot be used.\r\nChoose new ones in " +
                                                name + "'s dialog.")
                << c.what;
            EXPECT_EQ(ShownBoxes()[0].caption, "Error");
            EXPECT_EQ(host.image, before) << c.what;
            EXPECT_EQ(host.data, 0) << c.what;
        }
        ASSERT_NE(host.Bevel(), nullptr) << c.what << ": the kept block went";
        EXPECT_EQ(memcmp(host.Bevel(), &kept, sizeof kept), 0) << c.what << ": the kept block changed";
    }
}

// Paint and Paper tint plane k of the host's pixels with byte k of the host's colour.
TEST(BevelRun, GlassColourTakesEachPlanesOwnByte) {
    struct Case {
        const char* what;
        int planes;
        const char* values;
        uint8_t colour[3];
    };
    const Case cases[] = {
        {"RGB, red Paint", 3, "30, 70, 0, 80, 6, 0, 0, 40, 135, 45", {200, 20, 10}},
        {"RGB, blue Paper", 3, "30, 70, 1, 80, 6, 0, 0, 40, 135, 45", {10, 20, 200}},
        {"grey, white Paint", 1, "30, 70, 0, 80, 6, 0, 0, 40, 135, 45", {255, 0, 0}},
    };
    for (const Case& c : cases) {
        TestHost host(80, 60, c.planes);
        for (uint8_t& v : host.image) v = 160;
        host.FillMaskEllipse(40, 30, 30, 22);
        memcpy(host.rec.foreColor, c.colour, 3);
        memcpy(host.rec.backColor, c.colour, 3);
        host.UseBevel(kFilterGlass, BevelValues(kFilterGlass, c.values));
        ASSERT_EQ(host.Run(kFilterGlass), 0) << c.what;
        if (c.planes == 3) {
            int brightest = c.colour[0] > c.colour[2] ? 0 : 2, darkest = 2 - brightest;
            EXPECT_GT(host.At(40, 30, brightest), host.At(40, 30, 1)) << c.what;
            EXPECT_GT(host.At(40, 30, 1), host.At(40, 30, darkest)) << c.what;
        } else {
            EXPECT_GE(host.At(40, 30), 150) << c.what;  // white glass barely darkens
        }
    }
}

// The dialog preview drives the same engine over whole memory images and never asks the host.
TEST(BevelRun, PreviewRunMovesThroughMemoryImagesWithoutAdvanceState) {
    for (int32_t type : {kFilterVardane, kFilterGlass}) {
        TestHost host(120, 90, 3);
        Ramp(host);
        host.FillMaskEllipse(60, 45, 35, 25);
        host.UseBevel(type, BevelValues(type, type == kFilterGlass ? kGlassDefaults : kVardaneDefaults));
        const std::vector<uint8_t> source = host.image;
        ASSERT_EQ(host.Run(type), 0);
        const std::vector<uint8_t> hostResult = host.image;

        std::vector<uint8_t> out(source.size(), 0), in = source, mask = host.mask;
        CallRecord call = {};
        call.previewRun = 1;
        FilterRecord& r = host.rec;
        r.inRowBytes = r.outRowBytes = 120 * 3;
        r.maskRowBytes = 120;
        static int advances;
        advances = 0;
        r.advanceState = [] { return OSErr(++advances); };
        ASSERT_EQ(BevelStart(&r, &call), 0);
        r.inData = in.data() + r.inRect.top * r.inRowBytes;
        r.outData = out.data() + r.outRect.top * r.outRowBytes;
        r.maskData = mask.data() + r.maskRect.top * r.maskRowBytes;
        ASSERT_EQ(FilterContinue(&r, &call), 0);
        EXPECT_EQ(advances, 0);
        EXPECT_EQ(out, hostResult) << type;
    }
}

}  // namespace

// The side of a square selection that faces the light is the bright one, wherever the Direction
// dial points: 0 the right, 90 the top, 180 the left, 270 the bottom of the picture.
TEST(BevelRun, TheLitSideIsWhereTheDialPoints) {
    struct Side {
        int direction;
        int dx, dy;  // the lit side's outward direction in the picture (y downwards)
    };
    for (int32_t type : {int32_t(kFilterVardane), int32_t(kFilterGlass)})
        for (const Side& s : {Side{0, 1, 0}, Side{90, 0, -1}, Side{180, -1, 0}, Side{270, 0, 1}, Side{45, 1, -1}}) {
            TestHost host(90, 90, 3);
            for (uint8_t& v : host.image) v = 128;
            host.mask.assign(size_t(90) * 90, 0);
            for (int y = 25; y < 65; ++y)
                for (int x = 25; x < 65; ++x) host.mask[size_t(y) * 90 + x] = 255;
            host.rec.haveMask = 1;
            // Width 12, no blur, Gaussian, brightness 100, sharpness 0, light 30 degrees high.
            const std::string values = type == kFilterGlass
                                           ? "12, 0, 2, 0, 0, 0, 100, 0, " + std::to_string(s.direction) + ", 30"
                                           : "12, 30, 0, 0, 100, 0, " + std::to_string(s.direction) + ", 30";
            host.UseBevel(type, BevelValues(type, values.c_str()));
            ASSERT_EQ(host.Run(type), 0);
            // Mean of a strip of the rim along one edge of the square (the middle of the edge).
            auto rim = [&](int ex, int ey) {
                long sum = 0;
                int n = 0;
                for (int t = 35; t < 55; ++t)
                    for (int d = -8; d <= 8; ++d) {
                        const int x = ex ? 45 + ex * 20 + d : t, y = ey ? 45 + ey * 20 + d : t;
                        for (int k = 0; k < 3; ++k, ++n) sum += host.At(x, y, k);
                    }
                return double(sum) / n;
            };
            const double lit = rim(s.dx != 0 ? s.dx : 0, s.dx != 0 ? 0 : s.dy);
            const double dark = rim(s.dx != 0 ? -s.dx : 0, s.dx != 0 ? 0 : -s.dy);
            EXPECT_GT(lit, dark + 10) << (type == kFilterGlass ? "Glass" : "Vardane") << " direction " << s.direction;
            if (s.dx && s.dy) {
                // Between two sides the light falls on both: the top and the right here.
                EXPECT_GT(rim(0, s.dy), rim(0, -s.dy) + 10) << s.direction;
            }
        }
}
