// The tests' settings helper for NUX3QX_MX: writes items into the settings file "NUX3QXPref.nux"
// of a module folder through the framework's own settings file class (CPrefsFile), reads a set of
// effects back from it, and runs an effect's process directly over a host picture, as the
// reference the plug-in's tile-by-tile runs are compared with.
//
// Framework objects need the framework's memory pools: a Pools object provides them while it
// lives (nested ones share the outermost). None may exist while a plug-in runs in this process:
// its application makes pools of its own.
#pragma once

#include "MultiEffectSet.h"
#include "image.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mxtest {

struct Pools {
    Pools();
    ~Pools();
    Pools(const Pools&) = delete;
    Pools& operator=(const Pools&) = delete;
};

// One item of the settings file.
struct Item {
    std::uint32_t type;
    std::int32_t id;
    std::vector<std::uint8_t> bytes;
};

// The settings file of a module folder.
std::string SettingsPath(const std::string& folder);

// Writes the items into the folder's settings file (created when missing), replacing items of the
// same type and id. False with a reason when the file cannot be opened or written.
bool WriteItems(const std::string& folder, const std::vector<Item>& items, std::string& error);

// One item of the folder's settings file; false when there is none.
bool ReadItem(const std::string& folder, std::uint32_t type, std::int32_t id, std::vector<std::uint8_t>& bytes);

// Sets or clears one long of the framework's preferences ('gPrf' 1 of the folder's settings file,
// which the framework writes at its first start): 18 remembers NUX3QX_MX's settings, 29
// NUX3QX_PX's texture. False with a reason when the record is not there or cannot be written.
bool SetPreference(const std::string& folder, int which, bool on, std::string& error);

// The state ('NX21' id 0) and the eight effect records of a set, as the plug-in stores them.
std::vector<Item> ItemsOf(CMultiEffectSet& set);
// One effect record, or the state, with the given longs at 0, 4, 8, ... (bytes beyond them 0).
Item Record(std::uint32_t type, std::size_t bytes, const std::vector<std::int32_t>& longs);
Item State(std::uint32_t effect, std::uint32_t applyMode = nxrec::Code("norm"), std::int32_t mix = 0,
           std::int32_t previewMode = 1);

// Reads the folder's settings file into the set as the plug-in does (what it could not use into
// `unused`, when given), or writes the set's state and records into it (within a Pools).
bool ReadInto(const std::string& folder, CMultiEffectSet& set, CMultiEffectSet::SUnused* unused = nullptr);
bool WriteFrom(const std::string& folder, CMultiEffectSet& set);

// Runs the process over the rectangle `area` (left, top, right, bottom) of an image in the
// interface's form (CMYK inverted), in one call (no time slices; no preview, but for the Gaussian,
// which does its two passes in one call only so): the input holds the area grown by the process's
// overlap (within the image), the output is the area. Returns the image with the area processed.
fhost::Image RunDirect(CNavProcess& process, const fhost::Image& image, const int area[4]);

// What the dialog's preview shows of the area (left, top, right, bottom) of an image in the
// interface's form: the area converted into a framework image as the host's input is, the process
// run over it as a preview. The pixels as 0xRRGGBB, row by row.
std::vector<std::uint32_t> RunPreview(CNavProcess& process, const fhost::Image& image, const int area[4]);

}  // namespace mxtest
