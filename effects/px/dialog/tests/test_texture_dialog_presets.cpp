// The texture dialog's presets from end to end: "Add Preset..." stores the texture under the typed
// name and adds it to the sorted presets menu, a menu choice loads it back; the Preset Manager
// opened by 'pman' lists, previews, imports, exports and removes presets (its own dialogs played on
// the desktop, the file dialogs and message boxes answered through the seams); the gradient list
// loads gradient presets by id; "Mutate Colors Only" draws gradients from the starter file; Help,
// About and Control-P open the framework's dialogs; a damaged preset file is reported, not touched.
#include "px_dialog_fixture.h"

#include "dialog_driver.h"

#include "foundation/CMath.h"
#include "foundation/CWindowsEnv.h"
#include "imaging/texture/VxTextureRecord.h"
#include "presets.h"
#include "presets_gradients.h"

#include <cstring>
#include <functional>
#include <memory>
#include <set>

using namespace pxtest;

namespace {

// ---- the framework's dialogs played from inside their own message loop (the shared driver) ------

// Runs `run` with the steps played one per tick in the boxes it shows.
void Play(std::vector<Step> steps, const std::function<void()>& run) {
    RunWithSteps(std::move(steps), [&]() -> INT_PTR {
        run();
        return 0;
    });
}

void Select(HWND manager, std::initializer_list<int> entries, int caret) {
    HWND list = GetDlgItem(manager, nxpresets::kPresetList);
    SendMessageA(list, LB_SETSEL, FALSE, -1);
    for (int k : entries) SendMessageA(list, LB_SETSEL, TRUE, k);
    SendMessageA(list, LB_SETCARETINDEX, static_cast<WPARAM>(caret), 0);
}

void DoubleClick(HWND manager) {
    SendMessageA(manager, WM_COMMAND, MAKEWPARAM(nxpresets::kPresetList, LBN_DBLCLK),
                 reinterpret_cast<LPARAM>(GetDlgItem(manager, nxpresets::kPresetList)));
}

// ---- message boxes and file dialogs answered ---------------------------------------------------------

struct Answers {
    std::vector<std::string> messages;  // caption: text
    int messageAnswer = IDOK;
    std::string openPath, savePath;
    std::vector<DWORD> openFlags, saveFlags;
};
Answers* gAnswers = nullptr;

int AnswerMessage(HWND, LPCSTR text, LPCSTR caption, UINT) {
    gAnswers->messages.push_back(std::string(caption ? caption : "") + ": " + (text ? text : ""));
    return gAnswers->messageAnswer;
}

BOOL AnswerFile(OPENFILENAMEA* r, const std::string& path, std::vector<DWORD>& flags) {
    flags.push_back(r->Flags);
    if (path.empty() || path.size() >= r->nMaxFile) return FALSE;
    std::strcpy(r->lpstrFile, path.c_str());
    return TRUE;
}
BOOL AnswerOpen(OPENFILENAMEA* r) { return AnswerFile(r, gAnswers->openPath, gAnswers->openFlags); }
BOOL AnswerSave(OPENFILENAMEA* r) { return AnswerFile(r, gAnswers->savePath, gAnswers->saveFlags); }

// ---- files ---------------------------------------------------------------------------------------------

std::vector<std::pair<long, std::string>> Presets(const std::string& path) {
    CResourceFile file(SpecIn(path.c_str()), CMemPool::Data());
    std::vector<std::pair<long, std::string>> out;
    if (file.Open(CFile::kRead) != 0) return out;
    if (file.BeginScan(CTextureProcess::kRecordType)) {
        long id = 0;
        unsigned char name[CResourceFile::kNameSize];
        while (file.Next(id, name, nullptr)) out.emplace_back(id, reinterpret_cast<const char*>(name));
        file.EndScan();
    }
    file.Close();
    return out;
}

std::vector<std::string> Names(const std::vector<std::pair<long, std::string>>& entries) {
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.second);
    return names;
}

void WriteTextures(const std::string& path, const std::vector<TexturePreset>& textures) {
    DeleteFileA((Folder() + path).c_str());
    CResourceFile file(SpecIn(path.c_str()), CMemPool::Data());
    ASSERT_EQ(0u, file.OpenCreate("NUX3", "NX01", CFile::kReadWrite));
    for (const TexturePreset& t : textures) {
        CTextureProcess p;
        p.GetUserParams().simple.layer1ID = static_cast<unsigned long>(t.layer1);
        CMemBlock block(vxtex::kRecordBlockBytes, CMemPool::Data());
        ASSERT_TRUE(p.ExchangeDiskParams(block, 0));
        ASSERT_EQ(0u, file.Write(block, CTextureProcess::kRecordType, t.id,
                                 reinterpret_cast<const unsigned char*>(t.name), 1));
    }
    ASSERT_EQ(0u, file.Close());
}

