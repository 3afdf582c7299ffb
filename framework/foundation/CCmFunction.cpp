/*
 * Gives the call-function records copies made member by member and builds CCmFunction's receiver
 * list on a CDynTable of CCFEntry rows. Members are appended, or removed by an exact match of the
 * whole row. A broadcast calls each member's procedure in table order, or in reverse, until one
 * answers non-zero.
 */
#include "CCmFunction.h"

CCFEntryParms& CCFEntryParms::operator=(const CCFEntryParms& o) {
    if (this != &o) {
        first = o.first;
        message = o.message;
        payload = o.payload;
        fourth = o.fourth;
    }
    return *this;
}
CCFEntryParms::~CCFEntryParms() {}

CCFEntryData& CCFEntryData::operator=(const CCFEntryData& o) {
    if (this != &o)
        for (int k = 0; k < 4; ++k) v[k] = o.v[k];
    return *this;
}
CCFEntryData::~CCFEntryData() {}

CCFEntry& CCFEntry::operator=(const CCFEntry& o) {
    if (this != &o) {
        identity = o.identity;
        proc = o.proc;
        priority = o.priority;
        flags = o.flags;
        data = o.data;
    }
    return *this;
}
CCFEntry::~CCFEntry() {}

CCmFunction::CCmFunction(unsigned long expansion, unsigned long initial, CMemPool* pool)
    : CDynTable(sizeof(CCFEntry), expansion, initial, pool) {}

CCmFunction::CCmFunction(const CCmFunction& other) : CDynTable(other) {}

CCmFunction& CCmFunction::operator=(const CCmFunction& other) {
    if (this != &other) CDynTable::operator=(other);
    return *this;
}

CCmFunction::~CCmFunction() {}

unsigned char CCmFunction::AddMember(const CCFEntry* entry) {
    if (!entry) return 0;
    // New members always go to the end; nothing here orders them by priority.
    return Grow(entry, 1);
}

unsigned char CCmFunction::RemoveMember(const CCFEntry* entry) {
    if (!entry) return 0;
    unsigned long index = 0;
    // The default comparison matches whole rows byte for byte, so identity, proc, priority, flags
    // and data must all equal the given entry. Only the first match is removed.
    if (!Search(entry, index, nullptr)) return 0;
    return Remove(index, 1);
}

long CCmFunction::Execute(CCFEntry* entry, const CCFEntryParms* parms) {
    // An entry with no procedure answers 0, so the broadcast moves on to the next member.
    if (!entry || !entry->proc) return 0;
    return entry->proc(entry->identity, parms, &entry->data);
}

long CCmFunction::Execute(const CCFEntryParms* parms) {
    CDynTable::CIterator it;
    // An empty list answers 0 without calling anyone. BeginScan raised scanDepth, which EndScan
    // lowers again.
    if (!BeginScan(it)) return 0;
    long answer = 0;
    do {
        // The address is taken afresh: a receiver may have grown the table.
        answer = Execute(GetEntry(it.index), parms);
    } while (answer == 0 && Next(it));
    EndScan(it);
    return answer;
}

long CCmFunction::ExecuteBackwards(const CCFEntryParms* parms) {
    CDynTable::CIterator it;
    if (!BeginScan(it)) return 0;
    // The reverse walk starts at the last row and stops after row 0.
    Goto(Used() - 1, it);
    long answer = 0;
    for (;;) {
        if (it.index >= Used()) break;  // rows removed under the walk
        answer = Execute(GetEntry(it.index), parms);
        if (answer != 0 || !Previous(it)) break;
    }
    EndScan(it);
    return answer;
}
