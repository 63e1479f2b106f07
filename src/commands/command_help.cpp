// The commands' usage and each command's own help, for --help and for a refused command line.
#include "commands/command_help.h"

#include <string>

namespace {

struct CommandHelp {
  CommandKind kind;
  // CommandUsageText joins these texts with nothing between them, so one without its final line
  // end would run into the next command's usage.
  const char* usage;  // the usage lines, each ended by a line end
  const char* about;  // what it does, and its own options
};

// The order of the rows is the order of the general usage. A kind's own help comes from the first
// row that holds it, so a second row for the same kind would show only in the general usage.
const CommandHelp kCommandHelp[] = {
    {CommandKind::kStatus, "  MIRECFG.EXE status [--json]\n",
     "What is there: MIREFEN.CFG and its values, the programs, the module's entry in\n"
     "3RDPARTY.DAT, the news item, MirePlay.dat, MF-Usage.txt and the lock files.\n"
     "Changes no file and takes no lock.\n"},
    {CommandKind::kConfigure,
     "  MIRECFG.EXE configure [--board TEXT] [--sysop-handle TEXT]\n"
     "                        [--sysop-name TEXT] [--visits N] [--lord-dir DIR]\n"
     "                        [--module-dir DIR] [--copy-from DIR] [--wait SECONDS]\n"
     "                        [--dry-run] [--json]\n",
     "Without MIREFEN.CFG: the first run's A (LORD.EXE searched for) with these\n"
     "answers, or its B with --copy-from; then the editor for the other values. With\n"
     "MIREFEN.CFG: the editor, only the values given changed, then Quit & Save. Exit\n"
     "status 10 when what was saved names a LORD folder or programs that are not there.\n"},
    {CommandKind::kInstall,
     "  MIRECFG.EXE install [--version-data] [--announce] [--wait SECONDS]\n"
     "                      [--dry-run] [--json]\n",
     "The main menu's I; --version-data and --announce answer its questions yes.\n"},
    {CommandKind::kUninstall, "  MIRECFG.EXE uninstall [--wait SECONDS] [--dry-run] [--json]\n",
     "The main menu's U.\n"},
    {CommandKind::kReport, "  MIRECFG.EXE report [--wait SECONDS] [--json]\n",
     "The main menu's R: writes MF-Usage.txt and prints it.\n"},
};

const char kDryRunOption[] =
    "  --dry-run, -n   what would change, judged from the files as they stand: no file,\n"
    "                  lock or work file is made\n";

// The help of status does not use this text: CommandHelpText writes its --json line separately, so
// a change to that wording belongs in both places.
const char kCommonOptions[] =
    "  --wait SECONDS  the longest wait for another run's lock (0 to 3600, 60 when not\n"
    "                  given); then the answer is busy, exit status 75\n"
    "  --json          one JSON object instead of plain lines (see the manual)\n"
    "  --help, -h      this help; --  ends the options\n";

}  // namespace

std::string CommandHelpText(CommandKind kind) {
  for (const CommandHelp& help : kCommandHelp) {
    if (help.kind != kind) continue;
    // The usage and the about text each end their own last line, so each "\n" added here makes a
    // blank line, the second one setting off the options.
    std::string text = std::string("Usage:\n") + help.usage + "\n" + help.about + "\n";
    // Returns before the shared options are added, since status takes no lock to wait for and
    // changes no file that a dry run could spare.
    if (kind == CommandKind::kStatus)
      return text + "  --json          one JSON object instead of plain lines\n";
    // For install the text is then usage, about, --dry-run, common options; for report the
    // --dry-run part is left out, as in its usage line.
    if (kind != CommandKind::kReport) text += kDryRunOption;
    return text + kCommonOptions;
  }
  // A kind without a row in the table gets the general usage, never an empty text.
  return CommandUsageText();
}

std::string CommandUsageText() {
  std::string text = "Commands for scripts (no screens, no keys; a command in any letter case):\n";
  for (const CommandHelp& help : kCommandHelp) text += help.usage;
  return text + "  MIRECFG.EXE COMMAND --help\n";
}
