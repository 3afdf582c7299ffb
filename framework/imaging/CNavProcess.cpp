// CNavProcess: parameter head and commands, undo stack, tile walk, and the apply modes with the
// mix step. Each apply mode has its own row loop; within it the mixes 0 (the mode's value) and
// 255 (the source) run apart from the blend.
#include "CNavProcess.h"

#include "foundation/CMath.h"
#include "foundation/VxIntOps.h"

#include <cstring>

namespace {

typedef unsigned char u8;

// A mix as the blend uses it: the stored value read as signed, outside 0-255 taken as the nearer
// end (a mix of 300 is all source, not 44).
inline unsigned long ClampMix(unsigned long mix) {
    // Read as signed so that a negative comp, stored through the unsigned cast, counts as 0 rather
    // than as a huge value clamped to 255: a comp of -5 gives 0.
    const long m = static_cast<long>(mix);
    return m <= 0 ? 0 : (m >= 255 ? 255 : static_cast<unsigned long>(m));
}

// The mode rules on one byte pair: r the processed byte, s the source byte. The carry modes give
// values outside 0-255 that the mix step blends before taking the low byte.
struct Norm {
    static int X(int r, int) { return r; }
};
struct Procedural {
    // Below r = 128 the source is scaled by r / 128 (r = 64, s = 200 gives 100); from 128 up it is
    // pushed toward 255 (r = 192, s = 200 gives 100 + 128 = 228).
    static int X(int r, int s) { return r < 128 ? (r * s) >> 7 : (((256 - r) * s) >> 7) + 2 * r - 256; }
};
struct Reverse {
    // The same curve with the roles swapped: the source byte picks the branch and scales the
    // processed byte.
    static int X(int r, int s) { return s < 128 ? (r * s) >> 7 : (((256 - s) * r) >> 7) + 2 * s - 256; }
};
struct Darken {
    static int X(int r, int s) { return r < s ? r : s; }
};
struct Lighten {
    static int X(int r, int s) { return r > s ? r : s; }
};
struct Multiply {
    // Divides by 256, so 255 times 255 gives 254, not 255.
    static int X(int r, int s) { return (r * s) >> 8; }
};
struct Screen {
    // A source of 0 passes r through, since (256 * r) >> 8 is r; a source of 255 stays 255, since
    // r >> 8 is 0.
    static int X(int r, int s) { return s + (((256 - s) * r) >> 8); }
};
struct Difference {
    static int X(int r, int s) {
        const int d = r - s;
        return d < 0 ? -d : d;
    }
};
struct Add {
    static int X(int r, int s) { return r + s > 255 ? 255 : r + s; }
};
struct Subtract {
    static int X(int r, int s) { return r > s ? r - s : 0; }
};
struct AddCarry {
    // Reaches 510, and SubCarry reaches -255; at a mix of 0 only the low byte is kept, so 200 +
    // 100 gives 44.
    static int X(int r, int s) { return r + s; }
};
struct SubCarry {
    static int X(int r, int s) { return r - s; }
};
struct LogAnd {
    static int X(int r, int s) { return r & s; }
};
struct LogOr {
    static int X(int r, int s) { return r | s; }
};
struct LogXor {
    static int X(int r, int s) { return r ^ s; }
};

// One run of bytes: x by the mode, then x + floor(m (s - x) / 256) (an arithmetic shift of the
// signed product), the low byte kept.
template <class Mode>
void Munge(const u8* s, u8* r, long units, long bpu, unsigned long mix) {
    // A count or size of zero or below, or a null buffer, leaves the result untouched.
    if (units <= 0 || bpu <= 0 || !s || !r) return;
    // The run is handled as one flat array of units x bpu bytes, so every byte of a unit is
    // combined on its own.
    const std::size_t n = static_cast<std::size_t>(units) * static_cast<std::size_t>(bpu);
    const unsigned long m = ClampMix(mix);
    // Mix 0 keeps the mode's value alone, cut to its low byte.
    if (m == 0) {
        for (std::size_t i = 0; i < n; ++i) r[i] = static_cast<u8>(Mode::X(r[i], s[i]));
    } else if (m == 255) {
        // Mix 255 is an exact copy of the source because the blend below would stop one short: x =
        // 0, s = 200 gives (255 * 200) >> 8 = 199. memmove allows the source and result runs to be
        // the same or to overlap.
        if (r != s) std::memmove(r, s, n);
    } else {
        const int f = static_cast<int>(m);
        for (std::size_t i = 0; i < n; ++i) {
            const int x = Mode::X(r[i], s[i]);
            // x moves toward s by f / 256: x = 40, s = 200, f = 64 gives 40 + 40 = 80; with a
            // carry mode, x = 300, s = 100, f = 128 gives 300 - 100 = 200.
            r[i] = static_cast<u8>(x + ((f * (s[i] - x)) >> 8));
        }
    }
}

// True for a rectangle with no rows or no columns, inverted ones included.
bool Empty(const CiRect& r) { return !(r.top < r.bottom && r.left < r.right); }

// An image run record as the plain one its navigators make.
CNavProcess::CProcessData Plain(const CNavProcess::CImageProcessData& d) {
    // Each image navigator is passed on as a CMemBlock::CNavigator, and the geometry is copied
    // unchanged.
    return CNavProcess::CProcessData(d.source, d.destination, d.third, d.size, d.area, d.readArea, d.tile, d.markedArea);
}

}  // namespace

