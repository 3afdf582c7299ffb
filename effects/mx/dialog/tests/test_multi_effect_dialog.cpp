// The multi-effect dialog from NUX3QX_MX's own resources, on the module's eight processes: what
// its dials, popups, colour picker and keys send to the current effect, switching effects, OK and
// Cancel, About and Help, the live window drag by the drag areas and (in Preview Mode) by the
// hole, the Alt key and the foreground watch.
#include "CMultiEffectDialog.h"
#include "MultiEffectSet.h"
#include "NoiseProcess.h"
#include "PixelProcess.h"
#include "SmudgeProcess.h"
#include "dialog_app.h"

#include "foundation/CSpoolEnv.h"
#include "foundation/CWindowsEnv.h"

#include <cstring>
#include <string>
#include <vector>
#include <memory>

namespace {

using dlgtest::Code;

HMODULE gModule = nullptr;
unsigned long gForeground = 0;
unsigned long Foreground() { return gForeground; }

class MxModuleEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        gModule = LoadLibraryExA("NUX3QX_MX.8bf", nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(nullptr, gModule);
        ASSERT_EQ(1, CWindowsEnv::AddResReference(reinterpret_cast<std::intptr_t>(gModule)));
    }
    void TearDown() override {
        CWindowsEnv::RemoveResReference(reinterpret_cast<std::intptr_t>(gModule));
        FreeLibrary(gModule);
    }
};
::testing::Environment* const gMxEnvironment = ::testing::AddGlobalTestEnvironment(new MxModuleEnvironment);

// The about box and help, as the dialog sees them: how it stood while they were up.
struct SAway {
    int calls = 0;
    long suspendCount = -1;
    long top = 0;
    UINT command = 0;
    std::string key;
};
SAway gAway;
const CMultiEffectDialog* gAwayFrom = nullptr;

void NoteAway() {
    ++gAway.calls;
    gAway.suspendCount = gAwayFrom->SuspendCount();
    RECT r;
    GetWindowRect(static_cast<HWND>(gAwayFrom->DestWindow()), &r);
    gAway.top = r.top;
}

BOOL CALLBACK FindBox(HWND w, LPARAM found) {
    char name[16] = "";
    GetClassNameA(w, name, sizeof name);
    if (std::strcmp(name, "#32770") != 0 || !IsWindowVisible(w)) return TRUE;
    *reinterpret_cast<HWND*>(found) = w;
    return FALSE;
}

// Closes the about box once its own loop runs.
void CALLBACK CloseAboutBox(HWND, UINT, UINT_PTR, DWORD) {
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&box));
    if (!box) return;
    NoteAway();
    EndDialog(box, 0);
}

BOOL RecordHelp(HWND, const char*, UINT command, ULONG_PTR data) {
    NoteAway();
    gAway.command = command;
    gAway.key = command == HELP_KEY ? reinterpret_cast<const char*>(data) : "";
    return TRUE;
}

class MxDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        dlgtest::App()->SetTarget(dlgtest::kLayerId);
        dlgtest::Advance(10000);
        gForeground = GetCurrentProcessId();
        CMultiEffectDialog::SetForegroundProcessProc(Foreground);
        env.reset(new CSpoolEnv());
        set.reset(new CMultiEffectSet());
        layer.reset(new CDialogLayer(dlgtest::kLayerId, 0, 3, nullptr));
        CDialogInit init;
        init.application = dlgtest::App();
        init.layer = layer.get();
        init.resourceId = CMultiEffectDialog::kDialogId;
        init.spoolEnv = env.get();
        dialog.reset(new CMultiEffectDialog(init));
        ASSERT_TRUE(dialog->IsValid());
    }
    void TearDown() override {
        dialog.reset();
        layer.reset();
        set.reset();
        env.reset();
        CMultiEffectDialog::SetForegroundProcessProc(nullptr);
        dlgtest::App()->SetHostResult(0);
    }
    // Binds the dialog on an effect and shows it in front.
    void Open(const char* effect) {
        set->SelectProcess(Code(effect));
        CNavProcess* const list[CMultiEffectDialog::kEffectCount] = {
            &set->edge, &set->gaussian, &set->glassLens, &set->noise,
            &set->pixel, &set->intensity, &set->smudge, &set->twirl};
        dialog->SetProcesses(list, set->Current(), 0);
        ASSERT_EQ(1, dialog->BindItems());
        dialog->Show();
        dialog->ToFront();
    }
    // Where the dialog's window stands on the screen: its top-left corner and its middle.
    struct Placement {
        HWND window;
        POINT start, middle;
    };
    Placement Place() const {
        HWND w = static_cast<HWND>(dialog->DestWindow());
        RECT r;
        GetWindowRect(w, &r);
        return {w, {r.left, r.top}, {r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2}};
    }
    long Track(const char* type, const char* identity, long v1, long v2 = 0, long v3 = 0) {
        CUIData ui(static_cast<long>(dlgtest::kLayerId), Code(identity), Code(type), CUITrackInfo(6, v1, v2, v3, 0, nullptr));
        return dialog->HandleUICFTracking(nullptr, &ui);
    }
    long Key(long key) {
        CAppl::CReceiverData rd(dlgtest::App());
        rd.keyCode = rd.keyChar = key;
        return dialog->HandleKeyDown(&rd);
    }
    std::string ChopTitle() {
        unsigned long index = 0;
        CMenu& m = dialog->Popup("chop")->Menu();
        if (!m.GetCheckedItem(index, 1, m.TotalItems())) return "";
        return m.GetIndexItemText(index);
    }
    std::unique_ptr<CSpoolEnv> env;
    std::unique_ptr<CMultiEffectSet> set;
    std::unique_ptr<CDialogLayer> layer;
    std::unique_ptr<CMultiEffectDialog> dialog;
};

TEST_F(MxDialogTest, OpacityDialSendsTheMix) {
    Open("kscp");
    struct Case {
        long dial;
        long mix;
    };
    const Case cases[] = {{1000, 0}, {1, 254}, {500, 127}};
    for (const Case& c : cases) {
        Track("armb", "comp", c.dial);
        EXPECT_EQ(c.mix, set->twirl.GetNavUser()->comp) << c.dial;
        EXPECT_EQ(c.mix, dialog->Mix()) << c.dial;
    }
}

TEST_F(MxDialogTest, ArrowKeysStepTheApplyModeRound) {
    Open("kscp");
    EXPECT_EQ("Normal", ChopTitle());
    EXPECT_EQ(1, Key(VK_LEFT));
    EXPECT_EQ("Subtract", ChopTitle());
    EXPECT_EQ(Code("subt"), set->twirl.GetNavUser()->aply);
    EXPECT_EQ(1, Key(VK_RIGHT));
    EXPECT_EQ("Normal", ChopTitle());
    EXPECT_EQ(1, Key(VK_RIGHT));
    EXPECT_EQ("Procedural +", ChopTitle());
    EXPECT_EQ(Code("prcd"), dialog->ApplyMode());
}

// A click on the apply-mode stepper turns its picture one step, as an arrow key does, and steps
// the apply mode with it.
TEST_F(MxDialogTest, AClickOnTheApplyModeStepperStepsOnce) {
    Open("kscp");
    CArmDialItem* chop = dialog->Dial("chop");
    ASSERT_EQ(2, chop->HighestState());
    ASSERT_EQ(0, chop->State());
    const C2iVector c = chop->Location().Center();
    POINT at = {c.x, c.y};
    ClientToScreen(static_cast<HWND>(dialog->DestWindow()), &at);
    const std::vector<dlgtest::Step> click = {{dlgtest::At(at.x, at.y), 50, true}};
    dlgtest::Play(click, [&] { chop->HandleMouseDown(nullptr, c); });
    EXPECT_EQ(1, chop->State());
    EXPECT_EQ("Procedural +", ChopTitle());
    EXPECT_EQ(Code("prcd"), dialog->ApplyMode());
    EXPECT_EQ(1, Key(VK_RIGHT));
    EXPECT_EQ(2, chop->State());
    dlgtest::SetModifiers(true, false);
    dlgtest::Play(click, [&] { chop->HandleMouseDown(nullptr, c); });
    dlgtest::SetModifiers(false, false);
    EXPECT_EQ(1, chop->State());
    EXPECT_EQ("Procedural +", ChopTitle());
}

