// CNavProcess: the base of every image process (each effect and the texture generator). It owns
// what they all share: an identity, a parameter block that begins with the mix amount and the
// apply mode, the parameter commands every process understands, an undo stack of whole parameter
// blocks, progress and abort callbacks, a render period for time-sliced rendering, the dirty flags
// that drive re-rendering, the walk over an area in tiles, and the last step of every run:
// combining the processed pixels with the source byte by byte by the apply mode, then blending the
// source back by the mix amount. Processes work through CMemBlock::CNavigator, so host buffers,
// images (CImage::CImNavigator) and previews are served by the same code.
//
// A rendering pass keeps this protocol: when the parameters are dirty it restarts at the top of
// its area and clears that flag; it renders rows, beginning a slice with CRenderPeriod::BeginPeriod
// and stopping when PeriodElapsed answers true, keeping its row in its own members or the status
// word; when the area is done it clears process dirty and then, when HasApplyMode is true, runs
// DoApplyMode once. A caller resumes an unfinished pass by calling ProcessNavs again while the
// process is dirty.
//
// A subclass that overrides one form of an overloaded operation (ProcessNavs, say) brings the
// other forms back into view with a using-declaration; the record forms call the virtual
// CProcessData forms, so overriding those serves image records too.
//
// The order of the virtual operations, the parameter head and the undo stack are what effect
// plug-ins are built against: keep them.
#pragma once

#include "foundation/CDynTable.h"
#include "foundation/CTimer.h"
#include "foundation/CiRect.h"
#include "foundation/CiVector.h"
#include "imaging/CImage.h"

class VX_API CNavProcess : public CBaseObject {
public:
    // Apply modes (FourCCs): the rule that combines a processed byte r with its source byte s.
    enum EApplyMode : unsigned long {
        kNormal = vx::FourCC("norm"),
        kProceduralPlus = vx::FourCC("prcd"),
        kProceduralMinus = vx::FourCC("rvse"),
        kDarkenOnly = vx::FourCC("drkn"),
        kLightenOnly = vx::FourCC("lght"),
        kMultiply = vx::FourCC("mult"),
        kScreen = vx::FourCC("scrn"),
        kDifference = vx::FourCC("diff"),
        kAdd = vx::FourCC("add "),
        kSubtract = vx::FourCC("subt"),
        kAddCarry = vx::FourCC("addc"),
        kSubtractCarry = vx::FourCC("subc"),
        kLogicalAnd = vx::FourCC("land"),
        kLogicalOr = vx::FourCC("lor "),
        kLogicalXor = vx::FourCC("lxor")
    };
    // Identities of the processes (FourCCs).
    enum ENavProcessRegistry : unsigned long {
        kDefaultProcess = vx::FourCC("dflt"),
        kTextureProcess = vx::FourCC("txtr"),
        kGaussianProcess = vx::FourCC("gaus"),
        kEdgeProcess = vx::FourCC("edge"),
        kPixelProcess = vx::FourCC("pxfx"),
        kNoiseProcess = vx::FourCC("nois"),
        kSmudgeProcess = vx::FourCC("drip"),
        kIntensityProcess = vx::FourCC("sctr"),
        kTwirlProcess = vx::FourCC("kscp"),
        kGlassLensProcess = vx::FourCC("glas"),
        kSphereLightProcess = vx::FourCC("sphl")
    };
    // Parameter commands every process understands (SetParameter's first argument).
    enum ECommand : unsigned long {
        kSetApplyMode = vx::FourCC("aply"),
        kSetComposite = vx::FourCC("comp"),
        kRandomComposite = vx::FourCC("rand"),
        kUndo = vx::FourCC("undo"),
        kRedo = vx::FourCC("redo")
    };

    // The head of every parameter block: the mix amount (0 the full result .. 255 the source;
    // stored as given) and the apply mode.
    struct SNavUser {
        long comp;
        unsigned long aply;
    };

