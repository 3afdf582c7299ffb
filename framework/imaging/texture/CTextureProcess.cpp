/*
 * CTextureProcess keeps the texture's parameters in its user block, builds an owned CTexture tree
 * from them, and renders that tree into 32-bit pixel destinations. SetParameter edits the block
 * and marks the process dirty, and ProcessNavs rebuilds the tree when the parameters are dirty,
 * then renders from curRenderRow. It renders timed bands when the tile is the whole area and one
 * pass per tile otherwise, and curRenderRow carries progress across calls. AddParams and
 * DoUndoRedo store and restore the parameters and the tree's gradient as fixed rows in the undo
 * stack. ExchangeDiskParams, ReadDiskParams and LoadRandomGradient move the parameters and the
 * gradient to and from resource records.
 */
#include "imaging/texture/CTextureProcess.h"

#include <cmath>
#include <cstring>

#include "foundation/CMath.h"
#include "foundation/CMemPool.h"
#include "foundation/CResourceFile.h"
#include "imaging/texture/VxTextureRecord.h"

// The parameter block must stay exactly 192 bytes, since it is handed to the base as the process's
// user data.
static_assert(sizeof(CTextureProcess::STextureUser) == 192, "the parameter block has one size on every target");

namespace {

// An undo entry: the parameters as plain values and the tree gradient's 513 entries.
struct SUndoEntry {
    // The entry is copied byte for byte into and out of an undo row of kUndoBytes, so it holds
    // only plain values. The gradient's channels are held at 16 bits each.
    long comp;
    unsigned long aply;
    double trans[3][6];  // glue, layer 1, layer 2
    unsigned long cTableID, glueID, layer1ID, layer2ID;
    unsigned long mutateFlags;
    long mutateAmount;
    unsigned long opacityBackground;
    long textureScaling;
    unsigned short gradient[CGradient::kEntries][4];  // a, r, g, b
};
static_assert(sizeof(SUndoEntry) <= CTextureProcess::kUndoBytes, "an undo entry fits its row");

bool Same(const CiRect& a, const CiRect& b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}
unsigned long Smaller(unsigned long a, unsigned long b) { return a < b ? a : b; }
// This divides and rounds up, so 10 and 4 give 3.
unsigned long CeilDiv(unsigned long a, unsigned long b) { return a / b + (a % b ? 1 : 0); }

// The six coefficients are narrowed to float for the record. Reading back through FromFloats
// widens them, but any precision beyond float is lost.
void ToFloats(const C23Affine& t, float* f) {
    const double* m = t.Access();
    for (int k = 0; k < 6; ++k) f[k] = static_cast<float>(m[k]);
}
void FromFloats(const float* f, C23Affine& t) {
    double* m = t.Access();
    for (int k = 0; k < 6; ++k) m[k] = static_cast<double>(f[k]);
}

// The 32-bit pixels of a destination: its first pixel and its row length in pixels; null when its
// units are not 32-bit pixels.
unsigned long* Pixels(CMemBlock::CNavigator* d, unsigned long& rowLength) {
    // The destination needs 4-byte units and a row size that is a multiple of 4 bytes. For
    // example, rows of 4000 bytes give a row length of 1000 pixels.
    if (!d || !d->B_() || d->BytesPerUnit() != 4 || d->BytesPerRow() % 4 != 0) return nullptr;
    rowLength = d->BytesPerRow() / 4;
    return reinterpret_cast<unsigned long*>(d->B_());
}

}  // namespace

CTextureProcess::STextureUser::STextureUser()
    : comp(0), aply(kNormal), simple(), mutateFlags(0xFFFFFFFFUL), mutateAmount(100), opacityBackground(0),
      textureScaling(0) {
    // A colour table of 100 marks the gradient as already held by the tree.
    simple.cTableID = 100;
}

// --- construction ----------------------------------------------------------------------------------

CTextureProcess::CTextureProcess() : CTextureProcess(kTextureProcess) {}

CTextureProcess::CTextureProcess(ENavProcessRegistry identity)
    : CNavProcess(identity, kUndoBytes),
      texValid(0),
      user(),
      curRenderRow(0),
      outputKind(CTexture::ePixel),
      tree(nullptr),
      blockSize(1),
      renderFailed(0) {
    SetNavUser(&user);
    user.textureScaling = 0;
    // A render period this long makes the banded path in ProcessNavs render whole areas before it
    // checks the clock.
    SetRenderPeriod(0x7FFFFFFFUL);
    SetDefaultParams();
    // SetDefaultParams clears the colour table to 0, so it is set back to 100 before the tree is
    // built.
    user.simple.cTableID = 100;
    tree = user.simple.MakeTLTex();
    // The base's valid flag and a built tree are both needed before rendering is allowed.
    texValid = tree && valid ? 1 : 0;
}