bool SameGradient(const CGradient& a, const CGradient& b) {
    return std::memcmp(a.Get(), b.Get(), sizeof(CImVector64) * CGradient::kEntries) == 0;
}

bool SameColours(const CGradient& a, const CGradient& b) {
    for (long i = 0; i < CGradient::kEntries; ++i) {
        unsigned long aa, ar, ag, ab, ba, br, bg, bb;
        a.GetColor(i, aa, ar, ag, ab);
        b.GetColor(i, ba, br, bg, bb);
        if (ar != br || ag != bg || ab != bb) return false;
    }
    return true;
}

class PxPresetsTest : public PxDialogTest {
protected:
    void SetUp() override {
        PxDialogTest::SetUp();
        gAnswers = &answers;
        nxpresets::SPresetUISeams& s = nxpresets::PresetUISeams();
        s.messageBox = AnswerMessage;
        s.openFileName = AnswerOpen;
        s.saveFileName = AnswerSave;
    }
    void TearDown() override {
        nxpresets::ResetPresetUISeams();
        gAnswers = nullptr;
        PxDialogTest::TearDown();
    }

    std::vector<std::string> MenuNames() const {
        std::vector<std::string> names;
        CMenu& m = dialog->PresetsPopup()->Menu();
        for (unsigned long k = 1; k <= m.TotalItems(); ++k) names.push_back(m.GetIndexItemText(k));
        return names;
    }
    long MenuId(const std::string& name) const {
        CMenu& m = dialog->PresetsPopup()->Menu();
        for (unsigned long k = 1; k <= m.TotalItems(); ++k)
            if (name == m.GetIndexItemText(k)) return m.GetIndexItemIdentity(k);
        return 0;
    }

    Answers answers;
};

}  // namespace

// Add Preset: the typed name (a hyphen made an underscore, cut to 31 characters) is stored with the
// current texture and takes its place in the sorted menu; an empty name keeps the box open, Cancel
// adds nothing; choosing the new entry from the menu (and stepping onto it with the arrows) loads it.
TEST_F(PxPresetsTest, AddPresetStoresTheTextureAndTheMenuLoadsIt) {
    Open();
    EXPECT_EQ((std::vector<std::string>{"Alpha", "Bravo", "Charlie"}), MenuNames());
    process->GetUserParams().simple.layer1ID = 17;
    CTextureProcess added;
    added.CopyUserParams(process.get());
    const char* typed = "Beta-Blue sky over the sea at noon";  // 34 characters
    Play({[&](HWND box) {
              EXPECT_EQ("Add Preset", Caption(box));
              SetDlgItemTextA(box, nxpresets::kNameEdit, typed);
              Post(box, IDOK);
          }},
         [&] { Send(CPluginAppl::kSelection, "butn", " add"); });
    const std::string stored = "Beta_Blue sky over the sea at n";
    ASSERT_EQ(31u, stored.size());
    EXPECT_EQ((std::vector<std::string>{"Alpha", stored, "Bravo", "Charlie"}), MenuNames());
    const auto file = Presets("NUX3QX_PX.PRS");
    ASSERT_EQ(4u, file.size());
    EXPECT_EQ(stored, file.back().second);
    EXPECT_EQ(file.back().first, MenuId(stored));
    EXPECT_FALSE(dialog->PresetFile().IsOpen());

    // An empty name keeps the box open; Cancel then adds nothing.
    Play({[&](HWND box) {
              SetDlgItemTextA(box, nxpresets::kNameEdit, "");
              Post(box, IDOK);
          },
          Wait(60),
          [&](HWND box) {
              EXPECT_EQ("Add Preset", Caption(box)) << "still open";
              Post(box, IDCANCEL);
          }},
         [&] { Send(CPluginAppl::kSelection, "butn", " add"); });
    EXPECT_EQ(4u, MenuNames().size());
    EXPECT_EQ(4u, Presets("NUX3QX_PX.PRS").size());
    EXPECT_TRUE(answers.messages.empty());

    // The menu's choice loads it back into the texture; the arrows step from it to Bravo and back.
    process->GetUserParams().simple.layer1ID = 2;
    // (The stored gradient is the compressed one: the texture as the preset reads back.)
    CTextureProcess readBack;
    readBack.CopyUserParams(&added);
    ASSERT_TRUE(readBack.ReadDiskParams(&dialog->PresetFile(), MenuId(stored)));
    Send(CPluginAppl::kTracking, "popu", "prst", MenuId(stored), 2);
    EXPECT_EQ(17u, process->GetUserParams().simple.layer1ID);
    EXPECT_TRUE(SameTexture(*process, readBack));
    EXPECT_EQ(2, dialog->PresetIndex());
    Key(VK_DOWN);
    EXPECT_EQ(3u, process->GetUserParams().simple.layer1ID) << "Bravo";
    Key(VK_UP);
    EXPECT_TRUE(SameTexture(*process, readBack));
}

