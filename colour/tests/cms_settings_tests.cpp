// Settings records: their states and the rule that stores them, copying, render modes under the
// match modes, printer simulation, the gamut alarm and the rendering intents.
#include "cms_fixture.h"

#include "testutil.h"

#include <cstdlib>

namespace {

// Kinds for which a request of 2 from off is stored as 1, as the loop that asks 2 of every kind
// expects; every other kind keeps the 2.
bool NeverTable(int kind)
{
    for (int k : {0, 2, 3, 9, 10, 17, 18, 19, 20, 23, 24})
        if (k == kind) return true;
    return false;
}

}  // namespace

using CmsSettingsRecord = CmsTest;

// A record is created with kind 23 at 1 and every other state, printerSim and gamutAlarm at 0.
// CmsSettingsCount tracks live records, and destroying null returns 0 and leaves the count alone.
TEST_F(CmsSettingsRecord, ANewRecordHoldsOneForKind23AndZeroForTheOthers)
{
    CmsSettings* s = CmsSettingsCreate();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(CmsSettingsCount(), 1);
    for (int kind = 0; kind < CMS_KIND_COUNT; ++kind) EXPECT_EQ(s->state[kind], kind == 23 ? 1 : 0) << kind;
    EXPECT_EQ(s->printerSim, 0);
    EXPECT_EQ(s->gamutAlarm, 0);
    EXPECT_EQ(CmsSettingsDestroy(s), 1);
    EXPECT_EQ(CmsSettingsCount(), 0);
    EXPECT_EQ(CmsSettingsDestroy(nullptr), 0);
    EXPECT_EQ(CmsSettingsCount(), 0);
}

// Each row writes the current state straight into the field and then asks for a new one. SetState
// returns 1 in every row, even when the field ends unchanged. A request outside 0 to 2 (5, 3, -1)
// leaves the field as it was, and a request equal to the current value is kept. The NeverTable
// kinds turn a 2 into 1. Kind 23 refuses 0: it stores 1 from 1 or -1 and keeps 2.
TEST_F(CmsSettingsRecord, TheStateRule)
{
    CmsSettings* s = CmsSettingsCreate();
    ASSERT_NE(s, nullptr);
    struct Case { int kind; int32_t current, request, stored; } cases[] = {
        {3, 0, 2, 1},    {1, 0, 2, 2},   {23, 1, 0, 1},  {23, -1, 0, 1}, {23, 2, 0, 2},  // 0 -> 2 equals 2: kept
        {0, 1, 2, 1},    {24, 0, 2, 1},  {20, 0, 2, 1},  {5, 1, 0, 0},   {5, 0, 1, 1},
        {7, 1, 2, 2},    {9, 2, 2, 2},   {12, -1, 1, 1}, {10, 0, 5, 0},  {1, 2, 5, 2},
        {1, 1, -1, 1},   {4, 2, 3, 2},   {25, 0, 2, 2},  {45, 1, 0, 0},  {44, 0, 2, 2},
    };
    for (const Case& c : cases) {
        // Written directly so that values the rule itself never stores, such as -1, can serve as
        // the starting state.
        s->state[c.kind] = c.current;
        EXPECT_EQ(CmsSettingsSetState(s, c.kind, c.request), 1);
        EXPECT_EQ(s->state[c.kind], c.stored) << "kind " << c.kind << ": " << c.current << " asked " << c.request;
    }
    // A table request, from off, for every kind.
    for (int kind = 0; kind < CMS_KIND_COUNT; ++kind) {
        // Resetting to 0 first also overwrites kind 23's initial 1, so every kind starts from the
        // same state.
        s->state[kind] = 0;
        CmsSettingsSetState(s, kind, 2);
        EXPECT_EQ(s->state[kind], NeverTable(kind) ? 1 : 2) << kind;
    }
    // Nothing outside the record is touched.
    CmsSettings before = *s;
    EXPECT_EQ(CmsSettingsSetState(s, -1, 1), 0);
    EXPECT_EQ(CmsSettingsSetState(s, CMS_KIND_COUNT, 1), 0);
    EXPECT_EQ(CmsSettingsSetState(nullptr, 1, 1), 0);
    EXPECT_EQ(std::memcmp(&before, s, sizeof before), 0);
    CmsSettingsDestroy(s);
}

