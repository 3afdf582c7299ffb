// The height field: 1.0 on the selected pixels, falling off with the chosen profile to about 0
// within the bevel width around them, optionally blurred; Vardane scales it by its relief height.
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

#include "filters/bevel.h"
#include "filters/driver.h"

namespace {

constexpr Fix kEntryZero = 65532;        // height at distance 0 (0xFFFC, not 1.0)
constexpr Fix kGaussianThreshold = 197;  // 0.003
constexpr int kSeed = 128;               // mask values from here on are selected

void EmptyRects(FilterRecord* record) {
    record->inRect = record->outRect = record->maskRect = Rect16{0, 0, 0, 0};
}

int BuildHeight(FilterRecord* record) {
    EmptyRects(record);
    g_bevel.height = IntArrayAlloc(g_bevel.workWidth, g_bevel.workHeight, 1);
    if (!g_bevel.height) {
        BevelArrayFree(g_bevel.mask);
        g_bevel.mask = nullptr;
        return kResultNoMemory;
    }
    int result = BevelDistanceMap(record, g_bevel.mask, g_bevel.height, g_bevel.params.width,
                                  g_bevel.params.smoothness);
    BevelArrayFree(g_bevel.mask);
    g_bevel.mask = nullptr;
    if (result == 0 && g_bevel.params.smoothness > 0)
        result = BevelSmooth(record, g_bevel.height, FixFromInt(g_bevel.params.smoothness));
    if (result != 0) {
        BevelArrayFree(g_bevel.height);
        g_bevel.height = nullptr;
    }
    return result;
}

}  // namespace

int DropTableSize(int n, int w) { return std::max(n, w) + 1; }

int DropGaussian(Fix* table, Fix w, int n) {
    // The table holds DropTableSize entries; every one is filled, the count looks at 1..n-1 only.
    int size = DropTableSize(n, w >> 16);
    Fix step = FixMul(FixFromInt(2), FixRecip(w));
    table[0] = kEntryZero;
    int count = 0;
    for (int d = 1; d < size; ++d) {
        Fix x = FixMul(step, FixFromInt(d));
        table[d] = FixExp(-FixMul(x, x));
        if (!count && d < n && table[d] < kGaussianThreshold) count = d + 1;
    }
    return count ? count : n + 1;
}

int DropFlat(Fix* table, int w) {
    table[0] = kEntryZero;
    for (int d = 1; d < w; ++d) table[d] = FixDiv(FixFromInt(w - d - 1), FixFromInt(w - 1));
    return w;
}

int DropMesa(Fix* table, int w) {
    table[0] = kEntryZero;
    for (int d = 1; d < w; ++d) {
        Fix c = FixDiv(FixFromInt(w - d - 1), FixFromInt(w - 1));
        table[d] = FixMul(FixMul(FixMul(c, c), c), c);
    }
    return w;
}

int BlurKernel(Fix* table, Fix s, int n) {
    Fix k = FixMul(FixFromInt(2), FixRecip(s));
    const Fix threshold = FixRecip(FixFromInt(300));
    table[0] = kFixOne;
    int count = n;
    for (int i = 1; i < n; ++i) {
        Fix y = FixMul(k, FixFromInt(i));
        table[i] = FixExp(-FixMul(y, y));
        if (table[i] < threshold) {
            count = i;
            break;
        }
    }
    Fix sum = 0;
    for (int i = 1; i < count; ++i) sum += table[i];
    Fix norm = FixRecip(FixMul(FixFromInt(2), sum) + table[0]);
    for (int i = 0; i < count; ++i) table[i] = FixMul(norm, table[i]);
    return count;
}

