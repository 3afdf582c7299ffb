// Binding the profile library from the programs folder, its stand-ins, starting it with the first
// record that needs it, stopping it with the last record, and the thread bracket.
#include "cms_fixture.h"

#include <functional>
#include <thread>

#include "controls/config.h"
#include "controls/loadstr.h"
#include "qheap.h"

namespace {

// Lower-case hex with no prefix, so handles can be compared as text with log arguments.
std::string Hex(uintptr_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return text;
}

// Keeps only the entry names, in log order.
std::vector<std::string> Entries(const std::vector<LogLine>& log)
{
    std::vector<std::string> names;
    for (const LogLine& line : log) names.push_back(line.entry);
    return names;
}

}  // namespace

class CmsBridge : public CmsTest {
protected:
    // Asks, by full path, whether this sandbox's copy of Sprof32.dll is mapped in the process.
    bool DoubleLoaded() const { return GetModuleHandleA((lib_ + "Sprof32.dll").c_str()) != nullptr; }
};

TEST_F(CmsBridge, WithoutTheLibraryEveryEntryIsAStandInThatFails)
{
    EXPECT_EQ(CmsLoadLibrary(), 0);
    EXPECT_EQ(CmsLibraryModule(), nullptr);
    const CmsEntryTable* e = CmsEntries();
    SpCms cms = 0x55;
    SpProfile profile = 0;
    SpXform xform = 0;
    int32_t word = 0;
    CmsPixelLayout layout = {};
    struct Case { const char* name; std::function<SpStatus()> call; SpStatus want; } cases[] = {
        {"SpTerminate", [&] { return e->SpTerminate(&cms); }, 0},
        {"SpEvaluate", [&] { return e->SpEvaluate(1, &layout, &layout, nullptr, nullptr); }, 501},
        {"SpXformGet", [&] { return e->SpXformGet(1, 1, 1, &xform); }, 501},
        {"SpProfileLoadProfile", [&] { return e->SpProfileLoadProfile(1, "x", nullptr, &profile); }, 501},
        {"SpCombineXforms", [&] { return e->SpCombineXforms(2, &xform, &xform, &word, nullptr, nullptr); }, 501},
        {"SpXformCreateFromData", [&] { return e->SpXformCreateFromData(4, "data", &xform); }, 501},
        {"SpInitialize", [&] { cms = 0x55; return e->SpInitialize(&cms, nullptr, nullptr); }, 523},
        {"SpInitializeEx", [&] { cms = 0x55; return e->SpInitializeEx(&cms, nullptr, nullptr, nullptr); }, 523},
        {"SpProfileFree", [&] { return e->SpProfileFree(&profile); }, 0},
        {"SpInitThread", [&] { return e->SpInitThread(1, nullptr, nullptr); }, 0},
        {"SpTermThread", [&] { return e->SpTermThread(1); }, 0},
        {"SpTagFree", [&] { return e->SpTagFree(nullptr); }, 0},
        {"SpTagGetById", [&] { return e->SpTagGetById(1, 2, nullptr); }, 0},
        {"SpProfileGetHeader", [&] { return e->SpProfileGetHeader(1, nullptr); }, 0},
        {"SpProfileSaveProfile", [&] { return e->SpProfileSaveProfile(1, nullptr, nullptr); }, 0},
        {"SpGetErrorText", [&] { return e->SpGetErrorText(501, nullptr, 0); }, 0},
        {"SpXformFree", [&] { return e->SpXformFree(&xform); }, 0},
        {"SpGetInfo", [&] { return e->SpGetInfo(nullptr, nullptr); }, 0},
        {"SpProfileSetHeader", [&] { return e->SpProfileSetHeader(1, nullptr); }, 0},
        {"SpTagSet", [&] { return e->SpTagSet(1, nullptr); }, 0},
        {"SpProfileSaveToDiskEx", [&] { return e->SpProfileSaveToDiskEx(1, "x", nullptr, nullptr); }, 0},
        {"SpProfileCreate", [&] { return e->SpProfileCreate(1, &profile); }, 0},
        {"SpXformSetData", [&] { return e->SpXformSetData(1, nullptr, nullptr, nullptr, nullptr); }, 0},
        {"SpXformGenerateDisplay", [&] { return e->SpXformGenerateDisplay(1, nullptr, nullptr, nullptr, &xform); }, 0},
        {"SpProfileSaveToDisk", [&] { return e->SpProfileSaveToDisk(1, "x", nullptr); }, 0},
        {"SpXformSet", [&] { return e->SpXformSet(1, nullptr, nullptr, nullptr, nullptr); }, 0},
        {"SpXformGetDesc", [&] { return e->SpXformGetDesc(1, nullptr); }, 0},
    };
    // Compilation fails if an entry point is added or removed without its case.
    static_assert(sizeof cases / sizeof cases[0] == CMS_SPROF_ENTRY_COUNT, "one case per entry point");
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), c.want) << c.name;
        // The 12-character prefix matches both SpInitialize and SpInitializeEx.
        if (std::string(c.name).compare(0, 12, "SpInitialize") == 0) {
            EXPECT_EQ(cms, 0u) << c.name;
        }
    }
    EXPECT_EQ(xform, 0u);
    EXPECT_EQ(profile, 0u);
}

