// The family's preference pages, about box and help in NUX3QXHUB: each page opens with the stored
// boxes checked and stores only its own longs on OK; pages the family does not know change
// nothing; a missing template shows nothing; the about box takes the size of its two pictures,
// shows them as they are stored and the alternate picture on a Shift-Control-Alt click; help
// reaches WinHelp (through its seam) with the family's help file and bounded keys.
#include "app_fixture.h"

#include "foundation/CPDUtils.h"
#include "foundation/CPrefsFile.h"
#include "foundation/CWindowsEnv.h"

#include "testsupport/dialog_driver.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace nxh;

namespace {

// ---- The record ----------------------------------------------------------------------------------

CPluginAppl::SGlobalPrefs& Prefs() { return CPluginAppl::gGlobalprefs; }

// Longs of distinct values (10 + index), with the listed longs set to 0 or 1.
void Fill(std::initializer_list<std::pair<int, long>> set) {
    for (int i = 0; i < 37; ++i) Prefs().value[i] = 10 + i;
    for (const auto& s : set) Prefs().value[s.first] = s.second;
}

bool StoredRecord(CPluginAppl::SGlobalPrefs& out) {
    CPrefsFile file(reinterpret_cast<const unsigned char*>("NUX3QXPref.nux"), CMemPool::Objects());
    if (file.Open(CFile::kRead) != 0) return false;
    unsigned long size = 0;
    bool ok = file.Info(CPluginAppl::kGlobalPrefsType, 1, nullptr, size) == 0 && size == sizeof(out);
    ok = ok && file.Read(reinterpret_cast<char*>(&out), sizeof(out), CPluginAppl::kGlobalPrefsType, 1) == 0;
    file.Close();
    return ok;
}

struct PageBoxes {
    long id;           // template
    long page;         // number in control 9999
    std::vector<std::pair<int, int>> boxes;  // check box, long
};
const std::vector<PageBoxes> kPages = {
    {10000, 1, {{200, 0}, {300, 1}, {400, 3}, {100, 4}}},
    {102, 2, {{200, 0}, {301, 29}, {501, 30}, {401, 31}}},
    {103, 3, {{200, 0}, {305, 12}, {405, 14}}},
    {104, 4, {{200, 0}, {604, 5}, {304, 7}, {504, 8}, {404, 9}, {104, 10}}},
    {105, 5, {{200, 0}, {303, 34}, {503, 35}, {403, 36}}},
};

bool Checked(HWND d, int id) { return IsDlgButtonChecked(d, id) == BST_CHECKED; }

bool Centred(HWND d) {
    RECT r;
    GetWindowRect(d, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    return r.left == GetSystemMetrics(SM_CXSCREEN) / 2 - w / 2 && r.top == GetSystemMetrics(SM_CYSCREEN) / 2 - h / 2;
}

// ---- Key state and help seams ----------------------------------------------------------------------

SHORT gKeys[256];
SHORT FakeKeys(int vk) { return vk >= 0 && vk < 256 ? gKeys[vk] : 0; }

struct HelpCall {
    HWND owner;
    std::string file;
    UINT command;
    std::string key;  // HELP_KEY only
};
std::vector<HelpCall> gHelpCalls;
BOOL gHelpAnswer = TRUE;
BOOL RecordHelp(HWND owner, const char* file, UINT command, ULONG_PTR data) {
    gHelpCalls.push_back({owner, file ? file : "", command, command == HELP_KEY ? reinterpret_cast<const char*>(data) : ""});
    return gHelpAnswer;
}

// A 24-bit bitmap resource as stored.
Shot Resource(long id) {
    Shot p;
    const BITMAPINFOHEADER* h = CWindowsEnv::GetDIBResource(id);
    if (!h || h->biBitCount != 24) return p;
    p.width = h->biWidth;
    p.height = h->biHeight;
    const unsigned char* bits = reinterpret_cast<const unsigned char*>(h) + h->biSize;
    const int stride = (p.width * 3 + 3) & ~3;
    p.pixels.resize(std::size_t(p.width) * p.height);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const unsigned char* s = bits + std::size_t(p.height - 1 - y) * stride + x * 3;
            p.pixels[std::size_t(y) * p.width + x] = std::uint32_t(s[2]) << 16 | std::uint32_t(s[1]) << 8 | s[0];
        }
    return p;
}

class PrefsDialogs : public PluginHostTest {
protected:
    void SetUp() override {
        PluginHostTest::SetUp();
        for (SHORT& k : gKeys) k = 0;
        CPDUtils::SetKeyStateProc(FakeKeys);
        gHelpCalls.clear();
        gHelpAnswer = TRUE;
        CPluginAppl::SetWinHelpProc(RecordHelp);
        owner = CreateWindowExA(0, "STATIC", "host", WS_POPUP | WS_VISIBLE, 10, 10, 60, 40, nullptr, nullptr, nullptr,
                                nullptr);
        SetForegroundWindow(owner);
    }
    void TearDown() override {
        CPDUtils::SetKeyStateProc(nullptr);
        CPluginAppl::SetWinHelpProc(nullptr);
        if (owner) DestroyWindow(owner);
        PluginHostTest::TearDown();
    }
    HWND owner = nullptr;
};

}  // namespace

