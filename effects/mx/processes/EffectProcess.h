// CEffectProcess: what NUX3QX_MX's eight effect processes share on top of CNavProcess: the set-up
// and abort flags of a run, the clear that starts a new one, bands of rows as tiles, progress with
// abort, the checks that open a render call, the head commands of the distorting effects and the
// head of the settings records. Each effect keeps its own parameter block (its first 8 bytes the
// head), its commands and its rendering.
#pragma once

#include "EffectRecords.h"
#include "foundation/CWorkPool.h"
#include "imaging/CNavProcess.h"

#include <cstdint>

class CEffectProcess : public CNavProcess {
public:
    CEffectProcess(const CEffectProcess&) = delete;
    CEffectProcess& operator=(const CEffectProcess&) = delete;
    ~CEffectProcess() override;

    using CNavProcess::ProcessNavs;

    // A new run: everything dirty, set up again, not a preview.
    void ClearStatus() override;

    unsigned char Aborted() const { return aborted; }

protected:
    CEffectProcess(ENavProcessRegistry identity, long blockBytes);

    // Bands of 32 rows across the area, each read with margin pixels more on every side.
    static void RowBands(C2iVector& tile, C2iVector& overlap, unsigned char& flag, long margin);

    // Reports done of total and asks whether to stop; a stop marks the run aborted. 1 when stopped.
    unsigned char Stopped(long done, long total);
    // The same for a band of rows: the area's rows down to the tile's bottom, of the area's height
    // (the destination's when the record has no area).
    unsigned char BandStopped(const CProcessData& data);

    // A render call of a filter effect has work: the two navigators fit each other (else the
    // process is left clean) and the process is dirty.
    unsigned char FilterPending(const CProcessData& data);
    // A render call of a distorting effect has work: the process is dirty and both navigators have
    // pixels.
    unsigned char DistortPending(const CProcessData& data) const;

    // The apply step on the destination, each row with the source row under it, the source read
    // from its place (ox, oy) (it may carry margins around the destination).
    void ApplyOverSource(const CProcessData& data, long ox, long oy);

    // The head commands of the distorting effects: 'aply' marks the process dirty only when the mode
    // changes; 'comp' takes value1, or value2 (0..1000) scaled to 0..255 when value2 is not 0, and
    // marks it dirty. 1 when command was one of them.
    unsigned char SetHeadCommand(long command, long value1, long value2);

    // Reads (write 0) or writes (write 1) a settings record by its layout: fields 0 and 1 are the
    // head's mix and apply mode, the effect's own from v[2] on (filled by the caller before a
    // write, taken by it after a read). A read that succeeds sets the head and marks the process
    // dirty. 0 when the buffer does not fit (a failed read leaves v as it was).
    unsigned char ExchangeFields(const nxrec::SRecordLayout& layout, unsigned char* record, unsigned long bytes,
                                 unsigned char write, std::int32_t v[nxrec::kMaxFields]);

    // draw(row) for every row from row down to 0, beginning a slice: false when the slice ran out
    // first (row then names the next row to draw), true when all are drawn and the process is clean.
    // With `apart` true the rows do not depend on each other (each reads nothing another writes):
    // they go to the work pool a group at a time (RowGroup), the render period asked between groups.
    template <class Draw>
    bool DrawRowsUpward(long& row, const Draw& draw, bool apart = false) {
        renderPeriod.BeginPeriod();
        const long group = apart ? RowGroup() : 1;
        while (row >= 0) {
            const long last = row, first = row + 1 > group ? row + 1 - group : 0;
            if (last == first) draw(row);
            else CWorkPool::Run(last - first + 1, [&](long part) { draw(last - part); });
            row = first - 1;
            if (row >= 0 && renderPeriod.PeriodElapsed()) return false;
        }
        processDirty = 0;
        return true;
    }

    // Rows handed to the work pool at once: a few a thread when nothing slices the rendering, one
    // a thread (at most 8) when a render period does, so that a slice still ends near its time.
    long RowGroup() const {
        const long threads = CWorkPool::Threads();
        if (GetRenderPeriod() >= 0x7FFFFFFFUL) return 4 * threads;
        return threads < 8 ? threads : 8;
    }

    unsigned char setUp;    // the run's sizes are taken (cleared by ClearStatus)
    unsigned char aborted;  // the abort callback stopped the run
};
