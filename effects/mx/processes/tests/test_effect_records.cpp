// The settings records of all eight effects and the plug-in's effect state: the layouts as the
// processes use them, the head every record shares (a usable mix and apply mode), records read
// only from items of exactly their size, and the state's defaults.
#include "distort_support.h"

#include <climits>
#include <cstring>
#include <functional>

#include "EdgeProcess.h"
#include "EffectRecords.h"
#include "GaussianProcess.h"
#include "GlassLensProcess.h"
#include "IntensityProcess.h"
#include "NoiseProcess.h"
#include "PixelProcess.h"
#include "RecordFields.h"
#include "SmudgeProcess.h"
#include "TwirlProcess.h"

using namespace nxt;

namespace {

// One effect's process behind a common face: made fresh, its record exchanged.
struct Effect {
    const char* name;
    unsigned long type, bytes;
    std::function<std::unique_ptr<CNavProcess>()> make;
    std::function<unsigned char(CNavProcess&, u8*, unsigned long, unsigned char)> exchange;
};

template <class P>
Effect Of(const char* name) {
    return Effect{name, P::kRecordType, P::kRecordBytes, [] { return std::unique_ptr<CNavProcess>(new P); },
                  [](CNavProcess& p, u8* r, unsigned long n, unsigned char write) {
                      return static_cast<P&>(p).ExchangeRecord(r, n, write);
                  }};
}

// In the order of the plug-in's records.
const std::vector<Effect>& Effects() {
    static const std::vector<Effect> effects = {
        Of<CEdgeProcess>("edge"),     Of<CGaussianProcess>("gaus"),  Of<CGlassLensProcess>("glas"),
        Of<CNoiseProcess>("nois"),    Of<CPixelProcess>("pxfx"),     Of<CIntensityProcess>("sctr"),
        Of<CSmudgeProcess>("drip"),   Of<CTwirlProcess>("kscp")};
    return effects;
}

unsigned long U(const char* s) { return static_cast<unsigned long>(Code(s)); }

// The record a process writes.
std::vector<u8> Written(const Effect& e, CNavProcess& p) {
    std::vector<u8> r(e.bytes, 0);
    EXPECT_EQ(1, e.exchange(p, r.data(), e.bytes, 1));
    return r;
}

}  // namespace

// Each process's record is the table's: its type and size, its effect's code, the head first,
// every field inside the record and none overlapping.
TEST(EffectRecords, TheTableDescribesEachProcesssRecord) {
    ASSERT_EQ(nxrec::kEffectCount, Effects().size());
    EXPECT_EQ(Code("NX21"), static_cast<long>(nxrec::kEffectRecordId));
    for (unsigned i = 0; i < nxrec::kEffectCount; ++i) {
        const Effect& e = Effects()[i];
        const nxrec::SRecordLayout& layout = nxrec::kEffectRecords[i];
        SCOPED_TRACE(e.name);
        auto p = e.make();
        EXPECT_EQ(U(e.name), static_cast<unsigned long>(p->Identity()));
        EXPECT_EQ(static_cast<std::uint32_t>(p->Identity()), layout.effect);
        EXPECT_EQ(e.type, layout.type);
        EXPECT_EQ(e.bytes, layout.bytes);
        EXPECT_EQ(&layout, nxrec::RecordOfEffect(layout.effect));
        ASSERT_GE(layout.count, 2u);
        ASSERT_LE(layout.count, nxrec::kMaxFields);
        EXPECT_EQ(nxrec::kMixField, layout.fields[0].rule);
        EXPECT_EQ(nxrec::kApplyField, layout.fields[1].rule);
        unsigned end = 0;
        for (unsigned f = 0; f < layout.count; ++f) {
            EXPECT_EQ(end, layout.fields[f].offset) << "field " << f << " follows the one before";
            end = layout.fields[f].offset + (layout.fields[f].rule == nxrec::kByteField ? 1u : 4u);
        }
        EXPECT_EQ(layout.bytes, end) << "the fields fill the record";
    }
    EXPECT_EQ(nullptr, nxrec::RecordOfEffect(nxrec::Code("zzzz")));
}

// Every effect's record, not only the Gaussian's, keeps the mix to 0..255, and takes any apply
// mode it does not know as 'norm'; the fifteen it knows are kept.
TEST(EffectRecords, EveryRecordGivesAUsableMixAndApplyMode) {
    struct Case {
        long mix;
        unsigned long apply;
        long readMix;
        unsigned long readApply;
    };
    const Case cases[] = {{300, U("scrn"), 255, U("scrn")},   {-9, U("mult"), 0, U("mult")},
                          {128, U("zzzz"), 128, U("norm")},   {7, 0, 7, U("norm")},
                          {255, U("lxor"), 255, U("lxor")},   {LONG_MIN, U("NORM"), 0, U("norm")},
                          {LONG_MAX, U("add "), 255, U("add ")}};
    const char* known[] = {"norm", "prcd", "rvse", "drkn", "lght", "mult", "scrn", "diff",
                           "add ", "subt", "addc", "subc", "land", "lor ", "lxor"};
    for (const Effect& e : Effects()) {
        SCOPED_TRACE(e.name);
        auto source = e.make();
        std::vector<u8> record = Written(e, *source);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.mix << " " << std::hex << c.apply);
            nxrec::PutLong(record.data(), static_cast<std::int32_t>(c.mix));
            nxrec::PutLong(record.data() + 4, static_cast<std::int32_t>(c.apply));
            auto p = e.make();
            ASSERT_EQ(1, e.exchange(*p, record.data(), e.bytes, 0));
            EXPECT_EQ(c.readMix, p->GetCompositeValue());
            EXPECT_EQ(c.readApply, static_cast<unsigned long>(p->GetApplyMode()));
        }
        for (const char* mode : known) {
            nxrec::PutLong(record.data() + 4, static_cast<std::int32_t>(Code(mode)));
            auto p = e.make();
            ASSERT_EQ(1, e.exchange(*p, record.data(), e.bytes, 0));
            EXPECT_EQ(U(mode), static_cast<unsigned long>(p->GetApplyMode())) << mode;
        }
    }
}

