// The texture tree: construction and copies, binding, transforms, the row evaluator with its
// wiretaps and colour curves, the noise tables and scratch rows, and the flattened form.
#include "imaging/texture/CTexture.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "foundation/CMath.h"
#include "foundation/CMemBlock.h"
#include "foundation/CMemPool.h"
#include "imaging/texture/VxTextureFlat.h"
#include "imaging/texture/VxTextureNoise.h"

// InitTables fills entries 0..255, and each later entry i repeats entry i - 256. An index up to
// kNoiseEntries - 1 therefore needs no wrap.
unsigned char CTexture::usUNoise[kNoiseEntries] = {};
float CTexture::fusUNoise[kNoiseEntries] = {};
float CTexture::fusGNoise[kNoiseEntries] = {};
float CTexture::fsGNoise[kNoiseEntries] = {};
// These three blocks are created by InitTables and freed by DisposeTables. Every tree evaluates
// through the same scratch rows.
CMemBlock* CTexture::gPointBuffer = nullptr;
CMemBlock* CTexture::gDistortRows = nullptr;
CMemBlock* CTexture::gOutputRows = nullptr;
// The most recent non-degenerate matrix passed to ConstrainMatrix by any node. Until one arrives,
// it holds its default-constructed value.
C23Affine CTexture::gLastGoodMatrix;

namespace {

// One scratch row holds kBatch entries of 8 bytes. With the 576 shown, that is 72 entries, and
// 9,216 bytes is 16 rows.
const unsigned long kRowBytes = CTexture::kBatch * 8;                    // 576
const unsigned long kScratchBytes = kRowBytes * CTexture::kScratchRows;  // 9,216

void FillBlack(CImVector64* out, unsigned long count) {
    for (unsigned long k = 0; k < count; ++k) out[k].Black();
}

// 0xAARRGGBB of the high bytes of the four channels.
inline unsigned long Pixel(const CImVector64& v) {
    // The high byte of each channel is packed in turn. With ar = 0xABCD1234 and gb = 0x56789ABC,
    // the result is 0xAB12569A.
    const unsigned long ar = v.AR_(), gb = v.GB_();
    return (ar & 0xFF000000UL) | ((ar & 0xFF00UL) << 8) | ((gb >> 16) & 0xFF00UL) | ((gb >> 8) & 0xFFUL);
}

// A matrix counts as degenerate when its determinant's magnitude is not strictly between 1e-30 and
// 1e25. A zero scale gives 0, which is degenerate.
bool IsDegenerate(const C23Affine& m) {
    const double d = std::fabs(m.m3 * m.m0 - m.m1 * m.m2);
    // A NaN determinant is as degenerate as a zero one.
    return !(d > 1e-30 && d < 1e25);
}

}  // namespace

// --- construction and copies ---------------------------------------------------------------------

CTexture::CTexture()
    : nodeType(eLayerNode),
      cTableID(0),
      distortID(0),
      layerID(1),
      complexity(1),
      texParam(0.5f),
      distortAmt(1.0f),
      distortFn(nullptr),
      child1(nullptr),
      child2(nullptr),
      parent(nullptr),
      valueOnly(0),
      tapped(0),
      tapRowLength(0),
      tapDestination(nullptr),
      tapKind(eRaw64) {
    // The node stays unbound until Init or MakeLeafNode selects its function.
    nodeFn.layer = nullptr;
}

// A deep copy of o's subtree. The copy starts with no parent.
CTexture::CTexture(const CTexture& o)
    : CBaseObject(o), child1(nullptr), child2(nullptr), parent(nullptr) {
    CopyFrom_(o);
}

// This node keeps its own parent; only its members and subtree are replaced.
CTexture& CTexture::operator=(const CTexture& o) {
    if (this != &o) CopyFrom_(o);
    return *this;
}

// Clears the parent's pointer to this node so the parent never holds a dangling child, then frees
// the whole subtree.
CTexture::~CTexture() {
    if (parent) {
        if (parent->child1 == this) parent->child1 = nullptr;
        if (parent->child2 == this) parent->child2 = nullptr;
    }
    DeleteChildren_();
}

