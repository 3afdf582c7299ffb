// CSpoolGrid: a spooled, subscribed block seen as rows of fixed-size units; CSgNavigator is the way
// to its bytes: it holds (and if needed reloads) the grid for its life and releases it, telling the
// grid whether the bytes changed. CSpoolArray and CSaScanner are the one-dimensional counterparts.
#pragma once

#include "CSpoolEnv.h"

class VX_API CSpoolGrid : public CSpoolEnv::CSubscriber {
public:
    class VX_API CSgNavigator : public CMemBlock::CNavigator {
    public:
        CSgNavigator(CSpoolGrid* grid, unsigned char changed = 0, const CiRect* limit = nullptr);
        CSgNavigator(const CSgNavigator& o);             // copies the cursor, takes no hold
        CSgNavigator& operator=(const CSgNavigator& o);  // copies the cursor and flag
        ~CSgNavigator() override;
        unsigned char IsValid() const;
        CSpoolGrid* Grid() const { return grid; }
        unsigned char HasChanged() const { return changed; }
        void SetChanged() { changed = 1; }
        void SetUnchanged() { changed = 0; }

    protected:
        unsigned char changed;
        unsigned char setUp;  // this cursor holds the grid
        CSpoolGrid* grid;
    };

    CSpoolGrid(CSpoolEnv* env, unsigned long bytesPerUnit, unsigned long unitsPerRow, unsigned long rows,
               unsigned long bytesPerRow = 0, long priority = 0);
    CSpoolGrid(const CSpoolGrid& o);
    // Takes the other's geometry. The block keeps its bytes when it already has the other's size;
    // otherwise it is reallocated zero-filled. While the block is held, or when it cannot be
    // reallocated, the assignment is refused and the grid stays as it was.
    CSpoolGrid& operator=(const CSpoolGrid& o);
    ~CSpoolGrid() override;

    unsigned long BytesPerUnit() const { return bpu; }
    unsigned long UnitsPerRow() const { return upr; }
    unsigned long BytesPerRow() const { return bpr; }
    unsigned long TotalRows() const { return rows; }
    unsigned long TotalBytes() const { return bpr * rows; }
    unsigned long TotalUnits() const { return upr * rows; }

protected:
    // The assignment's work: 1 when the geometry (and the block's size) now follow o's.
    unsigned char AssignGeometry_(const CSpoolGrid& o);

    unsigned long bpu;
    unsigned long upr;
    unsigned long bpr;
    unsigned long rows;
};
VX_LAYOUT32(CSpoolGrid, 84);
// After the cursor: the changed flag, whether this cursor holds the grid, and the grid.
VX_LAYOUT32(CSpoolGrid::CSgNavigator, 56);

class VX_API CSpoolArray : public CSpoolEnv::CSubscriber {
public:
    class VX_API CSaScanner : public CMemBlock::CScanner {
    public:
        CSaScanner(CSpoolArray* array, unsigned char changed = 0, const CiRange* range = nullptr);
        CSaScanner(const CSaScanner& o);
        CSaScanner& operator=(const CSaScanner& o);
        ~CSaScanner() override;
        unsigned char IsValid() const;
        CSpoolArray* Array() const { return array; }
        unsigned char HasChanged() const { return changed; }
        void SetChanged() { changed = 1; }
        void SetUnchanged() { changed = 0; }

    protected:
        unsigned char changed;
        unsigned char setUp;
        CSpoolArray* array;
    };

    CSpoolArray(CSpoolEnv* env, unsigned long bytesPerUnit, unsigned long totalUnits, long priority = 0);
    CSpoolArray(const CSpoolArray& o);
    CSpoolArray& operator=(const CSpoolArray& o);  // as CSpoolGrid's
    ~CSpoolArray() override;

    unsigned long BytesPerUnit() const { return bpu; }
    unsigned long TotalUnits() const { return units; }

protected:
    unsigned long bpu;
    unsigned long units;
};
VX_LAYOUT32(CSpoolArray, 76);
VX_LAYOUT32(CSpoolArray::CSaScanner, 36);