    typedef void (*ProgressProcPtr)(long done, long total);
    typedef unsigned char (*AbortProcPtr)();

    class CUserParamStack;
    class CProcessData;
    class CImageProcessData;

    CNavProcess();  // identity 'dflt', 8-byte blocks
    CNavProcess(ENavProcessRegistry identity, long blockBytes);
    // Copies every member, the undo stack with its rows. A copy of a process that used its own
    // head uses its own head; a subclass that points the block elsewhere points its copy at the
    // copy's own block.
    CNavProcess(const CNavProcess& o);
    CNavProcess& operator=(const CNavProcess& o);
    ~CNavProcess() override;

    // --- virtual operations, in slot order ---------------------------------------------------
    virtual void MarkDirty(unsigned char flag);
    virtual void ClearStatus();
    // Tile size, the overlap each tile is read with, and whether tiles are marked (base: 32000 x
    // 32000, no overlap, 0).
    virtual void GetTileSize(C2iVector& tile, C2iVector& overlap, unsigned char& flag);
    // Commands: 'aply' and 'comp' set the head from value, 'rand' a mix of 0-99, 'undo' and 'redo'
    // step through the undo stack. Anything else is ignored; nothing is marked dirty here.
    virtual void SetParameter(long command, long sub, long value, long extra1, long extra2);
    virtual void SetDefaultParams();
    virtual void ProcessNavs(const CProcessData& data);
    virtual void ProcessNavs(const CImageProcessData& data);
    virtual void ProcessNavs(CMemBlock::CNavigator* source, CMemBlock::CNavigator* destination,
                             CMemBlock::CNavigator* third);
    virtual void ProcessNavs(CImage::CImNavigator* source, CImage::CImNavigator* destination, CImage::CImNavigator* third);
    // The tile walk: the next tile of data's area (left to right, then band by band), its read
    // area (grown by the overlap and clipped to the image) and its marked area. 1 while a tile is
    // ready; 0 when the area is done (or empty), with the tile, read and marked areas emptied.
    virtual unsigned char AdvanceProcessAreas(CProcessData& data, unsigned char mark);
    virtual unsigned char AdvanceProcessAreas(CImageProcessData& data, unsigned char mark);
    virtual void SetProcessAreas(CProcessData& data);
    virtual void SetProcessAreas(CImageProcessData& data);

    // --- state -----------------------------------------------------------------------------------
    unsigned char IsValid() const { return valid; }
    unsigned char IsProcessDirty() const { return processDirty; }
    unsigned char IsParamsDirty() const { return paramsDirty; }
    ENavProcessRegistry Identity() const { return identity; }
    EApplyMode GetApplyMode() const { return static_cast<EApplyMode>(navUser->aply); }
    long GetCompositeValue() const { return navUser->comp; }
    SNavUser* GetNavUser() const { return navUser; }
    // 0 only for 'norm' with a mix of 0 or below: then the apply step would change nothing.
    unsigned char HasApplyMode() const { return navUser->aply != kNormal || navUser->comp > 0 ? 1 : 0; }
    long GetStatus() const { return status; }
    unsigned char IsPreview() const { return preview; }
    void SetPreview(unsigned char flag) { preview = flag; }
    unsigned long GetRenderPeriod() const { return renderPeriod.Period(); }
    void SetRenderPeriod(unsigned long ticks) { renderPeriod.SetPeriod(ticks); }

    unsigned char HasProgressProc() const { return progressProc ? 1 : 0; }
    unsigned char HasAbortProc() const { return abortProc ? 1 : 0; }
    void SetProgressProc(ProgressProcPtr proc) { progressProc = proc; }
    void SetAbortProc(AbortProcPtr proc) { abortProc = proc; }
    void CallProgressProc(long done, long total);
    unsigned char CallAbortProc();

