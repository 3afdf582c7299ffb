// Synchronisation objects in the manner of MFC 4.2, of our own: a critical section that the
// thread holding it may enter again (each Lock matched by one Unlock).
#ifndef PLATFORM_MFC_MFCSYNC_H
#define PLATFORM_MFC_MFCSYNC_H

#include <windows.h>

#include "platform/mfc/mfcobj.h"

class CSyncObject : public CObject {
    MFC_DECLARE_DYNAMIC(CSyncObject)

public:
    virtual BOOL Lock(DWORD timeout = INFINITE) = 0;
    virtual BOOL Unlock() = 0;

protected:
    CSyncObject() = default;
};

class CCriticalSection : public CSyncObject {
    MFC_DECLARE_DYNAMIC(CCriticalSection)

public:
    CCriticalSection();
    ~CCriticalSection() override;

    // Waits until the section is free or already held by this thread; the timeout is not used.
    BOOL Lock(DWORD timeout = INFINITE) override;
    BOOL Unlock() override;
    operator CRITICAL_SECTION*() { return &m_sect; }

    CRITICAL_SECTION m_sect;
};

#endif
