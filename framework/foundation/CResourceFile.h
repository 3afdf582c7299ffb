// CResourceFile: typed items in a composite file. Each item has a FourCC type, a signed id unique
// within its type, a 64-byte name and a byte string. Entry 0 holds the type table, entries 1 to 10
// are reserved, each type has an item table entry and each item a data entry. The tables are read
// and written by the portable engine of ResStore.h; this class keeps them and its state.
#pragma once

#include "CCmFile.h"

class VX_API CResourceFile : public CCmFile {
public:
    static const unsigned long kNameSize = 64;
    static const unsigned long kTypeRowSize = 44;
    static const unsigned long kItemRowSize = 72;
    static const unsigned long kTypeHeaderSize = 44;
    static const unsigned long kItemHeaderSize = 8;

    class VX_API CResTypeTable : public CDynTable {
    public:
        struct STypeTableItem {
            unsigned long type;
            unsigned long count;
            unsigned char reserved[32];
            unsigned long entry;
        };
        explicit CResTypeTable(unsigned long rows = 0, CMemPool* pool = nullptr);
        CResTypeTable(const CResTypeTable& o) : CDynTable(o) {}
        CResTypeTable& operator=(const CResTypeTable& o);
        ~CResTypeTable() override;
        STypeTableItem* GetEntry(unsigned long index) const { return reinterpret_cast<STypeTableItem*>(CDynTable::GetEntry(index)); }
        void SetEntry(unsigned long index, const STypeTableItem* row) { CDynTable::SetEntry(index, reinterpret_cast<const char*>(row)); }
        STypeTableItem* Current(const CIterator& it) const { return GetEntry(it.index); }
        static long TypeSearchProc(const char* row, const char* type);
        // Empties the table and gives it room for exactly rows rows.
        unsigned char Reset(unsigned long rows);
        void SetUsed(unsigned long rows) { used = rows; }
    };

    class VX_API CResItemTable : public CDynTable {
    public:
        struct SResTableItem {
            long id;
            unsigned char name[64];
            unsigned long entry;
        };
        explicit CResItemTable(CMemPool* pool = nullptr);
        CResItemTable(const CResItemTable& o) : CDynTable(o) {}
        CResItemTable& operator=(const CResItemTable& o);
        ~CResItemTable() override;
        SResTableItem* GetEntry(unsigned long index) const { return reinterpret_cast<SResTableItem*>(CDynTable::GetEntry(index)); }
        void SetEntry(unsigned long index, const SResTableItem* row) { CDynTable::SetEntry(index, reinterpret_cast<const char*>(row)); }
        SResTableItem* Current(const CIterator& it) const { return GetEntry(it.index); }
        static long IDSearchProc(const char* row, const char* id);
        static long NameSearchProc(const char* row, const char* name);
        unsigned char Reset(unsigned long rows);
        void SetUsed(unsigned long rows) { used = rows; }
    };

    CResourceFile(const FSSpec& spec, CMemPool* pool = nullptr);
    CResourceFile(const unsigned char* name, long unused, CMemPool* pool = nullptr);
    CResourceFile(const CResourceFile& other);             // a closed object on the same path
    CResourceFile& operator=(const CResourceFile& other);  // changes nothing
    ~CResourceFile() override;  // writes pending tables and closes an open file

    unsigned long Create(const char* creator, const char* type);
    unsigned long Open(EPermission permission);
    unsigned long OpenCreate(const char* creator, const char* type, EPermission permission);
    unsigned long Close();
    unsigned char IsValid() const { return valid; }
    unsigned char FileExists() const { return fileExists; }

    unsigned long Find(unsigned long type, long id, const unsigned char* name);
    unsigned long Find(unsigned long type, long id, unsigned long& index);
    unsigned long FindByName(unsigned long type, const unsigned char* name, unsigned long& index);
    unsigned long Count(unsigned long type);
    unsigned long Random(unsigned long type);
    long UniqueID(unsigned long type);
    unsigned char BeginScan(unsigned long type);
    unsigned char Next(long& id, unsigned char* name, unsigned long* index);
    void EndScan();
    unsigned long Info(unsigned long type, long id, unsigned char* name, unsigned long& size);
    unsigned long Read(char* buffer, unsigned long size, unsigned long type, long id);
    unsigned long Read(CMemBlock& block, unsigned long type, long id);
    unsigned long ReadByName(CMemBlock& block, unsigned long type, const unsigned char* name);
    unsigned long ReadByIndex(CMemBlock& block, unsigned long entry);
    unsigned long Write(const char* buffer, unsigned long size, unsigned long type, long id, const unsigned char* name,
                        unsigned char writeTables);
    unsigned long Write(const CMemBlock& block, unsigned long type, long id, const unsigned char* name,
                        unsigned char writeTables);
    unsigned long WriteByName(const CMemBlock& block, unsigned long type, const unsigned char* name,
                              unsigned char writeTables);
    unsigned long Remove(unsigned long type, long id);
    unsigned long RemoveByName(unsigned long type, const unsigned char* name);

    // The path of name in the folder of the module in the highest used slot of the module table
    // (the name alone when no module is registered); 0 when it does not fit.
    static unsigned char SpecBesideModules(const unsigned char* name, FSSpec& spec);

protected:
    // The portable engine (ResStore.h) on this object's file and tables, for one operation
    // (CmEngine.h).
    class Engine;

    unsigned char valid;
    unsigned char fileExists;
    unsigned char header[44];
    CResTypeTable* typeTable;
    unsigned char typeTableChanged;
    unsigned long currentType;
    CResItemTable itemTable;
    unsigned char itemTableChanged;
    CDynTable::CIterator scanIterator;
    unsigned char scanning;
    CMemPool* pool;
};
VX_LAYOUT32(CResourceFile::CResTypeTable::STypeTableItem, 44);
VX_LAYOUT32(CResourceFile::CResItemTable::SResTableItem, 72);
VX_LAYOUT32(CResourceFile::CResTypeTable, 44);
VX_LAYOUT32(CResourceFile::CResItemTable, 44);
// The fields follow the composite file's in the given order (the base's tail padding holds the two flags).
VX_LAYOUT32(CResourceFile, 476);
