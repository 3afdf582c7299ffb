// Pre-translation of queued messages through the objects of a window and its parents, in a
// test's own loop and in a dialog box's loop; the button class; the associative table.
#include <gtest/gtest.h>

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "platform/mfc/mfcclass.h"
#include "platform/mfc/mfccoll.h"
#include "platform/mfc/mfcmsg.h"
#include "platform/mfc/mfcwnd.h"

namespace {

// Resource id of the dialog template that LoopDialog loads from the test executable; kProbeText is
// the id of the text item in that template that EscapeTaker subclasses.
const UINT kProbeDialog = 100;
const int kProbeText = 101;

// A null module name gives the running executable's own instance, so the dialog template is looked
// up among the test program's resources.
HINSTANCE Exe() {
    return GetModuleHandleA(nullptr);
}

// ---- Walking a window and its parents

std::vector<std::string>& Offered() {
    // A function-local static, so every Translator appends to the same log; each case clears it
    // before posting or walking.
    static std::vector<std::string> log;
    return log;
}

// Records each message offered to it; takes those of `takes`.
class Translator : public CWnd {
public:
    Translator(const char* name, UINT takes) : name_(name), takes_(takes) {}
    // The name is logged before the decision, so the log lists every object asked, including the
    // one that takes the message; a TRUE answer for `takes_` is what ends the walk in the cases
    // below.
    BOOL PreTranslateMessage(MSG* msg) override {
        Offered().push_back(name_);
        return msg->message == takes_;
    }

private:
    const char* name_;
    UINT takes_;
};

// The parent argument of a popup makes an owner, not a parent: `top` is owned by `owner`, `child`
// is a child of `top`, and `plain` is a child of `child`. Walking parents from `plain` therefore
// reaches `child` and then `top`, and never `owner`.
struct Tree {
    Translator owner{"owner", WM_APP + 1};
    Translator top{"top", WM_APP + 2};
    Translator child{"child", WM_APP + 3};
    HWND plain = nullptr;  // a child of `child` without an object
    Tree() {
        // The class must be registered before any CreateEx below names MFC_STANDARD_CLASS.
        MfcRegisterStandardClass();
        owner.CreateEx(0, MFC_STANDARD_CLASS, "", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr);
        top.CreateEx(0, MFC_STANDARD_CLASS, "", WS_POPUP, 0, 0, 50, 50, owner.m_hWnd, nullptr);
        child.CreateEx(0, MFC_STANDARD_CLASS, "", WS_CHILD, 0, 0, 40, 40, top.m_hWnd, nullptr);
        plain = CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 10, 10, child.m_hWnd, nullptr, nullptr, nullptr);
    }
    // Destroying `top` also destroys its children `child` and `plain`; `owner` is a separate
    // top-level window and is destroyed after it.
    ~Tree() {
        DestroyWindow(top.m_hWnd);
        DestroyWindow(owner.m_hWnd);
    }
};

