// Pigmora's dialog opened by the driver's parameters selector over a host of the tests, with the
// starter styles and brushes in the test program's host folder: the pages and the block, brush
// buttons, the seed field, the style list's Save As, Delete and Reset, the timed preview and what
// it paints, Cancel, the Center dialog, and screenshots. The dialogs are driven by messages from
// inside their own message loops.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "dialog_driver.h"
#include "colour/clrcontext.h"
#include "colour/clrdrop.h"
#include "controls/ctlinit.h"
#include "controls/dropgrid.h"
#include "controls/help.h"
#include "controls/imageview.h"
#include "controls/loadstr.h"
#include "controls/slider.h"
#include "filters/driver.h"
#include "filters/fltdlg.h"
#include "filters/pigdlg.h"
#include "filters/pigmora.h"
#include "filters/pigparams.h"
#include "filters/tilefile.h"
#include "gfx/core/engine.h"
#include "gfx/core/image.h"
#include "gfx/display/display.h"
#include "test_env.h"
#include "test_host.h"

namespace {

// The Uniform Fill dialog that Others... opens: answers OK with g_otherColour.
ColorSpec g_otherColour = {};
int g_othersAsked = 0;
int AnswerOthers(ColourContext*, HWND, const char*, ColorSpec* colour, void*, uint32_t) {
    ++g_othersAsked;
    *colour = g_otherColour;
    return 1;
}

int g_viewerCalls = 0;
BOOL RecordViewer(HWND, const char*, UINT, ULONG_PTR) {
    ++g_viewerCalls;
    return TRUE;
}

class PigmoraDialogEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        HINSTANCE self = GetModuleHandleA(nullptr);
        g_filterModule.instance = g_filterModule.resourceInstance = self;
        LoadTextSetInstance(self);
        ControlsSetInstances(self, self);
        ASSERT_TRUE(ControlsInit());
        ASSERT_TRUE(EngineInit());
        ASSERT_EQ(MruControlRegister(), 1);
        ASSERT_EQ(ImageViewRegister(self), 1);
        HelpSetViewer(RecordViewer);
    }
    void TearDown() override {
        HelpSetViewer(nullptr);
        ImageViewUnregister(GetModuleHandleA(nullptr));
        EngineTerm();
        ControlsTerm();
    }
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new PigmoraDialogEnvironment);

// The tab page that holds a control.
HWND PageWith(HWND dialog, int id) {
    for (HWND child = FindWindowExA(dialog, nullptr, "#32770", nullptr); child;
         child = FindWindowExA(dialog, child, "#32770", nullptr))
        if (GetDlgItem(child, id)) return child;
    return nullptr;
}

void ShowTab(HWND dialog, int index) {
    HWND tabs = GetDlgItem(dialog, kIdPigTabs);
    SendMessageA(tabs, TCM_SETCURSEL, WPARAM(index), 0);
    NMHDR hdr = {tabs, UINT_PTR(kIdPigTabs), UINT(TCN_SELCHANGE)};
    SendMessageA(dialog, WM_NOTIFY, WPARAM(kIdPigTabs), LPARAM(&hdr));
}

void Slide(HWND page, int id, int value) {
    SliderSetValue(page, id, value);
    Send(page, id);
}

// Paths compare as the file system does, letter case ignored.
::testing::AssertionResult SamePath(const std::string& a, const std::string& b) {
    if (_stricmp(a.c_str(), b.c_str()) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a << " is not " << b;
}

PigmoraParams* Block(TestHost& host) { return PigmoraParamsOf(&host.rec); }

int Previews(const TestHost& host) {
    int n = 0;
    for (auto& p : host.progress) n += p.first == -2 && p.second == 100;
    return n;
}

// ---- The host folder: the starter styles and brushes ----

std::string HostFolder() { return TestConfigFolder(); }
std::string IniPath() { return HostFolder() + "pigmora.ini"; }

std::string ProgramFolder() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    return folder.substr(0, folder.find_last_of('\\') + 1);
}