// The Preset Manager lists the menu's presets; a double click previews the entry under the caret
// in its frame and leaves the texture as it was; Import adds another file's presets under new ids;
// Export writes the selected ones to a new file (the extension added); Remove, after the question,
// removes entries 2 and 3 from the list, the menu and the file; Close ends it with 1.
TEST_F(PxPresetsTest, ThePresetManagerPreviewsImportsExportsAndRemoves) {
    WriteTextures("other.PRS", {{11, "Delta-Import", 4}, {12, "Echo", 6}});
    DeleteFileA((Folder() + "chosen.PRS").c_str());
    answers.openPath = Folder() + "other.PRS";
    answers.savePath = Folder() + "chosen";
    Open();
    process->GetUserParams().simple.layer1ID = 23;
    CTextureProcess before;
    before.CopyUserParams(process.get());
    const CGradient gradientBefore = *process->GetCTexture()->Gradient();
    Play({[&](HWND box) {
              EXPECT_EQ("Preset Manager", Caption(box));
              EXPECT_EQ((std::vector<std::string>{"Alpha", "Bravo", "Charlie"}), ListRows(box, nxpresets::kPresetList));
              Select(box, {2}, 2);
              DoubleClick(box);
              // The preview (Charlie, rendered) fills the frame: not the face of the box there.
              RECT frame;
              GetWindowRect(GetDlgItem(box, nxpresets::kPreviewFrame), &frame);
              MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&frame), 2);
              HDC dc = GetDC(box);
              std::set<COLORREF> colours;
              for (int k = 1; k < 8; ++k)
                  colours.insert(GetPixel(dc, frame.left + (frame.right - frame.left) * k / 8,
                                          frame.top + (frame.bottom - frame.top) * k / 8));
              ReleaseDC(box, dc);
              EXPECT_EQ(0u, colours.count(GetSysColor(COLOR_BTNFACE)));
              EXPECT_TRUE(SameTexture(*process, before)) << "the texture is as it was";
              EXPECT_TRUE(SameGradient(gradientBefore, *process->GetCTexture()->Gradient()));
              Post(box, nxpresets::kImportCommand);
          },
          Wait(60),
          [&](HWND box) {
              EXPECT_EQ((std::vector<std::string>{"Alpha", "Bravo", "Charlie", "Delta-Import", "Echo"}),
                        ListRows(box, nxpresets::kPresetList));
              Select(box, {0, 4}, 4);
              Post(box, nxpresets::kExportCommand);
          },
          Wait(60),
          [&](HWND box) {
              Select(box, {1, 2}, 2);
              Post(box, nxpresets::kRemoveCommand);
          },
          [&](HWND box) {
              EXPECT_EQ("Remove Presets", Caption(box));
              Post(box, IDOK);
          },
          Wait(100),
          [&](HWND box) {
              EXPECT_EQ((std::vector<std::string>{"Alpha", "Delta-Import", "Echo"}), ListRows(box, nxpresets::kPresetList));
              Post(box, nxpresets::kCloseCommand);
          }},
         [&] { Send(CPluginAppl::kSelection, "butn", "pman"); });
    EXPECT_TRUE(answers.messages.empty()) << answers.messages.front();
    EXPECT_EQ((std::vector<std::string>{"Alpha", "Delta-Import", "Echo"}), MenuNames());
    const auto file = Presets("NUX3QX_PX.PRS");
    EXPECT_EQ((std::vector<std::string>{"Alpha", "Delta-Import", "Echo"}), Names(file));
    std::set<long> ids;
    for (const auto& e : file) ids.insert(e.first);
    EXPECT_EQ(3u, ids.size());
    EXPECT_EQ(1u, ids.count(12)) << "Alpha keeps its id";
    EXPECT_EQ(0u, ids.count(11)) << "the imported presets took new ids";
    EXPECT_EQ((std::vector<std::string>{"Alpha", "Echo"}), Names(Presets("chosen.PRS")));
    ASSERT_EQ(1u, answers.openFlags.size());
    ASSERT_EQ(1u, answers.saveFlags.size());
    EXPECT_NE(0u, answers.openFlags[0] & OFN_FILEMUSTEXIST);
    EXPECT_EQ(0u, answers.saveFlags[0] & OFN_FILEMUSTEXIST) << "a new file name may be chosen";
    // The imported Echo loads from the menu as it was in the other file.
    Send(CPluginAppl::kTracking, "popu", "prst", MenuId("Echo"), 3);
    EXPECT_EQ(6u, process->GetUserParams().simple.layer1ID);
    EXPECT_FALSE(dialog->PresetFile().IsOpen());
}

