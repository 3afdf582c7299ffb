/*
 * clrcms_bridge.h - binding, starting and stopping the profile library.
 *
 * The library Sprof32.dll is bound from the suite's programs folder the first
 * time colour management needs it; when it is not there every entry point is
 * a stand-in that answers with a failure, so callers make the same calls in
 * every case and fall back to their built-in conversions when a call fails.
 * The library belongs to the thread that started it; other threads bracket
 * their calls with CmsThreadBegin and CmsThreadEnd.
 */
#ifndef COLOUR_CLRCMS_BRIDGE_H
#define COLOUR_CLRCMS_BRIDGE_H

#include "clrcms_sprof.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The bound entry points: the library's, or the stand-ins. */
#define CMS_SPROF_MEMBER(name, id, args, params, stub) name##Fn name;
typedef struct CmsEntryTable {
    CMS_SPROF_ENTRIES(CMS_SPROF_MEMBER)
} CmsEntryTable;
#undef CMS_SPROF_MEMBER

const CmsEntryTable* CmsEntries(void);

/* The library's path in the programs folder into a buffer of 260; 0 when the
   programs folder is not configured, not absolute, or the path does not fit. */
int CmsLibraryPath(char* buffer);
/* Binds "Sprof32.dll" from the programs folder (an absolute folder only);
   1 when it loaded, 0 when the stand-ins were bound.  Shows no message. */
int CmsLoadLibrary(void);
/* Binds and starts the library; 1 when it started.  A refused start sets the
   start-failed flag, and no start is tried again until the flag is cleared. */
int CmsStart(void);
/* Starts the library when it is not started and no start has failed; 1 when
   it is started. */
int CmsEnsureStarted(void);
/* Terminates and releases the library. */
void CmsStop(void);
/* 1 when the library is started and the system profile is present; starts
   it first when a start may be tried. */
int CmsAvailable(void);

SpCms CmsHandle(void);
int CmsStartFailed(void);
HMODULE CmsLibraryModule(void);

/* Thread bracket around library work: on a thread other than the one that
   started the library, CmsThreadBegin calls SpInitThread and answers 1 when
   that call succeeded; CmsThreadEnd then calls SpTermThread. */
int CmsThreadBegin(void);
void CmsThreadEnd(int begun);

#ifdef __cplusplus
}  /* extern "C" */

/* The bracket for a block of library work. */
class CmsThreadScope {
public:
    CmsThreadScope() : begun_(CmsThreadBegin()) {}
    ~CmsThreadScope() { CmsThreadEnd(begun_); }
    CmsThreadScope(const CmsThreadScope&) = delete;
    CmsThreadScope& operator=(const CmsThreadScope&) = delete;

private:
    int begun_;
};
#endif

#endif
