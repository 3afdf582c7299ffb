// The plug-in application: its global preferences in the settings file, the backdrop it shows
// behind plug-in dialogs, the deferred changes and plug-in calls of a running broadcast, one host
// call's navigators and dispatch, the application entry across runs, and plug-in calls.
#include "app_fixture.h"

#include "app/dialogs/CBitmap.h"
#include "foundation/CPrefsFile.h"
#include "foundation/CTimer.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

using namespace nxh;

namespace {

const unsigned long kGPrf = CPluginAppl::kGlobalPrefsType;

unsigned long Family(const char* s) {
    return static_cast<unsigned long>(static_cast<unsigned char>(s[0])) << 24 |
           static_cast<unsigned long>(static_cast<unsigned char>(s[1])) << 16 |
           static_cast<unsigned long>(static_cast<unsigned char>(s[2])) << 8 | static_cast<unsigned char>(s[3]);
}

SHORT gKeys[256];
SHORT FakeKeys(int vk) { return vk >= 0 && vk < 256 ? gKeys[vk] : 0; }
int gBeeps = 0;
void CountBeep() { ++gBeeps; }

// The 'gPrf' item of the settings file (the pools of a live application are needed to read it).
bool ReadRecord(std::vector<char>& bytes) {
    CPrefsFile file(reinterpret_cast<const unsigned char*>("NUX3QXPref.nux"), CMemPool::Objects());
    if (file.Open(CFile::kRead) != 0) return false;
    unsigned long size = 0;
    bool ok = file.Info(kGPrf, 1, nullptr, size) == 0;
    if (ok) {
        bytes.assign(size, 0);
        ok = file.Read(bytes.data(), size, kGPrf, 1) == 0;
    }
    file.Close();
    return ok;
}

std::vector<char> FileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

long Quiet(std::intptr_t, const CCFEntryParms*, CCFEntryData*) { return 0; }

// A window class of that name registered by any module of the process.
bool FindClass(const char* name, WNDCLASSA& wc) {
    const HMODULE modules[] = {GetModuleHandleA(nullptr), GetModuleHandleA("NUX3QXHUB.dll")};
    for (HMODULE m : modules)
        if (GetClassInfoA(m, name, &wc)) return true;
    return false;
}

}  // namespace

class PluginAppl : public PluginHostTest {
protected:
    void SetUp() override {
        PluginHostTest::SetUp();
        for (SHORT& k : gKeys) k = 0;
        CWinAppl::SetKeyStateProc(FakeKeys);
        gBeeps = 0;
        VexilSetBeepProc_(CountBeep);
    }
    void TearDown() override {
        if (gPluginAppl) {  // a run a failed test left behind
            short error = 0;
            CPluginManager finish(&error);
            finish.SetEventType(CHostEvent::kFinish);
            finish.CallCApplEntry();
        }
        CWinAppl::SetKeyStateProc(nullptr);
        VexilSetBeepProc_(nullptr);
        PluginHostTest::TearDown();
    }
    // Stores preferences in the settings file through an application of its own.
    void StorePrefs(void (*change)(CPluginAppl::SGlobalPrefs&)) {
        CHostEvent writer;
        ASSERT_TRUE(MakeApp(writer));
        change(*app->GetGlobalPrefs());
        EXPECT_EQ(app->WriteGlobalPrefs(), 1);
        DeleteApp();
    }
};

// The first application start gives a new settings file the record with the defaults; longs
// without a default keep their values.
TEST_F(PluginAppl, ANewSettingsFileReceivesTheDefaults) {
    CPluginAppl::SGlobalPrefs& g = CPluginAppl::gGlobalprefs;
    g.value[0] = 5;
    g.value[6] = 9;
    g.value[3] = 7;
    g.value[18] = 0;
    CHostEvent event;
    ASSERT_TRUE(MakeApp(event));
    EXPECT_NE(GetFileAttributesA(SettingsPath().c_str()), INVALID_FILE_ATTRIBUTES);
    const CPluginAppl::SGlobalPrefs& p = *app->GetGlobalPrefs();
    EXPECT_EQ(p.value[0], 5);
    EXPECT_EQ(p.value[6], 9);
    EXPECT_EQ(p.value[3], 0);
    EXPECT_EQ(p.value[18], 1);
    EXPECT_EQ(p.value[31], 1);
    std::vector<char> stored;
    ASSERT_TRUE(ReadRecord(stored));
    ASSERT_EQ(stored.size(), sizeof(CPluginAppl::SGlobalPrefs));
    EXPECT_EQ(std::memcmp(stored.data(), &p, stored.size()), 0);
}

