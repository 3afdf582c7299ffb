#include "progress.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

namespace fhost {

bool HandleIsConsole(void* handle) {
    DWORD mode = 0;
    return handle && handle != INVALID_HANDLE_VALUE && GetConsoleMode(static_cast<HANDLE>(handle), &mode) != 0;
}

bool StandardErrorIsConsole() { return HandleIsConsole(GetStdHandle(STD_ERROR_HANDLE)); }

ProgressBar::ProgressBar(bool enabled, Sink sink) : enabled_(enabled), sink_(std::move(sink)) {
    if (!sink_) sink_ = [](const std::string& text) {
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
    };
}

void ProgressBar::Update(int32_t done, int32_t total) {
    if (!enabled_ || total <= 0) return;
    const int pct = int(std::clamp<int64_t>(int64_t(done) * 100 / total, 0, 100));
    if (pct == shown_) return;
    shown_ = pct;
    std::string bar = "\r[";
    const int filled = pct * 40 / 100;
    for (int i = 0; i < 40; ++i) bar += i < filled ? '#' : '.';
    char number[8];
    std::snprintf(number, sizeof number, "] %3d%%", pct);
    sink_(bar + number);
    ++draws_;
}

void ProgressBar::Finish() {
    if (draws_ && shown_ >= 0) sink_("\n");
    shown_ = -1;
}

}  // namespace fhost