CTextureProcess::CTextureProcess(const CTextureProcess& o)
    : CNavProcess(o),
      texValid(0),
      user(o.user),
      curRenderRow(o.curRenderRow),
      outputKind(o.outputKind),
      tree(o.tree ? new CTexture(*o.tree) : nullptr),
      blockSize(o.blockSize),
      renderFailed(o.renderFailed) {
    SetNavUser(&user);
    // The tree is copied deeply. If that copy fails, the new process is marked invalid rather than
    // sharing the other's tree.
    texValid = o.texValid && tree ? 1 : 0;
}

CTextureProcess& CTextureProcess::operator=(const CTextureProcess& o) {
    if (this != &o) CopyFrom_(o);
    return *this;
}

void CTextureProcess::CopyFrom_(const CTextureProcess& o) {
    CTexture* copy = o.tree ? new CTexture(*o.tree) : nullptr;
    if (o.tree && !copy) return;  // no memory for the tree: this process stays as it was
    // After the base assignment, the base is pointed back at this object's own block before that
    // block is overwritten.
    CNavProcess::operator=(o);
    SetNavUser(&user);
    user = o.user;
    curRenderRow = o.curRenderRow;
    outputKind = o.outputKind;
    blockSize = o.blockSize;
    renderFailed = o.renderFailed;
    delete tree;
    tree = copy;
    texValid = o.texValid && tree ? 1 : 0;
}

CTextureProcess::~CTextureProcess() { delete tree; }

// --- parameters ------------------------------------------------------------------------------------

void CTextureProcess::GetTileSize(C2iVector& tile, C2iVector& overlap, unsigned char& flag) {
    // Tiles are 32000 pixels wide and 4 rows high, with no overlap, so a scanline tile spans the
    // full width.
    tile = C2iVector(32000, 4);
    overlap = C2iVector(0, 0);
    flag = 0;
}

// Transforms, mutate settings beyond these, and the gradient are left as they are. Block size and
// output kind return to one point per pixel.
void CTextureProcess::SetDefaultParams() {
    user.comp = 0;
    user.aply = kNormal;
    user.simple.cTableID = 0;
    user.simple.layer2ID = 0;
    user.simple.glueID = 15;
    user.simple.layer1ID = 8;
    user.mutateAmount = 100;
    user.mutateFlags = 0xFFFFFFFFUL;
    outputKind = CTexture::ePixel;
    blockSize = 1;
}

void CTextureProcess::SetParameter(long command, long sub, long value, long, long) {
    CGradient* g = tree ? tree->Gradient() : nullptr;
    // The tree's gradient reloaded from the description's colour table, which then names it (100).
    auto reloadGradient = [&](long id) {
        // Without a tree there is no gradient to load, but the colour table id is still set to
        // 100.
        if (g) {
            g->LoadFromRsrc(id);
            g->LinearizeAlpha();
        }
        user.simple.cTableID = 100;
    };
    switch (static_cast<unsigned long>(command)) {
    case kSetApplyMode: user.aply = static_cast<unsigned long>(value); break;
    case kSetComposite: user.comp = value; break;
    case kLoadGradient: reloadGradient(value); break;
    case kMutateFlags: {
        const unsigned long v = static_cast<unsigned long>(value);
        unsigned long& f = user.mutateFlags;
        switch (static_cast<unsigned long>(sub)) {
        case kFlagsClear: f &= ~v; break;
        case kFlagsSet: f = v; break;
        // If v shares any bit with the flags, all of v's bits are cleared. Otherwise they are all
        // set. For example, flags 0101 and v 0110 give 0001.
        case kFlagsToggle: f = (f & v) ? (f & ~v) : (f | v); break;
        case kFlagsOr: f |= v; break;
        default: break;
        }
        break;
    }
    case kMutate:
        // The stored amount is fourteen times the value, and Mutate receives it as a fraction. For
        // example, 5 becomes 70 and then 0.7.
        user.mutateAmount = static_cast<long>(static_cast<double>(value) * 14.0);
        user.simple.Mutate(static_cast<float>(static_cast<double>(user.mutateAmount) * 0.01), user.mutateFlags);
        // A mutation that picked another colour table has its gradient loaded into the tree.
        if (user.simple.cTableID != 100) reloadGradient(static_cast<long>(user.simple.cTableID));
        break;
    case kMutateColours:
        user.simple.MutateColors();
        reloadGradient(static_cast<long>(user.simple.cTableID));
        break;
    case kUndo:
    case kRedo: DoUndoRedo(command); break;
    case kRotate: RotateTexture(value); break;
    case kReset: SetDefaultParams(); break;
    case kRenderScale:
        // Block sizes 1-4 and 0 (four points per pixel).  A decision: any other value is ignored
        // and leaves block size and output kind as they were, since a block size of 7 or -1 would
        // divide the area wrongly or by zero and stride the wiretap past its destination.
        if (value >= 0 && value <= 4) {
            blockSize = value;
            outputKind = CTexture::BlockKind(static_cast<unsigned long>(value));
        }
        break;
    case kTextureScaling: user.textureScaling = value; break;
    // A value below 1 zooms by 1.25 and anything else by 0.8.
    case kZoom: ZoomTexture(value < 1 ? 1.25f : 0.8f); break;
    default: break;
    }
    // Every command marks the process dirty, including undo, redo and unknown commands.
    MarkDirty(1);
}