TEST_F(PluginAppl, AStoredRecordIsReadBack) {
    StorePrefs([](CPluginAppl::SGlobalPrefs& p) {
        p.value[0] = 1;
        p.value[29] = 0;
        p.value[31] = 0;
    });
    for (long& v : CPluginAppl::gGlobalprefs.value) v = 3;
    CHostEvent event;
    ASSERT_TRUE(MakeApp(event));
    const CPluginAppl::SGlobalPrefs& p = *app->GetGlobalPrefs();
    EXPECT_EQ(p.value[0], 1);
    EXPECT_EQ(p.value[29], 0);
    EXPECT_EQ(p.value[31], 0);
    EXPECT_EQ(p.value[5], 1);
}

// A record of another size is not read (the defaults are used) and not replaced.
TEST_F(PluginAppl, ARecordOfAnotherSizeIsLeftAlone) {
    CHostEvent event;
    ASSERT_TRUE(MakeApp(event));
    {
        CPrefsFile file(reinterpret_cast<const unsigned char*>("NUX3QXPref.nux"), CMemPool::Objects());
        ASSERT_EQ(file.Open(CFile::kReadWrite), 0u);
        std::vector<char> odd(100, 0x77);
        ASSERT_EQ(file.Write(odd.data(), 100, kGPrf, 1, nullptr, 1), 0u);
        file.Close();
    }
    DeleteApp();
    CPluginAppl::gGlobalprefs.value[18] = 0;
    CPluginAppl::gGlobalprefs.value[4] = 1;
    ASSERT_TRUE(MakeApp(event));
    EXPECT_EQ(app->GetGlobalPrefs()->value[18], 1);
    EXPECT_EQ(app->GetGlobalPrefs()->value[4], 0);
    std::vector<char> stored;
    ASSERT_TRUE(ReadRecord(stored));
    EXPECT_EQ(stored, std::vector<char>(100, 0x77));
}

// A settings file that is not a resource file gives the defaults and keeps every byte.
TEST_F(PluginAppl, ADamagedSettingsFileIsLeftAlone) {
    {
        std::ofstream f(SettingsPath(), std::ios::binary);
        f << std::string(700, 'X');
    }
    const std::vector<char> before = FileBytes(SettingsPath());
    CPluginAppl::gGlobalprefs.value[18] = 0;
    CHostEvent event;
    ASSERT_TRUE(MakeApp(event));
    EXPECT_EQ(app->GetGlobalPrefs()->value[18], 1);
    DeleteApp();
    EXPECT_EQ(FileBytes(SettingsPath()), before);
}

// The backdrop behind plug-in dialogs: never for 'NX21', by the family's own preference for
// 'NX01', 'NX05', 'NX04' and 'NX02' (its low byte), by long 3 for any other family, never without
// an interface; holding the space bar turns the answer round.
TEST_F(PluginAppl, BackdropByFamilyPreferenceAndSpaceBar) {
    struct Case {
        const char* family;
        unsigned char ui;
        int index;
        long value;
        bool space;
        bool shown;
    } cases[] = {
        {"NX21", 1, 31, 1, false, false},     {"NX21", 1, 3, 1, true, false},
        {"NX01", 1, 31, 1, false, true},      {"NX01", 1, 31, 1, true, false},
        {"NX01", 1, 31, 0, false, false},     {"NX01", 1, 31, 0, true, true},
        {"NX01", 1, 31, 0x100, false, false}, {"NX01", 0, 31, 1, false, false},
        {"NX01", 0, 31, 0, true, false},      {"NX01", 1, 3, 1, false, false},
        {"NX05", 1, 14, 1, false, true},      {"NX04", 1, 9, 1, false, true},
        {"NX02", 1, 36, 1, false, true},      {"NX02", 1, 36, 0, false, false},
        {"NXT1", 1, 3, 1, false, true},       {"NXT1", 1, 3, 0x100, false, true},
        {"NXT1", 1, 3, 0, false, false},      {"NXT1", 1, 31, 1, false, false},
        {"NXT1", 1, 3, 1, true, false},
    };
    for (const Case& c : cases) {
        CPluginAppl::SGlobalPrefs prefs = {};
        prefs.value[c.index] = c.value;
        CHostEvent event;
        event.family = Family(c.family);
        event.interfaceFlag = c.ui;
        EXPECT_EQ(CPluginAppl::ShowsBackdrop(event, prefs, c.space ? 1 : 0), c.shown ? 1 : 0)
            << c.family << " ui " << int(c.ui) << " long " << c.index << " = " << c.value << (c.space ? " space" : "");
    }
}