// --- construction ------------------------------------------------------------------------------

CNavProcess::CNavProcess() : CNavProcess(kDefaultProcess, 8) {}

// The head starts as {0, 'norm'}, for which HasApplyMode is 0. Undo entries are blockBytes long,
// so an undo step restores exactly blockBytes of the block that navUser points at. The undo limit
// starts at 10.
CNavProcess::CNavProcess(ENavProcessRegistry id, long blockBytes)
    : head{0, kNormal}, progressProc(nullptr), abortProc(nullptr), valid(0), processDirty(1), paramsDirty(1),
      identity(id), status(0), renderPeriod(), undoStack(static_cast<unsigned long>(blockBytes), 10),
      navUser(&head), preview(0) {
    // By default a rendering slice never runs out, so a pass covers its whole area in one call.
    renderPeriod.SetPeriod(0xFFFFFFFFUL);
    undoStack.Lock(1);  // recording starts when the owner calls LockUndo(0)
    valid = undoStack.IsValid();
}

CNavProcess::CNavProcess(const CNavProcess& o)
    : CBaseObject(o), head(o.head), progressProc(o.progressProc), abortProc(o.abortProc), valid(o.valid),
      processDirty(o.processDirty), paramsDirty(o.paramsDirty), identity(o.identity), status(o.status),
      renderPeriod(o.renderPeriod), undoStack(o.undoStack), navUser(o.navUser == &o.head ? &head : o.navUser),
      preview(o.preview) {
    // The copy is valid only when o was valid and the copied table exists.
    valid = o.valid && undoStack.IsValid() ? 1 : 0;
}

CNavProcess& CNavProcess::operator=(const CNavProcess& o) {
    if (this == &o) return *this;
    head = o.head;
    progressProc = o.progressProc;
    abortProc = o.abortProc;
    processDirty = o.processDirty;
    paramsDirty = o.paramsDirty;
    identity = o.identity;
    status = o.status;
    renderPeriod = o.renderPeriod;
    undoStack = o.undoStack;
    // The block pointer is rebound in the same way as in the copy constructor.
    navUser = o.navUser == &o.head ? &head : o.navUser;
    preview = o.preview;
    valid = o.valid && undoStack.IsValid() ? 1 : 0;
    return *this;
}

CNavProcess::~CNavProcess() {}

// --- virtual operations ------------------------------------------------------------------------

void CNavProcess::MarkDirty(unsigned char flag) {
    // Both flags take the same value here, while the rendering protocol clears them separately.
    processDirty = flag;
    paramsDirty = flag;
}

void CNavProcess::ClearStatus() {
    status = 0;
    preview = 0;
}

void CNavProcess::GetTileSize(C2iVector& tile, C2iVector& overlap, unsigned char& flag) {
    // One tile of 32000 x 32000 covers any area up to that size, so the base walk yields the whole
    // area in a single step.
    tile = C2iVector(32000, 32000);
    overlap = C2iVector(0, 0);
    flag = 0;
}

