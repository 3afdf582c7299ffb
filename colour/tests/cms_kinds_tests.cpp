// Transform kinds: the profiles each kind chains with their intents and roles, the embedded
// profiles copied for it, and the on-demand rule (built once, a failure not retried until the
// next start-up).
#include "cms_fixture.h"

#include "clrcms_kinds.h"
#include "controls/loadstr.h"
#include "sp71_builder.h"

#include <cstdio>
#include <set>
#include <sstream>

namespace {

// Returns the text after the last backslash; with no backslash, find_last_of gives npos and npos +
// 1 wraps to 0, so the whole string comes back (e.g. "C:\\x\\ThMon.CC" gives "ThMon.CC", "Lab.CC"
// stays "Lab.CC").
std::string Base(const std::string& path)
{
    return path.substr(path.find_last_of('\\') + 1);
}

// Empty parts are dropped, so "" splits to no parts (the expected chain of a kind that never
// builds) and "a||b" to two.
std::vector<std::string> Split(const std::string& text, char by)
{
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, by))
        if (!part.empty()) parts.push_back(part);
    return parts;
}

const char* const kEmbedded[] = {"Monitor.CC", "Scanner.CC", "PrnRGB.CC", "PrnCMYK.CC"};

// Every device profile in the system profile, every file a profile the double loads.
std::vector<uint8_t> FullProfile(int32_t printerType)
{
    // Only the printer type varies, and every chunk holds an identity double profile, so whether a
    // chain builds depends only on the kind and the printer type.
    Comh h;
    h.printerType = printerType;
    return Sp71Builder()
        .Header(h)
        .Chunk("mICC", DoubleProfile("identity"))
        .Chunk("sICC", DoubleProfile("identity"))
        .Chunk("3ICC", DoubleProfile("identity"))
        .Chunk("4ICC", DoubleProfile("identity"))
        .Build();
}

}  // namespace

// Each test here sets up the double, the working space, L*a*b* and four distinct intents before it
// creates any settings record.
class CmsKinds : public CmsTest {
protected:
    void SetUp() override
    {
        CmsTest::SetUp();
        InstallDouble();
        WriteColourFile("ThMon.CC", "identity");
        WriteColourFile("Lab.CC", "identity");
        // Four intents that tell each other apart in the log.
        SetIni("Color Calibration", "MonRenderMode", "11");
        SetIni("Color Calibration", "ScnRenderMode", "12");
        SetIni("Color Calibration", "PrnPhotoRenderMode", "13");
        SetIni("Color Calibration", "PrnIllustRenderMode", "14");
    }

    void RemoveCopies()
    {
        // Clearing the copies lets Copies report only what the next build wrote.
        for (const char* name : kEmbedded) DeleteFileA((colour_ + name).c_str());
    }

    // "file intent role" of each profile the log shows loaded and turned into a transform.
    std::vector<std::string> Chain() const
    {
        // Each SpXformGet is paired with the most recent SpProfileLoadProfile, which assumes the
        // double logs a load before the transform made from it; a step reads e.g. "ThMon.CC 11 1".
        std::vector<std::string> steps;
        std::string file;
        for (const LogLine& line : Log()) {
            if (line.entry == "SpProfileLoadProfile") file = Base(line.Arg("path"));
            if (line.entry == "SpXformGet") steps.push_back(file + " " + line.Arg("intent") + " " + line.Arg("role"));
        }
        return steps;
    }

    std::set<std::string> Copies() const
    {
        std::set<std::string> found;
        for (const char* name : kEmbedded)
            if (Exists(colour_ + name)) found.insert(name);
        return found;
    }
};

