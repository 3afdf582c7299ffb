// Shared pieces of the presets tests: a scratch folder, a presets menu and a list kept in plain
// vectors, a texture that is a byte string, and seams that answer the framework's dialog boxes,
// the message boxes and the file dialogs while recording what was asked.
#pragma once

#include "presets.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace pxtest {

using namespace nxpresets;

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string Path(const std::string& name) const { return folder + "\\" + name; }
    const std::string& Folder() const { return folder; }

private:
    std::string folder;
};

FSSpec SpecOf(const std::string& path);
bool Exists(const std::string& path);
std::string Slurp(const std::string& path);
void Spit(const std::string& path, const std::string& bytes);

class FakeMenu : public IPresetMenu {
public:
    unsigned long Count() const override { return static_cast<unsigned long>(items.size()); }
    long Identity(unsigned long index) const override {
        return index >= 1 && index <= items.size() ? items[index - 1].first : 0;
    }
    const char* Text(unsigned long index) const override {
        return index >= 1 && index <= items.size() ? items[index - 1].second.c_str() : nullptr;
    }
    bool Add(long identity, const char* name) override;
    bool Remove(unsigned long index) override;
    void Clear() override { items.clear(); }
    void SortByName() override;
    std::vector<std::string> Names() const;

    std::vector<std::pair<long, std::string>> items;
    int addsBeforeFailure = -1;  // -1: never fails
};

class FakeList : public IPresetList {
public:
    unsigned long Count() const override { return static_cast<unsigned long>(items.size()); }
    void Clear() override {
        items.clear();
        selected.clear();
        caret = -1;
    }
    void Append(const char* text) override { items.push_back(text ? text : ""); }
    void Remove(unsigned long index) override;
    bool IsSelected(unsigned long index) const override { return selected.count(index) != 0; }
    long Caret() const override { return caret; }

    std::vector<std::string> items;
    std::set<unsigned long> selected;
    long caret = -1;
};

// A texture that is its record: Pack writes the bytes, Unpack takes them.
class BytesTexture : public IPresetTexture {
public:
    explicit BytesTexture(std::string b = std::string()) : bytes(std::move(b)) {}
    bool Pack(CMemBlock& block) override;
    bool Unpack(CMemBlock& block) override;
    std::string bytes;
    bool refuse = false;
};
std::string RecordBytes(int seed, std::size_t size = 600);

struct Asked {
    std::string text, caption;
    UINT type;
};

// Installs answering seams for its life. Framework dialogs are answered by template id (the
// default: 0); message boxes with `messageAnswer`; the file dialogs with `filePath` (false when
// empty), keeping the records they were given.
class Seams {
public:
    Seams();
    ~Seams();
    Seams(const Seams&) = delete;
    Seams& operator=(const Seams&) = delete;

    std::vector<long> dialogs;                // templates asked for, in order
    std::vector<INT_PTR> dialogAnswers;       // answered in order, then 0
    std::vector<Asked> messages;
    int messageAnswer = IDOK;
    std::string filePath;
    std::vector<OPENFILENAMEA> openRecords, saveRecords;
    std::vector<std::string> filters, titles;
    bool realDialogBoxes = false;             // pass framework dialogs to the system
    std::string addName;                      // what an Add Preset answered with 1 leaves
};

// The presets of a file as (id, name) pairs in file order.
std::vector<std::pair<long, std::string>> Entries(CPresetStore& store);
// Writes presets named names into the store (records RecordBytes(k)); their ids in order.
std::vector<long> AddPresets(CPresetStore& store, const std::vector<std::string>& names);

// The application pools the presets take their blocks from.
class PoolEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
};

}  // namespace pxtest