TEST_F(CmsSettingsRecord, CopyKeepsTheRenderModeAndKind25)
{
    CmsSettings* src = CmsSettingsCreate();
    CmsSettings* dst = CmsSettingsCreate();
    // Alternating requests of 1 and 2 fill the source through the rule, so its states are whatever
    // the rule stores, not the raw requests.
    for (int kind = 0; kind < CMS_KIND_COUNT; ++kind) CmsSettingsSetState(src, kind, 1 + kind % 2);
    // Set after the loop, bypassing the rule: kind 25 gets 2 and kind 4 gets -1, and the
    // destination takes neither.
    src->state[25] = 2;
    src->state[4] = -1;   // not a state: the destination keeps its own
    src->printerSim = 1;
    src->gamutAlarm = 1;
    src->renderMode = 0;
    dst->renderMode = 1;
    dst->state[4] = 2;
    EXPECT_EQ(CmsSettingsCopy(dst, src), 1);
    for (int kind = 0; kind < CMS_KIND_COUNT; ++kind) {
        // Kind 25 ends as 0, the value the destination was created with, not the source's 2. Kind
        // 4 keeps the destination's 2 because -1 is not a state, and every other kind matches the
        // source.
        if (kind == 25) EXPECT_EQ(dst->state[kind], 0);
        else if (kind == 4) EXPECT_EQ(dst->state[kind], 2);
        else EXPECT_EQ(dst->state[kind], src->state[kind]) << kind;
    }
    // printerSim and gamutAlarm are copied, while renderMode stays the destination's 1 instead of
    // the source's 0.
    EXPECT_EQ(dst->printerSim, 1);
    EXPECT_EQ(dst->gamutAlarm, 1);
    EXPECT_EQ(dst->renderMode, 1);
    EXPECT_EQ(CmsSettingsCopy(nullptr, src), 0);
    EXPECT_EQ(CmsSettingsCopy(dst, nullptr), 0);
    CmsSettingsDestroy(src);
    CmsSettingsDestroy(dst);
}

TEST_F(CmsSettingsRecord, RenderModesUnderEachMatchMode)
{
    // Mode 0, which is also what an absent entry reads as, stores each request as asked. Mode 1
    // always stores 0, and modes 2 and 3 always store 1. Reading back, modes 1 and 2 report their
    // forced value whatever the field holds, while modes 0 and 3 report a field of 7 as 7. Without
    // a record the answer is 1, except under mode 1, which gives 0.
    struct Case {
        const char* ini;
        int32_t matchMode;
        int32_t stored0, stored1;   // the field after SetRenderMode(record, 0) and (record, 1)
        int32_t withoutRecord;      // CmsSettingsGetRenderMode(null)
        int32_t recordField7;       // CmsSettingsGetRenderMode of a record whose field holds 7
    } cases[] = {
        {nullptr, 0, 0, 1, 1, 7},
        {"0", 0, 0, 1, 1, 7},
        {"1", 1, 0, 0, 0, 0},
        {"2", 2, 1, 1, 1, 1},
        {"3", 3, 1, 1, 1, 7},
    };
    for (const Case& c : cases) {
        SetIni("Color Calibration", "ProfileMatchMode", c.ini);
        CmsSettings* s = CmsSettingsCreate();
        ASSERT_NE(s, nullptr);
        const std::string what = c.ini ? c.ini : "absent";
        EXPECT_EQ(CmsGetMatchMode(), c.matchMode) << what;
        // Preset to 5 so the return value shows that SetRenderMode gives back the field's previous
        // content: 5 first, then whatever the first call stored.
        s->renderMode = 5;
        EXPECT_EQ(CmsSettingsSetRenderMode(s, 0), 5) << what;
        EXPECT_EQ(s->renderMode, c.stored0) << what;
        EXPECT_EQ(CmsSettingsGetRenderMode(s), c.stored0) << what;
        EXPECT_EQ(CmsSettingsSetRenderMode(s, 1), c.stored0) << what;
        EXPECT_EQ(s->renderMode, c.stored1) << what;
        EXPECT_EQ(CmsSettingsGetRenderMode(nullptr), c.withoutRecord) << what;
        // SetRenderMode without a record returns the same answer as GetRenderMode without one.
        EXPECT_EQ(CmsSettingsSetRenderMode(nullptr, 0), c.withoutRecord) << what;
        s->renderMode = 7;
        EXPECT_EQ(CmsSettingsGetRenderMode(s), c.recordField7) << what;
        CmsSettingsDestroy(s);
    }
}