void CTexture::CopyFrom_(const CTexture& o) {
    // The other's subtrees are copied before this node lets go of its own: the other may lie
    // inside this node's subtree, or this node inside the other's.
    CTexture* c1 = o.child1 ? new CTexture(*o.child1) : nullptr;
    CTexture* c2 = o.child2 ? new CTexture(*o.child2) : nullptr;
    // A snapshot is needed because DeleteChildren_ may free o itself when o lies inside this
    // node's subtree.
    const CTexture src(o.nodeType, o);  // a childless snapshot of the other's own members
    DeleteChildren_();
    nodeType = src.nodeType;
    cTableID = src.cTableID;
    distortID = src.distortID;
    layerID = src.layerID;
    complexity = src.complexity;
    texParam = src.texParam;
    distortAmt = src.distortAmt;
    nodeFn = src.nodeFn;
    distortFn = src.distortFn;
    relTrans = src.relTrans;
    absTrans = src.absTrans;
    distRelTrans = src.distRelTrans;
    distAbsTrans = src.distAbsTrans;
    distInvTrans = src.distInvTrans;
    gradient = src.gradient;
    valueOnly = src.valueOnly;
    tapped = src.tapped;
    tapRowLength = src.tapRowLength;
    // The tap destination pointer is copied as is, so both nodes write to the same buffer.
    tapDestination = src.tapDestination;
    tapKind = src.tapKind;
    child1 = c1;
    child2 = c2;
    if (child1) child1->parent = this;
    if (child2) child2->parent = this;
}

// The first argument is ignored. The result copies every member except the child and parent links,
// which start null.
CTexture::CTexture(unsigned long, const CTexture& o)
    : CBaseObject(o),
      nodeType(o.nodeType),
      cTableID(o.cTableID),
      distortID(o.distortID),
      layerID(o.layerID),
      complexity(o.complexity),
      texParam(o.texParam),
      distortAmt(o.distortAmt),
      nodeFn(o.nodeFn),
      distortFn(o.distortFn),
      child1(nullptr),
      child2(nullptr),
      parent(nullptr),
      relTrans(o.relTrans),
      absTrans(o.absTrans),
      distRelTrans(o.distRelTrans),
      distAbsTrans(o.distAbsTrans),
      distInvTrans(o.distInvTrans),
      gradient(o.gradient),
      valueOnly(o.valueOnly),
      tapped(o.tapped),
      tapRowLength(o.tapRowLength),
      tapDestination(o.tapDestination),
      tapKind(o.tapKind) {}

// The child links are cleared before any delete, so a child's destructor finds nothing in this
// node to clear.
void CTexture::DeleteChildren_() {
    CTexture* c1 = child1;
    CTexture* c2 = child2;
    child1 = nullptr;
    child2 = nullptr;
    if (c1) {
        c1->parent = nullptr;
        delete c1;
    }
    if (c2) {
        c2->parent = nullptr;
        delete c2;
    }
}

// --- setters and binding ---------------------------------------------------------------------------

unsigned char CTexture::SetCTableID(unsigned long id) {
    // An ID of 0 succeeds without touching the gradient. A failed load still records the ID but
    // falls back to a linear gradient and returns 0.
    cTableID = id;
    if (id == 0 || gradient.LoadFromRsrc(static_cast<long>(id))) return 1;
    gradient.Linearize();
    return 0;
}

// Returns 0 when the node is neither a layer nor a glue node.
unsigned char CTexture::SetLayerProcID(unsigned long id) {
    layerID = id;
    return Init(0);
}

unsigned char CTexture::SetDistortID(unsigned long id) {
    distortID = id;
    return Init(0);
}

void CTexture::SetTrans(C23Affine t) {
    ConstrainMatrix(&t);
    relTrans = t;
}

// The new transform is composed after the current one in Product's order, not substituted for it.
void CTexture::ApplyTrans(C23Affine t) {
    ConstrainMatrix(&t);
    relTrans = C23Affine::Product(relTrans, t);
}

unsigned char CTexture::MakeLeafNode(unsigned long id) {
    layerID = id;
    nodeType = eLayerNode;
    DeleteChildren_();
    texParam = 0.5f;
    nodeFn.layer = LayerProcFn(layerID);
    distortFn = DistortFn(distortID);
    return 1;
}

// Returns 0 and changes nothing unless top and base are distinct detached roots, neither is this
// node, and neither is the root above this node. Adopting that root would make a cycle.
unsigned char CTexture::MakeGlueNode(unsigned long id, CTexture* top, CTexture* base) {
    if (!top || !base || top == base || top == this || base == this) return 0;
    if (top->parent || base->parent) return 0;
    CTexture* root = Root();
    if (root == top || root == base) return 0;
    DeleteChildren_();
    nodeType = eGlueNode;
    layerID = id;
    child1 = top;
    child2 = base;
    top->parent = this;
    base->parent = this;
    complexity = top->complexity + base->complexity + 1;
    return Init(0);
}

