/*
 * Sets up the texture dialog's tests. A global environment loads the module for its resources
 * only, registers it with the framework and makes a fresh temporary folder for the preset files;
 * its TearDown undoes these steps in reverse order. Each test's SetUp rewrites three gradient
 * presets and three texture presets, then makes a new layer and process, and Open builds the
 * dialog on them, gives the preview and every thumbnail the process's texture, and shows the
 * window in front with the message log emptied. The helpers turn item coordinates into screen
 * points, send messages and keys, run heartbeats, compare textures by their disk records and
 * gather tracked values.
 */
#include "px_dialog_fixture.h"

#include "foundation/CMath.h"
#include "foundation/CPDUtils.h"
#include "foundation/CSpoolEnv.h"
#include "foundation/CWindowsEnv.h"
#include "imaging/texture/VxTextureRecord.h"

#include <cstring>

namespace pxtest {
namespace {

HMODULE gModule = nullptr;
std::string gFolder;
CSpoolEnv* gEnv = nullptr;

// Deletes each file matched by folder + "*", so folder must end with its separator; subfolders
// stay, and RemoveDirectoryA then succeeds only if the folder is empty.
void DeleteFolder(const std::string& folder) {
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            DeleteFileA((folder + fd.cFileName).c_str());
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryA(folder.c_str());
}

class PxModuleEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Loaded as a data file, the module's resources can be read but none of its code runs.
        gModule = LoadLibraryExA("NUX3QX_PX.8bf", nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(nullptr, gModule);
        ASSERT_EQ(1, CWindowsEnv::AddResReference(reinterpret_cast<std::intptr_t>(gModule)));
        char base[MAX_PATH];
        GetTempPathA(MAX_PATH, base);
        // Process ids come round again: a name that is there already is the folder of an earlier
        // process that ended before removing it, with its preset and settings files in it.
        for (int n = 0;; ++n) {
            // For process 1234 the first try is "pxdlg_1234_0\", then "pxdlg_1234_1\" and so on
            // until a new folder is made.
            gFolder = std::string(base) + "pxdlg_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(n) +
                      "\\";
            if (CreateDirectoryA(gFolder.c_str(), nullptr)) break;
            // Any failure other than an existing folder ends SetUp here rather than looping
            // forever.
            ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << gFolder;
        }
        CTextureDialog::SetPresetFolder(gFolder.c_str());
    }
    void TearDown() override {
        // The dialog's preset folder is cleared before the folder itself is deleted.
        CTextureDialog::SetPresetFolder(nullptr);
        DeleteFolder(gFolder);
        CWindowsEnv::RemoveResReference(reinterpret_cast<std::intptr_t>(gModule));
        FreeLibrary(gModule);
    }
};
::testing::Environment* const gPxEnvironment = ::testing::AddGlobalTestEnvironment(new PxModuleEnvironment);

}  // namespace

const std::string& Folder() { return gFolder; }

// Made once the application's pools exist.
CSpoolEnv* Env() {
    // Made lazily on first use and never deleted, so every test shares one environment.
    if (!gEnv) gEnv = new CSpoolEnv();
    return gEnv;
}

FSSpec SpecIn(const char* name) {
    FSSpec s;
    vx::MakeSpec(s, (gFolder + name).c_str());
    return s;
}

std::vector<unsigned char> GradientData(unsigned long from, unsigned long to) {
    CGradient g;
    auto ch = [](unsigned long c, int shift) { return static_cast<long>((c >> shift) & 0xFF); };
    for (long i = 0; i < CGradient::kEntries; ++i) {
        auto mix = [&](int shift) {
            // Each 8-bit channel is mixed linearly and widened to 16 bits by 257: with from =
            // 0xFF0000 and to = 0x0000FF, red at i = 256 is 255 * 256 / 512 = 127 by integer
            // division, then 127 * 257 = 32639.
            return static_cast<unsigned long>((ch(from, shift) * (512 - i) + ch(to, shift) * i) / 512 * 257);
        };
        g.SetColor(i, static_cast<unsigned long>(i * 65535 / 512), mix(16), mix(8), mix(0));
    }
    // The buffer is sized for the largest result and then cut to the byte count Compress returns.
    std::vector<unsigned char> bytes(CGradient::kMaxCompressedBytes);
    bytes.resize(g.Compress(bytes.data()));
    return bytes;
}