void InstallStarter(const std::string& extra = "") {
    const std::string starter = ProgramFolder() + "pigmora-starter\\";
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, IniPath().c_str());
    std::vector<uint8_t> ini = ReadBytes(starter + "pigmora.ini");
    ini.insert(ini.end(), extra.begin(), extra.end());
    ASSERT_TRUE(WriteBytes(IniPath(), ini));
    CreateDirectoryA((HostFolder() + "Brushes").c_str(), nullptr);
    for (const char* name : {"round.bmp", "hard.bmp", "flat.bmp", "chalk.bmp", "dab.bmp", "large.bmp"})
        ASSERT_TRUE(CopyFileA((starter + "Brushes\\" + name).c_str(), (HostFolder() + "Brushes\\" + name).c_str(), FALSE))
            << name;
    PigmoraIniPathReset();
}

std::string IniValue(const char* section, const char* key) {
    char value[512] = "";
    GetPrivateProfileStringA(section, key, "(missing)", value, sizeof value, IniPath().c_str());
    return value;
}

void SetCurrent(const char* name) {
    WritePrivateProfileStringA("PresetList", "Current", name, IniPath().c_str());
}

// A brush file outside the brush folder, and a 24-bit picture that is no brush.
std::string UserBrush() {
    const std::string path = HostFolder() + "MyBrush.bmp";
    std::vector<uint8_t> coverage(12 * 12);
    for (int i = 0; i < 144; ++i) coverage[size_t(i)] = uint8_t((i * 37) & 255);
    WriteBytes(path, BuildBmp(BrushSpec(12, 12, coverage)));
    return path;
}
std::string ColourPicture() {
    const std::string path = HostFolder() + "photo24.bmp";
    BmpSpec spec;
    spec.width = spec.height = 4;
    spec.bits = 24;
    spec.rows.assign(size_t(StoredRowBytes(4, 24)) * 4, 90);
    WriteBytes(path, BuildBmp(spec));
    return path;
}

std::string g_pickPath;
BOOL WINAPI PickFile(OPENFILENAMEA* request) {
    snprintf(request->lpstrFile, request->nMaxFile, "%s", g_pickPath.c_str());
    return TRUE;
}

// ---- A host with a real picture ----

struct PigmoraHost {
    TestHost host;
    GfxImage* image = nullptr;
    GfxDisplay* display = nullptr;
    PigmoraHost(int w, int h) : host(w, h, 3) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                host.At(x, y, 0) = uint8_t(x * 5);
                host.At(x, y, 1) = uint8_t(y * 7);
                host.At(x, y, 2) = uint8_t(128 + x - y);
            }
        image = EngineImageOf(host.image, w, h, 3);
        display = DisplayCreate();
        host.engineImage = image;
        host.engineDisplay = display;
    }
    ~PigmoraHost() {
        ImageFree(image);
        DisplayFree(display);
    }
    int Open(std::vector<Step> steps) {
        return RunWithSteps(std::move(steps), [&] { return int(host.Call(filterSelectorParameters, kFilterPigmora)); });
    }
};

struct PigmoraDialog : ::testing::Test {
    void SetUp() override {
        InstallStarter();
        ShownBoxes().clear();
        TileFileSetDialogs(PickFile, nullptr);
    }
    void TearDown() override {
        TileFileSetDialogs(nullptr, nullptr);
        WritePrivateProfileStringA(nullptr, nullptr, nullptr, IniPath().c_str());
        DeleteFileA(IniPath().c_str());
        PigmoraIniPathReset();
    }
};

}  // namespace

