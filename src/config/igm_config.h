// The module's configuration: six values, kept in MIREFEN.CFG one a line.
#pragma once

#include <cstdint>

#include "console/text.h"
#include "platform/dos/dos.h"

extern Text255 LordPath;
extern Text255 BoardName;
extern Text255 IgmPath;
extern Text255 SysopHandle;
extern Text255 SysopName;
extern Text255 MaxVisitsText;
extern std::uint8_t MaxVisits;

// The configuration values back to their start values (all empty, MaxVisits 0).
void ResetIgmConfig();

// The silent read at start-up: a missing or one-space sixth line gives "5".
void ReadConfigAtStartUp();
// The start-up read's rules on ConfigFile opened by the caller: the five text lines, then the
// sixth, "5" when it is missing or one space. A failing read ends the program.
void ReadStartUpValues(platform::dos::TextReader& reader);
// The read of another game's file, reported on screen.
void ReadConfig();
// Writes IgmPath + "MIREFEN.CFG" and points ConfigFile at it.
void WriteConfig();