TEST(MfcPreTranslate, MessagesAreOfferedFromTheirWindowOutToTheTopLevelWindow) {
    Tree tree;
    ASSERT_TRUE(tree.plain);
    // `plain` has no object, so the walk starts at `child`. WM_KEYDOWN is taken by nobody and
    // stops at the top-level `top`; WM_APP + 1 would be taken by `owner`, but the walk never
    // reaches it. A null window offers the message to no object at all.
    const struct {
        const char* what;
        HWND target;
        UINT message;
        BOOL taken;
        std::vector<std::string> offered;
    } cases[] = {
        {"nobody takes it: every object up to the top, not the owner", tree.plain, WM_KEYDOWN, FALSE, {"child", "top"}},
        {"the innermost object takes it", tree.plain, WM_APP + 3, TRUE, {"child"}},
        {"an outer object takes it", tree.plain, WM_APP + 2, TRUE, {"child", "top"}},
        {"the owner is not a parent", tree.plain, WM_APP + 1, FALSE, {"child", "top"}},
        {"from the top-level window itself", tree.top.m_hWnd, WM_APP + 2, TRUE, {"top"}},
        {"a message without a window", nullptr, WM_APP + 2, FALSE, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Offered().clear();
        MSG msg = {};
        msg.hwnd = c.target;
        msg.message = c.message;
        // The result tells whether some object took the message; the log shows how far the walk
        // went before that.
        EXPECT_EQ(MfcWalkPreTranslateTree(&msg), c.taken);
        EXPECT_EQ(Offered(), c.offered);
    }
    // A null MSG pointer is answered with FALSE.
    EXPECT_FALSE(MfcWalkPreTranslateTree(nullptr));
}

// ---- The hook in any loop

void Drain() {
    // Dispatches whatever is left in the thread's queue after the windows were created, so each
    // case sees only the message it posted itself.
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

// While the hook is held, removing a message with PeekMessage first offers it to the window's
// objects; if one takes it, the caller gets WM_NULL in its place. Holding the hook twice still
// offers the message once, because the holds are only counted.
TEST(MfcPreTranslate, WhileTheHookIsHeldALoopSeesTakenMessagesAsNothing) {
    Tree tree;
    Drain();
    // The hold count must start at zero, or the first case would run with the hook already held.
    ASSERT_EQ(MfcPreTranslateHookHolds(), 0);
    const struct {
        const char* what;
        int holds;
        UINT loopSees;
        size_t offered;
    } cases[] = {
        {"no hook", 0, WM_APP + 3, 0},
        {"held once", 1, WM_NULL, 1},
        {"held twice", 2, WM_NULL, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each hold must succeed for the count checked on the next line to match.
        for (int i = 0; i < c.holds; ++i) ASSERT_TRUE(MfcHoldPreTranslateHook());
        EXPECT_EQ(MfcPreTranslateHookHolds(), c.holds);
        Offered().clear();
        // Posted to `plain`, so `child` is asked first and takes WM_APP + 3, which makes a single
        // offer when the hook is held.
        PostMessageA(tree.plain, WM_APP + 3, 5, 6);
        MSG msg = {};
        // A look that leaves the message queued offers it to nobody; the removal does.
        ASSERT_TRUE(PeekMessageA(&msg, tree.plain, WM_APP + 3, WM_APP + 3, PM_NOREMOVE));
        EXPECT_TRUE(Offered().empty());
        ASSERT_TRUE(PeekMessageA(&msg, tree.plain, WM_APP + 3, WM_APP + 3, PM_REMOVE));
        // With no hook the loop sees the posted message itself; with the hook held, the taken
        // message comes back as WM_NULL.
        EXPECT_EQ(msg.message, c.loopSees);
        EXPECT_EQ(Offered().size(), c.offered);
        // Releasing exactly as many times as held brings the count back to zero before the next
        // case.
        for (int i = 0; i < c.holds; ++i) MfcReleasePreTranslateHook();
        EXPECT_EQ(MfcPreTranslateHookHolds(), 0);
    }
    MfcReleasePreTranslateHook();  // one release too many changes nothing
    EXPECT_EQ(MfcPreTranslateHookHolds(), 0);
}

// A dialog box whose text item carries an object that takes Escape; the dialog ends with 7 on
// WM_APP.
class EscapeTaker : public CWnd {
public:
    // Takes only Escape key-downs and counts them; every other message is answered FALSE, so it
    // goes on to the next object.
    int taken = 0;
    BOOL PreTranslateMessage(MSG* msg) override {
        if (msg->message != WM_KEYDOWN || msg->wParam != VK_ESCAPE) return FALSE;
        ++taken;
        return TRUE;
    }
};

// When `hold_` is set, the hook is held from OnInitDialog until the dialog ends, and released on
// whichever of the two ending paths runs (OnApp or OnCancel). This brings the count back to zero
// either way.
class LoopDialog : public CDialog {
public:
    explicit LoopDialog(bool hold) : CDialog(Exe(), kProbeDialog, nullptr), hold_(hold) {}
    EscapeTaker taker;
    BOOL OnInitDialog() override {
        // Subclassing must come before the Escape is posted, so that the key-down reaches `taker`
        // once the hook offers it.
        taker.SubclassDlgItem(kProbeText, m_hWnd);
        if (hold_) MfcHoldPreTranslateHook();
        // Escape first, then the end: without the hook the dialog manager cancels on Escape.
        PostMessageA(GetDlgItem(m_hWnd, kProbeText), WM_KEYDOWN, VK_ESCAPE, 1);
        // Queued after the Escape, so OnApp ends the dialog with 7 only if the Escape did not
        // cancel it first.
        PostMessageA(m_hWnd, WM_APP, 0, 0);
        return TRUE;
    }
    LRESULT OnApp(WPARAM, LPARAM) {
        // Released before EndDialog, while the dialog's loop is still running.
        if (hold_) MfcReleasePreTranslateHook();
        EndDialog(7);
        return 0;
    }
    // The path taken when the Escape reaches the dialog manager, which ends the dialog with
    // IDCANCEL.
    void OnCancel() override {
        if (hold_) MfcReleasePreTranslateHook();
        CDialog::OnCancel();
    }
    // Returning this class's map lets WM_APP reach OnApp; other messages go on to CDialog's map
    // through the map's base pointer.
    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageMap messageMap;

private:
    bool hold_;
};

// The {0, nullptr} entry marks the end of the table.
const MessageMapEntry kLoopEntries[] = {{WM_APP, MFC_HANDLER(LoopDialog, OnApp)}, {0, nullptr}};
const MessageMap LoopDialog::messageMap = {&CDialog::messageMap, kLoopEntries};

// Without the hook, the Escape cancels the dialog and `taker` is never asked. With the hook held,
// `taker` takes the Escape once, and the later WM_APP ends the dialog with 7.
TEST(MfcPreTranslate, ADialogBoxLoopIsServedToo) {
    const struct {
        bool hold;
        INT_PTR result;
        int taken;
    } cases[] = {
        {false, IDCANCEL, 0},
        {true, 7, 1},
    };
    for (const auto& c : cases) {
        LoopDialog dlg(c.hold);
        EXPECT_EQ(dlg.DoModal(), c.result) << c.hold;
        EXPECT_EQ(dlg.taker.taken, c.taken) << c.hold;
        // Whichever path ended the dialog, the hold taken in OnInitDialog has been given back.
        EXPECT_EQ(MfcPreTranslateHookHolds(), 0);
    }
}

// ---- Buttons

class ButtonParent : public CWnd {
public:
    // Keeps the wParam of every WM_COMMAND that reaches the window, in order of arrival.
    std::vector<WPARAM> commands;
    LRESULT OnCommand(WPARAM wParam, LPARAM) {
        commands.push_back(wParam);
        return 0;
    }
    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageMap messageMap;
};
const MessageMapEntry kButtonParentEntries[] = {{WM_COMMAND, MFC_HANDLER(ButtonParent, OnCommand)}, {0, nullptr}};
const MessageMap ButtonParent::messageMap = {&CWnd::messageMap, kButtonParentEntries};

TEST(MfcButton, AButtonIsMadeWithItsCaptionAndIdAndReportsClicks) {
    ASSERT_TRUE(MfcRegisterStandardClass());
    ButtonParent parent;
    ASSERT_TRUE(parent.CreateEx(0, MFC_STANDARD_CLASS, "", WS_POPUP | WS_VISIBLE, 0, 0, 120, 60, nullptr, nullptr));
    CButton button;
    // Left, top, right, bottom: the width is 85 − 5 = 80 and the height is 30 − 5 = 25, which are
    // checked below.
    RECT r = {5, 5, 85, 30};
    ASSERT_TRUE(button.Create("Press", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, r, &parent, 177));
    char cls[16] = {}, text[16] = {};
    GetClassNameA(button.m_hWnd, cls, sizeof cls);
    GetWindowTextA(button.m_hWnd, text, sizeof text);
    // CharUpperA upper-cases the buffer in place and returns it, so the class name is compared
    // without regard to case.
    EXPECT_STREQ(CharUpperA(cls), "BUTTON");
    EXPECT_STREQ(text, "Press");
    EXPECT_EQ(button.GetDlgCtrlID(), 177);
    RECT w;
    GetWindowRect(button.m_hWnd, &w);
    EXPECT_EQ(w.right - w.left, 80);
    EXPECT_EQ(w.bottom - w.top, 25);
    // A click makes the button send WM_COMMAND to its parent, with the control id in the low word
    // and BN_CLICKED in the high word.
    SendMessageA(button.m_hWnd, BM_CLICK, 0, 0);
    EXPECT_EQ(parent.commands, (std::vector<WPARAM>{MAKEWPARAM(177, BN_CLICKED)}));
    // Destroying the parent destroys the button too, and the button's object loses its handle
    // along with the window.
    DestroyWindow(parent.m_hWnd);
    EXPECT_EQ(button.m_hWnd, nullptr) << "detached with its window";
}

// ---- The associative table

void* Key(uintptr_t k) {
    // Turns an integer into a pointer-sized key or value, so that exact numbers can be stored and
    // compared.
    return reinterpret_cast<void*>(k);
}

// Copies the table through its own iteration into a std::map. A key returned twice fails the
// emplace check, and comparing with the expected map catches any entry that is missing or has the
// wrong value.
std::map<uintptr_t, uintptr_t> Walk(const CMapPtrToPtr& map) {
    std::map<uintptr_t, uintptr_t> out;
    MFC_POSITION pos = map.GetStartPosition();
    while (pos) {
        void *k = nullptr, *v = nullptr;
        map.GetNextAssoc(pos, k, v);
        EXPECT_TRUE(out.emplace(reinterpret_cast<uintptr_t>(k), reinterpret_cast<uintptr_t>(v)).second)
            << "each entry once";
    }
    return out;
}

TEST(MfcMap, KeysMapToTheirLastValueInEveryBucket) {
    CMapPtrToPtr map;
    // A new table has 17 buckets before anything is added.
    EXPECT_EQ(map.GetHashTableSize(), 17u);
    EXPECT_TRUE(map.IsEmpty());
    EXPECT_EQ(map.GetStartPosition(), nullptr);
    // Keys 16 x 17 apart share a bucket; small keys differ only below bit 4 and share one too;
    // "negative" keys (values below -2 stored as keys) are keys like any other.
    const uintptr_t keys[] = {0, 1, 15, 16, 16 + 16 * 17, 16 + 2 * 16 * 17, 5, static_cast<uintptr_t>(-3),
                              static_cast<uintptr_t>(-2), 1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007,
                              1008, 1009, 1010, 1011, 1012, 1013, 1014};  // more than two blocks of 10
    // Mirrors the table: each key k maps to k * 3 + 1 (key 5 to 16, for example), and the unsigned
    // arithmetic wraps for the large keys.
    std::map<uintptr_t, uintptr_t> expected;
    for (uintptr_t k : keys) {
        ASSERT_TRUE(map.SetAt(Key(k), Key(k * 3 + 1)));
        expected[k] = k * 3 + 1;
    }
    ASSERT_TRUE(map.SetAt(Key(16), Key(99)));  // replaced, not added
    expected[16] = 99;
    // All 24 keys are distinct, and the second SetAt of 16 adds nothing, so the count is 24.
    EXPECT_EQ(map.GetCount(), static_cast<int>(expected.size()));
    for (const auto& e : expected) {
        void* v = nullptr;
        ASSERT_TRUE(map.Lookup(Key(e.first), v)) << e.first;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(v), e.second);
    }
    void* none = Key(7);
    // Key 2 was never added.
    EXPECT_FALSE(map.Lookup(Key(2), none));
    EXPECT_EQ(none, Key(7)) << "a miss leaves the value alone";
    EXPECT_EQ(Walk(map), expected);

    // Removing keys from the middle of a bucket's chain, and one that is not there.
    const uintptr_t removed[] = {16 + 16 * 17, 1, 1007};
    for (uintptr_t k : removed) {
        EXPECT_TRUE(map.RemoveKey(Key(k))) << k;
        expected.erase(k);
    }
    // Key 2 is not in the table, so there is nothing to remove.
    EXPECT_FALSE(map.RemoveKey(Key(2)));
    EXPECT_EQ(Walk(map), expected);
    EXPECT_EQ(map.GetCount(), static_cast<int>(expected.size()));

    // Every entry removed while walking, each right after the walk returned it.
    MFC_POSITION pos = map.GetStartPosition();
    int visited = 0;
    while (pos) {
        void *k = nullptr, *v = nullptr;
        map.GetNextAssoc(pos, k, v);
        // The walk has already advanced `pos` past `k`, and the test requires that `pos` stays
        // usable after `k` is removed.
        EXPECT_TRUE(map.RemoveKey(k));
        ++visited;
    }
    // 24 keys less the 3 removed leaves 21 entries, each visited exactly once.
    EXPECT_EQ(visited, static_cast<int>(expected.size()));
    EXPECT_TRUE(map.IsEmpty());
    EXPECT_EQ(map.GetStartPosition(), nullptr);
    ASSERT_TRUE(map.SetAt(Key(4), Key(8)));  // usable again after emptying
    EXPECT_EQ(map.GetCount(), 1);
}

// A size of 5 asked for before the first entry is used; 0 leaves the default of 17; and 31 asked
// for after an entry exists is ignored. In each case, 40 keys are then added and the last one is
// still found.
TEST(MfcMap, TheBucketCountIsSetBeforeTheFirstEntryOnly) {
    const struct {
        UINT asked;
        bool beforeFirst;
        UINT size;
    } cases[] = {{5, true, 5}, {0, true, 17}, {31, false, 17}};
    for (const auto& c : cases) {
        CMapPtrToPtr map(1);
        if (!c.beforeFirst) map.SetAt(Key(1), Key(2));
        map.InitHashTable(c.asked);
        EXPECT_EQ(map.GetHashTableSize(), c.size) << c.asked;
        for (uintptr_t k = 0; k < 40; ++k) ASSERT_TRUE(map.SetAt(Key(k * 16), Key(k)));
        void* v = nullptr;
        EXPECT_TRUE(map.Lookup(Key(39 * 16), v));
        EXPECT_EQ(v, Key(39));
    }
}

}  // namespace
