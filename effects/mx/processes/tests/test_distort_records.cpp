// The settings records of the effects: the clamps the distorting effects' records apply when they
// are read, round trips of all eight records, and buffers that do not fit.
#include "distort_support.h"

#include <climits>
#include <cstring>

#include "EdgeProcess.h"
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

// A record of n bytes with the longs at 0, 4, 8 ... as given.
std::vector<u8> Record(size_t n, std::initializer_list<long> longs) {
    // Zero-filled, then one long is written every 4 bytes by nxrec::PutLong. Bytes past the given
    // longs stay 0; for example, Record(26, six longs) fills bytes 0..23 and leaves bytes 24 and
    // 25 for single-byte fields.
    std::vector<u8> r(n, 0);
    size_t at = 0;
    for (long v : longs) {
        nxrec::PutLong(r.data() + at, v);
        at += 4;
    }
    return r;
}

// Intensity, mode and directionality are kept to what the commands allow (0..100, 0..3, 0..2);
// the direction and the two toggles are taken as stored.
TEST(SettingsRecords, PixelKeepsIntensityModeAndDirectionalityInRange) {
    // What is written into the record, and what the process must read back from it.
    struct Case {
        long intensity, mode, directionality;
        long readIntensity, readMode, readDirectionality;
    };
    // Each field is clamped on its own. For example, {150, 9, 7} reads as {100, 3, 2} and {-5, -1,
    // -2} as zeros; in the last case LONG_MIN mode reads as 0 and LONG_MAX directionality as 2.
    const Case cases[] = {{5, 1, 1, 5, 1, 1},           {100, 3, 2, 100, 3, 2},   {150, 9, 7, 100, 3, 2},
                          {LONG_MAX, 4, 3, 100, 3, 2}, {-5, -1, -2, 0, 0, 0},    {0, LONG_MIN, LONG_MAX, 0, 0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.intensity << ", " << c.mode << ", " << c.directionality);
        CPixelProcess p;
        // Layout: mix at 0, apply mode at 4, intensity at 8, direction at 12, mode at 16,
        // directionality at 20, then the pure and streak bytes at 24 and 25.
        std::vector<u8> r = Record(26, {200, F("scrn"), c.intensity, 720, c.mode, c.directionality});
        // The toggles are single bytes. A stored 5 comes back as 5, so the value is not squeezed
        // to 0 or 1.
        r[24] = 5;
        r[25] = 1;
        ASSERT_EQ(1, p.ExchangeRecord(r.data(), 26, 0));
        EXPECT_EQ(c.readIntensity, p.Params().intensity);
        EXPECT_EQ(c.readMode, p.Params().mode);
        EXPECT_EQ(c.readDirectionality, p.Params().directionality);
        // Mix and apply mode come from the first two longs and are checked in every case.
        EXPECT_EQ(200, p.GetCompositeValue());
        EXPECT_EQ(vx::FourCC("scrn"), p.GetApplyMode());
        EXPECT_EQ(720, p.Params().direction);
        EXPECT_EQ(5, p.Params().pure);
        EXPECT_EQ(1, p.Params().streak);
    }
}

// From the cases: intensity reads within 0..100, direction within 1..8 (0, -3 and LONG_MIN become
// 1, 9 becomes 8), and mode within 0..1.
TEST(SettingsRecords, SmudgeClampsIntensityDirectionAndMode) {
    struct Case {
        long intensity, direction, mode;
        long readIntensity, readDirection, readMode;
    };
    const Case cases[] = {{10, 3, 1, 10, 3, 1},   {-5, 0, 2, 0, 1, 1},      {500, -3, -1, 100, 1, 0},
                          {100, 9, 0, 100, 8, 0}, {0, LONG_MIN, LONG_MAX, 0, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.intensity << ", " << c.direction << ", " << c.mode);
        CSmudgeProcess p;
        // Layout: mix 7, apply mode, intensity at 8, direction at 12, key at 16..19, threshold at
        // 20..23 (the zeros written there are overwritten by the memcpy calls below), and mode at
        // 24.
        std::vector<u8> r = Record(28, {7, F("mult"), c.intensity, c.direction, 0, 0, c.mode});
        // A threshold byte of 250 shows that the key and threshold bytes are not clamped.
        const u8 key[4] = {1, 2, 3, 4}, thr[4] = {250, 6, 7, 8};
        std::memcpy(r.data() + 16, key, 4);
        std::memcpy(r.data() + 20, thr, 4);
        ASSERT_EQ(1, p.ExchangeRecord(r.data(), 28, 0));
        EXPECT_EQ(c.readIntensity, p.Params().intensity);
        EXPECT_EQ(c.readDirection, p.Params().direction);
        EXPECT_EQ(c.readMode, p.Params().mode);
        EXPECT_EQ(7, p.GetCompositeValue());
        EXPECT_EQ(0, std::memcmp(key, p.Params().key, 4)) << "bytes as stored";
        EXPECT_EQ(0, std::memcmp(thr, p.Params().threshold, 4)) << "bytes as stored";
    }
}

