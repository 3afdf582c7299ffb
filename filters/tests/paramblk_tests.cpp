// Parameter handles and blocks, and the style texts the defaults come from.
#include <gtest/gtest.h>

#include <windows.h>
#include <string.h>

#include <vector>

#include "filters/ornavel.h"
#include "filters/paramblk.h"
#include "filters/pigparams.h"
#include "filters/presets.h"

namespace {

// A handle comes back with a zeroed block of the asked size and the tag set, and each successful
// call leaves ParamLastError at 0; only the null free sets it, here to -109.
TEST(ParamHandle, AllocFreeAndTheErrorWord) {
    ParamHandle* h = ParamHandleAlloc(sizeof(BevelParams));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(ParamLastError, 0);
    EXPECT_EQ(memcmp(&h->tag, "OPEK", 4), 0);  // 'KEPO' with its first character high
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(h->block);
    for (size_t i = 0; i < sizeof(BevelParams); ++i) EXPECT_EQ(bytes[i], 0) << i;
    EXPECT_TRUE(ParamHandleIsLive(h));
    ParamHandleFree(h);
    EXPECT_EQ(ParamLastError, 0);
    ParamHandleFree(nullptr);
    EXPECT_EQ(ParamLastError, -109);
    // A negative size is refused by both allocators with a null result, while 0 still gives a
    // block.
    EXPECT_EQ(ParamHandleAlloc(-1), nullptr);
    EXPECT_EQ(GlobalBlockAlloc(-1), nullptr);
    void* empty = GlobalBlockAlloc(0);  // still a block that can be freed
    EXPECT_NE(empty, nullptr);
    GlobalBlockFree(empty);
    GlobalBlockFree(nullptr);
}

TEST(ParamHandle, BevelBlockIsZeroWithItsHead) {
    FilterRecord rec;
    memset(&rec, 0, sizeof rec);
    // Creating for filter type 251 returns 0 and stores the handle in rec.parameters. The head
    // gets the type and kind 3, and every other field stays 0, so nothing is sanitised at
    // creation.
    ASSERT_EQ(BevelParamsCreate(&rec, nullptr, 251), 0);
    const auto* b = reinterpret_cast<const BevelParams*>(GetFilterParams(&rec));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->head.filterType, 251);
    EXPECT_EQ(b->head.kind, 3);
    EXPECT_EQ(b->width, 0);
    EXPECT_EQ(b->presetIndex, 0);
    // The test owns the handle that BevelParamsCreate put in the record and must free it itself.
    ParamHandleFree(reinterpret_cast<ParamHandle*>(rec.parameters));
}

TEST(ParamHandle, EngineHoldsEveryFieldToItsRange) {
    struct Case {
        const char* what;
        // A pointer to member lets one loop set and read any int16_t field of the block.
        int16_t BevelParams::*field;
        int16_t in, out;
    };
    const Case cases[] = {
        {"width below 3", &BevelParams::width, 0, 3},
        {"width above 100", &BevelParams::width, 500, 100},
        {"height below 3", &BevelParams::height, -7, 3},
        {"height above 200", &BevelParams::height, 201, 200},
        {"smoothness above 10", &BevelParams::smoothness, 11, 10},
        {"brightness below 0", &BevelParams::brightness, -1, 0},
        {"sharpness above 100", &BevelParams::sharpness, 1000, 100},
        {"direction above 360", &BevelParams::direction, 400, 360},
        {"angle above 90", &BevelParams::angle, 91, 90},
        {"refraction above 100", &BevelParams::refraction, 120, 100},
        {"opacity below 0", &BevelParams::opacity, -5, 0},
        {"drop-off 3 (\"Rounded Dropoff\") is Gaussian", &BevelParams::dropOff, 3, 0},
        {"drop-off -1 is Gaussian", &BevelParams::dropOff, -1, 0},
        {"drop-off 2 stays", &BevelParams::dropOff, 2, 2},
        {"colour 7 is Leaded", &BevelParams::colour, 7, 2},
        {"colour 1 stays", &BevelParams::colour, 1, 1},
        {"width 50 stays", &BevelParams::width, 50, 50},
    };
    for (const Case& c : cases) {
        // Width and height start in range, so only the case's own field is out of range. For
        // example, "height above 200" sets 201 and expects 200 back.
        BevelParams p = {};
        p.width = 20;
        p.height = 30;
        p.*c.field = c.in;
        // The copy passed in is left as is; the case reads the field of the returned block.
        EXPECT_EQ(BevelParamsSanitised(p).*c.field, c.out) << c.what;
    }
}

