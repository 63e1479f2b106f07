// Taking the configuration of another LORD game that runs the module: its MIREFEN.CFG is read and
// written again where its own module directory line points.
#include "config/copy_config.h"

#include "config/igm_config.h"
#include "console/coded_output.h"
#include "console/field_editor.h"
#include "console/keys.h"
#include "console/text_utils.h"
#include "files/file_locks.h"
#include "platform/pc/console.h"
#include "state/program_state.h"

namespace console = platform::console;

// Asks for a directory, loads the MIREFEN.CFG found there into the global configuration values and
// saves them through WriteConfig. The target comes from the IgmPath just read, not from the typed
// directory, and ConfigFile ends up naming it. When no file is found, ConfigFile and the values
// stay as they were.
void CopyConfiguration() {
  console::MoveCursor(1, 19);
  WriteBlankLine();
  WriteCodedAt(0, 0, 0, "  `0-= `%Copy setup from another `@LORD `%game running `#Mirefen `0=-");
  WriteBlankLine();
  // Row 1 with column 0 keeps the line open, so the answer is typed right after the prompt.
  WriteCodedAt(0, 0, 1, "  `$PATH TO `0MIREFEN.CFG`#: `! ");

  Text255 copy_from;
  EditField(50, copy_from);
  UpCaseInPlace(copy_from);
  if (copy_from.empty() || copy_from.back() != '\\') copy_from += '\\';
  copy_from += "MIREFEN.CFG";

  if (FileExists(copy_from)) {
    WriteBlankLine();
    WriteBlankLine();
    WriteCodedAt(0, 0, 0, "  `%COPYING `0" + copy_from);
    WriteBlankLine();
    // Must come before ReadConfig, which takes the name of its file from ConfigFile.
    ConfigFile = copy_from;
    ReadConfig();
    WriteConfig();
    WriteBlankLine();
    WriteCodedAt(0, 0, 0, "  `%Remember to `0check`% the Configuration before Installing!");
    WriteBlankLine();
    PausePrompt();
    MenuChoice = 0;
    return;
  }

  WriteBlankLine();
  WriteBlankLine();
  WriteCodedAt(0, 0, 0,
               "  `@**`0 " + copy_from + " `@not`% found, please check path, `@ABORTING`%! `@**`%");
  WriteBlankLine();
  PausePrompt();
  WriteBlankLine();
}
