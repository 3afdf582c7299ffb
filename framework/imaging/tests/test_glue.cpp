// Glue functions: the table, each rule against an independent reference, the special cases of
// full and empty tops, and rows whose destination is one of the inputs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imaging/CImVector.h"

namespace {

typedef std::int64_t i64;

struct P {
    i64 a, r, g, b;
};
P Of(const CImVector64& v) { return P{static_cast<i64>(v.A_()), static_cast<i64>(v.R_()), static_cast<i64>(v.G_()), static_cast<i64>(v.B_())}; }

i64 FloorDiv(i64 n, i64 d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }
i64 Lerp(i64 at, i64 u, i64 x) { return u + FloorDiv(at * (x - u), 65536); }

// Reference of one channel for the per-channel rules, written from the rule table.
i64 RefChannel(int n, i64 t, i64 u, i64 at) {
    const bool full = at == 65535;
    const i64 tw = full ? t : (at * t) >> 16;
    i64 x = 0;
    switch (n) {
        case 3: return std::min<i64>(u + tw, 65535);
        case 4: return std::max<i64>(u - tw, 0);
        case 5: return (u * (full ? t : t + (((65535 - at) * (65535 - t)) >> 16))) >> 16;
        case 6: return 65535 - (((65535 - u) * (65535 - tw)) >> 16);
        case 7: return std::max<i64>(u, t - (65535 - at));
        case 8: return std::min<i64>(u, t + (65535 - at));
        case 9: x = u < 32768 ? (u * t) >> 15 : 65535 - (((65535 - u) * (65535 - t)) >> 15); break;
        case 10: x = t < 32768 ? (u * t) >> 15 : 65535 - (((65535 - u) * (65535 - t)) >> 15); break;
        case 11: x = std::llabs(t - u); break;
        case 12: x = 65535 - std::llabs(t - u); break;
        case 13: x = std::llabs((65535 - t) - u); break;
        case 15: x = t; break;
    }
    return full ? x : Lerp(at, u, x);
}

P Ref(int n, const P& t, const P& u) {
    switch (n) {
        case 1: return P{65535, 0, 0, 0};
        case 2: return P{(t.a + u.a) >> 1, (t.r + u.r) >> 1, (t.g + u.g) >> 1, (t.b + u.b) >> 1};
        case 14: {
            // The steps in their order: full top, empty top, empty base, full base, the rest.
            if (t.a == 65535) return t;
            if (t.a == 0) return u;
            if (u.a == 0) return t;
            if (u.a == 65535) return P{u.a, Lerp(t.a, u.r, t.r), Lerp(t.a, u.g, t.g), Lerp(t.a, u.b, t.b)};
            const i64 a = t.a + ((u.a * (65535 - t.a)) >> 16);
            const i64 h = (t.a * 65536) / (a + 1);
            return P{a, Lerp(h, u.r, t.r), Lerp(h, u.g, t.g), Lerp(h, u.b, t.b)};
        }
        case 15:
            if (t.a == 0) return u;
            break;
    }
    return P{u.a, RefChannel(n, t.r, u.r, t.a), RefChannel(n, t.g, u.g, t.a), RefChannel(n, t.b, u.b, t.a)};
}

// Samples covering the corners, the half-way points and odd values of every channel and alpha.
std::vector<CImVector64> Samples() {
    const unsigned long vals[] = {0, 1, 4096, 32767, 32768, 40000, 65534, 65535};
    std::vector<CImVector64> out;
    for (unsigned long a : vals)
        for (unsigned long c : vals) out.push_back(CImVector64(a, c, 65535 - c, (c * 7 + 12345) & 0xFFFF));
    return out;
}

TEST(Glue, TableBounds) {
    EXPECT_EQ(16UL, CImVector64::NumGlueFns());
    EXPECT_EQ(nullptr, CImVector64::GlueFn(0));
    EXPECT_EQ(nullptr, CImVector64::GlueFn(16));
    EXPECT_EQ(nullptr, CImVector64::GlueFn(0xFFFFFFFFUL));
    for (unsigned long n = 1; n < 16; ++n) EXPECT_NE(nullptr, CImVector64::GlueFn(n)) << n;
}

TEST(Glue, EveryRuleMatchesItsReferenceOnRowsAndPixels) {
    const std::vector<CImVector64> s = Samples();
    // Every pairing of top and base: tops vary fastest.
    std::vector<CImVector64> top, base;
    for (const CImVector64& u : s)
        for (const CImVector64& t : s) {
            top.push_back(t);
            base.push_back(u);
        }
    for (int n = 1; n < 16; ++n) {
        SCOPED_TRACE(n);
        std::vector<CImVector64> dst(top.size(), CImVector64(0xDEADBEEFUL));
        CImVector64::GlueFn(static_cast<unsigned long>(n))(top.data(), base.data(), dst.data(), static_cast<unsigned long>(top.size()));
        for (size_t i = 0; i < top.size(); ++i) {
            const P want = Ref(n, Of(top[i]), Of(base[i]));
            const P got = Of(dst[i]);
            ASSERT_TRUE(want.a == got.a && want.r == got.r && want.g == got.g && want.b == got.b)
                << "pixel " << i << " top " << std::hex << top[i].AR_() << ":" << top[i].GB_() << " base "
                << base[i].AR_() << ":" << base[i].GB_() << " got " << dst[i].AR_() << ":" << dst[i].GB_();
        }
    }
    // The pixel forms give the same as the row forms.
    CImVector64 d;
    CImVector64::Procedural(&top[77], &base[77], &d);
    CImVector64 r;
    CImVector64::GlueFn(9)(&top[77], &base[77], &r, 1);
    EXPECT_EQ(r.AR_(), d.AR_());
    EXPECT_EQ(r.GB_(), d.GB_());
}

TEST(Glue, DestinationMayBeTopOrBase) {
    const std::vector<CImVector64> s = Samples();
    std::vector<CImVector64> top(s.begin(), s.end()), base(s.rbegin(), s.rend());
    for (unsigned long n = 1; n < 16; ++n) {
        SCOPED_TRACE(n);
        std::vector<CImVector64> want(s.size());
        CImVector64::GlueFn(n)(top.data(), base.data(), want.data(), static_cast<unsigned long>(s.size()));
        std::vector<CImVector64> t2 = top, b2 = base;
        CImVector64::GlueFn(n)(t2.data(), base.data(), t2.data(), static_cast<unsigned long>(s.size()));
        CImVector64::GlueFn(n)(top.data(), b2.data(), b2.data(), static_cast<unsigned long>(s.size()));
        for (size_t i = 0; i < s.size(); ++i) {
            ASSERT_EQ(want[i].AR_(), t2[i].AR_()) << i;
            ASSERT_EQ(want[i].GB_(), t2[i].GB_()) << i;
            ASSERT_EQ(want[i].AR_(), b2[i].AR_()) << i;
            ASSERT_EQ(want[i].GB_(), b2[i].GB_()) << i;
        }
    }
}

TEST(Glue, NamedCases) {
    CImVector64 d;
    // A dark, half-transparent top does not lighten the base.
    const CImVector64 darkTop(32768, 4096, 4096, 4096), base(65535, 20000, 30000, 100);
    CImVector64::Lighten(&darkTop, &base, &d);
    EXPECT_EQ(base.AR_(), d.AR_());
    EXPECT_EQ(base.GB_(), d.GB_());
    // Overlay: over a transparent base, and with an opaque top, the top comes through whole.
    const CImVector64 top(30000, 1, 2, 3), clear(0, 9, 9, 9), opaqueTop(65535, 5, 6, 7);
    CImVector64::Overlay(&top, &clear, &d);
    EXPECT_EQ(top.AR_(), d.AR_());
    EXPECT_EQ(top.GB_(), d.GB_());
    CImVector64::Overlay(&opaqueTop, &base, &d);
    EXPECT_EQ(opaqueTop.AR_(), d.AR_());
    EXPECT_EQ(opaqueTop.GB_(), d.GB_());
    // A transparent top over a transparent base leaves the base, colour included.
    const CImVector64 clearTop(0, 7, 8, 9);
    CImVector64::Overlay(&clearTop, &clear, &d);
    EXPECT_EQ(clear.AR_(), d.AR_());
    EXPECT_EQ(clear.GB_(), d.GB_());
    // None writes opaque black whatever the inputs.
    CImVector64::None(&top, &base, &d);
    EXPECT_EQ(0xFFFF0000UL, d.AR_());
    EXPECT_EQ(0UL, d.GB_());
    // BlendInto with a full top takes the top's colour and keeps the base's alpha.
    CImVector64::BlendInto(&opaqueTop, &base, &d);
    EXPECT_EQ(0xFFFF0005UL, d.AR_());
    EXPECT_EQ(0x00060007UL, d.GB_());
    // Add saturates.
    const CImVector64 bright(65535, 60000, 60000, 60000);
    CImVector64::Add(&bright, &base, &d);
    EXPECT_EQ(65535UL, d.R_());
}

}  // namespace