// The status line shows only its last text: a longer text before it (which runs past the line's
// width) leaves nothing behind, in the line or around it.
TEST_F(MxDialogTest, TheStatusLineShowsOnlyItsLastText) {
    Open("kscp");
    HDC dc = static_cast<HDC>(dialog->DrawingDest());
    const CiRect line = dialog->GetDialogItem(Code("stxt"), Code("stat"))->Location();
    // The line and what lies around it, down to the dialog's bottom.
    auto pixels = [&] {
        GdiFlush();
        std::vector<unsigned long> v;
        for (long y = line.top - 4; y < 225; ++y)
            for (long x = line.left - 10; x < line.right + 30; ++x) v.push_back(dlgtest::Pixel(dc, x, y));
        return v;
    };
    char shortText[] = "Direction 90\xB0", longText[] = "Under Construction and a longer text still";
    dialog->UpdateStatusItem(shortText);
    const std::vector<unsigned long> alone = pixels();
    char none[] = "";
    dialog->UpdateStatusItem(none);
    const std::vector<unsigned long> empty = pixels();
    EXPECT_NE(alone, empty) << "the text shows";
    dialog->UpdateStatusItem(longText);
    EXPECT_NE(alone, pixels());
    dialog->UpdateStatusItem(shortText);
    EXPECT_EQ(alone, pixels());
    dialog->UpdateStatusItem(longText);
    dialog->UpdateStatusItem(none);
    EXPECT_EQ(empty, pixels());
}

TEST_F(MxDialogTest, SwitchingEffectsLeavesTheDialogsModeWithTheOldProcess) {
    Open("pxfx");
    const unsigned long noiseMode = set->noise.GetNavUser()->aply;
    Track("popu", "chop", static_cast<long>(Code("mult")), 6);
    EXPECT_EQ(Code("mult"), set->pixel.GetNavUser()->aply);
    Track("popu", "psel", static_cast<long>(Code("nois")), 9);
    EXPECT_EQ(Code("nois"), dialog->CurrentEffect());
    EXPECT_EQ(&set->noise, dialog->Current());
    EXPECT_EQ(Code("mult"), set->pixel.GetNavUser()->aply);
    EXPECT_EQ(noiseMode, set->noise.GetNavUser()->aply);
    EXPECT_EQ(Code("mult"), dialog->ApplyMode());
    EXPECT_EQ(19109, dialog->HelpTopicNow());
    // Noise's picker and filter modes came with it.
    EXPECT_EQ(Code("pckr"), dialog->Wildcard()->Mode());
    EXPECT_EQ(3u, dialog->Popup("fmod")->Menu().TotalItems());
}

TEST_F(MxDialogTest, GlassLensLightTurnsTheDirectionDial) {
    struct Case {
        long x, y;  // 'Cntr' values: light = value / 1000 - 0.5
        float dial;
    };
    const Case cases[] = {{500, 0, 0.0f}, {1000, 500, 0.5f}, {500, 1000, 1.0f}};
    Open("glas");
    for (const Case& c : cases) {
        set->glassLens.SetParameter(static_cast<long>(Code("Cntr")), 0, c.x, c.y, 0);
        dialog->SyncItems();
        EXPECT_NEAR(c.dial, dialog->Dial("drct")->Value(), 1e-4) << c.x << "," << c.y;
    }
    EXPECT_FALSE(dialog->Dial("inty")->IsEnabled());
    EXPECT_EQ(5u, dialog->Popup("psel")->Menu().TotalItems());  // Glass Lens and Twirl only
}

TEST_F(MxDialogTest, NoneInTheOptionsPopupChangesNothing) {
    Open("gaus");
    const long mode = set->gaussian.Params().mode;
    Track("popu", "wcrd", 1, 1);  // "None" carries 1: it must not switch Blur to Weave
    EXPECT_EQ(mode, set->gaussian.Params().mode);
    Track("popu", "psel", static_cast<long>(Code("edge")), 6);
    set->edge.SetParameter(static_cast<long>(Code("rota")), 0, 90, 0, 0);
    const long direction = set->edge.Params().direction;
    Track("popu", "wcrd", 0, 1);  // Edge's "None" carries 0
    EXPECT_EQ(direction, set->edge.Params().direction);
}

