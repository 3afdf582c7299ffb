/*
 * Checks that a critical section is re-entrant for its holder and excludes other threads until the
 * holder has unlocked as many times as it locked. Exclusion is probed from a second thread that
 * only tries to enter, so a held section shows up as a refusal rather than a hang.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "platform/mfc/mfcsync.h"

namespace {

struct Probe {
    CCriticalSection* section;
    BOOL entered;
};

// Tries the section from another thread without waiting.
BOOL OtherThreadEnters(CCriticalSection& section) {
    // `probe` lives on this stack, which is valid only because the function waits for the thread
    // to end before returning.
    Probe probe{&section, FALSE};
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID arg) -> DWORD {
            auto* p = static_cast<Probe*>(arg);
            p->entered = TryEnterCriticalSection(*p->section);
            // A successful try is undone at once, so the probe never leaves the section held.
            if (p->entered) LeaveCriticalSection(*p->section);
            return 0;
        },
        &probe, 0, nullptr);
    EXPECT_NE(thread, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return probe.entered;
}

TEST(MfcCriticalSection, TheHoldingThreadEntersAgainAndOthersWaitForTheLastUnlock) {
    CCriticalSection section;
    EXPECT_TRUE(OtherThreadEnters(section));
    EXPECT_TRUE(section.Lock());
    EXPECT_TRUE(section.Lock());  // the same thread again: no deadlock
    EXPECT_FALSE(OtherThreadEnters(section));
    EXPECT_TRUE(section.Unlock());
    EXPECT_FALSE(OtherThreadEnters(section)) << "still held once";
    EXPECT_TRUE(section.Unlock());
    EXPECT_TRUE(OtherThreadEnters(section));
    // The section's record has CSyncObject among its bases.
    EXPECT_TRUE(section.IsKindOf(MFC_RUNTIME_CLASS(CSyncObject)));
}

}  // namespace
