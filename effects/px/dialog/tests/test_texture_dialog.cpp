// NUX3QX_PX's texture dialog from the module's own resources: its items and menus, breeding with
// the level buttons and "Mutate Colors Only", choosing, panning and locking thumbnails with
// scripted presses, the gradient widgets, list and popup, the direction dial, presets by arrow
// keys, the thumbnails in the settings file, the level display under the pointer, OK and Cancel,
// the title drag, refinement in the heartbeat, and screenshots of a bred dialog.
#include "px_dialog_fixture.h"

#include "app/dialogs/CPickerItems.h"
#include "foundation/CMath.h"
#include "foundation/CPDUtils.h"
#include "foundation/CPrefsFile.h"
#include "imaging/texture/VxTextureRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

using namespace pxtest;
using mxtest::Act;
using mxtest::Hold;
using mxtest::Nudge;

namespace {

std::string Status(CDialogItem* item) {
    char line[vx::kStatusLineBytes] = "";
    item->ModifyStatusString(line);
    return line;
}

unsigned long GradientColour(const CGradient& g, long i) {
    unsigned long a, r, gg, b;
    g.GetColor(i, a, r, gg, b);
    return (r >> 8) << 16 | (gg >> 8) << 8 | (b >> 8);
}

}  // namespace

// The 69 items of resource 100 in the dialog's 640 x 460 window: the factory's classes, the
// thumbnails clockwise around the 144-pixel preview, the apply-mode picker's ten pictures, the
// status formats with the degree sign, and the menus.
TEST_F(PxDialogTest, ItemsAndMenusComeFromTheModulesResources) {
    Open();
    EXPECT_EQ(69u, dialog->ItemCount());
    RECT r;
    GetClientRect(static_cast<HWND>(dialog->DestWindow()), &r);
    EXPECT_EQ(640, r.right);
    EXPECT_EQ(460, r.bottom);
    EXPECT_EQ(144, dialog->Preview()->Location().Width());
    struct Corner {
        long index, left, top;
    };
    const Corner corners[] = {{0, 314, 79}, {4, 542, 79}, {5, 542, 136}, {8, 542, 307},
                              {9, 485, 307}, {12, 314, 307}, {13, 314, 250}, {15, 314, 136}};
    for (const Corner& c : corners) {
        EXPECT_EQ(c.left, Thumb(c.index)->Location().left) << c.index;
        EXPECT_EQ(c.top, Thumb(c.index)->Location().top) << c.index;
        EXPECT_EQ(48, Thumb(c.index)->Location().Width()) << c.index;
    }
    EXPECT_NE(nullptr, dynamic_cast<CGlueItem*>(Item("popu", "glue")));
    EXPECT_NE(nullptr, dynamic_cast<COpacityItem*>(Item("popu", "opac")));
    EXPECT_NE(nullptr, dynamic_cast<CGradientWidgetItem*>(Item("gwdg", "Satu")));
    EXPECT_EQ(nullptr, dynamic_cast<CTextureRotationItem*>(Item("null", "fill"))) << "only 'rota' is a dial";
    EXPECT_EQ(10, static_cast<CGlueItem*>(Item("popu", "glue"))->ModeCount()) << "pictures 15000 to 15009";
    // The dial and the widgets fill their formats; the preview and thumbnails print theirs as they stand.
    EXPECT_EQ("Direction: 0\xB0", Status(dialog->RotationDial()));
    EXPECT_EQ("Saturation 0%", Status(Item("gwdg", "Satu")));
    EXPECT_EQ("Hue 0\xB0", Status(Item("gwdg", "Hue ")));
    EXPECT_EQ("Texture Mutation #16", Status(Thumb(15)));
    EXPECT_EQ("Current Texture Preview", Status(dialog->Preview()));
    // Menus: the presets sorted by name, options, mutate options, the gradient menu's stand-in.
    CMenu& presets = dialog->PresetsPopup()->Menu();
    ASSERT_EQ(3u, presets.TotalItems());
    EXPECT_STREQ("Alpha", presets.GetIndexItemText(1));
    EXPECT_EQ(11, presets.GetIndexItemIdentity(2));
    EXPECT_EQ(6u, dialog->OptionsPopup()->Menu().TotalItems());
    CMenu& mutate = static_cast<CPopupMenuItem*>(Item("popu", "mutF"))->Menu();
    ASSERT_EQ(11u, mutate.TotalItems());
    EXPECT_EQ(-1, mutate.GetIndexItemIdentity(1));
    EXPECT_EQ(128, mutate.GetIndexItemIdentity(11));
    CMenu& gradients = dialog->GradientPopup()->Menu();
    ASSERT_EQ(3u, gradients.TotalItems()) << "the gradient presets replace the stand-in entry";
    EXPECT_EQ(502, gradients.GetIndexItemIdentity(2));
    EXPECT_STREQ("Gradient 502", gradients.GetIndexItemText(2));
    // Controls and their buttons answer to one area.
    EXPECT_EQ(Item("butn", "glue")->HiliteArea().left, 207);
    EXPECT_EQ(Item("popu", "glue")->HiliteArea().right, 283);
}

