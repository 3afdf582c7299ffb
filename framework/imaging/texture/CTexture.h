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
//
// Rendering builds rows of sample points for a rectangle, a whole picture or one scanline of a
// w x h picture (2 texture units along its longer side, centred on the origin) and runs them
// through the tree into the tap; the image forms render straight into a CImage's active area.
// CTexture::CSimpleTexture is the small description (two layers, a glue, three transforms, a
// colour table) the texture generator keeps, mutates and builds its three-node trees from.
#pragma once

#include "foundation/CAffine.h"
#include "foundation/CBaseObject.h"
#include "foundation/CMatrix.h"
#include "foundation/CVector.h"
#include "imaging/CGradient.h"
#include "imaging/CImVector.h"

class C2iVector;
class CiRect;
class CImage;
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

    class CSimpleTexture;
    // Asked between rows of a rendering; non-zero stops it.
    typedef unsigned char (*TInterruptFn)();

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

    // --- rendering (a w x h picture; the tap installed by the caller) ------------------------------
    // The pixels of rect, one point per pixel or four; rows of rect are written at tap rows 0, 1,
    // ... Each row's y comes from its row index, so bands of a picture meet without a seam and
    // agree with its scanlines. 0 when the point buffer cannot grow, the tree cannot be
    // evaluated or the interrupt callback stops the work; 1 otherwise (also for an empty rect).
    unsigned char ComputeRect(unsigned long w, unsigned long h, CiRect rect);
    unsigned char ComputeRect4x(unsigned long w, unsigned long h, CiRect rect);
    // One point per step x step block of the whole picture, and the whole picture four points a pixel.
    unsigned char ComputeImage(unsigned long w, unsigned long h, unsigned long step);
    unsigned char ComputeImage4x(unsigned long w, unsigned long h);
    // One row of the picture into tap row 0: as many points as the tap's row takes (its length, or
    // a half, third or quarter of it for the raw and block kinds), w when untapped. The 4x form
    // builds four points for each of those pixels.
    unsigned char ComputeScanline(unsigned long w, unsigned long h, unsigned long row);
    unsigned char ComputeScanline4x(unsigned long w, unsigned long h, unsigned long row);

    // --- rendering into images ------------------------------------------------------------------
    // The image's active area, one point per block x block pixels (block 1-4; any other answers
    // 0), sampled at the active area divided by the block size and written from the area's first
    // pixel; blocks the area cuts are written in part, nothing outside the area. The 4x form
    // renders four points a pixel. 0 when the image's block cannot be held or the rendering fails.
    unsigned char ComputeImage(CImage* image, unsigned long block);
    unsigned char ComputeImage4x(CImage* image);
    // Turn (radians), zoom or pan the texture, write the new transforms into simple (the three
    // transforms of a three-node tree) when it is given, and re-render. The pan scrolls the
    // pixels and renders only the strips it uncovered; offset (0, 0) answers 1 and does nothing.
    unsigned char RotateImage(CImage* image, unsigned long block, float angle, CSimpleTexture* simple);
    unsigned char ZoomImage(CImage* image, unsigned long block, float factor, CSimpleTexture* simple);
    unsigned char PanImage(CImage* image, unsigned long block, const C2iVector& offset, CSimpleTexture* simple);
    // A block row range of a pw x ph picture (one point per block x block pixels, block 1-4; 0
    // means four points per pixel) written from first, rowLength words apart: block row
    // rect.top + k lands on pixel rows k x block - skipRows onwards, block column rect.left + i on
    // columns i x block onwards, and only pixels inside width x height are written. Installs and
    // removes the root's tap itself. 0 as ComputeRect, or when a scratch strip cannot be had.
    unsigned char ComputeBlocks(unsigned long pw, unsigned long ph, const CiRect& rect, unsigned long block,
                                unsigned long* first, unsigned long rowLength, unsigned long skipRows,
                                unsigned long width, unsigned long height);
    // The wiretap kind of a block size: 3 for 0 (four points per pixel), 2 for 1, 4 to 6 for 2 to 4.
    static EOutputType BlockKind(unsigned long block);

    static void InstallInterruptFn(TInterruptFn fn) { interruptFn = fn; }
    static void RemoveInterruptFn() { interruptFn = nullptr; }
    static unsigned char DoInterrupt() { return interruptFn ? interruptFn() : 0; }
    static VX_API TInterruptFn interruptFn;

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

    // Rows of points: count points from start, step apart along x at start's y; the 4x form four
    // points around each of count pixel centres, (-, -), (-, +), (+, -), (+, +) a quarter step off.
    static void ConstructPoints(const C2Vector& start, float step, unsigned long count, C2Vector* out);
    static void ConstructPoints4x(const C2Vector& start, float step, unsigned long count, C2Vector* out);
    // Where the rows of a rendering sample: row i (and the columns of each row) at lattice index
    // y0 + i x stride (x0 + k x stride) from the picture's centre index, each index n at
    // (n + centre) x scale; x steps are accumulated along a row.
    struct SSampling {
        long long x0, y0;
        unsigned long stride;
        float centre;
        float scale;
    };
    // rows of count points (count pixels of four points) through the tree into tap rows 0..rows-1,
    // asking the interrupt callback between rows, paced by the first row's time to about every
    // 100 ms. 0 when the tree cannot be evaluated or the callback stops the work.
    unsigned char ComputeImage_(C2Vector* buffer, unsigned long count, unsigned long rows, const SSampling& at);
    unsigned char ComputeImage4x_(C2Vector* buffer, unsigned long count, unsigned long rows, const SSampling& at);
    // The point buffer with room for n points, or null when it cannot grow.
    static C2Vector* PointBuffer(unsigned long n);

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
    // Scratch rows of one evaluation: the shared ones, or a work pool part's own.
    struct SScratch {
        C2Vector* distort;    // kScratchRows rows of kBatch points
        CImVector64* output;  // kScratchRows rows of kBatch colours
    };
    static SScratch SharedScratch();
    // Marks every node of the subtree that is neither a layer nor a glue node inert, as its first
    // evaluation would.
    void MarkInert_();
    void Compute_(const C2Vector* points, unsigned long count, unsigned long row, unsigned long column,
                  CImVector64* out, unsigned long depth, const SScratch& scratch);
    // Batches first .. end - 1 of a row of count points, each evaluated as Compute evaluates it
    // (the whole batches at depth 0, a remainder at depth 1), with the given scratch rows.
    void ComputeBatches_(const C2Vector* points, unsigned long count, unsigned long row, unsigned long first,
                         unsigned long end, const SScratch& scratch);
    // The row loop of ComputeImage_ (points per pixel 1) and ComputeImage4x_ (4).
    unsigned char ComputeRows_(C2Vector* buffer, unsigned long count, unsigned long rows, const SSampling& at,
                               unsigned long pointsPerPixel);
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