TEST_F(CmsBridge, WithoutTheLibraryTheStartFailsOnceAndWaitsForTheNextFirstRecord)
{
    // The system profile is what makes a record try to start the library; the test without one
    // binds nothing.
    WriteSystemProfile(PlainSystemProfile());
    CmsSettings* a = CmsSettingsCreate();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(CmsProfilePresent(), 1);
    // The start was tried, found no library and is marked failed.
    EXPECT_EQ(CmsStartFailed(), 1);
    EXPECT_EQ(CmsHandle(), 0u);
    EXPECT_EQ(CmsAvailable(), 0);

    // The library arriving now changes nothing: no start is tried while records live.
    InstallDouble();
    CmsSettings* b = CmsSettingsCreate();
    EXPECT_EQ(CmsAvailable(), 0);
    // While records live, CmsEnsureStarted returns 0 without loading anything, and the double's
    // log stays empty.
    EXPECT_EQ(CmsEnsureStarted(), 0);
    EXPECT_FALSE(DoubleLoaded());
    EXPECT_TRUE(Log().empty());
    CmsSettingsDestroy(a);
    CmsSettingsDestroy(b);

    // The next first record binds it.
    CmsSettings* c = CmsSettingsCreate();
    EXPECT_EQ(CmsStartFailed(), 0);
    EXPECT_EQ(CmsAvailable(), 1);
    EXPECT_TRUE(DoubleLoaded());
    // Exactly one initialise call reaches the double.
    EXPECT_EQ(LogOf("SpInitializeEx").size(), 1u);
    CmsSettingsDestroy(c);
}

TEST_F(CmsBridge, TheDoubleStartsWithTheFirstRecordStopsWithTheLastAndBindsAgain)
{
    WriteSystemProfile(PlainSystemProfile());
    InstallDouble();
    EXPECT_FALSE(DoubleLoaded());   // nothing is bound before a record needs it

    CmsSettings* a = CmsSettingsCreate();
    CmsSettings* b = CmsSettingsCreate();
    // Both records share the handle from a single start.
    const SpCms first = CmsHandle();
    ASSERT_NE(first, 0u);
    EXPECT_EQ(CmsAvailable(), 1);
    std::vector<LogLine> log = Log();
    ASSERT_EQ(Entries(log), std::vector<std::string>{"SpInitializeEx"});
    // The start passes size 8, the instance LoadTextInstance returns and two zero arguments, from
    // the creating thread.
    EXPECT_EQ(log[0].Arg("size"), "8");
    EXPECT_EQ(log[0].Arg("instance"), Hex(reinterpret_cast<uintptr_t>(LoadTextInstance())));
    EXPECT_EQ(log[0].Arg("a"), "0");
    EXPECT_EQ(log[0].Arg("b"), "0");
    EXPECT_EQ(log[0].thread, GetCurrentThreadId());

    CmsSettingsDestroy(a);
    // Destroying a record while another lives does not stop the library.
    EXPECT_TRUE(LogOf("SpTerminate").empty());
    CmsSettingsDestroy(b);
    log = LogOf("SpTerminate");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].Arg("cms"), Hex(first));
    EXPECT_EQ(CmsHandle(), 0u);
    EXPECT_EQ(CmsLibraryModule(), nullptr);
    EXPECT_FALSE(DoubleLoaded());
    EXPECT_EQ(CmsEntries()->SpEvaluate(0, nullptr, nullptr, nullptr, nullptr), SP_STATUS_STUB_FAILED);

    // A new first record loads and starts afresh, logged after the earlier pair.
    CmsSettings* c = CmsSettingsCreate();
    EXPECT_NE(CmsHandle(), 0u);
    EXPECT_TRUE(DoubleLoaded());
    EXPECT_EQ(Entries(Log()), (std::vector<std::string>{"SpInitializeEx", "SpTerminate", "SpInitializeEx"}));
    CmsSettingsDestroy(c);
    EXPECT_EQ(LogOf("SpTerminate").size(), 2u);
}

