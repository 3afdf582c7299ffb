// The simple texture: the three-node tree it describes, and its mutations.
#include "imaging/texture/CTexture.h"

#include <cmath>

#include "foundation/CMath.h"

// Mutate picks layer1ID and layer2ID from this table with the index R() % 11, so a texture
// mutation can only produce these eleven layer IDs.
const unsigned long CTexture::CSimpleTexture::kMutationLayers[11] = {8, 9, 10, 14, 16, 17, 18, 26, 27, 29, 11};

namespace {

// A fresh number u in [0, 1): the generator's next word times 2^-32, exact in double precision.
double U() { return static_cast<double>(CMath::randomu_(CMath::gs_)) * (1.0 / 4294967296.0); }
// The generator's raw word. Callers reduce it with & 15 or % 11. A bare call only advances the
// shared state gs_, which shifts every later draw.
unsigned long R() { return CMath::randomu_(CMath::gs_); }
// A step taken with probability amount: one number drawn, the step acts when it is below amount.
bool Chance(float amount) { return U() < static_cast<double>(amount); }

const double kTurn = static_cast<double>(6.2831855f);       // 2 pi in single precision
// Adding U() to this gives factors in [0.542211, 1.542211), so a scale or zoom step never reaches
// zero or flips sign.
const double kLeast = static_cast<double>(0.542211f);       // the smallest scale and zoom factor

}  // namespace

// A cTableID of 0 means no colour table, so a tree built from these defaults has a value-only root
// and loads no gradient.
CTexture::CSimpleTexture::CSimpleTexture() : cTableID(0), glueID(15), layer1ID(8), layer2ID(0) {}

CTexture::CSimpleTexture::CSimpleTexture(const CSimpleTexture& o)
    : CBaseObject(o),
      glueTrans(o.glueTrans),
      layer1Trans(o.layer1Trans),
      layer2Trans(o.layer2Trans),
      cTableID(o.cTableID),
      glueID(o.glueID),
      layer1ID(o.layer1ID),
      layer2ID(o.layer2ID) {}

// A null pointer yields the default texture.
CTexture::CSimpleTexture::CSimpleTexture(const CSimpleTexture* o) : CSimpleTexture(o ? *o : CSimpleTexture()) {}

// Only this class's fields are assigned; the CBaseObject part of this object is left as it was.
CTexture::CSimpleTexture& CTexture::CSimpleTexture::operator=(const CSimpleTexture& o) {
    glueTrans = o.glueTrans;
    layer1Trans = o.layer1Trans;
    layer2Trans = o.layer2Trans;
    cTableID = o.cTableID;
    glueID = o.glueID;
    layer1ID = o.layer1ID;
    layer2ID = o.layer2ID;
    return *this;
}

CTexture::CSimpleTexture::~CSimpleTexture() {}

// --- the tree ------------------------------------------------------------------------------------

