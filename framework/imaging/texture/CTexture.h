// CTexture: a node of a procedural texture. Leaves (layer nodes) compute a pattern value at each
// point of a row; glue nodes combine the colours of their two children with a glue function of
// CImVector64, optionally map the result through a colour table and optionally distort the points
// before their subtree sees them. Every node carries its own affine transform.
//
// The class also owns the engine's shared state: four lattice noise tables, three scratch blocks
// in which a whole tree is evaluated without allocating (16 rows of 72 points per depth), built by
// InitTables. Evaluation is row oriented: Compute takes a row of points and, through a wiretap
// installed on the root, writes raw 16-bit values or 32-bit pixels straight into memory. One
// evaluation runs at a time per process (the scratch rows are static).
#pragma once

#include "foundation/CAffine.h"
#include "foundation/CBaseObject.h"
#include "foundation/CMatrix.h"
#include "foundation/CVector.h"
#include "imaging/CGradient.h"
#include "imaging/CImVector.h"

class CMemBlock;

class VX_API CTexture : public CBaseObject {
public:
    enum ENodeType : unsigned long { eLayerNode = 1, eGlueNode = 2, eInvalidNode = 9999 };
    // Wiretap kinds: what is written per point and where.
    enum EOutputType : unsigned long {
        eRaw64 = 1,      // the 8-byte CImVector64, two words per point
        ePixel = 2,      // one 32-bit pixel per point
        ePixel4x = 3,    // one pixel per four consecutive points (their average)
        eBlock2x2 = 4,   // one point fills a 2 x 2 block
        eBlock3x3 = 5,   // a 3 x 3 block
        eBlock4x4 = 6    // a 4 x 4 block
    };
    enum {
        kBatch = 72,        // points per batch and per scratch row
        kScratchRows = 16,  // scratch rows per block, one per depth
        // Deepest node depth a tree may have (root 0). A glue node at depth d writes output row
        // d + 1 and a remainder batch runs one depth deeper, so a tree of this height still fits.
        kMaxTreeDepth = kScratchRows - 2,
        kNoiseEntries = 260
    };

    // A layer procedure: a row of points to a row of colours, reading the leaf's absolute
    // transform, texture parameter and colour table.
    typedef void (*TLayerProc)(const C2Vector* points, CImVector64* out, CTexture* leaf, unsigned long count);
    // A distortion procedure: moves a row of points (in and out are different rows).
    typedef void (*TDistortProc)(const C2Vector* in, C2Vector* out, CTexture* node, unsigned long count);

    // One node of the flattened form, in pre-order; the compressed gradients of the nodes that
    // have one follow each other in a separate byte stream.
    struct STexSave {
        unsigned long nodeType;
        unsigned long complexity;
        unsigned long gradientBytes;  // 0 when the node has no colour table
        unsigned long distortID;
        unsigned long layerID;
        float texParam;
        float distortAmt;
        unsigned long zero;
        double relTrans[6];
        double distRelTrans[6];
        unsigned char reserved[64];
    };

    CTexture();
    // Copies are deep: the subtrees are copied too, each copied child pointing at its new parent.
    // A copy constructed from a node stands alone (no parent); an assigned node keeps its parent.
    CTexture(const CTexture& o);
    CTexture& operator=(const CTexture& o);
    // Clears the parent's pointer to this node, then deletes both children.
    ~CTexture() override;

    // --- accessors -------------------------------------------------------------------------------
    unsigned long NodeType() const { return nodeType; }
    unsigned long CTableID() const { return cTableID; }
    unsigned long DistortID() const { return distortID; }
    unsigned long LayerProcID() const { return layerID; }
    unsigned long Complexity() const { return complexity; }
    CTexture* Child1() const { return child1; }
    CTexture* Child2() const { return child2; }
    CTexture* Parent() const { return parent; }
    float TexParam() const { return texParam; }
    float DistortAmt() const { return distortAmt; }
    unsigned char IsTapped() const { return tapped; }
    unsigned char IsValueOnly() const { return valueOnly; }
    C23Affine* RelTrans() { return &relTrans; }
    C23Affine* AbsTrans() { return &absTrans; }
    C23Affine* DistRelTrans() { return &distRelTrans; }
    C23Affine* DistAbsTrans() { return &distAbsTrans; }
    C22Matrix* DistInvTrans() { return &distInvTrans; }
    CGradient* Gradient() { return &gradient; }
    // The colour table's 513 entries, or null when the node has none.
    CImVector64* CTable() { return cTableID ? gradient.Get() : nullptr; }
    TLayerProc LayerFn() const { return nodeType == eLayerNode ? nodeFn.layer : nullptr; }
    CImVector64::TGlueRowFn GlueFn() const { return nodeType == eGlueNode ? nodeFn.glue : nullptr; }
    TDistortProc DistortFnBound() const { return distortFn; }

