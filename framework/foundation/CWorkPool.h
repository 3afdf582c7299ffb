// CWorkPool: a small pool of worker threads for the independent parts of an image process (rows,
// column blocks, texture batches), shared by the framework and the effect plug-ins.
//
// Run(parts, body) calls body(part) once for every part in 0 .. parts - 1, on the pool's workers
// and on the calling thread, and returns when every part is done. The parts must not depend on
// each other; whatever is shared is only read. Host calls, progress and abort stay with the
// caller: a body never calls the host.
//
// The pool holds as many threads as the processor count (one thread when there is one core), or
// as the environment variable FILTER_THREADS says (1 to 64), read when the pool starts. The
// threads are made at the first Run that needs them and wait outside the library's code between
// jobs, until NUX3QXHUB is unloaded; the workers on them work a job and stay a few milliseconds
// for the next one. Stop, which the plug-in manager calls when a host's run ends, sends them back
// and waits until none is left in the library. Each worker holds a reference on NUX3QXHUB, so the
// library stays loaded while one runs. A Run inside a part, or while another thread's Run is going
// on, runs its parts in turn on the calling thread. Never call Stop from DllMain or from inside a
// part.
#pragma once

#include "VxDefs.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <new>

class VX_API CWorkPool {
public:
    typedef void (*PartFn)(void* context, long part);

    // Threads a Run uses: the calling thread and the workers.
    static long Threads();
    // What a Run of the library's answers.
    enum ERun : unsigned char {
        kPartFailed = 0,     // a part threw, not for want of memory: its words are in `why`
        kDone = 1,           // every part ended
        kPartOutOfMemory = 2 // a part ran out of memory
    };
    // Runs fn(context, part) for every part. When a part throws, the other parts still run, and the
    // exception stays in the library: the answer says what it was, and for another than want of
    // memory its what() goes to `why` (a C string of at most whySize bytes) when given.
    static unsigned char Run(long parts, PartFn fn, void* context, char* why = nullptr, unsigned long whySize = 0);
    // Runs body(part) for every part. When a part throws, the other parts still run and the first
    // exception is thrown again here once every part has ended (in the caller's module: it never
    // passes through the library); a part that failed in the library throws std::bad_alloc for want
    // of memory, else SPartFailed with its words.
    template <class Body>
    static void Run(long parts, const Body& body) {
        struct Call {
            const Body* body;
            std::atomic<bool> failed{false};
            std::exception_ptr failure;
            static void Part(void* c, long part) {
                Call* call = static_cast<Call*>(c);
                try {
                    (*call->body)(part);
                } catch (...) {
                    if (!call->failed.exchange(true)) call->failure = std::current_exception();
                }
            }
        } call;
        call.body = &body;
        char why[SPartFailed::kWords] = "";
        const unsigned char done = Run(parts, &Call::Part, &call, why, sizeof why);
        if (call.failure) std::rethrow_exception(call.failure);
        if (done == kPartOutOfMemory) throw std::bad_alloc();
        if (done != kDone) throw SPartFailed(why);
    }
    // A part that failed in the library, not for want of memory: "a part of the work failed", and
    // why when the library could say.
    struct SPartFailed : std::exception {
        enum { kWords = 200 };
        char words[kWords];
        explicit SPartFailed(const char* why = nullptr) {
            if (why && *why) std::snprintf(words, sizeof words, "a part of the work failed: %s", why);
            else std::snprintf(words, sizeof words, "a part of the work failed");
        }
        const char* what() const noexcept override { return words; }
    };
    // Part `part` of `parts` equal shares of begin .. end: its first element and the one after its
    // last.
    static void Share(long begin, long end, long parts, long part, long& first, long& last) {
        const long long n = static_cast<long long>(end) - begin;
        first = static_cast<long>(begin + n * part / parts);
        last = static_cast<long>(begin + n * (part + 1) / parts);
    }
    // Parts for n elements: a few per thread (one with one thread), none smaller than `least`
    // elements, at least one.
    static long PartsFor(long long n, long long least);
    // Scratch memory of the calling thread, at least `bytes` (64-byte aligned), or null without
    // memory. The thread keeps it for its next parts, so that it stays in the cache of the processor
    // that runs the thread, where memory taken per part would come from another's. It is the
    // thread's alone until the thread asks again (a larger request moves it); a part that runs
    // another Run must not count on it after. Stop gives up a block larger than 4 MB and the blocks of
    // threads that ended; a smaller block stays with its thread for the next run, and the rest goes
    // when NUX3QXHUB is unloaded.
    static unsigned char* Scratch(unsigned long bytes);
    // Calls the workers ahead of the parts the caller is about to give (those of a run that has
    // just started): they come while the caller does other work, wait for a Run as they wait
    // between Runs, and go back if none comes. Nothing with one thread.
    static void Warm();
    // Sends the workers back and waits until none is in the library's code; the next Run calls
    // them again (reading FILTER_THREADS again). Gives up scratch memory as Scratch says.
    static void Stop();
    // Workers in the library now, queued or running (tests).
    static long LiveWorkers();
    // Tests: hook(part) is called before each part of every later Run (null: none); a hook that
    // throws makes that part fail.
    static void SetPartHook(void (*hook)(long part));
};
