// Fuzz target of the resource-file container (built natively with libFuzzer, see CMakeLists.txt):
// the input is the whole file, "NUX3QX_PX.PRS", "NUX3QX_RX.PRS" or "NUX3QXPref.nux", on the engine
// that CCmFile and CResourceFile run on their disk file. Two sessions run on it, as the plug-ins'
// do: one that opens it for reading and walks everything there is (the type table, every type's
// items by scan, id and name, every directory entry and the free list), and one that opens a copy
// for writing, stores settings and a preset, removes an item and closes. Checks, beyond the
// sanitizers: a file that is refused, and a session that only reads, leave every byte as it was;
// what a session reads is never more than the file holds; after a write session that reported no
// error, the file opens again and gives back what was written.
// Seeds (corpus/resource_file): the settings file that runs of NUX3QX_MX and NUX3QX_PX leave beside
// the modules, the starter gradient presets made at build time, and two preset files that this
// engine wrote as Add Preset does, one writing its tables at each item and one at close, each with
// an item removed (free space on the free list).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/ResStore.h"

namespace {

using vx::cmf::Composite;
using vx::cmf::Directory;
using vx::cmf::MemoryStorage;
using vx::cmf::MemoryTable;
using vx::res::Resources;
using vx::res::State;

// A broken check names its line before it stops the run.
#define Check(condition)                                                              \
    do {                                                                              \
        if (!(condition)) {                                                           \
            std::fprintf(stderr, "check failed, line %d: %s\n", __LINE__, #condition); \
            std::abort();                                                             \
        }                                                                             \
    } while (0)

constexpr std::uint32_t FourCC(const char (&s)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[2])) << 8 | static_cast<unsigned char>(s[3]);
}

const std::uint32_t kPrefsType = FourCC("gPrf");
const std::uint32_t kPresetType = FourCC("Txtr");
const std::uint32_t kGradientType = FourCC("Grad");
const std::uint32_t kMaxRead = 1u << 20;  // larger items are only measured, never read whole

class Counter : public vx::res::IdSource {
public:
    std::uint32_t Draw() override { return seed = seed * 1103515245u + 12345u; }
    std::uint32_t seed = 1;
};

// A resource file open on a store: the composite file, its rows, the tables and the state.
struct Session {
    explicit Session(MemoryStorage& store)
        : rows(vx::cmf::kEntrySize), types(vx::res::kTypeRowSize), items(vx::res::kItemRowSize, true), dir(),
          state(), file(store, rows, dir), res(file, types, items, state, ids) {}

    unsigned long Open() {
        res.Reset();
        if (unsigned long r = file.Open()) return r;
        if (unsigned long r = res.Open()) {
            file.Close();
            return r;
        }
        return 0;
    }
    unsigned long Close() {
        const unsigned long written = res.Close();
        const unsigned long closed = file.Close();
        return written ? written : closed;
    }

    MemoryTable rows, types, items;
    Directory dir;
    State state;
    Counter ids;
    Composite file;
    Resources res;
};

// The types the file lists, and those the plug-ins ask for.
std::vector<std::uint32_t> TypesOf(const Session& s) {
    std::vector<std::uint32_t> out{kPrefsType, kPresetType, kGradientType};
    const std::uint32_t n = s.types.Used() < 64 ? s.types.Used() : 64;
    for (std::uint32_t k = 0; k < n; ++k) out.push_back(vx::res::RowType(s.types.Row(k)));
    return out;
}

void ReadItem(Session& s, std::uint32_t type, std::int32_t id, const unsigned char* name, std::uint32_t fileSize) {
    unsigned char got[64];
    std::uint32_t size = 0;
    if (s.res.Info(type, id, got, size) != 0) return;
    if (size > kMaxRead) return;
    std::vector<unsigned char> buffer(size + 1, 0xA5);
    const unsigned long r = s.res.Read(buffer.data(), size, type, id);
    if (r == 0) Check(size <= fileSize);
    Check(buffer[size] == 0xA5);  // nothing past the item's own size
    if (size) Check(s.res.Read(buffer.data(), size - 1, type, id) == vx::cmf::kTooSmall);
    std::uint32_t row = 0;
    const std::uint32_t entry = s.res.Find(type, id, row);
    if (entry) {
        std::vector<unsigned char> again(size + 1, 0x5A);
        s.res.ReadByIndex(again.data(), size, entry);
        Check(again[size] == 0x5A);
    }
    if (name) {
        std::vector<unsigned char> byName(size + 1, 0x3C);
        s.res.ReadByName(byName.data(), size, type, name);
        Check(byName[size] == 0x3C);
        s.res.FindByName(type, name, row);
    }
}