// Angle reads within -180..180 and mode within 0..1. A slice count of 0 reads as 1, but -1 and
// LONG_MIN read as 20, the same as 25; a negative count does not take the lower bound.
TEST(SettingsRecords, TwirlClampsAngleModeAndSlices) {
    struct Case {
        long angle, mode, slices;
        long readAngle, readMode, readSlices;
    };
    const Case cases[] = {{45, 1, 13, 45, 1, 13},    {200, 3, 0, 180, 1, 1},      {-200, -2, 25, -180, 0, 20},
                          {180, 0, -1, 180, 0, 20},  {-180, 1, 20, -180, 1, 20},  {LONG_MIN, 0, LONG_MIN, -180, 0, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.angle << ", " << c.mode << ", " << c.slices);
        CTwirlProcess p;
        // ExchangeRecord takes a non-const pointer, hence the cast below.
        const std::vector<u8> r = Record(20, {12, F("diff"), c.angle, c.mode, c.slices});
        ASSERT_EQ(1, p.ExchangeRecord(const_cast<u8*>(r.data()), 20, 0));
        EXPECT_EQ(c.readAngle, p.Params().angle);
        EXPECT_EQ(c.readMode, p.Params().mode);
        EXPECT_EQ(c.readSlices, p.Params().slices);
        EXPECT_EQ(12, p.GetCompositeValue());
    }
}

TEST(SettingsRecords, GlassLensClampsModeLightAndFlags) {
    struct Case {
        long mode, lx, ly, black, backlight;
        long readMode;
        float readX, readY;
        long readBlack, readBacklight;
    };
    const Case cases[] = {{1, -500, -500, 0, 0, 1, -0.5f, -0.5f, 0, 0},
                          {3, 1500, -2000, 2, -1, 2, 1.0f, -1.0f, 1, 0},
                          {-1, 250, 1000, 1, 1, 0, 0.25f, 1.0f, 1, 1},
                          {LONG_MAX, LONG_MIN, LONG_MAX, LONG_MIN, LONG_MAX, 2, -1.0f, 1.0f, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << ", " << c.lx << ", " << c.ly);
        CGlassLensProcess p;
        // Layout: mix 255, apply mode, mode at 8, light x at 12, light y at 16, black at 20,
        // backlight at 24.
        const std::vector<u8> r = Record(28, {255, F("lxor"), c.mode, c.lx, c.ly, c.black, c.backlight});
        ASSERT_EQ(1, p.ExchangeRecord(const_cast<u8*>(r.data()), 28, 0));
        EXPECT_EQ(c.readMode, p.Params().mode);
        // Exact float comparisons work here because every expected value (±0.5, 0.25, ±1.0) is
        // exact in binary.
        EXPECT_EQ(c.readX, p.Params().lightX);
        EXPECT_EQ(c.readY, p.Params().lightY);
        EXPECT_EQ(c.readBlack, p.Params().black);
        EXPECT_EQ(c.readBacklight, p.Params().backlight);
        EXPECT_EQ(255, p.GetCompositeValue());
    }
    // The light is written as trunc(value x 1000).
    CGlassLensProcess p;
    // Moves the light with a direction command; the written record then shows how the position is
    // stored.
    p.SetParameter(F("drct"), 0, 45, 0, 0);
    std::vector<u8> out(28, 0);
    ASSERT_EQ(1, p.ExchangeRecord(out.data(), 28, 1));
    // Truncation goes toward zero: a coordinate of about -0.3536 gives -353, where rounding down
    // would give -354.
    EXPECT_EQ(353, nxrec::GetLong(out.data() + 12));
    EXPECT_EQ(-353, nxrec::GetLong(out.data() + 16));
}

