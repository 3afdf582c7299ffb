// The preset file: made on first write, listed in file order, one texture record per item read
// and written through a block of 3,254 bytes, new ids unique; a damaged preset file is reported
// and left as it is; Add Preset stores the texture and keeps the menu sorted.
#include "presets_fixture.h"

#include "foundation/CMath.h"
#include "imaging/texture/CTextureProcess.h"

#include <cstring>

using namespace pxtest;

namespace {

std::string PackedRecord(CTextureProcess& p) {
    CMemBlock b(kRecordBlockBytes, CMemPool::Data());
    EXPECT_TRUE(p.ExchangeDiskParams(b, 0));
    return std::string(b.Get(), b.Size());
}

TEST(PresetStore, MissingFileListsEmptyAndIsMadeOnFirstWrite) {
    TempFolder t;
    const std::string path = t.Path("NUX3QX_PX.PRS");
    CPresetStore store(SpecOf(path), "NUX3", "NX01");
    ASSERT_TRUE(store.IsValid());
    std::vector<SPresetEntry> e;
    EXPECT_EQ(0u, store.List(e));
    EXPECT_TRUE(e.empty());
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(2u, store.OpenRead());

    AddPresets(store, {"Zebra", "Apple", "Mango"});
    EXPECT_TRUE(Exists(path));
    EXPECT_FALSE(store.IsOpen());
    const auto entries = Entries(store);
    ASSERT_EQ(3u, entries.size());
    EXPECT_EQ("Zebra", entries[0].second);  // file order, not sorted
    EXPECT_EQ("Apple", entries[1].second);
    EXPECT_EQ("Mango", entries[2].second);
    for (const auto& x : entries) EXPECT_NE(-1, x.first);
    EXPECT_NE(entries[0].first, entries[1].first);
    EXPECT_NE(entries[1].first, entries[2].first);
}

TEST(PresetStore, TextureRecordRoundTripsThroughTheFile) {
    ASSERT_TRUE(CMath::Initialize());
    TempFolder t;
    CPresetStore store(SpecOf(t.Path("p.PRS")), "NUX3", "NX01");
    CTextureProcess a;
    ASSERT_TRUE(a.IsValid());
    a.SetParameter(CTextureProcess::kMutate, 0, 3, 0, 0);
    a.SetParameter(CTextureProcess::kMutateColours, 0, 0, 0, 0);
    CProcessPresetTexture ta(a);
    long id = 0;
    ASSERT_TRUE(store.Write(-1, "Mine", ta, id));

    CTextureProcess b;
    ASSERT_NE(PackedRecord(a), PackedRecord(b));
    CProcessPresetTexture tb(b);
    ASSERT_TRUE(store.Read(id, tb));
    // A record brings the texture, not the dialog's mutation level.
    b.GetUserParams().mutateAmount = a.GetUserParams().mutateAmount;
    EXPECT_EQ(PackedRecord(a), PackedRecord(b));
    EXPECT_FALSE(store.Read(id + 1, tb));  // no such preset
    EXPECT_EQ(PackedRecord(a), PackedRecord(b));
}

TEST(PresetStore, ItemsTheBlockCannotHoldOrTheTextureRefusesChangeNothing) {
    TempFolder t;
    CPresetStore store(SpecOf(t.Path("p.PRS")), "NUX3", "NX01");
    ASSERT_EQ(0u, store.OpenReadWrite());
    const std::string big = RecordBytes(1, kRecordBlockBytes + 1), exact = RecordBytes(2, kRecordBlockBytes);
    ASSERT_EQ(0u, store.File().Write(big.data(), static_cast<unsigned long>(big.size()), kPresetType, 5, nullptr, 1));
    ASSERT_EQ(0u, store.File().Write(exact.data(), static_cast<unsigned long>(exact.size()), kPresetType, 6, nullptr, 1));
    ASSERT_EQ(0u, store.Close());

    BytesTexture texture("before");
    EXPECT_FALSE(store.Read(5, texture));
    EXPECT_EQ("before", texture.bytes);
    EXPECT_TRUE(store.Read(6, texture));
    EXPECT_EQ(exact, texture.bytes);
    texture.refuse = true;
    texture.bytes = "kept";
    EXPECT_FALSE(store.Read(6, texture));
    EXPECT_EQ("kept", texture.bytes);
    long id = 0;
    EXPECT_FALSE(store.Write(-1, "x", texture, id));  // cannot be packed
    BytesTexture tooBig(RecordBytes(3, kRecordBlockBytes + 10));
    EXPECT_FALSE(store.Write(-1, "y", tooBig, id));
    EXPECT_EQ(2u, Entries(store).size());
}

// A preset file that is there but does not read is reported and left exactly as it was: opening,
// listing, filling the menu and adding a preset all refuse it.
TEST(PresetStore, DamagedFileIsReportedAndLeftUntouched) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    TempFolder t;
    const std::string good = t.Path("good.PRS");
    {
        CPresetStore g(SpecOf(good), "NUX3", "NX01");
        AddPresets(g, {"One", "Two"});
    }
    std::string cut = Slurp(good);
    cut.resize(700);  // the header and a part of the directory
    std::string scrambled = Slurp(good);
    for (std::size_t k = 556; k < 640 && k < scrambled.size(); ++k) scrambled[k] = static_cast<char>(0xEE);
    const Case cases[] = {
        {"text", std::string("these are not presets at all, just words") + std::string(700, 'x')},
        {"cut short", cut},
        {"directory overwritten", scrambled},
        {"empty", std::string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = t.Path(std::string("bad_") + std::to_string(&c - cases) + ".PRS");
        Spit(path, c.bytes);
        CPresetStore store(SpecOf(path), "NUX3", "NX01");
        FakeMenu menu;
        menu.items = {{7, "Stale"}};
        CTextureProcess process;
        CTexturePresets presets(store, menu, &process);
        Seams seams;
        // The box says what happened to which file: not the path alone.
        const std::string says = path + " is damaged or is not a preset file. It was left as it is.";
        EXPECT_NE(0u, presets.FillMenu(nullptr));
        ASSERT_EQ(1u, seams.messages.size());
        EXPECT_EQ(says, seams.messages[0].text);
        EXPECT_EQ("The presets could not be read", seams.messages[0].caption);
        EXPECT_EQ(static_cast<UINT>(MB_OK | MB_ICONSTOP), seams.messages[0].type);
        EXPECT_TRUE(menu.items.empty());

        seams.dialogAnswers = {1};
        seams.addName = "New";
        EXPECT_FALSE(presets.AddPreset(nullptr));
        ASSERT_EQ(2u, seams.messages.size());
        EXPECT_EQ(says, seams.messages[1].text);
        EXPECT_EQ("The preset file could not be changed", seams.messages[1].caption);
        EXPECT_TRUE(menu.items.empty());
        long id = 0;
        BytesTexture bt("abc");
        EXPECT_FALSE(store.Write(-1, "x", bt, id));
        EXPECT_EQ(c.bytes, Slurp(path));
    }
}

TEST(PresetStore, FillMenuSortsByNameAndAddPresetKeepsItSorted) {
    TempFolder t;
    CPresetStore store(SpecOf(t.Path("NUX3QX_PX.PRS")), "NUX3", "NX01");
    const auto ids = AddPresets(store, {"Mango", "apple", "Zebra", "Kiwi"});
    FakeMenu menu;
    CTextureProcess process;
    CTexturePresets presets(store, menu, &process);
    Seams seams;
    ASSERT_EQ(0u, presets.FillMenu(nullptr));
    EXPECT_EQ((std::vector<std::string>{"apple", "Kiwi", "Mango", "Zebra"}), menu.Names());
    EXPECT_EQ(ids[1], menu.items[0].first);
    EXPECT_TRUE(seams.messages.empty());

    // Add Preset answered with OK and a name: stored under a new id, added, menu sorted.
    seams.dialogAnswers = {1, 0};
    seams.addName = "Lime";
    ASSERT_TRUE(presets.AddPreset(nullptr));
    EXPECT_EQ((std::vector<long>{kAddPresetDialog}), seams.dialogs);
    EXPECT_EQ((std::vector<std::string>{"apple", "Kiwi", "Lime", "Mango", "Zebra"}), menu.Names());
    const auto entries = Entries(store);
    ASSERT_EQ(5u, entries.size());
    EXPECT_EQ("Lime", entries[4].second);
    EXPECT_EQ(entries[4].first, menu.items[2].first);
    BytesTexture stored;
    ASSERT_TRUE(store.Read(entries[4].first, stored));
    CMemBlock b(kRecordBlockBytes, CMemPool::Data());
    ASSERT_TRUE(process.ExchangeDiskParams(b, 0));
    EXPECT_EQ(std::string(b.Get(), b.Size()), stored.bytes);
    EXPECT_TRUE(presets.LoadPreset(entries[4].first));

    // Cancelled: nothing written, menu unchanged.
    EXPECT_FALSE(presets.AddPreset(nullptr));
    EXPECT_EQ(5u, menu.items.size());
    EXPECT_EQ(5u, Entries(store).size());
    EXPECT_TRUE(seams.messages.empty());
}

}  // namespace