// Intents: MON 11, SCN 12, PHOTO 13, ILLU 14. Roles: 1 first, 4 middle, 2 last, 3 the printer of
// a gamut test.
TEST_F(CmsKinds, EachKindChainsItsProfilesWithTheirIntentsAndRoles)
{
    // An empty chain means the kind never builds (25, 44, 45); kinds 16 and 43 take the CMYK
    // printer with printer type 0 and the RGB printer with 1 or 7, in role 3.
    struct Case { int kind; int32_t printerType; const char* chain; } cases[] = {
        {0, 0, "Scanner.CC 12 1|ThMon.CC 11 2"},
        {1, 0, "ThMon.CC 11 1|Monitor.CC 11 2"},
        {2, 0, "ThMon.CC 14 1|PrnRGB.CC 14 2"},
        {3, 0, "ThMon.CC 14 1|PrnCMYK.CC 14 2"},
        {4, 0, "ThMon.CC 11 1|PrnRGB.CC 14 4|Monitor.CC 11 2"},
        {5, 0, "ThMon.CC 11 1|PrnCMYK.CC 14 4|Monitor.CC 11 2"},
        {6, 0, "PrnRGB.CC 14 1|ThMon.CC 11 2"},
        {7, 0, "PrnCMYK.CC 14 1|ThMon.CC 11 2"},
        {8, 0, "PrnCMYK.CC 14 1|Monitor.CC 11 2"},
        {9, 0, "ThMon.CC 13 1|PrnRGB.CC 13 2"},
        {10, 0, "ThMon.CC 13 1|PrnCMYK.CC 13 2"},
        {11, 0, "ThMon.CC 11 1|PrnRGB.CC 13 4|Monitor.CC 11 2"},
        {12, 0, "ThMon.CC 11 1|PrnCMYK.CC 13 4|Monitor.CC 11 2"},
        {13, 0, "PrnRGB.CC 13 1|ThMon.CC 11 2"},
        {14, 0, "PrnCMYK.CC 13 1|ThMon.CC 11 2"},
        {15, 0, "PrnCMYK.CC 13 1|Monitor.CC 11 2"},
        {16, 0, "ThMon.CC 13 1|PrnCMYK.CC 13 3"},
        {16, 1, "ThMon.CC 13 1|PrnRGB.CC 13 3"},
        {17, 0, "ThMon.CC 11 1|PrnRGB.CC 13 4|ThMon.CC 11 2"},
        {18, 0, "ThMon.CC 11 1|PrnCMYK.CC 13 4|ThMon.CC 11 2"},
        {19, 0, "ThMon.CC 11 1|PrnRGB.CC 13 4|ThMon.CC 11 2"},
        {20, 0, "ThMon.CC 11 1|PrnCMYK.CC 13 4|ThMon.CC 11 2"},
        {21, 0, "PrnRGB.CC 14 1|Monitor.CC 11 2"},
        {22, 0, "PrnRGB.CC 13 1|Monitor.CC 11 2"},
        {23, 0, "Lab.CC 11 1|ThMon.CC 11 2"},
        {24, 0, "ThMon.CC 11 1|Lab.CC 11 2"},
        {25, 0, ""},
        {26, 0, "Lab.CC 11 1|Monitor.CC 11 2"},
        {27, 0, "Lab.CC 14 1|PrnRGB.CC 14 2"},
        {28, 0, "Lab.CC 14 1|PrnCMYK.CC 14 2"},
        {29, 0, "Lab.CC 11 1|PrnRGB.CC 14 4|Monitor.CC 11 2"},
        {30, 0, "Lab.CC 11 1|PrnCMYK.CC 14 4|Monitor.CC 11 2"},
        {31, 0, "PrnRGB.CC 14 1|Lab.CC 11 2"},
        {32, 0, "PrnCMYK.CC 14 1|Lab.CC 11 2"},
        {33, 0, "Lab.CC 13 1|PrnRGB.CC 13 2"},
        {34, 0, "Lab.CC 13 1|PrnCMYK.CC 13 2"},
        {35, 0, "Lab.CC 11 1|PrnRGB.CC 13 4|Monitor.CC 11 2"},
        {36, 0, "Lab.CC 11 1|PrnCMYK.CC 13 4|Monitor.CC 11 2"},
        {37, 0, "PrnRGB.CC 13 1|Lab.CC 11 2"},
        {38, 0, "PrnCMYK.CC 13 1|Lab.CC 11 2"},
        {39, 0, "Lab.CC 11 1|PrnRGB.CC 13 4|Lab.CC 11 2"},
        {40, 0, "Lab.CC 11 1|PrnRGB.CC 13 4|Lab.CC 11 2"},
        {41, 0, "Lab.CC 11 1|PrnCMYK.CC 13 4|Lab.CC 11 2"},
        {42, 0, "Lab.CC 11 1|PrnCMYK.CC 13 4|Lab.CC 11 2"},
        {43, 0, "Lab.CC 13 1|PrnCMYK.CC 0 3"},
        {43, 7, "Lab.CC 13 1|PrnRGB.CC 0 3"},
        {44, 0, ""},
        {45, 0, ""},
    };
    // Every kind must appear at least once, which the check against CMS_KIND_COUNT at the end
    // proves.
    std::set<int> seen;
    for (const Case& c : cases) {
        seen.insert(c.kind);
        const std::string what = "kind " + std::to_string(c.kind) + " printer type " + std::to_string(c.printerType);
        // Each case writes its profile and creates a new record, and destroys it at the end, so no
        // case sees another's built or failed kinds.
        WriteSystemProfile(FullProfile(c.printerType));
        CmsSettings* s = CmsSettingsCreate();
        // Copies and log are cleared after the record is created, so only CmsEnsureKind's own work
        // is checked.
        RemoveCopies();
        ClearLog();
        const std::vector<std::string> want = Split(c.chain, '|');
        EXPECT_EQ(CmsEnsureKind(c.kind), want.empty() ? 0 : 1) << what;
        EXPECT_EQ(Chain(), want) << what;
        // The embedded profiles the chain names were copied out, and no other.
        std::set<std::string> copies;
        // The first word of each step is the file; kind 4 expects PrnRGB.CC and Monitor.CC copied.
        for (const std::string& step : want) {
            const std::string file = step.substr(0, step.find(' '));
            if (file != "ThMon.CC" && file != "Lab.CC") copies.insert(file);
        }
        EXPECT_EQ(Copies(), copies) << what;
        if (want.empty()) {
            EXPECT_EQ(CmsKindFailed(c.kind), 1) << what;
            EXPECT_EQ(CmsKindTransform(c.kind), 0u) << what;
            EXPECT_EQ(CmsKindChunkStringId(c.kind), 0) << what;
        } else {
            EXPECT_EQ(CmsKindLoaded(c.kind), 1) << what;
            EXPECT_NE(CmsKindTransform(c.kind), 0u) << what;
            // Each added profile combined with the chain, both parts freed.
            EXPECT_EQ(LogOf("SpCombineXforms").size(), want.size() - 1) << what;
            EXPECT_EQ(LogOf("SpXformFree").size(), 2 * (want.size() - 1)) << what;
            EXPECT_EQ(LogOf("SpProfileFree").size(), want.size()) << what;
        }
        CmsSettingsDestroy(s);
    }
    // Compares the count of distinct kinds seen with CMS_KIND_COUNT; a kind left out of the table
    // fails here.
    EXPECT_EQ(seen.size(), size_t(CMS_KIND_COUNT));
}

