// Despeckle step.
#include "despeckle.h"

#include "despeckle_kernels.h"
#include "engines.h"
#include "enhance_host.h"

namespace {

using Layout = BuildLayout;
constexpr int kBpp = Layout::kBytes;

struct DespeckleContext {
    int lower, upper;
    int32_t flatLimit;
    uint32_t* scratch;
    uint64_t replaced;
};

void DespeckleRingRow(void* context, uint8_t* out, const uint8_t* row, int32_t rowBytes, uint32_t width,
                      int32_t) {
    auto* ctx = static_cast<DespeckleContext*>(context);
    const uint8_t* rows[3] = {row - rowBytes, row, row + rowBytes};
    ctx->replaced += DespeckleRow<Layout>(rows, out, width, ctx->lower, ctx->upper, ctx->flatLimit, ctx->scratch);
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
    ctx.replaced = 0;
    ctx.scratch = static_cast<uint32_t*>(
        AllocWorkMemory(DespeckleScratchEntries(static_cast<uint32_t>(width), kBpp) * sizeof(uint32_t)));
    uint32_t answer = 0;  // no work memory: nothing changed, nothing replaced
    if (ctx.scratch) {
        switch (WriteBackRing(1, 1, &DespeckleRingRow, &ctx, image, params)) {
            case kRingDone:
                answer = DespecklePercent(ctx.replaced, static_cast<uint32_t>(width), height);
                break;
            case kRingStopped:
                answer = 1;
                break;
            default:
                break;
        }
    }
    FreeWorkMemory(ctx.scratch);
    return answer;
}