TEST_F(PigmoraDialog, OpensOnTheCurrentStyleAndOkKeepsThePagesEdits) {
    PigmoraHost p(120, 80);
    const int result = p.Open({[&](HWND d) {
        EXPECT_EQ(Caption(d), "Paint Pigmora");
        HWND tabs = GetDlgItem(d, kIdPigTabs);
        ASSERT_EQ(SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0), 5);
        const char* names[] = {"Brush", "Color", "Size", "Angle", "Trans"};
        for (int i = 0; i < 5; ++i) {
            char text[32] = "";
            TCITEMA item = {};
            item.mask = TCIF_TEXT;
            item.pszText = text;
            item.cchTextMax = sizeof text;
            SendMessageA(tabs, TCM_GETITEMA, WPARAM(i), LPARAM(&item));
            EXPECT_STREQ(text, names[i]);
        }
        EXPECT_EQ(ListItems(d, kStyleListId),
                  (std::vector<std::string>{"Chalk", "Default", "Impasto", "Pointillist", "Watercolour"}));
        EXPECT_EQ(Selected(d, kStyleListId), "Default");
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, kIdPigSave)));    // a fixed style
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, kIdPigDelete)));

        HWND brush = PageWith(d, kIdPigDensity);
        ASSERT_NE(brush, nullptr);
        PigmoraParams* b = PigmoraParamsOf(&p.host.rec);
        EXPECT_EQ(b->brushButton, 357);
        EXPECT_EQ(ItemText(brush, kIdPigBrushLabel), "Brush: round.bmp");
        EXPECT_EQ(ItemText(brush, kIdPigSeed), "7");
        EXPECT_EQ(SliderGetValue(brush, kIdPigDensity), 50);
        EXPECT_EQ(IsDlgButtonChecked(brush, kIdPigLayerRandom), BST_CHECKED);
        const std::string strokes = ItemText(brush, kIdPigStrokes);
        EXPECT_EQ(strokes, std::to_string(StrokeCount(50)) + " strokes");

        HWND angle = PageWith(d, 389);
        ASSERT_NE(angle, nullptr);
        EXPECT_EQ(Selected(angle, 389), "Randomly");
        EXPECT_EQ(ItemText(angle, 392), "This:");
        EXPECT_EQ(SliderGetValue(angle, 387), -180);

        // Edits on three pages; Save comes on for a writeable style only.
        Slide(brush, kIdPigDensity, 80);
        EXPECT_EQ(ItemText(brush, kIdPigStrokes), std::to_string(StrokeCount(80)) + " strokes");
        Send(brush, kIdPigLayerPaint);
        EXPECT_EQ(IsDlgButtonChecked(brush, kIdPigLayerPaint), BST_CHECKED);
        EXPECT_EQ(IsDlgButtonChecked(brush, kIdPigLayerRandom), BST_UNCHECKED);
        Send(brush, 360, BN_CLICKED);
        EXPECT_EQ(ItemText(brush, kIdPigBrushLabel), "Brush: chalk.bmp");
        EXPECT_EQ(b->modified, 1);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, kIdPigSave)));
        HWND colour = PageWith(d, kIdPigHue);
        ASSERT_NE(colour, nullptr);
        Slide(colour, kIdPigHue, 33);
        Send(colour, kIdPigBrushSolid);
        EXPECT_EQ(IsDlgButtonChecked(colour, kIdPigBrushFromImage), BST_UNCHECKED);
        Slide(angle, 388, 120);
        Post(d, IDOK);
    }});
    EXPECT_EQ(result, 0);
    PigmoraParams* b = Block(p.host);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->density, 80);
    EXPECT_EQ(b->layering, kLayerPaint);
    EXPECT_EQ(b->brushButton, 360);
    EXPECT_TRUE(SamePath(b->brushPath, HostFolder() + "Brushes\\chalk.bmp"));
    EXPECT_EQ(b->hueVariation, 33);
    EXPECT_EQ(b->solidBrushColour, 1);
    EXPECT_EQ(b->angleVariation, 120);
    // The run paints with the edited block.
    EXPECT_EQ(p.host.Run(kFilterPigmora), 0);
}

TEST_F(PigmoraDialog, TheSeedFieldAndRandomize) {
    PigmoraHost p(60, 40);
    p.Open({[&](HWND d) {
        HWND brush = PageWith(d, kIdPigSeed);
        PigmoraParams* b = Block(p.host);
        struct Case {
            const char* typed;
            const char* shown;
            int32_t seed;
        };
        const Case cases[] = {{"0", "1", 1}, {"2000", "999", 999}, {"42", "42", 42}, {"x", "1", 1}};
        for (const Case& c : cases) {
            SetDlgItemTextA(brush, kIdPigSeed, c.typed);  // the field tells its page itself
            EXPECT_EQ(ItemText(brush, kIdPigSeed), c.shown) << c.typed;
            EXPECT_EQ(b->seed, c.seed) << c.typed;
        }
        for (int i = 0; i < 20; ++i) {
            Send(brush, kIdPigRandomize);
            EXPECT_GE(b->seed, 1);
            EXPECT_LE(b->seed, 999);
            EXPECT_EQ(ItemText(brush, kIdPigSeed), std::to_string(b->seed));
        }
        Post(d, IDOK);
    }});
}

