// The version banner: its heading and its credits.
#include "reports/version_banner.h"

#include "console/coded_output.h"
#include "state/program_state.h"

void ShowVersionHeading() {
  WriteBlankLine();
  WriteCodedLn("     `!MIRECFG`#" + VersionText + " `0for `$" + IgmTitle + " `#LORD IGM:");
  WriteBlankLine();
  WriteCodedLn("    `$" + VersionText + " `0compile date:  `%" + CompileDateText + "`0.");
  WriteBlankLine();
}

void ShowVersionBanner() {
  ShowVersionHeading();
  WriteCodedLn("     `0Mirefen and its set-up program MIRECFG are by `$the Mirefen team`0.");
  WriteCodedLn("     `0Copyright the Mirefen team; all rights reserved.");
  WriteBlankLine();
  // White for whatever the system shows next, on the same line: the prompt after the program.
  WriteCoded(" `%");
}