void RemovePresetFiles() {
    DeleteFileA((gFolder + "NUX3QX_RX.PRS").c_str());
    DeleteFileA((gFolder + "NUX3QX_PX.PRS").c_str());
}

void WritePresetFiles(const std::vector<std::pair<unsigned long, unsigned long>>& gradients,
                      const std::vector<TexturePreset>& textures) {
    // Old files are removed first so that each call leaves exactly the given presets.
    RemovePresetFiles();
    {
        CResourceFile file(SpecIn("NUX3QX_RX.PRS"), CMemPool::Data());
        ASSERT_EQ(0u, file.OpenCreate("NX01", "NX01", CFile::kReadWrite));
        long id = 501;
        for (const auto& g : gradients) {
            const std::string name = "Gradient " + std::to_string(id);
            // The 12-byte head has a first byte of 1 and zeros after it; each gradient gets this
            // named preset record and an unnamed data record, both under the same id.
            const char head[12] = {1};
            ASSERT_EQ(0u, file.Write(head, sizeof head, CTextureProcess::kGradientPresetType, id,
                                     reinterpret_cast<const unsigned char*>(name.c_str()), 1));
            const std::vector<unsigned char> data = GradientData(g.first, g.second);
            ASSERT_EQ(0u, file.Write(reinterpret_cast<const char*>(data.data()), static_cast<unsigned long>(data.size()),
                                     CTextureProcess::kGradientDataType, id, nullptr, 1));
            ++id;
        }
        file.Close();
    }
    CResourceFile file(SpecIn("NUX3QX_PX.PRS"), CMemPool::Data());
    ASSERT_EQ(0u, file.OpenCreate("NX01", "NX01", CFile::kReadWrite));
    for (const TexturePreset& t : textures) {
        CTextureProcess p;
        // Only the first layer procedure is set; every other parameter keeps the process's
        // default.
        p.GetUserParams().simple.layer1ID = static_cast<unsigned long>(t.layer1);
        CMemBlock block(vxtex::kRecordBlockBytes, CMemPool::Data());
        ASSERT_TRUE(p.ExchangeDiskParams(block, 0));
        ASSERT_EQ(0u, file.Write(block, CTextureProcess::kRecordType, t.id, reinterpret_cast<const unsigned char*>(t.name),
                                 1));
    }
    file.Close();
}

void PxDialogTest::SetUp() {
    // The texture tables and the spool environment need the application's pools, which come with
    // another environment: both are made at the first test and live as long as the program.
    static const unsigned char tables = CTexture::InitTables();
    ASSERT_TRUE(tables);
    dlgtest::App()->SetTarget(dlgtest::kLayerId);
    dlgtest::App()->SetHostResult(0);
    dlgtest::Advance(10000);
    dlgtest::SetModifiers(false, false);
    // A fixed seed makes the mutations, and so the tests' expectations, the same on every run.
    CMath::gs_.SetSeed(4242);
    // The texture presets are written out of name order so the tests can see the menu sort them
    // (Alpha, Bravo, Charlie).
    WritePresetFiles({{0xFF0000, 0x0000FF}, {0x00FF00, 0xFFFF00}, {0x202020, 0xF0E0D0}},
                     {{11, "Bravo", 3}, {12, "Alpha", 5}, {13, "Charlie", 9}});
    layer.reset(new CDialogLayer(dlgtest::kLayerId, 0, 3, nullptr));
    process.reset(new CTextureProcess());
    ASSERT_TRUE(process->IsValid());
}

void PxDialogTest::TearDown() {
    // The dialog goes first because it was made on the layer and holds a pointer to the process.
    dialog.reset();
    layer.reset();
    process.reset();
    dlgtest::SetModifiers(false, false);
    dlgtest::App()->SetHostResult(0);
}

