// CResourceFile, CPrefsFile and CPlatformResFile: items by type, id and name in a composite file.
#include "foundation/CPrefsFile.h"
#include "file_fixture.h"
#include "store_env.h"

#include <cstring>
#include <map>
#include <set>

namespace {

// Item types are four-character codes packed into 32-bit values.
const unsigned long kPrefs = vx::FourCC("gPrf");
const unsigned long kText = vx::FourCC("Txtr");
// Name arguments are unsigned char pointers; N only casts a literal to that type.
const unsigned char* N(const char* s) { return reinterpret_cast<const unsigned char*>(s); }

// TempFolder provides the folder and the Spec, Path and byte helpers these tests use.
class Resources : public TempFolder {
protected:
    // Creates the file with two four-character codes and opens it for writing. ASSERT inside this
    // void helper only returns from the helper, so a failure here does not stop the calling test.
    void Make(CResourceFile& f) {
        ASSERT_EQ(f.Create("NUX3", "Pref"), 0u);
        ASSERT_EQ(f.Open(CFile::kReadWrite), 0u);
    }
};

}  // namespace

TEST_F(Resources, NewFileHasReservedEntriesAndNoTypes) {
    CResourceFile f(Spec("r.nux"));
    ASSERT_TRUE(f.IsValid());
    Make(f);
    EXPECT_TRUE(f.FileExists());
    // Entries 0 to 10 are in use in a new file, so the first free entry is 11.
    for (unsigned long n = 0; n <= 10; ++n) EXPECT_TRUE(f.EntryIsUsed(n)) << n;
    EXPECT_FALSE(f.EntryIsUsed(11));
    // Entry 0 starts as a 44-byte header with no type rows.
    EXPECT_EQ(f.EntrySize(0), 44u);
    char head[44];
    ASSERT_EQ(f.ReadEntry(0, head), 0u);
    EXPECT_EQ(std::memcmp(head, std::string(44, '\0').data(), 44), 0);
    EXPECT_EQ(f.Count(kPrefs), 0u);
    // Random gives 0 for a type that has no items.
    EXPECT_EQ(f.Random(kPrefs), 0u);
    EXPECT_FALSE(f.BeginScan(kPrefs));
    char buf[8];
    // Reading a missing item and removing it give the same code, 17.
    EXPECT_EQ(f.Read(buf, 8, kPrefs, 1), 17u);
    EXPECT_EQ(f.Remove(kPrefs, 1), 17u);
}

TEST_F(Resources, FirstItemTakesEntries11And12AndTablesAreWritten) {
    CResourceFile f(Spec("r.nux"));
    Make(f);
    std::vector<char> prefs(148, 'p');
    // The final 1 writes the tables together with the item.
    ASSERT_EQ(f.Write(prefs.data(), 148, kPrefs, 1, N("Global"), 1), 0u);
    EXPECT_EQ(f.EntrySize(11), 148u);
    // Worked sizes: type rows are 44 bytes after a 44-byte header, so 44 + 4 × 44 = 220. The item
    // table has an 8-byte header and 72-byte rows, so 8 + 4 × 72 = 296. Each table starts with
    // room for four rows.
    EXPECT_EQ(f.EntrySize(0), 220u) << "header and 4 type rows";
    EXPECT_EQ(f.EntrySize(12), 296u) << "header and 4 item rows";
    ASSERT_EQ(f.Close(), 0u);

    // The raw file is searched for the type's code exactly as stored.
    const std::vector<unsigned char> b = Bytes(Path("r.nux"));
    const std::string raw(b.begin(), b.end());
    EXPECT_NE(raw.find("frPg"), std::string::npos) << "the FourCC is stored as its 32-bit value";

    CResourceFile g(Spec("r.nux"));
    ASSERT_EQ(g.Open(CFile::kRead), 0u);
    EXPECT_EQ(g.Count(kPrefs), 1u);
    unsigned char name[64];
    unsigned long size = 0;
    // Info gives the item's name and data size without reading its data.
    ASSERT_EQ(g.Info(kPrefs, 1, name, size), 0u);
    EXPECT_EQ(size, 148u);
    EXPECT_STREQ(reinterpret_cast<char*>(name), "Global");
    std::vector<char> got(148);
    ASSERT_EQ(g.Read(got.data(), 148, kPrefs, 1), 0u);
    EXPECT_EQ(got, prefs);
    // A buffer one byte short of the item's size is refused with its own code, not truncated.
    EXPECT_EQ(g.Read(got.data(), 147, kPrefs, 1), 15u) << "one byte too small";
    CMemBlock block(148, CMemPool::Data());
    // ReadByName finds the item by name alone and fills the block with its data.
    ASSERT_EQ(g.ReadByName(block, kPrefs, N("Global")), 0u);
    EXPECT_EQ(std::memcmp(block.Get(), prefs.data(), 148), 0);
    unsigned long index = 9;
    // Find returns the item's data entry and sets index to the item's row, 0 for the first row. A
    // missing item returns entry 0, which is never an item's data entry.
    EXPECT_EQ(g.Find(kPrefs, 1, index), 11u);
    EXPECT_EQ(index, 0u);
    // An id of 0 together with a name looks the item up by its name.
    EXPECT_EQ(g.Find(kPrefs, 0, N("Global")), 11u);
    EXPECT_EQ(g.Find(kPrefs, 2, nullptr), 0u);
    EXPECT_EQ(g.ReadByIndex(block, 11), 0u);
    // ReadByIndex accepts an item's data entry and refuses entry 0.
    EXPECT_EQ(g.ReadByIndex(block, 0), 17u);
}