TEST_F(CmsSettingsRecord, MatchModeOverrideOnlyWhenTheIniLeavesItToTheRecords)
{
    // CmsMatchModeOverride(2) takes effect only when the ini says 0; under 1 the mode stays 1, and
    // under 2 it is 2 either way. The record's field of 0 then reads as 0 only under mode 1,
    // because mode 2 reads every field as 1.
    struct Case { const char* ini; int32_t overridden; } cases[] = {{"0", 2}, {"1", 1}, {"2", 2}};
    for (const Case& c : cases) {
        SetIni("Color Calibration", "ProfileMatchMode", c.ini);
        CmsSettings* s = CmsSettingsCreate();
        s->renderMode = 0;
        CmsMatchModeOverride(2);
        EXPECT_EQ(CmsGetMatchMode(), c.overridden) << c.ini;
        EXPECT_EQ(CmsSettingsGetRenderMode(s), c.overridden == 1 ? 0 : 1) << c.ini;
        // Restore brings back the ini's mode, and CmsSetMatchMode returns the mode it replaces,
        // which is that same ini value.
        CmsMatchModeRestore();
        EXPECT_EQ(CmsGetMatchMode(), std::atoi(c.ini)) << c.ini;
        EXPECT_EQ(CmsSetMatchMode(1), std::atoi(c.ini)) << c.ini;
        // Under the mode 1 just set, a missing record reads as render mode 0.
        EXPECT_EQ(CmsSettingsGetRenderMode(nullptr), 0);
        EXPECT_EQ(CmsReadMatchMode(), std::atoi(c.ini));
        EXPECT_EQ(CmsGetMatchMode(), 1);   // reading the ini does not put it in force
        CmsSettingsDestroy(s);
    }
}

TEST_F(CmsSettingsRecord, PrinterSimulationAndTheGamutAlarmBracket)
{
    CmsSettings* s = CmsSettingsCreate();
    // The printer simulation setter hands back the record it was given, or null for null.
    EXPECT_EQ(CmsSettingsSetPrinterSim(s, 1), s);
    EXPECT_EQ(s->printerSim, 1);
    EXPECT_EQ(CmsSettingsSetPrinterSim(nullptr, 1), nullptr);

    // SetGamutAlarm returns the previous flag, so the second call sees the 1 that the first one
    // stored.
    EXPECT_EQ(CmsSettingsSetGamutAlarm(s, 1), 0);
    EXPECT_EQ(CmsSettingsSetGamutAlarm(s, 1), 1);
    EXPECT_EQ(CmsSettingsSetGamutAlarm(nullptr, 1), 0);
    // CmsGamutAlarmOn is a global flag apart from the record. CmsGamutAlarmBegin raises it and
    // returns 1 only for a record whose gamutAlarm is 1. CmsGamutAlarmEnd lowers it and returns 0.
    EXPECT_EQ(CmsGamutAlarmOn(), 0);
    EXPECT_EQ(CmsGamutAlarmBegin(s), 1);
    EXPECT_EQ(CmsGamutAlarmOn(), 1);
    EXPECT_EQ(CmsGamutAlarmEnd(), 0);
    EXPECT_EQ(CmsGamutAlarmOn(), 0);
    CmsSettingsSetGamutAlarm(s, 0);
    EXPECT_EQ(CmsGamutAlarmBegin(s), 0);
    EXPECT_EQ(CmsGamutAlarmBegin(nullptr), 0);

    // A new start-up clears the flag.
    CmsGamutAlarmBegin(s);
    // The first Begin runs with the alarm still off. Only the one after setting it to 1 raises the
    // flag, which is down again once the last record is destroyed and a new one is created.
    CmsSettingsSetGamutAlarm(s, 1);
    CmsGamutAlarmBegin(s);
    CmsSettingsDestroy(s);
    s = CmsSettingsCreate();
    EXPECT_EQ(CmsGamutAlarmOn(), 0);
    CmsSettingsDestroy(s);
}