// The application shows its window by that rule at construction, from the stored preferences and
// the space bar's state. (Few rows: a shown window takes long to go away on this display.)
TEST_F(PluginAppl, TheApplicationShowsItsBackdropByTheRule) {
    struct Case {
        const char* family;
        bool space;
        bool shown;
    } cases[] = {{"NX01", false, true}, {"NX01", true, false}, {"NX21", false, false}};
    StorePrefs([](CPluginAppl::SGlobalPrefs& p) { p.value[31] = 1; });
    for (const Case& c : cases) {
        gKeys[' '] = c.space ? static_cast<SHORT>(0x8000) : 0;
        CHostEvent event;
        event.family = Family(c.family);
        event.interfaceFlag = 1;
        ASSERT_TRUE(MakeApp(event));
        EXPECT_EQ(IsWindowVisible(app->AppWindow()) != 0, c.shown) << c.family << (c.space ? " space" : "");
        DeleteApp();
    }
}

namespace {

struct Spy {
    CPluginAppl* app = nullptr;
    bool acted = false;
    unsigned char subscribe = 9, remove = 9, uicfSubscribe = 9, uicfRemove = 9, terminate = 9;
    short call = 9;
    unsigned char subscribedDuring = 9;
} gSpy;

long SpyReceiver(std::intptr_t, const CCFEntryParms* p, CCFEntryData*) {
    if (static_cast<unsigned long>(p->message) != CPluginAppl::kPluginRun || gSpy.acted) return 0;
    gSpy.acted = true;
    gSpy.subscribe = gSpy.app->SubscribeToRCF(101, Quiet, 50);
    gSpy.remove = gSpy.app->RemoveFromRCF(102);
    gSpy.call = gSpy.app->CallPlugin(kNXT1);
    gSpy.terminate = gSpy.app->TerminatePlugin(Family("NXZ9"));
    gSpy.subscribedDuring = gSpy.app->IsRCFSubscriber(101);
    return 1;
}

long UISpy(std::intptr_t, const CCFEntryParms*, CCFEntryData*) {
    gSpy.uicfSubscribe = gSpy.app->SubscribeToUICF(201, Quiet, 40);
    gSpy.uicfRemove = gSpy.app->RemoveFromUICF(200);
    return 0;
}

}  // namespace

// Subscriptions, removals and plug-in calls asked for while a broadcast runs wait in the queue and
// take effect at the next dispatch.
TEST_F(PluginAppl, ChangesDuringABroadcastWaitForTheNextDispatch) {
    NxT1Probe* probe = Probe();
    ASSERT_TRUE(probe);
    const long attempts = probe->createAttempts;
    CHostEvent event;
    event.type = CHostEvent::kContinue;
    ASSERT_TRUE(MakeApp(event));
    gSpy = Spy();
    gSpy.app = app;
    ASSERT_EQ(app->SubscribeToRCF(100, SpyReceiver, 20), 1);
    ASSERT_EQ(app->SubscribeToRCF(102, Quiet, 60), 1);
    ASSERT_EQ(app->SubscribeToUICF(200, UISpy, 30), 1);

    app->DispatchHostEvent();
    EXPECT_TRUE(gSpy.acted);
    EXPECT_EQ(gSpy.subscribe, 1);
    EXPECT_EQ(gSpy.remove, 1);
    EXPECT_EQ(gSpy.call, 0);
    EXPECT_EQ(gSpy.terminate, 0);
    EXPECT_EQ(gSpy.subscribedDuring, 0);
    EXPECT_EQ(app->IsRCFSubscriber(101), 0);
    EXPECT_EQ(app->IsRCFSubscriber(102), 1);
    EXPECT_EQ(app->GetPlugin(kNXT1), nullptr);
    EXPECT_EQ(probe->createAttempts, attempts);

    CAppl::CReceiverData data(app, reinterpret_cast<char*>(&event));
    app->SendUserInteraction(CPluginAppl::kSelection, data);
    EXPECT_EQ(gSpy.uicfSubscribe, 1);
    EXPECT_EQ(gSpy.uicfRemove, 1);
    EXPECT_EQ(app->IsUICFSubscriber(201), 0);
    EXPECT_EQ(app->IsUICFSubscriber(200), 1);

    event.runFlag = 0;
    app->EnableHost(0);
    app->DispatchHostEvent();
    EXPECT_EQ(app->IsRCFSubscriber(101), 1);
    EXPECT_EQ(app->IsRCFSubscriber(102), 0);
    EXPECT_EQ(app->IsUICFSubscriber(201), 1);
    EXPECT_EQ(app->IsUICFSubscriber(200), 0);
    EXPECT_NE(app->GetPlugin(kNXT1), nullptr);
    EXPECT_EQ(probe->createAttempts, attempts + 1);
    EXPECT_EQ(event.runFlag, 1);
    EXPECT_EQ(app->ReturnToHost(), 1);
}