    static unsigned long NumTextures() { return 31; }
    static unsigned long NumGlueFns() { return 16; }

    // --- setters ---------------------------------------------------------------------------------
    void SetTexParam(float v) { texParam = v; }
    void SetDistortAmt(float v) { distortAmt = v; }
    // 1 when id is 0 or the table loads; otherwise the gradient becomes the default ramp and 0.
    unsigned char SetCTableID(unsigned long id);
    unsigned char SetLayerProcID(unsigned long id);
    unsigned char SetDistortID(unsigned long id);
    // A degenerate matrix is replaced by the last good one first.
    void SetTrans(C23Affine t);
    void ApplyTrans(C23Affine t);  // relative = relative o t
    void SetDistTrans(C23Affine t) { distRelTrans = t; }
    // Makes this node a leaf of layer procedure id (children deleted, parameter 0.5), bound; 1.
    unsigned char MakeLeafNode(unsigned long id);
    // Makes this node a glue node of glue function id over the two children, which it adopts
    // (its previous children are deleted); 0, changing nothing, when a child is missing, is this
    // node, or already belongs to a tree.
    unsigned char MakeGlueNode(unsigned long id, CTexture* top, CTexture* base);

    // --- tree preparation ------------------------------------------------------------------------
    // Transforms (translation of the absolute one reduced modulo 256), complexity and value-only
    // flag of the whole subtree.
    void Prepare(const C23Affine* parentTrans, unsigned long depth);
    // Moves the root's transform into the leaves and the glue nodes' distortion transforms.
    void Normalize(C23Affine* out, unsigned long depth);

    // --- wiretaps --------------------------------------------------------------------------------
    void InstallWiretap(unsigned long* destination, unsigned long rowLength, EOutputType kind);
    void RemoveWiretap();
    void RemoveAllWiretaps(unsigned long depth);

    // --- evaluation ------------------------------------------------------------------------------
    // Evaluates the subtree at count points (out null: output row 0), writing through the
    // wiretaps at (column, row). Answers 0, writing nothing, when the tables are not built or the
    // tree is too deep for the scratch rows at this depth; 1 otherwise.
    unsigned char Compute(const C2Vector* points, unsigned long count, unsigned long row, unsigned long column,
                          CImVector64* out, unsigned long depth);

    // --- the flattened form ----------------------------------------------------------------------
    // Writes the subtree: its records (STexSave, pre-order) into records and the compressed
    // gradients of the nodes that have a colour table into stream. 0 when a buffer is too small
    // or a glue node lacks a child; the byte counts written are returned.
    unsigned char Compact(unsigned char* records, unsigned long recordCapacity, unsigned char* stream,
                          unsigned long streamCapacity, unsigned long& recordBytes, unsigned long& streamBytes);
    // Replaces this node and its subtree by the flattened tree read from the two buffers and binds
    // it (a node with a gradient gets colour table id 1). Answers 0 and changes nothing when the
    // records or the gradient stream are short, a complexity does not match its children, a
    // gradient is malformed, the tree would be deeper than the scratch rows allow, or a node
    // cannot be allocated.
    unsigned char Expand(const unsigned char* records, unsigned long recordBytes, const unsigned char* stream,
                         unsigned long streamBytes);

    // --- static services -------------------------------------------------------------------------
    static unsigned char InitTables();
    static void DisposeTables();
    static unsigned char TablesReady();

    static unsigned long usUNoise2D(unsigned long x, unsigned long y) { return usUNoise[NoiseIndex(x, y)]; }
    static float fusUNoise2D(unsigned long x, unsigned long y) { return fusUNoise[NoiseIndex(x, y)]; }
    static float fusGNoise2D(unsigned long x, unsigned long y) { return fusGNoise[NoiseIndex(x, y)]; }
    static float fsGNoise2D(unsigned long x, unsigned long y) { return fsGNoise[NoiseIndex(x, y)]; }
    static float* FSGNoise() { return fsGNoise; }