    // The undo stack on the current block.
    unsigned char CanUndo() const;
    unsigned char CanRedo() const;
    void LockUndo(unsigned char flag);
    void SetUndoLimit(unsigned long limit);
    unsigned char AddParams();

    // --- pixels ----------------------------------------------------------------------------------
    // Every unit of the destination's rectangle from the unit at the same row and column of the
    // source (its own row and unit sizes).
    void CopyNavs(CMemBlock::CNavigator* source, CMemBlock::CNavigator* destination);
    // Every byte of the result's rectangle combined with the source byte at the same place by the
    // apply mode, then the source blended back by the mix (a null source is the result itself).
    void DoApplyMode(CMemBlock::CNavigator* source, CMemBlock::CNavigator* result);
    // The same two steps on one run of units x bytesPerUnit bytes. A mix outside 0-255 counts as
    // the nearer end; an unknown mode leaves the result as it is.
    static void ApplyMode_(const unsigned char* source, unsigned char* result, long units, long bytesPerUnit,
                           unsigned long mix, long mode);

protected:
    typedef void (*MungeProcPtr)(const unsigned char* source, unsigned char* result, long units, long bytesPerUnit,
                                 unsigned long mix);
    // The row function of a mode; null for an unknown one.
    static MungeProcPtr MungeFor(unsigned long mode);
    // The mix step on one value: s at 255, else x moved toward s by m / 256, taken as a byte.
    static unsigned char CalcFinalPixel(unsigned char s, long x, unsigned long m);
    static void MungeNorm(const unsigned char* s, unsigned char* r, long units, long bpu, unsigned long mix);
    static void MungeProcedural(const unsigned char* s, unsigned char* r, long units, long bpu, unsigned long mix);
    static void MungeReverse(const unsigned char* s, unsigned char* r, long units, long bpu, unsigned long mix);
    static void MungeLighten(const unsigned char* s, unsigned char* r, long units, long bpu, unsigned long mix);
    static void MungeDarken(const unsigned char* s, unsigned char* r, long units, long bpu, unsigned long mix);
    static void MungeAdd(const unsigned char* s, unsigned char* r, long units, long bpu, unsigned long mix);
    static void MungeSubtract(const unsigned char* s, unsigned char* r, long units, long bpu, unsigned long mix);
    static void MungeMultiply(const unsigned char* s, unsigned char* r, long units, long bpu, unsigned long mix);
    static void MungeScreen(const unsigned char* s, unsigned char* r, long units, long bpu, unsigned long mix);
    static void MungeDifference(const unsigned char* s, unsigned char* r, long units, long bpu, unsigned long mix);
    static void MungeAddCarry(const unsigned char* s, unsigned char* r, long units, long bpu, unsigned long mix);
    static void MungeSubCarry(const unsigned char* s, unsigned char* r, long units, long bpu, unsigned long mix);
    static void MungeLogOR(const unsigned char* s, unsigned char* r, long units, long bpu, unsigned long mix);
    static void MungeLogAND(const unsigned char* s, unsigned char* r, long units, long bpu, unsigned long mix);
    static void MungeLogXOR(const unsigned char* s, unsigned char* r, long units, long bpu, unsigned long mix);

    // Points the process at a subclass's own parameter block (its first 8 bytes an SNavUser).
    void SetNavUser(void* block) { navUser = static_cast<SNavUser*>(block); }

public:
    // Copies of whole parameter blocks; the position is the entry equal to the current block.
    class VX_API CUserParamStack : public CDynTable {
    public:
        CUserParamStack();  // 8-byte entries, limit 10
        CUserParamStack(unsigned long entryBytes, long limit);
        CUserParamStack(const CUserParamStack& o);
        CUserParamStack& operator=(const CUserParamStack& o);
        ~CUserParamStack() override;

