// Gradient presets of NUX3QX_PX: "NUX3QX_RX.PRS" (FILN 200) holds each gradient as a 'Grad' item
// (its name) and a 'GDat' item of the same id (the compressed gradient). They are only read: by
// id for the gradient list and its popup here, and at random for colour mutation by the texture
// process (CTextureProcess::LoadRandomGradient).
#pragma once

#include "presets.h"

class CGradient;

namespace nxpresets {

const unsigned long kGradientPresetType = vx::FourCC("Grad");
const unsigned long kGradientDataType = vx::FourCC("GDat");
const unsigned long kGradientBlockBytes = 4104;

// The gradient presets (id, name) in the file's order; the file is opened for reading and closed
// again when it is closed. 0 with an empty list when there is no file, else the open error.
unsigned long ListGradientPresets(CResourceFile& file, std::vector<SPresetEntry>& out);

// Gradient preset `id` into gradient: 'Grad' of the id must be there, then 'GDat' of the id is
// read (at most kGradientBlockBytes) and expanded at its own length. False, gradient unchanged,
// when the file does not open, either item is missing or too large, or the data is short or
// damaged. The file is opened for reading and closed again when it is closed.
bool ReadGradientPreset(CResourceFile& file, long id, CGradient& gradient);

}  // namespace nxpresets