TEST_F(Resources, ItemsOfManyTypesSurviveTableSwitchesAndReopening) {
    CResourceFile f(Spec("r.nux"));
    Make(f);
    // Items are written without writing the tables; switching types must not lose any of them.
    for (long id = 1; id <= 6; ++id) {
        const std::string a = "txtr" + std::to_string(id);
        const std::string b = "grad" + std::to_string(id);
        ASSERT_EQ(f.Write(a.data(), static_cast<unsigned long>(a.size()), kText, id, N(a.c_str()), 0), 0u);
        ASSERT_EQ(f.Write(b.data(), static_cast<unsigned long>(b.size()), vx::FourCC("Grad"), id * 10, nullptr, 0), 0u);
    }
    // Writing to an existing id replaces both its data and its name, and keeps its place and the
    // count.
    ASSERT_EQ(f.Write("new", 3, kText, 3, N("renamed"), 0), 0u) << "rewrites item 3";
    ASSERT_EQ(f.Close(), 0u);

    CResourceFile g(Spec("r.nux"));
    ASSERT_EQ(g.Open(CFile::kReadWrite), 0u);
    EXPECT_EQ(g.Count(kText), 6u);
    EXPECT_EQ(g.Count(vx::FourCC("Grad")), 6u);
    std::vector<long> ids;
    std::vector<std::string> names;
    ASSERT_TRUE(g.BeginScan(kText));
    long id = 0;
    unsigned char name[64];
    unsigned long index = 0;
    // Next gives ids in row order, and index keeps the row of the last item returned: 5 for six
    // items.
    while (g.Next(id, name, &index)) {
        ids.push_back(id);
        names.push_back(reinterpret_cast<char*>(name));
    }
    g.EndScan();
    EXPECT_EQ(ids, (std::vector<long>{1, 2, 3, 4, 5, 6})) << "items in the order written";
    EXPECT_EQ(names[2], "renamed");
    EXPECT_EQ(index, 5u);
    char buf[16] = {};
    ASSERT_EQ(g.Read(buf, sizeof(buf), kText, 3), 0u);
    EXPECT_STREQ(buf, "new");
    // buf was zeroed earlier, and only 5 bytes are compared, the length of "grad4".
    ASSERT_EQ(g.Read(buf, sizeof(buf), vx::FourCC("Grad"), 40), 0u);
    EXPECT_EQ(std::string(buf, 5), "grad4");

    // Removing keeps the order; the last item of a type removes the type row and its table.
    ASSERT_EQ(g.Remove(kText, 2), 0u);
    // Items can also be removed by name.
    ASSERT_EQ(g.RemoveByName(kText, N("txtr5")), 0u);
    EXPECT_EQ(g.Count(kText), 4u);
    ids.clear();
    ASSERT_TRUE(g.BeginScan(kText));
    while (g.Next(id, nullptr, nullptr)) ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<long>{1, 3, 4, 6}));
    // Removing all six Grad items removes the type, so a further remove reports a missing item.
    for (long k = 10; k <= 60; k += 10) ASSERT_EQ(g.Remove(vx::FourCC("Grad"), k), 0u);
    EXPECT_EQ(g.Count(vx::FourCC("Grad")), 0u);
    EXPECT_EQ(g.Remove(vx::FourCC("Grad"), 10), 17u);
    ASSERT_EQ(g.Close(), 0u);
    // Reopening read-only shows that Close stored the removals.
    ASSERT_EQ(g.Open(CFile::kRead), 0u);
    EXPECT_EQ(g.Count(vx::FourCC("Grad")), 0u);
    EXPECT_EQ(g.Count(kText), 4u);
    CCmFile::SInfo info;
    ASSERT_EQ(g.GetInfo(info), 0u);
    EXPECT_EQ(info.usedEntries, 11u + 4u + 1u) << "reserved entries, four items and one item table";
}