// The preview refines 2, 1, 0 in the heartbeat and each thumbnail 2, 1; a gradient change
// recolours the rendered preview at once.
TEST_F(PxDialogTest, HeartbeatsRefineThePreviewAndThumbnails) {
    Open();
    EXPECT_EQ(2, dialog->Preview()->RenderState());
    Beat();
    EXPECT_EQ(1, dialog->Preview()->RenderState());
    EXPECT_EQ(1, Thumb(7)->RenderState());
    Beat(3);
    EXPECT_EQ(0, dialog->Preview()->RenderState());
    EXPECT_FALSE(process->IsProcessDirty());
    EXPECT_EQ(1, Thumb(7)->RenderState());
    EXPECT_FALSE(Thumb(7)->Process().IsProcessDirty());
    CGradient red;
    for (long i = 0; i < CGradient::kEntries; ++i) red.SetColor(i, 65535, 65535, 0, 0);
    dialog->Preview()->ApplyGradient(&red);
    CImage::CImNavigator n(&dialog->Preview()->TextureImage(), 0);
    ASSERT_TRUE(n.IsValid());
    EXPECT_EQ(0xFF0000u, n.AtAbs(70, 70)->Get() & 0xFFFFFF);
}

// A level button breeds: unlocked thumbnails become mutations of the texture (each different),
// the level is stored as its amount, buttons 1 to the level are shown pressed.
TEST_F(PxDialogTest, LevelButtonsBreedTheThumbnails) {
    Open();
    Send(CPluginAppl::kSelection, "tgbn", "mtb4");
    EXPECT_EQ(4, dialog->Level());
    EXPECT_EQ(56, process->GetUserParams().mutateAmount);
    for (long l = 1; l <= 7; ++l) EXPECT_EQ(l <= 4, dialog->LevelButton(l)->IsActive() != 0) << l;
    std::set<std::vector<unsigned char>> distinct;
    for (long i = 0; i < 16; ++i) {
        EXPECT_FALSE(SameTexture(Thumb(i)->Process(), *process)) << i;
        CMemBlock b(vxtex::kRecordBlockBytes, CMemPool::Data());
        ASSERT_TRUE(Thumb(i)->Process().ExchangeDiskParams(b, 0));
        const unsigned char* p = reinterpret_cast<const unsigned char*>(b.Get());
        distinct.insert(std::vector<unsigned char>(p, p + b.Size()));
    }
    EXPECT_GT(distinct.size(), 12u);
    // The stored amount gives the level back when the dialog opens again.
    process->GetUserParams().mutateAmount = 98;
    dialog->SyncMutationLevel();
    EXPECT_EQ(7, dialog->Level());
    EXPECT_TRUE(dialog->LevelButton(7)->IsActive());
    process->GetUserParams().mutateAmount = 200;  // level 14: the buttons stay
    dialog->SyncMutationLevel();
    EXPECT_TRUE(dialog->LevelButton(7)->IsActive());
}

namespace {
std::vector<std::string> gNotices;
int RecordNotice(HWND, LPCSTR text, LPCSTR caption, UINT) {
    gNotices.push_back(std::string(caption) + ": " + text);
    return IDOK;
}
}  // namespace

// Without the gradient preset file the level buttons still breed new shapes (with and without
// colour mutation asked for); "Mutate Colors Only" leaves the thumbnails copies of the texture.
// The user is told once, naming the file, that colour mutation is off.
TEST_F(PxDialogTest, WithoutGradientPresetsShapesStillMutate) {
    gNotices.clear();
    nxpresets::PresetUISeams().messageBox = RecordNotice;
    Open();
    RemovePresetFiles();
    for (unsigned long flags : {0xFFUL, 0xFFUL & ~16UL}) {
        process->GetUserParams().mutateFlags = flags;
        Send(CPluginAppl::kSelection, "tgbn", "mtb3");
        std::set<std::vector<unsigned char>> distinct;
        for (long i = 0; i < 16; ++i) {
            EXPECT_FALSE(SameTexture(Thumb(i)->Process(), *process)) << flags << " " << i;
            CMemBlock b(vxtex::kRecordBlockBytes, CMemPool::Data());
            ASSERT_TRUE(Thumb(i)->Process().ExchangeDiskParams(b, 0));
            const unsigned char* p = reinterpret_cast<const unsigned char*>(b.Get());
            distinct.insert(std::vector<unsigned char>(p, p + b.Size()));
        }
        EXPECT_GT(distinct.size(), 12u) << flags;
    }
    Send(CPluginAppl::kSelection, "butn", "mutc");
    for (long i = 0; i < 16; ++i) EXPECT_TRUE(SameTexture(Thumb(i)->Process(), *process)) << i;
    Send(CPluginAppl::kSelection, "tgbn", "mtb5");
    nxpresets::ResetPresetUISeams();
    ASSERT_EQ(gNotices.size(), 1u);
    EXPECT_NE(gNotices[0].find("Colour mutation is off"), std::string::npos) << gNotices[0];
    EXPECT_NE(gNotices[0].find("NUX3QX_RX.PRS"), std::string::npos) << gNotices[0];
}

// A dialog that is not shown yet keeps the notice until it is.
TEST_F(PxDialogTest, TheNoticeWaitsForTheDialogToShow) {
    gNotices.clear();
    nxpresets::PresetUISeams().messageBox = RecordNotice;
    RemovePresetFiles();
    Open();
    dialog->Hide();
    ShowWindow(static_cast<HWND>(dialog->DestWindow()), SW_HIDE);
    Send(CPluginAppl::kSelection, "butn", "mutc");
    EXPECT_TRUE(gNotices.empty());
    dialog->ShowPendingNotice();
    EXPECT_TRUE(gNotices.empty());
    dialog->Show();
    dialog->ShowPendingNotice();
    dialog->ShowPendingNotice();
    nxpresets::ResetPresetUISeams();
    EXPECT_EQ(gNotices.size(), 1u);
}