TEST_F(MxDialogTest, OkAndCancelEndTheLoop) {
    Open("kscp");
    EXPECT_EQ(1, Key(VK_RETURN));
    EXPECT_EQ(0, dlgtest::App()->GetHostResult());
    EXPECT_FALSE(dialog->Visible());
    dialog->Show();
    dialog->ToFront();
    EXPECT_EQ(1, Key(VK_ESCAPE));
    EXPECT_EQ(1, dlgtest::App()->GetHostResult());
    dlgtest::App()->SetHostResult(0);
    dialog->Show();
    dialog->ToFront();
    CUIData cancel(static_cast<long>(dlgtest::kLayerId), Code("cncl"), Code("butn"));
    EXPECT_EQ(1, dialog->HandleUICFSelection(nullptr, &cancel));
    EXPECT_EQ(1, dlgtest::App()->GetHostResult());
    // Command-Q cancels; Q alone does not.
    dlgtest::App()->SetHostResult(0);
    dialog->Show();
    dialog->ToFront();
    EXPECT_EQ(0, Key('Q'));
    EXPECT_TRUE(dialog->Visible());
    dlgtest::SetModifiers(false, true);
    EXPECT_EQ(1, Key('Q'));
    dlgtest::SetModifiers(false, false);
    EXPECT_EQ(1, dlgtest::App()->GetHostResult());
    EXPECT_FALSE(dialog->Visible());
    // Another layer's messages are not ours.
    dlgtest::App()->SetHostResult(0);
    dialog->Show();
    dialog->ToFront();
    CUIData other(static_cast<long>(dlgtest::kOtherLayerId), Code("cncl"), Code("butn"));
    EXPECT_EQ(0, dialog->HandleUICFSelection(nullptr, &other));
    EXPECT_EQ(0, dlgtest::App()->GetHostResult());
}

TEST_F(MxDialogTest, OnlyTheFaceInsideTheDragAreasDragsTheWindow) {
    Open("kscp");
    EXPECT_EQ(1, dialog->MayDragAt(C2iVector(141, 20)));   // 'drg0' over the face
    EXPECT_EQ(0, dialog->MayDragAt(C2iVector(30, 10)));    // 'drg0' outside the round face
    EXPECT_EQ(0, dialog->MayDragAt(C2iVector(141, 100)));  // the preview hole
    EXPECT_EQ(0, dialog->MayDragAt(C2iVector(10, 150)));   // no drag area
}

TEST_F(MxDialogTest, AnotherProgramInFrontParksTheDialog) {
    Open("kscp");
    RECT r;
    GetWindowRect(static_cast<HWND>(dialog->DestWindow()), &r);
    const long homeTop = r.top;
    gForeground = GetCurrentProcessId() + 1;
    dialog->Heartbeat();
    EXPECT_EQ(1, dialog->SuspendCount());
    GetWindowRect(static_cast<HWND>(dialog->DestWindow()), &r);
    EXPECT_EQ(CMultiEffectDialog::kParkedY, r.top);
    gForeground = GetCurrentProcessId();
    dialog->Heartbeat();  // the host is back: the clock starts
    dlgtest::Advance(1000);  // 60 ticks
    dialog->Heartbeat();
    EXPECT_EQ(1, dialog->SuspendCount());
    dlgtest::Advance(1100);  // past 120 ticks
    dialog->Heartbeat();
    EXPECT_EQ(0, dialog->SuspendCount());
    GetWindowRect(static_cast<HWND>(dialog->DestWindow()), &r);
    EXPECT_EQ(homeTop, r.top);
    // No window in front at all is no other program: the dialog stays.
    gForeground = 0;
    dialog->Heartbeat();
    EXPECT_EQ(0, dialog->SuspendCount());
}

TEST_F(MxDialogTest, TheStatusLineNamesTheItemUnderThePointer) {
    Open("kscp");
    auto screen = [&](long x, long y) {
        POINT p = {x, y};
        ClientToScreen(static_cast<HWND>(dialog->DestWindow()), &p);
        return p;
    };
    auto over = [&](const CDialogItem* item) {
        const C2iVector c = item->Location().Center();
        return screen(c.x, c.y);
    };
    auto move = [&](POINT at) {
        CAppl::CReceiverData rd(dlgtest::App());
        rd.location.Set(at.x, at.y);
        dialog->HandleMouseMove(&rd);
        return std::string(dialog->StatusLine());
    };
    EXPECT_EQ("Reset", move(over(dialog->Dial("rset"))));
    EXPECT_EQ("Opacity 100%", move(over(dialog->Dial("comp"))));  // through the status formatter
    // Twirl's slices dial is off in its Twirl mode: a disabled dial shows no text.
    EXPECT_FALSE(dialog->Dial("inty")->IsEnabled());
    EXPECT_EQ("", move(over(dialog->Dial("inty"))));
    EXPECT_EQ("", move(screen(5, 215)));  // over no item
}