// Walks parent links to the topmost node; a parentless node is its own root.
CTexture* CTexture::Root() {
    CTexture* n = this;
    while (n->parent) n = n->parent;
    return n;
}

// Only layer and glue nodes can be bound. With recursive set, the walk stops at the first child
// that fails.
unsigned char CTexture::Init(unsigned char recursive) {
    if (nodeType == eLayerNode) {
        nodeFn.layer = LayerProcFn(layerID);
    } else if (nodeType == eGlueNode) {
        nodeFn.glue = CImVector64::GlueFn(layerID);
    } else {
        return 0;
    }
    distortFn = DistortFn(distortID);
    if (recursive) {
        if (child1 && !child1->Init(1)) return 0;
        if (child2 && !child2->Init(1)) return 0;
    }
    return 1;
}

// A degenerate matrix is replaced by the last good one, and a good one becomes the new last good
// matrix. Every node shares this state.
void CTexture::ConstrainMatrix(C23Affine* m) {
    if (IsDegenerate(*m)) {
        *m = gLastGoodMatrix;
    } else {
        gLastGoodMatrix = *m;
    }
}

// --- tree preparation ------------------------------------------------------------------------------

void CTexture::Prepare(const C23Affine* parentTrans, unsigned long depth) {
    // Children receive the unreduced product p, so only this node's stored translation is reduced.
    const C23Affine p = parentTrans ? C23Affine::Product(relTrans, *parentTrans) : relTrans;
    absTrans = p;
    // fmod keeps the sign, so a translation of -300 is stored as -44.
    absTrans.m4 = std::fmod(p.m4, 256.0);
    absTrans.m5 = std::fmod(p.m5, 256.0);
    if (distortFn) {
        distAbsTrans = C23Affine::Product(distRelTrans, absTrans);
        // The inverse of the distortion's linear part is computed in float, and only when a
        // distortion function is bound.
        distInvTrans = C22Matrix(static_cast<float>(distAbsTrans.m0), static_cast<float>(distAbsTrans.m1),
                                 static_cast<float>(distAbsTrans.m2), static_cast<float>(distAbsTrans.m3))
                           .Inverse();
    }
    if (child1) child1->Prepare(&p, depth + 1);
    if (child2) child2->Prepare(&p, depth + 1);
    // Children are prepared first, so complexity and valueOnly are set bottom-up. A glue node is
    // value-only only when both children exist, carry no colour table and are value-only.
    if (nodeType == eLayerNode) {
        complexity = 1;
        valueOnly = 1;
    } else if (nodeType == eGlueNode) {
        complexity = (child1 ? child1->complexity : 0) + (child2 ? child2->complexity : 0) + 1;
        valueOnly = child1 && child2 && child1->cTableID == 0 && child1->valueOnly && child2->cTableID == 0 &&
                            child2->valueOnly
                        ? 1
                        : 0;
    }
}

// A layer node is left as it is. Otherwise out, when given, receives the old relative transform
// that is being pushed down.
void CTexture::Normalize(C23Affine* out, unsigned long) {
    if (nodeType == eLayerNode) return;
    const C23Affine r = relTrans;
    if (out) *out = r;
    relTrans.Identity();
    Normalize_(r);
}

// A layer node composes r into its own transform. A glue node takes r into distRelTrans, and its
// own relTrans is reset to identity.
void CTexture::Normalize_(const C23Affine& r) {
    if (nodeType == eLayerNode) {
        relTrans = C23Affine::Product(relTrans, r);
    } else if (nodeType == eGlueNode) {
        distRelTrans = C23Affine::Product(distRelTrans, r);
        relTrans.Identity();
    }
    if (child1) child1->Normalize_(r);
    if (child2) child2->Normalize_(r);
}

// --- wiretaps --------------------------------------------------------------------------------------

void CTexture::InstallWiretap(unsigned long* destination, unsigned long rowLength, EOutputType kind) {
    // Setting tapped makes Compute_ copy every result of this node into the destination.
    tapDestination = destination;
    tapRowLength = rowLength;
    tapKind = kind;
    tapped = 1;
}