        // Records block after a change: the redo entries after the position go, the block is
        // appended, the oldest entries go while there are more than the limit (one at least is
        // kept), and the position names the new last entry. 0 when locked or the table failed.
        unsigned char AddParams(const char* block);
        // One step back or forward: the entry is copied into block. 0 (nothing done) when locked
        // or at that end.
        unsigned char Undo(char* block);
        unsigned char Redo(char* block);
        unsigned char CanUndo() const { return !locked && position != 0 ? 1 : 0; }
        unsigned char CanRedo() const {
            return !locked && used != 0 && position < static_cast<long>(used) - 1 ? 1 : 0;
        }
        unsigned char IsLocked() const { return locked; }
        unsigned char NotLocked() const { return locked ? 0 : 1; }
        void Lock(unsigned char flag) { locked = flag; }
        void SetLimit(unsigned long n) { limit = static_cast<long>(n); }
        long GetLimit() const { return limit; }
        long GetPos() const { return position; }

    protected:
        unsigned char locked;
        long limit;
        long position;
    };

    // One run over pixel memory: source, destination, a third navigator, the image size, the whole
    // area, the read area (the tile grown by the overlap, clipped to the image), the current tile
    // (empty before the walk) and the marked area.
    class VX_API CProcessData : public CBaseObject {
    public:
        CProcessData(CMemBlock::CNavigator* source = nullptr, CMemBlock::CNavigator* destination = nullptr,
                     CMemBlock::CNavigator* third = nullptr, const C2iVector& size = C2iVector(0, 0),
                     const CiRect& area = CiRect(0), const CiRect& readArea = CiRect(0), const CiRect& tile = CiRect(0),
                     const CiRect& markedArea = CiRect(0));
        CProcessData(const CProcessData& o);
        CProcessData& operator=(const CProcessData& o);
        ~CProcessData() override;

        CMemBlock::CNavigator* source;
        CMemBlock::CNavigator* destination;
        CMemBlock::CNavigator* third;
        C2iVector size;
        CiRect area;
        CiRect readArea;
        CiRect tile;
        CiRect markedArea;
    };

    // The same record over image navigators.
    class VX_API CImageProcessData : public CBaseObject {
    public:
        CImageProcessData(CImage::CImNavigator* source = nullptr, CImage::CImNavigator* destination = nullptr,
                          CImage::CImNavigator* third = nullptr, const C2iVector& size = C2iVector(0, 0),
                          const CiRect& area = CiRect(0), const CiRect& readArea = CiRect(0),
                          const CiRect& tile = CiRect(0), const CiRect& markedArea = CiRect(0));
        CImageProcessData(const CImageProcessData& o);
        CImageProcessData& operator=(const CImageProcessData& o);
        ~CImageProcessData() override;

        CImage::CImNavigator* source;
        CImage::CImNavigator* destination;
        CImage::CImNavigator* third;
        C2iVector size;
        CiRect area;
        CiRect readArea;
        CiRect tile;
        CiRect markedArea;
    };

protected:
    SNavUser head;                 // the base's own parameter block {0, 'norm'}
    ProgressProcPtr progressProc;  // null: none
    AbortProcPtr abortProc;        // null: none; a non-zero answer asks to stop
    unsigned char valid;           // the undo stack's table exists
    unsigned char processDirty;    // the current area still needs rendering
    unsigned char paramsDirty;     // the parameters changed since rendering last started
    ENavProcessRegistry identity;
    long status;                   // the subclass's render state
    CRenderPeriod renderPeriod;    // one slice in ticks; 0xFFFFFFFF never elapses
    CUserParamStack undoStack;
    SNavUser* navUser;             // the parameter block in use
    unsigned char preview;         // rendering for a preview
};
VX_LAYOUT32(CNavProcess::SNavUser, 8);
VX_LAYOUT32(CNavProcess::CUserParamStack, 56);
VX_LAYOUT32(CNavProcess::CProcessData, 88);
VX_LAYOUT32(CNavProcess::CImageProcessData, 88);
VX_LAYOUT32(CNavProcess, 124);
