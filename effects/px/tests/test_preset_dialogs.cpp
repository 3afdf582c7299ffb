// NUX3QXHUB's preset dialogs played on the desktop: Add Preset (10003) with the names it stores,
// the removal question (10004), and the Preset Manager (10002) with its list, its buttons enabled
// by the selection, its preview drawn only after a double click and leaving the texture as it
// was, removal, import and closing; each ends at once when no texture dialog is active.
#include "presets_fixture.h"

#include "dialog_driver.h"

#include "app/dialogs/CMenu.h"
#include "foundation/CMath.h"
#include "foundation/CWindowsEnv.h"
#include "imaging/texture/CTextureProcess.h"

#include <cstring>
#include <functional>
#include <memory>

using namespace pxtest;

namespace {

// ---- playing modal dialogs from inside their message loop (the shared driver) -------------------

// Runs `open` with the steps played in the dialogs it shows, and returns what `open` returned.
template <class F>
auto Play(std::vector<Step> steps, F open) -> decltype(open()) {
    // open runs inside RunWithSteps, which plays the steps in the dialogs it shows; open's own
    // value is kept here because the callback must return an INT_PTR.
    decltype(open()) result{};
    RunWithSteps(std::move(steps), [&]() -> INT_PTR {
        result = open();
        return 0;
    });
    return result;
}

void Notify(HWND dialog, int code) {
    // The notification arrives as if the list control had raised it: the control id in the low
    // word, the code in the high word and the control's handle as lParam.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(kPresetList, code),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, kPresetList)));
}
bool Centred(HWND dialog) {
    RECT r;
    // The dialog counts as centred when its centre is within one pixel of the primary screen's
    // centre on both axes.
    GetWindowRect(dialog, &r);
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    return std::abs(cx - GetSystemMetrics(SM_CXSCREEN) / 2) <= 1 && std::abs(cy - GetSystemMetrics(SM_CYSCREEN) / 2) <= 1;
}

std::string Packed(CTextureProcess& p) {
    CMemBlock b(kRecordBlockBytes, CMemPool::Data());
    // Direction 0 packs the process into the block, while 1 (used below) loads it from one; the
    // packed bytes come back as a string for byte comparison.
    EXPECT_TRUE(p.ExchangeDiskParams(b, 0));
    return std::string(b.Get(), b.Size());
}

// A preset file of named textures (each a different mutation), the menu sorted as the dialog
// builds it, and the main texture that the manager's preview borrows.
struct Desk {
    // Members are built in this order, so the folder exists before the store names a file in it
    // and is removed only after the store and presets are gone.
    TempFolder folder;
    CPresetStore store;
    FakeMenu menu;
    CTextureProcess process;
    CTexturePresets presets;
    Seams seams;
    std::vector<std::string> records;  // in menu order

