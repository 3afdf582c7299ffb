// The profile library double that later tests rely on: profiles from text, transforms in chain
// order, evaluation through the channel pointers of CmsPixelLayout.
#include "cms_fixture.h"

#include "sprofdouble/sprof_double.h"

#include <cstring>

namespace {

// A layout over packed pixels of `channels` bytes; `order` names the byte given as each channel.
CmsPixelLayout Layout(uint8_t* pixels, int width, int rows, int rowBytes, int channels, std::vector<int> order)
{
    // Channel pointers past order.size() stay null from the zero initialiser; the double's
    // LayoutOk checks only the first `channels` of them, so the unused ones are never read.
    CmsPixelLayout l = {};
    l.kind = CMS_LAYOUT_KIND;
    l.width = width;
    l.rows = rows;
    l.channels = int32_t(order.size());
    l.rowBytes = rowBytes;
    l.pixelBytes = channels;
    // Each channel pointer is offset into the first pixel: with order {2, 1, 0}, channel 0 points
    // at byte 2, so a pixel stored 10, 20, 200 reaches the library as 200, 20, 10.
    for (size_t c = 0; c < order.size(); ++c) l.channel[c] = pixels + order[c];
    return l;
}

}  // namespace

class ProfileDouble : public CmsTest {
protected:
    // Order matters here: the double is installed before CmsLoadLibrary, and the instance is
    // started through the loaded entry table, so every test begins with a live cms_ handle.
    void SetUp() override
    {
        CmsTest::SetUp();
        InstallDouble();
        ASSERT_EQ(CmsLoadLibrary(), 1);
        e_ = CmsEntries();
        CmsStartRecord start = {CMS_START_RECORD_SIZE, nullptr};
        ASSERT_EQ(e_->SpInitializeEx(&cms_, nullptr, nullptr, &start), 0);
        ASSERT_NE(cms_, 0u);
    }

    void TearDown() override
    {
        // cms_ stays 0 when SetUp stops at a failed assertion, so only an instance that was
        // started gets terminated.
        if (cms_) e_->SpTerminate(&cms_);
        CmsTest::TearDown();
    }

    // A transform from a profile file holding `text`.
    SpXform FromFile(const std::string& name, const std::string& text, int32_t intent = 1, int32_t role = 1)
    {
        WriteBytes(colour_ + name, std::vector<uint8_t>(text.begin(), text.end()));
        SpProfile profile = 0;
        EXPECT_EQ(e_->SpProfileLoadProfile(cms_, (colour_ + name).c_str(), nullptr, &profile), 0) << name;
        SpXform xform = 0;
        EXPECT_EQ(e_->SpXformGet(profile, intent, role, &xform), 0) << name;
        // The profile can be freed right after SpXformGet because the double copies the profile's
        // operations into the transform's own chain; the returned transform is the caller's to
        // free.
        EXPECT_EQ(e_->SpProfileFree(&profile), 0);
        EXPECT_EQ(profile, 0u);
        return xform;
    }

    const CmsEntryTable* e_ = nullptr;
    SpCms cms_ = 0;
};

