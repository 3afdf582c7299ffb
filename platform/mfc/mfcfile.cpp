/*
 * Implements CFile over a Win32 handle, together with its exceptions, which are thrown as
 * pointers. Open turns the mode and share flags into CreateFileA arguments and reports failure
 * into the caller's CFileException. Failing system calls elsewhere read GetLastError, map it to a
 * cause and throw a heap CFileException carrying the file's name. A file closes its handle on
 * destruction only when m_bCloseOnDelete is set, which Open and the handle constructor do.
 */
#include "platform/mfc/mfcfile.h"

#include <cstring>
#include <new>

MFC_IMPLEMENT_DYNAMIC(CException, CObject)
MFC_IMPLEMENT_DYNAMIC(CFileException, CException)
MFC_IMPLEMENT_DYNAMIC(CFile, CObject)

namespace {

void CopyName(char* out, const char* name) {
    // A null name leaves an empty string; a longer name is cut to MAX_PATH - 1 characters.
    out[0] = '\0';
    if (name) {
        std::strncpy(out, name, MAX_PATH - 1);
        out[MAX_PATH - 1] = '\0';
    }
}

[[noreturn]] void ThrowLastError(const char* name) {
    // Must run right after the failing call, before anything else can change the thread's last
    // error.
    CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), name);
}

}  // namespace

void CException::Delete() {
    if (m_bAutoDelete) delete this;
}

int CFileException::OsErrorToException(LONG osError) {
    switch (osError) {
    case NO_ERROR: return none;
    case ERROR_FILE_NOT_FOUND: return fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH: return badPath;
    case ERROR_TOO_MANY_OPEN_FILES: return tooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_CURRENT_DIRECTORY: return accessDenied;
    case ERROR_INVALID_HANDLE:
    case ERROR_INVALID_ACCESS: return invalidFile;
    case ERROR_NEGATIVE_SEEK:
    case ERROR_SEEK: return badSeek;
    case ERROR_SHARING_VIOLATION: return sharingViolation;
    case ERROR_LOCK_VIOLATION: return lockViolation;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return diskFull;
    case ERROR_HANDLE_EOF: return endOfFile;
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE: return hardIO;
    default: return generic;
    }
}

void CFileException::ThrowOsError(LONG osError, const char* fileName) {
    AfxThrowFileException(OsErrorToException(osError), osError, fileName);
}

void AfxThrowFileException(int cause, LONG osError, const char* fileName) {
    // Made with new so that the catcher can free it with Delete, since the auto-delete flag
    // defaults to TRUE.
    auto* e = new CFileException(cause, osError);
    CopyName(e->m_strFileName, fileName);
    throw e;
}

const HANDLE CFile::hFileNull = INVALID_HANDLE_VALUE;

CFile::CFile() : m_hFile(hFileNull), m_bCloseOnDelete(FALSE) {
    m_strFileName[0] = '\0';
}

CFile::CFile(HANDLE file) : m_hFile(file), m_bCloseOnDelete(TRUE) {
    m_strFileName[0] = '\0';
}

CFile::CFile(const char* fileName, UINT openFlags) : m_hFile(hFileNull), m_bCloseOnDelete(FALSE) {
    m_strFileName[0] = '\0';
    CFileException e;
    // The stack exception only collects Open's report; what gets thrown is a new exception with
    // the same cause and code.
    if (!Open(fileName, openFlags, &e)) AfxThrowFileException(e.m_cause, e.m_lOsError, fileName);
}

CFile::~CFile() {
    // Abort is used rather than Close so that the destructor never throws.
    if (m_hFile != hFileNull && m_bCloseOnDelete) Abort();
}

