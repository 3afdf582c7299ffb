// Device facts through one seam.
#include "clrscreen.h"

namespace {

// Null means questions go to the real device.
ColourDeviceCapsFn g_caps = nullptr;

// A null DC borrows the screen DC for the one query, and gives 0 when no screen DC is available.
int SystemCaps(HDC dc, int index)
{
    if (dc) return GetDeviceCaps(dc, index);
    HDC screen = GetDC(nullptr);
    if (!screen) return 0;
    const int value = GetDeviceCaps(screen, index);
    ReleaseDC(nullptr, screen);
    return value;
}

}  // namespace

extern "C" {

int ColourDeviceCaps(HDC dc, int index)
{
    // An installed source also receives null DCs.
    return (g_caps ? g_caps : SystemCaps)(dc, index);
}

int ColourDeviceDepth(HDC dc)
{
    // Example: 1 plane × 24 bits gives 24, and 4 planes × 1 bit gives 4.
    return ColourDeviceCaps(dc, PLANES) * ColourDeviceCaps(dc, BITSPIXEL);
}

ColourDeviceCapsFn ColourSetDeviceCapsSource(ColourDeviceCapsFn fn)
{
    // The previous source is returned so the caller can restore it.
    const ColourDeviceCapsFn replaced = g_caps;
    g_caps = fn;
    return replaced;
}

}  // extern "C"