TEST_F(CmsBridge, WithoutASystemProfileNothingIsBound)
{
    InstallDouble();
    CmsSettings* a = CmsSettingsCreate();
    // SetUp names no system profile in the ini, so no load or start is attempted.
    EXPECT_EQ(CmsProfilePresent(), 0);
    EXPECT_EQ(CmsAvailable(), 0);
    EXPECT_EQ(CmsHandle(), 0u);
    EXPECT_FALSE(DoubleLoaded());
    CmsSettingsDestroy(a);
    EXPECT_TRUE(Log().empty());
}

TEST_F(CmsBridge, ARefusedStartIsNotRetriedAndTheLibraryIsLetGoWithTheLastRecord)
{
    WriteSystemProfile(PlainSystemProfile());
    InstallDouble();
    // The double rejects the initialise call, which the bridge takes as a failed start.
    Refuse("SpInitializeEx");
    for (int round = 1; round <= 2; ++round) {
        CmsSettings* a = CmsSettingsCreate();
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(CmsStartFailed(), 1);
        EXPECT_EQ(CmsAvailable(), 0);
        EXPECT_EQ(CmsEnsureStarted(), 0);
        // One attempt per round: there is no retry while a record lives, yet the next first record
        // tries again.
        EXPECT_EQ(LogOf("SpInitializeEx").size(), size_t(round)) << round;
        CmsSettingsDestroy(a);
        // A refused start is never paired with SpTerminate.
        EXPECT_TRUE(LogOf("SpTerminate").empty());
        // No reference to the library is left behind.
        EXPECT_FALSE(DoubleLoaded()) << round;
    }
}

TEST_F(CmsBridge, ALibraryInAFolderWithoutDriveOrServerIsNotLoaded)
{
    InstallDouble();
    char current[MAX_PATH];
    GetCurrentDirectoryA(sizeof current, current);
    // Relative names below resolve against root_.
    ASSERT_TRUE(SetCurrentDirectoryA(root_.c_str()));
    // The configuration folder itself is given relative to the current folder, so the programs
    // folder read from its ini stays relative too.
    HKEY k;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_.c_str(), 0, KEY_WRITE, &k), ERROR_SUCCESS);
    RegSetValueExA(k, QCONFIG_VALUE, 0, REG_SZ, reinterpret_cast<const BYTE*>("cfg"), 4);
    RegCloseKey(k);
    // Drops the drive letter, leaving a path rooted on the current drive with no drive named.
    const std::string rooted = lib_.substr(2);   // "\qcms\<pid>\lib\"
    // Only the full drive path loads. A bare relative folder, a rooted path without a drive and a
    // drive-relative path are all refused.
    struct Case { std::string folder; int loads; } cases[] = {
        {"lib", 0}, {rooted, 0}, {"C:lib", 0}, {lib_, 1},
    };
    for (const Case& c : cases) {
        SetIni("Config", "ProgramsDir", c.folder.c_str());
        ConfigClose();
        char folder[MAX_PATH];
        ConfigGetProgramsDir(folder, sizeof folder);
        EXPECT_EQ(CmsLoadLibrary(), c.loads) << c.folder << " read as " << folder;
        EXPECT_EQ(CmsLibraryModule() != nullptr, c.loads == 1) << c.folder;
        // Also checked by bare name, so no Sprof32.dll may be mapped from anywhere.
        EXPECT_EQ(GetModuleHandleA("Sprof32.dll") != nullptr, c.loads == 1) << c.folder;
        // Clears bridge state before the next case.
        CmsResetGlobals();
    }
    SetCurrentDirectoryA(current);
}

TEST_F(CmsBridge, AnEntryTheLibraryLacksKeepsItsStandIn)
{
    InstallDouble("sprof_partial");
    ASSERT_EQ(CmsLoadLibrary(), 1);
    const CmsEntryTable* e = CmsEntries();
    EXPECT_EQ(e->SpEvaluate(0, nullptr, nullptr, nullptr, nullptr), SP_STATUS_STUB_FAILED);
    EXPECT_EQ(e->SpXformGetDesc(0, nullptr), 0);
    EXPECT_EQ(e->SpGetInfo(nullptr, nullptr), 0);
    EXPECT_EQ(Entries(Log()), std::vector<std::string>{"SpGetInfo"});
}

