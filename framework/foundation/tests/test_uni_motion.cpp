// CUniMotion: phase timing of each velocity profile on fixed ranges, zone order with and without
// the middle, stays, and downward moves.
#include "foundation/CMath.h"
#include "foundation/CUniMotion.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A motion from `start` whose next destination is fixed at `to` (both high and low are `to`).
CUniMotion Fixed(float start, float to, float topSpeed, float acc, CUniMotion::EAccType type) {
    return CUniMotion(start, CRange(to, to), CRange(-1000.0f, -999.0f), CRange(to, to), CRange(topSpeed, topSpeed),
                      CRange(acc, acc), type, 0);
}

// Positions after each call until the move arrives (at most 100 calls).
std::vector<float> RunMove(CUniMotion& m) {
    std::vector<float> out;
    do {
        m.TimeUnit();
        out.push_back(m.Position());
    } while (m.Moving() && out.size() < 100);
    return out;
}

void ExpectPath(const std::vector<float>& got, const std::vector<float>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-3) << "call " << i + 1;
}

}  // namespace

TEST(UniMotion, ConstantSpeedTakesWholeCallsAndLandsExactly) {
    CUniMotion m = Fixed(0.0f, 5.0f, 2.0f, 1.0f, CUniMotion::kNone);
    m.TimeUnit();
    EXPECT_EQ(m.Destination(), 5.0f);
    EXPECT_EQ(m.RemainingSteps(), 2.0f);  // 3 calls, one already made
    EXPECT_NEAR(m.TimeStep(), 5.0f / 6.0f, 1e-6);
    EXPECT_NEAR(m.Position(), 5.0f / 3.0f, 1e-5);
    EXPECT_NEAR(m.Velocity(), 2.0f, 1e-6);
    m.TimeUnit();
    m.TimeUnit();
    EXPECT_EQ(m.Position(), 5.0f);
    EXPECT_EQ(m.Moving(), 0);
    EXPECT_NEAR(m.AvVelocity(), 2.0f, 1e-5);
}

