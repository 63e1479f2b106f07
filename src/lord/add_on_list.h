// LORD's add-on program list 3RDPARTY.DAT: a comment header, then two lines an entry.
#pragma once

#include <string_view>

#include "platform/text.h"

// True when the line is the module's program line: IgmPath or StartDir, then "MIREFEN *",
// compared exactly on the line's whole text.
bool IsIgmProgramLine(std::string_view line);
// True when the line belongs to an entry pair. Comment lines (";" first) and empty lines stand
// outside the pairs: the search skips them and the uninstall copy keeps them as they stand.
bool IsEntryLine(std::string_view line);
// Writes a fresh list that holds only LORD's comment header.
void CreateThirdPartyFile();
// Lists every entry on screen and tells whether the module's entry is present.
bool FindIgmEntry();
