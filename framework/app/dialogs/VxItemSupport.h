// What the value items share: the status line shown from an item, the tracking message with the
// flag word 6 and up to four values, and a status format printed with one real number.
#pragma once

#include "app/dialogs/CDialog.h"
#include "app/dialogs/CDialogItem.h"

#include <cstddef>

namespace vx {

// The item's status text (ModifyStatusString) in its dialog's status line.
inline void ShowItemStatus(CDialogItem* item) {
    char buffer[kStatusLineBytes];
    buffer[0] = 0;
    item->ModifyStatusString(buffer);
    if (item->Dialog()) item->Dialog()->UpdateStatusItem(buffer);
}

// A text of the item's own (a menu title) in the status line.
VX_API void ShowStatusText(CDialog* dialog, const char* text);

// The tracking message of a value item: flag word 6 and the values.
inline long SendTrackValues(CDialogItem* item, long v1, long v2 = 0, long v3 = 0, long v4 = 0) {
    CUITrackInfo info(6, v1, v2, v3, v4, nullptr);
    return item->Tracking(info);
}

// Prints a status format with one real number: its first floating conversion ("%f", "%.1f", "%g",
// "%e", with flags, width and precision) takes the number, "%%" gives '%', and every other '%'
// sequence is printed as it stands. At most outSize - 1 characters and a NUL.
VX_API std::size_t FormatStatusReal(char* out, std::size_t outSize, const char* format, double value);

}  // namespace vx