namespace {

struct NavSeen {
    bool called = false;
    unsigned long inType = 0, outType = 0, maskType = 0;
    char* inBase = nullptr;
    unsigned long inRows = 0, inRowBytes = 0, inUnits = 0;
    long answer = 1;
    CAppl* application = nullptr;
    C2iVector location;
} gNav;

unsigned long TypeOf(const CConversionNavigator* n) { return n ? static_cast<unsigned long>(n->Imagetype()) : 0; }

long NavReceiver(std::intptr_t, const CCFEntryParms* p, CCFEntryData*) {
    if (static_cast<unsigned long>(p->message) != CPluginAppl::kPluginRun) return 0;
    const CAppl::CReceiverData* data = reinterpret_cast<const CAppl::CReceiverData*>(p->payload);
    const CHostEvent* e = reinterpret_cast<const CHostEvent*>(data->data);
    gNav.called = true;
    gNav.application = data->application;
    gNav.location = data->location;
    gNav.inType = TypeOf(e->inputImage);
    gNav.outType = TypeOf(e->outputImage);
    gNav.maskType = TypeOf(e->maskImage);
    if (e->inputImage) {
        gNav.inBase = e->inputImage->B_();
        gNav.inRows = e->inputImage->TotalY();
        gNav.inUnits = e->inputImage->TotalX();
        gNav.inRowBytes = e->inputImage->R_();
    }
    return gNav.answer;
}

}  // namespace

