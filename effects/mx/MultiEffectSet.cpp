/*
 * Holds the eight effect processes, the stored effect state and the current process, and moves
 * their settings to and from a resource file. Index i names the same effect in Process,
 * ExchangeRecord and nxrec::kEffectRecords, so the read and write loops walk the record table and
 * reach the matching process; these three orders must change together. ReadSettings also selects
 * the current process from the state it reads.
 */
#include "MultiEffectSet.h"

#include "RecordFields.h"
#include "foundation/CResourceFile.h"

namespace {

const unsigned long kRefreshAll = 0xFFFFFFFFUL;  // the command that refreshes every parameter
// One buffer serves the state and every record: reads are limited to its size and writes exchange
// into it, so each layout must fit.
const unsigned long kLargestRecord = 32;

}  // namespace

// Edge starts as current, the same process ProcessOf gives for any unknown code.
CMultiEffectSet::CMultiEffectSet() : state(), current(&edge) {
    for (unsigned i = 0; i < nxrec::kEffectCount; ++i) {
        CNavProcess* p = Process(i);
        p->SetRenderPeriod(0xFFFFFFFFUL);
        p->SetPreview(1);
    }
}

CMultiEffectSet::~CMultiEffectSet() {}

CNavProcess* CMultiEffectSet::Process(unsigned index) {
    switch (index) {
    case 0: return &edge;
    case 1: return &gaussian;
    case 2: return &glassLens;
    case 3: return &noise;
    case 4: return &pixel;
    case 5: return &intensity;
    case 6: return &smudge;
    case 7: return &twirl;
    default: return nullptr;
    }
}

CNavProcess* CMultiEffectSet::ProcessOf(unsigned long effect) {
    for (unsigned i = 0; i < nxrec::kEffectCount; ++i)
        if (nxrec::kEffectRecords[i].effect == effect) return Process(i);
    // An unknown code falls back to edge rather than null, so Current never becomes null.
    return &edge;
}

unsigned char CMultiEffectSet::ExchangeRecord(unsigned index, unsigned char* record, unsigned long bytes,
                                              unsigned char write) {
    switch (index) {
    case 0: return edge.ExchangeRecord(record, bytes, write);
    case 1: return gaussian.ExchangeRecord(record, bytes, write);
    case 2: return glassLens.ExchangeRecord(record, bytes, write);
    case 3: return noise.ExchangeRecord(record, bytes, write);
    case 4: return pixel.ExchangeRecord(record, bytes, write);
    case 5: return intensity.ExchangeRecord(record, bytes, write);
    case 6: return smudge.ExchangeRecord(record, bytes, write);
    case 7: return twirl.ExchangeRecord(record, bytes, write);
    // An index past the eighth answers 0, which ReadSettings counts as an unused record and
    // WriteSettings skips.
    default: return 0;
    }
}

CMultiEffectSet::SUnused CMultiEffectSet::ReadSettings(CResourceFile& file) {
    SUnused unused;
    unsigned char bytes[kLargestRecord];
    unsigned long size = 0;
    // Info with no buffer only asks for the item's size; a missing state leaves present false and
    // is not reported as unused.
    const bool present = file.Info(nxrec::kStateType, nxrec::kStateId, nullptr, size) == 0;
    const bool found = present && size == nxrec::kStateBytes &&
                       file.Read(reinterpret_cast<char*>(bytes), sizeof(bytes), nxrec::kStateType, nxrec::kStateId) == 0;
    // A state found whole but damaged (an apply mode or a mix no dialog stores) is not used either.
    const bool taken = nxrec::ReadEffectState(found ? bytes : nullptr, found ? size : 0, state);
    unused.state = present && !taken;
    if (taken) {
        // An unknown effect code is flagged, yet a process is still selected, because ProcessOf
        // gives edge.
        unused.effect = !nxrec::RecordOfEffect(state.effect);
        SelectProcess(state.effect);
    }

    for (unsigned i = 0; i < nxrec::kEffectCount; ++i) {
        const nxrec::SRecordLayout& layout = nxrec::kEffectRecords[i];
        // A missing record is skipped without a flag, so a new empty file reports nothing.
        if (file.Info(layout.type, nxrec::kEffectRecordId, nullptr, size) != 0) continue;  // none stored
        // An item of another size is not this record: the process keeps its own values.
        bool taken = size == layout.bytes &&
                     file.Read(reinterpret_cast<char*>(bytes), sizeof(bytes), layout.type, nxrec::kEffectRecordId) == 0;
        // The gaussian's mode has no range to keep it to: one it does not know is a damaged record.
        if (taken && &layout == &nxrec::kGaussianRecord) {
            // Field 3 of the gaussian layout is its mode, read from the raw bytes as a 32-bit
            // value.
            const std::int32_t mode = nxrec::GetLong(bytes + layout.fields[3].offset);
            taken = mode >= CGaussianProcess::kBlur && mode <= CGaussianProcess::kDiamond;
        }
        if (taken) taken = ExchangeRecord(i, bytes, size, 0) != 0;
        // Each taken record is followed by the refresh-all command; a refused one sets bit i, so a
        // bad gaussian record (index 1) gives records == 2.
        if (taken)
            Process(i)->SetParameter(static_cast<long>(kRefreshAll), 0, 0, 0, 0);
        else
            unused.records |= 1u << i;
    }
    return unused;
}

unsigned long CMultiEffectSet::WriteSettings(CResourceFile& file) {
    unsigned char bytes[kLargestRecord];
    nxrec::WriteEffectState(state, bytes);
    unsigned long error = file.Write(reinterpret_cast<const char*>(bytes), nxrec::kStateBytes, nxrec::kStateType,
                                     nxrec::kStateId, nullptr, 1);
    for (unsigned i = 0; i < nxrec::kEffectCount; ++i) {
        const nxrec::SRecordLayout& layout = nxrec::kEffectRecords[i];
        // A process that declines to fill its record is skipped and adds no error.
        if (!ExchangeRecord(i, bytes, layout.bytes, 1)) continue;
        const unsigned long r = file.Write(reinterpret_cast<const char*>(bytes), layout.bytes, layout.type,
                                           nxrec::kEffectRecordId, nullptr, 1);
        // Only the first failing write's code is kept; later items are still written.
        if (!error) error = r;
    }
    return error;
}
