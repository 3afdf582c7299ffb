/*
 * Provides the shared test ground. A global environment loads the picture module and registers its
 * resources for the whole run; at the end it frees the lazily made spool environment and
 * unregisters. ItemTest::SetUp builds a layer and dialog 700, brings it to the front, and makes
 * the three pictures at the client size: a see-through grey background and an opaque black screen.
 * Press plays a script while the item handles a press at its centre. Tracked and Sent then read
 * the tracking messages out of the log.
 */
#include "mx_item_fixture.h"

#include "foundation/CSpoolEnv.h"
#include "foundation/CWindowsEnv.h"

#include <cstring>

namespace mxtest {
namespace {

HMODULE gArt = nullptr;
CSpoolEnv* gEnv = nullptr;

class ArtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        gArt = LoadLibraryA("mxdlg.dll");
        // A failed ASSERT ends SetUp at once, so the resource reference is not added when loading
        // fails.
        ASSERT_NE(nullptr, gArt);
        ASSERT_EQ(1, CWindowsEnv::AddResReference(reinterpret_cast<std::intptr_t>(gArt)));
    }
    void TearDown() override {
        // The spool environment is destroyed before the module's resources are unregistered and
        // the library is freed.
        delete gEnv;
        gEnv = nullptr;
        CWindowsEnv::RemoveResReference(reinterpret_cast<std::intptr_t>(gArt));
        FreeLibrary(gArt);
    }
};
::testing::Environment* const gArtEnvironment = ::testing::AddGlobalTestEnvironment(new ArtEnvironment);

}  // namespace

// Made once the application's pools exist (the environments of the test files come up in no
// fixed order).
CSpoolEnv* Env() {
    // Made on the first call and kept until the global environment tears down.
    if (!gEnv) gEnv = new CSpoolEnv();
    return gEnv;
}

CDialogItem::SItemProperty Prop(const char* type, const char* identity, unsigned long flags,
                                std::initializer_list<long> values) {
    CDialogItem::SItemProperty p;
    // Zeroing first leaves every value that is not listed at 0. The listed values fill value[0],
    // value[1] and so on in order; for example {3100, 0, 7} sets value[2] to 7.
    std::memset(&p, 0, sizeof p);
    p.type = dlgtest::Code(type);
    p.identity = dlgtest::Code(identity);
    p.flags = flags;
    long k = 0;
    for (long v : values) p.value[k++] = v;
    return p;
}

CDialogInit CMxTestDialog::Init(CDialogLayer* layer) {
    CDialogInit init;
    init.application = dlgtest::App();
    init.layer = layer;
    init.resourceId = 700;
    init.spoolEnv = Env();
    return init;
}

CMxTestDialog::CMxTestDialog(CDialogLayer* layer) : CDialog(Init(layer)) {
    // PrepareDialog runs only when the base construction succeeded.
    if (dialogValid) dialogValid = PrepareDialog();
}

CDialogItem* CMxTestDialog::AddDItem(const CDialogItemInit& init, CDialogItem::SItemProperty* p) {
    return new (pool) CDialogItem(init, p);
}

void CMxTestDialog::ShowAndPaint() {
    Show();
    // Raises the window to the top without moving or resizing it, so the screen pixels at the
    // dialog's place are the dialog's own.
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    Repaint(nullptr);
    // Flushes pending drawing so that tests reading the screen see the painted dialog.
    GdiFlush();
}

POINT CMxTestDialog::Screen(long x, long y) const {
    POINT p = {x, y};
    ClientToScreen(window, &p);
    return p;
}

void ItemTest::SetUp() {
    dlgtest::App()->SetTarget(dlgtest::kLayerId);
    dlgtest::Advance(10000);
    layer.reset(new CDialogLayer(dlgtest::kLayerId, 0, 3, nullptr));
    dialog.reset(new CMxTestDialog(layer.get()));
    ASSERT_TRUE(dialog->IsValid());
    dialog->ShowAndPaint();
    dialog->ToFront();
    RECT r;
    GetClientRect(dialog->Window(), &r);
    for (auto* im : {&background, &screen, &composite}) {
        im->reset(new CPreviewImage(Env(), static_cast<unsigned long>(r.right), static_cast<unsigned long>(r.bottom),
                                    0, 0, 0));
        ASSERT_TRUE((*im)->IsValid());
    }
    CImVector grey(0x40, 0x80, 0x80, 0x80);  // see-through where nothing is painted
    background->SetIVs(&grey);
    CImVector black(0xFF, 0, 0, 0);
    screen->SetIVs(&black);
    // Messages from the setup are cleared so that they do not count in the tests.
    dlgtest::Log().clear();
}

void ItemTest::TearDown() {
    // Items go first, while the dialog they were made with still exists; then the dialog, then its
    // layer.
    items.clear();
    dialog.reset();
    layer.reset();
}

void ItemTest::Prepare(CPaintedItem* item) {
    item->SetImages(background.get(), screen.get(), composite.get());
    item->SetStatusStrings(status, nullptr, nullptr);
    item->MakeVisible(1);
    item->SaveBackground();  // what the dialog does once its pictures are ready
}

long ItemTest::Press(CDialogItem* item, const std::vector<Act>& acts) {
    dlgtest::Log().clear();
    const C2iVector c = item->Location().Center();
    // Stays -1 if the handler never ran.
    long answer = -1;
    Play(ScreenOf(c), acts, [&] { answer = item->HandleMouseDown(nullptr, c); });
    return answer;
}

std::vector<CUITrackInfo> ItemTest::Tracked() {
    std::vector<CUITrackInfo> v;
    for (const dlgtest::Heard& h : dlgtest::Log())
        if (h.message == CPluginAppl::kTracking) {
            EXPECT_EQ(6, h.info.value1);
            v.push_back(h.info);
        }
    return v;
}

std::vector<long> ItemTest::Sent() {
    std::vector<long> v;
    for (const CUITrackInfo& t : Tracked()) v.push_back(t.value2);
    return v;
}

unsigned long ItemTest::BackgroundAt(long x, long y) {
    // Reads the pixel as one packed word, with alpha in the top byte, as the tests compare it.
    CImage::CImNavigator n(background.get(), 0);
    return n.AtAbs(static_cast<unsigned long>(x), static_cast<unsigned long>(y))->Get();
}

}  // namespace mxtest
