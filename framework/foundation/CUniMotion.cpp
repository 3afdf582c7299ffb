/*
 * Moves one value through repeated trips, one TimeUnit call per time unit. Event picks the next
 * zone and draws a destination, a rest length, a top speed and an acceleration. The EV_ routine
 * for accType then splits the trip into phases, which Phase and SetUpTime set up. Move steps
 * position along the current phase; when it reaches the sub destination, the next call starts the
 * following phase, and subEventCounter counts the phases left. After arrival, Stay spends the
 * drawn rest before the next Event.
 */
#include "CUniMotion.h"

#include "CMath.h"

#include <cmath>

CUniMotion::CUniMotion(float start, const CRange& lo, const CRange& mid, const CRange& hi, const CRange& maxVel,
                       const CRange& acc, EAccType type, unsigned char useMid)
    : low(lo), middle(mid), high(hi), stabilityLow(0.0f, 0.0f), stabilityMiddle(0.0f, 0.0f), stabilityHigh(0.0f, 0.0f),
      maxVelocityRange(maxVel), accelerationRange(acc), accType(type), useMiddle(useMid), zone(0), eventPulse(0),
      origin(start), destination(start), position(start), maxVelocity(0), acceleration(0), stability(0),
      subEventCounter(0), subEventPulse(0), subOrigin(start), subDestination(start), initialVelocity(0),
      phaseAcceleration(0), timeStep(0), remainingSteps(0), peakVelocity(0) {
    // Ranges are half-open and middle is tested first. zone names the next target: 0 and 2 mean
    // middle, 1 means high, and 3 or more means low. Start 5 with middle (3, 8) gives zone 1, so
    // the first trip goes up to high.
    const bool inMiddle = middle.low <= start && start < middle.high;
    const bool inHigh = high.low <= start && start < high.high;
    if (useMiddle)
        zone = inMiddle ? 1 : (inHigh ? 2 : 0);
    else
        zone = inHigh ? 3 : 1;
}

CUniMotion::CUniMotion(const CUniMotion& o) = default;

CUniMotion& CUniMotion::operator=(const CUniMotion& o) {
    if (this != &o) {
        low = o.low;
        middle = o.middle;
        high = o.high;
        stabilityLow = o.stabilityLow;
        stabilityMiddle = o.stabilityMiddle;
        stabilityHigh = o.stabilityHigh;
        maxVelocityRange = o.maxVelocityRange;
        accelerationRange = o.accelerationRange;
        accType = o.accType;
        useMiddle = o.useMiddle;
        zone = o.zone;
        eventPulse = o.eventPulse;
        origin = o.origin;
        destination = o.destination;
        position = o.position;
        maxVelocity = o.maxVelocity;
        acceleration = o.acceleration;
        stability = o.stability;
        subEventCounter = o.subEventCounter;
        subEventPulse = o.subEventPulse;
        subOrigin = o.subOrigin;
        subDestination = o.subDestination;
        initialVelocity = o.initialVelocity;
        phaseAcceleration = o.phaseAcceleration;
        timeStep = o.timeStep;
        remainingSteps = o.remainingSteps;
        peakVelocity = o.peakVelocity;
    }
    return *this;
}

CUniMotion::~CUniMotion() {}

// --- settings ---------------------------------------------------------------------------------

