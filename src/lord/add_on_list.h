// LORD's add-on program list 3RDPARTY.DAT: a comment header, then two lines an entry.
#pragma once

#include "platform/text.h"

// True when the line is the module's program line: IgmPath or StartDir, then "MIREFEN *".
bool IsIgmProgramLine(Text255 line);
void CreateThirdPartyFile();
// Lists every entry on screen and tells whether the module's entry is present.
bool FindIgmEntry();