TEST_F(MxDialogTest, AltHidesTheDialogWhileHeld) {
    Open("kscp");
    const unsigned long context = 1UL << 29, released = 1UL << 31;
    struct Step {
        unsigned long key, data;
        bool otherInFront;
        long hidden;  // the suspend count after the step
    };
    const Step steps[] = {
        {VK_MENU, 0, false, 0},                        // Alt without the context bit: not Alt as a modifier
        {VK_SHIFT, context, false, 0},                 // another key
        {VK_MENU, context, true, 0},                   // another program in front
        {VK_MENU, context, false, 1},                  // pressed: hidden
        {VK_MENU, context, false, 1},                  // repeats change nothing
        {VK_MENU, context | released, true, 1},        // released while another program is in front
        {VK_MENU, context | released, false, 0},       // released: shown
        {VK_MENU, context, false, 1},                  // pressed again
        {VK_MENU, released, false, 0},                 // a release as the system reports it: no context bit
    };
    for (const Step& s : steps) {
        gForeground = s.otherInFront ? GetCurrentProcessId() + 1 : GetCurrentProcessId();
        dialog->HandleAltKey(s.key, s.data);
        EXPECT_EQ(s.hidden, dialog->SuspendCount()) << std::hex << s.key << " " << s.data;
    }
}

}  // namespace

namespace {

// About and Help in the Options popup: the dialog parks itself (what was under it painted back)
// while the about box or WinHelp is up, and comes back home afterwards; help opens the current
// effect's topic.
TEST_F(MxDialogTest, AboutAndHelpStepAsideWhileTheyAreUp) {
    Open("kscp");
    gAwayFrom = dialog.get();
    RECT home;
    GetWindowRect(static_cast<HWND>(dialog->DestWindow()), &home);

    gAway = SAway();
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, CloseAboutBox);
    Track("popu", "psel", static_cast<long>(Code("abot")), 1);
    KillTimer(nullptr, timer);
    EXPECT_EQ(1, gAway.calls) << "the about box was not shown";
    EXPECT_EQ(1, gAway.suspendCount);
    EXPECT_EQ(CMultiEffectDialog::kParkedY, gAway.top);
    EXPECT_EQ(0, dialog->SuspendCount());
    RECT r;
    GetWindowRect(static_cast<HWND>(dialog->DestWindow()), &r);
    EXPECT_EQ(home.top, r.top);
    EXPECT_EQ(home.left, r.left);
    EXPECT_EQ(Code("kscp"), dialog->CurrentEffect());  // the entry is no effect

    CPluginAppl::SetWinHelpProc(RecordHelp);
    struct Case {
        const char* effect;
        long topic;
    };
    const Case cases[] = {{"kscp", 19115}, {"glas", 19107}};
    for (const Case& c : cases) {
        Track("popu", "psel", static_cast<long>(Code(c.effect)), 4);
        gAway = SAway();
        Track("popu", "psel", static_cast<long>(Code("help")), 2);
        const char* key = CWindowsEnv::GetResource("WHLP", c.topic);
        ASSERT_NE(nullptr, key) << c.topic;
        EXPECT_EQ(1, gAway.calls) << c.effect;
        EXPECT_EQ(static_cast<UINT>(HELP_KEY), gAway.command) << c.effect;
        EXPECT_EQ(std::string(key), gAway.key) << c.effect;
        EXPECT_EQ(1, gAway.suspendCount) << c.effect;
        EXPECT_EQ(CMultiEffectDialog::kParkedY, gAway.top) << c.effect;
        EXPECT_EQ(0, dialog->SuspendCount()) << c.effect;
        EXPECT_EQ(Code(c.effect), dialog->CurrentEffect());
    }
    CPluginAppl::SetWinHelpProc(nullptr);
}

}  // namespace