namespace {

// A handle as the maker's paint program rebuilds it from a block it kept: the record and the block
// in locked movable global memory, as the module makes them.
struct KeptBlock {
    ParamHandle* handle = nullptr;
    // The tag defaults to the module's own, and a test passes another tag to build a handle that
    // must be refused.
    explicit KeptBlock(const void* bytes, size_t size, uint32_t tag = kParamHandleTag) {
        const UINT flags = GMEM_MOVEABLE | GMEM_ZEROINIT;
        // Only size bytes are copied into a block of exactly that size, so a short size gives a
        // truncated block, as the refusal cases need.
        void* block = GlobalLock(GlobalAlloc(flags, size));
        memcpy(block, bytes, size);
        handle = static_cast<ParamHandle*>(GlobalLock(GlobalAlloc(flags, sizeof(ParamHandle))));
        handle->block = static_cast<FilterParams*>(block);
        handle->tag = tag;
    }
    // The initializer list reads handle->block before anything is freed. GlobalHandle recovers
    // each HGLOBAL from its locked pointer, and each block is unlocked before it is freed.
    ~KeptBlock() {
        for (void* p : {static_cast<void*>(handle->block), static_cast<void*>(handle)}) {
            HGLOBAL h = GlobalHandle(p);
            GlobalUnlock(h);
            GlobalFree(h);
        }
    }
};

}  // namespace

// The host may hand back a handle it rebuilt from a block it kept between sessions: taken when it
// has the form of the module's own, refused (never read further) otherwise.
TEST(ParamHandle, AHandleTheHostRebuiltIsTakenWhenItHasTheModulesForm) {
    BevelParams glass = {};
    // Each head pairs a filter type with its matching parameter kind, which is what
    // ParamHandleIsLive checks.
    glass.head = {kFilterGlass, kParamBevel};
    glass.width = 33;
    PigmoraParams pigmora = {};
    pigmora.head = {kFilterPigmora, kParamPigmora};
    OrnavelParams ornavel = {};
    ornavel.head = {kFilterOrnavel, kParamOrnavel};
    ornavel.symmetryType = 8;
    {
        // The inner scope frees the kept block before the refusal cases build their own.
        KeptBlock kept(&glass, sizeof glass);
        EXPECT_TRUE(ParamHandleIsLive(kept.handle));
        FilterRecord record = {};
        record.parameters = reinterpret_cast<Handle>(kept.handle);
        ASSERT_NE(GetFilterParams(&record), nullptr);
        EXPECT_EQ(reinterpret_cast<BevelParams*>(GetFilterParams(&record))->width, 33);
    }
    // The temporary lives to the end of the full expression, so its handle is still valid during
    // the call.
    EXPECT_TRUE(ParamHandleIsLive(KeptBlock(&pigmora, sizeof pigmora).handle));
    EXPECT_TRUE(ParamHandleIsLive(KeptBlock(&ornavel, sizeof ornavel).handle));

    // Refused: another tag; a block smaller than its kind; a kind and type that do not go
    // together; a text running past its field; memory that is not a global block.
    EXPECT_FALSE(ParamHandleIsLive(KeptBlock(&glass, sizeof glass, 0x12345678).handle));
    // This block is two bytes short of a BevelParams.
    EXPECT_FALSE(ParamHandleIsLive(KeptBlock(&glass, sizeof glass - 2).handle));
    EXPECT_FALSE(ParamHandleIsLive(KeptBlock(&ornavel, sizeof ornavel - 8).handle));
    BevelParams wrong = glass;
    wrong.head.filterType = kFilterPigmora;
    EXPECT_FALSE(ParamHandleIsLive(KeptBlock(&wrong, sizeof wrong).handle));
    wrong.head = {kFilterGlass, 9};
    EXPECT_FALSE(ParamHandleIsLive(KeptBlock(&wrong, sizeof wrong).handle));
    PigmoraParams unended = pigmora;
    // Filling the whole field leaves the path with no terminating zero.
    memset(unended.brushPath, 'b', sizeof unended.brushPath);
    EXPECT_FALSE(ParamHandleIsLive(KeptBlock(&unended, sizeof unended).handle));
    OrnavelParams pathless = ornavel;
    memset(pathless.sourcePath, 'p', sizeof pathless.sourcePath);
    EXPECT_FALSE(ParamHandleIsLive(KeptBlock(&pathless, sizeof pathless).handle));
    // This has the handle's layout and tag but lives on the stack, not in a global block.
    struct {
        FilterParams* block;
        uint32_t tag;
    } onStack = {&glass.head, kParamHandleTag};
    EXPECT_FALSE(ParamHandleIsLive(&onStack));
    std::vector<uint8_t> heap(64, 0);
    EXPECT_FALSE(ParamHandleIsLive(heap.data() + 8));
}