void CUniMotion::SetUMLow(const CRange& r) { low = r; }
void CUniMotion::SetUMMiddle(const CRange& r) { middle = r; }
void CUniMotion::SetUMHigh(const CRange& r) { high = r; }
void CUniMotion::SetUMStabilityLow(const CRange& r) { stabilityLow = r; }
void CUniMotion::SetUMStabilityMiddle(const CRange& r) { stabilityMiddle = r; }
void CUniMotion::SetUMStabilityHigh(const CRange& r) { stabilityHigh = r; }
void CUniMotion::SetUMMaxVelocity(const CRange& r) { maxVelocityRange = r; }
void CUniMotion::SetUMAcceleration(const CRange& r) { accelerationRange = r; }
CRange CUniMotion::UMLow() const { return low; }
CRange CUniMotion::UMMiddle() const { return middle; }
CRange CUniMotion::UMHigh() const { return high; }
CRange CUniMotion::UMStabilityLow() const { return stabilityLow; }
CRange CUniMotion::UMStabilityMiddle() const { return stabilityMiddle; }
CRange CUniMotion::UMStabilityHigh() const { return stabilityHigh; }
CRange CUniMotion::UMMaxVelocity() const { return maxVelocityRange; }
CRange CUniMotion::UMAcceleration() const { return accelerationRange; }
void CUniMotion::SetUMAccelerationType(EAccType type) { accType = type; }
CUniMotion::EAccType CUniMotion::UMAccelerationType() const { return accType; }

// Turning the middle off sends the next trip toward high, whatever the old zone was.
void CUniMotion::SetUMUseMiddle(unsigned char flag) {
    useMiddle = flag;
    if (!flag) zone = 1;
}

unsigned char CUniMotion::UMUsingMiddle() const { return useMiddle; }

// --- state ------------------------------------------------------------------------------------

unsigned char CUniMotion::Moving() const { return position != destination ? 1 : 0; }
// True only while resting after arrival: Move has cleared subEventCounter, and Stay is still
// counting down the drawn stability.
unsigned char CUniMotion::Stable() const { return subEventCounter == 0 && stability > 0.0f ? 1 : 0; }
float CUniMotion::Stability() const { return Stable() ? stability : 0.0f; }
float CUniMotion::EventPulse() const { return Stable() ? 0.0f : eventPulse; }
float CUniMotion::SubEventPulse() const { return Stable() ? 0.0f : subEventPulse; }
float CUniMotion::MaxVelocity() const { return Stable() ? 0.0f : maxVelocity; }
// v = v0 + a t within the current phase.
float CUniMotion::Velocity() const { return Stable() ? 0.0f : phaseAcceleration * subEventPulse + initialVelocity; }

// Before the first time unit of a move no time has passed: the average is 0, not a division by 0.
float CUniMotion::AvVelocity() const {
    if (Stable() || eventPulse == 0.0f) return 0.0f;
    return (position - origin) / eventPulse;
}

float CUniMotion::Acceleration() const { return phaseAcceleration; }
float CUniMotion::Position() const { return position; }
float CUniMotion::Origin() const { return origin; }
float CUniMotion::Destination() const { return destination; }
float CUniMotion::SubOrigin() const { return subOrigin; }
float CUniMotion::SubDestination() const { return subDestination; }
float CUniMotion::RemainingSteps() const { return remainingSteps; }
float CUniMotion::TimeStep() const { return timeStep; }

unsigned char CUniMotion::SubMoving() const { return position != subDestination ? 1 : 0; }

// With stability and subEventCounter at 0, the next TimeUnit starts a fresh trip from the current
// position and keeps zone.
void CUniMotion::Reset() {
    origin = destination = subOrigin = subDestination = position;
    eventPulse = 0;
    maxVelocity = 0;
    acceleration = 0;
    stability = 0;
    subEventCounter = 0;
    subEventPulse = 0;
    initialVelocity = 0;
    phaseAcceleration = 0;
    timeStep = 0;
    remainingSteps = 0;
    peakVelocity = 0;
}

// --- motion -----------------------------------------------------------------------------------

float CUniMotion::Draw(const CRange& r) const {
    // Scaled by 1/2^32; r = (2, 6) with u = 0.25 gives 3.
    const double u = static_cast<double>(CMath::randomu_(CMath::globalseed_())) * (1.0 / 4294967296.0);
    return static_cast<float>(r.low + u * (static_cast<double>(r.high) - r.low));
}

void CUniMotion::Stay() {
    // A stability of 2.5 rests for three calls: 1.5, 0.5, then 0 after the floor.
    stability -= 1.0f;
    if (stability < 0.0f) stability = 0.0f;
}