// --- transforms ----------------------------------------------------------------------------------

unsigned char CTextureProcess::PrepareTexture() {
    // The tree is rebuilt in place from the simple description, then prepared. A failed build
    // leaves the caller without a tree to use.
    if (!user.simple.MakeTLTex(tree, 0) || !tree) return 0;
    tree->Prepare(nullptr, 0);
    return 1;
}

namespace {

void CopyBack(CTexture* root, CTexture::CSimpleTexture& simple) {
    // Only relative transforms are copied back: the root's as the glue and its children's as the
    // two layers.
    simple.glueTrans = *root->RelTrans();
    if (root->Child1()) simple.layer1Trans = *root->Child1()->RelTrans();
    if (root->Child2()) simple.layer2Trans = *root->Child2()->RelTrans();
}

}  // namespace

void CTextureProcess::RotateTexture(long degrees) {
    // The tree first takes what changed in the parameters since it was last built, so that
    // copying its placement back loses none of it.
    if (!PrepareTexture()) return;
    // The rotation changes only the linear part (m0 to m3), so the translation m4 and m5 stays
    // put. For example, 90 degrees gives c = 0 and s = 1, so m0 becomes -m1 and m1 becomes m0.
    const double a = static_cast<double>(degrees) * static_cast<double>(CMath::pir_) / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    tree->Normalize(nullptr, 0);
    tree->Prepare(nullptr, 0);
    const C23Affine m0 = *tree->RelTrans();
    C23Affine m = m0;
    m.m0 = m0.m0 * c - m0.m1 * s;
    m.m1 = m0.m1 * c + m0.m0 * s;
    m.m2 = m0.m2 * c - m0.m3 * s;
    m.m3 = m0.m3 * c + m0.m2 * s;
    tree->SetTrans(m);
    tree->Normalize(nullptr, 0);
    tree->Prepare(nullptr, 0);
    CopyBack(tree, user.simple);
}

void CTextureProcess::ZoomTexture(float factor) {
    if (!PrepareTexture()) return;
    tree->Normalize(nullptr, 0);
    tree->Prepare(nullptr, 0);
    C23Affine m = *tree->RelTrans();
    m.Zoom(static_cast<double>(factor));
    tree->SetTrans(m);
    // Here the copy back is taken straight after SetTrans, before the second Normalize, so the
    // description holds the zoomed transform as it was set.
    CopyBack(tree, user.simple);
    tree->Normalize(nullptr, 0);
    tree->Prepare(nullptr, 0);
}

unsigned char CTextureProcess::PanImage(CImage* image, const C2iVector& offset) {
    if (!tree) return 0;
    // A block size of 0, meaning four points per pixel, is passed as 1.
    return tree->PanImage(image, blockSize ? static_cast<unsigned long>(blockSize) : 1, offset, &user.simple);
}

// --- copies and undo ---------------------------------------------------------------------------------