// A thumbnail released 1 pixel from its press within the double-click time is adopted; moved
// 2 pixels it pans instead and nothing is adopted.
TEST_F(PxDialogTest, ThumbnailClickAdoptsAndDragPans) {
    Open();
    Send(CPluginAppl::kSelection, "tgbn", "mtb5");
    Beat(4);
    CTextureThumbItem* t = Thumb(6);
    CTextureProcess chosen;
    chosen.CopyUserParams(&t->Process());
    const C2iVector c = t->Location().Center();
    mxtest::Play(CentreOf(t), {Hold(10), Nudge(1, 0, 10), Hold(20, false)},
                 [&] { EXPECT_EQ(1, t->HandleMouseDown(nullptr, c)); });
    EXPECT_TRUE(SameTexture(*process, chosen)) << "the texture took the thumbnail's parameters and gradient";
    EXPECT_EQ(2, dialog->Preview()->RenderState());
    EXPECT_FALSE(SameTexture(t->Process(), chosen)) << "the chosen thumbnail is mutated with the others";
    // A drag of 2 pixels pans the thumbnail's texture and adopts nothing.
    Beat(4);
    CTextureThumbItem* u = Thumb(2);
    CTextureProcess before, unpanned;
    before.CopyUserParams(process.get());
    unpanned.CopyUserParams(&u->Process());
    const C2iVector cu = u->Location().Center();
    dlgtest::Log().clear();
    mxtest::Play(CentreOf(u), {Hold(10), Nudge(2, 0, 10), Nudge(5, 3, 10), Hold(10, false)},
                 [&] { u->HandleMouseDown(nullptr, cu); });
    EXPECT_TRUE(SameTexture(*process, before)) << "nothing adopted";
    EXPECT_FALSE(SameTexture(u->Process(), unpanned)) << "the thumbnail's texture moved";
    for (const dlgtest::Heard& h : dlgtest::Log()) EXPECT_NE(CPluginAppl::kSelection, h.message);
}

// Alt-click toggles the red lock frame; a locked thumbnail keeps its texture through level
// changes, 'mutc', preset loading and the adoption of another thumbnail, and can still be chosen.
TEST_F(PxDialogTest, LockedThumbnailsSurviveBreeding) {
    Open();
    Send(CPluginAppl::kSelection, "tgbn", "mtb2");
    CTextureThumbItem* t = Thumb(3);
    const C2iVector c = t->Location().Center();
    Act alt = Hold(10);
    alt.option = true;
    mxtest::Play(CentreOf(t), {alt, Hold(5, false)}, [&] { t->HandleMouseDown(nullptr, c); });
    ASSERT_TRUE(t->IsLocked());
    HDC dc = static_cast<HDC>(dialog->DrawingDest());
    EXPECT_EQ(RGB(255, 0, 0), GetPixel(dc, t->Location().left - 1, c.y) & 0xFFFFFF);
    CTextureProcess kept;
    kept.CopyUserParams(&t->Process());
    Send(CPluginAppl::kSelection, "tgbn", "mtb6");
    Send(CPluginAppl::kSelection, "butn", "mutc");
    Send(CPluginAppl::kTracking, "popu", "prst", 13, 3);
    EXPECT_EQ(9u, process->GetUserParams().simple.layer1ID) << "the preset was loaded";
    Send(CPluginAppl::kSelection, "txtr", "tx09");
    EXPECT_TRUE(SameTexture(t->Process(), kept));
    // Chosen while locked: adopted on release inside, and it stays as it was.
    mxtest::Play(CentreOf(t), {Hold(10), Hold(5, false)}, [&] { t->HandleMouseDown(nullptr, c); });
    EXPECT_TRUE(SameTexture(*process, kept));
    EXPECT_TRUE(SameTexture(t->Process(), kept));
    // Alt-click again unlocks it with a black frame.
    mxtest::Play(CentreOf(t), {alt, Hold(5, false)}, [&] { t->HandleMouseDown(nullptr, c); });
    EXPECT_FALSE(t->IsLocked());
    EXPECT_EQ(RGB(0, 0, 0), GetPixel(dc, t->Location().left - 1, c.y) & 0xFFFFFF);
}

// Up at preset 1 goes to the last; Down from the last to the first; each loads the preset and
// checks its entry.
TEST_F(PxDialogTest, ArrowKeysStepThroughThePresets) {
    Open();
    EXPECT_EQ(1, dialog->PresetIndex());
    EXPECT_EQ(1, Key(VK_UP));
    EXPECT_EQ(3, dialog->PresetIndex());
    EXPECT_EQ(9u, process->GetUserParams().simple.layer1ID) << "Charlie";
    EXPECT_TRUE(dialog->PresetsPopup()->Menu().IsChecked(3));
    EXPECT_EQ(1, Key(VK_DOWN));
    EXPECT_EQ(1, dialog->PresetIndex());
    EXPECT_EQ(5u, process->GetUserParams().simple.layer1ID) << "Alpha";
}