// Only command and value are read.
void CNavProcess::SetParameter(long command, long, long value, long, long) {
    switch (static_cast<unsigned long>(command)) {
    case kSetApplyMode:
        // The mode is stored unchecked; an unknown mode later makes DoApplyMode do nothing.
        navUser->aply = static_cast<unsigned long>(value);
        break;
    case kSetComposite:
        navUser->comp = value;
        break;
    case kRandomComposite:
        // The result runs from 0 to 99, well short of the 255 that would give back the source.
        navUser->comp = static_cast<long>(CMath::randomu_(CMath::gs_) % 100);
        break;
    case kUndo:
        // The entry's bytes overwrite the block that navUser points at, head and subclass
        // parameters alike.
        undoStack.Undo(reinterpret_cast<char*>(navUser));
        break;
    case kRedo:
        undoStack.Redo(reinterpret_cast<char*>(navUser));
        break;
    default:
        break;
    }
}

void CNavProcess::SetDefaultParams() {}

// The base process renders nothing of its own: the run is only the apply step, and the third
// navigator is unused.
void CNavProcess::ProcessNavs(const CProcessData& data) { DoApplyMode(data.source, data.destination); }

void CNavProcess::ProcessNavs(const CImageProcessData& data) { ProcessNavs(Plain(data)); }

void CNavProcess::ProcessNavs(CMemBlock::CNavigator* source, CMemBlock::CNavigator* destination, CMemBlock::CNavigator*) {
    DoApplyMode(source, destination);
}

void CNavProcess::ProcessNavs(CImage::CImNavigator* source, CImage::CImNavigator* destination, CImage::CImNavigator* third) {
    ProcessNavs(static_cast<CMemBlock::CNavigator*>(source), static_cast<CMemBlock::CNavigator*>(destination),
                static_cast<CMemBlock::CNavigator*>(third));
}

// Tiles run left to right along a band of the tile's height, bands top to bottom; the last tile
// of a band and the last band are cut at the area's edge. An empty area, or a tile without size,
// has no tiles at all (rather than an empty first tile for ever).
unsigned char CNavProcess::AdvanceProcessAreas(CProcessData& data, unsigned char mark) {
    C2iVector size, overlap;
    unsigned char flag = 0;
    // This call is virtual, so a subclass's tile size, overlap and mark flag drive the walk.
    GetTileSize(size, overlap, flag);
    const long w = size.x, h = size.y;
    const CiRect& a = data.area;
    CiRect& t = data.tile;
    if (Empty(a) || w <= 0 || h <= 0) {
        t = data.readArea = data.markedArea = CiRect(0);
        return 0;
    }
    // An empty tile means the walk has not begun, so the first tile sits at the area's top-left
    // corner.
    if (Empty(t)) {
        t = CiRect(a.top, a.left, vx::WAdd(a.top, h), vx::WAdd(a.left, w));
    } else {
        // Only a tile's right and bottom are ever cut, so its left and top stay on the grid from
        // the area's corner. Take an area 100 wide and 50 tall with tiles of 32: the lefts are 0,
        // 32, 64 and 96 (the last cut at 100), the bands start at tops 0 and 32 (the second cut at
        // 50), giving eight tiles and then 0.
        t.left = vx::WAdd(t.left, w);
        t.right = vx::WAdd(t.right, w);
        // Once past the right edge, the walk goes back to the area's left, one band down.
        if (t.left >= a.right) {
            t.left = a.left;
            t.right = vx::WAdd(a.left, w);
            t.top = vx::WAdd(t.top, h);
            t.bottom = vx::WAdd(t.bottom, h);
            if (t.top >= a.bottom) {
                t = data.readArea = data.markedArea = CiRect(0);
                return 0;
            }
        }
    }
    t = CiRect::Intersection(t, a);
    data.readArea = t;
    // The tile is marked only when both the process's flag and the caller's mark are set;
    // otherwise the marked area is an empty rectangle.
    data.markedArea = flag && mark ? t : CiRect(0);
    if (overlap.x != 0 || overlap.y != 0) {
        CiRect& r = data.readArea;
        r.left = vx::WSub(r.left, overlap.x);
        r.right = vx::WAdd(r.right, overlap.x);
        r.top = vx::WSub(r.top, overlap.y);
        r.bottom = vx::WAdd(r.bottom, overlap.y);
        // A tile (32, 32)-(64, 64) with overlap 4 reads (28, 28)-(68, 68), which is then clipped
        // to the image's size.y rows and size.x columns.
        r = CiRect::Intersection(r, CiRect(0, 0, data.size.y, data.size.x));
    }
    return 1;
}