// One continue call: navigators over the host's buffers of the event's type (grey for a single
// plane), none for an empty area or absent data, all gone after the call; a continue nobody
// answers ends the run as a cancel. A run without a user interface does not ask where the
// pointer is: the call carries the application and the place (0, 0).
TEST_F(PluginAppl, RunNavigatesTheHostBuffersForOneCall) {
    const unsigned long rgb3 = CConversionNavigator::kRGB3, gry1 = CConversionNavigator::kGRY1;
    std::vector<unsigned char> in(40 * 130), out(40 * 130), mask(40 * 50);
    struct Case {
        const char* name;
        C2iVector outPlanes;
        CiRect outArea;
        bool maskData;
        long answer;
        unsigned long outType, maskType;
        short result;
    } cases[] = {
        {"RGB in, one plane out, mask", C2iVector(1, 1), CiRect(0, 0, 20, 30), true, 1, gry1, gry1, 0},
        {"empty output area", C2iVector(0, 2), CiRect(5, 5, 5, 30), true, 1, 0, gry1, 0},
        {"no mask data", C2iVector(0, 2), CiRect(0, 0, 20, 30), false, 1, rgb3, 0, 0},
        {"nobody answers", C2iVector(0, 2), CiRect(0, 0, 20, 30), false, 0, rgb3, 0, 1},
    };
    CHostEvent event;
    event.type = CHostEvent::kContinue;
    ASSERT_TRUE(MakeApp(event));
    ASSERT_EQ(app->SubscribeToRCF(300, NavReceiver, 20), 1);
    SetCursorPos(37, 41);
    for (const Case& c : cases) {
        event.result = 0;
        event.imageMode = CConversionNavigator::kRGB3;
        event.inputArea = CiRect(10, 10, 30, 40);
        event.inPlanes.Set(0, 2);
        event.inData = in.data();
        event.inRowBytes = 130;
        event.outputArea = c.outArea;
        event.outPlanes = c.outPlanes;
        event.outData = out.data();
        event.outRowBytes = 130;
        event.maskArea = CiRect(0, 0, 20, 30);
        event.maskData = c.maskData ? mask.data() : nullptr;
        event.maskRowBytes = 50;
        gNav = NavSeen();
        gNav.answer = c.answer;
        app->EnableHost(1);
        app->Run();
        EXPECT_TRUE(gNav.called) << c.name;
        EXPECT_EQ(gNav.application, app) << c.name;
        EXPECT_EQ(gNav.location.x, 0) << c.name;
        EXPECT_EQ(gNav.location.y, 0) << c.name;
        EXPECT_EQ(gNav.inType, rgb3) << c.name;
        EXPECT_EQ(gNav.inBase, reinterpret_cast<char*>(in.data())) << c.name;
        EXPECT_EQ(gNav.inRows, 20u) << c.name;
        EXPECT_EQ(gNav.inUnits, 30u) << c.name;
        EXPECT_EQ(gNav.inRowBytes, 130u) << c.name;
        EXPECT_EQ(gNav.outType, c.outType) << c.name;
        EXPECT_EQ(gNav.maskType, c.maskType) << c.name;
        EXPECT_EQ(event.result, c.result) << c.name;
        EXPECT_EQ(event.inputImage, nullptr) << c.name;
        EXPECT_EQ(event.outputImage, nullptr) << c.name;
        EXPECT_EQ(event.maskImage, nullptr) << c.name;
    }
}

// The application entry through the managers of two runs: a start makes the application and the
// plug-in and sends nothing more; a start that finds the last run unfinished finishes it first;
// a finish deletes everything, and a finish with nothing left does nothing.
TEST_F(PluginAppl, TheEntryFinishesARunTheHostLeftOpen) {
    NxT1Probe* probe = Probe();
    ASSERT_TRUE(probe);
    const long creates = probe->creates, destroys = probe->destroys, runs = probe->runs;
    FilterRecord rec{};
    rec.imageSize.h = rec.imageSize.v = 50;
    rec.planes = 1;
    rec.filterRect = Rect16{0, 0, 50, 50};
    auto start = [&](CPluginManager& m) {
        m.SetParent(kNXT1);
        m.SetEventType(CHostEvent::kStart);
        m.SetImageMode(CConversionNavigator::kGRY1);
        m.UpdateHostEvent32(&rec);
        m.CallCApplEntry();
    };
    short error = 0;
    CPluginManager first(&error);
    start(first);
    EXPECT_EQ(first.GetEventResult(), 0);
    ASSERT_NE(gPluginAppl, nullptr);
    EXPECT_EQ(probe->creates, creates + 1);
    EXPECT_EQ(probe->runs, runs);
    EXPECT_EQ(first.HostEvent().inputArea, CiRect(0, 0, 50, 50));

    CPluginManager second(&error);
    start(second);
    EXPECT_EQ(second.GetEventResult(), 0);
    EXPECT_EQ(probe->destroys, destroys + 1);
    EXPECT_EQ(probe->creates, creates + 2);
    EXPECT_EQ(gPluginAppl->HostEvent(), &second.HostEvent());

    second.SetEventType(CHostEvent::kFinish);
    second.CallCApplEntry();
    EXPECT_EQ(gPluginAppl, nullptr);
    EXPECT_EQ(probe->destroys, destroys + 2);

    CPluginManager late(&error);
    late.SetEventType(CHostEvent::kFinish);
    late.CallCApplEntry();
    EXPECT_EQ(gPluginAppl, nullptr);
    EXPECT_EQ(late.GetEventResult(), 0);
}

