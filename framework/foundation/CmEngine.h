// The portable engines (CmStore.h, ResStore.h) on a CCmFile's or CResourceFile's disk file, rows and
// record: made for one operation, an engine takes the object's state and gives it back when it goes.
// Only one engine of an object may live at a time. Internal to the framework's foundation.
#pragma once

#include "CResourceFile.h"
#include "ResStore.h"

#include <cstring>

namespace vx {
namespace cmf {

// A framework table held through a pointer that the engine may replace (make) or delete (drop).
template <class T>
class HeldTable : public Table {
public:
    typedef T* (*Maker)(std::uint32_t rows, std::uint32_t expansion, void* context);
    HeldTable(T*& table, std::uint32_t rowSize, Maker make, void* context)
        : table(table), rowSize(rowSize), make(make), context(context) {}
    bool Exists() const override { return table != nullptr; }
    bool Make(std::uint32_t rows, std::uint32_t expansion) override {
        delete table;
        table = make(rows, expansion, context);
        return table && table->IsValid();
    }
    void Drop() override {
        delete table;
        table = nullptr;
    }
    unsigned char* Data() const override { return reinterpret_cast<unsigned char*>(table->Get()); }
    std::uint32_t RowSize() const override { return rowSize; }
    std::uint32_t Used() const override { return table->Used(); }
    std::uint32_t Allocated() const override { return table->Allocated(); }
    void SetUsed(std::uint32_t rows) override {
        if (rows > table->Used()) table->Grow(nullptr, rows - table->Used());
        else table->Remove(rows, table->Used() - rows);
    }
    bool Append(const unsigned char* row, std::uint32_t n) override {
        return table->Grow(reinterpret_cast<const char*>(row), n) != 0;
    }
    void Remove(std::uint32_t row, std::uint32_t n) override { table->Remove(row, n); }
    void Optimize() override { table->Optimize(); }

private:
    T*& table;
    std::uint32_t rowSize;
    Maker make;
    void* context;
};

}  // namespace cmf
}  // namespace vx

class CCmFile::Engine {
public:
    explicit Engine(CCmFile& f);
    ~Engine();
    vx::cmf::Composite* operator->() { return &composite; }
    vx::cmf::Composite& Get() { return composite; }

private:
    class Disk : public vx::cmf::Storage {
    public:
        explicit Disk(CCmFile& f) : f(f) {}
        unsigned long Size(std::uint32_t& size) const override;
        unsigned long ReadAt(std::uint32_t offset, void* buffer, std::uint32_t count) const override;
        unsigned long WriteAt(std::uint32_t offset, const void* buffer, std::uint32_t count) override;
        unsigned long SetSize(std::uint32_t size) override;
        unsigned long FreeSpace(std::uint32_t& bytes) const override;

    private:
        CCmFile& f;
    };

    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    CCmFile& file;
    Disk disk;
    vx::cmf::HeldTable<CDynTable> rows;
    vx::cmf::Directory dir;
    vx::cmf::Composite composite;
};

class CResourceFile::Engine {
public:
    explicit Engine(CResourceFile& f);
    ~Engine();
    vx::res::Resources* operator->() { return &resources; }

private:
    // The item table is a member of the object: it is made anew in place and never goes.
    class Items : public vx::cmf::Table {
    public:
        explicit Items(CResItemTable& t) : t(t) {}
        bool Exists() const override { return true; }
        bool Make(std::uint32_t rows, std::uint32_t) override { return t.Reset(rows) != 0; }
        void Drop() override { t.Reset(0); }
        unsigned char* Data() const override { return reinterpret_cast<unsigned char*>(t.Get()); }
        std::uint32_t RowSize() const override { return kItemRowSize; }
        std::uint32_t Used() const override { return t.Used(); }
        std::uint32_t Allocated() const override { return t.Allocated(); }
        void SetUsed(std::uint32_t rows) override { t.SetUsed(rows); }
        bool Append(const unsigned char* row, std::uint32_t n) override {
            return t.Grow(reinterpret_cast<const char*>(row), n) != 0;
        }
        void Remove(std::uint32_t row, std::uint32_t n) override { t.Remove(row, n); }
        void Optimize() override { t.Optimize(); }

    private:
        CResItemTable& t;
    };
    class Ids : public vx::res::IdSource {
    public:
        std::uint32_t Draw() override;
    };

    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    CResourceFile& file;
    CCmFile::Engine composite;
    vx::cmf::HeldTable<CResTypeTable> types;
    Items items;
    Ids ids;
    vx::res::State state;
    vx::res::Resources resources;
};
