/*
 * Checks how a CWnd object takes over a window. Once subclassed, messages listed in the object's
 * map reach its handlers, and Default() passes them on to the window's own procedure. A second
 * object cannot attach to the same window. When the window is destroyed, PostNcDestroy deletes the
 * object. An object that is destroyed first detaches and leaves its window alive.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/mfc/mfcwnd.h"

namespace {

// A window object that records what reached its handlers and deletes itself at the end.
class Probe : public CWnd {
public:
    explicit Probe(std::vector<UINT>* log, bool* deleted) : log_(log), deleted_(deleted) {}
    // Lets the test see that the object was deleted, since the test no longer holds it after
    // destruction.
    ~Probe() override { *deleted_ = true; }

    LRESULT OnUser(WPARAM w, LPARAM l) {
        log_->push_back(WM_USER);
        // For WM_USER with 3 and 4, this answers 7.
        return static_cast<LRESULT>(w + l);
    }
    LRESULT OnSetText(WPARAM, LPARAM) {
        log_->push_back(WM_SETTEXT);
        return Default();  // the edit's own procedure stores the text
    }
    const MessageMap* GetMessageMap() const override { return &messageMap; }
    // Runs after the window's last message; the object must therefore have been made with new.
    void PostNcDestroy() override { delete this; }

    static const MessageMap messageMap;

private:
    std::vector<UINT>* log_;
    bool* deleted_;
};

const MessageMapEntry kProbeEntries[] = {
    {WM_USER, MFC_HANDLER(Probe, OnUser)},
    {WM_SETTEXT, MFC_HANDLER(Probe, OnSetText)},
    {0, nullptr},
};
const MessageMap Probe::messageMap = {&CWnd::messageMap, kProbeEntries};

TEST(MfcWnd, SubclassedWindowDispatchesThroughTheMapAndDeletesItselfAtTheEnd) {
    HWND edit = CreateWindowExA(0, "EDIT", "", WS_POPUP, 0, 0, 50, 20, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(edit);
    std::vector<UINT> log;
    bool deleted = false;
    Probe* probe = new Probe(&log, &deleted);
    ASSERT_TRUE(probe->SubclassWindow(edit));
    EXPECT_EQ(CWnd::FromHandlePermanent(edit), probe);
    // The temporary's destructor also sets `deleted`, hence the reset on the next line.
    EXPECT_FALSE(Probe(&log, &deleted).Attach(edit)) << "one object per window";
    deleted = false;

    EXPECT_EQ(SendMessageA(edit, WM_USER, 3, 4), 7);
    // SetWindowTextA sends WM_SETTEXT, which the map routes to OnSetText.
    SetWindowTextA(edit, "abc");
    char text[8] = {};
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_STREQ(text, "abc") << "Default() reaches the edit's own procedure";
    EXPECT_EQ(log, (std::vector<UINT>{WM_USER, WM_SETTEXT}));

    // Destroying the window ends in PostNcDestroy, which deletes `probe`.
    DestroyWindow(edit);
    EXPECT_TRUE(deleted);
}

TEST(MfcWnd, DetachLeavesTheWindowAlone) {
    HWND wnd = CreateWindowExA(0, "STATIC", "x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(wnd);
    {
        // A stack object: leaving the block destroys it while the window still exists.
        CWnd obj;
        ASSERT_TRUE(obj.Attach(wnd));
        EXPECT_EQ(CWnd::FromHandlePermanent(wnd), &obj);
    }
    EXPECT_EQ(CWnd::FromHandlePermanent(wnd), nullptr) << "an object that dies detaches itself";
    EXPECT_TRUE(IsWindow(wnd));
    DestroyWindow(wnd);
}

}  // namespace