// Plug-in calls: a family already made beeps and is not made again; a family without a module,
// or whose module has no PluginEntry, is said in a box (the file looked for and where, or the
// module that would not load) and answers that the user was told, not a cancel.
TEST_F(PluginAppl, CallAndTerminatePlugins) {
    NxT1Probe* probe = Probe();
    ASSERT_TRUE(probe);
    const long attempts = probe->createAttempts, destroys = probe->destroys;
    CHostEvent event;
    ASSERT_TRUE(MakeApp(event));
    EXPECT_EQ(app->CallPlugin(kNXT1), 0);
    EXPECT_EQ(app->HostEventTarget(), kNXT1);
    EXPECT_EQ(app->CallPlugin(kNXT1), 0);
    EXPECT_EQ(gBeeps, 1);
    EXPECT_EQ(probe->createAttempts, attempts + 1);

    EXPECT_TRUE(ShownBoxes().empty());
    EXPECT_EQ(app->CallPlugin(Family("NXZZ")), +CPluginAppl::kModuleMissingTold);
    ASSERT_EQ(ShownBoxes().size(), 1u);
    EXPECT_EQ(ShownBoxes()[0].caption, "The filter's module was not found");
    EXPECT_EQ(ShownBoxes()[0].type, UINT(MB_OK | MB_ICONWARNING | MB_TASKMODAL));
    const std::string& missing = ShownBoxes()[0].text;
    EXPECT_EQ(missing.find("The framework looks for the module of this filter as a file named NUX3QX_*.8BF that "
                           "holds the marker \"NXZZ\", and found none in:\r\n"),
              0u)
        << missing;
    EXPECT_NE(missing.find("\r\n" + folder + "\\"), std::string::npos) << missing;
    EXPECT_EQ(missing.find("its name does not match"), std::string::npos) << missing;
    const std::string other = NewFolder("noentry");
    CopyInto(other, "nxh_noentry.dll", "NUX3QX_D.8bf");
    {
        Registered anchorThere(CopyInto(other, "nxh_res.dll", "anchor.dll"));
        EXPECT_EQ(app->CallPlugin(Family("NXS3")), +CPluginAppl::kModuleMissingTold);
    }
    ASSERT_EQ(ShownBoxes().size(), 2u);
    EXPECT_EQ(ShownBoxes()[1].text, other + "\\NUX3QX_D.8bf holds this filter, but it could not be loaded as a "
                                            "plug-in (system error 127).");
    RemoveFolder(other);
    EXPECT_EQ(event.result, 0);

    EXPECT_EQ(app->TerminatePlugin(kNXT1), 1);
    EXPECT_EQ(probe->destroys, destroys + 1);
    EXPECT_EQ(app->GetPlugin(kNXT1), nullptr);
    EXPECT_EQ(app->TerminatePlugin(kNXT1), 0);
}

// Preset file names and types come into their 40- and 8-byte buffers only when they fit with a
// NUL; a refused one leaves the last name in place.
TEST_F(PluginAppl, PresetNamesAndTypesAreBounded) {
    CHostEvent event;
    ASSERT_TRUE(MakeApp(event));
    EXPECT_STREQ(reinterpret_cast<char*>(app->GetPrefsFileName()), "NUX3QXPref.nux");
    EXPECT_STREQ(reinterpret_cast<char*>(app->GetNUX3FileCreator()), "NUX3");
    unsigned char* name = app->GetPresetFileName(100);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(reinterpret_cast<char*>(name), "Presets-abcdefghijklmnopqrstuvwxyz01234");
    EXPECT_EQ(app->GetPresetFileName(101), nullptr);
    EXPECT_EQ(app->GetPresetFileName(5555), nullptr);
    EXPECT_STREQ(CPluginAppl::gPresetfilename, "Presets-abcdefghijklmnopqrstuvwxyz01234");
    struct Case {
        long id;
        const char* expect;
    } types[] = {{100, "NX01"}, {101, "ABCDEFG"}, {102, nullptr}, {103, nullptr}};
    for (const Case& c : types) {
        unsigned char* type = app->GetPresetFileType(c.id);
        if (c.expect) {
            ASSERT_NE(type, nullptr) << c.id;
            EXPECT_STREQ(reinterpret_cast<char*>(type), c.expect) << c.id;
        } else {
            EXPECT_EQ(type, nullptr) << c.id;
        }
    }
    EXPECT_STREQ(CPluginAppl::gPresetFileType, "ABCDEFG");
}