TEST_F(ProfileDouble, EvaluatesEachOperationThroughTheChannelPointers)
{
    // Two pixels stored blue, green, red, given to the library red first; rows padded to 8 bytes.
    const uint8_t source[2][8] = {{10, 20, 200, 0, 0, 0, 0, 0}, {255, 128, 0, 0, 0, 0, 0, 0}};
    struct Case {
        const char* ops;
        int outChannels;               // bytes per result pixel
        std::vector<int> outOrder;     // byte given as each result channel
        std::vector<uint8_t> first;    // result bytes of the first pixel, in storage order
        std::vector<uint8_t> second;   // of the second pixel (the second row)
    } cases[] = {
        {"identity", 3, {2, 1, 0}, {10, 20, 200}, {255, 128, 0}},
        {"invert", 3, {2, 1, 0}, {245, 235, 55}, {0, 127, 255}},
        {"invert 0", 3, {2, 1, 0}, {10, 20, 55}, {255, 128, 255}},
        {"gain 1 2", 3, {2, 1, 0}, {5, 10, 100}, {127, 64, 0}},
        {"gain 3 1", 3, {2, 1, 0}, {30, 60, 255}, {255, 255, 0}},
        {"swap 0 2", 3, {2, 1, 0}, {200, 20, 10}, {0, 128, 255}},
        {"separate", 4, {0, 1, 2, 3}, {0, 180, 190, 55}, {255, 127, 0, 0}},
        // Six inks, given to the library as the Hexachrome separation gives them.
        {"separate\nappend 11\nappend 300", 6, {3, 2, 0, 5, 1, 4}, {190, 11, 180, 0, 255, 55},
         {0, 11, 127, 255, 255, 0}},
        {"gamut 0 128", 1, {0}, {255}, {0}},
        {"gamut 2 100", 1, {0}, {0}, {255}},
    };
    // Worked case for invert: the first pixel arrives as 200, 20, 10 and becomes 55, 235, 245,
    // which order {2, 1, 0} stores as 245, 235, 55. Separate on the same input gives C, M, Y = 55,
    // 235, 245 and K = 55, so after subtracting K the result is 0, 180, 190, 55.
    for (const Case& c : cases) {
        // Every case rewrites the same op.CC, so each case loads only its own operations.
        SpXform x = FromFile("op.CC", std::string("SPDOUBLE\n") + c.ops + "\n");
        uint8_t in[2][8];
        std::memcpy(in, source, sizeof in);
        uint8_t out[2][8] = {};
        // Both layouts are 1 pixel wide, 2 rows high and 8 bytes per row, so the second pixel is
        // read from byte 8 and written into out[1].
        const CmsPixelLayout src = Layout(&in[0][0], 1, 2, 8, 3, {2, 1, 0});
        CmsPixelLayout dst = Layout(&out[0][0], 1, 2, 8, c.outChannels, c.outOrder);
        ASSERT_EQ(e_->SpEvaluate(x, &src, &dst, nullptr, nullptr), 0) << c.ops;
        EXPECT_EQ(std::vector<uint8_t>(out[0], out[0] + c.outChannels), c.first) << c.ops;
        EXPECT_EQ(std::vector<uint8_t>(out[1], out[1] + c.outChannels), c.second) << c.ops;
        // out starts zeroed, so a non-zero byte just after the result pixel shows that more than
        // destination->channels bytes were written.
        EXPECT_EQ(out[0][c.outChannels], 0) << c.ops << ": a byte past the pixel was written";
        // Evaluation must leave the source bytes exactly as they were.
        EXPECT_EQ(std::memcmp(in, source, sizeof in), 0) << c.ops;
        // SpXformFree zeroes the handle it is given, and the next check relies on that.
        e_->SpXformFree(&x);
        EXPECT_EQ(x, 0u);
    }
}

TEST_F(ProfileDouble, CombinedTransformsApplyInChainOrder)
{
    SpXform halve = FromFile("halve.CC", "SPDOUBLE\ngain 1 2\n");
    SpXform invert = FromFile("invert.CC", "SPDOUBLE\ninvert\n");
    // The combined chain runs list[0]'s operations first, so swapping the pair changes the result.
    struct Case { SpXform first, second; uint8_t want; } cases[] = {
        {halve, invert, 255 - 100},   // (200 / 2) inverted
        {invert, halve, 27},          // (255 - 200) / 2
    };
    for (const Case& c : cases) {
        SpXform list[2] = {c.first, c.second};
        SpXform chain = 0;
        // word starts at -1 so the check below proves that SpCombineXforms wrote 0 into it.
        int32_t word = -1;
        ASSERT_EQ(e_->SpCombineXforms(2, list, &chain, &word, nullptr, nullptr), 0);
        EXPECT_EQ(word, 0);
        uint8_t px[4] = {200, 0, 0, 0};
        const CmsPixelLayout src = Layout(px, 1, 1, 4, 1, {0});
        // src and dst alias the same byte; the double reads all of a pixel's channels before
        // writing any, so evaluating in place still gives the chained result.
        CmsPixelLayout dst = Layout(px, 1, 1, 4, 1, {0});
        ASSERT_EQ(e_->SpEvaluate(chain, &src, &dst, nullptr, nullptr), 0);
        EXPECT_EQ(px[0], c.want);
        // The chain holds its own copies of both operation lists, so halve and invert stay usable
        // until they are freed below.
        e_->SpXformFree(&chain);
    }
    e_->SpXformFree(&halve);
    e_->SpXformFree(&invert);
}