TEST_F(PxDialogTest, WithoutPresetsTheArrowsAreNotTaken) {
    WritePresetFiles({{0xFF0000, 0x0000FF}}, {});
    Open();
    EXPECT_EQ(0u, dialog->PresetsPopup()->Menu().TotalItems());
    EXPECT_EQ(1u, dialog->GradientPopup()->Menu().TotalItems()) << "one preset";
    Key(VK_UP);
    EXPECT_EQ(1, dialog->PresetIndex());
}

// Control-Z and Control-R undo and redo through the preview; Control-E resets the texture.
TEST_F(PxDialogTest, UndoRedoAndReset) {
    Open();
    process->AddParams();
    Send(CPluginAppl::kTracking, "popu", "prst", 12, 1);
    process->AddParams();
    EXPECT_EQ(5u, process->GetUserParams().simple.layer1ID);
    EXPECT_EQ(1, Key('Z', true));
    EXPECT_NE(5u, process->GetUserParams().simple.layer1ID);
    EXPECT_EQ(1, Key('R', true));
    EXPECT_EQ(5u, process->GetUserParams().simple.layer1ID);
    Key('E', true);
    CTextureProcess fresh;
    EXPECT_EQ(fresh.GetUserParams().simple.layer1ID, process->GetUserParams().simple.layer1ID);
    // Left and Right step the apply mode through the picker (wrapping) and send it.
    EXPECT_EQ(1, Key(VK_RIGHT));
    EXPECT_EQ(Code("prcd"), process->GetUserParams().aply);
    EXPECT_EQ(1, Key(VK_LEFT));
    EXPECT_EQ(1, Key(VK_LEFT));
    EXPECT_EQ(Code("scrn"), process->GetUserParams().aply) << "from Normal back to the last mode";
    EXPECT_EQ(Code("scrn"), static_cast<unsigned long>(static_cast<CGlueItem*>(Item("popu", "glue"))->GetGlueIdentity()));
}

// The hue widget over 1024 pixels moves the full range (359), with Shift over 20; past the ends
// it wraps. Saturation stops at -100 and 100 and then sends nothing.
TEST_F(PxDialogTest, GradientWidgetsFollowTheDrag) {
    struct Case {
        float from;
        long dx;
        bool shift;
        const char* id;
        float to;
        bool changed;
    };
    const Case cases[] = {
        {0, 1024, false, "Hue ", 359, true},   {0, 20, true, "Hue ", 359, true},
        {359, 3, false, "Hue ", 0, true},      {0, -3, false, "Hue ", 359, true},
        {0, 1024, false, "Satu", 100, true},   {100, 50, false, "Satu", 100, false},
        {0, -2048, false, "Satu", -100, true}, {-100, -1, false, "Satu", -100, false},
        {0, 10, true, "Blur", 25, true},
    };
    for (const Case& c : cases) {
        const bool wrap = std::string(c.id) == "Hue ";
        const long lo = std::string(c.id) == "Satu" ? -100 : 0, hi = wrap ? 359 : 100;
        bool changed = false;
        EXPECT_FLOAT_EQ(c.to, pxdlg::WidgetValue(c.from, c.dx, c.shift, lo, hi, wrap, changed)) << c.id << c.dx;
        EXPECT_EQ(c.changed, changed) << c.id << c.dx;
    }
    EXPECT_EQ(255u, pxdlg::WidgetBlend(-100.0f, 100));
    EXPECT_EQ(127u, pxdlg::WidgetBlend(50.0f, 100));
    EXPECT_EQ(255u, pxdlg::WidgetBlend(400.0f, 359)) << "clamped";

    // Scripted: a drag on the saturation widget past its end sends -100 once, then nothing more,
    // and the texture's gradient takes the change.
    Open();
    Beat(6);
    CGradientWidgetItem* w = static_cast<CGradientWidgetItem*>(Item("gwdg", "Satu"));
    const C2iVector c = w->Location().Center();
    mxtest::Play(CentreOf(w), {Hold(5), Nudge(-500, 0, 20), Nudge(-500, 0, 20), Nudge(-500, 0, 20), Nudge(-500, 0, 20),
                  Nudge(-500, 0, 20), Nudge(-500, 0, 20), Nudge(-500, 0, 20), Hold(5, false)},
                 [&] { w->HandleMouseDown(nullptr, c); });
    const std::vector<long> sent = Tracked("gwdg", "Satu");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(-100, sent.back());
    EXPECT_EQ(1, std::count(sent.begin(), sent.end(), -100L)) << "nothing after the end";
    const CGradient& g = *process->GetCTexture()->Gradient();
    const unsigned long mid = GradientColour(g, 400);
    EXPECT_EQ((mid >> 16) & 0xFF, mid & 0xFF) << "no saturation left";
    EXPECT_EQ("Saturation -100%", std::string(dialog->StatusLine()));
}