namespace {

int gMoves = 0;
C2iVector gLastMove;
unsigned long gClock = 0;
unsigned long FakeClock() { return gClock; }
// The millisecond clock at a whole number of ticks.
void SetTicks(unsigned long ticks) { gClock = (ticks * 50 + 2) / 3; }

long MoveSpy(std::intptr_t, const CCFEntryParms* p, CCFEntryData*) {
    if (static_cast<unsigned long>(p->message) == CPluginAppl::kPointerMoved) {
        ++gMoves;
        gLastMove = reinterpret_cast<const CAppl::CReceiverData*>(p->payload)->location;
    }
    return 0;
}

int32 gProgress[2] = {0, 0};
void Progress(int32 done, int32 total) {
    gProgress[0] = done;
    gProgress[1] = total;
}
OSErr Advance() { return 0; }

}  // namespace

// The heartbeat reports a moved pointer to the user-interaction receivers at most once every
// three ticks and only with the button up; a suspend reports the pointer at (0, 0) and stops the
// reports until the resume.
TEST_F(PluginAppl, PointerMovesAreReportedEveryThreeTicksWithTheButtonUp) {
    CHostEvent event;
    ASSERT_TRUE(MakeApp(event));
    CTimer::SetClockProc(FakeClock);
    ASSERT_EQ(app->SubscribeToUICF(400, MoveSpy, 10), 1);
    gMoves = 0;
    struct Step {
        unsigned long ticks;
        int x, y;
        bool button;
        int moves;
    } steps[] = {{100, 10, 10, false, 1}, {102, 20, 20, false, 1}, {103, 20, 20, false, 2},
                 {110, 20, 20, false, 2}, {120, 30, 30, true, 2},  {121, 30, 30, false, 3}};
    for (const Step& s : steps) {
        SetTicks(s.ticks);
        SetCursorPos(s.x, s.y);
        gKeys[VK_LBUTTON] = s.button ? static_cast<SHORT>(0x8000) : 0;
        app->Heartbeat(0);
        EXPECT_EQ(gMoves, s.moves) << "at tick " << s.ticks;
    }
    EXPECT_EQ(gLastMove.x, 30);
    EXPECT_EQ(gLastMove.y, 30);

    CAppl::CReceiverData data(app, nullptr);
    app->Send(3, data);
    EXPECT_EQ(gMoves, 4);
    EXPECT_EQ(gLastMove.x, 0);
    EXPECT_EQ(gLastMove.y, 0);
    SetTicks(200);
    SetCursorPos(40, 40);
    app->Heartbeat(0);
    EXPECT_EQ(gMoves, 4);
    app->Send(4, data);
    SetTicks(300);
    app->Heartbeat(0);
    EXPECT_EQ(gMoves, 5);
    EXPECT_EQ(gLastMove.x, 40);
    CTimer::SetClockProc(nullptr);
}

// Progress goes to the host's procedure through the kept record; the advance-state question is
// answered from the output area and the record's procedure without calling it.
TEST_F(PluginAppl, HostProceduresThroughTheKeptRecord) {
    CHostEvent event;
    ASSERT_TRUE(MakeApp(event));
    FilterRecord rec{};
    app->CallProgressProc(1, 2);  // no record: nothing to call
    event.hostRecord = &rec;
    rec.progressProc = Progress;
    app->CallProgressProc(3, 9);
    EXPECT_EQ(gProgress[0], 3);
    EXPECT_EQ(gProgress[1], 9);
    struct Case {
        bool record;
        CiRect out;
        AdvanceStateProc advance;
        unsigned char expect;
    } cases[] = {{true, CiRect(0, 0, 10, 10), Advance, 1},
                 {true, CiRect(0, 0, 0, 10), Advance, 0},
                 {true, CiRect(0, 0, 10, 10), nullptr, 0},
                 {false, CiRect(0, 0, 10, 10), Advance, 0}};
    for (const Case& c : cases) {
        event.hostRecord = c.record ? &rec : nullptr;
        event.outputArea = c.out;
        rec.advanceState = c.advance;
        EXPECT_EQ(app->CallAdvanceStateProc(), c.expect);
    }
}