BOOL CFile::Open(const char* fileName, UINT openFlags, CFileException* error) {
    if (error) {
        error->m_cause = CFileException::none;
        error->m_lOsError = -1;
        CopyName(error->m_strFileName, fileName);
    }
    // An already open file or a null name fails with generic and an OS error of -1.
    if (m_hFile != hFileNull || !fileName) {
        if (error) error->m_cause = CFileException::generic;
        return FALSE;
    }
    CopyName(m_strFileName, fileName);
    DWORD access;
    // The two low bits pick the access; the value 3 is not a mode and fails.
    switch (openFlags & 3) {
    case modeRead: access = GENERIC_READ; break;
    case modeWrite: access = GENERIC_WRITE; break;
    case modeReadWrite: access = GENERIC_READ | GENERIC_WRITE; break;
    default:
        if (error) error->m_cause = CFileException::generic;
        return FALSE;
    }
    DWORD share;
    // Bits 0x70 pick the sharing; shareCompat and the unnamed values 0x50 to 0x70 open the file
    // exclusively.
    switch (openFlags & 0x70) {
    case shareExclusive: share = 0; break;
    case shareDenyWrite: share = FILE_SHARE_READ; break;
    case shareDenyRead: share = FILE_SHARE_WRITE; break;
    case shareDenyNone: share = FILE_SHARE_READ | FILE_SHARE_WRITE; break;
    default: share = 0; break;  // compatibility mode: exclusive
    }
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, (openFlags & modeNoInherit) ? FALSE : TRUE};
    DWORD disposition = OPEN_EXISTING;
    // Without modeCreate a missing file fails with fileNotFound; modeCreate truncates unless
    // modeNoTruncate is also given. For example, modeReadWrite | shareDenyWrite | modeCreate is
    // 0x1022, which gives read and write access, FILE_SHARE_READ and CREATE_ALWAYS.
    if (openFlags & modeCreate) disposition = (openFlags & modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;
    HANDLE h = CreateFileA(fileName, access, share, &sa, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (error) {
            error->m_lOsError = static_cast<LONG>(GetLastError());
            error->m_cause = CFileException::OsErrorToException(error->m_lOsError);
        }
        return FALSE;
    }
    m_hFile = h;
    m_bCloseOnDelete = TRUE;
    return TRUE;
}

DWORD CFile::GetPosition() const {
    LONG high = 0;
    // The error is cleared first because INVALID_SET_FILE_POINTER is also a valid low part of a
    // position; only a set error code marks failure.
    SetLastError(NO_ERROR);
    DWORD pos = SetFilePointer(m_hFile, 0, &high, FILE_CURRENT);
    if (pos == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) ThrowLastError(m_strFileName);
    return pos;
}

LONG CFile::Seek(LONG offset, UINT from) {
    DWORD method = from == begin ? FILE_BEGIN : from == current ? FILE_CURRENT : FILE_END;
    if (from > end) AfxThrowFileException(CFileException::badSeek, ERROR_INVALID_PARAMETER, m_strFileName);
    // 32-bit positions: a move below the start or past 4 GB fails.
    LONG high = offset < 0 ? -1 : 0;
    SetLastError(NO_ERROR);
    DWORD pos = SetFilePointer(m_hFile, offset, &high, method);
    if (pos == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) ThrowLastError(m_strFileName);
    if (high != 0) AfxThrowFileException(CFileException::badSeek, ERROR_NEGATIVE_SEEK, m_strFileName);
    return static_cast<LONG>(pos);
}

DWORD CFile::GetLength() const {
    DWORD high = 0;
    SetLastError(NO_ERROR);
    DWORD size = GetFileSize(m_hFile, &high);
    if (size == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) ThrowLastError(m_strFileName);
    return size;
}

void CFile::SetLength(DWORD newLength) {
    DWORD keep = GetPosition();
    Seek(static_cast<LONG>(newLength), begin);
    if (!SetEndOfFile(m_hFile)) ThrowLastError(m_strFileName);
    // The old position is restored only when it lies inside the new length: at 100, SetLength(200)
    // returns to 100, while at 500, SetLength(200) leaves the pointer at 200.
    if (keep < newLength) Seek(static_cast<LONG>(keep), begin);
}

UINT CFile::Read(void* buffer, UINT count) {
    if (count == 0) return 0;
    DWORD got = 0;
    // Reaching the end is not an error: ReadFile then succeeds with fewer bytes, possibly none.
    if (!ReadFile(m_hFile, buffer, count, &got, nullptr)) ThrowLastError(m_strFileName);
    return got;
}

void CFile::Write(const void* buffer, UINT count) {
    if (count == 0) return;
    DWORD put = 0;
    if (!WriteFile(m_hFile, buffer, count, &put, nullptr)) ThrowLastError(m_strFileName);
    if (put < count) AfxThrowFileException(CFileException::diskFull, ERROR_DISK_FULL, m_strFileName);
}

void CFile::Flush() {
    if (m_hFile == hFileNull) return;
    if (!FlushFileBuffers(m_hFile)) ThrowLastError(m_strFileName);
}

void CFile::Close() {
    BOOL failed = FALSE;
    if (m_hFile != hFileNull) failed = !CloseHandle(m_hFile);
    // The handle is forgotten before throwing, so the destructor does not close it a second time.
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
    if (failed) ThrowLastError(m_strFileName);
}

void CFile::Abort() {
    if (m_hFile != hFileNull) CloseHandle(m_hFile);
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
}