namespace {

// Only the geometry goes back; the navigators are left as the caller set them.
void Back(const CNavProcess::CProcessData& p, CNavProcess::CImageProcessData& d) {
    d.size = p.size;
    d.area = p.area;
    d.readArea = p.readArea;
    d.tile = p.tile;
    d.markedArea = p.markedArea;
}

}  // namespace

unsigned char CNavProcess::AdvanceProcessAreas(CImageProcessData& data, unsigned char mark) {
    CProcessData p = Plain(data);
    // The walk keeps its place in data's tile, so copying the tile back is what lets the next call
    // go on.
    const unsigned char r = AdvanceProcessAreas(p, mark);
    Back(p, data);
    return r;
}

void CNavProcess::SetProcessAreas(CProcessData&) {}

void CNavProcess::SetProcessAreas(CImageProcessData& data) {
    CProcessData p = Plain(data);
    SetProcessAreas(p);
    Back(p, data);
}

// --- callbacks and undo ------------------------------------------------------------------------

void CNavProcess::CallProgressProc(long done, long total) {
    if (progressProc) progressProc(done, total);
}

// With no abort callback the answer is 0, so rendering goes on.
unsigned char CNavProcess::CallAbortProc() { return abortProc ? abortProc() : 0; }

unsigned char CNavProcess::CanUndo() const { return undoStack.CanUndo(); }
unsigned char CNavProcess::CanRedo() const { return undoStack.CanRedo(); }
void CNavProcess::LockUndo(unsigned char flag) { undoStack.Lock(flag); }
void CNavProcess::SetUndoLimit(unsigned long limit) { undoStack.SetLimit(limit); }
// Records whatever block navUser names at this moment, one entry's size from its start.
unsigned char CNavProcess::AddParams() { return undoStack.AddParams(reinterpret_cast<const char*>(navUser)); }

// --- pixels ------------------------------------------------------------------------------------

void CNavProcess::CopyNavs(CMemBlock::CNavigator* source, CMemBlock::CNavigator* destination) {
    // Returns without copying when either navigator, or its B_(), is null.
    if (!source || !destination || !source->B_() || !destination->B_()) return;
    // The destination's size decides what is copied; the source is read at the same coordinates.
    const unsigned long w = destination->TotalX(), h = destination->TotalY(), bpu = destination->BytesPerUnit();
    // With equal unit sizes each row goes in one memmove of w x bpu bytes; otherwise each unit
    // copies the destination's bpu bytes from the start of the source unit.
    const bool rows = source->BytesPerUnit() == bpu;
    for (unsigned long y = 0; y < h; ++y) {
        if (rows) {
            std::memmove(destination->AtAbs(0, y), source->AtAbs(0, y), static_cast<std::size_t>(w) * bpu);
            continue;
        }
        for (unsigned long x = 0; x < w; ++x) std::memmove(destination->AtAbs(x, y), source->AtAbs(x, y), bpu);
    }
}

void CNavProcess::DoApplyMode(CMemBlock::CNavigator* source, CMemBlock::CNavigator* result) {
    if (!result || !result->B_()) return;
    // With no source the mode combines the result with itself, so Multiply squares it and
    // Difference zeroes it before the mix.
    if (!source || !source->B_()) source = result;
    const MungeProcPtr munge = MungeFor(navUser->aply);
    if (!munge) return;
    const unsigned long mix = ClampMix(static_cast<unsigned long>(navUser->comp));
    // 'norm' at mix 0 would leave every byte as it is, so the rows are not walked at all.
    if (munge == &MungeNorm && mix == 0) return;
    const long units = static_cast<long>(result->TotalX()), bpu = static_cast<long>(result->BytesPerUnit());
    const unsigned long h = result->TotalY();
    for (unsigned long y = 0; y < h; ++y)
        munge(reinterpret_cast<const u8*>(source->AtAbs(0, y)), reinterpret_cast<u8*>(result->AtAbs(0, y)), units, bpu, mix);
}