// An object that goes without Close writes the tables of the items written since the last table
// write; one opened for reading only leaves the file as it was.
TEST_F(Resources, TablesAreWrittenWhenTheObjectGoesWithoutClose) {
    {
        CResourceFile f(Spec("r.nux"));
        Make(f);
        ASSERT_EQ(f.Write("first", 5, kText, 1, N("one"), 1), 0u);
        ASSERT_EQ(f.Close(), 0u);
    }
    {
        CResourceFile f(Spec("r.nux"));
        ASSERT_EQ(f.Open(CFile::kReadWrite), 0u);
        ASSERT_EQ(f.Write("second", 6, kText, 2, N("two"), 0), 0u);           // a new row of a known type
        ASSERT_EQ(f.Write("renamed", 7, kText, 1, N("uno"), 0), 0u);          // a changed row
        ASSERT_EQ(f.Write(std::string(148, 'p').data(), 148, kPrefs, 1, N("Global"), 0), 0u);  // a new type
    }
    // These bytes are captured after the destructor ran, so they are what the destructor wrote.
    const std::vector<unsigned char> written = Bytes(Path("r.nux"));
    {
        // g only reads, so when it goes out of scope the file must still match the captured bytes.
        CResourceFile g(Spec("r.nux"));
        ASSERT_EQ(g.Open(CFile::kRead), 0u);
        EXPECT_EQ(g.Count(kText), 2u);
        EXPECT_EQ(g.Count(kPrefs), 1u);
        struct Case {
            unsigned long type;
            long id;
            const char* name;
            std::string data;
        };
        const Case cases[] = {
            {kText, 1, "uno", "renamed"},
            {kText, 2, "two", "second"},
            {kPrefs, 1, "Global", std::string(148, 'p')},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            unsigned char name[64];
            unsigned long size = 0;
            ASSERT_EQ(g.Info(c.type, c.id, name, size), 0u);
            EXPECT_STREQ(reinterpret_cast<char*>(name), c.name);
            // Info's size sizes the buffer exactly, and Read accepts that size.
            std::vector<char> got(size);
            ASSERT_EQ(g.Read(got.data(), size, c.type, c.id), 0u);
            EXPECT_EQ(std::string(got.begin(), got.end()), c.data);
        }
    }
    EXPECT_EQ(Bytes(Path("r.nux")), written) << "reading alone writes nothing";
}

TEST_F(Resources, RandomAndUniqueIds) {
    CResourceFile f(Spec("r.nux"));
    Make(f);
    // Sets the global generator's state before items are written with id −1, which asks the file
    // to choose the id.
    CMath::setseed_(12345);
    std::set<long> seen;
    for (int k = 0; k < 20; ++k) {
        ASSERT_EQ(f.Write("x", 1, kText, -1, nullptr, 0), 0u);
    }
    ASSERT_TRUE(f.BeginScan(kText));
    long id = 0;
    while (f.Next(id, nullptr, nullptr)) {
        EXPECT_NE(id, -1);
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 20u) << "random ids are unique within the type";
    for (int k = 0; k < 10; ++k) {
        // Random picks the id of an existing item of the type, while UniqueID gives an id that no
        // item uses.
        const long r = static_cast<long>(f.Random(kText));
        EXPECT_EQ(seen.count(r), 1u);
        const long u = f.UniqueID(kText);
        EXPECT_NE(u, -1);
        EXPECT_EQ(seen.count(u), 0u);
    }
    CMemBlock data(4, CMemPool::Data());
    std::memcpy(data.Get(), "abcd", 4);
    // WriteByName looks for an item by name and adds one when there is none.
    ASSERT_EQ(f.WriteByName(data, vx::FourCC("Grad"), N("ramp"), 1), 0u);
    unsigned long index = 0;
    // FindByName returns the item's data entry, which is nonzero when the item is found.
    const unsigned long entry = f.FindByName(vx::FourCC("Grad"), N("ramp"), index);
    ASSERT_NE(entry, 0u);
    std::memcpy(data.Get(), "wxyz", 4);
    // Writing again under the same name replaces the data in place.
    ASSERT_EQ(f.WriteByName(data, vx::FourCC("Grad"), N("ramp"), 1), 0u);
    EXPECT_EQ(f.Count(vx::FourCC("Grad")), 1u) << "the same name rewrites";
    CMemBlock back(4, CMemPool::Data());
    ASSERT_EQ(f.ReadByName(back, vx::FourCC("Grad"), N("ramp")), 0u);
    EXPECT_EQ(std::memcmp(back.Get(), "wxyz", 4), 0);
}

