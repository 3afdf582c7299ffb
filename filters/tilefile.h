// Brush and tile bitmap files on disk: Pigmora's brushes (loaded for the engine, drawn on the
// dialog's buttons), Ornavel's tiles (saved) and sources (read), the file dialogs that choose
// them and the messages of their errors. The bytes are parsed by filters/bmpfile.
#ifndef FILTERS_TILEFILE_H
#define FILTERS_TILEFILE_H

#include <windows.h>
#include <commdlg.h>
#include <stdint.h>

struct GfxImage;

// String ids of the tile files' texts.
enum : uint32_t {
    kIdsSaveTile = 1243,
    kIdsLoadSource = 1244,
    kIdsTileName = 1245,
    kIdsTileOpenError = 1246,
    kIdsTileInvalid = 1247,
    kIdsTileReadError = 1248,
    kIdsTileNoMemory = 1249,
    kIdsTileCaption = 1250,
    kIdsTileFilter = 1251,
    kIdsTilesFolder = 1252,
    kIdsTileTooLarge = 1615,
    kIdsTileTooSmall = 1616,
};

// Beside the file codes of filters/bmpfile: a picture too small for Ornavel's least cell.
constexpr int kTileTooSmall = 7;

// Loads a brush: 0, or -1 on any failure. Width and height are set once the palette was accepted
// and *pixels (malloc'd, the caller's to free) only when every row the header declares is in the
// file, so a brush whose rows are cut short comes back with -1, its size and no pixels. Out values
// not reached are left as they were.
int BrushLoad(const char* path, uint8_t** pixels, int16_t* width, int16_t* height);

// The brush stretched over a screen-compatible bitmap of the rectangle's size (through the given
// palette when there is one); none when the brush cannot be read.
HBITMAP BrushBitmap(const RECT* rect, const char* path, HPALETTE palette);

// Reads a tile source into a new engine image of the type of the host's image mode (grey for 1,
// CMYK for 4, three-byte colour otherwise). 0, or the code of the failure (2 to 6) and no image.
int BmpReadImage(const char* path, GfxImage** image, int imageMode);

// Writes a grey, three-byte colour or CMYK image as an 8-, 24- or 32-bit file, through a temporary
// file renamed over the path: 0, or 3 when it cannot be written (an existing file stays as it was).
int BmpWriteImage(HWND owner, GfxImage* image, const char* path);

// The message of a tile function's code (2 to 7) about the path, owned by `owner`; nothing for 0.
void TileFileError(HWND owner, const char* path, int code);

// The system's open or save dialog for a BMP file: 1 with the chosen path in outPath (260 bytes,
// ".bmp" added to a name without an extension), 0 when cancelled. openFlag 1 opens, 0 saves.
int TileFileDialog(const char* initialPath, HWND owner, const char* title, const char* filter, int openFlag,
                   const char* defaultFolder, char* outPath);

// Saves pixels laid out as the engine image of the mode (rows padded to 4 bytes, bottom row
// first) to a file the user chooses in the "Tiles" folder: 1 when written; a failed write is
// reported to the user.
int SaveTile(uint8_t* pixels, int width, int height, int imageMode, HWND owner);

// Asks for a tile source in the "Tiles" folder and reads it: 1 with the image and its path
// (260 bytes), 0 when cancelled or when it could not be read (the user was told why).
int LoadSource(GfxImage** image, char* outPath, int imageMode, HWND owner);

// Seam: the system's open and save file dialogs. Null restores the system's own.
typedef BOOL(WINAPI* FileDialogFn)(OPENFILENAMEA* request);
void TileFileSetDialogs(FileDialogFn open, FileDialogFn save);

#endif