namespace {

struct LoopSeen {
    CPluginAppl* app = nullptr;
    int runs = 0;
    int pulses = 0;
} gLoop;

// A plug-in that opens its "dialog" (the message loop) at each continue it is sent.
long LoopingPlugin(std::intptr_t, const CCFEntryParms* p, CCFEntryData*) {
    if (static_cast<unsigned long>(p->message) != CPluginAppl::kPluginRun) return 0;
    ++gLoop.runs;
    gLoop.pulses = 0;
    gLoop.app->EnableOSProcessing(1);
    return 1;
}

// Its "dialog" ends after three heartbeats: the first time letting the event come again within
// the same call, the second time returning to the host.
long LoopingHeartbeat(std::intptr_t, const CCFEntryParms*, CCFEntryData*) {
    if (++gLoop.pulses == 3) gLoop.app->Stop(gLoop.runs >= 2 ? 1 : 0);
    return 0;
}

}  // namespace

TEST_F(PluginAppl, TheMessageLoopRunsUntilThePluginStopsIt) {
    CHostEvent event;
    event.type = CHostEvent::kContinue;
    ASSERT_TRUE(MakeApp(event));
    gLoop = LoopSeen();
    gLoop.app = app;
    ASSERT_EQ(app->SubscribeToRCF(500, LoopingPlugin, 20), 1);
    ASSERT_EQ(app->SubscribeToHCF(501, LoopingHeartbeat), 1);
    app->Run();
    EXPECT_EQ(gLoop.runs, 2);
    EXPECT_EQ(event.runFlag, 0);
    EXPECT_EQ(app->ReturnToHost(), 1);
    EXPECT_EQ(event.result, 0);
}

// The application registers the menu and popup window classes and the bitmaps' shared context
// while it lives, and takes them away when it ends.
TEST_F(PluginAppl, TheApplicationStartsAndStopsTheDialogClasses) {
    const char* classes[] = {"CMenu", "CPopupObject", "CMaskPopupObject"};
    CHostEvent event;
    ASSERT_TRUE(MakeApp(event));
    WNDCLASSA wc;
    for (const char* name : classes) {
        EXPECT_TRUE(FindClass(name, wc)) << name;
        EXPECT_TRUE(wc.style & CS_SAVEBITS) << name;
        EXPECT_TRUE(wc.style & CS_OWNDC) << name;
        EXPECT_EQ(nullptr, wc.hbrBackground) << name;
    }
    EXPECT_NE(nullptr, CBitmap::SharedContext());
    DeleteApp();
    for (const char* name : classes) EXPECT_FALSE(FindClass(name, wc)) << name;
    EXPECT_EQ(nullptr, CBitmap::SharedContext());
}

// A host's call without a dialog (its record handed, no interface asked for) makes no window
// class and no device context while nothing asks for a window; a window asked for later brings
// the application window's and the canvases' classes with it, and all goes with the application.
TEST_F(PluginAppl, AHostCallThatShowsNothingTouchesNoWindowingUntilAWindowIsMade) {
    const char* dialogClasses[] = {"CMenu", "CPopupObject", "CMaskPopupObject"};
    const char* windowClasses[] = {"CWinAppl", "NUX 3"};
    FilterRecord record{};
    CHostEvent event;
    event.hostRecord = &record;
    ASSERT_TRUE(MakeApp(event));
    WNDCLASSA wc;
    for (const char* name : dialogClasses) EXPECT_FALSE(FindClass(name, wc)) << name;
    for (const char* name : windowClasses) EXPECT_FALSE(FindClass(name, wc)) << name;
    EXPECT_EQ(nullptr, CBitmap::SharedContext());
    EXPECT_EQ(nullptr, app->AppWindow());

    HWND w = app->OpenAppWindow();
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(w, app->AppWindow());
    for (const char* name : windowClasses) EXPECT_TRUE(FindClass(name, wc)) << name;
    EXPECT_EQ(app->OpenAppWindow(), w);  // made once
    DeleteApp();
    EXPECT_FALSE(IsWindow(w));
    for (const char* name : windowClasses) EXPECT_FALSE(FindClass(name, wc)) << name;

    // An application for any other call starts every class again.
    CHostEvent shown;
    ASSERT_TRUE(MakeApp(shown));
    for (const char* name : dialogClasses) EXPECT_TRUE(FindClass(name, wc)) << name;
    for (const char* name : windowClasses) EXPECT_TRUE(FindClass(name, wc)) << name;
    EXPECT_NE(nullptr, CBitmap::SharedContext());
}
