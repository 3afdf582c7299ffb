// Inverse colour map: nearest palette entry through cached per-cell candidate
// lists, found with an octree over the RGB cube pruned by distance bounds.
#include "invmap.h"

#include "qheap.h"

#include <cstddef>
#include <cstring>

namespace {

// Pool requests are rounded up to this alignment so that every node and cell list carved from a
// block starts aligned for pointer and int32_t fields.
constexpr size_t kAlign = alignof(void*) > alignof(int32_t) ? alignof(void*) : alignof(int32_t);

// The mask trick works because an alignment is always a power of two; with kAlign 8, 13 becomes
// 16.
size_t AlignUp(size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }

size_t NodeBytes(int capacity)
{
    // A capacity of zero or less still reserves one candidate byte; a node's size is the header up
    // to candidates plus one byte per candidate.
    size_t c = capacity > 0 ? static_cast<size_t>(capacity) : 1;
    return offsetof(SearchNode, candidates) + c;
}

// Pool allocation: from the newest block while the request ends before the
// end of its data area, else from a fresh block (the rest is abandoned).
void* PoolAlloc(InverseColorMap* map, size_t size)
{
    // Anything of INVMAP_POOL_BYTES or more is refused because even a fresh block could not hold
    // it.
    size = AlignUp(size);
    if (size >= INVMAP_POOL_BYTES) return nullptr;
    NodePoolBlock* b = map->pool;
    // The test is strict, so a request that would end exactly at the block's end also opens a new
    // block; the old block's unused tail is never used again.
    if (b && b->cursor + size < b->data + INVMAP_POOL_BYTES) {
        void* p = b->cursor;
        b->cursor += size;
        return p;
    }
    // The block is not zeroed; SearchNodeAlloc clears each node header itself. Blocks are chained
    // through next so InverseMapFree can release them all.
    auto* nb = static_cast<NodePoolBlock*>(QHeapAlloc(sizeof(NodePoolBlock), 0));
    if (!nb) return nullptr;
    nb->next = map->pool;
    nb->cursor = nb->data;
    map->pool = nb;
    void* p = nb->cursor;
    nb->cursor += size;
    return p;
}


// Squared distance from a colour to the farthest point of a box.
int32_t FarDistance(const SearchNode* n, const uint8_t* e)
{
    // Each axis takes the larger distance to either face; for c 10 in 0..127 that is max(10, 117)
    // = 117, giving 13689.
    auto axis = [](int c, int lo, int hi) {
        int a = c - lo; if (a < 0) a = -a;
        int b = c - hi; if (b < 0) b = -b;
        int m = a > b ? a : b;
        return m * m;
    };
    // entries are blue, green, red
    return axis(e[2], n->redLo, n->redHi) + axis(e[1], n->greenLo, n->greenHi) +
           axis(e[0], n->blueLo, n->blueHi);
}

// Squared distance from a colour to the nearest point of a box.
int32_t NearDistance(const SearchNode* n, const uint8_t* e)
{
    auto axis = [](int c, int lo, int hi) {
        int d = c < lo ? lo - c : (c > hi ? c - hi : 0);
        return d * d;
    };
    return axis(e[2], n->redLo, n->redHi) + axis(e[1], n->greenLo, n->greenHi) +
           axis(e[0], n->blueLo, n->blueHi);
}

uint8_t* BuildCell(InverseColorMap* map, int red, int green, int blue, const uint8_t* entries)
{
    // Masking with 0xF8 rounds each channel down to a multiple of 8, so every colour of one 8-wide
    // cell, such as red 72..79, descends to the same leaf.
    uint8_t corner[3] = {static_cast<uint8_t>(red & 0xF8), static_cast<uint8_t>(green & 0xF8),
                         static_cast<uint8_t>(blue & 0xF8)};
    SearchNode* leaf = SearchTreeDescend(map, map->root, corner, entries);
    if (!leaf || leaf->count <= 0) return nullptr;
    auto* list = static_cast<uint8_t*>(PoolAlloc(map, static_cast<size_t>(leaf->count) + 1));
    if (!list) return nullptr;
    // The count is stored minus one so that a full 256-entry list still fits in a byte; the
    // indices follow in the leaf's order.
    list[0] = static_cast<uint8_t>(leaf->count - 1);
    std::memcpy(list + 1, leaf->candidates, static_cast<size_t>(leaf->count));
    return list;
}

}  // namespace