int BevelDistanceMap(FilterRecord* record, BevelArray* mask, BevelArray* height, int w, int smoothness) {
    const int workW = g_bevel.workWidth, workH = g_bevel.workHeight;
    const int n = std::max(workW, workH);
    const int tableSize = DropTableSize(n, w);
    Fix* table = static_cast<Fix*>(GlobalBlockAlloc(int32_t(sizeof(Fix)) * tableSize));
    if (!table) return kResultNoMemory;
    int count;
    switch (g_bevel.params.dropOff) {
    case 1: count = DropFlat(table, w); break;
    case 2: count = DropMesa(table, w); break;
    default: count = DropGaussian(table, FixFromInt(w), n); break;
    }
    count = std::min(count, tableSize);

    const int maskW = mask->width, maskH = mask->rows;
    // Column pass: each cell becomes its vertical distance to the nearest seed of its column. The
    // columns are independent; they are walked side by side, row after row, each with its counter.
    // Stripes of columns go to the pool; a seed only writes up its own column.
    BevelRows(0, maskW, 64, [&](int c0, int c1) {
        int counters[64];
        for (int s0 = c0; s0 < c1; s0 += 64) {
            const int s1 = std::min(c1, s0 + 64);
            for (int c = s0; c < s1; ++c) counters[c - s0] = 255;
            for (int r = 0; r < maskH; ++r) {
                uint8_t* row = ByteRow(mask, r);
                for (int c = s0; c < s1; ++c) {
                    int& counter = counters[c - s0];
                    if (row[c] >= kSeed) {
                        for (int v = 1, up = r - 1; v <= (counter - 1) / 2 && up >= 0; ++v, --up)
                            ByteRow(mask, up)[c] = uint8_t(v);
                        counter = 0;
                    }
                    row[c] = uint8_t(counter);
                    if (counter < 255) ++counter;
                }
            }
        }
    });

    const int offTop = g_bevel.filterOffset.top, offLeft = g_bevel.filterOffset.left;
    // Each row of the height field reads only the mask: the rows go to the pool.
    // For the mask row in use, the nearest column on each side whose cell is below 255: a sideways
    // search can only take a candidate there, so a pixel with none within reach skips its search.
    // One pair of lines for each part that can run at a time, taken by a part while it runs.
    const int slots = workpool::Threads();
    const size_t lineLength = size_t(std::max(maskW, 1));
    int32_t* lines = static_cast<int32_t*>(malloc(sizeof(int32_t) * lineLength * 2 * size_t(slots)));
    std::atomic<bool>* slotBusy = lines ? new (std::nothrow) std::atomic<bool>[size_t(slots)]() : nullptr;
    if (!slotBusy) {
        free(lines);
        GlobalBlockFree(table);
        return kResultNoMemory;
    }
    const bool done = BevelRowsPolled(record, 0, workH, [&](int j0, int j1) {
        int slot = 0;
        for (bool expected = false;; expected = false) {
            if (!slotBusy[slot].load(std::memory_order_relaxed) &&
                slotBusy[slot].compare_exchange_strong(expected, true, std::memory_order_acquire))
                break;
            slot = (slot + 1) % slots;
        }
        int32_t* nearLeft = lines + lineLength * 2 * size_t(slot);
        int32_t* nearRight = nearLeft + lineLength;
        int nearRow = -1;
        for (int j = j0; j < j1; ++j) {
            int r = j - offTop, extra = 0;
            if (r < 0) {
                extra = -r;
                r = 0;
            } else if (r >= maskH) {
                extra = r - maskH + 1;
                r = maskH - 1;
            }
            const uint8_t* cells = ByteRow(mask, r);
            if (r != nearRow) {
                int32_t last = -1;
                for (int c = 0; c < maskW; ++c) nearLeft[size_t(c)] = last = cells[c] < 255 ? c : last;
                last = -1;
                for (int c = maskW - 1; c >= 0; --c) nearRight[size_t(c)] = last = cells[c] < 255 ? c : last;
                nearRow = r;
            }
            const int32_t* L = nearLeft;
            const int32_t* R = nearRight;
            Fix* out = FixRow(height, j);
            for (int i = 0; i < workW; ++i) {
                const int c = i - offLeft;
                int dv = 255;
                int64_t D = int64_t(count) * count;
                const bool inside = c >= 0 && c < maskW;
                if (inside) {
                    dv = extra + cells[c];
                    D = int64_t(dv) * dv;
                }
                if (dv > 0) {
                    int limit = count;
                    // Columns that hold a cell below 255 nearest to c on either side (in the mask).
                    int nearestLeft = c >= maskW ? L[maskW - 1] : c > 0 ? L[std::min(c - 1, maskW - 1)] : -1;
                    int nearestRight = c < 0 ? R[0] : c + 1 < maskW ? R[c + 1] : -1;
                    int reach = INT32_MAX;
                    if (nearestLeft >= 0) reach = c - nearestLeft;
                    if (nearestRight >= 0) reach = std::min(reach, nearestRight - c);
                    // A cell of 255 gives d' = extra + 255, never below dv: no candidate before `reach`.
                    for (int k = std::max(1, reach); k < limit && int64_t(k) * k < D; ++k) {
                        int cl = c - k, cr = c + k;
                        if (cl >= 0 && cl < maskW) {
                            int d = extra + cells[cl];
                            int64_t dd = int64_t(k) * k + int64_t(d) * d;
                            if (d < dv && dd < D) {
                                D = dd;
                                dv = d;
                                if (k + d < limit) limit = k + d;
                            }
                        }
                        if (cr >= 0 && cr < maskW) {
                            int d = extra + cells[cr];
                            int64_t dd = int64_t(k) * k + int64_t(d) * d;
                            if (d < dv && dd < D) {
                                D = dd;
                                dv = d;
                                if (k + d < limit) limit = k + d;
                            }
                        }
                    }
                }
                Fix h;
                if (smoothness == 0) {
                    int g = ISqrt(int32_t(std::min<int64_t>(D, INT32_MAX)));
                    h = table[std::min(g, count - 1)];
                } else {
                    // The distance in 16.16; squared distances past the root's range saturate.
                    int64_t scaled = D * 4096;
                    int32_t q = ISqrt(int32_t(std::min<int64_t>(scaled, INT32_MAX))) * 1024;
                    int g = q / 65536;
                    if (g >= count - 1) {
                        h = table[count - 1];
                    } else {
                        Fix frac = q - g * 65536;
                        h = FixMul(table[g], kFixOne - frac) + FixMul(table[g + 1], frac);
                    }
                }
                out[i] = h;
            }
        }
        slotBusy[slot].store(false, std::memory_order_release);
    });
    delete[] slotBusy;
    free(lines);
    GlobalBlockFree(table);
    return done ? 0 : kResultCancel;
}

