/*
 * invmap.h - inverse colour map and palette search tree: nearest palette
 * entry lookups through a 32 x 32 x 32 cell table filled on first use.
 */
#ifndef GFX_CORE_INVMAP_H
#define GFX_CORE_INVMAP_H

#include "gfxtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

#define INVMAP_CELLS 32768
#define INVMAP_POOL_BYTES 16000
#define INVMAP_NO_BOUND 196608   /* 3 x 65536 */

typedef struct SearchNode SearchNode;

struct SearchNode {
    SearchNode* parent;
    SearchNode* children[8];   /* octant bit 2 red upper half, bit 1 green, bit 0 blue */
    int32_t bound;
    int16_t depth;
    int16_t count;             /* candidates; 0 = not yet filtered */
    int16_t redLo, greenLo, blueLo;
    int16_t redHi, greenHi, blueHi;
    int32_t boundKnown;
    uint8_t candidates[1];     /* capacity = the parent's count */
};

typedef struct NodePoolBlock NodePoolBlock;
struct NodePoolBlock {
    NodePoolBlock* next;
    uint8_t data[INVMAP_POOL_BYTES];
    uint8_t* cursor;
};

struct InverseColorMap {
    int32_t count;
    int32_t cellSize;
    int32_t bitsPerChannel;
    int32_t squares[511];
    int32_t* squareAt;
    SearchNode* root;
    NodePoolBlock* pool;
    int32_t cellTableBytes;
    uint8_t** cells;
};

InverseColorMap* InverseMapCreate(int count);
void InverseMapFree(InverseColorMap* map);
int InverseMapLookup(InverseColorMap* map, uint8_t red, uint8_t green, uint8_t blue,
                     const uint8_t* entries);
int InverseMapBound(InverseColorMap* map, const uint8_t* entries);

/* Tree operations. */
SearchNode* SearchTreeRoot(InverseColorMap* map, int count);
SearchNode* SearchNodeAlloc(InverseColorMap* map, int capacity);
SearchNode* SearchNodeChild(InverseColorMap* map, SearchNode* node, int octant);
void SearchNodeBound(SearchNode* node, const uint8_t* entries);
void SearchNodeFilter(SearchNode* node, const uint8_t* entries);
int SearchTreeBuild(InverseColorMap* map, SearchNode* node, const uint8_t* entries);
SearchNode* SearchTreeDescend(InverseColorMap* map, SearchNode* node, const uint8_t* colour,
                              const uint8_t* entries);

static inline int InverseMapCellIndex(int red, int green, int blue)
{
    return (red >> 3) << 10 | (green >> 3) << 5 | (blue >> 3);
}

#ifdef __cplusplus
}
#endif

#endif