void CUniMotion::TimeUnit() {
    if (subEventCounter == 0 && stability > 0.0f) {
        Stay();
        return;
    }
    Move();
}

void CUniMotion::Move() {
    // On the sub destination (at start, after Reset or after a finished phase), set up what comes
    // next before stepping.
    if (!SubMoving()) Event();
    remainingSteps -= 1.0f;
    eventPulse += timeStep;
    subEventPulse += timeStep;
    const float t = subEventPulse;
    position = subOrigin + initialVelocity * t + 0.5f * phaseAcceleration * t * t;
    // The last step lands exactly on the sub destination, so the equality tests below hold.
    if (remainingSteps <= 0.0f) position = subDestination;
    // Arrival ends the trip even with phases left, as when an acceleration phase is clamped to the
    // destination.
    if (position == destination)
        subEventCounter = 0;
    else if (position == subDestination)
        subEventCounter -= 1;
}

void CUniMotion::Event() {
    if (subEventCounter != 0) {
        subEventPulse = 0;
        SubEvent();
        return;
    }
    subEventPulse = 0;
    eventPulse = 0;
    origin = position;
    // Rest comes from the stability range of the target zone. With middle on, zone cycles 0, 1, 2,
    // 3 (middle, high, middle, low); without it, 1, 3 (high, low).
    switch (zone) {
    case 0:
        stability = Draw(stabilityMiddle);
        destination = Draw(middle);
        zone = 1;
        break;
    case 1:
        stability = Draw(stabilityHigh);
        destination = Draw(high);
        zone = useMiddle ? 2 : 3;
        break;
    case 2:
        stability = Draw(stabilityMiddle);
        destination = Draw(middle);
        zone = 3;
        break;
    default:
        stability = Draw(stabilityLow);
        destination = Draw(low);
        zone = useMiddle ? 0 : 1;
        break;
    }
    maxVelocity = Draw(maxVelocityRange);
    acceleration = Draw(accelerationRange);
    // Signed toward the destination, so downward trips get negative values.
    if (destination < origin) {
        maxVelocity = -maxVelocity;
        acceleration = -acceleration;
    }
    SubEvent();
}

void CUniMotion::SubEvent() {
    switch (accType) {
    case kAccelerate: EV_Accelerate(); break;
    case kDecelerate: EV_Decelerate(); break;
    case kDual: EV_Dual(); break;
    case kPositive: EV_Positive(); break;
    case kNegative: EV_Negative(); break;
    default: EV_None(); break;
    }
}

// Starts a phase from the current position to `to`.
void CUniMotion::Phase(float to, float startVelocity, float phaseAcc) {
    subOrigin = position;
    subDestination = to;
    initialVelocity = startVelocity;
    phaseAcceleration = phaseAcc;
    SetUpTime();
}

void CUniMotion::EV_None() {
    subEventCounter = 1;
    Phase(destination, maxVelocity, 0.0f);
}

namespace {
// `p` kept from passing `limit` in the direction from `from`.
float NotBeyond(float p, float from, float limit) {
    // From 0 toward 10, 12 becomes 10; from 10 toward 0, -3 becomes 0.
    if (limit >= from) return p > limit ? limit : p;
    return p < limit ? limit : p;
}
}  // namespace

void CUniMotion::EV_Accelerate() {
    // From rest, speed up to maxVelocity; a second call (counter 2) then cruises the rest. With
    // maxVelocity 4 and acceleration 2, t = 2 covers 4 units, so a trip from 0 to 10 accelerates
    // to 4 and cruises to 10. Toward 3, the first phase stops at 3 and arrival ends the trip.
    if (subEventCounter == 0 && acceleration != 0.0f) {
        subEventCounter = 2;
        const float t = maxVelocity / acceleration;
        Phase(NotBeyond(position + 0.5f * acceleration * t * t, position, destination), 0.0f, acceleration);
    } else {
        subEventCounter = 1;  // without an acceleration the move is cruised from the start
        Phase(destination, maxVelocity, 0.0f);
    }
}