// A dial drag from 350 to 10 degrees sends 700 (350 - 10 + 360); the first step after the press
// sends 360 (no change).
TEST_F(PxDialogTest, TheDialSendsTheTurnSinceTheLastStep) {
    Open();
    Beat(6);  // everything rendered: the heartbeats while the button is held are short
    CTextureRotationItem* d = dialog->RotationDial();
    const CiRect& r = d->Location();
    const long cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    // Points whose angles truncate to 350 and 10 degrees (y is taken upwards).
    const POINT p350 = ScreenOf(cx + 40, cy + 7), p10 = ScreenOf(cx + 17, cy - 3);
    mxtest::Play(ScreenOf(r.left + 2, r.top + 2),
                 {Hold(5), mxtest::MoveTo(p350.x, p350.y, 200), mxtest::MoveTo(p10.x, p10.y, 200), Hold(5, false)},
                 [&] { d->HandleMouseDown(nullptr, C2iVector(r.left + 2, r.top + 2)); });
    const std::vector<long> sent = Tracked("null", "rota");
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(360, sent[0]);
    EXPECT_EQ(700, sent[1]);
    EXPECT_EQ(10, d->Angle());
    EXPECT_EQ("Direction: 10\xB0", Status(d));
    // The wedge points at the pointer: bright toward 10 degrees, dark opposite.
    CImage::CImNavigator n(&d->DialImage(), 0);
    ASSERT_TRUE(n.IsValid());
    const long w = d->DialImage().ActiveArea().Width(), h = d->DialImage().ActiveArea().Height();
    EXPECT_GT(n.AtAbs(static_cast<unsigned long>(w - 2), static_cast<unsigned long>(h / 2 - 2))->B_(), 100u);
    EXPECT_EQ(0u, n.AtAbs(1, static_cast<unsigned long>(h / 2))->B_());
    // Before a breeding the dial is drawn at rest.
    Send(CPluginAppl::kSelection, "tgbn", "mtb1");
    EXPECT_GT(n.AtAbs(static_cast<unsigned long>(w - 2), static_cast<unsigned long>(h / 2))->B_(), 200u);
}

// Pan steps: with virtual tracking at most 15 pixels, the rest carried; at render state 2 and
// above rounded down to a multiple of 2.
TEST_F(PxDialogTest, PanStepsAreLimitedAndAligned) {
    struct Case {
        long want, carry, step, carryAfter;
    };
    const Case limited[] = {{40, 0, 15, 25}, {0, 25, 15, 10}, {-7, 0, -7, 0}, {-3, -20, -15, -8}};
    for (const Case& c : limited) {
        long carry = c.carry;
        EXPECT_EQ(c.step, pxdlg::LimitedStep(c.want, pxdlg::kPreviewMaxStep, carry)) << c.want;
        EXPECT_EQ(c.carryAfter, carry) << c.want;
    }
    struct Aligned {
        long step, state, result;
    };
    const Aligned aligned[] = {{7, 2, 6}, {-7, 2, -8}, {7, 1, 7}, {7, 0, 7}, {9, 4, 8}, {15, 3, 14}};
    for (const Aligned& a : aligned) EXPECT_EQ(a.result, pxdlg::AlignedStep(a.step, a.state)) << a.step << "@" << a.state;
}

// A preferences file with only the main 'Txtr' item leaves the thumbnails as copies; saved
// thumbnails come back; a damaged one keeps the thumbnail's copy.
TEST_F(PxDialogTest, ThumbnailsInTheSettingsFile) {
    Open();
    CPrefsFile prefs(SpecIn("NUX3QXPref.nux"), CMemPool::Data());
    ASSERT_EQ(0u, prefs.OpenCreate("NX01", "pref", CFile::kReadWrite));
    {
        CMemBlock block(vxtex::kRecordBlockBytes, CMemPool::Data());
        ASSERT_TRUE(process->ExchangeDiskParams(block, 0));
        ASSERT_EQ(0u, prefs.Write(block, CTextureProcess::kRecordType, 0, nullptr, 1));
    }
    prefs.Close();
    Send(CPluginAppl::kSelection, "tgbn", "mtb3");
    EXPECT_EQ(1, dialog->LoadThumbnails(&prefs));
    for (long i = 0; i < 16; ++i) EXPECT_FALSE(SameTexture(Thumb(i)->Process(), *process)) << "unchanged " << i;
    ASSERT_EQ(1, dialog->SaveThumbnails(&prefs));
    std::vector<CTextureProcess> saved(16);
    for (long i = 0; i < 16; ++i) saved[static_cast<size_t>(i)].CopyUserParams(&Thumb(i)->Process());
    // A damaged thumbnail item: a record cut short.
    ASSERT_EQ(0u, prefs.Open(CFile::kReadWrite));
    const char stub[10] = {0};
    ASSERT_EQ(0u, prefs.Write(stub, sizeof stub, CTextureProcess::kRecordType, static_cast<long>(Code("tx05")), nullptr, 1));
    prefs.Close();
    Send(CPluginAppl::kSelection, "tgbn", "mtb7");  // new thumbnails
    CTextureProcess copy5;
    copy5.CopyUserParams(&Thumb(5)->Process());
    EXPECT_EQ(1, dialog->LoadThumbnails(&prefs));
    for (long i = 0; i < 16; ++i) {
        if (i == 5) {
            EXPECT_TRUE(SameTexture(Thumb(i)->Process(), copy5)) << "the damaged one keeps its copy";
        } else {
            EXPECT_TRUE(SameTexture(Thumb(i)->Process(), saved[static_cast<size_t>(i)])) << i;
        }
    }
    CPrefsFile missing(SpecIn("nowhere\\NUX3QXPref.nux"), CMemPool::Data());
    EXPECT_EQ(0, dialog->LoadThumbnails(&missing));
    EXPECT_EQ(0, dialog->SaveThumbnails(&missing));
}