namespace {

// The colour picker's report (blue, green, red as 16-bit channels) becomes the key colour of
// Noise and Smudge, and the options popup's status text names it as red, green, blue bytes; the
// text comes back with the effect.
TEST_F(MxDialogTest, ThePickedColourBecomesTheKeyColour) {
    Open("nois");
    Track("popu", "fmod", 2, 3);  // Special Color: the picker is on
    EXPECT_TRUE(dialog->Wildcard()->IsEnabled());
    Track("wild", "wcrd", 0, 0, 0xFF00);  // pure red
    const CNoiseProcess::SParams& noise = set->noise.Params();
    EXPECT_EQ(0, noise.key[0]);
    EXPECT_EQ(0, noise.key[1]);
    EXPECT_EQ(0xFF, noise.key[2]);
    EXPECT_STREQ("255, 0, 0", dialog->Popup("wcrd")->GetStatusString());
    Track("wild", "wcrd", 0x4000, 0x8000, 0x1200);
    EXPECT_EQ(0x40, noise.key[0]);
    EXPECT_EQ(0x80, noise.key[1]);
    EXPECT_EQ(0x12, noise.key[2]);
    EXPECT_STREQ("18, 128, 64", dialog->Popup("wcrd")->GetStatusString());

    // Smudge keeps a key colour of its own; back on Noise the picker shows Noise's.
    Track("popu", "psel", static_cast<long>(Code("drip")), 8);
    Track("popu", "fmod", 1, 2);  // Drip: the picker is on
    Track("wild", "wcrd", 0xC800, 0x6400, 0x3200);
    const CSmudgeProcess::SSmudgeParams& smudge = set->smudge.Params();
    EXPECT_EQ(0xC8, smudge.key[0]);
    EXPECT_EQ(0x64, smudge.key[1]);
    EXPECT_EQ(0x32, smudge.key[2]);
    EXPECT_EQ(0x40, noise.key[0]);
    Track("popu", "psel", static_cast<long>(Code("nois")), 9);
    EXPECT_STREQ("18, 128, 64", dialog->Popup("wcrd")->GetStatusString());
    EXPECT_EQ(0x1200, dialog->Wildcard()->Red());
    EXPECT_EQ(0x8000, dialog->Wildcard()->Green());
    EXPECT_EQ(0x4000, dialog->Wildcard()->Blue());

    // On Pixel the item is the picture stepper: its report is the directionality.
    Track("popu", "psel", static_cast<long>(Code("pxfx")), 4);
    EXPECT_EQ(Code("arcb"), dialog->Wildcard()->Mode());
    Track("wild", "wcrd", 2);
    EXPECT_EQ(2, set->pixel.Params().directionality);
    EXPECT_FALSE(dialog->Dial("drct")->IsEnabled());  // omnidirectional has no direction
    EXPECT_EQ(0x40, noise.key[0]);
}

// Command-E resets like the Reset button (the effect's defaults, "Normal", full opacity) and
// flips the Reset button's picture; E alone does nothing.
TEST_F(MxDialogTest, CommandEResetsTheEffect) {
    Open("pxfx");
    const CPixelProcess fresh;
    Track("armb", "inty", 370, 370);
    Track("popu", "fmod", 2, 3);
    Key(VK_LEFT);  // "Subtract"
    Track("armb", "comp", 500);
    ASSERT_NE(fresh.Params().intensity, set->pixel.Params().intensity);
    ASSERT_EQ(127, dialog->Mix());
    const long rsetState = dialog->Dial("rset")->State();

    EXPECT_EQ(0, Key('E'));  // without Command
    EXPECT_EQ(Code("subt"), dialog->ApplyMode());

    dlgtest::SetModifiers(false, true);
    const long answer = Key('E');
    dlgtest::SetModifiers(false, false);
    EXPECT_EQ(1, answer);
    EXPECT_EQ(fresh.Params().intensity, set->pixel.Params().intensity);
    EXPECT_EQ(fresh.Params().mode, set->pixel.Params().mode);
    EXPECT_EQ(Code("norm"), set->pixel.GetNavUser()->aply);
    EXPECT_EQ(0, set->pixel.GetNavUser()->comp);
    EXPECT_EQ(Code("norm"), dialog->ApplyMode());
    EXPECT_EQ("Normal", ChopTitle());
    EXPECT_EQ(0, dialog->Mix());
    EXPECT_EQ(0, dialog->Dial("chop")->State());
    EXPECT_NEAR(1.0f, dialog->Dial("comp")->Value(), 1e-6);
    EXPECT_NEAR(fresh.Params().intensity / 100.0f, dialog->Dial("inty")->Value(), 1e-6);
    EXPECT_NE(rsetState, dialog->Dial("rset")->State());
    dlgtest::SetModifiers(false, true);
    Key('E');
    dlgtest::SetModifiers(false, false);
    EXPECT_EQ(rsetState, dialog->Dial("rset")->State());
}

// A drag on the face inside a drag area moves the window live: the pointer is hidden and put at
// the window's middle, every new pointer place moves the window by as much, and on release the
// pointer comes back at the pressed spot of the window and shows again. A press in the hole
// moves nothing.
TEST_F(MxDialogTest, TheFaceDragsTheWindowLive) {
    Open("kscp");
    const Placement placed = Place();
    HWND w = placed.window;
    const POINT start = placed.start, middle = placed.middle;
    RECT r;
    const POINT grip = {141, 20};  // 'drg0', over the face
    auto cursorCount = [] {
        const int c = ShowCursor(FALSE);
        ShowCursor(TRUE);
        return c + 1;
    };
    std::vector<POINT> seen;
    std::vector<int> cursor;
    auto note = [&] {
        RECT now;
        GetWindowRect(w, &now);
        seen.push_back(POINT{now.left, now.top});
        cursor.push_back(cursorCount());
    };
    const std::vector<dlgtest::Step> steps = {
        {dlgtest::At(start.x + grip.x, start.y + grip.y), 3, true},
        {dlgtest::At(middle.x + 10, middle.y + 5), 30, true},
        {dlgtest::At(middle.x + 30, middle.y + 20), 30, true, note},
        {dlgtest::At(middle.x + 30, middle.y + 20), 5, true, note},
    };
    dlgtest::Play(steps, [&] { dialog->Drag(nullptr); });
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(start.x + 10, seen[0].x);  // drawn at the first offset while the button was held
    EXPECT_EQ(start.y + 5, seen[0].y);
    EXPECT_EQ(start.x + 30, seen[1].x);
    EXPECT_EQ(start.y + 20, seen[1].y);
    EXPECT_LT(cursor[0], 0) << "the pointer is hidden while the window moves";
    GetWindowRect(w, &r);
    EXPECT_EQ(start.x + 30, r.left);
    EXPECT_EQ(start.y + 20, r.top);
    EXPECT_GE(cursorCount(), 0);
    POINT p;
    GetCursorPos(&p);
    EXPECT_EQ(r.left + grip.x, p.x);
    EXPECT_EQ(r.top + grip.y, p.y);
    EXPECT_EQ(0, dialog->SuspendCount());
    EXPECT_TRUE(dialog->Visible());

    // In the hole (see-through) nothing moves.
    const POINT moved = {r.left, r.top};
    const std::vector<dlgtest::Step> hole = {
        {dlgtest::At(moved.x + 141, moved.y + 100), 3, true},
        {dlgtest::At(moved.x + 200, moved.y + 150), 30, true},
    };
    dlgtest::Play(hole, [&] { dialog->Drag(nullptr); });
    GetWindowRect(w, &r);
    EXPECT_EQ(moved.x, r.left);
    EXPECT_EQ(moved.y, r.top);
}

// In Preview Mode the preview's report of a press in the hole drags the window (the lens is moved
// over the screen); without Preview Mode it does nothing.
TEST_F(MxDialogTest, InPreviewModeTheHoleDragsTheWindow) {
    Open("kscp");
    const Placement placed = Place();
    HWND w = placed.window;
    const POINT start = placed.start, middle = placed.middle;
    RECT r;
    auto drag = [&] {
        const std::vector<dlgtest::Step> steps = {
            {dlgtest::At(start.x + 141, start.y + 100), 3, true},
            {dlgtest::At(middle.x - 25, middle.y + 15), 30, true},
        };
        dlgtest::Play(steps, [&] { Track("drgn", "drgM", 0); });
        GetWindowRect(w, &r);
    };
    drag();
    EXPECT_EQ(start.x, r.left);
    EXPECT_EQ(start.y, r.top);
    Track("armb", "prvm", 1);
    ASSERT_EQ(1, dialog->PreviewMode());
    drag();
    EXPECT_EQ(start.x - 25, r.left);
    EXPECT_EQ(start.y + 15, r.top);
}

}  // namespace
