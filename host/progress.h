// The progress bar fhost draws while a filter runs. It is drawn only on a console, only when the
// percentage it shows changes and at most ten times a second (at the end always): a filter may report
// progress for every row it handles, and every line drawn on a console costs time.
#ifndef FHOST_PROGRESS_H
#define FHOST_PROGRESS_H

#include <cstdint>
#include <functional>
#include <string>

namespace fhost {

// True for a console handle; false for a file, a pipe or the null device.
bool HandleIsConsole(void* handle);
bool StandardErrorIsConsole();

class ProgressBar {
public:
    using Sink = std::function<void(const std::string& text)>;
    using Clock = std::function<double()>;  // seconds
    // Draws through `sink` (standard error when none is given) when `enabled`.
    explicit ProgressBar(bool enabled, Sink sink = nullptr, Clock clock = nullptr);
    void Update(int32_t done, int32_t total);
    // Shows the last percentage reported and ends the bar's line, when a bar was drawn.
    void Finish();
    int draws() const { return draws_; }

private:
    bool enabled_;
    Sink sink_;
    Clock clock_;
    void Draw(int pct);
    int shown_ = -1;   // the percentage on screen
    int latest_ = -1;  // the last one reported
    double shownAt_ = 0;
    int draws_ = 0;
};

}  // namespace fhost

#endif
