// Gradient presets: listing them and reading 'Grad' and 'GDat' pairs by id.
#include "presets_gradients.h"

#include "foundation/CMemPool.h"
#include "imaging/CGradient.h"

#include <cstring>
#include <new>

namespace nxpresets {

namespace {

// Opens the file for reading for the length of one call when it is closed.
class CReadSession {
public:
    explicit CReadSession(CResourceFile& f) : file(f), opened(false), result(0) {
        if (!file.IsOpen()) {
            result = file.Open(CFile::kRead);
            opened = result == 0;
        }
    }
    ~CReadSession() {
        if (opened) file.Close();
    }
    CReadSession(const CReadSession&) = delete;
    CReadSession& operator=(const CReadSession&) = delete;
    unsigned long Result() const { return result; }

private:
    CResourceFile& file;
    bool opened;
    unsigned long result;
};

bool ReadOpen(CResourceFile& file, long id, CGradient& gradient) {
    CMemBlock block(kGradientBlockBytes, CMemPool::Data());
    if (!block.IsValid()) return false;
    unsigned long size = 0;
    if (file.Info(kGradientPresetType, id, nullptr, size) != 0) return false;
    if (file.Info(kGradientDataType, id, nullptr, size) != 0 || size > block.Size()) return false;
    if (file.Read(block, kGradientDataType, id) != 0) return false;
    // Expanded at the item's own length: the zeros of the block past it are not gradient data.
    return gradient.Expand(reinterpret_cast<const unsigned char*>(block.Get()), size) != 0;
}

}  // namespace

unsigned long ListGradientPresets(CResourceFile& file, std::vector<SPresetEntry>& out) {
    out.clear();
    CReadSession session(file);
    if (session.Result() == 2) return 0;
    if (session.Result()) return session.Result();
    return ScanItems(file, kGradientPresetType, out);
}

bool ReadGradientPreset(CResourceFile& file, long id, CGradient& gradient) {
    CReadSession session(file);
    return session.Result() == 0 && ReadOpen(file, id, gradient);
}

}  // namespace nxpresets
