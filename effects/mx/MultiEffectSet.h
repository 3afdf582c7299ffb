// CMultiEffectSet: the eight effect processes of NUX3QX_MX, the effect state, and the items of the
// settings file "NUX3QXPref.nux" they are kept in ('NX21' id 0 for the state, one record per
// effect with id 'NX21'). The plug-in object holds one; the tests make one to run the same
// processes with the same settings directly.
#pragma once

#include "EdgeProcess.h"
#include "EffectRecords.h"
#include "GaussianProcess.h"
#include "GlassLensProcess.h"
#include "IntensityProcess.h"
#include "NoiseProcess.h"
#include "PixelProcess.h"
#include "SmudgeProcess.h"
#include "TwirlProcess.h"

class CResourceFile;

class CMultiEffectSet {
public:
    typedef nxrec::SEffectState SEffectState;

    // The processes in the order of nxrec::kEffectRecords (the pixel process fills its tables
    // from the framework's shared generator here), each with no time slicing and its preview
    // flag set; the state all zero; the edge process current.
    CMultiEffectSet();
    CMultiEffectSet(const CMultiEffectSet&) = delete;
    CMultiEffectSet& operator=(const CMultiEffectSet&) = delete;
    ~CMultiEffectSet();

    // The process of an effect code: 'pxfx', 'sctr', 'nois', 'kscp', 'glas', 'gaus' or 'drip';
    // 'edge' and every other code give the edge process.
    CNavProcess* ProcessOf(unsigned long effect);
    // The index-th process of nxrec::kEffectRecords, or null.
    CNavProcess* Process(unsigned index);
    void SelectProcess(unsigned long effect) { current = ProcessOf(effect); }
    CNavProcess* Current() const { return current; }

    // The index-th process reads (write 0) or writes (write 1) its settings record.
    unsigned char ExchangeRecord(unsigned index, unsigned char* record, unsigned long bytes, unsigned char write);

    // What a read of the settings file could not use: the state (an item of another size, one
    // that does not read, or one with an apply mode or a mix outside its range), the effect it
    // names (a code the module does not know), and the effect records by their index in
    // nxrec::kEffectRecords (an item of another size, one that does not read, a gaussian record
    // with a mode it does not know, or one its process refuses). Missing items are not in it: a
    // new file holds none.
    struct SUnused {
        bool state = false;
        bool effect = false;
        unsigned records = 0;  // bit i: record i
        bool Any() const { return state || effect || records != 0; }
    };

    // From a settings file open for reading: the state (found: taken and its effect selected, an
    // unknown effect selecting the edge process; missing, of another size or damaged: the
    // defaults, nothing selected), then each effect record found with exactly its record's size,
    // each taken by its process with the record's rules and followed by a refresh of every
    // parameter. A record that cannot be used leaves its process's values as they were. Other
    // items are left alone. Answers what could not be used, for the user to be told.
    SUnused ReadSettings(CResourceFile& file);
    // Into a settings file open for writing: the state and the eight records, replacing the
    // items there. 0 when every item was written, else the file's first error.
    unsigned long WriteSettings(CResourceFile& file);

    SEffectState state;
    CEdgeProcess edge;
    CGaussianProcess gaussian;
    CGlassLensProcess glassLens;
    CNoiseProcess noise;
    CPixelProcess pixel;
    CIntensityProcess intensity;
    CSmudgeProcess smudge;
    CTwirlProcess twirl;

private:
    CNavProcess* current;
};
