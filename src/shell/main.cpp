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
  if (IsCommandLine(argc, argv)) return RunCommand(argc, argv);
  if (!platform::StartPlatform(argv[0])) return 1;
  RunProgram();
}