// Each kind's string id loads its four-character chunk name; kinds 23 and 24 share four spaces.
TEST_F(CmsKinds, ChunkIdsOfTheStringTable)
{
    struct Case { int kind; const char* chunk; } cases[] = {
        {0, "s__1"}, {11, "irmP"}, {12, "icmP"}, {22, "prmP"}, {23, "    "}, {24, "    "}, {26, "lm_1"}, {43, "lp_G"},
    };
    for (const Case& c : cases) EXPECT_STREQ(LoadText(uint32_t(CmsKindChunkStringId(c.kind))), c.chunk) << c.kind;
    EXPECT_STREQ(LoadText(CMS_IDS_KIND_NONE), "m__P");
    // "m__P" names no kind: nothing is built from it.
    WriteSystemProfile(FullProfile(0));
    CmsSettings* s = CmsSettingsCreate();
    ClearLog();
    // Only the name belonging to the kind builds: kind 12 is "icmP", so "icmP" with 5 and "m__P"
    // with 12 both refuse, and neither loads a profile.
    EXPECT_EQ(CmsBuildKind("m__P", 12), 0);
    EXPECT_EQ(CmsBuildKind("icmP", 5), 0);
    EXPECT_TRUE(LogOf("SpProfileLoadProfile").empty());
    EXPECT_EQ(CmsBuildKind("icmP", 12), 1);
    CmsSettingsDestroy(s);
}

// Each case fails kind 5 a different way; all must set the failed flag, leave no transform and
// skip the library on a second request.
TEST_F(CmsKinds, AFailedKindIsNotTriedAgainUntilTheNextStartUp)
{
    WriteSystemProfile(FullProfile(0));
    struct Case { const char* what; const char* refuse; bool removeThMon; } cases[] = {
        {"profile refused", "SpProfileLoadProfile", false},
        {"transform refused", "SpXformGet", false},
        {"combination refused", "SpCombineXforms", false},
        {"working space missing", "", true},
    };
    for (const Case& c : cases) {
        // Without ThMon.CC the working space is missing; it is written back before the retry.
        if (c.removeThMon) DeleteFileA((colour_ + "ThMon.CC").c_str());
        // Refuse names the entry the double refuses; "" refuses nothing.
        Refuse(c.refuse);
        CmsSettings* s = CmsSettingsCreate();
        ClearLog();
        EXPECT_EQ(CmsEnsureKind(5), 0) << c.what;
        EXPECT_EQ(CmsKindFailed(5), 1) << c.what;
        EXPECT_EQ(CmsKindTransform(5), 0u) << c.what;
        EXPECT_FALSE(Log().empty()) << c.what;
        // Every transform got on the way was freed once, never twice.
        std::multiset<std::string> freed;
        for (const LogLine& line : LogOf("SpXformFree")) freed.insert(line.Arg("xform"));
        for (const std::string& x : freed) EXPECT_EQ(freed.count(x), 1u) << c.what << " " << x;
        ClearLog();
        EXPECT_EQ(CmsEnsureKind(5), 0) << c.what;
        // An empty log proves the second request did no library work at all.
        EXPECT_TRUE(Log().empty()) << c.what;
        CmsSettingsDestroy(s);

        // A new start-up tries it again.
        Refuse("");
        WriteColourFile("ThMon.CC", "identity");
        s = CmsSettingsCreate();
        EXPECT_EQ(CmsEnsureKind(5), 1) << c.what;
        CmsSettingsDestroy(s);
    }
}

