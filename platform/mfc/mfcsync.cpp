/*
 * Wraps a Win32 critical section that is set up in the constructor and deleted in the destructor;
 * Lock and Unlock always answer TRUE.
 */
#include "platform/mfc/mfcsync.h"

MFC_IMPLEMENT_DYNAMIC(CSyncObject, CObject)
MFC_IMPLEMENT_DYNAMIC(CCriticalSection, CSyncObject)

CCriticalSection::CCriticalSection() {
    InitializeCriticalSection(&m_sect);
}

CCriticalSection::~CCriticalSection() {
    DeleteCriticalSection(&m_sect);
}

BOOL CCriticalSection::Lock(DWORD) {
    EnterCriticalSection(&m_sect);
    return TRUE;
}

BOOL CCriticalSection::Unlock() {
    LeaveCriticalSection(&m_sect);
    return TRUE;
}