// A record is read only from exactly its size: shorter or longer, the process keeps every value
// of its own (what it writes is unchanged), and nothing is written into a buffer too short.
TEST(EffectRecords, OnlyABufferOfExactlyTheRecordsSizeIsRead) {
    for (const Effect& e : Effects()) {
        SCOPED_TRACE(e.name);
        auto other = e.make();
        other->SetParameter(Code("comp"), 0, 77, 0, 0);
        other->SetParameter(Code("aply"), 0, Code("diff"), 0, 0);
        std::vector<u8> foreign = Written(e, *other);
        foreign.resize(e.bytes + 8, 0x11);
        auto p = e.make();
        const std::vector<u8> before = Written(e, *p);
        for (unsigned long size : {e.bytes - 1, e.bytes + 1, e.bytes + 8, 0ul, 4ul}) {
            EXPECT_EQ(0, e.exchange(*p, foreign.data(), size, 0)) << size;
            EXPECT_EQ(before, Written(e, *p)) << size;
        }
        EXPECT_EQ(0, e.exchange(*p, nullptr, e.bytes, 0));
        std::vector<u8> small(e.bytes - 1, 0xAB);
        EXPECT_EQ(0, e.exchange(*p, small.data(), e.bytes - 1, 1));
        EXPECT_EQ(std::vector<u8>(e.bytes - 1, 0xAB), small);
    }
}

// The state 'NX21': 16 bytes, read as stored when its apply mode is one of the fifteen and its mix
// 0..255; a missing state, one of another size, and a damaged one (an unknown apply mode, a mix
// outside 0..255, which no dialog stores) give 'norm', mix 0 and preview flag 1, keep the effect
// as it was, and answer false. (A mix of 99999 was read as 255 and an unknown apply mode as 'norm',
// and the state was taken with no word.)
TEST(EffectRecords, TheEffectStateAndItsDefaults) {
    struct Case {
        const char* name;
        std::vector<long> longs;  // stored
        size_t size;              // of the item; 0: missing
        bool found;
        nxrec::SEffectState read;
    };
    const std::uint32_t norm = nxrec::Code("norm"), was = nxrec::Code("was ");
    const Case cases[] = {
        {"stored", {Code("gaus"), Code("scrn"), 40, 0}, 16, true, {nxrec::Code("gaus"), nxrec::Code("scrn"), 40, 0}},
        {"mix 0", {Code("kscp"), Code("lxor"), 0, 1}, 16, true, {nxrec::Code("kscp"), nxrec::Code("lxor"), 0, 1}},
        {"mix 255", {Code("kscp"), Code("subc"), 255, 1}, 16, true, {nxrec::Code("kscp"), nxrec::Code("subc"), 255, 1}},
        {"mix 256", {Code("kscp"), Code("norm"), 256, 1}, 16, false, {was, norm, 0, 1}},
        {"mix 99999", {Code("kscp"), Code("norm"), 99999, 0}, 16, false, {was, norm, 0, 1}},
        {"mix -1", {Code("kscp"), Code("mult"), -1, 1}, 16, false, {was, norm, 0, 1}},
        {"unknown apply", {Code("drip"), Code("zzzz"), 9, 5}, 16, false, {was, norm, 0, 1}},
        {"apply mode 0", {Code("drip"), 0, 9, 0}, 16, false, {was, norm, 0, 1}},
        {"unknown effect kept as stored", {Code("zzzz"), Code("norm"), 0, 1}, 16, true, {nxrec::Code("zzzz"), norm, 0, 1}},
        {"missing", {}, 0, false, {was, norm, 0, 1}},
        {"15 bytes", {Code("gaus"), Code("scrn"), 40, 0}, 15, false, {was, norm, 0, 1}},
        {"17 bytes", {Code("gaus"), Code("scrn"), 40, 0}, 17, false, {was, norm, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        u8 bytes[20] = {};
        for (size_t i = 0; i < c.longs.size() && i < 5; ++i) nxrec::PutLong(bytes + 4 * i, static_cast<std::int32_t>(c.longs[i]));
        nxrec::SEffectState s{was, nxrec::Code("lxor"), 99, 7};
        EXPECT_EQ(c.found, nxrec::ReadEffectState(c.size ? bytes : nullptr, c.size, s));
        EXPECT_EQ(c.read.effect, s.effect);
        EXPECT_EQ(c.read.applyMode, s.applyMode);
        EXPECT_EQ(c.read.mix, s.mix);
        EXPECT_EQ(c.read.previewMode, s.previewMode);
    }
    // Written as four little-endian longs and read back the same.
    const nxrec::SEffectState s{nxrec::Code("pxfx"), nxrec::Code("subc"), 200, 0};
    u8 out[nxrec::kStateBytes];
    nxrec::WriteEffectState(s, out);
    EXPECT_EQ(static_cast<std::int32_t>(Code("pxfx")), nxrec::GetLong(out));
    EXPECT_EQ(200, nxrec::GetLong(out + 8));
    nxrec::SEffectState back{};
    ASSERT_TRUE(nxrec::ReadEffectState(out, sizeof out, back));
    EXPECT_EQ(0, std::memcmp(&s, &back, sizeof s));
}