TEST_F(PigmoraDialog, BrushButtonsFromTheStylesBrushPath) {
    const std::string user = UserBrush();
    InstallStarter("\n[Mine]\nBrushName=" + user + "\nWriteable=1\nBrushParms=345,50,7,0,0\n"
                   "\n[Lost]\nBrushName=nowhere.bmp\nWriteable=1\nBrushParms=345,50,7,0,0\n");
    WritePrivateProfileStringA("PresetList", "NumStyles", "7", IniPath().c_str());
    WritePrivateProfileStringA("PresetList", "Style6", "Mine", IniPath().c_str());
    WritePrivateProfileStringA("PresetList", "Style7", "Lost", IniPath().c_str());
    SetCurrent("Mine");
    PigmoraHost p(60, 40);
    p.Open({[&](HWND d) {
                // A brush that is no button's: the user button shows it.
                HWND brush = PageWith(d, kIdPigSeed);
                PigmoraParams* b = Block(p.host);
                EXPECT_EQ(b->brushButton, kBrushButtonUser);
                EXPECT_TRUE(SamePath(b->userBrushPath, user));
                EXPECT_EQ(ItemText(brush, kIdPigBrushLabel), "Brush: mybrush.bmp");
                EXPECT_NE(PigmoraDialogStateOf(PigmoraDialogContext())->brushes[6], nullptr);
                EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, kIdPigDelete)));
                // One that loads nowhere: the first button and its path.
                Choose(d, kStyleListId, "Lost");
                EXPECT_EQ(b->brushButton, kBrushButtonFirst);
                EXPECT_TRUE(SamePath(b->brushPath, HostFolder() + "Brushes\\round.bmp"));
                EXPECT_EQ(ItemText(brush, kIdPigBrushLabel), "Brush: round.bmp");
                // Loading a 24-bit picture is refused without a word.
                g_pickPath = ColourPicture();
                Send(brush, 360, BN_CLICKED);
                Send(brush, kIdPigLoadBrush);
                EXPECT_EQ(b->brushButton, kBrushButtonFirst);
                EXPECT_TRUE(SamePath(b->brushPath, HostFolder() + "Brushes\\round.bmp"));
                EXPECT_TRUE(ShownBoxes().empty());
                // A real brush is taken by the user button.
                g_pickPath = user;
                Send(brush, kIdPigLoadBrush);
                EXPECT_EQ(b->brushButton, kBrushButtonUser);
                EXPECT_TRUE(SamePath(b->brushPath, user));
                Screenshot(d, "pigmora-brush");
            },
            [&](HWND d) { Post(d, IDCANCEL); }});
}

