// A small pool of worker threads for a module's independent parts (rows, columns, stripes, blocks).
// A static library: every module that links it has a pool of its own.
//
// Run(parts, body) calls body(part) once for every part in 0 .. parts - 1, on the pool's workers
// and on the calling thread, and returns when every part is done. The parts must not depend on
// each other; whatever is shared is only read. Host calls, progress and abort stay with the
// caller: a body never calls the host.
//
// The pool holds as many threads as the processor count (one thread when there is one core), or
// as the environment variable FILTER_THREADS says (1 to 64), read when the pool starts. The
// threads are made at the first Run that needs them and wait outside the module's code between
// jobs, until the module is unloaded; the workers on them (the helpers) work a job and stay a few
// milliseconds for the next one. Stop, which the module calls when a run or a dialog ends, sends
// them back and waits until none is left in the module. Each helper holds a reference on the
// module, so the module stays loaded while one runs. A Run inside a part, or while another
// thread's Run is going on, runs its parts in turn on the calling thread. Never call Stop from
// DllMain or from inside a part.
#ifndef PLATFORM_WORKPOOL_H
#define PLATFORM_WORKPOOL_H

#include <stddef.h>
#include <stdint.h>

namespace workpool {

// Threads a Run uses: the calling thread and the workers.
int Threads();

// Runs fn(context, part) for every part. When a part throws, the other parts still run, and the
// first part's exception is thrown again here once every part has ended: the caller sees the failure
// as it would had it done the parts in turn itself.
void Run(int parts, void (*fn)(void* context, int part), void* context);

template <class Body>
void Run(int parts, const Body& body) {
    struct Call {
        const Body* body;
        static void Part(void* c, int part) { (*static_cast<Call*>(c)->body)(part); }
    } call{&body};
    Run(parts, &Call::Part, &call);
}

// Tests: hook(part) is called before each part of every later job (null: none), on the thread that
// runs the part; a hook that throws makes that part fail.
void SetPartHook(void (*hook)(int part));

// Part `part` of `parts` equal shares of begin .. end: its first element and the one after its last.
inline void Share(int32_t begin, int32_t end, int parts, int part, int32_t* first, int32_t* last) {
    const int64_t n = int64_t(end) - begin;
    *first = int32_t(begin + n * part / parts);
    *last = int32_t(begin + n * (part + 1) / parts);
}

// Parts for n elements: a few per thread (one with one thread), none smaller than `least`
// elements, at least one.
int PartsFor(int64_t n, int64_t least);

// Makes the pages of `bytes` bytes from `begin` present for writing, on the pool: each page has a
// byte rewritten with its own value (so what the memory holds stays). For memory about to be
// written a little at a time on one thread, where each page's first touch would stop that thread.
void TouchPages(void* begin, size_t bytes);

// Calls the helpers ahead of the jobs the caller is about to give (those of a run that has just
// started, say), so that their coming overlaps what the caller does meanwhile: they wait for a job
// as they wait between jobs, and go back if none comes. Nothing with one thread.
void Warm();

// Sends the helpers back and waits until none is in the module's code; the next Run calls them
// again (reading FILTER_THREADS again).
void Stop();

// Stop, and the pool's threads are ended too (the next Run makes them again). For a program that
// is about to end: its threads should be gone by then, not ending while the process does.
void Close();

// Helpers in the module now, queued or running (tests).
int LiveWorkers();

}  // namespace workpool

#endif
