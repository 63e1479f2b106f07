// MIRECFG.EXE: the set-up program of the Mirefen module for LORD.
#include "commands/command_run.h"
#include "platform/start.h"
#include "shell/command_line.h"
#include "shell/start_up.h"

int main(int argc, char** argv) {
  // Started for no game, the commands and the screens alike say where the program looked.
  platform::SetStartCheck(NoteWhereItLooks);
  // A command's own --help is that command's; a command word in any letter case is the command.
  if (IsCommandLine(argc, argv)) return RunCommand(argc, argv);
  if (AsksForHelp(argc, argv)) return platform::PrintAnswer(UsageText());
  switch (platform::CommandLineRequest(argc, argv)) {
    case platform::Request::kHelp:
      return platform::PrintAnswer(UsageText());
    case platform::Request::kVersion:
      return platform::PrintAnswer(VersionLine());
    case platform::Request::kRun:
      break;
  }
  // Anything else on the command line is refused: the screens would read a script's input as keys.
  if (argc >= 2) return RefuseArguments(argc, argv);
  if (!platform::StartPlatform(argv[0])) return 1;
  RunProgram();
}
