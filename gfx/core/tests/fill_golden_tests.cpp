// Golden images: each fountain shape, 64 x 48, on colour, grey, one-bit and 8-bit palette
// targets, with and without anti-aliasing, kept as hashes of their pixels.  A whole-image
// fountain reaches no weighted blend, so both kernel-table choices draw the same pictures: each is
// checked under both, against the one hash.  With
// GFX_FILL_GOLDEN_DIR set, every image is also written there as a PPM file for a look.
#include "fill_test_support.h"
#include "table_choice.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace filltest;
using namespace tablechoice;

namespace {

// Every golden image has this size; the stored hashes hold only for it, so changing either number
// means regenerating the whole kGolden table.
constexpr int kWidth = 64, kHeight = 48;

// Builds the fixed style of one shape. Any type not named in a case, conical among them, takes the
// default branch. Changing one field here changes that shape's hashes on all four targets.
Style GoldenStyle(uint32_t type)
{
    Style s;
    s.type = type;
    switch (type) {
    case FILL_LINEAR:
        s.stops = {Rgb(220, 30, 30), Rgb(250, 220, 40), Rgb(30, 60, 200)};
        // Positions pair with the stops in order, so the yellow stop sits at 40 of 100 and the
        // first colour pair spans less of the ramp than the second.
        s.positions = {0, 40, 100};
        s.steps = 24;
        s.angle = 30;
        s.edgePad = 10;
        break;
    case FILL_RADIAL:
        s.stops = {Rgb(255, 255, 255), Rgb(20, 30, 120)};
        s.positions = {0, 100};
        s.steps = 12;
        s.centreX = -20;
        s.centreY = 15;
        s.midpoint = 35;
        break;
    case FILL_RECT_FITTED:
        s.stops = {Rgb(20, 90, 40), Rgb(255, 190, 230)};
        s.positions = {0, 100};
        s.steps = 16;
        s.centreX = 10;
        s.centreY = -10;
        break;
    case FILL_RECT_SIMILAR:
        s.stops = {Rgb(0, 0, 0), Rgb(255, 140, 0), Rgb(255, 255, 255)};
        s.positions = {0, 50, 100};
        s.steps = 20;
        s.centreX = -15;
        s.centreY = 20;
        s.edgePad = 15;
        break;
    default:
        s.stops = {Rgb(230, 30, 30), Rgb(40, 200, 40), Rgb(40, 60, 230)};
        s.positions = {0, 50, 100};
        s.steps = 32;
        s.angle = 60;
        s.centreX = 10;
        s.centreY = 10;
        break;
    }
    return s;
}

// Each byte is XORed into the running value, which is then multiplied by the prime, so reordering
// bytes or rows changes the result. An empty vector gives back the starting value.
uint64_t Fnv1a(const std::vector<uint8_t>& bytes)
{
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

// The picture as colour rows, top row first.
void WritePpm(const std::string& path, GfxImage* im)
{
    // A file that cannot be opened is skipped silently, so the picture dump never fails the test.
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fprintf(f, "P6\n%d %d\n255\n", im->width, im->height);
    // Rows are written from the highest y down, since row 0 is the bottom of the image and PPM
    // starts at the top.
    for (int y = im->height - 1; y >= 0; --y)
        for (int x = 0; x < im->width; ++x) {
            uint8_t rgb[3];
            if (im->type == IMAGE_RGB) {
                const uint8_t* p = Px(im, x, y);
                // Colour pixels are stored blue first, so the bytes are reversed into PPM's red,
                // green, blue order.
                rgb[0] = p[2], rgb[1] = p[1], rgb[2] = p[0];
            } else if (im->type == IMAGE_BITS) {
                rgb[0] = rgb[1] = rgb[2] = Bit(im, x, y) ? 255 : 0;
            } else if (im->type == IMAGE_PALETTE) {
                // The 8-bit index picks a three-byte palette entry, also stored blue first; index
                // 5 reads entries 15 to 17.
                const uint8_t* e = im->palette->entries + 3 * *Px(im, x, y);
                rgb[0] = e[2], rgb[1] = e[1], rgb[2] = e[0];
            } else {
                rgb[0] = rgb[1] = rgb[2] = *Px(im, x, y);
            }
            std::fwrite(rgb, 1, 3, f);
        }
    std::fclose(f);
}

// One expected picture: the shape, the target name as the test below reads it, the anti-alias flag
// and the hash of its pixel bytes.
struct Golden {
    uint32_t type;
    const char* target;
    bool antiAlias;
    uint64_t hash;
};

// Entries run by shape, then target, then anti-alias off and on. The fitted and similar rows hold
// one hash for both anti-alias settings, so those shapes are expected to draw identical pixels
// either way.
const Golden kGolden[] = {
    {FILL_LINEAR, "rgb", false, 0x66b9bc5a1d1e43f4ull},
    {FILL_LINEAR, "rgb", true, 0xf7f3b51d5c0f3ed8ull},
    {FILL_LINEAR, "grey", false, 0x9ab94b924ba7d43ull},
    {FILL_LINEAR, "grey", true, 0x32bfc3ccc63fdc0full},
    {FILL_LINEAR, "bits", false, 0xa917e01f72ae56b6ull},
    {FILL_LINEAR, "bits", true, 0x244ce415ce311c8dull},
    {FILL_LINEAR, "palette", false, 0x6c2ae5efe7569fc1ull},
    {FILL_LINEAR, "palette", true, 0x2d9ccc2225d04d79ull},
    {FILL_RADIAL, "rgb", false, 0x8c9f5520f093bde2ull},
    {FILL_RADIAL, "rgb", true, 0xe3471a283cea7130ull},
    {FILL_RADIAL, "grey", false, 0xf2fe7d472a82cb8ull},
    {FILL_RADIAL, "grey", true, 0xd6b7772ef21d0bbcull},
    {FILL_RADIAL, "bits", false, 0xb079b5a9d5528b9dull},
    {FILL_RADIAL, "bits", true, 0x22ab0d3fe70fe03full},
    {FILL_RADIAL, "palette", false, 0x9bdd672b83fc94aeull},
    {FILL_RADIAL, "palette", true, 0x85e4f332a9a871b4ull},
    {FILL_RECT_FITTED, "rgb", false, 0xf54835730636cbd1ull},
    {FILL_RECT_FITTED, "rgb", true, 0xf54835730636cbd1ull},
    {FILL_RECT_FITTED, "grey", false, 0x8291c5a49dc10835ull},
    {FILL_RECT_FITTED, "grey", true, 0x8291c5a49dc10835ull},
    {FILL_RECT_FITTED, "bits", false, 0x4b32bd99ed5fb08full},
    {FILL_RECT_FITTED, "bits", true, 0x4b32bd99ed5fb08full},
    {FILL_RECT_FITTED, "palette", false, 0x8d42e8592752ef3full},
    {FILL_RECT_FITTED, "palette", true, 0x8d42e8592752ef3full},
    {FILL_RECT_SIMILAR, "rgb", false, 0x16440027ba4afb2dull},
    {FILL_RECT_SIMILAR, "rgb", true, 0x16440027ba4afb2dull},
    {FILL_RECT_SIMILAR, "grey", false, 0xddc5b7ce2f2ab6fcull},
    {FILL_RECT_SIMILAR, "grey", true, 0xddc5b7ce2f2ab6fcull},
    {FILL_RECT_SIMILAR, "bits", false, 0xb3b9ad02f905bde3ull},
    {FILL_RECT_SIMILAR, "bits", true, 0xb3b9ad02f905bde3ull},
    {FILL_RECT_SIMILAR, "palette", false, 0xfae1a90b1363cbeaull},
    {FILL_RECT_SIMILAR, "palette", true, 0xfae1a90b1363cbeaull},
    {FILL_CONICAL, "rgb", false, 0xce4c11f6e613d040ull},
    {FILL_CONICAL, "rgb", true, 0xc25c0878ea564b3bull},
    {FILL_CONICAL, "grey", false, 0xd0982160e2487132ull},
    {FILL_CONICAL, "grey", true, 0xc369abde1f049f47ull},
    {FILL_CONICAL, "bits", false, 0xb474eb198edda15bull},
    {FILL_CONICAL, "bits", true, 0xdabdc2e1a964a0d4ull},
    {FILL_CONICAL, "palette", false, 0xa593d2de507d2295ull},
    {FILL_CONICAL, "palette", true, 0xf8b89ab87c4b452aull},
};

// Gives the file-name part of a shape. As in GoldenStyle, every type not listed falls to conical.
const char* ShapeName(uint32_t type)
{
    switch (type) {
    case FILL_LINEAR: return "linear";
    case FILL_RADIAL: return "radial";
    case FILL_RECT_FITTED: return "fitted";
    case FILL_RECT_SIMILAR: return "similar";
    default: return "conical";
    }
}

class FillGoldenTest : public EngineTest {};

TEST_F(FillGoldenTest, FountainPictures)
{
    // When unset, no files are written; the hashes are checked either way.
    const char* dir = std::getenv("GFX_FILL_GOLDEN_DIR");
    // One uniform palette serves every palette target of both passes and is freed at the end.
    GfxPalette* uniform = GfxPaletteCreate(PALETTE_UNIFORM, 0);
    ASSERT_NE(uniform, nullptr);
    for (const TableChoice& choice : kBoth) {
        // Holds this table choice for the whole pass, so every golden is drawn once under each
        // choice.
        PinnedTables pin(choice);
        for (const Golden& g : kGolden) {
            const std::string target = g.target;
            // The target string selects the image: "palette" gives an 8-bit image on the uniform
            // palette, "rgb" and "grey" give their own types, and anything else gives a one-bit
            // image.
            GfxImage* im = target == "palette" ? MakePaletteImage(uniform, kWidth, kHeight)
                                               : MakeImage(target == "rgb"    ? IMAGE_RGB
                                                           : target == "grey" ? IMAGE_GREY
                                                                              : IMAGE_BITS,
                                                           kWidth, kHeight);
            ASSERT_NE(im, nullptr);
            GfxContext* gc = MakeContext(GoldenStyle(g.type), g.antiAlias);
            ASSERT_EQ(FillImage(gc, im), 1);
            // For example, conical on grey with anti-aliasing gives conical_grey_aa.
            const std::string name = std::string(ShapeName(g.type)) + "_" + target + (g.antiAlias ? "_aa" : "");
            const uint64_t hash = Fnv1a(Pixels(im));
            // The file name adds the table choice, so the two passes do not overwrite each other's
            // pictures.
            if (dir) WritePpm(std::string(dir) + "/" + name + "-" + choice.name + ".ppm", im);
            // On a mismatch the message prints the hash in hex with its ull suffix, ready to
            // replace the entry in kGolden.
            EXPECT_EQ(hash, g.hash) << name << " (" << choice.name << "): 0x" << std::hex << hash << "ull";
            GcFree(gc);
            ImageFree(im);
        }
    }
    GfxPaletteFree(uniform);
}

}  // namespace
