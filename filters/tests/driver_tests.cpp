// The driver: selectors, the run's record and parameter block, setup through the private
// channel, the dialog's cancel, and the failures' cleanup.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>

#include "controls/help.h"
#include "filters/bevel.h"
#include "filters/bvldlg.h"
#include "filters/driver.h"
#include "filters/fltdlg.h"
#include "filters/ornvdlg.h"
#include "filters/paramblk.h"
#include "filters/pigdlg.h"
#include "filters/presets.h"
#include "platform/mfc/mfcapp.h"
#include "test_env.h"
#include "test_host.h"

namespace {

// The dialogs answer as the test says, after an edit of the block.
INT_PTR g_dialogAnswer = IDOK;
int g_dialogs = 0;
INT_PTR TestDialog(HINSTANCE, int32_t, HWND, DLGPROC, FilterDialogContext* context) {
    ++g_dialogs;
    if (context->params && context->params->kind == kParamBevel) reinterpret_cast<BevelParams*>(context->params)->width = 77;
    return g_dialogAnswer;
}

struct Driver : ::testing::Test {
    void SetUp() override {
        ShownBoxes().clear();
        HelpCalls().clear();
        g_dialogAnswer = IDOK;
        g_dialogs = 0;
        FilterSetDialogRunner(TestDialog);
    }
    void TearDown() override { FilterSetDialogRunner(nullptr); }
};

TEST_F(Driver, UnknownSelectorsFailAndCleanUp) {
    for (int16_t selector : {int16_t(6), int16_t(7), int16_t(-1), int16_t(100)}) {
        TestHost host(20, 20, 3);
        host.FillMaskEllipse(10, 10, 5, 5);
        ASSERT_EQ(host.Call(filterSelectorParameters, kFilterGlass), 0) << selector;
        ASSERT_NE(host.data, 0);
        ASSERT_NE(host.rec.parameters, nullptr);
        EXPECT_EQ(host.Call(selector, kFilterGlass), -9987) << selector;
        EXPECT_EQ(host.data, 0) << selector;
        // The block this run made is freed, and the field that named it cleared.
        EXPECT_EQ(host.rec.parameters, nullptr) << selector;
    }
}

TEST_F(Driver, GlassWithoutASelectionTellsTheUserAndLeavesNothing) {
    for (bool parameters : {true, false}) {
        TestHost host(20, 20, 3);  // no mask
        ShownBoxes().clear();
        int16_t result = parameters ? host.Call(filterSelectorParameters, kFilterGlass) : host.Run(kFilterGlass);
        EXPECT_EQ(result, 9987);
        ASSERT_EQ(ShownBoxes().size(), 1u);
        EXPECT_EQ(ShownBoxes()[0].text, "This filter requires a mask.");
        EXPECT_EQ(ShownBoxes()[0].caption, "Error");
        EXPECT_EQ(ShownBoxes()[0].type, unsigned(MB_OK));
        EXPECT_FALSE(ShownBoxes()[0].owned);
        EXPECT_EQ(host.data, 0);
        EXPECT_EQ(host.rec.parameters, nullptr);
    }
}

TEST_F(Driver, ABlockOfAnotherFilterIsReplacedNotFreed) {
    struct Case {
        const char* what;
        int32_t heldType, heldKind, runType;
    };
    const Case cases[] = {
        {"Pigmora's block passed to Vardane", kFilterPigmora, kParamPigmora, kFilterVardane},
        {"Glass's block passed to Vardane", kFilterGlass, kParamBevel, kFilterVardane},
    };
    for (const Case& c : cases) {
        TestHost host(20, 20, 3);
        host.FillMaskEllipse(10, 10, 5, 5);
        ParamHandle* held = ParamHandleAlloc(64);
        held->block->filterType = c.heldType;
        held->block->kind = c.heldKind;
        host.rec.parameters = reinterpret_cast<Handle>(held);
        ASSERT_EQ(host.Call(filterSelectorParameters, c.runType), 0) << c.what;
        ASSERT_NE(host.rec.parameters, reinterpret_cast<Handle>(held)) << c.what;
        BevelParams* made = host.Bevel();
        ASSERT_NE(made, nullptr) << c.what;
        EXPECT_EQ(made->head.filterType, c.runType) << c.what;
        EXPECT_EQ(reinterpret_cast<CallRecord*>(host.data)->paramBlockMade, 1) << c.what;
        EXPECT_TRUE(ParamHandleIsLive(held)) << c.what;  // still the host's
        EXPECT_EQ(host.Call(filterSelectorFinish, c.runType), 0);
        ParamHandleFree(held);
    }
}

TEST_F(Driver, StartWithoutParametersKeepsAnEarlierRunsBlock) {
    TestHost host(40, 30, 3);
    host.FillMaskEllipse(20, 15, 10, 8);
    ASSERT_EQ(host.Run(kFilterVardane), 0);
    Handle kept = host.rec.parameters;
    ASSERT_TRUE(ParamHandleIsLive(kept));
    // A second run made its record at start; its abort frees that record and nothing else.
    host.abort = [] { return true; };
    EXPECT_EQ(host.Run(kFilterVardane), 1);
    EXPECT_EQ(host.data, 0);
    EXPECT_EQ(host.rec.parameters, kept);
    EXPECT_TRUE(ParamHandleIsLive(kept));
}

TEST_F(Driver, WithoutABlockSelectorsFromTwoOnMakeTheDefaults) {
    struct Case {
        int32_t type;
        BevelParams expected;
    };
    const Case cases[] = {
        {kFilterVardane, BevelValues(kFilterVardane, "20, 30, 3, 0, 60, 30, 135, 45")},
        {kFilterGlass, BevelValues(kFilterGlass, "20, 70, 2, 50, 3, 1, 65, 40, 135, 50")},
    };
    for (const Case& c : cases) {
        TestHost host(40, 30, 3);
        host.FillMaskEllipse(20, 15, 10, 8);
        ASSERT_EQ(host.Run(c.type), 0);
        BevelParams* b = host.Bevel();
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(memcmp(b, &c.expected, sizeof *b), 0) << c.type;
        // A failed run frees the block it made.
        TestHost failing(40, 30, 3);  // no mask
        EXPECT_EQ(failing.Run(c.type), 9987);
        EXPECT_EQ(failing.rec.parameters, nullptr);
    }
    EXPECT_EQ(BevelDefaultsStringId(kFilterPigmora), 0u);
}

TEST_F(Driver, OnlyLiveHandlesOfThisModuleAreTrusted) {
    // A record that looks like one (tag and all) but was not made here, and a host handle.
    struct Forged {
        FilterParams* block;
        uint32_t tag;
    };
    BevelParams fake = BevelValues(kFilterGlass, "99, 99, 9, 99, 9, 9, 99, 99, 99, 99");
    Forged forged = {&fake.head, kParamHandleTag};
    char bytes[64] = {};
    char* pointer = bytes;
    for (Handle foreign : {reinterpret_cast<Handle>(&forged), &pointer}) {
        TestHost host(40, 30, 3);
        host.FillMaskEllipse(20, 15, 10, 8);
        host.rec.parameters = foreign;
        ASSERT_EQ(host.Run(kFilterGlass), 0);
        EXPECT_NE(host.rec.parameters, foreign);
        EXPECT_EQ(host.Bevel()->width, 20);
        EXPECT_EQ(fake.width, 99);
    }
    // A freed handle is no longer live.
    ParamHandle* gone = ParamHandleAlloc(16);
    ParamHandleFree(gone);
    EXPECT_FALSE(ParamHandleIsLive(gone));
}

TEST_F(Driver, RowsPerBandOfTheDriverAndOfTheBevelEngine) {
    struct Case {
        int width, planes;
        int driverRows, bevelRows;
    };
    const Case cases[] = {
        {3, 3, 5333, 7111},   // row size 12 bytes
        {1, 3, 16000, 21333}, // 3 bytes rounded up to 4
        {1, 1, 16000, 64000},
        {2000, 3, 10, 10},
        {30000, 3, 0, 1},      // at least one row
    };
    for (const Case& c : cases) {
        // A block of a kind no engine runs shows the driver's own figure.
        TestHost host(c.width, 4, c.planes);
        host.mask.assign(size_t(c.width) * 4, 255);
        ParamHandle* odd = ParamHandleAlloc(16);
        odd->block->filterType = 999;
        odd->block->kind = 9;
        host.rec.parameters = reinterpret_cast<Handle>(odd);
        ASSERT_EQ(host.Call(filterSelectorStart, 999), 0);
        int expected = c.driverRows ? c.driverRows : 1;
        EXPECT_EQ(reinterpret_cast<CallRecord*>(host.data)->rowsPerBand, expected) << c.width;
        host.Call(filterSelectorFinish, 999);
        ParamHandleFree(odd);

        TestHost bevel(c.width, 4, c.planes);
        bevel.mask.assign(size_t(c.width) * 4, 255);
        ASSERT_EQ(bevel.Call(filterSelectorPrepare, kFilterVardane), 0);
        ASSERT_EQ(bevel.Call(filterSelectorStart, kFilterVardane), 0);
        EXPECT_EQ(reinterpret_cast<CallRecord*>(bevel.data)->rowsPerBand, c.bevelRows) << c.width;
        bevel.Call(filterSelectorFinish, kFilterVardane);
    }
}

TEST_F(Driver, AboutShowsHelpOnlyWhenTheHelpFileIsThere) {
    struct Case {
        int32_t type;
        long long context;
        const char* name;
    };
    const Case cases[] = {{kFilterGlass, 5001, "Glass"},     {kFilterVardane, 5002, "Vardane"},
                          {kFilterPigmora, 5000, "Pigmora"}, {kFilterOrnavel, 5004, "Ornavel"},
                          {12, -1, "QORVA62"}};
    auto about = [](int32_t type) {
        PlatformData platform = {0};
        AboutRecord record = {};
        record.platformData = &platform;
        intptr_t data = 0;
        return FilterDriver(filterSelectorAbout, &record, &data, type);
    };
    // No help file named (as when the module has just loaded, before any setup), or one that is
    // not installed: no help viewer (it would wait in a box of its own for the file it cannot
    // find); the about box names the filter and says there is no help, and the call answers.
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string installed = std::string(temp) + "q62help-" + std::to_string(GetCurrentProcessId()) + ".hlp";
    const std::string missing = installed + ".none";
    for (const std::string& help : {std::string(), missing, std::string(temp)})
        for (const Case& c : cases) {
            snprintf(g_filterModule.helpPath, sizeof g_filterModule.helpPath, "%s", help.c_str());
            HelpCalls().clear();
            ShownBoxes().clear();
            EXPECT_EQ(about(c.type), 0);
            EXPECT_TRUE(HelpCalls().empty()) << c.name << " with '" << help << "'";
            ASSERT_EQ(ShownBoxes().size(), 1u) << c.name;
            EXPECT_EQ(ShownBoxes()[0].caption, std::string("About ") + c.name);
            EXPECT_EQ(ShownBoxes()[0].text, std::string(c.name) +
                                                " is one of the four QORVA62 filters: Glass, Vardane, Pigmora and "
                                                "Ornavel.\r\n\r\nNo help file is installed, so there is no help to show.");
            EXPECT_EQ(ShownBoxes()[0].type, unsigned(MB_OK | MB_ICONINFORMATION));
        }
    // With the help file there: help on the filter's topic, and no box.
    HANDLE file = CreateFileA(installed.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    snprintf(g_filterModule.helpPath, sizeof g_filterModule.helpPath, "%s", installed.c_str());
    for (const Case& c : cases) {
        HelpCalls().clear();
        ShownBoxes().clear();
        EXPECT_EQ(about(c.type), 0);
        EXPECT_TRUE(ShownBoxes().empty()) << c.name;
        ASSERT_EQ(HelpCalls().size(), 1u) << c.name;
        EXPECT_EQ(HelpCalls()[0].file, installed);
        EXPECT_EQ(HelpCalls()[0].command, unsigned(HELP_CONTEXT));
        EXPECT_EQ(HelpCalls()[0].data, c.context);
    }
    DeleteFileA(installed.c_str());
    // After a setup the host's help file is the module's and its application object's, which the
    // colour dialogs ask for.
    CWinApp app;
    TestHost host(20, 20, 3);
    host.FillMaskEllipse(10, 10, 5, 5);
    ASSERT_EQ(host.Run(kFilterGlass), 0);
    EXPECT_STREQ(g_filterModule.helpPath, "C:\\Host\\VISTREL.HLP");
    EXPECT_STREQ(app.HelpFilePath(), "C:\\Host\\VISTREL.HLP");
    char help[64] = "";
    EXPECT_EQ(AppGetHelpFile(help, sizeof help), 19);
    EXPECT_STREQ(help, "C:\\Host\\VISTREL.HLP");
}

TEST_F(Driver, SetupRefusesWhatItCannotRun) {
    struct Case {
        const char* what;
        int planes;
        int16_t mode;
        bool maker, hostState;
        int16_t expected;
    };
    const Case cases[] = {
        {"a host other than the maker's", 3, plugInModeRGBColor, false, true, kResultHostReported},
        {"no host image or display", 3, plugInModeRGBColor, true, false, -9987},
        {"CMYK with three planes", 3, plugInModeCMYKColor, true, true, -9987},
        {"two planes", 2, plugInModeGrayScale, true, true, -9987},
        {"grey", 1, plugInModeGrayScale, true, true, 0},
        {"RGB", 3, plugInModeRGBColor, true, true, 0},
    };
    for (const Case& c : cases) {
        TestHost host(30, 20, c.planes);
        host.rec.imageMode = c.mode;
        host.maker = c.maker;
        host.hostImageAndDisplay = c.hostState;
        host.FillMaskEllipse(15, 10, 8, 6);
        ShownBoxes().clear();
        EXPECT_EQ(host.Run(kFilterGlass), c.expected) << c.what;
        // Another host is told why in words: the filter runs only in the maker's paint program.
        if (c.maker) {
            EXPECT_TRUE(ShownBoxes().empty()) << c.what;
        } else {
            ASSERT_EQ(ShownBoxes().size(), 1u) << c.what;
            EXPECT_EQ(ShownBoxes()[0].caption, "Error");
            EXPECT_EQ(ShownBoxes()[0].text, "Glass runs only in the paint program the QORVA62 filters were made for, "
                                            "which hands them the picture and the display they work on. This program "
                                            "is another host, so Glass cannot run here.");
        }
        EXPECT_EQ(host.data, 0) << c.what;
        if (c.expected != 0) {
            EXPECT_EQ(host.rec.parameters, nullptr) << c.what;
        }
        EXPECT_EQ(host.fetches > 0, c.maker) << c.what;
    }
}

TEST_F(Driver, UnknownTypesMakeNoBlock) {
    TestHost host(30, 20, 3);
    EXPECT_EQ(host.Call(filterSelectorParameters, 300), -9987);
    EXPECT_EQ(host.data, 0);
    EXPECT_EQ(host.Run(300), -9987);
    EXPECT_EQ(host.rec.parameters, nullptr);
}

TEST_F(Driver, OrnavelMakesItsBlockWithTheDefaults) {
    TestHost host(90, 60, 3);
    ASSERT_EQ(host.Call(filterSelectorParameters, kFilterOrnavel), 0);
    EXPECT_EQ(g_dialogs, 1);
    EXPECT_NE(host.data, 0);
    const FilterParams* p = GetFilterParams(&host.rec);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->filterType, kFilterOrnavel);
    EXPECT_EQ(p->kind, kParamOrnavel);
    EXPECT_EQ(host.Run(kFilterOrnavel), 0);
    EXPECT_EQ(host.data, 0);
    EXPECT_EQ(GetFilterParams(&host.rec), p);  // the host keeps it

    // A first run that is refused leaves no block.
    TestHost small(30, 20, 3);
    EXPECT_EQ(small.Run(kFilterOrnavel), 9993);
    EXPECT_EQ(small.rec.parameters, nullptr);
    EXPECT_EQ(small.data, 0);
}

TEST_F(Driver, TheDialogsEditsStayOnlyWithOk) {
    TestHost host(30, 20, 3);
    host.FillMaskEllipse(15, 10, 8, 6);
    ASSERT_EQ(host.Run(kFilterGlass), 0);  // an earlier run left a block with the defaults
    ASSERT_EQ(host.Bevel()->width, 20);

    g_dialogAnswer = IDCANCEL;
    EXPECT_EQ(host.Call(filterSelectorParameters, kFilterGlass), 1);
    EXPECT_EQ(g_dialogs, 1);
    ASSERT_NE(host.Bevel(), nullptr);  // not this run's block: it stays
    EXPECT_EQ(host.Bevel()->width, 20);

    // A dialog the system could not make is a failure, not a cancel: the host must not say
    // "cancelled" for it.
    g_dialogAnswer = -1;
    EXPECT_EQ(host.Call(filterSelectorParameters, kFilterGlass), -9987);
    ASSERT_NE(host.Bevel(), nullptr);
    EXPECT_EQ(host.Bevel()->width, 20);

    g_dialogAnswer = IDOK;
    EXPECT_EQ(host.Call(filterSelectorParameters, kFilterGlass), 0);
    EXPECT_EQ(host.Bevel()->width, 77);
    EXPECT_EQ(host.Call(filterSelectorFinish, kFilterGlass), 0);
}

// Each filter's dialog is its own procedure over its own template; a type without a dialog has
// neither and answers as cancelled.
TEST_F(Driver, EachFilterOpensItsOwnDialog) {
    struct Case {
        int32_t type;
        DLGPROC procedure;
        int32_t dialog;
    };
    for (const Case& c : {Case{kFilterGlass, BevelDialogProc, 26465}, Case{kFilterVardane, BevelDialogProc, 26466},
                          Case{kFilterPigmora, PigmoraDialogProc, 26455}, Case{kFilterOrnavel, OrnavelDialogProc, 26460},
                          Case{12, nullptr, 0}}) {
        EXPECT_EQ(FilterDialogProc(c.type), c.procedure) << c.type;
        EXPECT_EQ(FilterDialogId(c.type), c.dialog) << c.type;
    }
    // Pigmora's parameters selector runs its dialog over the block it made: OK keeps the block,
    // anything else frees it with the run.
    for (INT_PTR answer : {INT_PTR(IDOK), INT_PTR(IDCANCEL)}) {
        g_dialogAnswer = answer;
        g_dialogs = 0;
        TestHost host(30, 20, 3);
        EXPECT_EQ(host.Call(filterSelectorParameters, kFilterPigmora), answer == IDOK ? 0 : 1);
        EXPECT_EQ(g_dialogs, 1);
        EXPECT_EQ(host.rec.parameters != nullptr, answer == IDOK);
        if (answer == IDOK) {
            EXPECT_EQ(host.Call(filterSelectorFinish, kFilterPigmora), 0);
        }
    }
}

TEST_F(Driver, FinishMarksTheEndAndFreesTheRecord) {
    TestHost host(30, 20, 1);
    host.FillMaskEllipse(15, 10, 8, 6);
    ASSERT_EQ(host.Run(kFilterVardane), 0);
    EXPECT_EQ(host.data, 0);
    EXPECT_EQ(host.progress.back(), std::make_pair(-3, 1));
    EXPECT_EQ(host.progress.front(), std::make_pair(-1, 1));
    EXPECT_EQ(host.rec.inRect.right - host.rec.inRect.left, 0);
}

}  // namespace