void CTexture::RemoveWiretap() {
    tapDestination = nullptr;
    tapRowLength = 0;
    tapKind = eRaw64;
    tapped = 0;
}

void CTexture::RemoveAllWiretaps(unsigned long depth) {
    if (tapped) RemoveWiretap();
    if (child1) child1->RemoveAllWiretaps(depth + 1);
    if (child2) child2->RemoveAllWiretaps(depth + 1);
}

// tapRowLength is in destination words. Raw entries take two words per column. ePixel4x packs four
// inputs into one word, so the column is divided by 4. The block kinds fill an n by n square per
// input, so both row and column are multiplied by n.
void CTexture::Tap_(const CImVector64* out, unsigned long count, unsigned long row, unsigned long column) const {
    // Without a destination, nothing is written even when the node is tapped.
    if (!tapDestination) return;
    const std::size_t len = tapRowLength;
    const std::size_t r = row, c = column;
    switch (tapKind) {
    case eRaw64:
        std::memcpy(tapDestination + r * len + 2 * c, out, static_cast<std::size_t>(count) * sizeof(CImVector64));
        break;
    case ePixel:
        Undersample(out, tapDestination + r * len + c, count);
        break;
    case ePixel4x:
        Undersample4x(out, tapDestination + r * len + c / 4, count);
        break;
    case eBlock2x2:
        Undersample1to2(out, tapDestination + 2 * r * len + 2 * c, tapRowLength, count);
        break;
    case eBlock3x3:
        Undersample1to3(out, tapDestination + 3 * r * len + 3 * c, tapRowLength, count);
        break;
    case eBlock4x4:
        Undersample1to4(out, tapDestination + 4 * r * len + 4 * c, tapRowLength, count);
        break;
    default:
        break;
    }
}

// --- evaluation ------------------------------------------------------------------------------------

unsigned long CTexture::Height_() const {
    // A leaf counts 0 and a glue node counts 1 plus its tallest glue child. A glue over two leaves
    // gives 1, and a glue over such a glue gives 2.
    if (nodeType != eGlueNode) return 0;
    // Deeper than the scratch rows is too deep; the search need not go on.
    unsigned long h = 0;
    const CTexture* kids[2] = {child1, child2};
    for (const CTexture* k : kids) {
        if (!k) continue;
        const unsigned long kh = k->nodeType == eGlueNode ? k->Height_() + 1 : 1;
        if (kh > h) h = kh;
        if (h > kScratchRows) return h;
    }
    return h;
}

unsigned char CTexture::Compute(const C2Vector* points, unsigned long count, unsigned long row,
                                unsigned long column, CImVector64* out, unsigned long depth) {
    // Without the scratch blocks there is nowhere to evaluate, so 0 is returned.
    if (!TablesReady()) return 0;
    if (depth >= kScratchRows) return 0;
    // The deepest row used: a glue node at depth d writes output row d + 1, a node at depth d
    // distorts into row d, and a remainder batch runs one depth deeper.
    const unsigned long remainder = count > kBatch && count % kBatch ? 1 : 0;
    // For example, depth 0, height 2 and a count of 100 (72 plus a remainder of 28) needs 0 + 2 +
    // 1 = 3 rows, well below 16.
    if (depth + Height_() + remainder >= kScratchRows) return 0;
    const SScratch scratch = SharedScratch();
    // With no out given, the results land in scratch output row 0.
    if (!out) out = scratch.output;
    Compute_(points, count, row, column, out, depth, scratch);
    return 1;
}

