// The host program's library: images, modules and filter runs. fhost.exe and the tests use it.
#ifndef FHOST_HOST_H
#define FHOST_HOST_H

#include "files.h"
#include "image.h"
#include "module.h"
#include "run.h"

#endif
