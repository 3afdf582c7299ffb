// CTextureProcess: the image process of the texture generator. Its parameter block is a simple
// texture with the mix amount, the apply mode and the generator's settings; rendering evaluates
// the three-node tree built from it into 32-bit destination pixels, either a whole area in bands
// of at most 64 rows within a render period (previews) or a host area tile by tile, the current
// row counting rows of the whole area so that successive tiles continue the texture. It takes
// the generator's FourCC commands, keeps undo entries with the tree's gradient, recolours index
// images, and reads and writes its parameters as the 'Txtr' record (VxTextureRecord.h).
//
// The process does not run its apply mode: its owner combines the rendering with the source.
#pragma once

#include "imaging/CNavProcess.h"
#include "imaging/texture/CTexture.h"

class CResourceFile;

class VX_API CTextureProcess : public CNavProcess {
public:
    // The parameter block (192 bytes on both targets); it begins with the base's head.
    struct VX_API STextureUser {
        STextureUser();
        long comp;                       // mix amount
        unsigned long aply;              // apply mode
        CTexture::CSimpleTexture simple;
        unsigned long mutateFlags;       // CSimpleTexture::EMutateFlags
        long mutateAmount;               // the level x 14 of the last 'muta'
        unsigned long opacityBackground; // kept for the dialog's opacity popup
        long textureScaling;             // non-zero: rendered as if the area were 144 x 144
    };

    // Commands of SetParameter beyond the base's 'aply', 'comp', 'undo' and 'redo'.
    enum ETextureCommand : unsigned long {
        kLoadGradient = vx::FourCC("grad"),
        kMutateFlags = vx::FourCC("mutF"),
        kMutate = vx::FourCC("muta"),
        kMutateColours = vx::FourCC("mutc"),
        kRotate = vx::FourCC("rota"),
        kReset = vx::FourCC("rset"),
        kRenderScale = vx::FourCC("scal"),
        kTextureScaling = vx::FourCC("txsc"),
        kZoom = vx::FourCC("zoom")
    };
    // Sub-commands of 'mutF'.
    enum EFlagCommand : unsigned long {
        kFlagsClear = vx::FourCC("notf"),
        kFlagsSet = vx::FourCC("setf"),
        kFlagsToggle = vx::FourCC("togf"),
        kFlagsOr = vx::FourCC("orfl")
    };
    enum : unsigned long {
        kRecordType = vx::FourCC("Txtr"),
        kGradientPresetType = vx::FourCC("Grad"),
        kGradientDataType = vx::FourCC("GDat"),
        kUndoBytes = 4320,   // an undo entry: the parameters and the tree's gradient
        kBandRows = 64,      // rows of one band of a whole-area rendering
        kScaledSize = 144,   // the picture size of texture scaling
        kGradientBlockBytes = 4104
    };

    CTextureProcess();  // identity 'txtr'
    explicit CTextureProcess(ENavProcessRegistry identity);
    // Copies have a tree of their own.
    CTextureProcess(const CTextureProcess& o);
    CTextureProcess& operator=(const CTextureProcess& o);
    ~CTextureProcess() override;

    // Tiles of 32000 x 4 pixels without overlap.
    void GetTileSize(C2iVector& tile, C2iVector& overlap, unsigned char& flag) override;
    // The commands above and the base's four, then MarkDirty(1); unknown commands only mark.
    void SetParameter(long command, long sub, long value, long extra1, long extra2) override;
    void SetDefaultParams() override;
    // Renders the record's destination: the whole area in bands when the tile is the area (until
    // the render period runs out), otherwise the tile's rows of the area. A rendering that fails
    // stops there with the row where it was and the process dirty, and RenderFailed answers 1.
    void ProcessNavs(const CProcessData& data) override;
    void ProcessNavs(const CImageProcessData& data) override;
    using CNavProcess::ProcessNavs;

    // 1 when the tree was built and the base is valid; the owner must not use an invalid process.
    unsigned char IsValid() const { return texValid && valid ? 1 : 0; }
    STextureUser& GetUserParams() { return user; }
    CTexture* GetCTexture() const { return tree; }
    long GetCurRenderRow() const { return curRenderRow; }
    void ResetCurRenderRow() { curRenderRow = 0; }
    void DisableRenderPeriod() { SetRenderPeriod(0x7FFFFFFFUL); }
    void ResetRenderPeriod() { SetRenderPeriod(0x7FFFFFFFUL); }
    long GetBlockSize() const { return blockSize; }
    CTexture::EOutputType GetOutputKind() const { return outputKind; }
    // The last ProcessNavs could not render (no tree, a destination that is not 32-bit pixels, a
    // point buffer that could not grow, an interrupted evaluation).
    unsigned char RenderFailed() const { return renderFailed; }

    // The tree brought up to date with the parameters and prepared.
    unsigned char PrepareTexture();
    void RotateTexture(long degrees);
    void ZoomTexture(float factor);
    // Pans the image's texture by whole pixels (CTexture::PanImage at this process's block size).
    unsigned char PanImage(CImage* image, const C2iVector& offset);
    // The other's parameters and tree gradient into this process.
    void CopyUserParams(CTextureProcess* other);
    // Records an undo entry (parameters and tree gradient); 0 when the stack refuses.
    unsigned char AddParams();
    // One step back ('undo') or forward (any other command); nothing changes when the stack refuses.
    unsigned char DoUndoRedo(long command);

    // One band of a whole-area rendering at the current row, and the rows of one tile at the
    // current row; each advances the row by what it rendered, and answers 0 (the row where it
    // was) when the rendering fails. Every write stays inside the destination's rectangle.
    unsigned char CreateTextureRect(CTexture* tree, CMemBlock::CNavigator* destination, unsigned long width,
                                    unsigned long height);
    unsigned char CreateTextureScanLine(CTexture* tree, CMemBlock::CNavigator* destination, unsigned long width,
                                        unsigned long height);

    // Every pixel of the area takes the gradient's colour at its alpha byte (the alpha stays).
    void UpdateColors(CGradient* gradient, CImage::CImNavigator& area);

    // The parameters into the 'Txtr' record (read 0: the block is resized to the record; its
    // result) or from it (1; a record shorter than its head, or with a gradient part that does not
    // read, is refused with 0 and changes nothing).
    unsigned char ExchangeDiskParams(CMemBlock& record, unsigned char read);
    // The record ('Txtr', id) of the file, opened for reading (and closed again) when it is not
    // open; 0 when the file does not open, the item is missing or the record is refused.
    unsigned char ReadDiskParams(CResourceFile* file, long id);
    // The tree gradient from a random gradient preset of the open file; 0 when it is closed, has no
    // preset of that type, or the preset's data does not read.
    unsigned char LoadRandomGradient(CResourceFile& file, long type);

protected:
    void CopyFrom_(const CTextureProcess& o);
    // The gradient in 16-bit entries to and from plain words.
    void SetTreeGradient(const unsigned short (*entries)[4]);

    unsigned char texValid;
    STextureUser user;
    long curRenderRow;
    CTexture::EOutputType outputKind;
    CTexture* tree;  // owned
    long blockSize;  // pixels per point along each axis, 1-4; 0: four points per pixel
    unsigned char renderFailed;
};