namespace {

// The Center dialog's frame in a shot of the dialog: the host picture scaled into the thumbnail
// (every sampled point the colour of the picture's pixel there, or of a neighbour where the
// scaling rounds the other way), white around it inside the black outline, and the mark's
// horizontal line, drawn exclusive-or, black on the white to the right of a centre clicked at
// the frame's right edge, half-way down.
void ExpectThumbnail(const Shot& shot, HWND centre, const TestHost& host) {
    HWND frame = GetDlgItem(centre, kIdPigCenterFrame);
    RECT client, window;
    GetClientRect(frame, &client);
    GetWindowRect(centre, &window);
    POINT origin = {0, 0};
    MapWindowPoints(frame, nullptr, &origin, 1);
    const int ox = origin.x - window.left, oy = origin.y - window.top;
    auto at = [&](int x, int y) { return shot.At(ox + x, oy + y); };
    const RECT thumb = CenterThumbRect(client.right, client.bottom, host.width, host.height);
    const int tw = thumb.right - thumb.left, th = thumb.bottom - thumb.top;
    ASSERT_GT(tw, 20);
    ASSERT_GT(th, 20);
    auto alike = [](uint32_t shown, uint32_t want) {
        for (int k = 0; k < 3; ++k) {
            const int a = int((shown >> (8 * k)) & 255), b = int((want >> (8 * k)) & 255);
            if (a - b > 8 || b - a > 8) return false;
        }
        return true;
    };
    auto picture = [&](int x, int y) {
        const uint8_t* p = &host.image[(size_t(y) * host.width + x) * 3];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    };
    int sampled = 0, matching = 0;
    for (int y = 1; y < th - 1; y += 3)
        for (int x = 1; x < tw - 1; x += 3) {
            const uint32_t shown = at(thumb.left + x, thumb.top + y);
            const int px = x * host.width / tw, py = y * host.height / th;
            bool found = false;
            for (int dy = -1; dy <= 1 && !found; ++dy)
                for (int dx = -1; dx <= 1 && !found; ++dx) {
                    const int qx = px + dx, qy = py + dy;
                    if (qx >= 0 && qy >= 0 && qx < host.width && qy < host.height) found = alike(shown, picture(qx, qy));
                }
            ++sampled;
            matching += found;
        }
    // A few points may fall on the mark.
    EXPECT_GE(matching, sampled - 8) << "of " << sampled << " points of the thumbnail";
    EXPECT_EQ(at(0, 0), 0x000000u) << "the outline";
    EXPECT_EQ(at(client.right - 1, client.bottom - 1), 0x000000u) << "the outline";
    EXPECT_EQ(at(3, 3), 0xFFFFFFu);
    EXPECT_EQ(at(client.right - 4, client.bottom - 4), 0xFFFFFFu);
    EXPECT_EQ(at(thumb.left - 3, (thumb.top + thumb.bottom) / 2), 0xFFFFFFu);
    int markRow = -1;
    for (int y = thumb.top; y < thumb.bottom && markRow < 0; ++y)
        if (at(thumb.right + 5, y) == 0x000000u) markRow = y;
    // The click was half-way down the frame.
    EXPECT_GE(markRow, client.bottom / 2 - 2) << "the mark right of the picture's edge";
    EXPECT_LE(markRow, client.bottom / 2 + 2);
    EXPECT_EQ(at(thumb.right + 11, markRow), 0xFFFFFFu) << "the mark is 10 pixels either side";
}

}  // namespace