// The texture generator's description of a texture: two layer patterns placed by their own
// transforms, glued by one glue function, placed as a whole by the glue transform and coloured by
// one colour table. MakeTLTex builds (or brings up to date) the three-node tree it stands for:
// a glue node over the leaf of layer 1 (the top row of the glue) and the leaf of layer 2 (the
// base row). The transforms reach the tree through the engine's matrix constraint, so degenerate,
// huge or NaN transforms (from a record or a mutation) never reach the evaluator.
class VX_API CTexture::CSimpleTexture : public CBaseObject {
public:
    // Bits of Mutate's flags.
    enum EMutateFlags : unsigned long {
        kMutatePan = 0x01,
        kMutateRotate = 0x02,
        kMutateScale = 0x04,
        kMutateZoom = 0x08,
        kMutateColour = 0x10,
        kMutateBlend = 0x20,
        kMutateOpacity = 0x40,  // no effect here
        kMutateTexture = 0x80,
        kMutateAll = 0xFFFFFFFFUL
    };
    // The layer ids a texture mutation picks from.
    static const unsigned long kMutationLayers[11];

    // Identity transforms, no colour table, glue 15 (blend into), value noise (8) over nothing (0).
    CSimpleTexture();
    CSimpleTexture(const CSimpleTexture& o);
    explicit CSimpleTexture(const CSimpleTexture* o);
    CSimpleTexture& operator=(const CSimpleTexture& o);
    ~CSimpleTexture() override;

    // A new three-node tree, or null when a node cannot be made.
    CTexture* MakeTLTex() const;
    // Makes the tree when it is null, otherwise brings it up to date with the description (a tree
    // that is not a glue node over two leaves is replaced); 0 when a requested colour table does
    // not load or a new tree cannot be made. The caller prepares the tree afterwards.
    unsigned char MakeTLTex(CTexture*& tree, unsigned char load) const;
    // The tree's gradient from the first length bytes of a compressed gradient (0, unchanged, on a
    // malformed one), and its compressed form into out (CGradient::kMaxCompressedBytes of room).
    unsigned char ExpandGradient(CTexture* tree, const unsigned char* data, unsigned long length) const;
    unsigned long CompressGradient(CTexture* tree, unsigned char* out) const;

    // Random changes drawn from CMath::gs_, each taken with probability amount.
    void Mutate(float amount, unsigned long flags);
    // A random pan of up to 20 texture units each way of the three transforms.
    void MutateCousins();
    // A random glue function (0-15).
    void MutateColors();

    C23Affine glueTrans;    // the root's relative transform
    C23Affine layer1Trans;  // leaf 1's
    C23Affine layer2Trans;  // leaf 2's
    unsigned long cTableID; // 0: none
    unsigned long glueID;
    unsigned long layer1ID;
    unsigned long layer2ID;
};
VX_LAYOUT32(CTexture::CSimpleTexture, 168);
