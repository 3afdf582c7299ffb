/*
 * Test helpers that work on the settings file in a given folder and run processes over images.
 * Pools brings the memory pools up and down by nesting depth. WriteItems and ReadItem open the
 * file, move raw items by type and id, and close it again. SetPreference builds on them to rewrite
 * one flag of the preferences record. ItemsOf, Record and State build item lists, while ReadInto
 * and WriteFrom let a CMultiEffectSet read or write the file itself. RunDirect and RunPreview copy
 * an area of an image into memory blocks, run a CNavProcess over it and return the result.
 */
#include "mx_settings.h"

#include "RecordFields.h"
#include "foundation/CFile.h"
#include "foundation/CMemPool.h"
#include "foundation/CPrefsFile.h"
#include "app/dialogs/CPreviewImage.h"
#include "foundation/CSpoolEnv.h"
#include "imaging/CConversionNavigator.h"

#include <cstring>
#include <memory>

namespace mxtest {

namespace {
// Only the outermost Pools initialises and terminates. For example, WriteItems called inside a
// test's Pools only moves the depth from 1 to 2 and back.
int gPoolsDepth = 0;  // nested Pools share the outermost one's pools
}  // namespace

Pools::Pools() {
    if (gPoolsDepth++ == 0) CMemPool::Initialize(3276800, 0x40000000UL);
}
Pools::~Pools() {
    if (--gPoolsDepth == 0) CMemPool::Terminate();
}

std::string SettingsPath(const std::string& folder) { return folder + "\\NUX3QXPref.nux"; }

namespace {

// Returns null when no file spec can be made from the path. The settings object is taken from the
// Objects pool, so a Pools must be alive.
std::unique_ptr<CPrefsFile> SettingsFile(const std::string& folder) {
    FSSpec spec;
    if (!vx::MakeSpec(spec, SettingsPath(folder).c_str())) return nullptr;
    return std::unique_ptr<CPrefsFile>(new CPrefsFile(spec, CMemPool::Objects()));
}

}  // namespace

// Every item is attempted even after one fails, and the first nonzero result is kept. If writes
// fail with 5 and then 7, 5 is reported. The close result counts only when every write succeeded.
bool WriteItems(const std::string& folder, const std::vector<Item>& items, std::string& error) {
    Pools pools;
    auto file = SettingsFile(folder);
    // Both the settings object and its resource-file base must report valid.
    if (!file || !file->IsValid() || !file->CResourceFile::IsValid()) {
        error = "no settings file object";
        return false;
    }
    if (unsigned long r = file->Open(CFile::kReadWrite)) {
        error = "the settings file does not open: " + std::to_string(r);
        return false;
    }
    unsigned long result = 0;
    for (const Item& item : items) {
        const unsigned long r =
            file->Write(reinterpret_cast<const char*>(item.bytes.data()), static_cast<unsigned long>(item.bytes.size()),
                        item.type, item.id, nullptr, 1);
        if (r && !result) result = r;
    }
    const unsigned long closed = file->Close();
    if (!result) result = closed;
    if (result) error = "the settings file was not written: " + std::to_string(result);
    return result == 0;
}

// Info gives the item's size, and the buffer is zero-filled to that size before Read. The file is
// closed whether or not the item was found.
bool ReadItem(const std::string& folder, std::uint32_t type, std::int32_t id, std::vector<std::uint8_t>& bytes) {
    Pools pools;
    auto file = SettingsFile(folder);
    if (!file || file->Open(CFile::kRead) != 0) return false;
    unsigned long size = 0;
    bool found = file->Info(type, id, nullptr, size) == 0;
    if (found) {
        bytes.assign(size, 0);
        found = file->Read(reinterpret_cast<char*>(bytes.data()), size, type, id) == 0;
    }
    file->Close();
    return found;
}

bool SetPreference(const std::string& folder, int which, bool on, std::string& error) {
    const std::uint32_t gPrf = 0x67507266;  // 'gPrf'
    std::vector<std::uint8_t> prefs;
    // The record is 37 longs of 4 bytes, so which must lie in 0 to 36. For example, which 5
    // rewrites bytes 20 to 23.
    if (!ReadItem(folder, gPrf, 1, prefs) || prefs.size() != 148 || which < 0 || which >= 37) {
        error = "no preferences record of 148 bytes";
        return false;
    }
    const std::int32_t v = on ? 1 : 0;
    // memcpy stores v in the machine's own byte order. The rest of the record is written back
    // unchanged.
    std::memcpy(prefs.data() + 4 * which, &v, 4);
    return WriteItems(folder, {Item{gPrf, 1, prefs}}, error);
}

// The state item comes first, then one item per effect in kEffectRecords order. Each effect item
// is sized to its layout and filled by ExchangeRecord.
std::vector<Item> ItemsOf(CMultiEffectSet& set) {
    std::vector<Item> items;
    Item state{nxrec::kStateType, nxrec::kStateId, std::vector<std::uint8_t>(nxrec::kStateBytes)};
    nxrec::WriteEffectState(set.state, state.bytes.data());
    items.push_back(state);
    for (unsigned i = 0; i < nxrec::kEffectCount; ++i) {
        const nxrec::SRecordLayout& layout = nxrec::kEffectRecords[i];
        Item item{layout.type, nxrec::kEffectRecordId, std::vector<std::uint8_t>(layout.bytes)};
        set.ExchangeRecord(i, item.bytes.data(), layout.bytes, 1);
        items.push_back(item);
    }
    return items;
}

// Zero-filled. Longs go at offsets 0, 4, 8 and so on, but only while they fit. With bytes 10 and
// three longs, only two are written, because the third would need 12 bytes.
Item Record(std::uint32_t type, std::size_t bytes, const std::vector<std::int32_t>& longs) {
    Item item{type, nxrec::kEffectRecordId, std::vector<std::uint8_t>(bytes, 0)};
    for (std::size_t i = 0; i < longs.size() && i * 4 + 4 <= bytes; ++i) nxrec::PutLong(item.bytes.data() + i * 4, longs[i]);
    return item;
}

// The first four longs of the state record hold effect, applyMode, mix and previewMode. The id is
// then switched from the effect record id to the state id.
Item State(std::uint32_t effect, std::uint32_t applyMode, std::int32_t mix, std::int32_t previewMode) {
    Item item = Record(nxrec::kStateType, nxrec::kStateBytes,
                       {static_cast<std::int32_t>(effect), static_cast<std::int32_t>(applyMode), mix, previewMode});
    item.id = nxrec::kStateId;
    return item;
}

// Returns true once the file opens, whatever ReadSettings found. Through unused it reports what
// was left over.
bool ReadInto(const std::string& folder, CMultiEffectSet& set, CMultiEffectSet::SUnused* unused) {
    auto file = SettingsFile(folder);
    if (!file || file->Open(CFile::kRead) != 0) return false;
    const CMultiEffectSet::SUnused read = set.ReadSettings(*file);
    if (unused) *unused = read;
    file->Close();
    return true;
}

// Fails if either the write or the close fails. The file is closed even after a failed write.
bool WriteFrom(const std::string& folder, CMultiEffectSet& set) {
    auto file = SettingsFile(folder);
    if (!file || file->Open(CFile::kReadWrite) != 0) return false;
    const unsigned long written = set.WriteSettings(*file);
    return file->Close() == 0 && written == 0;
}

namespace {

// 1 plane maps to grey, 3 to RGB, and any other count to CMYK.
CConversionNavigator::EImagetype TypeOf(int planes) {
    return planes == 1 ? CConversionNavigator::kGRY1
                       : (planes == 3 ? CConversionNavigator::kRGB3 : CConversionNavigator::kCMYK);
}

// A copy of a rectangle of an image in a block of its own, with a navigator over it.
struct Buffer {
    // Each row takes width times planes bytes plus 3 spare, and the block holds one byte more. A
    // 10 by 4 area in RGB gives 33-byte rows and a block of 133 bytes.
    Buffer(const fhost::Image& image, const CiRect& r)
        : rect(r), planes(image.planes()), rowBytes(static_cast<unsigned long>(r.Width() * planes + 3)),
          block(rowBytes * static_cast<unsigned long>(r.Height()) + 1, CMemPool::Data()),
          nav(TypeOf(planes), &block, static_cast<unsigned long>(r.Width()), nullptr, rowBytes) {
        for (long y = 0; y < r.Height(); ++y)
            std::memcpy(block.Get() + y * rowBytes, image.row(static_cast<int>(r.top + y)) + r.left * planes,
                        static_cast<std::size_t>(r.Width() * planes));
    }
    void PutInto(fhost::Image& image) const {
        for (long y = 0; y < rect.Height(); ++y)
            std::memcpy(image.row(static_cast<int>(rect.top + y)) + rect.left * planes, block.Get() + y * rowBytes,
                        static_cast<std::size_t>(rect.Width() * planes));
    }
    // rect, planes and rowBytes are declared before block and nav because the constructor's
    // initialisers use them, and members are built in declaration order.
    CiRect rect;
    int planes;
    unsigned long rowBytes;
    CMemBlock block;
    CConversionNavigator nav;
};

}  // namespace

// area holds left, top, right and bottom. CiRect takes top, left, bottom and right, so the indices
// are swapped.
fhost::Image RunDirect(CNavProcess& process, const fhost::Image& image, const int area[4]) {
    const CiRect a(area[1], area[0], area[3], area[2]);
    process.ClearStatus();
    // A host run of the Gaussian walks the area twice, rows then columns, one band a call; it
    // does both in one call only as a preview, which changes nothing else of what it does.
    process.SetPreview(process.Identity() == CNavProcess::kGaussianProcess ? 1 : 0);
    process.MarkDirty(1);
    C2iVector tile, overlap;
    unsigned char flag = 0;
    process.GetTileSize(tile, overlap, flag);
    // The read area grows by the tile overlap on each side and is clipped to the image. An area
    // starting at row 0 with an overlap of 2 still reads from row 0.
    const CiRect read = CiRect::Intersection(CiRect(a.top - overlap.y, a.left - overlap.x, a.bottom + overlap.y,
                                                    a.right + overlap.x),
                                             CiRect(0, 0, image.height, image.width));
    Buffer in(image, read), out(image, a);
    const CNavProcess::CProcessData data(&in.nav, &out.nav, nullptr, C2iVector(image.width, image.height), a, read, a);
    process.ProcessNavs(data);
    // The result is a copy of the input in which only the area is replaced.
    fhost::Image result = image;
    out.PutInto(result);
    return result;
}

// Returns the area's pixels row by row, each cut to its low 24 bits. The vector is empty if a
// preview image or navigator is invalid.
std::vector<std::uint32_t> RunPreview(CNavProcess& process, const fhost::Image& image, const int area[4]) {
    Pools pools;
    const CiRect a(area[1], area[0], area[3], area[2]);
    const unsigned long w = static_cast<unsigned long>(a.Width()), h = static_cast<unsigned long>(a.Height());
    std::vector<std::uint32_t> pixels;
    CSpoolEnv env;
    {
        CPreviewImage source(&env, w, h, 0, 0, 0), shown(&env, w, h, 0, 0, 0);
        if (!source.IsValid() || !shown.IsValid()) return pixels;
        Buffer in(image, a);
        in.nav.ExportToCImage(&source);
        CImage::CImNavigator from(&source, 0), to(&shown, 1);
        if (!from.IsValid() || !to.IsValid()) return pixels;
        const CiRect whole(0, 0, a.Height(), a.Width());
        const CNavProcess::CImageProcessData run(&from, &to, nullptr, C2iVector(a.Width(), a.Height()), whole);
        process.ClearStatus();
        process.SetPreview(1);
        process.MarkDirty(1);
        process.ProcessNavs(run);
        for (unsigned long y = 0; y < h; ++y)
            for (unsigned long x = 0; x < w; ++x) pixels.push_back(to.AtAbs(x, y)->Get() & 0xFFFFFFu);
    }
    return pixels;
}

}  // namespace mxtest
