// The serial port under the colour instruments: the few things the instrument code does with a
// port, behind one small interface, so that a port can be the system's or a stand-in.
//
// The calls keep the system's meaning: overlapped reads, writes and event waits answer FALSE
// with ERROR_IO_PENDING when they go on in the background and signal the OVERLAPPED record's
// event when they end; OverlappedResult collects the outcome (waiting for it when asked);
// CancelPending cancels the operations the calling thread started; setting the event mask ends
// a pending event wait with no events.
#ifndef COLOUR_INSTRUMENT_PORT_H
#define COLOUR_INSTRUMENT_PORT_H

#include <windows.h>

class SerialPort {
public:
    virtual ~SerialPort() {}

    // The handle that identifies the port in notifications.
    virtual HANDLE Handle() = 0;
    // Applies a device control block (as BuildCommDCB fills it).
    virtual BOOL SetState(const DCB* dcb) = 0;
    virtual BOOL SetEventMask(DWORD mask) = 0;
    virtual BOOL WaitEvent(DWORD* events, OVERLAPPED* overlapped) = 0;
    virtual BOOL Read(void* buffer, DWORD size, DWORD* done, OVERLAPPED* overlapped) = 0;
    virtual BOOL Write(const void* bytes, DWORD count, DWORD* done, OVERLAPPED* overlapped) = 0;
    virtual BOOL OverlappedResult(OVERLAPPED* overlapped, DWORD* done, BOOL wait) = 0;
    virtual BOOL CancelPending() = 0;
    // Reads and clears the error state, with the queue counts.
    virtual BOOL ClearError(DWORD* errors, COMSTAT* status) = 0;
    // SETDTR, CLRDTR and the other escape functions.
    virtual BOOL Escape(DWORD function) = 0;
    virtual BOOL Purge(DWORD flags) = 0;
    // Closes the device: pending operations end with an error and later calls fail. The object
    // itself lives on until it is deleted.
    virtual void Close() = 0;
};

// Opens a port by its name ("COM1") for overlapped reading and writing, exclusively; null when
// it cannot be opened.
typedef SerialPort* (*SerialPortOpenFn)(const char* name);

// The system's serial ports.
SerialPort* Win32SerialPortOpen(const char* name);

// Seam for the ports the instruments open. Null restores the system's.
void InstrumentSetPortOpener(SerialPortOpenFn fn);
SerialPort* InstrumentOpenPort(const char* name);

#endif