TEST_F(CmsSettingsRecord, RenderingIntentsComeFromTheIniAtTheStartUp)
{
    // The values seen at this first start-up are 1, 1, 2 and 3 for monitor, scanner, photo printer
    // and illustration printer.
    CmsSettings* s = CmsSettingsCreate();
    EXPECT_EQ(CmsRenderIntent(CMS_INTENT_MONITOR), 1);
    EXPECT_EQ(CmsRenderIntent(CMS_INTENT_SCANNER), 1);
    EXPECT_EQ(CmsRenderIntent(CMS_INTENT_PRINTER_PHOTO), 2);
    EXPECT_EQ(CmsRenderIntent(CMS_INTENT_PRINTER_ILLUSTRATION), 3);
    SetIni("Color Calibration", "MonRenderMode", "4");
    SetIni("Color Calibration", "ScnRenderMode", "5");
    SetIni("Color Calibration", "PrnPhotoRenderMode", "6");
    SetIni("Color Calibration", "PrnIllustRenderMode", "0");
    CmsSettings* t = CmsSettingsCreate();   // not the first: nothing is read again
    EXPECT_EQ(CmsRenderIntent(CMS_INTENT_MONITOR), 1);
    // Once both records are gone, the next create is a new start-up and picks up all four entries,
    // including 0.
    CmsSettingsDestroy(s);
    CmsSettingsDestroy(t);
    s = CmsSettingsCreate();
    EXPECT_EQ(CmsRenderIntent(CMS_INTENT_MONITOR), 4);
    EXPECT_EQ(CmsRenderIntent(CMS_INTENT_SCANNER), 5);
    EXPECT_EQ(CmsRenderIntent(CMS_INTENT_PRINTER_PHOTO), 6);
    EXPECT_EQ(CmsRenderIntent(CMS_INTENT_PRINTER_ILLUSTRATION), 0);
    // An index past the four named intents gives 0.
    EXPECT_EQ(CmsRenderIntent(4), 0);
    CmsSettingsDestroy(s);
}

TEST_F(CmsSettingsRecord, GamutAlarmColourFromTheIniWhenColourManagementIsAvailable)
{
    // A system profile and the library double are both needed for CmsAvailable to report 1.
    WriteSystemProfile(PlainSystemProfile());
    InstallDouble();
    const ColorSpec green = Rgb(0, 255, 0);
    // Each row pairs an ini text with the RGB255 colour expected. The RGB255, HSB and GRAY255
    // forms are converted: HSB 240,255,255 gives 0,0,255, and GRAY255 128 gives three equal bytes.
    // An absent, empty or unrecognised text leaves the default green.
    struct Case { const char* text; ColorSpec want; } cases[] = {
        {nullptr, green},
        {"", green},
        {"RGB255,10,20,30,USER", Rgb(10, 20, 30)},
        {"HSB,240,255,255,USER", Rgb(0, 0, 255)},
        {"GRAY255,128,USER", Rgb(128, 128, 128)},
        {"garbage", green},
        {"GREEN,1,2,3", green},
        {"0x99,1,2,3", green},
    };
    for (const Case& c : cases) {
        SetIni("Color Calibration", "GamutAlarmColor", c.text);
        CmsSettings* s = CmsSettingsCreate();
        ASSERT_EQ(CmsAvailable(), 1);
        ColorSpec got;
        CmsGetGamutAlarmColor(&got);
        const std::string what = c.text ? c.text : "absent";
        EXPECT_EQ(got.model, COLOR_MODEL_RGB255) << what;
        // Only the three colour bytes are compared; the failure message prints them from c[2] down
        // to c[0].
        EXPECT_EQ(std::memcmp(got.c, c.want.c, 3), 0)
            << what << ": " << int(got.c[2]) << "," << int(got.c[1]) << "," << int(got.c[0]);
        CmsSettingsDestroy(s);
    }

    // Without the library the value is not read.
    RemoveDouble();
    // RemoveDouble comes before the create, so this start-up finds CmsAvailable at 0 and ignores
    // even a well-formed RGB255 entry.
    SetIni("Color Calibration", "GamutAlarmColor", "RGB255,10,20,30,USER");
    CmsSettings* s = CmsSettingsCreate();
    EXPECT_EQ(CmsAvailable(), 0);
    ColorSpec got;
    CmsGetGamutAlarmColor(&got);
    EXPECT_EQ(std::memcmp(got.c, green.c, 3), 0);

    // Set directly in another model, it is kept as RGB255.
    const ColorSpec hsb = MakeWide(COLOR_MODEL_HSB, 120, 255, 255);
    CmsSetGamutAlarmColor(&hsb);
    CmsGetGamutAlarmColor(&got);
    EXPECT_EQ(got.model, COLOR_MODEL_RGB255);
    EXPECT_EQ(std::memcmp(got.c, green.c, 3), 0);
    CmsSetGamutAlarmColor(nullptr);
    CmsSettingsDestroy(s);
}
