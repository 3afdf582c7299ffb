// The plug-in object of NUX3QX_MX. The multi-effect plug-in is not part of the module yet: a run
// reaches the module and its create message answers that no object could be made (-108).
#include "Dispatch.h"

CPlugin* nxmodule::MakePlugin(CPluginAppl*, unsigned long, CPluginAppl::SPluginRegItem*) { return nullptr; }
