// Files and their exceptions in the manner of MFC 4.2, of our own: a CFile over a Win32 file
// handle whose failed operations throw a CFileException, the way the class library reports file
// errors.
//
//   CFile file;
//   try {
//       file.Write(data, n);
//   } catch (CFileException* e) {
//       ... e->m_cause, e->m_lOsError ...
//       e->Delete();
//   }
//
// Exceptions are thrown as pointers to objects made with new, as the class library throws them;
// the catcher frees one with Delete().  Open reports into the caller's exception object instead
// of throwing.  Positions and lengths are 32-bit, as in the class library.  A read that reaches
// the end of the file returns the bytes it got; only a failure of the system call throws.
#ifndef PLATFORM_MFC_MFCFILE_H
#define PLATFORM_MFC_MFCFILE_H

#include <windows.h>

#include "platform/mfc/mfcobj.h"

class CException : public CObject {
    MFC_DECLARE_DYNAMIC(CException)

public:
    explicit CException(BOOL autoDelete = TRUE) : m_bAutoDelete(autoDelete) {}
    // Frees an exception made with new (auto-delete set); one on the stack is left alone.
    void Delete();

    BOOL m_bAutoDelete;
};

class CFileException : public CException {
    MFC_DECLARE_DYNAMIC(CFileException)

public:
    enum {
        none,
        generic,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile
    };

    explicit CFileException(int cause = none, LONG osError = -1) : m_cause(cause), m_lOsError(osError) {
        m_strFileName[0] = '\0';
    }

    // The cause that stands for a system error code.
    static int OsErrorToException(LONG osError);
    // Throw a new exception for a system error code.
    [[noreturn]] static void ThrowOsError(LONG osError, const char* fileName = nullptr);

    int m_cause;
    LONG m_lOsError;
    char m_strFileName[MAX_PATH];
};

// Throws a new CFileException of the cause.
[[noreturn]] void AfxThrowFileException(int cause, LONG osError = -1, const char* fileName = nullptr);

class CFile : public CObject {
    MFC_DECLARE_DYNAMIC(CFile)

public:
    enum OpenFlags {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000
    };
    enum SeekPosition { begin = 0x0, current = 0x1, end = 0x2 };

    static const HANDLE hFileNull;

    CFile();
    // Takes an open handle; the file closes it when destroyed.
    explicit CFile(HANDLE file);
    // Opens the file or throws.
    CFile(const char* fileName, UINT openFlags);
    ~CFile() override;

    // FALSE on failure, with the cause in *error when given.
    virtual BOOL Open(const char* fileName, UINT openFlags, CFileException* error = nullptr);

    virtual DWORD GetPosition() const;
    // Moves by offset from begin, current or end and returns the new position.
    virtual LONG Seek(LONG offset, UINT from);
    void SeekToBegin() { Seek(0, begin); }
    DWORD SeekToEnd() { return static_cast<DWORD>(Seek(0, end)); }
    virtual DWORD GetLength() const;
    virtual void SetLength(DWORD newLength);

    // The bytes read, fewer than asked at the end of the file.
    virtual UINT Read(void* buffer, UINT count);
    // Writes every byte or throws (diskFull when the system wrote fewer).
    virtual void Write(const void* buffer, UINT count);
    virtual void Flush();
    virtual void Close();
    // Closes without throwing.
    virtual void Abort();

    HANDLE m_hFile;
    BOOL m_bCloseOnDelete;
    char m_strFileName[MAX_PATH];
};

#endif