// Gradient presets: the popup's choice loads the preset into the list and the texture; a preset
// with 'Grad' but no 'GDat' leaves the list's gradient as it was (and still counts as found).
TEST_F(PxDialogTest, GradientPresetsThroughTheListAndPopup) {
    Open();
    Send(CPluginAppl::kTracking, "popu", "grad", 502, 2);
    const unsigned long first = GradientColour(dialog->GradientList()->Gradient(), 0);
    EXPECT_NEAR(0xFF, static_cast<long>((first >> 8) & 0xFF), 2) << "green start of preset 502";
    EXPECT_EQ(first, GradientColour(*process->GetCTexture()->Gradient(), 0));
    {
        CResourceFile file(SpecIn("NUX3QX_RX.PRS"), CMemPool::Data());
        ASSERT_EQ(0u, file.Open(CFile::kReadWrite));
        const char head[12] = {1};
        ASSERT_EQ(0u, file.Write(head, sizeof head, CTextureProcess::kGradientPresetType, 777,
                                 reinterpret_cast<const unsigned char*>("Lonely"), 1));
        file.Close();
    }
    CResourceFile file(SpecIn("NUX3QX_RX.PRS"), CMemPool::Data());
    const CGradient before = dialog->GradientList()->Gradient();
    EXPECT_EQ(1, dialog->GradientList()->ReadGradient(&file, 777));
    EXPECT_EQ(0, std::memcmp(before.Get(), dialog->GradientList()->Gradient().Get(), sizeof(CImVector64) * 513));
    EXPECT_EQ(0, dialog->GradientList()->ReadGradient(&file, 999));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(1, dialog->GradientList()->ReadGradient(&file, 501));
    EXPECT_NEAR(0xFF, static_cast<long>(GradientColour(dialog->GradientList()->Gradient(), 0) >> 16), 2);
}

// Hovering over level 5 shows levels 1 to 5 pressed; leaving the buttons shows the current level
// again. The status line follows the item under the pointer.
TEST_F(PxDialogTest, TheLevelDisplayFollowsThePointer) {
    Open();
    Send(CPluginAppl::kSelection, "tgbn", "mtb2");
    auto move = [&](POINT p) {
        SetCursorPos(p.x, p.y);
        CAppl::CReceiverData rd(dlgtest::App());
        rd.location.Set(p.x, p.y);
        dialog->HandleMouseMove(&rd);
    };
    move(CentreOf(dialog->LevelButton(5)));
    for (long l = 1; l <= 7; ++l) EXPECT_EQ(l <= 5, dialog->LevelButton(l)->IsActive() != 0) << l;
    EXPECT_EQ("Mega Mutation", std::string(dialog->StatusLine()));
    move(CentreOf(Thumb(0)));
    for (long l = 1; l <= 7; ++l) EXPECT_EQ(l <= 2, dialog->LevelButton(l)->IsActive() != 0) << l;
    EXPECT_EQ("Texture Mutation #1", std::string(dialog->StatusLine()));
    move(ScreenOf(300, 20));  // the title: no status
    EXPECT_EQ("", std::string(dialog->StatusLine()));
}

// OK, Return and Enter stop the application; Cancel, Escape and Ctrl+. also set the host result
// to 1; only the title drags the window.
TEST_F(PxDialogTest, OkCancelAndTheTitleDrag) {
    Open();
    EXPECT_FALSE(dialog->Accepted()) << "not ended yet";
    EXPECT_FALSE(dialog->Cancelled());
    Key(VK_RETURN);
    EXPECT_EQ(0, dlgtest::App()->GetHostResult());
    EXPECT_TRUE(dialog->Accepted());
    EXPECT_FALSE(dialog->Cancelled());
    Key(VK_ESCAPE);
    EXPECT_EQ(1, dlgtest::App()->GetHostResult());
    EXPECT_TRUE(dialog->Cancelled());
    dlgtest::App()->SetHostResult(0);
    Key(0xBE, true);
    EXPECT_EQ(1, dlgtest::App()->GetHostResult());
    dlgtest::App()->SetHostResult(0);
    Send(CPluginAppl::kSelection, "butn", "  ok");
    EXPECT_EQ(0, dlgtest::App()->GetHostResult());
    RECT r;
    GetWindowRect(static_cast<HWND>(dialog->DestWindow()), &r);
    EXPECT_EQ(r.left, r.right) << "hidden as an empty rectangle";
    Send(CPluginAppl::kSelection, "butn", "cncl");
    EXPECT_EQ(1, dlgtest::App()->GetHostResult());
    EXPECT_EQ(1, dialog->MayDragAt(C2iVector(300, 20)));
    EXPECT_EQ(0, dialog->MayDragAt(C2iVector(300, 200)));
    EXPECT_EQ(0, dialog->MayDragAt(C2iVector(109, 20))) << "the title's edge";
}

namespace {

// The dialog window as the screen shows it (0x00RRGGBB, top row first), also written as a bitmap
// file beside the test program (px-screens\<name>.bmp) to look at.
std::vector<unsigned long> Screenshot(HWND window, const char* name, long& width, long& height) {
    RECT r;
    GetClientRect(window, &r);
    width = r.right;
    height = r.bottom;
    HDC dc = GetDC(window);
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, dc, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<unsigned long> pixels(static_cast<size_t>(width * height));
    GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, dc);
    for (unsigned long& p : pixels) p &= 0xFFFFFF;
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    folder = folder.substr(0, folder.find_last_of('\\') + 1) + "px-screens\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    FILE* f = std::fopen((folder + name + ".bmp").c_str(), "wb");
    if (f) {
        BITMAPFILEHEADER head = {};
        const DWORD bytes = static_cast<DWORD>(pixels.size() * 4);
        head.bfType = 0x4D42;
        head.bfOffBits = sizeof head + sizeof info.bmiHeader;
        head.bfSize = head.bfOffBits + bytes;
        std::fwrite(&head, sizeof head, 1, f);
        std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, f);
        std::fwrite(pixels.data(), 1, bytes, f);
        std::fclose(f);
    }
    return pixels;
}

}  // namespace

