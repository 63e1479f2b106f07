// The program-wide state and the program's text constants.
#pragma once

#include <cstdint>

#include "console/text.h"

extern Text255 StartDir;
extern Text255 ConfigFile;
extern Text255 ThirdPartyFile;
extern Text255 LogNowFile;
extern std::uint8_t IsConfigured;
extern std::uint8_t IsInstalled;
extern std::uint8_t MenuChoice;

inline const Text255 VersionText = " v2.24 Beta";
inline const Text255 CompileDateText = "January 17, 2005";
inline const Text255 IgmTitle = "Mirefen";
inline const Text255 LogNowName = "LOGNOW.TXT";
inline const Text255 UpperTitle = "MIREFEN";
// The title between double quotes; upper-cased in place by the OUT-file scan.
extern Text50 QuotedTitle;

// Every variable above back to its start value (the configuration's values have ResetIgmConfig).
void ResetProgramState();