void CNavProcess::ApplyMode_(const unsigned char* source, unsigned char* result, long units, long bytesPerUnit,
                             unsigned long mix, long mode) {
    if (const MungeProcPtr munge = MungeFor(static_cast<unsigned long>(mode)))
        munge(source, result, units, bytesPerUnit, ClampMix(mix));
}

// Every apply mode has its row function here; any other value yields null.
CNavProcess::MungeProcPtr CNavProcess::MungeFor(unsigned long mode) {
    switch (mode) {
    case kNormal: return &MungeNorm;
    case kProceduralPlus: return &MungeProcedural;
    case kProceduralMinus: return &MungeReverse;
    case kDarkenOnly: return &MungeDarken;
    case kLightenOnly: return &MungeLighten;
    case kMultiply: return &MungeMultiply;
    case kScreen: return &MungeScreen;
    case kDifference: return &MungeDifference;
    case kAdd: return &MungeAdd;
    case kSubtract: return &MungeSubtract;
    case kAddCarry: return &MungeAddCarry;
    case kSubtractCarry: return &MungeSubCarry;
    case kLogicalAnd: return &MungeLogAND;
    case kLogicalOr: return &MungeLogOR;
    case kLogicalXor: return &MungeLogXOR;
    default: return nullptr;
    }
}

unsigned char CNavProcess::CalcFinalPixel(unsigned char s, long x, unsigned long m) {
    m = ClampMix(m);
    if (m == 255) return s;
    // x = 40, s = 200, m = 64 gives 80. The 255 case is handled on its own because the product
    // would give 199 for x = 0.
    return static_cast<u8>(x + ((static_cast<long>(m) * (static_cast<long>(s) - x)) >> 8));
}

void CNavProcess::MungeNorm(const u8* s, u8* r, long units, long bpu, unsigned long mix) {
    // Munge at mix 0 would rewrite each byte with itself, so returning here skips that pass.
    if (ClampMix(mix) == 0) return;  // the result stays as it is
    Munge<Norm>(s, r, units, bpu, mix);
}
// Every other mode: its rule through the one row loop.
#define NX_MUNGE_ROW(name, Mode)                                                                  \
    void CNavProcess::name(const u8* s, u8* r, long units, long bpu, unsigned long mix) {       \
        Munge<Mode>(s, r, units, bpu, mix);                                                     \
    }
// Each line defines one mode's row function as Munge with that mode's rule; MungeFor maps the
// FourCCs to these functions.
NX_MUNGE_ROW(MungeProcedural, Procedural)
NX_MUNGE_ROW(MungeReverse, Reverse)
NX_MUNGE_ROW(MungeLighten, Lighten)
NX_MUNGE_ROW(MungeDarken, Darken)
NX_MUNGE_ROW(MungeAdd, Add)
NX_MUNGE_ROW(MungeSubtract, Subtract)
NX_MUNGE_ROW(MungeMultiply, Multiply)
NX_MUNGE_ROW(MungeScreen, Screen)
NX_MUNGE_ROW(MungeDifference, Difference)
NX_MUNGE_ROW(MungeAddCarry, AddCarry)
NX_MUNGE_ROW(MungeSubCarry, SubCarry)
NX_MUNGE_ROW(MungeLogOR, LogOr)
NX_MUNGE_ROW(MungeLogAND, LogAnd)
NX_MUNGE_ROW(MungeLogXOR, LogXor)
#undef NX_MUNGE_ROW

// --- undo stack --------------------------------------------------------------------------------

CNavProcess::CUserParamStack::CUserParamStack() : CUserParamStack(8, 10) {}

// The stack starts unlocked, at position 0, with an empty table; the owning process locks it in
// its own constructor.
CNavProcess::CUserParamStack::CUserParamStack(unsigned long entryBytes, long n)
    : CDynTable(entryBytes, 4, 0, nullptr), locked(0), limit(n), position(0) {}

CNavProcess::CUserParamStack::CUserParamStack(const CUserParamStack& o)
    : CDynTable(o), locked(o.locked), limit(o.limit), position(o.position) {}

CNavProcess::CUserParamStack& CNavProcess::CUserParamStack::operator=(const CUserParamStack& o) {
    if (this != &o) {
        CDynTable::operator=(o);
        locked = o.locked;
        limit = o.limit;
        position = o.position;
    }
    return *this;
}

