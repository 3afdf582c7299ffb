// Where there is no system screen (the engine's own builds for the host): no device to describe,
// so a display is made only through a capability reader the caller installs.
#include "display.h"

extern "C" int DisplayReadSystemCaps(DisplayCaps*)
{
    return 0;
}