void CTexture::Compute_(const C2Vector* points, unsigned long count, unsigned long row, unsigned long column,
                        CImVector64* out, unsigned long depth, const SScratch& scratch) {
    // out is passed unadvanced while the column advances by done, so a wiretap places each batch.
    // A count of 100 runs 72 points at column and 28 at column + 72, one depth deeper.
    if (count > kBatch) {
        unsigned long done = 0;
        for (; count - done >= kBatch; done += kBatch)
            Compute_(points + done, kBatch, row, column + done, out, depth, scratch);
        if (done < count) Compute_(points + done, count - done, row, column + done, out, depth + 1, scratch);
        return;
    }
    // Both a nonzero ID and a bound function are needed. The moved points go to this depth's
    // distortion row.
    if (distortID != 0 && distortFn) {
        C2Vector* moved = scratch.distort + depth * kBatch;
        distortFn(points, moved, this, count);
        points = moved;
    }
    if (nodeType == eGlueNode) {
        // child1 writes to output row depth + 1 and child2 writes straight into out. Deeper nodes
        // use only rows from depth + 2, so row depth + 1 still holds child1's result when the glue
        // combines the two into out.
        CImVector64* top = scratch.output + (depth + 1) * kBatch;
        if (child1) {
            child1->Compute_(points, count, row, column, top, depth + 1, scratch);
        } else {
            FillBlack(top, count);
        }
        if (child2) {
            child2->Compute_(points, count, row, column, out, depth + 1, scratch);
        } else {
            FillBlack(out, count);
        }
        if (nodeFn.glue) {
            nodeFn.glue(top, out, out, count);
        } else {
            FillBlack(out, count);
        }
        // Without a colour table the glue result stays as combined. A value-only node maps through
        // ARGBCurve; otherwise each colour channel is mapped separately.
        if (cTableID) {
            if (valueOnly) {
                ARGBCurve(out, out, gradient.Get(), count);
            } else {
                RGBCurve(out, out, gradient.Get(), count);
            }
        }
    } else if (nodeType == eLayerNode) {
        if (nodeFn.layer) {
            nodeFn.layer(points, out, this, count);
        } else {
            FillBlack(out, count);
        }
    } else {
        // Inert from now on; produces nothing. (A rendering split among threads marks such nodes
        // before it starts, so that no part writes here.)
        if (nodeType != eInvalidNode) nodeType = eInvalidNode;
        return;
    }
    if (tapped) Tap_(out, count, row, column);
}

// Any node that is neither layer nor glue becomes eInvalidNode. The walk descends only below glue
// nodes.
void CTexture::MarkInert_() {
    if (nodeType != eLayerNode && nodeType != eGlueNode) nodeType = eInvalidNode;
    if (nodeType != eGlueNode) return;
    if (child1) child1->MarkInert_();
    if (child2) child2->MarkInert_();
}

// Runs only batches first to end - 1, so a row can be split among callers. With 200 points,
// batches 0 and 1 take 72 each and batch 2 takes the last 56 at depth 1. A row of at most kBatch
// points runs only as batch 0.
void CTexture::ComputeBatches_(const C2Vector* points, unsigned long count, unsigned long row, unsigned long first,
                               unsigned long end, const SScratch& scratch) {
    CImVector64* out = scratch.output;
    if (count <= kBatch) {
        if (first == 0 && end > 0) Compute_(points, count, row, 0, out, 0, scratch);
        return;
    }
    const unsigned long whole = count / kBatch;
    for (unsigned long b = first; b < end; ++b) {
        const unsigned long done = b * kBatch;
        if (b < whole) Compute_(points + done, kBatch, row, done, out, 0, scratch);
        else if (done < count) Compute_(points + done, count - done, row, done, out, 1, scratch);
    }
}

// --- colour curves and row converters --------------------------------------------------------------

void CTexture::ARGBCurve(const CImVector64* in, CImVector64* out, const CImVector64* table, unsigned long count) {
    // The R channel alone selects the table value for each pixel.
    for (unsigned long k = 0; k < count; ++k) vxtex::ValueCurve(table, in[k].R_(), out[k]);
}

void CTexture::RGBCurve(const CImVector64* in, CImVector64* out, const CImVector64* table, unsigned long count) {
    for (unsigned long k = 0; k < count; ++k) {
        const unsigned long a = in[k].A_(), r = in[k].R_(), g = in[k].G_(), b = in[k].B_();
        // The upper bits pick a table entry and the low 7 bits interpolate toward the next. For
        // example, r = 300 blends entries 2 and 3 by 44 of 128.
        const unsigned long nr = vxtex::Lerp7(table[r >> 7].R_(), table[(r >> 7) + 1].R_(), r & 0x7F);
        const unsigned long ng = vxtex::Lerp7(table[g >> 7].G_(), table[(g >> 7) + 1].G_(), g & 0x7F);
        const unsigned long nb = vxtex::Lerp7(table[b >> 7].B_(), table[(b >> 7) + 1].B_(), b & 0x7F);
        out[k].Set(a, nr, ng, nb);
    }
}

void CTexture::Undersample(const CImVector64* in, unsigned long* out, unsigned long count) {
    for (unsigned long k = 0; k < count; ++k) out[k] = Pixel(in[k]);
}

