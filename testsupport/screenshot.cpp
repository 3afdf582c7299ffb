// Screenshots of windows in the window tests (see screenshot.h).
#include "screenshot.h"

#include <algorithm>

namespace {

// A negative height makes rows run from the top, and 32 bits with BI_RGB gives one uint32 per
// pixel.
BITMAPINFOHEADER TopDown32(int width, int height) {
    BITMAPINFOHEADER info = {};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = -height;
    info.biPlanes = 1;
    info.biBitCount = 32;
    info.biCompression = BI_RGB;
    return info;
}

// The child's client rectangle in the coordinates of a shot of `window`.
RECT ChildInShot(HWND window, HWND child) {
    RECT w, c;
    GetWindowRect(window, &w);
    GetClientRect(child, &c);
    // Converts both corners of the client rectangle to screen coordinates; the offset then makes
    // them relative to the window's outer corner, where a shot begins.
    MapWindowPoints(child, nullptr, reinterpret_cast<POINT*>(&c), 2);
    OffsetRect(&c, -w.left, -w.top);
    return c;
}

}  // namespace

Shot Screenshot(HWND window) {
    Shot shot;
    RECT r;
    GetWindowRect(window, &r);
    shot.width = r.right - r.left;
    shot.height = r.bottom - r.top;
    // The window DC covers the frame and caption as well, matching the size taken from the window
    // rectangle.
    HDC screen = GetWindowDC(window);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, shot.width, shot.height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, shot.width, shot.height, screen, 0, 0, SRCCOPY);
    // The bitmap is taken back out of the memory DC before GetDIBits reads it.
    SelectObject(memory, old);
    BITMAPINFO info = {};
    info.bmiHeader = TopDown32(shot.width, shot.height);
    shot.pixels.resize(size_t(shot.width) * shot.height);
    GetDIBits(memory, bitmap, 0, UINT(shot.height), shot.pixels.data(), &info, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, screen);
    // The fourth byte is cleared so that comparisons see only colour.
    for (uint32_t& p : shot.pixels) p &= 0xFFFFFF;
    return shot;
}

Shot Screenshot(HWND window, const char* name, bool asShown) {
    // Unless the shot should show the window as it is, a full repaint of it and its children is
    // forced first, so pending paints are finished.
    if (!asShown) RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_ERASE);
    Shot shot = Screenshot(window);
    Keep(shot, name);
    return shot;
}

void Keep(const Shot& shot, const std::string& name, const char* folder) {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string where = path;
    where = where.substr(0, where.find_last_of('\\') + 1) + folder + "\\";
    CreateDirectoryA(where.c_str(), nullptr);
    HANDLE file = CreateFileA((where + name + ".bmp").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    const BITMAPINFOHEADER info = TopDown32(shot.width, shot.height);
    BITMAPFILEHEADER head = {};
    const DWORD bytes = DWORD(shot.pixels.size() * 4);
    // The 'BM' signature, stored little-endian.
    head.bfType = 0x4D42;
    // 14-byte file header plus 40-byte info header, so pixels start at 54. A 100 by 50 shot gives
    // 20,000 pixel bytes and a file size of 20,054.
    head.bfOffBits = sizeof head + sizeof info;
    head.bfSize = head.bfOffBits + bytes;
    DWORD written = 0;
    WriteFile(file, &head, sizeof head, &written, nullptr);
    WriteFile(file, &info, sizeof info, &written, nullptr);
    // Opaque in the file. GDI leaves the fourth byte 0 but where it inverts pixels (a focus
    // rectangle makes it 255), and viewers reading that byte as alpha show such a picture blank
    // except for those pixels (or all of it blank when every byte is 0).
    std::vector<uint32_t> opaque(shot.pixels);
    for (uint32_t& p : opaque) p |= 0xFF000000u;
    WriteFile(file, opaque.data(), bytes, &written, nullptr);
    CloseHandle(file);
}

size_t DifferingIn(const Shot& a, const Shot& b, HWND window, HWND child) {
    const RECT c = ChildInShot(window, child);
    size_t n = 0;
    // Counts the differing pixels inside the child, skipping any part that lies outside the shot.
    for (int y = c.top; y < c.bottom; ++y)
        for (int x = c.left; x < c.right; ++x)
            if (x >= 0 && y >= 0 && x < a.width && y < a.height && a.At(x, y) != b.At(x, y)) ++n;
    return n;
}

size_t ColoursIn(const Shot& shot, HWND window, HWND child) {
    const RECT c = ChildInShot(window, child);
    std::vector<uint32_t> seen;
    for (int y = c.top; y < c.bottom; ++y)
        for (int x = c.left; x < c.right; ++x) {
            if (x < 0 || y < 0 || x >= shot.width || y >= shot.height) continue;
            const uint32_t p = shot.At(x, y);
            if (std::find(seen.begin(), seen.end(), p) == seen.end()) seen.push_back(p);
            // Counting stops once 65 colours are seen, so any result above 64 means more than 64,
            // and the linear search stays short.
            if (seen.size() > 64) return seen.size();
        }
    return seen.size();
}
