// CMemBlock: an owned run of bytes from a CMemPool, with two cursors over it: CScanner walks a
// range of units, CNavigator a rectangle of units inside rows. Each positioning member comes in
// three forms: plain (wraps around the window), "_" (clamps to the window) and "_f" (no check).
#pragma once

#include "CMemPool.h"
#include "CiRect.h"

// valid is 1 only while the block owns data and must give it back to pool; a block may hold the
// pool's zero-size marker with size 0.
class VX_API CMemBlock : public CBaseObject {
public:
    class CScanner;
    class CNavigator;

    CMemBlock(unsigned long size = 0, CMemPool* pool = nullptr, unsigned char noAllocate = 0);
    CMemBlock(const CMemBlock& other);
    CMemBlock& operator=(const CMemBlock& other);
    ~CMemBlock() override;

    // Also asks the pool, so a block whose pool has gone invalid reports 0 even while it holds
    // bytes.
    unsigned char IsValid() const { return valid && pool && pool->IsValid() ? 1 : 0; }
    CMemPool* Pool() const { return pool; }
    char* Get() const { return data; }
    unsigned long Size() const { return size; }
    // Cursors raise and lower this count themselves; the block only reports it and resets it in
    // Release_.
    unsigned long Navigators() const { return navigators; }
    void RegisterNavigator() { ++navigators; }
    // Never goes below zero, so an unregister after Release_ has reset the count changes nothing.
    void UnregisterNavigator() { if (navigators) --navigators; }

    void Set(unsigned char value);
    void Zero() { Set(0); }
    unsigned long Copy(const CMemBlock& other);
    unsigned char Swap(CMemBlock& other);
    long Compare(const CMemBlock& other) const;
    unsigned char Resize(unsigned long n, unsigned char keep);
    // Only the size follows the other block; its contents are not copied, unlike MakeSame.
    unsigned char MakeSameSize(const CMemBlock& other, unsigned char keep) { return Resize(other.size, keep); }
    unsigned char MakeSame(const CMemBlock& other);
    void Detach(char*& outData, unsigned long& outSize, CMemPool*& outPool);
    void Attach(char* newData, unsigned long newSize, CMemPool* newPool);

protected:
    void Constructor_(unsigned long n, CMemPool* p, unsigned char noAllocate);
    void Release_();  // gives the bytes back when valid; the block becomes empty

    CMemPool* pool;
    char* data;
    unsigned long size;
    unsigned long navigators;
    unsigned char valid;
};
VX_LAYOUT32(CMemBlock, 24);

// One-dimensional cursor: a range of units of a block.
class VX_API CMemBlock::CScanner : public CBaseObject {
public:
    // With no range the scanner covers every whole unit of the block; with the default
    // bytesPerUnit of 1, units are bytes.
    CScanner(CMemBlock* block = nullptr, unsigned long bytesPerUnit = 1, const CiRange* range = nullptr);
    CScanner(const CScanner& other);
    CScanner& operator=(const CScanner& other);
    ~CScanner() override;

    // A scanner made without a block is never valid, because it never registers.
    unsigned char IsValid() const { return registered && block && block->IsValid() ? 1 : 0; }
    CMemBlock* MemBlock() const { return block; }
    unsigned long BytesPerUnit() const { return bpu; }
    unsigned long Pos() const { return pos; }
    unsigned long Limit() const { return limit; }
    unsigned long Total() const { return total; }
    // Same value as Total; both count units in the window, not bytes.
    unsigned long TotalUnits() const { return total; }
    // Window size in bytes: 6 units of 4 bytes give 24.
    unsigned long TotalBytes() const { return total * bpu; }
    // Address of window position 0; this is past the block's start whenever the range has a
    // nonzero low.
    char* B_() const { return base; }

    unsigned long Map(long v) const;
    unsigned long Map_(long v) const;
    // Relative and wrapping: pos 3, total 5, d = 4 gives Map(7) = 2.
    unsigned long Offset(long d) const { return Map(static_cast<long>(pos) + d); }
    // Relative and clamped: pos 3, limit 4 gives 4 for d = 4 and 0 for d = -9.
    unsigned long Offset_(long d) const { return Map_(static_cast<long>(pos) + d); }
    // Unchecked unsigned sum: a negative d subtracts (pos 3, d = -1 gives 2), and stepping before
    // 0 wraps to a huge value.
    unsigned long Offset_f(long d) const { return pos + static_cast<unsigned long>(d); }
    void GoRel(long d) { pos = Offset(d); }
    void GoRel_(long d) { pos = Offset_(d); }
    void GoRel_f(long d) { pos = Offset_f(d); }
    // Clamps only above, since i is unsigned: i = 10 with limit 4 sets 4.
    void GoAbs(unsigned long i) { pos = i < limit ? i : limit; }
    void GoAbs_f(unsigned long i) { pos = i; }
    unsigned char Left();
    unsigned char Right();
    unsigned char Left_();
    unsigned char Right_();
    void Home() { pos = 0; }
    void End() { pos = limit; }