void CTextureProcess::CopyUserParams(CTextureProcess* other) {
    // A null or self source is ignored. The gradient is copied only when both processes have a
    // tree.
    if (!other || other == this) return;
    user = other->user;
    if (tree && other->tree) *tree->Gradient() = *other->tree->Gradient();
}

void CTextureProcess::SetTreeGradient(const unsigned short (*entries)[4]) {
    if (!tree) return;
    CGradient* g = tree->Gradient();
    for (long i = 0; i < CGradient::kEntries; ++i) g->SetColor(i, entries[i][0], entries[i][1], entries[i][2], entries[i][3]);
}

unsigned char CTextureProcess::AddParams() {
    if (!tree) return 0;
    CMemBlock row(kUndoBytes, CMemPool::Data());
    if (!row.IsValid() || !row.Get()) return 0;
    // Zeroing the row first gives padding and unused bytes fixed values in every entry.
    std::memset(row.Get(), 0, kUndoBytes);
    SUndoEntry* e = reinterpret_cast<SUndoEntry*>(row.Get());
    e->comp = user.comp;
    e->aply = user.aply;
    const C23Affine* ts[3] = {&user.simple.glueTrans, &user.simple.layer1Trans, &user.simple.layer2Trans};
    for (int t = 0; t < 3; ++t) std::memcpy(e->trans[t], ts[t]->Access(), sizeof e->trans[t]);
    e->cTableID = user.simple.cTableID;
    e->glueID = user.simple.glueID;
    e->layer1ID = user.simple.layer1ID;
    e->layer2ID = user.simple.layer2ID;
    e->mutateFlags = user.mutateFlags;
    e->mutateAmount = user.mutateAmount;
    e->opacityBackground = user.opacityBackground;
    e->textureScaling = user.textureScaling;
    const CImVector64* g = tree->Gradient()->Get();
    for (long i = 0; i < CGradient::kEntries; ++i) {
        e->gradient[i][0] = static_cast<unsigned short>(g[i].A_());
        e->gradient[i][1] = static_cast<unsigned short>(g[i].R_());
        e->gradient[i][2] = static_cast<unsigned short>(g[i].G_());
        e->gradient[i][3] = static_cast<unsigned short>(g[i].B_());
    }
    return undoStack.AddParams(row.Get());
}

unsigned char CTextureProcess::DoUndoRedo(long command) {
    CMemBlock row(kUndoBytes, CMemPool::Data());
    if (!row.IsValid() || !row.Get()) return 0;
    // Any command other than kUndo is taken as a redo. A failed pop leaves the parameters
    // untouched.
    const unsigned char ok = static_cast<unsigned long>(command) == kUndo ? undoStack.Undo(row.Get())
                                                                           : undoStack.Redo(row.Get());
    if (!ok) return 0;
    const SUndoEntry* e = reinterpret_cast<const SUndoEntry*>(row.Get());
    user.comp = e->comp;
    user.aply = e->aply;
    C23Affine* ts[3] = {&user.simple.glueTrans, &user.simple.layer1Trans, &user.simple.layer2Trans};
    for (int t = 0; t < 3; ++t) std::memcpy(ts[t]->Access(), e->trans[t], sizeof e->trans[t]);
    user.simple.cTableID = e->cTableID;
    user.simple.glueID = e->glueID;
    user.simple.layer1ID = e->layer1ID;
    user.simple.layer2ID = e->layer2ID;
    user.mutateFlags = e->mutateFlags;
    user.mutateAmount = e->mutateAmount;
    user.opacityBackground = e->opacityBackground;
    user.textureScaling = e->textureScaling;
    // Without a tree the parameters are still restored, but the gradient is not. The caller,
    // SetParameter, marks the process dirty afterwards, so the tree is rebuilt on the next render.
    SetTreeGradient(e->gradient);
    return 1;
}

// --- rendering -----------------------------------------------------------------------------------

void CTextureProcess::ProcessNavs(const CImageProcessData& data) {
    const CProcessData p(data.source, data.destination, data.third, data.size, data.area, data.readArea, data.tile,
                         data.markedArea);
    ProcessNavs(p);
}

