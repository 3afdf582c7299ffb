// CWorkPool: NUX3QXHUB's face of the worker pool the modules share (workpool.h); the library has a
// pool of its own, which the effect plug-ins reach through this class.
#include "CWorkPool.h"

#include "workpool.h"

namespace {

struct LongCall {
    CWorkPool::PartFn fn;
    void* context;
    static void Part(void* c, int part) {
        const LongCall* call = static_cast<const LongCall*>(c);
        call->fn(call->context, long(part));
    }
};

}  // namespace

long CWorkPool::Threads() { return workpool::Threads(); }

long CWorkPool::PartsFor(long long n, long long least) { return workpool::PartsFor(n, least); }

unsigned char CWorkPool::Run(long parts, PartFn fn, void* context) {
    LongCall call{fn, context};
    return workpool::Run(int(parts), &LongCall::Part, &call) ? 1 : 0;
}

void CWorkPool::Stop() { workpool::Stop(); }

long CWorkPool::LiveWorkers() { return workpool::LiveWorkers(); }