// Every page opens centred, owned by the foreground window, with its own boxes and box 200 checked
// as the record has them; Cancel leaves the record and the settings file as they were.
TEST_F(PrefsDialogs, EachPageOpensWithTheStoredBoxesChecked) {
    CHostEvent event;
    ASSERT_TRUE(MakeApp(event));
    for (int pattern = 0; pattern < 2; ++pattern) {
        for (const PageBoxes& p : kPages) {
            Fill({});
            for (std::size_t i = 0; i < p.boxes.size(); ++i) Prefs().value[p.boxes[i].second] = long((i + pattern) % 2);
            const CPluginAppl::SGlobalPrefs before = Prefs();
            CPluginAppl::SGlobalPrefs storedBefore;
            ASSERT_TRUE(StoredRecord(storedBefore));
            const HWND foreground = GetForegroundWindow();
            const std::string what = "page " + std::to_string(p.id) + " pattern " + std::to_string(pattern);
            const INT_PTR shown = RunWithSteps({[&](HWND d) {
                                                    EXPECT_EQ(CPluginAppl::WhatPrefsDialogAmI(d), p.page) << what;
                                                    EXPECT_TRUE(Centred(d)) << what;
                                                    if (pattern == 0) {
                                                        RedrawWindow(d, nullptr, nullptr,
                                                                     RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
                                                        Keep(Screenshot(d), "prefs-" + std::to_string(p.id), "nx-screens");
                                                    }
                                                    EXPECT_EQ(GetWindow(d, GW_OWNER), foreground) << what;
                                                    for (const auto& b : p.boxes)
                                                        EXPECT_EQ(Checked(d, b.first), before.value[b.second] != 0)
                                                            << what << " box " << b.first;
                                                    for (const auto& b : p.boxes)
                                                        CheckDlgButton(d, b.first, Checked(d, b.first) ? BST_UNCHECKED : BST_CHECKED);
                                                    PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
                                                }},
                                               [&] {
                                                   return INT_PTR(p.id == 10000 ? app->DoPrefsDialog()
                                                                                : app->WinPrefsDialog(p.id));
                                               });
            EXPECT_EQ(shown, 1) << what;
            EXPECT_EQ(std::memcmp(&Prefs(), &before, sizeof(before)), 0) << what << ": Cancel changed the record";
            CPluginAppl::SGlobalPrefs storedAfter;
            ASSERT_TRUE(StoredRecord(storedAfter));
            EXPECT_EQ(std::memcmp(&storedAfter, &storedBefore, sizeof(storedBefore)), 0) << what << ": Cancel wrote";
        }
    }
}

// OK stores the page's boxes only (page 2: longs 0, 29, 30 and 31) in the record and the settings
// file. The next application reads them: long 29 (the texture plug-in's remember) and long 31
// (the backdrop of family 'NX01') follow page 2's boxes.
TEST_F(PrefsDialogs, OkOnPage2StoresItsFourLongsForTheNextRun) {
    for (const bool on : {false, true}) {
        CHostEvent plain;
        ASSERT_TRUE(MakeApp(plain));
        Fill({{0, on ? 0 : 1}, {29, on ? 0 : 1}, {30, on ? 1 : 0}, {31, on ? 0 : 1}});
        const CPluginAppl::SGlobalPrefs before = Prefs();
        const INT_PTR shown = RunWithSteps({[&](HWND d) {
                                                CheckDlgButton(d, 200, on ? BST_CHECKED : BST_UNCHECKED);
                                                CheckDlgButton(d, 301, on ? BST_CHECKED : BST_UNCHECKED);
                                                CheckDlgButton(d, 501, on ? BST_UNCHECKED : BST_CHECKED);
                                                CheckDlgButton(d, 401, on ? BST_CHECKED : BST_UNCHECKED);
                                                PostMessageA(d, WM_COMMAND, IDOK, 0);
                                            }},
                                           [&] { return INT_PTR(app->WinPrefsDialog(102)); });
        EXPECT_EQ(shown, 1);
        for (int i = 0; i < 37; ++i) {
            if (i == 0 || i == 29 || i == 31)
                EXPECT_EQ(Prefs().value[i], on ? 1 : 0) << "long " << i;
            else if (i == 30)
                EXPECT_EQ(Prefs().value[i], on ? 0 : 1) << "long " << i;
            else
                EXPECT_EQ(Prefs().value[i], before.value[i]) << "long " << i;
        }
        CPluginAppl::SGlobalPrefs stored;
        ASSERT_TRUE(StoredRecord(stored));
        EXPECT_EQ(std::memcmp(&stored, &Prefs(), sizeof(stored)), 0) << "OK stores the record";
        DeleteApp();

        // The next run of the texture family, as a new process would start it.
        Fill({});
        CHostEvent texture;
        texture.family = 0x4E583031UL;  // 'NX01'
        texture.interfaceFlag = 1;
        ASSERT_TRUE(MakeApp(texture));
        EXPECT_EQ(app->GetGlobalPrefs()->value[29], on ? 1 : 0) << "remember the texture";
        EXPECT_EQ(IsWindowVisible(app->AppWindow()) != 0, on) << "backdrop";
        DeleteApp();
    }
}

// A page whose control 9999 holds no page number of the family checks no box and stores nothing.
TEST_F(PrefsDialogs, APageOfAnotherNumberChangesNothing) {
    Registered pages(BinPath("nxh_help.dll"));
    ASSERT_TRUE(pages.module());
    const int all[] = {100, 104, 200, 300, 301, 303, 304, 305, 400, 401, 403, 404, 405, 501, 503, 504, 604};
    for (const long id : {107L, 100L, 112L}) {  // "7", "0", "00002" (read as its first four characters)
        for (int i = 0; i < 37; ++i) Prefs().value[i] = 1;
        const INT_PTR ended = RunWithSteps({[&](HWND d) {
                                                EXPECT_EQ(CPluginAppl::WhatPrefsDialogAmI(d), 0) << id;
                                                for (int b : all) {
                                                    EXPECT_FALSE(Checked(d, b)) << id << " box " << b;
                                                    CheckDlgButton(d, b, BST_UNCHECKED);
                                                }
                                                PostMessageA(d, WM_COMMAND, IDOK, 0);
                                            }},
                                           [&] {
                                               return DialogBoxParamA(pages.module(), MAKEINTRESOURCEA(id), owner,
                                                                      CPluginAppl::WinPrefsDlgProc, 0);
                                           });
        EXPECT_EQ(ended, 1) << id;
        for (int i = 0; i < 37; ++i) EXPECT_EQ(Prefs().value[i], 1) << id << " long " << i;
    }
}

// The page number is the text of control 9999, read as at most four decimal digits.
TEST_F(PrefsDialogs, ThePageNumberComesFromControl9999) {
    HWND parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    HWND number = CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 1, 1, parent, HMENU(9999), nullptr, nullptr);
    const struct {
        const char* text;
        long page;
    } cases[] = {{"1", 1}, {"5", 5}, {"0003", 3}, {"0", 0}, {"6", 0}, {"7", 0}, {"", 0},
                 {"x", 0}, {"2a", 0}, {"-1", 0}, {"00002", 0}, {"12345", 0}};
    for (const auto& c : cases) {
        SetWindowTextA(number, c.text);
        EXPECT_EQ(CPluginAppl::WhatPrefsDialogAmI(parent), c.page) << '"' << c.text << '"';
    }
    DestroyWindow(number);
    EXPECT_EQ(CPluginAppl::WhatPrefsDialogAmI(parent), 0) << "no control 9999";
    DestroyWindow(parent);
    EXPECT_EQ(CPluginAppl::WhatPrefsDialogAmI(nullptr), 0);
}