// Exporting over an existing file asks first: Cancel keeps it, OK replaces it.
TEST_F(PxPresetsTest, ExportingOverAFileAsksFirst) {
    WriteTextures("old.PRS", {{5, "Old", 7}});
    answers.savePath = Folder() + "old.PRS";
    Open();
    for (int answer : {IDCANCEL, IDOK}) {
        answers.messageAnswer = answer;
        answers.messages.clear();
        Play({[&](HWND box) {
                  Select(box, {1}, 1);
                  Post(box, nxpresets::kExportCommand);
              },
              Wait(60), [&](HWND box) { Post(box, nxpresets::kCloseCommand); }},
             [&] { Send(CPluginAppl::kSelection, "butn", "pman"); });
        ASSERT_EQ(1u, answers.messages.size());
        EXPECT_EQ("Replace File: A file of this name exists already. Do you want to replace it?", answers.messages[0]);
        EXPECT_EQ(answer == IDOK ? std::vector<std::string>{"Bravo"} : std::vector<std::string>{"Old"},
                  Names(Presets("old.PRS")));
    }
}

// The gradient list loads gradient presets by id (a truncated 'GDat' is refused and changes
// nothing); "Mutate Colors Only" gives each unlocked thumbnail one of the starter file's gradients.
TEST_F(PxPresetsTest, GradientPresetsByIdAndAtRandomFromTheStarterFile) {
    {
        CResourceFile file(SpecIn("NUX3QX_RX.PRS"), CMemPool::Data());
        ASSERT_EQ(0u, file.Open(CFile::kReadWrite));
        const std::vector<unsigned char> data = GradientData(0x123456, 0xFEDCBA);
        const char head[12] = {1};
        ASSERT_EQ(0u, file.Write(head, sizeof head, CTextureProcess::kGradientPresetType, 900,
                                 reinterpret_cast<const unsigned char*>("Cut"), 1));
        ASSERT_EQ(0u, file.Write(reinterpret_cast<const char*>(data.data()), 9, CTextureProcess::kGradientDataType, 900,
                                 nullptr, 1));
        ASSERT_EQ(0u, file.Close());
    }
    Open();
    CGradientListItem* list = dialog->GradientList();
    CResourceFile gradients(SpecIn("NUX3QX_RX.PRS"), CMemPool::Data());
    for (long id : {503L, 501L}) {
        CGradient expected;
        ASSERT_TRUE(nxpresets::ReadGradientPreset(gradients, id, expected));
        list->LoadGradient(id, 1);
        EXPECT_TRUE(SameColours(expected, list->Gradient())) << id;
    }
    const CGradient kept = list->Gradient();
    list->LoadGradient(900, 1);
    EXPECT_TRUE(SameGradient(kept, list->Gradient())) << "a truncated 'GDat' is refused";

    // The starter file as built, beside the modules of a fresh install.
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string starter(exe);
    starter = starter.substr(0, starter.find_last_of('\\') + 1) + "NUX3QX_RX.PRS";
    ASSERT_TRUE(CopyFileA(starter.c_str(), (Folder() + "NUX3QX_RX.PRS").c_str(), FALSE)) << starter;
    CResourceFile file(SpecIn("NUX3QX_RX.PRS"), CMemPool::Data());
    std::vector<nxpresets::SPresetEntry> entries;
    ASSERT_EQ(0u, nxpresets::ListGradientPresets(file, entries));
    ASSERT_EQ(12u, entries.size());
    std::vector<CGradient> ramps;
    for (const nxpresets::SPresetEntry& e : entries) {
        CGradient g;
        ASSERT_TRUE(nxpresets::ReadGradientPreset(file, e.id, g));
        g.LinearizeAlpha();
        ramps.push_back(g);
    }
    Thumb(4)->SetLocked(1);
    const CGradient lockedBefore = *Thumb(4)->Process().GetCTexture()->Gradient();
    Send(CPluginAppl::kSelection, "butn", "mutc");
    std::set<int> drawn;
    for (long i = 0; i < CTextureDialog::kThumbnails; ++i) {
        const CGradient& g = *Thumb(i)->Process().GetCTexture()->Gradient();
        if (i == 4) {
            EXPECT_TRUE(SameGradient(lockedBefore, g)) << "the locked one keeps its gradient";
            continue;
        }
        int found = -1;
        for (std::size_t k = 0; k < ramps.size(); ++k)
            if (SameColours(ramps[k], g)) found = static_cast<int>(k);
        EXPECT_NE(-1, found) << "thumbnail " << i << " has none of the starter's gradients";
        drawn.insert(found);
    }
    EXPECT_GT(drawn.size(), 3u) << "the gradients are drawn at random";
    EXPECT_FALSE(file.IsOpen());
}