    char* At() const { return At(base); }
    char* AtAbs(unsigned long i) const { return AtAbs(i, base); }
    char* AtRel(long d) const { return AtAbs(Offset(d), base); }
    char* AtRel_(long d) const { return AtAbs(Offset_(d), base); }
    char* AtRel_f(long d) const { return AtAbs(Offset_f(d), base); }
    // The same unit in another buffer of the same layout, whose window starts at b.
    char* At(char* b) const { return AtAbs(pos, b); }
    // Position i is i * bpu bytes past b: with 4 bytes per unit, i = 3 is 12 bytes in.
    char* AtAbs(unsigned long i, char* b) const { return b + static_cast<std::ptrdiff_t>(static_cast<long>(i)) * static_cast<std::ptrdiff_t>(bpu); }
    char* AtRel(long d, char* b) const { return AtAbs(Offset(d), b); }
    char* AtRel_(long d, char* b) const { return AtAbs(Offset_(d), b); }
    char* AtRel_f(long d, char* b) const { return AtAbs(Offset_f(d), b); }

protected:
    // Can be called on a live scanner; it moves the registration to the new block.
    void Construct_(CMemBlock* block, unsigned long bytesPerUnit, const CiRange* range);

    CMemBlock* block;
    // Taken from the block's data when the scanner is built and not refreshed afterwards, so it
    // follows the run the block held then.
    char* base;
    unsigned long bpu;
    unsigned long total;
    // Last valid position, total - 1; the plain forms wrap past it and the underscore forms stop
    // there.
    unsigned long limit;
    unsigned long pos;
    // Set once this scanner is counted on block; copies inherit it and register for themselves.
    unsigned char registered;
};
VX_LAYOUT32(CMemBlock::CScanner, 32);

// Two-dimensional cursor: a rectangle (top, left, bottom, right) of units inside rows of a block.
class VX_API CMemBlock::CNavigator : public CBaseObject {
public:
    // unitsPerRow gives the row width in units and, when bytesPerRow is 0, the row stride
    // bytesPerUnit * unitsPerRow.
    CNavigator(CMemBlock* block = nullptr, unsigned long bytesPerUnit = 1, unsigned long unitsPerRow = 0,
               const CiRect* window = nullptr, unsigned long bytesPerRow = 0);
    CNavigator(const CNavigator& other);
    CNavigator& operator=(const CNavigator& other);
    ~CNavigator() override;

    unsigned char IsValid() const { return registered && block && block->IsValid() ? 1 : 0; }
    CMemBlock* MemBlock() const { return block; }
    unsigned long BytesPerUnit() const { return bpu; }
    unsigned long UnitsPerRow() const { return upr; }
    unsigned long BytesPerRow() const { return bpr; }
    unsigned long TotalX() const { return totalX; }
    unsigned long TotalY() const { return totalY; }
    unsigned long LimitX() const { return limitX; }
    unsigned long LimitY() const { return limitY; }
    unsigned long PosX() const { return posX; }
    unsigned long PosY() const { return posY; }
    unsigned long TotalRows() const { return totalY; }
    // Counts whole rows of upr units, not the window's width: 33 rows of 10 give 330 even for a
    // 4-column window.
    unsigned long TotalUnits() const { return totalY * upr; }
    // Stride times rows, so any row padding is included.
    unsigned long TotalBytes() const { return bpr * totalY; }
    char* B_() const { return base; }
    // Row stride, ready to pass as rowBytes for another buffer with this layout.
    unsigned long R_() const { return bpr; }

