// Message dispatch of the window objects in real windows: what a dialog's map handlers answer,
// which message a handler sees, and windows whose handlers destroy them.
#include <gtest/gtest.h>

#include <string.h>

#include <ostream>
#include <utility>
#include <vector>

#include "platform/mfc/mfcwnd.h"

namespace {

// Id of the dialog template that the CDialog objects here are built from.
const UINT kProbeDialog = 100;
// Id of the static child in that template.
const int kProbeText = 101;

// Module handle of the running program, where the dialog template is looked up.
HINSTANCE Exe() {
    return GetModuleHandleA(nullptr);
}

// ---- What a dialog's handlers answer

// A dialog whose handlers answer each message with the value the test set for it.
class AnsweringDialog : public CDialog {
public:
    AnsweringDialog() : CDialog(Exe(), kProbeDialog, nullptr) {}
    // Pairs of message and answer, searched in order, so the first entry for a message wins.
    std::vector<std::pair<UINT, LRESULT>> answers;

    // One handler serves every entry, so it uses CurrentMessage to tell which message it is
    // answering; a message with no pair answers 0.
    LRESULT OnAnswer(WPARAM, LPARAM) {
        for (const auto& a : answers)
            if (a.first == CurrentMessage()) return a.second;
        return 0;
    }
    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageMap messageMap;
};

// Dialog procedures return the result of these messages directly instead of through
// DWLP_MSGRESULT; WM_APP + 5 stands for every other message.
const MessageMapEntry kAnsweringEntries[] = {
    {WM_CTLCOLORMSGBOX, MFC_HANDLER(AnsweringDialog, OnAnswer)},
    {WM_CTLCOLOREDIT, MFC_HANDLER(AnsweringDialog, OnAnswer)},
    {WM_CTLCOLORLISTBOX, MFC_HANDLER(AnsweringDialog, OnAnswer)},
    {WM_CTLCOLORBTN, MFC_HANDLER(AnsweringDialog, OnAnswer)},
    {WM_CTLCOLORDLG, MFC_HANDLER(AnsweringDialog, OnAnswer)},
    {WM_CTLCOLORSCROLLBAR, MFC_HANDLER(AnsweringDialog, OnAnswer)},
    {WM_CTLCOLORSTATIC, MFC_HANDLER(AnsweringDialog, OnAnswer)},
    {WM_COMPAREITEM, MFC_HANDLER(AnsweringDialog, OnAnswer)},
    {WM_VKEYTOITEM, MFC_HANDLER(AnsweringDialog, OnAnswer)},
    {WM_CHARTOITEM, MFC_HANDLER(AnsweringDialog, OnAnswer)},
    {WM_QUERYDRAGICON, MFC_HANDLER(AnsweringDialog, OnAnswer)},
    {WM_APP + 5, MFC_HANDLER(AnsweringDialog, OnAnswer)},
    {0, nullptr},
};
// Chaining to CDialog::messageMap leaves all other messages to the dialog base.
const MessageMap AnsweringDialog::messageMap = {&CDialog::messageMap, kAnsweringEntries};

// Sends each message and expects the sender to get exactly the value its handler returned, whether
// that is a brush, a negative number or an icon.
TEST(MfcDialog, HandlersOfMessagesThatAnswerDirectlyReachTheSender) {
    HBRUSH brush = CreateSolidBrush(RGB(12, 200, 99));
    HICON icon = LoadIconA(nullptr, MAKEINTRESOURCEA(32512));  // IDI_APPLICATION
    AnsweringDialog dlg;
    const struct {
        UINT message;
        LRESULT answer;
    } cases[] = {
        {WM_CTLCOLORMSGBOX, reinterpret_cast<LRESULT>(brush)},
        {WM_CTLCOLOREDIT, reinterpret_cast<LRESULT>(brush)},
        {WM_CTLCOLORLISTBOX, reinterpret_cast<LRESULT>(brush)},
        {WM_CTLCOLORBTN, reinterpret_cast<LRESULT>(brush)},
        {WM_CTLCOLORDLG, reinterpret_cast<LRESULT>(brush)},
        {WM_CTLCOLORSCROLLBAR, reinterpret_cast<LRESULT>(brush)},
        {WM_CTLCOLORSTATIC, reinterpret_cast<LRESULT>(brush)},
        {WM_COMPAREITEM, -1},
        {WM_VKEYTOITEM, -2},
        {WM_CHARTOITEM, 3},
        {WM_QUERYDRAGICON, reinterpret_cast<LRESULT>(icon)},
        {WM_APP + 5, 1234},  // any other message answers through DWLP_MSGRESULT
    };
    // The answers are in place before Create, so any of these messages sent while the dialog is
    // being built already meets them.
    for (const auto& k : cases) dlg.answers.push_back({k.message, k.answer});
    ASSERT_TRUE(dlg.Create());
    HWND hwnd = dlg.m_hWnd;
    ASSERT_TRUE(hwnd);
    // Any valid context serves as the wParam of the colour messages; it is released once they are
    // sent.
    HDC screen = GetDC(nullptr);
    for (const auto& k : cases) {
        // Each message with the parameters it carries (a device context and a child for the
        // colour messages).
        WPARAM w = 0;
        LPARAM l = 0;
        // The seven colour messages have consecutive numbers, from WM_CTLCOLORMSGBOX to
        // WM_CTLCOLORSTATIC, so one range test covers them all.
        if (k.message >= WM_CTLCOLORMSGBOX && k.message <= WM_CTLCOLORSTATIC) {
            w = reinterpret_cast<WPARAM>(screen);
            l = reinterpret_cast<LPARAM>(GetDlgItem(hwnd, kProbeText));
        } else if (k.message == WM_VKEYTOITEM || k.message == WM_CHARTOITEM) {
            // Low word is the key, high word the caret position.
            w = MAKEWPARAM('A', 0);
            l = reinterpret_cast<LPARAM>(GetDlgItem(hwnd, kProbeText));
        }
        EXPECT_EQ(SendMessageA(hwnd, k.message, w, l), k.answer) << "message 0x" << std::hex << k.message;
    }
    ReleaseDC(nullptr, screen);

    // The static child paints its background with the brush its dialog hands it.
    RECT rc;
    HWND text = GetDlgItem(hwnd, kProbeText);
    GetClientRect(text, &rc);
    // The static paints into a 32-bit bitmap first filled black, so a pixel left black would mean
    // the dialog's brush was not used.
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateBitmap(rc.right, rc.bottom, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(mem, bmp);
    FillRect(mem, &rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // PRF_ERASEBKGND makes the static erase its background, which it does with the brush from
    // WM_CTLCOLORSTATIC.
    SendMessageA(text, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(mem), PRF_CLIENT | PRF_ERASEBKGND);
    // The bottom-right pixel lies inside the client area, away from any text.
    EXPECT_EQ(GetPixel(mem, rc.right - 1, rc.bottom - 1), RGB(12, 200, 99));
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);

    DestroyWindow(hwnd);
    // Destroying the window also clears the object's handle.
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    // The brush is freed only after the window that could still paint with it is gone.
    DeleteObject(brush);
}

// ---- Which message a handler sees

struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    // Equality lets EXPECT_EQ compare whole logs.
    bool operator==(const Seen& o) const { return message == o.message && wParam == o.wParam && lParam == o.lParam; }
};
// gtest uses this overload to print a Seen on a mismatch, with the message in hex.
void PrintTo(const Seen& s, std::ostream* os) {
    *os << "{0x" << std::hex << s.message << std::dec << ", " << s.wParam << ", " << s.lParam << "}";
}

// Records the current message on entry, sends itself a nested one and records again.
template <class Base>
void RecordAround(Base* self, std::vector<Seen>* log) {
    // Records the message being handled on entry.
    log->push_back({self->CurrentMessage(), self->CurrentWParam(), self->CurrentLParam()});
    if (self->CurrentMessage() == WM_APP) {
        // A message sent to a window of the same thread calls its procedure directly, so the
        // handler runs again inside this call, with WM_APP + 1, 7 and 8 as current.
        SendMessageA(self->m_hWnd, WM_APP + 1, 7, 8);
        // Recorded after the nested call returns, so it must show the outer WM_APP, 1 and 2 again.
        log->push_back({self->CurrentMessage(), self->CurrentWParam(), self->CurrentLParam()});
    }
}

class SeeingDialog : public CDialog {
public:
    SeeingDialog() : CDialog(Exe(), kProbeDialog, nullptr) {}
    std::vector<Seen> log;
    LRESULT OnApp(WPARAM, LPARAM) {
        RecordAround(this, &log);
        return 0;
    }
    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageMap messageMap;
};
const MessageMapEntry kSeeingDialogEntries[] = {
    {WM_APP, MFC_HANDLER(SeeingDialog, OnApp)},
    {WM_APP + 1, MFC_HANDLER(SeeingDialog, OnApp)},
    {0, nullptr},
};
const MessageMap SeeingDialog::messageMap = {&CDialog::messageMap, kSeeingDialogEntries};

class SeeingWnd : public CWnd {
public:
    std::vector<Seen> log;
    LRESULT OnApp(WPARAM, LPARAM) {
        RecordAround(this, &log);
        return 0;
    }
    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageMap messageMap;
};
const MessageMapEntry kSeeingWndEntries[] = {
    {WM_APP, MFC_HANDLER(SeeingWnd, OnApp)},
    {WM_APP + 1, MFC_HANDLER(SeeingWnd, OnApp)},
    {0, nullptr},
};
const MessageMap SeeingWnd::messageMap = {&CWnd::messageMap, kSeeingWndEntries};

TEST(MfcDialog, HandlersSeeTheMessageTheyHandleAndTheOuterOneAfterANestedOne) {
    // Outer message, nested message, then the outer one again once the nested call has returned.
    const std::vector<Seen> expected = {{WM_APP, 1, 2}, {WM_APP + 1, 7, 8}, {WM_APP, 1, 2}};

    SeeingDialog dlg;
    ASSERT_TRUE(dlg.Create());
    SendMessageA(dlg.m_hWnd, WM_APP, 1, 2);
    EXPECT_EQ(dlg.log, expected) << "in a dialog";
    DestroyWindow(dlg.m_hWnd);

    SeeingWnd wnd;
    // A plain static window, subclassed so that its messages reach the object through the replaced
    // window procedure.
    HWND plain = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(wnd.SubclassWindow(plain));
    SendMessageA(plain, WM_APP, 1, 2);
    EXPECT_EQ(wnd.log, expected) << "in a subclassed window";
    DestroyWindow(plain);
}

// ---- Handlers that destroy their own window

// Objects of these classes are not given back to the heap when deleted: their storage is
// filled with a pattern and kept, so that a write into a deleted object shows.
std::vector<std::pair<unsigned char*, size_t>>& Graveyard() {
    // A function-local static, so the vector exists before the first object is deleted.
    static std::vector<std::pair<unsigned char*, size_t>> blocks;
    return blocks;
}
// Fill byte for deleted storage; any byte that differs from it later was written after deletion.
const unsigned char kBuried = 0xA5;

struct KeptAfterDelete {
    // Class-level new and delete make every object derived from this use the kept-storage scheme.
    static void* operator new(size_t n);
    static void operator delete(void* p, size_t n);
};

// Not inlined, so that the compiler pairs the two with each other and not with the global ones.
__attribute__((noinline)) void* KeptAfterDelete::operator new(size_t n) {
    return ::operator new(n);
}

// The sized form gets the object's size, so exactly the object's bytes are filled and recorded;
// the memory stays allocated.
__attribute__((noinline)) void KeptAfterDelete::operator delete(void* p, size_t n) {
    memset(p, kBuried, n);
    Graveyard().push_back({static_cast<unsigned char*>(p), n});
}

// Counts the bytes of the kept objects that were written after their deletion, and frees them.
size_t BuryTheDead() {
    // Counts bytes that differ from kBuried, then frees each block with the global delete that
    // matches the global new above, and empties the list.
    size_t touched = 0;
    for (auto& b : Graveyard()) {
        for (size_t i = 0; i < b.second; ++i) touched += b.first[i] != kBuried;
        ::operator delete(b.first);
    }
    Graveyard().clear();
    return touched;
}

// A window object that deletes itself after its window and destroys the window on WM_APP.
class SelfDestroyingWnd : public CWnd, public KeptAfterDelete {
public:
    // deleted points at a flag owned by the caller, which outlives the object.
    explicit SelfDestroyingWnd(bool* deleted) : deleted_(deleted) {}
    // The flag lets the test see the deletion without reaching into the deleted object.
    ~SelfDestroyingWnd() override { *deleted_ = true; }
    // DestroyWindow runs PostNcDestroy, which deletes this object before the call returns; the
    // handler then returns without touching any member, and the dispatch that called it must not
    // write into the object either.
    LRESULT OnApp(WPARAM, LPARAM) {
        DestroyWindow(m_hWnd);
        return 5;
    }
    // The object deletes itself once its window is gone, so nothing else may delete it.
    void PostNcDestroy() override { delete this; }
    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageMap messageMap;

private:
    bool* deleted_;
};
const MessageMapEntry kSelfDestroyingWndEntries[] = {
    {WM_APP, MFC_HANDLER(SelfDestroyingWnd, OnApp)},
    {0, nullptr},
};
const MessageMap SelfDestroyingWnd::messageMap = {&CWnd::messageMap, kSelfDestroyingWndEntries};

class SelfDestroyingDialog : public CDialog, public KeptAfterDelete {
public:
    // Same self-deleting scheme as SelfDestroyingWnd, built as a dialog from the probe template.
    explicit SelfDestroyingDialog(bool* deleted) : CDialog(Exe(), kProbeDialog, nullptr), deleted_(deleted) {}
    ~SelfDestroyingDialog() override { *deleted_ = true; }
    // As in SelfDestroyingWnd::OnApp, the object is deleted before DestroyWindow returns.
    LRESULT OnApp(WPARAM, LPARAM) {
        DestroyWindow(m_hWnd);
        return 5;
    }
    void PostNcDestroy() override { delete this; }
    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageMap messageMap;

private:
    bool* deleted_;
};
const MessageMapEntry kSelfDestroyingDialogEntries[] = {
    {WM_APP, MFC_HANDLER(SelfDestroyingDialog, OnApp)},
    {0, nullptr},
};
const MessageMap SelfDestroyingDialog::messageMap = {&CDialog::messageMap, kSelfDestroyingDialogEntries};

// For each kind of window, a handler destroys its own window while its object deletes itself, and
// no byte of the deleted object may change afterwards.
TEST(MfcWnd, AHandlerMayDestroyItsSelfDeletingWindow) {
    const struct {
        const char* what;
        HWND (*make)(bool* deleted);
    } cases[] = {
        {"subclassed window",
         [](bool* deleted) -> HWND {
             HWND wnd = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
             if (!wnd) return nullptr;
             (new SelfDestroyingWnd(deleted))->SubclassWindow(wnd);
             return wnd;
         }},
        {"modeless dialog",
         [](bool* deleted) -> HWND {
             auto* obj = new SelfDestroyingDialog(deleted);
             if (!obj->Create()) {
                 obj->PostNcDestroy();  // deletes it
                 return nullptr;
             }
             return obj->m_hWnd;
         }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // Frees what earlier cases left, so the counts below cover only this case.
        BuryTheDead();
        bool deleted = false;
        HWND wnd = k.make(&deleted);
        ASSERT_TRUE(wnd);
        // The handler destroys the window and deletes the object before SendMessageA returns.
        SendMessageA(wnd, WM_APP, 0, 0);
        EXPECT_FALSE(IsWindow(wnd));
        EXPECT_TRUE(deleted);
        // Exactly one object, the window object, went through the kept delete.
        EXPECT_EQ(Graveyard().size(), 1u);
        // Every kept byte still holds kBuried, so nothing wrote into the object after its
        // deletion.
        EXPECT_EQ(BuryTheDead(), 0u) << "bytes written into the deleted object";
    }
}

}  // namespace
