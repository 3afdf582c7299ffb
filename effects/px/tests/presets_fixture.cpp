/*
 * Implements the shared test pieces: seams for the framework's dialog boxes, message boxes and
 * file dialogs, a scratch folder, a fake menu and list, a texture made of bytes, and helpers over
 * a preset store. Constructing a Seams points the file-scope gSeams at it and installs the Answer
 * functions into PresetUISeams(). Each Answer function records the request into that object and
 * replies from its fields, so one Seams must be alive whenever they run. A global test environment
 * initializes the memory pools before any test runs.
 */
#include "presets_fixture.h"

#include "foundation/CMemPool.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

namespace pxtest {

namespace {

// The live Seams: its constructor sets this and its destructor clears it, and every Answer
// function dereferences it.
Seams* gSeams = nullptr;

INT_PTR AnswerDialog(HINSTANCE module, LPCSTR name, HWND owner, DLGPROC proc, LPARAM parameter) {
    // The template name is an integer resource id passed as a pointer, so its pointer value is the
    // id.
    const long id = static_cast<long>(reinterpret_cast<std::uintptr_t>(name));
    gSeams->dialogs.push_back(id);
    if (gSeams->realDialogBoxes) return DialogBoxParamA(module, name, owner, proc, parameter);
    // The k-th dialog (0-based) gets dialogAnswers[k], or 0 once they run out; e.g. answers {1, 1}
    // give 1 to the first two dialogs and 0 to a third.
    const std::size_t k = gSeams->dialogs.size() - 1;
    const INT_PTR answer = k < gSeams->dialogAnswers.size() ? gSeams->dialogAnswers[k] : 0;
    // Only an Add Preset answered with 1 writes a name, into the buffer passed as the dialog
    // parameter, copying at most kNameBytes - 1 characters of addName.
    if (id == kAddPresetDialog && answer == 1 && parameter)
        std::strncpy(reinterpret_cast<char*>(parameter), gSeams->addName.c_str(), kNameBytes - 1);
    return answer;
}

// Null text or caption is kept as an empty string, and every message box gets messageAnswer as its
// reply.
int AnswerMessage(HWND, LPCSTR text, LPCSTR caption, UINT type) {
    gSeams->messages.push_back(Asked{text ? text : "", caption ? caption : "", type});
    return gSeams->messageAnswer;
}

void KeepFilter(const OPENFILENAMEA* r) {
    std::string f;
    // The filter is a run of NUL-terminated strings ended by an empty one, flattened with '|'
    // after each piece; e.g. "Presets\0*.PRS\0\0" becomes "Presets|*.PRS|".
    for (const char* p = r->lpstrFilter; p && *p; p += std::strlen(p) + 1) f += std::string(p) + "|";
    gSeams->filters.push_back(f);
    gSeams->titles.push_back(r->lpstrTitle ? r->lpstrTitle : "");
}

BOOL AnswerFile(OPENFILENAMEA* r) {
    // An empty path, or one that would not fit in nMaxFile characters with its terminator, answers
    // FALSE as a cancelled dialog would.
    if (gSeams->filePath.empty() || gSeams->filePath.size() >= r->nMaxFile) return FALSE;
    std::strcpy(r->lpstrFile, gSeams->filePath.c_str());
    return TRUE;
}

BOOL AnswerOpen(OPENFILENAMEA* r) {
    // A copy of the record is kept before answering, so tests can check what the dialog was asked
    // for.
    gSeams->openRecords.push_back(*r);
    KeepFilter(r);
    return AnswerFile(r);
}

BOOL AnswerSave(OPENFILENAMEA* r) {
    gSeams->saveRecords.push_back(*r);
    KeepFilter(r);
    return AnswerFile(r);
}

}  // namespace

TempFolder::TempFolder() {
    char base[MAX_PATH];
    GetTempPathA(sizeof(base), base);
    // The counter is shared by all instances and keeps rising until CreateDirectoryA succeeds, so
    // a name that already exists is passed over.
    static int counter = 0;
    for (;;) {
        folder = std::string(base) + "pxpresets" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++counter);
        if (CreateDirectoryA(folder.c_str(), nullptr)) break;
    }
}

TempFolder::~TempFolder() {
    WIN32_FIND_DATAA d;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &d);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            // Only plain files directly inside the folder are deleted, their attributes cleared
            // first so read-only ones go too; subfolders are not entered.
            if (!(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
                SetFileAttributesA(Path(d.cFileName).c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(Path(d.cFileName).c_str());
            }
        } while (FindNextFileA(h, &d));
        FindClose(h);
    }
    RemoveDirectoryA(folder.c_str());
}