// The second output row starts rowLength words below the first, so each input fills a 2 by 2
// block.
void CTexture::Undersample1to2(const CImVector64* in, unsigned long* out, unsigned long rowLength,
                               unsigned long count) {
    unsigned long* o2 = out + rowLength;
    for (unsigned long k = 0; k < count; ++k, out += 2, o2 += 2) {
        const unsigned long p = Pixel(in[k]);
        out[0] = out[1] = p;
        o2[0] = o2[1] = p;
    }
}

void CTexture::Undersample1to3(const CImVector64* in, unsigned long* out, unsigned long rowLength,
                               unsigned long count) {
    for (unsigned long k = 0; k < count; ++k, out += 3) {
        const unsigned long p = Pixel(in[k]);
        for (std::size_t y = 0; y < 3; ++y) {
            unsigned long* o = out + y * rowLength;
            o[0] = o[1] = o[2] = p;
        }
    }
}

void CTexture::Undersample1to4(const CImVector64* in, unsigned long* out, unsigned long rowLength,
                               unsigned long count) {
    for (unsigned long k = 0; k < count; ++k, out += 4) {
        const unsigned long p = Pixel(in[k]);
        for (std::size_t y = 0; y < 4; ++y) {
            unsigned long* o = out + y * rowLength;
            o[0] = o[1] = o[2] = o[3] = p;
        }
    }
}

// A trailing group of fewer than four inputs writes nothing.
void CTexture::Undersample4x(const CImVector64* in, unsigned long* out, unsigned long count) {
    for (unsigned long k = 0; k + 4 <= count; k += 4, in += 4) {
        unsigned long a = 2, r = 2, g = 2, b = 2;
        for (int q = 0; q < 4; ++q) {
            a += in[q].A_();
            r += in[q].R_();
            g += in[q].G_();
            b += in[q].B_();
        }
        *out++ = (a >> 10) << 24 | (r >> 10) << 16 | (g >> 10) << 8 | (b >> 10);
    }
}

// --- tables and scratch rows -------------------------------------------------------------------------

unsigned char CTexture::InitTables() {
    // Disposing first means a second call does not leak the earlier blocks.
    DisposeTables();
    const double c = 0.003921569f;  // 1/255 in single precision
    for (int i = 0; i < 256; ++i) {
        usUNoise[i] = static_cast<unsigned char>(i);
        const double t = i * c;
        // The curve is 2t^3 - 3t^2 + 2t, which maps 0, 0.5 and 1 to themselves.
        fusGNoise[i] = static_cast<float>(t * (t * (2.0 * t - 3.0) + 2.0));
    }
    for (int k = 0; k < 256; ++k) {
        // Byte k of noise32_ (low byte first in each word) picks the entry swapped with k. Both
        // tables are swapped alike, so each unsigned value stays paired with its curve value.
        const int j = static_cast<int>((CMath::noise32_[k >> 2] >> (8 * (k & 3))) & 0xFF);
        const unsigned char u = usUNoise[j];
        usUNoise[j] = usUNoise[k];
        usUNoise[k] = u;
        const float g = fusGNoise[j];
        fusGNoise[j] = fusGNoise[k];
        fusGNoise[k] = g;
    }
    for (int i = 255; i >= 0; --i) {
        // fsGNoise is the curve shifted to [-0.5, 0.5], and fusUNoise is the permuted byte scaled
        // to [0, 1].
        fsGNoise[i] = static_cast<float>(static_cast<double>(fusGNoise[i]) - 0.5);
        fusUNoise[i] = static_cast<float>(usUNoise[i] * c);
    }
    for (int i = 256; i < kNoiseEntries; ++i) {
        usUNoise[i] = usUNoise[i - 256];
        fusUNoise[i] = fusUNoise[i - 256];
        fusGNoise[i] = fusGNoise[i - 256];
        fsGNoise[i] = fsGNoise[i - 256];
    }
    // The point buffer is made with size 0, and the two scratch blocks hold all rows. If any block
    // is unusable, everything is disposed and 0 is returned.
    CMemPool* pool = CMemPool::Objects();
    gPointBuffer = new CMemBlock(0, pool, 0);
    gDistortRows = new CMemBlock(kScratchBytes, pool, 0);
    gOutputRows = new CMemBlock(kScratchBytes, pool, 0);
    if (TablesReady()) return 1;
    DisposeTables();
    return 0;
}

