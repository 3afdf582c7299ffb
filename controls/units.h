// Units of measure: distances are held in an internal unit of 1/254000 inch and converted to
// and from 24 unit types for display and entry.
#ifndef CONTROLS_UNITS_H
#define CONTROLS_UNITS_H

#include <windows.h>
#include <stdint.h>

typedef int32_t UnitType;

enum {
    kUnitInternal = 0,
    kUnitInch = 1,
    kUnitMillimetre = 2,
    kUnitPicas = 3,  // picas and points
    kUnitPoint = 4,
    kUnitCentimetre = 5,
    kUnitPixel = 6,
    kUnitFoot = 7,
    kUnitMile = 8,
    kUnitMetre = 9,
    kUnitKilometre = 10,
    kUnitDegree = 11,
    kUnitCiceros = 12,  // ciceros and didots
    kUnitDidot = 13,
    kUnitAgate = 14,
    kUnitInchDecimal = 15,
    kUnitYard = 16,
    kUnitNumber = 17,
    kUnitTenthInch = 18,
    kUnitHundredthInch = 19,
    kUnitThousandthInch = 20,
    kUnitNull = 21,
    kUnitPlain = 22,
    kUnitPlainInteger = 23,
    kUnitTypeCount = 24,
};

enum {
    kIdsUnitNameBase = 20854,  // + 3 x type: plural, + 1 singular, + 2 abbreviation
    kUnitFormatSize = 52,
    kUnitNameSize = 20,
    kUnitDefaultResolution = 11811024,  // pixels per kilometre: 300 dots per inch
};

// Name forms.
enum { kUnitNamePlural = 1, kUnitNameSingular = 2, kUnitNameAbbrev = 4 };

// Flag word of the dialog routines: name form, then control kind.
enum {
    kUnitCtlPlural = 0x1,
    kUnitCtlSingular = 0x2,
    kUnitCtlCombo = 0x8,
    kUnitCtlList = 0x10,
    kUnitCtlOther = 0x20,
};

double UnitToInternal(UnitType type, double resolution, double value);
double UnitFromInternal(UnitType type, double resolution, double value);
double UnitConvert(UnitType target, UnitType source, double resolution, double value);
int32_t UnitDefaultPrecision(UnitType type);
int UnitIsTwoPart(UnitType type);

// Precision 0: the type's default; 10000: no decimals; otherwise that many decimals (at most 9).
// The text lives in a shared buffer that the next call overwrites; null when the locale cannot
// be read.
const char* UnitFormat(double value, UnitType type, double resolution, int32_t precision);
const char* UnitFormatEx(double value, UnitType type, double resolution, int32_t precision, int32_t trim);

// Parses an entry in the field's unit; suffixed numbers in other units are converted at the
// field's resolution. The out value is written only on success.
int UnitParse(const char* text, UnitType type, double* out, double resolution);

const char* UnitName(UnitType type, int32_t form);
double UnitStepSize(UnitType type, int32_t stepIndex, int32_t upward);
void UnitNudge(UnitType type, double* value, int32_t stepIndex, int32_t count, int32_t upward, double resolution,
               double factor);

const int32_t* UnitListForFlags(uint32_t flags);
void UnitFillControl(HWND dialog, int id, const int32_t* list, uint32_t flags);
int32_t UnitGetSelected(HWND dialog, int id, const int32_t* list, uint32_t flags);
void UnitSelect(HWND dialog, int id, uint32_t flags, UnitType type);

// Seam for the locale: reads one item of the user's default locale like GetLocaleInfoA
// (characters written including the terminator, 0 on failure). Setting it (null restores the
// system's) makes the next format or parse read the locale again.
typedef int (*UnitLocaleFn)(LCTYPE item, char* buffer, int capacity);
void UnitSetLocaleSource(UnitLocaleFn fn);

#endif