TEST_F(CmsKinds, EmbeddedProfilesAreCopiedOnceAKindThatSharesThemCopiesNothing)
{
    WriteSystemProfile(FullProfile(0));
    CmsSettings* s = CmsSettingsCreate();
    RemoveCopies();
    // The writer must be a lambda without captures to convert to a plain function pointer, so the
    // counter is static rather than captured.
    static int writes;
    writes = 0;
    SysProfileSetWriter([](void* file, const uint8_t* bytes, long count) -> long {
        ++writes;
        DWORD n = 0;
        WriteFile(static_cast<HANDLE>(file), bytes, DWORD(count), &n, nullptr);
        return long(n);
    });
    // Kind 5 copies two profiles; kinds 12, 1 and 7 need only those, so they write nothing, and
    // kind 2 writes just the RGB printer.
    EXPECT_EQ(CmsEnsureKind(5), 1);   // "icm1": the monitor and the CMYK printer
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(Copies(), (std::set<std::string>{"Monitor.CC", "PrnCMYK.CC"}));
    writes = 0;
    EXPECT_EQ(CmsEnsureKind(12), 1);   // "icmP": the same two
    EXPECT_EQ(CmsEnsureKind(1), 1);
    EXPECT_EQ(CmsEnsureKind(7), 1);
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(CmsEnsureKind(2), 1);   // the RGB printer is new
    EXPECT_EQ(writes, 1);
    CmsSettingsDestroy(s);
}

TEST_F(CmsKinds, AMissingEmbeddedProfileFailsTheKindBeforeTheLibraryIsAsked)
{
    // No monitor profile: kind 5 copies nothing more after the monitor's copy fails.
    WriteSystemProfile(Sp71Builder().Header(Comh()).Chunk("4ICC", DoubleProfile("identity")).Build());
    CmsSettings* s = CmsSettingsCreate();
    RemoveCopies();
    ClearLog();
    // The monitor copy fails first, so nothing is copied and no profile is loaded.
    EXPECT_EQ(CmsEnsureKind(5), 0);
    EXPECT_TRUE(Copies().empty());
    EXPECT_TRUE(LogOf("SpProfileLoadProfile").empty());
    // A kind that needs only the CMYK printer still builds.
    EXPECT_EQ(CmsEnsureKind(7), 1);
    EXPECT_EQ(Copies(), std::set<std::string>{"PrnCMYK.CC"});
    CmsSettingsDestroy(s);
}

TEST_F(CmsKinds, WithoutTheLibraryTheProfilesAreCopiedAndTheKindFails)
{
    // Without the double, copying still happens but the kind cannot be built.
    RemoveDouble();
    WriteSystemProfile(FullProfile(0));
    CmsSettings* s = CmsSettingsCreate();
    RemoveCopies();
    EXPECT_EQ(CmsEnsureKind(1), 0);
    EXPECT_EQ(Copies(), std::set<std::string>{"Monitor.CC"});
    EXPECT_EQ(CmsKindFailed(1), 1);
    // Not tried again: the copy is not made a second time either.
    DeleteFileA((colour_ + "Monitor.CC").c_str());
    EXPECT_EQ(CmsEnsureKind(1), 0);
    EXPECT_TRUE(Copies().empty());
    CmsSettingsDestroy(s);
}

TEST_F(CmsKinds, TheLastRecordFreesEveryTransformWhileTheLibraryRuns)
{
    WriteSystemProfile(FullProfile(0));
    CmsSettings* s = CmsSettingsCreate();
    std::set<std::string> built;
    for (int kind : {1, 5, 23, 43}) {
        ASSERT_EQ(CmsEnsureKind(kind), 1) << kind;
        // Handles are written in hex so they compare with the xform argument of the log's
        // SpXformFree lines.
        char text[32];
        std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(CmsKindTransform(kind)));
        built.insert(text);
    }
    ClearLog();
    CmsSettingsDestroy(s);
    std::set<std::string> freed;
    bool afterTerminate = false;
    for (const LogLine& line : Log()) {
        if (line.entry == "SpTerminate") afterTerminate = true;
        if (line.entry == "SpXformFree") {
            // Every transform must be freed before SpTerminate in the log, while the library still
            // runs.
            EXPECT_FALSE(afterTerminate);
            freed.insert(line.Arg("xform"));
        }
    }
    EXPECT_EQ(freed, built);
    // After the last record the kinds hold no transform.
    for (int kind : {1, 5, 23, 43}) EXPECT_EQ(CmsKindTransform(kind), 0u) << kind;
}