TEST(Presets, ValuesAreReadInTheFiltersOrder) {
    struct Case {
        const char* text;
        std::vector<int> values;
    };
    const Case cases[] = {
        {"20, 30, 3, 0, 60, 30, 135, 45", {20, 30, 3, 0, 60, 30, 135, 45, 0}},
        {"  7,-2 ,+5", {7, -2, 5, 0}},
        {"1,,2", {1, 2, 0}},
        {"", {0}},
        {"x, 4", {0, 4, 0}},
    };
    for (const Case& c : cases) {
        const char* cursor = c.text;
        // Each call reads one integer, skips spaces, signs and empty fields, and returns 0 at the
        // end of the text. In "x, 4" the "x" reads as 0.
        for (size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(PresetNextInt(&cursor), c.values[i]) << c.text << " #" << i;
    }
    // A style with three values: the other fields become 0.
    BevelParams b = {};
    // A value set beforehand shows that fields with no value in the text are overwritten with 0,
    // not left alone.
    b.angle = 9;
    BevelParamsFromText(&b, 251, "50, 60, 5");
    EXPECT_EQ(b.width, 50);
    EXPECT_EQ(b.height, 60);
    EXPECT_EQ(b.smoothness, 5);
    EXPECT_EQ(b.dropOff, 0);
    EXPECT_EQ(b.angle, 0);
    // For type 250 the second value lands in refraction, where type 251 puts it in height, and the
    // ninth, 135, goes to direction.
    BevelParamsFromText(&b, 250, "15, 60, 1, 50, 5, 1, 75, 50, 135, 50");
    EXPECT_EQ(b.refraction, 60);
    EXPECT_EQ(b.colour, 1);
    EXPECT_EQ(b.opacity, 50);
    EXPECT_EQ(b.direction, 135);
}

TEST(Presets, BuiltInTextsSplitAtTheirLastEquals) {
    char text[] = "Rounded Dropoff=20, 30, 3, 3, 60, 30, 135, 45";
    const char *name, *values;
    ASSERT_TRUE(PresetSplit(text, &name, &values));
    EXPECT_STREQ(name, "Rounded Dropoff");
    EXPECT_STREQ(values, "20, 30, 3, 3, 60, 30, 135, 45");
    // The name keeps its trailing spaces.
    char padded[] = "Defaults       =20";
    ASSERT_TRUE(PresetSplit(padded, &name, &values));
    EXPECT_STREQ(name, "Defaults       ");
    char none[] = "no equals";
    EXPECT_FALSE(PresetSplit(none, &name, &values));
    // An empty name is refused just as a text with no equals sign is.
    char empty[] = "=1, 2";
    EXPECT_FALSE(PresetSplit(empty, &name, &values));
    // The module's own defaults come from its string table.
    BevelParams b = {};
    // Types 251 and 250 each have defaults in the string table, while type 265 has none, so
    // loading for it fails.
    ASSERT_TRUE(BevelParamsLoadDefaults(&b, 251));
    EXPECT_EQ(b.height, 30);
    ASSERT_TRUE(BevelParamsLoadDefaults(&b, 250));
    EXPECT_EQ(b.refraction, 70);
    EXPECT_FALSE(BevelParamsLoadDefaults(&b, 265));
}

}  // namespace