void CTextureProcess::ProcessNavs(const CProcessData& data) {
    // The flag is cleared at each call and set by every failing path, so it describes only the
    // latest call.
    renderFailed = 0;
    if (!texValid || !tree) {
        renderFailed = 1;
        return;
    }
    // Changed parameters rebuild the tree and restart the render from row 0.
    if (paramsDirty) {
        if (!PrepareTexture()) {
            renderFailed = 1;
            return;
        }
        curRenderRow = 0;
        paramsDirty = 0;
    }
    unsigned long rowLength = 0;
    if (!Pixels(data.destination, rowLength)) {
        renderFailed = 1;
        return;
    }
    long height;
    // A tile equal to the whole area is rendered in bands until the period runs out. Otherwise
    // each tile is rendered in one pass.
    if (Same(data.tile, data.area)) {
        renderPeriod.BeginPeriod();
        height = data.tile.bottom - data.tile.top;
        const long width = data.tile.right - data.tile.left;
        if (height <= 0 || width <= 0) {
            // An empty area counts as finished.
            processDirty = 0;
            return;
        }
        // Bands until the area is done or the period is over; one band at least, so that a call
        // always gets on.
        while (curRenderRow < height) {
            if (!CreateTextureRect(tree, data.destination, static_cast<unsigned long>(width),
                                   static_cast<unsigned long>(height))) {
                renderFailed = 1;
                return;
            }
            // The clock is checked after each band, so every call renders at least one band.
            // curRenderRow carries the position to the next call.
            if (renderPeriod.PeriodElapsed()) break;
        }
    } else {
        height = data.area.bottom - data.area.top;
        const long width = data.area.right - data.area.left;
        if (height <= 0 || width <= 0) {
            processDirty = 0;
            return;
        }
        if (!CreateTextureScanLine(tree, data.destination, static_cast<unsigned long>(width),
                                   static_cast<unsigned long>(height))) {
            renderFailed = 1;
            return;
        }
    }
    // processDirty is cleared only after the last row is done, which keeps the process being
    // called until then.
    if (curRenderRow >= height) processDirty = 0;
}

unsigned char CTextureProcess::CreateTextureRect(CTexture* t, CMemBlock::CNavigator* destination, unsigned long width,
                                                 unsigned long height) {
    unsigned long rowLength = 0;
    unsigned long* pixels = Pixels(destination, rowLength);
    if (!t || !pixels || curRenderRow < 0) return 0;
    const unsigned long cur = static_cast<unsigned long>(curRenderRow);
    if (cur >= height) return 1;
    const unsigned long b = static_cast<unsigned long>(blockSize);
    // Bands of a block size that does not divide 64 hold whole blocks, so that each starts on a
    // block row.
    const unsigned long band = b > 1 ? kBandRows - kBandRows % b : static_cast<unsigned long>(kBandRows);
    // An area of at most kBandRows rows is rendered in one band. For example, block size 3 gives
    // bands of 63 rows, which is 21 whole blocks.
    const unsigned long rows = height <= kBandRows ? height - cur : Smaller(height - cur, band);
    const unsigned long end = cur + rows;
    // With texture scaling, the texture is computed for a fixed kScaledSize square whatever the
    // area's size.
    const unsigned long w = user.textureScaling ? kScaledSize : width;
    const unsigned long h = user.textureScaling ? kScaledSize : height;
    // What of the band lies inside the destination's rectangle.
    const unsigned long clipWidth = Smaller(width, destination->TotalX());
    // A band that starts below the destination's last row writes nothing, but it still counts as
    // done.
    const unsigned long clipHeight = destination->TotalY() > cur ? Smaller(rows, destination->TotalY() - cur) : 0;
    // Here the destination is taken to hold the whole area, so the band's first pixel is found by
    // row cur.
    unsigned long* first = pixels + static_cast<std::size_t>(cur) * rowLength;
    t->Prepare(nullptr, 0);
    unsigned char ok = 1;
    if (clipWidth && clipHeight) {
        if (b <= 1) {
            // The wiretap lets the tree write straight into the pixels at first, with the given
            // row length, and it is removed before returning.
            t->InstallWiretap(first, rowLength, CTexture::BlockKind(b));
            const CiRect rect(static_cast<long>(cur), 0, static_cast<long>(cur + clipHeight), static_cast<long>(clipWidth));
            // Block size 0 samples four points per pixel, and 1 samples one.
            ok = b ? t->ComputeRect(w, h, rect) : t->ComputeRect4x(w, h, rect);
            t->RemoveWiretap();
        } else {
            // The rectangle is given in blocks. For example, block size 3, rows 63 to 126 and a
            // width of 100 give block rows 21 to 42 and 34 block columns, with the last column
            // clipped to clipWidth.
            const CiRect rect(static_cast<long>(cur / b), 0, static_cast<long>(CeilDiv(end, b)),
                              static_cast<long>(CeilDiv(width, b)));
            ok = t->ComputeBlocks(w / b, h / b, rect, b, first, rowLength, cur % b, clipWidth, clipHeight);
        }
    }
    // On failure curRenderRow is not advanced, so the same band is tried again.
    if (!ok) return 0;
    curRenderRow = static_cast<long>(end);
    return 1;
}

