// Removing, importing and exporting presets with the Preset Manager's operations, and the file
// dialogs and questions they run (answered through the seams).
#include "presets_fixture.h"

#include "imaging/texture/CTextureProcess.h"

#include <algorithm>
#include <cstring>

using namespace pxtest;

namespace {

// A preset file of named presets with the menu (sorted by name, as the dialog builds it) and the
// Preset Manager's list filled from it.
struct Shelf {
    // Members are built in the order they are declared. The folder must exist before the store
    // names a file in it. The store, menu and process must exist before presets is built over
    // them. Reordering these fields would hand unbuilt objects to the constructors.
    TempFolder folder;
    CPresetStore store;
    FakeMenu menu;
    FakeList list;
    CTextureProcess process;
    CTexturePresets presets;
    // Collects the message boxes, dialogs and file dialogs the presets raise while this Shelf
    // lives. Tests put the answers for later calls into it.
    Seams seams;
    // The ids AddPresets gave, in the order the names were passed, not in the sorted menu order.
    // For Shelf({"Beta", "Alpha"}), ids[0] belongs to Beta.
    std::vector<long> ids;

    // Stores the names in a new preset file in that order. FillMenu then sorts them by name into
    // the menu, and the list takes its texts from the menu, so the list holds text only and no
    // ids.
    explicit Shelf(const std::vector<std::string>& names)
        : store(SpecOf(folder.Path("NUX3QX_PX.PRS")), "NUX3", "NX01"), presets(store, menu, &process) {
        ids = AddPresets(store, names);
        EXPECT_EQ(0u, presets.FillMenu(nullptr));
        // Menu positions run from 1 to Count and list positions from 0, so list entry k-1 mirrors
        // menu entry k.
        for (unsigned long k = 1; k <= menu.Count(); ++k) list.Append(menu.Text(k));
    }
    // Returns the raw record bytes of one preset, as BytesTexture receives them, and flags a
    // failed read.
    std::string Record(long id) {
        BytesTexture b;
        EXPECT_TRUE(store.Read(id, b));
        return b.bytes;
    }
};

// Drops the ids and keeps the names in the order given, so file order can be checked.
std::vector<std::string> NamesOf(const std::vector<std::pair<long, std::string>>& e) {
    std::vector<std::string> n;
    for (const auto& x : e) n.push_back(x.second);
    return n;
}

// Lists the plain files directly inside the temp folder and skips folders. It returns an empty
// list when the search cannot start. The names are sorted so a test can compare them with a fixed
// list.
std::vector<std::string> FilesIn(const TempFolder& t) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA d;
    HANDLE h = FindFirstFileA((t.Folder() + "\\*").c_str(), &d);
    if (h == INVALID_HANDLE_VALUE) return names;
    do
        if (!(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(d.cFileName);
    while (FindNextFileA(h, &d));
    FindClose(h);
    // Plain byte order, in which capitals come first, so NUX3QX_PX.PRS sorts before named.tex.
    std::sort(names.begin(), names.end());
    return names;
}

// ---- removal -----------------------------------------------------------------------------------------

TEST(RemovePresets, SelectedEntriesLeaveFileMenuAndListTogether) {
    // selected holds 0-based list positions. left holds the names expected afterwards, in sorted
    // order.
    struct Case {
        std::set<unsigned long> selected;
        std::vector<std::string> left;
    };
    // The file holds C A E B D, but the menu and list are sorted A to E. So {1, 2} picks B and C
    // and leaves A D E, and {0, 4} drops A and E. The empty selection still runs the confirmation
    // and removes nothing.
    const Case cases[] = {
        {{1, 2}, {"A", "D", "E"}},
        {{0, 4}, {"B", "C", "D"}},
        {{0, 1, 2, 3, 4}, {}},
        {{}, {"A", "B", "C", "D", "E"}},
        {{3}, {"A", "B", "C", "E"}},
    };
    for (const Case& c : cases) {
        Shelf s({"C", "A", "E", "B", "D"});
        s.list.selected = c.selected;
        s.seams.dialogAnswers = {1};
        // The removal works on a store the caller has already opened. The test closes it
        // afterwards, before Entries reads the file back.
        ASSERT_EQ(0u, s.store.OpenReadWrite());
        EXPECT_TRUE(s.presets.RemoveSelectedPresets(nullptr, s.list));
        ASSERT_EQ(0u, s.store.Close());
        EXPECT_EQ((std::vector<long>{kConfirmDialog}), s.seams.dialogs);
        EXPECT_EQ(c.left, s.menu.Names());
        EXPECT_EQ(c.left, s.list.items);
        // Entries come in file order (C A E B D with gaps), so they are sorted before being
        // compared with the sorted menu.
        auto fileNames = NamesOf(Entries(s.store));
        std::sort(fileNames.begin(), fileNames.end());
        EXPECT_EQ(c.left, fileNames);
        // A successful removal also clears the list's selection, so a second removal could not
        // repeat it.
        EXPECT_TRUE(s.list.selected.empty());
    }
}

TEST(RemovePresets, CancelRemovesNothingAndRefusedItemsStay) {
    Shelf s({"A", "B", "C", "D"});
    s.list.selected = {1, 2};
    ASSERT_EQ(0u, s.store.OpenReadWrite());
    EXPECT_FALSE(s.presets.RemoveSelectedPresets(nullptr, s.list));  // confirmation answered 0
    EXPECT_EQ(4u, s.menu.Count());
    EXPECT_EQ(4u, s.list.Count());
    EXPECT_EQ(4u, Entries(s.store).size());

    // B's menu entry names an id the file does not have: B stays, C goes.
    s.menu.items[1].first = 424242;
    // The answers follow the count of dialogs this Seams has already run. Entry 0 stands for the
    // confirmation cancelled above, and entry 1 answers this one with OK.
    s.seams.dialogAnswers = {0, 1};
    EXPECT_TRUE(s.presets.RemoveSelectedPresets(nullptr, s.list));
    s.store.Close();
    EXPECT_EQ((std::vector<std::string>{"A", "B", "D"}), s.menu.Names());
    EXPECT_EQ((std::vector<std::string>{"A", "B", "D"}), s.list.items);
    // The file keeps its own order (A B D), which here happens to match the sorted menu.
    EXPECT_EQ((std::vector<std::string>{"A", "B", "D"}), NamesOf(Entries(s.store)));

    // A closed preset file removes nothing.
    s.list.selected = {0};
    // The third dialog takes entry 2 and says OK. The store was closed just above, so the call
    // returns true but the menu keeps its three entries.
    s.seams.dialogAnswers = {0, 1, 1};
    EXPECT_TRUE(s.presets.RemoveSelectedPresets(nullptr, s.list));
    EXPECT_EQ(3u, s.menu.Count());
}

// ---- import -----------------------------------------------------------------------------------------

TEST(ImportPresets, CopiesEveryPresetUnderNewIdsAndAppendsThem) {
    // The menu shows Alpha then Beta. ids[0] is Beta's id and ids[1] is Alpha's.
    Shelf s({"Beta", "Alpha"});
    // The other file holds presets under the very ids of this one, one with a repeated name.
    const std::string other = s.folder.Path("other.PRS");
    {
        CPresetStore o(SpecOf(other), "NUX3", "NX01");
        ASSERT_EQ(0u, o.OpenReadWrite());
        // RecordBytes(11) has the 600 bytes written below, because it reads back whole. r2 fills a
        // block's 3,254 bytes exactly, and r3 has only 40, so records of any length up to the
        // block must come across.
        const std::string r1 = RecordBytes(11), r2 = RecordBytes(12, 3254), r3 = RecordBytes(13, 40);
        // Items are written straight through File() so their ids can be chosen to collide with
        // this file's. The first also reuses the name Alpha.
        ASSERT_EQ(0u, o.File().Write(r1.data(), 600, kPresetType, s.ids[0], reinterpret_cast<const unsigned char*>("Alpha"), 1));
        ASSERT_EQ(0u, o.File().Write(r2.data(), 3254, kPresetType, s.ids[1], reinterpret_cast<const unsigned char*>("Gamma"), 1));
        ASSERT_EQ(0u, o.File().Write(r3.data(), 40, kPresetType, 77, reinterpret_cast<const unsigned char*>("Delta"), 1));
        ASSERT_EQ(0u, o.Close());
    }
    const std::string otherBytes = Slurp(other);
    // The source is opened, read and closed. The import leaves this store closed as well, as
    // checked below.
    EXPECT_TRUE(s.presets.ImportPresets(nullptr, s.list, other.c_str()));
    EXPECT_TRUE(s.seams.messages.empty());
    EXPECT_FALSE(s.store.IsOpen());
    EXPECT_EQ(otherBytes, Slurp(other));  // the source is only read

    // Appended in the other file's order, not sorted; the list refilled from the menu.
    EXPECT_EQ((std::vector<std::string>{"Alpha", "Beta", "Alpha", "Gamma", "Delta"}), s.menu.Names());
    EXPECT_EQ(s.menu.Names(), s.list.items);
    const auto entries = Entries(s.store);
    ASSERT_EQ(5u, entries.size());
    std::set<long> ids;
    for (const auto& e : entries) ids.insert(e.first);
    EXPECT_EQ(5u, ids.size());  // new ids, none repeated
    // Menu positions 3 to 5 are the imported entries. Each has an id the file really holds, and
    // none reuses the colliding ids of the source.
    for (unsigned long k = 3; k <= 5; ++k) {
        const long id = s.menu.Identity(k);
        EXPECT_EQ(1u, ids.count(id));
        EXPECT_NE(s.ids[0], id);
        EXPECT_NE(s.ids[1], id);
    }
    // The records come through byte for byte, the full 3,254-byte one included.
    EXPECT_EQ(RecordBytes(11), s.Record(s.menu.Identity(3)));
    EXPECT_EQ(RecordBytes(12, 3254), s.Record(s.menu.Identity(4)));
    EXPECT_EQ(RecordBytes(13, 40), s.Record(s.menu.Identity(5)));
}

TEST(ImportPresets, FailuresAreReportedWithThePathAndWhatHappened) {
    Shelf s({"One", "Two"});
    // A snapshot of the preset file, to show that every refused import below leaves it unchanged.
    const std::string presetBytes = Slurp(s.store.Path());

    // The preset file itself, also under another spelling, is refused before anything opens.
    for (std::string self : {std::string(s.store.Path()), s.folder.Path(".\\nux3qx_px.prs")}) {
        s.seams.messages.clear();
        EXPECT_FALSE(s.presets.ImportPresets(nullptr, s.list, self.c_str()));
        ASSERT_EQ(1u, s.seams.messages.size());
        EXPECT_EQ(self + " is the preset file itself: presets are imported from, and exported to, other files.",
                  s.seams.messages[0].text);
        EXPECT_EQ(presetBytes, Slurp(s.store.Path()));
    }

    // Missing and damaged files: nothing imported.
    const std::string damaged = s.folder.Path("damaged.PRS"), missing = s.folder.Path("missing.PRS");
    Spit(damaged, std::string(2000, 'z'));
    struct Case {
        std::string path, says;
    };
    // A missing file is reported with the system error number (2, file not found). A file of 2,000
    // 'z' bytes is reported as damaged. Both say that the file was not changed.
    for (const Case& c : {Case{missing, missing + " could not be opened (the file was not found, system error 2). It was left as it is."},
                          Case{damaged, damaged + " is damaged or is not a preset file. It was left as it is."}}) {
        s.seams.messages.clear();
        EXPECT_FALSE(s.presets.ImportPresets(nullptr, s.list, c.path.c_str()));
        ASSERT_EQ(1u, s.seams.messages.size());
        EXPECT_EQ(c.says, s.seams.messages[0].text);
        EXPECT_EQ("The presets could not be transferred", s.seams.messages[0].caption);
        EXPECT_EQ(2u, s.menu.Count());
    }
    EXPECT_EQ(presetBytes, Slurp(s.store.Path()));
    EXPECT_EQ(std::string(2000, 'z'), Slurp(damaged));

    // A path of 260 characters fails at once.
    s.seams.messages.clear();
    // This path is refused before any file is touched and without a message box.
    const std::string longPath(260, 'a');
    EXPECT_FALSE(s.presets.ImportPresets(nullptr, s.list, longPath.c_str()));
    EXPECT_TRUE(s.seams.messages.empty());

    // The second item is larger than a record: the first stays imported, the import stops.
    const std::string other = s.folder.Path("other.PRS");
    {
        CPresetStore o(SpecOf(other), "NUX3", "NX01");
        ASSERT_EQ(0u, o.OpenReadWrite());
        // big has 4,000 bytes, more than the 3,254-byte block can hold. Fine comes first and Late
        // last, so Late shows whether the import goes on after a failure.
        const std::string r = RecordBytes(1), big = RecordBytes(2, 4000);
        ASSERT_EQ(0u, o.File().Write(r.data(), 600, kPresetType, 1, reinterpret_cast<const unsigned char*>("Fine"), 1));
        ASSERT_EQ(0u, o.File().Write(big.data(), 4000, kPresetType, 2, reinterpret_cast<const unsigned char*>("Huge"), 1));
        ASSERT_EQ(0u, o.File().Write(r.data(), 600, kPresetType, 3, reinterpret_cast<const unsigned char*>("Late"), 1));
        ASSERT_EQ(0u, o.Close());
    }
    EXPECT_FALSE(s.presets.ImportPresets(nullptr, s.list, other.c_str()));
    ASSERT_EQ(1u, s.seams.messages.size());
    EXPECT_EQ(other + " is damaged or is not a preset file. It was left as it is.", s.seams.messages[0].text);
    // Fine was already stored and appended before Huge stopped the import, and it is not rolled
    // back. Late never arrives.
    EXPECT_EQ((std::vector<std::string>{"One", "Two", "Fine"}), s.menu.Names());
    EXPECT_EQ(3u, Entries(s.store).size());

    // A menu that refuses the entry stops the import too.
    s.seams.messages.clear();
    // The menu refuses its very first add. The memory message names the source file, and the entry
    // count is not checked.
    s.menu.addsBeforeFailure = 0;
    EXPECT_FALSE(s.presets.ImportPresets(nullptr, s.list, other.c_str()));
    ASSERT_EQ(1u, s.seams.messages.size());
    EXPECT_EQ("There is not enough memory to import the presets of " + other + ".", s.seams.messages[0].text);
}

// ---- export -----------------------------------------------------------------------------------------

TEST(ExportPresets, SelectedPresetsGoToANewFileWithTheDefaultExtension) {
    // The menu sorts these as Aqua Brick Cloud Dune. List positions {1, 3} therefore select Brick
    // and Dune.
    Shelf s({"Dune", "Brick", "Cloud", "Aqua"});  // menu: Aqua Brick Cloud Dune
    s.list.selected = {1, 3};
    // The name has no extension, so the export adds ".PRS" and writes no file under the bare name.
    const std::string target = s.folder.Path("shared");
    ASSERT_TRUE(s.presets.ExportPresets(nullptr, s.list, target.c_str()));
    EXPECT_TRUE(s.seams.messages.empty());
    EXPECT_FALSE(Exists(target));
    ASSERT_TRUE(Exists(target + ".PRS"));
    CPresetStore out(SpecOf(target + ".PRS"), "NUX3", "NX01");
    const auto entries = Entries(out);
    EXPECT_EQ((std::vector<std::string>{"Brick", "Dune"}), NamesOf(entries));
    for (std::size_t k = 0; k < entries.size(); ++k) {
        BytesTexture b;
        ASSERT_TRUE(out.Read(entries[k].first, b));
        // The first exported preset, Brick, sits at menu position 2, and Dune at position 4. Each
        // record must equal the source's byte for byte.
        EXPECT_EQ(s.Record(s.menu.Identity(k == 0 ? 2 : 4)), b.bytes);
    }
    // A name with an extension is kept as it is; nothing but the two files is left in the folder.
    const std::string named = s.folder.Path("named.tex");
    // The same selection goes to a name that already has an extension, which is kept. FilesIn then
    // shows that no working file was left behind by either export.
    ASSERT_TRUE(s.presets.ExportPresets(nullptr, s.list, named.c_str()));
    EXPECT_EQ((std::vector<std::string>{"NUX3QX_PX.PRS", "named.tex", "shared.PRS"}), FilesIn(s.folder));
}

TEST(ExportPresets, AnExistingFileIsReplacedOnlyAfterOkAndOnlyWhenComplete) {
    Shelf s({"Aqua", "Brick", "Cloud"});
    const std::string target = s.folder.Path("old.PRS");
    Spit(target, "the old file, whole");
    s.list.selected = {0, 2};

    // Cancelling the Replace question must stop the export before the old file is touched.
    s.seams.messageAnswer = IDCANCEL;
    EXPECT_FALSE(s.presets.ExportPresets(nullptr, s.list, target.c_str()));
    ASSERT_EQ(1u, s.seams.messages.size());
    EXPECT_EQ("Replace File", s.seams.messages[0].caption);
    EXPECT_EQ("A file of this name exists already. Do you want to replace it?", s.seams.messages[0].text);
    // The low four bits of a message box type select its buttons, so the mask separates
    // MB_OKCANCEL from any icon flag.
    EXPECT_EQ(static_cast<UINT>(MB_OKCANCEL), s.seams.messages[0].type & 0xF);
    EXPECT_EQ("the old file, whole", Slurp(target));

    // A selected entry whose preset is gone fails the export midway: the old file stays whole,
    // the half-written one is gone, and the failure is reported with the path.
    s.seams.messageAnswer = IDOK;
    s.seams.messages.clear();
    // Cloud's menu entry now names an id the preset file lacks. The export finds this only after
    // writing has started.
    s.menu.items[2].first = 515151;
    EXPECT_FALSE(s.presets.ExportPresets(nullptr, s.list, target.c_str()));
    // Two messages: the Replace question answered OK, then the failure, which names the preset
    // file and not the target.
    ASSERT_EQ(2u, s.seams.messages.size());
    EXPECT_EQ(std::string(s.store.Path()) +
                  " no longer holds every preset chosen, or one of them is damaged. Nothing was exported.",
              s.seams.messages[1].text);
    EXPECT_EQ("The presets could not be transferred", s.seams.messages[1].caption);
    EXPECT_EQ("the old file, whole", Slurp(target));
    // Only the preset file and the untouched old file remain, so the partly written output was
    // removed.
    EXPECT_EQ((std::vector<std::string>{"NUX3QX_PX.PRS", "old.PRS"}), FilesIn(s.folder));

    // After OK with every preset there, the old file is replaced.
    s.menu.items[2].first = s.ids[2];
    s.seams.messages.clear();
    ASSERT_TRUE(s.presets.ExportPresets(nullptr, s.list, target.c_str()));
    // The only message is the Replace question.
    EXPECT_EQ(1u, s.seams.messages.size());
    CPresetStore out(SpecOf(target), "NUX3", "NX01");
    EXPECT_EQ((std::vector<std::string>{"Aqua", "Cloud"}), NamesOf(Entries(out)));
    EXPECT_EQ((std::vector<std::string>{"NUX3QX_PX.PRS", "old.PRS"}), FilesIn(s.folder));

    // Over the preset file itself, or into a folder that is not there: refused and reported.
    s.seams.messages.clear();
    const std::string presetBytes = Slurp(s.store.Path());
    // Exporting over the preset file is refused with the "itself" message and no Replace question.
    // Its bytes stay as they were.
    EXPECT_FALSE(s.presets.ExportPresets(nullptr, s.list, s.store.Path()));
    EXPECT_EQ(presetBytes, Slurp(s.store.Path()));
    const std::string nowhere = s.folder.Path("no such folder\\x.PRS");
    EXPECT_FALSE(s.presets.ExportPresets(nullptr, s.list, nowhere.c_str()));
    ASSERT_EQ(2u, s.seams.messages.size());
    EXPECT_EQ(std::string(s.store.Path()) +
                  " is the preset file itself: presets are imported from, and exported to, other files.",
              s.seams.messages[0].text);
    EXPECT_EQ("The presets could not be written to " + nowhere + ".", s.seams.messages[1].text);
}

// ---- file dialogs and questions ---------------------------------------------------------------------

TEST(TransferPresets, FileDialogsGetTheirTitleFilterAndFlags) {
    // mode 0 runs an open dialog, 1 a save dialog, and 2 neither. result is what RunFileDialog
    // returns.
    struct Case {
        int mode;
        int result;
        DWORD flags;
    };
    // The open flags differ from the save flags only by 0x1000. Mode 2 returns 0 and records no
    // dialog.
    const Case cases[] = {{0, 1, 0x00201804}, {1, 1, 0x00200804}, {2, 0, 0}};
    for (const Case& c : cases) {
        Seams seams;
        // The path the fake dialog hands back. An empty one stands for a cancelled dialog, as the
        // last test shows.
        seams.filePath = "C:\\x.PRS";
        char path[260] = "";
        char filter[] = "Presets (*.PRS)|*.PRS|All (*.*)|*.*|";
        EXPECT_EQ(c.result, CTexturePresets::RunFileDialog(nullptr, path, "Title", filter, sizeof(path), c.mode));
        const std::vector<OPENFILENAMEA>& r = c.mode == 0 ? seams.openRecords : seams.saveRecords;
        if (c.mode > 1) {
            EXPECT_TRUE(seams.openRecords.empty() && seams.saveRecords.empty());
            continue;
        }
        ASSERT_EQ(1u, r.size());
        EXPECT_EQ(c.flags, r[0].Flags);
        EXPECT_EQ(1u, r[0].nFilterIndex);
        // nMaxFile carries the size passed in, here sizeof(path), which is 260.
        EXPECT_EQ(260u, r[0].nMaxFile);
        EXPECT_STREQ("Title", r[0].lpstrTitle);
        EXPECT_EQ("Presets (*.PRS)|*.PRS|All (*.*)|*.*|", seams.filters[0]);
        EXPECT_STREQ("C:\\x.PRS", path);
    }
    Seams seams;
    // An empty title, an empty filter or a null path buffer each make RunFileDialog return 0
    // without running any dialog.
    char path[260] = "", filter[] = "a|b|", empty[] = "";
    EXPECT_EQ(0, CTexturePresets::RunFileDialog(nullptr, path, "", filter, sizeof(path), 0));
    EXPECT_EQ(0, CTexturePresets::RunFileDialog(nullptr, path, "T", empty, sizeof(path), 0));
    EXPECT_EQ(0, CTexturePresets::RunFileDialog(nullptr, nullptr, "T", filter, sizeof(path), 0));
    EXPECT_TRUE(seams.openRecords.empty());
}

// TransferPresets exports with mode 1 and imports with mode 0, taking the path from the file
// dialog.
TEST(TransferPresets, ImportAndExportThroughTheFileDialogs) {
    Shelf s({"Aqua", "Brick"});
    s.list.selected = {1};
    const std::string target = s.folder.Path("out");
    s.seams.filePath = target;
    // The chosen name "out" has no extension, so the presets go to out.PRS.
    EXPECT_EQ(1, s.presets.TransferPresets(nullptr, s.list, 1));
    EXPECT_EQ("Export Presets", s.seams.titles[0]);
    EXPECT_EQ("NUX Presets (*.PRS)|*.PRS|All Files (*.*)|*.*|", s.seams.filters[0]);
    CPresetStore out(SpecOf(target + ".PRS"), "NUX3", "NX01");
    EXPECT_EQ((std::vector<std::string>{"Brick"}), NamesOf(Entries(out)));

    s.seams.filePath = target + ".PRS";
    EXPECT_EQ(1, s.presets.TransferPresets(nullptr, s.list, 0));
    EXPECT_EQ("Import Presets", s.seams.titles[1]);
    // The one exported preset comes back as a second Brick appended after the sorted entries. The
    // list is refilled from the menu.
    EXPECT_EQ((std::vector<std::string>{"Aqua", "Brick", "Brick"}), s.menu.Names());
    EXPECT_EQ(s.menu.Names(), s.list.items);

    // Cancelled file dialogs do nothing.
    s.seams.filePath.clear();
    EXPECT_EQ(0, s.presets.TransferPresets(nullptr, s.list, 0));
    EXPECT_EQ(0, s.presets.TransferPresets(nullptr, s.list, 1));
    EXPECT_EQ(3u, s.menu.Count());
    EXPECT_TRUE(s.seams.messages.empty());
}

// Only IDOK counts as yes. Each call shows the Replace File box once, so two answers leave two
// messages.
TEST(TransferPresets, ConfirmOverwriteIsTrueOnlyForOk) {
    Seams seams;
    for (int answer : {IDOK, IDCANCEL}) {
        seams.messageAnswer = answer;
        EXPECT_EQ(answer == IDOK, CTexturePresets::ConfirmOverwrite(nullptr));
    }
    ASSERT_EQ(2u, seams.messages.size());
    EXPECT_EQ("Replace File", seams.messages[0].caption);
}

}  // namespace