CTexture* CTexture::CSimpleTexture::MakeTLTex() const {
    // Each allocation is attempted only after the previous one succeeded. On any null, the nodes
    // made so far are deleted and null is returned, so the caller gets a whole tree or nothing.
    CTexture* leaf1 = new CTexture();
    CTexture* leaf2 = leaf1 ? new CTexture() : nullptr;
    CTexture* root = leaf2 ? new CTexture() : nullptr;
    if (!root) {
        delete leaf1;
        delete leaf2;
        return nullptr;
    }
    // The arrays run in parallel: entry 0 gives child1 layer1ID and layer1Trans, and entry 1 gives
    // child2 layer2ID and layer2Trans.
    CTexture* leaves[2] = {leaf1, leaf2};
    const unsigned long ids[2] = {layer1ID, layer2ID};
    const C23Affine* places[2] = {&layer1Trans, &layer2Trans};
    for (int k = 0; k < 2; ++k) {
        CTexture* n = leaves[k];
        n->nodeType = eLayerNode;
        n->cTableID = 0;
        n->distortID = 0;
        n->layerID = ids[k];
        n->complexity = 1;
        n->texParam = 0.5f;
        n->distortAmt = 1.0f;
        n->nodeFn.layer = LayerProcFn(ids[k]);
        n->distortFn = nullptr;
        n->distRelTrans.Identity();
        n->parent = root;
        // SetTrans passes through ConstrainMatrix, so a degenerate transform is replaced by the
        // last good matrix seen by any node.
        n->SetTrans(*places[k]);
        n->valueOnly = 1;
    }
    root->nodeType = eGlueNode;
    root->cTableID = cTableID;
    root->distortID = 0;
    root->layerID = glueID;
    // Three counts the two leaves plus the glue itself, the same sum Prepare computes for a glue
    // node.
    root->complexity = 3;
    root->texParam = 0.5f;
    root->distortAmt = 1.0f;
    root->nodeFn.glue = CImVector64::GlueFn(glueID);
    root->distortFn = nullptr;
    root->distRelTrans.Identity();
    root->child1 = leaf1;
    root->child2 = leaf2;
    root->parent = nullptr;
    root->SetTrans(glueTrans);
    root->valueOnly = cTableID == 0 ? 1 : 0;
    // When the table fails to load, the whole tree is discarded. The root's destructor frees the
    // leaves already hung on child1 and child2.
    if (cTableID != 0 && !root->gradient.LoadFromRsrc(static_cast<long>(cTableID))) {
        delete root;  // and its two leaves
        return nullptr;
    }
    // The glue's alpha ramp: 127 k at entry k (the public writer forgets the cached answers).
    for (long k = 0; k <= CGradient::kLast; ++k) root->gradient.SetAlpha(k, static_cast<unsigned long>(127 * k));
    // Normalize resets the glue's relative transform to identity. It composes that transform into
    // the glue's distRelTrans and into each leaf's relTrans.
    root->Normalize(nullptr, 0);
    return root;
}

// Updates tree in place when it already has the glue-over-two-leaves shape. A tree of any other
// shape is replaced by a fresh one, and a null tree gets a new one. Returns 0 on failure; a failed
// rebuild leaves the old tree untouched.
unsigned char CTexture::CSimpleTexture::MakeTLTex(CTexture*& tree, unsigned char load) const {
    const bool threeNodes = tree && tree->nodeType == eGlueNode && tree->child1 && tree->child2 &&
                            tree->child1->nodeType == eLayerNode && tree->child2->nodeType == eLayerNode;
    if (tree && !threeNodes) {
        CTexture* fresh = MakeTLTex();
        if (!fresh) return 0;
        delete tree;
        tree = fresh;
        return 1;
    }
    if (!tree) {
        tree = MakeTLTex();
        return tree ? 1 : 0;
    }
    CTexture* root = tree;
    // The gradient changes only when the table ID differs. With load 0, the new ID is recorded but
    // the old gradient entries stay.
    if (cTableID != root->cTableID) {
        root->cTableID = cTableID;
        if (cTableID == 0) {
            root->gradient.Linearize();
        } else if (load && !root->gradient.LoadFromRsrc(static_cast<long>(cTableID))) {
            return 0;
        }
    }
    root->gradient.LinearizeAlpha();
    root->child1->layerID = layer1ID;
    root->child2->layerID = layer2ID;
    root->layerID = glueID;
    // Init(0) rebinds each node's function to the IDs just written, one node at a time.
    root->child1->Init(0);
    root->child2->Init(0);
    root->Init(0);
    // Each relative transform is replaced, not composed. Normalize then folds the glue's transform
    // into the leaves again.
    root->child1->SetTrans(layer1Trans);
    root->child2->SetTrans(layer2Trans);
    root->SetTrans(glueTrans);
    root->valueOnly = cTableID == 0 ? 1 : 0;
    root->Normalize(nullptr, 0);
    return 1;
}

// Returns 0 for a null tree or data, otherwise whatever the gradient's Expand reports.
unsigned char CTexture::CSimpleTexture::ExpandGradient(CTexture* tree, const unsigned char* data,
                                                       unsigned long length) const {
    if (!tree || !data) return 0;
    return tree->gradient.Expand(data, length);
}