    // Layer procedures 1-30 and distortion procedures 1-8 by id; 0xFFFFFFFF draws one from
    // CMath::gs_ (a draw of 0 binds nothing); any other id gives null.
    static TLayerProc LayerProcFn(unsigned long id);
    static TDistortProc DistortFn(unsigned long id);

    static VX_API unsigned char usUNoise[kNoiseEntries];
    static VX_API float fusUNoise[kNoiseEntries];
    static VX_API float fusGNoise[kNoiseEntries];
    static VX_API float fsGNoise[kNoiseEntries];

protected:
    CTexture* Root();
    unsigned char Init(unsigned char recursive);
    static void ConstrainMatrix(C23Affine* m);

    // Colour curves through a 513-entry table: by the red channel (value curve) or each colour
    // channel through its own (channel curve, alpha kept). in and out may be the same row.
    static void ARGBCurve(const CImVector64* in, CImVector64* out, const CImVector64* table, unsigned long count);
    static void RGBCurve(const CImVector64* in, CImVector64* out, const CImVector64* table, unsigned long count);
    // Row converters to 32-bit pixels.
    static void Undersample(const CImVector64* in, unsigned long* out, unsigned long count);
    static void Undersample1to2(const CImVector64* in, unsigned long* out, unsigned long rowLength,
                                unsigned long count);
    static void Undersample1to3(const CImVector64* in, unsigned long* out, unsigned long rowLength,
                                unsigned long count);
    static void Undersample1to4(const CImVector64* in, unsigned long* out, unsigned long rowLength,
                                unsigned long count);
    static void Undersample4x(const CImVector64* in, unsigned long* out, unsigned long count);

    // The scratch rows of one depth.
    static C2Vector* DistortRow(unsigned long depth);
    static CImVector64* OutputRow(unsigned long depth);

    static VX_API CMemBlock* gPointBuffer;   // grows with the longest row of points built
    static VX_API CMemBlock* gDistortRows;   // 16 rows of 72 C2Vector
    static VX_API CMemBlock* gOutputRows;    // 16 rows of 72 CImVector64
    static VX_API C23Affine gLastGoodMatrix;

    union UNodeFn {
        TLayerProc layer;
        CImVector64::TGlueRowFn glue;
    };

private:
    struct SReader;

    // A childless copy of the other's own members.
    CTexture(unsigned long, const CTexture& o);
    static unsigned long NoiseIndex(unsigned long x, unsigned long y) { return (y + usUNoise[x & 255]) & 255; }

    void CopyFrom_(const CTexture& o);
    void DeleteChildren_();
    void Compute_(const C2Vector* points, unsigned long count, unsigned long row, unsigned long column,
                  CImVector64* out, unsigned long depth);
    void Tap_(const CImVector64* out, unsigned long count, unsigned long row, unsigned long column) const;
    void Normalize_(const C23Affine& r);
    unsigned long Height_() const;
    unsigned long DepthInTree_() const;
    unsigned long CountNodes_() const;
    bool ExpandNode_(SReader& in, unsigned long index);
    unsigned char CompactNode_(unsigned char* records, unsigned long recordCapacity, unsigned char* stream,
                               unsigned long streamCapacity, unsigned long& recordBytes, unsigned long& streamBytes);

protected:
    unsigned long nodeType;
    unsigned long cTableID;
    unsigned long distortID;
    unsigned long layerID;
    unsigned long complexity;
    float texParam;
    float distortAmt;
    UNodeFn nodeFn;
    TDistortProc distortFn;
    CTexture* child1;  // owned: the top row of the glue
    CTexture* child2;  // owned: the base row, evaluated into the node's own output row
    CTexture* parent;  // not owned
    C23Affine relTrans;
    C23Affine absTrans;
    C23Affine distRelTrans;
    C23Affine distAbsTrans;
    C22Matrix distInvTrans;
    CGradient gradient;
    unsigned char valueOnly;
    unsigned char tapped;
    unsigned long tapRowLength;
    unsigned long* tapDestination;
    EOutputType tapKind;
};
static_assert(sizeof(CTexture::STexSave) == 192, "a flattened node is 192 bytes on every target");
VX_LAYOUT32(CTexture, 4408);