TEST_F(PigmoraDialog, VariationTypesSetTheLabelsAndTheCenter) {
    PigmoraHost p(90, 60);
    p.Open({[&](HWND d) {
                ShowTab(d, 2);
                HWND size = PageWith(d, 379);
                ASSERT_NE(size, nullptr);
                EXPECT_TRUE(IsWindowVisible(size));
                EXPECT_EQ(ListItems(size, 379).size(), 8u);
                EXPECT_EQ(ItemText(size, 382), "Size:");
                EXPECT_FALSE(IsWindowVisible(GetDlgItem(size, 383)));
                EXPECT_FALSE(IsWindowVisible(GetDlgItem(size, 376)));
                EXPECT_FALSE(IsWindowEnabled(GetDlgItem(size, 381)));
                Choose(size, 379, "By Radial Distance");
                EXPECT_EQ(Block(p.host)->sizeType, kVaryRadial);
                EXPECT_EQ(ItemText(size, 382), "Center:");
                EXPECT_EQ(ItemText(size, 383), "Edge:");
                EXPECT_EQ(ItemText(size, 385), "From center to edge");
                EXPECT_TRUE(IsWindowVisible(GetDlgItem(size, 376)));
                EXPECT_TRUE(IsWindowEnabled(GetDlgItem(size, 381)));
                Screenshot(d, "pigmora-size");
                Post(size, 381);  // the Center dialog
            },
            [&](HWND centre) {
                EXPECT_EQ(Caption(centre), "Set Center");
                // A click at the frame's right edge, past the thumbnail: the picture's right edge.
                HWND frame = GetDlgItem(centre, kIdPigCenterFrame);
                RECT r;
                GetClientRect(frame, &r);
                POINT at = {r.right - 1, r.bottom / 2};
                MapWindowPoints(frame, centre, &at, 1);
                SendMessageA(centre, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
                EXPECT_EQ(ItemText(centre, kIdPigCenterX), std::to_string(r.right - 1));
            },
            [&](HWND centre) {
                // The dialog as it painted itself, not repainted for the picture.
                const Shot shot = Screenshot(centre, "pigmora-center", true);
                ExpectThumbnail(shot, centre, p.host);
                Post(centre, IDOK);
            },
            [&](HWND d) {
                EXPECT_DOUBLE_EQ(Block(p.host)->centreX, 1.0);
                EXPECT_NEAR(Block(p.host)->centreY, 0.5, 0.02);
                Post(d, IDOK);
            }});
}

TEST_F(PigmoraDialog, TheColourPageKeepsRgbColours) {
    PigmoraHost p(60, 40);
    p.Open({[&](HWND d) {
        ShowTab(d, 1);
        HWND colour = PageWith(d, kIdPigHue);
        PigmoraParams* b = Block(p.host);
        const ColorSpec* shown = ColorDropDownKept(GetDlgItem(colour, kIdPigBackColour));
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->c[0], 255);  // the Default style's white background
        EXPECT_EQ(IsDlgButtonChecked(colour, kIdPigBackFromImage), BST_CHECKED);
        // A colour chosen with Others... in the brush colour's drop-down.
        g_otherColour = {COLOR_MODEL_RGB255, COLOR_SOURCE_USER, 0, {200, 10, 20, 0}};
        ColorDropDownSetUniformFill(AnswerOthers);
        HWND brush = GetDlgItem(colour, kIdPigBrushColour);
        auto others = [&] {
            GridDropDownSetSel(brush, kDropValueOwn);
            SendMessageA(colour, WM_COMMAND, MAKEWPARAM(kIdPigBrushColour, kDropNotifyOthers), LPARAM(brush));
        };
        others();
        EXPECT_EQ(b->brushColour.c[0], 200);
        EXPECT_EQ(b->brushColour.c[2], 20);
        EXPECT_EQ(b->modified, 1);
        EXPECT_EQ(ColorDropDownKept(brush)->c[0], 200);
        EXPECT_EQ(g_othersAsked, 1);
        b->modified = 0;
        others();
        EXPECT_EQ(b->modified, 0);  // the same colour changes nothing
        ColorDropDownSetUniformFill(nullptr);
        Send(colour, kIdPigBackSolid);
        EXPECT_EQ(b->solidBackground, 1);
        Screenshot(d, "pigmora-color");
        ShowTab(d, 3);
        Screenshot(d, "pigmora-angle");
        ShowTab(d, 4);
        Screenshot(d, "pigmora-trans");
        Post(d, IDOK);
    }});
}

