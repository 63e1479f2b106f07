// File presence and the lock files that guard every shared file: an empty file named after the
// guarded one with its last character replaced by X, broken as stale after 55 timer ticks.
#pragma once

#include "console/text.h"

// True when the file can be opened for reading.
bool FileExists(Text255 name);
void DeleteIfExists(Text255 name);
// The lock file's name: the last character replaced by X.
Text255 LockName(Text255 name);
void LockFile(Text255 name);
void UnlockFile(Text255 name);
