// CEffectProcess: the pieces every effect process calls the same way.
#include "EffectProcess.h"

#include "ProcessRows.h"
#include "foundation/VxIntOps.h"

CEffectProcess::CEffectProcess(ENavProcessRegistry identity, long blockBytes)
    : CNavProcess(identity, blockBytes), setUp(0), aborted(0) {}

CEffectProcess::~CEffectProcess() {}

void CEffectProcess::ClearStatus() {
    MarkDirty(1);
    CNavProcess::ClearStatus();
    // Cleared so that the next render call takes the run's sizes again (CGaussianProcess reads its
    // bytes per pixel only while setUp is 0).
    setUp = 0;
}

void CEffectProcess::RowBands(C2iVector& tile, C2iVector& overlap, unsigned char& flag, long margin) {
    // A tile 32000 wide spans the whole row of any area up to that width, so each tile is one band
    // of 32 rows.
    tile = C2iVector(32000, 32);
    overlap = C2iVector(margin, margin);
    flag = 0;
}

unsigned char CEffectProcess::Stopped(long done, long total) {
    // Progress is reported before the abort callback is asked, so the last report stands even on
    // the call that stops.
    CallProgressProc(done, total);
    if (!CallAbortProc()) return 0;
    aborted = 1;
    return 1;
}

unsigned char CEffectProcess::BandStopped(const CProcessData& data) {
    const CiRect& a = data.area;
    // An empty area stands for the whole destination, so the destination's height is the total.
    const long ah = a.Empty() ? nxfx::Height(data.destination) : a.Height();
    return Stopped(nxfx::ProgressDone(data.tile.bottom, a.top, ah), ah);
}

unsigned char CEffectProcess::FilterPending(const CProcessData& data) {
    if (!nxfx::Paired(data.source, data.destination)) {
        // Navigators that do not fit leave the process clean, so later calls find nothing pending
        // until something marks it dirty again.
        MarkDirty(0);
        return 0;
    }
    return paramsDirty || processDirty ? 1 : 0;
}

unsigned char CEffectProcess::DistortPending(const CProcessData& data) const {
    const CMemBlock::CNavigator* src = data.source;
    const CMemBlock::CNavigator* dst = data.destination;
    // The null checks come before B_() is called on either navigator.
    return (processDirty || paramsDirty) && src && dst && src->B_() && dst->B_() ? 1 : 0;
}

void CEffectProcess::ApplyOverSource(const CProcessData& data, long ox, long oy) {
    nxfx::ApplyOver(data.source, ox, oy, data.destination, static_cast<unsigned long>(navUser->comp), navUser->aply);
}

unsigned char CEffectProcess::SetHeadCommand(long command, long value1, long value2) {
    switch (static_cast<unsigned long>(command)) {
    case kSetApplyMode:
        if (static_cast<unsigned long>(value1) != navUser->aply) {
            navUser->aply = static_cast<unsigned long>(value1);
            MarkDirty(1);
        }
        return 1;
    case kSetComposite:
        navUser->comp = value1;
        MarkDirty(1);
        // value2 overrides value1: 1000 gives 1000 * 0.255 = 255, and 400 gives 102.
        if (value2 != 0) navUser->comp = vx::TruncL(static_cast<double>(value2) * 0.255);
        return 1;
    default:
        return 0;
    }
}

unsigned char CEffectProcess::ExchangeFields(const nxrec::SRecordLayout& layout, unsigned char* record,
                                             unsigned long bytes, unsigned char write, std::int32_t v[nxrec::kMaxFields]) {
    if (write) {
        v[0] = navUser->comp;
        v[1] = static_cast<std::int32_t>(navUser->aply);
        return nxrec::WriteRecord(layout, v, record, bytes) ? 1 : 0;
    }
    // A failed read returns before the head or the dirty flags are touched.
    if (!nxrec::ReadRecord(layout, record, bytes, v)) return 0;
    navUser->comp = v[0];
    navUser->aply = static_cast<unsigned long>(v[1]);
    MarkDirty(1);
    return 1;
}
