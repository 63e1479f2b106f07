// MIRECFG.EXE: the set-up program of the Mirefen module for LORD.
#include "commands/command_run.h"
#include "platform/start.h"
#include "shell/command_line.h"
#include "shell/start_up.h"

int main(int argc, char** argv) {
  switch (platform::CommandLineRequest(argc, argv)) {
    case platform::Request::kHelp:
      return platform::PrintAnswer(UsageText());
    case platform::Request::kVersion:
      return platform::PrintAnswer(VersionLine());
    case platform::Request::kRun:
      break;
  }
  // Started for no game, the commands and the screens alike say where the program looked.
  platform::SetStartCheck(NoteWhereItLooks);
  if (IsCommandLine(argc, argv)) return RunCommand(argc, argv);
  if (!platform::StartPlatform(argv[0])) return 1;
  RunProgram();
}