// Commands, then write, read into a fresh process and write again: the same bytes. A buffer
// one byte short is refused both ways and changes nothing; one byte long is not read either.
template <class P>
void RoundTrip(P& a, unsigned long bytes) {
    // Four spare bytes of 0xEE past the record catch any write beyond its size.
    std::vector<u8> first(bytes + 4, 0xEE), second(bytes + 4, 0xEE);
    ASSERT_EQ(1, a.ExchangeRecord(first.data(), bytes, 1));
    EXPECT_EQ(0xEE, first[bytes]) << "nothing written beyond the record";
    P b;
    // b reads a's bytes, then writes its own. Equal bytes and equal parameters show that write,
    // read and write again are stable.
    ASSERT_EQ(1, b.ExchangeRecord(first.data(), bytes, 0));
    ASSERT_EQ(1, b.ExchangeRecord(second.data(), bytes, 1));
    EXPECT_EQ(first, second);
    EXPECT_EQ(0, std::memcmp(&a.Params(), &b.Params(), sizeof(a.Params())));

    // A short buffer filled with 0xAB must come back with every byte unchanged after the refused
    // write.
    std::vector<u8> shortRecord(bytes - 1, 0xAB);
    EXPECT_EQ(0, b.ExchangeRecord(shortRecord.data(), bytes - 1, 1));
    EXPECT_EQ(std::vector<u8>(bytes - 1, 0xAB), shortRecord);
    P c;
    // Copied from a fresh process, so the refused reads below can be shown to leave its parameters
    // as they were.
    const auto before = c.Params();
    EXPECT_EQ(0, c.ExchangeRecord(first.data(), bytes - 1, 0));
    // One byte too many is refused as well, so the size must match exactly. first has four spare
    // bytes, so this read stays inside the buffer.
    EXPECT_EQ(0, c.ExchangeRecord(first.data(), bytes + 1, 0));
    EXPECT_EQ(0, std::memcmp(&before, &c.Params(), sizeof(before)));
    // A null buffer is refused even at the correct size.
    EXPECT_EQ(0, c.ExchangeRecord(nullptr, bytes, 0));
}

// One command and its values.
struct Command {
    // value2 and value3 default to 0, so a brace list may give only one value.
    long command;
    long value1, value2 = 0, value3 = 0;
};

// A fresh process of type P, the commands, then the round trip.
template <class P>
void RoundTripAfter(const char* name, std::initializer_list<Command> commands) {
    P p;
    for (const Command& c : commands) p.SetParameter(c.command, 0, c.value1, c.value2, c.value3);
    SCOPED_TRACE(name);
    // The size comes from each process type's own kRecordBytes.
    RoundTrip(p, P::kRecordBytes);
}

TEST(SettingsRecords, RoundTripsAndShortBuffers) {
    // Four-character codes such as F("subt") are passed as plain values for the apply mode, and
    // later for 'optn'.
    RoundTripAfter<CEdgeProcess>("edge", {{F("inty"), -450}, {F("efct"), 2}, {F("drct"), 200}, {F("aply"), F("subt")}});
    RoundTripAfter<CGaussianProcess>("gaussian", {{F("inty"), 700}, {F("efct"), 3}, {F("comp"), 21}});
    RoundTripAfter<CNoiseProcess>("noise", {{F("inty"), 640}, {F("type"), 2}, {F("clr0"), 0x1100, 0xEE00, 0x7700}});
    RoundTripAfter<CIntensityProcess>("intensity", {{F("inty"), 130}, {F("aply"), F("drkn")}, {F("comp"), 250}});
    EXPECT_EQ(vx::FourCC("pxfx"), CPixelProcess::kRecordType);
    RoundTripAfter<CPixelProcess>("pixel", {{F("inty"), 370},
                                            {F("drct"), 123},
                                            {F("efct"), 2},
                                            {F("wrdc"), 1},
                                            {F("strk"), 0},
                                            {F("comp"), 40}});
    EXPECT_EQ(vx::FourCC("Drip"), CSmudgeProcess::kRecordType);
    RoundTripAfter<CSmudgeProcess>("smudge", {{F("inty"), 450},
                                              {F("SW--"), 0},
                                              {F("clr0"), 0x1200, 0x3400, 0x5600},
                                              {F("thrs"), 0x0700, 0x0800, 0x0900},
                                              {F("efct"), 1}});
    EXPECT_EQ(vx::FourCC("Kscp"), CTwirlProcess::kRecordType);
    // The twirl angle is given in the second value, as in the golden case whose 'drct' passes 270
    // in that place.
    RoundTripAfter<CTwirlProcess>("twirl", {{F("efct"), 1}, {F("slce"), 9}, {F("drct"), 0, 300}});
    EXPECT_EQ(vx::FourCC("glas"), CGlassLensProcess::kRecordType);
    RoundTripAfter<CGlassLensProcess>("glass lens", {{F("Cntr"), 250, 750}, {F("efct"), 0}, {F("optn"), F("blck")}});
}

}  // namespace
