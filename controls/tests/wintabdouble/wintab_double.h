// The tablet library double: a Wintab32.dll of our own that answers the tablet probe's calls from
// a description in the environment and notes what it was asked.
//
// WINTAB_DOUBLE (read at every call), items separated by ';':
//   pressure=N    the device's normal-pressure axis has the maximum N (no item: no axis)
//   pmin=N        the axis minimum (default 0)
//   marks=A,B     the first cursor's release and press marks (no item: not answered)
//   cursors=N     the device's number of cursor types (no item: not answered)
//   device=N      the device index the opened context reads back (answers only for it)
//   nocontext     no default context; noopen: opening fails
//   big           the default context is said to need 4096 bytes
// WINTAB_DOUBLE_LOG: each call appends "info C I", "open NAME DATA MOVE MODE UP DOWN WINDOW ENABLE",
//   "get", "overlap FLAG" or "close", each followed by ';'.
// WINTAB_DOUBLE_LOADED: set to "1" when the library is loaded.
#ifndef WINTAB_DOUBLE_H
#define WINTAB_DOUBLE_H

#define WINTAB_DOUBLE_VAR "WINTAB_DOUBLE"
#define WINTAB_DOUBLE_LOG_VAR "WINTAB_DOUBLE_LOG"
#define WINTAB_DOUBLE_LOADED_VAR "WINTAB_DOUBLE_LOADED"

#endif