// A template the library does not have: nothing is shown, the answer is false and the settings
// file is not written.
TEST_F(PrefsDialogs, AMissingTemplateShowsNothing) {
    CHostEvent event;
    ASSERT_TRUE(MakeApp(event));
    CPluginAppl::SGlobalPrefs stored;
    ASSERT_TRUE(StoredRecord(stored));
    Prefs().value[29] = stored.value[29] ? 0 : 1;
    std::size_t made = 9;
    EXPECT_EQ(RunWithSteps({}, [&] { return INT_PTR(app->WinPrefsDialog(106)); }, &made), 0);
    EXPECT_EQ(made, 0u);
    EXPECT_EQ(RunWithSteps({}, [&] { return INT_PTR(app->DoAboutBogDialog(10090)); }, &made), 0);
    EXPECT_EQ(made, 0u);
    CPluginAppl::SGlobalPrefs after;
    ASSERT_TRUE(StoredRecord(after));
    EXPECT_EQ(after.value[29], stored.value[29]);
}

// ---- About box -------------------------------------------------------------------------------------

namespace {

// Pixels of the picture that differ from the shot at (x0, y0).
int Differing(const Shot& shot, const Shot& picture, int x0, int y0) {
    int n = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (x0 + x >= shot.width || y0 + y >= shot.height || shot.At(x0 + x, y0 + y) != picture.At(x, y)) ++n;
    return n;
}

void Click(HWND d) {
    SendMessageA(d, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
    SendMessageA(d, WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
}

}  // namespace

// The about box is as wide as bitmaps 32010 and 32000 and as high as the higher one, centred,
// shows 32010 at the left and 32000 beside it, white below the lower one; a click with Shift,
// Control and Alt shows 32020 in 32010's place and keeps the box open, a plain click (or one with
// only two of the keys) closes it. The host's about box (CPluginManager) is the same dialog.
TEST_F(PrefsDialogs, TheAboutBoxShowsItsTwoPictures) {
    const Shot right = Resource(32000), left = Resource(32010), alternate = Resource(32020);
    ASSERT_GT(right.width, 0);
    ASSERT_GT(left.width, 0);
    ASSERT_EQ(alternate.width, left.width);
    ASSERT_NE(right.height, left.height) << "the art should show which height wins";
    const int width = right.width + left.width, height = right.height > left.height ? right.height : left.height;

    CHostEvent event;
    ASSERT_TRUE(MakeApp(event));
    const HWND foreground = GetForegroundWindow();
    const INT_PTR shown = RunWithSteps(
        {[&](HWND d) {
             RECT r;
             GetWindowRect(d, &r);
             EXPECT_EQ(r.right - r.left, width);
             EXPECT_EQ(r.bottom - r.top, height);
             EXPECT_TRUE(Centred(d));
             EXPECT_EQ(GetWindow(d, GW_OWNER), foreground);
             RedrawWindow(d, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
             const Shot shot = Screenshot(d);
             EXPECT_EQ(Differing(shot, left, 0, 0), 0) << "32010 at the left";
             EXPECT_EQ(Differing(shot, right, left.width, 0), 0) << "32000 at the right";
             const Shot lower = right.height < left.height ? right : left;
             const int lowerX = right.height < left.height ? left.width : 0;
             EXPECT_EQ(shot.At(lowerX + lower.width / 2, height - 1), 0xFFFFFFu) << "white below the lower picture";
             gKeys[VK_SHIFT] = gKeys[VK_CONTROL] = gKeys[VK_MENU] = SHORT(0x8000);
             Click(d);
             const Shot alt = Screenshot(d);
             Keep(shot, "about", "nx-screens");
             Keep(alt, "about-alternate", "nx-screens");
             EXPECT_EQ(Differing(alt, alternate, 0, 0), 0) << "32020 in place of 32010";
             EXPECT_EQ(Differing(alt, right, left.width, 0), 0);
         },
         [&](HWND d) {
             EXPECT_TRUE(IsWindowVisible(d)) << "the key click keeps the box open";
             gKeys[VK_MENU] = 0;
             Click(d);
         }},
        [&] { return INT_PTR(app->DoAboutBogDialog(10001)); });
    EXPECT_EQ(shown, 1);
    gKeys[VK_SHIFT] = gKeys[VK_CONTROL] = 0;

    std::size_t made = 0;
    const INT_PTR answered = RunWithSteps({[&](HWND d) {
                                              RECT r;
                                              GetWindowRect(d, &r);
                                              EXPECT_EQ(r.right - r.left, width);
                                              EXPECT_EQ(r.bottom - r.top, height);
                                              Click(d);
                                          }},
                                          [&] { return INT_PTR(CPluginManager::DoAboutBox()); }, &made);
    EXPECT_EQ(made, 1u);
    EXPECT_EQ(answered, 0);
}

// ---- Help ------------------------------------------------------------------------------------------

// With the library's help texts: topic 0 quits help, a topic with a key opens it, a topic without
// one opens the contents, always for the application window and the family's help file; the
// answer is WinHelp's.
TEST_F(PrefsDialogs, HelpTopicsOfTheLibrary) {
    CHostEvent event;
    event.interfaceFlag = 1;  // the application window is made at once
    ASSERT_TRUE(MakeApp(event));
    const HWND window = app->AppWindow();
    ASSERT_TRUE(window);
    const struct {
        long topic;
        UINT command;
        const char* key;
    } cases[] = {{0, HELP_QUIT, ""},
                 {19000, HELP_KEY, "Contents"},
                 {19001, HELP_KEY, "Preferences"},
                 {19002, HELP_KEY, "About NUX 3.0"},
                 {19100, HELP_KEY, "Quirkle Drevo"},
                 {19117, HELP_KEY, "Troubleshooting"},
                 {19003, HELP_CONTENTS, ""},
                 {19118, HELP_CONTENTS, ""}};
    for (const auto& c : cases) {
        gHelpCalls.clear();
        EXPECT_EQ(app->DoHelpDialog(c.topic), 1) << c.topic;
        ASSERT_EQ(gHelpCalls.size(), 1u) << c.topic;
        EXPECT_EQ(gHelpCalls[0].owner, window) << c.topic;
        EXPECT_EQ(gHelpCalls[0].file, "NUX3QX.HLP") << c.topic;
        EXPECT_EQ(gHelpCalls[0].command, c.command) << c.topic;
        EXPECT_EQ(gHelpCalls[0].key, c.key) << c.topic;
    }
    gHelpAnswer = FALSE;
    EXPECT_EQ(app->WinHelpDialog(19001), 0) << "WinHelp's failure";
    EXPECT_EQ(app->WinHelpDialog(0), 0);
}

// Help opened during a run is quit, for the application window, when the application goes.
TEST_F(PrefsDialogs, HelpEndsWithTheApplication) {
    CHostEvent event;
    ASSERT_TRUE(MakeApp(event));
    const HWND window = app->AppWindow();
    EXPECT_EQ(app->DoHelpDialog(19001), 1);
    gHelpCalls.clear();
    DeleteApp();
    ASSERT_EQ(gHelpCalls.size(), 1u);
    EXPECT_EQ(gHelpCalls[0].command, static_cast<UINT>(HELP_QUIT));
    EXPECT_EQ(gHelpCalls[0].owner, window);
    EXPECT_EQ(gHelpCalls[0].file, "NUX3QX.HLP");
}

// Help texts in another module, with the library's taken out of the look-ups: a key without its
// NUL or longer than 255 characters counts as missing (the contents open); a help file without
// its NUL, or none at all, answers false and calls nothing.
TEST_F(PrefsDialogs, HelpTextsAreBounded) {
    CHostEvent event;
    ASSERT_TRUE(MakeApp(event));
    // The library leaves the look-ups for the test and takes its place again after it.
    struct Away {
        std::intptr_t hub = reinterpret_cast<std::intptr_t>(FrameworkModule());
        Away() { EXPECT_EQ(CWindowsEnv::RemoveResReference(hub), 1); }
        ~Away() { EXPECT_EQ(CWindowsEnv::AddResReference(hub), 1); }
    };
    std::unique_ptr<Away> away(new Away);
    {
        Registered help(BinPath("nxh_help.dll"));
        const struct {
            long topic;
            UINT command;
            std::string key;
        } cases[] = {{500, HELP_KEY, "Fits"},
                     {501, HELP_CONTENTS, ""},
                     {502, HELP_KEY, std::string(255, 'k')},
                     {503, HELP_CONTENTS, ""},
                     {0, HELP_QUIT, ""}};
        for (const auto& c : cases) {
            gHelpCalls.clear();
            EXPECT_EQ(app->WinHelpDialog(c.topic), 1) << c.topic;
            ASSERT_EQ(gHelpCalls.size(), 1u) << c.topic;
            EXPECT_EQ(gHelpCalls[0].file, "Tests.hlp") << c.topic;
            EXPECT_EQ(gHelpCalls[0].command, c.command) << c.topic;
            EXPECT_EQ(gHelpCalls[0].key, c.key) << c.topic;
        }
    }
    gHelpCalls.clear();
    {
        Registered bad(BinPath("nxh_help_bad.dll"));
        for (long topic : {0L, 500L, 9L}) EXPECT_EQ(app->DoHelpDialog(topic), 0) << "unterminated file " << topic;
    }
    for (long topic : {0L, 500L}) EXPECT_EQ(app->DoHelpDialog(topic), 0) << "no help file " << topic;
    EXPECT_TRUE(gHelpCalls.empty());
    away.reset();
    EXPECT_EQ(CWindowsEnv::GetResRef(0), reinterpret_cast<void*>(FrameworkModule())) << "the library's place again";
}