void CTexture::DisposeTables() {
    delete gPointBuffer;
    delete gDistortRows;
    delete gOutputRows;
    // The pointers are nulled so a later call frees nothing twice and TablesReady reports 0.
    gPointBuffer = nullptr;
    gDistortRows = nullptr;
    gOutputRows = nullptr;
}

unsigned char CTexture::TablesReady() {
    return gPointBuffer && gPointBuffer->IsValid() && gDistortRows && gDistortRows->IsValid() &&
                   gDistortRows->Size() >= kScratchBytes && gOutputRows && gOutputRows->IsValid() &&
                   gOutputRows->Size() >= kScratchBytes
               ? 1
               : 0;
}

// Every tree gets the same rows, based at row 0.
CTexture::SScratch CTexture::SharedScratch() {
    return SScratch{DistortRow(0), OutputRow(0)};
}

C2Vector* CTexture::DistortRow(unsigned long depth) {
    // Row depth starts depth times 576 bytes into the block, so depth must stay below
    // kScratchRows.
    return reinterpret_cast<C2Vector*>(gDistortRows->Get() + depth * kRowBytes);
}

CImVector64* CTexture::OutputRow(unsigned long depth) {
    return reinterpret_cast<CImVector64*>(gOutputRows->Get() + depth * kRowBytes);
}

// --- the flattened form --------------------------------------------------------------------------------

unsigned long CTexture::CountNodes_() const {
    return 1 + (child1 ? child1->CountNodes_() : 0) + (child2 ? child2->CountNodes_() : 0);
}

// A root has depth 0.
unsigned long CTexture::DepthInTree_() const {
    unsigned long d = 0;
    for (const CTexture* n = parent; n; n = n->parent) ++d;
    return d;
}

unsigned char CTexture::Compact(unsigned char* records, unsigned long recordCapacity, unsigned char* stream,
                                unsigned long streamCapacity, unsigned long& recordBytes,
                                unsigned long& streamBytes) {
    recordBytes = 0;
    streamBytes = 0;
    // The counts are reset first, so on failure they show how far writing got. The stream may be
    // null when no node has a colour table.
    if (!records) return 0;
    return CompactNode_(records, recordCapacity, stream, streamCapacity, recordBytes, streamBytes);
}

unsigned char CTexture::CompactNode_(unsigned char* records, unsigned long recordCapacity, unsigned char* stream,
                                     unsigned long streamCapacity, unsigned long& recordBytes,
                                     unsigned long& streamBytes) {
    // A node must have either both children or none.
    if ((child1 == nullptr) != (child2 == nullptr)) return 0;
    // The subtraction form of the capacity test cannot wrap past the buffer.
    if (recordBytes > recordCapacity || recordCapacity - recordBytes < sizeof(STexSave)) return 0;
    STexSave s;
    std::memset(&s, 0, sizeof s);
    s.nodeType = nodeType;
    // Stored as the subtree's node count, which ExpandNode_ uses to skip child1's records and find
    // child2's.
    s.complexity = CountNodes_();
    s.distortID = distortID;
    s.layerID = layerID;
    s.texParam = texParam;
    s.distortAmt = distortAmt;
    std::memcpy(s.relTrans, relTrans.Access(), sizeof s.relTrans);
    std::memcpy(s.distRelTrans, distRelTrans.Access(), sizeof s.distRelTrans);
    // Only nodes with a colour table write gradient bytes; others leave gradientBytes at 0.
    if (cTableID) {
        unsigned char packed[CGradient::kMaxCompressedBytes];
        const unsigned long n = gradient.Compress(packed);
        if (!stream || streamBytes > streamCapacity || n > streamCapacity - streamBytes) return 0;
        std::memcpy(stream + streamBytes, packed, n);
        streamBytes += n;
        s.gradientBytes = n;
    }
    std::memcpy(records + recordBytes, &s, sizeof s);
    recordBytes += sizeof s;
    if (child1 && !child1->CompactNode_(records, recordCapacity, stream, streamCapacity, recordBytes, streamBytes))
        return 0;
    if (child2 && !child2->CompactNode_(records, recordCapacity, stream, streamCapacity, recordBytes, streamBytes))
        return 0;
    return 1;
}