TEST_F(PigmoraDialog, SaveAsRefusesBadAndExistingNamesAndDeleteTakesTheWholeName) {
    PigmoraHost p(60, 40);
    std::string before;
    p.Open({[&](HWND d) {
                before = Block(p.host)->styleName;
                Post(d, kIdPigSaveAsButton);
            },
            [&](HWND save) {
                EXPECT_EQ(Caption(save), "Save Style As");
                Screenshot(save, "pigmora-save-as");
                SetDlgItemTextA(save, kIdPigSaveAsName, "PresetList");
                Send(save, IDOK);  // refused: the dialog stays
                EXPECT_TRUE(IsWindow(save));
                EXPECT_EQ(ShownBoxes().size(), 1u);
                SetDlgItemTextA(save, kIdPigSaveAsName, "a=b");
                Send(save, IDOK);
                EXPECT_EQ(ShownBoxes().size(), 2u);
                SetDlgItemTextA(save, kIdPigSaveAsName, "impasto");  // exists, other letter case
                Post(save, IDOK);
            },
            [&](HWND d) {
                EXPECT_EQ(ListItems(d, kStyleListId).size(), 5u);
                EXPECT_EQ(std::string(Block(p.host)->styleName), before);  // keeps its own name
                EXPECT_EQ(IniValue("Impasto", "BrushParms"), "347,60,21,60,60");
                Post(d, kIdPigSaveAsButton);
            },
            [&](HWND save) {
                SetDlgItemTextA(save, kIdPigSaveAsName, "Chalk Soft");
                Post(save, IDOK);
            },
            [&](HWND d) {
                EXPECT_EQ(Selected(d, kStyleListId), "Chalk Soft");
                EXPECT_EQ(IniValue("PresetList", "Current"), "Chalk Soft");
                EXPECT_EQ(IniValue("Chalk Soft", "Writeable"), "1");
                // Chalk is made writeable on disk so that it can go.
                WritePrivateProfileStringA("Chalk", "Writeable", "1", IniPath().c_str());
                Choose(d, kStyleListId, "Chalk");
                EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, kIdPigDelete)));
                ShownBoxes().clear();
                Send(d, kIdPigDelete);
                ASSERT_EQ(ShownBoxes().size(), 1u);
                EXPECT_EQ(ShownBoxes()[0].text, "Are you sure you want to delete style: \"Chalk\"");
                EXPECT_EQ(ShownBoxes()[0].caption, "Delete");
                EXPECT_EQ(ListItems(d, kStyleListId),
                          (std::vector<std::string>{"Chalk Soft", "Default", "Impasto", "Pointillist", "Watercolour"}));
                EXPECT_EQ(Selected(d, kStyleListId), "Default");
                EXPECT_EQ(IniValue("Chalk", "BrushParms"), "(missing)");
                EXPECT_EQ(IniValue("Chalk Soft", "Writeable"), "1");
                Post(d, IDOK);
            }});
    EXPECT_EQ(IniValue("PresetList", "NumStyles"), "5");
    EXPECT_EQ(IniValue("PresetList", "Style1"), "Chalk Soft");
}

TEST_F(PigmoraDialog, CancelKeepsTheBlockAndWritesTheStyleListAndAFailedResetStaysOpen) {
    PigmoraHost p(60, 40);
    // The list on disk out of order: closing writes it as the box sorts it.
    WritePrivateProfileStringA("PresetList", "Style1", "Watercolour", IniPath().c_str());
    WritePrivateProfileStringA("PresetList", "Style5", "Default", IniPath().c_str());
    // A block the host holds from an earlier OK (a block made by a cancelled opening is not kept).
    ASSERT_EQ(p.Open({[&](HWND d) { Post(d, IDOK); }}), 0);
    int32_t before = 0;
    const int result = p.Open({[&](HWND d) {
        ASSERT_NE(Block(p.host), nullptr);
        before = Block(p.host)->density;
        HWND brush = PageWith(d, kIdPigDensity);
        Slide(brush, kIdPigDensity, 12);
        EXPECT_EQ(Block(p.host)->density, 12);
        // Reset with no current style: nothing changes and the dialog stays.
        SetCurrent(nullptr);
        Send(d, kIdPigReset);
        EXPECT_TRUE(IsWindow(d));
        EXPECT_EQ(Block(p.host)->density, 12);
        SetCurrent("Default");
        Send(d, kIdPigReset);
        EXPECT_EQ(Block(p.host)->density, 50);
        EXPECT_EQ(SliderGetValue(brush, kIdPigDensity), 50);
        Slide(brush, kIdPigDensity, 12);
        Post(d, IDCANCEL);
    }});
    EXPECT_EQ(result, 1);
    ASSERT_NE(Block(p.host), nullptr);
    EXPECT_EQ(before, 50);
    EXPECT_EQ(Block(p.host)->density, before);
    EXPECT_EQ(IniValue("PresetList", "Style1"), "Chalk");
    EXPECT_EQ(IniValue("PresetList", "Style5"), "Watercolour");
}