unsigned char CTextureProcess::CreateTextureScanLine(CTexture* t, CMemBlock::CNavigator* destination,
                                                     unsigned long width, unsigned long height) {
    unsigned long rowLength = 0;
    unsigned long* pixels = Pixels(destination, rowLength);
    if (!t || !pixels || curRenderRow < 0) return 0;
    const unsigned long cur = static_cast<unsigned long>(curRenderRow);
    if (cur >= height) return 1;
    const unsigned long b = static_cast<unsigned long>(blockSize);
    // The destination is just this tile, so its pixels start at the tile's first row, while cur to
    // end tells the tree which rows of the picture they are.
    const unsigned long rows = Smaller(destination->TotalY(), height - cur);
    const unsigned long end = cur + rows;
    const unsigned long w = user.textureScaling ? kScaledSize : width;
    const unsigned long h = user.textureScaling ? kScaledSize : height;
    const unsigned long clipWidth = Smaller(width, destination->TotalX());
    t->Prepare(nullptr, 0);
    if (clipWidth && rows) {
        if (b <= 1) {
            // The tile's rows of the picture, the width written, as one rectangle: its rows sample
            // where the picture's scanlines do, and go to the work pool together.
            t->InstallWiretap(pixels, rowLength, CTexture::BlockKind(b));
            const CiRect rect(static_cast<long>(cur), 0, static_cast<long>(end), static_cast<long>(clipWidth));
            const unsigned char ok = b ? t->ComputeRect(w, h, rect) : t->ComputeRect4x(w, h, rect);
            t->RemoveWiretap();
            if (!ok) return 0;
        } else {
            // The tile's rows take the block rows they lie in, so that tiles of any height
            // continue the blocks of the tile before.
            const CiRect rect(static_cast<long>(cur / b), 0, static_cast<long>(CeilDiv(end, b)),
                              static_cast<long>(CeilDiv(width, b)));
            // cur % b is the offset of the tile's first row within its block row. For example,
            // block size 4 and cur = 6 start at block row 1, two rows in.
            if (!t->ComputeBlocks(w / b, h / b, rect, b, pixels, rowLength, cur % b, clipWidth, rows)) return 0;
        }
    }
    curRenderRow = static_cast<long>(end);
    return 1;
}

void CTextureProcess::UpdateColors(CGradient* gradient, CImage::CImNavigator& area) {
    if (!gradient || !area.IsValid() || !area.B_()) return;
    CImVector table[256];
    gradient->CvtTo256x32(table);
    // Entry k keeps alpha k, so each pixel's alpha stays its gradient index, and colours can be
    // updated again later with another gradient.
    for (int k = 0; k < 256; ++k) table[k].SetA(static_cast<unsigned char>(k));
    const unsigned long w = area.TotalX(), h = area.TotalY();
    for (unsigned long y = 0; y < h; ++y) {
        CImVector* p = area.AtAbs(0, y);
        for (unsigned long x = 0; x < w; ++x) p[x] = table[p[x].A_()];
    }
}

// --- the record ----------------------------------------------------------------------------------

