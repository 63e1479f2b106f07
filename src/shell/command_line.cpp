// The usage and the version line the program prints when asked on the command line.
#include "shell/command_line.h"

#include <string_view>

#include "commands/command_run.h"
#include "state/program_state.h"

// Builds the whole text anew at each call and prints nothing itself: main hands the result to
// PrintAnswer, both for the words AsksForHelp knows and for a kHelp request. The commands' part
// comes from CommandUsageText, so the descriptions below it must be kept in step with that text by
// hand.
std::string UsageText() {
  // Neighbouring literals are joined before any + is applied, so the first + needs the std::string
  // made from VersionText's view: a literal and a string_view cannot be added. No space is put
  // before the version, so VersionText has to bring its own separator.
  return "Usage: MIRECFG.EXE [--help | --version]\n"
         "       MIRECFG.EXE status|configure|install|uninstall|report [OPTION]...\n"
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
         "\n" +
         CommandUsageText() +
         "\n"
         "  status     what is there: MIREFEN.CFG and its values, LORD.EXE,\n"
         "             MIREFEN.EXE, MIRECFG.EXE, the module's entry in 3RDPARTY.DAT, the\n"
         "             news item in LOGNOW.TXT, MirePlay.dat, MF-Usage.txt and the lock\n"
         "             files present. Changes no file and takes no lock.\n"
         "  configure  without MIREFEN.CFG: the first run's A (LORD.EXE searched for)\n"
         "             with these answers, or its B with --copy-from; then the editor\n"
         "             for the other values given. With MIREFEN.CFG: the editor, with\n"
         "             only the values given changed, then its Quit & Save. A value has\n"
         "             at most 40 characters (--copy-from 50) of code page 437 and is\n"
         "             stored in upper case; folders are DOS paths (C:\\BBS\\LORD);\n"
         "             --visits is a whole number, kept to 1..5 by the editor.\n"
         "  install    the main menu's I; --version-data and --announce answer its\n"
         "             questions yes (both are no without them).\n"
         "  uninstall  the main menu's U.\n"
         "  report     the main menu's R: writes MF-Usage.txt and prints it.\n"
         "  --wait S   the longest wait for another run's lock, in seconds (60 when\n"
         "             not given); then the answer is busy, exit status 75.\n"
         "  --json     one JSON object instead of plain lines (see the manual).\n"
         "\n"
         "Environment:\n"
         "  MIRECFG_DRIVES  the host folder of each DOS drive, as C=/srv/bbs;D=/mnt/games\n"
         "                  (unset: C=/)\n"
         "  MIRECFG_COLOR   always: batch mode prints the screens with ANSI colours\n"
         "  NO_COLOR        not empty: the terminal shows the screens without colour\n"
         "  TERM            the terminal's type; it must be able to address the cursor\n"
         "\n"
         "Exit status: 0 at every regular end, 1 when it cannot start or a command line\n"
         "is refused (nothing is touched then), the DOS error number after a failed file\n"
         "operation, 10 when a command's action stopped at one of its own checks and was\n"
         "not done (not configured, a program or MirePlay.dat missing), 75 when a lock\n"
         "stayed held by another run past the wait, 141 when the answer could not be\n"
         "written, 255 when batch input runs out.\n"
         "\n"
         "The manual: man mirecfg (or man MIRECFG.EXE).\n";
}

// Joined as in UsageText, with the version straight after the name; the line end is part of the
// result.
std::string VersionLine() {
  return "MIRECFG.EXE" + std::string(VersionText.view()) + "\n";
}

// Main asks this after IsCommandLine and before CommandLineRequest, so a command's own arguments
// never get here, and --help, which does not match here, is left to CommandLineRequest.
bool AsksForHelp(int argc, char** argv) {
  // The null test must come before the copy below, since a std::string cannot be made from a null
  // pointer.
  if (argc < 2 || argv[1] == nullptr) return false;
  std::string word = argv[1];
  // Only the copy is lowered, so argv reaches the later checks as typed. Only A to Z change,
  // whatever the locale: "-H" becomes "-h" (72 - 65 + 97 = 104), while "/?" stays as it is.
  for (char& c : word)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // The whole word must match: "HELP" does, "helpme" does not. Arguments after the first are not
  // looked at.
  return word == "-h" || word == "help" || word == "/?";
}
