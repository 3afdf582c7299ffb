// Golden results of each effect and mode on a small photo-like picture (host RGB, and the image
// layout of previews), and of the lit sphere. Setting NX_GOLDEN_DIR to a folder writes each
// result there as PPM for a look.
#include "distort_support.h"

#include <functional>

#include "GlassLensProcess.h"
#include "PixelProcess.h"
#include "SmudgeProcess.h"
#include "SphereLightProcess.h"
#include "TwirlProcess.h"
#include "foundation/CMath.h"

using namespace nxt;

namespace {

// One parameter command: a four-character code and up to three values, handed to SetParameter in
// this order.
struct Command {
    const char* code;
    long v1, v2, v3;
};

// One golden run. The effect letter picks the process in Make. The preview flag picks both the
// picture's layout and RunPreview over RunWhole. The hash is the 64-bit FNV-1a of the result's
// bytes.
struct Case {
    const char* name;
    char effect;  // 'p' pixel, 's' smudge, 't' twirl, 'g' glass lens
    bool preview;
    std::vector<Command> commands;
    std::uint64_t hash;
};

// Builds a fresh process for a case letter. Any letter other than 'p', 's' or 't' gives a glass
// lens.
std::unique_ptr<CNavProcess> Make(char effect) {
    switch (effect) {
    case 'p':
        // The seed is set on every make, before the process is built, so a pixel case's draws do
        // not depend on which cases ran before it.
        CMath::gs_.SetSeed(4321);  // the pixel tables come from the shared generator
        return std::unique_ptr<CNavProcess>(new CPixelProcess);
    case 's': return std::unique_ptr<CNavProcess>(new CSmudgeProcess);
    case 't': return std::unique_ptr<CNavProcess>(new CTwirlProcess);
    default: return std::unique_ptr<CNavProcess>(new CGlassLensProcess);
    }
}

TEST(DistortGolden, EachEffectAndMode) {
    const Case cases[] = {
        {"pixel_diffuse", 'p', false, {{"inty", 200, 0, 0}}, 0x1d99ba881ab7ef4bull},
        {"pixel_grizzen1", 'p', false, {{"inty", 150, 0, 0}, {"efct", 1, 0, 0}}, 0x3172a0dae1c31f4bull},
        {"pixel_grizzen2", 'p', false, {{"inty", 150, 0, 0}, {"efct", 2, 0, 0}}, 0xb63c297a57526e20ull},
        {"pixel_modulate", 'p', false, {{"inty", 300, 0, 0}, {"efct", 3, 0, 0}}, 0xad77fde1d5eb1ca8ull},
        {"pixel_unidirectional_30", 'p', false, {{"inty", 400, 0, 0}, {"wrdc", 0, 0, 0}, {"drct", 30, 0, 0}}, 0x19df3ad771ac2f05ull},
        {"pixel_pure_preview", 'p', true, {{"inty", 250, 0, 0}, {"pure", 0, 0, 0}}, 0x63d618055872ed59ull},
        {"smudge_north", 's', false, {}, 0xe35dd0362a6af083ull},
        {"smudge_southeast_30", 's', false, {{"inty", 300, 0, 0}, {"SE--", 0, 0, 0}}, 0xbffc9bb8d479aeacull},
        {"smudge_west_preview", 's', true, {{"inty", 200, 0, 0}, {"W---", 0, 0, 0}}, 0x9fdf56ff949738d4ull},
        {"drip_south", 's', false, {{"efct", 1, 0, 0}, {"inty", 120, 0, 0}, {"S---", 0, 0, 0}, {"clr0", 200 << 8, 170 << 8, 110 << 8}, {"forc", 45, 0, 0}}, 0xb4decb5a398b441bull},
        {"drip_northeast_preview", 's', true, {{"efct", 1, 0, 0}, {"inty", 80, 0, 0}, {"NE--", 0, 0, 0}, {"clr0", 220 << 8, 150 << 8, 90 << 8}, {"forc", 50, 0, 0}}, 0xca487f69950f84abull},
        {"twirl_120", 't', false, {{"inty", 120, 0, 0}}, 0xe902b2a68564c106ull},
        {"twirl_minus_90_preview", 't', true, {{"drct", 0, 270, 0}}, 0x17420ef666ba1992ull},
        {"prismora_4_30", 't', false, {{"efct", 1, 0, 0}, {"inty", 30, 0, 0}}, 0x1e40bb34c95ef831ull},
        {"prismora_7_preview", 't', true, {{"efct", 1, 0, 0}, {"slce", 7, 0, 0}, {"inty", -45, 0, 0}}, 0x6556e5a140f12d27ull},
        {"glass_soft", 'g', false, {{"efct", 0, 0, 0}}, 0x3a7d33ae0e5a7b11ull},
        {"glass_normal", 'g', false, {}, 0xe2863b0a29eaf0cull},
        {"glass_bright", 'g', false, {{"efct", 2, 0, 0}}, 0x7ab7eeeb9bffcbull},
        {"glass_black_front", 'g', false, {{"optn", static_cast<long>(vx::FourCC("blck")), 0, 0}, {"Cntr", 500, 500, 0}}, 0x9faf4e7409626d35ull},
        {"glass_backlight_preview", 'g', true, {{"lopt", 1, 0, 0}, {"Cntr", 300, 800, 0}}, 0xa1aaf0a3cf27f48cull},
        {"glass_mult_mix", 'g', false, {{"aply", static_cast<long>(vx::FourCC("mult")), 0, 0}, {"comp", 64, 0, 0}}, 0x1894fff21044cfceull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CNavProcess> p = Make(c.effect);
        // Commands are applied in the listed order, before the render period is set.
        for (const Command& k : c.commands) p->SetParameter(Code(k.code), 0, k.v1, k.v2, k.v3);
        // The largest 32-bit period, the same value the apply test uses for its unsliced run.
        p->SetRenderPeriod(0xFFFFFFFFUL);
        // Both layouts are 96 x 64. Previews get the image's blue, green, red, alpha order in 4
        // bytes; the others get 3-byte host RGB.
        const Pixels src = c.preview ? Photo(96, 64, 4, true) : Photo(96, 64, 3);
        const Pixels out = c.preview ? RunPreview(*p, src) : RunWhole(*p, src);
        // Writes only when NX_GOLDEN_DIR names a folder. The preview flag makes Dump treat the
        // bytes as blue, green, red.
        Dump(c.name, out, c.preview);
        // Keeps a hash from passing on a result that is just the untouched source.
        EXPECT_NE(src, out);
        // On a mismatch, prints the hash actually produced, in hex, so it can be compared with the
        // table.
        EXPECT_EQ(c.hash, Fnv(out)) << std::hex << "0x" << Fnv(out);
    }
    // The source picture itself is dumped too, so it can be looked at beside the results.
    Dump("photo", Photo(96, 64, 3));
}

// The sphere is drawn onto a blank image rather than computed from a source picture.
TEST(DistortGolden, Sphere) {
    struct SphereCase {
        const char* name;
        bool picker;
        std::uint64_t hash;
    };
    const SphereCase cases[] = {{"sphere_defaults", false, 0x401aac6923fff631ull}, {"sphere_picker", true, 0xcb4838677a0cf3dfull}};
    for (const SphereCase& c : cases) {
        SCOPED_TRACE(c.name);
        CSphereLightProcess p;
        // Setup with the image size must succeed before ProcessNavs is called.
        ASSERT_TRUE(p.Setup(48, 48));
        if (c.picker) {
            // The picker case changes these four settings; the defaults case leaves all of them as
            // constructed.
            p.SetParameter(Code("ldif"), 0, 0, 0, 0);
            p.SetParameter(Code("lint"), 0, 100, 0, 0);
            p.SetParameter(Code("lpos"), 0, 0, 0, 1024);
            p.SetParameter(Code("scol"), 0, 0xFFFF, 0xC000, 0x4000);
        }
        CImage im(Env(), 48, 48);
        // Starting from all-zero bytes makes the hash depend only on what the process writes.
        PutImage(im, Pixels(48, 48, 4, 0));
        {
            // The navigator lives only in this block, so it is gone before ImagePixels reads the
            // image.
            CImage::CImNavigator n(&im, 1);
            // Only the navigator is passed; the other two slots are null. The size is 48 x 48 and
            // the area is the whole image.
            p.ProcessNavs(CNavProcess::CImageProcessData(nullptr, &n, nullptr, C2iVector(48, 48), im.TotalArea()));
        }
        const Pixels out = ImagePixels(im);
        Dump(c.name, out, true);
        EXPECT_EQ(c.hash, Fnv(out)) << std::hex << "0x" << Fnv(out);
    }
}

}  // namespace