FSSpec SpecOf(const std::string& path) {
    FSSpec s;
    vx::MakeSpec(s, path.c_str());
    return s;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A file that does not open gives an empty string.
std::string Slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void Spit(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

bool FakeMenu::Add(long identity, const char* name) {
    // addsBeforeFailure counts down: -1 never fails, n > 0 lets n more adds succeed, and at 0
    // every add fails with items unchanged; e.g. 2 allows two adds and the third returns false.
    if (addsBeforeFailure == 0) return false;
    if (addsBeforeFailure > 0) --addsBeforeFailure;
    items.emplace_back(identity, name ? name : "");
    return true;
}

bool FakeMenu::Remove(unsigned long index) {
    // Menu positions are 1-based, so 0 and anything past the count are refused.
    if (index < 1 || index > items.size()) return false;
    items.erase(items.begin() + static_cast<long>(index - 1));
    return true;
}

void FakeMenu::SortByName() {
    // Case-insensitive order by name; the sort is stable, so names that compare equal keep their
    // order.
    std::stable_sort(items.begin(), items.end(), [](const std::pair<long, std::string>& a, const std::pair<long, std::string>& b) {
        return lstrcmpiA(a.second.c_str(), b.second.c_str()) < 0;
    });
}

std::vector<std::string> FakeMenu::Names() const {
    std::vector<std::string> n;
    for (const auto& i : items) n.push_back(i.second);
    return n;
}

void FakeList::Remove(unsigned long index) {
    // Rows are 0-based. Selections above the removed row move down by one and its own selection is
    // dropped; e.g. {0, 2, 3} with index 2 becomes {0, 2}. The caret is not touched.
    if (index >= items.size()) return;
    items.erase(items.begin() + static_cast<long>(index));
    std::set<unsigned long> moved;
    for (unsigned long s : selected) {
        if (s < index) moved.insert(s);
        if (s > index) moved.insert(s - 1);
    }
    selected = moved;
}

bool BytesTexture::Pack(CMemBlock& block) {
    // When refuse is set, Pack fails before the block is touched; otherwise the block is sized to
    // the byte count and filled with the bytes.
    if (refuse || !block.Resize(static_cast<unsigned long>(bytes.size()), 0)) return false;
    std::memcpy(block.Get(), bytes.data(), bytes.size());
    return true;
}

bool BytesTexture::Unpack(CMemBlock& block) {
    if (refuse) return false;
    // The whole block becomes the texture's bytes unless refuse is set.
    bytes.assign(block.Get(), block.Size());
    return true;
}

std::string RecordBytes(int seed, std::size_t size) {
    std::string s(size, '\0');
    // Byte k is (7k + 31 * seed) mod 256, so different seeds give different records; e.g. seed 1
    // starts 31, 38, 45.
    for (std::size_t k = 0; k < size; ++k) s[k] = static_cast<char>((k * 7 + static_cast<std::size_t>(seed) * 31) & 0xFF);
    return s;
}

Seams::Seams() {
    gSeams = this;
    SPresetUISeams& s = PresetUISeams();
    s.dialogBox = AnswerDialog;
    s.messageBox = AnswerMessage;
    s.openFileName = AnswerOpen;
    s.saveFileName = AnswerSave;
}

Seams::~Seams() {
    // The real seams are restored before gSeams is cleared.
    ResetPresetUISeams();
    gSeams = nullptr;
}

std::vector<std::pair<long, std::string>> Entries(CPresetStore& store) {
    std::vector<SPresetEntry> e;
    // A List result other than 0 fails the test, and the pairs it gave are still returned.
    EXPECT_EQ(0u, store.List(e));
    std::vector<std::pair<long, std::string>> out;
    for (const auto& x : e) out.emplace_back(x.id, x.name);
    return out;
}

std::vector<long> AddPresets(CPresetStore& store, const std::vector<std::string>& names) {
    std::vector<long> ids;
    int k = 0;
    for (const auto& n : names) {
        // Seeds run 1, 2, ... in name order; id -1 asks the store to choose the new id, which
        // comes back in id.
        BytesTexture t(RecordBytes(++k));
        long id = 0;
        EXPECT_TRUE(store.Write(-1, n.c_str(), t, id)) << n;
        ids.push_back(id);
    }
    return ids;
}

// The pools are initialized once for the whole test program, and any result other than 1 stops the
// set-up.
void PoolEnvironment::SetUp() { ASSERT_EQ(1, CMemPool::Initialize(3276800, 3276800)); }

namespace {
::testing::Environment* const gPools = ::testing::AddGlobalTestEnvironment(new PoolEnvironment);
}

}  // namespace pxtest