// A scripted breeding session with a fixed seed: level 5, a thumbnail locked, another adopted,
// the colours mutated. On screen: sixteen different thumbnails, the red frame of the locked one,
// a coloured preview after the adoption.
TEST_F(PxDialogTest, ScreenshotsOfABreedingSession) {
    Open();
    Beat(4);
    HWND window = static_cast<HWND>(dialog->DestWindow());
    long w = 0, h = 0;
    const std::vector<unsigned long> opened = Screenshot(window, "texture-dialog-opened", w, h);
    ASSERT_EQ(640, w);
    ASSERT_EQ(460, h);
    Send(CPluginAppl::kSelection, "tgbn", "mtb5");
    Beat(4);
    CTextureThumbItem* locked = Thumb(3);
    const C2iVector lc = locked->Location().Center();
    Act alt = Hold(10);
    alt.option = true;
    mxtest::Play(CentreOf(locked), {alt, Hold(5, false)}, [&] { locked->HandleMouseDown(nullptr, lc); });
    CTextureThumbItem* chosen = Thumb(10);
    const C2iVector cc = chosen->Location().Center();
    mxtest::Play(CentreOf(chosen), {Hold(10), Hold(10, false)}, [&] { chosen->HandleMouseDown(nullptr, cc); });
    Beat(6);
    Send(CPluginAppl::kSelection, "butn", "mutc");
    Beat(4);
    const std::vector<unsigned long> bred = Screenshot(window, "texture-dialog-bred", w, h);
    auto at = [&](const std::vector<unsigned long>& shot, long x, long y) { return shot[static_cast<size_t>(y * w + x)]; };
    // Each thumbnail's pixels (a 5 x 5 grid inside it) make a signature; they differ.
    std::set<std::vector<unsigned long>> signatures;
    for (long i = 0; i < 16; ++i) {
        const CiRect& r = Thumb(i)->Location();
        std::vector<unsigned long> s;
        for (long y = r.top + 4; y < r.bottom; y += 10)
            for (long x = r.left + 4; x < r.right; x += 10) s.push_back(at(bred, x, y));
        signatures.insert(s);
    }
    EXPECT_GE(signatures.size(), 14u);
    EXPECT_EQ(0xFF0000u, at(bred, locked->Location().left - 1, lc.y));
    EXPECT_EQ(0x000000u, at(bred, Thumb(4)->Location().left - 1, Thumb(4)->Location().Center().y));
    // The preview: no longer the grey default texture.
    const CiRect& p = dialog->Preview()->Location();
    long coloured = 0;
    for (long y = p.top + 2; y < p.bottom; y += 6)
        for (long x = p.left + 2; x < p.right; x += 6) {
            const unsigned long c = at(bred, x, y);
            if (((c >> 16) & 0xFF) != (c & 0xFF) || ((c >> 8) & 0xFF) != (c & 0xFF)) ++coloured;
        }
    EXPECT_GT(coloured, 100);
    long greyBefore = 0;
    for (long y = p.top + 2; y < p.bottom; y += 6)
        for (long x = p.left + 2; x < p.right; x += 6) {
            const unsigned long c = at(opened, x, y);
            if (((c >> 16) & 0xFF) == (c & 0xFF) && ((c >> 8) & 0xFF) == (c & 0xFF)) ++greyBefore;
        }
    EXPECT_GT(greyBefore, 500) << "the default texture is grey";
}

