#include "shell/command_line.h"

#include "state/program_state.h"

std::string UsageText() {
  return "Usage: MIRECFG.EXE [--help | --version]\n"
         "\n"
         "MIRECFG.EXE" +
         std::string(VersionText.view()) +
         ", the set-up program of Mirefen, an add-on module\n"
         "for the BBS door game LORD. Run it in the module's directory, through a link\n"
         "named MIRECFG.EXE beside MIREFEN.EXE, to configure the module, install it into\n"
         "LORD or uninstall it, and write its usage reports. In a terminal of 80 x 25 or\n"
         "more it is driven by single keys. When standard input or output is not a\n"
         "terminal it runs in batch mode: every byte of standard input is one key, and\n"
         "each screen is printed to standard output.\n"
         "\n"
         "Environment:\n"
         "  MIRECFG_DRIVES  the host folder of each DOS drive, as C=/srv/bbs;D=/mnt/games\n"
         "                  (unset: C=/)\n"
         "  MIRECFG_COLOR   always: batch mode prints the screens with ANSI colours\n"
         "  NO_COLOR        not empty: the terminal shows the screens without colour\n"
         "  TERM            the terminal's type; it must be able to address the cursor\n"
         "\n"
         "Exit status: 0 at every regular end, 1 when it cannot start, the DOS error\n"
         "number after a failed file operation, 255 when batch input runs out.\n"
         "\n"
         "The manual: man mirecfg (or man MIRECFG.EXE).\n";
}

std::string VersionLine() {
  return "MIRECFG.EXE" + std::string(VersionText.view()) + "\n";
}
