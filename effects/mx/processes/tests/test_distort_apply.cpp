// Every distorting effect ends its run with the apply step, once, on the whole result: 'diff'
// gives |processed - source| byte by byte and 'norm' at mix 255 the source itself, in every layout
// and in slices as well.
#include "distort_support.h"

#include <cstdlib>
#include <functional>

#include "GlassLensProcess.h"
#include "PixelProcess.h"
#include "SmudgeProcess.h"
#include "TwirlProcess.h"
#include "foundation/CMath.h"

using namespace nxt;

namespace {

struct Effect {
    const char* name;
    std::function<CNavProcess*()> make;
};

CNavProcess* With(CNavProcess* p, const char* code, long v1, long v2 = 0, long v3 = 0) {
    p->SetParameter(Code(code), 0, v1, v2, v3);
    return p;
}

TEST(DistortApply, EveryEffectEndsWithTheApplyStep) {
    const Effect effects[] = {
        {"pixel", [] { return With(new CPixelProcess, "inty", 300); }},
        {"pixel grizzen", [] { return With(With(new CPixelProcess, "inty", 200), "efct", 2); }},
        {"smudge", [] { return With(new CSmudgeProcess, "NE--", 0); }},
        // Every pixel matches a mid-grey key within 200: pulls everywhere, whatever the layout.
        {"drip", [] { return With(With(With(new CSmudgeProcess, "efct", 1), "forc", 200), "clr0", 128 << 8, 128 << 8, 128 << 8); }},
        {"twirl", [] { return With(new CTwirlProcess, "inty", 150); }},
        {"prismora", [] { return With(With(new CTwirlProcess, "efct", 1), "inty", 10); }},
        {"glass lens", [] { return new CGlassLensProcess; }},
    };
    for (long bpp : {1L, 3L, 4L})
        for (const Effect& e : effects) {
            SCOPED_TRACE(testing::Message() << e.name << ", " << bpp << " bytes");
            const Pixels src = Photo(45, 38, bpp);
            CMath::gs_.SetSeed(99);
            std::unique_ptr<CNavProcess> plain(e.make());
            plain->SetRenderPeriod(0xFFFFFFFFUL);
            const Pixels processed = RunWhole(*plain, src);
            ASSERT_NE(src, processed);

            CMath::gs_.SetSeed(99);
            std::unique_ptr<CNavProcess> diff(e.make());
            diff->SetParameter(Code("aply"), 0, Code("diff"), 0, 0);
            Pixels want = src;
            for (size_t i = 0; i < want.bytes.size(); ++i)
                want.bytes[i] = static_cast<u8>(std::abs(processed.bytes[i] - src.bytes[i]));
            {
                ScriptedClock clock(30);
                EXPECT_EQ("", FirstDifference(want, RunWhole(*diff, src)));
            }
            EXPECT_EQ("", FirstDifference(want, RunTiled(*diff, src)));

            CMath::gs_.SetSeed(99);
            std::unique_ptr<CNavProcess> back(e.make());
            back->SetParameter(Code("comp"), 0, 255, 0, 0);
            EXPECT_EQ("", FirstDifference(src, RunWhole(*back, src)));
        }
}

}  // namespace
