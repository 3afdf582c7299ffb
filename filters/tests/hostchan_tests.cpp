// The private channel to the maker's paint program.
#include <gtest/gtest.h>

#include <string.h>

#include "filters/driver.h"
#include "filters/hostchan.h"

namespace {

// Counts calls into Host; SetUp and each case reset it.
int g_calls = 0;
int16 g_lastSelector = 0;
// The record as Host received it, copied before Host writes any answer.
HostInfoRecord g_seen;
uint8_t g_image[16], g_mask[16], g_display[16], g_context[16];
// When set, a fetch leaves every answer field as the caller sent it.
bool g_leaveEmpty = false;

// The host procedure the record points to: it notes the selector and the incoming record, and on a
// fetch fills the answer fields with the test buffers' addresses, a fixed menu value, one command
// from 40000 and a help path.
void Host(int16 selector, intptr_t* data) {
    ++g_calls;
    g_lastSelector = selector;
    auto* info = reinterpret_cast<HostInfoRecord*>(data);
    // Copied before the fill, so g_seen shows only what the channel sent, which lets the fetch
    // test check the fields past the head are zero.
    memcpy(&g_seen, info, sizeof g_seen);
    if (selector == hostInfoFetch && !g_leaveEmpty) {
        info->hostImage = reinterpret_cast<GfxImage*>(g_image);
        info->maskImage = reinterpret_cast<GfxImage*>(g_mask);
        info->display = reinterpret_cast<GfxDisplay*>(g_display);
        info->colourContext = reinterpret_cast<ColourContext*>(g_context);
        info->commandMenu = reinterpret_cast<void*>(intptr_t(0x1234));
        info->commandSpan = 1;
        info->firstCommandId = 40000;
        strcpy(info->helpPath, "C:\\Vistrel\\VISTREL.HLP");
    }
}

struct Channel : ::testing::Test {
    FilterRecord rec;
    void SetUp() override {
        // Zeroing first leaves every field the test does not set at 0; the signature and hostProc
        // make the record the maker's host.
        memset(&rec, 0, sizeof rec);
        rec.hostSig = kMakerHostSig;
        rec.hostProc = Host;
        g_calls = 0;
        g_leaveEmpty = false;
        memset(&g_seen, 0, sizeof g_seen);
    }
    // True when every byte from `from` to the end of the record is zero; given the offset of
    // hostImage, only the head before it may be set.
    static bool ZeroBut(const HostInfoRecord& r, size_t from) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&r);
        for (size_t i = from; i < sizeof r; ++i)
            if (p[i]) return false;
        return true;
    }
};

TEST_F(Channel, OnlyTheMakersHostWithAHostProcIsAsked) {
    struct Case {
        const char* what;
        uint32 sig;
        bool proc;
        bool asked;
    };
    // Only the maker's signature together with a hostProc makes the channel call the host.
    const Case cases[] = {
        {"the maker's host", kMakerHostSig, true, true},
        {"the right signature without hostProc", kMakerHostSig, false, false},
        {"another host with a hostProc", FourCC("8BIM"), true, false},
    };
    for (const Case& c : cases) {
        g_calls = 0;
        rec.hostSig = c.sig;
        rec.hostProc = c.proc ? Host : nullptr;
        EXPECT_EQ(HostIsMaker(&rec), c.asked) << c.what;
        HostInfoRecord out;
        // Filled with 0xEE so that when the host is not asked, the sync itself must clear the
        // fields that ZeroBut then checks.
        memset(&out, 0xEE, sizeof out);
        HostSyncDisplay(&out, &rec);
        EXPECT_EQ(g_calls, c.asked ? 1 : 0) << c.what;
        if (!c.asked) {
            // Zero but for its head.
            EXPECT_EQ(out.hostSig, c.sig) << c.what;
            EXPECT_EQ(out.version, 4) << c.what;
            EXPECT_EQ(out.filterRecord, &rec) << c.what;
            EXPECT_TRUE(ZeroBut(out, offsetof(HostInfoRecord, hostImage))) << c.what;
        }
    }
}

TEST_F(Channel, FetchSendsOnlyTheHead) {
    HostInfoRecord info;
    // The 0x5A filling must not reach the host: the fetch sends zeros past the head whatever the
    // caller's record held.
    memset(&info, 0x5A, sizeof info);
    HostGetInfo(&info, &rec);
    EXPECT_EQ(g_lastSelector, hostInfoFetch);
    EXPECT_EQ(g_seen.hostSig, kMakerHostSig);
    EXPECT_EQ(g_seen.version, 4);
    EXPECT_EQ(g_seen.filterRecord, &rec);
    EXPECT_TRUE(ZeroBut(g_seen, offsetof(HostInfoRecord, hostImage)));
    EXPECT_EQ(info.hostImage, reinterpret_cast<GfxImage*>(g_image));
    EXPECT_STREQ(info.helpPath, "C:\\Vistrel\\VISTREL.HLP");
}

TEST_F(Channel, HostCommandKeepsTheCallersFieldsAndSetsTheHead) {
    HostInfoRecord info;
    memset(&info, 0, sizeof info);
    info.commandId = 40001;
    info.firstCommandId = 77;  // left as the caller set it
    // The caller's record goes to the host with only its head (signature, version, record pointer)
    // written over.
    HostCall(&rec, hostInfoRunCommand, &info);
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(g_lastSelector, hostInfoRunCommand);
    EXPECT_EQ(g_seen.commandId, 40001);
    EXPECT_EQ(g_seen.firstCommandId, 77);
    EXPECT_EQ(g_seen.hostSig, kMakerHostSig);
    EXPECT_EQ(g_seen.version, 4);
    EXPECT_EQ(g_seen.filterRecord, &rec);
    // Another host gets no call.
    rec.hostSig = 0;
    // With hostSig 0 the channel does not call, so the count stays at 1.
    HostCall(&rec, hostInfoRunCommand, &info);
    EXPECT_EQ(g_calls, 1);
}

TEST_F(Channel, SyncedRecordCarriesTheModulesDisplayAndContextAndTheHostsImages) {
    // Runs once with the host filling its answers and once with the host leaving them as sent.
    for (bool empty : {false, true}) {
        g_leaveEmpty = empty;  // a host may leave its display and context null
        HostInfoRecord out;
        HostSyncDisplay(&out, &rec);
        EXPECT_EQ(out.display, nullptr);        // the module's (held by its colour context: none yet)
        EXPECT_EQ(out.colourContext, nullptr);  // the module's colour context
        if (!empty) {
            EXPECT_EQ(out.hostImage, reinterpret_cast<GfxImage*>(g_image));
            EXPECT_EQ(out.maskImage, reinterpret_cast<GfxImage*>(g_mask));
            EXPECT_EQ(out.commandSpan, 1);
            EXPECT_EQ(out.firstCommandId, 40000);
        }
    }
}

}  // namespace