void PxDialogTest::Open() {
    CDialogInit init;
    init.application = dlgtest::App();
    init.layer = layer.get();
    init.resourceId = CTextureDialog::kDialogId;
    init.spoolEnv = Env();
    dialog.reset(new CTextureDialog(init));
    ASSERT_TRUE(dialog->IsValid());
    ASSERT_TRUE(dialog->IsReady());
    process->LockUndo(0);
    process->SetUndoLimit(30);
    dialog->Preview()->SetProcess(process.get());
    dialog->Preview()->RestartRendering(1);
    // The shared thumbnail image must exist before the thumbnails below restart their rendering.
    ASSERT_TRUE(dialog->MakeThumbnailImage(Env()));
    for (long i = 0; i < CTextureDialog::kThumbnails; ++i) {
        // Every thumbnail starts as a copy of the test's texture.
        Thumb(i)->Process().CopyUserParams(process.get());
        Thumb(i)->RestartRendering(1);
    }
    dialog->SyncMutationLevel();
    dialog->Preview()->RefreshControls(1);
    dialog->Show();
    dialog->ToFront();
    // Raising the window to the top lets screen reads and GetPixel see the dialog rather than
    // whatever covers it.
    SetWindowPos(static_cast<HWND>(dialog->DestWindow()), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    dialog->ForceUpdate();
    // Emptying the log means a test sees only the messages it causes.
    dlgtest::Log().clear();
}

POINT PxDialogTest::ScreenOf(long x, long y) const {
    POINT p = {x, y};
    ClientToScreen(static_cast<HWND>(dialog->DestWindow()), &p);
    return p;
}

POINT PxDialogTest::CentreOf(CDialogItem* item) const {
    const C2iVector c = item->Location().Center();
    return ScreenOf(c.x, c.y);
}

void PxDialogTest::Send(unsigned long message, const char* type, const char* identity, long value, long v2) {
    CUIData ui(static_cast<long>(dlgtest::kLayerId), Code(identity), Code(type), CUITrackInfo(6, value, v2, 0, 0, nullptr));
    CAppl::CReceiverData rd(dlgtest::App(), reinterpret_cast<char*>(&ui));
    dlgtest::App()->SendUserInteraction(static_cast<CPluginAppl::EUserInterfaceMsg>(message), rd);
}

long PxDialogTest::Key(long key, bool control) {
    dlgtest::SetModifiers(false, control);
    CAppl::CReceiverData rd(dlgtest::App());
    // Both fields carry the key, so the handler finds it whichever one it reads.
    rd.keyCode = rd.keyChar = key;
    const long answer = dialog->HandleKeyDown(&rd);
    // Modifiers are released so a Control press never leaks into later input.
    dlgtest::SetModifiers(false, false);
    return answer;
}

void PxDialogTest::Beat(int n) {
    for (int i = 0; i < n; ++i) dialog->RunHeartbeat();
}

bool PxDialogTest::SameTexture(CTextureProcess& a, CTextureProcess& b) {
    // The mutation amount (the dialog's level) and the scaling flag are settings, not the texture.
    CTextureProcess pa, pb;
    // Copies are compared so that zeroing the settings below leaves both callers' processes
    // untouched.
    pa.CopyUserParams(&a);
    pb.CopyUserParams(&b);
    pa.GetUserParams().mutateAmount = pb.GetUserParams().mutateAmount = 0;
    pa.GetUserParams().textureScaling = pb.GetUserParams().textureScaling = 0;
    CMemBlock x(vxtex::kRecordBlockBytes, CMemPool::Data()), y(vxtex::kRecordBlockBytes, CMemPool::Data());
    // A record that fails to serialise, or records of unequal size, count as different textures.
    if (!pa.ExchangeDiskParams(x, 0) || !pb.ExchangeDiskParams(y, 0) || x.Size() != y.Size()) return false;
    return std::memcmp(x.Get(), y.Get(), x.Size()) == 0;
}

std::vector<long> PxDialogTest::Tracked(const char* type, const char* identity) {
    std::vector<long> values;
    for (const dlgtest::Heard& h : dlgtest::Log())
        if (h.message == CPluginAppl::kTracking && h.type == Code(type) && h.identity == Code(identity))
            values.push_back(h.info.value2);
    return values;
}

}  // namespace pxtest