TEST_F(Resources, SpareRowsAreShrunkFromFourOn) {
    CResourceFile f(Spec("r.nux"));
    Make(f);
    // Each write with its tables grows a full item table by four rows at a time: 4, 8, then 12
    // rows for ten items, each 72 bytes after the 8-byte header.
    for (long id = 1; id <= 10; ++id) ASSERT_EQ(f.Write("d", 1, kText, id, nullptr, 1), 0u);
    const unsigned long table = 12;
    EXPECT_EQ(f.EntrySize(table), 8u + 12u * 72u) << "4 rows grown by 4 twice, two spare";
    // After this removal 9 rows are used and 3 are spare. Shrinking waits until four rows are
    // spare.
    ASSERT_EQ(f.Remove(kText, 10), 0u);
    EXPECT_EQ(f.EntrySize(table), 8u + 12u * 72u) << "3 spare rows stay";
    ASSERT_EQ(f.Remove(kText, 9), 0u);
    EXPECT_EQ(f.EntrySize(table), 8u + 8u * 72u) << "4 spare rows are shrunk to the used ones";
    EXPECT_EQ(f.EntrySize(0), 44u + 4u * 44u) << "one type row and three spare";
}

TEST_F(Resources, DamagedTablesAreRefused) {
    {
        CResourceFile f(Spec("r.nux"));
        Make(f);
        // The item is written with its tables, then entry 0 is patched directly.
        ASSERT_EQ(f.Write("abc", 3, kText, 1, nullptr, 1), 0u);
        // Entry 0 declares more used type rows than it has room for.
        char head[44] = {};
        head[36] = 4;
        head[40] = 9;
        // WriteEntryPartial writes at the entry level, beneath the resource checks.
        ASSERT_EQ(f.WriteEntryPartial(0, head, 0, 44), 0u);
        // Calling the base Close by name skips CResourceFile's own Close and its table write, so
        // the patched header stays as written.
        ASSERT_EQ(f.CCmFile::Close(), 0u);
    }
    const std::vector<unsigned char> bad = Bytes(Path("r.nux"));
    CResourceFile f(Spec("r.nux"));
    // The damaged header makes Open fail with code 6. The file stays closed, and its bytes are
    // unchanged.
    EXPECT_EQ(f.Open(CFile::kReadWrite), 6u);
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(Bytes(Path("r.nux")), bad);

    // An item table whose size disagrees with its row count.
    {
        // A plain CCmFile opens the same file at the entry level to plant the next damage without
        // any table checks.
        CCmFile c(Spec("r.nux"));
        ASSERT_EQ(c.Open(CFile::kReadWrite), 0u);
        char head[44] = {};
        head[36] = 4;
        // The header is first restored to a consistent state, so that Open succeeds again.
        head[40] = 1;
        ASSERT_EQ(c.WriteEntryPartial(0, head, 0, 44), 0u);
        // Entry 12 is the Txtr item table. Its 8-byte header gets 9 in the first word and 1 in the
        // second.
        char itemHead[8] = {9, 0, 0, 0, 1, 0, 0, 0};
        ASSERT_EQ(c.WriteEntryPartial(12, itemHead, 0, 8), 0u);
        ASSERT_EQ(c.Close(), 0u);
    }
    ASSERT_EQ(f.Open(CFile::kReadWrite), 0u);
    char buf[8];
    // Only reading through the item table detects the damage. Count uses the type rows alone and
    // still says 1.
    EXPECT_EQ(f.Read(buf, 8, kText, 1), 6u);
    EXPECT_EQ(f.Count(kText), 1u);
    ASSERT_EQ(f.Close(), 0u);
    // An item row that points at the type table's entry is refused before anything is written.
    {
        CCmFile c(Spec("r.nux"));
        ASSERT_EQ(c.Open(CFile::kReadWrite), 0u);
        // The item table's header is made consistent again.
        char itemHead[8] = {4, 0, 0, 0, 1, 0, 0, 0};
        ASSERT_EQ(c.WriteEntryPartial(12, itemHead, 0, 8), 0u);
        char zero[4] = {};
        // Offset 8 + 68 is the data-entry field of the first item row, and writing zero points it
        // at entry 0.
        ASSERT_EQ(c.WriteEntryPartial(12, zero, 8 + 68, 4), 0u);
        ASSERT_EQ(c.Close(), 0u);
    }
    const std::vector<unsigned char> pointsAtZero = Bytes(Path("r.nux"));
    ASSERT_EQ(f.Open(CFile::kReadWrite), 0u);
    // Write and Read are both refused with 6, and afterwards the file matches the patched bytes.
    EXPECT_EQ(f.Write("overwrite", 9, kText, 1, nullptr, 1), 6u);
    EXPECT_EQ(f.Read(buf, 8, kText, 1), 6u);
    ASSERT_EQ(f.Close(), 0u);
    EXPECT_EQ(Bytes(Path("r.nux")), pointsAtZero);

    // On a never-opened object, Read and Write give 12 and Find gives entry 0.
    CResourceFile closed(Spec("r.nux"));
    EXPECT_EQ(closed.Read(buf, 8, kText, 1), 12u);
    EXPECT_EQ(closed.Write(buf, 8, kText, 1, nullptr, 1), 12u);
    EXPECT_EQ(closed.Find(kText, 1, nullptr), 0u);
}

