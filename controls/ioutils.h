// Path utilities for Windows paths of the form drive, colon, backslash, folders.
// Paths hold at most 259 characters; every output buffer is at least kPathMax bytes unless a
// capacity is passed, and no function writes more than that.
#ifndef CONTROLS_IOUTILS_H
#define CONTROLS_IOUTILS_H

#include <stddef.h>

enum { kPathMax = 260 };

void PathTrimLeading(char* text);
void PathTrimTrailing(char* text);

// Appends "\" unless the text already ends in "\" or "/"; "" becomes "\".
// Returns 0 (text unchanged) when the capacity leaves no room, else 1.
int PathAppendBackslash(char* text, size_t capacity);
// The same for a text of known length; returns the new length.
size_t PathAppendBackslashLen(char* text, size_t length, size_t capacity);

// folder gets drive and folders with the trailing separator, name gets name and extension.
void PathSplit(const char* path, char* folder, char* name);
int PathHasDriveAndName(const char* path);

// Length of the next component including its backslash (0 at the end); copied to out when given.
size_t PathNextComponent(const char* text, char* out);
int PathRemoveLastComponent(char* text);
int PathIsShortForm(const char* path);

int PathResolveDots(char* out, const char* tail);
int PathMakeAbsolute(const char* baseFolder, const char* path, char* out);
int PathMakeRelative(const char* baseFolder, const char* path, char* out, int minCommonDepth);

#endif