unsigned char CTextureProcess::ExchangeDiskParams(CMemBlock& record, unsigned char read) {
    if (read) {
        vxtex::RecordHead head;
        vxgrad::Entry entries[vxgrad::kEntries];
        bool hasGradient = false;
        if (!record.IsValid() || !vxtex::ReadRecord(reinterpret_cast<const std::uint8_t*>(record.Get()), record.Size(),
                                                    head, entries, hasGradient))
            return 0;
        // A gradient can only be stored in a tree, so a record that carries one fails without a
        // tree.
        if (hasGradient && !tree) return 0;
        user.comp = head.mix;
        user.aply = head.applyMode;
        FromFloats(head.glueTrans, user.simple.glueTrans);
        FromFloats(head.layer1Trans, user.simple.layer1Trans);
        FromFloats(head.layer2Trans, user.simple.layer2Trans);
        user.simple.glueID = head.glueId;
        user.simple.layer1ID = head.layer1Id;
        user.simple.layer2ID = head.layer2Id;
        // The mutate flags, mutate amount and opacity are written into the record, but this read
        // restores none of them.
        user.textureScaling = head.textureScaling;
        user.simple.cTableID = head.colourTable;
        if (hasGradient) {
            CGradient* g = tree->Gradient();
            for (long i = 0; i < CGradient::kEntries; ++i)
                g->SetColor(i, entries[i].a, entries[i].r, entries[i].g, entries[i].b);
            g->LinearizeAlpha();
        }
        return 1;
    }
    if (!tree) return 0;
    // The record is grown to the largest size before writing and then cut to the head plus the
    // compressed gradient's length.
    if (record.Size() < vxtex::kRecordMaxBytes && !record.Resize(vxtex::kRecordMaxBytes, 0)) return 0;
    if (!record.IsValid() || !record.Get()) return 0;
    // Writing also sets the description's colour table to the record's table id.
    user.simple.cTableID = vxtex::kRecordColourTable;
    vxtex::RecordHead head;
    head.mix = static_cast<std::int32_t>(user.comp);
    head.applyMode = static_cast<std::uint32_t>(user.aply);
    ToFloats(user.simple.glueTrans, head.glueTrans);
    ToFloats(user.simple.layer1Trans, head.layer1Trans);
    ToFloats(user.simple.layer2Trans, head.layer2Trans);
    head.colourTable = vxtex::kRecordColourTable;
    head.glueId = static_cast<std::uint32_t>(user.simple.glueID);
    head.layer1Id = static_cast<std::uint32_t>(user.simple.layer1ID);
    head.layer2Id = static_cast<std::uint32_t>(user.simple.layer2ID);
    head.mutateFlags = static_cast<std::uint32_t>(user.mutateFlags);
    head.mutateAmount = static_cast<std::int32_t>(user.mutateAmount);
    head.opacity = static_cast<std::uint32_t>(user.opacityBackground);
    head.textureScaling = static_cast<std::int32_t>(user.textureScaling);
    std::uint8_t* bytes = reinterpret_cast<std::uint8_t*>(record.Get());
    vxtex::WriteRecordHead(head, bytes, record.Size());
    const unsigned long n = tree->Gradient()->Compress(bytes + vxtex::kRecordHeadBytes);
    return record.Resize(static_cast<unsigned long>(vxtex::kRecordHeadBytes) + n, 1);
}

unsigned char CTextureProcess::ReadDiskParams(CResourceFile* file, long id) {
    if (!file) return 0;
    // The file is closed afterwards only if this call opened it.
    const bool opened = !file->IsOpen();
    if (opened && file->Open(CFile::kRead) != 0) return 0;
    unsigned char result = 0;
    CMemBlock block(vxtex::kRecordBlockBytes, CMemPool::Data());
    unsigned long size = 0;
    // The record is taken at its own length: the block's bytes past it are not a gradient part.
    if (block.IsValid() && file->Info(kRecordType, id, nullptr, size) == 0 && size <= block.Size() &&
        file->Read(block, kRecordType, id) == 0 && block.Resize(size, 1))
        result = ExchangeDiskParams(block, 1);
    if (opened) file->Close();
    return result;
}

unsigned char CTextureProcess::LoadRandomGradient(CResourceFile& file, long type) {
    if (!file.IsOpen() || !tree) return 0;
    const long id = static_cast<long>(file.Random(static_cast<unsigned long>(type)));
    // An id of 0 means the file gave no item of that type.
    if (id == 0) return 0;
    CMemBlock block(kGradientBlockBytes, CMemPool::Data());
    if (!block.IsValid()) return 0;
    unsigned long size = 0;
    // The preset item must read successfully. The data item's size is then checked against the
    // block before it is read into the same block.
    if (file.Read(block, kGradientPresetType, id) != 0 || file.Info(kGradientDataType, id, nullptr, size) != 0 ||
        size > block.Size() || file.Read(block, kGradientDataType, id) != 0)
        return 0;
    // Expanded at the item's own length: the block's bytes past a short item are not gradient data.
    CGradient* g = tree->Gradient();
    if (!g->Expand(reinterpret_cast<const unsigned char*>(block.Get()), size)) return 0;
    g->LinearizeAlpha();
    return 1;
}