// Returns the number of bytes written, or 0 when either pointer is null.
unsigned long CTexture::CSimpleTexture::CompressGradient(CTexture* tree, unsigned char* out) const {
    if (!tree || !out) return 0;
    return tree->gradient.Compress(out);
}

// --- mutation ------------------------------------------------------------------------------------

void CTexture::CSimpleTexture::MutateColors() { glueID = R() & 15; }

// Each of the three translations moves by a uniform offset in [-20, 20) on each axis. No chance
// gate applies, so exactly six numbers are drawn.
void CTexture::CSimpleTexture::MutateCousins() {
    C23Affine* ts[3] = {&layer1Trans, &layer2Trans, &glueTrans};
    for (C23Affine* t : ts) {
        t->m4 += 40.0 * U() - 20.0;
        t->m5 += 40.0 * U() - 20.0;
    }
}

// Each step is tried per transform with Chance(amount), so amount 0 skips every step and amount 1
// takes each one. Every Chance consumes a draw, so later outcomes depend on amount and flags. The
// steps run in order: pan, rotate, scale, zoom, diagonal, colour, blend, texture.
void CTexture::CSimpleTexture::Mutate(float amount, unsigned long flags) {
    C23Affine* ts[3] = {&layer1Trans, &layer2Trans, &glueTrans};
    if (flags & kMutatePan) {
        for (C23Affine* t : ts) {
            if (!Chance(amount)) continue;
            // The pan offset lies in [-2, 2); the x offset is rounded through float first.
            t->m4 += static_cast<double>(static_cast<float>(4.0 * U() - 2.0));
            t->m5 += 4.0 * U() - 2.0;
        }
    }
    if (flags & kMutateRotate) {
        for (C23Affine* t : ts) {
            if (!Chance(amount)) continue;
            // The new entries are computed from the saved copy m, so no entry sees an already
            // rotated value. For th = pi/2 (c = 0, s = 1), m0 becomes the old m2 and m2 becomes
            // minus the old m0.
            const double th = U() * kTurn, c = std::cos(th), s = std::sin(th);
            const C23Affine m = *t;
            t->m0 = m.m0 * c + m.m2 * s;
            t->m1 = m.m1 * c + m.m3 * s;
            t->m2 = m.m2 * c - m.m0 * s;
            t->m3 = m.m3 * c - m.m1 * s;
        }
    }
    if (flags & kMutateScale) {
        for (C23Affine* t : ts) {
            if (!Chance(amount)) continue;
            // The first row is scaled by sx and the second by sy. Each factor is drawn separately
            // in [0.542211, 1.542211), and sx is rounded through float.
            const double sx = static_cast<double>(static_cast<float>(U() + kLeast));
            const double sy = U() + kLeast;
            t->m0 *= sx;
            t->m1 *= sx;
            t->m2 *= sy;
            t->m3 *= sy;
        }
    }
    if (flags & kMutateZoom) {
        for (C23Affine* t : ts) {
            if (!Chance(amount)) continue;
            t->Zoom(U() + kLeast);
        }
    }
    // Whatever the flags: the diagonal reflected about 1 and scaled.
    for (C23Affine* t : ts) {
        if (!Chance(amount)) continue;
        const double k = 1.0 - U();
        const C23Affine m = *t;
        t->m0 = 1.0 + k * (1.0 - m.m0);
        t->m1 = k * m.m1;
        t->m2 = k * m.m2;
        t->m3 = 1.0 + k * (1.0 - m.m3);
    }
    if (flags & kMutateColour) R();  // the caller changes the colour table
    // The new glue ID is in 0..15.
    if ((flags & kMutateBlend) && Chance(amount)) glueID = R() & 15;
    if (flags & kMutateTexture) {
        // The two layers are drawn independently, each with its own chance, and may end up equal.
        if (Chance(amount)) layer1ID = kMutationLayers[R() % 11];
        if (Chance(amount)) layer2ID = kMutationLayers[R() % 11];
    }
}