// Each table entry and each item's data entry belongs to one owner. A file where an item names
// another's data (or a table, or a free entry) still reads, but no item in it is written or removed:
// removing such an item would free what another item holds.
TEST_F(Resources, EntriesNamedTwiceKeepTheFileFromChanging) {
    const unsigned long kGrad = vx::FourCC("Grad");
    const std::string prefs(148, 'p');
    {
        // Builds the good file. The prefs data goes to entry 11 and its table to 12, Grad 10's
        // data to 13 and the Grad table to 14, and Grad 20's data to 15. Grad 30 takes 16 and is
        // removed, which leaves 16 free.
        CResourceFile f(Spec("r.nux"));
        Make(f);
        ASSERT_EQ(f.Write(prefs.data(), 148, kPrefs, 1, nullptr, 1), 0u);
        ASSERT_EQ(f.Write("grad", 4, kGrad, 10, nullptr, 1), 0u);
        ASSERT_EQ(f.Write("more", 4, kGrad, 20, nullptr, 1), 0u);
        ASSERT_EQ(f.Write("gone", 4, kGrad, 30, nullptr, 1), 0u);  // the directory grows to 20 rows
        ASSERT_EQ(f.Remove(kGrad, 30), 0u);
        EXPECT_FALSE(f.EntryIsUsed(16));
        unsigned long row = 0;
        ASSERT_EQ(f.Find(kPrefs, 1, row), 11u);
        ASSERT_EQ(f.Find(kGrad, 10, row), 13u);
        ASSERT_EQ(f.Find(kGrad, 20, row), 15u);
        ASSERT_EQ(f.Close(), 0u);
    }
    const std::vector<unsigned char> good = Bytes(Path("r.nux"));
    // The first Grad row's data-entry field lies 68 bytes into that row, after the table's 8-byte
    // header.
    const unsigned long gradTable = 14, firstRowEntry = 8 + 68;
    struct Case { const char* what; unsigned long entry; } cases[] = {
        {"an item whose data another type's item holds", 11},
        {"an item whose data is another type's table", 12},
        {"an item whose data another item of its type holds", 15},
        {"an item whose data entry is free", 16},
        {"an item whose data entry is past the directory", 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts again from the good file and changes only the first Grad row's data
        // entry.
        PutBytes(Path("r.nux"), good);
        {
            CCmFile patch(Spec("r.nux"));
            ASSERT_EQ(patch.Open(CFile::kReadWrite), 0u);
            // The entry number is stored as a little-endian 32-bit value, and each case's number
            // fits in the low byte.
            char entry[4] = {static_cast<char>(c.entry), 0, 0, 0};
            ASSERT_EQ(patch.WriteEntryPartial(gradTable, entry, firstRowEntry, 4), 0u);
            ASSERT_EQ(patch.Close(), 0u);
        }
        const std::vector<unsigned char> bad = Bytes(Path("r.nux"));
        CResourceFile f(Spec("r.nux"));
        ASSERT_EQ(f.Open(CFile::kReadWrite), 0u);
        std::vector<char> got(148);
        // An item the patch does not touch still reads back intact.
        ASSERT_EQ(f.Read(got.data(), 148, kPrefs, 1), 0u);
        EXPECT_EQ(std::string(got.begin(), got.end()), prefs);
        EXPECT_EQ(f.Count(kGrad), 2u);
        // Every change is refused with 6, whether it removes, adds a Grad item, or rewrites the
        // other type. Close still returns 0 and changes no byte.
        EXPECT_EQ(f.Remove(kGrad, 10), 6u);
        EXPECT_EQ(f.Write("x", 1, kGrad, 30, nullptr, 1), 6u);
        EXPECT_EQ(f.Write(prefs.data(), 148, kPrefs, 1, nullptr, 1), 6u);
        EXPECT_EQ(f.Close(), 0u);
        EXPECT_EQ(Bytes(Path("r.nux")), bad);
    }
    // With the good file restored, the same removal succeeds, so the refusals above came from the
    // patch alone.
    PutBytes(Path("r.nux"), good);
    CResourceFile f(Spec("r.nux"));
    ASSERT_EQ(f.Open(CFile::kReadWrite), 0u);
    EXPECT_EQ(f.Remove(kGrad, 10), 0u) << "the sound file";
    ASSERT_EQ(f.Close(), 0u);
}

TEST_F(Resources, PreferencesComeIntoBeingAndForeignFilesStay) {
    // Opening a missing preferences file even for reading creates it.
    CPrefsFile p(Spec("NUX3QXPref.nux"));
    ASSERT_TRUE(p.IsValid());
    ASSERT_EQ(p.Open(CFile::kRead), 0u);
    EXPECT_TRUE(Exists(Path("NUX3QXPref.nux")));
    char buf[148];
    EXPECT_EQ(p.Read(buf, 148, kPrefs, 1), 17u) << "callers fall back to their defaults";
    ASSERT_EQ(p.Close(), 0u);
    ASSERT_EQ(p.Open(CFile::kReadWrite), 0u);
    ASSERT_EQ(p.Write(std::string(148, 'g').data(), 148, kPrefs, 1, nullptr, 1), 0u);
    ASSERT_EQ(p.Close(), 0u);

    // 1000 'z' bytes do not form a composite file, so Open refuses them with 7 and leaves the file
    // as it was.
    PutBytes(Path("other.nux"), std::vector<unsigned char>(1000, 'z'));
    CPrefsFile q(Spec("other.nux"));
    EXPECT_EQ(q.Open(CFile::kReadWrite), 7u);
    EXPECT_EQ(Bytes(Path("other.nux")), std::vector<unsigned char>(1000, 'z'));

    CResourceFile r(Spec("made.nux"));
    // OpenCreate creates the missing file and opens it in one call.
    ASSERT_EQ(r.OpenCreate("NUX3", "NX01", CFile::kReadWrite), 0u);
    EXPECT_TRUE(r.IsOpen());
}

TEST_F(Resources, NamesBesideTheRegisteredModules) {
    FSSpec s;
    // The spec names a file in the folder of the hub module. FolderOf's result ends with the
    // separator, so the name is appended directly.
    ASSERT_TRUE(CResourceFile::SpecBesideModules(N("NUX3QXPref.nux"), s));
    char file[MAX_PATH];
    GetModuleFileNameA(GetModuleHandleA("NUX3QXHUB.dll"), file, MAX_PATH);
    char folder[MAX_PATH];
    vx::FolderOf(file, folder, sizeof(folder));
    EXPECT_EQ(std::string(s.name), std::string(folder) + "NUX3QXPref.nux");
    // A CPrefsFile built from a bare name resolves to the same spec.
    CPrefsFile p(N("NUX3QXPref.nux"));
    EXPECT_STREQ(p.FileSpec().name, s.name);
    // A 300-character name cannot fit within MAX_PATH (260), so the call fails.
    EXPECT_FALSE(CResourceFile::SpecBesideModules(N(std::string(300, 'n').c_str()), s));
}

// Random writes, renames and removals over three types, with and without writing the tables,
// against a model: after every close and reopen each item reads back as written.
TEST_F(Resources, RandomRunAgreesWithAModel) {
    CResourceFile f(Spec("run.nux"));
    Make(f);
    const unsigned long types[3] = {vx::FourCC("Txtr"), vx::FourCC("Grad"), vx::FourCC("GDat")};
    std::map<std::pair<unsigned long, long>, std::string> model;
    unsigned long seed = 777;
    // This is the well-known linear congruential step. The shift drops its low bits, whose periods
    // are short, before the value is reduced to [0, n).
    auto next = [&seed](unsigned long n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    auto verify = [&]() {
        for (unsigned long t : types) {
            unsigned long count = 0;
            // Counts the model's items of type t, so that every type's Count can be compared,
            // including types with none.
            for (const auto& kv : model) count += kv.first.first == t;
            ASSERT_EQ(f.Count(t), count);
        }
        for (const auto& kv : model) {
            // The buffer is one byte longer than the text, so Read has room. Only the text's bytes
            // are compared.
            std::vector<char> got(kv.second.size() + 1);
            ASSERT_EQ(f.Read(got.data(), static_cast<unsigned long>(got.size()), kv.first.first, kv.first.second), 0u);
            EXPECT_EQ(std::string(got.data(), kv.second.size()), kv.second);
        }
    };
    // Each step draws a type, an id from 0 to 11 and the table flag, then picks an action. Two of
    // the four choices write, one removes, and one closes, reopens and checks against the model.
    for (int step = 0; step < 300; ++step) {
        SCOPED_TRACE(step);
        const unsigned long t = types[next(3)];
        const long id = static_cast<long>(next(12));
        const unsigned char w = static_cast<unsigned char>(next(2));
        switch (next(4)) {
        case 0:
        case 1: {
            // The text length is 0 to 199, so the text may be empty, and it is filled with one
            // letter.
            const std::string text(next(200), static_cast<char>('a' + next(26)));
            ASSERT_EQ(f.Write(text.data(), static_cast<unsigned long>(text.size()), t, id, N("item"), w), 0u);
            // The model keeps the last text for each type and id, just as a rewrite replaces the
            // item.
            model[{t, id}] = text;
            break;
        }
        case 2:
            if (model.count({t, id})) {
                ASSERT_EQ(f.Remove(t, id), 0u);
                model.erase({t, id});
            } else {
                // Removing an item the model lacks must give 17 and leave the model unchanged.
                EXPECT_EQ(f.Remove(t, id), 17u);
            }
            break;
        default:
            ASSERT_EQ(f.Close(), 0u);
            ASSERT_EQ(f.Open(CFile::kReadWrite), 0u);
            verify();
            break;
        }
    }
    // A final read-only reopen checks the last state.
    ASSERT_EQ(f.Close(), 0u);
    ASSERT_EQ(f.Open(CFile::kRead), 0u);
    verify();
}

TEST(PlatformResFile, OnlyRecords) {
    // A default-constructed object has no spec, so it is not valid.
    CPlatformResFile none;
    EXPECT_FALSE(none.IsValid());
    FSSpec s;
    // A spec for a path that does not exist is still valid; only FileExists reports the file
    // missing.
    vx::MakeSpec(s, "Z:\\nowhere\\NUX3QXhub.dll");
    CPlatformResFile f(s);
    EXPECT_TRUE(f.IsValid());
    EXPECT_FALSE(f.FileExists());
    // The open and close calls return 1 without opening anything, Create returns 0, and the object
    // stays closed while keeping its spec.
    EXPECT_EQ(f.OpenReadOnly(), 1);
    EXPECT_EQ(f.Open(), 1);
    EXPECT_EQ(f.Close(), 1);
    EXPECT_EQ(f.Create("NUX3", "Pref"), 0);
    EXPECT_FALSE(f.IsOpen());
    EXPECT_STREQ(f.FileSpec().name, s.name);
    // A bare name with 0 also gives a valid object.
    CPlatformResFile named(reinterpret_cast<const unsigned char*>("NUX3QXhub.dll"), 0);
    EXPECT_TRUE(named.IsValid());
    // A copy keeps the same spec.
    CPlatformResFile copy(f);
    EXPECT_STREQ(copy.FileSpec().name, s.name);
}
