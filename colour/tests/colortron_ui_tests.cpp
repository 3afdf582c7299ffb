// The Colortron II's driver and the colour user interface: the last close of the interface (the
// colour library's stop) closes the devices the driver still holds and lets the driver go.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <string>

#include "clrui.h"
#include "colortron_fixture.h"
#include "instrument.h"
#include "instrument_colortron.h"
#include "palstore_fixture.h"

namespace {

// Base-units source handed to the colour interface for the test; MAKELONG packs 8 into the low
// word and 16 into the high word.
LONG Units() { return MAKELONG(8, 16); }

class ColortronUi : public PaletteStoreTest {
protected:
    void SetUp() override {
        PaletteStoreTest::SetUp();
        ColorUiSetBaseUnitsSource(Units);
        // Both doubles are copied from the test executable's folder into lib_ under their bare
        // file names, so "cddriver_double\cddriver.dll" lands as lib_ + "cddriver.dll".
        for (const char* name : {"cddriver_double\\cddriver.dll", "ctcolor_double\\ctcolor.dll"}) {
            const std::string from = ExeFolder() + name;
            const std::string to = lib_ + from.substr(from.find_last_of('\\') + 1);
            ASSERT_TRUE(CopyFileA(from.c_str(), to.c_str(), FALSE)) << from;
        }
        // With the log variable set, every entry point of the doubles appends a line to log_,
        // which LogOf reads back.
        SetEnvironmentVariableA(COLORTRON_DOUBLE_LOG_VAR, log_.c_str());
    }
    void TearDown() override {
        // Stopping here as well leaves no driver started when an assertion ends the test early.
        ColortronStop();
        SetEnvironmentVariableA(COLORTRON_DOUBLE_LOG_VAR, nullptr);
        ColorUiSetBaseUnitsSource(nullptr);
        PaletteStoreTest::TearDown();
    }
};

TEST_F(ColortronUi, TheLastCloseOfTheColourInterfaceLetsTheInstrumentDriverGo) {
    // Two opens, so the first close is not the last one.
    ColourContext* first = ColorUiOpen(hostIni_.c_str(), nullptr, 5, nullptr);
    ColourContext* second = ColorUiOpen(hostIni_.c_str(), nullptr, 5, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(ColortronStart(nullptr, nullptr, 0), 1);
    {
        NoticeWindow w;
        ASSERT_EQ(w.Open(1, 0), 1);
        ASSERT_EQ(InstrumentStart(w.instrument), 1);
    }
    const std::string driver = lib_ + "cddriver.dll";
    // One interface is still open, so the driver must stay started and no device may be closed
    // yet.
    ColorUiClose(first);
    EXPECT_TRUE(ColortronStarted());
    EXPECT_TRUE(LogOf("CdClose").empty());
    ColorUiClose(second);
    EXPECT_FALSE(ColortronStarted());
    // Before letting go, the driver's last notification call must have cleared the function.
    const auto forget = LogOf("CdSetNotificationFunction");
    ASSERT_FALSE(forget.empty());
    EXPECT_EQ(forget.back().Arg("fn"), "none");
    EXPECT_EQ(LogOf("CdClose").size(), 1u);
    // A null module handle means the driver library is no longer loaded.
    EXPECT_EQ(GetModuleHandleA(driver.c_str()), nullptr);
}

}  // namespace
