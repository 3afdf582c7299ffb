// Playing the colour dialogs' number boxes (see modal_steps.h).
#include "modal_steps.h"

#include "controls/numbox.h"

#include <gtest/gtest.h>

namespace {

// A number box is a child of the dialog and its edit control is a child of the box under
// kNbxEditId, so two lookups are needed.
HWND BoxEdit(HWND dialog, int box)
{
    return GetDlgItem(GetDlgItem(dialog, box), kNbxEditId);
}

}  // namespace

Step Type(int box, const char* text)
{
    // The closure keeps its own copy because the step runs later, when the caller's pointer may no
    // longer be valid.
    const std::string copy = text;
    return [box, copy](HWND dialog) {
        HWND edit = BoxEdit(dialog, box);
        ASSERT_NE(edit, nullptr) << "box " << box;
        SetWindowTextA(edit, copy.c_str());
        Send(dialog, box, kNbxNotifyTaken);
    };
}

std::string BoxText(HWND dialog, int id)
{
    // GetWindowTextA cuts off anything past 63 characters and leaves the string empty if it reads
    // nothing.
    char text[64] = "";
    GetWindowTextA(BoxEdit(dialog, id), text, sizeof text);
    return text;
}
