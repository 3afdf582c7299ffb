// CUniMotion: one value drifting back and forth between the zones of a line in discrete time
// units. Each move draws a destination in the next zone, a top speed and an acceleration, travels
// there with the chosen velocity profile in phases of whole numbers of calls, stays a drawn number
// of time units, and starts again. Zones run low, middle, high, middle, low (or low, high, low).
#pragma once

#include "CBaseObject.h"
#include "CRect.h"

class VX_API CUniMotion : public CBaseObject {
public:
    enum EAccType { kNone = 0, kAccelerate = 1, kDecelerate = 2, kDual = 3, kPositive = 4, kNegative = 5 };

    CUniMotion(float start, const CRange& low, const CRange& middle, const CRange& high, const CRange& maxVelocity,
               const CRange& acceleration, EAccType type, unsigned char useMiddle);
    CUniMotion(const CUniMotion& other);
    CUniMotion& operator=(const CUniMotion& other);
    ~CUniMotion() override;

    void SetUMLow(const CRange& r);
    void SetUMMiddle(const CRange& r);
    void SetUMHigh(const CRange& r);
    void SetUMStabilityLow(const CRange& r);
    void SetUMStabilityMiddle(const CRange& r);
    void SetUMStabilityHigh(const CRange& r);
    void SetUMMaxVelocity(const CRange& r);
    void SetUMAcceleration(const CRange& r);
    CRange UMLow() const;
    CRange UMMiddle() const;
    CRange UMHigh() const;
    CRange UMStabilityLow() const;
    CRange UMStabilityMiddle() const;
    CRange UMStabilityHigh() const;
    CRange UMMaxVelocity() const;
    CRange UMAcceleration() const;
    void SetUMAccelerationType(EAccType type);
    EAccType UMAccelerationType() const;
    void SetUMUseMiddle(unsigned char useMiddle);
    unsigned char UMUsingMiddle() const;

    void TimeUnit();
    void Reset();
    unsigned char Moving() const;
    unsigned char Stable() const;
    float Stability() const;
    float EventPulse() const;
    float SubEventPulse() const;
    float MaxVelocity() const;
    float Velocity() const;
    float AvVelocity() const;
    float Acceleration() const;
    float Position() const;
    float Origin() const;
    float Destination() const;
    float SubOrigin() const;
    float SubDestination() const;

    // Calls left in the current phase and the time units each call adds.
    float RemainingSteps() const;
    float TimeStep() const;

private:
    void Event();
    void SubEvent();
    void EV_None();
    void EV_Accelerate();
    void EV_Decelerate();
    void EV_Dual();
    void EV_Positive();
    void EV_Negative();
    void SetUpTime();
    void Move();
    void Stay();
    unsigned char SubMoving() const;
    void Phase(float to, float startVelocity, float phaseAcc);
    float Draw(const CRange& r) const;

    CRange low, middle, high;
    CRange stabilityLow, stabilityMiddle, stabilityHigh;
    CRange maxVelocityRange, accelerationRange;
    EAccType accType;
    unsigned char useMiddle;
    unsigned char zone;
    float eventPulse;
    float origin;
    float destination;
    float position;
    float maxVelocity;
    float acceleration;
    float stability;
    long subEventCounter;
    float subEventPulse;
    float subOrigin, subDestination;
    float initialVelocity;
    float phaseAcceleration;
    float timeStep;
    float remainingSteps;
    float peakVelocity;
};
VX_LAYOUT32(CUniMotion, 140);
