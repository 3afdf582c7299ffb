/*
 * Draws a text progress bar: Update turns a done/total report into a percentage and decides
 * whether to show it, Draw renders it, and Finish ends the line and resets the bar so it can be
 * reused. By default it writes to standard error and times itself with GetTickCount64.
 */
#include "progress.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace fhost {

bool HandleIsConsole(void* handle) {
    DWORD mode = 0;
    return handle && handle != INVALID_HANDLE_VALUE && GetConsoleMode(static_cast<HANDLE>(handle), &mode) != 0;
}

bool StandardErrorIsConsole() { return HandleIsConsole(GetStdHandle(STD_ERROR_HANDLE)); }

ProgressBar::ProgressBar(bool enabled, Sink sink, Clock clock)
    : enabled_(enabled), sink_(std::move(sink)), clock_(std::move(clock)) {
    if (!sink_) sink_ = [](const std::string& text) {  // one write a line: a console draws each write
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), DWORD(text.size()), &written, nullptr);
    };
    if (!clock_) clock_ = [] { return double(GetTickCount64()) / 1000.0; };
}

void ProgressBar::Update(int32_t done, int32_t total) {
    if (!enabled_ || total <= 0) return;
    // Multiplying in 64 bits keeps done * 100 from overflowing; clamping pins overshoot at 100 and
    // negatives at 0. For example, 3 of 7 gives 300 / 7 = 42.
    const int pct = int(std::clamp<int64_t>(int64_t(done) * 100 / total, 0, 100));
    latest_ = pct;
    if (pct == shown_) return;
    const double now = clock_();
    // The first draw and 100% always pass; a change skipped here stays in latest_ for Finish.
    if (shown_ >= 0 && pct < 100 && now - shownAt_ < 0.1) return;
    Draw(pct);
    shownAt_ = now;
}

void ProgressBar::Draw(int pct) {
    shown_ = pct;
    std::string bar = "\r[";
    // For example, 42% fills 42 * 40 / 100 = 16 cells with '#' and leaves 24 as '.'.
    const int filled = pct * 40 / 100;
    for (int i = 0; i < 40; ++i) bar += i < filled ? '#' : '.';
    char number[8];
    std::snprintf(number, sizeof number, "] %3d%%", pct);
    sink_(bar + number);
    ++draws_;
}

void ProgressBar::Finish() {
    if (draws_ && latest_ != shown_) Draw(latest_);  // where the filter got to
    if (draws_) sink_("\n");
    // With shown_ at -1, the next Update draws at once.
    shown_ = latest_ = -1;
    draws_ = 0;
}

}  // namespace fhost
