/*
 * Supports the instrument tests by diverting message boxes into a process-wide list and giving
 * each test NoticeWindow objects that record WM_COMMNOTIFY notices. While a NoticeWindow holds an
 * instrument, it also turns those notices into readings through InstrumentOnNotify. PumpUntil runs
 * the thread's message loop so that notices posted from the driver's thread arrive. SetUp hooks
 * the message box and points the doubles at the fixture's log through environment variables.
 * TearDown stops the library, frees the fixture's own driver reference, and then checks that
 * neither library is still loaded.
 */
#include "colortron_fixture.h"

#include "controls/msgbox.h"
#include "instrument_colortron.h"

std::vector<RecordedBox>& RecordedBoxes() {
    // A function-local static, so the list lasts across tests; SetUp clears it.
    static std::vector<RecordedBox> boxes;
    return boxes;
}

int WINAPI RecordBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    // A null text or caption is stored as an empty string, and IDOK is returned so the caller goes
    // on as if OK were pressed.
    RecordedBoxes().push_back({owner, text ? text : "", caption ? caption : "", type});
    return IDOK;
}

namespace {

LRESULT CALLBACK NoticeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // This is null until the constructor's SetWindowLongPtrA runs, so messages sent during
    // CreateWindowExA fall through to DefWindowProcA.
    auto* self = reinterpret_cast<NoticeWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (message == WM_COMMNOTIFY && self) {
        self->notices.push_back({wParam, lParam});
        if (self->instrument) {
            // Zeroed so that a notice giving no reading leaves nothing stale; only a nonzero
            // reading flag adds it to readings.
            NoticeWindow::Reading r = {{0, 0, 0}};
            int reading = 0;
            InstrumentOnNotify(window, wParam, lParam, r.values, &reading, self->instrument);
            if (reading) self->readings.push_back(r);
        }
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

NoticeWindow::NoticeWindow(bool topLevel) {
    static ATOM atom = [] {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = NoticeProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "ColortronTestWindow";
        return RegisterClassA(&wc);
    }();
    (void)atom;
    // A top-level window gets a 200 by 100 size but no WS_VISIBLE; otherwise the HWND_MESSAGE
    // parent makes it message-only.
    window = CreateWindowExA(0, "ColortronTestWindow", "", topLevel ? WS_OVERLAPPEDWINDOW : 0, 0, 0,
                             topLevel ? 200 : 0, topLevel ? 100 : 0, topLevel ? nullptr : HWND_MESSAGE, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    SetWindowLongPtrA(window, GWLP_USERDATA, LONG_PTR(this));
}

NoticeWindow::~NoticeWindow() {
    // Closed before DestroyWindow so that InstrumentClose still gets a live window.
    Close();
    DestroyWindow(window);
}

int NoticeWindow::Open(int32_t port, int32_t listenOnly) {
    // Any earlier instrument is closed first, so reopening a window never leaves one behind.
    Close();
    return InstrumentOpen(window, kInstrumentColortron, port, &instrument, listenOnly);
}

void NoticeWindow::Close() {
    if (instrument) InstrumentClose(window, instrument);
    instrument = nullptr;
}

bool PumpUntil(const std::function<bool()>& done, DWORD ms) {
    const DWORD began = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        if (done()) return true;
        // Unsigned subtraction stays correct across GetTickCount wrap-around. Because done is
        // checked before the limit, a condition met on the last pass still counts.
        if (GetTickCount() - began > ms) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

void ColortronTest::SetUp() {
    CmsTest::SetUp();
    ControlsSetMessageBox(RecordBox);
    RecordedBoxes().clear();
    // The doubles log into log_. The refuse and port variables are deleted so that settings from
    // an earlier test don't carry over.
    SetEnvironmentVariableA(COLORTRON_DOUBLE_LOG_VAR, log_.c_str());
    SetEnvironmentVariableA(COLORTRON_DOUBLE_REFUSE_VAR, nullptr);
    SetEnvironmentVariableA(COLORTRON_DOUBLE_PORTS_VAR, nullptr);
    context_ = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
}

void ColortronTest::TearDown() {
    // Stop runs before ReleaseDriver. The fixture's reference must go before the Loaded checks,
    // because the LoadLibraryA in TestEntry keeps the driver loaded by itself.
    ColortronStop();
    ColortronSetPoster(nullptr);
    ReleaseDriver();
    DestroyWindow(context_);
    SetEnvironmentVariableA(COLORTRON_DOUBLE_LOG_VAR, nullptr);
    SetEnvironmentVariableA(COLORTRON_DOUBLE_REFUSE_VAR, nullptr);
    SetEnvironmentVariableA(COLORTRON_DOUBLE_PORTS_VAR, nullptr);
    EXPECT_FALSE(Loaded(DriverPath())) << "the driver stayed loaded";
    EXPECT_FALSE(Loaded(ColourPath())) << "the colour library stayed loaded";
    CmsTest::TearDown();
}

void ColortronTest::InstallDoubles(const char* driver, bool colour) {
    const std::string from = ExeFolder() + driver + "\\cddriver.dll";
    ASSERT_TRUE(CopyFileA(from.c_str(), DriverPath().c_str(), FALSE)) << from;
    if (colour) {
        const std::string ct = ExeFolder() + "ctcolor_double\\ctcolor.dll";
        ASSERT_TRUE(CopyFileA(ct.c_str(), ColourPath().c_str(), FALSE)) << ct;
    }
}

FARPROC ColortronTest::TestEntry(const char* name) {
    if (!driver_) driver_ = LoadLibraryA(DriverPath().c_str());
    FARPROC p = driver_ ? GetProcAddress(driver_, name) : nullptr;
    // A missing entry is recorded as a failure and null is returned, which the wrappers below turn
    // into 0, -1 or -2.
    EXPECT_NE(p, nullptr) << name;
    return p;
}

template <typename Fn>
Fn As(FARPROC p) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(p));
}

int32_t ColortronTest::Notify(int32_t port, int32_t word, int32_t value) {
    auto fn = As<CdTestNotifyFn>(TestEntry("CdTestNotify"));
    return fn ? fn(port, word, value) : 0;
}

int32_t ColortronTest::DeviceState(int32_t port) {
    auto fn = As<CdTestStateFn>(TestEntry("CdTestState"));
    return fn ? fn(port) : -1;
}

int32_t ColortronTest::DeviceSlot(int32_t port) {
    auto fn = As<CdTestSlotFn>(TestEntry("CdTestSlot"));
    return fn ? fn(port) : -2;
}

void ColortronTest::SetReading(float l, float a, float b) {
    if (auto fn = As<CdTestSetReadingFn>(TestEntry("CdTestSetReading"))) fn(l, a, b);
}

void ColortronTest::SetReferences(int32_t result, int32_t first, int32_t second) {
    if (auto fn = As<CdTestSetReferencesFn>(TestEntry("CdTestSetReferences"))) fn(result, first, second);
}

void ColortronTest::ReleaseDriver() {
    if (driver_) FreeLibrary(driver_);
    driver_ = nullptr;
}

void ColortronTest::RefuseCalls(const char* entries) {
    SetEnvironmentVariableA(COLORTRON_DOUBLE_REFUSE_VAR, entries);
}

void ColortronTest::SetPorts(const char* names) {
    SetEnvironmentVariableA(COLORTRON_DOUBLE_PORTS_VAR, names);
}

std::vector<std::string> ColortronTest::Entries() const {
    std::vector<std::string> entries;
    for (const LogLine& line : Log())
        if (line.entry.compare(0, 6, "CdTest") != 0 && line.entry != "notify") entries.push_back(line.entry);
    return entries;
}