namespace {

struct SHelpCall {
    int calls = 0;
    UINT command = 0;
    std::string key;
} gHelp;

BOOL RecordHelp(HWND, const char*, UINT command, ULONG_PTR data) {
    ++gHelp.calls;
    gHelp.command = command;
    gHelp.key = command == HELP_KEY ? reinterpret_cast<const char*>(data) : "";
    return TRUE;
}

}  // namespace

// Help opens the dialog's help topic; About in the Options popup and Control-P open the framework's
// about box and texture preferences, and the dialog carries on afterwards.
TEST_F(PxPresetsTest, HelpAboutAndPreferences) {
    Open();
    CPluginAppl::SetWinHelpProc(RecordHelp);
    gHelp = SHelpCall();
    Send(CPluginAppl::kSelection, "butn", "help");
    CPluginAppl::SetWinHelpProc(nullptr);
    EXPECT_EQ(1, gHelp.calls);
    EXPECT_EQ(static_cast<UINT>(HELP_KEY), gHelp.command);
    EXPECT_EQ("Preview", gHelp.key);

    std::vector<std::string> shown;
    Play({[&](HWND box) {
             shown.push_back(Caption(box));
             RECT r;
             GetWindowRect(box, &r);
             EXPECT_GT(r.right - r.left, 0) << "the about box has its pictures' size";
             EndDialog(box, 0);
         }},
         [&] { Send(CPluginAppl::kTracking, "popu", "optn", static_cast<long>(Code("abot")), 1); });
    Play({[&](HWND box) {
             shown.push_back(Caption(box));
             EXPECT_TRUE(IsDlgButtonChecked(box, 301) == BST_CHECKED || IsDlgButtonChecked(box, 301) == BST_UNCHECKED);
             Post(box, IDCANCEL);
         }},
         [&] { Key('P', true); });
    EXPECT_EQ((std::vector<std::string>{"", "Texture Preferences"}), shown);
    EXPECT_FALSE(dialog->Cancelled());
    EXPECT_FALSE(dialog->Accepted());
    // The dialog still answers: a level breeds.
    Send(CPluginAppl::kSelection, "tgbn", "mtb4");
    EXPECT_EQ(4, dialog->Level());
}

// A damaged preset file is reported when the dialog is made and left as it is; the dialog works
// without presets, and adding one reports the file again instead of writing into it.
TEST_F(PxPresetsTest, ADamagedPresetFileIsReportedAndLeftAsItIs) {
    const std::string path = Folder() + "NUX3QX_PX.PRS";
    const std::string junk(700, '\x5A');
    {
        HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        DWORD written = 0;
        WriteFile(h, junk.data(), static_cast<DWORD>(junk.size()), &written, nullptr);
        CloseHandle(h);
    }
    auto contents = [&] {
        std::string bytes;
        HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return bytes;
        char buffer[4096];
        DWORD n = 0;
        while (ReadFile(h, buffer, sizeof buffer, &n, nullptr) && n) bytes.append(buffer, n);
        CloseHandle(h);
        return bytes;
    };
    Open();
    ASSERT_EQ(1u, answers.messages.size());
    EXPECT_NE(std::string::npos, answers.messages[0].find("NUX3QX_PX.PRS")) << answers.messages[0];
    EXPECT_EQ(0u, dialog->PresetsPopup()->Menu().TotalItems());
    Play({[&](HWND box) {
             SetDlgItemTextA(box, nxpresets::kNameEdit, "New");
             Post(box, IDOK);
         }},
         [&] { Send(CPluginAppl::kSelection, "butn", " add"); });
    EXPECT_EQ(2u, answers.messages.size());
    EXPECT_EQ(0u, dialog->PresetsPopup()->Menu().TotalItems());
    EXPECT_EQ(junk, contents());
    Send(CPluginAppl::kSelection, "tgbn", "mtb2");
    EXPECT_EQ(2, dialog->Level());
}
