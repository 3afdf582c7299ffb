// The host record of the call the module is answering. Pigmora's and Ornavel's engines report
// progress and ask whether to stop through it. The driver keeps it; this header needs no Windows
// header, so that the engines' portable code can reach it.
#ifndef FILTERS_CURRENT_H
#define FILTERS_CURRENT_H

#include "pluginapi/filter_api.h"

// Null before any Pigmora or Ornavel call has made a record current.
FilterRecord* FilterCurrentRecord();

#endif
