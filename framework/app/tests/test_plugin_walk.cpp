// The plug-in base class and the application's area requests: the walk over the process area in
// square tiles, direct requests, panning the input area, and the host window around a dialog.
#include "app_fixture.h"

#include "app/dialogs/CDialog.h"

#include <vector>

using namespace nxh;

namespace {

class WalkPlugin : public CPlugin {
public:
    explicit WalkPlugin(CPluginAppl* a) : CPlugin(a, 0x4E585731UL /* 'NXW1' */, CMemPool::Objects()) {}
    long ProcessHostEvent() override { return 0; }
};

}  // namespace

class PluginWalk : public PluginHostTest {
protected:
    void SetUp() override {
        PluginHostTest::SetUp();
        event.family = 0x4E585731UL;
        event.type = CHostEvent::kContinue;
        ASSERT_TRUE(MakeApp(event));
    }
    CHostEvent event;
};

TEST_F(PluginWalk, WalksTheProcessAreaInTiles) {
    struct Case {
        CiRect area;
        unsigned long tile;
        std::vector<CiRect> tiles;
    } cases[] = {
        // 300 x 200 in tiles of 128: two rows, 128 and 72 high, of tiles 128, 128 and 44 wide.
        {CiRect(0, 0, 200, 300), 128,
         {CiRect(0, 0, 128, 128), CiRect(0, 128, 128, 256), CiRect(0, 256, 128, 300), CiRect(128, 0, 200, 128),
          CiRect(128, 128, 200, 256), CiRect(128, 256, 200, 300)}},
        // Smaller than one tile: the whole area once.
        {CiRect(7, 5, 37, 55), 128, {CiRect(7, 5, 37, 55)}},
        // Away from the origin, tiles that fit exactly.
        {CiRect(-20, 10, 44, 138), 64, {CiRect(-20, 10, 44, 74), CiRect(-20, 74, 44, 138)}},
        // Nothing to walk.
        {CiRect(5, 5, 5, 50), 64, {}},
    };
    WalkPlugin plugin(app);
    ASSERT_EQ(plugin.IsValid(), 1);
    EXPECT_EQ(plugin.Layer(), nullptr);
    for (const Case& c : cases) {
        event.processArea = c.area;
        std::vector<CiRect> seen;
        unsigned char done = plugin.RequestNextImage(1, 0, c.tile);
        while (!done && seen.size() < 50) {
            seen.push_back(event.inputArea);
            EXPECT_EQ(event.outputArea, event.inputArea);
            EXPECT_EQ(event.maskArea, CiRect(0));
            done = plugin.RequestNextImage(0, 0, c.tile);
        }
        EXPECT_EQ(seen, c.tiles) << c.area.right - c.area.left << " x " << c.area.bottom - c.area.top;
        EXPECT_EQ(event.inputArea, CiRect(0));
        EXPECT_EQ(event.outputArea, CiRect(0));
    }
    // With the mask the tile is also the mask area; a direct request with no areas clears them.
    event.processArea = CiRect(0, 0, 100, 100);
    EXPECT_EQ(plugin.RequestNextImage(1, 1, 64), 0);
    EXPECT_EQ(event.maskArea, CiRect(0, 0, 64, 64));
    const CiRect in(1, 2, 3, 4);
    plugin.RequestImage(&in, nullptr, nullptr);
    EXPECT_EQ(event.inputArea, in);
    EXPECT_EQ(event.outputArea, CiRect(0));
    EXPECT_EQ(event.maskArea, CiRect(0));
}

// A panned input area keeps its size and stays inside the process area on every side, also where
// the process area does not start at 0.
TEST_F(PluginWalk, PanningKeepsTheInputAreaInsideTheProcessArea) {
    struct Case {
        C2iVector by;
        CiRect expect;
    } cases[] = {
        {C2iVector(5, 5), CiRect(15, 25, 65, 125)},    {C2iVector(-50, 0), CiRect(10, 20, 60, 120)},
        {C2iVector(0, -40), CiRect(10, 20, 60, 120)},  {C2iVector(500, 0), CiRect(10, 120, 60, 220)},
        {C2iVector(0, 500), CiRect(60, 20, 110, 120)}, {C2iVector(-500, -500), CiRect(10, 20, 60, 120)},
        {C2iVector(50, 30), CiRect(40, 70, 90, 170)},
    };
    event.processArea = CiRect(10, 20, 110, 220);
    for (const Case& c : cases) {
        event.inputArea = CiRect(10, 20, 60, 120);
        app->OffsetInputRect(c.by);
        EXPECT_EQ(event.inputArea, c.expect) << c.by.x << ", " << c.by.y;
    }
}

// Without a user interface the application has made no window (a run that shows nothing needs no
// display), and a plug-in leaves the host's window alone, disabling and enabling only the
// application window once one is made; with a user interface it owns a dialog layer named by its
// family and disables and enables the host's window too.
TEST_F(PluginWalk, HostWindowAroundADialog) {
    HWND host = CreateWindowExA(0, "STATIC", "host", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(host);
    event.hostWindow = host;
    WalkPlugin plugin(app);
    EXPECT_EQ(app->AppWindow(), nullptr);
    plugin.DisableHostWindow();
    plugin.EnableHostWindow();
    EXPECT_EQ(app->AppWindow(), nullptr);
    const HWND window = app->OpenAppWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(app->OpenAppWindow(), window);
    plugin.DisableHostWindow();
    EXPECT_TRUE(IsWindowEnabled(host));
    EXPECT_FALSE(IsWindowEnabled(app->AppWindow()));
    plugin.EnableHostWindow();
    EXPECT_TRUE(IsWindowEnabled(app->AppWindow()));

    event.interfaceFlag = 1;
    WalkPlugin withInterface(app);
    EXPECT_EQ(withInterface.IsValid(), 1);
    ASSERT_NE(withInterface.Layer(), nullptr);
    EXPECT_EQ(withInterface.Layer()->LayerID(), withInterface.Family());
    EXPECT_EQ(withInterface.Layer()->Used(), 0u);
    EXPECT_EQ(withInterface.Layer()->IsModal(), 0);
    withInterface.DisableHostWindow();
    EXPECT_FALSE(IsWindowEnabled(host));
    withInterface.EnableHostWindow();
    EXPECT_TRUE(IsWindowEnabled(host));
    event.interfaceFlag = 0;
    DestroyWindow(host);
}