// Reads the flattened form, every count and length checked against the buffers.
struct CTexture::SReader {
    // These asserts tie the record layout to the offsets CheckFlatTree reads.
    static_assert(sizeof(STexSave) == vxtex::kFlatRecordBytes, "one record layout");
    static_assert(offsetof(STexSave, complexity) == vxtex::kFlatComplexity, "one record layout");
    static_assert(offsetof(STexSave, gradientBytes) == vxtex::kFlatGradientBytes, "one record layout");
    // A trailing partial record is not counted.
    SReader(const unsigned char* r, unsigned long rBytes, const unsigned char* s, unsigned long sBytes)
        : records(r), recordCount(r ? rBytes / sizeof(STexSave) : 0), stream(s), streamBytes(s ? sBytes : 0), used(0) {}

    bool Record(unsigned long index, STexSave& out) const {
        if (index >= recordCount) return false;
        std::memcpy(&out, records + static_cast<std::size_t>(index) * sizeof out, sizeof out);
        return true;
    }
    // The next len bytes of the gradient stream, or null when fewer are left.
    const unsigned char* Take(unsigned long len) {
        // used never exceeds streamBytes, so the difference cannot wrap.
        if (len > streamBytes - used) return nullptr;
        const unsigned char* p = stream + used;
        used += len;
        return p;
    }

    const unsigned char* records;
    unsigned long recordCount;
    const unsigned char* stream;
    unsigned long streamBytes;
    unsigned long used;
};

// Reads record index into this fresh node and its subtree (the structure is checked already).
bool CTexture::ExpandNode_(SReader& in, unsigned long index) {
    STexSave s;
    if (!in.Record(index, s)) return false;
    nodeType = s.nodeType;
    complexity = s.complexity;
    distortID = s.distortID;
    layerID = s.layerID;
    texParam = s.texParam;
    distortAmt = s.distortAmt;
    std::memcpy(relTrans.Access(), s.relTrans, sizeof s.relTrans);
    std::memcpy(distRelTrans.Access(), s.distRelTrans, sizeof s.distRelTrans);
    if (s.gradientBytes) {
        const unsigned char* packed = in.Take(s.gradientBytes);
        if (!packed || !gradient.Expand(packed, s.gradientBytes)) return false;
        // The stored form keeps no table ID, so any gradient present marks the node with ID 1.
        cTableID = 1;
    }
    // A node count of 1 is a leaf.
    if (s.complexity == 1) return true;
    STexSave first;
    if (!in.Record(index + 1, first)) return false;
    child1 = new CTexture();
    if (!child1) return false;
    child1->parent = this;
    child2 = new CTexture();
    if (!child2) return false;
    child2->parent = this;
    // child2's record follows child1's subtree. A glue over two leaves has records 0, 1 and 2, and
    // child2 sits at 0 + 1 + 1 = 2. Children left half-built on failure are freed with this node.
    return child1->ExpandNode_(in, index + 1) && child2->ExpandNode_(in, index + 1 + first.complexity);
}

unsigned char CTexture::Expand(const unsigned char* records, unsigned long recordBytes, const unsigned char* stream,
                               unsigned long streamBytes) {
    // The depth budget counts from this node's place in its current tree.
    if (!vxtex::CheckFlatTree(records, recordBytes, stream ? streamBytes : 0, DepthInTree_(), kMaxTreeDepth, nullptr))
        return 0;
    SReader in(records, recordBytes, stream, streamBytes);
    CTexture* fresh = new CTexture();
    if (!fresh) return 0;
    if (!fresh->ExpandNode_(in, 0)) {
        delete fresh;
        return 0;
    }
    // Take the expanded tree's members; this node keeps its place in its own tree and its tap.
    DeleteChildren_();
    nodeType = fresh->nodeType;
    cTableID = fresh->cTableID;
    distortID = fresh->distortID;
    layerID = fresh->layerID;
    complexity = fresh->complexity;
    texParam = fresh->texParam;
    distortAmt = fresh->distortAmt;
    relTrans = fresh->relTrans;
    distRelTrans = fresh->distRelTrans;
    // The absolute transforms and valueOnly are reset here; Prepare computes them again.
    absTrans.Identity();
    distAbsTrans.Identity();
    distInvTrans.Identity();
    gradient = fresh->gradient;
    valueOnly = 0;
    child1 = fresh->child1;
    child2 = fresh->child2;
    // Detaching the children keeps them alive when fresh is deleted.
    fresh->child1 = nullptr;
    fresh->child2 = nullptr;
    if (child1) child1->parent = this;
    if (child2) child2->parent = this;
    delete fresh;
    // The result of Init is not checked; Expand reports 1 once the members are taken.
    Init(1);
    return 1;
}