// The backgrounds of the preview (through the opacity popup's choice), the options and
// mutate-options popups, and a texture saved as a preset and loaded back.
TEST_F(PxDialogTest, BackgroundsOptionsAndPresets) {
    Open();
    CPreviewImage* host = dialog->Preview()->HostImage();
    ASSERT_EQ(nullptr, host);
    CPreviewImage selection(Env(), 144, 144, 0, 0, 0);
    selection.SetIVs(static_cast<long>(0xFF123456UL));
    dialog->Preview()->SetHostImage(&selection);
    CImage::CImNavigator bg(&dialog->Preview()->BackgroundImage(), 0);
    ASSERT_TRUE(bg.IsValid());
    struct Case {
        const char* choice;
        long x, y;
        unsigned long colour;
    };
    const Case cases[] = {{"blck", 5, 5, 0x000000},   {"whit", 5, 5, 0xFFFFFF}, {"lgck", 5, 5, 0x000000},
                          {"lgck", 20, 5, 0xFFFFFF},  {"smck", 12, 5, 0xFFFFFF}, {"smck", 17, 5, 0x000000},
                          {"csel", 70, 70, 0x123456}};
    for (const Case& c : cases) {
        Send(CPluginAppl::kTracking, "popu", "opac", static_cast<long>(Code(c.choice)));
        EXPECT_EQ(Code(c.choice), process->GetUserParams().opacityBackground) << c.choice;
        EXPECT_EQ(c.colour, bg.AtAbs(static_cast<unsigned long>(c.x), static_cast<unsigned long>(c.y))->Get() & 0xFFFFFF)
            << c.choice << " " << c.x;
    }
    Send(CPluginAppl::kTracking, "popu", "opac", 7003);
    EXPECT_EQ(7003u, process->GetUserParams().opacityBackground);
    EXPECT_EQ(7003, static_cast<COpacityItem*>(Item("popu", "opac"))->GetOpacitySelection());
    // Options: "Fill Selection" scales the texture to the selection, "Scale to Selection" not.
    CMenu& options = dialog->OptionsPopup()->Menu();
    Send(CPluginAppl::kTracking, "popu", "optn", static_cast<long>(Code("one ")));
    EXPECT_EQ(1, process->GetUserParams().textureScaling);
    EXPECT_TRUE(options.IsChecked(options.GetItemIndex(static_cast<long>(Code("one ")))));
    Send(CPluginAppl::kTracking, "popu", "optn", static_cast<long>(Code("scld")));
    EXPECT_EQ(0, process->GetUserParams().textureScaling);
    EXPECT_FALSE(options.IsChecked(options.GetItemIndex(static_cast<long>(Code("one ")))));
    // Mutate options: one bit toggles, 0 and -1 set none or all and check the entries so.
    CMenu& mutate = static_cast<CPopupMenuItem*>(Item("popu", "mutF"))->Menu();
    Send(CPluginAppl::kTracking, "popu", "mutF", 0);
    EXPECT_EQ(0u, process->GetUserParams().mutateFlags);
    EXPECT_FALSE(mutate.IsChecked(8));
    Send(CPluginAppl::kTracking, "popu", "mutF", 16);
    EXPECT_EQ(16u, process->GetUserParams().mutateFlags);
    Send(CPluginAppl::kTracking, "popu", "mutF", 16);
    EXPECT_EQ(0u, process->GetUserParams().mutateFlags);
    Send(CPluginAppl::kTracking, "popu", "mutF", -1);
    EXPECT_EQ(0xFFFFFFFFu, process->GetUserParams().mutateFlags);
    EXPECT_TRUE(mutate.IsChecked(8));
    // A preset saved under a new id comes back.
    process->GetUserParams().simple.layer1ID = 21;
    long id = -1;
    ASSERT_EQ(1, dialog->Preview()->SavePreset(&dialog->PresetFile(), CTextureProcess::kRecordType, id, "Mine"));
    EXPECT_NE(-1, id);
    EXPECT_NE(11, id);
    process->GetUserParams().simple.layer1ID = 2;
    ASSERT_EQ(1, dialog->Preview()->LoadPreset(&dialog->PresetFile(), id));
    EXPECT_EQ(21u, process->GetUserParams().simple.layer1ID);
    EXPECT_EQ(0, dialog->Preview()->LoadPreset(&dialog->PresetFile(), 9999));
    EXPECT_EQ(21u, process->GetUserParams().simple.layer1ID) << "a missing preset changes nothing";
    CResourceFile nowhere(SpecIn("nowhere\\NUX3QX_PX.PRS"), CMemPool::Data());
    EXPECT_EQ(0, dialog->Preview()->SavePreset(&nowhere, CTextureProcess::kRecordType, id, "Lost"));
    dialog->Preview()->SetHostImage(nullptr);
}

// A press on the preview pans its texture (virtual tracking: the pointer is put back after each
// reading) and adopts nothing.
TEST_F(PxDialogTest, ThePreviewPansWithThePointer) {
    Open();
    Beat(6);
    CTextureProcess before;
    before.CopyUserParams(process.get());
    CDialogItem* p = dialog->Preview();
    const C2iVector c = p->Location().Center();
    mxtest::Play(CentreOf(p), {Hold(10), Nudge(7, 0, 30), Nudge(40, -3, 30), Hold(10, false)},
                 [&] { EXPECT_EQ(1, p->HandleMouseDown(nullptr, c)); });
    EXPECT_FALSE(SameTexture(*process, before));
    const POINT back = CentreOf(p);
    POINT now;
    GetCursorPos(&now);
    EXPECT_EQ(back.x, now.x) << "the pointer returns where it was pressed";
    EXPECT_EQ(back.y, now.y);
}

// RenderInto draws the texture straight into a device context in 16-row strips, states 2 then 1,
// and returns when done; the texture itself is unchanged.
TEST_F(PxDialogTest, RenderIntoDrawsTheTextureIntoAContext) {
    Open();
    HDC dc = static_cast<HDC>(dialog->DrawingDest());
    const CiRect r(100, 40, 150, 120);  // top, left, bottom, right: 80 x 50 under the gradient area
    RECT black = {r.left, r.top, r.right, r.bottom};
    FillRect(dc, &black, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    process->GetUserParams().simple.layer1ID = 17;
    process->PrepareTexture();
    CTextureProcess before;
    before.CopyUserParams(process.get());
    EXPECT_EQ(0, dialog->Preview()->RenderInto(dc, r, 0, 0, 1, 2, 1));
    long painted = 0;
    std::set<unsigned long> shades;
    for (long y = r.top; y < r.bottom; y += 3)
        for (long x = r.left; x < r.right; x += 3) {
            const COLORREF c = GetPixel(dc, x, y);
            if (c != 0) ++painted;
            shades.insert(c);
        }
    EXPECT_GT(painted, 400);
    EXPECT_GT(shades.size(), 10u);
    EXPECT_TRUE(SameTexture(*process, before));
}