// Everything a reader of the file can ask, as the plug-ins ask it.
void Walk(Session& s, std::uint32_t fileSize) {
    for (std::uint32_t type : TypesOf(s)) {
        s.res.Count(type);
        s.res.Random(type);
        std::vector<std::int32_t> ids;
        std::vector<std::vector<unsigned char>> names;
        if (s.res.BeginScan(type)) {
            std::int32_t id = 0;
            unsigned char name[64];
            std::uint32_t index = 0;
            while (ids.size() < 256 && s.res.Next(id, name, &index)) {
                ids.push_back(id);
                names.emplace_back(name, name + 64);
            }
            s.res.EndScan();
        }
        for (std::size_t k = 0; k < ids.size(); ++k) ReadItem(s, type, ids[k], names[k].data(), fileSize);
        ReadItem(s, type, 0, nullptr, fileSize);
    }
    vx::cmf::FileInfo info;
    if (s.file.GetInfo(info) == 0) Check(info.freeList.chunkBytes <= fileSize && info.directory.chunkBytes <= fileSize);
    const std::uint32_t entries = s.file.Allocated() < 512 ? s.file.Allocated() : 512;
    for (std::uint32_t n = 0; n < entries; ++n) {
        vx::cmf::EntryInfo e;
        s.file.GetEntryInfo(n, e);
        const std::uint32_t size = s.file.EntrySize(n);
        if (!s.file.EntryIsUsed(n) || size > kMaxRead) continue;
        std::vector<unsigned char> buffer(size + 1, 0x77);
        if (s.file.ReadEntry(n, buffer.data()) == 0) Check(size <= fileSize);
        Check(buffer[size] == 0x77);
        if (size > 2) s.file.ReadEntryPartial(n, buffer.data(), 1, size - 2);
    }
}

struct Written {
    std::uint32_t type;
    std::int32_t id;
    std::vector<unsigned char> data;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<unsigned char> original(data, data + size);

    // Reading: settings at start, the preset menu, the gradient list.
    {
        MemoryStorage store(original);
        Session s(store);
        if (s.Open() == 0) {
            Walk(s, static_cast<std::uint32_t>(size));
            s.Close();
        }
        Check(store.bytes == original);
    }

    // Writing: settings stored, a preset added under a new id, an item removed.
    MemoryStorage store(original);
    Session s(store);
    if (s.Open() != 0) {
        Check(store.bytes == original);
        return 0;
    }
    std::vector<Written> written;
    bool failed = false;
    std::vector<unsigned char> prefs(148);
    for (std::size_t k = 0; k < prefs.size(); ++k) prefs[k] = static_cast<unsigned char>(k * 7 + size);
    if (s.res.Write(prefs.data(), 148, kPrefsType, 1, nullptr, true) == 0) written.push_back({kPrefsType, 1, prefs});
    else failed = true;

    std::vector<unsigned char> preset(size % 700 + 1);
    for (std::size_t k = 0; k < preset.size(); ++k) preset[k] = static_cast<unsigned char>(k ^ 0x5B);
    const std::int32_t id = s.res.UniqueID(kPresetType);
    if (s.res.Write(preset.data(), static_cast<std::uint32_t>(preset.size()), kPresetType, id,
                    reinterpret_cast<const unsigned char*>("Fuzzed preset"), true) == 0)
        written.push_back({kPresetType, id, preset});
    else failed = true;

    // The first gradient goes (unless it is one just written).
    if (s.res.BeginScan(kGradientType)) {
        std::int32_t first = 0;
        if (s.res.Next(first, nullptr, nullptr) && s.res.Remove(kGradientType, first) != 0) failed = true;
        s.res.EndScan();
    }
    if (s.Close() != 0) failed = true;
    if (failed) return 0;

    MemoryStorage again(store.bytes);
    Session t(again);
    Check(t.Open() == 0);
    for (const Written& w : written) {
        std::uint32_t got = 0;
        Check(t.res.Info(w.type, w.id, nullptr, got) == 0 && got == w.data.size());
        std::vector<unsigned char> back(got);
        Check(t.res.Read(back.data(), got, w.type, w.id) == 0 && back == w.data);
    }
    t.Close();
    return 0;
}
