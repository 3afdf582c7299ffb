// Despeckle step.
#include "despeckle.h"

#include <vector>

#include "despeckle_kernels.h"
#include "engines.h"
#include "enhance_host.h"

namespace {

using Layout = BuildLayout;
constexpr int kBpp = Layout::kBytes;

// What one part of the worker pool keeps: its count on a cache line of its own.
struct alignas(64) DespecklePart {
    uint64_t replaced;
};

struct DespeckleContext {
    int lower, upper;
    int32_t flatLimit;
    uint32_t* scratch;      // one stretch for each part
    size_t partEntries;     // entries of one stretch
    DespecklePart* parts;
};

void DespeckleRingRow(void* context, int part, uint8_t* out, const uint8_t* row, int32_t rowBytes,
                      uint32_t width, int32_t) {
    auto* ctx = static_cast<DespeckleContext*>(context);
    const uint8_t* rows[3] = {row - rowBytes, row, row + rowBytes};
    ctx->parts[part].replaced +=
        DespeckleRow<Layout>(rows, out, width, ctx->lower, ctx->upper, ctx->flatLimit,
                             ctx->scratch + static_cast<size_t>(part) * ctx->partEntries);
}

}  // namespace

uint32_t Despeckle(uint16_t lower, uint16_t upper, int16_t amount, const MemoryImage* image,
                   EnhanceParams* params) {
    int32_t width, height;
    StepAreaSize(image, params, &width, &height);
    if (width < 3 || height < 3) return 0;  // no pixel has a whole neighbourhood

    DespeckleContext ctx;
    ctx.lower = lower;
    ctx.upper = upper;
    ctx.flatLimit = static_cast<int32_t>(amount) * amount;
    ctx.partEntries = DespeckleScratchEntries(static_cast<uint32_t>(width), kBpp);
    std::vector<DespecklePart> parts(static_cast<size_t>(AreaParts(uint32_t(width), height)), DespecklePart{0});
    ctx.parts = parts.data();
    const HeldWorkMemory scratch(ctx.partEntries * parts.size() * sizeof(uint32_t));
    ctx.scratch = static_cast<uint32_t*>(scratch.memory);
    uint32_t answer = 0;  // no work memory: nothing changed, nothing replaced
    if (ctx.scratch) {
        switch (WriteBackRing(1, 1, &DespeckleRingRow, &ctx, image, params)) {
            case kRingDone: {
                // Whole counts: the sum is the same whichever part counted which row.
                uint64_t replaced = 0;
                for (const DespecklePart& p : parts) replaced += p.replaced;
                answer = DespecklePercent(replaced, static_cast<uint32_t>(width), height);
                break;
            }
            case kRingStopped:
                answer = 1;
                break;
            default:
                break;
        }
    }
    return answer;
}