TEST_F(ProfileDouble, TransformsFromDataAndWhatItRefuses)
{
    const std::string text = "SPDOUBLE\nseparate\n";
    SpXform x = 0;
    // The size is passed explicitly, so the text needs no terminator.
    ASSERT_EQ(e_->SpXformCreateFromData(int32_t(text.size()), text.data(), &x), 0);
    uint8_t rgb[4] = {0, 0, 255, 0}, cmyk[4] = {};
    const CmsPixelLayout src = Layout(rgb, 1, 1, 4, 3, {2, 1, 0});
    CmsPixelLayout dst = Layout(cmyk, 1, 1, 4, 4, {0, 1, 2, 3});
    ASSERT_EQ(e_->SpEvaluate(x, &src, &dst, nullptr, nullptr), 0);
    // Red 255 with green and blue 0 separates to C 0, M 255, Y 255, and K = min(0, 255, 255) = 0.
    EXPECT_EQ(std::vector<uint8_t>(cmyk, cmyk + 4), (std::vector<uint8_t>{0, 255, 255, 0}));
    CmsPixelLayout bad = dst;
    // Any kind other than CMS_LAYOUT_KIND fails the double's layout check, so SpEvaluate answers
    // with a non-zero status.
    bad.kind = 2;
    EXPECT_NE(e_->SpEvaluate(x, &src, &bad, nullptr, nullptr), 0);
    e_->SpXformFree(&x);

    SpProfile p = 0;
    // A missing file and a file whose first line is not SPDOUBLE give different codes, and the
    // failed load leaves p at 0.
    EXPECT_EQ(e_->SpProfileLoadProfile(cms_, (colour_ + "absent.CC").c_str(), nullptr, &p), kSprofDoubleNoFile);
    WriteBytes(colour_ + "bad.CC", {'I', 'C', 'C'});
    EXPECT_EQ(e_->SpProfileLoadProfile(cms_, (colour_ + "bad.CC").c_str(), nullptr, &p), kSprofDoubleBadProfile);
    EXPECT_EQ(p, 0u);
    // In-memory data is judged like file text: without the SPDOUBLE first line it is a bad
    // profile.
    EXPECT_EQ(e_->SpXformCreateFromData(3, "xyz", &x), kSprofDoubleBadProfile);

    // Only the two named entries are refused; the double matches names exactly, so the load below
    // still succeeds.
    Refuse("SpXformGet,SpEvaluate");
    WriteBytes(colour_ + "ok.CC", {'S', 'P', 'D', 'O', 'U', 'B', 'L', 'E', '\n'});
    ASSERT_EQ(e_->SpProfileLoadProfile(cms_, (colour_ + "ok.CC").c_str(), nullptr, &p), 0);
    EXPECT_EQ(e_->SpXformGet(p, 3, 2, &x), kSprofDoubleRefused);
    e_->SpProfileFree(&p);

    // The log names the arguments later tests check.
    const std::vector<LogLine> gets = LogOf("SpXformGet");
    ASSERT_FALSE(gets.empty());
    EXPECT_EQ(gets.back().Arg("intent"), "3");
    EXPECT_EQ(gets.back().Arg("role"), "2");
    // A refused call logs its arguments followed by the word refused, e.g. profile=<hex> intent=3
    // role=2 refused.
    EXPECT_NE(gets.back().args.find("refused"), std::string::npos);
    const std::vector<LogLine> loads = LogOf("SpProfileLoadProfile");
    ASSERT_FALSE(loads.empty());
    EXPECT_EQ(loads.back().Arg("path"), colour_ + "ok.CC");
    // reserved was nullptr, which the double formats through %llx as 0.
    EXPECT_EQ(loads.back().Arg("reserved"), "0");
}
