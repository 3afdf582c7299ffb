#include "image.h"

#include "workpool.h"

#include <algorithm>

namespace fhost {

int ForRowBands(int rows, size_t bytesPerRow, const std::function<void(int first, int end)>& fn) {
    if (rows <= 0) return 0;
    // A band of less than a few megabytes costs more to hand to a thread than to do here. The
    // threads are the host's own pool's, made once for the process (as many as FILTER_THREADS or
    // the processors say).
    constexpr size_t kBandBytes = size_t(4) << 20;
    const size_t total = size_t(rows) * bytesPerRow;
    const int bands = int(std::min<size_t>({size_t(workpool::Threads()), size_t(rows), total / kBandBytes + 1}));
    if (bands <= 1) {
        fn(0, rows);
        return 1;
    }
    workpool::Run(bands, [&](int band) {
        int32_t first, end;
        workpool::Share(0, rows, bands, band, &first, &end);
        fn(first, end);
    });
    return bands;
}

}  // namespace fhost
