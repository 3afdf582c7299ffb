// The host program's library: images and their files, modules, filter runs and the command line.
// fhost.exe and the tests use it.
#ifndef FHOST_HOST_H
#define FHOST_HOST_H

#include "cli.h"
#include "commands.h"
#include "files.h"
#include "image.h"
#include "image_files.h"
#include "module.h"
#include "progress.h"
#include "run.h"

#endif