// Auto-preview on, three changes a third of a second apart: one preview, no sooner than a second
// after the last change, and it is exactly what a host run paints. The times are the changes' own
// and the preview's (taken in the host's progress call), so a slow machine only makes the gaps
// longer; and each change is made in the tick that ends its wait, which ran out before the
// dialog's timer could, so the change restarts that timer before it fires.
TEST_F(PigmoraDialog, ThreeChangesWithinASecondGiveOnePreviewThatIsAHostRun) {
    PigmoraHost p(120, 80);
    PigmoraParams* b = nullptr;
    std::vector<uint8_t> preview;
    int w = 0, h = 0;
    int64_t changed[3] = {}, previewed = 0;
    p.host.onProgress = [&](int32_t done, int32_t total) {
        if (done == -2 && total == 100 && !previewed) previewed = ClockMs();
    };
    auto change = [&](int n, int id, int value) {
        return [&, n, id, value](HWND d) {
            Slide(PageWith(d, id), id, value);
            changed[n] = ClockMs();
        };
    };
    p.Open({[&](HWND d) {
                b = Block(p.host);
                p.host.progress.clear();
                Send(d, kIdAutoPreview);
                change(0, kIdPigDensity, 40)(d);
            },
            After(330, change(1, kIdPigHorizontal, 20)),
            After(330, change(2, kIdPigDensity, 60)),
            WaitUntil([&] { return Previews(p.host) > 0; }, 8000),
            Wait(1300),  // long enough for a second preview should the timer go on running
            [&](HWND d) {
                EXPECT_EQ(Previews(p.host), 1);
                GfxImage* shown = PigmoraDialogStateOf(PigmoraDialogContext())->preview;
                ASSERT_NE(shown, nullptr);
                w = shown->width;
                h = shown->height;
                for (int y = 0; y < h; ++y) {
                    const uint8_t* row = ImagePixelAddress(shown, 0, h - 1 - y);
                    for (int x = 0; x < w; ++x)
                        for (int k = 0; k < 3; ++k) preview.push_back(row[x * 3 + 2 - k]);
                }
                Screenshot(d, "pigmora-preview");
                Post(d, IDOK);
            }});
    ASSERT_EQ(w, 120);
    ASSERT_EQ(h, 80);
    ASSERT_GT(changed[2], changed[0]);
    // The timer starts when the dialog hears of the change, after the change's own time; a timer
    // may come in at most one tick of the system's clock early.
    EXPECT_GE(previewed - changed[2], 1000 - 16) << "after the changes at 0, " << changed[1] - changed[0] << " and "
                                                 << changed[2] - changed[0] << " ms";
    ASSERT_EQ(b->seed, 7);
    EXPECT_EQ(p.host.Run(kFilterPigmora), 0);
    EXPECT_EQ(preview, p.host.image);
}

// Pigmora's Help button and F1 on a page's item: help on the topic when the host's help file is
// installed; otherwise the module's box that names the filter and says there is no help, never
// the help viewer (it would wait in its own box for the file and offer a file picker).
TEST_F(PigmoraDialog, HelpWithoutAHelpFileSaysThereIsNone) {
    const std::string installed = TestScratchFolder() + "VISTREL.HLP";
    ASSERT_TRUE(WriteBytes(installed, {'?', '_'}));
    for (bool there : {true, false}) {
        SCOPED_TRACE(there ? "help installed" : "no help file");
        PigmoraHost p(120, 80);
        if (there) p.host.helpPath = installed;
        ShownBoxes().clear();
        g_viewerCalls = 0;
        const int result = p.Open({[&](HWND d) {
            Send(d, kIdDialogHelp);
            HWND page = PageWith(d, kIdPigDensity);
            ASSERT_NE(page, nullptr);
            HELPINFO info = {};
            info.cbSize = sizeof info;
            info.iCtrlId = kIdPigDensity;
            info.hItemHandle = GetDlgItem(page, kIdPigDensity);
            SendMessageA(page, WM_HELP, 0, LPARAM(&info));
            if (there) {
                EXPECT_EQ(g_viewerCalls, 2);
                EXPECT_TRUE(ShownBoxes().empty());
            } else {
                EXPECT_EQ(g_viewerCalls, 0);
                ASSERT_EQ(ShownBoxes().size(), 2u);
                for (const ShownBox& box : ShownBoxes()) {
                    EXPECT_EQ(box.caption, "Pigmora Help");
                    EXPECT_EQ(box.text, "Pigmora is one of the four QORVA62 filters: Glass, Vardane, Pigmora and "
                                        "Ornavel.\r\n\r\nNo help file is installed, so there is no help to show.");
                    EXPECT_TRUE(box.owned);
                }
            }
            Post(d, IDCANCEL);
        }});
        EXPECT_EQ(result, 1);
    }
}