TEST(UniMotion, VelocityProfilesRunTheirPhases) {
    struct Case { const char* name; float to; CUniMotion::EAccType type; std::vector<float> path; } cases[] = {
        // Speed up over 2 units in 2 calls (time step 1), then cruise 8 units in 4 calls.
        {"accelerate", 10.0f, CUniMotion::kAccelerate, {0.5f, 2.0f, 4.0f, 6.0f, 8.0f, 10.0f}},
        // Cruise to the braking point 8, then brake to rest at 10 in 2 calls.
        {"decelerate", 10.0f, CUniMotion::kDecelerate, {2.0f, 4.0f, 6.0f, 8.0f, 9.5f, 10.0f}},
        // Speed up to 2, cruise to the mirror point 8, brake to 10.
        {"dual", 10.0f, CUniMotion::kDual, {0.5f, 2.0f, 4.0f, 6.0f, 8.0f, 9.5f, 10.0f}},
        {"positive upwards accelerates", 10.0f, CUniMotion::kPositive, {0.5f, 2.0f, 4.0f, 6.0f, 8.0f, 10.0f}},
        {"negative upwards decelerates", 10.0f, CUniMotion::kNegative, {2.0f, 4.0f, 6.0f, 8.0f, 9.5f, 10.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CUniMotion m = Fixed(0.0f, c.to, 2.0f, 1.0f, c.type);
        ExpectPath(RunMove(m), c.path);
        EXPECT_EQ(m.Position(), c.to);
    }
}

TEST(UniMotion, ShortMovesBrakeFromTheSpeedThatFitsTheDistance) {
    // Braking from 2 needs 2 units: over 1 unit the move starts at sqrt(2) and brakes to rest.
    CUniMotion d = Fixed(0.0f, 1.0f, 2.0f, 1.0f, CUniMotion::kDecelerate);
    d.TimeUnit();
    EXPECT_NEAR(d.Velocity(), 1.4142f - 0.7071f, 2e-3);
    EXPECT_NEAR(d.Acceleration(), -1.0f, 1e-6);
    d.TimeUnit();
    EXPECT_EQ(d.Position(), 1.0f);
    EXPECT_EQ(d.Moving(), 0);

    // Dual over 2 units: the speed-up ends at the midpoint with a peak of sqrt(2), then brakes.
    CUniMotion u = Fixed(0.0f, 2.0f, 2.0f, 1.0f, CUniMotion::kDual);
    const std::vector<float> path = RunMove(u);
    ASSERT_EQ(path.size(), 4u);
    EXPECT_NEAR(path[1], 1.0f, 1e-4);
    EXPECT_EQ(path[3], 2.0f);
}

TEST(UniMotion, DownwardMovesMirrorTheProfiles) {
    // Started in the high range without the middle: the first move goes down to the low range.
    for (CUniMotion::EAccType type : {CUniMotion::kNone, CUniMotion::kAccelerate, CUniMotion::kDecelerate, CUniMotion::kDual}) {
        SCOPED_TRACE(type);
        CUniMotion m(10.0f, CRange(0.0f, 0.0f), CRange(4.0f, 6.0f), CRange(10.0f, 11.0f), CRange(2.0f, 2.0f),
                     CRange(1.0f, 1.0f), type, 0);
        const std::vector<float> path = RunMove(m);
        EXPECT_EQ(m.Destination(), 0.0f);
        EXPECT_EQ(path.back(), 0.0f);
        for (std::size_t i = 1; i < path.size(); ++i) EXPECT_LT(path[i], path[i - 1]);
        EXPECT_LE(m.MaxVelocity(), 0.0f);
    }
    // Positive downwards decelerates: it starts at speed.
    CUniMotion p(10.0f, CRange(0.0f, 0.0f), CRange(4.0f, 6.0f), CRange(10.0f, 11.0f), CRange(2.0f, 2.0f),
                 CRange(1.0f, 1.0f), CUniMotion::kPositive, 0);
    p.TimeUnit();
    EXPECT_EQ(p.Position(), 8.0f);
}

TEST(UniMotion, ZonesAlternateAndDestinationsComeFromTheirRanges) {
    CMath::setseed_(12345);
    const CRange low(0.0f, 1.0f), mid(4.0f, 6.0f), high(9.0f, 10.0f);
    // With the middle, from a start in the middle the first move goes high, then middle, low, middle.
    CUniMotion m(5.0f, low, mid, high, CRange(1.0f, 3.0f), CRange(0.5f, 1.0f), CUniMotion::kDual, 1);
    const CRange order[] = {high, mid, low, mid, high, mid};
    for (const CRange& want : order) {
        RunMove(m);
        EXPECT_GE(m.Destination(), want.low);
        EXPECT_LT(m.Destination(), want.high);
        EXPECT_EQ(m.Position(), m.Destination());
    }
    // Without the middle, high and low alternate.
    CUniMotion n(0.5f, low, mid, high, CRange(1.0f, 3.0f), CRange(0.5f, 1.0f), CUniMotion::kNone, 0);
    for (int k = 0; k < 6; ++k) {
        RunMove(n);
        const CRange& want = k % 2 == 0 ? high : low;
        EXPECT_GE(n.Destination(), want.low);
        EXPECT_LT(n.Destination(), want.high);
    }
    // Clearing the middle sends the next move high.
    m.SetUMUseMiddle(0);
    EXPECT_EQ(m.UMUsingMiddle(), 0);
    RunMove(m);
    EXPECT_GE(m.Destination(), high.low);
}

TEST(UniMotion, StaysAfterArrivingAndAnswersZeroWhileStaying) {
    CUniMotion m = Fixed(0.0f, 4.0f, 2.0f, 1.0f, CUniMotion::kNone);
    m.SetUMStabilityHigh(CRange(3.0f, 3.0f));
    m.SetUMLow(CRange(0.0f, 0.0f));
    EXPECT_EQ(m.AvVelocity(), 0.0f);  // no time has passed yet
    RunMove(m);
    EXPECT_EQ(m.Stable(), 1);
    EXPECT_EQ(m.Stability(), 3.0f);
    EXPECT_EQ(m.Velocity(), 0.0f);
    EXPECT_EQ(m.EventPulse(), 0.0f);
    EXPECT_EQ(m.MaxVelocity(), 0.0f);
    EXPECT_EQ(m.AvVelocity(), 0.0f);
    m.TimeUnit();
    m.TimeUnit();
    EXPECT_EQ(m.Stability(), 1.0f);
    m.TimeUnit();
    EXPECT_EQ(m.Stable(), 0);
    EXPECT_EQ(m.Position(), 4.0f);
    m.TimeUnit();  // the next move begins, down to the low range
    EXPECT_EQ(m.Destination(), 0.0f);
    EXPECT_GT(m.EventPulse(), 0.0f);
    EXPECT_LT(m.Position(), 4.0f);
}

TEST(UniMotion, SettersCopiesAndReset) {
    CUniMotion m = Fixed(0.0f, 5.0f, 2.0f, 1.0f, CUniMotion::kDual);
    m.SetUMLow(CRange(1.0f, 2.0f));
    m.SetUMMaxVelocity(CRange(3.0f, 4.0f));
    m.SetUMAccelerationType(CUniMotion::kNegative);
    EXPECT_EQ(m.UMLow().high, 2.0f);
    EXPECT_EQ(m.UMMaxVelocity().low, 3.0f);
    EXPECT_EQ(m.UMAccelerationType(), CUniMotion::kNegative);
    m.SetUMAccelerationType(CUniMotion::kNone);
    m.SetUMMaxVelocity(CRange(2.0f, 2.0f));
    m.TimeUnit();
    CUniMotion copy(m);
    EXPECT_EQ(copy.Position(), m.Position());
    EXPECT_EQ(copy.RemainingSteps(), m.RemainingSteps());
    copy.TimeUnit();
    m.TimeUnit();
    EXPECT_EQ(copy.Position(), m.Position());
    m.Reset();
    EXPECT_EQ(m.Moving(), 0);
    EXPECT_EQ(m.Destination(), m.Position());
    EXPECT_EQ(m.SubOrigin(), m.Position());
    EXPECT_EQ(m.Velocity(), 0.0f);
    CUniMotion other = Fixed(7.0f, 8.0f, 1.0f, 1.0f, CUniMotion::kNone);
    other = copy;
    EXPECT_EQ(other.Position(), copy.Position());
    other = other;
    EXPECT_EQ(other.Origin(), copy.Origin());
}

TEST(UniMotion, ZeroSpeedPhasesEndAfterOneCall) {
    // Without speed every phase snaps to its end after one call: dual's speed-up (no length) and
    // its cruise to the mirror point, which is the destination.
    CUniMotion m = Fixed(0.0f, 3.0f, 0.0f, 0.0f, CUniMotion::kDual);
    const std::vector<float> path = RunMove(m);
    ASSERT_EQ(path.size(), 2u);
    EXPECT_EQ(path[1], 3.0f);
    CUniMotion z = Fixed(2.0f, 2.0f, 1.0f, 1.0f, CUniMotion::kNone);  // no distance
    z.TimeUnit();
    EXPECT_EQ(z.Position(), 2.0f);
    EXPECT_EQ(z.Moving(), 0);
}