CNavProcess::CUserParamStack::~CUserParamStack() {}

// The oldest entries go while there are more than the limit, so a limit lowered under a full
// stack takes effect at the next record instead of letting the stack grow without end.
unsigned char CNavProcess::CUserParamStack::AddParams(const char* block) {
    if (locked || !block || !IsValid()) return 0;
    // Anything after the position is redo history and is dropped: with 5 entries at position 2,
    // entries 3 and 4 go.
    if (used != 0 && position + 1 < static_cast<long>(used))
        Remove(static_cast<unsigned long>(position + 1), used - static_cast<unsigned long>(position + 1));
    if (!Grow(block, 1)) return 0;
    const long keep = limit > 1 ? limit : 1;
    // A limit of 10 with 11 entries drops one; a limit lowered to 3 under 10 entries drops 8 once
    // the 11th entry is in.
    if (static_cast<long>(used) > keep) Remove(0, used - static_cast<unsigned long>(keep));
    // After the first record the position is 0, so CanUndo stays 0 until a second block is
    // recorded.
    position = static_cast<long>(used) - 1;
    return 1;
}

unsigned char CNavProcess::CUserParamStack::Undo(char* block) {
    if (!CanUndo() || !block || position > static_cast<long>(used)) return 0;  // position 1..used
    // Steps back first, then restores: with 3 entries at position 2, entry 1 is copied into block.
    --position;
    // Copies entrySize bytes, the entry size given at construction.
    std::memcpy(block, GetEntry(static_cast<unsigned long>(position)), entrySize);
    return 1;
}

unsigned char CNavProcess::CUserParamStack::Redo(char* block) {
    if (!CanRedo() || !block || position < 0) return 0;
    // With 3 entries at position 1, entry 2 is copied.
    ++position;
    std::memcpy(block, GetEntry(static_cast<unsigned long>(position)), entrySize);
    return 1;
}

// --- run records -------------------------------------------------------------------------------

namespace {

// Every member of a run record from another (the base object's own state is not copied).
template <class Record>
void AssignRecord(Record& to, const Record& o) {
    // Both record types share this helper, since their members have the same names.
    to.source = o.source;
    to.destination = o.destination;
    to.third = o.third;
    to.size = o.size;
    to.area = o.area;
    to.readArea = o.readArea;
    to.tile = o.tile;
    to.markedArea = o.markedArea;
}

}  // namespace

CNavProcess::CProcessData::CProcessData(CMemBlock::CNavigator* s, CMemBlock::CNavigator* d, CMemBlock::CNavigator* t,
                                        const C2iVector& sz, const CiRect& a, const CiRect& r, const CiRect& tl,
                                        const CiRect& m)
    : source(s), destination(d), third(t), size(sz), area(a), readArea(r), tile(tl), markedArea(m) {}

CNavProcess::CProcessData::CProcessData(const CProcessData& o)
    : CBaseObject(o), source(o.source), destination(o.destination), third(o.third), size(o.size), area(o.area),
      readArea(o.readArea), tile(o.tile), markedArea(o.markedArea) {}

CNavProcess::CProcessData& CNavProcess::CProcessData::operator=(const CProcessData& o) {
    AssignRecord(*this, o);
    return *this;
}

CNavProcess::CProcessData::~CProcessData() {}

CNavProcess::CImageProcessData::CImageProcessData(CImage::CImNavigator* s, CImage::CImNavigator* d,
                                                  CImage::CImNavigator* t, const C2iVector& sz, const CiRect& a,
                                                  const CiRect& r, const CiRect& tl, const CiRect& m)
    : source(s), destination(d), third(t), size(sz), area(a), readArea(r), tile(tl), markedArea(m) {}

CNavProcess::CImageProcessData::CImageProcessData(const CImageProcessData& o)
    : CBaseObject(o), source(o.source), destination(o.destination), third(o.third), size(o.size), area(o.area),
      readArea(o.readArea), tile(o.tile), markedArea(o.markedArea) {}

CNavProcess::CImageProcessData& CNavProcess::CImageProcessData::operator=(const CImageProcessData& o) {
    AssignRecord(*this, o);
    return *this;
}

CNavProcess::CImageProcessData::~CImageProcessData() {}
