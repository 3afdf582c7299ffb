// What a module's code needs to know to give back what it holds when its host unloads it: a paint
// program may load and unload a filter module at every use, so memory, heaps and slots a module
// takes for its lifetime must go when it is unloaded, not when the process ends.
#ifndef PLATFORM_MODULE_LIFE_H
#define PLATFORM_MODULE_LIFE_H

namespace modulelife {

// True when the calling code is part of a module (a DLL), false in a program.
bool InModule();

// True while the process is ending: every module's exit code runs then too, after the other
// threads are gone (perhaps holding locks), and the system takes everything back.
bool ProcessEnding();

// Has `release` called when the module that holds the calling code is unloaded by its host:
// never in a program, never at the end of the process. Exit functions run in the reverse order of
// their registration, so one registered before any static object is made (from a constructor of
// priority 101) runs after every static destructor of the module.
void AtUnload(void (*release)());

}  // namespace modulelife

#endif