    unsigned long MapX(long v) const;
    unsigned long MapY(long v) const;
    unsigned long MapX_(long v) const;
    unsigned long MapY_(long v) const;
    unsigned long OffsetX(long d) const { return MapX(static_cast<long>(posX) + d); }
    unsigned long OffsetY(long d) const { return MapY(static_cast<long>(posY) + d); }
    unsigned long OffsetX_(long d) const { return MapX_(static_cast<long>(posX) + d); }
    unsigned long OffsetY_(long d) const { return MapY_(static_cast<long>(posY) + d); }
    // Unchecked per axis, like CScanner's Offset_f.
    unsigned long OffsetX_f(long d) const { return posX + static_cast<unsigned long>(d); }
    unsigned long OffsetY_f(long d) const { return posY + static_cast<unsigned long>(d); }
    void GoRelX(long d) { posX = OffsetX(d); }
    void GoRelY(long d) { posY = OffsetY(d); }
    void GoRelX_(long d) { posX = OffsetX_(d); }
    void GoRelY_(long d) { posY = OffsetY_(d); }
    void GoRelX_f(long d) { posX = OffsetX_f(d); }
    void GoRelY_f(long d) { posY = OffsetY_f(d); }
    // Each axis clamps only above, as CScanner's GoAbs does.
    void GoAbsX(unsigned long i) { posX = i < limitX ? i : limitX; }
    void GoAbsY(unsigned long i) { posY = i < limitY ? i : limitY; }
    void GoAbsX_f(unsigned long i) { posX = i; }
    void GoAbsY_f(unsigned long i) { posY = i; }
    unsigned char Left();
    unsigned char Right();
    unsigned char Up();
    unsigned char Down();
    unsigned char Left_();
    unsigned char Right_();
    unsigned char Up_();
    unsigned char Down_();
    // Home is the window's top-left unit and End its bottom-right one.
    void Home() { posX = 0; posY = 0; }
    void End() { posX = limitX; posY = limitY; }

    char* At() const { return AtAbs(posX, posY, base, bpr); }
    char* AtAbs(unsigned long x, unsigned long y) const { return AtAbs(x, y, base, bpr); }
    char* AtRel(long dx, long dy) const { return AtAbs(OffsetX(dx), OffsetY(dy), base, bpr); }
    char* AtRel_(long dx, long dy) const { return AtAbs(OffsetX_(dx), OffsetY_(dy), base, bpr); }
    char* AtRel_f(long dx, long dy) const { return AtAbs(OffsetX_f(dx), OffsetY_f(dy), base, bpr); }
    // The same unit in another buffer whose window starts at b and whose rows are rowBytes apart.
    char* At(char* b, unsigned long rowBytes) const { return AtAbs(posX, posY, b, rowBytes); }
    // Row y starts y * rowBytes past b, and unit x sits x * bpu into it: with bpu 3 and rowBytes
    // 30, (2, 4) is 120 + 6 = 126 bytes past b.
    char* AtAbs(unsigned long x, unsigned long y, char* b, unsigned long rowBytes) const {
        return b + static_cast<std::ptrdiff_t>(static_cast<long>(y)) * static_cast<std::ptrdiff_t>(rowBytes) +
               static_cast<std::ptrdiff_t>(static_cast<long>(x)) * static_cast<std::ptrdiff_t>(bpu);
    }
    char* AtRel(long dx, long dy, char* b, unsigned long rowBytes) const { return AtAbs(OffsetX(dx), OffsetY(dy), b, rowBytes); }
    char* AtRel_(long dx, long dy, char* b, unsigned long rowBytes) const { return AtAbs(OffsetX_(dx), OffsetY_(dy), b, rowBytes); }
    char* AtRel_f(long dx, long dy, char* b, unsigned long rowBytes) const { return AtAbs(OffsetX_f(dx), OffsetY_f(dy), b, rowBytes); }

protected:
    void Construct_(CMemBlock* block, unsigned long bytesPerUnit, unsigned long unitsPerRow, const CiRect* window,
                    unsigned long bytesPerRow);

    CMemBlock* block;
    char* base;
    unsigned long bpu;
    unsigned long upr;
    // Row stride in bytes; 0 at construction becomes bpu * upr.
    unsigned long bpr;
    // Window width and height in units; limitX and limitY are each these minus one.
    unsigned long totalX, totalY;
    unsigned long limitX, limitY;
    unsigned long posX, posY;
    unsigned char registered;
};
VX_LAYOUT32(CMemBlock::CNavigator, 52);

namespace vx {
// Edge rules of one cursor axis: wrap into [0, total), clamp into [0, limit].
VX_API unsigned long WrapAxis(long v, unsigned long total);
VX_API unsigned long ClampAxis(long v, unsigned long limit);
}  // namespace vx