void CUniMotion::EV_Decelerate() {
    if (subEventCounter == 0) {
        const float t = acceleration != 0.0f ? maxVelocity / acceleration : 0.0f;
        // The point where braking from maxVelocity stops on the destination. From 0 to 10 with 4
        // and 2 this is 10 - 4 = 6: a cruise to 6, then braking. With no acceleration, the brake
        // point is the destination and the cruise alone ends the trip.
        const float brake = destination - 0.5f * acceleration * t * t;
        const bool between = (origin <= destination) ? (origin <= brake && brake <= destination)
                                                      : (destination <= brake && brake <= origin);
        if (between) {
            subEventCounter = 2;
            Phase(brake, maxVelocity, 0.0f);
        } else {
            subEventCounter = 1;
            // Too short for full speed: start at sqrt(2 a d), which braking brings to 0 at the
            // destination; 0 to 3 at 2 gives sqrt(12).
            float s = static_cast<float>(CMath::sqrt_(std::fabs(2.0 * acceleration * (destination - origin))));
            if (destination < origin) s = -s;
            Phase(destination, s, -acceleration);
        }
    } else {
        subEventCounter = 1;
        Phase(destination, maxVelocity, -acceleration);
    }
}

void CUniMotion::EV_Dual() {
    // Accelerate, cruise and brake, mirrored about the midpoint m. From 0 to 10 with 4 and 2:
    // speed up to 4, cruise to 6, brake to 10. From 0 to 6, full speed would pass m = 3, so the
    // speed-up stops at 3 with peak sqrt(12) and there is no cruise.
    const float m = origin + 0.5f * (destination - origin);
    if (subEventCounter == 0) {
        subEventCounter = 3;
        const float t = acceleration != 0.0f ? maxVelocity / acceleration : 0.0f;
        float end = position + 0.5f * acceleration * t * t;
        const bool passes = (destination >= origin) ? end > m : end < m;
        if (passes) {
            end = m;
            peakVelocity = static_cast<float>(CMath::sqrt_(std::fabs(2.0 * acceleration * (m - origin))));
            if (destination < origin) peakVelocity = -peakVelocity;
        } else {
            peakVelocity = maxVelocity;
        }
        Phase(end, 0.0f, acceleration);
    } else if (subEventCounter == 2 && position != m) {
        Phase(position + 2.0f * (m - position), maxVelocity, 0.0f);
    } else {
        // Brake from the peak to rest at the destination, either after the cruise or straight from
        // m.
        subEventCounter = 1;
        Phase(destination, peakVelocity, -acceleration);
    }
}

void CUniMotion::EV_Positive() {
    // Speeds up on trips toward higher values and slows down on trips toward lower ones;
    // EV_Negative does the reverse.
    if (origin < destination)
        EV_Accelerate();
    else
        EV_Decelerate();
}

void CUniMotion::EV_Negative() {
    if (origin < destination)
        EV_Decelerate();
    else
        EV_Accelerate();
}

void CUniMotion::SetUpTime() {
    const double d = static_cast<double>(subDestination) - subOrigin;
    const double s = initialVelocity;
    const double a = phaseAcceleration;
    double T;
    // Solves d = s T + a T^2 / 2. From rest at 2 over 4, T = 2; braking from 4 at -2 over 4 gives
    // (0 - 4) / -2 = 2. Cruise phases run at maxVelocity.
    if (a != 0.0)
        T = std::fabs((CMath::sqrt_(std::fabs(2.0 * a * d + s * s)) - s) / a);
    else
        T = std::fabs(d / maxVelocity);
    // A phase of no length or no speed (0/0 or x/0) ends after one call on its sub destination.
    if (!(T > 0.0) || !std::isfinite(T)) {
        remainingSteps = 1.0f;
        timeStep = 0.0f;
        return;
    }
    // Whole calls of equal time, each at most 1: T = 2.5 gives 3 steps of about 0.833.
    remainingSteps = static_cast<float>(std::ceil(T));
    timeStep = static_cast<float>(T / remainingSteps);
}
