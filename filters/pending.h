// Services of the controls, colour and graphics libraries that the module calls but that are not
// built yet. Each stand-in does the least the module's start-up and host channel need; whoever
// builds the real service deletes its stand-in here.
#ifndef FILTERS_PENDING_H
#define FILTERS_PENDING_H

#include <windows.h>
#include <stdint.h>

#include "colour/clrcms_settings.h"
#include "colour/clrcontext.h"
#include "gfx/core/gfxtypes.h"
#include "pluginapi/filter_api.h"

struct GfxDisplay;


// The colour context's settings and display object (null without a context). The correction
// flags and the settings functions are the colour library's own (colour/clrcontext.h,
// colour/clrcms_settings.h).
CmsSettings* ColourContextCms(ColourContext* context);
GfxDisplay* ColourContextDisplay(ColourContext* context);

// The filters' dialog procedures (null until each dialog is built: the dialog then answers
// as cancelled).
DLGPROC FilterDialogProcedure(int32_t filterType);

#endif