extern "C" {

SearchNode* SearchNodeAlloc(InverseColorMap* map, int capacity)
{
    if (!map) return nullptr;
    auto* n = static_cast<SearchNode*>(PoolAlloc(map, NodeBytes(capacity)));
    if (!n) return nullptr;
    // Only the header is cleared, so the parent, children and boxes start empty; the candidate
    // bytes are left for the caller or SearchNodeFilter to fill.
    std::memset(n, 0, offsetof(SearchNode, candidates));
    n->bound = INVMAP_NO_BOUND;
    n->count = 0;
    return n;
}

SearchNode* SearchTreeRoot(InverseColorMap* map, int count)
{
    SearchNode* root = SearchNodeAlloc(map, count);
    if (!root) return nullptr;
    root->parent = nullptr;
    root->depth = 0;
    root->redLo = root->greenLo = root->blueLo = 0;
    root->redHi = root->greenHi = root->blueHi = 255;
    root->boundKnown = 0;
    root->count = static_cast<int16_t>(count);
    // The root lists every index in ascending order, and filtering preserves order, so every
    // candidate list stays ascending.
    for (int i = 0; i < count; ++i) root->candidates[i] = static_cast<uint8_t>(i);
    return root;
}

SearchNode* SearchNodeChild(InverseColorMap* map, SearchNode* node, int octant)
{
    if (!map || !node || octant < 0 || octant > 7) return nullptr;
    SearchNode* c = SearchNodeAlloc(map, node->count);
    if (!c) return nullptr;
    c->parent = node;
    c->depth = static_cast<int16_t>(node->depth + 1);
    auto half = [](int lo, int hi, bool upper, int16_t* outLo, int16_t* outHi) {
        // For 0..255 mid is 128, giving 0..127 and 128..255. Octant bit 4 picks the red half, 2
        // the green half and 1 the blue half, matching SearchTreeDescend.
        int mid = (lo + hi + 1) / 2;
        if (upper) { *outLo = static_cast<int16_t>(mid); *outHi = static_cast<int16_t>(hi); }
        else { *outLo = static_cast<int16_t>(lo); *outHi = static_cast<int16_t>(mid - 1); }
    };
    half(node->redLo, node->redHi, (octant & 4) != 0, &c->redLo, &c->redHi);
    half(node->greenLo, node->greenHi, (octant & 2) != 0, &c->greenLo, &c->greenHi);
    half(node->blueLo, node->blueHi, (octant & 1) != 0, &c->blueLo, &c->blueHi);
    c->count = 0;
    c->bound = INVMAP_NO_BOUND;
    c->boundKnown = 0;
    node->children[octant] = c;
    return c;
}

void SearchNodeBound(SearchNode* node, const uint8_t* entries)
{
    if (!node || !node->parent || !entries) return;
    const SearchNode* p = node->parent;
    // The smallest far distance over the parent's candidates: one of them lies within this
    // distance of every point in the box, so no colour in it has a nearest entry farther away.
    int32_t best = INVMAP_NO_BOUND;
    for (int i = 0; i < p->count; ++i) {
        int32_t d = FarDistance(node, entries + 3 * p->candidates[i]);
        if (d < best) best = d;
    }
    node->bound = best;
    node->boundKnown = 1;
}

void SearchNodeFilter(SearchNode* node, const uint8_t* entries)
{
    if (!node || !node->parent || !entries) return;
    const SearchNode* p = node->parent;
    int n = 0;
    for (int i = 0; i < p->count; ++i) {
        uint8_t idx = p->candidates[i];
        // Entries exactly at the bound are kept: they can tie for nearest,
        // and the lowest index must win such a tie.
        if (NearDistance(node, entries + 3 * idx) <= node->bound) node->candidates[n++] = idx;
    }
    node->count = static_cast<int16_t>(n);
}

int SearchTreeBuild(InverseColorMap* map, SearchNode* node, const uint8_t* entries)
{
    if (!map || !node || !entries) return 0;
    int32_t largest = 0;
    for (int o = 0; o < 8; ++o) {
        SearchNode* c = node->children[o];
        if (!c && !(c = SearchNodeChild(map, node, o))) return 0;
        if (!c->boundKnown) SearchNodeBound(c, entries);
        // Children are filtered and expanded only down to depth 3 (32-wide boxes); depth-3
        // children get a bound but no candidates, which SearchTreeDescend fills on demand.
        if (c->depth < 3) {
            if (c->count == 0) SearchNodeFilter(c, entries);
            if (!SearchTreeBuild(map, c, entries)) return 0;
        }
        if (c->bound > largest) largest = c->bound;
    }
    // A node's own bound is replaced by the largest bound among its children, so after a full
    // build the root holds the worst case over all depth-3 boxes.
    node->bound = largest;
    return 1;
}

SearchNode* SearchTreeDescend(InverseColorMap* map, SearchNode* node, const uint8_t* colour,
                              const uint8_t* entries)
{
    if (!map || !node || !colour || !entries) return nullptr;
    // colour is red, green, blue
    while (node->redHi - node->redLo >= 8) {
        int rm = (node->redLo + node->redHi + 1) / 2;
        int gm = (node->greenLo + node->greenHi + 1) / 2;
        int bm = (node->blueLo + node->blueHi + 1) / 2;
        int octant = (rm <= colour[0]) * 4 + (gm <= colour[1]) * 2 + (bm <= colour[2]);
        SearchNode* c = node->children[octant];
        if (!c && !(c = SearchNodeChild(map, node, octant))) return nullptr;
        if (!c->boundKnown) SearchNodeBound(c, entries);
        if (c->count == 0) SearchNodeFilter(c, entries);
        node = c;
    }
    return node;
}

InverseColorMap* InverseMapCreate(int count)
{
    // Candidate indices are single bytes, so at most 256 entries are accepted.
    if (count < 1 || count > 256) return nullptr;
    auto* map = static_cast<InverseColorMap*>(QHeapAlloc(sizeof(InverseColorMap), QHEAP_ZERO));
    if (!map) return nullptr;
    map->count = count;
    map->cellSize = 8;
    map->bitsPerChannel = 5;
    for (int k = -255; k <= 255; ++k) map->squares[k + 255] = k * k;
    // squareAt points at the square of 0, so it can be indexed with differences from -255 to 255.
    map->squareAt = map->squares + 255;
    map->cellTableBytes = 4 * INVMAP_CELLS;
    // The zeroed table marks every cell as not yet built.
    map->cells = static_cast<uint8_t**>(QHeapAlloc(sizeof(uint8_t*) * INVMAP_CELLS, QHEAP_ZERO));
    if (!map->cells) {
        InverseMapFree(map);
        return nullptr;
    }
    map->root = SearchTreeRoot(map, count);
    if (!map->root) {
        InverseMapFree(map);
        return nullptr;
    }
    return map;
}

void InverseMapFree(InverseColorMap* map)
{
    if (!map) return;
    // All nodes and cell lists live in pool blocks, so freeing the chain releases them together.
    NodePoolBlock* b = map->pool;
    while (b) {
        NodePoolBlock* next = b->next;
        QHeapFree(b);
        b = next;
    }
    QHeapFree(map->cells);
    QHeapFree(map);
}

int InverseMapLookup(InverseColorMap* map, uint8_t red, uint8_t green, uint8_t blue,
                     const uint8_t* entries)
{
    if (!map || !entries) return 0;
    int cell = InverseMapCellIndex(red, green, blue);
    uint8_t* list = map->cells[cell];
    // A cell's list is built on its first lookup and cached; 0 is returned if it cannot be built.
    if (!list) {
        list = BuildCell(map, red, green, blue, entries);
        if (!list) return 0;
        map->cells[cell] = list;
    }
    int n = list[0] + 1;
    if (n == 1) return list[1];
    const int32_t* sq = map->squareAt;
    int32_t best = INVMAP_NO_BOUND;
    int answer = list[1];
    for (int i = 1; i <= n; ++i) {
        const uint8_t* e = entries + 3 * list[i];
        int32_t d = sq[e[2] - red];
        // Partial sums are abandoned once they reach the best so far; the strict comparison keeps
        // the earliest, lowest index on a tie.
        if (d >= best) continue;
        d += sq[e[1] - green];
        if (d >= best) continue;
        d += sq[e[0] - blue];
        if (d >= best) continue;
        best = d;
        answer = list[i];
    }
    return answer;
}

int InverseMapBound(InverseColorMap* map, const uint8_t* entries)
{
    if (!map || !entries || !map->root) return 0;
    if (!SearchTreeBuild(map, map->root, entries)) return 0;
    // Returns the root's bound after a depth-3 build, or 0 if the build cannot allocate.
    return map->root->bound;
}

}  // extern "C"