    explicit Desk(const std::vector<std::string>& names)
        : store(SpecOf(folder.Path("NUX3QX_PX.PRS")), "NUX3", "NX01"), presets(store, menu, &process) {
        CMath::Initialize();
        // Framework dialogs go to the system's DialogBoxParamA, so the steps can drive them on the
        // desktop.
        seams.realDialogBoxes = true;
        for (std::size_t k = 0; k < names.size(); ++k) {
            CTextureProcess t;
            // Each texture's mutate parameter is 2 + its index, so every stored record differs.
            t.SetParameter(CTextureProcess::kMutate, 0, static_cast<long>(2 + k), 0, 0);
            CProcessPresetTexture pt(t);
            long id = 0;
            EXPECT_TRUE(store.Write(-1, names[k].c_str(), pt, id));
        }
        // FillMenu sorts by name, so records follows menu order, not the order of names.
        EXPECT_EQ(0u, presets.FillMenu(nullptr));
        for (unsigned long k = 1; k <= menu.Count(); ++k) {
            BytesTexture b;
            // Reading into a BytesTexture keeps the record's raw bytes.
            EXPECT_TRUE(store.Read(menu.Identity(k), b));
            records.push_back(b.bytes);
        }
    }
};

// ---- Add Preset ------------------------------------------------------------------------------------

TEST(PresetDialogs, AddPresetStoresTheTypedName) {
    struct Case {
        const char* typed;
        const char* stored;
    };
    // Hyphens are stored as underscores and only the first 31 characters are kept.
    const Case cases[] = {
        {"Sunny-Day-Texture", "Sunny_Day_Texture"},
        {"ABCDEFGHIJ-LMNOPQRSTU-WXYZ012345-789abcde", "ABCDEFGHIJ_LMNOPQRSTU_WXYZ01234"},  // 40 cut to 31
        {"Plain", "Plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case gets a fresh scratch folder, store and menu.
        Desk d({});
        // The step checks the dialog as shown (caption, focus in the name field, centred), types
        // the name and presses OK.
        const bool added = Play({[&](HWND dlg) {
                                     EXPECT_EQ("Add Preset", Caption(dlg));
                                     EXPECT_EQ(GetDlgItem(dlg, kNameEdit), GetFocus());
                                     EXPECT_TRUE(Centred(dlg));
                                     SetDlgItemTextA(dlg, kNameEdit, c.typed);
                                     Post(dlg, IDOK);
                                 }},
                                [&] { return d.presets.AddPreset(nullptr); });
        EXPECT_TRUE(added);
        // Only the Add Preset template was asked for.
        EXPECT_EQ((std::vector<long>{kAddPresetDialog}), d.seams.dialogs);
        const auto entries = Entries(d.store);
        ASSERT_EQ(1u, entries.size());
        EXPECT_EQ(c.stored, entries[0].second);
        EXPECT_EQ((std::vector<std::string>{c.stored}), d.menu.Names());
        // The new menu item carries the id the store gave the preset.
        EXPECT_EQ(entries[0].first, d.menu.Identity(1));
    }
}

TEST(PresetDialogs, AnEmptyNameKeepsAddPresetOpenAndCancelAddsNothing) {
    Desk d({"Kept"});
    HWND seen = nullptr;
    // OK with the name field empty must not close the dialog: after the wait the same window is
    // still visible, and Cancel then ends it.
    const bool added = Play({[&](HWND dlg) {
                                 seen = dlg;
                                 Post(dlg, IDOK);
                             },
                             Wait(150),
                             [&](HWND dlg) {
                                 EXPECT_EQ(seen, dlg);
                                 EXPECT_TRUE(IsWindowVisible(dlg));
                                 Post(dlg, IDCANCEL);
                             }},
                            [&] { return d.presets.AddPreset(nullptr); });
    // Cancel adds nothing, so the store and the menu keep only Kept.
    EXPECT_FALSE(added);
    EXPECT_EQ(1u, Entries(d.store).size());
    EXPECT_EQ(1u, d.menu.Count());
}

// ---- Preset Manager -------------------------------------------------------------------------------

struct Preview {
    // Counts renders and keeps the last frame and the main texture's packed state at render time.
    int calls = 0;
    RECT frame = {0, 0, 0, 0};
    std::string textureAtRender;
    CTextureProcess* process = nullptr;
};

// Packs the texture it was pointed at, then fills the frame with a fixed colour that the test
// reads back as a pixel.
void RenderInto(void* context, HDC dc, const RECT& frame) {
    Preview* p = static_cast<Preview*>(context);
    ++p->calls;
    p->frame = frame;
    p->textureAtRender = Packed(*p->process);
    HBRUSH brush = CreateSolidBrush(RGB(200, 30, 60));
    FillRect(dc, &frame, brush);
    DeleteObject(brush);
}

TEST(PresetDialogs, PresetManagerListsPreviewsRemovesAndCloses) {
    Desk d({"Cedar", "Alder", "Birch", "Elm", "Dogwood"});  // menu: Alder Birch Cedar Dogwood Elm
    Preview preview;
    preview.process = &d.process;
    // The manager's preview draws through RenderInto with &preview.
    d.presets.SetRenderProc(RenderInto, &preview);
    // The main texture's state before the manager opens, which it must have again after each
    // preview and at the end.
    const std::string before = Packed(d.process);

    const INT_PTR result = Play(
        {[&](HWND dlg) {
             EXPECT_EQ("Preset Manager", Caption(dlg));
             EXPECT_TRUE(Centred(dlg));
             // The rows are the menu's names in menu order; with nothing selected, Export and
             // Remove start disabled while Import is enabled.
             EXPECT_EQ(d.menu.Names(), ListRows(dlg, kPresetList));
             EXPECT_FALSE(Enabled(dlg, kExportCommand));
             EXPECT_FALSE(Enabled(dlg, kRemoveCommand));
             EXPECT_TRUE(Enabled(dlg, kImportCommand));
             // Even a forced full repaint must not draw the preview before a double click.
             RedrawWindow(dlg, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
             EXPECT_EQ(0, preview.calls);  // no preview before a double click
             HWND list = GetDlgItem(dlg, kPresetList);
             // Rows 1 and 2 (Birch, Cedar) are selected with the caret on Cedar; the manager
             // learns of the change only through the notification.
             SendMessageA(list, LB_SETSEL, TRUE, 1);
             SendMessageA(list, LB_SETSEL, TRUE, 2);
             SendMessageA(list, LB_SETCARETINDEX, 2, 0);
             Notify(dlg, LBN_SELCHANGE);
             EXPECT_TRUE(Enabled(dlg, kExportCommand));
             EXPECT_TRUE(Enabled(dlg, kRemoveCommand));
         },
         [&](HWND dlg) {
             // A double click on the list previews the preset under the caret.
             Notify(dlg, LBN_DBLCLK);
             ASSERT_EQ(1, preview.calls);
             // The preset under the caret (Cedar) was in the main texture while it rendered ...
             BytesTexture stored;
             // Menu position 3 (1-based) is Cedar.
             ASSERT_TRUE(d.store.Read(d.menu.Identity(3), stored));
             CTextureProcess cedar;
             CMemBlock b(static_cast<unsigned long>(stored.bytes.size()), CMemPool::Data());
             std::memcpy(b.Get(), stored.bytes.data(), stored.bytes.size());
             // Cedar's record is loaded into its own process and given the main process's mutate
             // amount; that is the state the render must have seen.
             ASSERT_TRUE(cedar.ExchangeDiskParams(b, 1));
             cedar.GetUserParams().mutateAmount = d.process.GetUserParams().mutateAmount;
             EXPECT_EQ(Packed(cedar), preview.textureAtRender);
             // ... inside the preview frame, and it shows there; the texture is as it was.
             RECT frame;
             GetWindowRect(GetDlgItem(dlg, kPreviewFrame), &frame);
             // The frame control's rectangle in the dialog's client coordinates; the rectangle
             // given to the render must lie strictly inside it.
             MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&frame), 2);
             EXPECT_GT(preview.frame.left, frame.left);
             EXPECT_LT(preview.frame.right, frame.right);
             EXPECT_GT(preview.frame.top, frame.top);
             EXPECT_LT(preview.frame.bottom, frame.bottom);
             HDC dc = GetDC(dlg);
             // The centre pixel of the frame has the render's colour, so the drawing reached the
             // screen.
             EXPECT_EQ(RGB(200, 30, 60), GetPixel(dc, (frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2));
             ReleaseDC(dlg, dc);
             // After the render the main texture is back as it was.
             EXPECT_EQ(before, Packed(d.process));
             // Repainting the frame draws the preview again now that it is on.
             InvalidateRect(dlg, &frame, TRUE);
             UpdateWindow(dlg);
             EXPECT_EQ(2, preview.calls);
             // Remove, with Birch and Cedar selected, opens the removal question.
             Post(dlg, kRemoveCommand);
         },
         [&](HWND dlg) {  // the removal question
             EXPECT_EQ("Remove Presets", Caption(dlg));
             EXPECT_TRUE(Centred(dlg));
             Post(dlg, IDOK);
         },
         Wait(100),
         [&](HWND dlg) {
             EXPECT_EQ("Preset Manager", Caption(dlg));
             // Birch and Cedar are gone from the list, and the store is closed again after the
             // removal.
             EXPECT_EQ((std::vector<std::string>{"Alder", "Dogwood", "Elm"}), ListRows(dlg, kPresetList));
             EXPECT_FALSE(d.store.IsOpen());
             Post(dlg, kCloseCommand);
         }},
        [&] { return d.presets.RunPresetManager(nullptr); });
    // Close ends the manager with 1.
    EXPECT_EQ(1, result);
    EXPECT_FALSE(d.store.IsOpen());
    EXPECT_EQ((std::vector<std::string>{"Alder", "Dogwood", "Elm"}), d.menu.Names());
    EXPECT_EQ(3u, Entries(d.store).size());
    EXPECT_EQ(before, Packed(d.process));
    // The templates asked for, in order: the manager, then the removal question.
    EXPECT_EQ((std::vector<long>{kManagerDialog, kConfirmDialog}), d.seams.dialogs);
}

TEST(PresetDialogs, PresetManagerRemovalCanBeCancelledAndImportsFillTheList) {
    Desk d({"Alder", "Birch"});
    // A second preset file holding Rowan, given as the file the import dialog answers with.
    const std::string other = d.folder.Path("other.PRS");
    {
        CPresetStore o(SpecOf(other), "NUX3", "NX01");
        AddPresets(o, {"Rowan"});
    }
    d.seams.filePath = other;
    const INT_PTR result = Play({[&](HWND dlg) {
                                     // Row 0 is selected and Remove pressed; cancelling the
                                     // question must leave both rows.
                                     SendMessageA(GetDlgItem(dlg, kPresetList), LB_SETSEL, TRUE, 0);
                                     Notify(dlg, LBN_SELCHANGE);
                                     Post(dlg, kRemoveCommand);
                                 },
                                 [&](HWND dlg) {
                                     EXPECT_EQ("Remove Presets", Caption(dlg));
                                     Post(dlg, IDCANCEL);
                                 },
                                 Wait(100),
                                 [&](HWND dlg) {
                                     EXPECT_EQ((std::vector<std::string>{"Alder", "Birch"}), ListRows(dlg, kPresetList));
                                     Post(dlg, kImportCommand);
                                 },
                                 Wait(100),
                                 [&](HWND dlg) {
                                     // The import adds Rowan after Alder and Birch.
                                     EXPECT_EQ((std::vector<std::string>{"Alder", "Birch", "Rowan"}), ListRows(dlg, kPresetList));
                                     EXPECT_FALSE(Enabled(dlg, kRemoveCommand));  // the refilled list has no selection
                                     Post(dlg, IDCANCEL);  // Escape closes as Close does
                                 }},
                                [&] { return d.presets.RunPresetManager(nullptr); });
    EXPECT_EQ(1, result);
    // One open-file dialog was shown for the import, and no message box was needed.
    EXPECT_EQ(1u, d.seams.openRecords.size());
    EXPECT_EQ(3u, Entries(d.store).size());
    EXPECT_TRUE(d.seams.messages.empty());
}

// The preset file went bad while the manager was open: the removal reports it, removes nothing,
// leaves the file as it is and ends the manager with 0.
TEST(PresetDialogs, APresetFileThatDoesNotOpenForRemovalIsReported) {
    Desk d({"Alder", "Birch"});
    const std::string garbage(1000, 'q');
    const INT_PTR result = Play({[&](HWND dlg) {
                                     // The store's file is overwritten with 1000 'q' bytes while
                                     // the manager is open, before Remove is pressed.
                                     Spit(d.store.Path(), garbage);
                                     SendMessageA(GetDlgItem(dlg, kPresetList), LB_SETSEL, TRUE, 0);
                                     Notify(dlg, LBN_SELCHANGE);
                                     Post(dlg, kRemoveCommand);
                                 }},
                                [&] { return d.presets.RunPresetManager(nullptr); });
    // The damaged file ends the manager with 0 after one message naming the file.
    EXPECT_EQ(0, result);
    ASSERT_EQ(1u, d.seams.messages.size());
    EXPECT_EQ(std::string(d.store.Path()) + " is damaged or is not a preset file. It was left as it is.",
              d.seams.messages[0].text);
    EXPECT_EQ("The preset file could not be changed", d.seams.messages[0].caption);
    EXPECT_EQ((std::vector<long>{kManagerDialog}), d.seams.dialogs);  // no removal question
    // The file keeps its bytes and the menu keeps both presets.
    EXPECT_EQ(garbage, Slurp(d.store.Path()));
    EXPECT_EQ(2u, d.menu.Count());
}

TEST(PresetDialogs, WithoutAnActiveTextureDialogEveryProcedureEndsAtOnce) {
    // No CTexturePresets is active, so each procedure is entered with none.
    ASSERT_EQ(nullptr, CTexturePresets::Active());
    HINSTANCE hub = FrameworkModule();
    ASSERT_NE(nullptr, hub);
    const struct {
        long id;
        DLGPROC proc;
    } dialogs[] = {{kManagerDialog, CTexturePresets::PresetManagerProc},
                   {kAddPresetDialog, CTexturePresets::AddPresetProc},
                   {kConfirmDialog, CTexturePresets::ConfirmProc}};
    for (const auto& d : dialogs) {
        // Each dialog gets an empty name buffer as its parameter and must end with 0 at once.
        char name[64] = "";
        EXPECT_EQ(0, DialogBoxParamA(hub, MAKEINTRESOURCEA(d.id), nullptr, d.proc, reinterpret_cast<LPARAM>(name)))
            << d.id;
    }
}

// ---- the presets menu as the framework's menu -------------------------------------------------------

TEST(PresetDialogs, ThePresetsMenuIsTheFrameworksMenu) {
    HMODULE resources = LoadLibraryA("nxdlg.dll");  // the dialog tests' menus: 505 is an empty one
    ASSERT_NE(nullptr, resources);
    // The resource module is registered with the framework and the menu class is initialized from
    // the framework module, each returning 1 on success.
    ASSERT_EQ(1, CWindowsEnv::AddResReference(reinterpret_cast<std::intptr_t>(resources)));
    ASSERT_EQ(1, CMenu::Initialize(reinterpret_cast<std::intptr_t>(FrameworkModule())));
    // A hidden popup window owns the menu.
    HWND parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    {
        // Menu 505 starts empty, so the framework menu holds only the presets filled in below.
        CMenu cmenu(CMenuInit(nullptr, parent, 505));
        ASSERT_TRUE(cmenu.IsValid());
        CMenuPresetMenu menu(cmenu);
        TempFolder folder;
        CPresetStore store(SpecOf(folder.Path("NUX3QX_PX.PRS")), "NUX3", "NX01");
        const auto ids = AddPresets(store, {"Willow", "Aspen", "Poplar"});
        CTextureProcess process;
        CTexturePresets presets(store, menu, &process);
        Seams seams;
        ASSERT_EQ(0u, presets.FillMenu(nullptr));
        // FillMenu sorts the names to Aspen, Poplar, Willow at 1-based positions, and each item
        // carries its preset's id.
        ASSERT_EQ(3u, cmenu.TotalItems());
        EXPECT_STREQ("Aspen", cmenu.GetIndexItemText(1));
        EXPECT_STREQ("Poplar", cmenu.GetIndexItemText(2));
        EXPECT_STREQ("Willow", cmenu.GetIndexItemText(3));
        EXPECT_EQ(ids[1], cmenu.GetIndexItemIdentity(1));

        // The first two framework dialogs are answered with 1, and an Add Preset answered with 1
        // leaves Maple as the name.
        seams.dialogAnswers = {1, 1};
        seams.addName = "Maple";
        ASSERT_TRUE(presets.AddPreset(nullptr));
        // Maple sorts into position 2, between Aspen and Poplar.
        EXPECT_STREQ("Maple", cmenu.GetIndexItemText(2));
        EXPECT_EQ(Entries(store).back().first, cmenu.GetIndexItemIdentity(2));

        FakeList list;
        // The list copies the menu: Aspen, Maple, Poplar, Willow at 0-based rows.
        for (unsigned long k = 1; k <= menu.Count(); ++k) list.Append(menu.Text(k));
        // Rows 0 and 2 select Aspen and Poplar.
        list.selected = {0, 2};
        // The store is opened for writing before RemoveSelectedPresets is called, and the test
        // closes it afterwards.
        ASSERT_EQ(0u, store.OpenReadWrite());
        EXPECT_TRUE(presets.RemoveSelectedPresets(nullptr, list));
        store.Close();
        // Only Maple and Willow stay, both in the menu and in the store.
        ASSERT_EQ(2u, cmenu.TotalItems());
        EXPECT_STREQ("Maple", cmenu.GetIndexItemText(1));
        EXPECT_STREQ("Willow", cmenu.GetIndexItemText(2));
        EXPECT_EQ(2u, Entries(store).size());
    }
    // The menu has already been destroyed at the end of the block, before its parent window and
    // the resource reference go.
    DestroyWindow(parent);
    CWindowsEnv::RemoveResReference(reinterpret_cast<std::intptr_t>(resources));
}

}  // namespace
