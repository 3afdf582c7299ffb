// The framework's key-state seam for tests whose other headers clash with the framework's
// platform header (the plug-in interface declares its own RGBColor).
#include "foundation/CPDUtils.h"

namespace mxtest {

void SetFrameworkKeyState(SHORT (*proc)(int virtualKey)) { CPDUtils::SetKeyStateProc(proc); }

}  // namespace mxtest
