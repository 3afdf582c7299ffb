// Host entries and dispatch of an effect plug-in module: the one source shared by every module of
// the family. Each module names its family and the effect codes of its entry points in its own
// DispatchConfig.h and supplies nxmodule::MakePlugin, which makes its plug-in object when the
// framework sends the create message to the module's PluginEntry.
#pragma once

#include "SDispatchRequest.h"
#include "app/CPlugin.h"
#include "app/CPluginAppl.h"
#include "app/CPluginManager.h"

// The module's plug-in manager while a filter run lasts, and whether the host asked for
// parameters since the last start.
extern CPluginManager* gPluginManager;
extern unsigned char gParamsRequested;

namespace nxdispatch {

typedef CPlugin* (*PluginFactory)(CPluginAppl* application, unsigned long family,
                                  CPluginAppl::SPluginRegItem* item);

// The plug-in protocol as every module's PluginEntry answers it: nothing unless the application's target is the
// module's family; create makes the object through make (-108 into the event when it cannot be
// made or is not valid), run hands the event to the object, destroy deletes it, suspend and resume
// go to the object's handlers.
long AnswerPluginMessage(std::intptr_t identity, const CCFEntryParms* parms, unsigned long family,
                         CPlugin*& plugin, PluginFactory make);

}  // namespace nxdispatch

namespace nxmodule {
// The module's plug-in object for the create message; null when it cannot be made.
CPlugin* MakePlugin(CPluginAppl* application, unsigned long family, CPluginAppl::SPluginRegItem* item);
}  // namespace nxmodule

extern "C" {
#if defined(_WIN64)
void DispatchRequest(SDispatchRequest* request);
#else
void __stdcall DispatchRequest(SDispatchRequest* request);
#endif
long PluginEntry(std::intptr_t item, const CCFEntryParms* parms, CCFEntryData* data);
}