TEST_F(CmsBridge, OtherThreadsBracketTheirWorkAndTheStartingThreadDoesNot)
{
    WriteSystemProfile(PlainSystemProfile());
    InstallDouble();
    CmsSettings* a = CmsSettingsCreate();
    ASSERT_NE(CmsHandle(), 0u);
    const std::string cms = Hex(CmsHandle());
    auto work = [] {
        // The scope brackets the work for whichever thread it runs on.
        CmsThreadScope scope;
        CmsEntries()->SpGetInfo(nullptr, nullptr);
    };
    ClearLog();
    // On the starting thread the scope adds no SpInitThread or SpTermThread.
    work();
    EXPECT_EQ(Entries(Log()), std::vector<std::string>{"SpGetInfo"});

    struct Case { const char* refuse; std::vector<std::string> calls; } cases[] = {
        {"", {"SpInitThread", "SpGetInfo", "SpTermThread"}},
        {"SpInitThread", {"SpInitThread", "SpGetInfo"}},   // a refused bracket is not closed
    };
    for (const Case& c : cases) {
        Refuse(c.refuse);
        ClearLog();
        DWORD worker = 0;
        // A new thread differs from the starting one, so the scope brackets its call.
        std::thread t([&] {
            worker = GetCurrentThreadId();
            work();
        });
        t.join();
        const std::vector<LogLine> log = Log();
        EXPECT_EQ(Entries(log), c.calls) << c.refuse;
        for (const LogLine& line : log) {
            // Every logged call, bracket included, runs on the worker. The bracket passes the
            // handle from the start.
            EXPECT_EQ(line.thread, worker) << line.entry;
            if (line.entry == "SpInitThread") {
                EXPECT_EQ(line.Arg("cms"), cms);
                EXPECT_EQ(line.Arg("a"), "0");
                EXPECT_EQ(line.Arg("b"), "0");
            }
            if (line.entry == "SpTermThread") {
                EXPECT_EQ(line.Arg("cms"), cms);
            }
        }
    }
    CmsSettingsDestroy(a);
}

TEST_F(CmsBridge, AFirstRecordThatCannotBeMadeLeavesNothingStarted)
{
    WriteSystemProfile(PlainSystemProfile());
    InstallDouble();
    // While QHeapFailAfter(0, 0) is in force, creating the record returns null.
    QHeapFailAfter(0, 0);
    CmsSettings* a = CmsSettingsCreate();
    QHeapFailAfter(-1, 0);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(CmsSettingsCount(), 0);
    // The start was made and then undone with SpTerminate, leaving no record, no handle and no
    // loaded library.
    EXPECT_EQ(Entries(Log()), (std::vector<std::string>{"SpInitializeEx", "SpTerminate"}));
    EXPECT_EQ(CmsHandle(), 0u);
    EXPECT_FALSE(DoubleLoaded());
}

TEST_F(CmsBridge, LaterStepsRunAtTheStartUpAndAroundTheLibrarysStop)
{
    WriteSystemProfile(PlainSystemProfile());
    InstallDouble();
    // Static so the captureless lambdas can reach it, and cleared because it outlives the test.
    static std::vector<std::pair<std::string, bool>> calls;
    calls.clear();
    CmsLifecycleHooks hooks;
    hooks.forget = [] { calls.push_back({"forget", CmsHandle() != 0}); };
    hooks.freeTransforms = [] { calls.push_back({"transforms", CmsHandle() != 0}); };
    hooks.freeHexachrome = [] { calls.push_back({"hexachrome", CmsHandle() != 0}); };
    hooks.freeTables = [] { calls.push_back({"tables", CmsHandle() != 0}); };
    hooks.deletePalettes = [] { calls.push_back({"palettes", CmsHandle() != 0}); };
    // TearDown sets the hooks back to null, since this struct ends with the test.
    CmsSetLifecycleHooks(&hooks);
    CmsSettings* a = CmsSettingsCreate();
    CmsSettings* b = CmsSettingsCreate();
    CmsSettingsDestroy(a);
    // Destroying a while b lives runs no hook, so the one call seen so far came earlier.
    EXPECT_EQ(calls.size(), 1u);
    CmsSettingsDestroy(b);
    // forget ran while no handle existed. The last destroy frees transforms and hexachrome while
    // the handle is live, then tables and palettes once it is cleared.
    const std::vector<std::pair<std::string, bool>> want = {
        {"forget", false}, {"transforms", true}, {"hexachrome", true}, {"tables", false}, {"palettes", false}};
    EXPECT_EQ(calls, want);
}