// Separable blur in place. Each output is the sum of the kernel-weighted values around it, taps
// past the ends of the line dropping out, so the ends lose weight. Rows go first, then columns;
// the column pass walks row by row, keeping the original rows it still needs in a ring. Rows of
// the row pass, and stripes of columns of the column pass (each with its own ring), go to the
// worker pool: every sum is made of the same terms in the same order whoever makes it.
int BevelSmooth(FilterRecord* record, BevelArray* height, Fix s) {
    const int W = g_bevel.workWidth, H = g_bevel.workHeight;
    const int n = std::max(W, H);
    Fix* kernel = static_cast<Fix*>(GlobalBlockAlloc(int32_t(sizeof(Fix)) * std::max(n, 1)));
    if (!kernel) return kResultNoMemory;
    const int count = BlurKernel(kernel, s, n);
    const int stripes = workpool::PartsFor(W, 64);
    const int rowParts = workpool::PartsFor(H, 1);
    // One padded line per part of the row pass; one ring per stripe.
    Fix* lines = static_cast<Fix*>(GlobalBlockAlloc(int32_t(sizeof(Fix) * int64_t(W + 2 * count) * rowParts)));
    Fix* ring = lines ? static_cast<Fix*>(GlobalBlockAlloc(int32_t(sizeof(Fix) * int64_t(W) * count))) : nullptr;
    auto freeAll = [&] {
        GlobalBlockFree(kernel);
        GlobalBlockFree(lines);
        GlobalBlockFree(ring);
    };
    if (!lines || !ring) {
        freeAll();
        return kResultNoMemory;
    }
    auto step = [&](int32_t done, bool report) {
        g_bevel.progressDone += done;
        if (!report) return true;
        if (BevelAborted(record)) return false;
        if (record->progressProc) record->progressProc(g_bevel.progressDone, g_bevel.progressTotal);
        return true;
    };

    // Rows: the row with `count` zeros on either side, gathered tap by tap.
    auto blurRows = [&](int part, int y0, int y1) {
        Fix* padded = lines + int64_t(W + 2 * count) * part + count;
        for (int i = 1; i <= count; ++i) padded[-i] = padded[W - 1 + i] = 0;
        for (int y = y0; y < y1; ++y) {
            Fix* row = FixRow(height, y);
            memcpy(padded, row, sizeof(Fix) * size_t(W));
            for (int x = 0; x < W; ++x) row[x] = FixMul(kernel[0], padded[x]);
            for (int k = 1; k < count; ++k) {
                const Fix weight = kernel[k];
                for (int x = 0; x < W; ++x)
                    row[x] = Fix(uint32_t(row[x]) + uint32_t(FixMul(weight, padded[x - k])) +
                                 uint32_t(FixMul(weight, padded[x + k])));
            }
        }
    };
    const int chunk = 32 * workpool::Threads();
    for (int y0 = 0; y0 < H; y0 += chunk) {
        const int y1 = std::min(H, y0 + chunk);
        int stop = y1;
        for (int y = y0; y < y1; ++y)
            if (!step(1, y & 1)) {
                stop = y;
                break;
            }
        const int parts = std::min(rowParts, stop - y0);
        workpool::Run(parts, [&](int part) {
            int32_t r0, r1;
            workpool::Share(y0, stop, parts, part, &r0, &r1);
            blurRows(part, r0, r1);
        });
        if (stop < y1) {
            freeAll();
            return kResultCancel;
        }
    }

    // Columns: output row y takes the original rows y - count + 1 .. y from the ring, and the rows
    // below it, not yet written, from the array. Progress counts the columns, spread over the rows.
    auto blurColumns = [&](int x0, int x1, int y0, int y1) {
        const int w = x1 - x0;
        Fix* stripeRing = ring + int64_t(x0) * count;  // count rows of w values
        for (int y = y0; y < y1; ++y) {
            Fix* row = FixRow(height, y) + x0;
            Fix* original = stripeRing + size_t(y % count) * w;
            memcpy(original, row, sizeof(Fix) * size_t(w));
            for (int x = 0; x < w; ++x) row[x] = FixMul(kernel[0], original[x]);
            for (int k = 1; k < count; ++k) {
                const Fix weight = kernel[k];
                if (y - k >= 0) {
                    const Fix* above = stripeRing + size_t((y - k) % count) * w;
                    for (int x = 0; x < w; ++x) row[x] = Fix(uint32_t(row[x]) + uint32_t(FixMul(weight, above[x])));
                }
                if (y + k < H) {
                    const Fix* below = FixRow(height, y + k) + x0;
                    for (int x = 0; x < w; ++x) row[x] = Fix(uint32_t(row[x]) + uint32_t(FixMul(weight, below[x])));
                }
            }
        }
    };
    int32_t columnsDone = 0;
    for (int y0 = 0; y0 < H; y0 += chunk) {
        const int y1 = std::min(H, y0 + chunk);
        // A stripe's rows below the chunk are still the row pass's: every stripe stops at y1.
        workpool::Run(stripes, [&](int part) {
            int32_t x0, x1;
            workpool::Share(0, W, stripes, part, &x0, &x1);
            if (x1 > x0) blurColumns(x0, x1, y0, y1);
        });
        for (int y = y0; y < y1; ++y) {
            int32_t target = int32_t(int64_t(y + 1) * W / H);
            if (target > columnsDone && !step(target - columnsDone, true)) {
                freeAll();
                return kResultCancel;
            }
            columnsDone = target;
        }
    }
    freeAll();
    return 0;
}

int BevelHeightGlass(FilterRecord* record) { return BuildHeight(record); }

int BevelHeightVardane(FilterRecord* record) {
    int result = BuildHeight(record);
    if (result != 0) return result;
    const Fix factor = FixMul(6554, FixFromInt(g_bevel.params.height));
    BevelRows(0, g_bevel.workHeight, 16, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            Fix* row = FixRow(g_bevel.height, y);
            for (int x = 0; x < g_bevel.workWidth; ++x) row[x] = FixMul(factor, row[x]);
        }
    });
    return 0;
}
